/*
 * Checks the tick file's byte layout against images put together by hand: the 856-byte header, its
 * ANSI text fields and the 16-byte records. The expected header is placed with feld and literals
 * instead of the setters under test, so a moved offset or changed encoding shows up. Headers are
 * also read back and turned into bytes again, to show that the round trip loses nothing.
 */
#include <gtest/gtest.h>

#include "core/tickfile/format.h"
#include "hilfe.h"

using namespace vqx;
using namespace vqx::test;

namespace {

// Places ANSI bytes at an offset, blank-padded to the width.
void feld(Bytes& b, std::size_t offset, std::size_t breite, const std::string& ansi) {
    for (std::size_t i = 0; i < breite; ++i)
        b[offset + i] = i < ansi.size() ? static_cast<std::uint8_t>(ansi[i]) : ' ';
}

}  // namespace

TEST(Tickformat, HeaderBytesSitAtTheirOffsets) {
    // 21 characters: whole in the long fields, cut to 18 in Kurzname; Ü is one byte.
    const std::string name = "MÜV2@IBIS_STK_EUR-ASK";
    // The hex escape ends at V, which is no hex digit; Ü is the one byte DC here but two bytes in
    // the UTF-8 name above.
    const std::string ansi = "M\xDCV2@IBIS_STK_EUR-ASK";
    Bytes erwartet(856, 0);
    feld(erwartet, 0, 36, "PNW QuoteCatcher-Datei Version 01.00");
    erwartet[36] = 0xFF;
    erwartet[37] = 0xFF;
    feld(erwartet, 38, 50, ansi);
    feld(erwartet, 88, 18, ansi.substr(0, 18));
    feld(erwartet, 106, 250, "Datenfeed Interactive Brokers\r\n" + ansi);
    feld(erwartet, 356, 2, "Ja");
    feld(erwartet, 358, 130, ansi);
    feld(erwartet, 488, 68, ansi);
    feld(erwartet, 556, 10, "IB");
    feld(erwartet, 566, 100, "ES;FUT;202406;0;;;GLOBEX;;USD;50;0");
    feld(erwartet, 674, 12, "Brief");
    // Pflegedatum (666-673), Pflegestempel (686-705) and Reserve2 (706-855) stay 0.

    const Bytes kopf = kopfBytes(testKopf(name, "Brief"));
    ASSERT_EQ(kopf.size(), 856u);
    for (std::size_t i = 0; i < 856; ++i) EXPECT_EQ(kopf[i], erwartet[i]) << "offset " << i;

    // Read back: the same image, the same texts.
    const auto bild = Tickdateikopf::ausBytes(kopf.data());
    EXPECT_TRUE(bild.hatKennung());
    EXPECT_EQ(bild.MitVolumen, -1);
    // Padding blanks survive reading: 21 characters and 29 blanks fill the 50 bytes, whereas the
    // field of zero bytes below reads as an empty text.
    EXPECT_EQ(leseFeld(bild.Titelname), name + std::string(29, ' '));
    EXPECT_EQ(leseFeld(bild.Kurzname), "MÜV2@IBIS_STK_EUR-");
    EXPECT_EQ(leseFeld(bild.Pflegestempel), "");
    auto zurueck = bild.alsBytes();
    EXPECT_TRUE(std::equal(zurueck.begin(), zurueck.end(), kopf.begin()));
}

TEST(Tickformat, ReadingKeepsTheConversionMarkAndUnknownBytes) {
    Bytes roh(856);
    // The first byte is 3 and not the P of the magic, so hatKennung must fail while the bytes
    // still pass through unchanged.
    for (std::size_t i = 0; i < roh.size(); ++i) roh[i] = static_cast<std::uint8_t>(i * 7 + 3);
    roh[855] = 0x80;
    auto bild = Tickdateikopf::ausBytes(roh.data());
    EXPECT_FALSE(bild.hatKennung());
    auto zurueck = bild.alsBytes();
    EXPECT_TRUE(std::equal(zurueck.begin(), zurueck.end(), roh.begin()));

    // A short read leaves the rest of the image 0.
    auto kurz = Tickdateikopf::ausBytes(roh.data(), 40);
    EXPECT_EQ(kurz.alsBytes()[39], roh[39]);
    // roh[40] is 27 (40 * 7 + 3 = 283, less 256), so a 0 here shows that the byte past the limit
    // was not copied.
    EXPECT_EQ(kurz.alsBytes()[40], 0);
}

TEST(Tickformat, TextFieldsAreCutOrPaddedAndConvertedToAnsi) {
    Tickdateikopf k;
    setzeFeld(k.Quelle, "IB");
    EXPECT_EQ(std::string(k.Quelle.data(), 10), "IB        ");
    // The cut counts ANSI bytes after conversion; ten UTF-8 bytes would end one letter earlier,
    // because ö takes two.
    setzeFeld(k.Quelle, "Börsenplatz-Frankfurt");
    EXPECT_EQ(std::string(k.Quelle.data(), 10), "B\xF6rsenplat");
    setzeFeld(k.Quelle, "€ ☃");  // the snowman has no byte in Windows-1252
    EXPECT_EQ(std::string(k.Quelle.data(), 10), "\x80 ?       ");
    EXPECT_EQ(leseFeld(k.Quelle), "€ ?       ");
}

TEST(Tickformat, MaintenanceStampIsNineteenCharactersAndABlank) {
    Tickdateikopf k;
    setzePflegestempel(k, zeit(9, 5, 0));
    EXPECT_EQ(std::string(k.Pflegestempel.data(), 20), "2024#04#15#09#05#00 ");
    auto b = k.alsBytes();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 686, 20), "2024#04#15#09#05#00 ");
}

TEST(Tickformat, RecordIsSixteenLittleEndianBytesAndLeerwertIsFF1FC046) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(Leerwert), 0xFF1FC046u);
    EXPECT_EQ(static_cast<double>(Leerwert), -2.1234559209531257E+38);

    const Tickdatensatz s{45397.5, 1.5f, Leerwert};
    const auto b = s.alsBytes();
    // 45397.5 is noon on 15 April 2024, as a double 40E62AB000000000; 1.5f is 3FC00000. Both stand
    // lowest byte first, then Leerwert.
    const Bytes erwartet = {0x00, 0x00, 0x00, 0x00, 0xB0, 0x2A, 0xE6, 0x40,
                            0x00, 0x00, 0xC0, 0x3F, 0x46, 0xC0, 0x1F, 0xFF};
    EXPECT_TRUE(std::equal(b.begin(), b.end(), erwartet.begin()));
    EXPECT_EQ(Tickdatensatz::ausBytes(b.data()), s);
}

TEST(Tickformat, WellFormedLengths) {
    // A good length is 856 plus a multiple of 16: 872 holds one record, 900 leaves 12 bytes over
    // after two.
    for (auto [laenge, gut] : std::vector<std::pair<std::int64_t, bool>>{
             {0, false}, {855, false}, {856, true}, {857, false}, {871, false}, {872, true}, {900, false}})
        EXPECT_EQ(istWohlgeformt(laenge), gut) << laenge;
}
