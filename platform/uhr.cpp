/*
 * All time readings of the free functions pass through one exchangeable clock, the system's unless
 * setzeUhr puts in another. Wall time is converted to local OLE dates, while the monotonic and
 * elapsed readings are counted separately and do not follow a wall clock that is set.
 */
#include "platform/uhr.h"

#include <cmath>
#include <ctime>

#include "platform/oledate.h"

namespace vqx {
namespace {
Systemuhr g_system;
Uhr* g_uhr = &g_system;
}  // namespace

std::chrono::system_clock::time_point Systemuhr::jetzt() const {
    return std::chrono::system_clock::now();
}
std::chrono::steady_clock::time_point Systemuhr::monoton() const {
    return std::chrono::steady_clock::now();
}
std::chrono::system_clock::time_point Systemuhr::jetztGrob() const {
    timespec t{};
    if (::clock_gettime(CLOCK_REALTIME_COARSE, &t) != 0) return jetzt();
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(t.tv_sec) +
                                                                        std::chrono::nanoseconds(t.tv_nsec)));
}

// CLOCK_BOOTTIME also counts the time the machine sleeps, which the monotonic clock used as the
// fallback leaves out on Linux.
std::chrono::nanoseconds Systemuhr::gelaufen() const {
    timespec t{};
    if (::clock_gettime(CLOCK_BOOTTIME, &t) != 0) return monoton().time_since_epoch();
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

StellbareUhr::StellbareUhr()
    : wand_(std::chrono::system_clock::now()), mono_(std::chrono::steady_clock::time_point{}) {}

StellbareUhr::StellbareUhr(double oleLokal) : StellbareUhr() { setzeLokal(oleLokal); }

void StellbareUhr::setzeLokal(double oleLokal) {
    // Whole seconds through the time zone, the rest (milliseconds) on top.
    double sek = oleLokal * 86400.0;
    // The product can land just below a whole second, and floor would then lose one. At today's
    // dates it is about 4e9, where neighbouring doubles lie some 5e-7 apart, so 1e-6 covers that
    // error.
    double ganz = std::floor(sek + 1e-6);
    auto rest = std::chrono::milliseconds(std::llround((sek - ganz) * 1000.0));
    if (rest.count() < 0) rest = std::chrono::milliseconds(0);
    wand_ = systemzeitAusOle(ganz / 86400.0) + rest;
}

void StellbareUhr::laufeBisLokal(double oleLokal) {
    const auto vorher = wand_;
    setzeLokal(oleLokal);
    // Only a move forward counts as time passed. A target in the past sets the wall clock back,
    // but the other two stay, as they must not run backwards.
    if (wand_ > vorher) {
        const auto d = std::chrono::duration_cast<std::chrono::nanoseconds>(wand_ - vorher);
        mono_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(d);
        gelaufen_ += d;
    }
}

Uhr& uhr() { return *g_uhr; }
// Null brings the system clock back, so g_uhr is never null. The clock is not owned and must live
// until it is replaced.
void setzeUhr(Uhr* u) { g_uhr = u ? u : &g_system; }

double oleJetzt() {
    // floor goes to the earlier second before 1970 as well, where a plain cast would round towards
    // zero.
    auto t = std::chrono::floor<std::chrono::seconds>(uhr().jetzt());
    return oleAusUnix(t.time_since_epoch().count());
}

double oleJetztGrob() {
    auto t = std::chrono::floor<std::chrono::seconds>(uhr().jetztGrob());
    return oleAusUnix(t.time_since_epoch().count());
}

double oleHeute() { return std::floor(oleJetzt()); }

double sekundenSeitMitternacht() {
    // Reads the clock directly because oleJetzt drops the fraction of a second.
    auto t = uhr().jetzt();
    double ole = oleAusSystemzeit(t);
    double anteil = ole - std::floor(ole);
    double s = anteil * 86400.0;
    return s >= 86400.0 ? 0.0 : s;
}

std::int64_t monotonMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               uhr().monoton().time_since_epoch())
        .count();
}

std::int64_t gelaufenMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(uhr().gelaufen()).count();
}

}  // namespace vqx
