#pragma once
// The stored form of tagged values, as every edition's title list keeps them:
// a 2-byte little-endian type code, then the payload (none for Empty and
// Null). Texts are a 2-byte byte
// count and Windows-1252 bytes; arrays are 0x200C, the number of dimensions
// (always 1), a 4-byte element count, a 4-byte lower index, then the elements.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/wert.h"

namespace vqx {

// Appends the stored form of the value. Raises Laufzeitfehler when a text does
// not fit its 2-byte length (65535 bytes) rather than cutting it.
void schreibeWert(std::string& ziel, const Wert& w);

// What one read may build, checked at each array's header before anything
// of it is built: the elements of the outermost array, and the values of the
// whole tree (every element of every array, the outermost one's included).
// Each value costs far more in memory than its two smallest bytes on disk.
struct Lesegrenzen {
    std::uint32_t elementeAussen = UINT32_MAX;
    std::size_t werte = SIZE_MAX;
};

// Reads one value from `daten` at `pos` and moves `pos` behind it. The input
// comes from files the user may have damaged: a value that runs past the end,
// an unknown type code, more than one dimension, nesting deeper than 32
// levels, an array longer than the data left can hold or beyond `grenzen`
// raises Laufzeitfehler instead of reading outside the data.
Wert leseWert(std::string_view daten, std::size_t& pos, const Lesegrenzen& grenzen = {});

}  // namespace vqx
