// rec_taipan: records Tai-Pan RT's realtime data into tick files.
#include <QApplication>
#include <QGuiApplication>
#include <string>

#include "formulare/meldung.h"
#include "formulare/uebersetzung.h"
#include "platform/meldung.h"
#include "platform/signale.h"
#include "taipan/rec_taipan/start.h"

int main(int argc, char** argv) {
    // Without a display the program runs headless; a quit signal from now on
    // ends it through its quit, however early it comes.
    vqx::PruefeBildschirm();
    QApplication app(argc, argv);
    vqx::richteDeutschEin();  // German locale and Qt's own texts in German
    app.setApplicationName("rec_taipan");
    // Without a display a message goes to standard error with its default
    // answer instead of waiting for a click nobody can make.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) vqx::installiereMeldungsdialog();
    vqx::BeendeBeiSignal([] { vqx::TaiPanRTModul::BeendeVonAussen(); });

    std::string kommandozeile;
    for (int i = 1; i < argc; ++i) kommandozeile += (i > 1 ? " " : "") + std::string(argv[i]);

    int exitcode = 0;
    if (vqx::TaiPanRTModul::Main(kommandozeile, exitcode)) {
        vqx::MeldeStartFertig();  // the starter's "zeichnet auf"
        exitcode = app.exec();
    }
    vqx::TaiPanRTModul::Laufendes().raeumeAuf();
    return exitcode;
}
