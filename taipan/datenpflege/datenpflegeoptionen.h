#pragma once
// The maintenance options of a run the user starts, without widgets: what
// the options dialog opens with (section "Datenpflege" of the settings), the
// checks of its "Starten", and the main window's maintenance command
// (1037 all active titles, 1040 titles from a back-fill priority on), which
// asks through a dialog function, writes the choices back and starts the run.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "taipan/datenpflege/datenpflege.h"

namespace vqx::TaiPanRTModul {

// The controls of the options dialog as values (dates as OLE numbers).
struct DatenpflegeWahl {
    double startTag = 0;       // Datumfeld, whole days
    double startZeit = 0;      // Zeitfeld, fraction of a day
    bool gesamteHistorie = false;
    bool schnell = false;      // optNeueBackfillmethode
    bool bisAktuell = true;    // optAktualBisAktuell
    double bisTag = 0;         // BisDatumfeld, whole days
    std::int32_t titelWahl = 0;  // optWelcheTitel: 0 marked, 1 all active
    std::int32_t prioritaet = 0;  // BackFillPrioSchieber, -5 .. 5
    bool bezahlt = true, brief = false, geld = false;
};

// What the dialog opens with: the stored choices of the last run; `jetzt` is
// the local date and time.
DatenpflegeWahl LadeDatenpflegeWahl(double jetzt);

struct DatenpflegePruefung {
    enum Art { Annehmen, Fragen, Abweisen };
    Art art = Annehmen;
    std::string meldung;  // Abweisen: the message (OK); Fragen: the question (OK/Abbrechen)
    double datum = 0;     // first day and start time (the dialog's Datum)
};

// The checks of "Starten" in their order. Fragen comes for a start more than
// 12 weeks back unless the user already agreed (`zwoelfWochenBestaetigt`).
DatenpflegePruefung PruefeDatenpflegeWahl(const DatenpflegeWahl& w, double jetzt, bool zwoelfWochenBestaetigt);

// Shows the options dialog modally, prepared for the command: caption, the
// priority frame instead of the title choice (nachPrioritaet) with the
// slider preset, title choice disabled on "all active", price kinds
// disabled. Returns the confirmed choices, nullopt when cancelled.
struct DatenpflegeDialogVorbereitung {
    std::string caption;
    bool nachPrioritaet = false;
    std::int32_t prioritaet = 0;
    // The title manager's form: both title choices and the price kinds free,
    // the title choice as stored (otherwise "all active" and the kinds fixed).
    bool markierteTitel = false;
};
using DatenpflegeDialog =
    std::function<std::optional<DatenpflegeWahl>(const DatenpflegeDialogVorbereitung&)>;

// Stores the confirmed choices as the defaults of the next run (section
// "Datenpflege"): TPStartTage, TPUhrzeit, TPFelder, TPTitelWahl (1 for all
// active titles), DIVOEndDatum, DIVOAktualBisAktuell, Schnell.
void SpeichereDatenpflegeWahl(const DatenpflegeWahl& w, bool alleAktiven);

// Commands 1037 (nachPrioritaet false) and 1040 (true). Returns at once; the
// run goes on in pane 2 (DatenpflegePane) and ManuelleDatenpflegeLaeuft stays
// set until it has ended. `fertig`, when given, runs at the end.
void DatenpflegeAktiveTitel(bool nachPrioritaet, const DatenpflegeDialog& dialog,
                            std::function<void()> fertig = {});

// ---- Parts of a user's run, shared with the title manager's maintenance ----

// True while a run is prepared, shown or going: a user's start is refused.
bool DatenpflegeBesetzt();
// A user's run over `titel` (already in run order) with the choice's price
// kinds, first day and start time, whole history, last day and method; not
// started. alleAktiven: the price kinds follow each title (BidAsk).
std::shared_ptr<taipan::DatenpflegeLauf> NeuerDatenpflegeLauf(const DatenpflegeWahl& w,
                                                              std::vector<std::shared_ptr<clTitelDef>> titel,
                                                              bool alleAktiven);

}  // namespace vqx::TaiPanRTModul
