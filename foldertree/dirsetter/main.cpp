// dirsetter: sets the data folder of every recorder edition.
#include <QApplication>
#include <QCoreApplication>

#include "foldertree/dirsetter/frmHauptfenster.h"
#include "formulare/meldung.h"
#include "formulare/uebersetzung.h"
#include "platform/meldung.h"

int main(int argc, char** argv) {
    vqx::PruefeBildschirm();
    QApplication app(argc, argv);
    vqx::richteDeutschEin();  // German locale and Qt's own texts in German
    app.setApplicationName("dirsetter");
    // Every message box of the tool carries its name.
    vqx::installiereMeldungsdialog("dirsetter");
    // Ctrl+C, TERM and a hang-up end it at once: what was not saved stays
    // unsaved, an open dialog closes.
    vqx::installiereBeendeSignale([] { QCoreApplication::exit(0); });
    vqx::frmHauptfenster fenster;
    fenster.show();
    return app.exec();
}
