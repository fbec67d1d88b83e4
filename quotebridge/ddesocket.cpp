#include "quotebridge/ddesocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vqx::quotebridge {

namespace {

using Uhr = std::chrono::steady_clock;

constexpr std::uint32_t GroessterRahmen = 64u << 20;
constexpr std::uint8_t Verbinde = 1, Anfrage = 2, Angenommen = 0, Abgelehnt = 1;

bool sichererOrdner(const std::string& pfad) {
    struct stat st;
    if (::lstat(pfad.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

char klein(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool gleichOhneFall(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (klein(a[i]) != klein(b[i])) return false;
    return true;
}

int restMs(Uhr::time_point frist) {
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(frist - Uhr::now()).count();
    return rest < 0 ? 0 : int(rest);
}

// Waits for `ereignis` on the socket until the deadline.
bool warte(int fd, short ereignis, Uhr::time_point frist) {
    for (;;) {
        pollfd p{fd, ereignis, 0};
        const int r = ::poll(&p, 1, restMs(frist));
        if (r > 0) return true;
        if (r == 0 || errno != EINTR) return false;
    }
}

bool schreibeAlles(int fd, const std::uint8_t* p, std::size_t n, Uhr::time_point frist) {
    while (n > 0) {
        const ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r > 0) {
            p += r;
            n -= std::size_t(r);
        } else if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!warte(fd, POLLOUT, frist)) return false;
        } else if (!(r < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

bool leseAlles(int fd, std::uint8_t* p, std::size_t n, Uhr::time_point frist) {
    while (n > 0) {
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r > 0) {
            p += r;
            n -= std::size_t(r);
        } else if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!warte(fd, POLLIN, frist)) return false;
        } else if (!(r < 0 && errno == EINTR)) {
            return false;  // the peer closed, or an error
        }
    }
    return true;
}

bool sendeRahmen(int fd, std::uint8_t art, const std::uint8_t* daten, std::size_t n, Uhr::time_point frist) {
    if (n > GroessterRahmen) return false;
    std::uint8_t kopf[5] = {art, std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16),
                            std::uint8_t(n >> 24)};
    return schreibeAlles(fd, kopf, sizeof kopf, frist) && schreibeAlles(fd, daten, n, frist);
}

bool sendeRahmen(int fd, std::uint8_t art, std::string_view a, std::string_view b, Uhr::time_point frist) {
    std::vector<std::uint8_t> v(a.begin(), a.end());
    v.push_back(0);
    v.insert(v.end(), b.begin(), b.end());
    return sendeRahmen(fd, art, v.data(), v.size(), frist);
}

bool leseRahmen(int fd, std::uint8_t& art, std::vector<std::uint8_t>& daten, Uhr::time_point frist) {
    std::uint8_t kopf[5];
    if (!leseAlles(fd, kopf, sizeof kopf, frist)) return false;
    const std::uint32_t n = std::uint32_t(kopf[1]) | std::uint32_t(kopf[2]) << 8 |
                            std::uint32_t(kopf[3]) << 16 | std::uint32_t(kopf[4]) << 24;
    if (n > GroessterRahmen) return false;
    art = kopf[0];
    daten.resize(n);
    return leseAlles(fd, daten.data(), n, frist);
}

// Splits "a\0b"; false without the separator.
bool teile(const std::vector<std::uint8_t>& v, std::string_view& a, std::string_view& b) {
    const char* s = reinterpret_cast<const char*>(v.data());
    const std::string_view ganz(s, v.size());
    const auto null = ganz.find('\0');
    if (null == std::string_view::npos) return false;
    a = ganz.substr(0, null);
    b = ganz.substr(null + 1);
    return true;
}

bool gleicherBenutzer(int fd) {
    ucred cred{};
    socklen_t laenge = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &laenge) == 0 && cred.uid == ::geteuid();
}

bool adresse(std::string_view dienst, sockaddr_un& a) {
    const auto pfad = ddeSocketpfad(dienst);
    if (!pfad) return false;
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, pfad->c_str(), pfad->size() + 1);
    return true;
}

// Registered data formats, process-wide.
struct Formate {
    std::mutex m;
    std::vector<std::string> namen;  // number 0xC000 + index
};
Formate& formate() {
    static Formate* f = new Formate;
    return *f;
}
constexpr std::uint32_t ErstesFormat = 0xC000;

bool formatname(std::uint32_t format, std::string& name) {
    if (format == CF_TEXT) {
        name = CF_TEXT_NAME;
        return true;
    }
    Formate& f = formate();
    std::lock_guard lock(f.m);
    if (format < ErstesFormat || format - ErstesFormat >= f.namen.size()) return false;
    name = f.namen[format - ErstesFormat];
    return true;
}

}  // namespace

std::optional<std::string> ddeOrdner() {
    std::string ordner;
    const char* laufzeit = std::getenv("XDG_RUNTIME_DIR");
    if (laufzeit && laufzeit[0] == '/' && sichererOrdner(laufzeit))
        ordner = std::string(laufzeit) + "/vqx-dde";
    else
        ordner = "/tmp/vqx-dde-" + std::to_string(::geteuid());
    if (::mkdir(ordner.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (!sichererOrdner(ordner)) return std::nullopt;
    return ordner + "/";
}

std::optional<std::string> ddeSocketpfad(std::string_view dienst) {
    if (dienst.empty()) return std::nullopt;
    auto ordner = ddeOrdner();
    if (!ordner) return std::nullopt;
    static const char hex[] = "0123456789ABCDEF";
    std::string name;
    for (char c : dienst) {
        const char k = klein(c);
        if ((k >= 'a' && k <= 'z') || (k >= '0' && k <= '9') || k == '_' || k == '-') {
            name += k;
        } else {
            const auto b = static_cast<unsigned char>(c);
            name += '%';
            name += hex[b >> 4];
            name += hex[b & 15];
        }
    }
    std::string pfad = *ordner + name + ".sock";
    if (pfad.size() >= sizeof(sockaddr_un{}.sun_path)) return std::nullopt;
    return pfad;
}

// --- client ------------------------------------------------------------------

DDESocketTransport::~DDESocketTransport() { trenne(); }

bool DDESocketTransport::initialisiere() { return ddeOrdner().has_value(); }

void DDESocketTransport::beende() { trenne(); }

bool DDESocketTransport::verbinde(std::string_view dienst, std::string_view thema) {
    trenne();
    sockaddr_un a;
    if (!adresse(dienst, a)) return false;
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return false;
    const auto frist = Uhr::now() + std::chrono::milliseconds(Verbindungszeitlimit);
    std::uint8_t art = Abgelehnt;
    std::vector<std::uint8_t> antwort;
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || !gleicherBenutzer(fd_) ||
        !sendeRahmen(fd_, Verbinde, dienst, thema, frist) || !leseRahmen(fd_, art, antwort, frist) ||
        art != Angenommen) {
        trenne();
        return false;
    }
    return true;
}

void DDESocketTransport::trenne() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::uint32_t DDESocketTransport::registriereFormat(std::string_view name) {
    if (name.empty()) return 0;
    try {
        Formate& f = formate();
        std::lock_guard lock(f.m);
        for (std::size_t i = 0; i < f.namen.size(); ++i)
            if (gleichOhneFall(f.namen[i], name)) return ErstesFormat + std::uint32_t(i);
        if (f.namen.size() >= 0x3FFF) return 0;
        f.namen.emplace_back(name);
        return ErstesFormat + std::uint32_t(f.namen.size() - 1);
    } catch (...) {
        return 0;
    }
}

bool DDESocketTransport::fordereAn(std::string_view item, std::uint32_t format, int zeitlimitMs,
                                   std::vector<std::uint8_t>& daten) {
    if (fd_ < 0) return false;
    try {
        std::string name;
        if (!formatname(format, name)) return false;
        const auto frist = Uhr::now() + std::chrono::milliseconds(zeitlimitMs);
        std::uint8_t art = Abgelehnt;
        if (!sendeRahmen(fd_, Anfrage, item, name, frist) || !leseRahmen(fd_, art, daten, frist)) {
            // An answer that may still arrive must not be taken for the next one.
            trenne();
            return false;
        }
        return art == Angenommen;
    } catch (...) {
        return false;
    }
}

// --- server ------------------------------------------------------------------

DDESocketServer::~DDESocketServer() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(pfad_.c_str());
    }
}

bool DDESocketServer::oeffne(std::string_view dienst, std::string& fehler) {
    sockaddr_un a;
    if (!adresse(dienst, a)) {
        fehler = "Für den Dienst \"" + std::string(dienst) + "\" gibt es keinen sicheren DDE-Ordner.";
        return false;
    }
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        fehler = std::string("Socket nicht verfügbar: ") + std::strerror(errno);
        return false;
    }
    auto binde = [&] { return ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0; };
    bool gebunden = binde();
    if (!gebunden && errno == EADDRINUSE) {
        // A socket nobody listens on is left over from a server that died.
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool tot = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 &&
                         errno == ECONNREFUSED;
        if (probe >= 0) ::close(probe);
        struct stat st;
        if (tot && ::lstat(a.sun_path, &st) == 0 && S_ISSOCK(st.st_mode) && ::unlink(a.sun_path) == 0)
            gebunden = binde();
        else
            errno = EADDRINUSE;
    }
    if (!gebunden || ::listen(fd_, 8) != 0) {
        fehler = errno == EADDRINUSE ? "Der Dienst \"" + std::string(dienst) + "\" wird schon angeboten."
                                     : std::string("Socket nicht verfügbar: ") + std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    pfad_ = a.sun_path;
    return true;
}

void DDESocketServer::bediene(DDEDienst& dienst, const std::atomic<bool>& halt, int pruefMs) {
    while (fd_ >= 0 && !halt.load()) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, pruefMs) <= 0) continue;
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) continue;
        if (gleicherBenutzer(client)) {
            try {
                fuehreGespraech(client, dienst);
            } catch (...) {
                // A conversation that fails ends; the server goes on.
            }
        }
        ::close(client);
    }
}

void DDESocketServer::fuehreGespraech(int fd, DDEDienst& dienst) {
    // Every spelling of a service name that leads to this socket is this service.
    const std::string& eigenerPfad = pfad_;
    std::string thema;
    bool verbunden = false;
    std::vector<std::uint8_t> rahmen, antwort;
    for (;;) {
        std::uint8_t art = 0;
        const auto frist = Uhr::now() + std::chrono::milliseconds(Ruhezeitlimit);
        if (!leseRahmen(fd, art, rahmen, frist)) return;
        std::string_view a, b;
        if (!teile(rahmen, a, b)) return;
        const auto antwortFrist = Uhr::now() + std::chrono::milliseconds(Ruhezeitlimit);
        if (art == Verbinde) {
            const auto gefragt = ddeSocketpfad(a);
            verbunden = gefragt && *gefragt == eigenerPfad && dienst.nimmtThemaAn(b);
            if (verbunden) thema = b;
            if (!sendeRahmen(fd, verbunden ? Angenommen : Abgelehnt, nullptr, 0, antwortFrist)) return;
        } else if (art == Anfrage) {
            antwort.clear();
            const bool ja = verbunden && dienst.beantworte(thema, a, b, antwort);
            if (!sendeRahmen(fd, ja ? Angenommen : Abgelehnt, antwort.data(), ja ? antwort.size() : 0,
                             antwortFrist))
                return;
        } else {
            return;
        }
    }
}

}  // namespace vqx::quotebridge
