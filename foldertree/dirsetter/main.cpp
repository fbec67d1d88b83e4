// dirsetter: sets the data folder of every recorder edition.
#include <QApplication>
#include <cstdlib>

#include "foldertree/dirsetter/frmHauptfenster.h"
#include "formulare/meldung.h"
#include "formulare/uebersetzung.h"

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    vqx::richteDeutschEin();  // German locale and Qt's own texts in German
    app.setApplicationName("dirsetter");
    // Every message box of the tool carries its name.
    vqx::installiereMeldungsdialog("dirsetter");
    vqx::frmHauptfenster fenster;
    fenster.show();
    return app.exec();
}
