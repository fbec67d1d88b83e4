/*
 * Carries request and answer frames over a Unix-domain socket to a server process on the same
 * machine. Connecting finds the socket path, checks the peer's user and sends a greeting; only
 * after that do the send and receive calls have a channel. Both calls and the greeting go through
 * one exchange routine that writes a whole frame and then waits for an answer of fixed size. The
 * descriptor is the state they share: a failed exchange closes it, and later calls return -1 until
 * the next connect.
 */
#include "feedlink/lokalkanal.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "feedlink/tcpprotokoll.h"
#include "feedlink/uhr.h"

namespace vqx::feedlink::lokalkanal {

// A variable that is set but empty counts as unset. The first one is used as the folder itself,
// the second gets a subfolder. The environment is read again for each probe or connect.
std::string ordner() {
    if (const char* d = std::getenv("VQX_FEEDLINK_DIR"); d && *d) return d;
    if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x)
        return std::string(x) + "/vqx-feedlink";
    return "/tmp/vqx-feedlink-" + std::to_string(::getuid());
}

std::string sockelpfad(bool datenprogramm) {
    return ordner() + (datenprogramm ? "/DataProgramInterface" : "/FeedServerInterface");
}

const char* uuid(bool datenprogramm) { return datenprogramm ? DataProgramUuid : FeedServerUuid; }

// Some numbers the channel reports, such as 5, 1726 and 1783, have no text here and read "Unknown
// Error"; the printed number tells them apart.
const char* RpcStatustext(long status) {
    switch (status) {
        case 0:
            return "Status Ok";
        case 14:
            return "Out of Memory";
        case 1338:
            return "Invalid Security Desc.";
        case 1701:
            return "Wrong kind of Binding";
        case 1702:
            return "Invalid Binding";
        case 1703:
            return "Protocol Seq. not supported";
        case 1704:
            return "Invalid Prot Seq.";
        case 1706:
            return "Invalid endpoint format";
        case 1722:
            return "Server unavailable";
        case 1723:
            return "FeedServer too busy";
        case 1740:
            return "Dublicate Endpoint";
        case 1753:
            return "FeedServer not found";
        default:
            return "Unknown Error";
    }
}

void PrintRpcError(const char* kontext, long status) {
    std::printf("Error %s : %d - %s\n", kontext, int(status), RpcStatustext(status));
    // Without the flush the line could sit in the buffer when standard output is a pipe or a file.
    std::fflush(stdout);
}

}  // namespace vqx::feedlink::lokalkanal

namespace vqx::feedlink {
namespace {

using namespace lokalkanal;

// The nearest status of the RPC runtime for a socket error.
long statusAus(int fehler) {
    // A missing socket file and one nobody listens on (ECONNREFUSED) both count as not found.
    // EAGAIN is what a non-blocking connect gets from a full backlog, hence "too busy".
    switch (fehler) {
        case ENOENT:
        case ENOTDIR:
        case ECONNREFUSED:
        case ENAMETOOLONG:
            return ServerNichtGefunden;
        case EAGAIN:
        case ETIMEDOUT:
            return ServerBeschaeftigt;
        case ECONNRESET:
        case EPIPE:
        case ENOTCONN:
            return ServerNichtVerfuegbar;
        case ENOMEM:
        case ENOBUFS:
            return 14;
        default:
            return AufrufFehlgeschlagen;
    }
}

bool adresseAus(bool datenprogramm, sockaddr_un& a) {
    const std::string pfad = sockelpfad(datenprogramm);
    a = {};
    a.sun_family = AF_UNIX;
    // The terminating zero must fit as well, so a path exactly as long as sun_path is already
    // refused rather than cut short.
    if (pfad.size() >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, pfad.c_str(), pfad.size() + 1);
    return true;
}

class Lokalkanal final : public Lokalverbindung {
  public:
    ~Lokalkanal() override { trenne(); }

    bool feedServerVorhanden() override { return sondiere(false); }
    bool datenprogrammVorhanden() override { return sondiere(true); }

    // Any earlier channel is closed first, so an object holds one at most. oeffne may fail with
    // the descriptor already open; the second trenne cleans that up.
    bool verbinde(bool datenprogramm) override {
        trenne();
        const long status = oeffne(datenprogramm);
        if (status != StatusOk) {
            PrintRpcError("RpcClient", status);
            trenne();
            return false;
        }
        return true;
    }

    // May be called repeatedly: -1 marks the closed state, so a descriptor number is not closed
    // twice after the system has reused it.
    void trenne() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // Returns 1 when the server took the block, 0 when it refused it or the block cannot be
    // carried, and -1 without a working channel. After 0 the channel stays open.
    int sende(const std::uint8_t* block, std::size_t laenge) override {
        if (fd_ < 0) return -1;
        // The procedure carries 512 bytes: longer blocks cannot go, shorter
        // ones go with zeros behind them.
        if (!block || laenge > Feld1) return 0;
        std::uint8_t frage[Aufruf1Bytes] = {};
        tcp::schreibe32(frage, 1);
        std::memcpy(frage + 4, block, laenge);
        // The length tells the server where the padding starts: a block of 100 bytes fills offsets
        // 4 to 103, zeros follow up to 515, and 100 stands at 516. The last four bytes stay zero
        // from the initialiser.
        tcp::schreibe32(frage + 4 + Feld1, std::uint32_t(laenge));
        std::uint8_t status = 0;
        if (!rufe("RpcSend", frage, sizeof frage, &status, 1)) return -1;
        return status == 0 ? 1 : 0;
    }

    // Returns the block's length, 0 when there is no block or it exceeds kapazitaet, and -1 when
    // the channel is gone. The zeroed request already is the number of procedure 0.
    long empfange(std::uint8_t* ziel, std::size_t kapazitaet) override {
        if (fd_ < 0) return -1;
        std::uint8_t frage[Aufruf0Bytes] = {};
        std::uint8_t antwort[Antwort0Bytes];
        if (!rufe("RpcReceive", frage, sizeof frage, antwort, sizeof antwort)) return -1;
        const std::uint32_t laenge = tcp::lies32(antwort);
        // Checked before the copy, since a larger length would read past the answer's 400-byte
        // field. Such an answer breaks the protocol, so the channel is given up.
        if (laenge > Feld0) {
            PrintRpcError("RpcReceive", FalscheDaten);
            trenne();
            return -1;
        }
        if (laenge > kapazitaet) return 0;
        std::memcpy(ziel, antwort + 4, laenge);
        return long(laenge);
    }

  private:
    // Only tests whether a connection can be made: no greeting is sent, the peer's user is not
    // checked and an open channel is left alone.
    static bool sondiere(bool datenprogramm) {
        sockaddr_un a;
        if (!adresseAus(datenprogramm, a)) return false;
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        // A full backlog still means the server is there.
        const bool da =
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 || errno == EAGAIN;
        ::close(fd);
        return da;
    }

    long oeffne(bool datenprogramm) {
        sockaddr_un a;
        if (!adresseAus(datenprogramm, a)) return ServerNichtGefunden;
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return statusAus(errno);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return statusAus(errno);
        // Only a server of the same user is trusted with the feed.
        ucred c{};
        socklen_t l = sizeof c;
        if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &c, &l) != 0 || c.uid != ::getuid())
            return ZugriffVerweigert;
        // The UUID goes without its terminating zero; version 1 follows at offset 36, and the 0 at
        // 38 comes from the initialiser.
        std::uint8_t gruss[BegruessungBytes] = {};
        std::memcpy(gruss, uuid(datenprogramm), 36);
        tcp::schreibe16(gruss + 36, 1);
        std::uint8_t antwort = 0xFF;
        const long status = austausch(gruss, sizeof gruss, &antwort, 1);
        if (status != StatusOk) return status;
        return antwort == 0 ? StatusOk : ServerNichtGefunden;
    }

    // One call; on failure the line on standard output and the channel
    // closed.
    bool rufe(const char* kontext, const std::uint8_t* frage, std::size_t n, std::uint8_t* antwort,
              std::size_t m) {
        const long status = austausch(frage, n, antwort, m);
        if (status == StatusOk) return true;
        PrintRpcError(kontext, status);
        // Closing also discards an answer that arrives after the deadline, which the next call
        // would otherwise take for its own.
        trenne();
        return false;
    }

    // Sends a frame and waits, bounded, for an answer of exactly m bytes.
    long austausch(const std::uint8_t* frage, std::size_t n, std::uint8_t* antwort, std::size_t m) {
        while (n > 0) {
            // A stream socket may accept only part of the frame, hence the loop. MSG_NOSIGNAL
            // turns a vanished peer into EPIPE instead of a signal that ends the process. A full
            // send buffer is not waited for; it fails at once as "too busy".
            const ssize_t w = ::send(fd_, frage, n, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return statusAus(errno);
            frage += w;
            n -= std::size_t(w);
        }
        // One deadline covers the whole answer, so a server that trickles single bytes cannot
        // extend the wait.
        const std::int64_t frist = uhr().monotonMs() + AntwortfristMs;
        std::size_t da = 0;
        while (da < m) {
            const ssize_t r = ::recv(fd_, antwort + da, m - da, MSG_DONTWAIT);
            if (r > 0) {
                da += std::size_t(r);
                continue;
            }
            // Zero bytes means the peer closed the connection before the answer was complete.
            if (r == 0) return ServerNichtVerfuegbar;
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return statusAus(errno);
            // The clock is consulted only when nothing is waiting, so data already received still
            // counts after the deadline. With 2000 ms used up, the next wait gets the remaining
            // 3000.
            const std::int64_t rest = frist - uhr().monotonMs();
            if (rest < 0) return ServerBeschaeftigt;
            uhr().warteAufDaten(fd_, int(rest));
        }
        return StatusOk;
    }

    int fd_ = -1;
};

}  // namespace

std::unique_ptr<Lokalverbindung> erzeugeLokalkanal() { return std::make_unique<Lokalkanal>(); }

}  // namespace vqx::feedlink
