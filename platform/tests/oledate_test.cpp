#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <cmath>

#include "platform/deutsch.h"
#include "platform/oledate.h"
#include "platform/uhr.h"

using namespace vqx;

TEST(OleDate, KnownValues) {
    EXPECT_EQ(oleDatum(1899, 12, 30), 0.0);
    EXPECT_EQ(oleDatum(1900, 1, 1), 2.0);
    EXPECT_EQ(oleDatum(2024, 4, 15), 45397.0);
    EXPECT_EQ(oleDatum(2025, 13, 1), oleDatum(2026, 1, 1));  // month rolls over
    EXPECT_DOUBLE_EQ(oleZeit(6, 0, 0), 0.25);
    auto t = teileAusOle(-1.25);  // OLE: whole part backwards, fraction forwards
    EXPECT_EQ(t.jahr, 1899);
    EXPECT_EQ(t.tag, 29);
    EXPECT_EQ(t.stunde, 6);
    EXPECT_EQ(wochentag(oleDatum(2026, 12, 13)), 1);  // a Sunday
    EXPECT_EQ(wochentag(oleDatum(2026, 12, 12)), 7);
}

TEST(OleDate, EverySecondOfADayRoundTrips) {
    double tag = oleDatum(2026, 3, 29);
    for (int s = 0; s < 86400; ++s) {
        Datumsteile t = teileAusOle(tag + s / 86400.0);
        ASSERT_EQ(t.stunde * 3600 + t.minute * 60 + t.sekunde, s);
        ASSERT_EQ(t.tag, 29);
    }
}

// Values a damaged record can hold: no usable date, and every conversion
// stays defined (the sanitizer preset catches an overflowing cast).
TEST(OleDate, ValuesOutsideTheDateRangeAreNoDate) {
    const double unbrauchbar[] = {1e300,        -1e300,    HUGE_VAL,  -HUGE_VAL,
                                  std::nan(""), 2958466.0, -657434.5, 9.3e18};
    for (double d : unbrauchbar) {
        EXPECT_FALSE(oleGueltig(d)) << d;
        const Datumsteile t = teileAusOle(d);
        EXPECT_EQ(t.jahr * 10000 + t.monat * 100 + t.tag, 18991230) << d;
        EXPECT_EQ(oleTage(d), 0) << d;
        EXPECT_EQ(oleTagesanteil(d), 0.0) << d;
        EXPECT_EQ(wochentag(d), 7) << d;
    }
    // The first and the last second of the range.
    const double erster = oleDatum(100, 1, 1),
                 letzter = oleDatum(9999, 12, 31) + oleZeit(23, 59, 59);
    EXPECT_TRUE(oleGueltig(erster));
    EXPECT_TRUE(oleGueltig(letzter));
    EXPECT_EQ(datumZeitText(erster), "01.01.0100");
    EXPECT_EQ(datumZeitText(letzter), "31.12.9999 23:59:59");
}

TEST(OleDate, LocalTimeFollowsTheSystemZone) {
    // Test environment runs in Europe/Berlin: winter UTC+1, summer UTC+2.
    std::int64_t winter = 1767268800;  // 2026-01-01 12:00:00 UTC
    EXPECT_EQ(datumZeitText(oleAusUnix(winter)), "01.01.2026 13:00:00");
    EXPECT_EQ(unixAusOle(oleAusUnix(winter)), winter);
    std::int64_t sommer = 1782907200;  // 2026-07-01 12:00:00 UTC
    EXPECT_EQ(datumZeitText(oleAusUnix(sommer)), "01.07.2026 14:00:00");
    EXPECT_EQ(unixAusOle(oleAusUnix(sommer)), sommer);
}

TEST(Uhr, SettableClockDrivesNowAndTimer) {
    StellbareUhr u(oleDatum(2026, 2, 10) + oleZeit(23, 59, 59));
    UhrEinsetzen e(u);
    EXPECT_EQ(datumZeitText(oleJetzt()), "10.02.2026 23:59:59");
    EXPECT_NEAR(sekundenSeitMitternacht(), 86399.0, 1e-6);
    auto m0 = monotonMs();
    u.vorstellen(std::chrono::milliseconds(1500));
    EXPECT_EQ(datumZeitText(oleJetzt()), "11.02.2026");  // midnight: date only
    EXPECT_NEAR(sekundenSeitMitternacht(), 0.5, 1e-6);
    EXPECT_EQ(monotonMs() - m0, 1500);
    u.setzeLokal(oleDatum(2020, 1, 1));  // a clock jump does not move the monotonic clock
    EXPECT_EQ(monotonMs() - m0, 1500);
    EXPECT_EQ(oleHeute(), oleDatum(2020, 1, 1));
    EXPECT_EQ(oleJetztGrob(), oleJetzt());  // a settable clock has no coarse reading of its own
}

TEST(Uhr, TheCoarseReadingIsAtMostATickLate) {
    // Read between two fine readings, so a pause of the process between
    // the readings cannot make the coarse one look early or late.
    const auto vorher = Systemuhr().jetzt();
    const auto grob = Systemuhr().jetztGrob();
    const auto nachher = Systemuhr().jetzt();
    EXPECT_LE(grob, nachher + std::chrono::milliseconds(1));
    EXPECT_GE(grob, vorher - std::chrono::milliseconds(50));
}
