#include "platform/zeitpunkt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "platform/oledate.h"

namespace vqx {
namespace {

// The local wall time of an OLE date as if it were UTC, in milliseconds.
std::int64_t wandMs(double ole) {
    if (!oleGueltig(ole)) ole = 0;  // no date: as the other conversions take it
    const Datumsteile t = teileAusOle(ole);
    const double ganz = oleAusTeilen(t);
    const std::int64_t rest = std::llround((std::fabs(ole) - std::fabs(ganz)) * 86400000.0);
    std::tm u = tmAusTeilen(t);
    return static_cast<std::int64_t>(timegm(&u)) * 1000 + rest;
}

// Straight from the C library: the system clock's nanoseconds do not reach
// past 2262, an OLE date reaches 9999.
std::int64_t abweichungSekunden(std::int64_t unixSekunden) {
    const auto t = static_cast<std::time_t>(unixSekunden);
    std::tm lokal{};
    if (localtime_r(&t, &lokal) == nullptr) return 0;
    return lokal.tm_gmtoff;
}

// Whole seconds of `ms`, rounded down (also before 1970).
std::int64_t sekundenAbgerundet(std::int64_t ms) { return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000); }

struct Lesarten {
    std::int64_t ms[2] = {0, 0};
    int anzahl = 0;
};

// The instants whose local wall time is `wand`: the offsets a day before and
// after are the only ones that can apply.
Lesarten lesarten(std::int64_t wand) {
    Lesarten l;
    const std::int64_t sek = sekundenAbgerundet(wand);
    const std::int64_t vorher = abweichungSekunden(sek - 86400);
    const std::int64_t nachher = abweichungSekunden(sek + 86400);
    for (const std::int64_t o : {vorher, nachher}) {
        const std::int64_t kandidat = wand - o * 1000;
        if (abweichungSekunden(sekundenAbgerundet(kandidat)) != o) continue;
        if (l.anzahl == 1 && l.ms[0] == kandidat) continue;
        l.ms[l.anzahl++] = kandidat;
    }
    if (l.anzahl == 2 && l.ms[0] > l.ms[1]) std::swap(l.ms[0], l.ms[1]);
    // The hour skipped: read with the offset before the change.
    if (l.anzahl == 0) l.ms[l.anzahl++] = wand - vorher * 1000;
    return l;
}

}  // namespace

std::int64_t unixMsAusOle(double ole, Faltung f) {
    const Lesarten l = lesarten(wandMs(ole));
    return f == Faltung::Spaeter ? l.ms[l.anzahl - 1] : l.ms[0];
}

std::int64_t unixMsAusOleNahe(double ole, std::int64_t naheMs) {
    const Lesarten l = lesarten(wandMs(ole));
    if (l.anzahl == 1) return l.ms[0];
    return std::llabs(l.ms[0] - naheMs) <= std::llabs(l.ms[1] - naheMs) ? l.ms[0] : l.ms[1];
}

double oleAusUnixMs(std::int64_t ms) {
    const std::int64_t sek = sekundenAbgerundet(ms);
    const double basis = oleAusUnix(sek);
    const double anteil = static_cast<double>(ms - sek * 1000) / 86400000.0;
    return basis < 0 ? basis - anteil : basis + anteil;  // before 1899-12-30 the time counts down
}

std::int64_t wiederholteSekunden(double ole) {
    const Lesarten l = lesarten(wandMs(ole));
    return l.anzahl == 2 ? (l.ms[1] - l.ms[0]) / 1000 : 0;
}

WiederholteStunde wiederholteStunde(double tag) {
    tag = std::floor(tag);
    if (unixMsAusOle(tag + 1) - unixMsAusOle(tag) <= 86400000LL) return {};
    for (std::int32_t s = 0; s < 86400; s += 900)
        if (const std::int64_t w = wiederholteSekunden(tag + s / 86400.0); w > 0)
            return {s, static_cast<std::int32_t>(std::min<std::int64_t>(86400, s + w))};
    return {};
}

double oleVerschoben(double ole, double sekunden, Faltung f) {
    return oleAusUnixMs(unixMsAusOle(ole, f) + std::llround(sekunden * 1000.0));
}

}  // namespace vqx
