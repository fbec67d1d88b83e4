#include "platform/meldung.h"

#include <QCoreApplication>
#include <QLatin1String>
#include <QPointer>
#include <QString>
#include <QtGlobal>
#include <QSocketNotifier>

#include <signal.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <pthread.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/uhr.h"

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
volatile std::sig_atomic_t g_strgC = 0;
volatile unsigned g_gnadenfrist = 15;

int ohneAnzeige(const std::string& text, int stil) {
    std::fprintf(stderr, "Kelmoran VQX: %s\n", text.c_str());
    return Standardergebnis(stil);
}

void aufSignal(int nummer) {
    // Only what a signal handler may do: the event loop does the rest.
    const int fehler = errno;
    // A second Ctrl+C is the user asking for the end now; one after a TERM or
    // a hang-up is the user's first.
    if (nummer == SIGINT) {
        if (g_strgC) ::_exit(128 + nummer);
        g_strgC = 1;
    }
    if (g_signale > 0) {
        // A hang-up comes more than once (the shell passes it on to its job,
        // the kernel sends it again when the shell has ended), and a TERM may
        // reach the program from its starter and a service manager alike: one
        // quit.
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

std::string umgebung(const char* name) {
    const char* wert = std::getenv(name);
    return wert ? wert : "";
}

// What a display server is asked once connected; it answers within the
// second or is taken as none (one that takes connections and closes them, as
// an ssh forwarding without an X server behind it does, or never answers).
enum class Protokoll { X11, Wayland };

bool antwortet(int fd, Protokoll protokoll, std::int64_t bisMs) {
    // X11: the connection setup, little endian, protocol 11.0, no
    // authorization; any reply (also "failed" or "authenticate") is a server.
    static const unsigned char x11[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Wayland: wl_display.sync (object 1, opcode 0, 12 bytes, new id 2); the
    // compositor answers with the callback's done event.
    static const unsigned char wayland[12] = {1, 0, 0, 0, 0, 0, 12, 0, 2, 0, 0, 0};
    const unsigned char* frage = protokoll == Protokoll::X11 ? x11 : wayland;
    if (::send(fd, frage, 12, MSG_NOSIGNAL) != 12) return false;
    for (;;) {
        const std::int64_t rest = bisMs - monotonMs();
        if (rest <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(rest));
        if (r < 0 && errno == EINTR) continue;
        if (r != 1) return false;
        unsigned char c;
        return ::recv(fd, &c, 1, 0) == 1;
    }
}

// Whether a stream socket takes a connection and its server answers within a second.
bool nimmtAn(int familie, const sockaddr* adresse, socklen_t laenge, Protokoll protokoll) {
    const std::int64_t bis = monotonMs() + 1000;
    const int fd = ::socket(familie, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return true;  // cannot tell: Qt tries
    bool an = ::connect(fd, adresse, laenge) == 0;
    if (!an && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int fehler = 0;
        socklen_t l = sizeof fehler;
        an = ::poll(&p, 1, 1000) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &fehler, &l) == 0 && fehler == 0;
    }
    an = an && antwortet(fd, protokoll, bis);
    ::close(fd);
    return an;
}

bool lokalerSocket(const std::string& pfad, bool abstrakt, Protokoll protokoll = Protokoll::X11) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::size_t anfang = abstrakt ? 1 : 0;
    if (pfad.size() + anfang >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path + anfang, pfad.data(), pfad.size());
    const auto laenge = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + anfang + pfad.size() + (abstrakt ? 0 : 1));
    return nimmtAn(AF_UNIX, reinterpret_cast<const sockaddr*>(&a), laenge, protokoll);
}

// DISPLAY is "[host]:number[.screen]": a local server listens on its socket
// in /tmp/.X11-unix (or the abstract one of that name), a remote one (an ssh
// forwarding: "localhost:10.0") on TCP port 6000 + number. A host name other
// than localhost is not looked up (that may take long): Qt tries it.
bool xServerAntwortet(const std::string& display) {
    const std::size_t doppelpunkt = display.rfind(':');
    if (doppelpunkt == std::string::npos) return false;
    const std::string host = display.substr(0, doppelpunkt);
    std::size_t i = doppelpunkt + 1;
    unsigned nummer = 0;
    bool ziffern = false;
    for (; i < display.size() && display[i] >= '0' && display[i] <= '9' && nummer < 100000; ++i) {
        nummer = nummer * 10 + static_cast<unsigned>(display[i] - '0');
        ziffern = true;
    }
    if (!ziffern) return false;
    if (host.empty() || host == "unix") {
        const std::string pfad = "/tmp/.X11-unix/X" + std::to_string(nummer);
        return lokalerSocket(pfad, true) || lokalerSocket(pfad, false);
    }
    if (host[0] == '/') return lokalerSocket(host, false);
    if (nummer > 59535) return false;
    const auto port = static_cast<std::uint16_t>(6000 + nummer);
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    if (host == "localhost") {
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return nimmtAn(AF_INET, reinterpret_cast<const sockaddr*>(&v4), sizeof v4, Protokoll::X11);
    }
    if (::inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1)
        return nimmtAn(AF_INET, reinterpret_cast<const sockaddr*>(&v4), sizeof v4, Protokoll::X11);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    std::string ohneKlammern = host;
    if (ohneKlammern.size() > 2 && ohneKlammern.front() == '[' && ohneKlammern.back() == ']')
        ohneKlammern = ohneKlammern.substr(1, ohneKlammern.size() - 2);
    if (::inet_pton(AF_INET6, ohneKlammern.c_str(), &v6.sin6_addr) == 1)
        return nimmtAn(AF_INET6, reinterpret_cast<const sockaddr*>(&v6), sizeof v6, Protokoll::X11);
    return true;
}

// WAYLAND_DISPLAY names the compositor's socket, in XDG_RUNTIME_DIR unless a path.
bool waylandAntwortet(const std::string& name) {
    const std::string pfad = name[0] == '/' ? name : umgebung("XDG_RUNTIME_DIR") + "/" + name;
    return lokalerSocket(pfad, false, Protokoll::Wayland);
}

// Qt's offscreen platform warns at every window it shows that it cannot pass
// size hints on, which means nothing without a display: the terminal keeps
// the program's own lines.
QtMessageHandler g_qtMelder = nullptr;
void qtMeldung(QtMsgType art, const QMessageLogContext& ort, const QString& text) {
    // The offscreen platform's notes on what a window asked of it: noise on a terminal.
    if (art == QtWarningMsg && (text == QLatin1String("This plugin does not support propagateSizeHints()") ||
                                text == QLatin1String("This plugin does not support raise()")))
        return;
    if (g_qtMelder)
        g_qtMelder(art, ort, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(art, ort, text)));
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

int WeiseStartAb(const std::string& text, int sekunden, bool systemmeldung) {
    if (g_ohneBildschirm) {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    } else if (systemmeldung) {
        ZeigeSystemMeldung(text);
    } else {
        ZeigeMeldung(text, meldung::OK, sekunden);
    }
    return ExitcodeStartAbgewiesen;
}

void setzeMeldungsanzeige(Meldungsanzeige* anzeige) { g_anzeige = anzeige; }
Meldungsanzeige* meldungsanzeige() { return g_anzeige; }

// ---- Quit signals and windows nobody sees ------------------------------------

namespace {
int g_bereitFd = -1;

void uebernimmBereitFd() {
    const std::string wert = umgebung("VQX_BEREIT_FD");
    if (wert.empty()) return;
    ::unsetenv("VQX_BEREIT_FD");
    int fd = 0;
    for (char c : wert) {
        if (c < '0' || c > '9' || fd > 100000) return;
        fd = fd * 10 + (c - '0');
    }
    if (fd <= 2 || ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return;
    g_bereitFd = fd;
}
}  // namespace

void MeldeStartFertig() {
    if (g_bereitFd < 0) return;
    // A quit that came as the start finished: it is not recording, whatever
    // the start did; the pipe closes unsaid.
    if (g_signale > 0 || g_beendet) {
        ::close(g_bereitFd);
        g_bereitFd = -1;
        return;
    }
    // The reader may be gone (its terminal closed): a broken pipe is no reason to end.
    sigset_t sigpipe, vorher;
    sigemptyset(&sigpipe);
    sigaddset(&sigpipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &sigpipe, &vorher);
    (void)!::write(g_bereitFd, "1\n", 2);
    const timespec sofort{0, 0};
    while (::sigtimedwait(&sigpipe, nullptr, &sofort) == SIGPIPE) {
    }
    ::pthread_sigmask(SIG_SETMASK, &vorher, nullptr);
    ::close(g_bereitFd);
    g_bereitFd = -1;
}

bool PruefeBildschirm() {
    uebernimmBereitFd();
    const std::string plattform = umgebung("QT_QPA_PLATFORM");
    const std::string x = umgebung("DISPLAY");
    const std::string wayland = umgebung("WAYLAND_DISPLAY");
    // The platforms asked for ("xcb", "wayland;xcb", each with its options
    // after a colon; Qt takes the names in any case); none asked: either display.
    bool fragtX = plattform.empty(), fragtWayland = plattform.empty();
    std::string andere;  // the others, in their order ("xcb;offscreen": offscreen)
    for (std::size_t anfang = 0; anfang <= plattform.size() && !plattform.empty();) {
        const std::size_t ende = std::min(plattform.find(';', anfang), plattform.size());
        const std::string eintrag = plattform.substr(anfang, ende - anfang);
        std::string name = eintrag.substr(0, eintrag.find(':'));
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name == "xcb")
            fragtX = true;
        else if (name.rfind("wayland", 0) == 0)
            fragtWayland = true;
        else if (!name.empty())
            andere += (andere.empty() ? "" : ";") + eintrag;
        anfang = ende + 1;
    }
    const auto ohneBildschirmPlattform = [](const std::string& p) {
        std::string klein = p;
        for (char& c : klein) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return klein.rfind("offscreen", 0) == 0 || klein.rfind("minimal", 0) == 0;
    };
    const bool fragtBildschirm = plattform.empty() || fragtX || fragtWayland;
    bool ohne;
    std::string ersetzeDurch;  // Qt would end the program at its start: another platform instead
    const bool bildschirmAntwortet = fragtBildschirm &&
                                     ((fragtX && !x.empty() && xServerAntwortet(x)) ||
                                      (fragtWayland && !wayland.empty() && waylandAntwortet(wayland)));
    if (!fragtBildschirm || (!andere.empty() && bildschirmAntwortet)) {
        // A platform of its own (offscreen, minimal, vnc, eglfs ...), or a
        // display that answers first: Qt's choice.
        ohne = !fragtBildschirm && ohneBildschirmPlattform(andere);
    } else {
        // No display answers: the other platforms asked for, else offscreen.
        ohne = !bildschirmAntwortet && (andere.empty() || ohneBildschirmPlattform(andere));
        if (!bildschirmAntwortet) ersetzeDurch = andere.empty() ? std::string("offscreen") : andere;
        // A DISPLAY left from elsewhere (ssh without forwarding, a closed
        // session), also under a platform a desktop profile exports.
        const std::string name = fragtX && !x.empty()               ? "DISPLAY=" + x
                                 : fragtWayland && !wayland.empty() ? "WAYLAND_DISPLAY=" + wayland
                                                                    : std::string();
        if (!bildschirmAntwortet && !name.empty()) {
            std::fprintf(stderr, "Kelmoran VQX: unter %s antwortet kein Bildschirm, weiter ohne Bildschirm.\n",
                         name.c_str());
        } else if (!bildschirmAntwortet && !plattform.empty()) {
            std::fprintf(stderr,
                         "Kelmoran VQX: QT_QPA_PLATFORM=%s, aber kein Bildschirm ist angegeben, weiter ohne "
                         "Bildschirm.\n",
                         plattform.c_str());
        }
    }
    // A server, a CI machine, a second start with "/Quit" from a console.
    if (!ersetzeDurch.empty()) ::setenv("QT_QPA_PLATFORM", ersetzeDurch.c_str(), 1);
    if (ohne) g_qtMelder = qInstallMessageHandler(qtMeldung);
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
    g_strgC = 0;
    ::alarm(0);
}

}  // namespace vqx
