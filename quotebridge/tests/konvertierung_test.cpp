// Number and date conversions against hand-computed values.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "quotebridge/quotebridge.h"

namespace {

using Teile = std::array<std::int32_t, 6>;

TEST(BISZeitstempel, PacksAndUnpacksTheTable) {
    struct Fall {
        Teile teile;
        std::uint32_t stempel;
    };
    const Fall faelle[] = {
        {{2005, 3, 15, 14, 30, 7}, 3437759317u},
        {{1900, 1, 1, 0, 0, 0}, 0u},
        {{2031, 6, 9, 8, 19, 56}, 4294967295u},
        {{1900, 12, 31, 23, 59, 60}, 32676479u},  // the last step of a year: 31 days, 61 seconds
    };
    for (const auto& f : faelle) {
        std::uint32_t s = 1;
        BISStringToDate(&s, f.teile.data());
        EXPECT_EQ(s, f.stempel) << f.teile[0];
        Teile t{};
        BISDateToString(f.stempel, t.data());
        EXPECT_EQ(t, f.teile) << f.stempel;
    }
}

TEST(BISZeitstempel, DatesOutsideTheRangeWrap) {
    const Teile vor1900{1899, 1, 1, 0, 0, 0};
    std::uint32_t s = 0;
    BISStringToDate(&s, vor1900.data());
    EXPECT_EQ(s, 4262290816u);
    Teile t{};
    BISDateToString(s, t.data());
    EXPECT_EQ(t, (Teile{2030, 6, 9, 8, 19, 57}));

    const Teile nachEnde{2031, 6, 9, 8, 19, 57};  // one step after the largest stamp
    BISStringToDate(&s, nachEnde.data());
    EXPECT_EQ(s, 0u);

    BISStringToDate(nullptr, vor1900.data());  // missing pointers do nothing
    BISStringToDate(&s, nullptr);
    BISDateToString(5, nullptr);
    EXPECT_EQ(s, 0u);
}

// A float as the 4 bytes of an MBF single (normal floats only).
std::array<std::uint8_t, 4> alsMbf(float x) {
    if (x == 0.0f) return {0, 0, 0, 0};
    const auto b = std::bit_cast<std::uint32_t>(x);
    const std::uint32_t bruch = b & 0x7FFFFF;
    return {std::uint8_t(bruch), std::uint8_t(bruch >> 8),
            std::uint8_t(((bruch >> 16) & 0x7F) | ((b >> 31) << 7)), std::uint8_t(((b >> 23) & 0xFF) + 2)};
}

TEST(MBF, ConvertsAndLeavesTheBytesAlone) {
    struct Fall {
        std::array<std::uint8_t, 4> bytes;
        double wert;
    };
    const Fall faelle[] = {
        {{0x00, 0x00, 0x00, 0x81}, 1.0},
        {{0x00, 0x00, 0x80, 0x81}, -1.0},
        {{0x00, 0x00, 0x00, 0x00}, 0.0},
        {{0xFF, 0xFF, 0xFF, 0x00}, 0.0},  // exponent 0 is zero whatever the rest
        {{0x00, 0x00, 0x20, 0x84}, 10.0},
        {{0x00, 0x00, 0x00, 0x80}, 0.5},
        {{0x01, 0x00, 0x00, 0x81}, 1.0 + 0x1p-23},
        {{0xFF, 0xFF, 0x7F, 0xFF}, 0x1.fffffep126},
    };
    for (const auto& f : faelle) {
        auto bytes = f.bytes;
        EXPECT_EQ(CVSMBF(bytes.data()), f.wert);
        EXPECT_EQ(bytes, f.bytes) << "input changed";
        EXPECT_EQ(CVSMBF(bytes.data()), f.wert) << "second call differs";
    }
    EXPECT_EQ(alsMbf(-1.0f), (std::array<std::uint8_t, 4>{0x00, 0x00, 0x80, 0x81}));
    EXPECT_EQ(CVSMBF(nullptr), 0.0);
}

TEST(StringToLong, ReadsLittleEndian) {
    const std::uint8_t b[] = {0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(StringToLong(b), 0x12345678);
    EXPECT_EQ(StringToLong(b + 4), -1);
    EXPECT_EQ(StringToLong(nullptr), 0);
}

// A table of records of K MBF singles, record 0 a header.
template <int K>
std::vector<std::uint8_t> tabelle(const std::vector<std::array<float, K>>& saetze) {
    std::vector<std::uint8_t> t(static_cast<std::size_t>(K) * 4, 0xEE);  // header: never read as a record
    for (const auto& s : saetze)
        for (float x : s) {
            const auto b = alsMbf(x);
            t.insert(t.end(), b.begin(), b.end());
        }
    return t;
}

TEST(MSConvert, KeepsTheRecordsInsideTheWindow) {
    auto t = tabelle<4>({{5, 1, 1, 1},
                         {10, 2.75f, 3.5f, 1e-36f},
                         {12, -2.75f, -4.0f, 7.25f},
                         {15.9f, 8, 0, 2},
                         {16, 9, 9, 9},
                         {3e9f, 1, 1, 1}});  // beyond a long: never inside a window
    const auto vorher = t;
    std::vector<std::int32_t> o1(6, -7), o2(6, -7);
    std::vector<float> o3(6, -7), o4(6, -7);
    const std::int32_t n = MSConvert4(t.data(), 7, 10, 15, o1.data(), o2.data(), o3.data(), o4.data());
    ASSERT_EQ(n, 3);
    EXPECT_EQ(std::vector<std::int32_t>(o1.begin(), o1.begin() + 3), (std::vector<std::int32_t>{10, 12, 15}));
    EXPECT_EQ(std::vector<std::int32_t>(o2.begin(), o2.begin() + 3), (std::vector<std::int32_t>{2, -2, 8}));
    EXPECT_EQ(std::vector<float>(o3.begin(), o3.begin() + 3), (std::vector<float>{3.5f, 0, 0}));
    EXPECT_EQ(std::vector<float>(o4.begin(), o4.begin() + 3), (std::vector<float>{0, 7.25f, 2}));
    EXPECT_EQ(o1[3], -7) << "written past the kept records";
    EXPECT_EQ(t, vorher) << "the caller's table changed";

    // One record (the header only) gives 0 and writes nothing.
    EXPECT_EQ(MSConvert4(t.data(), 1, 0, 100, o1.data(), o2.data(), o3.data(), o4.data()), 0);
    EXPECT_EQ(MSConvert4(t.data(), 7, 0, 100, o1.data(), nullptr, o3.data(), o4.data()), 0);
    EXPECT_EQ(o1[0], 10);
}

TEST(MSConvert, WiderRecordsGiveFloatsFromFieldOne) {
    auto t = tabelle<7>({{3, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, -6.5f}, {4, 1, 1, 1, 1, 1, 1}});
    std::vector<std::int32_t> o1(2);
    std::vector<std::vector<float>> o(6, std::vector<float>(2, -7));
    EXPECT_EQ(MSConvert7(t.data(), 3, 3, 3, o1.data(), o[0].data(), o[1].data(), o[2].data(), o[3].data(),
                         o[4].data(), o[5].data()),
              1);
    EXPECT_EQ(o1[0], 3);
    const float erwartet[] = {1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 0.0f};
    for (int f = 0; f < 6; ++f) EXPECT_EQ(o[f][0], erwartet[f]) << f;

    auto t5 = tabelle<5>({{-1.5f, 1, 2, 3, 4}});
    EXPECT_EQ(MSConvert5(t5.data(), 2, -1, -1, o1.data(), o[0].data(), o[1].data(), o[2].data(), o[3].data()), 1);
    EXPECT_EQ(o1[0], -1);
    EXPECT_EQ(o[3][0], 4.0f);
    auto t6 = tabelle<6>({{1, 1, 2, 3, 4, 5}});
    EXPECT_EQ(MSConvert6(t6.data(), 2, 0, 0, o1.data(), o[0].data(), o[1].data(), o[2].data(), o[3].data(),
                         o[4].data()),
              0);
}

// Packed chart records: columns of 3 little-endian bytes.
template <int Spalten>
std::vector<std::uint8_t> chart(const std::vector<std::array<std::uint32_t, Spalten>>& saetze) {
    std::vector<std::uint8_t> v;
    for (const auto& s : saetze)
        for (std::uint32_t x : s) {
            v.push_back(std::uint8_t(x));
            v.push_back(std::uint8_t(x >> 8));
            v.push_back(std::uint8_t(x >> 16));
        }
    return v;
}

TEST(WinChartImp, SecondColumnIsLeerwertUntilItHadAValue) {
    const auto d = chart<2>({{100, 0}, {0, 5}, {101, 50}, {102, 0}, {103, 7}, {16777215, 0}});
    std::vector<double> datum{10, 11, 12, 13, 99, 14};
    std::vector<float> o1(6, -7), o2(6, -7);
    const std::int32_t n = WinChartImp2(6, 0, 10, 14, d.data(), 0.5f, datum.data(), o1.data(), o2.data());
    ASSERT_EQ(n, 4);  // the zero price and the date outside the window drop out
    EXPECT_EQ(std::vector<double>(datum.begin(), datum.begin() + 4), (std::vector<double>{10, 12, 13, 14}));
    EXPECT_EQ(std::vector<float>(o1.begin(), o1.begin() + 4), (std::vector<float>{50, 50.5f, 51, 8388607.5f}));
    EXPECT_EQ(std::vector<float>(o2.begin(), o2.begin() + 4), (std::vector<float>{QB_LEERWERT, 50, 0, 0}));
    EXPECT_EQ(o1[4], -7);
}

TEST(WinChartImp, ReadsTheRingFromItsStart) {
    const auto d = chart<1>({{1}, {2}, {3}});
    struct Fall {
        std::int16_t start;
        std::vector<float> werte;
    };
    for (const auto& f : {Fall{3, {1, 2, 3}}, Fall{0, {1, 2, 3}}, Fall{1, {2, 3, 1}}, Fall{4, {}}, Fall{-1, {}}}) {
        std::vector<double> datum{1, 2, 3};
        std::vector<float> o1(3, -7);
        const std::int32_t n = WinChartImp1(3, f.start, 0, 10, d.data(), 1.0f, datum.data(), o1.data());
        EXPECT_EQ(std::vector<float>(o1.begin(), o1.begin() + n), f.werte) << f.start;
    }
    std::vector<double> datum{1};
    std::vector<float> o1(1);
    EXPECT_EQ(WinChartImp1(0, 0, 0, 10, d.data(), 1.0f, datum.data(), o1.data()), 0);
}

TEST(WinChartImp, LaterColumnsRepeatTheFirstOnceSeen) {
    const auto d4 = chart<4>({{10, 0, 0, 4}, {20, 3, 6, 0}, {30, 0, 0, 0}});
    std::vector<double> datum{1, 2, 3};
    std::vector<std::vector<float>> o(5, std::vector<float>(3, -7));
    ASSERT_EQ(WinChartImp4(3, 0, 1, 3, d4.data(), 2.0f, datum.data(), o[0].data(), o[1].data(), o[2].data(),
                           o[3].data()),
              3);
    EXPECT_EQ(o[1], (std::vector<float>{QB_LEERWERT, 3, 0}));
    EXPECT_EQ(o[2], (std::vector<float>{QB_LEERWERT, 12, 60}));
    EXPECT_EQ(o[3], (std::vector<float>{8, 40, 60}));

    const auto d3 = chart<5>({{10, 1, 2, 0, 3}});
    std::vector<double> datum3{1};
    ASSERT_EQ(WinChartImp3(1, 0, 1, 1, d3.data(), 1.0f, datum3.data(), o[0].data(), o[1].data(), o[2].data(),
                           o[3].data(), o[4].data()),
              1);
    EXPECT_EQ(o[3][0], QB_LEERWERT);
    EXPECT_EQ(o[4][0], 3.0f);
}

}  // namespace
