/*
 * Checks how a trade's volume gets its sign: plus at the ask, minus at the bid, and between them
 * or with touching quotes by the move of the last price, then of the quotes, then the previous
 * sign. ErmittleBAVolumen keeps the sign in the title it is given, so earlier calls on a title can
 * decide later ones.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ib/kern/ibbavolumen.h"

using namespace vqx;
using vqx::IBModul::ErmittleBAVolumen;

namespace {
clTitelobjekt quote(float bid, float ask, float last, float vorigerLast) {
    clTitelobjekt t;
    t.BidPrice = bid;
    t.AskPrice = ask;
    t.VorigerBid = bid;
    t.VorigerAsk = ask;
    t.LastPrice = last;
    t.VorigerLast = vorigerLast;
    t.LastVol = 10;
    return t;
}
}  // namespace

TEST(BAVolumen, Classification) {
    struct Fall {
        const char* was;
        clTitelobjekt t;
        float erwartet;
    };
    clTitelobjekt askGestiegen = quote(99, 101, 100, 100);
    askGestiegen.AskPrice = 101.5f;
    clTitelobjekt ohneQuotes = quote(Leerwert, Leerwert, 100, 100);
    clTitelobjekt beruehrt = quote(100, 100, 100, 99.5f);
    clTitelobjekt nullVol = quote(99, 101, 101, 100);
    nullVol.LastVol = 0;
    Fall faelle[] = {
        {"at the ask", quote(99, 101, 101, 100), 10},
        {"at the bid", quote(99, 101, 99, 100), -10},
        {"inside, price rose", quote(99, 101, 100, 99.5f), 10},
        {"inside, price fell", quote(99, 101, 100, 100.5f), -10},
        {"unchanged, ask rose", askGestiegen, 10},
        {"unchanged, quotes unchanged, no sign yet", quote(99, 101, 100, 100), 10},
        {"no quotes yet: both count as risen", ohneQuotes, 10},
        {"touching quotes: tick rule", beruehrt, 10},
        {"volume 0", nullVol, 0},
    };
    // Taken by reference, so the sign a call leaves in its title is still there for the checks on
    // elements 1 and 8.
    for (auto& f : faelle) EXPECT_EQ(ErmittleBAVolumen(f.t), f.erwartet) << f.was;
    EXPECT_EQ(faelle[1].t.VorigesMDVorzeichen, -1);
    EXPECT_EQ(faelle[8].t.VorigesMDVorzeichen, 0);
    // -0.0 compares equal to 0, so only the sign bit shows a negative zero.
    EXPECT_FALSE(std::signbit(ErmittleBAVolumen(nullVol)));
}

TEST(BAVolumen, UnchangedQuotesRepeatThePreviousSign) {
    clTitelobjekt t = quote(99, 101, 99, 100);
    EXPECT_EQ(ErmittleBAVolumen(t), -10);
    // Price and quotes now stand still, so the -1 from the trade at the bid decides; a fresh title
    // gives 10 here.
    t.LastPrice = 100;
    t.VorigerLast = 100;
    EXPECT_EQ(ErmittleBAVolumen(t), -10);
}

TEST(BAVolumen, NoTradePriceYet) {
    clTitelobjekt t;
    t.VorigesMDVorzeichen = -1;
    EXPECT_EQ(ErmittleBAVolumen(t), 0);
    EXPECT_EQ(t.VorigesMDVorzeichen, -1);
}
