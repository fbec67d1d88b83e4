// Blocks that lie about their size, records that run full, and a seeded run
// of damaged blocks through the decoder and both renderings: nothing is read
// outside a block, nothing written outside the record size or the text
// buffer, and every record the decoder reports is whole.
#include <random>

#include "feedlink/datensatz.h"
#include "feedlinktest.h"

namespace vqx::feedlink::test {
namespace {

// Takes its block by value, so the caller's stays whole; the block must not be empty.
Bytes ohneLetztes(Bytes b) {
    b.pop_back();
    return b;
}

class FeedlinkRobust : public FeedlinkTest {
  protected:
    void SetUp() override {
        FeedlinkTest::SetUp();
        oeffneLokal();
    }
    // Fills rawBlock with bytes that would make valid items, so an item
    // read beyond its block would show up as an entry.
    void verschmutze() {
        Bytes schmutz(600, 0x11);
        schmutz[0] = 77;
        // A buffer of its own, so the record buffer that the test checks afterwards has not been
        // touched.
        Satzpuffer q;
        q.dekodiere(schmutz);
    }
};

TEST_F(FeedlinkRobust, MalformedBlocks) {
    // A laenge of 0 means that the block gives no record, and erwartet is then not looked at. A
    // record without entries is 37 bytes long and each entry adds 7, so 37 stands for a header
    // that was read but no usable item.
    struct Fall {
        const char* name;
        Bytes block;
        std::int32_t laenge;
        std::vector<Feldbild> erwartet;
    };
    // In the second case the item 0x81 has its four value bytes 1, 0, 0, 0 and becomes an entry,
    // while 0x85 has only two left and is dropped: 37 + 7 = 44. An item cut short thus costs only
    // itself, not the entries before it.
    const Fall faelle[] = {
        {"market header cut short", bytesAus({248, 0xFE, 1}), 0, {}},
        {"32-bit item past the block",
         bytesAus({248, 0xFE, 1, 1, 0x81, 1, 0, 0, 0, 0x85, 0, 0}),
         44,
         {{1, 7, "1"}}},
        {"byte item past the block", bytesAus({248, 0xFE, 1, 1, 0x03}), 37, {}},
        {"text without its zero", bytesAus({248, 0xFE, 1, 1, 29, 'a', 'b'}), 37, {}},
        {"symbol without its zero", bytesAus({244, 0xFE, 1, 1, 0x30, 0x00, 'A'}), 37, {}},
        {"encoding 1 head cut", bytesAus({244, 0xFE, 1, 1, 0x10}), 37, {}},
        {"encoding 1 value cut", bytesAus({244, 0xFE, 1, 1, 0x20, 1, 5, 5}), 37, {}},
        {"encoding 2 double cut",
         bytesAus({243, 0xFE, 1, 1, 10, 0, 8, 1, 2, 3, 4, 5, 6, 7}),
         37,
         {}},
        {"encoding 2 binary longer than the block",
         bytesAus({243, 0xFE, 1, 1, 13, 0, 9, 5, 0, 1, 2}),
         37,
         {}},
        {"encoding 2 binary length cut", bytesAus({243, 0xFE, 1, 1, 13, 0, 9, 5}), 37, {}},
        {"encoding 2 id cut", bytesAus({243, 0xFE, 1, 1, 7, 0}), 37, {}},
        {"date and time shorter than 25 bytes",
         ohneLetztes(Datumzeitblock(1, 2, 3, 4, 5, 6)),
         0,
         {}},
        {"statistics shorter than 65 bytes", Bytes(64, 5), 0, {}},
        {"error without its code", bytesAus({9, 1, 2, 3}), 0, {}},
        {"admin text counting beyond the block",
         bytesAus({251, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 'a'}),
         0,
         {}},
        {"admin text without count", bytesAus({251, 0, 0}), 0, {}},
    };
    TApiSetPrintf(fangeSpur);
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        verschmutze();
        Satzpuffer p;
        EXPECT_EQ(p.dekodiere(f.block), f.laenge);
        if (f.laenge) {
            EXPECT_EQ(felder(p.satz()), f.erwartet);
            EXPECT_EQ(p.symbol(), "");
        }
        // Checked for refused blocks too, because a decoder could write before it gives up.
        EXPECT_TRUE(p.waechterHeil());
    }
    // The admin text is cut to the bytes the block holds.
    EXPECT_NE(spurtext().find("Admin: 1 a\n"), std::string::npos);
    // None of the damaged blocks may leave a version text behind; this is the value a fresh
    // session shows.
    EXPECT_STREQ(TApiGetFeedServerVersion(), "N/A");
}

TEST_F(FeedlinkRobust, BlocksLongerThanAnyTransportDeliversAreRefused) {
    TApiSetPrintf(fangeSpur);
    Satzpuffer p;
    Bytes lang = Marktblock(0, 1, 1, 1).bytes();
    // One byte over the limit, 4097 in all. The filler 0x81 reads as further 32-bit items, so the
    // block is wrong only in its length.
    lang.resize(MaxBlock + 1, 0x81);
    EXPECT_EQ(p.dekodiere(lang), 0);
    // A refused block is not counted either; the counter moves only with the shorter block below.
    EXPECT_EQ(sitzung().bloecke, 0u);
    EXPECT_EQ(spurtext(), "Block mit 4097 Bytes ist zu lang und wird verworfen\n");
    lang.resize(MaxBlock);
    EXPECT_GT(p.dekodiere(lang), 0);  // the longest a TCP message carries
    EXPECT_EQ(sitzung().bloecke, 1u);
}

TEST_F(FeedlinkRobust, OutOfLineDataThatNoLongerFitsIsLeftOutWithItsEntry) {
    ASSERT_EQ(TApiInitialize(100), 1);
    Satzpuffer p(100);
    const Bytes b = Marktblock(2, 1, 1, 1)
                        .ganz(1, 11)
                        .text(9, std::string(40, 't'))  // 72 + 41 > 100
                        .ganz(2, 22)
                        .text(10, "kurz")
                        .doppelt(3, 2.5)
                        .bytes();
    // Room for all five entries is set aside first: 37 + 5 * 7 = 72. Once the long text fails, the
    // short text is not tried, although 72 + 5 would fit, and neither is the double. The two
    // integers hold their values in their entries and stay, giving 51 bytes.
    EXPECT_EQ(p.dekodiere(b), 37 + 14);
    EXPECT_EQ(TApiGetFieldCount(p.satz()), 2);
    EXPECT_EQ(felder(p.satz()), (std::vector<Feldbild>{{1, 7, "11"}, {2, 7, "22"}}));
    EXPECT_TRUE(p.waechterHeil());

    // Data that fit keep their entries; the first that does not ends the copying.
    const Bytes c = Marktblock(2, 1, 1, 1)
                        .text(9, "a")
                        .ganz(1, 1)
                        .text(10, std::string(40, 'b'))
                        .text(11, "c")
                        .bytes();
    // Four entries make 65 bytes, and "a" with its zero brings that to 67. The 41 bytes of the
    // second text would reach 108, so it and "c" behind it go. Two entries and two bytes of data
    // remain, 53 in all.
    EXPECT_EQ(p.dekodiere(c), 37 + 14 + 2);
    EXPECT_EQ(felder(p.satz()), (std::vector<Feldbild>{{9, 11, "a"}, {1, 7, "1"}}));
}

TEST_F(FeedlinkRobust, AFullRecordKeepsTheEntriesAddedSoFar) {
    ASSERT_EQ(TApiInitialize(44), 1);
    // 44 bytes hold exactly one entry, 37 + 7.
    Satzpuffer p(44);
    EXPECT_EQ(p.dekodiere(Marktblock(0, 1, 1, 1).ganz(5, 1).ganz(6, 2).symbol("X").bytes()), 44);
    EXPECT_EQ(felder(p.satz()), (std::vector<Feldbild>{{5, 7, "1"}}));
    EXPECT_EQ(p.symbol(), "");  // items after the full record are lost
    // The entry alone would fit, but "abc" with its zero needs 44 + 4 = 48 bytes, so the entry
    // goes as well and an empty record remains.
    EXPECT_EQ(p.dekodiere(Marktblock(1, 1, 1, 1).text(9, "abc").bytes()), 37);
    EXPECT_EQ(p.dekodiere(Datumzeitblock(1, 2, 3, 4, 5, 6)), 37);
    EXPECT_TRUE(p.waechterHeil());
}

// Encoder-built blocks of every form, damaged at random.
Bytes zufallsblock(std::mt19937& z) {
    auto zahl = [&](int von, int bis) { return std::uniform_int_distribution<int>(von, bis)(z); };
    // Seven of the ten values build market blocks, the other three the remaining kinds.
    int art = zahl(0, 9);
    if (art == 7) return Datumzeitblock(z(), z(), z(), z(), z(), z());
    if (art == 8)
        return Fehlerblock(std::int32_t(z()), std::string(std::size_t(zahl(0, 300)), 'e'));
    if (art == 9) {
        std::array<std::uint32_t, 16> w;
        for (auto& x : w) x = z();
        return zahl(0, 1) ? Statistikblock(w)
                          : Admintextblock(std::string(std::size_t(zahl(0, 50)), 'a'));
    }
    // Values 0 to 6 are left here, so encoding 0 comes up for three of them and encodings 1 and 2
    // for two each.
    int kodierung = art % 3;
    Marktblock m(kodierung, std::uint8_t(zahl(0, 255)), std::uint8_t(zahl(0, 60)),
                 std::uint8_t(zahl(0, 255)));
    // Zero items is a wanted case: a block that is nothing but its header.
    for (int i = zahl(0, 40); i > 0; --i) {
        // The ids stay in seven bits for encoding 0 and in twelve bits for the other two.
        std::uint16_t id = std::uint16_t(kodierung == 0 ? zahl(0, 127) : zahl(0, 4095));
        // Every encoding can carry the first five kinds of item; the kinds from 5 up are drawn for
        // encoding 2 only.
        switch (zahl(0, kodierung == 2 ? 12 : 4)) {
            case 0:
                m.symbol(std::string(std::size_t(zahl(0, 21)), 'S'));
                break;
            case 1:
                m.text(id, std::string(std::size_t(zahl(0, 130)), 'T'));
                break;
            case 2:
                m.ganz(id, std::int32_t(z()));
                break;
            case 3:
                m.bruch(id, z());
                break;
            case 4:
                m.klein(id, std::uint8_t(z()));
                break;
            case 5:
                m.zeichen(id, char(z()));
                break;
            case 6:
                m.kurz(id, std::int16_t(z()));
                break;
            case 7:
                m.ohne(id, z());
                break;
            case 8:
                m.gleitend(id, float(std::int32_t(z())) / 7.0f);
                break;
            case 9:
                m.doppelt(id, double(std::int32_t(z())) * 1e-3);
                break;
            case 10:
                m.binaer(id, Bytes(std::size_t(zahl(0, 130)), std::uint8_t(z())));
                break;
            case 11:
                m.verborgen(id, z());
                break;
            default:
                m.kurzOhne(id, std::uint16_t(z()));
                break;
        }
    }
    return m.bytes();
}

// Changes the block in place, and one draw in five leaves it as built, so the run also covers
// valid input.
void beschaedige(Bytes& b, std::mt19937& z) {
    auto zahl = [&](int von, int bis) { return std::uniform_int_distribution<int>(von, bis)(z); };
    switch (zahl(0, 4)) {
        case 0:  // bytes flipped
            // The new value is random and may equal the old one, and the same byte may be hit
            // twice, so even this case can leave a block intact.
            for (int i = zahl(1, 4); i > 0 && !b.empty(); --i)
                b[std::size_t(zahl(0, int(b.size()) - 1))] = std::uint8_t(z());
            break;
        case 1:  // cut short
            // At least one byte stays, so the decoder still has a kind to look at.
            if (!b.empty()) b.resize(std::size_t(zahl(1, int(b.size()))));
            break;
        case 2:  // noise behind
            for (int i = zahl(1, 30); i > 0; --i) b.push_back(std::uint8_t(z()));
            break;
        case 3:  // another kind
            // The first byte decides how the rest is read, so a body built for one layout is now
            // read under another.
            if (!b.empty())
                b[0] = std::array<std::uint8_t, 7>{
                    1, 5, 9, 243, 244, 248, 251}[std::size_t(zahl(0, 6))];
            break;
        default:  // left whole
            break;
    }
    // Forty texts of 130 characters already exceed 4096 bytes. Without this cut such blocks would
    // be refused for their length and the item reading would go untested.
    if (b.size() > MaxBlock) b.resize(MaxBlock);
}

TEST_F(FeedlinkRobust, SeededMutationRun) {
    // The fixed seed makes the run repeatable, and the trace below names the round that failed.
    std::mt19937 z(20240611);
    std::uniform_int_distribution<int> groesse(44, 2000);
    for (int runde = 0; runde < 4000; ++runde) {
        SCOPED_TRACE(runde);
        // Every fifth round uses the full 4096 bytes; the others draw from 44 upwards, so that
        // many records run full part of the way through.
        std::int32_t limit = runde % 5 == 0 ? 4096 : groesse(z);
        // The session is already open; initialising the same mode again is allowed and only brings
        // in the new limit.
        ASSERT_EQ(TApiInitialize(limit), 1);
        Bytes block = zufallsblock(z);
        beschaedige(block, z);
        // The buffer must be as large as the limit just set, as the decoder writes up to that
        // limit.
        Satzpuffer p(static_cast<std::size_t>(limit));
        std::int32_t laenge = p.dekodiere(block);
        ASSERT_TRUE(p.waechterHeil());
        if (laenge == 0) continue;
        ASSERT_TRUE(laenge <= limit || laenge == 37);
        const std::uint32_t n = std::uint32_t(TApiGetFieldCount(p.satz()));
        // A record is 30 bytes of head, n entries of 7 bytes, the data and 7 closing bytes. This
        // sum covers head and entries.
        ASSERT_LE(30 + 7 * n, std::uint32_t(laenge));
        // Every out-of-line datum lies behind the entries and inside the length.
        int ausserhalbZahl = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            const auto* e = reinterpret_cast<const std::uint8_t*>(p.feld(i));
            if (!ausserhalb(e[2])) continue;
            ++ausserhalbZahl;
            // Byte 2 of an entry is its type and bytes 3 to 6 hold the distance from the entry's
            // own start to its datum. With two entries, a datum directly behind them starts at 44,
            // so the first entry stores 14 and the second 7.
            std::uint32_t ab = 30 + 7 * i + lies32(e + 3);
            ASSERT_GE(ab, 30 + 7 * n);
            // The datum has to begin before the 7 closing bytes. In a record of 53 bytes with two
            // entries, data may start at 44 or 45, not at 46.
            ASSERT_LT(ab, std::uint32_t(laenge) - 7);
        }
        // The call returns how many entries have data outside them, which must match the count
        // from the loop.
        ASSERT_EQ(TApiPtrToOff(p.satz()), ausserhalbZahl);
        // The small sizes make the text run out of room, the largest lets many records through
        // whole.
        for (std::int32_t textgroesse : {100, 257, 4096}) {
            for (auto rendere : {TApiDataToString, TApiDataToXml}) {
                // Sixteen marked bytes behind the size passed to the renderer show any write
                // beyond it.
                std::vector<char> text(std::size_t(textgroesse) + 16, '#');
                std::int32_t t = rendere(p.satz(), text.data(), textgroesse);
                // Strictly less, because the closing zero needs a place too. A result of 0 is
                // allowed, and the text is then not checked for its length.
                ASSERT_LT(t, textgroesse);
                if (t) {
                    ASSERT_EQ(std::strlen(text.data()), std::size_t(t));
                }
                for (std::size_t i = std::size_t(textgroesse); i < text.size(); ++i)
                    ASSERT_EQ(text[i], '#');
            }
        }
    }
}

}  // namespace
}  // namespace vqx::feedlink::test
