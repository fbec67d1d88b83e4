#pragma once
// One TCP connection of the session, framed by the message header: what the
// vendor's transport library did for the original. A receive hands over one
// whole message or nothing (partial reads are kept, messages that arrived
// together come out one by one, in order); a send queues what the socket does
// not take at once, up to a limit: a peer that does not read for that long
// breaks the connection (ENOBUFS), it never grows the queue without end.
// Non-blocking throughout; the simulated server uses the same framing on its
// side.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vqx::feedlink {

class Netzverbindung {
  public:
    // The bytes a send queue holds in memory at most by default (what waits,
    // and what went out and is not dropped yet, never more than what waits):
    // far more than a healthy peer leaves unread (the longest burst, a start
    // with every title subscribed, is a few MB), far less than a flood makes.
    static constexpr std::size_t MaxWartend = 8u << 20;

    // Takes a connected socket and makes it non-blocking.
    explicit Netzverbindung(int fd, std::size_t maxWartend = MaxWartend);
    ~Netzverbindung();
    Netzverbindung(const Netzverbindung&) = delete;
    Netzverbindung& operator=(const Netzverbindung&) = delete;

    // Connects to an IPv4 address text and port, waiting at most wartezeitMs
    // on the library's clock; abbrechen, asked between the waits, ends the
    // wait early (ECANCELED). nullptr with the error number in fehler.
    static std::unique_ptr<Netzverbindung> oeffne(const char* adresse, std::uint16_t port,
                                                  int wartezeitMs, int& fehler,
                                                  std::size_t maxWartend = MaxWartend,
                                                  const std::function<bool()>& abbrechen = {});

    // One whole message into puffer (room for max bytes): its length; 0 when
    // no whole message is there; negative (minus an error number) when the
    // connection failed or the peer closed it, or when a header announces a
    // message shorter than its header or longer than max (-EPROTO), after
    // which the stream cannot be read on. After an overflow of the send
    // queue nothing more is handed out (-ENOBUFS), also not what was read.
    long empfange(std::uint8_t* puffer, std::size_t max);
    // The same without a copy: m points at the message inside the
    // connection's buffer, valid until the next call on the connection.
    long nimm(const std::uint8_t*& m, std::size_t max);

    // Hands n bytes to the socket; what it does not take now waits and goes
    // out with later calls. n, or negative when the connection failed or
    // the bytes waiting would pass the limit (-ENOBUFS; nothing is queued).
    long sende(const std::uint8_t* daten, std::size_t n);
    // Sends what waits; negative when the connection failed.
    long schiebe();
    std::size_t wartend() const { return aus_.size() - ausAnfang_; }

    int fd() const { return fd_; }

  private:
    int fd_;
    std::size_t maxWartend_;
    int fehler_ = 0;  // sticky once the connection failed
    std::vector<std::uint8_t> ein_;
    std::size_t einAnfang_ = 0, einEnde_ = 0;
    std::vector<std::uint8_t> aus_;
    std::size_t ausAnfang_ = 0;
};

}  // namespace vqx::feedlink
