#include "feedlink/uhr.h"

#include <poll.h>
#include <time.h>

namespace vqx::feedlink {

void Uhr::warteAufDaten(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, ms < 0 ? 0 : ms);
}

namespace {

class Systemuhr final : public Uhr {
  public:
    std::int64_t monotonMs() override {
        timespec t{};
        ::clock_gettime(CLOCK_MONOTONIC, &t);
        return std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    }
    std::int64_t sekundenSeit1970() override { return std::int64_t(::time(nullptr)); }
    void schlafeMs(int ms) override {
        if (ms <= 0) return;
        timespec t{ms / 1000, long(ms % 1000) * 1000000L};
        while (::nanosleep(&t, &t) != 0) {
        }
    }
};

Systemuhr systemuhr;
Uhr* aktuell = &systemuhr;

}  // namespace

Uhr& uhr() { return *aktuell; }
void setzeUhr(Uhr* u) { aktuell = u ? u : &systemuhr; }

}  // namespace vqx::feedlink
