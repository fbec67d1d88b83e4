/*
 * Condenses the 20 prices and volumes of one order book into its figures, in one call that keeps
 * no state. Separate passes collect the running volume sums, the largest single volumes, the price
 * range and the smallest price step. The two input arrays are then copied in, and fields not
 * derived here keep their zero defaults.
 */
#include "recorder/marktiefe/tiefendaten.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vqx::marktiefe {

namespace {
// A volume as the host's Long: halves to even, clamped.
std::int32_t tiefendatenAlsLong(float x) {
    // Both tests are negated so that NaN, for which every comparison is false, ends as the minimum
    // instead of reaching the cast.
    if (!(x > -2147483648.0f)) return std::numeric_limits<std::int32_t>::min();
    if (!(x < 2147483647.0f)) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::nearbyint(x));
}
}  // namespace

Tiefendaten BuchKennzahlen(const std::array<float, 20>& kurse, const std::array<float, 20>& volumen) {
    Tiefendaten d;
    // The largest volume summed from the middle outwards, on either side.
    float maxKumVol = 0;
    float summe = 0;
    for (int i = 9; i >= 0; --i) {
        summe += volumen[static_cast<std::size_t>(i)];
        maxKumVol = std::max(maxKumVol, summe);
    }
    // Starting again from zero keeps the sides apart: bids 5 and 3 and asks 4 and 2 give 8, not
    // 14.
    summe = 0;
    for (int i = 10; i <= 19; ++i) {
        summe += volumen[static_cast<std::size_t>(i)];
        maxKumVol = std::max(maxKumVol, summe);
    }
    float maxVolBid = 0, maxVolAsk = 0;
    for (int i = 0; i < 20; ++i) {
        const float v = volumen[static_cast<std::size_t>(i)];
        if (v > static_cast<float>(d.MaxVol)) d.MaxVol = tiefendatenAlsLong(v);
        if (i < 10)
            maxVolBid = std::max(maxVolBid, v);
        else
            maxVolAsk = std::max(maxVolAsk, v);
    }
    float maxKurs = -1E+33f, minKurs = 1E+33f;
    if (kurse[0] > 0) maxKurs = minKurs = kurse[0];
    for (int i = 1; i < 20; ++i) {
        const float k = kurse[static_cast<std::size_t>(i)];
        if (k <= 0) continue;
        if (k > maxKurs) maxKurs = k;
        if (k < minKurs) minKurs = k;
    }
    float minDiff = 1E+33f;
    for (int i = 1; i < 20; ++i) {
        const float a = kurse[static_cast<std::size_t>(i - 1)];
        const float b = kurse[static_cast<std::size_t>(i)];
        // No step is measured across an empty level; prices 100, 100.5 and 100.75 in a row give
        // 0.25.
        if (a == 0 || b == 0) continue;
        const float diff = b - a;
        if (diff > 0 && diff < minDiff) minDiff = diff;
    }
    // Without a rising pair the start value is still there, and 0 is reported.
    d.MinDiff = minDiff > 1E+32f ? 0.0f : minDiff;
    d.MaxKurs = maxKurs;
    d.MinKurs = minKurs;
    d.MaxVolBid = maxVolBid;
    d.MaxVolAsk = maxVolAsk;
    d.MaxKumVol = maxKumVol;
    std::copy(kurse.begin(), kurse.end(), d.L2Kurse.begin());
    std::copy(volumen.begin(), volumen.end(), d.L2Vol.begin());
    return d;
}

}  // namespace vqx::marktiefe
