// simsino: the simulated sino MX-PRO platform as a program. It listens on
// 127.0.0.1 at VQX_SIM_SINO_PORT (default 40411) or --port and speaks the
// platform's text protocol over the deterministic simulated market
// (VQX_SIM_SEED, VQX_SIM_RATE). Lines on standard input script it
// ("hilfe" lists the commands). Ctrl+C or TERM ends it.
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "dave/simsino/simsino.h"

namespace {
int g_signalRohr[2] = {-1, -1};

void aufSignal(int) {
    char c = 1;
    (void)!::write(g_signalRohr[1], &c, 1);
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    app.setApplicationName("simsino");

    auto einstellungen = vqx::dave::sim::SimSinoEinstellungen::ausUmgebung();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--hilfe") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::printf("simsino [--port N]: simulierte sino MX-PRO Plattform auf 127.0.0.1\n%s",
                        vqx::dave::sim::SimSino::hilfetext().c_str());
            return 0;
        }
        if (std::strcmp(argv[i], "--port") == 0) {
            // Only a whole port number: a typo must not start a server on
            // the default port the user meant to avoid.
            const char* text = i + 1 < argc ? argv[++i] : "";
            int port = 0;
            const char* ende = text + std::strlen(text);
            const auto [p, ec] = std::from_chars(text, ende, port);
            if (ec != std::errc() || p != ende || port < 1 || port > 65535) {
                std::fprintf(stderr, "simsino: --port braucht eine Portnummer von 1 bis 65535, nicht \"%s\"\n",
                             text);
                return 2;
            }
            einstellungen.port = port;
            continue;
        }
        std::fprintf(stderr, "simsino: unbekannte Angabe \"%s\" (simsino --hilfe)\n", argv[i]);
        return 2;
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalRohr) == 0) {
        auto* melder = new QSocketNotifier(g_signalRohr[0], QSocketNotifier::Read, &app);
        QObject::connect(melder, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
        std::signal(SIGINT, aufSignal);
        std::signal(SIGTERM, aufSignal);
    }

    vqx::dave::sim::SimSino server(einstellungen);
    server.setzeStatus(
        [](const std::string& text) { std::fprintf(stderr, "simsino: %s\n", text.c_str()); });
    if (!server.lausche(einstellungen.port)) {
        std::fprintf(stderr, "simsino: Port %d auf 127.0.0.1 nicht verfügbar: %s\n",
                     einstellungen.port, server.fehler().c_str());
        return 1;
    }
    std::fprintf(stderr, "simsino: wartet auf 127.0.0.1:%d\n", server.port());
    server.starteTaktgeber();

    // The script on standard input, one command a line.
    auto* eingabe = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    std::string puffer;
    QObject::connect(eingabe, &QSocketNotifier::activated, [&server, &puffer, eingabe] {
        char daten[4096];
        const ssize_t n = ::read(STDIN_FILENO, daten, sizeof daten);
        if (n <= 0) {
            eingabe->setEnabled(false);  // end of input: the server runs on
            return;
        }
        puffer.append(daten, static_cast<std::size_t>(n));
        for (std::size_t p; (p = puffer.find('\n')) != std::string::npos;) {
            const std::string zeile = puffer.substr(0, p);
            puffer.erase(0, p + 1);
            if (zeile.empty()) continue;
            if (!server.befehl(zeile))
                std::fprintf(stderr, "%s", vqx::dave::sim::SimSino::hilfetext().c_str());
        }
    });
    return app.exec();
}
