#include "platform/zeitpunkt.h"

#include <gtest/gtest.h>

#include "platform/deutsch.h"
#include "platform/oledate.h"

using namespace vqx;

// Europe/Berlin (the tests' zone): on 29.10.2023 the clocks went back from
// 03:00 summer time to 02:00, on 26.03.2023 forward from 02:00 to 03:00.
TEST(Zeitpunkt, TheRepeatedAndTheMissingHourAsInstants) {
    const double herbst = oleDatum(2023, 10, 29);
    const double fruehling = oleDatum(2023, 3, 26);
    const std::int64_t herbstUtc0 = 1698537600000LL;  // 29.10.2023 00:00 UTC
    const double zweiUhr52 = herbst + oleZeit(2, 52, 0);
    EXPECT_EQ(unixMsAusOle(zweiUhr52, Faltung::Frueher), herbstUtc0 + (52 * 60) * 1000LL);
    EXPECT_EQ(unixMsAusOle(zweiUhr52, Faltung::Spaeter), herbstUtc0 + (3600 + 52 * 60) * 1000LL);
    EXPECT_EQ(wiederholteSekunden(zweiUhr52), 3600);
    EXPECT_EQ(wiederholteSekunden(herbst + oleZeit(3, 0, 0)), 0);
    EXPECT_EQ(wiederholteSekunden(fruehling + oleZeit(2, 30, 0)), 0);
    // Asked at 02:57 summer time, 02:52 is the summer reading five minutes
    // before; at 02:04 winter time a stored 02:50 is also summer's, 14 minutes
    // before (winter's would be 46 minutes on).
    const std::int64_t zweiUhr57Sommer = herbstUtc0 + (57 * 60) * 1000LL;
    EXPECT_EQ(unixMsAusOleNahe(zweiUhr52, zweiUhr57Sommer), zweiUhr57Sommer - 5 * 60000);
    const std::int64_t zweiUhr04Winter = herbstUtc0 + (3600 + 4 * 60) * 1000LL;
    EXPECT_EQ(unixMsAusOleNahe(herbst + oleZeit(2, 50, 0), zweiUhr04Winter), herbstUtc0 + (50 * 60) * 1000LL);
    EXPECT_EQ(unixMsAusOleNahe(herbst + oleZeit(2, 10, 0), zweiUhr04Winter), herbstUtc0 + (3600 + 10 * 60) * 1000LL);
    // Back and forth, to the millisecond, outside the changes.
    const double mittag = herbst + oleZeit(12, 0, 0) + 0.25 / 86400;
    EXPECT_DOUBLE_EQ(oleAusUnixMs(unixMsAusOle(mittag)), mittag);
    // Ten minutes back from 02:05 winter time is 02:55 summer time; an hour
    // on from 01:30 is 02:30 summer time; from 01:30 in spring, 03:30.
    EXPECT_DOUBLE_EQ(oleVerschoben(herbst + oleZeit(2, 5, 0), -600, Faltung::Spaeter), herbst + oleZeit(2, 55, 0));
    EXPECT_EQ(unixMsAusOle(oleVerschoben(herbst + oleZeit(2, 5, 0), -600, Faltung::Spaeter)),
              herbstUtc0 + (55 * 60) * 1000LL);
    EXPECT_DOUBLE_EQ(oleVerschoben(fruehling + oleZeit(1, 30, 0), 3600), fruehling + oleZeit(3, 30, 0));
    // The hour skipped reads as if the clocks had not gone forward yet.
    EXPECT_EQ(unixMsAusOle(fruehling + oleZeit(2, 30, 0)), unixMsAusOle(fruehling + oleZeit(3, 30, 0)));
}

// Every date a tick file can hold converts, however far ahead (the system
// clock's nanoseconds end in 2262): the zone's rule goes on, and a stamp goes
// back and forth to the millisecond.
TEST(Zeitpunkt, EveryDateOfTheRangeConverts) {
    // 31.10.9999: the clocks go back at 01:00 UTC.
    const double zweiUhr30 = oleDatum(9999, 10, 31) + oleZeit(2, 30, 0);
    EXPECT_EQ(wiederholteSekunden(zweiUhr30), 3600);
    EXPECT_EQ(unixMsAusOle(zweiUhr30, Faltung::Frueher), 253396945800000LL);
    EXPECT_EQ(unixMsAusOle(zweiUhr30, Faltung::Spaeter), 253396949400000LL);
    EXPECT_EQ(oleAusUnixMs(253396949400000LL), zweiUhr30);
    const double ms = 0.001 / 86400;
    // Within a day before 1899-12-30 the time counts down from the date.
    const auto plus = [&](double s, double tausendstel) { return s + (s < 0 ? -1 : 1) * tausendstel * ms; };
    const double stempel[] = {plus(oleDatum(100, 1, 2), 43200250),
                              oleDatum(1899, 12, 30) + oleZeit(12, 0, 0),
                              oleDatum(2262, 4, 11) + oleZeit(23, 47, 16) + 854 * ms,
                              oleDatum(2263, 10, 25) + oleZeit(2, 30, 0) + 1 * ms,
                              oleDatum(5000, 7, 1) + oleZeit(12, 0, 0),
                              oleDatum(9999, 12, 31) + oleZeit(23, 59, 58) + 999 * ms};
    for (const double s : stempel) {
        SCOPED_TRACE(datumZeitText(s));
        EXPECT_NEAR(oleAusUnixMs(unixMsAusOle(s)), s, ms / 2);
        EXPECT_EQ(unixMsAusOle(plus(s, 1000)) - unixMsAusOle(s), 1000);
        EXPECT_NEAR(oleVerschoben(s, 0.5), plus(s, 500), ms / 2);
    }
}
