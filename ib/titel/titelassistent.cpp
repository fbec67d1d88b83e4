/*
 * Checks what was typed for a new title, builds and registers the title object, and removes listed
 * ones. PruefeEingaben belongs before FuegeTitelZu: it trims the catalogue name in place and
 * refuses input that FuegeTitelZu would pass over without a word, such as an unreadable strike.
 * FuegeTitelZu compares the new title with the registered ones before it hands it to IBModul.
 * Refusals are shown with ZeigeMeldung and come back as false or nullptr.
 */
#include "ib/titel/titelassistent.h"

#include <QString>
#include <algorithm>

#include "ib/kern/ibdateinamen.h"
#include "ib/kern/ibtitelliste.h"
#include "recorder/titelbestand.h"
#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/text.h"
#include "platform/zahlen.h"
#include "formulare/qtext.h"

namespace vqx::titel {

namespace {

// Counts UTF-16 units instead of bytes, so "ä" is one character although UTF-8 stores it in two
// bytes.
std::size_t zeichenzahl(const std::string& utf8) { return static_cast<std::size_t>(QString::fromStdString(utf8).size()); }


// ASCII digits only: a sign, a blank or a decimal separator gives false, and so does an empty
// text.
bool nurZiffern(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The number text padded to `stellen` digits; a text that is no number stays.
std::string formatiert(const std::string& text, int stellen) {
    if (text.empty()) return text;
    std::string ziffern;
    if (nurZiffern(text)) {
        // Strips leading zeros but keeps the last digit: "007" becomes "7"; for "000" the search
        // finds nothing and the cap at size - 1 leaves "0".
        ziffern = text.substr(std::min(text.find_first_not_of('0'), text.size() - 1));
    } else {
        double wert;
        // Negative numbers and those above 1e9 come back as typed, like text that is no number.
        if (!leseZahl(text, wert) || wert < 0 || wert > 1e9) return text;
        ziffern = std::to_string(static_cast<long long>(rundeHalbGerade(wert)));
    }
    // Pads on the left and never cuts: "5" with two digits gives "05", "12345" with four stays as
    // it is.
    if (static_cast<int>(ziffern.size()) < stellen) ziffern.insert(0, static_cast<std::size_t>(stellen) - ziffern.size(), '0');
    return ziffern;
}

}  // namespace

std::string BaueLaufzeit(const std::string& jahr, const std::string& monat) {
    // The typed length picks the width, not the value: 2024 with "5" gives "202405", with "516" it
    // gives "20240516".
    return formatiert(jahr, 4) + formatiert(monat, zeichenzahl(monat) <= 2 ? 2 : 4);
}

std::string PruefeKatalogname(const std::string& name) {
    // The list of forbidden characters lives in BereinigeDateiname; a name passes when cleaning
    // leaves it unchanged.
    if (IBModul::BereinigeDateiname(name) != name)
        return "Der angegebene Ordnername enthält ungültige Zeichen. Geben Sie bitte nur den Namen des gewünschten "
               "Unterordners an (nicht den gesamten Pfad) und verwenden Sie keines der folgenden Zeichen: "
               "/\\:*?\"<>|";
    // "." and ".." are the folder itself and its parent; a name ending in a
    // dot or blank is one Windows cannot give back: none of them is a catalogue.
    if (!name.empty() && (name.back() == '.' || name.back() == ' '))
        return "Der angegebene Ordnername ist ungültig. Ein Ordnername darf nicht aus Punkten bestehen und nicht "
               "mit einem Punkt oder Leerzeichen enden.";
    // An empty name gets this far without a message; PruefeEingaben refuses it before calling
    // here.
    return {};
}

bool PruefeEingaben(Titeleingabe& e) {
    if (e.symbol.empty() || e.boerse.empty() || e.typ.empty()) {
        ZeigeMeldung("Machen Sie mindestens Angaben zu 'Symbol', 'Börsenplatz' und 'Typ'.");
        return false;
    }
    // Only a warning: after Yes the remaining checks run with month or year still empty, which
    // they accept.
    if (QString::fromStdString(e.typ).toUpper() == QLatin1String("FUT") && (e.monat.empty() || e.jahr.empty())) {
        if (ZeigeMeldung("Sie haben den Typ 'FUT' eingestellt, aber keine Angaben zu Monat/Jahr gemacht. Dennoch "
                         "fortfahren?",
                         meldung::JaNein) != meldung::ErgebnisJa)
            return false;
    }
    if (!e.jahr.empty() && zeichenzahl(e.jahr) != 4) {
        ZeigeMeldung("Geben Sie das Jahr der Laufzeit bitte 4-stellig an.");
        return false;
    }
    if (!e.monat.empty()) {
        // The leading digits only: "05x" reads as 5, letters as 0.
        std::size_t n = 0;
        while (n < e.monat.size() && e.monat[n] >= '0' && e.monat[n] <= '9') ++n;
        const double monat = n == 0 ? 0 : zahlAmAnfang(e.monat.substr(0, n));
        // 1231 is 31 December written as MMDD. "0516" reads as 516 and passes; "00" and letters
        // give 0 and fail.
        if (monat < 1 || monat > 1231) {
            ZeigeMeldung("Ungültige Monatsangabe der Laufzeit. Geben Sie einen Monat an, falls nötig mit Zusatz des "
                         "Tages (z.B. 0516 für 16. Mai)");
            return false;
        }
    }
    if (!e.basispreis.empty()) {
        // Read only to test it; FuegeTitelZu reads the text again.
        double wert;
        if (!leseZahl(e.basispreis, wert)) {
            ZeigeMeldung("Der angegebene Basispreis ist nicht korrekt.");
            return false;
        }
    }
    // Blanks alone become empty here and so fail the next test.
    e.katalog = getrimmt(e.katalog);
    if (e.katalog.empty()) {
        ZeigeMeldung("Legen Sie bitte einen Unterordner fest, in dem die Daten des Titel gespeichert werden sollen. "
                     "Wählen Sie hierzu einen Ordner aus der Dropdownliste (falls vorhanden) oder geben Sie einen "
                     "neuen Ordnernamen an. Sobald Sie Titel zugefügt haben, werden die verwendeten Ordner auch in "
                     "der Dropdownliste angeboten. Klicken Sie 'Hilfe' für weitere Informationen.");
        return false;
    }
    if (auto fehler = PruefeKatalogname(e.katalog); !fehler.empty()) {
        ZeigeMeldung(fehler);
        return false;
    }
    return true;
}

std::shared_ptr<clTitelobjekt> FuegeTitelZu(const Titeleingabe& e, bool& katalogNeu) {
    katalogNeu = false;
    auto t = std::make_shared<clTitelobjekt>();
    t->Symbol = getrimmt(e.symbol);
    t->Börsenplatz = e.boerse;
    t->Typ = e.typ;
    t->Laufzeit = BaueLaufzeit(e.jahr, e.monat);
    t->Katalog = e.katalog;
    t->IstLokalesSymbol = e.lokalesSymbol;
    t->Multiplikator = e.multiplikator;
    if (!IBModul::Katalogsammlung.enthaelt(t->Katalog)) {
        IBModul::Katalogsammlung.fuegeAn(t->Katalog);
        katalogNeu = true;
    }
    if (!e.basispreis.empty()) {
        double wert;
        // Without a strike the title keeps the default of Basispreis.
        if (leseZahl(e.basispreis, wert)) t->Basispreis = wert;
    }
    t->Ausübungsrecht = e.recht;
    t->Währung = e.waehrung;
    t->BidAsk = e.bidAsk;
    t->setzeAktiv(true);
    // Needs the fields above, since the name is derived from the title itself; once is enough for
    // the whole loop.
    const std::string basis = IBModul::ErmittleDateiname(*t, IBModul::kursart::Basisname);
    for (const auto& vorhanden : IBModul::Titelsammlung.alle()) {
        if (IBModul::VergleicheKontrakt(*vorhanden, *t)) {
            ZeigeMeldung("Ein Titel mit denselben Verbindungsinformationen ist bereits vorhanden!");
            return nullptr;
        }
        // Names that differ only in case count as equal, as they would be one file where the file
        // system ignores case.
        if (gleichOhneFall(IBModul::ErmittleDateiname(*vorhanden, IBModul::kursart::Basisname), basis)) {
            ZeigeMeldung("Ein Titel mit diesem Dateinamen ist bereits vorhanden!");
            return nullptr;
        }
    }
    // Next id, key, catalogue; subscribed when connected (its result unused).
    IBModul::RegistriereTitel(t);
    return t;
}

void LoescheTitelAnPositionen(Titelbestand& bestand, std::vector<int> positionen) {
    // Sorting through reverse iterators puts the largest first: removing position 5 leaves
    // position 2 valid. The positions must be distinct, because after a removal the same number
    // means the next title.
    std::sort(positionen.rbegin(), positionen.rend());
    for (int i : positionen) {
        schritt([&] {
            // Fetched anew in each round, as the round before may have removed an entry.
            const auto ids = bestand.Titel();
            // Leaves only the lambda: a position outside the list is skipped and the loop goes on.
            if (i < 0 || i >= static_cast<int>(ids.size())) return;
            const std::int32_t id = ids[static_cast<std::size_t>(i)];
            auto zeile = bestand.Zeile(id);
            // Cancelled before Entferne, while the title is still in the list.
            if (zeile && zeile->Aktiv && bestand.Verbunden()) schritt([&] { bestand.Kuendige(id); });
            bestand.Entferne(id);
        });
    }
}

}  // namespace vqx::titel
