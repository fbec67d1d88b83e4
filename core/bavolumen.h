#pragma once
// Bid/ask volume: the volume of a trade signed by the side that started it,
// positive when bought (at the ask, or on an uptick), negative when sold.
// One classification for every edition; an edition's own rule for a title
// without a trade price yet is its policy.
#include <cstdint>

#include "core/tickfile/format.h"


namespace vqx {

struct BAVolumenEingabe {
    float K = 0;   // price of the trade being classified
    float V = 0;   // its volume
    float G = 0;   // last bid
    float B = 0;   // last ask
    float VK = 0;  // previous trade price
    float VG = 0;  // bid before the last bid change
    float VB = 0;  // ask before the last ask change
    std::int16_t R = 0;  // sign of the last classified volume
};

struct BAVolumenPolitik {
    // A trade price of Leerwert (no trade yet) gives volume 0 and keeps R.
    bool ohneKursKeinVolumen = false;
};

struct BAVolumenErgebnis {
    float volumen = 0;
    std::int16_t vorzeichen = 0;  // the new R: +1, -1 or 0
};

// Quote rule (when the spread is valid), tick test against the previous
// trade, quote change, last sign; comparisons with a tolerance of one
// millionth in single precision. A quote of Leerwert never makes the spread
// valid.
BAVolumenErgebnis KlassifiziereBAVolumen(const BAVolumenEingabe& e, BAVolumenPolitik politik = {});

}  // namespace vqx
