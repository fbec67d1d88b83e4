/*
 * Carries DDE-style conversations over Unix domain sockets between processes of one user. Client
 * and server meet at a socket path derived from the service name, and talk in frames of a kind
 * byte, a length and parts separated by NUL. The client connects first, then sends a request and
 * blocks until the answer or a deadline. The server moves on only when its caller runs a turn:
 * poll, read frames, queue answers and changed advise values, write what the sockets take. Its
 * conversations are not locked, so one thread should drive a server; the table of registered
 * format names is shared by the process and has a mutex.
 */
#include "quotebridge/ddesocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace vqx::quotebridge {

namespace {

using Uhr = std::chrono::steady_clock;
using namespace rahmen;

// True for a real directory owned by the effective user with no rights for group or others: mode
// 0700 passes, 0750 fails because 0750 & 077 leaves 050. lstat does not follow a symbolic link, so
// a link is refused even when it leads to a suitable directory.
bool sichererOrdner(const std::string& pfad) {
    struct stat st;
    if (::lstat(pfad.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// ASCII letters only and independent of the locale; bytes of umlauts stay as they are and so
// compare by exact value.
char klein(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool gleichOhneFall(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (klein(a[i]) != klein(b[i])) return false;
    return true;
}

// Milliseconds left, rounded down and never negative: 2.7 ms gives 2, a deadline already passed
// gives 0. A negative value would make poll wait without limit.
int restMs(Uhr::time_point frist) {
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(frist - Uhr::now()).count();
    return rest < 0 ? 0 : int(rest);
}

// Waits for `ereignis` on the socket until the deadline.
bool warte(int fd, short ereignis, Uhr::time_point frist) {
    for (;;) {
        pollfd p{fd, ereignis, 0};
        // The remaining time is computed again on each pass, so a signal that interrupts poll does
        // not prolong the wait.
        const int r = ::poll(&p, 1, restMs(frist));
        // A hangup or socket error also counts as ready; the send or recv that follows then
        // reports it.
        if (r > 0) return true;
        if (r == 0 || errno != EINTR) return false;
    }
}

// Tries to send first and polls only when the socket is full, so the deadline matters only once it
// has to wait. MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that
// would end the process.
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

// Collects exactly n bytes over as many recv calls as it takes. On false, part of them may already
// be consumed, so the stream no longer stands at the start of a frame.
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

bool sendeRahmen(int fd, std::uint8_t art, std::string_view a, std::string_view b, Uhr::time_point frist) {
    std::string r;
    haengeRahmenAn(r, art, {a, b});
    return schreibeAlles(fd, reinterpret_cast<const std::uint8_t*>(r.data()), r.size(), frist);
}

// Byte 0 is the kind; bytes 1 to 4 are the payload length, lowest byte first, whatever the
// machine's byte order. Bytes 01 02 00 00 give 0x0201 = 513.
std::uint32_t leseLaenge(const std::uint8_t* kopf) {
    return std::uint32_t(kopf[1]) | std::uint32_t(kopf[2]) << 8 | std::uint32_t(kopf[3]) << 16 |
           std::uint32_t(kopf[4]) << 24;
}

// The blocking read of the library's own requests.
bool leseRahmen(int fd, std::uint8_t& art, std::vector<std::uint8_t>& daten, Uhr::time_point frist) {
    std::uint8_t kopf[Kopflaenge];
    if (!leseAlles(fd, kopf, sizeof kopf, frist)) return false;
    const std::uint32_t n = leseLaenge(kopf);
    // Checked before the resize, so a nonsensical length cannot cause a huge allocation.
    if (n > GroessterRahmen) return false;
    art = kopf[0];
    daten.resize(n);
    return leseAlles(fd, daten.data(), n, frist);
}

// Copying the path with its NUL fits into sun_path because ddeSocketpfad refuses longer paths.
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
    // Guards `namen`. Entries are only appended, never removed or moved to another index, so a
    // number once handed out keeps its meaning for the life of the process.
    std::mutex m;
    std::vector<std::string> namen;  // number 0xC000 + index
};
Formate& formate() {
    // Never deleted, so the table can still be used by destructors that run at process exit.
    static Formate* f = new Formate;
    return *f;
}
constexpr std::uint32_t ErstesFormat = 0xC000;

}  // namespace

// --- frames --------------------------------------------------------------------

void haengeRahmenAn(std::string& ziel, std::uint8_t art, std::initializer_list<std::string_view> teile) {
    // The length counts the parts and one NUL between neighbours: "Kurs" and "XlTable" give 4 + 7
    // + 1 = 12. A single part gets no separator, and an empty list gives a frame of length 0.
    std::size_t n = 0;
    for (auto t : teile) n += t.size();
    if (teile.size() > 1) n += teile.size() - 1;
    ziel.reserve(ziel.size() + Kopflaenge + n);
    ziel.push_back(char(art));
    for (int i = 0; i < 4; ++i) ziel.push_back(char(std::uint8_t(n >> (8 * i))));
    bool erstes = true;
    for (auto t : teile) {
        if (!erstes) ziel.push_back('\0');
        erstes = false;
        ziel.append(t);
    }
}

// The data comes last because it may itself contain NUL bytes; the reader splits at the first two
// only.
void haengeRahmenAn(std::string& ziel, std::uint8_t art, std::string_view a, std::string_view b,
                    std::span<const std::uint8_t> daten) {
    haengeRahmenAn(ziel, art, {a, b, std::string_view(reinterpret_cast<const char*>(daten.data()), daten.size())});
}

// Takes a stream in pieces of whatever size and calls `ziel` once for each complete frame. Header
// bytes, payload and remaining count live in members, so a frame may be spread over many calls and
// one call may finish several. After an excessive length or a `ziel` that returned false, the
// reader stays broken and every later call returns false.
bool Rahmenleser::nimm(std::span<const std::uint8_t> bytes, const Ziel& ziel) {
    std::size_t i = 0;
    while (!kaputt_) {
        if (kopfGelesen_ < Kopflaenge) {
            if (i == bytes.size()) return true;
            const std::size_t n = std::min(Kopflaenge - kopfGelesen_, bytes.size() - i);
            std::memcpy(kopf_ + kopfGelesen_, bytes.data() + i, n);
            kopfGelesen_ += n;
            i += n;
            if (kopfGelesen_ < Kopflaenge) return true;
            laenge_ = rest_ = leseLaenge(kopf_);
            if (laenge_ > GroessterRahmen) {
                kaputt_ = true;
                break;
            }
            nutzlast_.clear();
        }
        // A frame without payload passes through here with n = 0 and is delivered right after its
        // header.
        const std::size_t n = std::min<std::size_t>(rest_, bytes.size() - i);
        // Only the first `behalte_` bytes of a payload are stored; the rest is counted and
        // dropped, so the stream stays aligned to frames without the memory. With a limit of 100
        // and a payload of 250, `ziel` gets 100 bytes and the length 250, and can tell that it was
        // cut.
        const std::size_t platz = behalte_ > nutzlast_.size() ? behalte_ - nutzlast_.size() : 0;
        nutzlast_.insert(nutzlast_.end(), bytes.data() + i, bytes.data() + i + std::min(n, platz));
        i += n;
        rest_ -= std::uint32_t(n);
        if (rest_ > 0) return true;  // everything taken; the frame goes on
        // The next bytes start a new header. The payload is cleared only once that header is
        // complete, so the span given to `ziel` holds during the call, not beyond it.
        kopfGelesen_ = 0;
        if (!ziel(kopf_[0], nutzlast_, laenge_)) {
            kaputt_ = true;
            break;
        }
    }
    return false;
}

// Splits at the first NUL, so `b` may contain more of them. The views point into `v` and are valid
// only as long as its bytes are; without a NUL nothing is set.
bool teileNutzlast(std::span<const std::uint8_t> v, std::string_view& a, std::string_view& b) {
    const std::string_view ganz(reinterpret_cast<const char*>(v.data()), v.size());
    const auto null = ganz.find('\0');
    if (null == std::string_view::npos) return false;
    a = ganz.substr(0, null);
    b = ganz.substr(null + 1);
    return true;
}

bool teileNutzlast(std::span<const std::uint8_t> v, std::string_view& a, std::string_view& b,
                   std::span<const std::uint8_t>& rest) {
    std::string_view r;
    if (!teileNutzlast(v, a, r)) return false;
    const auto null = r.find('\0');
    if (null == std::string_view::npos) return false;
    b = r.substr(0, null);
    // Skips both texts and their NULs: for "Kurs" and "XlTable" the data starts at 4 + 1 + 7 + 1 =
    // 13. It may be empty.
    rest = v.subspan(a.size() + 1 + null + 1);
    return true;
}

// --- folder and names ----------------------------------------------------------

std::optional<std::string> ddeOrdner() {
    // The runtime folder is used only if it is an absolute path and private to the user; otherwise
    // a folder under /tmp carries the user id, which keeps users apart. Client and server must see
    // the same XDG_RUNTIME_DIR, or they look in different places.
    std::string ordner;
    const char* laufzeit = std::getenv("XDG_RUNTIME_DIR");
    if (laufzeit && laufzeit[0] == '/' && sichererOrdner(laufzeit))
        ordner = std::string(laufzeit) + "/vqx-dde";
    else
        ordner = "/tmp/vqx-dde-" + std::to_string(::geteuid());
    // An existing folder is fine here, but it may have been made by someone else or with wider
    // rights, hence the check that follows even after a successful mkdir.
    if (::mkdir(ordner.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (!sichererOrdner(ordner)) return std::nullopt;
    return ordner + "/";
}

// Turns a service name into a file name that ignores ASCII case: "DDESIM" becomes "ddesim.sock",
// "A.B" becomes "a%2Eb.sock". The percent sign is escaped too, so two different names cannot meet
// in one file, and a slash becomes %2F and cannot leave the folder. Changing this mapping
// separates clients and servers built before and after.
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
    // With >= one byte stays free for the terminating NUL that `adresse` copies along.
    if (pfad.size() >= sizeof(sockaddr_un{}.sun_path)) return std::nullopt;
    return pfad;
}

// Asks the kernel for the peer's user id instead of relying on anything the peer sends. The client
// applies it to the server, the server to each accepted client.
bool gleicherBenutzer(int fd) {
    ucred cred{};
    socklen_t laenge = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &laenge) == 0 && cred.uid == ::geteuid();
}

bool formatname(std::uint32_t format, std::string& name) {
    if (format == CF_TEXT) {
        name = CF_TEXT_NAME;
        return true;
    }
    Formate& f = formate();
    std::lock_guard lock(f.m);
    // The lower bound is tested first, as the unsigned subtraction would wrap around for smaller
    // numbers.
    if (format < ErstesFormat || format - ErstesFormat >= f.namen.size()) return false;
    name = f.namen[format - ErstesFormat];
    return true;
}

// Only looks up, ignoring case, and never registers; 0 means unknown.
std::uint32_t formatnummer(std::string_view name) {
    if (name == CF_TEXT_NAME) return CF_TEXT;
    Formate& f = formate();
    std::lock_guard lock(f.m);
    for (std::size_t i = 0; i < f.namen.size(); ++i)
        if (gleichOhneFall(f.namen[i], name)) return ErstesFormat + std::uint32_t(i);
    return 0;
}

// --- client ------------------------------------------------------------------

DDESocketTransport::~DDESocketTransport() { trenne(); }

// Has a side effect: the folder is created if it does not exist yet.
bool DDESocketTransport::initialisiere() { return ddeOrdner().has_value(); }

void DDESocketTransport::beende() { trenne(); }

// Drops a previous connection first, even if the new one then fails. One deadline covers both
// sending the connect frame and waiting for the answer.
bool DDESocketTransport::verbinde(std::string_view dienst, std::string_view thema) {
    trenne();
    sockaddr_un a;
    if (!adresse(dienst, a)) return false;
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return false;
    const auto frist = Uhr::now() + std::chrono::milliseconds(Verbindungszeitlimit);
    std::uint8_t art = Abgelehnt;
    std::vector<std::uint8_t> antwort;
    // A Unix socket connects at once or fails, so the non-blocking connect needs no wait. The
    // peer's user is checked before the first frame goes out. Every failure ends with the socket
    // closed and fd_ at -1.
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

// Returns the existing number if the name is known in any ASCII case; the first spelling is the
// one kept and sent. 0 means failure, including exceptions, which do not leave this method.
std::uint32_t DDESocketTransport::registriereFormat(std::string_view name) {
    if (name.empty() || name.size() > LaengsterFormatname) return 0;
    try {
        Formate& f = formate();
        std::lock_guard lock(f.m);
        for (std::size_t i = 0; i < f.namen.size(); ++i)
            if (gleichOhneFall(f.namen[i], name)) return ErstesFormat + std::uint32_t(i);
        // At most 0x3FFF names, so the highest number is 0xC000 + 0x3FFE = 0xFFFE and stays within
        // 16 bits.
        if (f.namen.size() >= 0x3FFF) return 0;
        f.namen.emplace_back(name);
        return ErstesFormat + std::uint32_t(f.namen.size() - 1);
    } catch (...) {
        return 0;
    }
}

// The format travels as a name, because the numbers are valid only within one process. A refused
// or busy answer returns false but keeps the connection; a timeout or broken frame closes it, and
// further requests fail until `verbinde` is called again.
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

struct DDESocketServer::Gespraech {
    struct Schleife {
        std::string item, format;
        std::vector<std::uint8_t> letzte;
        // Tells "nothing sent yet" from "empty data sent last", which `letzte` alone could not.
        bool gesendet = false;
    };
    struct Verzoegert {
        Uhr::time_point faellig;
        std::string rahmen;
    };
    // Takes ownership of the descriptor; removing the conversation from the list is what closes
    // it.
    explicit Gespraech(int f) : fd(f), leser(HoechsterClientrahmen), beginn(Uhr::now()) {}
    ~Gespraech() { ::close(fd); }
    int fd;
    Rahmenleser leser;
    Uhr::time_point beginn;
    // `angesprochen` is set by the first well-formed frame, `verbunden` by an accepted connect.
    // `ende` only marks the conversation; it is removed at the end of the turn.
    bool verbunden = false, angesprochen = false, ende = false;
    std::string thema;
    std::vector<Schleife> schleifen;
    std::string ausgang;        // bytes for the client; the first `geschrieben` are sent
    std::size_t geschrieben = 0;
    std::deque<Verzoegert> verzoegert;  // answers of a slow service, in order
    std::size_t offen() const { return ausgang.size() - geschrieben; }
};

DDESocketServer::DDESocketServer() = default;

DDESocketServer::~DDESocketServer() { schliesse(); }

bool DDESocketServer::offen() const { return fd_ >= 0; }

std::size_t DDESocketServer::gespraeche() const { return gespraeche_.size(); }

// The socket file is removed only while this server has it open, so a server whose `oeffne` failed
// does not delete the file of the one that holds the name.
void DDESocketServer::schliesse() {
    gespraeche_.clear();
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(pfad_.c_str());
    }
    fd_ = -1;
}

bool DDESocketServer::oeffne(std::string_view dienst, std::string& fehler) {
    schliesse();
    sockaddr_un a;
    if (!adresse(dienst, a)) {
        fehler = "Für den Dienst \"" + std::string(dienst) + "\" gibt es keinen sicheren DDE-Ordner.";
        return false;
    }
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) {
        fehler = std::string("Socket nicht verfügbar: ") + std::strerror(errno);
        return false;
    }
    auto binde = [&] { return ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0; };
    bool gebunden = binde();
    if (!gebunden && errno == EADDRINUSE) {
        // A socket nobody listens on is left over from a server that died.
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Only a refused connection proves that nobody listens. If the probe gets through, or
        // fails for another reason, the name counts as taken.
        const bool tot = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 &&
                         errno == ECONNREFUSED;
        if (probe >= 0) ::close(probe);
        struct stat st;
        // Unlinks only what is really a socket, then binds once more. In the other case errno is
        // set back, since the calls in between may have changed it and the message below depends
        // on it.
        if (tot && ::lstat(a.sun_path, &st) == 0 && S_ISSOCK(st.st_mode) && ::unlink(a.sun_path) == 0)
            gebunden = binde();
        else
            errno = EADDRINUSE;
    }
    if (!gebunden || ::listen(fd_, 16) != 0) {
        fehler = errno == EADDRINUSE ? "Der Dienst \"" + std::string(dienst) + "\" wird schon angeboten."
                                     : std::string("Socket nicht verfügbar: ") + std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    pfad_ = a.sun_path;
    return true;
}

// `halt` is looked at between turns, so `pruefMs` bounds how long an idle server takes to notice
// it.
void DDESocketServer::bediene(DDEDienst& dienst, const std::atomic<bool>& halt, int pruefMs) {
    while (fd_ >= 0 && !halt.load()) einmal(dienst, pruefMs);
}

// Empties the whole accept queue. Clients beyond the limit or of another user are accepted and
// closed at once: they see the end immediately, and do not stay in the queue to wake every poll.
void DDESocketServer::nimmAn() {
    for (;;) {
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) return;
        if (!gleicherBenutzer(client) || gespraeche_.size() >= HoechsteGespraeche) {
            ::close(client);
            continue;
        }
        gespraeche_.push_back(std::make_unique<Gespraech>(client));
    }
}

void DDESocketServer::einmal(DDEDienst& dienst, int wartenMs) {
    if (fd_ < 0) return;
    // The sockets, and the first answer a slow service holds back.
    std::vector<pollfd> p;
    // Entry 0 is the listening socket, entry i + 1 belongs to conversation i. The list must
    // therefore keep its order and length until all results are handled; removing and accepting
    // come last.
    p.reserve(gespraeche_.size() + 1);
    p.push_back({fd_, POLLIN, 0});
    auto naechste = Uhr::now() + std::chrono::milliseconds(std::max(0, wartenMs));
    for (const auto& g : gespraeche_) {
        // A client that leaves its answers unread is not read from until it takes them.
        const bool lesen = g->offen() <= HoechsterAusgang;
        p.push_back({g->fd, short((lesen ? POLLIN : 0) | (g->offen() > 0 ? POLLOUT : 0)), 0});
        // The front answer is enough, as `antworte` keeps the queue sorted by due time. With 100
        // ms to wait and an answer due in 30, poll returns after 30 at the latest.
        if (!g->verzoegert.empty()) naechste = std::min(naechste, g->verzoegert.front().faellig);
        if (!g->angesprochen) naechste = std::min(naechste, g->beginn + std::chrono::milliseconds(Ruhezeitlimit));
    }
    const int r = ::poll(p.data(), p.size(), restMs(naechste));
    // After an interrupting signal the turn goes on: all revents are still 0, but due answers and
    // advise loops are served.
    if (r < 0 && errno != EINTR) return;

    // Clients known before this turn; a new one is read on the next.
    const std::size_t bekannt = gespraeche_.size();
    const auto jetzt = Uhr::now();
    for (std::size_t i = 0; i < bekannt; ++i) {
        Gespraech& g = *gespraeche_[i];
        const short ereignisse = p[i + 1].revents;
        if (ereignisse & (POLLIN | POLLHUP | POLLERR)) {
            if (!lies(g, dienst)) g.ende = true;
        }
        // Comes after reading, so a first frame that arrived in time still counts.
        if (!g.ende && !g.angesprochen && jetzt - g.beginn >= std::chrono::milliseconds(Ruhezeitlimit))
            g.ende = true;  // silent from the start: its place goes to another client
        while (!g.ende && !g.verzoegert.empty() && g.verzoegert.front().faellig <= jetzt) {
            g.ausgang += g.verzoegert.front().rahmen;
            g.verzoegert.pop_front();
        }
        // Runs on every turn, not only when a socket is ready, so the caller's waiting time sets
        // how soon a changed value is noticed.
        if (!g.ende && g.verbunden) pruefeSchleifen(g, dienst);
        if (!g.ende && g.offen() > 0 && !schreibe(g)) g.ende = true;
    }
    // Whatever was still queued for these clients is dropped with them.
    std::erase_if(gespraeche_, [](const auto& g) { return g->ende; });
    if (p[0].revents & POLLIN) nimmAn();
}

bool DDESocketServer::lies(Gespraech& g, DDEDienst& dienst) {
    std::uint8_t puffer[16384];
    // Reads until the socket is empty or too much output is waiting. All requests in one buffer
    // are handled together, so the output may exceed the limit by their answers.
    while (g.offen() <= HoechsterAusgang) {
        const ssize_t n = ::recv(g.fd, puffer, sizeof puffer, 0);
        if (n == 0) return false;
        // Nothing to read for now, or a signal: the conversation lives on, and the next poll
        // reports remaining data again.
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        const bool gut = g.leser.nimm(std::span(puffer, std::size_t(n)),
                                      [&](std::uint8_t art, std::span<const std::uint8_t> nutzlast,
                                          std::uint32_t laenge) {
                                          return bearbeite(g, dienst, art, nutzlast, laenge);
                                      });
        if (!gut) return false;
    }
    return true;
}

void DDESocketServer::antworte(Gespraech& g, DDEDienst& dienst, std::string rahmen) {
    const int verzoegerung = dienst.antwortVerzoegerungMs();
    if (verzoegerung <= 0 && g.verzoegert.empty()) {
        g.ausgang += rahmen;
        return;
    }
    // Held back, and never overtaking an answer held back before.
    auto faellig = Uhr::now() + std::chrono::milliseconds(std::max(0, verzoegerung));
    // If the delay drops from 500 ms to 0 while an answer is waiting, the next one gets the same
    // due time and goes out behind it. Clients match answers to requests by order alone, so this
    // must hold.
    if (!g.verzoegert.empty()) faellig = std::max(faellig, g.verzoegert.back().faellig);
    g.verzoegert.push_back({faellig, std::move(rahmen)});
}

// Handles one client frame; false ends the conversation, which happens for a cut payload, a
// missing NUL or an unknown kind. A request that is merely refused gets an answer and leaves it
// open. `a` and `b` point into the reader's buffer, so anything kept longer has to be copied.
bool DDESocketServer::bearbeite(Gespraech& g, DDEDienst& dienst, std::uint8_t art,
                                std::span<const std::uint8_t> nutzlast, std::uint32_t laenge) {
    std::string_view a, b;
    if (laenge > nutzlast.size() || !teileNutzlast(nutzlast, a, b)) return false;
    g.angesprochen = true;
    std::string rahmen;
    if (art == Verbinde) {
        // Every spelling of a service name that leads to this socket is this service.
        const auto gefragt = ddeSocketpfad(a);
        g.verbunden = gefragt && *gefragt == pfad_ && dienst.nimmtThemaAn(b);
        if (g.verbunden) g.thema = b;
        haengeRahmenAn(rahmen, g.verbunden ? Angenommen : Abgelehnt, {});
        g.ausgang += rahmen;  // the connect is answered at once
        return true;
    }
    if (art != Anfrage && art != AdviseStart && art != AdviseStopp) return false;
    std::uint8_t antwort = Abgelehnt;
    std::vector<std::uint8_t> daten;
    if (!g.verbunden) {
        antwort = Abgelehnt;
    } else if (art == AdviseStopp) {
        // Stopping is handled before the busy check, so a client can end a loop even while the
        // service is busy.
        const auto vorher = g.schleifen.size();
        std::erase_if(g.schleifen, [&](const auto& s) { return gleichOhneFall(s.item, a) && gleichOhneFall(s.format, b); });
        antwort = g.schleifen.size() < vorher ? Angenommen : Abgelehnt;
    } else if (dienst.belegt()) {
        antwort = Belegt;
    } else if (art == Anfrage) {
        antwort = dienst.beantworte(g.thema, a, b, daten) ? Angenommen : Abgelehnt;
        // The service may have written something before refusing; a refusal goes out with an empty
        // payload.
        if (antwort != Angenommen) daten.clear();
    } else {
        // A repeated start is accepted without a second loop, which would send every change twice.
        // The existing loop keeps its last value, so the repetition does not trigger a new
        // transmission.
        const bool schon = std::any_of(g.schleifen.begin(), g.schleifen.end(), [&](const auto& s) {
            return gleichOhneFall(s.item, a) && gleichOhneFall(s.format, b);
        });
        if (schon) {
            antwort = Angenommen;
        } else if (g.schleifen.size() < HoechsteSchleifen && dienst.nimmtAdviseAn(g.thema, a, b)) {
            // Not yet marked as sent, so `pruefeSchleifen` sends the first value in this same turn
            // if the service has one; the acceptance is already queued ahead of it.
            g.schleifen.push_back({std::string(a), std::string(b), {}, false});
            antwort = Angenommen;
        }
    }
    haengeRahmenAn(rahmen, antwort, {std::string_view(reinterpret_cast<const char*>(daten.data()), daten.size())});
    antworte(g, dienst, std::move(rahmen));
    return true;
}

// Asks the service for the current value of each loop and queues a frame only if the bytes differ
// from the last one queued. The service and the `gesendet` callback are called in the middle of
// iterating, so they must not close this server.
void DDESocketServer::pruefeSchleifen(Gespraech& g, DDEDienst& dienst) {
    std::vector<std::uint8_t> daten;
    for (auto& s : g.schleifen) {
        // Advise data is the item's state: a client behind with reading
        // gets the state of the moment it catches up, not every step.
        if (g.offen() > HoechsterAusgang) return;
        daten.clear();
        // Without an answer the loop stays and keeps its last value; if the same value comes back
        // later, nothing is sent.
        if (!dienst.beantworte(g.thema, s.item, s.format, daten)) continue;
        if (s.gesendet && daten == s.letzte) continue;
        std::string rahmen;
        haengeRahmenAn(rahmen, Advisedaten, s.item, s.format, daten);
        // Called when the frame is queued, which may be well before the client receives it. This
        // is the server's callback, not the flag in `s`.
        if (gesendet) gesendet(s.item, s.format, daten);
        s.letzte = daten;
        s.gesendet = true;
        antworte(g, dienst, std::move(rahmen));
    }
}

// Writes as much as the socket takes and keeps the rest for a later turn: of 5000 bytes with 3000
// accepted, `geschrieben` is 3000 and the next call starts there. True therefore does not mean
// that everything is out; false means the connection is broken.
bool DDESocketServer::schreibe(Gespraech& g) {
    while (g.offen() > 0) {
        const ssize_t r = ::send(g.fd, g.ausgang.data() + g.geschrieben, g.offen(), MSG_NOSIGNAL);
        if (r > 0) {
            g.geschrieben += std::size_t(r);
        } else if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else if (!(r < 0 && errno == EINTR)) {
            return false;
        }
    }
    if (g.geschrieben == g.ausgang.size()) {
        g.ausgang.clear();
        // The sent part is cut off only when all is sent or it exceeds 1 MiB, as erasing at the
        // front moves all remaining bytes. Text and offset must change together, or `offen` would
        // count wrongly.
        g.geschrieben = 0;
    } else if (g.geschrieben > (1u << 20)) {
        g.ausgang.erase(0, g.geschrieben);
        g.geschrieben = 0;
    }
    return true;
}

}  // namespace vqx::quotebridge
