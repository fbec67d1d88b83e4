// Reading the servers' texts: the forms of numbers and dates, the source's
// separators against this PC's (the German ones, and swapped ones), limits,
// and texts nobody planned.
#include <gtest/gtest.h>

#include <cfloat>
#include <random>

#include "dde/werte.h"
#include "platform/oledate.h"

namespace {

using namespace vqx;
using namespace vqx::dde;

struct ZahlFall {
    const char* text;
    const char* dezimal;
    const char* tausender;
    bool gelesen;
    float wert;
};

TEST(DDEWerte, NumbersInTheFormsThisPCReads) {
    const Ortstrennzeichen deutsch;
    const ZahlFall faelle[] = {
        {"101,5", "", "", true, 101.5f},
        {"101.5\r\n", "", "", false, 0},            // a point is no decimal here
        {"1.234,56", "", "", true, 1234.56f},
        {"  1.234,56 \r\n", "", "", true, 1234.56f},  // blanks, CR LF and tab go
        {"\t-12.345.678,9", "", "", true, -12345678.9f},
        {"+0,5", "", "", true, 0.5f},
        {",5", "", "", true, 0.5f},
        {"5,", "", "", true, 5.0f},
        {"1,5E-3", "", "", true, 0.0015f},
        {"2e2", "", "", true, 200.0f},
        {"1.2345", "", "", false, 0},  // groups of three after the first
        {"12.34", "", "", false, 0},
        {".123", "", "", false, 0},
        {"1..234", "", "", false, 0},
        {"1,2,3", "", "", false, 0},
        {"", "", "", false, 0},
        {"-", "", "", false, 0},
        {"1E", "", "", false, 0},
        {"12a", "", "", false, 0},
        {"1E+39", "", "", false, 0},  // beyond a 32-bit float
        {"3,4E+38", "", "", true, 3.4e38f},
        {"1E-50", "", "", true, 0.0f},
        // The source's own separators: swapped ones, equal ones, several characters.
        {"1,234.56", ".", ",", true, 1234.56f},
        {"  1,234.56  ", ".", ",", true, 1234.56f},
        {"1.234,56", ",", ".", true, 1234.56f},
        {"1 234,5", ",", " ", true, 1234.5f},
        {"7dp25", "dp", "", true, 7.25f},
        {"123.45", ".", "", true, 123.45f},
    };
    for (const auto& f : faelle) {
        float v = -1;
        EXPECT_EQ(LeseZahlwert(f.text, f.dezimal, f.tausender, deutsch, v), f.gelesen) << f.text;
        if (f.gelesen) {
            EXPECT_FLOAT_EQ(v, f.wert) << f.text;
        } else {
            EXPECT_EQ(v, -1) << f.text;
        }
    }

    // A PC whose own separators are the two swapped reads the German text
    // through the source's separators.
    Ortstrennzeichen englisch{'.', ',', '/', ':'};
    float v = 0;
    EXPECT_TRUE(LeseZahlwert("1.234,56", ",", ".", englisch, v));
    EXPECT_FLOAT_EQ(v, 1234.56f);
    EXPECT_TRUE(LeseZahlwert("1,234.56", "", "", englisch, v));
    EXPECT_FLOAT_EQ(v, 1234.56f);
    EXPECT_FALSE(LeseZahlwert("1.234,56", "", "", englisch, v));

    // Too long to be a value.
    EXPECT_FALSE(LeseZahlwert(std::string(LaengsterWerttext + 1, '1'), "", "", deutsch, v));
    EXPECT_TRUE(LeseZahlwert(std::string(LaengsterWerttext, '0') + "\r\n", "", "", deutsch, v));
}

struct DatumFall {
    const char* text;
    bool ohneLeer;
    bool gelesen;
    double wert;
};

TEST(DDEWerte, DatesAndTimesInTheFormsThisPCReads) {
    const Ortstrennzeichen deutsch;
    const double tag = oleDatum(2024, 3, 5);
    const double zeit = oleZeit(14, 35, 10);
    const DatumFall faelle[] = {
        {"05.03.2024 14:35:10", false, true, tag + zeit},
        {"5.3.2024  14:35:10\r\n", false, true, tag + zeit},
        {"05.03.24 14:35", false, true, tag + oleZeit(14, 35, 0)},
        {"05.03.2024", false, true, tag},
        {"14:35:10", false, true, zeit},
        {" 9:05 ", true, true, oleZeit(9, 5, 0)},
        {"2024-03-05T14:35:10", false, true, tag + zeit},
        {"2024-03-05 14:35:10", false, true, tag + zeit},
        {"2024-03-05", false, true, tag},
        {"05.03.2024 14:35:10", true, false, 0},  // the blank gone, the text joined
        {"31.02.2024", false, false, 0},
        {"29.02.2024", false, true, oleDatum(2024, 2, 29)},
        {"24:00:00", false, false, 0},
        {"14:60", false, false, 0},
        {"14", false, false, 0},
        {"05.03.2024 x", false, false, 0},
        {"05.03.", false, false, 0},
        {"", false, false, 0},
    };
    for (const auto& f : faelle) {
        double v = -1;
        EXPECT_EQ(LeseDatumwert(f.text, "", "", f.ohneLeer, deutsch, v), f.gelesen) << f.text;
        if (f.gelesen) {
            EXPECT_DOUBLE_EQ(v, f.wert) << f.text;
        }
    }

    // The source's separators become this PC's; the order stays day, month, year.
    double v = 0;
    ASSERT_TRUE(LeseDatumwert("05/03/2024 14.35.10", "/", ".", false, deutsch, v));
    EXPECT_DOUBLE_EQ(v, tag + zeit);
    ASSERT_TRUE(LeseDatumwert("14.35.10", "", ".", true, deutsch, v));
    EXPECT_DOUBLE_EQ(v, zeit);
    const Ortstrennzeichen anders{',', '.', '/', '-'};
    ASSERT_TRUE(LeseDatumwert("05/03/2024 14-35-10", "", "", false, anders, v));
    EXPECT_DOUBLE_EQ(v, tag + zeit);
}

TEST(DDEWerte, NoTextLeadsOutsideItsBuffer) {
    std::mt19937 zufall(45);
    const char zeichen[] = "0123456789.,:-+eE T/\r\n\t xa";
    const Ortstrennzeichen deutsch;
    for (int i = 0; i < 20000; ++i) {
        std::string text(zufall() % 40, ' ');
        for (char& c : text) c = zeichen[zufall() % (sizeof zeichen - 1)];
        float f = 0;
        double d = 0;
        if (LeseZahlwert(text, i % 3 ? "" : ".", i % 5 ? "" : ",", deutsch, f)) {
            EXPECT_TRUE(std::isfinite(f)) << text;
        }
        if (LeseDatumwert(text, i % 2 ? "" : "/", "", i % 2, deutsch, d)) {
            EXPECT_TRUE(oleGueltig(d)) << text;
        }
    }
    // Written as this PC writes numbers, read back alike.
    for (int i = 0; i < 2000; ++i) {
        const double x = std::ldexp(double(zufall()) / 4294967296.0, int(zufall() % 120) - 60);
        float f = 0;
        ASSERT_TRUE(LeseZahlwert(ZahlAlsOrtstext(x, deutsch), "", "", deutsch, f)) << ZahlAlsOrtstext(x, deutsch);
        EXPECT_FLOAT_EQ(f, static_cast<float>(x));
    }
}

}  // namespace
