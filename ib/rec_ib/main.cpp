// rec_ib: records the Trader Workstation's realtime data into tick files.
#include <QApplication>
#include <cstdlib>
#include <string>

#include "ib/fenster/IB_Hauptfenster.h"
#include "ib/formulare/meldung.h"
#include "ib/rec_ib/start.h"
#include "platform/signale.h"

int main(int argc, char** argv) {
    // Without a display the program runs headless (a server, a CI machine, a
    // second start with "/Quit" from a console).
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    app.setApplicationName("rec_ib");
    vqx::installiereMeldungsdialog();

    // Ctrl+C and TERM end the program as "/Quit" does: through the main loop,
    // which unloads the window and saves what it saves.
    vqx::BeendeBeiSignal([] { vqx::IBModul::BeendeVonAussen(); });

    std::string kommandozeile;
    for (int i = 1; i < argc; ++i) kommandozeile += (i > 1 ? " " : "") + std::string(argv[i]);

    int exitcode = 0;
    if (vqx::IBModul::Main(kommandozeile, exitcode)) exitcode = app.exec();
    vqx::IBModul::Laufendes().raeumeAuf();
    return exitcode;
}
