// rec_dave: records the sino MX-PRO platform's realtime data into tick files.
#include <QApplication>
#include <string>

#include "dave/rec_dave/start.h"
#include "formulare/meldung.h"
#include "formulare/uebersetzung.h"
#include "platform/meldung.h"

int main(int argc, char** argv) {
    vqx::PruefeBildschirm();
    QApplication app(argc, argv);
    vqx::richteDeutschEin();  // German locale and Qt's own texts in German
    vqx::dave::DaveModul::SetzeAnwendungsname(argc > 0 ? argv[0] : "");
    vqx::installiereMeldungsdialog();
    // Ctrl+C, TERM and a hang-up end the program as "/Quit" does: open dialogs close,
    // the window unloads and saves what it saves.
    vqx::installiereBeendeSignale([] { vqx::dave::DaveModul::BeendeVonAussen(); });

    std::string kommandozeile;
    for (int i = 1; i < argc; ++i) kommandozeile += (i > 1 ? " " : "") + std::string(argv[i]);

    int exitcode = 0;
    if (vqx::dave::DaveModul::Main(kommandozeile, exitcode)) {
        vqx::MeldeStartFertig();  // the starter's "zeichnet auf"
        exitcode = app.exec();
    }
    vqx::dave::DaveModul::Laufendes().raeumeAuf();
    return exitcode;
}
