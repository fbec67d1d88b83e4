/*
 * Reads the entries of a raw feed record within its length. Feldzahl limits the count to what
 * fits, Text follows an entry's offset to its bytes, and ErmittleFeldwert turns a byte offset into
 * an index and picks the reader by type. Id and Text do not check the index, so it must be held
 * against Feldzahl first.
 */
#include "vodidaz/datensatz.h"

#include <cstring>

#include "platform/ansi.h"

namespace vqx::vodidaz {

namespace {

// Puts the bytes together lowest first, so neither alignment nor the machine's byte order matters.
std::uint32_t lies32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

}  // namespace

std::int32_t Datensatz::Feldzahl() const {
    if (!gueltig()) return 0;
    const std::uint32_t n = lies32(d_ + 6);
    // Rounds down, so a cut entry does not count: 50 bytes leave 20 behind the header, which is
    // two entries of 7.
    const std::size_t passt = (laenge_ - TAPI_RECORD_HEADER_BYTES) / TAPI_FIELD_BYTES;
    return static_cast<std::int32_t>(n < passt ? n : passt);
}

std::int32_t Datensatz::Id(std::int32_t i) const {
    const std::uint8_t* e = d_ + TAPI_RECORD_HEADER_BYTES + TAPI_FIELD_BYTES * i;
    return std::int32_t(e[0] | (e[1] << 8));
}

std::string_view Datensatz::Text(std::int32_t i) const {
    if (Typ(i) != TAPI_TYPE_STRING) return {};
    const std::size_t eintrag = TAPI_RECORD_HEADER_BYTES + TAPI_FIELD_BYTES * std::size_t(i);
    const std::size_t abstand = lies32(d_ + eintrag + 3);
    // The distance counts from the entry's own start. Comparing it with the bytes left avoids a
    // sum that could overflow.
    if (abstand == 0 || abstand >= laenge_ - eintrag) return {};
    const std::size_t anfang = eintrag + abstand;
    const void* ende = std::memchr(d_ + anfang, 0, laenge_ - anfang);
    if (!ende) return {};
    return {reinterpret_cast<const char*>(d_ + anfang),
            static_cast<std::size_t>(static_cast<const std::uint8_t*>(ende) - (d_ + anfang))};
}

namespace VodidazModul {

Wert ErmittleFeldwert(const Datensatz& satz, std::int32_t offset) {
    // Offset 37 is entry 1; 38 points into the middle of it and gives an empty value.
    if (offset < TAPI_RECORD_HEADER_BYTES || (offset - TAPI_RECORD_HEADER_BYTES) % TAPI_FIELD_BYTES)
        return {};
    const std::int32_t i = (offset - TAPI_RECORD_HEADER_BYTES) / TAPI_FIELD_BYTES;
    if (i >= satz.Feldzahl()) return {};
    const std::int32_t typ = satz.Typ(i);
    if (istGanzzahltyp(typ)) return Wert::ganz32(satz.Ganz(i));
    if (typ == TAPI_TYPE_FRACTION) return Wert::einzel(satz.Bruch(i));
    if (typ == TAPI_TYPE_STRING) {
        const std::string_view text = satz.Text(i);
        if (!text.empty()) return Wert::text(ausAnsi(std::string(text)));
    }
    return {};
}

}  // namespace VodidazModul
}  // namespace vqx::vodidaz
