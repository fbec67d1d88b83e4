// simvodidaz: the simulated Vodidaz feed server as a program. Listens on
// 127.0.0.1 (VQX_SIM_VODIDAZ_PORT, default 18247) and, with --lokal, also on
// the local feed server's and data program's sockets. Lines on standard input
// script it (see Hilfe below); INT or TERM end it.
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "feedlink/lokalkanal.h"
#include "feedlink/sim/simvodidaz.h"

namespace {

using vqx::feedlink::sim::Bytes;
using vqx::feedlink::sim::Einstellungen;
using vqx::feedlink::sim::SimVodidaz;

// Written by the signal handler and by the script command "ende", read by the main loop in each
// round.
volatile std::sig_atomic_t beenden = 0;
void aufBeenden(int) { beenden = 1; }

const char* Hilfe =
    "Aufruf: simvodidaz [--port N] [--lokal] [--nur-lokal] [--benutzer NAME] [--passwort TEXT]\n"
    "                   [--klartext] [--ohne-kompression]\n"
    "Umgebung: VQX_SIM_VODIDAZ_PORT, VQX_SIM_VODIDAZ_BENUTZER, VQX_SIM_VODIDAZ_PASSWORT,\n"
    "          VQX_SIM_SEED, VQX_SIM_RATE, VQX_FEEDLINK_DIR (Ordner der lokalen Sockets)\n"
    "Kommandos auf der Standardeingabe:\n"
    "  trennen | admin aus | admin an | verweigern CODE [TEXT] | annehmen\n"
    "  langsam MS_HERAUSFORDERUNG MS_BESTAETIGUNG | reaktivieren | handschlag N\n"
    "  lebenszeichen | ziel [NAME] | roh HEXBYTES... | ende\n";

// Accepts only a text that is a number from start to end: "80x", an empty text and an overflowing
// number fail. errno is cleared first because strtol does not reset it, and wert is overwritten
// even on failure.
bool zahl(const char* text, long& wert) {
    char* ende = nullptr;
    errno = 0;
    wert = std::strtol(text, &ende, 10);
    return errno == 0 && ende != text && *ende == 0;
}

// One script line; false for "ende".
bool fuehreAus(SimVodidaz& sim, const std::string& zeile) {
    std::istringstream e(zeile);
    std::string k;
    e >> k;
    if (k.empty()) return true;
    if (k == "ende") return false;
    long a = 0, b = 0;
    std::string w;
    // Each condition tests the word first and then reads its arguments, so a known command with a
    // missing or bad argument ends in the last branch and prints the help.
    if (k == "trennen") {
        sim.trenneAlle();
    } else if (k == "admin" && e >> w && (w == "aus" || w == "an")) {
        sim.setzeAdminStumm(w == "aus");
    } else if (k == "verweigern" && e >> a) {
        // Takes the rest of the line with its blanks: "verweigern 5 Konto gesperrt" gives code 5
        // and the text "Konto gesperrt".
        std::string text;
        std::getline(e >> std::ws, text);
        sim.verweigereAnmeldungen(int(a), text);
    } else if (k == "annehmen") {
        // Code 0 stands for no refusal.
        sim.verweigereAnmeldungen(0, {});
    } else if (k == "langsam" && e >> a >> b) {
        sim.verzoegereAnmeldung(a, b);
    } else if (k == "reaktivieren") {
        sim.sendeReaktivierung();
    } else if (k == "handschlag" && e >> a && a >= 0 && a <= 65535) {
        sim.sendeHandschlag(std::uint16_t(a));
    } else if (k == "lebenszeichen") {
        sim.sendeLebenszeichen(0);
    } else if (k == "ziel") {
        std::string name;
        std::getline(e >> std::ws, name);
        sim.setzeUebertragungsziel(name);
    } else if (k == "roh") {
        Bytes bytes;
        std::string h;
        while (e >> h) {
            char* ende = nullptr;
            const unsigned long v = std::strtoul(h.c_str(), &ende, 16);
            // "0g" fails by its leftover character, "100" by its value 256. One bad byte drops the
            // whole line, as sending comes after the loop.
            if (*ende || v > 255) {
                std::fprintf(stderr, "Kein Byte: %s\n", h.c_str());
                return true;
            }
            bytes.push_back(std::uint8_t(v));
        }
        sim.sendeRoh(bytes);
    } else {
        std::fprintf(stderr, "Unbekanntes Kommando: %s\n%s", zeile.c_str(), Hilfe);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The environment gives the starting values; arguments read afterwards override them.
    Einstellungen e = Einstellungen::ausUmgebung();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        long n = 0;
        // A port that is no number or out of range falls through to the last branch and ends the
        // program with the help.
        if (a == "--port" && i + 1 < argc && zahl(argv[i + 1], n) && n > 0 && n <= 65535) {
            e.port = int(n);
            ++i;
        } else if (a == "--lokal") {
            e.lokal = true;
        } else if (a == "--nur-lokal") {
            e.lokal = true;
            e.tcp = false;
        } else if (a == "--benutzer" && i + 1 < argc) {
            e.benutzer = argv[++i];
        } else if (a == "--passwort" && i + 1 < argc) {
            e.passwort = argv[++i];
        } else if (a == "--klartext") {
            e.klartext = true;
        } else if (a == "--ohne-kompression") {
            // komprimiert reads 0 as "do not compress".
            e.kompressionAb = 0;
        } else {
            // Help that was asked for goes to standard output with exit code 0, a wrong argument
            // to standard error with 2.
            std::fputs(Hilfe, a == "--hilfe" || a == "-h" ? stdout : stderr);
            return a == "--hilfe" || a == "-h" ? 0 : 2;
        }
    }

    struct sigaction s {};
    s.sa_handler = aufBeenden;
    sigaction(SIGINT, &s, nullptr);
    sigaction(SIGTERM, &s, nullptr);
    // Writing to a closed pipe then returns an error instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);

    SimVodidaz sim(e);
    sim.setzeStatus(
        [](const std::string& t) { std::fprintf(stderr, "simvodidaz: %s\n", t.c_str()); });
    if (!sim.starte()) {
        std::fprintf(stderr, "simvodidaz: %s\n", sim.fehler().c_str());
        return 1;
    }
    if (e.tcp)
        std::printf("simvodidaz: 127.0.0.1:%d, Benutzer %s\n", sim.port(), e.benutzer.c_str());
    if (e.lokal)
        std::printf("simvodidaz: lokale Sockets in %s\n",
                    vqx::feedlink::lokalkanal::ordner().c_str());
    // Standard output into a pipe is buffered in blocks; a program waiting for these lines would
    // not see them without the flush.
    std::fflush(stdout);

    bool eingabe = true;
    std::string zeile;
    while (!beenden) {
        // Rebuilt each round because takt adds and removes clients. Standard input goes last, so
        // that p.back() below is its entry.
        std::vector<pollfd> p;
        for (int fd : sim.sockel()) p.push_back({fd, POLLIN, 0});
        if (eingabe) p.push_back({STDIN_FILENO, POLLIN, 0});
        // Market data and admin blocks are due by time: wake up often.
        ::poll(p.data(), p.size(), 20);
        // A closed pipe may report POLLHUP alone; the read then returns 0.
        if (eingabe && (p.back().revents & (POLLIN | POLLHUP))) {
            char puffer[1024];
            const ssize_t n = ::read(STDIN_FILENO, puffer, sizeof puffer);
            // End of input only stops the watching, and the server runs on. Left in the list, a
            // closed input would wake poll at once every time.
            if (n <= 0) eingabe = false;
            for (ssize_t i = 0; i < n; ++i) {
                if (puffer[i] != '\n') {
                    zeile += puffer[i];
                    continue;
                }
                // The lines left in this piece and one more takt still run before the loop ends.
                if (!fuehreAus(sim, zeile)) beenden = 1;
                zeile.clear();
            }
        }
        sim.takt();
    }
    return 0;
}
