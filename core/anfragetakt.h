#pragma once
// Pacing of bulk requests to the data source: before each title, once more
// than 30 requests went out in the current batch, wait (events running) until
// one second has passed since the batch began, then start a new batch. Times
// are the seconds since midnight, compared as 32-bit floats as the originals
// did; a batch that began before midnight starts anew.
#include <cstdint>

namespace vqx {

class Anfragetakt {
public:
    explicit Anfragetakt(std::int32_t anzahl = 0);

    // Before each title: waits when the batch is full.
    void vorTitel();
    // Counts the requests a title sent.
    void zaehle(std::int32_t n) { anzahl_ += n; }
    std::int32_t anzahl() const { return anzahl_; }
    // How often vorTitel had to wait (for tests and the log).
    int wartezeiten() const { return wartezeiten_; }

private:
    float marke_;
    std::int32_t anzahl_;
    int wartezeiten_ = 0;
};

}  // namespace vqx
