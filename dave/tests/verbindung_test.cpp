// The realtime connection: connecting and its wait, subscriptions, the
// closed connection with its warning, retries and renewal, the end of
// recording, the tick rate and the command mailbox; against simsino on
// loopback and against a socket the test drives.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpSocket>

#include <utility>

#include "core/einstellungen/einstellungen.h"
#include "dave/datenpflege.h"
#include "dave/simsino/simsino.h"
#include "dave/tests/testhilfe.h"
#include "platform/deutsch.h"
#include "platform/testereignisse.h"

using namespace vqx;
using namespace vqx::dave;
using namespace vqx::dave::test;
namespace M = vqx::dave::DaveModul;

namespace {

// The logic with a real socket, and simsino in this same event loop.
class MitSimsino : public DaveTest {
  protected:
    void SetUp() override {
        DaveTest::SetUp();
        ASSERT_TRUE(sim.lausche(0)) << sim.fehler();
        M::DaveIPAdr = "127.0.0.1";
        M::DavePort = sim.port();
    }
    // Events run (and simsino streams) until the condition holds.
    bool warte(const std::function<bool()>& bedingung, int ms = 5000) {
        return ereignisse().warteBis(
            [&] {
                sim.takt();
                return bedingung();
            },
            std::chrono::milliseconds(ms));
    }

    sim::SimSino sim;
    UhrPumpe pumpe{uhr, std::chrono::milliseconds(1)};
    EreignisschleifeEinsetzen pumpeEinsetzen{pumpe};
    TestAnsicht ansicht;
    Dave_HauptfensterLogik logik{ansicht};
};

// The logic with a socket the test drives.
class MitTestsocket : public DaveTest {
  protected:
    Sockethand hand;
    TestAnsicht ansicht;
    Dave_HauptfensterLogik logik{ansicht, hand.neu()};
};

bool enthaelt(const std::vector<std::string>& zeilen, const std::string& zeile) {
    return std::find(zeilen.begin(), zeilen.end(), zeile) != zeilen.end();
}

}  // namespace

TEST_F(MitSimsino, VerbindenIdentifizierenFormatWaehlen) {
    M::VerbindeMitServer();
    ASSERT_EQ(logik.daveSock().State(), sockzustand::Verbunden);
    EXPECT_NE(log().find("Verbindung hergestellt um 13.11.2023 10:00"), std::string::npos) << log();
    // CI at once; the server's SI is answered with the format, no NPR while account data is off.
    ASSERT_TRUE(warte([&] { return enthaelt(sim.empfangen(), "APIFORMAT|T=BARE|INST=SYMBOL"); }));
    EXPECT_EQ(sim.empfangen().front(), "CI|REV=2.24|NAME=Kelmoran-VQX");
    EXPECT_NE(log().find("NAME=simsino|REV=2.24"), std::string::npos);
    EXPECT_FALSE(sim.positionsUpdates());
}

TEST_F(MitSimsino, MitKontodatenFolgtNpr) {
    M::Optionen.KontenDatenAufzeichnen = true;
    M::VerbindeMitServer();
    ASSERT_TRUE(warte([&] { return sim.positionsUpdates(); }));
    const auto& e = sim.empfangen();
    const auto format = std::find(e.begin(), e.end(), "APIFORMAT|T=BARE|INST=SYMBOL");
    ASSERT_NE(format, e.end());
    EXPECT_EQ(*(format + 1), "NPR|UPDATE=ON");
}

// The platform's texts are Windows-1252 bytes both ways: a search for a
// name with umlauts is answered with them one byte each, and the answer's
// reader gives the name back.
TEST_F(MitSimsino, UmlauteReisenInWindows1252) {
    QTcpSocket sock;
    sock.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(sim.port()));
    ASSERT_TRUE(warte([&] { return sock.state() == QAbstractSocket::ConnectedState; }));
    sim.setzeSuchergebnisse(1);
    sock.write("S|SEARCH=M\xFCnchener|EXCHANGES=ETR\n");
    QByteArray antwort;
    ASSERT_TRUE(warte([&] {
        antwort += sock.readAll();
        return antwort.endsWith('\n');
    }));
    const std::string name = "M\xFCnchener Simulierte AG";
    EXPECT_EQ(antwort.toStdString(),
              "SR|COUNT=1|NAME.0=" + name + "|SYMBOL.0=M\xFCnchener|EXCHANGE.0=ETR|SCORE.0=100\n");
    const Suchantwort a = leseSuchantwort(antwort.chopped(1).toStdString(), 10);
    ASSERT_EQ(a.Ergebnisse.size(), 1u);
    EXPECT_EQ(a.Ergebnisse[0].Name, "Münchener Simulierte AG");
}

TEST_F(MitSimsino, AbgelehnteVerbindungEndetSofort) {
    sim.setzeVerweigern(true);
    M::VerbindeMitServer();
    EXPECT_EQ(logik.daveSock().State(), sockzustand::Fehler);
    EXPECT_LT(pumpe.paesse, 1000);  // not the ten seconds
    EXPECT_NE(log().find("Es besteht keine Verbindung zu sino MX-PRO!"), std::string::npos);
    EXPECT_NE(log().find("Socket-Fehler 10061: Verbindung abgelehnt"), std::string::npos);
}

TEST_F(MitSimsino, KurseFliessenInTickdateien) {
    auto sap = titel("SAP", "ETR");
    auto fdax = titel("FDAX", "EUREX");
    fdax->UseMarkttiefe = true;
    M::VerbindeMitServer();
    M::AktiviereAlleTitel();
    ASSERT_TRUE(warte([&] { return sim.abos().size() == 2; }));
    EXPECT_EQ(sim.abos()[1].modus, "L2");
    uhr.vorstellen(std::chrono::seconds(30));  // the market moves on
    ASSERT_TRUE(warte([&] {
        return dateiExistiert(M::Datenordner + "Aktien/SAP@ETR.VQX") &&
               dateiExistiert(M::Datenordner + "Aktien/FDAX@EUREX-BIDMT1.VQX") &&
               dateiExistiert(M::Datenordner + "Aktien/FDAX@EUREX-ASK.VQX");
    }));
    EXPECT_GT(logik.Kurszaehler, 0);
}

TEST_F(MitSimsino, ServerWegUndWiederDa) {
    auto sap = titel("SAP", "ETR");
    M::VerbindeMitServer();
    M::AktiviereAlleTitel();
    ASSERT_TRUE(warte([&] { return sim.abos().size() == 1; }));
    // The server drops the connection and refuses new ones for a while.
    sim.trenneAlle();
    sim.setzeVerweigern(true);
    ASSERT_TRUE(warte([&] { return ansicht.warnung; }));
    EXPECT_EQ(ansicht.warntext,
              "Achtung: Keine Verbindung zum sino Server!\r\nEs werden keine Daten aufgezeichnet!");
    EXPECT_TRUE(ansicht.echo);
    const auto verloren = logik.VerbindungVerlorenUm;
    EXPECT_EQ(verloren, gelaufenMs());
    // No attempt before ten seconds; a refused one keeps the warning up.
    uhr.vorstellen(std::chrono::seconds(9));
    logik.EchoZeitgeber_Timer();
    EXPECT_EQ(logik.VerbindungVerlorenUm, verloren);
    uhr.vorstellen(std::chrono::seconds(1));
    logik.EchoZeitgeber_Timer();
    EXPECT_NE(logik.VerbindungVerlorenUm, verloren);
    ASSERT_TRUE(warte([&] { return logik.daveSock().State() == sockzustand::Fehler; }));
    EXPECT_TRUE(ansicht.warnung);
    // The server is back: the next retry connects and renews the subscriptions.
    sim.setzeVerweigern(false);
    sim.leereEmpfangen();
    uhr.vorstellen(std::chrono::seconds(10));
    logik.EchoZeitgeber_Timer();
    ASSERT_TRUE(warte([&] { return sim.abos().size() == 1 && !ansicht.warnung; }));
    EXPECT_FALSE(logik.VerbindungVerlorenUm);
    EXPECT_FALSE(ansicht.echo);
    EXPECT_NE(log().find("Verbindung zum Server wieder hergestellt"), std::string::npos);
    EXPECT_EQ(sim.empfangen().front(), "CI|REV=2.24|NAME=Kelmoran-VQX");
}

TEST_F(MitTestsocket, WartenAufVerbindungZehnBisElfSekunden) {
    // A server that never answers: the socket stays in "connecting". The
    // condition looked at every 100 ms, or only when the wait ends (a wait
    // that sleeps while nothing happens).
    UhrPumpe schritte{uhr, std::chrono::milliseconds(100)};
    vqx::test::SchlafendeUhrPumpe schlafend{uhr};
    for (Ereignisschleife* pumpe :
         {static_cast<Ereignisschleife*>(&schritte), static_cast<Ereignisschleife*>(&schlafend)}) {
        EreignisschleifeEinsetzen einsetzen{*pumpe};
        uhr.vorstellen(std::chrono::milliseconds(700));  // in the middle of a second
        const auto beginn = uhr.jetzt();
        M::VerbindeMitServer();
        const auto gewartet = uhr.jetzt() - beginn;
        EXPECT_GT(gewartet, std::chrono::seconds(10));
        EXPECT_LE(gewartet, std::chrono::seconds(11));
    }
    EXPECT_NE(log().find("Es besteht keine Verbindung zu sino MX-PRO!"), std::string::npos);
}

TEST_F(MitTestsocket, FehlerzustandWirdVorDemVersuchGeschlossen) {
    hand.z->state = sockzustand::Fehler;
    hand.z->nachConnect = sockzustand::Fehler;  // fails at once
    M::DavePort = 4711;
    M::VerbindeMitServer();
    EXPECT_EQ(hand.z->protokoll, (std::vector<std::string>{"close", "connect 127.0.0.1:4711"}));
    // A port the socket refuses raises to the caller (start-up asks then).
    M::DavePort = 70000;
    EXPECT_THROW(M::VerbindeMitServer(), Laufzeitfehler);
}

TEST_F(MitTestsocket, AboModiUndPausenflags) {
    hand.z->state = sockzustand::Verbunden;
    auto l2 = titel("FDAX", "EUREX");
    l2->UseMarkttiefe = l2->BidAsk = true;
    auto alle = titel("EURUSD", "Xetra");
    alle->BidAsk = true;
    auto lto = titel("SAP", "ETR");
    M::Optionen.KursAufzeichnungDeaktivieren = true;
    M::Optionen.BidAskWartetLast = true;
    M::Optionen.AufzeichnungsPauseBoersen = "ETR, xetra";
    for (const auto& t : {l2, alle, lto}) M::AbonniereKurse(*t);
    EXPECT_EQ(hand.gesendet(),
              (std::vector<std::string>{"QTS|SYMBOL=FDAX|EXCHANGE=EUREX|MODE=L2\n",
                                        "QTS|SYMBOL=EURUSD|EXCHANGE=Xetra|MODE=ALL\n",
                                        "QTS|SYMBOL=SAP|EXCHANGE=ETR|MODE=LTO\n"}));
    EXPECT_FALSE(l2->AufzeichnungspauseVerwenden);
    EXPECT_TRUE(alle->AufzeichnungspauseVerwenden);
    EXPECT_TRUE(lto->AufzeichnungspauseVerwenden);
    EXPECT_TRUE(l2->TitelBidAskWartetaufLast);
    M::Optionen.AufzeichnungsPauseBoersen.clear();  // empty: every title
    M::AbonniereKurse(*l2);
    EXPECT_TRUE(l2->AufzeichnungspauseVerwenden);
    // On a closed socket the send raises to the caller.
    hand.z->state = sockzustand::Geschlossen;
    EXPECT_THROW(M::AbonniereKurse(*lto), Laufzeitfehler);
    EXPECT_THROW(M::SetzePositionsUpdates(), Laufzeitfehler);
}

TEST_F(MitTestsocket, AlleAbUndAnmelden) {
    titel("SAP", "ETR");
    titel("AUS", "ETR", false);
    titel("BAS", "ETR");
    M::DeaktiviereAlleTitel();  // closed: nothing sent, nothing raised
    M::AktiviereAlleTitel();
    EXPECT_TRUE(hand.gesendet().empty());
    hand.z->state = sockzustand::Verbunden;
    M::DeaktiviereAlleTitel();
    M::AktiviereAlleTitel();
    EXPECT_EQ(
        hand.gesendet(),
        (std::vector<std::string>{
            "QTS|SYMBOL=SAP|EXCHANGE=ETR|MODE=OFF\n", "QTS|SYMBOL=BAS|EXCHANGE=ETR|MODE=OFF\n",
            "QTS|SYMBOL=SAP|EXCHANGE=ETR|MODE=LTO\n", "QTS|SYMBOL=BAS|EXCHANGE=ETR|MODE=LTO\n"}));
}

// The junction of a subscribed title's file is the first record its stream
// wrote there, stamped as the line says (the platform's clock, here 20 s
// ahead of the PC's), per price kind. Nothing of it outlives the
// subscription: the connection lost, the subscriptions ended, the title
// switched off, or a new subscription.
TEST_F(MitTestsocket, EineNahtstelleJeAboUndKursart) {
    auto t = titel("SAP", "ETR");
    t->BidAsk = true;
    M::UTCVersatz = 60;
    t->ZeitKorrektur = oleZeit(0, 0, 2);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        uhr.jetzt().time_since_epoch() + std::chrono::seconds(20))
                        .count();
    const auto zeile = [](std::int64_t zeit, const char* typ) {
        return "T|EXCHANGE=ETR|SYMBOL=SAP|TIME=" + std::to_string(zeit) +
               "|PRICE=101|SIZE=5|TYPE=" + typ + "\n";
    };
    const auto stempel = [&](std::int64_t zeit) {
        return oleAusMillisekunden(static_cast<double>(zeit)) + 60 * kMinute + t->ZeitKorrektur;
    };
    hand.verbinde();
    M::AbonniereKurse(*t);
    EXPECT_TRUE(t->Abonniert());
    EXPECT_EQ(t->Naht(M::kursart::Bezahlt).liveAb(), 0);
    hand.empfange(zeile(ms + 700, "BID") + zeile(ms + 1200, "LAST") + zeile(ms + 2400, "LAST"));
    EXPECT_DOUBLE_EQ(t->Naht(M::kursart::Geld).liveAb(), stempel(ms + 700));
    EXPECT_DOUBLE_EQ(t->Naht(M::kursart::Bezahlt).liveAb(), stempel(ms + 1200));
    EXPECT_DOUBLE_EQ(t->Naht(M::kursart::BAVolumen).liveAb(), stempel(ms + 1200));
    EXPECT_EQ(t->Naht(M::kursart::Brief).liveAb(), 0);

    const std::vector<std::pair<const char*, std::function<void()>>> faelle = {
        {"connection lost", [&] { hand.schliesseVomServer(); }},
        {"all subscriptions ended", [&] { M::DeaktiviereAlleTitel(); }},
        {"title switched off", [&] { t->setzeAktiv(false); }},
        {"subscribed again", [&] { M::AbonniereKurse(*t); }},
    };
    for (const auto& [name, ende] : faelle) {
        SCOPED_TRACE(name);
        hand.verbinde();
        t->setzeAktiv(true);
        M::AbonniereKurse(*t);
        hand.empfange(zeile(ms + 3000, "LAST"));
        ASSERT_GT(t->Naht(M::kursart::Bezahlt).liveAb(), 0);
        ende();
        EXPECT_EQ(t->Abonniert(), std::string(name) == "subscribed again");
        for (const auto k : {M::kursart::Bezahlt, M::kursart::Geld, M::kursart::BAVolumen})
            EXPECT_EQ(t->Naht(k).liveAb(), 0) << k;
    }
}

// With the automatic data maintenance on, a gap (from the stored end at the
// start, from the last tick when the connection is lost) keeps DaveLastEnd
// at its start while ticks come, as long as no back-fill over it has run to
// its end (here none can start); without it DaveLastEnd follows the ticks.
TEST_F(MitTestsocket, LueckeHaeltDasEndeDerAufzeichnung) {
    titel("SAP", "ETR");
    struct Fall {
        const char* name;
        bool automatisch;
        bool verbindungVerloren;
        const char* gespeichert;
    };
    for (const Fall& f :
         {Fall{"start", true, false, "45000.5"}, Fall{"start, off", false, false, "45000.625"},
          Fall{"connection lost", true, true, "45000.625"},
          Fall{"connection lost, off", false, true, "45000.75"}}) {
        M::Aufzeichnungsstand = {};
        M::Optionen.AutoDatenpflege = f.automatisch;
        M::Schreibe("Datenpflege", "DaveLastEnd", "45000.5");
        M::LetzteTickzeit = M::LetzterLivestempel = 0;
        if (!f.verbindungVerloren) M::OeffneLueckeBisZumStart();
        hand.verbinde();
        M::LetzteTickzeit = M::LetzterLivestempel = 45000.625;
        if (f.verbindungVerloren) {
            hand.schliesseVomServer();
            uhr.vorstellen(std::chrono::seconds(10));
            logik.EchoZeitgeber_Timer();
            hand.verbinde();
            M::LetzteTickzeit = M::LetzterLivestempel = 45000.75;
        }
        logik.LetzteSicherung = 0;
        logik.TickzaehlerTimer_Timer();
        EXPECT_EQ(M::Lese("Datenpflege", "DaveLastEnd", ""), f.gespeichert) << f.name;
        logik.Entlade();
        EXPECT_EQ(M::Lese("Datenpflege", "DaveLastEnd", ""), f.gespeichert) << f.name;
        titel("SAP", "ETR");
    }
}

TEST_F(MitTestsocket, SymbolMitTrennzeichenWirdNichtGesendet) {
    hand.z->state = sockzustand::Verbunden;
    auto t = titel("SAP|MODE=OFF", "ETR");
    M::AbonniereKurse(*t);
    M::AbonniereKurse(*t);
    M::DeaktiviereAlleTitel();
    EXPECT_TRUE(hand.gesendet().empty());
    EXPECT_EQ(zaehle(log(), "wird nicht abonniert"), 1);
}

TEST_F(MitTestsocket, ZweiSchliessereignisseEineWarnung) {
    hand.verbinde();
    hand.schliesseVomServer();
    const auto verloren = logik.VerbindungVerlorenUm;
    uhr.vorstellen(std::chrono::seconds(3));
    hand.schliesseVomServer();
    EXPECT_EQ(logik.VerbindungVerlorenUm, verloren);
    EXPECT_EQ(ansicht.toene, 2);
    EXPECT_EQ(ansicht.nachVorn, 1);
    // One status line for the loss, however often the socket reports it.
    EXPECT_EQ(zaehle(log(), "Verbindung zum Server unterbrochen"), 1);
    // The retry counts from the first close.
    uhr.vorstellen(std::chrono::seconds(7));
    logik.EchoZeitgeber_Timer();
    EXPECT_EQ(hand.z->protokoll.back(), "connect 127.0.0.1:40411");
}

// The retry comes ten seconds of time passed after the loss, whatever this
// PC's clock is set to meanwhile; on reconnection the data maintenance
// starts after a gap of more than a second since the last tick.
TEST_F(MitTestsocket, NeuverbindungOhneUndMitDatenpflege) {
    titel("SAP", "ETR");
    hand.verbinde();
    M::Optionen.AutoDatenpflege = true;
    struct Fall {
        const char* name;
        double letzteTick;  // seconds before the reconnection, -1: none yet
        bool datenpflege;
        int zurueckS = 0;  // this PC's clock set back (negative: forward) while down
    };
    // Without a data-maintenance form in this test, a due start shows as the two lines.
    for (const Fall& f :
         {Fall{"kein Tick", -1, false}, Fall{"unter einer Sekunde", 0, false},
          Fall{"zwei Sekunden", 2, true}, Fall{"zwei Sekunden, Uhr zurückgestellt", 2, true, 3600},
          Fall{"zwei Sekunden, Uhr vorgestellt", 2, true, -3600}}) {
        SCOPED_TRACE(f.name);
        hand.schliesseVomServer();
        uhr.setze(uhr.jetzt() - std::chrono::seconds(f.zurueckS));
        hand.z->protokoll.clear();
        for (int s = 1; s <= 10; ++s) {
            uhr.vorstellen(std::chrono::milliseconds(s < 10 ? 999 : 1009));
            logik.EchoZeitgeber_Timer();
            EXPECT_EQ(hand.z->protokoll,
                      s < 10 ? std::vector<std::string>{}
                             : std::vector<std::string>{"connect 127.0.0.1:40411"})
                << s << " s";
        }
        // The tick was stamped before the clock was set.
        M::LetzteTickzeit = M::LetzterLivestempel =
            f.letzteTick < 0 ? 0 : oleJetzt() + (f.zurueckS - f.letzteTick) / 86400.0;
        M::LetzteTickGelaufenMs = gelaufenMs() - std::llround(std::max(f.letzteTick, 0.0) * 1000);
        hand.z->gesendet.clear();
        const int vorher = zaehle(log(), "Datenlücke");
        hand.verbinde();
        EXPECT_EQ(zaehle(log(), "Datenlücke"), vorher + (f.datenpflege ? 1 : 0));
        EXPECT_EQ(hand.gesendet(),
                  (std::vector<std::string>{
                      "CI|REV=2.24|NAME=Kelmoran-VQX\n", "QTS|SYMBOL=SAP|EXCHANGE=ETR|MODE=OFF\n",
                      "QTS|SYMBOL=SAP|EXCHANGE=ETR|MODE=LTO\n", "NPR|UPDATE=OFF\n"}));
        uhr.setze(uhr.jetzt() + std::chrono::seconds(f.zurueckS));
        uhr.vorstellen(std::chrono::seconds(1));
    }
    // A connection made by start-up (no loss pending) is no reconnection.
    hand.z->gesendet.clear();
    hand.verbinde();
    EXPECT_EQ(hand.gesendet(), std::vector<std::string>{"CI|REV=2.24|NAME=Kelmoran-VQX\n"});
}

TEST_F(MitTestsocket, EndeDerAufzeichnungMitPunkt) {
    // Never written without a tick.
    for (int i = 0; i < 3; ++i) {
        logik.TickzaehlerTimer_Timer();
        uhr.vorstellen(std::chrono::seconds(61));
    }
    EXPECT_EQ(M::Lese("Datenpflege", "DaveLastEnd", "fehlt"), "fehlt");
    // Once a minute, with "." as the decimal separator.
    M::LetzterLivestempel = 45244.5;
    logik.TickzaehlerTimer_Timer();
    EXPECT_EQ(M::Lese("Datenpflege", "DaveLastEnd", ""), "45244.5");
    M::LetzterLivestempel = 45244.75;
    uhr.vorstellen(std::chrono::seconds(30));
    logik.TickzaehlerTimer_Timer();
    EXPECT_EQ(M::Lese("Datenpflege", "DaveLastEnd", ""), "45244.5");
    uhr.vorstellen(std::chrono::seconds(31));
    logik.TickzaehlerTimer_Timer();
    EXPECT_EQ(M::Lese("Datenpflege", "DaveLastEnd", ""), "45244.75");
}

TEST_F(MitTestsocket, TickrateUndStatuszeile) {
    auto t = titel("SAP", "ETR");
    t->BidAsk = true;
    titel("AUS", "ETR", false);
    titel("BAS", "ETR");
    logik.TitelInfoAktualisieren(false);
    EXPECT_EQ(ansicht.titelinfo, "2 Titel aktiviert, 1 mit Geld/Brief (0,0 Ticks/s)");
    uhr.vorstellen(std::chrono::seconds(1));
    logik.Kurszaehler = 10;  // the first computation after the count only sets the base
    logik.TitelInfoAktualisieren(true);
    EXPECT_EQ(logik.TickRate, 0.0f);
    uhr.vorstellen(std::chrono::seconds(4));
    logik.Kurszaehler = 40;
    logik.TitelInfoAktualisieren(true);
    EXPECT_EQ(ansicht.titelinfo, "2 Titel aktiviert, 1 mit Geld/Brief (7,5 Ticks/s)");
    logik.TitelInfoAktualisieren(true);  // no time passed: nothing changes
    EXPECT_NEAR(logik.TickRate, 7.5f, 1e-3);
}

TEST_F(MitTestsocket, BriefkastenQuit) {
    IBModul::SchreibeRegistry(M::AppName, "Kommando", "DoQuit", "1");
    logik.TickzaehlerTimer_Timer();
    EXPECT_EQ(ansicht.entladen, 1);
    EXPECT_NE(log().find("VQX wird durch Kommando /Quit beendet"), std::string::npos);
    logik.TickzaehlerTimer_Timer();
    EXPECT_EQ(ansicht.entladen, 1);
}

TEST_F(MitTestsocket, BriefkastenRestart) {
    int gestartet = 0;
    bool gelingt = false;
    logik.StarteNeustartProgramm = [&] {
        ++gestartet;
        return gelingt;
    };
    // The restart program is missing: said once, the program runs on.
    for (int i = 0; i < 2; ++i) {
        IBModul::SchreibeRegistry(M::AppName, "Kommando", "Restart", "1");
        logik.TickzaehlerTimer_Timer();
        uhr.vorstellen(std::chrono::seconds(1));
    }
    EXPECT_EQ(gestartet, 2);
    EXPECT_EQ(ansicht.entladen, 0);
    EXPECT_EQ(zaehle(log(), "Kein Neustart von VQX möglich (Datei 'VQXIBAutoNeustart.exe' fehlt)."),
              1);
    logik.TickzaehlerTimer_Timer();  // the request was taken out of the mailbox
    EXPECT_EQ(gestartet, 2);
    gelingt = true;
    IBModul::SchreibeRegistry(M::AppName, "Kommando", "Restart", "1");
    logik.TickzaehlerTimer_Timer();
    EXPECT_EQ(ansicht.entladen, 1);
}

TEST_F(MitTestsocket, EntladenBeendetAbosUndSichertDasEnde) {
    titel("SAP", "ETR");
    hand.verbinde();
    M::LetzterLivestempel = 45000.25;
    logik.Entlade();
    EXPECT_EQ(hand.gesendet(),
              (std::vector<std::string>{"CI|REV=2.24|NAME=Kelmoran-VQX\n",
                                        "QTS|SYMBOL=SAP|EXCHANGE=ETR|MODE=OFF\n"}));
    EXPECT_EQ(hand.z->state, sockzustand::Geschlossen);
    EXPECT_TRUE(M::Titelsammlung.leer());
    EXPECT_EQ(M::Lese("Datenpflege", "DaveLastEnd", ""), "45000.25");
}

TEST_F(MitTestsocket, Utcversatz) {
    // The tests run in Europe/Berlin: winter +60, summer +120 minutes.
    uhr.setzeLokal(oleDatum(2023, 1, 15) + oleZeit(12, 0, 0));
    EXPECT_EQ(M::ErmittleUTCVersatz(), 60);
    uhr.setzeLokal(oleDatum(2023, 7, 15) + oleZeit(12, 0, 0));
    EXPECT_EQ(M::ErmittleUTCVersatz(), 120);
}

TEST_F(MitTestsocket, VergleicheKontrakt) {
    clTitelobjekt a, b;
    a.Symbol = "Sap";
    a.Börsenplatz = "etr";
    b.Symbol = "SAP";
    b.Börsenplatz = "ETR";
    EXPECT_TRUE(M::VergleicheKontrakt(a, b));
    b.Börsenplatz = "ETR ";
    EXPECT_FALSE(M::VergleicheKontrakt(a, b));
}

// One line the stream contradicts, the last before the connection drops (a
// day ahead, or of a title the program does not record): the gap and the
// stored end stay at the stream's own last stamp, so every title is asked
// from there and not from tomorrow.
TEST_F(MitTestsocket, EinVerirrterStempelVorDemAbbruchVerschiebtNichts) {
    titel("SAP", "ETR");
    titel("BAS", "ETR");
    M::Optionen.AutoDatenpflege = true;
    M::UTCVersatz = 60;
    constexpr long long neunUhr = 1699866000000LL;  // 13.11.2023 09:00 UTC
    constexpr long long tag = 86400000LL;
    auto zeile = [](const char* symbol, long long ms) {
        return std::string("T|SYMBOL=") + symbol + "|EXCHANGE=ETR|TIME=" + std::to_string(ms) +
               "|PRICE=10|SIZE=5|TYPE=LAST";
    };
    const double letzter = oleAusMillisekunden(static_cast<double>(neunUhr + 5000)) + 60 * (1.0 / 1440);
    for (const auto& [name, verirrt] :
         {std::pair{"a day ahead", zeile("SAP", neunUhr + tag + 6000)},
          std::pair{"an unknown title", zeile("XYZ", neunUhr + tag + 6000)}}) {
        SCOPED_TRACE(name);
        M::Aufzeichnungsstand = {};
        M::Quellzeitlauf = Quellzeit{};
        M::LetzteTickzeit = M::LetzterLivestempel = 0;
        hand.verbinde();
        logik.WerteKurszeileAus(zeile("SAP", neunUhr));
        uhr.vorstellen(std::chrono::seconds(5));
        logik.WerteKurszeileAus(zeile("BAS", neunUhr + 5000));
        uhr.vorstellen(std::chrono::seconds(1));
        logik.WerteKurszeileAus(verirrt);
        hand.schliesseVomServer();
        uhr.vorstellen(std::chrono::seconds(10));
        logik.EchoZeitgeber_Timer();
        hand.verbinde();
        EXPECT_DOUBLE_EQ(M::LetzterLivestempel, letzter);
        EXPECT_DOUBLE_EQ(M::Aufzeichnungsstand.zuSpeichern(M::LetzterLivestempel), letzter);
        logik.LetzteSicherung = 0;
        logik.TickzaehlerTimer_Timer();
        EXPECT_EQ(M::Lese("Datenpflege", "DaveLastEnd", ""), M::DaveZahltext(letzter));
    }
}
