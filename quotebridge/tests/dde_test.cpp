// The DDE requests over the in-process road: each result code, the bounds of
// the caller's buffers, and every request leaves nothing open.
#include <gtest/gtest.h>

#include <cstring>

#include "quotebridge/intern.h"
#include "quotebridge/quotebridge.h"
#include "quotebridge/tests/testanbieter.h"

namespace {

using namespace vqx::quotebridge;

// Runs the two DDE request functions against an in-process transport whose services answer from
// tables of bytes. The fixture installs that transport before each test and removes it afterwards,
// so a request passes from the library through the transport to a table and back into the caller's
// buffer. The tests then compare the return code, the buffer contents and the transport's
// counters. Buffers are prefilled with a marker pattern where a test must show which bytes were
// left alone.
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// A price-series block: count, then day number and 4 further bytes per record.
std::vector<std::uint8_t> kursreihe(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& saetze) {
    // Two bytes of count plus 8 per record, so three records give 26 bytes. The records start at
    // offset 2, which is not aligned for 32-bit values, hence the memcpy calls.
    std::vector<std::uint8_t> v(2 + saetze.size() * 8);
    const auto n = std::uint16_t(saetze.size());
    std::memcpy(v.data(), &n, 2);
    for (std::size_t i = 0; i < saetze.size(); ++i) {
        std::memcpy(v.data() + 2 + i * 8, &saetze[i].first, 4);
        std::memcpy(v.data() + 6 + i * 8, &saetze[i].second, 4);
    }
    return v;
}

class DDEAnfrage : public ::testing::Test {
protected:
    void SetUp() override {
        // The length 5 is given explicitly so that the terminating zero belongs to the item; a
        // plain literal would end before it.
        text.items["Kurs"] = bytes(std::string_view("12,5\0", 5));
        text.items["Leer"] = {};
        kurse.thema = "DAX";
        kurse.format = "TP_SVR_KursReiheLuecke";
        transport.dienste["Kelmoran"] = &text;
        transport.dienste["TaipanKursStamm"] = &kurse;
        SetzeDDETransport(&transport);
    }
    void TearDown() override {
        // Checked after each test, so a request that returns an error must also have closed
        // whatever it opened.
        EXPECT_TRUE(transport.ausgeglichen()) << "left open";
        SetzeDDETransport(nullptr);
        // The started state outlives the fixture. Starting again here keeps a test that called
        // VergesseStart from affecting the next one, even if it ended early.
        Startroutine();
    }
    test::TabellenDienst text, kurse;
    // Holds pointers to the two services, so it is declared after them and destroyed before them.
    test::TestTransport transport;
};

TEST_F(DDEAnfrage, CodesOfTheTextRequest) {
    char puffer[16];
    struct Fall {
        const char* dienst;
        const char* thema;
        const char* item;
        std::int32_t erwartet;
    };
    // The cases fail at successive stages: no such service, a topic the service does not take,
    // null names, an item without data, an unknown item. Three of the six get as far as a
    // connection (Kurs, Leer and Unbekannt), which the count of 3 below relies on.
    const Fall faelle[] = {
        {"Kelmoran", "Thema", "Kurs", QB_DDE_OK},
        {"Niemand", "Thema", "Kurs", QB_DDE_VERBINDUNG},
        {"Kelmoran", "Anderes", "Kurs", QB_DDE_VERBINDUNG},
        {nullptr, nullptr, nullptr, QB_DDE_VERBINDUNG},
        {"Kelmoran", "Thema", "Leer", QB_DDE_LEER},
        {"Kelmoran", "Thema", "Unbekannt", QB_DDE_ANFRAGE},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(DDEGetTextBlock(f.dienst, f.thema, f.item, puffer, sizeof puffer), f.erwartet) << f.item;
    EXPECT_EQ(transport.letztesZeitlimit, 2000);
    // A text request gets by without registering a format of its own.
    EXPECT_EQ(transport.registriert, 0);

    transport.initialisierungScheitert = true;
    EXPECT_EQ(DDEGetTextBlock("Kelmoran", "Thema", "Kurs", puffer, sizeof puffer), QB_DDE_INITIALISIERUNG);
    EXPECT_EQ(transport.verbunden, 3);  // the failed start connected nothing
}

TEST_F(DDEAnfrage, BeforeTheStartUpNothingHappens) {
    VergesseStart();
    char puffer[16];
    std::int16_t anzahl = 4;
    EXPECT_EQ(DDEGetTextBlock("Kelmoran", "Thema", "Kurs", puffer, sizeof puffer), QB_DDE_NICHT_GESTARTET);
    EXPECT_EQ(DDEGetKursDaten("DAX", "Tage", puffer, &anzahl), QB_DDE_NICHT_GESTARTET);
    // The refusal comes before the transport is touched at all, not after a failed attempt.
    EXPECT_EQ(transport.initialisiert, 0);
    Startroutine();
    EXPECT_EQ(DDEGetTextBlock("Kelmoran", "Thema", "Kurs", puffer, sizeof puffer), QB_DDE_OK);
}

TEST_F(DDEAnfrage, TextFitsExactlyOrNotAtAll) {
    text.items["Genau"] = bytes(std::string_view("abcdefg\0", 8));
    // One byte more than the text needs: the ninth byte shows whether anything is written past the
    // stated size.
    char puffer[9];
    std::memset(puffer, '#', sizeof puffer);
    EXPECT_EQ(DDEGetTextBlock("Kelmoran", "Thema", "Genau", puffer, 8), QB_DDE_OK);
    EXPECT_EQ(std::memcmp(puffer, "abcdefg\0#", 9), 0);

    std::memset(puffer, '#', sizeof puffer);
    // A buffer that is too small yields the negated size needed: 7 letters and the zero make 8, so
    // -8. Nothing is copied in part, and a null buffer gets the same answer whatever its stated
    // size.
    EXPECT_EQ(DDEGetTextBlock("Kelmoran", "Thema", "Genau", puffer, 7), -8);
    EXPECT_EQ(std::memcmp(puffer, "#########", 9), 0);
    EXPECT_EQ(DDEGetTextBlock("Kelmoran", "Thema", "Genau", nullptr, 8), -8);

    // A server that sends its text without the zero: the zero is reserved
    // and added, never left out.
    text.items["Offen"] = bytes("abcdefg");
    // Size 7 would hold the letters but not the added zero, so it fails with -8. Size 9 leaves the
    // last byte alone, because just 8 are written.
    struct Fall {
        std::int32_t groesse;
        std::int32_t ergebnis;
        const char* danach;  // the 9 bytes of the buffer
    };
    const Fall faelle[] = {
        {7, -8, "#########"},
        {8, QB_DDE_OK, "abcdefg\0#"},
        {9, QB_DDE_OK, "abcdefg\0#"},
    };
    for (const auto& f : faelle) {
        std::memset(puffer, '#', sizeof puffer);
        EXPECT_EQ(DDEGetTextBlock("Kelmoran", "Thema", "Offen", puffer, f.groesse), f.ergebnis) << f.groesse;
        EXPECT_EQ(std::memcmp(puffer, f.danach, 9), 0) << f.groesse;
    }
}

TEST_F(DDEAnfrage, PriceSeriesComeWithDaysFrom1899) {
    // 693960 is subtracted from each day number: 693960 becomes 0 and 738960 becomes 45000. Day 5
    // lies before the base and wraps around as an unsigned 32-bit value. The second word of each
    // record passes through unchanged.
    kurse.items["Tage"] = kursreihe({{693960, 0x11223344}, {693960 + 45000, 7}, {5, 9}});
    std::uint32_t saetze[8];
    std::memset(saetze, 0xEE, sizeof saetze);
    // On entry the count is the room in records, on return the number delivered. The second call
    // below therefore runs with room for 3, which is an exact fit.
    std::int16_t anzahl = 4;
    EXPECT_EQ(DDEGetKursDaten("DAX", "Tage", saetze, &anzahl), QB_DDE_OK);
    EXPECT_EQ(anzahl, 3);
    const std::uint32_t erwartet[8] = {0, 0x11223344, 45000, 7, 5u - 693960u, 9, 0xEEEEEEEE, 0xEEEEEEEE};
    EXPECT_EQ(std::memcmp(saetze, erwartet, sizeof saetze), 0);
    EXPECT_EQ(transport.letzterDienst, "TaipanKursStamm");
    EXPECT_EQ(transport.letztesZeitlimit, 3000);

    // The format is registered once for the life of the process.
    EXPECT_EQ(DDEGetKursDaten("DAX", "Tage", saetze, &anzahl), QB_DDE_OK);
    EXPECT_EQ(transport.registriert, 1);
}

TEST_F(DDEAnfrage, PriceSeriesStayInsideTheCallersBuffer) {
    kurse.items["Drei"] = kursreihe({{1, 1}, {2, 2}, {3, 3}});
    kurse.items["Keine"] = kursreihe({});
    auto kurz = kursreihe({{1, 1}, {2, 2}});
    // Two records need 18 bytes; with 17 the block contradicts its own count.
    kurz.resize(kurz.size() - 1);
    kurse.items["Kurz"] = kurz;
    // One byte cannot even hold the two-byte count.
    kurse.items["Ein Byte"] = {1};

    std::uint32_t saetze[4];
    std::memset(saetze, 0xEE, sizeof saetze);
    const auto unberuehrt = [&] {
        for (auto s : saetze)
            if (s != 0xEEEEEEEE) return false;
        return true;
    };
    struct Fall {
        const char* item;
        std::int16_t platz;
        std::int32_t erwartet;
        std::int16_t anzahlDanach;
    };
    // Three records need 24 bytes, hence -24; a negative room counts as too small. On errors the
    // caller's count stays as it was, and only a successful call overwrites it.
    const Fall faelle[] = {
        {"Drei", 2, -24, 2},                // more records than room: nothing copied
        {"Drei", -1, -24, -1},
        {"Keine", 2, QB_DDE_OK, 0},         // count 0: the records stay untouched
        {"Kurz", 4, QB_DDE_ANFRAGE, 4},     // shorter than its own count
        {"Ein Byte", 4, QB_DDE_ANFRAGE, 4},
    };
    for (const auto& f : faelle) {
        std::int16_t anzahl = f.platz;
        EXPECT_EQ(DDEGetKursDaten("DAX", f.item, saetze, &anzahl), f.erwartet) << f.item;
        EXPECT_EQ(anzahl, f.anzahlDanach) << f.item;
        EXPECT_TRUE(unberuehrt()) << f.item;
    }
    // A missing count means no room. An empty series needs none, so it succeeds even with both
    // pointers null.
    EXPECT_EQ(DDEGetKursDaten("DAX", "Drei", saetze, nullptr), -24);
    EXPECT_EQ(DDEGetKursDaten("DAX", "Keine", nullptr, nullptr), QB_DDE_OK);
}

TEST_F(DDEAnfrage, FormatThatCannotBeRegistered) {
    transport.formatScheitert = true;
    kurse.items["Tage"] = kursreihe({{1, 1}});
    std::uint32_t saetze[2];
    std::int16_t anzahl = 1;
    EXPECT_EQ(DDEGetKursDaten("DAX", "Tage", saetze, &anzahl), QB_DDE_FORMAT);
    // Registration comes before the request, so a failure there asks the service nothing.
    EXPECT_EQ(transport.angefragt, 0);
    transport.formatScheitert = false;
    // The failure is not remembered: the next call registers again and succeeds.
    EXPECT_EQ(DDEGetKursDaten("DAX", "Tage", saetze, &anzahl), QB_DDE_OK);
}

}  // namespace
