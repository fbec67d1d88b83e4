/*
 * Turns the tick file's header and records into their byte images and back, and fills the header's
 * text fields. Header fields pass one after another through a moving pointer, so the order of
 * calls is the file layout, and writing and reading must list the fields in the same order.
 * Numbers go through one pair of little-endian helpers, which makes the bytes independent of the
 * machine.
 */
#include "core/tickfile/format.h"

#include <cstdio>
#include <cstring>

#include "platform/ansi.h"
#include "platform/oledate.h"

namespace vqx {
namespace {

// Moves the pointer on by the field's own width, taken from its type. No bound is checked: the
// widths and the two bytes of MitVolumen must add up to exactly KopfLaenge.
template <std::size_t N>
void kopiere(std::uint8_t*& ziel, const std::array<char, N>& feld) {
    std::memcpy(ziel, feld.data(), N);
    ziel += N;
}

template <std::size_t N>
void hole(const std::uint8_t*& quelle, std::array<char, N>& feld) {
    std::memcpy(feld.data(), quelle, N);
    quelle += N;
}


}  // namespace

std::array<std::uint8_t, KopfLaenge> Tickdateikopf::alsBytes() const {
    std::array<std::uint8_t, KopfLaenge> b{};
    std::uint8_t* p = b.data();
    kopiere(p, Kennung);
    detail::schreibeLE(p, static_cast<std::uint16_t>(MitVolumen), 2);
    p += 2;
    kopiere(p, Titelname);
    kopiere(p, Kurzname);
    kopiere(p, Beschreibung);
    kopiere(p, LangnamenGueltig);
    kopiere(p, Langname);
    kopiere(p, Langkurzname);
    kopiere(p, Quelle);
    kopiere(p, Kontrakt);
    kopiere(p, Pflegedatum);
    kopiere(p, KursartName);
    kopiere(p, Pflegestempel);
    kopiere(p, Reserve2);
    return b;
}

Tickdateikopf Tickdateikopf::ausBytes(const std::uint8_t* daten, std::size_t n) {
    std::array<std::uint8_t, KopfLaenge> b{};
    // A short image leaves the zeros of `b` in place, so the fields beyond `n` read as NUL bytes;
    // bytes past the header are ignored.
    std::memcpy(b.data(), daten, n < b.size() ? n : b.size());
    Tickdateikopf k;
    const std::uint8_t* p = b.data();
    hole(p, k.Kennung);
    // Through 16 bits the sign survives: the bytes FF FF give 65535, which becomes -1.
    k.MitVolumen = static_cast<std::int16_t>(detail::leseLE(p, 2));
    p += 2;
    hole(p, k.Titelname);
    hole(p, k.Kurzname);
    hole(p, k.Beschreibung);
    hole(p, k.LangnamenGueltig);
    hole(p, k.Langname);
    hole(p, k.Langkurzname);
    hole(p, k.Quelle);
    hole(p, k.Kontrakt);
    hole(p, k.Pflegedatum);
    hole(p, k.KursartName);
    hole(p, k.Pflegestempel);
    hole(p, k.Reserve2);
    return k;
}

bool Tickdateikopf::hatKennung() const {
    return std::string_view(Kennung.data(), Kennung.size()) == Dateikennung;
}

namespace detail {

void schreibeLE(std::uint8_t* ziel, std::uint64_t wert, int bytes) {
    // Lowest byte first: 856 (0x358) in two bytes is 58 03. Bits above `bytes` are dropped.
    for (int i = 0; i < bytes; ++i) ziel[i] = static_cast<std::uint8_t>(wert >> (8 * i));
}

std::uint64_t leseLE(const std::uint8_t* quelle, int bytes) {
    std::uint64_t wert = 0;
    // Widened before the shift, since a byte would promote to int only and lose the upper half of
    // a double.
    for (int i = 0; i < bytes; ++i) wert |= std::uint64_t{quelle[i]} << (8 * i);
    return wert;
}


void setzeText(char* feld, std::size_t breite, std::string_view utf8) {
    std::string ansi = zuAnsi(utf8);
    // Cut after the conversion, so the width counts Windows-1252 bytes and no character is split.
    if (ansi.size() > breite) ansi.resize(breite);
    std::memcpy(feld, ansi.data(), ansi.size());
    std::memset(feld + ansi.size(), ' ', breite - ansi.size());
}

std::string leseText(const char* feld, std::size_t breite) {
    std::string ansi;
    ansi.reserve(breite);
    for (std::size_t i = 0; i < breite; ++i)
        if (feld[i] != '\0') ansi.push_back(feld[i]);
    return ausAnsi(ansi);
}

}  // namespace detail

void setzePflegestempel(Tickdateikopf& kopf, double ole) {
    Datumsteile t = teileAusOle(ole);
    char text[64];
    // Nineteen characters with a four-digit year; setzeFeld pads the twentieth with a blank.
    std::snprintf(text, sizeof text, "%04d#%02d#%02d#%02d#%02d#%02d", t.jahr, t.monat, t.tag,
                  t.stunde, t.minute, t.sekunde);
    setzeFeld(kopf.Pflegestempel, text);
}

void setzeKursartName(Tickdateikopf& kopf, std::span<const Kursartname> namen,
                      std::int32_t kursart) {
    for (const Kursartname& n : namen)
        if (n.kursart == kursart) {
            setzeFeld(kopf.KursartName, n.wort);
            return;
        }
}

std::array<std::uint8_t, SatzLaenge> Tickdatensatz::alsBytes() const {
    std::array<std::uint8_t, SatzLaenge> b{};
    schreibeNach(b.data());
    return b;
}

void Tickdatensatz::schreibeNach(std::uint8_t* ziel) const {
    // The bit patterns are stored, not converted values, so Leerwert and every other float come
    // back exactly.
    detail::schreibeLE(ziel, std::bit_cast<std::uint64_t>(Zeitpunkt), 8);
    detail::schreibeLE(ziel + 8, std::bit_cast<std::uint32_t>(Kurs), 4);
    detail::schreibeLE(ziel + 12, std::bit_cast<std::uint32_t>(Volumen), 4);
}

Tickdatensatz Tickdatensatz::ausBytes(const std::uint8_t* daten) {
    Tickdatensatz s;
    s.Zeitpunkt = std::bit_cast<double>(detail::leseLE(daten, 8));
    s.Kurs = std::bit_cast<float>(static_cast<std::uint32_t>(detail::leseLE(daten + 8, 4)));
    s.Volumen = std::bit_cast<float>(static_cast<std::uint32_t>(detail::leseLE(daten + 12, 4)));
    return s;
}

}  // namespace vqx
