// The login's address rounds, the read loop's bursts and dispatch, and the
// watchdog with its re-logins, on a settable clock against a scripted
// server end that answers logins per address and hands out queued blocks.
#include <cstring>
#include <deque>
#include <set>

#include "platform/ereignisse.h"
#include "vodidaz/leseschleife.h"
#include "vodidaz/optionen.h"
#include "vodidaz/tests/vodidaztest.h"

namespace vqx::vodidaz::test {
namespace {


// Event loop for the tests: einmal counts its calls and runs beiEinmal inside each one, so a test
// can act in the middle of a burst. warteBis asks its condition once and returns the answer, so no
// real time passes.
struct LeseschleifePumpe final : Ereignisschleife {
    int einmalZahl = 0;
    std::function<void()> beiEinmal;
    void einmal() override {
        ++einmalZahl;
        if (beiEinmal) beiEinmal();
    }
    bool warteBis(const std::function<bool()>& bedingung, std::chrono::milliseconds) override {
        return bedingung();
    }
};

// Records what the read loop asks of the window. knoepfe keeps every switch in order, so {false,
// true} proves off and then on; lesetimer and warnung hold only the last state.
struct LeseschleifeFenster final : Vodidaz_LeseschleifenAnsicht {
    std::vector<bool> knoepfe;
    bool lesetimer = false;
    int signaltoene = 0, vorn = 0;
    bool warnung = false;
    void SchalteKnoepfe(bool an) override { knoepfe.push_back(an); }
    void SchalteLesetimer(bool an) override { lesetimer = an; }
    void Signalton() override { ++signaltoene; }
    void HoleNachVorn() override { ++vorn; }
    void ZeigeOfflineWarnung(bool sichtbar, const std::string&) override { warnung = sichtbar; }
};

// Status lines with the seconds since the test's start.
struct LeseschleifeStatus final : StatusListe {
    std::vector<std::pair<double, std::string>> zeilen;
    double anfang = 0;
    int Zeilenzahl() const override { return static_cast<int>(zeilen.size()); }
    void EntferneErsteZeile() override { zeilen.erase(zeilen.begin()); }
    void FuegeZeileAn(const std::string&, const std::string& text, bool) override {
        // oleJetzt counts in days, so the difference times 86400 gives seconds.
        zeilen.emplace_back((oleJetzt() - anfang) * 86400.0, text);
    }
    std::vector<std::string> texte() const {
        std::vector<std::string> v;
        for (const auto& z : zeilen) v.push_back(z.second);
        return v;
    }
    // Finds lines by their exact text. The result gives both how often a line was written and
    // when; it is empty if the line never came.
    std::vector<double> zeiten(const std::string& text) const {
        std::vector<double> v;
        for (const auto& z : zeilen)
            if (z.second == text) v.push_back(z.first);
        return v;
    }
};

class VodidazLeseschleife : public VodidazTest {
  protected:
    // The settings in M and the connection of feedlink outlive a single test, so each test ends
    // the old session first, then resets the library and gives it a connection bound to its own
    // server. Only the first of the two filled addresses answers.
    VodidazLeseschleife() : pumpeEinsetzen(pumpe) {
        SApiShutDown();
        feedlink::setzeZurueck();
        feedlink::setzeFernverbindung(std::make_unique<SkriptFern>(server));
        M::Protokoll().setzeListe(&status);
        status.anfang = oleJetzt();
        // A login switches the read timer on through this hook. Counting the calls shows a second
        // switch that the flag alone would hide.
        M::Anzeige.Lesetimer = [this] {
            ++lesetimerEin;
            fenster.lesetimer = true;
        };
        M::LoginName = "demo";
        // GespeichertesPasswort holds the coded form, never the plain text.
        M::GespeichertesPasswort = M::KodierePasswort("demo");
        M::Serveradressen = {"10.0.0.1", "10.0.0.2", ""};
        server.erreichbar = {"10.0.0.1"};
    }
    // Runs before the members go, so the log lets go of status while it still exists.
    ~VodidazLeseschleife() override { M::Protokoll().setzeListe(nullptr); }

    // The window's timer every 50 ms for `ms` of the clock; `vorher` gets
    // the milliseconds since the call before each event.
    void laufe(std::int64_t ms, const std::function<void(std::int64_t)>& vorher = {}) {
        // The clock moves first, then vorher runs, then the timer event, so a block queued in
        // vorher at time t is read at the same t. 135'000 ms make 2700 events; less than 50 ms
        // makes none.
        for (std::int64_t t = 50; t <= ms; t += 50) {
            uhr.vorstellen(std::chrono::milliseconds(50));
            if (vorher) vorher(t);
            schleife.feedlinkTimer_Timer();
        }
    }
    // "Now" counts whole seconds: a span "more than n seconds" ends between
    // n and n + 1 seconds (plus a timer period).
    static void erwarteAbstand(double von, double bis, double sekunden) {
        EXPECT_GE(bis - von, sekunden);
        // The 1.06 is one second for the whole-second clock and 0.05 for the timer period, with
        // 0.01 to spare. For 30 seconds, gaps from 30.0 to 31.06 pass.
        EXPECT_LE(bis - von, sekunden + 1.06);
    }
    static Bytes datumzeit() { return feedlink::Datumzeitblock(10, 0, 0, 2, 3, 2026); }

    SkriptServer server;
    // The order of these members matters: pumpe must exist before pumpeEinsetzen takes it, ansicht
    // before logik, and logik and fenster before schleife.
    LeseschleifePumpe pumpe;
    EreignisschleifeEinsetzen pumpeEinsetzen;
    LeseschleifeFenster fenster;
    LeseschleifeStatus status;
    Vodidaz_HauptfensterAnsicht ansicht;
    Vodidaz_HauptfensterLogik logik{ansicht};
    Vodidaz_Leseschleife schleife{logik, fenster};
    int lesetimerEin = 0;
};

TEST_F(VodidazLeseschleife, LoginRoundsFromTheCurrentAddress) {
    struct Fall {
        const char* name;
        std::array<std::string, 3> adressen;
        std::set<std::string> erreichbar;
        std::string login;
        bool ergebnis;
        std::vector<std::string> versuche;
        std::vector<std::string> zeilen;
        // Counts from 0: it is 1 once the address in the second slot has answered.
        std::int32_t danach;  // AktuelleAdresse
    };
    const Fall faelle[] = {
        {"first fails, second answers", {"10.0.0.1", "10.0.0.2", ""}, {"10.0.0.2"}, "demo", true,
         {"10.0.0.1", "10.0.0.2"},
         {"Login mit IP 10.0.0.1 fehlgeschlagen!", "Verbindung hergestellt mit IP 10.0.0.2"}, 1},
        {"empty first address skipped", {"", "10.0.0.2", "10.0.0.3"}, {"10.0.0.2"}, "demo", true,
         {"10.0.0.2"}, {"Verbindung hergestellt mit IP 10.0.0.2"}, 1},
        {"nothing answers", {"10.0.0.1", "", ""}, {}, "demo", false, {"10.0.0.1"},
         {"Login mit IP 10.0.0.1 fehlgeschlagen!", "Es besteht keine Verbindung zum Vodidaz-Server!"},
         0},
        {"no login name", {"10.0.0.1", "", ""}, {"10.0.0.1"}, "", false, {},
         {"Fehlender Username: Keine Verbindung zum Vodidaz-Server hergestellt!"}, 0},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // Each row must start logged out and at index 0; otherwise the session and the address of
        // the row before would decide which addresses are tried.
        SApiShutDown();
        M::AktuelleAdresse = 0;
        M::Serveradressen = f.adressen;
        M::LoginName = f.login;
        server.erreichbar = f.erreichbar;
        server.versuche.clear();
        status.zeilen.clear();
        lesetimerEin = 0;
        // Moves the working folder away, so that the folder check below can only pass if the login
        // sets it.
        std::filesystem::current_path("/");
        EXPECT_EQ(M::VerbindeMitServer(), f.ergebnis);
        EXPECT_EQ(M::Verbunden, f.ergebnis);
        EXPECT_EQ(server.versuche, f.versuche);
        EXPECT_EQ(status.texte(), f.zeilen);
        EXPECT_EQ(M::AktuelleAdresse, f.danach);
        // The timer goes on once in every row, the failed ones included: its events are what later
        // tries the login again.
        EXPECT_EQ(lesetimerEin, 1);
        // Transferred files land in the program folder.
        EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(M::Programmordner).parent_path());
    }

    // The next login starts with the address that answered last; the port
    // goes whole to the library.
    SApiShutDown();
    M::Serveradressen = {"10.0.0.1", "10.0.0.2", ""};
    M::LoginName = "demo";
    M::AktuelleAdresse = 1;
    // 40000 is above 32767, the largest signed 16-bit number. A port narrowed on the way would
    // arrive as -25536.
    M::Port = 40000;
    server.erreichbar = {"10.0.0.1", "10.0.0.2"};
    server.versuche.clear();
    server.ports.clear();
    EXPECT_TRUE(M::VerbindeMitServer());
    EXPECT_EQ(server.versuche, std::vector<std::string>{"10.0.0.2"});
    EXPECT_EQ(server.ports, std::vector<std::int32_t>{40000});
}

TEST_F(VodidazLeseschleife, LongBurstsTurnTheButtonsOffAndLetEventsRun) {
    ASSERT_TRUE(M::VerbindeMitServer());
    // The window's timer while the burst lets events run: no second event.
    std::vector<std::int32_t> verschachtelt;
    // The nested event has to return 0 at once; if it read on, it would take blocks out of the
    // burst that the outer call is still working through.
    pumpe.beiEinmal = [&] { verschachtelt.push_back(schleife.feedlinkTimer_Timer()); };
    struct Fall {
        int saetze;
        std::vector<bool> knoepfe;
        int einmal;
    };
    // 150 records leave the buttons alone. 250 turn them off and on again and let events run 50
    // times, which fits one run for each record past the 200th.
    for (const Fall& f : {Fall{150, {}, 0}, Fall{250, {false, true}, 50}}) {
        SCOPED_TRACE(f.saetze);
        fenster.knoepfe.clear();
        pumpe.einmalZahl = 0;
        for (int i = 0; i < f.saetze; ++i) {
            feedlink::Marktblock m(1, 2, 1, 2);
            // No title with this symbol is set up here, so the records only add to the count.
            m.symbol("NIRGENDS");
            server.bloecke.push_back(m.ende().bytes());
        }
        // One timer event empties the whole queue and returns the number of records read.
        EXPECT_EQ(schleife.feedlinkTimer_Timer(), f.saetze);
        EXPECT_EQ(fenster.knoepfe, f.knoepfe);
        EXPECT_EQ(pumpe.einmalZahl, f.einmal);
        EXPECT_EQ(verschachtelt, std::vector<std::int32_t>(static_cast<std::size_t>(f.einmal), 0));
        verschachtelt.clear();
        EXPECT_TRUE(fenster.lesetimer);
    }
}

TEST_F(VodidazLeseschleife, SymbolAnswersOnlyWhileASearchRunsOtherTypesDropped) {
    ASSERT_TRUE(M::VerbindeMitServer());
    std::vector<std::string> antworten;
    schleife.WertpapierSymbolAuswerten = [&](const Datensatz& s) {
        antworten.emplace_back(s.Symbol());
    };
    // The second argument of Marktblock is the message type, which decides whether the handler
    // gets the record.
    auto sende = [&](std::uint8_t nachricht, const char* symbol) {
        feedlink::Marktblock m(1, nachricht, 1, 2);
        m.symbol(symbol);
        server.bloecke.push_back(m.ende().bytes());
    };
    sende(6, "OHNESUCHE");
    sende(13, "TYP13");
    // Both records are read and counted although neither reaches the handler, so the return value
    // says nothing about dispatch.
    EXPECT_EQ(schleife.feedlinkTimer_Timer(), 2);
    // From here type 6 reaches WertpapierSymbolAuswerten, while type 13 is still dropped. The
    // earlier OHNESUCHE is gone and is not delivered late.
    M::SymbolsucheAktiv = true;
    sende(6, "MITSUCHE");
    sende(13, "TYP13");
    schleife.feedlinkTimer_Timer();
    EXPECT_EQ(antworten, std::vector<std::string>{"MITSUCHE"});
    EXPECT_TRUE(status.zeilen.size() == 1);  // the login's line only
}

TEST_F(VodidazLeseschleife, LossAfterTwentySecondsReloginEveryThirtyUntilTheStreamComesBack) {
    // The title must be active for the stream's return to request it again; its 3 and 201 come
    // back as /sec=3 and /mkt=201 in the command.
    titel("FDAX", 3, 201);
    ASSERT_TRUE(M::VerbindeMitServer());
    // No admin record yet: nothing is watched.
    laufe(60'000);
    EXPECT_TRUE(status.zeiten("Verbindungsabbruch gemeldet").empty());

    // Admin records every 10 seconds, then a gap.
    const double start = (oleJetzt() - status.anfang) * 86400.0;
    // The records come at 10 and 20 s, so the loss is due between 40 and 41.06 s. The third
    // re-login follows at 134.24 s at the latest and a fourth at 160 s at the earliest, so 135 s
    // hold exactly three.
    laufe(135'000, [&](std::int64_t ms) {
        if (ms <= 20'000 && ms % 10'000 == 0) server.bloecke.push_back(datumzeit());
    });
    const auto abbruch = status.zeiten("Datenstrom abgebrochen (>20s keine Admin-Zeitmeldung).");
    ASSERT_EQ(abbruch.size(), 1u);
    erwarteAbstand(start + 20.0, abbruch[0], 20.0);  // the last admin record at 20 s
    EXPECT_EQ(status.zeiten("Verbindungsabbruch gemeldet").size(), 1u);
    // Still shown after three successful re-logins: a login alone does not end the loss, only a
    // new admin record does.
    EXPECT_TRUE(fenster.warnung);
    // One beep and one call to the front for the whole loss; the re-logins add none.
    EXPECT_EQ(fenster.signaltoene, 1);
    EXPECT_EQ(fenster.vorn, 1);
    const auto versuche = status.zeiten("Neues Loggin versuchen...");
    ASSERT_EQ(versuche.size(), 3u);
    erwarteAbstand(abbruch[0], versuche[0], 30.0);
    erwarteAbstand(versuche[0], versuche[1], 30.0);
    erwarteAbstand(versuche[1], versuche[2], 30.0);
    EXPECT_EQ(status.zeiten("Loggin erfolgt, Titel neu aktivieren...").size(), 3u);

    // The stream is back: every subscription goes, the active titles come again.
    server.kommandos.clear();
    server.bloecke.push_back(datumzeit());
    laufe(50);
    EXPECT_EQ(status.texte().back(), "Datenstrom nach Abbruch wieder aktiv...");
    // The order counts: /deactall after the title's request would remove the subscription just
    // made.
    EXPECT_EQ(server.kommandos, (std::vector<std::string>{"symbolrequest /deactall",
                                                           "symbolrequest /symbol=FDAX /mkt=201 /sec=3 /actreal /flt"}));
    EXPECT_FALSE(fenster.warnung);
    // With the flag and the time of the last try cleared, a later loss is reported and timed from
    // the start again.
    EXPECT_FALSE(logik.AbbruchGemeldet);
    EXPECT_EQ(M::LetzterNeuverbindungsversuch, 0);
}

TEST_F(VodidazLeseschleife, ClockSetBackAndKindSevenReportNothingTwice) {
    ASSERT_TRUE(M::VerbindeMitServer());
    server.bloecke.push_back(datumzeit());
    laufe(50);
    // LetzteAdminZeit now lies an hour ahead of the clock. Left so, the 20 seconds of silence
    // would be noticed only after that hour had passed again.
    uhr.setze(uhr.jetzt() - std::chrono::hours(1));
    laufe(15'000);
    EXPECT_TRUE(status.zeiten("Verbindungsabbruch gemeldet").empty());
    // No record came in these 15 s, yet the time stands exactly 15 s back: the loop took over the
    // set-back clock as its new start.
    EXPECT_EQ(M::LetzteAdminZeit, oleJetzt() - 15.0 / 86400.0);

    // Kind 7 (by hand: the decoder makes no such record): the loss once,
    // then only the beep; no re-login until a date/time record comes.
    std::vector<std::uint8_t> sieben(30, 0);
    sieben[0] = 4;
    sieben[2] = 7;
    server.bloecke.push_back(datumzeit());
    laufe(50);
    // Handed straight to the logic, past the queue and the read loop. The second call must add a
    // beep but no second line.
    logik.WerteAdminAus(Datensatz(sieben.data(), sieben.size()));
    logik.WerteAdminAus(Datensatz(sieben.data(), sieben.size()));
    EXPECT_EQ(status.zeiten("Verbindungsabbruch gemeldet").size(), 1u);
    EXPECT_EQ(fenster.signaltoene, 2);
    EXPECT_TRUE(fenster.warnung);
    EXPECT_EQ(M::LetzterNeuverbindungsversuch, 0);
}

TEST_F(VodidazLeseschleife, AFailedStartIsTriedAgainEveryThirtySeconds) {
    titel("FDAX", 3, 201);
    server.erreichbar.clear();
    M::Serveradressen = {"10.0.0.1", "", ""};
    EXPECT_FALSE(M::VerbindeMitServer());
    // The tries are due by 31.06, 62.12 and 93.18 s, and a fourth not before 120 s, so 95 s hold
    // exactly three.
    laufe(95'000);
    const auto versuche = status.zeiten("Neues Loggin versuchen...");
    ASSERT_EQ(versuche.size(), 3u);
    // Measured from 0.0 because the first, failed login ran at the test's start, before the clock
    // moved.
    erwarteAbstand(0.0, versuche[0], 30.0);
    erwarteAbstand(versuche[0], versuche[1], 30.0);
    erwarteAbstand(versuche[1], versuche[2], 30.0);
    // A start that never succeeded is not a loss: it is tried again without beep, warning or
    // report.
    EXPECT_EQ(fenster.signaltoene, 0);
    EXPECT_FALSE(fenster.warnung);
    EXPECT_TRUE(status.zeiten("Verbindungsabbruch gemeldet").empty());

    server.erreichbar = {"10.0.0.1"};
    server.kommandos.clear();
    // The next try comes at most 31.06 s after the last one, so 32 s are sure to contain it.
    laufe(32'000);
    EXPECT_TRUE(M::Verbunden);
    EXPECT_EQ(status.texte().back(), "Loggin erfolgt, Titel neu aktivieren...");
    // No /deactall here, unlike the stream's return after a loss: the title is only requested.
    EXPECT_EQ(server.kommandos, std::vector<std::string>{"symbolrequest /symbol=FDAX /mkt=201 /sec=3 /actreal /flt"});
    const std::size_t zeilen = status.zeilen.size();
    laufe(100'000);  // logged in: the admin records take over from here
    // No admin record has arrived, so the silence is not watched, and the successful login has
    // ended the tries. Hence 100 s add no line.
    EXPECT_EQ(status.zeilen.size(), zeilen);
}

}  // namespace
}  // namespace vqx::vodidaz::test
