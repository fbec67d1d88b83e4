/*
 * One table of instrument groups feeds everything here, so the instruments the simulated server
 * knows and the list file it transfers cannot drift apart. universum() flattens the table once,
 * joining symbol and ending with a point, and takes the names from a simfeed market.
 * symbollistendatei() walks the same table but writes just the groups that have a list name,
 * without the point. Lookups scan the flattened vector, which does not change once built, so
 * pointers into it stay valid.
 */
#include "feedlink/sim/universum.h"

#include <cctype>

namespace vqx::feedlink::sim {
namespace {

using simfeed::Art;

struct Gruppe {
    const char* liste;  // name in the list file; nullptr: not listed there
    const char* endung;
    std::uint8_t markt, typ;
    Art art;
    std::vector<std::string> symbole;  // without ending
};

// v is a copy, so the ending can be added in place: "DX" with "0Y" becomes "DX0Y".
std::vector<std::string> mitAnhang(std::vector<std::string> v, const char* anhang) {
    for (auto& s : v) s += anhang;
    return v;
}

std::vector<std::string> kreuzkurse() {
    const char* w[] = {"EUR", "USD", "AUD", "CHF", "JPY", "CAD"};
    std::vector<std::string> v;
    // Ordered pairs of different currencies: 6 * 6 - 6 = 30 symbols, "EURUSDCOMP" as well as
    // "USDEURCOMP". The string_view makes the test compare text, not pointers.
    for (const char* a : w)
        for (const char* b : w)
            if (std::string_view(a) != b) v.push_back(std::string(a) + b + "COMP");
    return v;
}

// Market numbers: 213 XETRA, 200 Frankfurter Börse, 222 German Indices,
// 14 NYSE, 240 FOREX Crossrates, 201 EUREX, 64 CBOT, 75 Chicago Mercantile
// Exchange, 67 NY Mercantile Exchange. Types: 1 stocks, 10 indices, 20 forex,
// 3 futures.
const std::vector<Gruppe>& gruppen() {
    // Row order matters: it sets the order of universum() and the numbers in the list file.
    static const std::vector<Gruppe> g = {
        {"XETRA", "xe", 213, 1, Art::Aktie, {"ADS",  "ALV", "BAS",  "BAYN", "BEI", "BMW",
                                             "CBK",  "CON", "DB1",  "DBK",  "DTE", "EOAN",
                                             "FME",  "HEI", "HEN3", "IFX",  "LIN", "MRK",
                                             "MUV2", "RWE", "SAP",  "SIE",  "VOW3"}},
        {"Frankfurt",
         "fr",
         200,
         1,
         Art::Aktie,
         {"ADS", "ALV", "BAS", "BAYN", "BMW", "DBK", "SAP", "SIE"}},
        {"Indizes Deutschland", "ix", 222, 10, Art::Index, {"DAX", "MDAX", "SDAX", "TECDAX"}},
        {"NYSE", "ny", 14, 1, Art::Aktie, {"GE", "IBM", "JNJ", "KO", "MMM", "XOM"}},
        {nullptr, "fx", 240, 20, Art::Devisen, kreuzkurse()},
        {nullptr, "ex", 201, 3, Art::Future,
         mitAnhang({"DX", "EX", "FTDX", "FVDX", "FVSX", "F2MX", "EU", "BL", "BE", "BX", "BZ"},
                   "0Y")},
        {nullptr, "cb", 64, 3, Art::Future,
         mitAnhang({"DJ", "FF", "NI", "O", "RR", "SM", "BO", "S", "TY", "TU", "FV", "US", "W"},
                   "0Y")},
        {nullptr, "cm", 75, 3, Art::Future,
         mitAnhang({"DB", "EY", "EL", "FC", "PB", "LH", "LC",  "LB",  "DA",   "DK",
                    "NF", "ND", "NK", "RL", "SP", "MD", "@ES", "@NQ", "@NQC", "EED"},
                   "0Y")},
        {nullptr, "nm", 67, 3, Art::Future,
         mitAnhang({"SC", "HC", "NG", "PA", "PL", "CJ", "KT", "TT", "FJ"}, "0Y")},
    };
    return g;
}

bool gleich(std::string_view a, std::string_view b) {
    // Equal lengths make b[i] valid in the loop; the casts there are needed because std::tolower
    // is undefined for negative char values.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

const std::vector<Wertpapier>& universum() {
    static const std::vector<Wertpapier> u = [] {
        std::vector<Wertpapier> v;
        simfeed::Markt namen;
        for (const Gruppe& g : gruppen())
            for (const std::string& s : g.symbole)
                v.push_back(
                    {s + "." + g.endung, g.markt, g.typ, g.art, namen.stammdaten({s, g.art}).name});
        return v;
    }();
    return u;
}

// The symbol needs its point: "bayn.XE" finds "BAYN.xe", "BAYNxe" finds nothing.
const Wertpapier* findeWertpapier(std::string_view symbol) {
    for (const Wertpapier& w : universum())
        if (gleich(w.symbol, symbol)) return &w;
    return nullptr;
}

std::string symbollistendatei() {
    std::string t = "; Symbollisten des simulierten Vodidaz-Servers\r\n[MultiTableList]\r\n";
    // Counts listed groups alone, so the numbers have no gaps: XETRA is 1, NYSE is 4.
    int n = 0;
    for (const Gruppe& g : gruppen())
        if (g.liste) t += std::to_string(++n) + "=" + g.liste + "\r\n";
    for (const Gruppe& g : gruppen()) {
        if (!g.liste) continue;
        t += std::string("\r\n[") + g.liste + "]\r\n";
        // Numbering restarts in each section; XETRA's begins with "1=ADSxe".
        int i = 0;
        for (const std::string& s : g.symbole)
            t += std::to_string(++i) + "=" + s + g.endung + "\r\n";
    }
    return t;
}

}  // namespace vqx::feedlink::sim
