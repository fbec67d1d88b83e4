#pragma once
// When a back-fill runs, over which titles, in which order and for which
// span: the automatic start (after start-up, after a restored connection and
// for queued windows), the manual run over all active titles (command 1037)
// and the priority order of the titles.
//
// Start-up wires it with InstalliereDatenpflege, which fills the back-fill
// hooks of ib/feed/ibzustand.h (StarteAutoDatenpflege,
// DatenpflegeFensterOffen, SchliesseDatenpflegeFenster) and takes the main
// window's pane 2 for the progress form.
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/datenpflegereihe.h"
#include "ib/kern/titelobjekt.h"
#include "ib/backfill/frmDatenpflegeFortschritt.h"

class QWidget;

namespace vqx {

// The place in the main window that shows the progress form while a run
// lasts (its docking pane 2). Either function may be empty: the form then
// runs unseen.
struct Datenpflegepane {
    // Shows the form in pane 2 under the title: creates the pane with the
    // form's size, or only gives it the new title when it exists.
    std::function<void(QWidget* form, const std::string& titel)> Zeige;
    // Removes pane 2; the form goes back to the caller without a parent.
    std::function<void()> Entferne;
};

namespace IBModul {

// The back-fill form from the moment a starter prepares it until it is
// unloaded; empty otherwise. New starts are refused while it is set.
inline QPointer<frmDatenpflegeFortschritt> DatenpflegeFenster;
inline Datenpflegepane DatenpflegePane;

// Takes the pane and fills the three back-fill hooks of ibzustand.h.
void InstalliereDatenpflege(Datenpflegepane pane);

// One automatic back-fill (the hook StarteAutoDatenpflege). start 0: the
// oldest queued window, or from "IBLastEnd". Returns when the run has ended:
// True when it was made or there was no active title; False when a back-fill
// is prepared or running, no start is known, or after an error.
bool DatenpflegeAutomatisch(double start);

// At start, before anything can save "IBLastEnd": with the automatic back-fill
// on, the gap since the stored end waits for its back-fill (Aufzeichnung).
void OeffneGespeicherteLuecke();

// The hook SchliesseDatenpflegeFenster: sets the form's Abbruch, lets events
// run 100 times, unloads the form.
void EntladeDatenpflegeFenster();

// Command 1037 "Daten aller aktiven Titel nachladen": asks for the span with
// frmDatenpflegeOptionen and fills every active title. Returns when the run
// has ended.
void DatenpflegeAktiveTitel();

// The title manager's "Daten&pflege...": the same for the given titles, active
// or not, highest priority first, with the price kinds the user checks.
void DatenpflegeMarkierteTitel(const std::vector<std::shared_ptr<clTitelobjekt>>& titel);

// The priority order every edition shares (core/datenpflegereihe.h).
using vqx::SortiereNachBackfillPrioritaet;

// The text of a priority level (core/datenpflegereihe.h).
using vqx::ErmittlePrioritaetsText;

// The title of pane 2: "Datenpflege (gestartet <date and time>)".
std::string DatenpflegePaneTitel(double jetzt);

}  // namespace IBModul
}  // namespace vqx
