// rec_zazuvur: records the Zazuvur trading API's quotes into tick files.
#include <QApplication>
#include <string>

#include "formulare/meldung.h"
#include "formulare/uebersetzung.h"
#include "platform/meldung.h"
#include "zazuvur/rec_zazuvur/start.h"

int main(int argc, char** argv) {
    vqx::PruefeBildschirm();
    QApplication app(argc, argv);
    vqx::richteDeutschEin();  // German locale and Qt's own texts in German
    namespace M = vqx::zazuvur::ZazuvurModul;
    M::SetzeAnwendungsname(argc > 0 ? argv[0] : "");
    vqx::installiereMeldungsdialog();
    // Ctrl+C, TERM and a hang-up end the program as a quiet close: open dialogs close,
    // the window unloads (subscriptions end, the session logs out).
    vqx::installiereBeendeSignale([] { M::BeendeVonAussen(); });

    std::string kommandozeile;
    for (int i = 1; i < argc; ++i) kommandozeile += (i > 1 ? " " : "") + std::string(argv[i]);

    int exitcode = 0;
    if (M::Main(kommandozeile, exitcode)) {
        vqx::MeldeStartFertig();  // the starter's "zeichnet auf"
        exitcode = app.exec();
    }
    M::Laufendes().raeumeAuf();
    return exitcode;
}
