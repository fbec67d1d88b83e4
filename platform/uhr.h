#pragma once
// The one clock of the suite. "Now", the time of day and the monotonic clock
// come from here, so tests can set and advance time without sleeping.
#include <chrono>

namespace vqx {

class Uhr {
public:
    virtual ~Uhr() = default;
    virtual std::chrono::system_clock::time_point jetzt() const = 0;
    virtual std::chrono::steady_clock::time_point monoton() const = 0;
    // "Now" read cheaply, up to a few milliseconds late (the system's last
    // timer tick): for times kept to the second, never for a tick's stamp.
    virtual std::chrono::system_clock::time_point jetztGrob() const { return jetzt(); }
    // Time passed, the PC's sleep included; never set, never steps (the time
    // that passed between two moments, where the wall clock may be set and the
    // monotonic clock stands while the PC sleeps).
    virtual std::chrono::nanoseconds gelaufen() const = 0;
};

class Systemuhr final : public Uhr {
public:
    std::chrono::system_clock::time_point jetzt() const override;
    std::chrono::steady_clock::time_point monoton() const override;
    std::chrono::system_clock::time_point jetztGrob() const override;
    std::chrono::nanoseconds gelaufen() const override;
};

// A clock for tests: stands still until set or advanced. Advancing moves the
// wall clock and the monotonic clock together; setting the wall clock (a jump,
// like a clock correction) leaves the monotonic clock where it is; a sleep
// moves the wall clock and the time passed, not the monotonic clock.
class StellbareUhr final : public Uhr {
public:
    StellbareUhr();
    explicit StellbareUhr(double oleLokal);
    std::chrono::system_clock::time_point jetzt() const override { return wand_; }
    std::chrono::steady_clock::time_point monoton() const override { return mono_; }
    std::chrono::nanoseconds gelaufen() const override { return gelaufen_; }

    void setze(std::chrono::system_clock::time_point t) { wand_ = t; }
    void setzeLokal(double oleLokal);
    // Time passes until this local time (all three clocks move; none goes back).
    void laufeBisLokal(double oleLokal);
    void vorstellen(std::chrono::milliseconds d) {
        wand_ += d;
        mono_ += d;
        gelaufen_ += d;
    }
    void schlafe(std::chrono::milliseconds d) {
        wand_ += d;
        gelaufen_ += d;
    }

private:
    std::chrono::system_clock::time_point wand_;
    std::chrono::steady_clock::time_point mono_;
    std::chrono::nanoseconds gelaufen_{0};
};

// The clock in use; the system clock unless a test installed another.
Uhr& uhr();
void setzeUhr(Uhr* u);  // nullptr: back to the system clock

// Installs a clock for the lifetime of the guard (tests).
class UhrEinsetzen {
public:
    explicit UhrEinsetzen(Uhr& u) { setzeUhr(&u); }
    ~UhrEinsetzen() { setzeUhr(nullptr); }
    UhrEinsetzen(const UhrEinsetzen&) = delete;
    UhrEinsetzen& operator=(const UhrEinsetzen&) = delete;
};

// Local date and time now, whole seconds (the original's Now).
double oleJetzt();
// The same from the cheap reading (jetztGrob): when a value arrived, many
// times a second.
double oleJetztGrob();
// Local date now, no time (the original's Date).
double oleHeute();
// Seconds since local midnight with fraction (the original's Timer).
double sekundenSeitMitternacht();
// Milliseconds on the monotonic clock; never jumps, never wraps.
std::int64_t monotonMs();
// Milliseconds passed, the PC's sleep included (Uhr::gelaufen).
std::int64_t gelaufenMs();

}  // namespace vqx
