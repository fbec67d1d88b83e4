#pragma once
// The library's clocks: a monotonic millisecond count for the replay's read
// delay (and the TCP session's waits), the wall time for the recording
// file's header, and sleeping. Tests put a settable clock in place.
#include <cstdint>

namespace vqx::feedlink {

class Uhr {
  public:
    virtual ~Uhr() = default;
    virtual std::int64_t monotonMs() = 0;
    virtual std::int64_t sekundenSeit1970() = 0;
    virtual void schlafeMs(int ms) = 0;
};

// The clock in use: the system's unless a test set another.
Uhr& uhr();
// nullptr: back to the system's clock. The caller keeps ownership.
void setzeUhr(Uhr* u);

}  // namespace vqx::feedlink
