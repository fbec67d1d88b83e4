#pragma once
// For tests of feedlink and its callers: the library's clock, set by the
// test. Milliseconds move only when the test moves them or the library
// sleeps or waits; then it runs pumpe (an in-process server), so a blocking
// login meets its server in one thread. The seconds since 1970 stand still,
// or with `mitlaufend` move with the milliseconds from the start.
#include <cstdint>
#include <functional>

#include "feedlink/uhr.h"

namespace vqx::feedlink::test {

class Stellbareuhr final : public Uhr {
  public:
    Stellbareuhr() = default;
    Stellbareuhr(std::int64_t startMs, std::int64_t startSekunden, bool mitlaufend)
        : ms(startMs), sekunden(startSekunden), mitlaufend_(mitlaufend), startMs_(startMs) {}

    std::int64_t ms = 1'000'000;
    std::int64_t sekunden = 1'700'000'000;
    std::function<void()> pumpe;

    std::int64_t monotonMs() override { return ms; }
    std::int64_t sekundenSeit1970() override {
        return mitlaufend_ ? sekunden + (ms - startMs_) / 1000 : sekunden;
    }
    void schlafeMs(int n) override {
        ms += n;
        if (pumpe) pumpe();
    }
    void warteAufDaten(int, int) override {
        ms += 1;
        if (pumpe) pumpe();
    }

  private:
    bool mitlaufend_ = false;
    std::int64_t startMs_ = 0;
};

}  // namespace vqx::feedlink::test
