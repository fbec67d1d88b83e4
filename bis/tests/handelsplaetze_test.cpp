// Venues: the built-in table and the contract codes.
#include "bis/handelsplaetze.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/fehler.h"

namespace vqx::bis {
namespace {

using namespace BIS_VQXModul;

TEST(Handelsplaetze, TabelleInIhrerOrdnung) {
    std::vector<std::string> zeilen;
    Hauptmodul::LegeHandelsplaetzeAn(zeilen);
    // A line reads symbol, country, number, type, description: 26,1,3 gives Eurex LandID 26,
    // number 1 and Typ 3. A wrong count stops here, since front() and back() of an empty list are
    // undefined.
    ASSERT_EQ(zeilen.size(), 79u);
    EXPECT_EQ(zeilen.front(), "XETRA,0,3,0,IBIS bzw. XETRA");
    EXPECT_EQ(zeilen[1], "EUREX,26,1,3,Deutsche Terminbörse/Eurex");
    EXPECT_EQ(zeilen.back(), "EUWAX,0,256,0,Euwax Stuttgart");
    // Every line makes a venue, and no number stands twice.
    std::set<std::int32_t> nummern;
    for (const auto& h : Handelsplaetze()) EXPECT_TRUE(nummern.insert(h.HP_ID).second) << h.Symbol;
    EXPECT_EQ(nummern.size(), 79u);
    for (const char* z :
         {"EOE,25,23,3,Euronext Equity&Index Futures", "NYMEX,41,50,3,New York Mercantile Exchange",
          "ENAMS,146,250,0,Amsterdam Euronext", "NDXUK,187,364,0,UK-Indizes"})
        EXPECT_NE(std::find(zeilen.begin(), zeilen.end(), z), zeilen.end()) << z;
}

TEST(Handelsplaetze, Namen) {
    struct Fall {
        std::int32_t nr;
        const char* name;
    };
    // A number without a venue gives Unbekannt instead of an error, also 0, a negative one and one
    // beyond 16 bits such as 100003.
    for (auto f : {Fall{3, "XETRA"}, Fall{180, "EUREX1"}, Fall{99, "Unbekannt"}, Fall{5, "DVSN"},
                   Fall{343, "VIRTX"}, Fall{250, "ENAMS"}, Fall{0, "Unbekannt"},
                   Fall{-3, "Unbekannt"}, Fall{100003, "Unbekannt"}})
        EXPECT_EQ(ErmittleHandelsplatzName(f.nr), f.name) << f.nr;
    ASSERT_TRUE(FindeHandelsplatz(343));
    EXPECT_EQ(FindeHandelsplatz(343)->Beschreibung, "Swiss Europe");
    EXPECT_EQ(FindeHandelsplatz(1)->Typ, 3);
    EXPECT_EQ(FindeHandelsplatz(1)->LandID, 26);
}

TEST(Handelsplaetze, SetzeDatenPrueftDieZeile) {
    clHandelsplatz h;
    h.SetzeDaten("CME,21,45,3,Chicago Mercantile Exchange");
    EXPECT_EQ(h.Symbol, "CME");
    EXPECT_EQ(h.HP_ID, 45);
    for (const char* z : {"CME,21,45,3", "CME,21,x,3,Text", "CME,,45,3,Text"})
        EXPECT_THROW(h.SetzeDaten(z), Laufzeitfehler) << z;
}

TEST(Handelsplaetze, Kontraktkennung) {
    struct Fall {
        std::int16_t v, e, p;
        const char* kennung;
    };
    // At venues 1 and 3 the second value counts months from 1: 42 gives 41 / 12 = 3 and 41 % 12 +
    // 1 = 6, so 306. Price 0 makes an F; otherwise values up to 120 are C, and higher ones are P
    // after taking off 120, so 162 is P306. An F takes nothing off, hence 125 is F1005. At venues
    // 44 and 45 the value is two characters, high byte first: 18740 is 0x4934, I4.
    for (auto f : {Fall{1, 0, 0, "0"}, Fall{1, 42, 0, "F306"}, Fall{1, 42, 1234, "C306"},
                   Fall{1, 162, 1234, "P306"}, Fall{1, 12, 5, "C012"}, Fall{45, 18740, 0, "I4"},
                   Fall{1, 1, 0, "F001"}, Fall{1, 120, 7, "C912"}, Fall{1, 121, 7, "P001"},
                   Fall{3, 125, 0, "F1005"}, Fall{44, 0x5A31, 0, "Z1"}})
        EXPECT_EQ(Hauptmodul::BildeKontraktkennung(f.v, f.e, f.p), f.kennung)
            << f.v << "/" << f.e << "/" << f.p;
    // The length is given because a plain literal would end at the zero byte, which belongs to the
    // result.
    EXPECT_EQ(Hauptmodul::BildeKontraktkennung(50, 0x4100, 0), std::string("A\0", 2));
    // A byte above 127 is its Windows-1252 character.
    EXPECT_EQ(Hauptmodul::BildeKontraktkennung(51, static_cast<std::int16_t>(0xC434), 0), "Ä4");
}

}  // namespace
}  // namespace vqx::bis
