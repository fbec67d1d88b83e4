/*
 * Moves whole messages over one non-blocking TCP socket in both directions. Received bytes gather
 * in ein_, from which nimm cuts one message per call and reads the socket only when no whole one
 * is left. Outgoing bytes go straight to the socket, and what it refuses waits in aus_ until a
 * later sende or schiebe, so the owner has to keep calling one of them. Both directions share
 * fehler_: once set it stops sending at once, while reading still hands out the whole messages
 * already buffered, except after ENOBUFS.
 */
#include "feedlink/netz.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "feedlink/tcpprotokoll.h"
#include "feedlink/uhr.h"

namespace vqx::feedlink {
namespace {

// Read in large pieces: many messages per system call under load.
constexpr std::size_t Lesestueck = 64 * 1024;

}  // namespace

// As long as callers pass a max of at most tcp::MaxNachricht, the unfinished message kept in ein_
// leaves room for a full Lesestueck. recv is then not asked for zero bytes, whose result 0 would
// look like a close.
Netzverbindung::Netzverbindung(int fd, std::size_t maxWartend)
    : fd_(fd), maxWartend_(maxWartend), ein_(Lesestueck + tcp::MaxNachricht) {
    int f = ::fcntl(fd_, F_GETFL);
    if (f >= 0) ::fcntl(fd_, F_SETFL, f | O_NONBLOCK);
    // Without this, small messages could be held back until the peer acknowledges earlier ones.
    int ein = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &ein, sizeof ein);
}

Netzverbindung::~Netzverbindung() {
    if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<Netzverbindung> Netzverbindung::oeffne(const char* adresse, std::uint16_t port,
                                                       int wartezeitMs, int& fehler,
                                                       std::size_t maxWartend,
                                                       const std::function<bool()>& abbrechen) {
    sockaddr_in ziel{};
    ziel.sin_family = AF_INET;
    ziel.sin_port = htons(port);
    if (!adresse || ::inet_pton(AF_INET, adresse, &ziel.sin_addr) != 1) {
        fehler = EINVAL;
        return nullptr;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        fehler = errno;
        return nullptr;
    }
    // From here v owns the socket, so each failing return below also closes it.
    auto v = std::make_unique<Netzverbindung>(fd, maxWartend);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&ziel), sizeof ziel) == 0) return v;
    if (errno != EINPROGRESS) {
        fehler = errno;
        return nullptr;
    }
    // The wait polls with timeout 0 and sleeps through uhr(), so it follows that clock and not the
    // kernel's. With wartezeitMs 50 and exact sleeps it polls at 0, 20, 40 and 60 ms and then
    // gives up.
    const std::int64_t frist = uhr().monotonMs() + wartezeitMs;
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 0) > 0) {
            // A socket turns writable after a failed connect too; only SO_ERROR tells the two
            // apart.
            int e = 0;
            socklen_t l = sizeof e;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &e, &l);
            if (e == 0) return v;
            fehler = e;
            return nullptr;
        }
        if (uhr().monotonMs() > frist) {
            fehler = ETIMEDOUT;
            return nullptr;
        }
        if (abbrechen && abbrechen()) {
            fehler = ECANCELED;
            return nullptr;
        }
        uhr().schlafeMs(20);
    }
}

long Netzverbindung::empfange(std::uint8_t* puffer, std::size_t max) {
    const std::uint8_t* m = nullptr;
    // nimm refuses messages longer than max, so the copy cannot overrun puffer.
    const long n = nimm(m, max);
    if (n > 0) std::memcpy(puffer, m, std::size_t(n));
    return n;
}

long Netzverbindung::nimm(const std::uint8_t*& nachricht, std::size_t max) {
    // A peer that does not read is cut off at once, whatever it sent.
    if (fehler_ == ENOBUFS) return -ENOBUFS;
    for (;;) {
        const std::size_t da = einEnde_ - einAnfang_;
        if (da >= tcp::KopfBytes) {
            const std::uint8_t* m = ein_.data() + einAnfang_;
            // The length field shares its 16 bits with flags such as the compression bit, so they
            // are masked off first.
            const std::size_t laenge = tcp::lies16(m + 4) & tcp::LaengenMaske;
            // A length of 0 would return 0, read as "nothing there", and einAnfang_ would not move
            // on.
            if (laenge < tcp::KopfBytes || laenge > max) {
                fehler_ = EPROTO;
                return -EPROTO;
            }
            if (da >= laenge) {
                nachricht = m;
                einAnfang_ += laenge;
                return long(laenge);
            }
        }
        // Tested only after the buffer, so messages that arrived before a close are still
        // delivered.
        if (fehler_) return -fehler_;
        // Room for one more piece: move what is left to the front.
        if (einAnfang_ > 0) {
            std::memmove(ein_.data(), ein_.data() + einAnfang_, da);
            einAnfang_ = 0;
            einEnde_ = da;
        }
        const ssize_t n = ::recv(fd_, ein_.data() + einEnde_, ein_.size() - einEnde_, MSG_DONTWAIT);
        if (n > 0) {
            einEnde_ += std::size_t(n);
            continue;
        }
        if (n == 0) {
            fehler_ = ECONNRESET;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            return 0;
        } else {
            fehler_ = errno;
        }
    }
}

long Netzverbindung::schiebe() {
    while (ausAnfang_ < aus_.size()) {
        const ssize_t n = ::send(fd_, aus_.data() + ausAnfang_, aus_.size() - ausAnfang_,
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            ausAnfang_ += std::size_t(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
        fehler_ = n < 0 ? errno : ECONNRESET;
        return -fehler_;
    }
    // Waiting until half is sent keeps the erase cheap: with 100 bytes queued and 60 sent it moves
    // 40, no more than went out since the last one.
    if (ausAnfang_ == aus_.size()) {
        aus_.clear();
        ausAnfang_ = 0;
    } else if (ausAnfang_ >= aus_.size() / 2) {
        // A peer that keeps reading, though never all: what went out is
        // dropped from the front, so the memory the queue holds follows what
        // waits (at most twice that) and does not grow with what went out.
        aus_.erase(aus_.begin(), aus_.begin() + std::ptrdiff_t(ausAnfang_));
        ausAnfang_ = 0;
    }
    return 0;
}

long Netzverbindung::sende(const std::uint8_t* daten, std::size_t n) {
    if (fehler_) return -fehler_;
    // Older bytes go first; the direct send below happens only with an empty queue, or new data
    // would overtake waiting data.
    if (schiebe() < 0) return -fehler_;
    std::size_t weg = 0;
    if (aus_.empty()) {
        const ssize_t r = ::send(fd_, daten, n, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            fehler_ = errno;
            return -fehler_;
        }
        if (r > 0) weg = std::size_t(r);
    }
    // Part of the message may already be on the wire here, so the error stays set and the stream
    // is not continued. With a limit of 100, 40 bytes held and 70 new ones make 110 and fail.
    if (aus_.size() + (n - weg) > maxWartend_) {
        fehler_ = ENOBUFS;
        return -fehler_;
    }
    aus_.insert(aus_.end(), daten + weg, daten + n);
    return long(n);
}

}  // namespace vqx::feedlink
