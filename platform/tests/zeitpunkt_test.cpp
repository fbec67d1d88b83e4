#include "platform/zeitpunkt.h"

#include <gtest/gtest.h>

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
