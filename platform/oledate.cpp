/*
 * Converts between OLE date values, calendar parts, Unix seconds and system clock times. OLE
 * values before day 0 do not run evenly, so most conversions first turn them into a linear count
 * of seconds, work on that, and fold the sign back in oleAusLinear. Calendar dates pass through
 * day counts relative to 1970, and kOleNull shifts these to the OLE origin. Local time comes from
 * the C library, and oleAusUnix keeps its last result per thread.
 */
#include "platform/oledate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>

namespace vqx {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t tageAusKalender(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls at the end.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March is month 0 here; April gives (153 * 1 + 2) / 5 = 31 days before it, May 61.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void kalenderAusTagen(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

const std::int64_t kOleNull = tageAusKalender(1899, 12, 30);  // in days since 1970

// Whole seconds since 1899-12-30 00:00 on a linear scale (OLE's negative
// values are folded: whole part backwards, fraction forwards).
std::int64_t lineareSekunden(double ole) {
    // An unusable value becomes day 0 before the casts below, which could not hold NaN or 1e300.
    if (!oleGueltig(ole)) ole = 0;
    double tage = std::trunc(ole);
    double anteil = std::fabs(ole - tage);
    // Rounding may give a full 86400, which carries into the next day. -1.25 becomes -86400 +
    // 21600 = -64800.
    std::int64_t sek = std::llround(anteil * 86400.0);
    return static_cast<std::int64_t>(tage) * 86400 + sek;
}

double oleAusLinear(std::int64_t sekunden) {
    // Division rounded down, so rest stays within 0 to 86399 for negative counts too: -64800 gives
    // day -1 and rest 21600, hence -1.25.
    std::int64_t tage = sekunden >= 0 ? sekunden / 86400 : -((-sekunden + 86399) / 86400);
    std::int64_t rest = sekunden - tage * 86400;
    double zeit = static_cast<double>(rest) / 86400.0;
    if (tage >= 0) return static_cast<double>(tage) + zeit;
    return static_cast<double>(tage) - zeit;  // OLE: -1.25 is 1899-12-29 06:00
}

}  // namespace

double oleDatum(int jahr, int monat, int tag) {
    // Roll the month over first, as DateSerial does.
    std::int64_t m0 = static_cast<std::int64_t>(monat) - 1;
    // Rounds the year down for months below 1: month 0 gives m0 = -1, so December of the year
    // before.
    std::int64_t y = jahr + (m0 >= 0 ? m0 / 12 : -((-m0 + 11) / 12));
    std::int64_t m = m0 - (y - jahr) * 12 + 1;
    // The day is added as a plain count to the first of the month, so day 0 is the last day of the
    // previous month.
    std::int64_t tage = tageAusKalender(y, static_cast<unsigned>(m), 1) + (tag - 1) - kOleNull;
    return static_cast<double>(tage);
}

double oleZeit(int stunde, int minute, int sekunde) {
    return static_cast<double>(stunde * 3600 + minute * 60 + sekunde) / 86400.0;
}

// Goes through linear seconds because adding oleDatum and oleZeit fails before day 0: 1899-12-29
// 06:00 would give -0.75, which reads as 18:00 on 1899-12-30, instead of -1.25.
double oleAusTeilen(const Datumsteile& t) {
    std::int64_t tage = static_cast<std::int64_t>(oleDatum(t.jahr, t.monat, t.tag));
    std::int64_t sek = tage * 86400 + t.stunde * 3600 + t.minute * 60 + t.sekunde;
    return oleAusLinear(sek);
}

Datumsteile teileAusOle(double ole) {
    std::int64_t sek = lineareSekunden(ole);
    std::int64_t tage = sek >= 0 ? sek / 86400 : -((-sek + 86399) / 86400);
    std::int64_t rest = sek - tage * 86400;
    Datumsteile t;
    kalenderAusTagen(tage + kOleNull, t.jahr, t.monat, t.tag);
    t.stunde = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.sekunde = static_cast<int>(rest % 60);
    return t;
}

double oleTagesanteil(double ole) {
    std::int64_t sek = lineareSekunden(ole);
    // The second modulo lifts a negative remainder: -64800 becomes 21600, the same 06:00.
    std::int64_t rest = ((sek % 86400) + 86400) % 86400;
    return static_cast<double>(rest) / 86400.0;
}

// Works on the raw value, without rounding to seconds: -1.25 gives -2, while teileAusOle places it
// on day -1.
std::int64_t oleTage(double ole) {
    return oleGueltig(ole) ? static_cast<std::int64_t>(std::floor(ole)) : 0;
}

int wochentag(double ole) {
    std::int64_t sek = lineareSekunden(ole);
    std::int64_t tage = sek >= 0 ? sek / 86400 : -((-sek + 86399) / 86400);
    // Day 0 (1899-12-30) was a Saturday (7).
    return static_cast<int>(((tage % 7) + 7 + 6) % 7) + 1;
}

double oleAusUnix(std::int64_t sekunden) {
    // Every tick asks for "now" several times within one second; the time
    // zone conversion is done once per second.
    thread_local std::int64_t letzteSekunde = INT64_MIN;
    // Belongs to letzteSekunde; both are per thread, so no lock is needed.
    thread_local double letzterWert = 0;
    if (sekunden == letzteSekunde) return letzterWert;
    std::time_t t = static_cast<std::time_t>(sekunden);
    std::tm lokal{};
    localtime_r(&t, &lokal);
    Datumsteile d{lokal.tm_year + 1900, lokal.tm_mon + 1, lokal.tm_mday,
                  lokal.tm_hour,        lokal.tm_min,     lokal.tm_sec};
    letzteSekunde = sekunden;
    letzterWert = oleAusTeilen(d);
    return letzterWert;
}

std::tm tmAusTeilen(const Datumsteile& d) {
    std::tm r{};
    r.tm_year = d.jahr - 1900;
    r.tm_mon = d.monat - 1;
    r.tm_mday = d.tag;
    r.tm_hour = d.stunde;
    r.tm_min = d.minute;
    r.tm_sec = d.sekunde;
    return r;
}

std::int64_t unixAusOle(double ole) {
    // With tm_isdst at 0 a summer time would be taken as standard time; -1 lets mktime decide from
    // the zone's rules.
    std::tm lokal = tmAusTeilen(teileAusOle(ole));
    lokal.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&lokal));
}

double oleAusSystemzeit(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    // Rounded down, so the rest is never negative: -1 ms is second -1 plus 999 ms.
    std::int64_t sek = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    std::int64_t rest = ms - sek * 1000;
    double basis = oleAusUnix(sek);
    const double anteil = static_cast<double>(rest) / 86400000.0;
    return basis < 0 ? basis - anteil : basis + anteil;  // before 1899-12-30 the time counts down
}

std::chrono::system_clock::time_point systemzeitAusOle(double ole) {
    // The clock's count ends in 2262 (nanoseconds): a later date is its end.
    using namespace std::chrono;
    const std::int64_t grenze = duration_cast<seconds>(system_clock::duration::max()).count() - 1;
    // Clamped before the cast, since seconds beyond the limit would overflow the clock's finer
    // unit.
    const std::int64_t sek = std::clamp<std::int64_t>(unixAusOle(ole), -grenze, grenze);
    return system_clock::time_point(duration_cast<system_clock::duration>(seconds(sek)));
}

std::int64_t utcAbweichungSekunden(std::chrono::system_clock::time_point t) {
    std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm lokal{};
    localtime_r(&tt, &lokal);
    // Includes daylight saving time, so one zone can give different offsets in summer and winter.
    return lokal.tm_gmtoff;
}

}  // namespace vqx
