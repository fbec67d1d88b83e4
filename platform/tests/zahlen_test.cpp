/*
 * Fixes the results of the number and date conversions, mostly through tables of input and
 * expected output. Two ways of reading numbers stand side by side: a lenient one that takes what
 * it can from the start of a text with a decimal point, and a strict German one with a decimal
 * comma that reports failure.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <vector>

#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/oledate.h"
#include "platform/zahlen.h"

using namespace vqx;

// Reading stops at the first character that does not fit, so "1,5" gives 1 and "2e" gives 2;
// without a number the result is 0. D marks an exponent as E does, and "&O17" is octal: 8 + 7 =
// 15.
TEST(Zahlen, NumberAtTheStartOfAText) {
    struct Fall {
        const char* text;
        double wert;
    } faelle[] = {
        {"", 0},         {"abc", 0},      {"  10", 10},     {"0.5", 0.5},   {"40000xyz", 40000},
        {"-3", -3},      {"1,5", 1},      {"12.25.3", 12.25}, {"1E3", 1000}, {"2e", 2},
        {"&HFF", 255},   {"&O17", 15},    {"\t7", 7},       {"+.5", 0.5},  {"1D2", 100},
    };
    for (const auto& f : faelle) EXPECT_DOUBLE_EQ(zahlAmAnfang(f.text), f.wert) << f.text;
}

TEST(Zahlen, WholeNumbersRoundHalfToEven) {
    EXPECT_EQ(leseGanzzahl("2.5"), 2);
    EXPECT_EQ(leseGanzzahl("3.5"), 4);
    EXPECT_EQ(leseGanzzahl("-2.5"), -2);
    EXPECT_EQ(leseGanzzahl("60"), 60);
    EXPECT_EQ(leseGanzzahl("abc"), 0);
    // 3000000000 exceeds the 32-bit limit of 2147483647, and 32768 is one above the 16-bit limit;
    // both must throw instead of wrapping.
    EXPECT_THROW(leseGanzzahl("3000000000"), Laufzeitfehler);
    EXPECT_THROW(ganzzahl16(32768), Laufzeitfehler);
    EXPECT_TRUE(leseSchalter("-1"));
    EXPECT_FALSE(leseSchalter("True"));
}

// A rounding mode someone else set changes neither the result nor stays changed.
TEST(Zahlen, HalfToEvenWhateverTheRoundingMode) {
    for (const int modus : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        ASSERT_EQ(std::fesetround(modus), 0);
        // All results are collected while the foreign mode is active. Plain rounding in that mode
        // would turn 2.4 into 3 upward and -2.6 into -2 toward zero.
        const std::vector<double> r = {rundeHalbGerade(2.5), rundeHalbGerade(3.5),
                                       rundeHalbGerade(-2.5), rundeHalbGerade(2.4),
                                       rundeHalbGerade(-2.6)};
        const int nachher = std::fegetround();
        // Back to the default before the checks, so that neither they nor later tests run in the
        // foreign mode.
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(r, (std::vector<double>{2, 4, -2, 2, -3})) << modus;
        EXPECT_EQ(nachher, modus);
    }
}

// Texts carry at most 15 significant digits and no thousands separator; 1E+15 already takes the
// exponent form.
TEST(Deutsch, NumberTexts) {
    struct Fall {
        double wert;
        const char* text;
    } faelle[] = {{0, "0"},          {12.5, "12,5"},   {-3, "-3"},
                  {1234567.25, "1234567,25"}, {0.1, "0,1"}, {1e15, "1E+15"},
                  {1.5e-5, "1,5E-05"}, {100, "100"},    {1.0 / 3, "0,333333333333333"}};
    for (const auto& f : faelle) EXPECT_EQ(zahlText(f.wert), f.text);

    double v = 0;
    EXPECT_TRUE(leseZahl(" 12,5 ", v));
    EXPECT_DOUBLE_EQ(v, 12.5);
    // Here the point groups thousands, whereas zahlAmAnfang takes it as the decimal sign.
    EXPECT_TRUE(leseZahl("1.234,5", v));
    EXPECT_DOUBLE_EQ(v, 1234.5);
    EXPECT_TRUE(leseZahl("-7", v));
    EXPECT_DOUBLE_EQ(v, -7);
    EXPECT_FALSE(leseZahl("", v));
    EXPECT_FALSE(leseZahl("12,5x", v));
    EXPECT_FALSE(leseZahl("1,2,3", v));
}

TEST(Deutsch, DateAndTimeTexts) {
    double d = oleDatum(2024, 4, 5) + oleZeit(9, 5, 0);
    EXPECT_EQ(datumText(d), "05.04.2024");
    EXPECT_EQ(zeitText(d), "09:05:00");
    EXPECT_EQ(datumZeitText(d), "05.04.2024 09:05:00");
    EXPECT_EQ(datumZeitText(oleDatum(2024, 4, 5)), "05.04.2024");
    // With a whole part of 0 only the time is printed, just as a date at midnight prints without
    // its time.
    EXPECT_EQ(datumZeitText(oleZeit(6, 30, 0)), "06:30:00");

    double v = -1;
    EXPECT_TRUE(leseDatumZeit("06:30:00", v));
    EXPECT_DOUBLE_EQ(v, oleZeit(6, 30, 0));
    EXPECT_TRUE(leseDatumZeit("6:30", v));
    EXPECT_DOUBLE_EQ(v, oleZeit(6, 30, 0));
    EXPECT_TRUE(leseDatumZeit("15.12.2025 06:30:00", v));
    EXPECT_DOUBLE_EQ(v, oleDatum(2025, 12, 15) + oleZeit(6, 30, 0));
    EXPECT_TRUE(leseDatumZeit("1.2.26", v));
    EXPECT_DOUBLE_EQ(v, oleDatum(2026, 2, 1));
    // The time ranges and the calendar are checked: February 2024 has 29 days, so the 30th is
    // refused. "6.30" is neither a date nor a time.
    for (const char* falsch : {"", "abc", "25:00", "6:60", "30.02.2024", "6.30", "12:"})
        EXPECT_FALSE(leseDatumZeit(falsch, v)) << falsch;
}
