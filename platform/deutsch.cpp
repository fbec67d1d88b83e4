#include "platform/deutsch.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/oledate.h"

namespace vqx {
namespace {

std::string zweistellig(int n) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", n);
    return b;
}

std::string_view trimmeLeerUndTab(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Whole non-negative number made only of digits; false when empty or not digits.
bool ziffernZahl(std::string_view s, int& out) {
    if (s.empty() || s.size() > 9) return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

std::vector<std::string_view> teile(std::string_view s, char trenner) {
    std::vector<std::string_view> r;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == trenner) {
            r.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return r;
}

bool leseZeitTeil(std::string_view s, double& zeit) {
    auto t = teile(s, ':');
    if (t.size() < 2 || t.size() > 3) return false;
    int h, m, sek = 0;
    if (!ziffernZahl(t[0], h) || !ziffernZahl(t[1], m)) return false;
    if (t.size() == 3 && !ziffernZahl(t[2], sek)) return false;
    if (h > 23 || m > 59 || sek > 59) return false;
    zeit = oleZeit(h, m, sek);
    return true;
}

bool istSchaltjahr(int j) { return (j % 4 == 0 && j % 100 != 0) || j % 400 == 0; }

bool leseDatumTeil(std::string_view s, double& datum) {
    auto t = teile(s, '.');
    if (t.size() == 4 && t[3].empty()) t.pop_back();  // "1.2.2024." is accepted
    if (t.size() != 3) return false;
    int d, m, j;
    if (!ziffernZahl(t[0], d) || !ziffernZahl(t[1], m) || !ziffernZahl(t[2], j)) return false;
    if (t[2].size() <= 2) j += j < 30 ? 2000 : 1900;
    if (j < 100 || j > 9999 || m < 1 || m > 12 || d < 1) return false;
    static const int tage[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int max = tage[m - 1] + (m == 2 && istSchaltjahr(j) ? 1 : 0);
    if (d > max) return false;
    datum = oleDatum(j, m, d);
    return true;
}

}  // namespace

std::string zahlText(double x, int stellen) {
    if (x == 0) return "0";
    // to_chars, unlike printf, never follows the process locale.
    char b[64];
    auto r = std::to_chars(b, b + sizeof b, x, std::chars_format::general, stellen);
    std::string s(b, r.ptr);
    for (char& c : s)
        if (c == 'e') c = 'E';
    std::string mantisse = s, exponent;
    if (auto e = s.find('E'); e != std::string::npos) {
        mantisse = s.substr(0, e);
        exponent = s.substr(e);  // "E+15", "E-05"
    }
    if (mantisse.find('.') != std::string::npos) {
        while (!mantisse.empty() && mantisse.back() == '0') mantisse.pop_back();
        if (!mantisse.empty() && mantisse.back() == '.') mantisse.pop_back();
    }
    for (char& c : mantisse)
        if (c == '.') c = ',';
    return mantisse + exponent;
}

std::string zahlTextMitStellen(double x, int nachkomma) {
    char b[400];
    auto r = std::to_chars(b, b + sizeof b, x, std::chars_format::fixed, nachkomma);
    std::string s(b, r.ptr);
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

bool leseZahl(std::string_view text, double& wert) {
    std::string_view s = trimmeLeerUndTab(text);
    std::string puffer;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') puffer.push_back('-');
        ++i;
    }
    bool ziffern = false, komma = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            puffer.push_back(c);
            ziffern = true;
        } else if (c == '.' && !komma) {
            continue;  // thousands separator
        } else if (c == ',' && !komma) {
            komma = true;
            puffer.push_back('.');
        } else {
            break;
        }
    }
    if (!ziffern) return false;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
        puffer.push_back('e');
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) puffer.push_back(s[i++]);
        bool expZiffern = false;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            puffer.push_back(s[i++]);
            expZiffern = true;
        }
        if (!expZiffern) return false;
    }
    if (i != s.size()) return false;
    double v = 0;
    auto [ende, ec] = std::from_chars(puffer.data(), puffer.data() + puffer.size(), v);
    if (ec != std::errc() || ende != puffer.data() + puffer.size()) return false;
    if (!std::isfinite(v)) return false;
    wert = v;
    return true;
}

std::string datumText(double ole) {
    Datumsteile t = teileAusOle(ole);
    char b[32];
    std::snprintf(b, sizeof b, "%02d.%02d.%04d", t.tag, t.monat, t.jahr);
    return b;
}

std::string zeitText(double ole) {
    Datumsteile t = teileAusOle(ole);
    return zweistellig(t.stunde) + ":" + zweistellig(t.minute) + ":" + zweistellig(t.sekunde);
}

std::string datumZeitText(double ole) {
    Datumsteile t = teileAusOle(ole);
    bool ohneZeit = t.stunde == 0 && t.minute == 0 && t.sekunde == 0;
    bool ohneDatum = t.jahr == 1899 && t.monat == 12 && t.tag == 30;
    if (ohneDatum && !ohneZeit) return zeitText(ole);
    if (ohneZeit) return datumText(ole);
    return datumText(ole) + " " + zeitText(ole);
}

bool leseDatumZeit(std::string_view text, double& wert) {
    std::string_view s = trimmeLeerUndTab(text);
    if (s.empty()) return false;
    auto leer = s.find(' ');
    if (leer != std::string_view::npos) {
        double d, z;
        if (!leseDatumTeil(s.substr(0, leer), d)) return false;
        if (!leseZeitTeil(trimmeLeerUndTab(s.substr(leer + 1)), z)) return false;
        wert = d + z;
        return true;
    }
    double v;
    if (s.find(':') != std::string_view::npos) {
        if (!leseZeitTeil(s, v)) return false;
    } else if (!leseDatumTeil(s, v)) {
        return false;
    }
    wert = v;
    return true;
}

}  // namespace vqx
