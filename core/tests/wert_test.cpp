#include <gtest/gtest.h>

#include "core/wert.h"
#include "core/wertcodec.h"
#include "platform/fehler.h"

using namespace vqx;

namespace {
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int x : b) s.push_back(static_cast<char>(x));
    return s;
}
std::string kodiert(const Wert& w) {
    std::string s;
    schreibeWert(s, w);
    return s;
}
}  // namespace

TEST(WertCodec, EveryKindHasItsStoredBytes) {
    struct Fall {
        Wert wert;
        std::string erwartet;
    } faelle[] = {
        {Wert(), bytes({0x00, 0x00})},
        {Wert::null(), bytes({0x01, 0x00})},
        {Wert::ganz16(-2), bytes({0x02, 0x00, 0xFE, 0xFF})},
        {Wert::ganz32(0x01020304), bytes({0x03, 0x00, 0x04, 0x03, 0x02, 0x01})},
        {Wert::einzel(1.0f), bytes({0x04, 0x00, 0x00, 0x00, 0x80, 0x3F})},
        {Wert::doppel(1.0), bytes({0x05, 0x00, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
        {Wert::datum(2.0), bytes({0x07, 0x00, 0, 0, 0, 0, 0, 0, 0x00, 0x40})},
        {Wert::text("Bö"), bytes({0x08, 0x00, 0x02, 0x00, 'B', 0xF6})},
        {Wert::text(""), bytes({0x08, 0x00, 0x00, 0x00})},
        {Wert::boolesch(true), bytes({0x0B, 0x00, 0xFF, 0xFF})},
        {Wert::boolesch(false), bytes({0x0B, 0x00, 0x00, 0x00})},
        {Wert::feld(1, {Wert::ganz16(7)}),
         bytes({0x0C, 0x20, 0x01, 0x00, 0x01, 0, 0, 0, 0x01, 0, 0, 0, 0x02, 0x00, 0x07, 0x00})},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(kodiert(f.wert), f.erwartet);
        std::size_t pos = 0;
        Wert zurueck = leseWert(f.erwartet, pos);
        EXPECT_EQ(pos, f.erwartet.size());
        EXPECT_TRUE(zurueck == f.wert);
    }
}

TEST(WertCodec, DamagedInputIsRefusedWithoutReadingPastTheEnd) {
    std::string gut = kodiert(Wert::feld(0, {Wert::text("abc"), Wert::doppel(2.5)}));
    for (std::size_t n = 0; n < gut.size(); ++n) {
        std::size_t pos = 0;
        EXPECT_THROW(leseWert(gut.substr(0, n), pos), Laufzeitfehler) << n;
    }
    // A huge element count, two dimensions, an unknown type and deep nesting.
    std::string riesig = bytes({0x0C, 0x20, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0});
    std::string zweiDim = bytes({0x0C, 0x20, 0x02, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0});
    std::string unbekannt = bytes({0x09, 0x00});  // (0x01 is Null, read as such)
    std::string tief;
    for (int i = 0; i < 100; ++i) tief += bytes({0x0C, 0x20, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0});
    tief += bytes({0x00, 0x00});
    for (const std::string* d : {&riesig, &zweiDim, &unbekannt, &tief}) {
        std::size_t pos = 0;
        EXPECT_THROW(leseWert(*d, pos), Laufzeitfehler);
    }
}

TEST(WertCodec, BoundsAreCheckedBeforeAnythingIsBuilt) {
    // [[1, 2], [3, 4]]: two elements outside, six values in all.
    const std::string zwei =
        kodiert(Wert::feld(1, {Wert::feld(0, {Wert::ganz16(1), Wert::ganz16(2)}),
                               Wert::feld(0, {Wert::ganz16(3), Wert::ganz16(4)})}));
    struct Fall {
        Lesegrenzen grenzen;
        bool gelesen;
    } faelle[] = {
        {{2, 6}, true}, {{1, 6}, false}, {{2, 5}, false}, {{}, true},
    };
    for (const auto& f : faelle) {
        std::size_t pos = 0;
        if (f.gelesen)
            EXPECT_NO_THROW(leseWert(zwei, pos, f.grenzen));
        else
            EXPECT_THROW(leseWert(zwei, pos, f.grenzen), Laufzeitfehler);
    }
    // A list of a million empty titles: refused at its header, at once.
    std::string million = bytes({0x0C, 0x20, 0x01, 0x00, 0x40, 0x42, 0x0F, 0x00, 0x01, 0, 0, 0});
    million += std::string(2'000'000, '\0');
    std::size_t pos = 0;
    try {
        leseWert(million, pos, {32767, 32767 * 64});
        ADD_FAILURE() << "a million titles were read";
    } catch (const Laufzeitfehler& f) {
        EXPECT_EQ(f.beschreibung(), "Ungültiger Inhalt der Datei (mehr als 32767 Einträge)");
    }
    EXPECT_EQ(pos, 12u);
}

TEST(WertCodec, TooLongTextIsRefusedNotCut) {
    std::string s;
    EXPECT_THROW(schreibeWert(s, Wert::text(std::string(70000, 'x'))), Laufzeitfehler);
    EXPECT_NO_THROW(schreibeWert(s, Wert::text(std::string(65535, 'x'))));
}

TEST(Wert, ConversionsFollowTheOriginalRuntime) {
    EXPECT_EQ(Wert::doppel(12.5).alsText(), "12,5");
    EXPECT_EQ(Wert::boolesch(true).alsText(), "Wahr");
    EXPECT_EQ(Wert().alsText(), "");
    EXPECT_EQ(Wert::einzel(0.1f).alsText(), "0,1");
    EXPECT_DOUBLE_EQ(Wert::text("1,5").alsDoppel(), 1.5);
    EXPECT_TRUE(Wert::text("True").alsBool());
    EXPECT_TRUE(Wert::ganz16(-1).alsBool());
    EXPECT_FALSE(Wert().alsBool());
    EXPECT_EQ(Wert::doppel(2.5).alsGanz32(), 2);
    EXPECT_THROW(Wert::text("abc").alsDoppel(), Laufzeitfehler);
    EXPECT_THROW(Wert::doppel(40000).alsGanz16(), Laufzeitfehler);
    // Null is no value: whoever reads one decides what it stands for.
    for (auto lies : {+[](const Wert& w) { (void)w.alsText(); },
                      +[](const Wert& w) { (void)w.alsBool(); },
                      +[](const Wert& w) { (void)w.alsDoppel(); }}) {
        try {
            lies(Wert::null());
            ADD_FAILURE() << "Null read without an error";
        } catch (const Laufzeitfehler& e) {
            EXPECT_EQ(e.nummer(), fehlernr::NullVerwendet);
        }
    }
    Wert f = Wert::feld(1, 2);
    EXPECT_EQ(f.untereGrenze(), 1);
    EXPECT_EQ(f.obereGrenze(), 2);
    EXPECT_THROW(f[0], Laufzeitfehler);
    EXPECT_THROW(Wert::ganz16(1)[0], Laufzeitfehler);
    Wert kopie = f;  // copies are deep
    kopie[1] = Wert::text("x");
    EXPECT_TRUE(f[1].istLeer());
}
