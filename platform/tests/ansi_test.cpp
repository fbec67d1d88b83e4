#include <gtest/gtest.h>

#include "platform/ansi.h"

using namespace vqx;

TEST(Ansi, GermanAndSpecialCharactersMapToTheirBytes) {
    // ä ö ü ß € „ “ – and a character outside the page
    EXPECT_EQ(zuAnsi("Börse €5 „x“ – ß"),
              std::string("B\xF6rse \x80" "5 \x84x\x93 \x96 \xDF"));
    EXPECT_EQ(zuAnsi("日本"), "??");
    EXPECT_EQ(zuAnsi(std::string("a\xC3", 2)), "a?");  // cut UTF-8 sequence
}

TEST(Ansi, EveryByteRoundTrips) {
    std::string alle;
    for (int b = 0; b < 256; ++b) alle.push_back(static_cast<char>(b));
    EXPECT_EQ(zuAnsi(ausAnsi(alle)), alle);
    EXPECT_TRUE(istAnsiDarstellbar(ausAnsi(alle)));
    EXPECT_FALSE(istAnsiDarstellbar("\xE2\x82\xBD"));  // ruble sign
}
