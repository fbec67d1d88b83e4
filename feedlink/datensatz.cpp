// Reading records and fields, fractions, day numbers and the check of the
// out-of-line references.
#include "feedlink/datensatz.h"

#include <cfloat>
#include <climits>
#include <cmath>

#include "feedlink/sitzung.h"

namespace vqx::feedlink {

// Indexes 0 to 7 are powers of ten, 8 to 15 powers of two from 2 to 256, and 16 and 17 go on with
// ten to the eighth and ninth. The order is part of the packed format, so entries cannot be moved.
// Any other index gives 0, which bruchWert tests before it divides.
std::uint32_t nennerFuerIndex(unsigned index) {
    static constexpr std::uint32_t Nenner[18] = {
        1,         10,        100, 1000, 10000, 100000, 1000000, 10000000,  //
        2,         4,         8,   16,   32,    64,     128,     256,       //
        100000000, 1000000000};
    return index < 18 ? Nenner[index] : 0;
}

// The low 26 bits are the numerator, the top bit is the sign, and bruchIndex picks the
// denominator. Numerator 5 with index 10 is 5/8 = 0.625, or -0.625 with the top bit set. An
// unknown index gives 0.0.
double bruchWert(std::uint32_t f) {
    std::uint32_t nenner = nennerFuerIndex(bruchIndex(f));
    if (!nenner) return 0.0;
    double w = double(f & 0x03FFFFFFu) / double(nenner);
    return (f & 0x80000000u) ? -w : w;
}

namespace {

// An entry has its id in bytes 0 and 1, its type in byte 2 and its slot from byte 3 on. The slot
// holds a small value itself, or the distance to a datum stored elsewhere in the record.
const std::uint8_t* bytesVon(const TApiField* f) {
    return reinterpret_cast<const std::uint8_t*>(f);
}
std::uint8_t typVon(const TApiField* f) { return bytesVon(f)[2]; }
const std::uint8_t* slotVon(const TApiField* f) { return bytesVon(f) + 3; }

// Truncation toward zero that stays defined for values no integer holds.
std::int32_t ganzzahlig(double d) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it. Values
    // out of range stop at the nearest limit: 3e9 gives 2147483647.
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return std::int32_t(d);
}

// Converting a double beyond the float range is undefined in C++, so such values become infinity
// explicitly. NaN passes both tests and stays NaN.
float alsFloat(double d) {
    if (d > double(FLT_MAX)) return HUGE_VALF;
    if (d < -double(FLT_MAX)) return -HUGE_VALF;
    return float(d);
}

double alsDouble(const TApiField* f) {
    const std::uint8_t* s = slotVon(f);
    switch (typVon(f)) {
        case TAPI_TYPE_CHAR:
        case TAPI_TYPE_BYTE:
            return s[0];
        case TAPI_TYPE_SHORT:
        case TAPI_TYPE_USHORT:
            return lies16(s);
        case TAPI_TYPE_LONG:
        case TAPI_TYPE_ULONG:
        case TAPI_TYPE_LONG2:
        case TAPI_TYPE_ULONG2:
        case TAPI_TYPE_HIDDEN:
            return std::int32_t(lies32(s));
        case TAPI_TYPE_FLOAT: {
            float v;
            // The slot starts at an odd offset in its entry, so the bytes are copied instead of
            // read through a float pointer, which could be misaligned.
            std::memcpy(&v, s, 4);
            return v;
        }
        case TAPI_TYPE_DOUBLE: {
            const std::uint8_t* d = datumVon(f);
            if (!d) return 0.0;
            double v;
            std::memcpy(&v, d, 8);
            return v;
        }
        case TAPI_TYPE_FRACTION:
            return bruchWert(lies32(s));
        // Texts, binaries and unknown types have no numeric value.
        default:
            return 0.0;
    }
}

// Reads a header field of 1 or 2 bytes, or of 4 for any other width. A null record gives 0, which
// the getters below pass on.
std::int32_t satzwert(const TApiRecord* r, std::size_t off, std::size_t breite) {
    if (!r) return 0;
    const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(r) + off;
    return breite == 1 ? p[0] : breite == 2 ? lies16(p) : std::int32_t(lies32(p));
}

}  // namespace
}  // namespace vqx::feedlink

using namespace vqx::feedlink;

extern "C" {

int32_t TApiGetMessageType(const TApiRecord* r) { return satzwert(r, OffNachricht, 2); }
int32_t TApiGetSecurityType(const TApiRecord* r) { return satzwert(r, OffWertpapier, 2); }
int32_t TApiGetExchangeId(const TApiRecord* r) { return satzwert(r, OffBoerse, 1); }
int32_t TApiGetMarketCenter(const TApiRecord* r) { return satzwert(r, OffCenter, 1); }
int32_t TApiGetFieldCount(const TApiRecord* r) { return satzwert(r, OffAnzahl, 4); }

// Copies at most 19 characters and adds a zero, so the caller's buffer needs room for 20 bytes.
// The stored symbol may fill its 19 characters without a zero.
int32_t TApiGetSymbol(const TApiRecord* r, char* text) {
    if (!r || !text) return 0;
    const char* s = reinterpret_cast<const char*>(r) + OffSymbol;
    std::size_t n = strnlen(s, 19);
    std::memcpy(text, s, n);
    text[n] = 0;
    return int32_t(n);
}

// Keeps no state between calls: null asks for the first entry, and otherwise the index comes from
// the distance of `previous` to the first entry. With three entries, index 2 ends the walk. The
// record's count is used as it stands, so rendere compares it with the record size beforehand.
const TApiField* TApiGetNextField(const TApiRecord* r, const TApiField* previous) {
    if (!r) return nullptr;
    const std::uint8_t* basis = reinterpret_cast<const std::uint8_t*>(r);
    std::uint32_t n = lies32(basis + OffAnzahl);
    if (n == 0) return nullptr;
    std::size_t naechster = 0;
    if (previous) {
        const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(previous);
        if (p < basis + OffEintraege) return nullptr;
        std::size_t index = std::size_t(p - basis - OffEintraege) / Eintrag;
        if (index + 1 >= n) return nullptr;
        naechster = index + 1;
    }
    return reinterpret_cast<const TApiField*>(basis + OffEintraege + Eintrag * naechster);
}

int32_t TApiGetFieldId(const TApiField* f) { return f ? lies16(f) : -1; }
int32_t TApiGetValueType(const TApiField* f) { return f ? typVon(f) : 0; }

// Fractional types are truncated and limited by ganzzahlig, so -5/8 gives 0. Four-byte integers
// keep their bit pattern.
int32_t TApiFieldToLong(const TApiField* f) {
    if (!f) return 0;
    switch (typVon(f)) {
        case TAPI_TYPE_FLOAT:
        case TAPI_TYPE_DOUBLE:
        case TAPI_TYPE_FRACTION:
            return ganzzahlig(alsDouble(f));
        case TAPI_TYPE_LONG:
        case TAPI_TYPE_ULONG:
        case TAPI_TYPE_LONG2:
        case TAPI_TYPE_ULONG2:
        case TAPI_TYPE_HIDDEN:
            return int32_t(lies32(slotVon(f)));
        default:
            return int32_t(alsDouble(f));  // bytes and 16-bit values, 0 for the rest
    }
}

float TApiFieldToFloat(const TApiField* f) { return f ? alsFloat(alsDouble(f)) : 0.0f; }
double TApiFieldToDouble(const TApiField* f) { return f ? alsDouble(f) : 0.0; }

// There is no size parameter: `text` must hold the whole string and its zero. An empty string
// returns 0 as a failure does, but it still writes the zero.
int32_t TApiFieldToString(const TApiField* f, char* text) {
    if (!f || !text || typVon(f) != TAPI_TYPE_STRING) return 0;
    const std::uint8_t* d = datumVon(f);
    if (!d) return 0;
    std::size_t n = std::strlen(reinterpret_cast<const char*>(d));
    std::memcpy(text, d, n + 1);
    return int32_t(n);
}

int32_t TApiFieldToBinary(const TApiField* f, void* buffer, int32_t size) {
    if (!f || !buffer || typVon(f) != TAPI_TYPE_BINARY) return 0;
    const std::uint8_t* d = datumVon(f);
    if (!d) return 0;
    std::uint16_t l = lies16(d);
    // The datum starts with its two-byte length. A buffer that is too small gets nothing, not a
    // part.
    if (size < 0 || l > size) return 0;
    std::memcpy(buffer, d + 2, l);
    return l;
}

// Copies the raw value; `id` and `type` are written only on success, and the buffer must be large
// enough for the value. For a text the zero is copied but not counted: "ABC" copies 4 bytes and
// returns 3. A binary is delivered without its length prefix.
int32_t TApiGetValueBuffer(const TApiField* f, int32_t* id, int32_t* type, void* buffer) {
    if (!f || !id || !type || !buffer) return 0;
    std::uint8_t t = typVon(f);
    if (t < 1 || t > 14) return 0;
    const std::uint8_t* quelle = slotVon(f);
    std::size_t n = 0;
    int32_t ergebnis = 0;
    switch (t) {
        case TAPI_TYPE_CHAR:
        case TAPI_TYPE_BYTE:
            n = 1;
            break;
        case TAPI_TYPE_SHORT:
        case TAPI_TYPE_USHORT:
            n = 2;
            break;
        case TAPI_TYPE_DOUBLE:
            quelle = datumVon(f);
            n = 8;
            break;
        case TAPI_TYPE_STRING:
            quelle = datumVon(f);
            if (quelle) {
                ergebnis = int32_t(std::strlen(reinterpret_cast<const char*>(quelle)));
                n = std::size_t(ergebnis) + 1;
            }
            break;
        case TAPI_TYPE_BINARY:
            quelle = datumVon(f);
            if (quelle) {
                ergebnis = lies16(quelle);
                n = std::size_t(ergebnis);
                quelle += 2;
            }
            break;
        // The remaining types are four bytes in the slot; a fraction stays packed, as the TApiFrac
        // functions take it.
        default:
            n = 4;
    }
    if (!quelle) return 0;
    std::memcpy(buffer, quelle, n);
    *id = lies16(f);
    *type = t;
    return t == TAPI_TYPE_STRING || t == TAPI_TYPE_BINARY ? ergebnis : int32_t(n);
}

double TApiFracToDouble(const TApiFraction* f) { return f ? bruchWert(*f) : 0.0; }
int32_t TApiFracToDenom(const TApiFraction* f) {
    return f ? int32_t(nennerFuerIndex(bruchIndex(*f))) : 0;
}
// The sign is not part of the numerator: -5/8 gives 5.
int32_t TApiFracToNumerator(const TApiFraction* f) { return f ? int32_t(*f & 0x03FFFFFFu) : 0; }

// The calculation works with dayNumber + 1, so 2440587 gives 1.1.1970: b = 2442125, c = 6685, d =
// 2441696, e = 14.
int32_t TApiConvJulianDate(int32_t dayNumber, int32_t* day, int32_t* month, int32_t* year) {
    if (dayNumber == 0 || !day || !month || !year) return 0;
    // The classic conversion of a Julian day number, divisions as
    // multiplications by the reciprocals, every truncation toward zero.
    const double z = double(dayNumber) + 1.0;
    double a = z;
    // From here on the Gregorian calendar applies: 2299159 gives 4.10.1582 and 2299160 gives
    // 15.10.1582. Earlier numbers skip the century correction.
    if (dayNumber >= 2299160) {
        double alpha = std::trunc((z - 1867216.25) * (1.0 / 36524.25));
        a = z + 1.0 + alpha - std::trunc(alpha / 4.0);
    }
    double b = a + 1524.0;
    double c = std::trunc((b - 122.1) * (1.0 / 365.25));
    double d = std::trunc(365.25 * c);
    // Years are counted from March, so e runs from 4 (March) to 15 (February); 14 and 15 belong to
    // the next calendar year.
    double e = std::trunc((b - d) * (1.0 / 30.6001));
    *day = int32_t(b - d - std::trunc(30.6001 * e));
    *month = int32_t(e < 13.5 ? e - 1.0 : e - 13.0);
    *year = int32_t(*month > 2.5 ? c - 4716.0 : c - 4715.0);
    return 1;
}

}  // extern "C"

namespace {

// Walks the entries of a record and checks that every out-of-line datum
// lies inside the record size. The number of entries checked, 0 at the
// first one outside (or an entry list longer than the record size).
int32_t pruefeVerweise(const TApiRecord* r) {
    if (!r) return 0;
    const std::int64_t grenze = sitzung().recordLimit;
    const std::uint8_t* basis = reinterpret_cast<const std::uint8_t*>(r);
    std::uint32_t n = lies32(basis + OffAnzahl);
    // Computed in 64 bits, so a huge count cannot wrap around and pass.
    if (std::int64_t(OffEintraege) + std::int64_t(Eintrag) * n > grenze) return 0;
    int32_t gezaehlt = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t* e = basis + OffEintraege + Eintrag * i;
        std::uint8_t t = e[2];
        // Values held in the slot are not counted, so a record with only such entries returns 0
        // too.
        if (!ausserhalb(t)) continue;
        // The distance counts from the start of the entry, not from its slot or the record.
        std::int64_t abstand = std::int64_t(OffEintraege + Eintrag * i) + lies32(e + 3);
        std::int64_t hoechstens = t == TAPI_TYPE_DOUBLE ? grenze - 8 : grenze;
        if (lies32(e + 3) == 0 || abstand > hoechstens) return 0;
        // The first test must precede the second, which reads the two length bytes. With a limit
        // of 1000, a binary at 990 may have 8 bytes, not 9.
        if (t == TAPI_TYPE_BINARY &&
            (abstand + 2 > grenze || abstand + 2 + lies16(basis + abstand) > grenze))
            return 0;
        // The search stops at the record size, so an unterminated text is rejected without reading
        // past it.
        if (t == TAPI_TYPE_STRING &&
            !std::memchr(basis + abstand, 0, std::size_t(grenze - abstand)))
            return 0;
        ++gezaehlt;
    }
    return gezaehlt;
}

}  // namespace

extern "C" {

// The entries refer by distance already, so both directions only check.
int32_t TApiPtrToOff(TApiRecord* record) { return pruefeVerweise(record); }
int32_t TApiOffToPtr(TApiRecord* record) { return pruefeVerweise(record); }

}  // extern "C"
