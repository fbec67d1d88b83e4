/*
 * Parses the built-in venue lines into one shared collection, answers lookups by venue number from
 * it, and forms contract codes by arithmetic alone. The collection is a vector in table order plus
 * an index from the zero-padded number to the position. It is built on first access and replaced
 * as a whole by BaueHandelsplatzsammlung, so lookups need no earlier set-up call. Pointers handed
 * out by a lookup are good only until that replacement.
 */
#include "bis/handelsplaetze.h"

#include <unordered_map>

#include "platform/ansi.h"
#include "platform/fehler.h"
#include "platform/text.h"

namespace vqx::bis {
namespace {

// code, LandID, HP_ID, Typ, description; in this order.
constexpr const char* kZeilen[] = {
    "XETRA,0,3,0,IBIS bzw. XETRA",
    "EUREX,26,1,3,Deutsche Terminbörse/Eurex",
    "DVSN,0,5,0,Devisen",
    "NDX,16,6,0,Internationale Indizes",
    "NDXD,0,285,0,Deutsche Indizes",
    "NDXU,186,363,0,US Indizes",
    "NDXN,184,361,0,Nasdaq Indizes",
    "NDXUK,187,364,0,UK-Indizes",
    "NDXA,0,95,0,Asiatische Indizes",
    "XTUS,0,284,0,Xetra US Stars",
    "XTE,0,291,0,Xetra European Stars",
    "MTLL,0,7,0,Edelmetalle",
    "FWB,0,2,0,Frankfurter Wertpapierbörse",
    "BRE,0,12,0,Börse Bremen",
    "BER,0,13,0,Börse Berlin",
    "DUS,0,14,0,Börse Düsseldorf",
    "HAM,0,10,0,Börse Hamburg",
    "HAN,0,11,0,Börse Hannover",
    "MUN,0,16,0,Börse München",
    "STU,0,15,0,Börse Stuttgart",
    "MD,0,30,0,Marktdaten",
    "OTOB,0,8,3,Österreichische Termin- und Optionenbörse",
    "WIEN,0,18,0,Wiener Börse",
    "ECD,0,4,0,Euro-Geldmarkt",
    "CITI,0,19,0,Devisen Citibank",
    "TUB,0,21,0,Devisen Tullett",
    "EOE,25,23,3,Euronext Equity&Index Futures",
    "EEB1,0,22,0,Euronext Brüssel",
    "INVE,0,31,0,Investmentfonds",
    "BERN,0,38,0,Berner Börse",
    "EBS,0,39,0,Schweizer Börse",
    "FFRX,0,41,0,Devisen Frankfurt",
    "FNST,0,42,0,Fondsnotierungen",
    "CBOT,20,44,3,Chicago Board of Trade",
    "CME,21,45,3,Chicago Mercantile Exchange",
    "NYSE,0,46,0,New York Stock Exchange",
    "AMEX,0,47,0,American Stock Exchange",
    "NASDAQ,24,48,0,NASDAQ",
    "CEC,22,49,3,Commodity Exchange Center",
    "NYMEX,41,50,3,New York Mercantile Exchange",
    "COMEX,42,51,3,Commodity Exchange",
    "FWBR,0,52,0,Frankfurter Wertpapierbörse Renten",
    "IBISR,0,53,0,IBIS Renten",
    "LIFL,0,56,3,London International Financial Futures",
    "CITE,0,57,0,Devisen Citibank Europa",
    "ASECS,0,86,0,Athener Börse",
    "ESTX,0,98,0,Euro STOXX Indizes",
    "VIRTX,175,343,0,Swiss Europe",
    "XSC,0,110,0,Xetra Stars Crossing",
    "WDR,0,113,0,Wertpapierdaten Renten",
    "AINV,0,114,0,Ausländische Investmentfonds",
    "WTH,0,115,0,Währungen",
    "LSE1,0,120,0,London Stock Exchange 1",
    "LSE2,0,121,0,London Stock Exchange 2",
    "LSE3,0,122,0,London Stock Exchange 3",
    "LSE4,0,123,0,London Stock Exchange 4",
    "LSE5,0,124,0,London Stock Exchange 5",
    "LSE6,0,125,0,London Stock Exchange 6",
    "LSE7,0,126,0,London Stock Exchange 7",
    "LSE8,0,127,0,London Stock Exchange 8",
    "LSE9,0,128,0,London Stock Exchange 9",
    "LSE10,0,129,0,London Stock Exchange 10",
    "LSE11,0,130,0,London Stock Exchange 11",
    "LSE12,0,131,0,London Stock Exchange 12",
    "LSE13,0,132,0,London Stock Exchange 13",
    "LSE14,0,133,0,London Stock Exchange 14",
    "LSE15,0,134,0,London Stock Exchange 15",
    "LSE16,0,135,0,London Stock Exchange 16",
    "LSE17,0,136,0,London Stock Exchange 17",
    "LSE18,0,137,0,London Stock Exchange 18",
    "LSE19,0,138,0,London Stock Exchange 19",
    "LSE20,0,139,0,London Stock Exchange 20",
    "EUREX1,26,180,3,Eurex Tiefe 1",
    "EUREX2,26,181,3,Eurex Tiefe 2",
    "EUREX3,26,182,3,Eurex Tiefe 3",
    "EUREX4,26,183,3,Eurex Tiefe 4",
    "ENAMS,146,250,0,Amsterdam Euronext",
    "NEWEX,0,255,0,Newex",
    "EUWAX,0,256,0,Euwax Stuttgart",
};

// Takes the whole trimmed text or nothing: "12a" stops stol early and fails the length check. The
// range check matters where long has 64 bits. What stol throws for empty or oversized text is
// swallowed, so every failure ends in the same Laufzeitfehler.
std::int32_t zahlFeld(const std::string& text) {
    try {
        std::size_t ende = 0;
        const std::string t = trimme(text);
        const long wert = std::stol(t, &ende);
        if (ende == t.size() && wert >= INT32_MIN && wert <= INT32_MAX)
            return static_cast<std::int32_t>(wert);
    } catch (const std::exception&) {
    }
    throw Laufzeitfehler(fehlernr::Typenkonflikt, "Typen unverträglich");
}

// A whole number with at least `stellen` digits, the sign in front ("-05").
std::string mitStellen(std::int64_t wert, int stellen) {
    // The parameter has 64 bits, so even the smallest 32-bit number can be negated without
    // overflow. The sign does not count as a digit: -5 with five digits becomes "-00005".
    std::string ziffern = std::to_string(wert < 0 ? -wert : wert);
    if (static_cast<int>(ziffern.size()) < stellen)
        ziffern.insert(0, stellen - ziffern.size(), '0');
    return wert < 0 ? "-" + ziffern : ziffern;
}

// The map holds positions in reihe, not pointers, so its entries stay right when the vector grows
// or the whole struct is moved.
struct Venues {
    std::vector<clHandelsplatz> reihe;
    std::unordered_map<std::string, std::size_t> nachSchluessel;  // "00003"
};

// Works on a local collection, so a line that SetzeDaten rejects throws before an existing
// collection is touched.
Venues baue() {
    Venues v;
    std::vector<std::string> zeilen;
    Hauptmodul::LegeHandelsplaetzeAn(zeilen);
    for (const auto& zeile : zeilen) {
        clHandelsplatz h;
        h.SetzeDaten(zeile);
        // Must come before the push_back, since the size at this point is the position the venue
        // is about to get. emplace keeps the first entry if a number occurs twice; the later venue
        // would then be in the list but not found by number.
        v.nachSchluessel.emplace(mitStellen(h.HP_ID, 5), v.reihe.size());
        v.reihe.push_back(std::move(h));
    }
    return v;
}

// The function-local static is built by the first caller. If building throws, the next call tries
// again.
Venues& venues() {
    static Venues v = baue();
    return v;
}

}  // namespace

// The field count is checked before anything is assigned, but the numbers are converted one by
// one, so an error in a later field leaves the earlier members already set. Fields after the fifth
// are ignored.
void clHandelsplatz::SetzeDaten(const std::string& Items_T) {
    const auto felder = teileText(Items_T, ',');
    if (felder.size() < 5)
        throw Laufzeitfehler(fehlernr::IndexAusserhalb, "Index außerhalb des gültigen Bereichs");
    Symbol = felder[0];
    LandID = zahlFeld(felder[1]);
    HP_ID = zahlFeld(felder[2]);
    Typ = zahlFeld(felder[3]);
    Beschreibung = felder[4];
}

namespace Hauptmodul {

void LegeHandelsplaetzeAn(std::vector<std::string>& zeilen) {
    // assign discards whatever the caller's vector held before.
    zeilen.assign(std::begin(kZeilen), std::end(kZeilen));
}

// The new collection is complete before it replaces the old one. When this is the first access of
// all, the table is parsed twice, once for the static and once for the assignment.
void BaueHandelsplatzsammlung() { venues() = baue(); }

std::string BildeKontraktkennung(std::int16_t v, std::int16_t e, std::int16_t p) {
    // Tested ahead of the venue, so a missing expiry code gives "0" on the US futures exchanges
    // too.
    if (e == 0) return "0";
    if (v == 44 || v == 45 || v == 49 || v == 50 || v == 51) {
        // Two ANSI characters, the high byte first (the code's 16 bits as
        // they came, whatever its sign).
        const auto u = static_cast<std::uint16_t>(e);
        // For example 19765 is 0x4D35, which gives the bytes 0x4D and 0x35 and so "M5". The
        // unsigned copy keeps the shift from dragging in a sign.
        const char zeichen[2] = {static_cast<char>(u >> 8), static_cast<char>(u & 0xFF)};
        return ausAnsi(std::string_view(zeichen, 2));
    }
    // Counting from 0 lets the division by 12 give the year and the remainder the month: code 15
    // becomes 14, year 1 and month 3, so "F103" without a price code.
    std::int32_t n = e - 1;
    char buchstabe = 'F';
    if (p != 0) {
        buchstabe = 'C';
        // Codes 1 to 120 are calls and those from 121 on are puts, ten years of months each. With
        // a price code, 120 gives "C912", 121 gives "P001" and 135 gives "P103". Futures skip this
        // split, so their year part can grow to two digits.
        if (n >= 120) {
            buchstabe = 'P';
            n -= 120;
        }
    }
    // Integer division and remainder truncate towards zero, as the original's.
    return std::string(1, buchstabe) + mitStellen(n / 12, 1) + mitStellen(n % 12 + 1, 2);
}

}  // namespace Hauptmodul

namespace BIS_VQXModul {

// The key must be padded exactly as baue pads it, or nothing is found. The pointer leads into the
// shared collection; the caller does not own it.
const clHandelsplatz* FindeHandelsplatz(std::int32_t handelsplatz) {
    const auto& v = venues();
    auto it = v.nachSchluessel.find(mitStellen(handelsplatz, 5));
    return it == v.nachSchluessel.end() ? nullptr : &v.reihe[it->second];
}

// Returns a copy of the code, which outlasts a rebuild of the collection.
std::string ErmittleHandelsplatzName(std::int32_t handelsplatz) {
    const auto* h = FindeHandelsplatz(handelsplatz);
    return h ? h->Symbol : "Unbekannt";
}

// Refers to the shared vector itself, so a rebuild changes what the caller sees and invalidates
// iterators into it.
const std::vector<clHandelsplatz>& Handelsplaetze() { return venues().reihe; }

}  // namespace BIS_VQXModul

}  // namespace vqx::bis
