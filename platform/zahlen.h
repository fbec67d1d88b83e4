#pragma once
// Reading numbers the way stored settings and command lines are read:
// the number at the start of a text, "." as decimal point, and whole numbers
// rounded half to even.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace vqx {

// The number at the start of the text (the original's Val): leading blanks and
// tabs are skipped, then an optional sign, digits, "." and digits, and an
// exponent ("E" or "D"); "&H" and "&O" start hexadecimal and octal numbers.
// Reading stops at the first character that cannot continue the number; no
// number gives 0.
double zahlAmAnfang(std::string_view text);

// Rounds to the nearest whole number, halves to the even neighbour.
double rundeHalbGerade(double x);

// Converts to a 32-bit (16-bit) whole number, halves to even; raises
// Laufzeitfehler 6 "Überlauf" when the value does not fit.
std::int32_t ganzzahl32(double x);
std::int16_t ganzzahl16(double x);

// A stored whole number: the number at the start of the text, rounded half to
// even, as a 32-bit value (raises 6 when it does not fit).
std::int32_t leseGanzzahl(std::string_view text);

// A stored switch: the number at the start of the text, non-zero is on.
bool leseSchalter(std::string_view text);

// A number from the environment (a setting of the simulated data sources and
// tests): false when the variable is missing or is not exactly a number.
template <class T>
bool leseUmgebungszahl(const char* name, T& wert) {
    const char* s = std::getenv(name);
    if (!s || !*s) return false;
    T v{};
    auto [p, ec] = std::from_chars(s, s + std::strlen(s), v);
    if (ec != std::errc() || *p != '\0') return false;
    wert = v;
    return true;
}

}  // namespace vqx
