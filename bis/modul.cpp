/*
 * Holds the module's common services: it loads the options, resets the shared state, passes status
 * lines to the one log and builds the texts that identify a title.
 */
#include "bis/modul.h"

#include "bis/handelsplaetze.h"
#include "platform/dateien.h"
#include "platform/registry.h"
#include "platform/zahlen.h"

namespace vqx::bis::BIS_VQXModul {

// Each switch is read with "0" as the fallback value.
void LeseOptionen() {
    auto schalter = [](const char* sektion, const char* schluessel) {
        return leseSchalter(registry::lese(AppName, sektion, schluessel, "0"));
    };
    Optionen.BISBezahlt = schalter("UmsatzFilter", "BISBezahlt");
    Optionen.BISAndere = schalter("UmsatzFilter", "BISAndere");
    Optionen.BISAutoDatenpflege = schalter("Optionen", "BISAutoDatenpflege");
}

// Both folders, the log object and the depth field table are not reset here and outlast the call.
void NeuerLauf() {
    Optionen = {};
    Transport.reset();
    EigenerSlot = slot::Eigener;
    Titelsammlung.leere();
    Katalogsammlung.leere();
    Level2Sammlung.leere();
    LetzteTickzeit = 0;
    LastEnd = {};
    EmpfangLaeuft = false;
    EmpfangGeleert = true;
    TitellisteNichtGeladen = false;
    Hauptfenster = {};
}

Statusprotokoll& Protokoll() {
    static Statusprotokoll protokoll;
    return protokoll;
}

namespace {
// The log at its file in the program folder as that stands now.
Statusprotokoll& protokollMitDatei() {
    // The path is set again before each message, so a Programmordner assigned after the log was
    // first used still takes effect.
    auto& p = Protokoll();
    const std::string ordner =
        Programmordner.empty() ? programmOrdner() : mitTrenner(Programmordner);
    p.setzeDatei(ordner + Protokolldatei);
    return p;
}
}  // namespace

void NeueStatusMeldung(const std::string& text, bool fett) { protokollMitDatei().NeueStatusMeldung(text, fett); }

void NeueZaehlmeldung(const std::string& text) { protokollMitDatei().NeueZaehlmeldung(text); }

// The symbol number comes first and the venue second, the reverse of the host's text. Books and
// titles are both found by this key, so a changed format must reach every place that builds or
// compares one.
std::string BildeTitelschluessel(std::int32_t symbolNr, std::int16_t feld, std::int16_t k1,
                                 std::int16_t k2) {
    std::string s = "T-";
    s += std::to_string(symbolNr);
    s += '-';
    s += std::to_string(feld);
    s += '-';
    s += std::to_string(k1);
    s += '-';
    s += std::to_string(k2);
    return s;
}

// Differs from the key in naming the venue and the contract instead of giving their numbers; only
// the price code stays a plain number.
std::string BildeTitelkennung(std::int32_t symbolNr, std::int16_t hp, std::int16_t verfall,
                              std::int16_t preis) {
    return "T-" + std::to_string(symbolNr) + "-" + ErmittleHandelsplatzName(hp) + "-" +
           Hauptmodul::BildeKontraktkennung(hp, verfall, preis) + "-" + std::to_string(preis);
}

}  // namespace vqx::bis::BIS_VQXModul
