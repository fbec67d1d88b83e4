/*
 * Turns the text of a received value into a float or an OLE date number, and a number back into
 * text with the local decimal sign. The caller names the source's own separators; they are
 * exchanged for the local ones while reading, and the parsers below see the local ones alone.
 * Numbers are read in one pass without a copy, and fall back to from_chars when that pass cannot
 * round exactly. Dates and times are read in place, or from a cleaned copy on the stack when
 * something has to be exchanged or dropped. The readers return false on text they do not fully
 * understand and then leave the caller's result untouched.
 */
#include "dde/werte.h"

#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/oledate.h"

namespace vqx::dde {

namespace {

// The text with the source's separators exchanged and the dropped characters
// gone, into `aus` (LaengsterWerttext bytes); false when it is longer.
bool ordne(std::string_view ein, std::string_view a, char aZiel, std::string_view b, char bZiel, bool ohneLeer,
           char* aus, std::size_t& n) {
    // One pass that consumes source characters and writes each target once, so separators can
    // trade places: with "," for decimals and "." for thousands, "1.234,5" becomes "1,234.5" where
    // the local signs are the other way round. An empty separator matches nothing.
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
        // Tested before the write, so the limit applies to what is kept; dropped characters do not
        // count.
        if (n == LaengsterWerttext) return false;
        aus[n++] = c;
        i += schritt;
    }
    return true;
}

bool ziffer(char c) { return c >= '0' && c <= '9'; }

// One to `hoechstens` digits at p; the value and the count.
int ziffern(const char* p, const char* ende, int hoechstens, int& wert) {
    // Stops at the limit even if more digits follow; the caller notices the rest because the next
    // character is not the one it expects. A count of 0 means no digit stood there.
    int n = 0;
    wert = 0;
    while (p + n < ende && n < hoechstens && ziffer(p[n])) wert = wert * 10 + (p[n++] - '0');
    return n;
}

bool istSchaltjahr(int j) { return (j % 4 == 0 && j % 100 != 0) || j % 400 == 0; }

// Days since 30.12.1899 of a valid date (H. Hinnant's days from civil).
double tageSeit1899(int j, int m, int t) {
    // January and February count to the year before, which puts the leap day at the end of the
    // shifted year. For 1.1.1970: year 1969, era 4, yoe 369, doy 306, doe 135080.
    j -= m <= 2;
    const int era = (j >= 0 ? j : j - 399) / 400;
    const unsigned yoe = unsigned(j - era * 400);
    const unsigned doy = (153 * unsigned(m + (m > 2 ? -3 : 9)) + 2) / 5 + unsigned(t) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Each era of 400 years has 146097 days. The first constant moves the zero to 1.1.1970, the
    // second to 30.12.1899: 584388 + 135080 - 719468 + 25569 = 25569 for 1.1.1970.
    return double(std::int64_t(era) * 146097 + std::int64_t(doe) - 719468 + 25569);
}

bool gueltigerTag(int j, int m, int t) {
    static const int tage[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it indexes the table below.
    if (j < 100 || j > 9999 || m < 1 || m > 12 || t < 1) return false;
    return t <= tage[m - 1] + (m == 2 && istSchaltjahr(j) ? 1 : 0);
}

// "d.M.yyyy", "d.M.yy" or ISO "yyyy-MM-dd" at p; moves p behind it.
bool leseDatum(const char*& p, const char* ende, char trenner, double& tage) {
    int a = 0, b = 0, c = 0;
    // Works on a copy of p, so after a failure the caller's position is unchanged.
    const char* q = p;
    const int na = ziffern(q, ende, 4, a);
    if (na == 0) return false;
    q += na;
    // Four leading digits settle the form: the hyphen is then required whatever the local date
    // separator is, and there is no way back to day first.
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
        tage = tageSeit1899(a, b, c);
        p = q;
        return true;
    }
    if (na > 2 || q >= ende || *q != trenner) return false;
    ++q;
    const int nb = ziffern(q, ende, 2, b);
    if (nb == 0 || (q += nb) >= ende || *q != trenner) return false;
    ++q;
    const int nc = ziffern(q, ende, 4, c);
    // One or three digits are no year. A fifth digit is left unread and makes the caller refuse
    // the text.
    if (nc != 2 && nc != 4) return false;
    q += nc;
    // Two-digit years split at 30: 29 is 2029, 30 is 1930.
    if (nc == 2) c += c < 30 ? 2000 : 1900;
    if (!gueltigerTag(c, b, a)) return false;
    tage = tageSeit1899(c, b, a);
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
    // Seconds may be missing, but a separator after the minutes demands them: "12:30:" is refused.
    if (q < ende && *q == trenner) {
        ++q;
        const int ns = ziffern(q, ende, 2, s);
        if (ns == 0) return false;
        q += ns;
    }
    if (h > 23 || m > 59 || s > 59) return false;
    // The fraction of a day: 12:30 is 45000 / 86400, about 0.5208.
    anteil = double(h * 3600 + m * 60 + s) / 86400.0;
    p = q;
    return true;
}

}  // namespace

namespace {

// The text's characters as the number reading sees them: the source's
// separators exchanged, carriage return, line feed, tab and blanks passed
// over. -1 at the end; too long a text ends it and says so.
class Zeichenstrom {
public:
    Zeichenstrom(std::string_view text, std::string_view a, char aZiel, std::string_view b, char bZiel)
        : p_(text.data()), ende_(text.data() + text.size()), a_(a), b_(b), aZiel_(aZiel), bZiel_(bZiel) {}
    int naechstes() {
        while (p_ < ende_) {
            char c = *p_;
            // Separators are matched before blanks are skipped, so a source that groups its digits
            // with blanks still has them seen as separators.
            if (!a_.empty() && passt(a_)) {
                p_ += a_.size();
                c = aZiel_;
            } else if (!b_.empty() && passt(b_)) {
                p_ += b_.size();
                c = bZiel_;
            } else {
                ++p_;
                if (c == '\r' || c == '\n' || c == '\t' || c == ' ') continue;
            }
            // Counts the characters handed out, after the exchange, as ordne does for the same
            // limit.
            if (++n_ > LaengsterWerttext) {
                zuLang_ = true;
                return -1;
            }
            // The cast keeps bytes above 127 from turning negative and being taken for the end;
            // callers cast the local separators likewise before comparing.
            return static_cast<unsigned char>(c);
        }
        return -1;
    }
    bool zuLang() const { return zuLang_; }

private:
    bool passt(std::string_view s) const {
        return std::size_t(ende_ - p_) >= s.size() && std::memcmp(p_, s.data(), s.size()) == 0;
    }
    const char* p_;
    const char* ende_;
    std::string_view a_, b_;
    char aZiel_, bZiel_;
    std::size_t n_ = 0;
    bool zuLang_ = false;
};

// Ten to the 22nd is the last power of ten a double holds exactly, which is what the short way in
// LeseZahlwert relies on.
constexpr double Zehnerpotenzen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The rare forms (many digits, far exponents): the text in from_chars' form.
bool leseMitFromChars(std::string_view text, std::string_view dezimal, std::string_view tausender,
                      const Ortstrennzeichen& ort, double& v) {
    char roh[LaengsterWerttext];
    std::size_t n = 0;
    if (!ordne(text, dezimal, ort.dezimal, tausender, ort.tausender, true, roh, n)) return false;
    char klar[LaengsterWerttext + 2];
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = roh[i];
        if (c == ort.tausender && ort.tausender != ort.dezimal) continue;  // checked by the caller
        // from_chars takes no leading plus, so a plus is written as a zero byte and taken back at
        // once. In an exponent it can go too, as plus is the default there.
        klar[k++] = c == ort.dezimal ? '.' : c == '+' ? '\0' : c;
        if (klar[k - 1] == '\0') --k;
    }
    const auto [ende, ec] = std::from_chars(klar, klar + k, v);
    if (ec == std::errc::result_out_of_range) {
        // Too small for a double is 0; too large is no value.
        for (std::size_t j = 0; j + 1 < k; ++j)
            if ((klar[j] == 'e' || klar[j] == 'E') && klar[j + 1] == '-') {
                v = 0;
                return true;
            }
        return false;
    }
    return ec == std::errc() && ende == klar + k && std::isfinite(v);
}

}  // namespace

// Accepts an optional sign, digits with optional groups, decimals and an exponent, and nothing
// after them. The value is gathered as mantissa times a power of ten: "1.234,5" with a decimal
// comma gives 12345 and -1.
bool LeseZahlwert(std::string_view text, std::string_view dezimal, std::string_view tausender,
                  const Ortstrennzeichen& ort, float& wert) {
    Zeichenstrom z(text, dezimal, ort.dezimal, tausender, ort.tausender);
    int c = z.naechstes();
    bool negativ = false;
    if (c == '+' || c == '-') {
        negativ = c == '-';
        c = z.naechstes();
    }
    // Up to 19 digits in the mantissa; more make the value inexact here.
    std::uint64_t mantisse = 0;
    int ziffernInMantisse = 0, stellen = 0, gruppe = 0, exponent = 0;
    bool gruppiert = false, genau = true;
    auto nimm = [&](int ziffer, bool nachkomma) {
        // Leading zeros do not use up the 19 places, but those after the decimal sign still lower
        // the exponent: "0.05" gives 5 and -2. Nineteen digits always fit into 64 bits.
        if (ziffernInMantisse < 19) {
            mantisse = mantisse * 10 + unsigned(ziffer);
            if (mantisse != 0) ++ziffernInMantisse;
            if (nachkomma) --exponent;
        } else {
            // A digit beyond the 19th is not stored. Before the decimal sign it still raises the
            // exponent, and unless it is zero the short calculation is ruled out.
            if (ziffer != 0) genau = false;
            if (!nachkomma) ++exponent;
        }
        ++stellen;
    };
    // With one sign for both purposes it can only be read as the decimal sign.
    const bool mitTausender = ort.tausender != ort.dezimal;
    for (;; c = z.naechstes()) {
        if (c >= '0' && c <= '9') {
            nimm(c - '0', false);
            ++gruppe;
        } else if (c == static_cast<unsigned char>(ort.tausender) && mitTausender) {
            // The first group has one to three digits, each later one exactly three; the last is
            // checked after the loop. "1.234.567" passes with a dot as thousands sign, "1234.567"
            // and "1.23" do not.
            if (gruppe == 0 || gruppe > 3 || (gruppiert && gruppe != 3)) return false;
            gruppiert = true;
            gruppe = 0;
        } else {
            break;
        }
    }
    if (gruppiert && gruppe != 3) return false;
    if (c == static_cast<unsigned char>(ort.dezimal)) {
        for (c = z.naechstes(); c >= '0' && c <= '9'; c = z.naechstes()) nimm(c - '0', true);
    }
    // A lone sign or decimal sign is no number; ".5" and "5." are.
    if (stellen == 0) return false;
    if (c == 'E' || c == 'e') {
        c = z.naechstes();
        bool minus = false;
        if (c == '+' || c == '-') {
            minus = c == '-';
            c = z.naechstes();
        }
        if (c < '0' || c > '9') return false;
        int e = 0;
        for (; c >= '0' && c <= '9'; c = z.naechstes())
            if (e < 100000) e = e * 10 + (c - '0');
        exponent += minus ? -e : e;
    }
    // The stream also gives -1 when the text is too long, so the end alone does not prove that
    // everything was read.
    if (c != -1 || z.zuLang()) return false;

    double v = 0;
    // Zero stays zero whatever the exponent, so "0e999" does not reach the range checks.
    if (mantisse == 0) {
        v = 0;
    } else if (genau && mantisse <= (std::uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
        // Both exact: one multiplication or division rounds correctly.
        v = exponent < 0 ? double(mantisse) / Zehnerpotenzen[-exponent] : double(mantisse) * Zehnerpotenzen[exponent];
    } else if (!leseMitFromChars(text, dezimal, tausender, ort, v)) {
        return false;
    } else {
        // from_chars saw the minus sign as well; it is removed here so that the line below applies
        // it once.
        v = std::fabs(v);
    }
    if (negativ) v = -v;
    // Checked while still a double, before the narrowing to float.
    if (std::fabs(v) > FLT_MAX) return false;
    wert = static_cast<float>(v);
    return true;
}

bool LeseDatumwert(std::string_view text, std::string_view datum, std::string_view zeit, bool ohneLeerzeichen,
                   const Ortstrennzeichen& ort, double& wert) {
    // Read in place when nothing is to be exchanged or dropped (the usual
    // text), else from the exchanged copy.
    char roh[LaengsterWerttext];
    const char* p = text.data();
    const char* ende = text.data() + text.size();
    // Overlong text goes through the copy too: it may fit once characters are dropped, and ordne
    // refuses it otherwise.
    bool kopieren = !datum.empty() || !zeit.empty() || text.size() > LaengsterWerttext;
    // 1: dropped always, 2: dropped in a time alone.
    static constexpr auto wegfallend = [] {
        std::array<std::uint8_t, 256> t{};
        t['\r'] = t['\n'] = t['\t'] = 1;
        t[' '] = 2;
        return t;
    }();
    const std::uint8_t maske = ohneLeerzeichen ? 3 : 1;
    // The mask picks the classes to drop: 3 takes in blanks, 1 leaves them. The first hit ends the
    // scan.
    for (const char* q = p; !kopieren && q < ende; ++q) kopieren = wegfallend[static_cast<unsigned char>(*q)] & maske;
    if (kopieren) {
        std::size_t n = 0;
        if (!ordne(text, datum, ort.datum, zeit, ort.zeit, ohneLeerzeichen, roh, n)) return false;
        p = roh;
        ende = roh + n;
    }
    const char* const anfang = p;
    while (p < ende && *p == ' ') ++p;
    while (ende > p && ende[-1] == ' ') --ende;
    if (p == ende) return false;

    double tage = 0, anteil = 0;
    const char* q = p;
    // A time alone is tried first on a copy of p and must use up the whole text. If date and time
    // share the dot, "1.2.2024" reads as 1:02:20 with "24" left over and so goes on to the date.
    if (leseZeit(q, ende, ort.zeit, anteil) && q == ende) {
        wert = anteil;
        return true;
    }
    if (!leseDatum(p, ende, ort.datum, tage)) return false;
    if (p == ende) {
        wert = tage;
        return true;
    }
    // A ten-character date such as 2024-01-05 has its second hyphen three places back, and a "T"
    // may then lead to the time. Otherwise at least one blank must stand between the two.
    const bool iso = p - anfang >= 10 && p[-3] == '-';
    if (iso && *p == 'T') {
        ++p;
    } else {
        if (*p != ' ') return false;
        while (p < ende && *p == ' ') ++p;
    }
    if (!leseZeit(p, ende, ort.zeit, anteil) || p != ende) return false;
    // Whole days plus the part of the day: 1.1.1970 12:00 is 25569.5.
    wert = tage + anteil;
    return true;
}

std::string ZahlAlsOrtstext(double x, const Ortstrennzeichen& ort) {
    // A comma in the formatted text is taken as its decimal sign and exchanged for the local one.
    std::string s = zahlText(x, 15);
    for (char& c : s)
        if (c == ',') c = ort.dezimal;
    return s;
}

}  // namespace vqx::dde
