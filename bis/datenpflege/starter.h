#pragma once
// Starting rec_bis's data maintenance: the back-fill order by priority, the
// automatic start from BISLastEnd (three trading days at most), and the
// checks of the options dialog as a pure function. The starters go on when
// the run reports its end; nothing waits in a loop.
#include <deque>
#include <functional>
#include <memory>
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

// Where a run of the automatic start is shown; empty members do nothing.
struct Datenpflegeanzeige {
    // Shows the run (the main window's pane 2) and gives it its labels.
    std::function<void(Datenpflegelauf&)> Zeige;
    std::function<void()> Entferne;  // the pane goes, the form unloads
};
inline Datenpflegeanzeige DatenpflegeFenster;

// The running run of the automatic start, or none.
Datenpflegelauf* LaufenderLauf();
// The program's receive loop hands history answers here while a run is visible.
void VerbindeDatenpflegeMitEmpfang();

// start 0: from BISLastEnd. False when nothing was started (a run is under
// way, or no end is stored); `fertig` runs when the run has ended (also at
// once when there were no titles). Ends the run where it stands with Entlade.
bool StarteAutoDatenpflege(double start, std::function<void()> fertig);
void EntladeDatenpflege();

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
