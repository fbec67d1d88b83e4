#pragma once
// Qt's own texts in German: the standard dialogs (file dialog, colour and
// font pickers, the buttons of QDialogButtonBox and QMessageBox) and the
// context menus of text fields otherwise speak English inside a German
// program. Debian ships the catalogues in qt6-translations-l10n.
#include <string>

namespace vqx {

// Installs Qt's German catalogue ("qtbase_de" from Qt's translation folder,
// or from `ordner` when given) on the running application, once. Every
// program with windows calls it right after creating its QApplication.
// False when the catalogue is missing: Qt's texts then stay English, the
// program runs on.
bool ladeQtUebersetzung(const std::string& ordner = {});

}  // namespace vqx
