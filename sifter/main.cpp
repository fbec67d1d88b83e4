// sifter: filters price spikes out of tick files and corrects their time
// stamps and cumulative volumes. One window; the program ends when the user
// cancels the start warning or closes the window.
#include <QApplication>

#include "core/programm.h"
#include "formulare/meldung.h"
#include "formulare/uebersetzung.h"
#include "platform/meldung.h"
#include "sifter/Hauptfenster.h"

int main(int argc, char** argv) {
    vqx::PruefeBildschirm();
    QApplication app(argc, argv);
    vqx::richteDeutschEin();  // German locale and Qt's own texts in German
    QApplication::setApplicationName(QStringLiteral("sifter"));
    vqx::IBModul::AppName = "sifter";
    // Its messages are plain system boxes titled with the program's name.
    vqx::installiereMeldungsdialog("sifter");

    vqx::sifter::Hauptfenster fenster;
    // Ctrl+C, TERM and a hang-up close the window as its close box does: a run stops
    // at its next look at the window (a file being saved is saved first).
    vqx::installiereBeendeSignale([&fenster] {
        fenster.close();
        if (!fenster.LaeuftEinLauf() && !fenster.isVisible()) QCoreApplication::quit();
    });
    if (!fenster.Form_Load()) return 0;
    fenster.show();
    return app.exec();
}
