// rec_dde: records the prices of any DDE server's links into tick files.
#include <QApplication>
#include <string>

#include "dde/rec_dde/start.h"
#include "formulare/meldung.h"
#include "formulare/uebersetzung.h"
#include "platform/meldung.h"

int main(int argc, char** argv) {
    vqx::PruefeBildschirm();
    QApplication app(argc, argv);
    vqx::richteDeutschEin();  // German locale and Qt's own texts in German
    vqx::installiereMeldungsdialog();
    // Ctrl+C, TERM and a hang-up end the program as "/K" does: open dialogs close, the
    // window unloads without a question and saves the title list.
    vqx::installiereBeendeSignale([] { vqx::dde::Programm::BeendeVonAussen(); });

    std::string kommandozeile;
    for (int i = 1; i < argc; ++i) kommandozeile += (i > 1 ? " " : "") + std::string(argv[i]);

    int exitcode = 0;
    if (vqx::dde::Programm::Starte(kommandozeile, exitcode)) {
        vqx::MeldeStartFertig();  // the starter's "zeichnet auf"
        exitcode = app.exec();
    }
    vqx::dde::Programm::RaeumeAuf();
    return exitcode;
}
