// The market and security-type tables.
#include <gtest/gtest.h>

#include "vodidaz/tabellen.h"

namespace vqx::vodidaz {
namespace {

namespace M = VodidazModul;

// `Item` takes a position from 1, not a market number: position 1 holds market 108. Positions 1 to
// 183 are named markets; the other 117, up to 300, are placeholders named after their number.
TEST(VodidazTabellen, MarketsInListOrderThenPlaceholders) {
    M::FuelleMarkttabelle();
    ASSERT_EQ(M::Marktliste.Count(), 300u);
    EXPECT_EQ(M::Marktnamen.Count(), 300u);
    EXPECT_EQ(M::Marktliste.Item(1).nummer, 108);
    EXPECT_EQ(M::Marktliste.Item(1).name, "ADEX MD");
    EXPECT_EQ(M::Marktliste.Item(183).nummer, 131);
    EXPECT_EQ(M::Marktliste.Item(183).name, "Toroto Stock Exchange V");
    EXPECT_EQ(M::Marktliste.Item(184).nummer, 31);
    EXPECT_EQ(M::Marktliste.Item(184).name, "Exchange #31");
    EXPECT_EQ(M::Marktliste.Item(300).nummer, 300);
    EXPECT_EQ(M::Marktliste.Item(300).name, "Exchange #300");

    EXPECT_EQ(*M::Marktnamen.finde(139), "Mumbai");
    EXPECT_EQ(*M::Marktnamen.finde("#139"), "Mumbai");
    // The list is searched by name, without regard to case, while `Marktnamen` is searched by
    // number or by "#" and the number.
    EXPECT_EQ(M::Marktliste.finde("Mumbai")->nummer, 139);
    EXPECT_EQ(M::Marktliste.finde("xetra")->nummer, 213);
    EXPECT_EQ(M::Marktliste.finde("DÜSSELDORF")->nummer, 218);  // case of umlauts too
    EXPECT_EQ(M::Marktliste.finde("exchange #31")->nummer, 31);
    EXPECT_EQ(*M::Marktnamen.finde(250), "Exchange #250");
    // A text key must be "#" and a number from 1 to 300 without leading zeros, so "#0139" fails
    // although "#139" is found.
    for (const char* fehlt : {"#0", "#301", "#0139", "#", "139", "#-1"})
        EXPECT_EQ(M::Marktnamen.finde(std::string_view(fehlt)), nullptr) << fehlt;
    EXPECT_EQ(M::Marktnamen.finde(0), nullptr);
    EXPECT_EQ(M::Marktliste.finde("Nirgendwo"), nullptr);

    // A second fill replaces, it does not extend.
    M::FuelleMarkttabelle();
    EXPECT_EQ(M::Marktliste.Count(), 300u);
    EXPECT_EQ(M::Marktnamen.Count(), 300u);
    EXPECT_EQ(M::Marktliste.Item(1).name, "ADEX MD");
}

TEST(VodidazTabellen, SecurityTypesWithoutPlaceholders) {
    // Filled twice so that the count of 18 also shows that a second fill replaces the first.
    M::FuelleWertpapiertypen();
    M::FuelleWertpapiertypen();
    ASSERT_EQ(M::Wertpapiertypliste.Count(), 18u);
    EXPECT_EQ(M::Wertpapiertypnamen.Count(), 18u);
    EXPECT_EQ(M::Wertpapiertypliste.Item(1).name, "Futures");
    EXPECT_EQ(M::Wertpapiertypliste.Item(18).name, "Unspecified funds");
    EXPECT_EQ(*M::Wertpapiertypnamen.finde(2), "Options");
    // Unlike in the market table, 0 is a real entry here, while a gap such as 6 stays without one.
    EXPECT_EQ(*M::Wertpapiertypnamen.finde(0), "Undefined security type");
    EXPECT_EQ(M::Wertpapiertypnamen.finde(6), nullptr);
    EXPECT_EQ(M::Wertpapiertypliste.finde("FOREX")->nummer, 20);
}

}  // namespace
}  // namespace vqx::vodidaz
