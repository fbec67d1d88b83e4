#include "dave/protokoll.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>

#include "platform/ansi.h"
#include "platform/fehler.h"
#include "platform/oledate.h"
#include "platform/zahlen.h"
#include "platform/zeitpunkt.h"

namespace vqx::dave {

void Zeilenrahmen::haengeAn(std::string_view stueck) {
    if (ueberlang_) return;
    if (rest_.size() + stueck.size() > kMaxZeile) {
        ueberlang_ = true;
        rest_.clear();
        rest_.shrink_to_fit();
        return;
    }
    rest_.append(stueck);
}

std::string alsText(std::string_view ansi) {
    for (unsigned char c : ansi)
        if (c >= 0x80) return ausAnsi(ansi);
    return std::string(ansi);
}

// ---- Fields -------------------------------------------------------------------------

std::optional<std::string_view> feldwert(std::string_view feld, std::string_view schluessel) {
    if (feld.size() < schluessel.size() + 1 ||
        feld.compare(0, schluessel.size(), schluessel) != 0 || feld[schluessel.size()] != '=')
        return std::nullopt;
    return feld.substr(schluessel.size() + 1);
}

namespace {

// Calls f(feld) for every "|" piece after the message type.
// (A plain loop: the pieces are short, a library search per piece costs
// more than the scan.)
template <class F>
void jedesFeld(std::string_view zeile, F&& f) {
    const char* p = zeile.data();
    const char* const ende = p + zeile.size();
    while (p < ende && *p != '|') ++p;
    while (p < ende) {
        const char* anfang = ++p;
        while (p < ende && *p != '|') ++p;
        f(std::string_view(anfang, static_cast<std::size_t>(p - anfang)));
    }
}

// A number of the wire ("101.25", "-3", "1700000000000"; "1e999" is false,
// beyond a double). A short decimal by the quick path above, a longer one by
// from_chars, both exactly rounded as the general reader rounds; what neither
// takes (an exponent, "+", blanks, "&H") goes to the general reader.
// The wire's usual numbers ("1700000000123", "101.25", "-3") have at most 15
// digits: as a whole number over a power of ten, both exact as doubles, one
// division rounds them exactly as any correct reader does. False: another
// form, left to the readers below.
bool kurzeDezimalzahl(const char* p, const char* const ende, double& wert) {
    static constexpr double Zehnerpotenzen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negativ = p < ende && *p == '-';
    if (negativ) ++p;
    std::uint64_t ziffern = 0;
    int anzahl = 0, nachkomma = 0;
    bool komma = false;
    for (; p < ende; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            ziffern = ziffern * 10 + static_cast<std::uint64_t>(c - '0');
            ++anzahl;
            nachkomma += komma ? 1 : 0;
        } else if (c == '.' && !komma) {
            komma = true;
        } else {
            break;
        }
    }
    // After the number only what the number readers also stop at.
    if (anzahl == 0 || anzahl > 15 ||
        (p < ende && (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D' || *p == '.')))
        return false;
    const double betrag = static_cast<double>(ziffern) / Zehnerpotenzen[nachkomma];
    wert = negativ ? -betrag : betrag;
    return true;
}

bool zahl(std::string_view text, double& wert) {
    const char* const anfang = text.data();
    const char* const ende = anfang + text.size();
    if (kurzeDezimalzahl(anfang, ende, wert)) return true;
    // from_chars also takes "nan" and "inf", which the general reader reads
    // as no number (0): those go the general way.
    const auto [p, ec] = std::from_chars(anfang, ende, wert, std::chars_format::fixed);
    if (ec == std::errc() && std::isfinite(wert) &&
        (p == ende || (*p != 'e' && *p != 'E' && *p != 'd' && *p != 'D')))
        return true;
    try {
        wert = zahlAmAnfang(text);
    } catch (const Laufzeitfehler&) {
        return false;
    }
    return std::isfinite(wert);
}

// A number of the wire as a 32-bit float; false beyond its range.
bool einzel(std::string_view text, float& wert) {
    double d = 0;
    if (!zahl(text, d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
    wert = static_cast<float>(d);
    return true;
}

// A whole number of the wire, halves to even; false beyond 32 bits.
bool ganz(std::string_view text, std::int32_t& wert) {
    double d = 0;
    if (!zahl(text, d)) return false;
    d = rundeHalbGerade(d);
    if (d < -2147483648.0 || d > 2147483647.0) return false;
    wert = static_cast<std::int32_t>(d);
    return true;
}

// A text field's value into its place, reusing the place's storage.
void setzeText(std::string& ziel, std::string_view ansi) {
    for (unsigned char c : ansi)
        if (c >= 0x80) {
            ziel = ausAnsi(ansi);
            return;
        }
    ziel.assign(ansi.data(), ansi.size());
}

bool beginntMitTyp(std::string_view zeile, std::string_view typ) {
    return zeile.size() >= typ.size() && zeile.compare(0, typ.size(), typ) == 0;
}

}  // namespace

bool hatAnsiZeichen(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return true;
    return false;
}

namespace {

// The quote lines' reader walks each line once: the key at a field's start
// picks what follows, a number is read where it stands and usually ends at
// the next "|"; only what that quick road does not take (another form of
// number, text after it) goes the general way over the whole value.

// True when the field at p starts with the key and its "=" (`s` holds both).
template <std::size_t N>
bool kurszeileHatSchluessel(const char* p, const char* ende, const char (&s)[N]) {
    return static_cast<std::size_t>(ende - p) >= N - 1 && std::memcmp(p, s, N - 1) == 0;
}

// Eight bytes of the line from p on (the caller checks that they are there),
// the first in the lowest byte whatever the machine's byte order.
[[gnu::always_inline]] inline std::uint64_t kurszeileAchtBytes(const char* p) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
    return x;
}

constexpr std::uint64_t kurszeileJedesByte(unsigned char b) { return 0x0101010101010101ULL * b; }

// The end of the field at p: its "|" or the end of the line. Eight bytes at a
// time where the line has them (a byte that is "|" becomes zero, the lowest
// zero byte is found exactly).
[[gnu::always_inline]] inline const char* kurszeileFeldende(const char* p, const char* ende) {
    for (; ende - p >= 8; p += 8) {
        const std::uint64_t x = kurszeileAchtBytes(p) ^ kurszeileJedesByte('|');
        const std::uint64_t null = (x - kurszeileJedesByte(1)) & ~x & kurszeileJedesByte(0x80);
        if (null) return p + std::countr_zero(null) / 8;
    }
    while (p < ende && *p != '|') ++p;
    return p;
}

// The digits from p on as a whole number (modulo 2^64 beyond 19 of them),
// p moved past them; returns how many there were.
[[gnu::always_inline]] inline int kurszeileZiffern(const char*& p, const char* const ende, std::uint64_t& wert) {
    static constexpr std::uint64_t Potenzen[9] = {1,      10,      100,      1000,     10000,
                                                  100000, 1000000, 10000000, 100000000};
    int anzahl = 0;
    while (ende - p >= 8) {
        // Each byte less '0': a digit is 0 to 9. A byte below '0' borrows
        // from the next, but only the bytes up to the first non-digit count.
        const std::uint64_t a = kurszeileAchtBytes(p) - kurszeileJedesByte('0');
        const std::uint64_t keine = ((a + kurszeileJedesByte(0x76)) | a) & kurszeileJedesByte(0x80);
        const int n = keine ? std::countr_zero(keine) / 8 : 8;
        if (n == 0) return anzahl;
        // The n digits to the top, zeros (digit 0) before them; then pairs,
        // fours and eights of digits combined.
        std::uint64_t v = (a << (8 * (8 - n))) & kurszeileJedesByte(0x0F);
        v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFULL;
        v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFULL;
        v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFULL;
        wert = wert * Potenzen[n] + v;
        anzahl += n;
        p += n;
        if (n < 8) return anzahl;
    }
    for (unsigned d; p < ende && (d = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p) {
        wert = wert * 10 + d;
        ++anzahl;
    }
    return anzahl;
}

// A short decimal (what kurzeDezimalzahl takes) standing alone in its value:
// from p up to the field's "|" or the line's end, which is returned. Null
// for anything else, which the general reader then gets.
[[gnu::always_inline]] inline const char* kurszeileZahlBisFeldende(const char* p, const char* const ende, double& wert) {
    static constexpr double Zehnerpotenzen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negativ = p < ende && *p == '-';
    if (negativ) ++p;
    std::uint64_t ziffern = 0;
    int anzahl = kurszeileZiffern(p, ende, ziffern), nachkomma = 0;
    if (p < ende && *p == '.') {
        ++p;
        nachkomma = kurszeileZiffern(p, ende, ziffern);
        anzahl += nachkomma;
    }
    if (anzahl == 0 || anzahl > 15 || (p < ende && *p != '|')) return nullptr;
    // Both exact as doubles: one division rounds as any correct reader does.
    const double betrag = nachkomma == 0 ? static_cast<double>(ziffern)
                                         : static_cast<double>(ziffern) / Zehnerpotenzen[nachkomma];
    wert = negativ ? -betrag : betrag;
    return p;
}

// One field's value read into its place; each returns the field's end (its
// "|" or the line's end). `ok` turns false when a number is beyond its type.
[[gnu::always_inline]] inline const char* kurszeileText(const char* wert, const char* ende,
                                                          std::string_view& ziel) {
    const char* fe = kurszeileFeldende(wert, ende);
    ziel = std::string_view(wert, static_cast<std::size_t>(fe - wert));
    return fe;
}

[[gnu::always_inline]] inline const char* kurszeileEinzel(const char* wert, const char* ende,
                                                            float& ziel, bool& ok) {
    double d = 0;
    if (const char* fe = kurszeileZahlBisFeldende(wert, ende, d)) {
        ziel = static_cast<float>(d);  // 15 digits stay far within a float's range
        return fe;
    }
    const char* fe = kurszeileFeldende(wert, ende);
    ok = einzel(std::string_view(wert, static_cast<std::size_t>(fe - wert)), ziel) && ok;
    return fe;
}

[[gnu::always_inline]] inline const char* kurszeileZeit(const char* wert, const char* ende,
                                                          Kurszeilenfelder& z, bool& ok) {
    if (const char* fe = kurszeileZahlBisFeldende(wert, ende, z.Time)) {
        z.TimeGesetzt = true;
        return fe;
    }
    const char* fe = kurszeileFeldende(wert, ende);
    z.TimeGesetzt = fe != wert;
    ok = zahl(std::string_view(wert, static_cast<std::size_t>(fe - wert)), z.Time) && ok;
    return fe;
}

inline const char* kurszeileRang(const char* wert, const char* ende, std::int32_t& ziel, bool& ok) {
    const char* fe = kurszeileFeldende(wert, ende);
    // "RANK=" alone carries no rank.
    if (fe != wert) ok = ganz(std::string_view(wert, static_cast<std::size_t>(fe - wert)), ziel) && ok;
    return fe;
}

}  // namespace

bool leseKurszeile(std::string_view zeile, Kurszeilenfelder& z) {
    bool ok = true;
    const char* p = zeile.data();
    const char* const ende = p + zeile.size();
    p = kurszeileFeldende(p, ende);  // past the message type
    // p stands on a "|" or at the end. The platform writes its fields in
    // one order; while they come so, each is read straight on, without the
    // dispatch on its first letter below (the quote lines' hot path). The
    // first field out of that order, and whatever follows, go the general
    // way, so a key given twice still takes its last value.
    const auto folgt = [&]<std::size_t N>(const char (&s)[N]) {
        return p < ende && kurszeileHatSchluessel(p + 1, ende, s);
    };
    if (folgt("EXCHANGE=")) {
        p = kurszeileText(p + 10, ende, z.Exchange);
        if (folgt("SYMBOL=")) {
            p = kurszeileText(p + 8, ende, z.Symbol);
            if (folgt("TIME=")) {
                p = kurszeileZeit(p + 6, ende, z, ok);
                if (folgt("PRICE=")) {
                    p = kurszeileEinzel(p + 7, ende, z.Price, ok);
                    if (folgt("SIZE=")) {
                        p = kurszeileEinzel(p + 6, ende, z.Size, ok);
                        if (folgt("RANK=")) p = kurszeileRang(p + 6, ende, z.Rank, ok);
                        if (folgt("TYPE=")) p = kurszeileText(p + 6, ende, z.Type);
                    }
                }
            }
        }
    }
    // Keys at the start of the field; the later field with the same key wins.
    while (p < ende) {
        const char* const feld = ++p;
        if (p == ende) break;
        const char* fe = nullptr;  // the field's end, once known
        switch (*feld) {
            case 'E':
                if (kurszeileHatSchluessel(feld, ende, "EXCHANGE="))
                    fe = kurszeileText(feld + 9, ende, z.Exchange);
                break;
            case 'S':
                if (kurszeileHatSchluessel(feld, ende, "SYMBOL="))
                    fe = kurszeileText(feld + 7, ende, z.Symbol);
                else if (kurszeileHatSchluessel(feld, ende, "SIZE="))
                    fe = kurszeileEinzel(feld + 5, ende, z.Size, ok);
                break;
            case 'T':
                if (kurszeileHatSchluessel(feld, ende, "TIME="))
                    fe = kurszeileZeit(feld + 5, ende, z, ok);
                else if (kurszeileHatSchluessel(feld, ende, "TYPE="))
                    fe = kurszeileText(feld + 5, ende, z.Type);
                break;
            case 'P':
                if (kurszeileHatSchluessel(feld, ende, "PRICE="))
                    fe = kurszeileEinzel(feld + 6, ende, z.Price, ok);
                break;
            case 'R':
                if (kurszeileHatSchluessel(feld, ende, "RANK="))
                    fe = kurszeileRang(feld + 5, ende, z.Rank, ok);
                break;
            default:
                break;
        }
        p = fe ? fe : kurszeileFeldende(feld, ende);
    }
    return ok;
}

bool leseKurszeile(std::string_view zeile, Kurszeile& z) {
    Kurszeilenfelder f;
    f.Time = z.Time;
    f.TimeGesetzt = z.TimeGesetzt;
    f.Price = z.Price;
    f.Size = z.Size;
    f.Rank = z.Rank;
    const bool ok = leseKurszeile(zeile, f);
    if (f.Exchange.data()) setzeText(z.Exchange, f.Exchange);
    if (f.Symbol.data()) setzeText(z.Symbol, f.Symbol);
    if (f.Type.data()) setzeText(z.Type, f.Type);
    z.Time = f.Time;
    z.TimeGesetzt = f.TimeGesetzt;
    z.Price = f.Price;
    z.Size = f.Size;
    z.Rank = f.Rank;
    return ok;
}

bool lesePositionszeile(std::string_view zeile, Positionszeile& z) {
    bool ok = true;
    jedesFeld(zeile, [&](std::string_view feld) {
        if (auto w = feldwert(feld, "NAME"))
            z.Name = alsText(*w);
        else if (auto w2 = feldwert(feld, "NETPOS"))
            ok = ganz(*w2, z.NetPos) && ok;
        else if (auto w3 = feldwert(feld, "ACCOUNT"))
            z.Account = alsText(*w3);
        else if (auto w4 = feldwert(feld, "SYMBOLS"))
            z.Symbols = alsText(*w4);
    });
    if (z.Name.empty()) z.Name = z.Symbols;
    return ok;
}

std::string fehlertext(std::string_view zeile) {
    std::string_view text = zeile.size() >= 2 ? zeile.substr(2) : std::string_view();
    if (const std::size_t p = text.find("TEXT="); p != std::string_view::npos)
        text.remove_prefix(p + 5);
    return alsText(text);
}

std::string infotext(std::string_view zeile) {
    return alsText(zeile.size() >= 3 ? zeile.substr(3) : std::string_view());
}

bool istKurszeile(std::string_view zeile) { return beginntMitTyp(zeile, "T|"); }
bool istPositionszeile(std::string_view zeile) { return beginntMitTyp(zeile, "NP|"); }
bool istFehlerzeile(std::string_view zeile) { return beginntMitTyp(zeile, "E|"); }
bool istInfozeile(std::string_view zeile) { return beginntMitTyp(zeile, "SI|"); }

namespace {

// Whole seconds since 1970 of the platform's milliseconds, halves to the even second.
double ganzeSekunden(double ms) {
    // The platform's times are whole milliseconds: rounded in whole numbers
    // (the same result, without the rounding mode's calls, per history line).
    if (std::fabs(ms) < 9007199254740992.0) {  // 2^53: every whole number exact
        const auto m = static_cast<std::int64_t>(ms);
        if (static_cast<double>(m) == ms) {
            std::int64_t s = m / 1000, r = m % 1000;
            if (r < 0) {
                r += 1000;
                --s;
            }
            if (r > 500 || (r == 500 && (s & 1) != 0)) ++s;
            return static_cast<double>(s);
        }
    }
    return rundeHalbGerade(ms / 1000.0);
}

std::int64_t versatzSekunden(std::time_t t) {
    std::tm lokal{};
    return localtime_r(&t, &lokal) ? lokal.tm_gmtoff : 0;
}

// The local zone's offset from UTC in minutes at this second. A history is
// many lines of one hour: an hour whose offset is the same at both ends has
// no change inside (no zone changes twice within an hour), so its offset is
// looked up once.
std::int64_t versatzMinutenAm(std::int64_t sekunde) {
    thread_local std::int64_t stunde = std::numeric_limits<std::int64_t>::min();
    thread_local std::int64_t versatz = 0;
    const std::int64_t h = sekunde >= 0 ? sekunde / 3600 : -((-sekunde + 3599) / 3600);
    if (h == stunde) return versatz;
    const std::int64_t anfang = versatzSekunden(static_cast<std::time_t>(h * 3600));
    if (anfang != versatzSekunden(static_cast<std::time_t>(h * 3600 + 3599)))
        return versatzSekunden(static_cast<std::time_t>(sekunde)) / 60;
    stunde = h;
    versatz = anfang / 60;
    return versatz;
}

}  // namespace

double oleAusMillisekunden(double ms) {
    // 25569 is 1970-01-01 as an OLE date.
    return 25569.0 + ganzeSekunden(ms) / 86400.0;
}

double ortszeitAusMillisekunden(double ms) {
    const double s = ganzeSekunden(ms);
    const double utc = 25569.0 + s / 86400.0;
    // Beyond what the zone's rules can say (and no date a file takes) the
    // time stays as it is.
    if (!(std::fabs(s) < 1e13)) return utc;
    return utc + static_cast<double>(versatzMinutenAm(static_cast<std::int64_t>(s))) * kMinute;
}

std::optional<std::int64_t> augenblickAusMillisekunden(double ms) {
    const double s = ganzeSekunden(ms);
    if (!(std::fabs(s) < 1e13)) return std::nullopt;
    return static_cast<std::int64_t>(s) * 1000;
}

// ---- Lines sent ---------------------------------------------------------------

bool istFeldwertSicher(std::string_view wert) {
    return wert.find_first_of("|\r\n") == std::string_view::npos;
}

std::string ciZeile(std::string_view rev, std::string_view name) {
    std::string z = "CI|REV=";
    z += rev;
    z += "|NAME=";
    z += name;
    z += '\n';
    return z;
}

std::string apiformatZeile() { return "APIFORMAT|T=BARE|INST=SYMBOL\n"; }

std::string nprZeile(bool an) { return an ? "NPR|UPDATE=ON\n" : "NPR|UPDATE=OFF\n"; }

std::optional<std::string> qtsZeile(std::string_view symbol, std::string_view exchange,
                                    std::string_view modus) {
    if (!istFeldwertSicher(symbol) || !istFeldwertSicher(exchange)) return std::nullopt;
    std::string z = "QTS|SYMBOL=";
    z += symbol;
    z += "|EXCHANGE=";
    z += exchange;
    z += "|MODE=";
    z += modus;
    z += '\n';
    return z;
}

// ---- History and search ------------------------------------------------------

bool istHistorienzeile(std::string_view zeile) { return beginntMitTyp(zeile, "T"); }
bool istHistorienende(std::string_view zeile) { return beginntMitTyp(zeile, "HQE"); }
bool istHistorienInfo(std::string_view zeile) { return beginntMitTyp(zeile, "SI"); }
bool istSuchantwort(std::string_view zeile) { return beginntMitTyp(zeile, "SR|"); }

std::optional<std::string> hqrZeile(std::string_view symbol, std::string_view exchange,
                                    double start) {
    if (!istFeldwertSicher(symbol) || !istFeldwertSicher(exchange)) return std::nullopt;
    const Datumsteile t = teileAusOle(start);
    char datum[16], zeit[16];
    std::snprintf(datum, sizeof datum, "%04d%02d%02d", t.jahr % 10000, t.monat, t.tag);
    std::snprintf(zeit, sizeof zeit, "%02d%02d%02d", t.stunde, t.minute, t.sekunde);
    std::string z = "HQR|SYMBOL=";
    z += symbol;
    z += "|EXCHANGE=";
    z += exchange;
    z += "|STARTDATE=";
    z += datum;
    z += "|STARTTIME=";
    z += zeit;
    z += "|GRANULARITY=0\n";
    return z;
}

Anfragestart AnfragestartFuer(double start) {
    // Dates the zone's rules reach (and the clock conversion can carry).
    if (!(start > oleDatum(1971, 1, 1) && start < oleDatum(2200, 1, 1))) return {start, 0};
    std::int64_t ms = unixMsAusOle(start, Faltung::Frueher);
    const auto abweichung = [](std::int64_t m) {
        return utcAbweichungSekunden(
            std::chrono::system_clock::time_point(std::chrono::milliseconds(m)));
    };
    const Datumsteile gefragt = teileAusOle(start);
    const Datumsteile gelesen = teileAusOle(oleAusUnixMs(ms));
    if (gefragt.tag != gelesen.tag || gefragt.stunde != gelesen.stunde ||
        gefragt.minute != gelesen.minute) {
        // A time the clocks skipped, read with the offset before the change:
        // the earlier instant it can mean has the offset after.
        ms -= (abweichung(ms) - abweichung(ms - 86400000)) * 1000;
    }
    ms = ms >= 0 ? ms / 1000 * 1000 : -((-ms + 999) / 1000) * 1000;
    if (wiederholteSekunden(oleAusUnixMs(ms)) > 0) {
        // Back to the last second before the repeated hour: minutes, then seconds forward.
        // (A repeated span is an hour or so: the steps are bounded all the same.)
        for (int n = 0; n < 1500 && wiederholteSekunden(oleAusUnixMs(ms)) > 0; ++n) ms -= 60000;
        for (int n = 0; n < 60 && wiederholteSekunden(oleAusUnixMs(ms + 1000)) == 0; ++n) ms += 1000;
    }
    return {oleAusUnixMs(ms), ms};
}

std::optional<std::string> suchZeile(std::string_view text, std::string_view exchange) {
    if (!istFeldwertSicher(text) || !istFeldwertSicher(exchange)) return std::nullopt;
    std::string z = "S|SEARCH=";
    z += text;
    if (!exchange.empty()) {
        z += "|EXCHANGES=";
        z += exchange;
    }
    z += '\n';
    return z;
}

bool hqeGehoertZu(std::string_view zeile, std::string_view symbol, std::string_view exchange) {
    std::string sym, ex;
    jedesFeld(zeile, [&](std::string_view feld) {
        if (auto w = feldwert(feld, "SYMBOL"))
            sym = alsText(*w);
        else if (auto w2 = feldwert(feld, "EXCHANGE"))
            ex = alsText(*w2);
    });
    if (sym.empty() && ex.empty()) return true;
    auto gleich = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
            const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
            if (x != y) return false;
        }
        return true;
    };
    return gleich(sym, symbol) && gleich(ex, exchange);
}

Suchantwort leseSuchantwort(std::string_view zeile, std::size_t hoechstens) {
    Suchantwort a;
    bool countGelesen = false;
    struct Felder {
        std::string_view name, symbol, exchange, score;
    };
    std::map<std::size_t, Felder> felder;
    // Keys stand at the start of a field; "COUNT=" counts once (its first).
    jedesFeld(zeile, [&](std::string_view feld) {
        if (auto w = feldwert(feld, "COUNT")) {
            if (!countGelesen) {
                countGelesen = true;
                std::int32_t n = 0;
                if (ganz(*w, n)) a.Count = std::max<std::int32_t>(0, n);
            }
            return;
        }
        const std::size_t punkt = feld.find('.');
        const std::size_t gleich = feld.find('=');
        if (punkt == std::string_view::npos || gleich == std::string_view::npos || gleich < punkt)
            return;
        const std::string_view schluessel = feld.substr(0, punkt);
        const std::string_view nummer = feld.substr(punkt + 1, gleich - punkt - 1);
        std::size_t i = 0;
        const auto [ende, fehler] =
            std::from_chars(nummer.data(), nummer.data() + nummer.size(), i);
        if (fehler != std::errc() || ende != nummer.data() + nummer.size() || i >= hoechstens)
            return;
        const std::string_view wert = feld.substr(gleich + 1);
        if (schluessel == "NAME")
            felder[i].name = wert.substr(0, 200);
        else if (schluessel == "SYMBOL")
            felder[i].symbol = wert.substr(0, 20);
        else if (schluessel == "EXCHANGE")
            felder[i].exchange = wert.substr(0, 20);
        else if (schluessel == "SCORE")
            felder[i].score = wert.substr(0, 10);
    });
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(a.Count), hoechstens);
    a.Ergebnisse.resize(n);
    for (const auto& [i, f] : felder) {
        if (i >= n) break;
        a.Ergebnisse[i] = {alsText(f.name), alsText(f.symbol), alsText(f.exchange),
                           alsText(f.score)};
    }
    return a;
}

}  // namespace vqx::dave
