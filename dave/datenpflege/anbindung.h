#pragma once
// rec_dave's data maintenance on its main window: the progress form for
// DaveModul's starts (pane 2 "Datenpflege"), the options dialog of command
// 1037, and the run of the title manager's marked titles (modal form).
#include <memory>
#include <vector>

#include "dave/titelobjekt.h"

class QWidget;

namespace vqx::dave {

class Dave_Hauptfenster;

// Installs DaveModul::Datenpflegeanbindung over the window and enables 1037.
void InstalliereDatenpflege(Dave_Hauptfenster& fenster);

// The title manager's "Datenpflege...": the options dialog (caption
// "Datenpflege der markierten Titel", both boxes enabled), its values stored,
// then the titles by back-fill priority in the modal progress form.
void DatenpflegeMarkierteTitel(QWidget* eltern,
                               const std::vector<std::shared_ptr<clTitelobjekt>>& titel);

}  // namespace vqx::dave
