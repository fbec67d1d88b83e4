// simtws: the simulated Trader Workstation as a program. It listens on
// 127.0.0.1 at VQX_SIM_TWS_PORT (default 7496) and speaks the workstation's
// socket API over the deterministic simulated market (VQX_SIM_SEED,
// VQX_SIM_RATE). Ctrl+C or TERM ends it.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "ib/tws/simtwssocket.h"

namespace {
int g_signalRohr[2] = {-1, -1};

void aufSignal(int) {
    char c = 1;
    (void)!::write(g_signalRohr[1], &c, 1);
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    app.setApplicationName("simtws");

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalRohr) == 0) {
        auto* melder = new QSocketNotifier(g_signalRohr[0], QSocketNotifier::Read, &app);
        QObject::connect(melder, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
        std::signal(SIGINT, aufSignal);
        std::signal(SIGTERM, aufSignal);
    }

    auto einstellungen = vqx::tws::SimTwsEinstellungen::ausUmgebung();
    auto tws = std::make_shared<vqx::tws::SimTwsServer>(einstellungen);
    vqx::tws::SimTwsSocketServer server(tws);
    server.setzeStatus([](const std::string& text) { std::fprintf(stderr, "simtws: %s\n", text.c_str()); });
    if (!server.lausche(einstellungen.port)) {
        std::fprintf(stderr, "simtws: Port %d auf 127.0.0.1 nicht verfügbar: %s\n", einstellungen.port,
                     server.fehler().c_str());
        return 1;
    }
    std::fprintf(stderr, "simtws: wartet auf 127.0.0.1:%d (Server-Version %d)\n", server.port(),
                 einstellungen.serverVersion);
    server.starteTaktgeber();
    return app.exec();
}
