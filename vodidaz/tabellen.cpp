/*
 * Keeps two kinds of lookup, one from a name to its entry and one from a number to its name, and
 * fills the global market and security-type tables with them. Each fill empties both containers,
 * appends the fixed rows to the name list and then builds the number lookup from that list, so the
 * two agree. The market fill also adds made-up names for numbers without a row. Lookups hand out
 * pointers into the containers, so a refill invalidates whatever callers still hold.
 */
#include "vodidaz/tabellen.h"

#include "platform/text.h"

namespace vqx::vodidaz {

// The map stores positions in the vector, so both must be emptied together; a leftover name would
// point past the end or at a different entry.
void Namensliste::leere() {
    eintraege_.clear();
    nachName_.clear();
}

bool Namensliste::fuegeAn(std::int32_t nummer, std::string name) {
    // The vector's size before the append is the position the new entry will get: with two entries
    // present the third is stored under 2, and Item(3) returns it. When the folded name exists,
    // emplace changes nothing and the function leaves before the append, so the first entry wins
    // and both containers stay in step. The key is made from name here, before the next statement
    // moves it away.
    if (!nachName_.emplace(klein(name), eintraege_.size()).second) return false;
    eintraege_.push_back({nummer, std::move(name)});
    return true;
}

// The result points into the vector: a later fuegeAn may reallocate it and leere() empties it, so
// use the pointer before changing the list.
const Tabelleneintrag* Namensliste::finde(std::string_view name) const {
    auto it = nachName_.find(klein(name));
    return it == nachName_.end() ? nullptr : &eintraege_[it->second];
}

// A number that already has a name keeps it, and the result is then false.
bool Nummernnamen::fuegeAn(std::int32_t nummer, std::string name) {
    return namen_.emplace(nummer, std::move(name)).second;
}

// The pointer stays valid while further names are added, since an unordered_map does not move its
// elements on a rehash; leere() ends it.
const std::string* Nummernnamen::finde(std::int32_t nummer) const {
    auto it = namen_.find(nummer);
    return it == namen_.end() ? nullptr : &it->second;
}

// Turns the text key into a number and passes it to the overload above. The length limit of 11
// allows the "#" and ten digits, enough for the largest 32-bit value.
const std::string* Nummernnamen::finde(std::string_view schluessel) const {
    // "#" and a decimal number without sign or leading zeros.
    if (schluessel.size() < 2 || schluessel.size() > 11 || schluessel[0] != '#') return nullptr;
    // Gives each number a single spelling: "#7" is accepted and "#07" refused, while "#0" passes
    // because it is only two characters long.
    if (schluessel[1] == '0' && schluessel.size() > 2) return nullptr;
    std::int64_t n = 0;
    for (char c : schluessel.substr(1)) {
        if (c < '0' || c > '9') return nullptr;
        // For "#213" n runs through 2, 21 and 213. Ten digits give at most 9999999999, which a
        // 64-bit n holds, so the loop cannot overflow.
        n = n * 10 + (c - '0');
    }
    // Ten digits can still exceed 32 bits: "#2147483647" goes on to the lookup, "#2147483648"
    // stops here instead of being narrowed to another number.
    if (n > INT32_MAX) return nullptr;
    return finde(static_cast<std::int32_t>(n));
}

namespace VodidazModul {
namespace {

// The feed's markets in the order of the choice lists.
const Tabelleneintrag kMaerkte[] = {
    {108, "ADEX MD"},
    {205, "AEX commodities"},
    {203, "AEX derivatives"},
    {210, "AEX financial derivatives"},
    {204, "AEX Market depth"},
    {202, "AEX stocks"},
    {4, "AMEX (NASDAQ)"},
    {1, "AMEX"},
    {107, "ASE MD"},
    {206, "Athens derivative exchange"},
    {212, "Athens stock exchange"},
    {146, "Australia"},
    {154, "Baltic exchange headline service"},
    {153, "Baltic exchange, specific routes"},
    {216, "Berlin"},
    {217, "Bremen"},
    {109, "Brussel MD"},
    {5, "BSE (NASDAQ)"},
    {2, "BSE"},
    {65, "Cantor Financial Futures Exchange"},
    {37, "CBOT L2"},
    {64, "CBOT"},
    {3, "Chicago board option exchange"},
    {75, "Chicago Mercantile Exchange"},
    {36, "CME L2"},
    {68, "Coffe, Sugar, and Cocoa Exchange"},
    {94, "company fundamentals CH"},
    {91, "company fundamentals DE"},
    {92, "company fundamentals FR"},
    {95, "company fundamentals GR"},
    {96, "company fundamentals IT"},
    {98, "company fundamentals n.u."},
    {93, "company fundamentals NL, BE"},
    {99, "company fundamentals others"},
    {90, "company fundamentals UK, IRL"},
    {97, "company fundamentals US"},
    {28, "CSE (NASDAQ)"},
    {26, "CSE"},
    {20, "CTS OTC equities"},
    {30, "DJ Indices"},
    {100, "Dublin MD"},
    {191, "Dublin, Indices"},
    {190, "Dublin, Irish stock exchange"},
    {218, "Düsseldorf"},
    {201, "EUREX"},
    {101, "Eurex DE MD"},
    {181, "EUREX Swiss"},
    {211, "Euronext Amsterdam Indices"},
    {208, "Euronext Brussel Indices"},
    {207, "Euronext Brussels"},
    {209, "Euronext Brussels derivatives"},
    {118, "Euronext Commodity Derivatives MD"},
    {116, "Euronext Equ+Index Derivatives MD"},
    {115, "Euronext Equities MD"},
    {117, "Euronext Financial Derivatives MD"},
    {114, "Euronext Level 2"},
    {197, "Euronext Lisbon Indices"},
    {168, "Euronext Paris commodities"},
    {161, "Euronext Paris Equ+indices derivatives"},
    {167, "Euronext Paris financial derivatives"},
    {163, "Euronext Paris Indices"},
    {246, "FOREX CMC London"},
    {240, "FOREX Crossrates"},
    {244, "FOREX data from Garban"},
    {243, "FOREX data from Tullet & Tokyo"},
    {245, "FOREX Lite"},
    {242, "FOREX money market data"},
    {241, "FOREX prec. metals data"},
    {200, "Frankfurter Börse"},
    {9, "Free indices"},
    {222, "German Indices"},
    {219, "Hamburg"},
    {220, "Hanover"},
    {176, "Helsinki I"},
    {177, "Helsinki II"},
    {134, "Hong Kong Stock Exchange"},
    {125, "ICE MD"},
    {11, "International Indices"},
    {156, "International petroleum exchange"},
    {15, "Island ECN"},
    {10, "Island ECN (NASDAQ)"},
    {224, "Italian MD"},
    {140, "Jakarta Stock Exchange"},
    {73, "Kansas City Board of Trade (new)"},
    {172, "Kopenhagen I"},
    {173, "Kopenhagen II"},
    {141, "Korea Stock Exchange"},
    {135, "Kuala Lumpur Stock Exchange"},
    {158, "LIFFE commodities"},
    {159, "LIFFE derivatives"},
    {149, "LIFFE financial derivatives"},
    {104, "LIFFE MD"},
    {196, "Lisbon derivatives"},
    {195, "Lisbon stock echange"},
    {124, "LME MD"},
    {157, "London metal exchange"},
    {151, "LSE national"},
    {152, "LSE international"},
    {113, "LSE Level 1 plus international"},
    {112, "LSE Level 1 plus national"},
    {111, "LSE Level 2 international"},
    {110, "LSE Level 2 national"},
    {232, "Luxembourg"},
    {198, "Madrid Indices"},
    {122, "Madrid MD (L2+)"},
    {199, "Madrid stock exchange"},
    {192, "MEFF - Equity derivatives"},
    {186, "MEFF Fixed Income Derivatives"},
    {123, "MEFF MD"},
    {56, "MidAm Commodity Exchange"},
    {223, "Milan Stock Exchange"},
    {231, "Moscow future exchange"},
    {230, "Moscow stock exchange"},
    {13, "MSE"},
    {6, "MSE (NASDAQ)"},
    {139, "Mumbai"},
    {214, "München"},
    {18, "NASDAQ ADF"},
    {21, "NASDAQ Funds"},
    {29, "NASDAQ Indices"},
    {34, "NASDAQ L2"},
    {22, "NASDAQ non OTCBB equities"},
    {138, "National Stock Exchange of India"},
    {103, "Neuer Markt MD"},
    {236, "New Zealand Derivatives"},
    {147, "New Zealand Stock Exchange"},
    {23, "NTDS NASDAQ listed third market"},
    {17, "NTDS NASDAQ small cap stock market"},
    {19, "NTDS NASDAQ stock market"},
    {66, "NY Commodity Exchange"},
    {80, "NY Cotton Exchange"},
    {84, "NY Cotton, Financial Associates"},
    {76, "NY Futures Exchange"},
    {67, "NY Mercantile Exchange"},
    {14, "NYSE"},
    {35, "NYSE L2"},
    {8, "NYSE (NASDAQ)"},
    {132, "Osaka Stock Exchange"},
    {148, "Oslo Derivatives"},
    {174, "Oslo I"},
    {175, "Oslo II"},
    {25, "OTCBB"},
    {162, "Paris MD"},
    {142, "Philippine Stock Exchange"},
    {24, "PHX"},
    {27, "PHX (NASDAQ)"},
    {16, "PSE"},
    {12, "PSE (NASDAQ)"},
    {33, "S&P Indices"},
    {160, "SBF - Paris Stock Exchange"},
    {239, "Seydler feed (ex Cyprus)"},
    {136, "Shanghai Stock Exchange"},
    {137, "Shenzen Stock Exchange"},
    {234, "Singapore Derivatives"},
    {121, "Singapore Derivatives MD"},
    {143, "Singapore Exchange (Stocks)"},
    {170, "Stockholm I"},
    {171, "Stockholm II"},
    {221, "STOXX symbols"},
    {215, "Stuttgart"},
    {182, "Swiss Exchange"},
    {105, "SWX MD"},
    {235, "Sydney Derivatives (SFE)"},
    {144, "Taiwan Stock Exchange"},
    {7, "Vodidaz internal market"},
    {145, "Thailand Stock Exchange (Bankok)"},
    {133, "Tokyo Stock Exchange"},
    {150, "UK georegion"},
    {126, "US composite"},
    {194, "Vienna stock exchange"},
    {185, "VIRT-X (european blue chips)"},
    {106, "VIRTX MD"},
    {213, "XETRA"},
    {228, "XETRA European Stars"},
    {120, "XETRA European Stars MD"},
    {102, "XETRA MD"},
    {227, "XETRA US Stars"},
    {119, "XETRA US Stars MD"},
    {127, "Toroto Stock Exchange I"},
    {128, "Toroto Stock Exchange II"},
    {129, "Toroto Stock Exchange III"},
    {130, "Toroto Stock Exchange IV"},
    {131, "Toroto Stock Exchange V"},
};

// Row order becomes list order, because fuegeAn appends: Item(1) is "Futures" with number 3.
// Position and number are therefore unrelated, and moving a row moves it in the list. Names must
// differ by more than case, or the later row is dropped.
const Tabelleneintrag kWertpapiertypen[] = {
    {3, "Futures"},
    {4, "Commodity Options"},
    {7, "Corporate bonds"},
    {20, "Forex"},
    {9, "Government bonds"},
    {10, "Indices"},
    {18, "Misc securities"},
    {15, "Monetary funds"},
    {19, "Money market"},
    {11, "Municipial bonds"},
    {8, "Mutual funds"},
    {2, "Options"},
    {5, "Spots"},
    {14, "Statistic symbols"},
    {1, "Stocks"},
    {0, "Undefined security type"},
    {16, "Unspecified bonds"},
    {17, "Unspecified funds"},
};

}  // namespace

void FuelleMarkttabelle() {
    Marktliste.leere();
    Marktnamen.leere();
    // The names are copied out of the constant table, so its rows are intact for another fill.
    for (const auto& m : kMaerkte) Marktliste.fuegeAn(m.nummer, m.name);
    // Reads the list rather than the table, so a row refused there for a repeated name gets no
    // entry here either. This has to finish before the loop below, which takes a missing number to
    // mean that it has no row.
    for (const auto& m : Marktliste.eintraege()) Marktnamen.fuegeAn(m.nummer, m.name);
    // Every other number up to 300 gets a name of its own.
    for (std::int32_t n = 1; n <= 300; ++n) {
        if (Marktnamen.finde(n)) continue;
        // Number 31 has no row, for example, and becomes "Exchange #31". It is added to both
        // containers, so the name leads back to 31 and the key "#31" to the name. These entries
        // follow all the named markets in the list, in ascending order.
        const std::string name = "Exchange #" + std::to_string(n);
        Marktliste.fuegeAn(n, name);
        Marktnamen.fuegeAn(n, name);
    }
}

// Same two steps as for the markets but without made-up names: numbers lacking a row, such as 6,
// 12 and 13, stay unknown and finde returns nullptr for them. Number 0 is an ordinary entry here,
// whereas the market fill starts its extra names at 1.
void FuelleWertpapiertypen() {
    Wertpapiertypliste.leere();
    Wertpapiertypnamen.leere();
    for (const auto& t : kWertpapiertypen) Wertpapiertypliste.fuegeAn(t.nummer, t.name);
    for (const auto& t : Wertpapiertypliste.eintraege()) Wertpapiertypnamen.fuegeAn(t.nummer, t.name);
}

}  // namespace VodidazModul
}  // namespace vqx::vodidaz
