#include "bis/handelsvolumen.h"

#include <cmath>
#include <limits>

namespace vqx::bis {

namespace {

// A record at the last trade's price is a new trade when the day's total
// grew; one that leaves the total as it was sends the last trade once more
// (as after a subscription). The totals are floats, which past 2^24 step by
// 2, 4, ...: a trade smaller than such a step may leave the total unchanged,
// so there only a record that repeats the last trade's size is taken for the
// last trade again.
bool neuerHandel(const LetzterHandel& vorher, float umsatz, float gesamt) {
    const float g = vorher.gesamt;
    if (gesamt > g) return true;
    const float schritt = std::nextafter(g, std::numeric_limits<float>::infinity()) - g;
    return umsatz <= schritt && umsatz != vorher.volumen;
}

}  // namespace

float Handelsvolumen(const LetzterHandel& vorher, float kurs, float umsatz, float gesamt) {
    if (!(gesamt > 0)) return umsatz >= 0 ? umsatz : 0;  // no day's total: the trade's own size
    // The first trade of a day carries the day's volume so far.
    if (vorher.neuerTag) return gesamt;
    const float g = vorher.gesamt;
    if (g == 0) return umsatz >= 0 ? umsatz : 0;
    if (umsatz > 0 && kurs != vorher.kurs) return umsatz;
    if (gesamt >= g) {
        // Its own size, never the growth: the float totals past 2^24 miss it.
        if (umsatz <= 0) return gesamt - g;
        return neuerHandel(vorher, umsatz, gesamt) ? umsatz : 0;
    }
    return umsatz > 0 ? umsatz : 0;
}

}  // namespace vqx::bis
