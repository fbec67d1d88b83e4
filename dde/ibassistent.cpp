/*
 * Checks the contract entries, turns them into the three DDE link texts and asks for the ticker id
 * that these links share. Okay runs the checks and remembers the user name; BildeLinks then
 * expects checked entries and an id from ErfrageID, since it checks nothing itself. Numbers typed
 * or stored as text go through ibAssistentZahl, so an oversized one falls to 0 and is handled by
 * the range tests.
 */
#include "dde/ibassistent.h"

#include <cmath>
#include <cstdio>

#include "dde/modul.h"
#include "core/einstellungen/einstellungen.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/text.h"
#include "platform/zahlen.h"

namespace vqx::dde::IBAssistent {

namespace {
// The number at a text's start; one too large for any use counts as none,
// so a typed or stored "1e999" is refused like other non-numbers instead of
// ending the handler.
double ibAssistentZahl(std::string_view text) {
    try {
        return zahlAmAnfang(text);
    } catch (const Laufzeitfehler&) {
        return 0;
    }
}
}  // namespace

// The checks run in a fixed order and the first failure wins. Year and month are optional, and an
// empty one is not tested.
std::string PruefeAngaben(const Angaben& a) {
    if (a.UserName.empty()) return "Geben Sie bitte Ihren User-Name für die TWS an.";
    if (a.Symbol.empty() || a.Boersenplatz.empty() || a.Typ.empty())
        return "Machen Sie bitte mindestens Angaben zu 'Symbol', 'Börsenplatz' und 'Typ'.";
    if (!a.Jahr.empty() && a.Jahr.size() != 4) return "Geben Sie das Jahr der Laufzeit bitte 4-stellig an.";
    if (!a.Monat.empty()) {
        const double monat = ibAssistentZahl(a.Monat);
        // Written as a negated range so that a NaN would be refused as well; the 0 of an oversized
        // number fails it too.
        if (!(monat >= 1 && monat <= 12)) return "Ungültige Monatsangabe der Laufzeit.";
    }
    return {};
}

std::string Okay(const Angaben& a) {
    std::string meldung = PruefeAngaben(a);
    if (meldung.empty()) TWSBenutzername = a.UserName;
    return meldung;
}

// Example: "abc", "opt", year "2025", month "3", strike "150", right "c", exchange "smart" and
// currency "usd" give "ABC_OPT_202503_150_C_SMART_USD". The month follows the year without a
// separator, and without a year it is dropped.
std::string Kontrakt(const Angaben& a) {
    std::string k = a.Symbol + "_" + a.Typ;
    if (!a.Jahr.empty()) {
        k += "_" + a.Jahr;
        if (!a.Monat.empty()) {
            // The checks keep the month within 1 to 12.
            char monat[8];
            std::snprintf(monat, sizeof monat, "%02ld", std::lround(ibAssistentZahl(a.Monat)));
            k += monat;
        }
    }
    // The exchange gets its "_" even when empty, unlike the other three; PruefeAngaben demands it,
    // so checked entries always fill the place.
    for (const std::string* teil : {&a.Basispreis, &a.Recht, &a.Boersenplatz, &a.Waehrung})
        if (!teil->empty() || teil == &a.Boersenplatz) k += "_" + *teil;
    return gross(k);
}

std::string Anfrage(const Angaben& a) {
    const bool laufzeitNoetig = gleichOhneFall(a.Typ, "FUT") || gleichOhneFall(a.Typ, "OPT");
    return laufzeitNoetig && a.Jahr.empty() ? "req2" : "req";
}

// User "u", id 5 and Bid give "u|tik!id5?req?" plus the contract, "u|tik!id5?bid" and
// "u|tik!id5?bidsize". The same id in all three ties the price and volume links to the request.
Links BildeLinks(const Angaben& a, int id) {
    const std::string kopf = a.UserName + "|tik!id" + std::to_string(id) + "?";
    const char* kurs = a.Art == Kursart::Bid ? "bid" : a.Art == Kursart::Ask ? "ask" : "last";
    return {kopf + Anfrage(a) + "?" + Kontrakt(a), kopf + kurs, kopf + kurs + "size"};
}

// The stored number stays a double until the range is known, so a huge stored value cannot
// overflow an int. With "41" stored the proposal is 42; the default "-1" leads to the proposal 1.
std::optional<int> ErfrageID(const IDEingabe& eingabe) {
    const double letzte = rundeHalbGerade(ibAssistentZahl(
        IBModul::LeseEinstellung(Hauptmodul::AppName, "Einstellungen", "IBIDNummer", "-1")));
    const auto ganz = [](double x) {
        // Room for the largest double, which has 309 digits in this notation.
        char s[400];
        std::snprintf(s, sizeof s, "%.0f", x);
        return std::string(s);
    };
    const std::string anfang =
        "Die TWS verlangt von VQX eine ID-Nummer zur Aktivierung des Datenstroms für den Titel. ";
    const std::string text = letzte >= 0
        ? anfang + "Die letzte von Ihnen vergebene ID-Nummer war '" + ganz(letzte) + "'. Als nächste ID-Nummer schlagen wir '" +
              ganz(letzte + 1) + "' vor. Sie können aber auch eine andere ID eingeben."
        : anfang + "Als erste ID-Nummer schlagen wir '1' vor. Sie können aber auch eine andere Startnummer eingeben.";
    const std::string vorschlag = letzte >= 0 ? ganz(letzte + 1) : "1";
    for (;;) {
        const std::string antwort = eingabe(IDTitel, text, vorschlag);
        if (antwort.empty()) return std::nullopt;
        // The range is tested on the rounded number and before the conversion to int, so "32000.4"
        // counts as 32000 and an oversized entry is asked again.
        const double id = rundeHalbGerade(ibAssistentZahl(antwort));
        if (id >= KleinsteID && id <= GroessteID) {
            IBModul::SchreibeEinstellung(Hauptmodul::AppName, "Einstellungen", "IBIDNummer", std::to_string(int(id)));
            return int(id);
        }
        ZeigeSystemMeldung("Geben Sie bitte eine ID-Nummer zwischen 1 und 32.000 ein.");
    }
}

}  // namespace vqx::dde::IBAssistent
