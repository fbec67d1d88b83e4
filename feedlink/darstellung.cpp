// A record as one line of text or as an XML fragment. Numbers are formatted
// without the process locale (a host that set a German locale still gets a
// decimal point).
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "feedlink/datensatz.h"
#include "feedlink/sitzung.h"

namespace vqx::feedlink {
namespace {

enum class Form { Text, Xml };

// Decimals for a double by its magnitude.
int DecimalsForMagnitude(double d) {
    if (!(d >= 1.0)) return 8;  // below 1, zero, negative (and NaN)
    if (d >= 1000000.0) return 0;
    if (d >= 100000.0) return 2;
    if (d >= 10000.0) return 3;
    if (d >= 1000.0) return 4;
    if (d >= 100.0) return 5;
    if (d >= 10.0) return 6;
    return 7;
}

// Decimals for a fraction by its denominator index.
int DecimalsForFraction(unsigned index) {
    if (index <= 7) return int(index);
    if (index <= 15) return int(index) - 7;
    if (index == 16) return 8;
    if (index == 17) return 9;
    return 0;
}

// Removes trailing zeros and then a trailing point from a number with a
// point; returns the new length.
std::size_t TrimZeros(char* text, std::size_t n) {
    if (!std::memchr(text, '.', n)) return n;
    while (n > 0 && text[n - 1] == '0') --n;
    if (n > 0 && text[n - 1] == '.') --n;
    return n;
}

// The line under construction; any piece that does not fit fails the whole.
class Zeile {
  public:
    Zeile(char* ziel, std::size_t groesse) : ziel_(ziel), groesse_(groesse) { ziel_[0] = 0; }

    // Header pieces, prefixes and end tags: fit with their zero.
    bool stueck(std::string_view s) {
        if (p_ + s.size() + 1 > groesse_) return false;
        haenge(s);
        return true;
    }
    // Value texts: appended only when p + t + 1 < size.
    bool wert(std::string_view s) {
        if (p_ + s.size() + 1 >= groesse_) return false;
        haenge(s);
        return true;
    }
    // One hexadecimal byte of a binary: when p + 3 <= size.
    bool hexbyte(std::uint8_t b) {
        if (p_ + 3 > groesse_) return false;
        static const char Ziffern[] = "0123456789ABCDEF";
        char z[2] = {Ziffern[b >> 4], Ziffern[b & 15]};
        haenge({z, 2});
        return true;
    }
    bool zahl(long long v) {
        char t[24];
        auto r = std::to_chars(t, t + sizeof t, v);
        return stueck({t, std::size_t(r.ptr - t)});
    }
    std::int32_t laenge() const { return std::int32_t(p_); }

  private:
    void haenge(std::string_view s) {
        std::memcpy(ziel_ + p_, s.data(), s.size());
        p_ += s.size();
        ziel_[p_] = 0;
    }
    char* ziel_;
    std::size_t groesse_;
    std::size_t p_ = 0;
};

// A number with a fixed count of decimals, trimmed, into t.
std::string_view festkomma(char* t, std::size_t groesse, double d, int stellen) {
    auto r = std::to_chars(t, t + groesse, d, std::chars_format::fixed, stellen);
    if (r.ec != std::errc()) return {};
    return {t, TrimZeros(t, std::size_t(r.ptr - t))};
}

std::string_view ganz(char* t, long long v) {
    auto r = std::to_chars(t, t + 24, v);
    return {t, std::size_t(r.ptr - t)};
}

std::string_view hex2(char* t, std::uint8_t b, bool gross) {
    const char* ziffern = gross ? "0123456789ABCDEF" : "0123456789abcdef";
    t[0] = ziffern[b >> 4];
    t[1] = ziffern[b & 15];
    return {t, 2};
}

// A text of the XML form with &, <, > and " escaped; false when it does not
// fit. In the text form the text is appended as it stands.
bool text(Zeile& z, std::string_view s, Form form) {
    if (form == Form::Text) return z.wert(s);
    char puffer[8 * 128];
    std::size_t n = 0;
    std::string_view rest = s;
    while (!rest.empty()) {
        // In pieces, so a long text needs no buffer of its own length.
        n = 0;
        while (!rest.empty() && n + 6 <= sizeof puffer) {
            char c = rest.front();
            rest.remove_prefix(1);
            const char* ersatz = c == '&'   ? "&amp;"
                                 : c == '<' ? "&lt;"
                                 : c == '>' ? "&gt;"
                                 : c == '"' ? "&quot;"
                                            : nullptr;
            if (ersatz) {
                std::size_t l = std::strlen(ersatz);
                std::memcpy(puffer + n, ersatz, l);
                n += l;
            } else {
                puffer[n++] = c;
            }
        }
        if (!z.wert({puffer, n})) return false;
    }
    return true;
}

// The value text of one entry; false when a check fails.
bool wertText(Zeile& z, const std::uint8_t* satz, const std::uint8_t* e, std::int64_t grenze,
              Form form) {
    const std::uint8_t typ = e[2];
    const std::uint8_t* slot = e + 3;
    char t[512];
    std::string_view s;
    switch (typ) {
        case TAPI_TYPE_CHAR:
            if (slot[0] >= 0x20 && slot[0] < 0x7F) {
                char c = char(slot[0]);
                return text(z, {&c, 1}, form);
            }
            s = hex2(t, slot[0], form == Form::Xml);
            break;
        case TAPI_TYPE_BYTE:
            s = hex2(t, slot[0], form == Form::Xml);
            break;
        case TAPI_TYPE_SHORT:
            s = ganz(t, std::int16_t(lies16(slot)));
            break;
        case TAPI_TYPE_USHORT:
            s = ganz(t, lies16(slot));
            break;
        case TAPI_TYPE_LONG:
        case TAPI_TYPE_LONG2:
            s = ganz(t, std::int32_t(lies32(slot)));
            break;
        case TAPI_TYPE_ULONG:
        case TAPI_TYPE_ULONG2:
            s = ganz(t, lies32(slot));
            break;
        case TAPI_TYPE_FLOAT: {
            float f;
            std::memcpy(&f, slot, 4);
            s = festkomma(t, sizeof t, f, 5);
            break;
        }
        case TAPI_TYPE_DOUBLE: {
            std::int64_t ab = (e - satz) + std::int64_t(lies32(slot));
            if (lies32(slot) == 0 || ab >= grenze - 8) return false;
            double d;
            std::memcpy(&d, satz + ab, 8);
            s = festkomma(t, sizeof t, d, DecimalsForMagnitude(d));
            break;
        }
        case TAPI_TYPE_STRING: {
            std::int64_t ab = (e - satz) + std::int64_t(lies32(slot));
            if (lies32(slot) == 0 || ab >= grenze - 1) return false;
            const char* c = reinterpret_cast<const char*>(satz + ab);
            const void* null = std::memchr(c, 0, std::size_t(grenze - ab));
            if (!null) return false;
            return text(z, {c, std::size_t(static_cast<const char*>(null) - c)}, form);
        }
        case TAPI_TYPE_FRACTION: {
            std::uint32_t f = lies32(slot);
            s = festkomma(t, sizeof t, bruchWert(f), DecimalsForFraction(bruchIndex(f)));
            break;
        }
        case TAPI_TYPE_BINARY: {
            std::int64_t ab = (e - satz) + std::int64_t(lies32(slot));
            if (lies32(slot) == 0 || ab >= grenze - 2) return false;
            std::size_t l = lies16(satz + ab);
            if (ab + 2 + std::int64_t(l) > grenze) return false;
            for (std::size_t i = 0; i < l; ++i)
                if (!z.hexbyte(satz[ab + 2 + std::int64_t(i)])) return false;
            return true;
        }
        default:
            return true;  // type 14 and unknown types show nothing
    }
    return s.empty() || z.wert(s);
}

std::int32_t rendere(const TApiRecord* record, char* ziel, std::int32_t groesse, Form form) {
    if (!record || !ziel || groesse < 100) return 0;
    const std::int64_t grenze = sitzung().recordLimit;
    const auto* satz = reinterpret_cast<const std::uint8_t*>(record);
    Zeile z(ziel, std::size_t(groesse));
    const std::uint32_t n = lies32(satz + OffAnzahl);
    // Entries must lie inside the record size before any is read.
    bool ok = std::int64_t(OffEintraege) + std::int64_t(Eintrag) * n <= grenze;
    const std::uint16_t nachricht = lies16(satz + OffNachricht);
    const std::uint16_t wertpapier = lies16(satz + OffWertpapier);
    const std::uint8_t boerse = satz[OffBoerse], center = satz[OffCenter];
    const char* symbol = reinterpret_cast<const char*>(satz + OffSymbol);
    const std::string_view sym(symbol, strnlen(symbol, 19));
    char t[24];
    auto zwei = [&](unsigned v, int stellen) {
        auto r = std::to_chars(t, t + sizeof t, v);
        std::string_view s(t, std::size_t(r.ptr - t));
        static const char Nullen[] = "000";
        return (int(s.size()) < stellen ? z.stueck({Nullen, std::size_t(stellen) - s.size()})
                                        : true) &&
               z.stueck(s);
    };
    if (form == Form::Text) {
        ok = ok && z.stueck("<") && zwei(nachricht, 2) && z.stueck(".") && zwei(wertpapier, 2) &&
             z.stueck(".") && zwei(boerse, 3) && z.stueck(".") && zwei(center, 3) &&
             z.stueck(".") && z.zahl(std::int64_t(n) + 1) && z.stueck(">{0.11}") &&
             text(z, sym, form);
    } else {
        ok = ok && z.stueck("<tapi_msg msg=\"") && z.zahl(nachricht) && z.stueck("\" sec=\"") &&
             z.zahl(wertpapier) && z.stueck("\" mkt=\"") && z.zahl(boerse) && z.stueck("\" ");
        if (ok && center != 0 && center != boerse)
            ok = z.stueck("submkt=\"") && z.zahl(center) && z.stueck("\" ");
        ok = ok && z.stueck("fields=\"") && z.zahl(std::int64_t(n) + 1) &&
             z.stueck("\"><fld id=\"symbol\" type=\"11\">") && text(z, sym, form) &&
             z.stueck("</fld>");
    }
    for (const TApiField* f = ok ? TApiGetNextField(record, nullptr) : nullptr; ok && f;
         f = TApiGetNextField(record, f)) {
        const auto* e = reinterpret_cast<const std::uint8_t*>(f);
        if (form == Form::Text)
            ok = z.stueck("{") && z.zahl(lies16(e)) && z.stueck(".") && z.zahl(e[2]) &&
                 z.stueck("}");
        else
            ok = z.stueck("<fld id=\"") && z.zahl(lies16(e)) && z.stueck("\" type=\"") &&
                 z.zahl(e[2]) && z.stueck("\">");
        ok = ok && wertText(z, satz, e, grenze, form);
        if (form == Form::Xml) ok = ok && z.stueck("</fld>");
    }
    if (form == Form::Xml) ok = ok && z.stueck("</tapi_msg>");
    if (!ok) {
        ziel[0] = 0;
        return 0;
    }
    return z.laenge();
}

}  // namespace
}  // namespace vqx::feedlink

using namespace vqx::feedlink;

extern "C" {

int32_t TApiDataToString(const TApiRecord* record, char* text, int32_t size) {
    return rendere(record, text, size, Form::Text);
}

int32_t TApiDataToXml(const TApiRecord* record, char* text, int32_t size) {
    return rendere(record, text, size, Form::Xml);
}

}  // extern "C"
