#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>

#include "core/tickfile/dateiio.h"
#include "platform/dateien.h"
#include "testhilfe.h"

using namespace vqx;
using namespace vqx::TaiPanRTModul;

namespace {

using test::satz;

class TickcacheTest : public test::ModulTest {
protected:
    std::shared_ptr<clTitelDef> titel(std::int32_t nr, const std::string& wkn) {
        auto t = std::make_shared<clTitelDef>();
        t->SymbolNr = nr;
        t->WKN = wkn;
        t->Name = wkn;
        t->Katalog = "K";
        return t;
    }
    std::string pfad(clTitelDef& t, std::int32_t k) { return ErmittleTitelordner(t) + ErmittleDateiname(t, k); }
    std::string log() { return leseDatei(ordner_ / "TaiPanRTLog.txt").value_or(""); }
    const double t0_ = test::dienstag(10);
};

TEST_F(TickcacheTest, ANewTitlesFirstTickMakesFolderHeaderAndRecord) {
    auto t = titel(1, "A");
    t->Katalog = "Neu";
    SpeichereTickImCache(t, kursart::Bezahlt, 10, 1, t0_);
    EXPECT_FALSE(ordnerExistiert(Datenordner + "Neu"));  // caching never touches the disk
    DatenCacheTimer();
    EXPECT_EQ(dateiGroesse(pfad(*t, kursart::Bezahlt)).value_or(0), 872u);
    EXPECT_TRUE(WartendeTitel.empty());
    EXPECT_TRUE(t->cKursspeicher.empty());
}

TEST_F(TickcacheTest, TicksInArrivalOrderKindsInTheOrderFirstCached) {
    auto t = titel(1, "A");
    SpeichereTickImCache(t, kursart::Brief, 11, 1, t0_);
    SpeichereTickImCache(t, kursart::Bezahlt, 10, 2, t0_ + 1);
    SpeichereTickImCache(t, kursart::Brief, 12, 3, t0_ + 2);
    ASSERT_EQ(t->cKursspeicher.size(), 2u);
    EXPECT_EQ(t->cKursspeicher[0].first, kursart::Brief);
    EXPECT_EQ(WartendeTitel.size(), 1u);
    DatenCacheTimer();
    EXPECT_EQ(leseDatei(pfad(*t, kursart::Brief))->substr(856), satz(t0_, 11, 1) + satz(t0_ + 2, 12, 3));
    EXPECT_EQ(leseDatei(pfad(*t, kursart::Bezahlt))->substr(856), satz(t0_ + 1, 10, 2));
}

// A tick-index title numbered like a real title is its own pending title.
TEST_F(TickcacheTest, PendingTitlesAreKeptByObject) {
    auto echt = titel(3, "ECHT");
    auto index = titel(3, "INDEX");
    SpeichereTickImCache(echt, kursart::Bezahlt, 1, 1, t0_);
    SpeichereTickImCache(index, kursart::Bezahlt, 2, 2, t0_);
    EXPECT_EQ(WartendeTitel.size(), 2u);
    DatenCacheTimer();
    EXPECT_EQ(leseDatei(pfad(*echt, kursart::Bezahlt))->substr(856), satz(t0_, 1, 1));
    EXPECT_EQ(leseDatei(pfad(*index, kursart::Bezahlt))->substr(856), satz(t0_, 2, 2));
}

TEST_F(TickcacheTest, AFolderRemovedWhileRecordingIsMadeAgain) {
    auto t = titel(1, "A");
    SpeichereTickImCache(t, kursart::Bezahlt, 1, 1, t0_);
    DatenCacheTimer();
    std::filesystem::remove_all(ErmittleTitelordner(*t));
    SpeichereTickImCache(t, kursart::Bezahlt, 2, 2, t0_ + 1);
    DatenCacheTimer();
    EXPECT_EQ(leseDatei(pfad(*t, kursart::Bezahlt))->substr(856), satz(t0_ + 1, 2, 2));
    EXPECT_EQ(log(), "");
}

// A write tried again in the folder made anew keeps what its first try
// counted: the writer tells of a file's unwritable ticks once, in the try
// whose file could not be opened, and never again.
TEST_F(TickcacheTest, AWriteTriedAgainInAFolderMadeAnewKeepsTheFirstTrysCount) {
    auto t = titel(1, "A");
    SpeichereTickImCache(t, kursart::Bezahlt, 1, 1, t0_);
    DatenCacheTimer();
    std::filesystem::remove_all(ErmittleTitelordner(*t));
    SpeichereTickImCache(t, kursart::Bezahlt, std::numeric_limits<float>::quiet_NaN(), 2, t0_ + 1);
    SpeichereTickImCache(t, kursart::Bezahlt, 3, 3, t0_ + 2);
    DatenCacheTimer();
    EXPECT_EQ(leseDatei(pfad(*t, kursart::Bezahlt))->substr(856), satz(t0_ + 2, 3, 3));
    const std::string l = log();
    const std::string zeile = pfad(*t, kursart::Bezahlt) + " mit ung";
    const auto erste = l.find(zeile);
    EXPECT_NE(erste, std::string::npos) << l;
    EXPECT_EQ(l.find(zeile, erste + 1), std::string::npos) << l;
    EXPECT_EQ(l.find("beim Speichern"), std::string::npos) << l;  // the first try's failure is no failure
}

TEST_F(TickcacheTest, WeekendTicksOfANoWeekendsTitleAreDropped) {
    auto t = titel(1, "A");
    t->NoWeekEnds = true;
    const double samstag = oleDatum(2026, 3, 14) + 0.5, sonntag = samstag + 1, freitag = samstag - 1;
    SpeichereTickImCache(t, kursart::Bezahlt, 1, 1, samstag);
    SpeichereTickImCache(t, kursart::Bezahlt, 1, 1, sonntag);
    EXPECT_TRUE(WartendeTitel.empty());
    SpeichereTickImCache(t, kursart::Bezahlt, 2, 1, freitag);
    DatenCacheTimer();
    EXPECT_EQ(leseDatei(pfad(*t, kursart::Bezahlt))->substr(856), satz(freitag, 2, 1));
}

TEST_F(TickcacheTest, MisshapenFilesNeverGrowAndZeroTailsAreCutOnce) {
    auto t = titel(1, "A");
    const std::string kaputt(900, 'x');
    ASSERT_TRUE(schreibeAtomar(pfad(*t, kursart::Bezahlt), kaputt));
    const std::string kurz(100, 'y');
    ASSERT_TRUE(schreibeAtomar(pfad(*t, kursart::Brief), kurz));
    for (int lauf = 0; lauf < 2; ++lauf) {
        SpeichereTickImCache(t, kursart::Bezahlt, 1, 1, t0_);
        SpeichereTickImCache(t, kursart::Brief, 1, 1, t0_);
        DatenCacheTimer();
        EXPECT_EQ(leseDatei(pfad(*t, kursart::Bezahlt)).value(), kaputt);
        EXPECT_EQ(leseDatei(pfad(*t, kursart::Brief)).value(), kurz);
    }
    // Each foreign file is reported once per run, not once per timer.
    const std::string meldungen = log();
    for (const auto k : {kursart::Bezahlt, kursart::Brief}) {
        const std::string zeile = "Keine Ticks in " + pfad(*t, k) + ":";
        const auto erste = meldungen.find(zeile);
        EXPECT_NE(erste, std::string::npos) << zeile;
        EXPECT_EQ(meldungen.find(zeile, erste + 1), std::string::npos) << zeile;
    }

    // Records with a zero stamp at the end (an interrupted write) go before the first append.
    Tickdateikopf kopf;
    BaueTickdateikopf(kopf, *t, kursart::Geld);
    const auto roh = kopf.alsBytes();
    const std::string anfang = std::string(roh.begin(), roh.end()) + satz(t0_ - 1, 5, 5);
    ASSERT_TRUE(schreibeAtomar(pfad(*t, kursart::Geld), anfang + satz(0, 0, 0) + satz(0, 0, 0)));
    SpeichereTickImCache(t, kursart::Geld, 6, 6, t0_);
    DatenCacheTimer();
    EXPECT_EQ(leseDatei(pfad(*t, kursart::Geld)).value(), anfang + satz(t0_, 6, 6));
}

// A write that fails part way leaves the file at its old length, says so
// once, and the next run appends cleanly.
TEST_F(TickcacheTest, AFailedWriteKeepsTheOldLengthAndIsReportedOnce) {
    auto t = titel(1, "A");
    SpeichereTickImCache(t, kursart::Bezahlt, 1, 1, t0_);
    DatenCacheTimer();
    const std::string vorher = leseDatei(pfad(*t, kursart::Bezahlt)).value();
    for (int lauf = 0; lauf < 3; ++lauf) {
        SpeichereTickImCache(t, kursart::Bezahlt, 2, 2, t0_ + 1);
        SpeichereTickImCache(t, kursart::Bezahlt, 3, 3, t0_ + 2);
        io::setzeSchreibbudget(20);  // the second record is cut short
        DatenCacheTimer();
        io::setzeSchreibbudget(-1);
        EXPECT_EQ(leseDatei(pfad(*t, kursart::Bezahlt)).value(), vorher);
    }
    const std::string l = log();
    const std::string meldung = "beim Speichern von " + pfad(*t, kursart::Bezahlt);
    ASSERT_NE(l.find(meldung), std::string::npos);
    EXPECT_EQ(l.find(meldung), l.rfind(meldung));
    SpeichereTickImCache(t, kursart::Bezahlt, 4, 4, t0_ + 3);
    DatenCacheTimer();
    EXPECT_EQ(leseDatei(pfad(*t, kursart::Bezahlt)).value(), vorher + satz(t0_ + 3, 4, 4));
    // After a success a new failure is reported again.
    SpeichereTickImCache(t, kursart::Bezahlt, 5, 5, t0_ + 4);
    uhr_.vorstellen(std::chrono::seconds(1));  // the log drops a repeated line within its second
    io::setzeSchreibbudget(0);
    DatenCacheTimer();
    io::setzeSchreibbudget(-1);
    const std::string l2 = log();
    EXPECT_NE(l2.find(meldung), l2.rfind(meldung));
}

TEST_F(TickcacheTest, TheFlushLosesNothingHeldTitlesIncluded) {
    auto a = titel(1, "A"), b = titel(2, "B");
    SpeichereTickImCache(a, kursart::Bezahlt, 1, 1, t0_);
    SpeichereTickImCache(b, kursart::Bezahlt, 2, 2, t0_);
    HalteTickCache(*b, true);
    DatenCacheTimer();
    EXPECT_EQ(WartendeTitel.size(), 1u);  // held, still pending
    EXPECT_FALSE(dateiExistiert(pfad(*b, kursart::Bezahlt)));
    SpeichereTickImCache(a, kursart::Bezahlt, 3, 3, t0_ + 1);
    BeendeAufzeichnung();
    EXPECT_EQ(leseDatei(pfad(*a, kursart::Bezahlt))->substr(856), satz(t0_, 1, 1) + satz(t0_ + 1, 3, 3));
    EXPECT_EQ(leseDatei(pfad(*b, kursart::Bezahlt))->substr(856), satz(t0_, 2, 2));
    EXPECT_TRUE(WartendeTitel.empty());

    // One title and kind now; dropping a title's cache.
    SpeichereTickImCache(a, kursart::Brief, 4, 4, t0_);
    SpeichereTickImCache(a, kursart::Geld, 5, 5, t0_);
    SchreibeTickCacheJetzt(*a, kursart::Brief);
    EXPECT_EQ(dateiGroesse(pfad(*a, kursart::Brief)).value_or(0), 872u);
    VerwerfeTickCache(*a);
    DatenCacheTimer();
    EXPECT_FALSE(dateiExistiert(pfad(*a, kursart::Geld)));
}

TEST_F(TickcacheTest, IntervalFollowsTheTickRate) {
    struct Fall {
        float kps;
        std::int32_t ms;
    } faelle[] = {{0, 100},     {499.9f, 100}, {500, 250},   {999, 250},    {1000, 400},  {1500, 700},
                  {2000, 1000}, {2999, 1000},  {3000, 2000}, {4499, 2000},  {4500, 2500}, {100000, 2500}};
    for (const auto& f : faelle) EXPECT_EQ(DatenCacheIntervallFuer(f.kps), f.ms) << f.kps;

    std::vector<int> gesetzt;
    Hauptfenster.DatenCacheIntervall = [&](int ms) { gesetzt.push_back(ms); };
    KurseProSekundeSmooth = 4500;
    DatenCacheTimer();  // nothing pending: not even the interval changes
    EXPECT_EQ(DatenCacheTimerIntervall, 100);
    auto t = titel(1, "A");
    SpeichereTickImCache(t, kursart::Bezahlt, 1, 1, t0_);
    DatenCacheTimer();
    EXPECT_EQ(DatenCacheTimerIntervall, 2500);
    SpeichereTickImCache(t, kursart::Bezahlt, 1, 1, t0_);
    DatenCacheTimer();  // unchanged: not set again
    EXPECT_EQ(gesetzt, std::vector<int>{2500});
}

}  // namespace
