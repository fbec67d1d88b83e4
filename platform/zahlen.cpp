#include "platform/zahlen.h"

#include <charconv>
#include <string>
#include <cmath>
#include <limits>

#include "platform/fehler.h"

namespace vqx {

double zahlAmAnfang(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    if (i + 1 < s.size() && s[i] == '&') {
        char art = static_cast<char>(s[i + 1] | 0x20);
        int basis = art == 'h' ? 16 : art == 'o' ? 8 : 0;
        if (basis) {
            double wert = 0;
            for (i += 2; i < s.size(); ++i) {
                int z;
                char c = s[i];
                if (c >= '0' && c <= '9') z = c - '0';
                else if (basis == 16 && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') z = (c | 0x20) - 'a' + 10;
                else break;
                if (z >= basis) break;
                wert = wert * basis + z;
            }
            return wert;
        }
    }
    // Collect the matched characters and convert them exactly; strtod would
    // follow the process locale, which Qt sets from the environment.
    std::string puffer;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') puffer.push_back('-');
        ++i;
    }
    bool ziffern = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        puffer.push_back(s[i++]);
        ziffern = true;
    }
    if (i < s.size() && s[i] == '.') {
        puffer.push_back('.');
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            puffer.push_back(s[i++]);
            ziffern = true;
        }
    }
    if (!ziffern) return 0;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        std::size_t j = i + 1;
        std::string exp = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp.push_back(s[j++]);
        bool expZiffern = false;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            exp.push_back(s[j++]);
            expZiffern = true;
        }
        if (expZiffern) puffer += exp;
    }
    double wert = 0;
    auto [ende, ec] = std::from_chars(puffer.data(), puffer.data() + puffer.size(), wert);
    (void)ende;
    if (ec == std::errc::result_out_of_range) {
        if (puffer.find("e-") != std::string::npos) return 0;  // too small: nothing left
        throw Laufzeitfehler(fehlernr::Ueberlauf, "Überlauf");
    }
    return wert;
}

double rundeHalbGerade(double x) {
    // In plain arithmetic rather than through the rounding mode: floor and
    // the difference below are exact in every mode, and a compiler may move
    // a call to nearbyint across a change of the mode.
    if (!std::isfinite(x)) return x;
    const double unten = std::floor(x);
    const double rest = x - unten;  // exact: the bits of x below its units
    const double r = rest < 0.5 ? unten
                     : rest > 0.5 || std::fmod(unten, 2.0) != 0 ? unten + 1
                                                                : unten;
    return r == 0 ? std::copysign(0.0, x) : r;  // -0.4 gives -0, as nearbyint does
}

std::int32_t ganzzahl32(double x) {
    double r = rundeHalbGerade(x);
    if (!(r >= std::numeric_limits<std::int32_t>::min() &&
          r <= std::numeric_limits<std::int32_t>::max()))
        throw Laufzeitfehler(fehlernr::Ueberlauf, "Überlauf");
    return static_cast<std::int32_t>(r);
}

std::int16_t ganzzahl16(double x) {
    double r = rundeHalbGerade(x);
    if (!(r >= std::numeric_limits<std::int16_t>::min() &&
          r <= std::numeric_limits<std::int16_t>::max()))
        throw Laufzeitfehler(fehlernr::Ueberlauf, "Überlauf");
    return static_cast<std::int16_t>(r);
}

std::int32_t leseGanzzahl(std::string_view text) { return ganzzahl32(zahlAmAnfang(text)); }

bool leseSchalter(std::string_view text) { return zahlAmAnfang(text) != 0; }

}  // namespace vqx
