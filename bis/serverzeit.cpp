/*
 * Builds a date-and-time stamp from a record's HHMMSS clock time. A valid time also refreshes the
 * caller's clock difference; an invalid one is overwritten in place, by the previous time or else
 * by local time less that difference. The day is settled last, from the gap to the local time of
 * day.
 */
#include "bis/serverzeit.h"

#include <cmath>

#include "platform/oledate.h"
#include "platform/uhr.h"

namespace vqx::bis {
namespace {

constexpr long Tag = 86400;

long sekundenVon(long hhmmss) {
    return hhmmss / 10000 * 3600 + (hhmmss / 100) % 100 * 60 + hhmmss % 100;
}

long hhmmssVon(long s) { return s / 3600 * 10000 + s % 3600 / 60 * 100 + s % 60; }

}  // namespace

bool GueltigeUhrzeit(float uhrzeit) {
    if (!std::isfinite(uhrzeit) || uhrzeit < 0 || uhrzeit > 235959.5f) return false;
    // Rounding comes before the digit checks, so 93059.6 becomes 93060 and fails on its seconds.
    const long t = std::lrint(uhrzeit);
    return t <= 235959 && t % 100 < 60 && (t / 100) % 100 < 60;
}

double Serverzeitstempel(float& uhrzeit, double& zeitDifferenz, double vorige) {
    const double jetzt = oleAusSystemzeit(uhr().jetzt());
    const double heute = std::floor(jetzt);
    const double timer = (jetzt - heute) * Tag;

    if (GueltigeUhrzeit(uhrzeit)) {
        const double d =
            std::nearbyint(timer - static_cast<double>(sekundenVon(std::lrint(uhrzeit))));
        if (d != zeitDifferenz) zeitDifferenz = d;
    } else if (vorige > 0 && GueltigeUhrzeit(static_cast<float>(vorige))) {
        uhrzeit = static_cast<float>(vorige);
    } else {
        // The estimate stays within the day.
        long s = std::lrint(timer - zeitDifferenz) % Tag;
        if (s < 0) s += Tag;
        uhrzeit = static_cast<float>(hhmmssVon(s));
    }

    // At local 00:00:02 a server time of 235959 gives 86399 - 2, over 43200, so the stamp falls on
    // yesterday.
    const long s = sekundenVon(std::lrint(uhrzeit));
    double tag = heute;
    if (s - timer > Tag / 2)
        tag -= 1;  // the server has not yet passed midnight
    else if (timer - s > Tag / 2)
        tag += 1;  // the server is past midnight already
    return tag + oleZeit(static_cast<int>(s / 3600), static_cast<int>(s % 3600 / 60),
                         static_cast<int>(s % 60));
}

}  // namespace vqx::bis
