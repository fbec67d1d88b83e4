/*
 * Hooks data maintenance into the window through callbacks, so its logic and commands start or
 * unload runs without calling them directly.
 */
#include "taipan/datenpflege/anbindung.h"

#include "taipan/datenpflege/datenpflege.h"
#include "taipan/datenpflege/datenpflegeoptionen.h"
#include "taipan/datenpflege/frmDatenpflegeFortschritt.h"
#include "taipan/datenpflege/frmDatenpflegeOptionen.h"
#include "taipan/fenster/DIVO_Hauptfenster.h"

namespace vqx::TaiPanRTModul {

void VerbindeDatenpflege(DIVO_Hauptfenster& fenster) {
    InstalliereDatenpflege(taipan::DatenpflegepaneIn(&fenster));
    auto& d = fenster.Logik().dienste;
    // A queued start replaces the one passed; with an empty queue, 0 means the stored end.
    d.StarteAutoDatenpflege = [](double start, std::function<void(bool)> fertig) {
        return StarteAutoDatenpflege(start, std::move(fertig));
    };
    d.EntladeDatenpflege = [] { EntladeDatenpflege(); };
    // Edited as a copy and set back whole, so the other commands stay.
    DIVO_Befehle b = fenster.Befehle();
    b.DatenpflegeAktiveTitel = [](bool nachPrioritaet) {
        DatenpflegeAktiveTitel(nachPrioritaet, ZeigeDatenpflegeOptionen);
    };
    fenster.SetzeBefehle(b);
}

}  // namespace vqx::TaiPanRTModul
