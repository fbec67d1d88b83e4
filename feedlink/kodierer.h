#pragma once
// Builds raw feed blocks as the server sends them: market data in the three
// item encodings and the admin blocks. Tests make their fixtures with it and
// the simulated server sends with it; it is not part of the library's
// exports.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "feedlink/feedlink.h"

namespace vqx::feedlink {

using Bytes = std::vector<std::uint8_t>;

// Block kinds of market data by item encoding.
inline constexpr std::uint8_t Kodierung0 = 248, Kodierung1 = 244, Kodierung2 = 243;

// A price as a fraction: sign, denominator index (0..7 powers of ten, 8..15
// halves to 256ths, 16: 10^8, 17: 10^9), numerator (26 bits).
TApiFraction Bruch(bool negativ, unsigned index, std::uint32_t zaehler);
// The fraction nearest to wert with the denominator of index.
TApiFraction BruchAus(double wert, unsigned index);

// One market-data block. The items follow in the order they are added; what
// an item becomes is up to the decoder's rules (in encoding 0 the field id
// and the message type decide between text, fraction and integer, so the
// caller picks ids that fit).
class Marktblock {
  public:
    // kodierung 0, 1 or 2.
    Marktblock(int kodierung, std::uint8_t nachricht, std::uint8_t wertpapier, std::uint8_t markt);

    // Every encoding.
    Marktblock& symbol(std::string_view s);
    Marktblock& text(std::uint16_t id, std::string_view s);
    // A 32-bit integer (type 7); in encoding 0 the top-bit form.
    Marktblock& ganz(std::uint16_t id, std::int32_t v);
    // A fraction (type 12); in encoding 0 the top-bit form of a fraction id.
    Marktblock& bruch(std::uint16_t id, TApiFraction f);
    // One byte (type 7 in encodings 0 and 1, type 2 in encoding 2).
    Marktblock& klein(std::uint16_t id, std::uint8_t v);

    // Encoding 2 only: the remaining forms.
    Marktblock& zeichen(std::uint16_t id, char c);             // type 1
    Marktblock& kurz(std::uint16_t id, std::int16_t v);        // type 3
    Marktblock& kurzOhne(std::uint16_t id, std::uint16_t v);   // type 4
    Marktblock& ohne(std::uint16_t id, std::uint32_t v);       // type 8
    Marktblock& gleitend(std::uint16_t id, float v);           // type 9
    Marktblock& doppelt(std::uint16_t id, double v);           // type 10
    Marktblock& binaer(std::uint16_t id, const Bytes& daten);  // type 13
    Marktblock& verborgen(std::uint16_t id, std::uint32_t v);  // type 14

    // The ending form (encodings 1 and 2).
    Marktblock& ende();
    // Bytes as they stand, for damaged blocks.
    Marktblock& roh(const Bytes& b);

    const Bytes& bytes() const { return b_; }

  private:
    void kopf2(std::uint8_t form, std::uint16_t id);
    void kopf1(std::uint8_t form, std::uint16_t id);
    void wert32(std::uint32_t v);
    void zeichenkette(std::string_view s);

    int kodierung_;
    Bytes b_;
};

// Date and time (kind 1).
Bytes Datumzeitblock(std::uint32_t stunde, std::uint32_t minute, std::uint32_t sekunde,
                     std::uint32_t tag, std::uint32_t monat, std::uint32_t jahr);
// Statistics (kind 5): the sixteen values at offsets 1, 5, ..., 61; the
// value at 57 carries the feed server's version.
Bytes Statistikblock(const std::array<std::uint32_t, 16>& werte);
// Error (kind 9).
Bytes Fehlerblock(std::int32_t code, std::string_view text);
// Admin text (kind 251), the count being the text's length.
Bytes Admintextblock(std::string_view text);

// Control blocks the library sends (for comparing what a server receives).
Bytes Kommandoblock(std::string_view text);

}  // namespace vqx::feedlink
