#include <gtest/gtest.h>

#include <cmath>

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <map>

#include "ib/tws/simtws.h"
#include "ib/tws/twssocket.h"
#include "platform/fehler.h"
#include "platform/oledate.h"
#include "platform/testhilfe.h"
#include "platform/uhr.h"

using namespace vqx;
using namespace vqx::tws;

namespace {

// Every event as one row, with the time it arrived.
struct E {
    std::string art;
    int id = 0;
    int a = 0, b = 0, c = 0;
    double x = 0, y = 0;
    std::string t, t2;
    std::vector<double> v;
    std::int64_t ms = 0;

    E(std::string art_, int id_ = 0, int a_ = 0, int b_ = 0, int c_ = 0)
        : art(std::move(art_)), id(id_), a(a_), b(b_), c(c_) {}
};

std::int64_t jetztMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(uhr().jetzt().time_since_epoch()).count();
}

class Protokoll : public TwsEreignisse {
public:
    std::vector<E> liste;
    std::function<void(const E&)> danach;  // runs after each event is written down

    std::vector<E> nur(const std::string& art) const {
        std::vector<E> r;
        for (const E& e : liste)
            if (e.art == art) r.push_back(e);
        return r;
    }
    std::vector<int> fehlercodes() const {
        std::vector<int> r;
        for (const E& e : liste)
            if (e.art == "errMsg") r.push_back(e.a);
        return r;
    }

    void connectionClosed() override { neu({"connectionClosed"}); }
    void currentTime(std::int64_t time) override {
        E e{"currentTime"};
        e.x = static_cast<double>(time);
        neu(e);
    }
    void errMsg(int id, int code, const std::string& text, const std::string&) override {
        E e{"errMsg", id, code};
        e.t = text;
        neu(e);
    }
    void nextValidId(int id) override { neu({"nextValidId", id}); }
    void tickPrice(int id, int typ, double preis, bool, bool, bool) override {
        E e{"tickPrice", id, typ};
        e.x = preis;
        neu(e);
    }
    void tickSize(int id, int typ, double groesse) override {
        E e{"tickSize", id, typ};
        e.x = groesse;
        neu(e);
    }
    void tickString(int id, int typ, const std::string& wert) override {
        E e{"tickString", id, typ};
        e.t = wert;
        neu(e);
    }
    void updateAccountValue(const std::string& key, const std::string& wert, const std::string& waehrung,
                            const std::string& konto) override {
        E e{"updateAccountValue"};
        e.t = key;
        e.t2 = wert + "|" + waehrung + "|" + konto;
        neu(e);
    }
    void updateMktDepth(int id, int pos, int op, int seite, double preis, double groesse) override {
        E e{"updateMktDepth", id, pos, op, seite};
        e.x = preis;
        e.y = groesse;
        neu(e);
    }
    void updatePortfolioEx(const TwsContract& c, double pos, double preis, double wert, double einstand,
                           double offen, double realisiert, const std::string& konto) override {
        E e{"updatePortfolioEx"};
        e.t = c.symbol + "|" + c.secType + "|" + c.localSymbol;
        e.t2 = konto;
        e.x = pos;
        e.y = preis;
        e.v = {wert, einstand, offen, realisiert};
        neu(e);
    }
    void contractDetailsEx(int id, const TwsContractDetails& d) override {
        E e{"contractDetailsEx", id};
        e.t = d.longName;
        e.t2 = d.contract.symbol + "|" + d.contract.localSymbol;
        e.x = d.minTick;
        e.y = static_cast<double>(d.conId);
        neu(e);
    }
    void historicalData(int id, const std::string& datum, double o, double h, double l, double c, double vol,
                        int anzahl, double wap, bool) override {
        E e{"historicalData", id, anzahl};
        e.t = datum;
        e.v = {o, h, l, c, vol, wap};
        neu(e);
    }
    void historicalDataEnd(int id, const std::string& von, const std::string& bis) override {
        E e{"historicalDataEnd", id};
        e.t = von;
        e.t2 = bis;
        neu(e);
    }

private:
    void neu(E e) {
        e.ms = jetztMs();
        liste.push_back(e);
        if (danach) danach(e);  // a copy: the handler may add to the list
    }
};

std::int64_t leseDatum(const std::string& s) {
    Datumsteile t;
    t.jahr = std::stoi(s.substr(0, 4));
    t.monat = std::stoi(s.substr(4, 2));
    t.tag = std::stoi(s.substr(6, 2));
    t.stunde = std::stoi(s.substr(9, 2));
    t.minute = std::stoi(s.substr(12, 2));
    t.sekunde = std::stoi(s.substr(15, 2));
    return unixAusOle(oleAusTeilen(t));
}

TwsContract vertrag(const std::string& symbol = "SIE", const std::string& typ = "STK") {
    TwsContract c;
    c.symbol = symbol;
    c.secType = typ;
    c.exchange = "IBIS";
    c.currency = "EUR";
    return c;
}

class SimTwsTest : public ::testing::Test {
protected:
    static SimTwsEinstellungen einstellungen() {
        SimTwsEinstellungen e;
        e.markt = {42, 4.0};
        return e;
    }

    test::TempOrdner ordner;
    // Tuesday, 10 March 2026, 10:00:00 local (CET).
    StellbareUhr stellbar{oleDatum(2026, 3, 10) + oleZeit(10, 0, 0)};
    UhrEinsetzen uhrGuard{stellbar};
    std::shared_ptr<SimTwsServer> server = std::make_shared<SimTwsServer>(einstellungen());

    void vor(int ms) { stellbar.vorstellen(std::chrono::milliseconds(ms)); }
    void laufe(int ms, int schritt = 50) {
        for (int t = 0; t < ms; t += schritt) {
            vor(schritt);
            server->takt();
        }
    }
    std::unique_ptr<SimTws> verbinde(Protokoll& p, int clientId) {
        auto s = std::make_unique<SimTws>(server);
        s->setzeEreignisse(&p);
        s->connect("", 7496, clientId, false);
        s->takt();
        p.liste.clear();
        return s;
    }
    static void abonniere(SimTws& s, int id, const std::string& symbol = "SIE", const std::string& typ = "STK") {
        s.reqMktData(id, symbol, typ, "", 0, "", "", "IBIS", "", "EUR", "", false, false, {});
    }
};

}  // namespace

TEST_F(SimTwsTest, ConnectAnnouncesTheConnectionAndDisconnectEndsIt) {
    Protokoll p;
    SimTws tws(server);
    tws.setzeEreignisse(&p);
    EXPECT_EQ(tws.connectionTime(), "");
    EXPECT_EQ(tws.serverVersion(), 0);

    tws.connect("127.0.0.1", 7496, 10000, false);
    // Local time and the zone's short name ("CET" in Berlin).
    EXPECT_EQ(tws.connectionTime().rfind("20260310 10:00:00 ", 0), 0u) << tws.connectionTime();
    EXPECT_GT(tws.connectionTime().size(), 18u);
    EXPECT_EQ(tws.serverVersion(), 176);
    EXPECT_TRUE(p.liste.empty());  // events only come with the pump

    tws.reqCurrentTime();
    tws.takt();
    ASSERT_EQ(p.liste.size(), 6u);
    EXPECT_EQ(p.liste[0].art, "nextValidId");
    EXPECT_EQ(p.liste[0].id, 1);
    EXPECT_EQ(p.fehlercodes(), (std::vector<int>{2104, 2104, 2106, 2158}));
    EXPECT_EQ(p.liste[1].id, -1);
    EXPECT_EQ(p.liste[1].t, "Market data farm connection is OK:usfarm");
    EXPECT_EQ(p.liste[5].art, "currentTime");
    EXPECT_EQ(p.liste[5].x, static_cast<double>(unixAusOle(oleDatum(2026, 3, 10) + oleZeit(10, 0, 0))));

    tws.disconnect();
    EXPECT_EQ(tws.connectionTime(), "");
    EXPECT_EQ(tws.serverVersion(), 0);
    EXPECT_TRUE(server->verbundeneClients().empty());
}

TEST_F(SimTwsTest, RefusedConnectionsSayWhy) {
    struct Fall {
        const char* name;
        std::string host;
        int port;
        bool verweigert;
        int code;
    };
    const Fall faelle[] = {
        {"falscher Port", "", 7497, false, 502},
        {"fremder Rechner", "10.1.2.3", 7496, false, 502},
        {"TWS laeuft nicht", "localhost", 7496, true, 502},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        server->verweigereVerbindungen(f.verweigert);
        Protokoll p;
        SimTws tws(server);
        tws.setzeEreignisse(&p);
        tws.connect(f.host, f.port, 10000, false);
        EXPECT_EQ(tws.connectionTime(), "");
        tws.takt();
        ASSERT_EQ(p.fehlercodes(), std::vector<int>{f.code});
        EXPECT_EQ(p.liste[0].id, -1);
        EXPECT_NE(p.liste[0].t.find("Couldn't connect to TWS"), std::string::npos);
    }
}

TEST_F(SimTwsTest, TwoClientsAtOnceButNotTheSameClientIdTwice) {
    Protokoll p1, p2, p3;
    auto live = verbinde(p1, 10000);
    auto backfill = verbinde(p2, 920000002);
    EXPECT_FALSE(live->connectionTime().empty());
    EXPECT_FALSE(backfill->connectionTime().empty());
    EXPECT_EQ(server->verbundeneClients(), (std::vector<int>{10000, 920000002}));

    SimTws doppelt(server);
    doppelt.setzeEreignisse(&p3);
    doppelt.connect("", 7496, 10000, false);
    EXPECT_EQ(doppelt.connectionTime(), "");
    doppelt.takt();
    EXPECT_EQ(p3.fehlercodes(), std::vector<int>{326});

    live->connect("", 7496, 10000, false);  // already connected
    live->takt();
    EXPECT_EQ(p1.fehlercodes(), std::vector<int>{501});

    live->disconnect();  // the id is free again
    doppelt.connect("", 7496, 10000, false);
    EXPECT_FALSE(doppelt.connectionTime().empty());
}

TEST_F(SimTwsTest, SubscriptionStreamsPricesWithTheirSizesUntilCancelled) {
    Protokoll p;
    auto tws = verbinde(p, 10000);
    abonniere(*tws, 7);
    tws->reqMktDataByLocalSymbol(8, "SIE", "STK", "IBIS", "", "EUR", "", false, false, {});
    tws->takt();

    // First the state of the moment: bid, ask and the last trade, each price
    // with its size and the size's echo, then the day's volume.
    std::vector<std::pair<std::string, int>> erwartet = {
        {"tickPrice", 1}, {"tickSize", 0}, {"tickSize", 0}, {"tickPrice", 2}, {"tickSize", 3},
        {"tickSize", 3},  {"tickPrice", 4}, {"tickSize", 5}, {"tickSize", 5}, {"tickSize", 8},
    };
    std::vector<E> sieben;
    for (const E& e : p.liste)
        if (e.id == 7) sieben.push_back(e);
    ASSERT_EQ(sieben.size(), erwartet.size());
    for (std::size_t i = 0; i < erwartet.size(); ++i) {
        EXPECT_EQ(sieben[i].art, erwartet[i].first) << i;
        EXPECT_EQ(sieben[i].a, erwartet[i].second) << i;
    }
    EXPECT_EQ(p.liste.size(), 20u);  // the same for ticker 8

    p.liste.clear();
    laufe(20000);
    std::map<int, int> jeId;
    double geld = 0, brief = 0, volumen = -1;
    for (std::size_t i = 0; i < p.liste.size(); ++i) {
        const E& e = p.liste[i];
        ++jeId[e.id];
        ASSERT_TRUE(e.art == "tickPrice" || e.art == "tickSize");
        if (e.id != 7) continue;
        if (e.art == "tickPrice") {
            // A price is followed at once by its size and the echo of the size.
            ASSERT_LT(i + 2, p.liste.size());
            int groessentyp = e.a == 1 ? 0 : e.a == 2 ? 3 : 5;
            EXPECT_EQ(p.liste[i + 1].art, "tickSize");
            EXPECT_EQ(p.liste[i + 1].a, groessentyp);
            EXPECT_EQ(p.liste[i + 2].a, groessentyp);
            EXPECT_EQ(p.liste[i + 2].x, p.liste[i + 1].x);
            EXPECT_GT(p.liste[i + 1].x, 0);
            if (e.a == 1) geld = e.x;
            if (e.a == 2) brief = e.x;
            if (geld > 0 && brief > 0) {
                EXPECT_LT(geld, brief);
            }
            if (e.a == 4) {
                // The day's volume grows by the trade's size.
                ASSERT_EQ(p.liste[i + 3].a, 8);
                if (volumen >= 0) {
                    EXPECT_EQ(p.liste[i + 3].x, volumen + p.liste[i + 1].x);
                }
                volumen = p.liste[i + 3].x;
            }
        }
    }
    EXPECT_GT(jeId[7], 60);
    EXPECT_EQ(jeId[7], jeId[8]);  // one contract, by symbol or by local symbol
    EXPECT_EQ(jeId.size(), 2u);

    tws->cancelMktData(7);
    p.liste.clear();
    laufe(5000);
    EXPECT_FALSE(p.liste.empty());
    for (const E& e : p.liste) EXPECT_EQ(e.id, 8);
    EXPECT_EQ(tws->marktdatenAbos(), std::vector<int>{8});

    // Cancelled from inside a handler: what was already queued goes too.
    p.liste.clear();
    p.danach = [&](const E& e) {
        if (e.id == 8) tws->cancelMktData(8);
    };
    laufe(5000);
    EXPECT_EQ(p.liste.size(), 1u);
    EXPECT_TRUE(tws->marktdatenAbos().empty());
}

TEST_F(SimTwsTest, CurrenciesHaveQuotesButNoTrades) {
    Protokoll p;
    auto tws = verbinde(p, 10000);
    tws->reqMktData(3, "EUR", "CASH", "", 0, "", "", "IDEALPRO", "", "USD", "", false, false, {});
    laufe(30000);
    ASSERT_GT(p.liste.size(), 30u);
    for (const E& e : p.liste) {
        EXPECT_NE(e.a, 4);
        EXPECT_NE(e.a, 5);
        EXPECT_NE(e.a, 8);
    }
}

// The NYSE TICK index is a count around zero: last prices only, no quote,
// size or volume, and no bid or ask history.
TEST_F(SimTwsTest, TheTickIndexStreamsItsValueAlone) {
    Protokoll p;
    auto tws = verbinde(p, 920000002);
    tws->reqMktData(4, "Tick-Nyse", "IND", "", 0, "", "", "NYSE", "", "", "", false, false, {});
    laufe(30000);
    ASSERT_GT(p.liste.size(), 20u);
    for (const E& e : p.liste) {
        ASSERT_EQ(e.art, "tickPrice");
        ASSERT_EQ(e.a, 4);
        EXPECT_EQ(e.x, std::round(e.x));
        EXPECT_LE(std::fabs(e.x), 2000);
    }
    p.liste.clear();
    tws->reqHistoricalData(1, vertrag("Tick-Nyse", "IND"), "", "60", "1 secs", "BID", false, 1, false, {});
    tws->takt();
    ASSERT_FALSE(p.nur("errMsg").empty());
    EXPECT_EQ(p.nur("errMsg").front().a, 162);
}

TEST_F(SimTwsTest, SameSeedSameStreamOtherSeedAnother) {
    auto aufzeichnen = [this](std::uint64_t seed) {
        SimTwsEinstellungen e;
        e.markt = {seed, 4.0};
        auto s = std::make_shared<SimTwsServer>(e);
        Protokoll p;
        SimTws tws(s);
        tws.setzeEreignisse(&p);
        tws.connect("", 7496, 1, false);
        abonniere(tws, 1);
        tws.reqMktDepth(2, "SIE", "STK", "", 0, "", "", "IBIS", "EUR", 10, false, {});
        for (int i = 0; i < 200; ++i) {
            vor(50);
            tws.takt();
        }
        stellbar.setzeLokal(oleDatum(2026, 3, 10) + oleZeit(10, 0, 0));
        std::vector<std::tuple<std::string, int, int, double, double, std::int64_t>> r;
        for (const E& x : p.liste) r.emplace_back(x.art, x.id, x.a, x.x, x.y, x.ms);
        return r;
    };
    auto a = aufzeichnen(5);
    EXPECT_GT(a.size(), 100u);
    EXPECT_EQ(a, aufzeichnen(5));
    EXPECT_NE(a, aufzeichnen(6));
}

// The book, rebuilt from its rows, is always a proper book whose top is the
// quote that the market data of the same contract shows.
TEST_F(SimTwsTest, DepthRowsKeepAWellFormedBook) {
    Protokoll p;
    auto tws = verbinde(p, 10000);
    abonniere(*tws, 1);
    tws->reqMktDepth(1, "SIE", "STK", "", 0, "", "", "IBIS", "EUR", 10, false, {});
    std::vector<std::pair<double, double>> buch[2];
    double geld = 0, brief = 0;
    std::map<int, int> operationen;
    p.danach = [&](const E& e) {
        if (e.art == "tickPrice" && e.a == 1) geld = e.x;
        if (e.art == "tickPrice" && e.a == 2) brief = e.x;
        if (e.art != "updateMktDepth") return;
        ASSERT_EQ(e.id, 1);
        ASSERT_TRUE(e.c == 0 || e.c == 1);
        ASSERT_GE(e.a, 0);
        ASSERT_LE(e.a, 9);
        auto& seite = buch[e.c];
        auto pos = static_cast<std::size_t>(e.a);
        ++operationen[e.b];
        switch (e.b) {
            case 0:
                ASSERT_LE(pos, seite.size());
                seite.insert(seite.begin() + e.a, {e.x, e.y});
                break;
            case 1:
                ASSERT_LT(pos, seite.size());
                seite[pos] = {e.x, e.y};
                break;
            case 2:
                ASSERT_LT(pos, seite.size());
                seite.erase(seite.begin() + e.a);
                break;
            default: FAIL() << "operation " << e.b;
        }
    };
    for (int i = 0; i < 3000; ++i) {
        vor(100);
        tws->takt();
        for (int s = 0; s < 2; ++s) {
            ASSERT_GE(buch[s].size(), 8u);
            ASSERT_LE(buch[s].size(), 10u);
            for (std::size_t r = 0; r < buch[s].size(); ++r) {
                ASSERT_GT(buch[s][r].second, 0);
                if (r) {
                    ASSERT_TRUE(s == 0 ? buch[s][r].first > buch[s][r - 1].first
                                       : buch[s][r].first < buch[s][r - 1].first);
                }
            }
        }
        ASSERT_EQ(buch[1][0].first, geld);
        ASSERT_EQ(buch[0][0].first, brief);
    }
    // Rows inserted minus rows deleted is what the book holds.
    EXPECT_EQ(static_cast<std::size_t>(operationen[0] - operationen[2]), buch[0].size() + buch[1].size());
    EXPECT_GT(operationen[1], 1000);
    EXPECT_GT(operationen[2], 10);

    tws->cancelMktDepth(1, false);
    p.liste.clear();
    laufe(2000);
    EXPECT_TRUE(p.nur("updateMktDepth").empty());
}

// History of a past minute, asked over the back-fill connection, equals the
// one-second bars of what the live connection streamed in that minute.
TEST_F(SimTwsTest, HistoryOfAMinuteEqualsWhatWasStreamedLive) {
    SimTwsEinstellungen e = einstellungen();
    e.groessenEcho = false;
    server = std::make_shared<SimTwsServer>(e);
    Protokoll live, bf;
    auto tws = verbinde(live, 10000);
    const std::int64_t von = unixAusOle(oleDatum(2026, 3, 10) + oleZeit(10, 0, 0));
    stellbar.setzeLokal(oleDatum(2026, 3, 10) + oleZeit(9, 59, 55));
    abonniere(*tws, 4);
    tws->takt();

    // Pumps at 9, 19, ... 999 ms into every second: an event arrives in the
    // second it happened in.
    vor(4999 - 50);
    while (jetztMs() < (von + 60) * 1000 - 1) {
        vor(10);
        tws->takt();
    }
    std::map<std::int64_t, std::vector<double>> handel;  // second -> o h l c vol count sum(p*v)
    std::vector<std::pair<std::int64_t, double>> geld;
    for (std::size_t i = 0; i < live.liste.size(); ++i) {
        const E& x = live.liste[i];
        if (x.art == "tickPrice" && x.a == 1) geld.emplace_back(x.ms, x.x);
        if (x.art != "tickPrice" || x.a != 4) continue;
        double preis = x.x, groesse = live.liste.at(i + 1).x;
        ASSERT_EQ(live.liste[i + 1].a, 5);
        std::int64_t s = x.ms / 1000;
        if (s < von) continue;
        auto& b = handel[s];
        if (b.empty()) b = {preis, preis, preis, preis, 0, 0, 0};
        b[1] = std::max(b[1], preis);
        b[2] = std::min(b[2], preis);
        b[3] = preis;
        b[4] += groesse;
        b[5] += 1;
        b[6] += preis * groesse;
    }
    ASSERT_GT(handel.size(), 30u);

    vor(1);  // 10:01:00, the minute is over
    auto backfill = verbinde(bf, 920000002);
    backfill->reqHistoricalData(1, vertrag(), "20260310 10:01:00", "60", "1 secs", "TRADES", false, 1, false, {});
    backfill->reqHistoricalData(2, vertrag(), "20260310 10:01:00", "60", "1 secs", "BID", false, 1, false, {});
    backfill->takt();

    auto zeilen = bf.nur("historicalData");
    std::size_t n = 0;
    for (; n < zeilen.size() && zeilen[n].id == 1 && zeilen[n].t.rfind("finished", 0) != 0; ++n) {
        const E& z = zeilen[n];
        ASSERT_EQ(z.t.size(), 17u);
        ASSERT_EQ(z.t[8], ' ');
        ASSERT_TRUE(handel.count(leseDatum(z.t))) << z.t;
        const auto& b = handel.at(leseDatum(z.t));
        EXPECT_EQ(z.v[0], b[0]);
        EXPECT_EQ(z.v[1], b[1]);
        EXPECT_EQ(z.v[2], b[2]);
        EXPECT_EQ(z.v[3], b[3]);
        EXPECT_EQ(z.v[4], b[4]);
        EXPECT_EQ(z.a, b[5]);
        EXPECT_NEAR(z.v[5], b[6] / b[4], 1e-9);
    }
    EXPECT_EQ(n, handel.size());
    ASSERT_LT(n, zeilen.size());
    EXPECT_EQ(zeilen[n].t, "finished-20260310 10:00:00-20260310 10:01:00");
    EXPECT_EQ(zeilen[n].v[4], -1);

    // Bid bars: the bid in force at each second's start, and its moves inside.
    std::size_t g = 0;
    double stand = 0;
    int sekunden = 0;
    for (std::size_t k = n + 1; k < zeilen.size() && zeilen[k].t.rfind("finished", 0) != 0; ++k, ++sekunden) {
        const E& z = zeilen[k];
        ASSERT_EQ(z.id, 2);
        std::int64_t s = leseDatum(z.t);
        for (; g < geld.size() && geld[g].first < s * 1000; ++g) stand = geld[g].second;
        double o = stand, h = stand, l = stand;
        for (; g < geld.size() && geld[g].first < (s + 1) * 1000; ++g) {
            stand = geld[g].second;
            h = std::max(h, stand);
            l = std::min(l, stand);
        }
        EXPECT_EQ(z.v[0], o);
        EXPECT_EQ(z.v[1], h);
        EXPECT_EQ(z.v[2], l);
        EXPECT_EQ(z.v[3], stand);
        EXPECT_EQ(z.v[4], -1);  // quotes carry no volume, count or average
        EXPECT_EQ(z.a, -1);
    }
    EXPECT_EQ(sekunden, 60);
    auto enden = bf.nur("historicalDataEnd");
    ASSERT_EQ(enden.size(), 2u);
    EXPECT_EQ(enden[0].t, "20260310 10:00:00");
    EXPECT_EQ(enden[0].t2, "20260310 10:01:00");
}

TEST_F(SimTwsTest, HistoryRequestsAnswerTheirOwnWay) {
    Protokoll p;
    auto tws = verbinde(p, 920000002);
    auto frage = [&](const std::string& ende, const std::string& dauer = "2000", const std::string& was = "TRADES",
                     const TwsContract& c = vertrag(), bool rth = false, int format = 1) {
        p.liste.clear();
        tws->reqHistoricalData(1, c, ende, dauer, "1 secs", was, rth, format, false, {});
        tws->takt();
    };

    // "" means now; the answer ends with the finished row and the end event.
    frage("");
    auto zeilen = p.nur("historicalData");
    ASSERT_GT(zeilen.size(), 500u);
    EXPECT_EQ(zeilen.front().t.substr(0, 9), "20260310 ");
    EXPECT_EQ(zeilen.back().t, "finished-20260310 09:26:40-20260310 10:00:00");
    EXPECT_EQ(p.liste.back().art, "historicalDataEnd");
    for (std::size_t i = 0; i + 1 < zeilen.size(); ++i) EXPECT_GT(zeilen[i].v[4], 0);  // trade bars have volume

    // Other spellings of the same request.
    frage("20260310-10:00:00", "2000 S");
    EXPECT_EQ(p.nur("historicalData").back().t, "finished-20260310 09:26:40-20260310 10:00:00");
    frage("20260310 10:00:00 Europe/Berlin", "10", "ASK", vertrag(), false, 2);
    ASSERT_EQ(p.nur("historicalData").size(), 11u);
    EXPECT_EQ(p.liste[0].t, std::to_string(unixAusOle(oleDatum(2026, 3, 10) + oleZeit(9, 59, 50))));
    // A window that lies in the future ends now.
    frage("20260311 10:00:00", "10");
    EXPECT_EQ(p.nur("historicalData").back().t, "finished-20260310 09:59:50-20260310 10:00:00");

    // Regular hours only: nothing on a Sunday, but still an answer.
    frage("20260308 12:00:00", "2000", "BID", vertrag(), true);
    ASSERT_EQ(p.nur("historicalData").size(), 1u);
    EXPECT_EQ(p.nur("historicalDataEnd").size(), 1u);

    struct Fall {
        const char* name;
        std::string ende, dauer, was;
        TwsContract c;
        int code;
    };
    server->unbekannterTitel("XYZ");
    const Fall faelle[] = {
        {"unbekannter Titel", "", "2000", "TRADES", vertrag("XYZ"), 200},
        {"Devisen ohne Handel", "", "2000", "TRADES", vertrag("EUR", "CASH"), 162},
        {"Endzeit unlesbar", "10.03.2026 10:00", "2000", "TRADES", vertrag(), 321},
        {"Dauer unlesbar", "", "2 D", "TRADES", vertrag(), 321},
        {"Art unbekannt", "", "2000", "MIDPOINT", vertrag(), 321},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        frage(f.ende, f.dauer, f.was, f.c);
        ASSERT_EQ(p.liste.size(), 1u);
        EXPECT_EQ(p.liste[0].art, "errMsg");
        EXPECT_EQ(p.liste[0].id, 1);
        EXPECT_EQ(p.liste[0].a, f.code);
    }
    frage("", "100", "ASK", vertrag("EUR", "CASH"));  // quotes of a currency exist
    EXPECT_EQ(p.nur("historicalData").size(), 101u);

    // An end time of the hour the clocks go back is read in the pass the
    // setting names (02:30 on 25.10.2026: 00:30 UTC in summer time, 01:30
    // UTC in winter time).
    stellbar.setzeLokal(oleDatum(2026, 10, 26) + oleZeit(12, 0, 0));
    for (const auto& [faltung, ende] : {std::pair{Faltung::Frueher, std::int64_t{1792888200}},
                                        std::pair{Faltung::Spaeter, std::int64_t{1792891800}}}) {
        server->setzeEndzeitFaltung(faltung);
        frage("20261025 02:30:00", "10", "ASK", vertrag(), false, 2);
        EXPECT_EQ(p.nur("historicalData").back().t,
                  "finished-" + std::to_string(ende - 10) + "-" + std::to_string(ende));
    }
}

TEST_F(SimTwsTest, DisturbedHistoryAnswers) {
    Protokoll p;
    auto tws = verbinde(p, 920000002);
    struct Fall {
        HistorienStoerung s;
        int code;
        const char* text;
    };
    const Fall faelle[] = {
        {HistorienStoerung::Pacing, 162, "pacing violation"},
        {HistorienStoerung::KeineDaten, 162, "returned no data"},
        {HistorienStoerung::KeineDefinition, 200, "No security definition"},
        {HistorienStoerung::NichtErlaubt, 203, "not available"},
        {HistorienStoerung::MaxTicker, 101, "Max number of tickers"},
        {HistorienStoerung::DoppelteId, 102, "Duplicate ticker"},
    };
    for (const Fall& f : faelle) server->stoereHistorie(f.s);
    server->stoereHistorie(HistorienStoerung::Abbruch);
    server->stoereHistorie(HistorienStoerung::Stumm);
    auto frage = [&] {
        p.liste.clear();
        tws->reqHistoricalData(1, vertrag(), "", "100", "1 secs", "BID", false, 1, false, {});
        laufe(100);
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.code);
        frage();
        ASSERT_EQ(p.liste.size(), 1u);
        EXPECT_EQ(p.liste[0].art, "errMsg");
        EXPECT_EQ(p.liste[0].id, 1);
        EXPECT_EQ(p.liste[0].a, f.code);
        EXPECT_NE(p.liste[0].t.find(f.text), std::string::npos) << p.liste[0].t;
    }
    frage();  // broken off: half the bars, no end
    EXPECT_EQ(p.liste.size(), 50u);
    for (const E& e : p.liste) EXPECT_NE(e.t.rfind("finished", 0), 0u);
    EXPECT_TRUE(p.nur("historicalDataEnd").empty());
    frage();  // no answer at all
    laufe(60000, 1000);
    EXPECT_TRUE(p.liste.empty());
    frage();  // and then a normal one again
    EXPECT_EQ(p.liste.size(), 102u);

    // Slow answers come when their time has come.
    server->setzeAntwortVerzoegerung(std::chrono::milliseconds(5000));
    p.liste.clear();
    tws->reqHistoricalData(1, vertrag(), "", "100", "1 secs", "BID", false, 1, false, {});
    tws->reqContractDetails(3, vertrag());
    laufe(4900);
    EXPECT_TRUE(p.liste.empty());
    laufe(100);
    EXPECT_EQ(p.liste.size(), 103u);
    // A new request under the same id replaces one still on its way.
    p.liste.clear();
    tws->reqHistoricalData(1, vertrag(), "", "100", "1 secs", "BID", false, 1, false, {});
    laufe(1000);
    tws->reqHistoricalData(1, vertrag(), "", "10", "1 secs", "BID", false, 1, false, {});
    laufe(10000);
    EXPECT_EQ(p.liste.size(), 12u);
}

TEST_F(SimTwsTest, OfflineStopsDataRestoreBringsItBack) {
    Protokoll live, bf;
    auto tws = verbinde(live, 10000);
    auto backfill = verbinde(bf, 920000002);
    abonniere(*tws, 1);
    laufe(2000);

    server->gehtOffline();
    backfill->reqHistoricalData(1, vertrag(), "", "10", "1 secs", "TRADES", false, 1, false, {});
    live.liste.clear();
    laufe(5000);
    EXPECT_EQ(live.fehlercodes(), std::vector<int>{1100});
    EXPECT_EQ(live.liste.size(), 1u);  // no ticks while the TWS is offline
    EXPECT_EQ(bf.fehlercodes(), std::vector<int>{1100});
    EXPECT_TRUE(bf.nur("historicalData").empty());  // answers wait too
    EXPECT_FALSE(tws->connectionTime().empty());    // the socket itself stays

    server->kommtOnline(true);
    live.liste.clear();
    bf.liste.clear();
    laufe(3000);
    EXPECT_EQ(live.fehlercodes(), (std::vector<int>{1102, 2104, 2104, 2106}));
    EXPECT_FALSE(live.nur("tickPrice").empty());  // data maintained
    EXPECT_FALSE(bf.nur("historicalDataEnd").empty());

    server->gehtOffline();
    server->kommtOnline(false);
    live.liste.clear();
    laufe(3000);
    EXPECT_EQ(live.fehlercodes(), (std::vector<int>{1100, 1101, 2104, 2104, 2106}));
    EXPECT_TRUE(live.nur("tickPrice").empty());  // data lost: subscribe again
    EXPECT_TRUE(tws->marktdatenAbos().empty());
    abonniere(*tws, 1);
    laufe(1000);
    EXPECT_FALSE(live.nur("tickPrice").empty());
}

TEST_F(SimTwsTest, DroppedConnectionsAndBrokenSockets) {
    Protokoll live, bf;
    auto tws = verbinde(live, 10000);
    auto backfill = verbinde(bf, 920000002);
    abonniere(*tws, 1);
    laufe(1000);

    server->schliesseVerbindungen();
    live.liste.clear();
    laufe(1000);
    ASSERT_EQ(live.liste.size(), 1u);
    EXPECT_EQ(live.liste[0].art, "connectionClosed");
    EXPECT_EQ(bf.liste.back().art, "connectionClosed");
    EXPECT_EQ(tws->connectionTime(), "");
    EXPECT_TRUE(server->verbundeneClients().empty());

    // Connecting again works with the same ids; requests on a closed
    // connection get 504.
    tws->reqMktData(5, "SIE", "STK", "", 0, "", "", "IBIS", "", "EUR", "", false, false, {});
    live.liste.clear();
    tws->takt();
    ASSERT_EQ(live.fehlercodes(), std::vector<int>{504});
    EXPECT_EQ(live.liste[0].id, 5);
    tws->connect("", 7496, 10000, false);
    EXPECT_FALSE(tws->connectionTime().empty());
    tws->takt();

    tws->socketFehler();
    live.liste.clear();
    tws->takt();
    ASSERT_EQ(live.fehlercodes(), std::vector<int>{-1});
    EXPECT_EQ(live.liste[0].id, -1);
    EXPECT_EQ(tws->connectionTime(), "");
}

TEST_F(SimTwsTest, RequestErrorsOfTheTws) {
    SimTwsEinstellungen e = einstellungen();
    e.maxTicker = 2;
    server = std::make_shared<SimTwsServer>(e);
    server->unbekannterTitel("NIX");
    Protokoll p;
    auto tws = verbinde(p, 10000);
    abonniere(*tws, 1);
    abonniere(*tws, 1);  // same id again
    abonniere(*tws, 2, "NIX");
    abonniere(*tws, 3, "BAS");
    abonniere(*tws, 4, "BMW");  // one line too many
    tws->reqMktDepthByLocalSymbol(2, "NIX", "STK", "IBIS", "EUR", 10, false, {});
    tws->reqContractDetails(9, vertrag("NIX"));
    p.liste.clear();
    tws->takt();
    std::vector<std::pair<int, int>> fehler;
    for (const E& x : p.nur("errMsg")) fehler.emplace_back(x.id, x.a);
    EXPECT_EQ(fehler, (std::vector<std::pair<int, int>>{{1, 102}, {2, 200}, {4, 101}, {2, 200}, {9, 200}}));
    EXPECT_EQ(tws->marktdatenAbos(), (std::vector<int>{1, 3}));
}

TEST_F(SimTwsTest, ContractDetails) {
    Protokoll p;
    auto tws = verbinde(p, 920000002);
    TwsContract c = tws->newContract();
    EXPECT_TRUE(c.symbol.empty());
    EXPECT_TRUE(tws->newTagList().empty());
    c.localSymbol = "FDAX MAR 26";
    c.secType = "FUT";
    c.exchange = "EUREX";
    c.currency = "EUR";
    tws->reqContractDetails(3, c);
    tws->reqContractDetails(4, vertrag("sie"));
    tws->takt();
    auto d = p.nur("contractDetailsEx");
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].id, 3);
    EXPECT_EQ(d[0].t, "DAX-Future");  // the sample table's names
    EXPECT_EQ(d[0].t2, "FDAX MAR 26|FDAX MAR 26");
    EXPECT_EQ(d[0].x, 0.5);
    EXPECT_EQ(d[1].t, "Siemens AG");
    EXPECT_EQ(d[1].t2, "sie|sie");
    EXPECT_GT(d[1].y, 0);
}

TEST_F(SimTwsTest, AccountValuesAndPortfolio) {
    SimPosition pos;
    pos.contract = vertrag();
    pos.contract.primaryExchange = "IBIS";
    pos.anzahl = 100;
    pos.einstandskurs = 100;
    server->konten()[0].positionen.push_back(pos);
    Protokoll p;
    auto tws = verbinde(p, 10000);
    tws->reqAccountUpdates(true, "");
    tws->reqAccountUpdates(true, "U999");
    tws->takt();
    EXPECT_EQ(p.fehlercodes(), std::vector<int>{321});
    auto werte = p.nur("updateAccountValue");
    ASSERT_EQ(werte.size(), 6u);
    EXPECT_EQ(werte[0].t, "AccountCode");
    EXPECT_EQ(werte[5].t, "NetLiquidation");
    EXPECT_EQ(werte[5].t2, "100000.00|EUR|DU1234567");
    auto depot = p.nur("updatePortfolioEx");
    ASSERT_EQ(depot.size(), 1u);
    EXPECT_EQ(depot[0].t, "SIE|STK|SIE");
    EXPECT_EQ(depot[0].t2, "DU1234567");
    EXPECT_EQ(depot[0].x, 100);
    EXPECT_GT(depot[0].y, 50);
    EXPECT_DOUBLE_EQ(depot[0].v[0], 100 * depot[0].y);
    EXPECT_DOUBLE_EQ(depot[0].v[2], 100 * depot[0].y - 10000);

    p.liste.clear();
    laufe(179000, 1000);
    EXPECT_TRUE(p.liste.empty());
    laufe(1000, 1000);
    EXPECT_EQ(p.liste.size(), 7u);  // every three minutes again
    tws->reqAccountUpdates(false, "DU1234567");
    p.liste.clear();
    laufe(200000, 1000);
    EXPECT_TRUE(p.liste.empty());
}

TEST_F(SimTwsTest, InjectedEventsAndFailingCalls) {
    Protokoll p;
    auto tws = verbinde(p, 10000);
    tws->einreihen([](TwsEreignisse& e) { e.tickPrice(7, 1, 10.5, true, false, false); });
    tws->einreihen([](TwsEreignisse& e) { e.tickString(7, 45, "1773133200"); });
    tws->sendeFehler(7, 354);
    tws->sendeFehler(-1, 2107);
    tws->takt();
    ASSERT_EQ(p.liste.size(), 4u);
    EXPECT_EQ(p.liste[0].x, 10.5);
    EXPECT_EQ(p.liste[1].t, "1773133200");
    EXPECT_EQ(p.liste[2].a, 354);
    EXPECT_EQ(p.liste[3].t, "HMDS data farm connection is inactive but should be available upon demand.:euhmds");

    tws->lasseScheitern("reqMktDepth");
    abonniere(*tws, 1);  // other operations still work
    try {
        tws->reqMktDepth(1, "SIE", "STK", "", 0, "", "", "IBIS", "EUR", 10, false, {});
        FAIL() << "no error";
    } catch (const Laufzeitfehler& f) {
        EXPECT_EQ(f.nummer(), 440);
    }
    EXPECT_TRUE(tws->tiefenAbos().empty());
    tws->reqMktDepth(1, "SIE", "STK", "", 0, "", "", "IBIS", "EUR", 10, false, {});
    EXPECT_EQ(tws->tiefenAbos(), std::vector<int>{1});

    tws->lasseScheitern("", 2);
    EXPECT_THROW(tws->reqCurrentTime(), Laufzeitfehler);
    EXPECT_THROW(tws->disconnect(), Laufzeitfehler);
    EXPECT_NO_THROW(tws->disconnect());
}

// A handler may pump again or drop the control it is called from, as the
// socket-problem reaction does; the rest of the events goes with the control.
TEST_F(SimTwsTest, HandlersMayPumpAgainOrDropTheControl) {
    Protokoll p;
    auto tws = verbinde(p, 10000);
    for (int i = 0; i < 5; ++i) tws->sendeFehler(-1, 2100 + i);
    bool einmal = true;
    p.danach = [&](const E& e) {
        if (e.a == 2101 && einmal) {
            einmal = false;
            tws->takt();  // nested: the rest arrives inside, in order
        }
        if (e.a == 2103) tws.reset();
    };
    tws->takt();
    EXPECT_EQ(p.fehlercodes(), (std::vector<int>{2100, 2101, 2102, 2103}));
    EXPECT_FALSE(tws);
}

TEST_F(SimTwsTest, LongPausesOfThePumpPlayOnlyTheLastSeconds) {
    Protokoll p;
    auto tws = verbinde(p, 10000);
    abonniere(*tws, 1);
    tws->takt();
    p.liste.clear();
    vor(3600 * 1000);
    tws->takt();
    ASSERT_FALSE(p.liste.empty());
    // Rate 4: ten seconds hold about forty market events, an hour 14400.
    EXPECT_LT(p.liste.size(), 250u);
    // The day's volume still counts every trade of the hour: it is what a
    // new subscription reports now.
    double letzte = 0;
    for (const E& e : p.nur("tickSize"))
        if (e.a == 8) letzte = e.x;
    p.liste.clear();
    abonniere(*tws, 2);
    tws->takt();
    auto neu = p.nur("tickSize");
    ASSERT_FALSE(neu.empty());
    EXPECT_EQ(neu.back().a, 8);
    EXPECT_EQ(neu.back().x, letzte);
}

TEST_F(SimTwsTest, TheSimulationIsPumpedByAQtTimer) {
    Protokoll p;
    std::unique_ptr<TwsControl> control = std::make_unique<SimTws>(server);
    auto* sim = static_cast<SimTws*>(control.get());
    sim->starteTaktgeber(std::chrono::milliseconds(0));
    control->setzeEreignisse(&p);
    sim->sendeFehler(-1, 2104);
    sim->sendeFehler(-1, -1);
    p.danach = [&](const E& e) {
        if (e.a == -1) control.reset();  // dropped from inside its own timer
    };
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(p.fehlercodes(), (std::vector<int>{2104, -1}));
    EXPECT_FALSE(control);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(SimTwsTest, TheProgramTalksOverTheSocketUnlessATestPutsItsOwnControlInPlace) {
    EXPECT_TRUE(dynamic_cast<TwsSocketControl*>(erzeugeTwsControl().get()));
    setzeTwsFabrik([this] { return std::make_unique<SimTws>(server); });
    auto eigene = erzeugeTwsControl();
    EXPECT_EQ(&static_cast<SimTws*>(eigene.get())->server(), server.get());
    setzeTwsFabrik({});
}

TEST(SimTwsEinstellungen, FromTheEnvironment) {
    ::setenv("VQX_SIM_TWS_PORT", "7497", 1);
    ::setenv("VQX_SIM_SEED", "99", 1);
    auto e = SimTwsEinstellungen::ausUmgebung();
    EXPECT_EQ(e.port, 7497);
    EXPECT_EQ(e.markt.seed, 99u);
    ::setenv("VQX_SIM_TWS_PORT", "70000", 1);
    EXPECT_EQ(SimTwsEinstellungen::ausUmgebung().port, 7496);
    ::unsetenv("VQX_SIM_TWS_PORT");
    ::unsetenv("VQX_SIM_SEED");
}
