#pragma once
// DDE over local sockets. Each service is a stream socket in the user's DDE
// folder: "$XDG_RUNTIME_DIR/vqx-dde/" when the runtime folder is the user's own
// and closed to others, else "/tmp/vqx-dde-<uid>/"; the folder is created with
// mode 0700 and refused when it is a link, another user's or open to others.
// The socket's name is the service name in lower case (DDE names ignore case)
// with every byte other than a-z, 0-9, "_" and "-" written as "%XX", then
// ".sock": no service name can reach outside the folder. Both sides check that
// the peer runs as the same user. One connection is one conversation.
//
// Frames in both directions: 1 byte kind, 4 bytes length (little-endian),
// then the payload (at most 64 MiB). Texts are Windows-1252 bytes.
//   client: 1 connect, payload service "\0" topic;
//           2 request, payload item "\0" format name ("CF_TEXT" or a registered name);
//           3 advise start, 4 advise stop, payload as a request
//   server: 0 accepted / the data as payload; 1 refused; 2 busy (try later);
//           3 advise data, payload item "\0" format name "\0" data
// Every client frame but the first is answered with one frame of kind 0, 1
// or 2, in the order the frames came; advise data may come between answers at
// any time once its loop was accepted. Closing the connection ends the
// conversation and its loops, on either side.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quotebridge/ddetransport.h"

namespace vqx::quotebridge {

namespace rahmen {
inline constexpr std::uint8_t Verbinde = 1, Anfrage = 2, AdviseStart = 3, AdviseStopp = 4;
inline constexpr std::uint8_t Angenommen = 0, Abgelehnt = 1, Belegt = 2, Advisedaten = 3;
inline constexpr std::uint32_t GroessterRahmen = 64u << 20;
inline constexpr std::size_t Kopflaenge = 5;
}  // namespace rahmen

// Appends one frame: kind, length, then the parts joined by "\0".
void haengeRahmenAn(std::string& ziel, std::uint8_t art, std::initializer_list<std::string_view> teile);
void haengeRahmenAn(std::string& ziel, std::uint8_t art, std::string_view a, std::string_view b,
                    std::span<const std::uint8_t> daten);

// Cuts a byte stream into frames as they arrive, in any pieces. Of each
// frame's payload it keeps the first `behalte` bytes (the rest is passed
// over unstored), so a peer's long frame costs no more memory than that.
class Rahmenleser {
public:
    // art, the kept payload, the payload's full length; false stops reading.
    using Ziel = std::function<bool(std::uint8_t, std::span<const std::uint8_t>, std::uint32_t)>;

    explicit Rahmenleser(std::size_t behalte = rahmen::GroessterRahmen) : behalte_(behalte) {}
    // False when the stream is broken (a frame longer than GroessterRahmen)
    // or the target stopped; the reader then takes nothing more.
    bool nimm(std::span<const std::uint8_t> bytes, const Ziel& ziel);
    bool kaputt() const { return kaputt_; }
    // A frame is begun and not yet complete.
    bool mittenImRahmen() const { return kopfGelesen_ > 0; }

private:
    std::size_t behalte_;
    std::uint8_t kopf_[rahmen::Kopflaenge] = {};
    std::size_t kopfGelesen_ = 0;
    std::uint32_t laenge_ = 0, rest_ = 0;
    std::vector<std::uint8_t> nutzlast_;
    bool kaputt_ = false;
};

// Splits "a\0b" and "a\0b\0rest"; false without the separators.
bool teileNutzlast(std::span<const std::uint8_t> v, std::string_view& a, std::string_view& b);
bool teileNutzlast(std::span<const std::uint8_t> v, std::string_view& a, std::string_view& b,
                   std::span<const std::uint8_t>& rest);

// The DDE folder, created when missing; nothing when no safe one exists.
std::optional<std::string> ddeOrdner();

// The socket's path for a service: nothing for an empty name or one too long
// for a socket address.
std::optional<std::string> ddeSocketpfad(std::string_view dienst);

// True when the socket's peer runs as this user.
bool gleicherBenutzer(int fd);

class DDESocketTransport : public DDETransport {
public:
    ~DDESocketTransport() override;
    bool initialisiere() override;
    void beende() override;
    bool verbinde(std::string_view dienst, std::string_view thema) override;
    void trenne() override;
    std::uint32_t registriereFormat(std::string_view name) override;
    bool fordereAn(std::string_view item, std::uint32_t format, int zeitlimitMs,
                   std::vector<std::uint8_t>& daten) override;

    // How long connecting may take.
    static constexpr int Verbindungszeitlimit = 3000;

private:
    int fd_ = -1;
};

// The name of a format number of registriereFormat (CF_TEXT included);
// false for a number never given.
bool formatname(std::uint32_t format, std::string& name);
// The number of a format name registered before (CF_TEXT included, any
// case); 0 for a name nobody registered. Registers nothing: names a peer
// sends are looked up, never kept.
std::uint32_t formatnummer(std::string_view name);
// The longest format name registriereFormat takes.
inline constexpr std::size_t LaengsterFormatname = 255;

// Serves one service on its socket, many conversations at once, in the
// thread that calls bediene() or einmal().
class DDESocketServer {
public:
    DDESocketServer();
    ~DDESocketServer();
    DDESocketServer(const DDESocketServer&) = delete;
    DDESocketServer& operator=(const DDESocketServer&) = delete;

    // Binds the service's socket (a stale one left by a dead server is
    // replaced); false with a German reason when it cannot.
    bool oeffne(std::string_view dienst, std::string& fehler);
    // Stops serving: the socket goes and every conversation is closed (its
    // clients see the server end them).
    void schliesse();
    bool offen() const;
    // Serves until `halt` is set (checked at least every `pruefMs`).
    void bediene(DDEDienst& dienst, const std::atomic<bool>& halt, int pruefMs = 200);
    // One turn: waits up to `wartenMs` for the sockets, then takes new
    // clients, reads their frames, answers and sends what changed in the
    // advise loops.
    void einmal(DDEDienst& dienst, int wartenMs);
    const std::string& pfad() const { return pfad_; }
    std::size_t gespraeche() const;

    // Every advise frame sent, for a simulator's record: item, format, data.
    std::function<void(std::string_view, std::string_view, std::span<const std::uint8_t>)> gesendet;

    // A client must send its first frame within this time.
    static constexpr int Ruhezeitlimit = 5000;
    static constexpr std::size_t HoechsteGespraeche = 64;
    static constexpr std::size_t HoechsteSchleifen = 256;         // advise loops per conversation
    // Bytes waiting for a client beyond which it is not read from and gets no
    // advise data until it has taken them.
    static constexpr std::size_t HoechsterAusgang = 4u << 20;
    static constexpr std::size_t HoechsterClientrahmen = 64u << 10;

private:
    struct Gespraech;
    void nimmAn();
    bool lies(Gespraech& g, DDEDienst& dienst);
    bool bearbeite(Gespraech& g, DDEDienst& dienst, std::uint8_t art, std::span<const std::uint8_t> nutzlast,
                   std::uint32_t laenge);
    void pruefeSchleifen(Gespraech& g, DDEDienst& dienst);
    bool schreibe(Gespraech& g);
    void antworte(Gespraech& g, DDEDienst& dienst, std::string rahmen);
    int fd_ = -1;
    std::string pfad_;
    std::vector<std::unique_ptr<Gespraech>> gespraeche_;
};

}  // namespace vqx::quotebridge
