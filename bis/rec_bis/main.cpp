// rec_bis: records the b.i.s server's realtime data into tick files.
#include <QApplication>
#include <string>

#include "bis/rec_bis/start.h"
#include "formulare/meldung.h"
#include "formulare/uebersetzung.h"
#include "platform/meldung.h"

int main(int argc, char** argv) {
    vqx::PruefeBildschirm();
    QApplication app(argc, argv);
    vqx::richteDeutschEin();  // German locale and Qt's own texts in German
    vqx::installiereMeldungsdialog();
    // Ctrl+C, TERM and a hang-up end the program as the tray's "Beenden" with /K does.
    vqx::installiereBeendeSignale([] { vqx::bis::Hauptmodul::BeendeVonAussen(); });

    std::string kommandozeile;
    for (int i = 1; i < argc; ++i) kommandozeile += (i > 1 ? " " : "") + std::string(argv[i]);

    int exitcode = 0;
    if (vqx::bis::Hauptmodul::Main(kommandozeile, exitcode)) {
        vqx::MeldeStartFertig();  // the starter's "zeichnet auf"
        exitcode = app.exec();
    }
    vqx::bis::Hauptmodul::Laufendes().raeumeAuf();
    return exitcode;
}
