#pragma once
// rec_vodidaz's title manager (the main window's "&Verwaltung..." and the
// tray's "Verwaltung"): the shared frmTitelverwaltung over VodidazTitel()
// with this edition's parameters (no placement or column widths kept, names
// "FullName (base)", "Titelverwaltung"/"OrdnerIndex", catalogues in their
// order, no catalogue move, delete after a question with the tick files
// kept), its edit dialog, the viewer after the price kind, the recording
// options and the maintenance message. Also the tick-file chooser of the
// main window's viewer command.
//
// Entry points for the main window (it passes itself as `eltern`):
//   ZeigeTitelverwaltung(eltern)         command 1021, tray "Verwaltung"
//   ZeigeTickdateiwahl(eltern, ordner)   the viewer command ("Dateninspektor")
#include <functional>
#include <string>

#include "recorder/frmTitelverwaltung.h"

class QWidget;

namespace vqx::vodidaz {

struct Verwaltungsdienste {
    // The settings dialog frmVQXEinstellungen ("&Einstellungen"), modal. It
    // takes confirmed values over with UebernehmeAufzeichnungsoptionen
    // (bearbeitung.h). Empty: the button stays disabled.
    std::function<void(QWidget* eltern)> ZeigeEinstellungen;
    // The program's help; empty: the help file.
    std::function<void()> Hilfe;
};
inline Verwaltungsdienste Verwaltung;

vqx::titel::Verwaltungsausgabe VodidazVerwaltungsausgabe();

// What ZeigeTitelverwaltung fills in before showing it (tests build the
// window themselves).
void RichteTitelverwaltungEin(frmTitelverwaltung& f);

// "Bea&rbeiten" of one title: the dialog filled, shown, taken over. True when
// the title changed.
bool BearbeiteTitel(QWidget* eltern, std::int32_t id);

// The manager, shown modally and freed; the title list is saved after it.
void ZeigeTitelverwaltung(QWidget* eltern);

// The chooser "Kelmoran Realtime-Titel wählen" on `letzterOrdner` (the data
// folder when empty; it then holds the chosen folder): files with records
// only, at least 600 × 420; the chosen file opens in the viewer.
void ZeigeTickdateiwahl(QWidget* eltern, std::string& letzterOrdner);

}  // namespace vqx::vodidaz
