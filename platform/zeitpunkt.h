#pragma once
// Local OLE dates as instants. A local stamp in the hour the clocks go back
// names two instants (the earlier in summer time, the later in winter time);
// one in the hour they go forward names none and is read as if the clocks had
// not yet gone forward. Comparing or stepping local stamps by their numbers
// is wrong across either change: these do it as instants.
#include <cstdint>

namespace vqx {

// Which reading of a stamp in the repeated hour.
enum class Faltung { Frueher, Spaeter };

// Milliseconds since 1970-01-01 UTC of a local OLE date (to the millisecond).
std::int64_t unixMsAusOle(double ole, Faltung f = Faltung::Frueher);
// The reading nearest to a known instant: a stamp in the repeated hour next
// to what came before it.
std::int64_t unixMsAusOleNahe(double ole, std::int64_t naheMs);
// The local OLE date of an instant (to the millisecond).
double oleAusUnixMs(std::int64_t ms);
// Seconds a local stamp's wall time is repeated (3600 in the hour the clocks
// go back, else 0).
std::int64_t wiederholteSekunden(double ole);
// The repeated hour of a local day as seconds of that day, [von, bis) of its
// wall times (both 0: none; only a day of more than 24 hours holds one).
struct WiederholteStunde {
    std::int32_t von = 0;
    std::int32_t bis = 0;
};
WiederholteStunde wiederholteStunde(double tag);
// A local stamp moved by seconds as instants (from the reading `f`).
double oleVerschoben(double ole, double sekunden, Faltung f = Faltung::Frueher);

}  // namespace vqx
