#pragma once
// The tick file shared by every edition, the viewer and the filter: an 856-byte
// header followed by 16-byte records, all numbers little-endian, text fields in
// Windows-1252 at their full width.
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/oledate.h"

namespace vqx {

inline constexpr std::int64_t KopfLaenge = 856;
inline constexpr std::int64_t SatzLaenge = 16;

// "No value": -2.123456E+38, bytes 46 C0 1F FF in a file.
inline constexpr float Leerwert = std::bit_cast<float>(std::uint32_t{0xFF1FC046u});

// The magic at the start of every tick file (36 characters, no padding).
inline constexpr std::string_view Dateikennung = "PNW QuoteCatcher-Datei Version 01.00";

// The last header byte (offset 855) of a file the filter rewrote: 128. A
// recorder's header never has it; any other value means unmarked.
inline constexpr std::int64_t MarkenOffset = KopfLaenge - 1;
inline constexpr std::uint8_t Konvertierungsmarke = 128;

// The header image: thirteen fixed-width text fields and one 16-bit integer,
// in file order. A field never set holds NUL bytes.
struct Tickdateikopf {
    std::array<char, 36> Kennung{};
    std::int16_t MitVolumen = 0;  // -1 = the records carry volumes
    std::array<char, 50> Titelname{};
    std::array<char, 18> Kurzname{};
    std::array<char, 250> Beschreibung{};
    std::array<char, 2> LangnamenGueltig{};
    std::array<char, 130> Langname{};
    std::array<char, 68> Langkurzname{};
    std::array<char, 10> Quelle{};
    std::array<char, 100> Kontrakt{};
    std::array<char, 8> Pflegedatum{};  // rec_zazuvur's back-fill stamp
    std::array<char, 12> KursartName{};
    std::array<char, 20> Pflegestempel{};
    std::array<char, 150> Reserve2{};  // last byte (offset 855): the filter's conversion mark

    std::array<std::uint8_t, KopfLaenge> alsBytes() const;
    // Reads an image from the first 856 bytes; missing bytes count as 0.
    static Tickdateikopf ausBytes(const std::uint8_t* daten, std::size_t n = KopfLaenge);

    bool hatKennung() const;  // Kennung equals Dateikennung in all 36 bytes
};

// Fills the zero image for one title and price kind; each edition has its own.
using KopfBauer = std::function<void(Tickdateikopf&)>;

// Sets a text field from UTF-8: converted to Windows-1252, cut to the width or
// padded with blanks up to it.
template <std::size_t N>
void setzeFeld(std::array<char, N>& feld, std::string_view utf8);
// The field as UTF-8, with its NUL bytes dropped and blanks kept.
template <std::size_t N>
std::string leseFeld(const std::array<char, N>& feld);

// The time of the last merge: "yyyy#mm#dd#hh#mm#ss" and one blank.
void setzePflegestempel(Tickdateikopf& kopf, double ole);

// The word an edition writes into KursartName for one of its price kinds
// (the kinds are numbered by each edition; the words are the charting
// program's: "Bezahlt", "Brief", "Geld", "OpenInt", "BAVolume", "Position").
struct Kursartname {
    std::int32_t kursart;
    std::string_view wort;
};
// Sets KursartName to the word `namen` gives the kind; a kind without one
// leaves the field as it is.
void setzeKursartName(Tickdateikopf& kopf, std::span<const Kursartname> namen,
                      std::int32_t kursart);

struct Tickdatensatz {
    double Zeitpunkt = 0;  // OLE date, local time
    float Kurs = 0;
    float Volumen = 0;

    std::array<std::uint8_t, SatzLaenge> alsBytes() const;
    void schreibeNach(std::uint8_t* ziel) const;  // 16 bytes
    static Tickdatensatz ausBytes(const std::uint8_t* daten);

    friend bool operator==(const Tickdatensatz&, const Tickdatensatz&) = default;
};

// A record the files may take: its time a date of the OLE range (NaN and the
// infinities are none) other than 0, its price and volume numbers. Readers
// sort, count and show by the time; one that is no date breaks them for the
// whole file. Time 0 marks an empty record: the end repair cuts trailing ones
// as padding. A volume that is no number spoils every sum over the file.
inline bool istSchreibbar(const Tickdatensatz& s) {
    return oleGueltig(s.Zeitpunkt) && s.Zeitpunkt != 0 && std::isfinite(s.Kurs) &&
           std::isfinite(s.Volumen);
}

// A file length that is a header and whole records.
inline bool istWohlgeformt(std::int64_t laenge) {
    return laenge >= KopfLaenge && (laenge - KopfLaenge) % SatzLaenge == 0;
}

namespace detail {
// Little-endian numbers of `bytes` bytes (the tick file and its journal).
void schreibeLE(std::uint8_t* ziel, std::uint64_t wert, int bytes);
std::uint64_t leseLE(const std::uint8_t* quelle, int bytes);
void setzeText(char* feld, std::size_t breite, std::string_view utf8);
std::string leseText(const char* feld, std::size_t breite);
}  // namespace detail

template <std::size_t N>
void setzeFeld(std::array<char, N>& feld, std::string_view utf8) {
    detail::setzeText(feld.data(), N, utf8);
}

template <std::size_t N>
std::string leseFeld(const std::array<char, N>& feld) {
    return detail::leseText(feld.data(), N);
}

}  // namespace vqx
