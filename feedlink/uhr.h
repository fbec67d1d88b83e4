#pragma once
// The library's clocks: a monotonic millisecond count for the replay's read
// delay and the live channels' waits, the wall time for the recording
// file's header, sleeping, and waiting for a socket. Tests put a settable
// clock in place, which lets an in-process server run while the library
// waits.
#include <cstdint>

namespace vqx::feedlink {

class Uhr {
  public:
    virtual ~Uhr() = default;
    virtual std::int64_t monotonMs() = 0;
    virtual std::int64_t sekundenSeit1970() = 0;
    virtual void schlafeMs(int ms) = 0;
    // Waits at most ms for data on fd (a wait may end early; callers check
    // again and keep their own deadline on monotonMs).
    virtual void warteAufDaten(int fd, int ms);
};

// The clock in use: the system's unless a test set another.
Uhr& uhr();
// nullptr: back to the system's clock. The caller keeps ownership.
void setzeUhr(Uhr* u);

}  // namespace vqx::feedlink
