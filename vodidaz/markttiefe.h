#pragma once
// Market depth in rec_vodidaz's trade and quote records: the depth fields
// (ten levels a side), the host's market-depth title clLevelIITitel that the
// records feed, and VodidazModul::Markttiefentitel, the host's titles under
// their keys (symbol "@" security type "@" market, as the recorded titles).
// The evaluation itself is part of Vodidaz_HauptfensterLogik
// (hauptfensterlogik.h); the host's server makes and drops the titles.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/sammlung.h"
#include "recorder/marktiefe/tiefendaten.h"

namespace vqx::vodidaz {

// A depth field: its side and level 1..10 (0: no depth field).
struct Tiefenfeld {
    bool ask = false;
    std::int16_t ebene = 0;
};
// Volume ids: bid 173..178 (levels 1 to 6) and 222..225 (7 to 10), ask
// 191..196 and 234..237.
Tiefenfeld TiefenVolumenfeld(std::int32_t id);
// Price ids: bid 179..184 and 226..229, ask 197..202 and 238..241.
Tiefenfeld TiefenKursfeld(std::int32_t id);

// The order book and last quotes of one symbol the host watches.
class clLevelIITitel {
  public:
    std::string Symbol;  // the host's symbol text, as it subscribed it
    float LastBezahlt = 0;
    float LastGeld = 0;
    float LastBrief = 0;
    std::int32_t LastBezahltVol = 0;
    std::int32_t LastGeldVol = 0;
    std::int32_t LastBriefVol = 0;
    double LastDate = 0;
    // Raised by every record; the server's timer sends the book and clears it.
    bool HasChanged = false;
    // The host's subscriptions open on the symbol.
    std::int32_t Referenzen = 0;
    // Index 0..19: bid level n at 10 - n (level 1 at 9), ask level n at 9 + n.
    std::array<float, 20> Kurse{};
    std::array<float, 20> Volumen{};

    static constexpr int Index(bool ask, int ebene) { return ask ? 9 + ebene : 10 - ebene; }
    // An index outside 0..19 is ignored.
    void SetKurs(int index, float kurs);
    void SetVolume(int index, float volumen);
    // One side's (0 bid, 1 ask) ten levels, elements 1..10 of the arrays as
    // the title object gives them; only prices and volumes of 0 or more are
    // taken.
    void SetAllData(std::int16_t seite, const std::array<float, 11>& kurse,
                    const std::array<float, 11>& volumen);
    // The book with its derived figures and the last quotes, as the host gets it.
    marktiefe::Tiefendaten GetData() const;

    // The feed request for a host's symbol text "symbol@type@market":
    // "symbolrequest /symbol=<symbol> /mkt=<market> /sec=<type>". Nothing for
    // any other text: exactly three parts, type and market decimal digits,
    // the symbol not empty and without blanks, control characters or "/",
    // since each of them could add parameters of its own to the command.
    static std::optional<std::string> MakeAktivationString(std::string_view Symbol);
};

using Markttiefensammlung = Sammlung<clLevelIITitel>;

namespace VodidazModul {
inline Markttiefensammlung Markttiefentitel;
}

}  // namespace vqx::vodidaz
