/*
 * Sorts feed field ids into order-book slots, keeps one symbol's book and turns a host's symbol
 * text into the command that subscribes it. TiefenVolumenfeld or TiefenKursfeld gives an id's side
 * and level, Index makes these a slot, and SetKurs or SetVolume stores the value there. GetData
 * only reads, so HasChanged stays raised until the caller clears it.
 */
#include "vodidaz/markttiefe.h"

#include <algorithm>

namespace vqx::vodidaz {

namespace {

// The runs of ids of one side and content: levels 1 to 6, then 7 to 10.
Tiefenfeld vodidazTiefenlauf(std::int32_t id, std::int32_t bid16, std::int32_t bid710,
                             std::int32_t ask16, std::int32_t ask710) {
    // Each run is half open and its offset gives the level: volume id 224 in the run from 222 is
    // 224 - 222 + 7, bid level 9.
    if (id >= bid16 && id < bid16 + 6) return {false, static_cast<std::int16_t>(id - bid16 + 1)};
    if (id >= bid710 && id < bid710 + 4) return {false, static_cast<std::int16_t>(id - bid710 + 7)};
    if (id >= ask16 && id < ask16 + 6) return {true, static_cast<std::int16_t>(id - ask16 + 1)};
    if (id >= ask710 && id < ask710 + 4) return {true, static_cast<std::int16_t>(id - ask710 + 7)};
    // Level 0 must be tested before Index is called: Index(false, 0) is 10, the slot of ask level
    // 1.
    return {};
}

}  // namespace

Tiefenfeld TiefenVolumenfeld(std::int32_t id) { return vodidazTiefenlauf(id, 173, 222, 191, 234); }

Tiefenfeld TiefenKursfeld(std::int32_t id) { return vodidazTiefenlauf(id, 179, 226, 197, 238); }

void clLevelIITitel::SetKurs(int index, float kurs) {
    if (index >= 0 && index < 20) Kurse[static_cast<std::size_t>(index)] = kurs;
}

void clLevelIITitel::SetVolume(int index, float volumen) {
    if (index >= 0 && index < 20) Volumen[static_cast<std::size_t>(index)] = volumen;
}

void clLevelIITitel::SetAllData(std::int16_t seite, const std::array<float, 11>& kurse,
                                const std::array<float, 11>& volumen) {
    // Any side other than 1 is stored as bid.
    const bool ask = seite == 1;
    for (int ebene = 1; ebene <= 10; ++ebene) {
        const auto e = static_cast<std::size_t>(ebene);
        // A negative price or a NaN fails this test and the slot keeps its earlier value, while 0
        // overwrites it.
        if (kurse[e] >= 0) SetKurs(Index(ask, ebene), kurse[e]);
        if (volumen[e] >= 0) SetVolume(Index(ask, ebene), volumen[e]);
    }
}

marktiefe::Tiefendaten clLevelIITitel::GetData() const {
    marktiefe::Tiefendaten d = marktiefe::BuchKennzahlen(Kurse, Volumen);
    d.LastDatum = LastDate;
    d.LBezahlt = LastBezahlt;
    d.LBezahltVol = LastBezahltVol;
    d.LGeld = LastGeld;
    d.LGeldVol = LastGeldVol;
    d.LBrief = LastBrief;
    d.LBriefVol = LastBriefVol;
    return d;
}

std::optional<std::string> clLevelIITitel::MakeAktivationString(std::string_view Symbol) {
    const std::size_t a = Symbol.find('@');
    if (a == std::string_view::npos) return std::nullopt;
    const std::size_t b = Symbol.find('@', a + 1);
    if (b == std::string_view::npos || Symbol.find('@', b + 1) != std::string_view::npos)
        return std::nullopt;
    const std::string_view symbol = Symbol.substr(0, a);
    // The parts change places in the command: "ABC@1@5" gives "/symbol=ABC /mkt=5 /sec=1".
    const std::string_view typ = Symbol.substr(a + 1, b - a - 1);
    const std::string_view markt = Symbol.substr(b + 1);
    auto dezimal = [](std::string_view t) {
        // The empty test is needed because all_of is true for an empty range.
        return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const bool symbolGut =
        !symbol.empty() && std::none_of(symbol.begin(), symbol.end(), [](char c) {
            // Without the cast, bytes above 127 would be negative where char is signed, and a
            // symbol with an umlaut would be refused.
            return static_cast<unsigned char>(c) <= ' ' || c == '\x7f' || c == '/';
        });
    if (!symbolGut || !dezimal(typ) || !dezimal(markt)) return std::nullopt;
    std::string text = "symbolrequest /symbol=";
    text.append(symbol).append(" /mkt=").append(markt).append(" /sec=").append(typ);
    return text;
}

}  // namespace vqx::vodidaz
