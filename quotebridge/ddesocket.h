#pragma once
// DDE over local sockets. Each service is a stream socket in the user's DDE
// folder: "$XDG_RUNTIME_DIR/vqx-dde/" when the runtime folder is the user's own
// and closed to others, else "/tmp/vqx-dde-<uid>/"; the folder is created with
// mode 0700 and refused when it is a link, another user's or open to others.
// The socket's name is the service name in lower case (DDE names ignore case)
// with every byte other than a-z, 0-9, "_" and "-" written as "%XX", then
// ".sock": no service name can reach outside the folder. Both sides check that
// the peer runs as the same user.
//
// Frames in both directions: 1 byte kind, 4 bytes length (little-endian),
// then the payload (at most 64 MiB).
//   client: 1 connect, payload service "\0" topic;
//           2 request, payload item "\0" format name ("CF_TEXT" or a registered name)
//   server: 0 accepted / the data as payload; 1 refused
#include <atomic>
#include <optional>
#include <string>

#include "quotebridge/ddetransport.h"

namespace vqx::quotebridge {

// The DDE folder, created when missing; nothing when no safe one exists.
std::optional<std::string> ddeOrdner();

// The socket's path for a service: nothing for an empty name or one too long
// for a socket address.
std::optional<std::string> ddeSocketpfad(std::string_view dienst);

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

// Serves one service on its socket, one conversation after another.
class DDESocketServer {
public:
    DDESocketServer() = default;
    ~DDESocketServer();
    DDESocketServer(const DDESocketServer&) = delete;
    DDESocketServer& operator=(const DDESocketServer&) = delete;

    // Binds the service's socket (a stale one left by a dead server is
    // replaced); false with a German reason when it cannot.
    bool oeffne(std::string_view dienst, std::string& fehler);
    // Serves until `halt` is set (checked at least every `pruefMs`).
    void bediene(DDEDienst& dienst, const std::atomic<bool>& halt, int pruefMs = 200);
    const std::string& pfad() const { return pfad_; }

    // How long a connected client may stay silent before it is dropped.
    static constexpr int Ruhezeitlimit = 5000;

private:
    void fuehreGespraech(int fd, DDEDienst& dienst);
    int fd_ = -1;
    std::string pfad_;
};

}  // namespace vqx::quotebridge
