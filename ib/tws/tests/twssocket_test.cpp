// TwsSocketControl against simtws on loopback, and against a peer that
// breaks the protocol.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>

#include "ib/tws/simtwssocket.h"
#include "ib/tws/tests/ereignistext.h"
#include "ib/tws/twscodec.h"
#include "ib/tws/twssocket.h"
#include "platform/oledate.h"
#include "platform/uhr.h"

using namespace vqx;
using namespace vqx::tws;

namespace {

// Lets the event loop run until the condition holds (real time: bytes on loopback).
bool warte(const std::function<bool()>& bedingung, int ms = 5000) {
    QDeadlineTimer frist(ms);
    while (!bedingung()) {
        if (frist.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void laufeKurz() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

bool enthaelt(const std::vector<std::string>& z, const std::string& anfang) {
    for (const auto& s : z)
        if (s.rfind(anfang, 0) == 0) return true;
    return false;
}

class TwsSocket : public ::testing::Test {
protected:
    TwsSocket() { TwsSocketControl::setzeWartehilfe([] { QCoreApplication::processEvents(); }); }
    ~TwsSocket() override { TwsSocketControl::setzeWartehilfe({}); }

    static SimTwsEinstellungen einstellungen() {
        SimTwsEinstellungen e;
        e.markt = {42, 4.0};
        return e;
    }
    void starte(SimTwsEinstellungen e = einstellungen()) {
        tws = std::make_shared<SimTwsServer>(e);
        server = std::make_unique<SimTwsSocketServer>(tws);
        server->setzeStatus([this](const std::string& s) { status.push_back(s); });
        ASSERT_TRUE(server->lausche(0)) << server->fehler();
    }
    // Connects, and waits until the connection is ready (nextValidId).
    void verbinde(TwsSocketControl& c, test::Ereignistext& e, int clientId) {
        c.setzeEreignisse(&e);
        c.connect("", server->port(), clientId, false);
        ASSERT_FALSE(c.connectionTime().empty());
        ASSERT_TRUE(warte([&] {
            server->takt();
            return enthaelt(e.zeilen, "nextValidId");
        }));
    }
    void vor(int ms) { uhr.vorstellen(std::chrono::milliseconds(ms)); }

    // Tuesday, 10 March 2026, 10:00:00 local (CET).
    StellbareUhr uhr{oleDatum(2026, 3, 10) + oleZeit(10, 0, 0)};
    UhrEinsetzen uhrGuard{uhr};
    std::shared_ptr<SimTwsServer> tws;
    std::unique_ptr<SimTwsSocketServer> server;
    std::vector<std::string> status;
};

}  // namespace

TEST_F(TwsSocket, ConnectAndSubscribeGiveTheEventsOfTheInProcessSimulation) {
    starte();
    // The same market in process, on the same clock.
    auto nah = std::make_shared<SimTwsServer>(einstellungen());
    SimTws direkt(nah);
    test::Ereignistext erwartet, gelesen;
    direkt.setzeEreignisse(&erwartet);
    direkt.connect("", 7496, 5, false);
    direkt.takt();

    TwsSocketControl c;
    verbinde(c, gelesen, 5);
    EXPECT_EQ(c.serverVersion(), 176);
    EXPECT_EQ(c.connectionTime().rfind("20260310 10:00:00", 0), 0u) << c.connectionTime();
    EXPECT_EQ(server->anzahlVerbindungen(), 1);
    ASSERT_NE(server->verbindung(5), nullptr);
    ASSERT_TRUE(warte([&] { return gelesen.zeilen.size() >= erwartet.zeilen.size(); }));
    EXPECT_EQ(gelesen.zeilen, erwartet.zeilen);

    for (auto* ziel : std::initializer_list<TwsControl*>{&direkt, &c}) {
        ziel->reqMktData(7, "SIE", "STK", "", 0, "", "", "IBIS", "", "EUR", "", false, false, {});
        ziel->reqMktDepth(8, "SAP", "STK", "", 0, "", "", "IBIS", "EUR", 5, false, {});
        ziel->reqMktDataByLocalSymbol(9, "EUR.USD", "CASH", "IDEALPRO", "", "USD", "", false, false, {});
        ziel->reqAccountUpdates(true, "");
        ziel->reqCurrentTime();
    }
    ASSERT_TRUE(warte([&] { return server->verbindung(5)->marktdatenAbos().size() == 2; }));
    laufeKurz();
    for (int schritt = 0; schritt < 40; ++schritt) {
        vor(50);
        direkt.takt();
        server->takt();
        ASSERT_TRUE(warte([&] { return gelesen.zeilen.size() >= erwartet.zeilen.size(); }));
    }
    EXPECT_GT(erwartet.zeilen.size(), 100u);
    EXPECT_EQ(gelesen.zeilen, erwartet.zeilen);

    // Cancelled: nothing more for that id.
    c.cancelMktData(7);
    c.cancelMktDepth(8, false);
    ASSERT_TRUE(warte([&] { return server->verbindung(5)->marktdatenAbos().size() == 1; }));
    EXPECT_TRUE(server->verbindung(5)->tiefenAbos().empty());
}

TEST_F(TwsSocket, HistoryAndContractDetailsGiveTheEventsOfTheInProcessSimulation) {
    starte();
    auto nah = std::make_shared<SimTwsServer>(einstellungen());
    SimTws direkt(nah);
    test::Ereignistext erwartet, gelesen;
    direkt.setzeEreignisse(&erwartet);
    direkt.connect("", 7496, 3, false);
    TwsSocketControl c;
    verbinde(c, gelesen, 3);
    ASSERT_TRUE(warte([&] {
        direkt.takt();
        return gelesen.zeilen.size() >= erwartet.zeilen.size();
    }));

    TwsContract sie;
    sie.symbol = "SIE";
    sie.secType = "STK";
    sie.exchange = "IBIS";
    sie.currency = "EUR";
    TwsContract xyz = sie;
    xyz.symbol = "XYZ";
    for (auto* t : {nah.get(), tws.get()}) {
        t->unbekannterTitel("XYZ");
        t->setzeAntwortVerzoegerung(std::chrono::milliseconds(200));
    }
    for (auto* ziel : std::initializer_list<TwsControl*>{&direkt, &c}) {
        ziel->reqContractDetails(2, sie);
        ziel->reqHistoricalData(1, sie, "20260310 09:59:50", "30", "1 secs", "TRADES", false, 1, false, {});
        ziel->reqHistoricalData(5, sie, "", "20", "1 secs", "BID", false, 2, false, {});
        ziel->reqHistoricalData(4, xyz, "", "5", "1 secs", "BID", false, 1, false, {});
    }
    laufeKurz();
    for (int schritt = 0; schritt < 6; ++schritt) {
        vor(50);
        direkt.takt();
        server->takt();
        ASSERT_TRUE(warte([&] { return gelesen.zeilen.size() >= erwartet.zeilen.size(); }));
    }
    EXPECT_TRUE(enthaelt(erwartet.zeilen, "historicalDataEnd 1 "));
    EXPECT_TRUE(enthaelt(erwartet.zeilen, "historicalDataEnd 5 "));
    EXPECT_TRUE(enthaelt(erwartet.zeilen, "contractDetailsEx 2 SIE"));
    EXPECT_TRUE(enthaelt(erwartet.zeilen, "errMsg 4 200 "));
    EXPECT_EQ(gelesen.zeilen, erwartet.zeilen);
}

// The workstation's texts travel as UTF-8: the simulated one writes a name
// with umlauts in UTF-8 bytes, and the control reads it back whole.
TEST_F(TwsSocket, ANameWithUmlautsTravelsInUtf8) {
    starte();
    TwsContract muv2;
    muv2.symbol = "MUV2";
    muv2.secType = "STK";
    muv2.exchange = "IBIS";
    muv2.currency = "EUR";
    auto nah = std::make_shared<SimTwsServer>(einstellungen());
    SimTws direkt(nah);
    EreignisKodierer geschrieben(176);
    direkt.setzeEreignisse(&geschrieben);
    direkt.connect("", 7496, 3, false);
    direkt.reqContractDetails(2, muv2);
    vor(50);
    direkt.takt();
    geschrieben.leere();
    const std::string utf8 = "M\xC3\xBCnchener R\xC3\xBC" "ck AG";
    EXPECT_NE(geschrieben.ausgang().find(std::string(1, '\0') + utf8 + std::string(1, '\0')), std::string::npos);

    TwsSocketControl c;
    test::Ereignistext gelesen;
    verbinde(c, gelesen, 3);
    c.reqContractDetails(2, muv2);
    ASSERT_TRUE(warte([&] {
        vor(50);
        server->takt();
        return enthaelt(gelesen.zeilen, "contractDetailsEx 2 ");
    }));
    for (const auto& z : gelesen.zeilen) {
        if (z.rfind("contractDetailsEx 2 ", 0) == 0) {
            EXPECT_NE(z.find("|Münchener Rück AG|"), std::string::npos) << z;
        }
    }
}

TEST_F(TwsSocket, RefusedConnectionsAndOldVersionsLeaveTheControlUnconnected) {
    starte();
    const int port = server->port();
    test::Ereignistext e;
    TwsSocketControl c;
    c.setzeEreignisse(&e);

    tws->verweigereVerbindungen(true);
    c.connect("127.0.0.1", port, 1, false);
    EXPECT_TRUE(c.connectionTime().empty());
    EXPECT_EQ(c.serverVersion(), 0);
    EXPECT_TRUE(e.zeilen.empty());  // never inside the call
    ASSERT_TRUE(warte([&] { return !e.zeilen.empty(); }));
    EXPECT_EQ(e.zeilen[0].rfind("errMsg -1 502 Couldn't connect to TWS", 0), 0u) << e.zeilen[0];

    // Nothing listens at all.
    server.reset();
    e.zeilen.clear();
    c.connect("", port, 1, false);
    EXPECT_TRUE(c.connectionTime().empty());
    ASSERT_TRUE(warte([&] { return !e.zeilen.empty(); }));
    EXPECT_EQ(e.zeilen[0].rfind("errMsg -1 502 ", 0), 0u);

    // A workstation older than the versions this control reads.
    auto alt = einstellungen();
    alt.serverVersion = 157;
    starte(alt);
    e.zeilen.clear();
    c.connect("", server->port(), 1, false);
    EXPECT_TRUE(c.connectionTime().empty());
    ASSERT_TRUE(warte([&] { return !e.zeilen.empty(); }));
    EXPECT_EQ(e.zeilen[0],
              "errMsg -1 503 Die TWS meldet die Server-Version 157; unterstützt werden die Versionen 166 bis 176. "
              "Bitte eine aktuelle TWS oder ein aktuelles IB Gateway verwenden.");

    // A request without a connection: "not connected", later.
    e.zeilen.clear();
    c.reqMktData(7, "SIE", "STK", "", 0, "", "", "IBIS", "", "EUR", "", false, false, {});
    EXPECT_TRUE(e.zeilen.empty());
    ASSERT_TRUE(warte([&] { return !e.zeilen.empty(); }));
    EXPECT_EQ(e.zeilen[0], "errMsg 7 504 Not connected");
}

TEST_F(TwsSocket, ClientIdInUseDroppedConnectionAndItsRestore) {
    starte();
    TwsSocketControl erste, zweite;
    test::Ereignistext e1, e2;
    verbinde(erste, e1, 9);
    zweite.setzeEreignisse(&e2);
    zweite.connect("", server->port(), 9, false);
    ASSERT_TRUE(warte([&] {
        server->takt();
        return enthaelt(e2.zeilen, "connectionClosed");
    }));
    EXPECT_TRUE(enthaelt(e2.zeilen, "errMsg -1 326 "));
    EXPECT_TRUE(zweite.connectionTime().empty());

    // The TWS drops every connection: connectionClosed, and a new connect works.
    e1.zeilen.clear();
    tws->schliesseVerbindungen();
    ASSERT_TRUE(warte([&] {
        server->takt();
        return enthaelt(e1.zeilen, "connectionClosed");
    }));
    EXPECT_TRUE(erste.connectionTime().empty());
    ASSERT_TRUE(warte([&] { return server->anzahlVerbindungen() == 0; }));
    e1.zeilen.clear();
    verbinde(erste, e1, 9);
    EXPECT_EQ(tws->verbundeneClients(), std::vector<int>{9});

    // The client leaves: its client id is free at the TWS.
    erste.disconnect();
    ASSERT_TRUE(warte([&] { return tws->verbundeneClients().empty(); }));
}

// A peer that answers the handshake and then sends these bytes.
TEST_F(TwsSocket, MalformedMessagesEndTheConnectionWithAStatusLine) {
    auto r = [](const std::vector<std::string>& felder) {
        std::string nutz;
        for (const auto& f : felder) nutz += f + std::string(1, '\0');
        const auto l = static_cast<std::uint32_t>(nutz.size());
        return std::string{static_cast<char>(l >> 24), static_cast<char>(l >> 16), static_cast<char>(l >> 8),
                           static_cast<char>(l)} +
               nutz;
    };
    struct Fall {
        const char* name;
        std::string bytes;
        int code;
    };
    const Fall faelle[] = {
        {"negative length", std::string("\xff\xff\xff\xf0", 4), fehlercode::FalscheLaenge},
        {"16 MiB and one", std::string("\x01\x00\x00\x01", 4), fehlercode::FalscheLaenge},
        {"2 GiB", std::string("\x7f\xff\xff\xff", 4) + "xyz", fehlercode::FalscheLaenge},
        {"truncated field", std::string("\x00\x00\x00\x05" "9\0" "1\0" "7", 9), fehlercode::FehlerhafteNachricht},
        {"price not a number", r({"1", "6", "7", "1", "abc", "1", "0"}), fehlercode::FehlerhafteNachricht},
        {"id beyond 32 bits", r({"9", "1", "4294967296"}), fehlercode::FehlerhafteNachricht},
        {"bar count lies", r({"17", "1", "a", "b", "3", "d", "1", "1", "1", "1", "1", "1", "1"}),
         fehlercode::FehlerhafteNachricht},
        {"good, then bad", r({"9", "1", "1"}) + r({"4", "2"}), fehlercode::FehlerhafteNachricht},
        {"empty message", std::string(4, '\0'), fehlercode::FehlerhafteNachricht},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        QTcpServer peer;
        ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
        QTcpSocket* s = nullptr;
        std::string empfangen;
        QObject::connect(&peer, &QTcpServer::newConnection, [&] {
            s = peer.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, [&] {
                empfangen += s->readAll().toStdString();
                if (empfangen.size() == handshakeAnfrage().size() && empfangen == handshakeAnfrage())
                    s->write(QByteArray::fromStdString(handshakeAntwort(176, "20260310 10:00:00 CET")));
            });
        });
        TwsSocketControl c;
        test::Ereignistext e;
        c.setzeEreignisse(&e);
        c.connect("", peer.serverPort(), 1, false);
        ASSERT_FALSE(c.connectionTime().empty());
        s->write(QByteArray::fromStdString(f.bytes));
        ASSERT_TRUE(warte([&] { return enthaelt(e.zeilen, "connectionClosed"); }));
        EXPECT_TRUE(c.connectionTime().empty());
        EXPECT_TRUE(enthaelt(e.zeilen, "errMsg -1 " + std::to_string(f.code) + " ")) << e.zeilen.front();
        EXPECT_EQ(e.zeilen.back(), "connectionClosed");
        // The control can connect again afterwards.
        laufeKurz();
    }
}

TEST_F(TwsSocket, SimtwsCutsOffAClientThatBreaksTheProtocol) {
    starte();
    struct Fall {
        const char* name;
        std::string bytes;
    };
    const Fall faelle[] = {
        {"no API prefix", "GET / HTTP/1.1\r\n\r\n"},
        {"absurd version length", std::string("API\0\xff\xff\xff\xff", 8)},
        {"version unreadable", std::string("API\0\0\0\0\x03xyz", 11)},
        {"request before the start", handshakeAnfrage() + reqCurrentTime()},
        {"absurd request length", handshakeAnfrage() + startApi(1) + std::string("\x7f\0\0\0", 4)},
        {"broken request", handshakeAnfrage() + startApi(1) + std::string("\0\0\0\x04" "1\0x\0", 8)},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        status.clear();
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(server->port()));
        ASSERT_TRUE(s.waitForConnected(5000));
        s.write(QByteArray::fromStdString(f.bytes));
        ASSERT_TRUE(warte([&] { return s.state() == QAbstractSocket::UnconnectedState; }));
        ASSERT_FALSE(status.empty());
        EXPECT_NE(status.back().find("getrennt"), std::string::npos) << status.back();
    }
    // It still serves a well-behaved client.
    TwsSocketControl c;
    test::Ereignistext e;
    verbinde(c, e, 1);
}
