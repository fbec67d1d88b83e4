#include "dde/werte.h"

#include <cfloat>
#include <charconv>
#include <cmath>

#include "platform/oledate.h"

namespace vqx::dde {

namespace {

// The text with the source's separators exchanged and the dropped characters
// gone, into `aus` (LaengsterWerttext bytes); false when it is longer.
bool ordne(std::string_view ein, std::string_view a, char aZiel, std::string_view b, char bZiel, bool ohneLeer,
           char* aus, std::size_t& n) {
    n = 0;
    const std::size_t laenge = ein.size();
    for (std::size_t i = 0; i < laenge;) {
        char c = ein[i];
        std::size_t schritt = 1;
        if (c == '\r' || c == '\n' || c == '\t') {
            ++i;
            continue;
        }
        if (!a.empty() && ein.compare(i, a.size(), a) == 0) {
            c = aZiel;
            schritt = a.size();
        } else if (!b.empty() && ein.compare(i, b.size(), b) == 0) {
            c = bZiel;
            schritt = b.size();
        } else if (ohneLeer && c == ' ') {
            ++i;
            continue;
        }
        if (n == LaengsterWerttext) return false;
        aus[n++] = c;
        i += schritt;
    }
    return true;
}

bool ziffer(char c) { return c >= '0' && c <= '9'; }

// One to `hoechstens` digits at p; the value and the count.
int ziffern(const char* p, const char* ende, int hoechstens, int& wert) {
    int n = 0;
    wert = 0;
    while (p + n < ende && n < hoechstens && ziffer(p[n])) wert = wert * 10 + (p[n++] - '0');
    return n;
}

bool istSchaltjahr(int j) { return (j % 4 == 0 && j % 100 != 0) || j % 400 == 0; }

bool gueltigerTag(int j, int m, int t) {
    static const int tage[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (j < 100 || j > 9999 || m < 1 || m > 12 || t < 1) return false;
    return t <= tage[m - 1] + (m == 2 && istSchaltjahr(j) ? 1 : 0);
}

// "d.M.yyyy", "d.M.yy" or ISO "yyyy-MM-dd" at p; moves p behind it.
bool leseDatum(const char*& p, const char* ende, char trenner, double& tage) {
    int a = 0, b = 0, c = 0;
    const char* q = p;
    const int na = ziffern(q, ende, 4, a);
    if (na == 0) return false;
    q += na;
    if (na == 4) {  // ISO
        if (q >= ende || *q != '-') return false;
        ++q;
        const int nb = ziffern(q, ende, 2, b);
        if (nb == 0 || (q += nb) >= ende || *q != '-') return false;
        ++q;
        const int nc = ziffern(q, ende, 2, c);
        if (nc == 0) return false;
        q += nc;
        if (!gueltigerTag(a, b, c)) return false;
        tage = oleDatum(a, b, c);
        p = q;
        return true;
    }
    if (na > 2 || q >= ende || *q != trenner) return false;
    ++q;
    const int nb = ziffern(q, ende, 2, b);
    if (nb == 0 || (q += nb) >= ende || *q != trenner) return false;
    ++q;
    const int nc = ziffern(q, ende, 4, c);
    if (nc != 2 && nc != 4) return false;
    q += nc;
    if (nc == 2) c += c < 30 ? 2000 : 1900;
    if (!gueltigerTag(c, b, a)) return false;
    tage = oleDatum(c, b, a);
    p = q;
    return true;
}

// "H:mm" or "H:mm:ss" at p; moves p behind it.
bool leseZeit(const char*& p, const char* ende, char trenner, double& anteil) {
    int h = 0, m = 0, s = 0;
    const char* q = p;
    const int nh = ziffern(q, ende, 2, h);
    if (nh == 0 || (q += nh) >= ende || *q != trenner) return false;
    ++q;
    const int nm = ziffern(q, ende, 2, m);
    if (nm == 0) return false;
    q += nm;
    if (q < ende && *q == trenner) {
        ++q;
        const int ns = ziffern(q, ende, 2, s);
        if (ns == 0) return false;
        q += ns;
    }
    if (h > 23 || m > 59 || s > 59) return false;
    anteil = oleZeit(h, m, s);
    p = q;
    return true;
}

}  // namespace

bool LeseZahlwert(std::string_view text, std::string_view dezimal, std::string_view tausender,
                  const Ortstrennzeichen& ort, float& wert) {
    char roh[LaengsterWerttext];
    std::size_t n = 0;
    if (!ordne(text, dezimal, ort.dezimal, tausender, ort.tausender, true, roh, n)) return false;

    // Checked and rewritten as "[-]digits[.digits][e[-]digits]" for from_chars.
    char klar[LaengsterWerttext + 2];
    std::size_t k = 0, i = 0;
    if (i < n && (roh[i] == '+' || roh[i] == '-')) {
        if (roh[i] == '-') klar[k++] = '-';
        ++i;
    }
    int stellen = 0, gruppe = 0;  // digits in all, digits of the current group
    bool gruppiert = false;
    for (; i < n; ++i) {
        const char c = roh[i];
        if (ziffer(c)) {
            klar[k++] = c;
            ++stellen;
            ++gruppe;
        } else if (c == ort.tausender && ort.tausender != ort.dezimal) {
            if (gruppe == 0 || gruppe > 3 || (gruppiert && gruppe != 3)) return false;
            gruppiert = true;
            gruppe = 0;
        } else {
            break;
        }
    }
    if (gruppiert && gruppe != 3) return false;
    if (i < n && roh[i] == ort.dezimal) {
        klar[k++] = '.';
        for (++i; i < n && ziffer(roh[i]); ++i) {
            klar[k++] = roh[i];
            ++stellen;
        }
    }
    if (stellen == 0) return false;
    if (i < n && (roh[i] == 'E' || roh[i] == 'e')) {
        klar[k++] = 'e';
        ++i;
        if (i < n && (roh[i] == '+' || roh[i] == '-')) klar[k++] = roh[i++];
        if (i == n || !ziffer(roh[i])) return false;
        while (i < n && ziffer(roh[i])) klar[k++] = roh[i++];
    }
    if (i != n) return false;
    double v = 0;
    const auto [ende, ec] = std::from_chars(klar, klar + k, v);
    if (ec == std::errc::result_out_of_range) {
        // Too small for a double is 0; too large is no value.
        for (std::size_t j = 0; j < k; ++j)
            if (klar[j] == 'e') {
                if (j + 1 < k && klar[j + 1] == '-') {
                    wert = 0;
                    return true;
                }
                break;
            }
        return false;
    }
    if (ec != std::errc() || ende != klar + k || !std::isfinite(v) || std::fabs(v) > FLT_MAX) return false;
    wert = static_cast<float>(v);
    return true;
}

bool LeseDatumwert(std::string_view text, std::string_view datum, std::string_view zeit, bool ohneLeerzeichen,
                   const Ortstrennzeichen& ort, double& wert) {
    char roh[LaengsterWerttext];
    std::size_t n = 0;
    if (!ordne(text, datum, ort.datum, zeit, ort.zeit, ohneLeerzeichen, roh, n)) return false;
    const char* p = roh;
    const char* ende = roh + n;
    while (p < ende && *p == ' ') ++p;
    while (ende > p && ende[-1] == ' ') --ende;
    if (p == ende) return false;

    double tage = 0, anteil = 0;
    const char* q = p;
    if (leseZeit(q, ende, ort.zeit, anteil) && q == ende) {
        wert = anteil;
        return true;
    }
    if (!leseDatum(p, ende, ort.datum, tage)) return false;
    if (p == ende) {
        wert = tage;
        return true;
    }
    const bool iso = p - roh >= 10 && p[-3] == '-';
    if (iso && *p == 'T') {
        ++p;
    } else {
        if (*p != ' ') return false;
        while (p < ende && *p == ' ') ++p;
    }
    if (!leseZeit(p, ende, ort.zeit, anteil) || p != ende) return false;
    wert = tage + anteil;
    return true;
}

std::string ZahlAlsOrtstext(double x, const Ortstrennzeichen& ort) {
    std::string s = zahlText(x, 15);
    for (char& c : s)
        if (c == ',') c = ort.dezimal;
    return s;
}

}  // namespace vqx::dde
