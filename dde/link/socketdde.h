#pragma once
// The default DDE client: quotebridge's DDE sockets (quotebridge/ddesocket.h),
// driven by the event loop. Connecting waits at most 3 s; the server must
// run as this user. The protocol answers frames in order without naming
// them, so a connection carries one frame at a time: the next waits until
// the answer before it came. A transaction given up while its answer is out
// leaves its connection out of step: the conversation's next frame goes over
// a new connection, and the old one only carries the advise loops started
// on it until the last is stopped (at most HoechsteAbgeloeste such, beyond
// that the conversation ends). So an item its server never answers costs
// that transaction, never the conversation.
// Asynchronous requests go over side connections of the conversation, one
// request at a time each and one on its way per item, whose answer every
// request of the item that came meanwhile takes too. A request of another
// item waits unsent while HoechsteKanaele are out (told once); one idle
// side connection is kept. A request
// given up while its answer is out closes its side connection, so no answer
// is ever taken for another request's. An advise start asked beforehand
// (pruefeAdviseAsynchron) goes as such a request, and its side connection
// goes once it is answered, with the loop the server may have taken. A
// frame that breaks the protocol ends the conversation as if the server had
// ended it; of a frame's data the
// first 64 KiB are kept, and a server that does not read more than 1 MiB of
// requests loses the conversation. Advise data counts only for a loop this
// side started (accepted, not yet stopped) on that connection in a format
// registered here: any other is passed over, and a format name a server
// sends is looked up, never registered.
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
    // On a side connection as a request, which goes once answered (a loop
    // the server took goes with it).
    std::uint32_t pruefeAdviseAsynchron(HCONV hconv, std::string_view item, std::uint32_t format,
                                        DDEAbschluss fertig) override;
    bool gibAuf(HCONV hconv, std::uint32_t transaktion) override;
    bool wartetAufVersand(HCONV hconv, std::uint32_t transaktion) override;

    static constexpr int Verbindungszeitlimit = 3000;
    // Connections out of step that still carry loops, per conversation.
    static constexpr std::size_t HoechsteAbgeloeste = 8;
    // Asynchronous requests on their way per conversation (each item has at
    // most one of them).
    static constexpr std::size_t HoechsteKanaele = 64;
    std::size_t hoechsteKanaele = HoechsteKanaele;  // tests take fewer
    // Asynchronous requests of a conversation that wait for a side connection.
    static constexpr std::size_t HoechsteWartendeAnfragen = 1000;
    static constexpr std::size_t BehalteneDaten = 64u << 10;
    static constexpr std::size_t HoechsterAusgang = 1u << 20;

    struct Gespraech;
    struct Leitung;
    struct Kanal;

private:
    // A connection for the conversation's own frames, connecting: its first
    // frame is the connect, whose refusal ends the conversation.
    std::shared_ptr<Leitung> neueLeitung(HCONV id, Gespraech& g);
    // Writes what waits for the connection once it is connected; false when
    // the conversation ended (its peer is another user).
    bool schreibe(HCONV id, const std::shared_ptr<Leitung>& l);
    void liesVon(HCONV id, const std::shared_ptr<Leitung>& l);
    void endeVomServer(HCONV id);
    // Queues an asynchronous request (frame kind `art`) for a side connection.
    std::uint32_t reiheAsynchronEin(HCONV hconv, std::string_view item, std::uint32_t format, DDEAbschluss fertig,
                                    std::uint8_t art);
    // Hands the waiting asynchronous requests to free side connections.
    void verteile(HCONV id);
    void liesKanal(HCONV id, const std::shared_ptr<Kanal>& k);
    // Writes what waits for the side connection once it is connected; false
    // when it went (its peer is another user).
    bool schreibeKanal(HCONV id, const std::shared_ptr<Kanal>& k);
    // The side connection goes; its request, unless given up, ends with `fehler`.
    void schliesseKanal(HCONV id, std::shared_ptr<Kanal> k, std::uint32_t fehler);  // by value: it may be the list's
    std::map<HCONV, std::shared_ptr<Gespraech>> gespraeche_;  // held by waiting calls too
    HCONV naechste_ = 1;
};

}  // namespace vqx::dde
