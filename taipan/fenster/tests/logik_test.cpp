// rec_taipan's main-window logic on a settable clock: the timed restart, the
// record of the last tick time, the nightly re-subscription, the maintenance
// after a reconnection, the title line, and the start-up arithmetic.
#include <gtest/gtest.h>

#include <clocale>
#include <tuple>

#include "platform/registry.h"
#include "taipan/fenster/hauptfensterlogik.h"
#include "platform/dateien.h"
#include "taipan/tests/testhilfe.h"

using namespace vqx;
using namespace vqx::TaiPanRTModul;
using namespace std::chrono_literals;

namespace {

// Runs DIVO_HauptfensterLogik without a window. The services it calls through dienste are replaced
// by lambdas that count or record, and the tests move the clock uhr_ forward by hand between calls
// to the timer methods, so hours pass without waiting. TickzaehlerTimer drives the restart and the
// saved end time, UhrZeitgeber the nightly round, DatenpflegeZeitgeber the maintenance. The
// options and reception state they react to are set directly by the tests.
class LogikTest : public test::ModulTest {
protected:
    LogikTest() {
        logik.dienste.StarteNeustartProgramm = [this](bool) {
            ++neustarts;
            return neustartVorhanden;
        };
        logik.dienste.Entlade = [this] { ++entladen; };
        logik.dienste.IstModalerDialogOffen = [this] { return modal; };
    }
    // Loads the logic at `start` and lets the second timer run each second
    // up to `bis` (both local OLE dates).
    void laufe(double start, double bis) {
        uhr_.setzeLokal(start);
        logik.Startzeitpunkt = oleJetzt();
        // Advances first, then ticks, so the last tick falls on bis: from 00:54:58 to 00:54:59
        // there is one. The tolerance of 1e-9 days, about 0.09 ms, keeps rounding in the summed
        // seconds from adding another.
        while (oleJetzt() < bis - 1e-9) {
            uhr_.vorstellen(1s);
            logik.TickzaehlerTimer();
        }
    }
    DIVO_HauptfensterLogik logik;
    int neustarts = 0;
    int entladen = 0;
    bool neustartVorhanden = true;
    bool modal = false;
};

// The load time decides whether the restart is still due. Loading two seconds ahead counts, one
// second ahead does not. A program loaded just after the time, as the restarted one is, must not
// restart again, or it would loop.
TEST_F(LogikTest, TimedRestartByLoadTime) {
    struct Fall {
        const char* name;
        double start;
        bool erwartet;
    } faelle[] = {
        {"loaded the day before", test::dienstag(9) - 1, true},
        {"loaded at 00:54:58", test::dienstag(0, 54, 58), true},
        {"loaded at 00:54:59", test::dienstag(0, 54, 59), false},
        {"started by the restart at 00:55:05", test::dienstag(0, 55, 5), false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // Set anew for each case because the logic can clear the option itself, as it does when
        // the restart program is missing.
        Optionen.DoAutoNeustart = true;
        Optionen.AutoNeustartUhrzeit = oleZeit(0, 55, 0);
        neustarts = entladen = 0;
        laufe(f.start, test::dienstag(0, 55, 0) - 1.0 / 86400);
        EXPECT_EQ(neustarts, 0);  // never before the time
        uhr_.vorstellen(1s);
        logik.TickzaehlerTimer();
        // Where no restart is expected all ten ticks run, which shows that it does not merely come
        // late.
        for (int i = 0; i < 10 && entladen == 0; ++i) {  // the unload stops the timer
            uhr_.vorstellen(1s);
            logik.TickzaehlerTimer();
        }
        EXPECT_EQ(neustarts, f.erwartet ? 1 : 0);
        EXPECT_EQ(entladen, f.erwartet ? 1 : 0);
    }
}

TEST_F(LogikTest, ModalDialogDelaysTheRestart) {
    Optionen.DoAutoNeustart = true;
    Optionen.AutoNeustartUhrzeit = oleZeit(0, 55, 0);
    modal = true;
    // Covers a minute of ticks after the restart time. The restart stays due and follows on the
    // first tick after the dialog closes.
    laufe(test::dienstag(9) - 1, test::dienstag(0, 56, 0));
    EXPECT_EQ(neustarts, 0);
    modal = false;
    uhr_.vorstellen(1s);
    logik.TickzaehlerTimer();
    EXPECT_EQ(neustarts, 1);
    EXPECT_EQ(entladen, 1);
}

TEST_F(LogikTest, RestartWritesTheCacheAndWaitsForMaintenance) {
    Optionen.DoAutoNeustart = true;
    Optionen.AutoNeustartUhrzeit = oleZeit(0, 55, 0);
    auto titel = std::make_shared<clTitelDef>();
    titel->SymbolNr = 7;
    titel->Name = "Test";
    titel->Katalog = "Aktien";
    Titelsammlung.fuegeAn(titel);
    bool cacheBeimStart = false;
    logik.dienste.StarteNeustartProgramm = [&](bool) {
        ++neustarts;
        // Sampled inside the start call: a check after the unload could not tell whether the cache
        // was written before or after the start.
        cacheBeimStart = titel->cKursspeicher.empty();
        return true;
    };
    int abgebrochen = 0;
    Hauptfenster.DatenpflegeAbbrechen = [&] { ++abgebrochen; };
    int gewartet = 0;
    logik.dienste.WarteBis = [&](std::function<bool()> b, int ms) {
        // Adds up the requested wait and tests the condition once, so a run that goes on looks
        // like a timeout.
        gewartet += ms;
        return b();
    };
    DatenpflegeLaeuft = true;  // a run that does not stop
    laufe(test::dienstag(9) - 1, test::dienstag(0, 55, 0));
    EXPECT_EQ(neustarts, 0);
    EXPECT_GE(abgebrochen, 1);
    EXPECT_GT(gewartet, 0);

    DatenpflegeLaeuft = false;  // it has stopped
    // Cached only now, so the empty cache seen at the start proves that the next tick wrote it
    // out.
    SpeichereTickImCache(titel, kursart::Bezahlt, 10.5f, 3, oleJetzt());
    uhr_.vorstellen(1s);
    logik.TickzaehlerTimer();
    EXPECT_EQ(neustarts, 1);
    EXPECT_TRUE(cacheBeimStart);
    EXPECT_EQ(entladen, 1);
}

TEST_F(LogikTest, MissingRestartProgramIsLoggedOnce) {
    Optionen.DoAutoNeustart = true;
    Optionen.AutoNeustartUhrzeit = oleZeit(0, 55, 0);
    neustartVorhanden = false;
    // Two minutes of ticks past the due time, yet one attempt: the failure clears DoAutoNeustart.
    laufe(test::dienstag(9) - 1, test::dienstag(0, 57, 0));
    EXPECT_EQ(neustarts, 1);
    EXPECT_EQ(entladen, 0);
    EXPECT_FALSE(Optionen.DoAutoNeustart);
    // Getting the fallback back means nothing was stored: the option is off in memory only.
    EXPECT_EQ(registry::lese(AppName, "Optionen", "DoAutoNeustart", "unverändert"), "unverändert");
    const std::string log = *leseDatei(ordner_ / "TaiPanRTLog.txt");
    auto zaehle = [&](const std::string& s) {
        std::size_t n = 0;
        for (auto p = log.find(s); p != std::string::npos; p = log.find(s, p + 1)) ++n;
        return n;
    };
    EXPECT_EQ(zaehle("Kein Neustart von VQX m"), 1u);
    EXPECT_EQ(zaehle("wird deaktiviert."), 1u);
}

TEST_F(LogikTest, LastEndSavedWithAPointOncePerMinute) {
    // German number formatting uses a decimal comma; the saved value must have a point all the
    // same.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    uhr_.setzeLokal(oleDatum(2024, 2, 23) + 0.5);
    logik.TickzaehlerTimer();
    EXPECT_EQ(registry::lese(AppName, "Datenpflege", "DIVOLastEnd", "fehlt"), "fehlt");  // nothing received yet
    LetzterLivestempel = oleDatum(2024, 2, 23) + 0.5;
    uhr_.vorstellen(30s);
    logik.TickzaehlerTimer();
    EXPECT_EQ(registry::lese(AppName, "Datenpflege", "DIVOLastEnd", "fehlt"), "fehlt");  // within the minute
    uhr_.vorstellen(31s);
    logik.TickzaehlerTimer();
    // Written 61 s after the first tick. 45345.5 is noon on 23 February 2024, the stamp of the
    // last live tick, not the clock's 12:01:01.
    EXPECT_EQ(registry::lese(AppName, "Datenpflege", "DIVOLastEnd", ""), "45345.5");
    std::setlocale(LC_ALL, "C");
}

// The realtime object as the re-subscription sees it.
class ZaehlRealtime : public taipan::TPRealtime {
public:
    int beendeAlle = 0;
    std::vector<std::pair<std::int32_t, bool>> abos;
    void Abonniere(std::int32_t nr, bool ba) override { abos.emplace_back(nr, ba); }
    void BeendeAbo(std::int32_t) override {}
    void BeendeAlle() override { ++beendeAlle; }
    void Verbinde(taipan::RealtimeEreignisse*) override {}
};

TEST_F(LogikTest, ResubscriptionAtTwoOncePerNight) {
    auto rt = std::make_shared<ZaehlRealtime>();
    RealtimeDaten = rt;
    std::int32_t status = 0;
    logik.dienste.Verbindungsstatus = [&] { return status; };
    for (auto [nr, aktiv, ba] : {std::tuple{11, true, true}, {12, false, true}, {13, true, false}}) {
        auto t = std::make_shared<clTitelDef>();
        t->SymbolNr = nr;
        t->setzeAktiv(aktiv);
        t->BidAsk = ba;
        Titelsammlung.fuegeAn(t);
    }
    auto laufe5s = [&](double start, double ende) {
        uhr_.setzeLokal(start);
        while (oleJetzt() < ende) {
            logik.UhrZeitgeber();
            uhr_.vorstellen(5s);
        }
    };
    laufe5s(test::dienstag(1, 50), test::dienstag(2, 10));
    EXPECT_EQ(rt->beendeAlle, 1);
    // Title 12 is inactive and so missing. Numbers are passed negated, and the flag is the title's
    // BidAsk.
    const std::vector<std::pair<std::int32_t, bool>> erwartet{{-11, true}, {-13, false}};  // active only, no depth
    EXPECT_EQ(rt->abos, erwartet);
    laufe5s(test::dienstag(2, 10), test::dienstag(2, 10) + 1);  // on to the next night
    EXPECT_EQ(rt->beendeAlle, 2);

    // A started-at-03:00 program waits for the next 02:00; a busy server defers it a tick.
    DIVO_HauptfensterLogik spaet;
    spaet.dienste.Verbindungsstatus = [&] { return status; };
    rt->beendeAlle = 0;
    status = 1;
    uhr_.setzeLokal(test::dienstag(3));
    // The last tick in this loop comes at 02:00:00, when the round is due but the status is 1. The
    // zero below thus covers both the late start and the deferral; the tick at 02:00:05 then does
    // the work.
    while (oleJetzt() < test::dienstag(2, 0, 3) + 1) {
        spaet.UhrZeitgeber();
        uhr_.vorstellen(5s);
    }
    EXPECT_EQ(rt->beendeAlle, 0);
    status = 0;
    spaet.UhrZeitgeber();
    EXPECT_EQ(rt->beendeAlle, 1);
}

TEST_F(LogikTest, ReconnectionMaintenance) {
    int laeufe = 0;
    int entschaerft = 0;
    std::function<void(bool)> fertig;
    logik.dienste.StarteAutoDatenpflege = [&](double, std::function<void(bool)> f) {
        ++laeufe;
        fertig = std::move(f);
        return true;
    };
    logik.dienste.EntschaerfeDatenpflegeZeitgeber = [&] { ++entschaerft; };
    // Lost again within 2 s: nothing starts, the start point is kept.
    DatenpflegeStartpunkt = test::dienstag(9, 50);
    Empfang.LastRealtimeStatus = -1;
    // The first tick only counts, the second acts on the status. With -1 the timer is disarmed and
    // the start point is also put in OffenerDatenpflegeStart.
    logik.DatenpflegeZeitgeber();
    logik.DatenpflegeZeitgeber();
    EXPECT_EQ(laeufe, 0);
    EXPECT_EQ(entschaerft, 1);
    EXPECT_EQ(OffenerDatenpflegeStart, test::dienstag(9, 50));
    EXPECT_EQ(DatenpflegeStartpunkt, test::dienstag(9, 50));
    // Online on the second tick: one run from the start point.
    Empfang.LastRealtimeStatus = 0;
    logik.DatenpflegeZeitgeber();
    EXPECT_EQ(laeufe, 0);
    logik.DatenpflegeZeitgeber();
    EXPECT_EQ(laeufe, 1);
    EXPECT_EQ(DatenpflegeStartpunkt, 0);
    // Busy until the run reports its end.
    EXPECT_TRUE(logik.DatenpflegeZeitgeberAktiv);
    // A new start point during the run: while DatenpflegeZeitgeberAktiv is set, two more ticks
    // must not start another run.
    DatenpflegeStartpunkt = test::dienstag(9, 55);
    logik.DatenpflegeZeitgeber();
    logik.DatenpflegeZeitgeber();
    EXPECT_EQ(laeufe, 1);
    ASSERT_TRUE(fertig);
    // Passing false reports an incomplete run: it is logged, and flag and counter are reset so
    // that later ticks can start again.
    fertig(false);
    EXPECT_FALSE(logik.DatenpflegeZeitgeberAktiv);
    EXPECT_EQ(logik.DatenpflegeZeitgeberZaehler, 0);
    EXPECT_NE(leseDatei(ordner_ / "TaiPanRTLog.txt")->find("Die Datenpflege konnte nicht (vollst"), std::string::npos);
}

TEST_F(LogikTest, TitleLine) {
    for (int i = 1; i <= 12; ++i) {
        auto t = std::make_shared<clTitelDef>();
        t->SymbolNr = i;
        t->setzeAktiv(true);
        t->BidAsk = i <= 5;
        Titelsammlung.fuegeAn(t);
    }
    Empfang.Tickzaehler = 10;
    // With true the titles are not recounted, so the counts still read 0 although 12 exist. The 10
    // ticks become the starting value for the rate.
    logik.TitelInfoAktualisieren(true);  // before any recount: the reference, no rate yet
    EXPECT_EQ(logik.TitelInfoText(), "0 Titel aktiviert, 0 mit Geld/Brief (0,0 Ticks/s)");
    logik.dienste.AnzahlTickIndizes = [] { return 2; };
    Optionen.TickIndexBerechnen = true;
    logik.TitelInfoAktualisieren(false);
    EXPECT_EQ(logik.TitelInfoText(), "12 Titel aktiviert, 5 mit Geld/Brief, 2 Tick-Indizes (0,0 Ticks/s)");
    Empfang.Tickzaehler = 85;
    uhr_.vorstellen(2s);
    // 85 - 10 = 75 ticks in 2 s give 37,5 per second.
    logik.TitelInfoAktualisieren(true);
    EXPECT_EQ(logik.TitelInfoText(), "12 Titel aktiviert, 5 mit Geld/Brief, 2 Tick-Indizes (37,5 Ticks/s)");
    Optionen.TickIndexBerechnen = false;
    Optionen.NurBAVSpeichern = true;
    // No update call is needed: the text follows the options when it is asked for, while counts
    // and rate stay.
    EXPECT_EQ(logik.TitelInfoText(), "12 Titel aktiviert, 5 mit Geld/Brief (Nur BAV-Titel) (37,5 Ticks/s)");
}

TEST(Startrechnung, StartDayAfterARestart) {
    const double sonntag = oleDatum(2026, 3, 8), samstag = oleDatum(2026, 3, 7), dienstag = oleDatum(2026, 3, 10);
    // Counts weekdays back with today as 1. From Sunday the 8th, Friday is 1 and Thursday 2; from
    // Tuesday the 10th, the limit of 20 ends on 11 February. The time of day is dropped, as the
    // 0.4 shows.
    struct Fall {
        double heute;
        std::int32_t tage;
        double erwartet;
    } faelle[] = {
        {sonntag + 0.4, 2, oleDatum(2026, 3, 5)},   // Thursday
        {samstag, 1, oleDatum(2026, 3, 6)},         // Friday
        {dienstag, 0, oleDatum(2026, 3, 11)},       // tomorrow: nothing back-filled
        {dienstag, 1, dienstag},
        {dienstag, -3, oleDatum(2026, 3, 11)},      // below 0 counts as 0
        {dienstag, 2000000000, oleDatum(2026, 2, 11)},  // above 20 counts as 20
    };
    for (const auto& f : faelle) EXPECT_EQ(StarttagNachNeustart(f.heute, f.tage), f.erwartet) << f.tage;
}

TEST(Startrechnung, RestartTime) {
    test::TempOrdner tmp;
    test::Beantworter antworten;
    double zeit = 0;
    ASSERT_TRUE(LeseNeustartUhrzeit("01.02.2024 03:15:00", zeit));
    EXPECT_NEAR(zeit, oleZeit(3, 15, 0), 1e-9);
    EXPECT_FALSE(LeseNeustartUhrzeit("abc", zeit));

    registry::schreibe(AppName, "Optionen", "AutoNeustartUhrzeit", "abc");
    Optionen = {};
    Optionen.DoAutoNeustart = true;
    EXPECT_TRUE(LeseNeustartOptionen());  // the caller's one message
    EXPECT_FALSE(Optionen.DoAutoNeustart);
    Optionen = {};
    // The unreadable time is still stored, but it goes unreported while restarts are off.
    EXPECT_FALSE(LeseNeustartOptionen());  // restarts off: no message
    Optionen = {};
}

}  // namespace
