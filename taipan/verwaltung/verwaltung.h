#pragma once
// rec_taipan's title manager: the shared frmTitelverwaltung over
// TaiPanTitelbestand with rec_taipan's sections, columns and buttons, its
// edit command (titelbearbeitung.h), the name refresh and clean-up
// (frmTitelpruefung.h) and the maintenance of marked titles
// (datenpflegemarkiert.h). The main window's command 1021 calls
// ZeigeTitelverwaltung, then saves the title list.
#include <functional>

#include "recorder/frmTitelverwaltung.h"
#include "taipan/datenpflege/datenpflegeoptionen.h"
#include "taipan/verwaltung/datenpflegemarkiert.h"
#include "taipan/verwaltung/titelbearbeitung.h"

class QWidget;

namespace vqx {
class DIVO_Hauptfenster;
}

namespace vqx::TaiPanRTModul {

// The forms of other rooms the manager calls; an empty one leaves its
// button disabled.
struct Verwaltungsdienste {
    Bearbeitungsdialog Bearbeite;           // frmTitelBearbeiten
    std::function<void()> Einstellungen;    // the settings dialog
    DatenpflegeDialog DatenpflegeOptionen;  // frmDatenpflegeOptionen
    DatenpflegeFenster DatenpflegeLaufen;   // frmDatenpflegeFortschritt, modal
    std::function<void()> Hilfe;            // the program's help file
};
inline Verwaltungsdienste Verwaltung;

titel::Verwaltungsausgabe TaiPanVerwaltungsausgabe();

// The manager with its commands, shown modally and freed.
void ZeigeTitelverwaltung(QWidget* eltern);

// Start-up: the main window's commands 1021 (this manager, also the tray's
// "Verwaltung") and 1022 (the tick-file chooser and the viewer), the viewer
// for the manager's tick files and the manager's help.
void InstalliereTitelverwaltung(DIVO_Hauptfenster& f);

// What ZeigeTitelverwaltung fills in before showing it (tests build the
// window themselves).
void RichteTitelverwaltungEin(frmTitelverwaltung& f);

}  // namespace vqx::TaiPanRTModul
