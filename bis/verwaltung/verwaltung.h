#pragma once
// rec_bis's title manager (command 1021, the tray's "Verwaltung"): the shared
// frmTitelverwaltung over BisTitelbestand with rec_bis's sections, columns
// ("Symbol", "Ordner") and price kinds (open interest too), the maintenance
// of the marked titles in the modal progress form, and the monitor's double
// click. The forms of other rooms are called through Verwaltung's hooks; an
// empty hook leaves its button disabled.
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "recorder/frmTitelverwaltung.h"

class QWidget;

namespace vqx::bis {

class BISVQX_Hauptfenster;
class clTitelDef;

struct Verwaltungsdienste {
    // FrmTiteleigenschaften for one title ("Bea&rbeiten"): true when the
    // user confirmed (the manager then shows the title's row anew).
    std::function<bool(const std::shared_ptr<clTitelDef>& titel, QWidget* eltern)>
        ZeigeTiteleigenschaften;
    // The title selection (frmTitelauswahl); rec_bis's manager has no button
    // for it, the main window's command 1020 shows it.
    std::function<void()> ZeigeTitelauswahl;
    // The settings dialog ("&Einstellungen").
    std::function<void()> ZeigeEinstellungen;
    // The program's help.
    std::function<void()> Hilfe;
};
inline Verwaltungsdienste Verwaltung;

titel::Verwaltungsausgabe BisVerwaltungsausgabe();

// What ZeigeTitelverwaltung fills in before showing it (tests build the
// window themselves).
void RichteTitelverwaltungEin(frmTitelverwaltung& f);

// The manager, shown modally and freed; the title list is saved after it.
void ZeigeTitelverwaltung(QWidget* eltern);

// The viewer for a title key and a price kind chosen in the picker (the
// monitor's double click in its course-list mode).
void ZeigeTickdateiVonTitel(const std::string& titelschluessel, QWidget* fenster);

// Start-up: commands 1021 (also the tray's "Verwaltung") and 1037, the
// monitor's double click, the viewer of the manager's tick files.
void InstalliereTitelverwaltung(BISVQX_Hauptfenster& f);

}  // namespace vqx::bis
