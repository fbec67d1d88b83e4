#pragma once
// The rules of rec_taipan's settings dialog "Allgemeine Einstellungen"
// without its widgets: the controls as the dialog opens, the checks of "OK",
// the tick-index part (applied at once, also by the editor button), and what
// a confirmation takes over, saves and subscribes anew.
#include <cstdint>
#include <functional>
#include <string>

#include "taipan/modul.h"

namespace vqx::TaiPanRTModul {

// What the controls of frmVQXEinstellungen hold, under the controls' names.
struct Einstellungseingaben {
    bool optIndiKurseAufzeichnen = false;
    bool optNurBAVTitel = false;
    bool optTicksZusammenfassen = false;
    bool optMarkttiefe = false;
    bool optDatenpflege = false;
    bool optUmsatzfilterBezahlt = false;  // optUmsatzfilter(0)
    bool optUmsatzfilterAndere = false;   // optUmsatzfilter(1)
    bool optNeustartBeiUhrzeit = false;
    double NeustartUhrzeit = 0;  // the picker: a time of day (OLE fraction)
    std::string txtAutoBackfillTage;
    bool optTickindizesBerechnen = false;
    std::string txtTickindexIntervall;
};

// The controls as the dialog opens, from the options in memory (numbers in the
// German format the user types).
Einstellungseingaben EingabenAusOptionen(const Optionen_t& o);

// The text fields, read in the user's (German) number format: false when the
// text is no number or its whole value lies outside 0 to 20 (days) or 1 to
// 600 (seconds). Days are taken whole (halves to even), the interval keeps
// its fraction.
bool LeseBackfillTage(const std::string& text, std::int32_t& tage);
bool LeseTickindexIntervall(const std::string& text, float& sekunden);

// What the dialog's rules need of the world.
struct Einstellungsdienste {
    // Whether the restart program is there; says so itself when it is not
    // (StarteNeustartProgramm in check-only mode).
    std::function<bool()> NeustartProgrammVorhanden;
    // The main window's TickIndexZeitgeber: running?, start with an
    // interval in ms, stop. Empty: no main window, nothing to drive.
    std::function<bool()> TickIndexZeitgeberAktiv;
    std::function<void(int)> StarteTickIndexZeitgeber;
    std::function<void()> StoppeTickIndexZeitgeber;
};
// The dialog's tick-index routine: refuses an interval outside 1 to 600 with
// its message (nothing changes); else takes the interval and switch into
// memory, switches the second realtime object and the timer, and refreshes
// the title line. `bestaetigt` false (the editor was open): subscribes and
// restarts the timer even when it runs. False when refused.
bool UebernehmeTickIndexEingaben(const Einstellungseingaben& e, bool bestaetigt, const Einstellungsdienste& d);

// "OK" in its order: the tick-index part applied and its two keys saved
// (whatever follows), then the restart program and the back-fill days
// checked. True when the dialog may close; false after the message was shown.
bool BestaetigeEinstellungen(const Einstellungseingaben& e, const Einstellungsdienste& d);

// After a confirmed dialog: the options taken over, their keys written, and
// when market depth was switched, every active title with bid/ask subscribed
// anew.
void UebernimmEinstellungen(const Einstellungseingaben& e);

namespace einstellungstext {
inline constexpr const char* BeiUhrzeit =
    "Deaktivieren Sie bitte die Option 'Bei Uhrzeit', wenn Sie die fehlende Datei nicht zur Verfügung stellen "
    "können.";
inline constexpr const char* BackfillTage = "Geben Sie für die Backfill-Tage bitte einen Wert zwischen 0 und 20 an.";
inline constexpr const char* Intervall = "Geben Sie für das Intervall bitte einen Wert zwischen 1 und 600 an.";
}  // namespace einstellungstext

}  // namespace vqx::TaiPanRTModul
