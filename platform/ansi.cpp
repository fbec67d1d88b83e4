#include "platform/ansi.h"

#include <array>
#include <cstdint>

namespace vqx {
namespace {

// Code points of the bytes 0x80..0x9F; the rest of the page equals Latin-1.
constexpr std::array<char32_t, 32> kHoch = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Decodes one UTF-8 sequence at s[i]; returns U+FFFD for invalid input and
// advances i past what was consumed. Only the shortest form of a code point
// is valid: an over-long form (C0 8A for a line feed), a surrogate, a value
// beyond U+10FFFF, a cut sequence and a stray continuation byte are invalid,
// and each byte of them becomes U+FFFD on its own.
char32_t naechsterCodepunkt(std::string_view s, std::size_t& i) {
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int laenge = 0;
    char32_t cp = 0;
    // The range of the second byte rules out the over-long forms, the
    // surrogates (ED A0..BF) and what lies beyond U+10FFFF (F4 90..BF, F5..).
    unsigned char von = 0x80, bis = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        laenge = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        laenge = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) von = 0xA0;
        if (b0 == 0xED) bis = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        laenge = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) von = 0x90;
        if (b0 == 0xF4) bis = 0x8F;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + laenge > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < laenge; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        if (k == 1 ? (b < von || b > bis) : (b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += laenge;
    return cp;
}

int ansiByte(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (std::size_t k = 0; k < kHoch.size(); ++k)
        if (kHoch[k] == cp) return static_cast<int>(0x80 + k);
    return -1;
}

void haengeUtf8An(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::string zuAnsi(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        // A run of ASCII is the same bytes in Windows-1252: copied whole.
        std::size_t ende = i;
        while (ende < utf8.size() && static_cast<unsigned char>(utf8[ende]) < 0x80) ++ende;
        out.append(utf8.data() + i, ende - i);
        if ((i = ende) >= utf8.size()) break;
        int b = ansiByte(naechsterCodepunkt(utf8, i));
        out.push_back(b < 0 ? '?' : static_cast<char>(b));
    }
    return out;
}

std::string ausAnsi(std::string_view ansi) {
    std::string out;
    out.reserve(ansi.size() + ansi.size() / 4);
    for (char c : ansi) {
        auto b = static_cast<unsigned char>(c);
        char32_t cp = (b >= 0x80 && b < 0xA0) ? kHoch[b - 0x80] : b;
        haengeUtf8An(out, cp);
    }
    return out;
}

bool istAnsiDarstellbar(std::string_view utf8) {
    std::size_t i = 0;
    while (i < utf8.size())
        if (ansiByte(naechsterCodepunkt(utf8, i)) < 0) return false;
    return true;
}

}  // namespace vqx
