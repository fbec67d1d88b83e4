#pragma once
// One decoded feed record as the read loop hands it over: the bytes in the
// record buffer and how many of them the record may use. Numbers are read in
// place through feedlink's accessors; the number of entries and every
// out-of-line text are checked against that length first, so a damaged
// record never leads a reader outside the buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/wert.h"
#include "feedlink/feedlink.h"

namespace vqx::vodidaz {

class Datensatz {
  public:
    // `laenge`: the bytes of the buffer the record may occupy.
    Datensatz(const void* daten, std::size_t laenge)
        : d_(static_cast<const std::uint8_t*>(daten)), laenge_(laenge) {}

    const TApiRecord* satz() const { return reinterpret_cast<const TApiRecord*>(d_); }
    const std::uint8_t* bytes() const { return d_; }
    std::size_t laenge() const { return laenge_; }

    bool gueltig() const { return laenge_ >= TAPI_RECORD_HEADER_BYTES; }
    std::int32_t Nachrichtentyp() const { return gueltig() ? std::int32_t(d_[0] | (d_[1] << 8)) : 0; }
    // In admin records the admin kind.
    std::int32_t Wertpapiertyp() const { return gueltig() ? std::int32_t(d_[2] | (d_[3] << 8)) : 0; }
    std::int32_t Boerse() const { return gueltig() ? d_[4] : 0; }  // exchange id
    // The symbol's bytes (Windows-1252, at most 19), without its zero.
    std::string_view Symbol() const {
        if (!gueltig()) return {};
        const char* s = reinterpret_cast<const char*>(d_ + 10);
        return {s, strnlen(s, 19)};
    }
    // The entries that lie wholly inside the record.
    std::int32_t Feldzahl() const;

    // Entry i (0 <= i < Feldzahl()): its place, value type and id.
    const TApiField* Feld(std::int32_t i) const {
        return reinterpret_cast<const TApiField*>(d_ + TAPI_RECORD_HEADER_BYTES + TAPI_FIELD_BYTES * i);
    }
    std::int32_t Typ(std::int32_t i) const { return d_[TAPI_RECORD_HEADER_BYTES + 2 + TAPI_FIELD_BYTES * i]; }
    std::int32_t Id(std::int32_t i) const;
    // Types 2 to 8 (TApiFieldToLong) and 12 (TApiFieldToFloat).
    std::int32_t Ganz(std::int32_t i) const { return TApiFieldToLong(Feld(i)); }
    float Bruch(std::int32_t i) const { return TApiFieldToFloat(Feld(i)); }
    // A text entry's bytes (Windows-1252) without its zero; empty when the
    // entry is no text or its datum does not end inside the record.
    std::string_view Text(std::int32_t i) const;

  private:
    const std::uint8_t* d_;
    std::size_t laenge_;
};

inline bool istGanzzahltyp(std::int32_t typ) { return typ >= 2 && typ <= 8; }

namespace VodidazModul {
// The value of the entry that starts at byte `offset` of the record (30 + 7
// times its index): a 32-bit whole number for the types 2 to 8, a 32-bit
// float for type 12, the text (UTF-8) for type 11 when it is not empty, and
// an empty value for every other type and every offset that names no entry.
Wert ErmittleFeldwert(const Datensatz& satz, std::int32_t offset);
}  // namespace VodidazModul

}  // namespace vqx::vodidaz
