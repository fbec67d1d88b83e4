#pragma once
// The default DDE client: quotebridge's DDE sockets (quotebridge/ddesocket.h),
// one connection per conversation, driven by the event loop. Connecting waits
// at most 3 s; the server must run as this user. Answers are matched to the
// transactions in the order they were sent, so a transaction that timed out
// never takes a later one's answer. A frame that breaks the protocol ends the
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

    static constexpr int Verbindungszeitlimit = 3000;
    static constexpr std::size_t BehalteneDaten = 64u << 10;
    static constexpr std::size_t HoechsterAusgang = 1u << 20;

    struct Gespraech;

private:
    void liesVon(HCONV id);
    void endeVomServer(HCONV id);
    std::map<HCONV, std::shared_ptr<Gespraech>> gespraeche_;  // held by waiting calls too
    HCONV naechste_ = 1;
};

}  // namespace vqx::dde
