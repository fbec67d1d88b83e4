// rec_ib: records the Trader Workstation's realtime data into tick files.
#include <QApplication>
#include <string>

#include "ib/fenster/IB_Hauptfenster.h"
#include "formulare/meldung.h"
#include "formulare/uebersetzung.h"
#include "ib/rec_ib/start.h"
#include "platform/meldung.h"

int main(int argc, char** argv) {
    vqx::PruefeBildschirm();
    QApplication app(argc, argv);
    vqx::richteDeutschEin();  // German locale and Qt's own texts in German
    vqx::IBModul::SetzeAnwendungsname(argc > 0 ? argv[0] : "");
    vqx::installiereMeldungsdialog();
    // Ctrl+C, TERM and a hang-up end the program as "/Quit" does, through the main loop,
    // which unloads the window and saves what it saves; open dialogs close.
    vqx::installiereBeendeSignale([] { vqx::IBModul::BeendeVonAussen(); });

    std::string kommandozeile;
    for (int i = 1; i < argc; ++i) kommandozeile += (i > 1 ? " " : "") + std::string(argv[i]);

    int exitcode = 0;
    if (vqx::IBModul::Main(kommandozeile, exitcode)) {
        vqx::MeldeStartFertig();  // the starter's "zeichnet auf"
        exitcode = app.exec();
    }
    vqx::IBModul::Laufendes().raeumeAuf();
    return exitcode;
}
