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

// Only the shortest form of a character is UTF-8: every other sequence
// becomes '?' byte by byte, so an over-long line feed or escape never turns
// into a control byte of the Windows-1252 text.
TEST(Ansi, OnlyWellFormedUtf8Decodes) {
    struct Fall {
        const char* name;
        std::string utf8, ansi;
    };
    const Fall faelle[] = {
        {"over-long LF", "a\xC0\x8A" "b", "a??b"},
        {"over-long DEL", "\xC1\xBF", "??"},
        {"over-long ESC", "\xE0\x80\x9B[2J", "???[2J"},
        {"over-long euro, 4 bytes", "\xF0\x82\x82\xAC", "????"},
        {"over-long LF, 4 bytes", "\xF0\x80\x80\x8A", "????"},
        {"surrogate", "\xED\xA0\x80", "???"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"lead byte beyond U+10FFFF", "\xF5\x80\x80\x80", "????"},
        {"cut in the middle", "\xE2\x82" "x", "??x"},
        {"cut at the end", "x\xF0\x9F\x98", "x???"},
        {"stray continuation bytes", "\x80\xBF", "??"},
        {"ä", "\xC3\xA4", "\xE4"},
        {"euro", "\xE2\x82\xAC", "\x80"},
        {"2 bytes outside the page", "\xC4\x80", "?"},
        {"smallest 3 bytes", "\xE0\xA0\x80", "?"},
        {"last before the surrogates", "\xED\x9F\xBF", "?"},
        {"smallest 4 bytes", "\xF0\x90\x80\x80", "?"},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", "?"},
        {"no-break space", "\xC2\xA0", "\xA0"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(zuAnsi(f.utf8), f.ansi);
        // Invalid input has no Windows-1252 bytes either.
        if (f.ansi.find('?') != std::string::npos) {
            EXPECT_FALSE(istAnsiDarstellbar(f.utf8));
        }
    }
}
