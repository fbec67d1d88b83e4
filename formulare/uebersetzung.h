#pragma once
// German for Qt's own parts: the standard dialogs (file dialog, colour and
// font pickers, the buttons of QDialogButtonBox and QMessageBox), the context
// menus of text fields, calendar pop-ups and the file dialog's dates
// otherwise speak English, or the machine's language, inside a German
// program. Debian ships the catalogues in qt6-translations-l10n.
#include <string>

class QAbstractProxyModel;
class QObject;

namespace vqx {

// What every program with windows calls right after creating its
// QApplication, before its first widget: German (Germany) becomes the
// default locale (widgets take it when they are made: calendars, date and
// number fields) and Qt's German catalogue is installed (ladeQtUebersetzung).
// False when the catalogue is missing: Qt's texts then stay English, the
// program runs on. tools/programmstart.py checks that every program does.
bool richteDeutschEin();

// Installs Qt's German catalogue ("qtbase_de" from Qt's translation folder,
// or from `ordner` when given) on the running application, once.
bool ladeQtUebersetzung(const std::string& ordner = {});

// Qt's file dialog writes its files' dates and sizes in the machine's locale
// (QLocale::system(), which no setting of the program changes): this proxy
// of its model writes them the German way. WaehleDatei uses it.
QAbstractProxyModel* DeutscheDateiliste(QObject* eltern);

}  // namespace vqx
