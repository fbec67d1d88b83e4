#pragma once
// OLE Automation dates: days since 1899-12-30 00:00 as a 64-bit float, the
// fraction being the time of day. Values are local time of this machine
// (the system time zone, TZ respected). Conversions are exact to the second.
#include <chrono>
#include <cstdint>
#include <ctime>

namespace vqx {

struct Datumsteile {
    int jahr = 1899;
    int monat = 12;
    int tag = 30;
    int stunde = 0;
    int minute = 0;
    int sekunde = 0;
};

// Dates from 1 January 100 to 31 December 9999, the range of an OLE date.
// A value outside it (1e300, infinity, NaN: a damaged record, say) is no
// usable date: show, export or step from it nowhere. The conversions below
// take it as 0 rather than overflow.
inline constexpr double OleKleinstesDatum = -657434.0;  // 01.01.0100
inline constexpr double OleGroesstesDatum = 2958466.0;  // 01.01.10000, excluded
inline bool oleGueltig(double ole) { return ole >= OleKleinstesDatum && ole < OleGroesstesDatum; }

// Calendar arithmetic only, no time zone involved. Month and day outside their
// range roll over as in DateSerial (month 13 is January of the next year).
double oleDatum(int jahr, int monat, int tag);
double oleZeit(int stunde, int minute, int sekunde);
double oleAusTeilen(const Datumsteile& t);

// Splits a date value, rounded to the nearest second. Negative values follow
// the OLE rule: the whole part counts backwards, the fraction is the time.
Datumsteile teileAusOle(double ole);
// The parts as a calendar time for the C library (tm_isdst 0).
std::tm tmAusTeilen(const Datumsteile& t);

// Whole days (the date part) and the time of day in seconds of a value.
double oleTagesanteil(double ole);   // 0 <= result < 1
std::int64_t oleTage(double ole);    // the date part, as the original's Int()

// Weekday as the original's Weekday(): 1 = Sunday ... 7 = Saturday.
int wochentag(double ole);

// Local time <-> system clock (whose count ends in 2262: a later date is its
// end; platform/zeitpunkt.h converts every date).
double oleAusSystemzeit(std::chrono::system_clock::time_point t);
std::chrono::system_clock::time_point systemzeitAusOle(double ole);

// Seconds since 1970-01-01 UTC <-> local OLE date, whole seconds.
double oleAusUnix(std::int64_t sekunden);
std::int64_t unixAusOle(double ole);

// Offset of local time from UTC at the given moment, in seconds (east positive).
std::int64_t utcAbweichungSekunden(std::chrono::system_clock::time_point t);

}  // namespace vqx
