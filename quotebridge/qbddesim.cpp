// qbddesim: simulated DDE servers on the local DDE sockets (ends with Ctrl+C).
//   qbddesim                 every service of ddesim.h: "DDESIM", "DDESIMEN",
//                            "DDESIMXL", the TWS-like "demo" and "TaipanKursStamm"
//   qbddesim --tws <Name>    the same, the TWS-like service under that name
//   qbddesim <Dienst>        quotebridge's requests alone, under that name:
//                            text items give "<Thema>|<Item>", price series
//                            ("TP_SVR_KursReiheLuecke") 20 daily records
//   qbddesim --hilfe         the script lines of the standard input
// Market: VQX_SIM_SEED, VQX_SIM_RATE.
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "quotebridge/ddesim.h"

using namespace vqx::quotebridge;

namespace {

std::atomic<bool> halt{false};

void beende(int) { halt.store(true); }

// Lines of the standard input, as they come; false once it has ended.
bool leseZeilen(std::string& rest, const std::function<void(std::string_view)>& zeile) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) return true;
    char b[512];
    const ssize_t n = ::read(STDIN_FILENO, b, sizeof b);
    if (n <= 0) return false;
    rest.append(b, std::size_t(n));
    if (rest.size() > 4096) rest.clear();  // no line is that long
    for (auto lf = rest.find('\n'); lf != std::string::npos; lf = rest.find('\n')) {
        zeile(std::string_view(rest).substr(0, lf));
        rest.erase(0, lf + 1);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string tws = "demo", einzeln;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--hilfe" || a == "-h" || a == "--help") {
            std::printf("qbddesim [--tws <Name>] | <Dienst>\n%s", ddesim::Skripthilfe);
            return 0;
        }
        if (a == "--tws" && i + 1 < argc)
            tws = argv[++i];
        else
            einzeln = a;
    }
    std::signal(SIGINT, beende);
    std::signal(SIGTERM, beende);
    std::signal(SIGPIPE, SIG_IGN);

    if (!einzeln.empty()) {
        DDESocketServer server;
        std::string fehler;
        if (!server.oeffne(einzeln, fehler)) {
            std::fprintf(stderr, "%s\n", fehler.c_str());
            return 1;
        }
        std::fprintf(stderr, "DDE-Dienst \"%s\" bereit: %s\n", einzeln.c_str(), server.pfad().c_str());
        ddesim::Kursstammdienst dienst(einzeln);
        server.bediene(dienst, halt);
        return 0;
    }

    ddesim::DDESimulator sim(vqx::simfeed::MarktEinstellungen::ausUmgebung(), tws);
    ddesim::DDESimServer server(sim);
    std::string fehler;
    if (!server.oeffne(fehler)) {
        std::fprintf(stderr, "%s\n", fehler.c_str());
        return 1;
    }
    for (auto* d : sim.dienste()) std::fprintf(stderr, "DDE-Dienst \"%s\" bereit\n", d->name().c_str());
    std::fflush(stderr);
    std::string rest;
    bool eingabe = true;
    while (!halt.load()) {
        server.einmal(eingabe ? 0 : 20);
        if (eingabe)
            eingabe = leseZeilen(rest, [&](std::string_view z) {
                const std::string antwort = ddesim::FuehreSkriptzeileAus(sim, server, z);
                std::fprintf(stderr, "%s\n", antwort.empty() ? "Unbekannte Zeile (--hilfe)" : antwort.c_str());
            });
    }
    return 0;
}
