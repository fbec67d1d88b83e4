/*
 * Runs the main window's timer passes by hand and checks what each one does at a given clock time:
 * minute work, restarts, reconnecting and back-fill. A test sets the clock, calls
 * Zeitgeber_Timer() or StartDatenpflegeZeitgeber_Timer() and reads the result from program-wide
 * flags, the status rows and the view's counters. setze() jumps to a time, while laufeBis() lets
 * the time in between count as running time, a difference that matters for rules measured from the
 * program start.
 */
#include "core/einstellungen/einstellungen.h"
#include "feedhilfe.h"
#include "platform/deutsch.h"

using namespace vqx;
using namespace vqx::IBModul;

namespace {

class Hauptschleife : public test::FeedTest {
protected:
    void setze(int tagImMonat, int h, int m, int s, int ms = 0) {
        // Dates count in days, so milliseconds are divided by the 86,400,000 in a day.
        uhr.setzeLokal(oleDatum(2026, 12, tagImMonat) + oleZeit(h, m, s) + ms / 86400000.0);
    }
    // Time passes up to then (a set clock is no time the program ran).
    void laufeBis(int tagImMonat, int h, int m, int s) {
        uhr.laufeBisLokal(oleDatum(2026, 12, tagImMonat) + oleZeit(h, m, s));
    }
    // A fresh program start at the clock's time.
    void starte() {
        logik.Lade();
        Minutenmarke = 0;
    }
};

}  // namespace

TEST_F(Hauptschleife, OnceAMinuteWork) {
    setze(15, 12, 0, 0);
    starte();
    // In days since 30 December 1899 this is 45294, and 13:30 is 13.5 / 24 = 0.5625, the text
    // expected further down.
    LetzteTickzeit = oleDatum(2024, 1, 3) + oleZeit(13, 30, 0);
    logik.Zeitgeber_Timer();  // first pass: the minute work runs, but within 10 s of the start
    EXPECT_EQ(Minutenmarke, 12 * 3600);
    EXPECT_EQ(LeseEinstellung(AppName, "Datenpflege", "IBLastEnd", "-"), "-");
    // 61 s later both conditions hold: more than 10 s since the start, and a new minute after the
    // mark of 43200.
    laufeBis(15, 12, 1, 1);
    logik.Zeitgeber_Timer();
    EXPECT_EQ(LeseEinstellung(AppName, "Datenpflege", "IBLastEnd", "-"), "45294.5625");

    // At midnight the mark is reset, the work resumes at 00:01:00.
    setze(16, 0, 0, 1);
    logik.Zeitgeber_Timer();
    EXPECT_EQ(Minutenmarke, 0);
    // 30 s after midnight is less than a minute past the mark of 0, so it stays; at 00:01:01 it
    // becomes 61.
    setze(16, 0, 0, 30);
    logik.Zeitgeber_Timer();
    EXPECT_EQ(Minutenmarke, 0);
    setze(16, 0, 1, 1);
    logik.Zeitgeber_Timer();
    EXPECT_EQ(Minutenmarke, 61);
}

// Each case starts the program at one time and looks at a single pass at another. A start half a
// second before 06:30:00 uses up that day's restart, a start two seconds before does not.
TEST_F(Hauptschleife, RestartAtAClockTime) {
    Optionen.NeuStartbeiUhrzeit = true;
    Optionen.NeustartUhrzeit = oleZeit(6, 30, 0);
    struct Fall {
        int tag, h, m, s, ms;  // program start
        int pruefH, pruefM, pruefS;
        bool neustart;
    } faelle[] = {
        {15, 6, 29, 59, 500, 6, 30, 0, false},  // the start counts as the day's restart
        {15, 6, 29, 58, 0, 6, 30, 0, true},
        {15, 6, 29, 58, 0, 6, 29, 59, false},
        {14, 23, 0, 0, 0, 6, 30, 0, true},      // running since yesterday
    };
    for (const auto& f : faelle) {
        // The request flag is program-wide and would carry a hit over into the next case.
        NeustartAngefordert = false;
        Optionen.NeuStartbeiUhrzeit = true;  // a failed restart switches it off
        setze(f.tag, f.h, f.m, f.s, f.ms);
        starte();
        setze(15, f.pruefH, f.pruefM, f.pruefS);
        logik.Zeitgeber_Timer();
        EXPECT_EQ(NeustartAngefordert, f.neustart) << f.tag << " " << f.h << ":" << f.m << ":" << f.s;
    }

    Optionen.NeustartUhrzeit = 0;  // 00:00:00: after midnight, never on the day of the start
    Optionen.NeuStartbeiUhrzeit = true;
    NeustartAngefordert = false;
    setze(15, 0, 0, 5);
    starte();
    // The restart time has long passed on this day, but it belongs to the day of the start. The
    // first pass after the next midnight fires.
    setze(15, 23, 59, 59);
    logik.Zeitgeber_Timer();
    EXPECT_FALSE(NeustartAngefordert);
    setze(16, 0, 0, 0);
    logik.Zeitgeber_Timer();
    EXPECT_TRUE(NeustartAngefordert);
}

TEST_F(Hauptschleife, RestartWhenPricesStayAway) {
    Optionen.NeuStartBeiFehlendenKursen = true;
    Optionen.NeuStartBeiFehlendenKursenSekunden = 90;
    verbinde();
    titel("AAPL");
    logik.TitelInfoAktualisieren(false);
    setze(15, 11, 50, 0);  // Tuesday
    starte();
    verbinde();
    setze(15, 11, 58, 29);
    // Counted from 11:58:29, the pass at 11:59:59 sees exactly 90 s and the one at 12:00:00 sees
    // 91, the first value over the limit.
    logik.LetzterKursEingang = oleJetzt();
    setze(15, 11, 59, 59);
    logik.Zeitgeber_Timer();
    EXPECT_FALSE(NeustartAngefordert);  // 90 s, not more
    setze(15, 12, 0, 0);
    logik.Zeitgeber_Timer();
    EXPECT_TRUE(NeustartAngefordert);

    // The same on a Saturday: the wait starts again.
    NeustartAngefordert = false;
    setze(19, 11, 50, 0);
    starte();
    verbinde();
    setze(19, 12, 0, 0);
    // 91 s was enough on Tuesday, so only the weekday can hold the restart back here.
    logik.LetzterKursEingang = oleJetzt() - 91.0 / 86400;
    logik.Zeitgeber_Timer();
    EXPECT_FALSE(NeustartAngefordert);
    EXPECT_EQ(logik.LetzterKursEingang, oleJetzt());
}

TEST_F(Hauptschleife, DialogHoldsRestartsBackButNotTheMailbox) {
    Optionen.NeuStartbeiUhrzeit = true;
    Optionen.NeustartUhrzeit = oleZeit(6, 30, 0);
    setze(14, 12, 0, 0);
    starte();
    setze(15, 6, 30, 0);
    // The restart is due at this very second; the open dialog alone stops it.
    DialogOffen = true;
    logik.Zeitgeber_Timer();
    EXPECT_FALSE(NeustartAngefordert);
    ASSERT_TRUE(SchreibeRegistry(AppName, "Kommando", "DoQuit", "1"));
    logik.Zeitgeber_Timer();
    EXPECT_TRUE(BeendenAngefordert);
    EXPECT_EQ(ansicht.entladen, 1);
    EXPECT_TRUE(status.enthaelt("VQX wird durch Kommand /Quit beendet (" + datumZeitText(oleJetzt()) + ")"));
    DialogOffen = false;
}

TEST_F(Hauptschleife, MissingRestartProgramIsReportedOnce) {
    Optionen.NeuStartbeiUhrzeit = true;
    ASSERT_TRUE(SchreibeRegistry(AppName, "Kommando", "Restart", "1"));
    for (int i = 0; i < 3; ++i) {
        vor(1000);
        logik.Zeitgeber_Timer();
    }
    EXPECT_EQ(ansicht.entladen, 0);
    EXPECT_EQ(status.anzahl("Kein Neustart von VQX möglich (Datei 'VQXIBAutoNeustart.exe' fehlt). "), 1);
    EXPECT_EQ(status.anzahl("Die Option 'Automatischer Neustart' bei Uhrzeit wird deaktiviert."), 1);
    EXPECT_FALSE(Optionen.NeuStartbeiUhrzeit);
    EXPECT_EQ(status.anzahl("VQX wird durch Kommand /Restart neu gestartet (" +
                            datumZeitText(oleJetzt() - 2.0 / 86400) + ")"),
              1);
}

TEST_F(Hauptschleife, RestoredConnectionWhileABackfillRuns) {
    verbinde();
    titel("AAPL");
    // The last tick is ten minutes old; this is the start of the gap that has to be filled.
    double alt = oleJetzt() - 600.0 / 86400;
    LetzteTickzeit = alt;
    int gestartet = 0;
    StarteAutoDatenpflege = [&](double) {
        ++gestartet;
        return false;  // one runs already
    };
    logik.WiederverbundenUm = oleJetzt();
    logik.MarktdatenFarmBereit = false;
    vor(3000);
    logik.Zeitgeber_Timer();  // neither 5 s nor the farm: waits
    EXPECT_EQ(gestartet, 0);
    // The clock has not moved since the last pass, so with 3 s gone it is the farm's report alone
    // that ends the wait.
    logik.MarktdatenFarmBereit = true;
    BackfillLaeuft = true;
    logik.Zeitgeber_Timer();
    EXPECT_EQ(gestartet, 1);
    // A refused start puts the gap into the queue with the old tick time as its beginning. The
    // tick time then moves to now, so the same gap is not taken up twice.
    ASSERT_EQ(Datenpflegewarteschlange.size(), 1u);
    EXPECT_EQ(Datenpflegewarteschlange[0][0], alt);
    EXPECT_TRUE(status.enthaelt("Datenpflege nach Neuverbindung derzeit nicht möglich (läuft bereits)"));
    EXPECT_EQ(LetzteTickzeit, oleJetzt());
    EXPECT_EQ(logik.WiederverbundenUm, 0);
    // Once the running back-fill ended, the queue is worked off.
    BackfillLaeuft = false;
    logik.Zeitgeber_Timer();
    EXPECT_EQ(gestartet, 2);
}

TEST_F(Hauptschleife, ReconnectsEveryTwentySecondsAtMostThirtyTimes) {
    server->verweigereVerbindungen(true);
    setze(15, 12, 0, 1);
    for (int i = 0; i < 40; ++i) {
        // Worked out from noon each time, so the 100 ms that every pump turn adds do not pile up.
        // The passes fall on 12:00:20, 12:00:40 and so on to 12:13:20; the thirtieth is at
        // 12:10:00, and the ten after it must not try again.
        uhr.setzeLokal(oleDatum(2026, 12, 15) + oleZeit(12, 0, 0) + (20.0 * (i + 1)) / 86400);
        logik.Zeitgeber_Timer();
        pumpe.einmal();
    }
    EXPECT_EQ(logik.Verbindungsversuche, 30);
    EXPECT_EQ(status.anzahl("Es besteht keine Verbindung zur TWS!"), 30);
    server->verweigereVerbindungen(false);
    logik.Verbunden = true;  // a connection became ready meanwhile: the count starts again
    uhr.vorstellen(std::chrono::seconds(20));
    logik.Zeitgeber_Timer();
    EXPECT_EQ(logik.Verbindungsversuche, 0);
}

TEST_F(Hauptschleife, BackfillCountdownAfterStart) {
    std::vector<double> starts;
    StarteAutoDatenpflege = [&](double s) {
        starts.push_back(s);
        return true;
    };
    // Three passes bring 4 down to 1. There the counter waits until there is a connection and no
    // dialog is open.
    StartDatenpflegeZaehler = 4;
    for (int i = 0; i < 3; ++i) logik.StartDatenpflegeZeitgeber_Timer();
    EXPECT_EQ(StartDatenpflegeZaehler, 1);
    logik.StartDatenpflegeZeitgeber_Timer();  // not connected: waits at 1
    EXPECT_TRUE(starts.empty());
    verbinde();
    DialogOffen = true;
    logik.StartDatenpflegeZeitgeber_Timer();
    EXPECT_TRUE(starts.empty());
    DialogOffen = false;
    // One waiting entry makes two starts from a single pass: the one after program start and one
    // for the queue.
    Datenpflegewarteschlange.push_back({1, 2});
    logik.StartDatenpflegeZeitgeber_Timer();
    EXPECT_EQ(starts, (std::vector<double>{0, 0}));  // once more for the queue
}
