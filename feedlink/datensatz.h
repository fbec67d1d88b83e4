#pragma once
// Byte access and value rules of records and fields, shared by the
// decoder, the accessors and the renderings.
#include <cstdint>
#include <cstring>

#include "feedlink/feedlink.h"

namespace vqx::feedlink {

inline std::uint16_t lies16(const void* p) {
    std::uint8_t b[2];
    std::memcpy(b, p, 2);
    return std::uint16_t(b[0] | (b[1] << 8));
}
inline std::uint32_t lies32(const void* p) {
    std::uint8_t b[4];
    std::memcpy(b, p, 4);
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
           (std::uint32_t(b[3]) << 24);
}
inline void schreibe16(void* p, std::uint32_t v) {
    std::uint8_t b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)};
    std::memcpy(p, b, 2);
}
inline void schreibe32(void* p, std::uint32_t v) {
    std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                         std::uint8_t(v >> 24)};
    std::memcpy(p, b, 4);
}

// Offsets inside a record.
inline constexpr std::size_t OffNachricht = 0, OffWertpapier = 2, OffBoerse = 4, OffCenter = 5,
                             OffAnzahl = 6, OffSymbol = 10, OffEintraege = 30;
inline constexpr std::size_t Eintrag = 7;

inline bool ausserhalb(std::uint8_t typ) {
    return typ == TAPI_TYPE_DOUBLE || typ == TAPI_TYPE_STRING || typ == TAPI_TYPE_BINARY;
}

// The out-of-line datum of an entry of type 10, 11 or 13; nullptr when the
// slot refers to nothing.
inline const std::uint8_t* datumVon(const TApiField* f) {
    std::uint32_t abstand = lies32(reinterpret_cast<const std::uint8_t*>(f) + 3);
    return abstand ? reinterpret_cast<const std::uint8_t*>(f) + abstand : nullptr;
}

// Fractions: denominator by index (0 for none) and value.
std::uint32_t nennerFuerIndex(unsigned index);
inline unsigned bruchIndex(std::uint32_t f) { return (f >> 26) & 31u; }
double bruchWert(std::uint32_t f);

}  // namespace vqx::feedlink
