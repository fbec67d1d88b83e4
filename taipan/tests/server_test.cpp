#include <gtest/gtest.h>

#include <cmath>

#include "platform/fehler.h"
#include "taipan/server/simtaipan.h"
#include "testhilfe.h"

using namespace vqx;
using namespace vqx::taipan;
using namespace std::chrono_literals;

namespace {

class ServerTest : public ::testing::Test {
protected:
    ServerTest() : uhr_(test::dienstag(10)), einsetzen_(uhr_), server_(simfeed::MarktEinstellungen{7, 5.0}) {}

    std::int32_t nr(const std::string& wkn) const {
        for (const auto& t : server_.universum().titel)
            if (t.wkn == wkn) return t.symbolNr;
        return 0;
    }
    std::shared_ptr<TPRealtime> realtime() {
        auto r = server_.NeuesRealtime();
        r->Verbinde(&protokoll_);
        server_.Verarbeite();  // the greeting status
        protokoll_.e.clear();
        return r;
    }
    void laufe(std::chrono::milliseconds d) {
        uhr_.vorstellen(d);
        server_.Verarbeite();
    }

    StellbareUhr uhr_;
    UhrEinsetzen einsetzen_;
    SimTaiPan server_;
    test::RtProtokoll protokoll_;
};

TEST_F(ServerTest, SymbolNumbersAreTheMarketsIdsWhateverTheSeed) {
    SimTaiPan anders(simfeed::MarktEinstellungen{99, 1.0});
    ASSERT_FALSE(server_.universum().titel.empty());
    for (std::size_t i = 0; i < server_.universum().titel.size(); ++i) {
        const auto& t = server_.universum().titel[i];
        EXPECT_EQ(t.symbolNr, simfeed::Markt{}.stammdaten(t.instrument).kennung) << t.wkn;
        EXPECT_EQ(t.symbolNr, anders.universum().titel[i].symbolNr);
    }
}

// The sign of the number and the flag decide which events come.
TEST_F(ServerTest, SignAndFlagGateTheEvents) {
    struct Fall {
        bool tiefe, bidAsk;
    } faelle[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const auto& f : faelle) {
        protokoll_.e.clear();
        auto r = realtime();
        const std::int32_t sap = nr("716460");
        const double start = oleJetzt();
        r->Abonniere(f.tiefe ? sap : -sap, f.bidAsk);
        laufe(120s);
        SCOPED_TRACE(::testing::Message() << "tiefe " << f.tiefe << " bidAsk " << f.bidAsk);
        EXPECT_GT(protokoll_.zahl("Bezahlt"), 0u);
        EXPECT_EQ(protokoll_.zahl("Brief") > 0, f.bidAsk);
        EXPECT_EQ(protokoll_.zahl("Geld"), protokoll_.zahl("Brief"));
        EXPECT_EQ(protokoll_.zahl("BriefMT") > 0, f.tiefe);
        EXPECT_EQ(protokoll_.zahl("GeldMT") > 0, f.tiefe);
        EXPECT_EQ(protokoll_.zahl("IndiKurs"), 2u);  // two whole minutes passed
        for (const auto& e : protokoll_.e) {
            EXPECT_EQ(e.nr, sap);  // events carry the positive number
            if (e.art == "BriefMT" || e.art == "GeldMT") {
                EXPECT_GE(e.ebene, 1);
                EXPECT_LE(e.ebene, 10);
            }
            EXPECT_GT(e.zeit, start);
            EXPECT_LE(e.zeit, start + 120.0 / 86400 + 1e-9);
        }
        r->BeendeAlle();
    }
}

TEST_F(ServerTest, EventsComeInTimeOrderAndNeverInsideACall) {
    auto r = realtime();
    r->Abonniere(-nr("716460"), true);
    r->Abonniere(-nr("965275"), true);
    uhr_.vorstellen(30s);
    EXPECT_TRUE(protokoll_.e.empty());  // nothing without a loop turn
    r->Abonniere(-nr("840400"), true);
    server_.SendeStatus(-4);
    EXPECT_TRUE(protokoll_.e.empty());
    server_.Verarbeite();
    ASSERT_FALSE(protokoll_.e.empty());
    EXPECT_EQ(protokoll_.e.front().art, "Status");
    for (std::size_t i = 2; i < protokoll_.e.size(); ++i) EXPECT_LE(protokoll_.e[i - 1].zeit, protokoll_.e[i].zeit);
}

TEST_F(ServerTest, EndAllStopsTheEventsEvenInTheMiddleOfATurn) {
    auto r = realtime();
    r->Abonniere(-nr("716460"), true);
    protokoll_.bei = [&](const test::RtEreignis& e) {
        if (e.art == "Bezahlt") r->BeendeAlle();
    };
    laufe(60s);
    ASSERT_GE(protokoll_.zahl("Bezahlt"), 1u);
    EXPECT_EQ(protokoll_.zahl("Bezahlt"), 1u);
    const auto vorher = protokoll_.e.size();
    laufe(60s);
    EXPECT_EQ(protokoll_.e.size(), vorher);

    r->Abonniere(-nr("716460"), false);
    protokoll_.bei = nullptr;
    r->BeendeAbo(nr("716460"));  // unsubscribing takes the positive number
    laufe(60s);
    EXPECT_EQ(protokoll_.e.size(), vorher);
}

TEST_F(ServerTest, StatusScriptsAndTheFirstGreeting) {
    auto r = server_.NeuesRealtime();
    r->Verbinde(&protokoll_);
    server_.SendeStatus(-1);
    server_.SendeStatus(-5);
    server_.SendeStatus(0);
    server_.Verarbeite();
    std::vector<std::int32_t> status;
    for (const auto& e : protokoll_.e) status.push_back(e.nr);
    EXPECT_EQ(status, (std::vector<std::int32_t>{0, -1, -5, 0}));

    server_.SetzeUnterbrochen(true);
    EXPECT_NE(server_.NeuerVerbindungsstatus()->Unterbrochen(), 0);
    server_.SetzeUnterbrochen(false);
    EXPECT_EQ(server_.NeuerVerbindungsstatus()->Unterbrochen(), 0);
}

TEST_F(ServerTest, InjectedFailures) {
    auto r = realtime();
    server_.stoerungen().verweigerteAbos.insert(nr("716460"));
    EXPECT_THROW(r->Abonniere(-nr("716460"), true), Laufzeitfehler);
    EXPECT_NO_THROW(r->Abonniere(-nr("840400"), true));

    server_.stoerungen().werfendeAufrufe.insert("Suchen");
    EXPECT_THROW(server_.Wertpapierdatenbank()->Suchen(16, "SAP", 0, 0), Laufzeitfehler);

    auto wp = server_.NeuesWertpapier();
    wp->Binde(nr("716460"));
    EXPECT_EQ(wp->Eigenschaft(1).alsText(), "SAP SE");
    server_.stoerungen().leereEigenschaften = true;
    EXPECT_EQ(wp->Eigenschaft(1).alsText(), "");
    wp->Binde(4711);  // unknown
    server_.stoerungen().leereEigenschaften = false;
    EXPECT_EQ(wp->Eigenschaft(1).alsText(), "");

    std::chrono::milliseconds gewartet{0};
    server_.warte = [&](std::chrono::milliseconds d) { gewartet += d; uhr_.vorstellen(d); };
    server_.stoerungen().updatenDauer = 25s;
    auto katalog = server_.Wertpapierdatenbank()->KatalogListe()->Element(1);
    katalog->Updaten();
    EXPECT_EQ(gewartet, 25s);
    EXPECT_GT(katalog->Count(), 0);
    EXPECT_TRUE(protokoll_.e.empty());  // a slow call delivers nothing either

    server_.stoerungen().kaputteHistorie.insert(nr("716460"));
    EXPECT_THROW(server_.Wertpapierdatenbank()->IntradayChart(nr("716460"), true, test::dienstag(0) - 1),
                 Laufzeitfehler);
}

TEST_F(ServerTest, TimeOfDayOnlyStampsOnRequest) {
    server_.stoerungen().nurUhrzeit = true;
    auto r = realtime();
    r->Abonniere(-nr("965275"), false);
    laufe(30s);
    ASSERT_FALSE(protokoll_.e.empty());
    for (const auto& e : protokoll_.e) {
        EXPECT_LT(e.zeit, 1.0);
        EXPECT_NEAR(e.zeit, test::dienstag(10) - std::floor(test::dienstag(10)), 31.0 / 86400);
    }
}

// What streamed on a day is what that day's history gives afterwards.
TEST_F(ServerTest, APastDaysHistoryEqualsTheStreamedTicks) {
    uhr_.setzeLokal(test::dienstag(17, 29, 0));
    auto r = realtime();
    const std::int32_t sap = nr("716460");
    r->Abonniere(-sap, true);
    laufe(90s);
    ASSERT_GT(protokoll_.zahl("Bezahlt"), 0u);
    uhr_.setzeLokal(test::dienstag(9) + 1);  // the next morning

    auto chart = server_.Wertpapierdatenbank()->IntradayChart(sap, true, test::dienstag(0));
    EXPECT_DOUBLE_EQ(chart->Tag(), test::dienstag(0));
    EXPECT_GT(chart->Datenmenge(), 0);
    // Whole seconds that were streamed in full.
    const std::int32_t ab = 17 * 3600 + 29 * 60, bis = 17 * 3600 + 30 * 60 + 30;
    const char* arten[] = {"Bezahlt", "Brief", "Geld"};
    for (std::int32_t k = 0; k < 3; ++k) {
        std::vector<Intradaysatz> erwartet;
        for (const auto& e : protokoll_.e) {
            const auto sek = static_cast<std::int32_t>(std::floor((e.zeit - test::dienstag(0)) * 86400 + 1e-6));
            if (e.art == arten[k] && sek >= ab && sek < bis)
                erwartet.push_back({sek, e.kurs, static_cast<std::int32_t>(std::llround(e.volumen))});
        }
        std::vector<Intradaysatz> gespeichert;
        for (const auto& s : chart->Reihe(k)->Daten())
            if (s.sekunden >= ab && s.sekunden < bis) gespeichert.push_back(s);
        EXPECT_FALSE(erwartet.empty());
        SCOPED_TRACE(arten[k]);
        EXPECT_EQ(gespeichert, erwartet);
    }
}

TEST_F(ServerTest, UniverseNewsAndMasterData) {
    auto db = server_.Wertpapierdatenbank();
    auto liste = db->KatalogListe();
    ASSERT_EQ(liste->Anzahl(), 4);
    EXPECT_EQ(liste->Element(2)->Name(), "Indizes");
    EXPECT_THROW(liste->Element(5), Laufzeitfehler);
    EXPECT_EQ(db->WatchListenAnzahl(), 2);
    auto wl = db->WatchListe(1);
    wl->Aktualisieren();
    EXPECT_EQ(wl->Name(), "Favoriten");
    EXPECT_EQ(wl->Element(2)->WKN(), "716460");
    EXPECT_EQ(wl->Element(2)->Boerse(), "Xetra");
    auto such = db->Suchen(6, std::to_string(nr("840400")) + "," + std::to_string(nr("840400")), 0, 0);
    ASSERT_EQ(such->Anzahl(), 1);
    EXPECT_EQ(such->Treffer(1)->Name(), "Allianz SE");
    EXPECT_GT(such->Treffer(1)->ErsterHistorientag(), 0);
    EXPECT_EQ(db->Suchen(16, "se", 1, 1)->Anzahl(), 3);  // SAP SE, Allianz SE, BASF SE at Xetra

    // A replaced universe.
    SimUniversum u;
    u.titel.push_back({{"XYZ", simfeed::Art::Aktie}, "X1", "Xyz AG", "EUR", "", 1, 1, 4711});
    u.kataloge.push_back({"Test", {"X1"}});
    server_.setzeUniversum(u);
    EXPECT_EQ(server_.Wertpapierdatenbank()->KatalogListe()->Anzahl(), 1);
    EXPECT_EQ(server_.titelZu(-4711)->name, "Xyz AG");

    // News: an item an hour per title on average; each item can be fetched by its number.
    server_.setzeUniversum(SimUniversum::standard());
    struct N : NewsEreignisse {
        std::vector<std::int32_t> nummern;
        void News(std::int32_t n) override { nummern.push_back(n); }
    } empfang;
    auto news = server_.NeueNews();
    news->Verbinde(&empfang);
    news->Abonniere(0, "");
    uhr_.vorstellen(3h);
    server_.Verarbeite();
    ASSERT_FALSE(empfang.nummern.empty());
    auto item = news->EintragNr(empfang.nummern.front());
    EXPECT_EQ(item->Text().rfind("-- LP Start --", 0), 0u);
    EXPECT_NE(item->Text().find("\r\n--> "), std::string::npos);
    EXPECT_LT(item->Uhrzeit(), 1.0);
    auto nl = news->NewsListe();
    nl->Anfordern(8, 0, "");
    nl->Abrufen();
    EXPECT_GE(nl->Anzahl(), static_cast<std::int32_t>(empfang.nummern.size()));
}

}  // namespace
