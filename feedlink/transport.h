#pragma once
// The live channels behind the session's transport switch. The session
// decides when to connect, send and receive; a channel only moves blocks.
// The session owns one channel of each kind; erzeugeLokalverbindung and
// erzeugeFernverbindung (kanaele.cpp) build the ones a process starts
// with, tests put their own in place with setzeLokalverbindung/-Fernverbindung.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vqx::feedlink {

// The largest block a channel delivers or takes: a TCP data message carries
// at most 4087 bytes, a local call 400.
inline constexpr std::size_t MaxBlock = 4096;

// What every live channel offers the transport switch.
class Transport {
  public:
    virtual ~Transport() = default;

    // One block to the server. 1 when it went out, 0 when not; negative when
    // the channel broke (the session then counts as not connected).
    virtual int sende(const std::uint8_t* block, std::size_t laenge) = 0;

    // At most one block into ziel (room for kapazitaet <= MaxBlock bytes;
    // a longer one is the channel's to drop). Its length, 0 when none is
    // pending; negative when the channel broke.
    virtual long empfange(std::uint8_t* ziel, std::size_t kapazitaet) = 0;
};

// The channel to the feed server or data program on this machine.
class Lokalverbindung : public Transport {
  public:
    // Presence probes of the two local programs (the original's named
    // mutex and "SAT" window).
    virtual bool feedServerVorhanden() = 0;
    virtual bool datenprogrammVorhanden() = 0;

    // Opens the channel to the data program (datenprogramm) or to the feed
    // server; false when it cannot be had. The session then drains and
    // sends the start block.
    virtual bool verbinde(bool datenprogramm) = 0;
    // Releases what verbinde opened; harmless when nothing is open.
    virtual void trenne() = 0;
};

// The TCP session with a remote feed server. sende/empfange are its
// TcpSend/TcpReceive: empfange keeps the session alive and logs in again
// by itself, so it never reports a broken channel to the session.
class Fernverbindung : public Transport {
  public:
    // Logs in (blocking); false with the reason in letzterFehler().
    virtual bool anmelden(const char* benutzer, const char* passwort, const char* adresse,
                          std::int32_t port) = 0;
    // Closes the connection and forgets the kept credentials; always
    // succeeds. The session calls it at SApiShutDown and when SApiInitialize
    // fails after the login (a login that fails forgets them itself); a
    // close for an idle time-out inside empfange keeps them for the re-login.
    virtual void schliesse() = 0;
    // The text SApiGetLastError returns.
    virtual const char* letzterFehler() const = 0;
};

// The channels a process starts with.
std::unique_ptr<Lokalverbindung> erzeugeLokalverbindung();
std::unique_ptr<Fernverbindung> erzeugeFernverbindung();

// Replace a channel (nullptr: the one a process starts with). A channel in
// use is released without a stop block.
void setzeLokalverbindung(std::unique_ptr<Lokalverbindung> v);
void setzeFernverbindung(std::unique_ptr<Fernverbindung> v);

}  // namespace vqx::feedlink
