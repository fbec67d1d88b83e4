#pragma once
// The b.i.s transport: numbered slots on which whole messages are sent and
// received. The vendor's component is replaced by this interface; the default
// behind it is the simulated server (sim/simbistransport.h). A failing call
// of the component (a COM failure) is a Laufzeitfehler thrown to the caller.
#include <cstdint>

namespace vqx::bis {

class BisTransport {
  public:
    virtual ~BisTransport() = default;

    // 0 or greater: open. -1 invalid slot, -2 too many users, -3 already
    // connected, below -3 no connection.
    virtual std::int32_t Oeffnen(std::int32_t slot, std::int32_t zusatz) = 0;
    virtual std::int32_t Schliessen(std::int32_t slot) = 0;
    // Sends one whole message (header included). Greater than 0: sent.
    virtual std::int32_t Senden(std::int32_t slot, const std::uint8_t* daten,
                                std::int32_t laenge) = 0;
    // Copies the next waiting message of the slot to `puffer` from byte 0 and
    // returns its length (at most `hoechstens`); 0 or less when nothing waits.
    // Never waits.
    virtual std::int32_t Empfangen(std::int32_t slot, std::uint8_t* puffer,
                                   std::int32_t hoechstens) = 0;
};

}  // namespace vqx::bis
