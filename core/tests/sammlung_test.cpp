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

// Keys of every byte value and of lengths around the stack buffer's: found
// exactly when their ASCII upper-case forms are equal.
TEST(Sammlung, KeysCompareWithoutRegardToAsciiCase) {
    std::mt19937 zufall(7);
    for (int runde = 0; runde < 2000; ++runde) {
        const std::size_t n = static_cast<std::size_t>(1 + runde % 70);
        std::string a(n, '\0');
        for (char& c : a) c = static_cast<char>(zufall() % 256);
        std::string b = a;
        for (char& c : b)
            if (zufall() % 2 && std::isalpha(static_cast<unsigned char>(c)) &&
                static_cast<unsigned char>(c) < 128)
                c = static_cast<char>(c ^ 0x20);
        std::string d = a;
        d[zufall() % n] ^= static_cast<char>(1 + zufall() % 255);
        Sammlung<int> s;
        ASSERT_TRUE(s.fuegeAn(a, std::make_shared<int>(runde)));
        ASSERT_NE(s.findeZeiger(b), nullptr) << runde;
        ASSERT_EQ(s.findeZeiger(d) != nullptr, sammlungGross(a) == sammlungGross(d)) << runde;
    }
    Sammlung<int> s;
    s.fuegeAn("@[\xC3\xBC", std::make_shared<int>(1));
    EXPECT_EQ(s.findeZeiger("`{\xC3\xBC"), nullptr);  // neighbours of the letters stay apart
    EXPECT_EQ(s.findeZeiger("@[\xC3\x9C"), nullptr);  // beyond ASCII: as they stand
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

// The index grows with the collection and follows removals.
TEST(Sammlung, ManyKeysGrowAndShrink) {
    Sammlung<int> s;
    for (int i = 0; i < 3000; ++i) ASSERT_TRUE(s.fuegeAn("t" + std::to_string(i), std::make_shared<int>(i)));
    for (int i = 0; i < 3000; i += 2) ASSERT_TRUE(s.entferne("T" + std::to_string(i)));
    ASSERT_EQ(s.Count(), 1500u);
    for (int i = 0; i < 3000; ++i) {
        int* gefunden = s.findeZeiger("T" + std::to_string(i));
        if (i % 2) {
            ASSERT_NE(gefunden, nullptr) << i;
            EXPECT_EQ(*gefunden, i);
        } else {
            EXPECT_EQ(gefunden, nullptr) << i;
        }
    }
    EXPECT_EQ(*s.reihe()[0], 1);
    EXPECT_EQ(s.findeGefaltet("T1"), s.findeZeiger("t1"));
    EXPECT_EQ(s.findeGefaltet("t1"), nullptr);  // a key the caller did not fold
}
