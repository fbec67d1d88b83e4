// Reading records and fields: values by type, fractions, day numbers, the
// walk over the entries, and records copied to another address.
#include "feedlink/datensatz.h"

#include <cmath>
#include <cstring>

#include "feedlinktest.h"

namespace vqx::feedlink::test {
namespace {

// One entry with the slot bytes as given.
struct Einzelfeld {
    // An entry is seven bytes: two for the id, one for the type, four for the slot. The bytes
    // behind it stay zero unless a longer slot is given.
    std::uint8_t bytes[7 + 16] = {};
    // The id is 0x1234, low byte first. The slot is copied without a length check, so a list may
    // have at most 20 bytes.
    Einzelfeld(std::uint8_t typ, std::initializer_list<int> slot) {
        bytes[0] = 0x34;
        bytes[1] = 0x12;
        bytes[2] = typ;
        std::size_t i = 3;
        for (int b : slot) bytes[i++] = std::uint8_t(b);
    }
    // The pointer refers into this object and is good only as long as the object lives.
    const TApiField* feld() const { return reinterpret_cast<const TApiField*>(bytes); }
};

// The 0x77 bytes behind short values show that types 1 to 4 read only their own one or two bytes.
// Type 3 comes out unsigned here (65535), type 8 as a signed -1. Floats are cut toward zero, so
// -2.75 gives -2, and infinity becomes INT32_MAX. The fraction bytes make 0x88003039: sign bit,
// denominator code 2, numerator 12345, hence -123.45. Types 0 and 15 read as 0 and copy nothing.
TEST(FeedlinkFeldwerte, ByType) {
    struct Fall {
        std::uint8_t typ;
        // The list's bytes live as long as the table, because it is initialised in place. A Fall
        // copied out of the table would point to dead bytes afterwards.
        std::initializer_list<int> slot;
        std::int32_t lang;
        double doppelt;
        std::int32_t kopiert;  // bytes TApiGetValueBuffer copies
    };
    // 1.5f = 3FC00000, -2.75f = C0300000
    const Fall faelle[] = {
        {1, {'A', 0x77, 0x77, 0x77}, 65, 65.0, 1},
        {2, {0xFF, 0x77, 0x77, 0x77}, 255, 255.0, 1},
        {3, {0xFF, 0xFF, 0x77, 0x77}, 65535, 65535.0, 2},
        {4, {0x34, 0x12, 0x77, 0x77}, 0x1234, 4660.0, 2},
        {5, {0xFF, 0xFF, 0xFF, 0xFF}, -1, -1.0, 4},
        {6, {0xFE, 0xFF, 0xFF, 0xFF}, -2, -2.0, 4},
        {7, {0x39, 0x30, 0x00, 0x00}, 12345, 12345.0, 4},
        {8, {0xFF, 0xFF, 0xFF, 0xFF}, -1, -1.0, 4},
        {9, {0x00, 0x00, 0x30, 0xC0}, -2, -2.75, 4},
        {9, {0x00, 0x00, 0xC0, 0x3F}, 1, 1.5, 4},
        {9, {0x00, 0x00, 0x80, 0x7F}, INT32_MAX, HUGE_VAL, 4},  // infinity stays defined
        {12, {0x39, 0x30, 0x00, 0x88}, -123, -123.45, 4},
        {14, {0x01, 0x00, 0x00, 0x80}, INT32_MIN + 1, -2147483647.0, 4},
        {0, {1, 2, 3, 4}, 0, 0.0, 0},
        {15, {1, 2, 3, 4}, 0, 0.0, 0},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(int(f.typ));
        Einzelfeld e(f.typ, f.slot);
        EXPECT_EQ(TApiFieldToLong(e.feld()), f.lang);
        EXPECT_EQ(TApiFieldToDouble(e.feld()), f.doppelt);
        EXPECT_EQ(TApiFieldToFloat(e.feld()), float(f.doppelt));
        std::uint8_t puffer[8] = {};
        std::int32_t id = 0, typ = 0;
        EXPECT_EQ(TApiGetValueBuffer(e.feld(), &id, &typ, puffer), f.kopiert);
        // When nothing is copied, what happens to id and typ is left open.
        if (f.kopiert) {
            EXPECT_EQ(id, 0x1234);
            EXPECT_EQ(typ, f.typ);
            EXPECT_EQ(std::memcmp(puffer, e.bytes + 3, std::size_t(f.kopiert)), 0);
            // The buffer starts zeroed and holds eight bytes, so the byte behind a value of four
            // can still be looked at.
            EXPECT_EQ(puffer[f.kopiert], 0);  // nothing beyond the value
        }
        char text[8] = "x";
        // A field that is not a text gives 0 and leaves the caller's buffer as it was, without
        // even a closing zero.
        EXPECT_EQ(TApiFieldToString(e.feld(), text), 0);
        EXPECT_STREQ(text, "x");
    }
}

TEST(FeedlinkFeldwerte, MissingArguments) {
    // A good entry, so that the refusals of TApiGetValueBuffer below come from the one missing
    // pointer and not from the field.
    Einzelfeld e(7, {1, 0, 0, 0});
    std::int32_t id, typ;
    char text[8];
    // A missing field has the id -1 and not 0, since 0 is the id under which the text form shows
    // the symbol.
    EXPECT_EQ(TApiGetFieldId(nullptr), -1);
    EXPECT_EQ(TApiGetValueType(nullptr), 0);
    EXPECT_EQ(TApiFieldToLong(nullptr), 0);
    EXPECT_EQ(TApiFieldToDouble(nullptr), 0.0);
    EXPECT_EQ(TApiFieldToFloat(nullptr), 0.0f);
    EXPECT_EQ(TApiFieldToString(nullptr, text), 0);
    EXPECT_EQ(TApiFieldToBinary(nullptr, text, 8), 0);
    EXPECT_EQ(TApiGetValueBuffer(e.feld(), nullptr, &typ, text), 0);
    EXPECT_EQ(TApiGetValueBuffer(e.feld(), &id, nullptr, text), 0);
    EXPECT_EQ(TApiGetValueBuffer(e.feld(), &id, &typ, nullptr), 0);
    EXPECT_EQ(TApiGetMessageType(nullptr), 0);
    EXPECT_EQ(TApiGetFieldCount(nullptr), 0);
    EXPECT_EQ(TApiGetSymbol(nullptr, text), 0);
    EXPECT_EQ(TApiGetNextField(nullptr, nullptr), nullptr);
}

// The three calls take the packed fraction apart: denominator from the code, numerator without its
// sign, and the signed value. An unknown code must not end in a division by zero.
TEST(FeedlinkBrueche, DenominatorsAndValues) {
    struct Fall {
        TApiFraction bruch;
        std::int32_t nenner, zaehler;
        double wert;
    };
    // Codes 0 to 7 are powers of ten, so code 2 is 100. Code 8 starts the powers of two at 2, and
    // code 15 is 256, so a numerator of 3 there gives 3/256. Codes 16 and 17 go on with 10^8 and
    // 10^9. From 18 on there is no denominator: it reads 0 and the value is 0.0, but the numerator
    // can still be read. 0x03FFFFFF is the largest numerator in 26 bits.
    const Fall faelle[] = {
        {Bruch(true, 2, 12345), 100, 12345, -123.45},
        {Bruch(false, 0, 7), 1, 7, 7.0},
        {Bruch(false, 7, 1), 10000000, 1, 1e-7},
        {Bruch(false, 8, 3), 2, 3, 1.5},
        {Bruch(false, 15, 3), 256, 3, 3.0 / 256},
        {Bruch(false, 16, 5), 100000000, 5, 5e-8},
        {Bruch(false, 17, 0x03FFFFFF), 1000000000, 0x03FFFFFF, 0.067108863},
        {Bruch(true, 18, 99), 0, 99, 0.0},
        {Bruch(false, 31, 99), 0, 99, 0.0},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.bruch);
        EXPECT_EQ(TApiFracToDenom(&f.bruch), f.nenner);
        EXPECT_EQ(TApiFracToNumerator(&f.bruch), f.zaehler);
        // Values such as 1e-7 have no exact binary form, so the comparison allows a few units in
        // the last place.
        EXPECT_DOUBLE_EQ(TApiFracToDouble(&f.bruch), f.wert);
    }
    EXPECT_EQ(TApiFracToDenom(nullptr), 0);
    EXPECT_EQ(TApiFracToNumerator(nullptr), 0);
    EXPECT_EQ(TApiFracToDouble(nullptr), 0.0);
}

TEST(FeedlinkTagnummern, CalendarDates) {
    struct Fall {
        std::int32_t nummer, tag, monat, jahr;
    };
    // The numbers are one below the usual Julian day number at noon: 1 January 2000 is 2451544
    // here, not 2451545. 2299159 and 2299160 are neighbours although the dates jump from 4 to 15
    // October 1582, the change from the Julian to the Gregorian calendar. The year -4712 counts a
    // year 0.
    const Fall faelle[] = {
        {2453000, 27, 12, 2003}, {2299159, 4, 10, 1582}, {2299160, 15, 10, 1582},
        {2451544, 1, 1, 2000},   {2451603, 29, 2, 2000}, {2415019, 31, 12, 1899},
        {1, 3, 1, -4712},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.nummer);
        std::int32_t t = 0, m = 0, j = 0;
        ASSERT_EQ(TApiConvJulianDate(f.nummer, &t, &m, &j), 1);
        EXPECT_EQ(t, f.tag);
        EXPECT_EQ(m, f.monat);
        EXPECT_EQ(j, f.jahr);
    }
    // The -1 values show that a refused call writes nothing, neither for the number 0 nor when one
    // of the three targets is missing.
    std::int32_t t = -1, m = -1, j = -1;
    EXPECT_EQ(TApiConvJulianDate(0, &t, &m, &j), 0);
    EXPECT_EQ(t, -1);
    EXPECT_EQ(TApiConvJulianDate(2453000, &t, nullptr, &j), 0);
    EXPECT_EQ(t, -1);
}

class FeedlinkRecord : public FeedlinkTest {
  protected:
    void SetUp() override {
        FeedlinkTest::SetUp();
        oeffneLokal();
    }
};

// A null start gives the first entry, and the end of the walk is null again, so a loop can feed
// each result back in until it gets null.
TEST_F(FeedlinkRecord, WalkOverTheEntries) {
    Satzpuffer p;
    ASSERT_GT(p.dekodiere(Marktblock(2, 1, 1, 1).ganz(1, 1).ganz(2, 2).ganz(3, 3).bytes()), 0);
    const TApiField* erstes = TApiGetNextField(p.satz(), nullptr);
    EXPECT_EQ(erstes, p.feld(0));
    EXPECT_EQ(TApiGetNextField(p.satz(), erstes), p.feld(1));
    EXPECT_EQ(TApiGetNextField(p.satz(), p.feld(1)), p.feld(2));
    EXPECT_EQ(TApiGetNextField(p.satz(), p.feld(2)), nullptr);  // the last entry

    // The length 37 is 30 bytes of header and room for one entry, but the entry count is 0. The
    // walk goes by the count: it finds nothing, neither from the start nor from that room. The
    // symbol lives in the header and is reached through TApiGetSymbol.
    ASSERT_EQ(p.dekodiere(Marktblock(2, 1, 1, 1).symbol("ABC").bytes()), 37);
    EXPECT_EQ(TApiGetNextField(p.satz(), nullptr), nullptr);
    EXPECT_EQ(TApiGetNextField(p.satz(), p.feld(0)), nullptr);

    char symbol[20];
    EXPECT_EQ(TApiGetSymbol(p.satz(), symbol), 3);
    EXPECT_STREQ(symbol, "ABC");
}

// Texts, binaries and doubles do not fit the four-byte slot, which holds a distance to them
// instead. The calls must follow it and give the same values as for data in the slot.
TEST_F(FeedlinkRecord, TextsBinariesAndDoublesOutOfLine) {
    Satzpuffer p;
    ASSERT_GT(p.dekodiere(Marktblock(2, 1, 1, 1)
                              .text(29, "Hallo")
                              .binaer(30, bytesAus({1, 2, 3, 4}))
                              .doppelt(31, -7.5)
                              .bytes()),
              0);
    char text[32];
    EXPECT_EQ(TApiFieldToString(p.feld(0), text), 5);
    EXPECT_STREQ(text, "Hallo");
    EXPECT_EQ(TApiFieldToLong(p.feld(0)), 0);

    std::uint8_t puffer[8];
    // The fill pattern makes any byte written by mistake visible, both after the refused call and
    // behind the four bytes of the good one.
    std::memset(puffer, 0xEE, sizeof puffer);
    // A binary is copied whole or not at all; three of the four bytes would be of no use to the
    // caller.
    EXPECT_EQ(TApiFieldToBinary(p.feld(1), puffer, 3), 0);  // one byte short
    EXPECT_EQ(puffer[0], 0xEE);
    EXPECT_EQ(TApiFieldToBinary(p.feld(1), puffer, 4), 4);
    EXPECT_EQ(Bytes(puffer, puffer + 5), bytesAus({1, 2, 3, 4, 0xEE}));

    EXPECT_EQ(TApiFieldToDouble(p.feld(2)), -7.5);
    // Cut toward zero like the floats: -7.5 gives -7, not -8.
    EXPECT_EQ(TApiFieldToLong(p.feld(2)), -7);
    EXPECT_EQ(TApiFieldToFloat(p.feld(2)), -7.5f);

    std::int32_t id, typ;
    char wert[32];
    // The count leaves out the closing zero, but the zero is copied too, so the target needs one
    // byte more than the result says.
    EXPECT_EQ(TApiGetValueBuffer(p.feld(0), &id, &typ, wert), 5);
    EXPECT_STREQ(wert, "Hallo");
    EXPECT_EQ(TApiGetValueBuffer(p.feld(1), &id, &typ, wert), 4);
    EXPECT_EQ(id, 30);
    EXPECT_EQ(typ, 13);
    EXPECT_EQ(TApiGetValueBuffer(p.feld(2), &id, &typ, wert), 8);
    double d;
    // Copied and not cast, because a char array need not be aligned for a double.
    std::memcpy(&d, wert, 8);
    EXPECT_EQ(d, -7.5);
}

// A record copied as bytes to another address reads the same, with or
// without the offset conversions.
TEST_F(FeedlinkRecord, CopiedRecordKeepsItsValues) {
    Satzpuffer p;
    const std::int32_t laenge = p.dekodiere(Marktblock(2, 1, 1, 1)
                                                .symbol("SIE")
                                                .text(29, "Text")
                                                .ganz(5, 9)
                                                .doppelt(8, 2.25)
                                                .binaer(9, bytesAus({0xAB}))
                                                .bytes());
    ASSERT_GT(laenge, 0);
    const auto vorher = felder(p.satz());
    // Counts the entries whose data lie outside the slot: the text, the double and the binary. The
    // integer and the symbol do not count.
    EXPECT_EQ(TApiPtrToOff(p.satz()), 3);
    std::vector<std::uint8_t> kopie(std::size_t(laenge) + 3);
    std::memcpy(kopie.data() + 3, p.bytes.data(), std::size_t(laenge));  // odd address
    // With the original wiped, any slot that still pointed into it would read zeros, and the
    // comparison below would fail.
    std::memset(p.bytes.data(), 0, p.bytes.size());
    auto* satz = reinterpret_cast<TApiRecord*>(kopie.data() + 3);
    EXPECT_EQ(felder(satz), vorher);
    // The conversion back finds the same three entries, and the values read the same before and
    // after it, so callers may read a record in either state.
    EXPECT_EQ(TApiOffToPtr(satz), 3);
    EXPECT_EQ(felder(satz), vorher);
    char text[200];
    p.bytes.assign(p.bytes.size(), 0);
    EXPECT_GT(TApiDataToString(satz, text, sizeof text), 0);
    EXPECT_STREQ(text, "<01.01.001.000.5>{0.11}SIE{29.11}Text{5.7}9{8.10}2.25{9.13}AB");
}

TEST_F(FeedlinkRecord, OffsetsOutsideTheRecordSizeAreRefused) {
    // Hand-made records of the record size 100: one good entry, then a bad one.
    struct Fall {
        const char* name;
        std::uint8_t typ;
        std::uint32_t ziel;  // distance of the datum from the record start
        std::uint16_t binaerlaenge;
        // 2 when both entries are good, 1 when only the first is.
        std::int32_t erwartet;
    };
    // The limits at size 100: a double takes eight bytes, so 92 is the last place. A text needs at
    // least its zero inside, at 99. A binary has two length bytes first, so 90 + 2 + 8 just fits
    // and nine bytes do not. A slot of 0 leads nowhere and is refused.
    const Fall faelle[] = {
        {"double ending at the size", 10, 92, 0, 2},
        {"double one byte further", 10, 93, 0, 1},
        {"text with its zero inside", 11, 99, 0, 2},
        {"text at the size", 11, 100, 0, 1},
        {"binary inside", 13, 90, 8, 2},
        {"binary running past the size", 13, 90, 9, 1},
        {"empty slot", 11, 44, 0, 1},
    };
    // Sets the record size that the offsets are checked against; the vectors below have just that
    // many bytes.
    ASSERT_EQ(TApiInitialize(100), 1);
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        std::vector<std::uint8_t> satz(100, 0);
        satz[6] = 2;
        // Entry 0: a text at 44 ("a").
        satz[30 + 2] = 11;
        // A slot holds the distance from its own entry, not from the record: entry 0 starts at 30,
        // so the text at 44 is 14 away.
        schreibe32(&satz[30 + 3], 44 - 30);
        satz[44] = 'a';
        // Entry 1 at 37.
        satz[37 + 2] = f.typ;
        schreibe32(&satz[37 + 3], std::strcmp(f.name, "empty slot") ? f.ziel - 37 : 0);
        // The condition keeps the write of the length inside the vector when a row with a larger
        // target is added.
        if (f.typ == 13 && f.ziel + 2 <= 100) schreibe16(&satz[f.ziel], f.binaerlaenge);
        auto* r = reinterpret_cast<TApiRecord*>(satz.data());
        // One bad offset refuses the whole record: the result is then 0 and not 1, although entry
        // 0 is good.
        EXPECT_EQ(TApiPtrToOff(r) == 2, f.erwartet == 2);
        EXPECT_EQ(TApiOffToPtr(r) == 2, f.erwartet == 2);
        if (f.erwartet != 2) {
            EXPECT_EQ(TApiPtrToOff(r), 0);
        }
        char text[200];
        // Rendering is stricter than the conversions: the double at 92 and the text at 99 pass
        // above but give no text here.
        EXPECT_EQ(TApiDataToString(r, text, sizeof text) > 0, f.erwartet == 2 &&
                                                                  !(f.typ == 10 && f.ziel == 92) &&
                                                                  !(f.typ == 11 && f.ziel == 99));
    }
    EXPECT_EQ(TApiPtrToOff(nullptr), 0);
    EXPECT_EQ(TApiOffToPtr(nullptr), 0);
}

}  // namespace
}  // namespace vqx::feedlink::test
