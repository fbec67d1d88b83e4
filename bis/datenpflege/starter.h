#pragma once
// Starting rec_bis's data maintenance: the back-fill order by priority, the
// automatic start from BISLastEnd (three trading days at most), and the
// checks of the options dialog as a pure function. The starters go on when
// the run reports its end; nothing waits in a loop.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bis/datenpflege/datenpflege.h"

namespace vqx::bis {

class clTitelDef;

namespace Hauptmodul {

// Appends the title keys of `quelle` (all, or only the active ones) to `ziel`,
// priority 5 first, -5 last, each priority in source order; an empty key is
// built and stored in the title.
void StarteDatenpflege(const std::vector<std::shared_ptr<clTitelDef>>& quelle,
                       std::deque<std::string>& ziel, bool alle);

// The start of the automatic run from the stored end: the third trading day
// back at 00:00 when the span holds three, else the end itself.
double AutoStartzeit(double letztesEnde, double jetzt);

// Where a run of the automatic start and of command 1037 is shown; empty
// members do nothing.
struct Datenpflegeanzeige {
    // Shows the run (the main window's pane 2) and gives it its labels.
    std::function<void(Datenpflegelauf&)> Zeige;
    std::function<void()> Entferne;                 // the pane goes, the form unloads
    std::function<void(const std::string&)> Titel;  // the pane's title
};
inline Datenpflegeanzeige DatenpflegeFenster;

// The running run of the automatic start, or none.
Datenpflegelauf* LaufenderLauf();
// The program's receive loop hands history answers here while a run is visible.
void VerbindeDatenpflegeMitEmpfang();

// Datenpflege/BISLastEnd as stored (0: none).
double LeseLastEnd();

// start 0: from BISLastEnd. False when nothing was started (a run is under
// way, or no end is stored); `fertig` runs when the run has ended (also at
// once when there were no titles). Ends the run where it stands with Entlade.
// From BISLastEnd the gap since it stays open (BIS_VQXModul::LastEnd) until
// the run has filled it for every title it takes.
bool StarteAutoDatenpflege(double start, std::function<void()> fertig);
void EntladeDatenpflege();

// What the options dialog frmDatenpflegeOptionen gives on "Starten".
struct DatenpflegeWahl {
    bool bezahlt = true, brief = false, geld = false, openInt = false;
    double datum = 0;  // the whole days of Datumfeld plus the time of Zeitfeld
};
// Shows the options dialog under the caption, its price kinds free to choose
// or disabled; nullopt when cancelled.
using DatenpflegeDialog =
    std::function<std::optional<DatenpflegeWahl>(const std::string& caption, bool kursartenFrei)>;
// The dialog's choice as it loads (Datenpflege/BISFelder, BISStartZeit,
// BISStartTage): on a missing or unreadable value today at 06:00.
DatenpflegeWahl LeseDatenpflegeWahl(double jetzt);
// Keeps the confirmed choice for the next showing.
void SpeichereDatenpflegeWahl(const DatenpflegeWahl& wahl, double jetzt);

// Command 1037: the active titles from the chosen start, in pane 2 while the
// program records. Refused while a run is shown or going. `fertig` runs when
// the run has ended (at once when nothing was started).
void DatenpflegeAktiveTitel(const DatenpflegeDialog& dialog, std::function<void()> fertig = {});

// Shows a run modally and returns once it has ended: `starte` starts it
// (false: nothing to show).
using DatenpflegeModal =
    std::function<void(Datenpflegelauf& lauf, const std::function<bool()>& starte)>;
// The title manager's button: the marked titles (active or not) with the
// chosen price kinds; `zeilen` is the number of rows of its list. Returns
// once the run has ended (what `modal` left running ends here).
void DatenpflegeMarkierteTitel(std::size_t zeilen,
                               const std::vector<std::shared_ptr<clTitelDef>>& markiert,
                               const DatenpflegeDialog& dialog, const DatenpflegeModal& modal);

}  // namespace Hauptmodul

// The options dialog's "Starten": empty when the choice may start, else the
// message. `bestaetigt` answers the question about more than three trading days.
struct DatenpflegeOptionenPruefung {
    std::string meldung;  // refused with this message (OK only)
    bool frage = false;   // the span question must be asked first
};
DatenpflegeOptionenPruefung PruefeDatenpflegeOptionen(bool bezahlt, bool brief, bool geld,
                                                      double datum, double jetzt);
// The question asked before a span of more than three trading days.
inline constexpr const char* DreiTageFrage =
    "Sie haben für die Datenpflege einen Zeitraum von mehr als drei Börsentagen angegeben. Der "
    "BIS-Server liefert "
    "in der Regel nur für eine begrenzte Zeit von drei bis fünf Tagen echte Tickdaten, davor "
    "jedoch komprimierte "
    "Daten. Diese können die bereits vorhandene Tickhistorie unbrauchbar machen. Bei Verwendung "
    "eines Decoders "
    "können eventuell auch längere Tickhistorien zur Verfügung stehen (dies ist vom Anwender zu "
    "prüfen).\r\nDennoch "
    "jetzt fortfahren?";

}  // namespace vqx::bis
