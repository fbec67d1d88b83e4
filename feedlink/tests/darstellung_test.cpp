// The text and XML forms of a record: layout, number rules, escaping in the
// XML form, and the size checks.
#include <clocale>

#include "feedlinktest.h"

namespace vqx::feedlink::test {
namespace {

// Both helpers decode into the one member p and render from there, so a test can go on working
// with p.satz() after a call to text() or xml() without decoding again.
class FeedlinkRender : public FeedlinkTest {
  protected:
    void SetUp() override {
        FeedlinkTest::SetUp();
        oeffneLokal();
    }
    // The buffer holds exactly groesse bytes and the same number goes to the call, so the size
    // checks are tested against a real limit. A result of 0 comes back as "<0>", which no rendered
    // record can equal. The length check is an EXPECT because an ASSERT cannot stand in a function
    // that returns a value.
    std::string text(const Bytes& block, std::int32_t groesse = 1000) {
        EXPECT_GT(p.dekodiere(block), 0);
        std::vector<char> t(static_cast<std::size_t>(groesse));
        return TApiDataToString(p.satz(), t.data(), groesse) ? t.data() : "<0>";
    }
    std::string xml(const Bytes& block, std::int32_t groesse = 1000) {
        EXPECT_GT(p.dekodiere(block), 0);
        std::vector<char> t(static_cast<std::size_t>(groesse));
        return TApiDataToXml(p.satz(), t.data(), groesse) ? t.data() : "<0>";
    }
    Satzpuffer p;
};

// The first argument of Marktblock picks the encoding, here 1. The rendered record counts three
// fields: the symbol, shown as id 0 in the text form, then 5 and 29.
Bytes beispiel(std::uint8_t markt = 0) {
    // Message type 1 of security type 2 on a market below 127: exchange 3,
    // market center = the market byte.
    return Marktblock(1, 1, 2, markt).symbol("ABC").ganz(5, 123).text(29, "X").bytes();
}

// The text head is type, security type, exchange, market center and field count. The 42 characters
// are 17 for the head, 9 for the symbol, 8 for field 5 and 8 for field 29.
TEST_F(FeedlinkRender, TheExampleRecordInBothForms) {
    const std::string t = text(beispiel());
    EXPECT_EQ(t, "<01.02.003.000.3>{0.11}ABC{5.7}123{29.11}X");
    EXPECT_EQ(t.size(), 42u);
    char puffer[200];
    // Renders the record that text() left in p. The result is the length without the closing zero.
    EXPECT_EQ(TApiDataToString(p.satz(), puffer, sizeof puffer), 42);
    EXPECT_EQ(xml(beispiel()),
              "<tapi_msg msg=\"1\" sec=\"2\" mkt=\"3\" fields=\"3\">"
              "<fld id=\"symbol\" type=\"11\">ABC</fld><fld id=\"5\" type=\"7\">123</fld>"
              "<fld id=\"29\" type=\"11\">X</fld></tapi_msg>");
}

// The XML form leaves out submkt when the market center is 0 or equals the exchange, 3 here. The
// text form shows the center in any case, as 007 in the last check.
TEST_F(FeedlinkRender, SubmarketOnlyWhenItDiffersFromTheExchange) {
    struct Fall {
        std::uint8_t markt;
        const char* kopf;
    };
    const Fall faelle[] = {
        {0, "<tapi_msg msg=\"1\" sec=\"2\" mkt=\"3\" fields=\"3\">"},
        {3, "<tapi_msg msg=\"1\" sec=\"2\" mkt=\"3\" fields=\"3\">"},
        {7, "<tapi_msg msg=\"1\" sec=\"2\" mkt=\"3\" submkt=\"7\" fields=\"3\">"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(int(f.markt));
        // A find from the back that may only start at position 0 is a prefix test; the fields
        // behind the head do not matter here.
        EXPECT_EQ(xml(beispiel(f.markt)).rfind(f.kopf, 0), 0u);
    }
    EXPECT_EQ(text(beispiel(7)).substr(0, 17), "<01.02.003.007.3>");
}

// The blocks carry one field and no symbol, yet the head says 2 and "{0.11}" follows: the symbol
// is counted and written even when the block brought none.
TEST_F(FeedlinkRender, ValueTexts) {
    struct Fall {
        const char* name;
        Marktblock block;
        const char* alsText;  // behind "<01.01.001.000.2>{0.11}"
        const char* alsXml;   // the element of the field
    };
    // Decimals depend on the size of the number: 0.123456789 keeps eight and ends in 79, 99999.999
    // keeps three, 1234567.89 is rounded to 1234568. Trailing zeros go, so 100/10 is "10". A
    // single byte is written as itself when printable, otherwise as two hex digits, small in the
    // text form and capital in XML; binaries are capital in both. Type 14 is written without its
    // value.
    const Fall faelle[] = {
        {"float 1.5", Marktblock(2, 1, 1, 1).gleitend(7, 1.5f), "{7.9}1.5",
         "<fld id=\"7\" type=\"9\">1.5</fld>"},
        {"float 2", Marktblock(2, 1, 1, 1).gleitend(7, 2.0f), "{7.9}2", ">2</fld>"},
        {"float 0.000001", Marktblock(2, 1, 1, 1).gleitend(7, 0.000001f), "{7.9}0", ">0</fld>"},
        {"double 123.45", Marktblock(2, 1, 1, 1).doppelt(8, 123.45), "{8.10}123.45",
         ">123.45</fld>"},
        {"double below 1", Marktblock(2, 1, 1, 1).doppelt(8, 0.123456789), "{8.10}0.12345679", ""},
        {"negative double", Marktblock(2, 1, 1, 1).doppelt(8, -3.25), "{8.10}-3.25", ""},
        {"double of a million", Marktblock(2, 1, 1, 1).doppelt(8, 1234567.89), "{8.10}1234568", ""},
        {"double 99999.999", Marktblock(2, 1, 1, 1).doppelt(8, 99999.999), "{8.10}99999.999", ""},
        {"fraction 3/256", Marktblock(2, 1, 1, 1).bruch(10, Bruch(false, 15, 3)),
         "{10.12}0.01171875", ">0.01171875</fld>"},
        {"fraction -123.45", Marktblock(2, 1, 1, 1).bruch(10, Bruch(true, 2, 12345)),
         "{10.12}-123.45", ""},
        {"fraction 100/10", Marktblock(2, 1, 1, 1).bruch(10, Bruch(false, 1, 100)), "{10.12}10",
         ""},
        {"fraction without denominator", Marktblock(2, 1, 1, 1).bruch(10, Bruch(false, 20, 5)),
         "{10.12}0", ""},
        {"binary", Marktblock(2, 1, 1, 1).binaer(11, bytesAus({0x01, 0xAB, 0xFF})), "{11.13}01ABFF",
         ">01ABFF</fld>"},
        {"empty binary", Marktblock(2, 1, 1, 1).binaer(11, {}), "{11.13}",
         "<fld id=\"11\" type=\"13\"></fld>"},
        {"byte 7", Marktblock(2, 1, 1, 1).zeichen(1, 7), "{1.1}07", ">07</fld>"},
        {"byte AB", Marktblock(2, 1, 1, 1).zeichen(1, char(0xAB)), "{1.1}ab", ">AB</fld>"},
        {"printable character", Marktblock(2, 1, 1, 1).zeichen(1, 'A'), "{1.1}A", ">A</fld>"},
        {"type 2", Marktblock(2, 1, 1, 1).klein(2, 0x0C), "{2.2}0c", ">0C</fld>"},
        {"signed 16 bits", Marktblock(2, 1, 1, 1).kurz(3, -2), "{3.3}-2", ">-2</fld>"},
        {"unsigned 16 bits", Marktblock(2, 1, 1, 1).kurzOhne(4, 65535), "{4.4}65535", ""},
        {"unsigned 32 bits", Marktblock(2, 1, 1, 1).ohne(6, 0xFFFFFFFF), "{6.8}4294967295", ""},
        {"type 14", Marktblock(2, 1, 1, 1).verborgen(14, 77), "{14.14}",
         "<fld id=\"14\" type=\"14\"></fld>"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(text(f.block.bytes()), std::string("<01.01.001.000.2>{0.11}") + f.alsText);
        const std::string x = xml(f.block.bytes());
        // The element is searched for, not compared with the whole output, so a row may name just
        // the value and its closing tag.
        EXPECT_NE(x.find(f.alsXml), std::string::npos) << x;
    }
}

TEST_F(FeedlinkRender, NumbersIgnoreTheProcessLocale) {
    const char* alt = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale may overwrite the string its pointer refers to.
    const std::string vorher = alt ? alt : "C";
    // The name of the German locale differs between systems, so two are tried. A setlocale that
    // fails changes nothing, so the skip has nothing to restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE"))
        GTEST_SKIP() << "no German locale installed";
    const std::string t = text(Marktblock(2, 1, 1, 1).gleitend(7, 1.5f).bytes());
    // The old locale returns before the comparison, so it is back for later tests whatever the
    // outcome. A locale-bound formatter would have written 1,5.
    std::setlocale(LC_NUMERIC, vorher.c_str());
    EXPECT_EQ(t, "<01.01.001.000.2>{0.11}{7.9}1.5");
}

TEST_F(FeedlinkRender, XmlEscapesTexts) {
    const Bytes b = Marktblock(2, 1, 1, 1)
                        .symbol("A&B")
                        .text(29, "<\"Kurs\" & 'Preis'>")
                        .zeichen(1, '<')
                        .bytes();
    // Four characters are replaced: ampersand, both angle brackets and the double quote. The
    // apostrophe stays. The single-character field is escaped like a text, while the text form
    // below writes everything raw.
    EXPECT_EQ(xml(b),
              "<tapi_msg msg=\"1\" sec=\"1\" mkt=\"1\" fields=\"3\">"
              "<fld id=\"symbol\" type=\"11\">A&amp;B</fld>"
              "<fld id=\"29\" type=\"11\">&lt;&quot;Kurs&quot; &amp; 'Preis'&gt;</fld>"
              "<fld id=\"1\" type=\"1\">&lt;</fld></tapi_msg>");
    EXPECT_EQ(text(b), "<01.01.001.000.3>{0.11}A&B{29.11}<\"Kurs\" & 'Preis'>{1.1}<");
}

TEST_F(FeedlinkRender, SizeChecks) {
    ASSERT_EQ(p.dekodiere(Marktblock(2, 1, 1, 1).bytes()), 37);
    char t[200];
    // The output would need only 23 characters and a zero, but both forms refuse any buffer below
    // 100 bytes; at exactly 100 the same record passes.
    EXPECT_EQ(TApiDataToString(p.satz(), t, 99), 0);
    EXPECT_EQ(TApiDataToXml(p.satz(), t, 99), 0);
    EXPECT_EQ(TApiDataToString(p.satz(), t, 100), 23);
    EXPECT_EQ(TApiDataToString(nullptr, t, 100), 0);
    EXPECT_EQ(TApiDataToString(p.satz(), nullptr, 100), 0);

    // A value text goes in only when p + t + 1 < size: header 23 + "{29.11}" 7 = 30.
    const std::string fast(100 - 30 - 1, 'x');
    // With 69 characters 30 + 69 + 1 is 100, which is not below 100. One character fewer gives 99
    // and passes, for a text of 98.
    EXPECT_EQ(text(Marktblock(2, 1, 1, 1).text(29, fast).bytes(), 100), "<0>");
    EXPECT_EQ(text(Marktblock(2, 1, 1, 1).text(29, fast.substr(1)).bytes(), 100).size(), 98u);
    // Hex bytes of a binary: when p + 3 <= size (no room left for the zero).
    const std::string bin = text(Marktblock(2, 1, 1, 1).binaer(11, Bytes(35, 0x11)).bytes(), 100);
    // The 35th byte would start at 30 + 68 = 98, and 98 + 3 is past 100. The 34th starts at 96 and
    // fits, which ends the text at 98.
    EXPECT_EQ(bin, "<0>");
    EXPECT_EQ(text(Marktblock(2, 1, 1, 1).binaer(11, Bytes(34, 0x11)).bytes(), 100).size(), 98u);
    // The escaped XML text is what must fit.
    EXPECT_EQ(xml(Marktblock(2, 1, 1, 1).text(29, std::string(20, '&')).bytes(), 150), "<0>");
    // Twenty ampersands grow to 100 characters as entities, while twenty letters stay 20, so the
    // same 150 bytes hold one record and not the other.
    EXPECT_NE(xml(Marktblock(2, 1, 1, 1).text(29, std::string(20, 'a')).bytes(), 150), "<0>");
}

}  // namespace
}  // namespace vqx::feedlink::test
