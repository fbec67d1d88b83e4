#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>

#include "core/sammlung.h"

using namespace vqx;

namespace {

std::string sammlungGross(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

// Keys of every length around the eight-byte steps, with every byte value:
// equal exactly when their ASCII upper-case forms are equal, and then of
// equal hash.
TEST(Sammlung, KeysCompareWithoutRegardToAsciiCase) {
    std::mt19937 zufall(7);
    const OhneFallHash hash;
    const OhneFallGleich gleich;
    for (int runde = 0; runde < 4000; ++runde) {
        const std::size_t n = static_cast<std::size_t>(runde % 20);
        std::string a(n, '\0');
        for (char& c : a) c = static_cast<char>(zufall() % 256);
        std::string b = a;
        for (char& c : b)
            if (zufall() % 2 && std::isalpha(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 128)
                c = static_cast<char>(c ^ 0x20);
        ASSERT_TRUE(gleich(a, b)) << runde;
        ASSERT_EQ(hash(a), hash(b)) << runde;
        if (n > 0) {
            std::string d = a;
            d[zufall() % n] ^= static_cast<char>(1 + zufall() % 255);
            ASSERT_EQ(gleich(a, d), sammlungGross(a) == sammlungGross(d)) << runde;
        }
    }
    EXPECT_FALSE(gleich("@", "`"));  // neighbours of the letters stay apart
    EXPECT_FALSE(gleich("[", "{"));
    EXPECT_FALSE(gleich("\xC3\xBC", "\xC3\x9C"));  // beyond ASCII: as they stand
    EXPECT_FALSE(gleich("A", std::string_view("A\0", 2)));
}

TEST(Sammlung, OrderLookupRenameAndRemoval) {
    Sammlung<int> s;
    EXPECT_TRUE(s.fuegeAn("FDAX@3@201", std::make_shared<int>(1)));
    EXPECT_TRUE(s.fuegeAn("EURUSD@20@240", std::make_shared<int>(2)));
    EXPECT_FALSE(s.fuegeAn("fdax@3@201", std::make_shared<int>(3)));
    ASSERT_NE(s.findeZeiger("Fdax@3@201"), nullptr);
    EXPECT_EQ(*s.finde("fDAX@3@201"), 1);
    EXPECT_TRUE(s.benenneUm("fdax@3@201", "FESX@3@201"));
    EXPECT_EQ(s.finde("FDAX@3@201"), nullptr);
    EXPECT_EQ(s.schluessel(0), "FESX@3@201");
    EXPECT_FALSE(s.benenneUm("FESX@3@201", "eurusd@20@240"));
    EXPECT_TRUE(s.entferne("fesx@3@201"));
    ASSERT_EQ(s.Count(), 1u);
    EXPECT_EQ(*s.reihe()[0], 2);
}
