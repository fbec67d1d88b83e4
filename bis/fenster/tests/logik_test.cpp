// rec_bis's main window without widgets: the title line's counts and tick
// rate, BISLastEnd once a minute and at unload.
#include <gtest/gtest.h>

#include "bis/datenpflege/starter.h"
#include "bis/fenster/hauptfensterlogik.h"
#include "bis/tests/bistest.h"
#include "platform/registry.h"

namespace vqx::bis {
namespace {

using namespace BIS_VQXModul;
using test::tagUm;

class LogikTest : public test::BisUmgebung {
  protected:
    std::string lastEnd() { return registry::lese(AppName, "Datenpflege", "BISLastEnd", "-"); }
    BISVQX_HauptfensterLogik logik_;
};

TEST_F(LogikTest, TitelzeileZaehltAktiveUndGeldBrief) {
    registriere(titel(1, 3, 0, 0, true));
    registriere(titel(2, 3, 0, 0, false));
    auto aus = registriere(titel(3, 3, 0, 0, true));
    aus->Aktiv(false);
    EXPECT_EQ(logik_.TitelInfoAktualisieren(false),
              "2 Titel aktiviert, 1 mit Geld/Brief (0,0 Ticks/s)");
    // Only the rate: the counts stay as they were.
    registriere(titel(4, 3, 0, 0, true));
    EXPECT_EQ(logik_.TitelInfoAktualisieren(true),
              "2 Titel aktiviert, 1 mit Geld/Brief (0,0 Ticks/s)");
    EXPECT_EQ(logik_.TitelInfoAktualisieren(false),
              "3 Titel aktiviert, 2 mit Geld/Brief (0,0 Ticks/s)");
}

TEST_F(LogikTest, TickrateErstAbDerZweitenMessung) {
    // No ticks: 0,0, and no reference is taken.
    logik_.TitelInfoAktualisieren(true);
    uhr_.vorstellen(std::chrono::seconds(1));
    EXPECT_EQ(logik_.TitelInfoAktualisieren(true),
              "0 Titel aktiviert, 0 mit Geld/Brief (0,0 Ticks/s)");
    // The first refresh with ticks only takes the reference.
    logik_.Kursanzahl = 10;
    logik_.TitelInfoAktualisieren(true);
    EXPECT_FLOAT_EQ(logik_.Tickrate, 0.0f);
    logik_.Kursanzahl = 19;
    uhr_.vorstellen(std::chrono::seconds(2));
    EXPECT_EQ(logik_.TitelInfoAktualisieren(true),
              "0 Titel aktiviert, 0 mit Geld/Brief (4,5 Ticks/s)");
    // No time elapsed: nothing changes, not even with new ticks.
    logik_.Kursanzahl = 100;
    logik_.TitelInfoAktualisieren(true);
    EXPECT_FLOAT_EQ(logik_.Tickrate, 4.5f);
    EXPECT_DOUBLE_EQ(logik_.ReferenzKursanzahl, 19);
    // No new ticks in a second: the rate falls to 0.
    logik_.Kursanzahl = 19;
    uhr_.vorstellen(std::chrono::seconds(1));
    EXPECT_EQ(logik_.TitelInfoAktualisieren(true),
              "0 Titel aktiviert, 0 mit Geld/Brief (0,0 Ticks/s)");
}

TEST_F(LogikTest, LastEndEinmalProMinuteMitPunkt) {
    // No tick yet: nothing stored.
    logik_.Zeitgeber();
    EXPECT_EQ(lastEnd(), "-");
    LetzteTickzeit = tagUm(9, 59, 0);
    uhr_.vorstellen(std::chrono::seconds(30));
    logik_.Zeitgeber();  // the first run above was the minute's save
    EXPECT_EQ(lastEnd(), "-");
    uhr_.vorstellen(std::chrono::seconds(31));
    logik_.Zeitgeber();
    EXPECT_EQ(lastEnd(), Aufzeichnungsende::alsText(tagUm(9, 59, 0)));
    EXPECT_EQ(lastEnd().find(','), std::string::npos);
    EXPECT_NE(lastEnd().find('.'), std::string::npos);
}

TEST_F(LogikTest, LastEndBeimEntladen) {
    const double donnerstag = tagUm(10, 0, 0);
    // The third trading day back from it: the automatic back-fill reaches
    // no further.
    const double dienstag = oleDatum(2024, 3, 12);
    struct Fall {
        double jetzt;
        double letzte;
        std::string erwartet;
        double luecke = 0;  // a gap that waits for its back-fill
    } faelle[] = {
        {donnerstag, 0, "-"},                                  // no tick: unchanged
        {donnerstag, donnerstag - 1, Aufzeichnungsende::alsText(donnerstag - 1)},  // recent: as it is
        {donnerstag, donnerstag - 5, Aufzeichnungsende::alsText(dienstag)},   // five days old: bound
        {donnerstag, donnerstag, Aufzeichnungsende::alsText(donnerstag - 1), donnerstag - 1},  // the gap's start
        {donnerstag, donnerstag, Aufzeichnungsende::alsText(dienstag), donnerstag - 5},        // bound as well
        // A gap from Thursday 12:00 at the unload on Tuesday 02:34: the
        // back-fill reaches back to Friday 00:00 (Tuesday, Monday, Friday),
        // so nothing from there on may be passed over.
        {oleDatum(2024, 3, 19) + oleZeit(2, 34, 0), oleDatum(2024, 3, 19) + oleZeit(2, 34, 0),
         Aufzeichnungsende::alsText(oleDatum(2024, 3, 15)), tagUm(12, 0, 0)},
    };
    for (const Fall& f : faelle) {
        uhr_.setzeLokal(f.jetzt);
        LastEnd = {};
        LastEnd.oeffneLuecke(f.luecke);
        registry::schreibe(AppName, "Datenpflege", "BISLastEnd", "-");
        SpeichereLastEndBeimEntladen(f.letzte);
        EXPECT_EQ(lastEnd(), f.erwartet) << f.jetzt << " " << f.letzte << " " << f.luecke;
    }
}

// The stored end is where the next start asks from: read back, it is the
// same moment, not one a few microseconds before or after the whole second.
TEST_F(LogikTest, LastEndKommtAlsDerselbeWertZurueck) {
    for (int sekunde = 0; sekunde < 120; ++sekunde) {
        const double ende = tagUm(9, 30, 0) + oleZeit(0, 0, sekunde);
        registry::schreibe(AppName, "Datenpflege", "BISLastEnd", Aufzeichnungsende::alsText(ende));
        ASSERT_EQ(Hauptmodul::LeseLastEnd(), ende) << sekunde;
    }
}

}  // namespace
}  // namespace vqx::bis
