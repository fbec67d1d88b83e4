/*
 * Tests the list behind the monitor without a window: ticks go in through Protokolleintrag, rows
 * are read back from zeilen(), and an observer records the change notices. The list starts as a
 * log, where each tick appends a finished row. After RefreshListe(true) it keeps one row per
 * title, and new values stay hidden until Aktualisiere. A settable clock makes the time cells
 * predictable. The last tests cover the number texts on their own.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ib/kern/ibtitelliste.h"
#include "ib/fenster/ibmonitor.h"
#include "ib/fenster/tests/fensterhilfe.h"
#include "platform/oledate.h"
#include "platform/uhr.h"

namespace vqx {
namespace {

// Counts the notices the list sends. Ranges include both ends: (0, 999) is 1000 rows, and a change
// from row 4 to row 4 counts as 1.
struct Protokoll : Monitorliste::Beobachter {
    int eingefuegt = 0, zurueckgesetzt = 0, geaenderteZeilen = 0;
    std::vector<std::pair<int, int>> entfernt;
    bool offen = false;  // every "vor" has its "nach"
    void vorEinfuegen(int) override { offen = true; }
    void nachEinfuegen() override { offen = false, ++eingefuegt; }
    void vorEntfernen(int von, int bis) override { offen = true, entfernt.emplace_back(von, bis); }
    void nachEntfernen() override { offen = false; }
    void vorZuruecksetzen() override { offen = true; }
    void nachZuruecksetzen() override { offen = false, ++zurueckgesetzt; }
    void geaendert(int von, int bis) override { geaenderteZeilen += bis - von + 1; }
};

class MonitorlisteTest : public ::testing::Test {
protected:
    // The clock stands at 14:30:05 until a test moves it. The order of creation matters: es_ gets
    // the key "#1" and nq_ "#2".
    MonitorlisteTest() : uhr_(oleDatum(2026, 3, 2) + oleZeit(14, 30, 5)), einsetzen_(uhr_) {
        es_ = test::neuerTitel("ES");
        nq_ = test::neuerTitel("NQ", "GLOBEX", false);  // not active
        liste_.setzeBeobachter(&protokoll_);
    }
    // n counts cells from 1, so zelle(0, 5) reads zellen[4]. That matches the column numbers in
    // the view, where column 0 is the name.
    const std::string& zelle(int zeile, int n) const {
        return liste_.zeilen()[static_cast<std::size_t>(zeile)].zellen[static_cast<std::size_t>(n - 1)].text;
    }

    test::Umgebung umgebung_;
    // Must stay ahead of einsetzen_, which is built from it.
    StellbareUhr uhr_;
    UhrEinsetzen einsetzen_;
    std::shared_ptr<clTitelobjekt> es_, nq_;
    IBMonitorliste liste_;
    Protokoll protokoll_;
};

TEST_F(MonitorlisteTest, LogBehaeltNachDer2001tenZeile1001) {
    // The price equals the row's number, so the cells show later which rows survived.
    for (int i = 1; i <= 2000; ++i) liste_.Protokolleintrag(*es_, 1, static_cast<float>(i), 1, false);
    EXPECT_EQ(liste_.zeilenzahl(), 2000);
    // 2000 rows are still allowed; the cut waits for one more.
    EXPECT_TRUE(protokoll_.entfernt.empty());

    liste_.Protokolleintrag(*es_, 1, 2001, 1, false);
    EXPECT_EQ(liste_.zeilenzahl(), 1001);
    ASSERT_EQ(protokoll_.entfernt.size(), 1u);
    EXPECT_EQ(protokoll_.entfernt[0], std::make_pair(0, 999));  // the oldest 1000 at once
    // 2001 rows less the oldest 1000 leave 1001, beginning with number 1001.
    EXPECT_EQ(zelle(0, 5), "1001");
    EXPECT_EQ(zelle(1000, 5), "2001");  // newest last
    EXPECT_FALSE(protokoll_.offen);
}

TEST_F(MonitorlisteTest, LogZeileNachKursart) {
    struct Fall {
        std::int16_t kursart;
        const char* wkn;
        // Numbered from 1 like zelle, hence the c - 1 in the check below.
        int preiszelle;  // 0: none
    };
    // Negative kinds are depth ticks: -100 - n is ask level n, -200 - n bid level n, so -103 reads
    // "Ask 3". Asks share cell 6 with kind 2, bids cell 4 with kind 3. Kinds 5 and 6 show no
    // price.
    const Fall faelle[] = {
        {1, "ES", 5}, {2, "ES", 6}, {3, "ES", 4}, {5, "ES", 0}, {6, "ES", 0},
        {-103, "ES (Ask 3)", 6}, {-100, "ES (Ask 0)", 6}, {-205, "ES (Bid 5)", 4},
    };
    int zeile = 0;
    for (const Fall& f : faelle) {
        liste_.Protokolleintrag(*es_, f.kursart, 4711.25f, 12345, false);
        const Monitorzeile& z = liste_.zeilen()[static_cast<std::size_t>(zeile)];
        EXPECT_EQ(z.text, "ES@GLOBEX_FUT_202603_USD") << f.kursart;
        ASSERT_EQ(z.zellen.size(), 7u);
        EXPECT_EQ(z.zellen[0].text, f.wkn) << f.kursart;
        EXPECT_EQ(z.zellen[1].text, "GLOBEX");
        EXPECT_EQ(z.zellen[2].text, "14:30:05");
        // All three price cells are checked, so a price that also landed in a second one would
        // fail.
        for (int c = 4; c <= 6; ++c)
            EXPECT_EQ(z.zellen[static_cast<std::size_t>(c - 1)].text, c == f.preiszelle ? "4711,25" : "")
                << f.kursart << " cell " << c;
        EXPECT_EQ(z.zellen[6].text, "12.345") << f.kursart;  // volume for every kind
        ++zeile;
    }
}

TEST_F(MonitorlisteTest, LogZeigtVerworfenUndZeitkorrektur) {
    // The correction is a fraction of a day and is added to the clock: 14:30:05 becomes 15:30:05.
    es_->ZeitKorrektur = 1.0 / 24;  // one hour
    // A discarded tick is still logged with its values; the flag changes just the row's text.
    liste_.Protokolleintrag(*es_, 1, 10, 999, true);
    EXPECT_EQ(liste_.zeilen()[0].text, "Verworfen: ES@GLOBEX_FUT_202603_USD");
    EXPECT_EQ(zelle(0, 3), "15:30:05");
    EXPECT_EQ(zelle(0, 7), "999");
}

TEST_F(MonitorlisteTest, KurslisteBautZeilenFuerAktiveTitel) {
    liste_.RefreshListe(true);
    // The whole list is rebuilt under a single reset notice.
    EXPECT_EQ(protokoll_.zurueckgesetzt, 1);
    ASSERT_EQ(liste_.zeilenzahl(), 1);  // NQ is not active
    const Monitorzeile& z = liste_.zeilen()[0];
    EXPECT_EQ(z.schluessel, "#1");
    EXPECT_EQ(z.text, "ES@GLOBEX_FUT_202603_USD");
    EXPECT_EQ(z.zellen.size(), 9u);
    EXPECT_EQ(z.zellen[0].text, "ES");

    // A title without a row gets one at its first tick; depth ticks none.
    liste_.Protokolleintrag(*nq_, -103, 1, 1, false);
    EXPECT_EQ(liste_.zeilenzahl(), 1);
    // An ordinary kind adds the row even though the title is not active and the tick is flagged as
    // discarded.
    liste_.Protokolleintrag(*nq_, 3, 17000.5f, 3, true);
    ASSERT_EQ(liste_.zeilenzahl(), 2);
    EXPECT_EQ(liste_.finde("#2"), 1);
    EXPECT_EQ(liste_.zeilen()[1].text, "NQ@GLOBEX_FUT_202603_USD");  // no "Verworfen" here
    EXPECT_EQ(liste_.zeilen()[1].zellen.size(), 9u);
}

TEST_F(MonitorlisteTest, KurslisteZeigtErstBeimAuffrischen) {
    liste_.RefreshListe(true);
    liste_.Protokolleintrag(*es_, 1, 100, 5, false);
    liste_.Protokolleintrag(*es_, 2, 101, 6, false);
    liste_.Protokolleintrag(*es_, 3, 99, 7, false);
    EXPECT_EQ(zelle(0, 6), "");  // nothing visible yet
    // The tag "!" marks a row with values waiting for the next Aktualisiere, which clears it.
    EXPECT_EQ(liste_.zeilen()[0].tag, "!");

    // Returns the number of rows changed, not ticks: three ticks for one title make 1.
    EXPECT_EQ(liste_.Aktualisiere(), 1);
    EXPECT_EQ(protokoll_.geaenderteZeilen, 1);
    EXPECT_EQ(zelle(0, 3), "14:30:05");
    // Each kind fills a price cell and the volume cell after it: kind 3 cells 4 and 5, kind 1
    // cells 6 and 7, kind 2 cells 8 and 9.
    EXPECT_EQ(zelle(0, 4), "99");
    EXPECT_EQ(zelle(0, 5), "7");
    EXPECT_EQ(zelle(0, 6), "100");
    EXPECT_EQ(zelle(0, 7), "5");
    EXPECT_EQ(zelle(0, 8), "101");
    EXPECT_EQ(zelle(0, 9), "6");
    EXPECT_EQ(liste_.zeilen()[0].tag, "");

    EXPECT_EQ(liste_.Aktualisiere(), 0);  // nothing new: no repainting
    EXPECT_EQ(protokoll_.geaenderteZeilen, 1);

    // Kinds 5 and 6 touch only the time.
    uhr_.vorstellen(std::chrono::seconds(2));
    liste_.Protokolleintrag(*es_, 5, 77, 8, false);
    liste_.Aktualisiere();
    EXPECT_EQ(zelle(0, 3), "14:30:07");
    // Neither the 77 nor the 8 of the kind 5 tick turns up; the values of kind 1 stay.
    EXPECT_EQ(zelle(0, 6), "100");
    EXPECT_EQ(zelle(0, 7), "5");
}

TEST_F(MonitorlisteTest, KurslisteHaeltDieMeistenNachkommastellen) {
    liste_.RefreshListe(true);
    // The order of the prices is the test: 101.5 shows one decimal at first, but two once 101.25
    // has been seen, and even 101.0 then reads "101,00".
    const std::pair<float, const char*> folge[] = {
        {101.5f, "101,5"}, {101.25f, "101,25"}, {101.5f, "101,50"}, {101.0f, "101,00"}};
    for (const auto& [kurs, text] : folge) {
        liste_.Protokolleintrag(*es_, 1, kurs, 1, false);
        // Refreshed after each tick, so that every step of the sequence is seen.
        liste_.Aktualisiere();
        EXPECT_EQ(zelle(0, 6), text);
    }
}

TEST_F(MonitorlisteTest, Nachkommastellen) {
    EXPECT_EQ(liste_.ErmittleNachkommastellen(101.25f), 2);
    EXPECT_EQ(liste_.ErmittleNachkommastellen(101.0f), 0);
    // Zeros after the separator count as places too.
    EXPECT_EQ(liste_.ErmittleNachkommastellen(0.0001f), 4);
    liste_.Dezimaltrenner.clear();
    EXPECT_EQ(liste_.ErmittleNachkommastellen(101.25f), 2);
    // With the separator cleared, even a whole price gives 2 instead of 0.
    EXPECT_EQ(liste_.ErmittleNachkommastellen(101.0f), 2);
}

TEST(Monitortexte, ZahlenWieDieListeSieZeigt) {
    EXPECT_EQ(einzelText(101.5f), "101,5");
    EXPECT_EQ(einzelText(0.1f), "0,1");  // seven digits, not the double's
    EXPECT_EQ(einzelText(-2.5f), "-2,5");
    EXPECT_EQ(einzelText(0), "0");
    // Eight digits before the separator are more than a single's seven, so the text switches to
    // exponent form.
    EXPECT_EQ(einzelText(1.234568e7f), "1,234568E+07");
    EXPECT_EQ(volumenText(999), "999");
    EXPECT_EQ(volumenText(12345), "12.345");
    EXPECT_EQ(volumenText(1000), "1.000");
    EXPECT_EQ(volumenText(1234567), "1.234.567");
    EXPECT_EQ(volumenText(-12345), "-12345");  // negative: plain form
    // A fractional volume keeps its decimals and gets no grouping.
    EXPECT_EQ(volumenText(0.5f), "0,5");
    EXPECT_EQ(kursMitStellen(101.0f, 2), "101,00");
}

}  // namespace
}  // namespace vqx
