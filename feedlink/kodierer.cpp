/*
 * Assembles feed blocks byte by byte in a growing buffer. A market block gets a four-byte head in
 * its constructor, then the item calls append a field head and a value and return the block for
 * chaining. The encoding chosen at construction decides the field head: one byte for 0, two for 1,
 * three for 2. Multi-byte values go out low byte first, but the field id of encoding 2 goes high
 * byte first. The order of calls is the order of the bytes.
 */
#include "feedlink/kodierer.h"

#include <cmath>
#include <cstring>

namespace vqx::feedlink {
namespace {

// Low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void haenge32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}

}  // namespace

// Bit 31 holds the sign, bits 26 to 30 the index and bits 0 to 25 the numerator; the masks keep a
// wide argument out of its neighbour's bits. Bruch(true, 2, 12345), that is -123.45, gives
// 0x88003039.
TApiFraction Bruch(bool negativ, unsigned index, std::uint32_t zaehler) {
    return (negativ ? 0x80000000u : 0u) | ((index & 31u) << 26) | (zaehler & 0x03FFFFFFu);
}

TApiFraction BruchAus(double wert, unsigned index) {
    static constexpr double Nenner[18] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 2,
                                          4, 8,  16,  32,  64,  128, 256, 1e8, 1e9};
    double n = index < 18 ? Nenner[index] : 1;
    // The magnitude is scaled alone because the sign has its own bit: -2.75 with index 9
    // (quarters) becomes numerator 11 with the sign set.
    double z = std::round(std::fabs(wert) * n);
    // Must come before Bruch, whose mask would turn 67108864 into 0 instead of the largest
    // numerator.
    if (z > double(0x03FFFFFF)) z = double(0x03FFFFFF);
    return Bruch(wert < 0, index, std::uint32_t(z));
}

Marktblock::Marktblock(int kodierung, std::uint8_t nachricht, std::uint8_t wertpapier,
                       std::uint8_t markt)
    : kodierung_(kodierung) {
    std::uint8_t art = kodierung == 0 ? Kodierung0 : kodierung == 1 ? Kodierung1 : Kodierung2;
    // The message type is stored as its complement, so type 3 becomes 252.
    b_ = {art, std::uint8_t(255 - nachricht), wertpapier, markt};
}

void Marktblock::kopf2(std::uint8_t form, std::uint16_t id) {
    b_.push_back(form);
    b_.push_back(std::uint8_t(id >> 8));
    b_.push_back(std::uint8_t(id));
}

// Two bytes hold the form and a 12-bit id: form 0x20 with id 0x123 gives 21 23.
void Marktblock::kopf1(std::uint8_t form, std::uint16_t id) {
    b_.push_back(std::uint8_t(form | ((id >> 8) & 0x0F)));
    b_.push_back(std::uint8_t(id));
}

void Marktblock::wert32(std::uint32_t v) { haenge32(b_, v); }

// No length is written, so the closing zero alone marks where the text ends.
void Marktblock::zeichenkette(std::string_view s) {
    b_.insert(b_.end(), s.begin(), s.end());
    b_.push_back(0);
}

Marktblock& Marktblock::symbol(std::string_view s) { return text(0, s); }

Marktblock& Marktblock::text(std::uint16_t id, std::string_view s) {
    if (kodierung_ == 0)
        b_.push_back(std::uint8_t(id & 0x7F));
    else if (kodierung_ == 1)
        kopf1(0x30, id);
    else
        kopf2(11, id);
    zeichenkette(s);
    return *this;
}

Marktblock& Marktblock::ganz(std::uint16_t id, std::int32_t v) {
    if (kodierung_ == 0)
        b_.push_back(std::uint8_t(0x80 | (id & 0x7F)));
    else if (kodierung_ == 1)
        kopf1(0x10, id);
    else
        kopf2(7, id);
    wert32(std::uint32_t(v));
    return *this;
}

// In encoding 0 the bytes are those of ganz: id 5 gives 0x85 in both.
Marktblock& Marktblock::bruch(std::uint16_t id, TApiFraction f) {
    if (kodierung_ == 0)
        b_.push_back(std::uint8_t(0x80 | (id & 0x7F)));
    else if (kodierung_ == 1)
        kopf1(0x20, id);
    else
        kopf2(12, id);
    wert32(f);
    return *this;
}

Marktblock& Marktblock::klein(std::uint16_t id, std::uint8_t v) {
    if (kodierung_ == 0)
        b_.push_back(std::uint8_t(id & 0x7F));
    else if (kodierung_ == 1)
        kopf1(0x00, id);
    else
        kopf2(2, id);
    b_.push_back(v);
    return *this;
}

Marktblock& Marktblock::zeichen(std::uint16_t id, char c) {
    kopf2(1, id);
    b_.push_back(std::uint8_t(c));
    return *this;
}

// Two's complement, low byte first: -2 gives FE FF.
Marktblock& Marktblock::kurz(std::uint16_t id, std::int16_t v) {
    kopf2(3, id);
    b_.push_back(std::uint8_t(v));
    b_.push_back(std::uint8_t(std::uint16_t(v) >> 8));
    return *this;
}

Marktblock& Marktblock::kurzOhne(std::uint16_t id, std::uint16_t v) {
    kopf2(4, id);
    b_.push_back(std::uint8_t(v));
    b_.push_back(std::uint8_t(v >> 8));
    return *this;
}

Marktblock& Marktblock::ohne(std::uint16_t id, std::uint32_t v) {
    kopf2(8, id);
    wert32(v);
    return *this;
}

// Carries the bit pattern, not a converted number: 1.0f gives 00 00 80 3F.
Marktblock& Marktblock::gleitend(std::uint16_t id, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    kopf2(9, id);
    wert32(bits);
    return *this;
}

Marktblock& Marktblock::doppelt(std::uint16_t id, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    kopf2(10, id);
    // Low half first, so that the eight bytes together are little-endian.
    wert32(std::uint32_t(bits));
    wert32(std::uint32_t(bits >> 32));
    return *this;
}

Marktblock& Marktblock::binaer(std::uint16_t id, const Bytes& daten) {
    kopf2(13, id);
    // The count has 16 bits, so daten may hold at most 65535 bytes.
    b_.push_back(std::uint8_t(daten.size()));
    b_.push_back(std::uint8_t(daten.size() >> 8));
    b_.insert(b_.end(), daten.begin(), daten.end());
    return *this;
}

Marktblock& Marktblock::verborgen(std::uint16_t id, std::uint32_t v) {
    kopf2(14, id);
    wert32(v);
    return *this;
}

Marktblock& Marktblock::ende() {
    b_.push_back(kodierung_ == 1 ? 0x40 : 0x00);
    return *this;
}

Marktblock& Marktblock::roh(const Bytes& b) {
    b_.insert(b_.end(), b.begin(), b.end());
    return *this;
}

Bytes Datumzeitblock(std::uint32_t stunde, std::uint32_t minute, std::uint32_t sekunde,
                     std::uint32_t tag, std::uint32_t monat, std::uint32_t jahr) {
    Bytes b{1};
    for (std::uint32_t v : {stunde, minute, sekunde, tag, monat, jahr}) haenge32(b, v);
    return b;
}

// werte[i] lands at offset 1 + 4 * i, so werte[14] is the value at 57.
Bytes Statistikblock(const std::array<std::uint32_t, 16>& werte) {
    Bytes b{5};
    for (std::uint32_t v : werte) haenge32(b, v);
    return b;
}

// The text has neither length nor closing zero; it runs to the end of the block.
Bytes Fehlerblock(std::int32_t code, std::string_view text) {
    Bytes b{9};
    haenge32(b, std::uint32_t(code));
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

// Four zero bytes follow the kind, which puts the length at offset 5 and the text at 9.
Bytes Admintextblock(std::string_view text) {
    Bytes b{251, 0, 0, 0, 0};
    haenge32(b, std::uint32_t(text.size()));
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

Bytes Kommandoblock(std::string_view text) {
    Bytes b{0xFF, 0xFA, 0x08};
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    return b;
}

}  // namespace vqx::feedlink
