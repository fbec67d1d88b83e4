#pragma once
// rec_ib's options as the program holds them in memory, under their key names,
// with the defaults of the stored settings. Start-up fills them (LeseOptionen,
// LeseVerbindungswerte); the settings and connection dialogs change them;
// SpeichereAlleEinstellungen writes them back.
#include <cstdint>
#include <string>
#include <vector>

namespace vqx::IBModul {

struct IBOptionen {
    // Section "Optionen" unless noted.
    bool UseGesamtvolumen = false;
    bool IBBezahlt = false;                     // "UmsatzFilter": drop trades without volume
    bool IBAndere = false;                      // "UmsatzFilter": drop other ticks without volume
    bool AutoDatenpflege = false;
    bool KontenDatenAufzeichnen = false;
    bool PortfolioAufzeichnen = false;
    bool KontenDatenUseNoKontoName = false;
    std::string KontenDatenKontoName;           // comma-separated account names
    std::string KontenDatenSpeicherOrdner;      // empty, or ending in "/"
    std::int32_t BFTimeOut = 60;                // seconds, at least 10
    bool BidAskWartetLast = false;
    bool NeuStartbeiUhrzeit = false;
    double NeustartUhrzeit = (6 * 3600 + 30 * 60) / 86400.0;  // 06:30:00, time of day only
    std::string NeustartFehlernummernText;      // trimmed, as stored
    std::vector<std::string> NeustartFehlernummern;  // the text split at ","; empty = none
    bool NeuStartBeiFehlendenKursen = false;
    std::int32_t NeuStartBeiFehlendenKursenSekunden = 90;  // at least 10
    bool KursAufzeichnungDeaktivieren = false;
    double KeineAufzeichungStart = 5 * 3600 / 86400.0;  // 05:00:00
    double KeineAufzeichungEnde = 6 * 3600 / 86400.0;   // 06:00:00
    std::string AufzeichnungsPauseBoersen;      // trimmed; empty: every title
    bool AutoUhrzeitStellen = false;

    // Section "IBConnect": the TWS connection.
    std::string IBIPAdr;                        // empty: this computer
    std::int32_t IBPort = 0;                    // 0: ask with the connection dialog
    std::int32_t IBLoginID = 255281497;         // client id

    bool operator==(const IBOptionen&) const = default;
};

inline IBOptionen Optionen;

// What LeseOptionen found that start-up tells the user about.
struct OptionenHinweis {
    // "NeustartUhrzeit" held no valid time; the restart time is 00:00:00.
    bool NeustartUhrzeitUngueltig = false;
    // ... and NeuStartbeiUhrzeit is on: start-up shows its message
    // "Falsches Zeitformat in VQX-Einstellung Neustart-Uhrzeit (bitte prüfen!)."
    bool ZeitformatMelden = false;
    // Lines for the status log (a pause time that was no time).
    std::vector<std::string> Statusmeldungen;
};

// Reads LokalSettings from the INI file (always), as a switch; a read failure
// leaves it False.
void LeseLokalSettings();

// Reads the options of section "Optionen" and "UmsatzFilter" into Optionen in
// start-up order, with their conversions: the account folder gets its "/",
// the error numbers are split, the seconds and BFTimeOut are raised to 10, the
// exchange list is trimmed and the clock times lose their date part. A
// "KeineAufzeichungStart" or "KeineAufzeichungEnde" that is no time throws
// Laufzeitfehler 13 (start-up ends with its start error), as does a whole
// number too large (6).
OptionenHinweis LeseOptionen();

// The port of the TWS: "IBPort" of section "VQX_IB" in "VQX_Para.ini" in the
// program folder when its number is above 0, else "IBConnect"/"IBPort" of the
// store. Throws Laufzeitfehler 6 for a number too large.
std::int32_t LeseTWSPort();

// Sets Optionen.IBIPAdr, IBPort (LeseTWSPort) and IBLoginID from the store,
// in that order. Throws as the reads do; start-up reports it as a connection
// error.
void LeseVerbindungswerte();

// Writes the in-memory options (Optionen) through the store.
void SpeichereAlleEinstellungen();

}  // namespace vqx::IBModul
