#pragma once
// The default DDE client: quotebridge's DDE sockets (quotebridge/ddesocket.h),
// one connection per conversation, driven by the event loop. Connecting waits
// at most 3 s; the server must run as this user. The protocol answers frames
// in order without naming them, so a connection carries one frame at a time:
// the next waits until the answer before it came (also the late answer of a
// transaction that timed out), and a server that leaves an answer out for
// NachzueglerfristMs is out of step and the conversation ends, as at a break
// of the protocol. Asynchronous requests go over side connections of the
// conversation (at most HoechsteKanaele, one request at a time each, opened
// when needed, one kept while none waits); a request given up while its
// answer is out closes its side connection, so no answer is ever taken for
// another request's. A frame that breaks the protocol ends the
// conversation as if the server had ended it; of a frame's data the first
// 64 KiB are kept, and a server that does not read more than 1 MiB of
// requests loses the conversation. Advise data counts only for a loop this
// side started (accepted, not yet stopped) in a format registered here: any
// other is passed over, and a format name a server sends is looked up,
// never registered.
#include <map>
#include <memory>

#include "dde/link/basis.h"

namespace vqx::dde {

class SocketDDE final : public DDEBasis {
public:
    SocketDDE();
    ~SocketDDE() override;
    std::uint32_t initialisiere(std::uint32_t& instanz, DDERueckruf rueckruf) override;
    bool beende(std::uint32_t instanz) override;
    HCONV verbinde(std::uint32_t instanz, std::string_view dienst, std::string_view thema) override;
    bool trenne(HCONV hconv) override;
    bool transaktion(HCONV hconv, std::string_view item, std::uint32_t format, std::uint32_t typ, int zeitlimitMs,
                     std::vector<std::uint8_t>* daten) override;
    std::uint32_t frageAsynchron(HCONV hconv, std::string_view item, std::uint32_t format,
                                 DDEAbschluss fertig) override;
    bool gibAuf(HCONV hconv, std::uint32_t transaktion) override;

    static constexpr int Verbindungszeitlimit = 3000;
    static constexpr int NachzueglerfristMs = 30000;
    static constexpr std::size_t HoechsteKanaele = 4;
    // Asynchronous requests of a conversation that wait for a side connection.
    static constexpr std::size_t HoechsteWartendeAnfragen = 1000;
    static constexpr std::size_t BehalteneDaten = 64u << 10;
    static constexpr std::size_t HoechsterAusgang = 1u << 20;

    struct Gespraech;
    struct Kanal;

private:
    void liesVon(HCONV id);
    void endeVomServer(HCONV id);
    // Hands the waiting asynchronous requests to free side connections.
    void verteile(HCONV id);
    void liesKanal(HCONV id, const std::shared_ptr<Kanal>& k);
    // Writes what waits for the side connection once it is connected; false
    // when it went (its peer is another user).
    bool schreibe(HCONV id, const std::shared_ptr<Kanal>& k);
    // The side connection goes; its request, unless given up, ends with `fehler`.
    void schliesseKanal(HCONV id, std::shared_ptr<Kanal> k, std::uint32_t fehler);  // by value: it may be the list's
    std::map<HCONV, std::shared_ptr<Gespraech>> gespraeche_;  // held by waiting calls too
    HCONV naechste_ = 1;
};

}  // namespace vqx::dde
