// The decoder: raw blocks byte for byte into records, the filter tables and
// their blocks, counters, trace, and blocks that lie about their size.
#include "feedlinktest.h"

namespace vqx::feedlink::test {
namespace {

// Builds the expected hex text of a long binary: 127 bytes of 7 are "07" written 127 times.
std::string hexReihe(int n, const char* byte) {
    std::string s;
    for (int i = 0; i < n; ++i) s += byte;
    return s;
}

// The tests share one path: a raw block goes through p.dekodiere(), which fills the record in p
// and returns its length, or 0 when there is none. Counters and tables are then read from
// sitzung(), and blocks sent out from kanal.
class FeedlinkDecoder : public FeedlinkTest {
  protected:
    void SetUp() override {
        FeedlinkTest::SetUp();
        oeffneLokal();
    }
    Satzpuffer p;
};

TEST_F(FeedlinkDecoder, MarketHeader) {
    struct Fall {
        Bytes kopf;
        int nachricht, wertpapier, boerse, center;
    };
    // The second byte is the message type with all bits inverted: 0xF9 is 6, 0xFA is 5. Security
    // type 2 normally moves the market byte into the market center and sets the exchange to 3, so
    // 0x32 gives 3 and 50. Message types 5 and 10 and a market from 127 up keep it as the
    // exchange, with center 0. Other security types keep it as well, as the first row shows.
    const Fall faelle[] = {
        {bytesAus({248, 0xFE, 1, 40}), 1, 1, 40, 0},
        {bytesAus({248, 0xF9, 0x02, 0x32}), 6, 2, 3, 50},   // type 6 of security type 2
        {bytesAus({248, 0xFA, 0x02, 0x32}), 5, 2, 50, 0},   // type 5 keeps the market
        {bytesAus({244, 0xFD, 0x02, 0x7E}), 2, 2, 3, 126},  // below 127
        {bytesAus({244, 0xFD, 0x02, 0x7F}), 2, 2, 127, 0},
        {bytesAus({243, 0xF1, 0x02, 0x10}), 14, 2, 3, 16},  // above 13
        {bytesAus({243, 0xF5, 0x02, 0x10}), 10, 2, 16, 0},
        // Types beyond what the filter setters take (message types 0..15, security
        // types 0..39) pass: every table has 256 entries.
        {bytesAus({243, 0x00, 0xFF, 0xFF}), 255, 255, 255, 0},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.nachricht);
        // A record without entries is still 37 long, 30 bytes of header and room for one entry,
        // while its field count is 0.
        EXPECT_EQ(p.dekodiere(f.kopf), 37);
        EXPECT_EQ(TApiGetMessageType(p.satz()), f.nachricht);
        EXPECT_EQ(TApiGetSecurityType(p.satz()), f.wertpapier);
        EXPECT_EQ(TApiGetExchangeId(p.satz()), f.boerse);
        EXPECT_EQ(TApiGetMarketCenter(p.satz()), f.center);
        EXPECT_EQ(TApiGetFieldCount(p.satz()), 0);
    }
}

// In encoding 0 (first byte 248) the top bit of the id byte says that four bytes follow, otherwise
// one. 0x85 is field 5 with 00 00 30 39, low byte first 0x39300000 or 959447040. Id 2 with four
// bytes is a fraction; with the bit clear it is a text, but only in message type 6. Elsewhere 02
// 41 42 00 are two one-byte fields, 2 and 66. Id 0 is the symbol.
TEST_F(FeedlinkDecoder, ItemsOfTheThreeEncodings) {
    struct Fall {
        const char* name;
        Bytes block;
        std::vector<Feldbild> erwartet;
        std::string symbol;
    };
    // Encoding 1 (first byte 244) has a two-byte tag: the upper half of the first byte is the
    // form, the lower half the top bits of the id. 0x21 0x05 is form 2, a fraction, with id 0x105
    // = 261. Form 0 has a one-byte value, form 1 four bytes, form 3 a text, or the symbol when the
    // id is 0. The form in 0x40 ends the items, so the complete field 4 behind it does not show
    // up.
    const Fall faelle[] = {
        {"32-bit value",
         bytesAus({248, 0xFE, 1, 1, 0x85, 0x00, 0x00, 0x30, 0x39}),
         {{5, 7, "959447040"}},
         ""},
        {"text of a type-6 message",
         bytesAus({248, 0xF9, 1, 1, 0x02, 0x41, 0x42, 0x00}),
         {{2, 11, "AB"}},
         ""},
        {"same bytes outside type 6",
         bytesAus({248, 0xFE, 1, 1, 0x02, 0x41, 0x42, 0x00}),
         {{2, 7, "65"}, {66, 7, "0"}},
         ""},
        {"fraction id",
         bytesAus({248, 0xFE, 1, 1, 0x82, 0x39, 0x30, 0x00, 0x08}),
         {{2, 12, "123.45"}},
         ""},
        {"symbol and byte",
         bytesAus({248, 0xFE, 1, 1, 0x00, 'S', 'A', 'P', 0x00, 0x03, 0xFF}),
         {{3, 7, "255"}},
         "SAP"},
        {"encoding 1 fraction",
         bytesAus({244, 0xFE, 1, 1, 0x21, 0x05, 0x39, 0x30, 0x00, 0x08}),
         {{261, 12, "123.45"}},
         ""},
        {"encoding 1 forms",
         bytesAus({244,  0xFE, 1,    1,    0x0F, 0xFF, 0x07, 0x10, 0x03, 0xFE,
                   0xFF, 0xFF, 0xFF, 0x30, 0x00, 'B',  'M',  'W',  0x00, 0x31,
                   0x00, 'x',  0x00, 0x40, 0x10, 0x04, 1,    0,    0,    0}),
         {{4095, 7, "7"}, {3, 7, "-2"}, {256, 11, "x"}},
         "BMW"},
        {"encoding 2 forms",
         Marktblock(2, 1, 1, 1)
             .zeichen(1, 'Z')
             .klein(2, 200)
             .kurz(3, -5)
             .kurzOhne(4, 65535)
             .ganz(5, -7)
             .ohne(6, 0xFFFFFFFF)
             .gleitend(7, 1.5f)
             .doppelt(8, 123.45)
             .text(9, "Text")
             .bruch(10, Bruch(true, 2, 12345))
             .binaer(11, bytesAus({1, 0xAB, 0xFF}))
             .verborgen(1024, 99)
             .symbol("DTE")
             .bytes(),
         {{1, 1, "90"},
          {2, 2, "200"},
          {3, 3, "65531"},
          {4, 4, "65535"},
          {5, 7, "-7"},
          {6, 8, "-1"},
          {7, 9, "1.5"},
          {8, 10, "123.45"},
          {9, 11, "Text"},
          {10, 12, "-123.45"},
          {11, 13, "01ABFF"},
          {1024, 14, "99"}},
         "DTE"},
        {"ending form of encoding 2",
         Marktblock(2, 1, 1, 1).ganz(1, 1).ende().ganz(2, 2).bytes(),
         {{1, 7, "1"}},
         ""},
        {"binary of 128 bytes ends the items",
         Marktblock(2, 1, 1, 1).ganz(1, 1).binaer(2, Bytes(128, 7)).ganz(3, 3).bytes(),
         {{1, 7, "1"}},
         ""},
        {"binary of 127 bytes",
         Marktblock(2, 1, 1, 1).binaer(2, Bytes(127, 7)).bytes(),
         {{2, 13, hexReihe(127, "07")}},
         ""},
        {"text of 128 characters ends the items",
         Marktblock(2, 1, 1, 1).text(9, std::string(128, 'a')).ganz(1, 1).bytes(),
         {},
         ""},
        {"symbol of 19 characters",
         Marktblock(1, 1, 1, 1).symbol(std::string(19, 'S')).bytes(),
         {},
         std::string(19, 'S')},
        {"symbol of 20 characters ends the items",
         Marktblock(1, 1, 1, 1).symbol(std::string(20, 'S')).ganz(1, 1).bytes(),
         {},
         ""},
        {"empty symbol ends the items",
         Marktblock(0, 1, 1, 1).symbol("").ganz(1, 1).bytes(),
         {},
         ""},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // An item that is too long, or an empty symbol, ends the reading but not the record: what
        // came before stays, and the length is still above 0. The limits are 127 bytes for a
        // binary, fewer than 128 characters for a text and 19 for a symbol.
        ASSERT_GT(p.dekodiere(f.block), 0);
        EXPECT_EQ(felder(p.satz()), f.erwartet);
        EXPECT_EQ(p.symbol(), f.symbol);
        EXPECT_TRUE(p.waechterHeil());
    }
}

// The record's bytes: header, entries, then the out-of-line data in entry
// order; each slot of those holds the distance from its entry.
TEST_F(FeedlinkDecoder, FullRecordByteForByte) {
    const Bytes block = Marktblock(2, 2, 3, 4)
                            .symbol("ABC")
                            .text(0x0102, "xy")
                            .ganz(7, 0x11223344)
                            .doppelt(8, 1.0)
                            .binaer(9, bytesAus({0xEE}))
                            .bytes();
    // The length is 79, seven more than the 72 bytes listed below: a market record counts room for
    // one entry on top of those it has. Code that works with the length must not take it for the
    // end of the data.
    ASSERT_EQ(p.dekodiere(block), 37 + 4 * 7 + 3 + 8 + 3);
    // The four entries start at 30, 37, 44 and 51, so the data begin at 58. The double's slot is
    // 17 because 44 + 17 is 61, right behind the three bytes of the text. The binary has a
    // two-byte length in front, while the text ends with a zero.
    const Bytes erwartet = bytesAus({
        2,    0,    3,    0,    4,    0,    4,    0,    0, 0,  // header
        'A',  'B',  'C',  0,    0,    0,    0,    0,    0, 0,
        0,    0,    0,    0,    0,    0,    0,    0,    0, 0,  // symbol
        0x02, 0x01, 11,   28,   0,    0,    0,                 // text at 30 + 28
        7,    0,    7,    0x44, 0x33, 0x22, 0x11,              //
        8,    0,    10,   17,   0,    0,    0,                 // double at 61
        9,    0,    13,   18,   0,    0,    0,                 // binary at 69
        'x',  'y',  0,                                         //
        0,    0,    0,    0,    0,    0,    0xF0, 0x3F,        //
        1,    0,    0xEE,                                      //
    });
    EXPECT_EQ(Bytes(p.bytes.begin(), p.bytes.begin() + std::ptrdiff_t(erwartet.size())), erwartet);
    EXPECT_EQ(p.bytes[erwartet.size()], 0xCC);  // nothing written behind the data
}

TEST_F(FeedlinkDecoder, LengthRules) {
    struct Fall {
        const char* name;
        Bytes block;
        std::int32_t laenge;
    };
    std::array<std::uint32_t, 16> statistik{};
    // A text costs its entry, its characters and the zero: 37 + 7 + 3 + 1 is 48. Market and error
    // records count from 37, the date and statistics records from 30. An error without text still
    // has field 29 with a lone zero. The admin text and unknown kinds make no record and return 0.
    const Fall faelle[] = {
        {"market record without entries", Marktblock(0, 1, 1, 1).bytes(), 37},
        {"one integer", Marktblock(0, 1, 1, 1).ganz(5, 1).bytes(), 44},
        {"text counts its zero", Marktblock(1, 1, 1, 1).text(29, "abc").bytes(), 48},
        {"date and time", Datumzeitblock(12, 30, 15, 27, 12, 2003), 30 + 6 * 7},
        {"statistics", Statistikblock(statistik), 30 + 16 * 7},
        {"error", Fehlerblock(42, "kaputt"), 37 + 2 * 7 + 7},
        {"error without text", Fehlerblock(42, ""), 37 + 2 * 7 + 1},
        {"admin text", Admintextblock("Hallo"), 0},
        {"unknown kind", bytesAus({77, 1, 2, 3, 4}), 0},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(p.dekodiere(f.block), f.laenge);
    }
}

TEST_F(FeedlinkDecoder, AdminRecords) {
    ASSERT_EQ(p.dekodiere(Datumzeitblock(12, 30, 15, 27, 12, 2003)), 72);
    EXPECT_EQ(TApiGetMessageType(p.satz()), 4);
    EXPECT_EQ(TApiGetSecurityType(p.satz()), 2);
    // The block is built with the time first and the date behind it; the record puts day, month
    // and year first, in fields 22 to 24.
    EXPECT_EQ(felder(p.satz()), (std::vector<Feldbild>{{22, 7, "27"},
                                                       {23, 7, "12"},
                                                       {24, 7, "2003"},
                                                       {25, 7, "12"},
                                                       {26, 7, "30"},
                                                       {27, 7, "15"}}));

    // Error, date and statistics records share message type 4 and differ in the security type: 1,
    // 2 and 3. The 19 bytes are the 18 characters of the text and its zero.
    ASSERT_EQ(p.dekodiere(Fehlerblock(-3, "Zugriff verweigert")), 37 + 14 + 19);
    EXPECT_EQ(TApiGetSecurityType(p.satz()), 1);
    EXPECT_EQ(felder(p.satz()),
              (std::vector<Feldbild>{{28, 7, "-3"}, {29, 11, "Zugriff verweigert"}}));

    // Without field 29 the error record is the code alone.
    TApiSetFieldFlag(29, 0);
    EXPECT_EQ(p.dekodiere(Fehlerblock(-3, "Zugriff verweigert")), 44);
    EXPECT_EQ(felder(p.satz()), (std::vector<Feldbild>{{28, 7, "-3"}}));

    std::array<std::uint32_t, 16> werte;
    // Each counter gets its own value, so that two swapped fields would show up.
    for (int i = 0; i < 16; ++i) werte[std::size_t(i)] = std::uint32_t(1000 + i);
    ASSERT_EQ(p.dekodiere(Statistikblock(werte)), 142);
    EXPECT_EQ(TApiGetSecurityType(p.satz()), 3);
    // Fields 100..115 from the offsets 1..29, 41, 33, 37, 45..61.
    const int quelle[16] = {0, 1, 2, 3, 4, 5, 6, 7, 10, 8, 9, 11, 12, 13, 14, 15};
    auto f = felder(p.satz());
    ASSERT_EQ(f.size(), 16u);
    // The counters lie four bytes apart from offset 1, so offset 41 is counter 10. Field 108 must
    // therefore read 1010, and field 109, taken from offset 33, must read 1008.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(f[std::size_t(i)], (Feldbild{100 + i, 7, std::to_string(1000 + quelle[i])}));
}

// The filters act behind the block counter and the recording: a block that is held back still
// counts and still goes into the file, but gives no record and does not count as a trade.
TEST_F(FeedlinkDecoder, FilterTablesHoldRecordsBackButBlocksAreStillCountedAndRecorded) {
    ASSERT_EQ(TApiSaveDataToFile(1, "mitschnitt.dat"), 0);
    // Message type 1, security type 5 and market 7: one entry in each of three tables, which the
    // test switches off one at a time.
    const Bytes handel = Marktblock(0, 1, 5, 7).symbol("A").bytes();
    EXPECT_EQ(TApiSetMessageFlag(1, 0), 1);
    EXPECT_EQ(p.dekodiere(handel), 0);
    EXPECT_EQ(sitzung().bloecke, 1u);
    EXPECT_EQ(sitzung().trades, 0u);
    EXPECT_EQ(TApiGetMessageType(p.satz()), 1);  // the header is cleared and set anyway
    TApiSetMessageFlag(1, 1);
    EXPECT_EQ(p.dekodiere(handel), 37);
    EXPECT_EQ(sitzung().trades, 1u);

    // The message entry is on again here, so this refusal comes from the security table alone. The
    // same holds for each later step.
    TApiSetSecurityFlag(5, 0);
    EXPECT_EQ(p.dekodiere(handel), 0);
    TApiSetSecurityFlag(5, 1);
    TApiSetMarketFlag(7, 0);
    EXPECT_EQ(p.dekodiere(handel), 0);
    // News (type 10) look at the news table by the same byte.
    const Bytes news = Marktblock(0, 10, 5, 95).bytes();
    EXPECT_EQ(p.dekodiere(news), 37);
    TApiSetMarketFlag(95, 0);
    // The market entry 95 does not matter for news; only the news entry in the next step holds the
    // block back.
    EXPECT_EQ(p.dekodiere(news), 37);
    TApiSetNewsFlag(95, 0);
    EXPECT_EQ(p.dekodiere(news), 0);
    // Admin records: message entry 4 and the admin kind's security entry.
    TApiSetSecurityFlag(2, 0);
    EXPECT_EQ(p.dekodiere(Datumzeitblock(1, 2, 3, 4, 5, 6)), 0);
    TApiSetSecurityFlag(2, 1);
    TApiSetMessageFlag(4, 0);
    EXPECT_EQ(p.dekodiere(Datumzeitblock(1, 2, 3, 4, 5, 6)), 0);
    // Four trades, three news and two date blocks, of which just four came through as records.
    EXPECT_EQ(sitzung().bloecke, 9u);

    // Recording must end before the file size is read.
    TApiSaveDataToFile(0, nullptr);
    // A 16-byte file head, then for each block two bytes and the block itself; a date block has 25
    // bytes.
    EXPECT_EQ(std::filesystem::file_size("mitschnitt.dat"),
              16u + 4 * (2 + handel.size()) + 3 * (2 + news.size()) + 2 * (2 + 25));
}

// A skipped field must still be read over in full, or the fields behind it would be taken from the
// wrong place. Field 1024 lies beyond the table, which the setter takes up to 1023, so no filter
// can hold it back.
TEST_F(FeedlinkDecoder, FieldFilterSkipsEntriesButGoesOn) {
    TApiSetFieldFlag(5, 0);
    TApiSetFieldFlag(1023, 0);
    const Bytes b =
        Marktblock(2, 1, 1, 1).ganz(5, 1).ganz(1023, 2).ganz(1024, 3).ganz(6, 4).bytes();
    EXPECT_EQ(p.dekodiere(b), 37 + 14);
    EXPECT_EQ(felder(p.satz()), (std::vector<Feldbild>{{1024, 7, "3"}, {6, 7, "4"}}));
}

TEST_F(FeedlinkDecoder, FilterBlocks) {
    struct Fall {
        const char* name;
        // The setters have the same signature, so one loop can drive them all.
        std::int32_t (*setze)(std::int32_t, std::int32_t);
        std::int32_t id, an, ergebnis;
        std::vector<Bytes> bloecke;
    };
    // A block is FF FA, the table, the id and the flag. Fields above 255 use table 9 with a
    // two-byte id, so 300 goes out as 2C 01. The markets 200, 201, 212 and 213 send a second block
    // for table 1. Any flag other than 0 goes out as 1. An id out of range sends nothing and comes
    // back as the result, cut to 16 bits: -2 gives 0xFFFE. A good call returns 1.
    const Fall faelle[] = {
        {"news 90 off", TApiSetNewsFlag, 90, 0, 1, {bytesAus({0xFF, 0xFA, 5, 0, 0})}},
        {"market 200 on",
         TApiSetMarketFlag,
         200,
         1,
         1,
         {bytesAus({0xFF, 0xFA, 0, 0xC8, 1}), bytesAus({0xFF, 0xFA, 1, 1, 1})}},
        {"market 201",
         TApiSetMarketFlag,
         201,
         7,
         1,
         {bytesAus({0xFF, 0xFA, 0, 201, 1}), bytesAus({0xFF, 0xFA, 1, 0, 1})}},
        {"market 212",
         TApiSetMarketFlag,
         212,
         0,
         1,
         {bytesAus({0xFF, 0xFA, 0, 212, 0}), bytesAus({0xFF, 0xFA, 1, 2, 0})}},
        {"market 213",
         TApiSetMarketFlag,
         213,
         0,
         1,
         {bytesAus({0xFF, 0xFA, 0, 213, 0}), bytesAus({0xFF, 0xFA, 1, 4, 0})}},
        {"market 300 out of range", TApiSetMarketFlag, 300, 1, 300, {}},
        {"message 15", TApiSetMessageFlag, 15, 0, 1, {bytesAus({0xFF, 0xFA, 2, 15, 0})}},
        {"message 16 out of range", TApiSetMessageFlag, 16, 0, 16, {}},
        {"security 39", TApiSetSecurityFlag, 39, 0, 1, {bytesAus({0xFF, 0xFA, 3, 39, 0})}},
        {"security 40 out of range", TApiSetSecurityFlag, 40, 0, 40, {}},
        {"field 255", TApiSetFieldFlag, 255, 0, 1, {bytesAus({0xFF, 0xFA, 4, 255, 0})}},
        {"field 300 off", TApiSetFieldFlag, 300, 0, 1, {bytesAus({0xFF, 0xFA, 9, 0x2C, 0x01, 0})}},
        {"field 1024 out of range", TApiSetFieldFlag, 1024, 0, 1024, {}},
        {"news 89 out of range", TApiSetNewsFlag, 89, 0, 89, {}},
        {"negative id as 16 bits", TApiSetNewsFlag, -2, 0, 0xFFFE, {}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // The channel keeps what was sent, so it must be emptied before each row to compare that
        // row's blocks alone.
        kanal.gesendet.clear();
        EXPECT_EQ(f.setze(f.id, f.an), f.ergebnis);
        EXPECT_EQ(kanal.gesendet, f.bloecke);
    }
    // The session's own tables must follow what was sent, because the decoder filters by them
    // whatever the server does.
    EXPECT_EQ(sitzung().newsFilter[90], 0);
    EXPECT_EQ(sitzung().marketFilter[200], 1);
    EXPECT_EQ(sitzung().fieldFilter[300], 0);
    EXPECT_EQ(sitzung().messageFilter[16], 1);  // out of range: unchanged
}

// The id -1 means the whole table and sends one block per id, in rising order.
TEST_F(FeedlinkDecoder, AllIdsOfATable) {
    EXPECT_EQ(TApiSetMarketFlag(-1, 0), 1);
    // The four markets with a second block add 4 to the 256.
    ASSERT_EQ(kanal.gesendet.size(), 256u + 4);
    EXPECT_EQ(kanal.gesendet.front(), bytesAus({0xFF, 0xFA, 0, 0, 0}));
    EXPECT_EQ(kanal.gesendet[201], bytesAus({0xFF, 0xFA, 1, 1, 0}));  // after market 200
    EXPECT_EQ(kanal.gesendet.back(), bytesAus({0xFF, 0xFA, 0, 255, 0}));
    for (int m = 0; m < 256; ++m) EXPECT_EQ(sitzung().marketFilter[std::size_t(m)], 0);

    kanal.gesendet.clear();
    TApiSetFieldFlag(-1, 1);
    ASSERT_EQ(kanal.gesendet.size(), 1024u);
    // The first field that no longer fits one byte, and so the first in the long form: 256 is 00
    // 01, low byte first.
    EXPECT_EQ(kanal.gesendet[256], bytesAus({0xFF, 0xFA, 9, 0, 1, 1}));
    kanal.gesendet.clear();
    TApiSetNewsFlag(-1, 1);
    // The blocks run up to id 109 and there are 110 of them, so -1 also covers the ids below 90
    // that the setter refuses one by one.
    ASSERT_EQ(kanal.gesendet.size(), 110u);
    EXPECT_EQ(kanal.gesendet.back(), bytesAus({0xFF, 0xFA, 5, 109, 1}));
}

TEST_F(FeedlinkDecoder, TraceLines) {
    TApiSetPrintf(fangeSpur);
    std::array<std::uint32_t, 16> werte{};
    // The counters start at offset 1, four bytes each, so counter 4 is at 17 and counter 15 at 61.
    // They show up as Max and Drp in the last line.
    werte[4] = 170;  // offset 17
    werte[15] = 61;  // offset 61
    // The statistics block must come last: its line sums up the blocks before it and itself, and
    // then the counters start again.
    const std::vector<Bytes> bloecke = {
        Marktblock(0, 1, 2, 3).symbol("ABC").ganz(5, 1).bytes(),
        Marktblock(1, 2, 2, 200).bytes(),
        Marktblock(2, 3, 12, 9).bytes(),
        Fehlerblock(-12, "Fehltext"),
        Datumzeitblock(9, 5, 7, 24, 12, 2004),
        Admintextblock("Systemstart"),
        Statistikblock(werte),
    };
    std::size_t bytes = 0;
    for (const Bytes& b : bloecke) {
        p.dekodiere(b);
        bytes += b.size();
    }
    // The sum line counts seven blocks, the statistics included, and the bytes of all of them. One
    // block each of the message types 1, 2 and 3 gives the three ones. Dates and times are written
    // without leading zeros, and the 11 is the length of the admin text.
    EXPECT_EQ(spurtext(), "Dyn:   1  2   3 ABC" + std::string(10, ' ') +
                              "\n"
                              "Dy1:   2  2 200 \n"
                              "Dy2:   3 12   9 \n"
                              "Error: -12 Fehltext\n"
                              "Date: 24.12.2004 9:5:7\n"
                              "Admin: 11 Systemstart\n"
                              "Msg: 7  Bytes: " +
                              std::to_string(bytes) + "  Trd: 1 Qt: 1 Rcp: 1: Max: 170 Drp: 61\n");
    // The statistics record started the counters again.
    EXPECT_EQ(sitzung().bloecke, 0u);
    EXPECT_EQ(sitzung().trades, 0u);

    // Without message entry 4 the admin text is not traced.
    spurtext().clear();
    TApiSetMessageFlag(4, 0);
    p.dekodiere(Admintextblock("Systemstart"));
    EXPECT_EQ(spurtext(), "");
}

// The statistics record reports the counters and starts them again. If it is held back nobody has
// seen them, so they must go on.
TEST_F(FeedlinkDecoder, StatisticsResetCountersOnlyWhenTheRecordPasses) {
    std::array<std::uint32_t, 16> werte{};
    p.dekodiere(Marktblock(0, 1, 1, 1).bytes());
    TApiSetSecurityFlag(3, 0);
    EXPECT_EQ(p.dekodiere(Statistikblock(werte)), 0);
    // The market block and the statistics block that was held back.
    EXPECT_EQ(sitzung().bloecke, 2u);
    EXPECT_EQ(sitzung().trades, 1u);
    TApiSetSecurityFlag(3, 1);
    EXPECT_EQ(p.dekodiere(Statistikblock(werte)), 142);
    // 0 and not 1: the statistics block that starts the counters again does not count toward the
    // new sum.
    EXPECT_EQ(sitzung().bloecke, 0u);
}

TEST_F(FeedlinkDecoder, FeedServerVersionFromTheLastStatistics) {
    std::array<std::uint32_t, 16> werte{};
    EXPECT_STREQ(TApiGetFeedServerVersion(), "N/A");
    p.dekodiere(Statistikblock(werte));  // version 0: no change
    EXPECT_STREQ(TApiGetFeedServerVersion(), "N/A");
    // Counter 14 is at offset 57. The low byte 0A is the second part of the version and 03 the
    // first, both written as two hex digits.
    werte[14] = 0x0000030A;    // offset 57: bytes 0A 03
    TApiSetMessageFlag(4, 0);  // kept even when the record is held back
    // Unlike the counters, the version does not depend on the filter: the block is read for it
    // even when no record comes out.
    p.dekodiere(Statistikblock(werte));
    EXPECT_STREQ(TApiGetFeedServerVersion(), "03.0A");
}

}  // namespace
}  // namespace vqx::feedlink::test
