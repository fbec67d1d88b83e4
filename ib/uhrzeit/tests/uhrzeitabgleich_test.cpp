/*
 * Checks the clock comparison from the bytes of a time server's answer to the line in the status
 * log, with a test clock in place of the computer's. The fixture puts a StellbareUhr, a
 * Teststeller and a Protokollliste around one Uhrzeitabgleich: a test sets the clock, feeds in a
 * server time, then looks at the attempted settings and the logged lines. IBModul's options and
 * marks are global and outlive a test, so SetUp() resets them. The TCP tests run their servers in
 * the same thread, so their waits must keep the event loop going.
 */
#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "ib/kern/optionen.h"
#include "ib/kern/ibprotokoll.h"
#include "ib/feed/hauptfensterlogik.h"
#include "ib/feed/ibzustand.h"
#include "ib/uhrzeit/uhrzeitabgleich.h"
#include "platform/deutsch.h"
#include "platform/oledate.h"
#include "platform/testhilfe.h"
#include "platform/uhr.h"

namespace vqx {
namespace {

struct Zeile {
    std::string text;
    bool fett;
};

// Collects what IBModul::NeueStatusMeldung writes while the fixture has it installed. The first
// argument of FuegeZeileAn is dropped, so tests compare the message and its bold flag alone.
class Protokollliste : public StatusListe {
public:
    int Zeilenzahl() const override { return static_cast<int>(zeilen.size()); }
    // Needs at least one line; erasing from an empty vector is undefined.
    void EntferneErsteZeile() override { zeilen.erase(zeilen.begin()); }
    void FuegeZeileAn(const std::string&, const std::string& text, bool fett) override {
        zeilen.push_back({text, fett});
    }
    std::vector<Zeile> zeilen;
};

// Stands in for the computer's clock: moves the test clock, or refuses as a
// system without the right to set the time does.
class Teststeller : public Systemuhrsteller {
public:
    explicit Teststeller(StellbareUhr& uhr) : uhr_(uhr) {}
    bool stelle(double oleLokal, std::string& fehler) override {
        // Recorded before the refusal is decided, so gestellt counts attempts, not successes.
        gestellt.push_back(oleLokal);
        if (verweigern) {
            fehler = "Operation not permitted";
            return false;
        }
        // Moving the test clock makes a later comparison see the corrected time, as it would after
        // a real setting.
        uhr_.setzeLokal(oleLokal);
        return true;
    }
    std::vector<double> gestellt;
    bool verweigern = false;

private:
    // Held by reference: the clock must outlive this object, which the fixture ensures by
    // declaring testuhr first.
    StellbareUhr& uhr_;
};

// An OLE date counts days, with the time of day as the fraction: 12:00:00 adds 0.5 and one second
// adds 1/86400, which is how the tests below shift a time by seconds.
double lokal(int j, int mo, int t, int h, int mi, int s) { return oleDatum(j, mo, t) + oleZeit(h, mi, s); }

std::string text(double ole) { return datumZeitText(ole); }

// E9 3F CA C0: 2024-01-03 12:00:00 UTC, 13:00:00 in Berlin's winter.
constexpr std::uint32_t kWinterMittag = 0xE93FCAC0u;
// EA 2C FC A0: 2024-07-01 10:00:00 UTC, 12:00:00 in Berlin's summer.
constexpr std::uint32_t kSommer = 0xEA2CFCA0u;

// The clock starts at 12:57:00, 180 seconds behind kWinterMittag in Berlin time. Members are
// destroyed in reverse order, so abgleich goes before the steller and the clock it depends on.
class Uhrzeit : public ::testing::Test {
protected:
    void SetUp() override {
        IBModul::Optionen = {};
        // VerarbeiteAntwort() drops every answer while this option is off.
        IBModul::Optionen.AutoUhrzeitStellen = true;
        IBModul::Minutenmarke = 0;
        IBModul::ZeitabfrageBeendet = false;
        IBModul::NeueStatusMeldung("Testbeginn");  // no line of an earlier test counts as the previous one
        IBModul::Protokoll().setzeListe(&liste);
        // Reads the member at each call, so a test can change ticks after SetUp().
        abgleich.AnzahlTicks = [this] { return ticks; };
    }
    void TearDown() override {
        // The protocol is global and would otherwise keep a pointer to this fixture's list after
        // the fixture is gone.
        IBModul::Protokoll().setzeListe(nullptr);
        IBModul::Optionen = {};
    }

    test::TempOrdner tmp;
    StellbareUhr testuhr{lokal(2024, 1, 3, 12, 57, 0)};
    UhrEinsetzen einsetzen{testuhr};
    Teststeller steller{testuhr};
    Uhrzeitabgleich abgleich{steller};
    Protokollliste liste;
    double ticks = 0;
};

TEST(Zeitantwort, ReadsFourBytesMostSignificantFirst) {
    const unsigned char winter[] = {0xE9, 0x3F, 0xCA, 0xC0};
    EXPECT_EQ(leseZeitantwort(winter, 4), 3913272000u);
    const unsigned char hoch[] = {0xFF, 0xFF, 0xFF, 0xFE, 0x12};  // no sign, and the fifth byte is not read
    EXPECT_EQ(leseZeitantwort(hoch, 5), 4294967294u);
    EXPECT_FALSE(leseZeitantwort(winter, 3));
    EXPECT_FALSE(leseZeitantwort(nullptr, 0));
}

// 12:00 UTC becomes 13:00 in January and 10:00 UTC becomes 12:00 in July, so the daylight saving
// offset must come from the date converted, not from today. The expected texts need Berlin as the
// process's time zone.
TEST(Zeitantwort, ServerTimeInLocalTime) {
    EXPECT_EQ(text(*ServerzeitLokal(kWinterMittag)), "03.01.2024 13:00:00");
    EXPECT_EQ(text(*ServerzeitLokal(kSommer)), "01.07.2024 12:00:00");
    EXPECT_FALSE(ServerzeitLokal(5));
    // The limit itself is accepted: 99999 gives no time, 100000 does.
    EXPECT_FALSE(ServerzeitLokal(99999));
    EXPECT_TRUE(ServerzeitLokal(100000));

    // Another zone, another local time.
    const char* vorher = std::getenv("TZ");
    // Copied, because the setenv() below may invalidate the pointer that getenv() returned.
    const std::string alt = vorher ? vorher : "";
    ::setenv("TZ", "America/New_York", 1);
    ::tzset();
    // Turned into text while the other zone is still in force: 12:00 UTC less five hours is 07:00.
    const std::string newYork = text(*ServerzeitLokal(kWinterMittag));
    // A TZ that was not set is removed again; an empty TZ would not mean the same as none.
    if (vorher) ::setenv("TZ", alt.c_str(), 1); else ::unsetenv("TZ");
    ::tzset();
    EXPECT_EQ(newYork, "03.01.2024 07:00:00");
}

// One second from 13:59:59 to 14:00:00 counts as a whole hour boundary, while 59 minutes and 59
// seconds within the same hour count as none. The sign is positive when the second argument is
// later.
TEST(Zeitantwort, BoundariesAreCountedNotDifferences) {
    const double a = lokal(2024, 1, 3, 13, 59, 59);
    EXPECT_EQ(Stundengrenzen(a, lokal(2024, 1, 3, 14, 0, 0)), 1);
    EXPECT_EQ(Stundengrenzen(lokal(2024, 1, 3, 14, 0, 0), lokal(2024, 1, 3, 14, 59, 59)), 0);
    EXPECT_EQ(Stundengrenzen(lokal(2024, 1, 4, 1, 0, 0), lokal(2024, 1, 3, 13, 0, 0)), -12);
    EXPECT_EQ(Sekundengrenzen(a, a + 2.0 / 86400), 2);
    EXPECT_EQ(Sekundengrenzen(a, a - 1.0 / 86400), -1);
}

TEST_F(Uhrzeit, SlowClockIsSetAtOnce) {
    abgleich.VerarbeiteAntwort(kWinterMittag);  // server 13:00:00, clock 12:57:00

    ASSERT_EQ(steller.gestellt.size(), 1u);
    EXPECT_EQ(text(steller.gestellt[0]), "03.01.2024 13:00:00");
    // 13:00:00 is 46800 seconds after midnight; the mark is taken from the clock after it was set.
    EXPECT_EQ(IBModul::Minutenmarke, 13 * 3600);
    ASSERT_EQ(liste.zeilen.size(), 1u);
    EXPECT_EQ(liste.zeilen[0].text,
              "System-Uhrzeit (03.01.2024 12:57:00) wurde nach Atomuhr-Zeit (03.01.2024 13:00:00) gestellt");
    EXPECT_FALSE(liste.zeilen[0].fett);
}

TEST_F(Uhrzeit, OneSecondIsKeptTwoAreCorrected) {
    // Fractions are cut off before subtracting, so 13:00:01.9 against 13:00:00 is one boundary,
    // which is still tolerated.
    testuhr.setzeLokal(lokal(2024, 1, 3, 13, 0, 1) + 0.9 / 86400);  // 1.9 s fast, one boundary
    abgleich.VerarbeiteAntwort(kWinterMittag);
    testuhr.setzeLokal(lokal(2024, 1, 3, 12, 59, 59));  // 1 s slow
    abgleich.VerarbeiteAntwort(kWinterMittag);
    EXPECT_TRUE(steller.gestellt.empty());

    // 12:59:58.9 is cut to 12:59:58, two boundaries from 13:00:00. A smaller real difference than
    // the 1.9 seconds above is therefore corrected.
    testuhr.setzeLokal(lokal(2024, 1, 3, 12, 59, 58) + 0.9 / 86400);  // 1.1 s slow, two boundaries
    abgleich.VerarbeiteAntwort(kWinterMittag);
    ASSERT_EQ(steller.gestellt.size(), 1u);
    EXPECT_EQ(text(steller.gestellt[0]), "03.01.2024 13:00:00");
}

// Two separate reasons to stop: the value 5 is too small to be a time, and a good value is ignored
// once the option is off.
TEST_F(Uhrzeit, NothingIsSetWithoutTheOptionOrFromAnAnswerWithoutTime) {
    abgleich.VerarbeiteAntwort(5);
    IBModul::Optionen.AutoUhrzeitStellen = false;
    abgleich.VerarbeiteAntwort(kWinterMittag);
    EXPECT_TRUE(steller.gestellt.empty());
    EXPECT_TRUE(liste.zeilen.empty());
}

// The clock is 13 hour boundaries off, first slow (00:00 against 13:00), then fast (02:00 the next
// day against 13:00). Both directions are refused, and each call logs its own line.
TEST_F(Uhrzeit, ThirteenHoursAreNeverSet) {
    testuhr.setzeLokal(lokal(2024, 1, 3, 0, 0, 0));
    abgleich.VerarbeiteAntwort(kWinterMittag);
    testuhr.setzeLokal(lokal(2024, 1, 4, 2, 0, 0));
    abgleich.VerarbeiteAntwort(kWinterMittag);
    EXPECT_TRUE(steller.gestellt.empty());
    ASSERT_EQ(liste.zeilen.size(), 2u);
    for (const Zeile& z : liste.zeilen) {
        EXPECT_EQ(z.text, "Differenz System-Uhrzeit zu Atomuhr-Zeit (03.01.2024 13:00:00) > 12 Stunden "
                          "(wird nicht korrigiert)!");
        EXPECT_TRUE(z.fett);
    }
    // Twelve boundaries are still corrected.
    testuhr.setzeLokal(lokal(2024, 1, 3, 1, 30, 0));
    // From 01:30 to 13:00 is eleven and a half hours but twelve boundaries, the largest count
    // still accepted.
    abgleich.VerarbeiteAntwort(kWinterMittag);
    EXPECT_EQ(steller.gestellt.size(), 1u);
}

// With ticks counted, a fast clock is not turned back during the day. The first call warns with
// two lines and sets UhrVorWarnungGegeben; the second finds the flag set and returns silently.
TEST_F(Uhrzeit, FastClockWhileRecordingWaitsForTheWindowAfterMidnight) {
    ticks = 250;
    testuhr.setzeLokal(lokal(2024, 1, 3, 14, 3, 0));
    abgleich.SetzeNeueSystemzeit(lokal(2024, 1, 3, 14, 0, 0));
    // The test clock and the server time both advance by a minute, so the clock is still 180
    // seconds fast.
    testuhr.vorstellen(std::chrono::seconds(60));
    abgleich.SetzeNeueSystemzeit(lokal(2024, 1, 3, 14, 1, 0));
    EXPECT_TRUE(steller.gestellt.empty());
    ASSERT_EQ(liste.zeilen.size(), 2u);  // warned once
    EXPECT_EQ(liste.zeilen[0].text, "Die System-Uhrzeit geht gegenüber der Atomuhr-Zeit 180 Sekunden vor");
    EXPECT_EQ(liste.zeilen[1].text, "Eine automatische Korrektur erfolgt erst ab 0:01 Uhr");
    EXPECT_TRUE(liste.zeilen[0].fett && liste.zeilen[1].fett);
    EXPECT_TRUE(abgleich.UhrVorWarnungGegeben);

    // The window is after 00:05:00 and before 00:30:00 of the server's time.
    struct Fall {
        // Server time of day and whether the clock is set then. Both ends are exclusive: 300 and
        // 1800 seconds after midnight are refused, 301 and 1799 are accepted.
        int h, mi, s;
        bool gestellt;
    } faelle[] = {{0, 5, 0, false}, {0, 30, 0, false}, {0, 5, 1, true}, {0, 29, 59, true}};
    for (const Fall& f : faelle) {
        const double server = lokal(2024, 1, 4, f.h, f.mi, f.s);
        // Made fast again for each case, because a successful setting moves the test clock to the
        // server time.
        testuhr.setzeLokal(server + 180.0 / 86400);
        steller.gestellt.clear();
        abgleich.SetzeNeueSystemzeit(server);
        EXPECT_EQ(steller.gestellt.size(), f.gestellt ? 1u : 0u) << f.h << ":" << f.mi << ":" << f.s;
    }
    // Cleared by the first case inside the window, so a clock that runs fast again later is warned
    // about anew.
    EXPECT_FALSE(abgleich.UhrVorWarnungGegeben);
}

// With ticks at 0 there is no reason to wait for the window, although 14:00 lies far outside it.
TEST_F(Uhrzeit, FastClockBeforeTheFirstTickIsSetAtOnce) {
    testuhr.setzeLokal(lokal(2024, 1, 3, 14, 3, 0));
    abgleich.SetzeNeueSystemzeit(lokal(2024, 1, 3, 14, 0, 0));
    ASSERT_EQ(steller.gestellt.size(), 1u);
    EXPECT_EQ(text(oleJetzt()), "03.01.2024 14:00:00");
}

TEST_F(Uhrzeit, ARefusedSetIsReportedAsAFailure) {
    steller.verweigern = true;
    // A marker value: it must survive, since Minutenmarke is written after a successful setting
    // only.
    IBModul::Minutenmarke = 4711;
    abgleich.VerarbeiteAntwort(kWinterMittag);

    ASSERT_EQ(steller.gestellt.size(), 1u);
    EXPECT_EQ(IBModul::Minutenmarke, 4711);
    ASSERT_EQ(liste.zeilen.size(), 1u);
    EXPECT_EQ(liste.zeilen[0].text, "System-Uhrzeit (03.01.2024 12:57:00) konnte nicht nach Atomuhr-Zeit "
                                    "(03.01.2024 13:00:00) gestellt werden: Operation not permitted");
    EXPECT_TRUE(liste.zeilen[0].fett);

    // Refused again a minute later: not logged again, until a set succeeds.
    abgleich.VerarbeiteAntwort(kWinterMittag);
    // The setting is tried again; just the log line is held back.
    EXPECT_EQ(steller.gestellt.size(), 2u);
    EXPECT_EQ(liste.zeilen.size(), 1u);
    steller.verweigern = false;
    abgleich.VerarbeiteAntwort(kWinterMittag);
    // The successful call moved the clock to 13:00:00. Without this step the next answer would
    // find no difference and nothing would be tried.
    testuhr.setzeLokal(lokal(2024, 1, 3, 12, 57, 0));
    steller.verweigern = true;
    abgleich.VerarbeiteAntwort(kWinterMittag);
    ASSERT_EQ(liste.zeilen.size(), 3u);
    EXPECT_EQ(liste.zeilen[2].text, liste.zeilen[0].text);
}

// This check warns from 12 boundaries on, while the time server's answer is still applied at 12.
// The fixed UTCVersatz keeps the result independent of the process's time zone.
TEST_F(Uhrzeit, TwsTimeTwelveHoursOffIsLoggedNeverSet) {
    const std::string warnung = "System-Uhrzeit überprüfen - Abweichung>12h zu TWS-Zeit (wird nicht korrigiert!)";
    abgleich.UTCVersatz = [] { return 60; };
    // 1704283200 is 2024-01-03 12:00:00 UTC, 13:00:00 with +60 minutes.
    testuhr.setzeLokal(lokal(2024, 1, 4, 0, 59, 59));  // 11 boundaries
    abgleich.IBControl_currentTime(1704283200);
    EXPECT_TRUE(liste.zeilen.empty());
    testuhr.setzeLokal(lokal(2024, 1, 4, 1, 0, 0));  // 12
    abgleich.IBControl_currentTime(1704283200);
    testuhr.setzeLokal(lokal(2024, 1, 3, 0, 59, 59));  // 13 the other way
    abgleich.IBControl_currentTime(1704283200);
    ASSERT_EQ(liste.zeilen.size(), 2u);
    EXPECT_EQ(liste.zeilen[0].text, warnung);
    EXPECT_TRUE(liste.zeilen[0].fett);
    EXPECT_TRUE(steller.gestellt.empty());
}

TEST_F(Uhrzeit, BoundToTheMainWindowLogic) {
    IB_HauptfensterAnsicht ansicht;
    IB_HauptfensterLogik logik(ansicht);
    {
        // The inner block ends the bound object before logik, so the last expectation can see that
        // its destructor took the handler out.
        Uhrzeitabgleich gebunden(steller);
        gebunden.verbinde(logik);

        // The TWS's answers reach the check, in the local zone (Berlin, +60 in winter).
        testuhr.setzeLokal(lokal(2024, 1, 4, 1, 0, 0));
        // Runs through CurrentTimeHandler into IBControl_currentTime(), with the offset from
        // ErmittleUTCVersatz().
        logik.currentTime(1704283200);
        ASSERT_EQ(liste.zeilen.size(), 1u);
        EXPECT_EQ(liste.zeilen[0].text,
                  "System-Uhrzeit überprüfen - Abweichung>12h zu TWS-Zeit (wird nicht korrigiert!)");

        // The window's tick count holds back a fast clock.
        logik.AnzahlTicks = 1;
        testuhr.setzeLokal(lokal(2024, 1, 3, 13, 3, 0));
        gebunden.VerarbeiteAntwort(kWinterMittag);
        EXPECT_TRUE(steller.gestellt.empty());
        // The flag belongs to this object; the fixture's own abgleich is not involved.
        EXPECT_TRUE(gebunden.UhrVorWarnungGegeben);
    }
    EXPECT_FALSE(logik.CurrentTimeHandler);  // unbound at its end
}

// ---- The query over TCP, against time servers on this machine -------------------

// A time server that answers each connection with the bytes given (or
// nothing) and closes it.
class Testzeitserver {
public:
    // The answer is captured by value, so it lasts as long as the connection to the signal. With
    // schliessen false the client's socket stays open, which imitates a server that hangs.
    explicit Testzeitserver(QByteArray antwort, bool schliessen = true) {
        QObject::connect(&server_, &QTcpServer::newConnection, [this, antwort, schliessen] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                ++verbindungen;
                offen_.push_back(s);
                if (!antwort.isEmpty()) s->write(antwort);
                // Closes after the pending bytes have been written, so the answer is not cut off.
                if (schliessen) s->disconnectFromHost();
            }
        });
        // Port 0 lets the system choose a free one; adresse() reports it.
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    }
    Zeitserver adresse() const { return {"127.0.0.1", server_.serverPort()}; }
    int verbindungen = 0;

private:
    QTcpServer server_;
    // The sockets belong to server_; a QPointer turns null when its socket is deleted.
    std::vector<QPointer<QTcpSocket>> offen_;
};

// Runs the event loop until the condition holds, for at most five seconds; client and server both
// need it to make progress.
bool warte(const std::function<bool()>& bedingung) { return QTest::qWaitFor(bedingung, 5000); }

TEST_F(Uhrzeit, QueryOverTcpSetsTheClockFromTheAnswer) {
    Testzeitserver server(QByteArray::fromHex("E93FCAC0"));
    // The same server in both places, so it does not matter whose turn it is.
    abgleich.setzeZeitserver(server.adresse(), server.adresse());
    abgleich.AtomZeitAbfrage();
    // The flag is raised just before the answer is processed, but within the same slot call, so
    // the clock has been handled by the time this wait returns.
    ASSERT_TRUE(warte([] { return IBModul::ZeitabfrageBeendet; }));
    ASSERT_EQ(steller.gestellt.size(), 1u);
    EXPECT_EQ(text(steller.gestellt[0]), "03.01.2024 13:00:00");
}

TEST_F(Uhrzeit, ShortOrTinyAnswersAndRefusedConnectionsSetNothing) {
    Testzeitserver kurz(QByteArray::fromHex("E93F"));
    Testzeitserver klein(QByteArray::fromHex("00000005"));
    Testzeitserver leer(QByteArray{});
    quint16 geschlossen = 0;
    {
        QTcpServer frei;
        // Borrows a free port and gives it back at the end of the block, so that a connection to
        // it is refused.
        ASSERT_TRUE(frei.listen(QHostAddress::LocalHost, 0));
        geschlossen = frei.serverPort();
    }
    for (const Zeitserver& z : {kurz.adresse(), klein.adresse(), leer.adresse(), Zeitserver{"127.0.0.1", geschlossen}}) {
        // Reset for each server, or the wait would end at once on the flag of the previous query.
        IBModul::ZeitabfrageBeendet = false;
        abgleich.setzeZeitserver(z, z);
        abgleich.AtomZeitAbfrage();
        EXPECT_TRUE(warte([] { return IBModul::ZeitabfrageBeendet; })) << z.port;
    }
    EXPECT_TRUE(steller.gestellt.empty());
    EXPECT_TRUE(liste.zeilen.empty());
}

TEST_F(Uhrzeit, QueriesAlternateAndANewOneAbandonsTheOld) {
    Testzeitserver stumm(QByteArray{}, false);  // accepts and never answers
    Testzeitserver antwortet(QByteArray::fromHex("E93FCAC0"));
    abgleich.setzeZeitserver(stumm.adresse(), antwortet.adresse());

    abgleich.AtomZeitAbfrage();
    // Holds the place of the next query's server, already switched when the call returns.
    EXPECT_EQ(abgleich.ZweiterZeitserver, 1);
    ASSERT_TRUE(warte([&] { return stumm.verbindungen == 1; }));
    QTest::qWait(50);
    EXPECT_FALSE(IBModul::ZeitabfrageBeendet);  // no answer, no end

    // Abandons the silent connection and turns to the second server. The flag can then come only
    // from this query, since the first one was still unfinished.
    abgleich.AtomZeitAbfrage();
    EXPECT_EQ(abgleich.ZweiterZeitserver, 0);
    ASSERT_TRUE(warte([] { return IBModul::ZeitabfrageBeendet; }));
    EXPECT_EQ(antwortet.verbindungen, 1);
    EXPECT_EQ(steller.gestellt.size(), 1u);
}

}  // namespace
}  // namespace vqx
