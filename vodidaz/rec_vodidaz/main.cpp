// rec_vodidaz: records the Vodidaz feed's realtime data into tick files.
#include <QApplication>
#include <string>

#include "formulare/meldung.h"
#include "formulare/uebersetzung.h"
#include "platform/meldung.h"
#include "vodidaz/rec_vodidaz/start.h"
#include "vodidaz/rec_vodidaz/verdrahtung.h"

int main(int argc, char** argv) {
    vqx::PruefeBildschirm();
    QApplication app(argc, argv);
    vqx::richteDeutschEin();  // German locale and Qt's own texts in German
    vqx::installiereMeldungsdialog();
    // Ctrl+C, TERM and a hang-up end the program as a close by the system: open dialogs
    // close, the window unloads without a question.
    vqx::installiereBeendeSignale([] { vqx::vodidaz::VodidazModul::BeendeVonAussen(); });

    std::string kommandozeile;
    for (int i = 1; i < argc; ++i) kommandozeile += (i > 1 ? " " : "") + std::string(argv[i]);

    vqx::vodidaz::VodidazModul::VerdrahteProgramm();
    int exitcode = 0;
    if (vqx::vodidaz::VodidazModul::Main(kommandozeile, exitcode)) {
        vqx::MeldeStartFertig();  // the starter's "zeichnet auf"
        exitcode = app.exec();
    }
    vqx::vodidaz::VodidazModul::Laufendes().raeumeAuf();
    return exitcode;
}
