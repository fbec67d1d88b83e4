// rec_ib: records the Trader Workstation's realtime data into tick files.
#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "ib/fenster/IB_Hauptfenster.h"
#include "ib/formulare/meldung.h"
#include "ib/rec_ib/start.h"

namespace {
int g_signalRohr[2] = {-1, -1};

void aufSignal(int) {
    char c = 1;
    (void)!::write(g_signalRohr[1], &c, 1);
}
}  // namespace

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
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalRohr) == 0) {
        auto* melder = new QSocketNotifier(g_signalRohr[0], QSocketNotifier::Read, &app);
        QObject::connect(melder, &QSocketNotifier::activated, [] {
            char c;
            (void)!::read(g_signalRohr[0], &c, 1);
            vqx::IBModul::BeendeVonAussen();
        });
        std::signal(SIGINT, aufSignal);
        std::signal(SIGTERM, aufSignal);
    }

    std::string kommandozeile;
    for (int i = 1; i < argc; ++i) kommandozeile += (i > 1 ? " " : "") + std::string(argv[i]);

    int exitcode = 0;
    if (vqx::IBModul::Main(kommandozeile, exitcode)) exitcode = app.exec();
    vqx::IBModul::Laufendes().raeumeAuf();
    return exitcode;
}
