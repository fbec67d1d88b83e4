#pragma once
// Command 1021: the shared title manager over rec_dave's titles, with the
// sino values (placement, column widths, "daveOrdnerIndex", "#Kontodaten#"),
// this edition's edit dialog, the maintenance of marked titles and the
// settings.
#include <functional>

class QWidget;

namespace vqx::dave {

class Dave_Hauptfenster;

// Commands 1020 (selection) and 1021 (manager) on the main window.
void InstalliereTitelbefehle(Dave_Hauptfenster& fenster);

// `einstellungen`: the settings dialog of the edition (empty: the button stays off).
void ZeigeTitelverwaltungDialog(QWidget* eltern, std::function<void()> einstellungen);

}  // namespace vqx::dave
