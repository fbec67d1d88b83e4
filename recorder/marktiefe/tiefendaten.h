#pragma once
// What the host gets of one order book (the 16 values of eLevel2DataStruct)
// and the figures derived from the book's 20 prices and volumes, the same in
// every edition that serves market depth. No Qt: the editions' books use it.
#include <array>
#include <cstdint>

namespace vqx::marktiefe {

// The 16 values in their order; the books' Singles widened to double (exact).
struct Tiefendaten {
    double LastDatum = 0;
    std::array<double, 20> L2Kurse{};
    std::array<double, 20> L2Vol{};
    std::int32_t MaxVol = 0;
    double MinDiff = 0;
    double LBezahlt = 0;
    std::int32_t LBezahltVol = 0;
    double LGeld = 0;
    std::int32_t LGeldVol = 0;
    double LBrief = 0;
    std::int32_t LBriefVol = 0;
    double MaxKurs = 0;
    double MinKurs = 0;
    double MaxVolBid = 0;
    double MaxVolAsk = 0;
    double MaxKumVol = 0;
    bool operator==(const Tiefendaten&) const = default;
};

// The book (index 0..19: bid level 1 at 9 outward to 0, ask level 1 at 10
// outward to 19) and its derived figures: L2Kurse, L2Vol, MaxVol, MinDiff,
// MaxKurs, MinKurs (±1E+33 for a book without a price), MaxVolBid, MaxVolAsk,
// MaxKumVol, worked out in Singles as the host has always had them. The last
// quotes and the date are the caller's.
Tiefendaten BuchKennzahlen(const std::array<float, 20>& kurse, const std::array<float, 20>& volumen);

}  // namespace vqx::marktiefe
