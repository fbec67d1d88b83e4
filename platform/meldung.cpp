#include "platform/meldung.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <signal.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace vqx {
namespace {
Meldungsanzeige* g_anzeige = nullptr;
bool g_ohneBildschirm = false;
bool g_beendet = false;
std::function<void()> g_beenden;
std::function<void()> g_dialogSchliesser;

// The signal handler's wake-up for the event loop; read once a loop runs.
int g_signalRohr[2] = {-1, -1};
QPointer<QSocketNotifier> g_melder;
volatile std::sig_atomic_t g_signale = 0;
volatile unsigned g_gnadenfrist = 15;

int ohneAnzeige(const std::string& text, int stil) {
    std::fprintf(stderr, "Kelmoran VQX: %s\n", text.c_str());
    return Standardergebnis(stil);
}

void aufSignal(int nummer) {
    // Only what a signal handler may do: the event loop does the rest.
    const int fehler = errno;
    if (g_signale > 0) {
        // A hang-up comes more than once (the shell passes it on to its job,
        // the kernel sends it again when the shell has ended), and a TERM may
        // reach the program from its starter and a service manager alike: one
        // quit. A second Ctrl+C is the user asking for the end now.
        if (nummer == SIGINT) ::_exit(128 + nummer);
        errno = fehler;
        return;
    }
    g_signale = 1;
    // The grace time: SIGALRM's default action ends the process should the
    // ordinary quit hang. Tick files and title lists are crash safe.
    ::alarm(g_gnadenfrist);
    char c = 1;
    (void)!::write(g_signalRohr[1], &c, 1);
    errno = fehler;
}

void setzeHandler(int nummer, void (*handler)(int)) {
    struct sigaction aktion {};
    aktion.sa_handler = handler;
    sigemptyset(&aktion.sa_mask);
    aktion.sa_flags = SA_RESTART;
    ::sigaction(nummer, &aktion, nullptr);
}
}  // namespace

int Standardergebnis(int stil) {
    static const int ergebnisse[6][3] = {
        {1, 1, 1}, {1, 2, 2}, {3, 5, 5}, {6, 7, 2}, {6, 7, 2}, {4, 2, 2}};
    int satz = stil & 15;
    int knopf = (stil & meldung::ZweiterStandard) ? 1 : (stil & meldung::DritterStandard) ? 2 : 0;
    if (satz > 5) return meldung::ErgebnisOK;
    return ergebnisse[satz][knopf];
}

int Abbruchergebnis(int stil) {
    switch (stil & 15) {
        case meldung::OKAbbrechen:
        case meldung::JaNeinAbbrechen:
        case meldung::WiederholenAbbrechen: return meldung::ErgebnisAbbrechen;
        case meldung::AbbrechenIgnorieren: return meldung::ErgebnisAbbruch;
        case meldung::JaNein: return meldung::ErgebnisNein;
        default: return meldung::ErgebnisOK;
    }
}

std::vector<std::string> Knopftexte(int stil) {
    switch (stil & 15) {
        case meldung::OKAbbrechen: return {"OK", "Abbrechen"};
        case meldung::AbbrechenIgnorieren: return {"Abbrechen", "Ignorieren"};
        case meldung::JaNeinAbbrechen: return {"Ja", "Nein", "Abbrechen"};
        case meldung::JaNein: return {"Ja", "Nein"};
        case meldung::WiederholenAbbrechen: return {"Wiederholen", "Abbrechen"};
        default: return {"OK"};
    }
}

int ZeigeMeldung(const std::string& text, int stil, int sekunden) {
    if (g_beendet) return Abbruchergebnis(stil);
    if (!g_anzeige) return ohneAnzeige(text, stil);
    const int ergebnis = g_anzeige->zeige(text, stil, sekunden);
    // Closed by a quit signal while it was open.
    return g_beendet ? Abbruchergebnis(stil) : ergebnis;
}

int ZeigeSystemMeldung(const std::string& text, int stil) {
    if (g_beendet) return Abbruchergebnis(stil);
    if (!g_anzeige) return ohneAnzeige(text, stil);
    const int ergebnis = g_anzeige->zeigeSystem(text, stil);
    return g_beendet ? Abbruchergebnis(stil) : ergebnis;
}

void setzeMeldungsanzeige(Meldungsanzeige* anzeige) { g_anzeige = anzeige; }
Meldungsanzeige* meldungsanzeige() { return g_anzeige; }

// ---- Quit signals and windows nobody sees ------------------------------------

bool PruefeBildschirm() {
    const char* plattform = std::getenv("QT_QPA_PLATFORM");
    bool ohne;
    if (plattform && *plattform)
        ohne = std::strncmp(plattform, "offscreen", 9) == 0 || std::strncmp(plattform, "minimal", 7) == 0;
    else
        ohne = !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
    // A server, a CI machine, a second start with "/Quit" from a console.
    if (ohne && !(plattform && *plattform)) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    g_ohneBildschirm = ohne;
    // From the first moment on, so a quit signal never finds the default
    // action while the application object is made.
    FangeBeendeSignale();
    return ohne;
}

bool OhneBildschirm() { return g_ohneBildschirm; }
void setzeOhneBildschirm(bool ohne) { g_ohneBildschirm = ohne; }

void MeldeWartendesFenster(const std::string& titel, const std::string& text,
                           const std::vector<std::string>& knoepfe) {
    if (!g_ohneBildschirm) return;
    std::string zeile = "Kelmoran VQX wartet auf eine Antwort (kein Bildschirm)";
    if (!titel.empty()) zeile += " - " + titel;
    zeile += ":\n";
    if (!text.empty()) zeile += "  " + text + "\n";
    zeile += " ";
    for (const auto& k : knoepfe) zeile += " [" + k + "]";
    zeile += "\n";
    std::fputs(zeile.c_str(), stderr);
    std::fflush(stderr);
}

void FangeBeendeSignale() {
    // A write past the file-size limit (ulimit -f) fails with EFBIG, which
    // the writer reports, instead of ending the process.
    setzeHandler(SIGXFSZ, SIG_IGN);
    if (g_signalRohr[1] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalRohr) != 0) {
        g_signalRohr[0] = g_signalRohr[1] = -1;
        return;  // the quit signals keep their default action
    }
    setzeHandler(SIGINT, aufSignal);
    setzeHandler(SIGTERM, aufSignal);
    // A hang-up (the terminal closed, a logout) ends the program as TERM does,
    // unless it was started to outlive it ("nohup": ignored already).
    struct sigaction bisher {};
    if (::sigaction(SIGHUP, nullptr, &bisher) == 0 && bisher.sa_handler != SIG_IGN)
        setzeHandler(SIGHUP, aufSignal);
}

void installiereBeendeSignale(std::function<void()> beenden, unsigned gnadenfristSekunden) {
    g_beenden = std::move(beenden);
    g_gnadenfrist = gnadenfristSekunden;
    if (!QCoreApplication::instance()) return;
    FangeBeendeSignale();
    if (g_signalRohr[0] < 0 || g_melder) return;
    // A signal that came before (the program just started) is read as soon
    // as the event loop runs and ends the program through its quit.
    g_melder = new QSocketNotifier(g_signalRohr[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(g_melder, &QSocketNotifier::activated, [] {
        char c;
        while (::read(g_signalRohr[0], &c, 1) > 0) {
        }
        BeendeWieAufSignal();
    });
}

void BeendeWieAufSignal() {
    if (g_beendet) return;
    g_beendet = true;
    // The program's quit first, so a dialog's caller that looks after the
    // close finds the program ending; then the open dialogs close.
    if (g_beenden) g_beenden();
    if (g_dialogSchliesser) g_dialogSchliesser();
}

bool Beendet() { return g_beendet; }
bool BeendenSignalisiert() { return g_beendet || g_signale != 0; }
void setzeDialogSchliesser(std::function<void()> schliesser) { g_dialogSchliesser = std::move(schliesser); }
void SetzeBeendenZurueck() {
    g_beendet = false;
    g_signale = 0;
    ::alarm(0);
}

}  // namespace vqx
