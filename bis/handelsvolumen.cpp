#include "bis/handelsvolumen.h"

#include <cmath>
#include <limits>

namespace vqx::bis {

namespace {

enum class Art { Neu, Wiederholt, Unentschieden };

// A record at the last trade's price is a new trade when the day's total
// grew; one that leaves the total as it was sends the last trade once more
// (as after a subscription). The totals are floats, which past 2^24 step by
// 2, 4, ...: a trade no larger than such a step may leave the total
// unchanged. There a size other than the last trade's is a new trade (a
// repeat carries the last one's size); the last one's size again is either.
Art handelsart(const LetzterHandel& vorher, float umsatz, float gesamt) {
    const float g = vorher.gesamt;
    if (gesamt > g) return Art::Neu;
    const float schritt = std::nextafter(g, std::numeric_limits<float>::infinity()) - g;
    if (umsatz > schritt) return Art::Wiederholt;
    return umsatz != vorher.volumen ? Art::Neu : Art::Unentschieden;
}

}  // namespace

float Handelsvolumen(const LetzterHandel& vorher, float kurs, float umsatz, float gesamt,
                     bool* unentschieden) {
    if (unentschieden) *unentschieden = false;
    if (!(gesamt > 0)) return umsatz >= 0 ? umsatz : 0;  // no day's total: the trade's own size
    // The first trade of a day carries the day's volume so far.
    if (vorher.neuerTag) return gesamt;
    const float g = vorher.gesamt;
    if (g == 0) return umsatz >= 0 ? umsatz : 0;
    if (umsatz > 0 && kurs != vorher.kurs) return umsatz;
    if (gesamt >= g) {
        // Its own size, never the growth: the float totals past 2^24 miss it.
        if (umsatz <= 0) return gesamt - g;
        switch (handelsart(vorher, umsatz, gesamt)) {
            case Art::Neu:
                return umsatz;
            case Art::Wiederholt:
                return 0;
            case Art::Unentschieden:
                if (unentschieden) *unentschieden = true;
                return umsatz;
        }
    }
    return umsatz > 0 ? umsatz : 0;
}

}  // namespace vqx::bis
