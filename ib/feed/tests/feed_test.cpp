#include <limits>

#include "core/tickfile/format.h"
#include "feedhilfe.h"

using namespace vqx;
using namespace vqx::IBModul;
using test::satzBytes;

namespace {

class Feed : public test::FeedTest {};

std::string satzteil(const std::string& pfad) { return leseDatei(pfad)->substr(856); }

}  // namespace

TEST_F(Feed, ConnectionWritesItsStatusLinesAndBecomesReady) {
    verbinde();
    EXPECT_TRUE(logik.Verbunden);
    EXPECT_TRUE(status.enthaelt("Verbindung hergestellt um " + logik.IBControl().connectionTime()));
    EXPECT_TRUE(status.enthaelt("TWS Server Version 176"));
    EXPECT_TRUE(logik.MarktdatenFarmBereit);

    Optionen.IBPort = 0;
    IB_HauptfensterLogik zweite(ansicht);
    zweite.Lade();
    VerbindeMitTWS();
    EXPECT_TRUE(status.enthaelt("Fehlende Port-Angabe: Keine Verbindung zur TWS hergestellt!"));
    EXPECT_TRUE(zweite.IBControl().connectionTime().empty());
}

TEST_F(Feed, EventScriptGivesByteExactTickFiles) { pruefeEreignisskript(); }

TEST_F(Feed, EchoedSizesAreDroppedOnTheMonotonicClock) {
    auto t = titel("MSFT");
    const std::string geld = datei(*t, kursart::Geld);
    vor(3600 * 1000);
    logik.tickPrice(t->id, tws::ticktyp::Bid, 10.5, false, false, false);
    vor(100);
    logik.tickSize(t->id, tws::ticktyp::BidSize, 300);  // written
    vor(100);
    logik.tickSize(t->id, tws::ticktyp::BidSize, 300);  // the echo: dropped, clears NewBid
    EXPECT_FALSE(t->NewBid);
    vor(100);
    logik.tickSize(t->id, tws::ticktyp::BidSize, 300);  // no new price, written again
    EXPECT_EQ(*dateiGroesse(geld), 856u + 2 * 16);

    // Across midnight a size equal to the stored one, minutes later, is a tick.
    uhr.setzeLokal(oleDatum(2026, 12, 15) + oleZeit(23, 55, 0));
    logik.tickPrice(t->id, tws::ticktyp::Bid, 11.0, false, false, false);
    vor(100);
    logik.tickSize(t->id, tws::ticktyp::BidSize, 500);
    ASSERT_TRUE(t->NewBid);
    uhr.setzeLokal(oleDatum(2026, 12, 16) + oleZeit(0, 0, 1));
    vor(10 * 60 * 1000);
    logik.tickSize(t->id, tws::ticktyp::BidSize, 500);
    EXPECT_EQ(*dateiGroesse(geld), 856u + 4 * 16);
}

TEST_F(Feed, PricesAndFiltersDecideWhatIsWritten) {
    auto t = titel("IBM", false);
    const std::string bezahlt = datei(*t, kursart::Bezahlt);
    logik.tickSize(t->id, tws::ticktyp::LastSize, 10);  // no price yet: nothing
    logik.tickPrice(t->id, tws::ticktyp::Last, 0.0, false, false, false);
    logik.tickSize(t->id, tws::ticktyp::LastSize, 11);  // price 0 not allowed
    EXPECT_FALSE(dateiExistiert(bezahlt));
    t->NegativeWerteErlaubt = true;
    logik.tickSize(t->id, tws::ticktyp::LastSize, 12);
    EXPECT_EQ(*dateiGroesse(bezahlt), 872u);

    Optionen.IBBezahlt = true;  // drops exactly 0 only
    logik.tickSize(t->id, tws::ticktyp::LastSize, 0);
    logik.tickSize(t->id, tws::ticktyp::LastSize, -1);
    EXPECT_EQ(*dateiGroesse(bezahlt), 888u);
    EXPECT_FALSE(dateiExistiert(datei(*t, kursart::BAVolumen)));  // no bid/ask: no BAV

    // A bid for a title that waits for the day's first trade.
    auto w = titel("CSCO");
    w->TitelBidAskWartetaufLast = true;
    logik.tickPrice(w->id, tws::ticktyp::Bid, 50, false, false, false);
    logik.tickSize(w->id, tws::ticktyp::BidSize, 100);
    EXPECT_FALSE(dateiExistiert(datei(*w, kursart::Geld)));
    logik.tickPrice(w->id, tws::ticktyp::Last, 50, false, false, false);
    vor(1000);
    logik.tickSize(w->id, tws::ticktyp::BidSize, 101);
    EXPECT_TRUE(dateiExistiert(datei(*w, kursart::Geld)));
}

// A size a record cannot carry (NaN, infinite, beyond a float, the
// workstation's largest double) writes nothing, for trades, quotes, depth and
// positions alike; the next usable size writes as ever.
TEST_F(Feed, SizesThatAreNoUsableNumberWriteNothing) {
    Optionen.KontenDatenAufzeichnen = Optionen.PortfolioAufzeichnen = true;
    auto t = titel("IBM");
    t->UseMarkttiefe = true;
    t->Börsenplatz = "SMART";
    t->Typ = "STK";
    logik.tickPrice(t->id, tws::ticktyp::Last, 100, false, false, false);
    logik.tickPrice(t->id, tws::ticktyp::Bid, 99, false, false, false);
    tws::TwsContract c;
    c.symbol = "IBM";
    c.secType = "STK";
    c.primaryExchange = "SMART";
    for (double kaputt : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 1e300, std::numeric_limits<double>::max()}) {
        SCOPED_TRACE(kaputt);
        vor(1000);
        logik.tickSize(t->id, tws::ticktyp::LastSize, kaputt);
        logik.tickSize(t->id, tws::ticktyp::BidSize, kaputt);
        logik.updateMktDepth(t->id, 0, 0, 1, 99.5, kaputt);
        logik.updatePortfolioEx(c, kaputt, 100, 0, 0, 0, 0, "DU1");
        for (std::int32_t k : {kursart::Bezahlt, kursart::Geld, kursart::BidTiefe(1), kursart::Position})
            EXPECT_FALSE(dateiExistiert(datei(*t, k))) << k;
    }
    vor(1000);
    logik.tickSize(t->id, tws::ticktyp::LastSize, 5);
    EXPECT_EQ(satzteil(datei(*t, kursart::Bezahlt)).substr(8), satzBytes(0, 100, 5).substr(8));
}

TEST_F(Feed, TotalVolumeModeWritesTheGrowth) {
    Optionen.UseGesamtvolumen = true;
    auto t = titel("AMZN", false);
    const std::string bezahlt = datei(*t, kursart::Bezahlt);
    logik.tickPrice(t->id, tws::ticktyp::Last, 150, false, false, false);
    for (double gesamt : {1000.0, 1000.0, 1250.0, 900.0}) {
        vor(1000);
        logik.tickSize(t->id, tws::ticktyp::Volume, gesamt);
    }
    vor(1000);
    logik.tickSize(t->id, tws::ticktyp::LastSize, 7);  // only updates LastVol now
    EXPECT_EQ(satzteil(bezahlt).size(), 16u);
    EXPECT_EQ(satzteil(bezahlt).substr(8), satzBytes(0, 150, 250).substr(8));
    EXPECT_EQ(t->LastGesamtVolume, 900);
}

TEST_F(Feed, RecordingPauseWindow) {
    auto t = titel("EBAY", false);
    t->AufzeichnungspauseVerwenden = true;
    Optionen.KeineAufzeichungStart = oleZeit(22, 0, 0);
    Optionen.KeineAufzeichungEnde = oleZeit(6, 0, 0);
    struct Fall {
        int h, m;
        bool pause;
    } faelle[] = {{23, 30, true}, {5, 59, true}, {6, 1, false}, {21, 59, false}};
    for (const auto& f : faelle) {
        uhr.setzeLokal(oleDatum(2026, 12, 15) + oleZeit(f.h, f.m, 0));
        EXPECT_EQ(logik.PruefeAufzeichnungspause(*t), f.pause) << f.h << ":" << f.m;
    }
    Optionen.KeineAufzeichungEnde = Optionen.KeineAufzeichungStart;
    EXPECT_FALSE(logik.PruefeAufzeichnungspause(*t));

    // Inside the window a tick goes to the monitor, marked, but not into the file.
    Optionen.KeineAufzeichungEnde = oleZeit(6, 0, 0);
    uhr.setzeLokal(oleDatum(2026, 12, 15) + oleZeit(23, 30, 0));
    logik.tickPrice(t->id, tws::ticktyp::Last, 20, false, false, false);
    logik.tickSize(t->id, tws::ticktyp::LastSize, 5);
    ASSERT_EQ(ansicht.monitor.size(), 1u);
    EXPECT_TRUE(ansicht.monitor[0].nichtSpeichern);
    EXPECT_FALSE(dateiExistiert(datei(*t, kursart::Bezahlt)));

    // Weekends never expect prices; weekdays only inside the global window.
    uhr.setzeLokal(oleDatum(2026, 12, 19) + oleZeit(12, 0, 0));  // Saturday
    EXPECT_TRUE(logik.PruefeKursfreieZeit());
    uhr.setzeLokal(oleDatum(2026, 12, 15) + oleZeit(23, 30, 0));
    EXPECT_FALSE(logik.PruefeKursfreieZeit());
    Optionen.KursAufzeichnungDeaktivieren = true;
    EXPECT_TRUE(logik.PruefeKursfreieZeit());
}

TEST_F(Feed, PortfolioPositionsFindTheirTitle) {
    Optionen.KontenDatenAufzeichnen = Optionen.PortfolioAufzeichnen = true;
    auto fut = titel("ES", false);
    fut->Börsenplatz = "GLOBEX";
    fut->Typ = "FUT";
    fut->Laufzeit = "202603";
    fut->Dateiname.clear();
    tws::TwsContract c;
    c.symbol = "ES";
    c.secType = "FUT";
    c.expiry = "20260320";
    c.primaryExchange = "globex";
    logik.updatePortfolioEx(c, 3, 6000.25, 0, 0, 0, 0, "DU1");
    EXPECT_EQ(fut->AccountName, "DU1");
    EXPECT_EQ(satzteil(datei(*fut, kursart::Position)), satzBytes(oleJetzt(), 6000.25f, 3));
    logik.updatePortfolioEx(c, 4, 900000, 0, 0, 0, 0, "DU1");  // price out of range: 0
    EXPECT_EQ(satzteil(datei(*fut, kursart::Position)).substr(16), satzBytes(oleJetzt(), 0.0f, 4));
    c.expiry = "20260620";
    logik.updatePortfolioEx(c, 5, 1, 0, 0, 0, 0, "DU2");
    EXPECT_EQ(fut->AccountName, "DU1");  // no match
}

TEST_F(Feed, SubscriptionsSplitTheExchangeAndSetTheDerivedFlags) {
    EXPECT_EQ(TeileBoersenplatz("SMART\\ISLAND"),
              (std::pair<std::string, std::string>{"SMART", "ISLAND"}));
    EXPECT_EQ(TeileBoersenplatz("A\\B\\C"), (std::pair<std::string, std::string>{"A", "B"}));
    EXPECT_EQ(TeileBoersenplatz("IDEALPRO"), (std::pair<std::string, std::string>{"IDEALPRO", ""}));

    Optionen.AufzeichnungsPauseBoersen = " ibis , DTB";
    Optionen.KursAufzeichnungDeaktivieren = true;
    Optionen.BidAskWartetLast = true;
    verbinde();
    auto ibis = titel("SAP");
    ibis->Börsenplatz = "IBIS";
    auto smart = titel("SIE");
    smart->Börsenplatz = "SMART\\IBIS";
    auto cash = titel("EUR");
    cash->Typ = "CASH";
    cash->UseMarkttiefe = true;
    EXPECT_EQ(AbonniereKurse(*ibis), 1);
    EXPECT_EQ(AbonniereKurse(*smart), 1);
    EXPECT_EQ(AbonniereKurse(*cash), 2);
    EXPECT_TRUE(ibis->AufzeichnungspauseVerwenden);
    EXPECT_FALSE(smart->AufzeichnungspauseVerwenden);
    EXPECT_TRUE(ibis->TitelBidAskWartetaufLast);
    EXPECT_FALSE(cash->TitelBidAskWartetaufLast);
    auto& sim = static_cast<tws::SimTws&>(logik.IBControl());
    EXPECT_EQ(sim.tiefenAbos(), std::vector<int>{cash->id});
}

TEST_F(Feed, BulkWalksArePaced) {
    mitAufzeichnung();
    for (int i = 0; i < 40; ++i) titel("T" + std::to_string(i))->UseMarkttiefe = true;
    AktiviereAlleTitel(0);
    auto abos = nur("reqMktData");
    ASSERT_EQ(abos.size(), 40u);
    // 32 requests per batch: the walk waits before the 17th and the 33rd title,
    // each time until one second after the batch began.
    std::vector<std::int32_t> gewartetVor;
    for (std::size_t i = 1; i < abos.size(); ++i)
        if (abos[i].zeit - abos[i - 1].zeit > 0.5) gewartetVor.push_back(abos[i].id);
    EXPECT_EQ(gewartetVor, (std::vector<std::int32_t>{17, 33}));
    EXPECT_NEAR(abos[16].zeit - abos[0].zeit, 1.0, 0.15);

    aufrufe.clear();
    std::int32_t anzahl = 0;
    DeaktiviereAlleTitel(anzahl);
    EXPECT_EQ(nur("cancelMktData").size(), 40u);
    EXPECT_EQ(nur("cancelMktDepth").size(), 40u);
    EXPECT_EQ(anzahl, 16);  // the requests of the last batch
}

TEST_F(Feed, AccountRequestsPerName) {
    mitAufzeichnung();
    Optionen.KontenDatenKontoName = "U1,U2,";
    FordereKontodatenAn();
    std::vector<std::string> namen;
    for (const auto& a : nur("reqAccountUpdates")) namen.push_back(a.text);
    EXPECT_EQ(namen, (std::vector<std::string>{"U1", "U2", ""}));
}

TEST_F(Feed, ErrorsAreLoggedWithTheTitleAndRestartNumbersRequestARestart) {
    auto t = titel("AAPL");
    logik.errMsg(t->id, 200, "No security definition has been found", "");
    EXPECT_TRUE(status.enthaelt("IB: No security definition has been found (200 " +
                                t->GetTitelInfo() + ")"));
    logik.errMsg(99, 200, "x", "");
    EXPECT_TRUE(status.enthaelt("IB: x (200)"));
    logik.errMsg(-1, 2104, "Market data farm connection is OK", "");
    EXPECT_TRUE(status.enthaelt("Market data farm connection is OK (2104)"));

    Optionen.NeustartFehlernummern = {"1100", "x", " 504"};
    logik.errMsg(-1, 504, "Not connected", "");
    EXPECT_TRUE(NeustartAngefordert);
    EXPECT_TRUE(status.enthaelt("VQX wird wegen Fehlermeldung neu gestartet (bei Fehler Nr. 504)"));
    NeustartAngefordert = false;
    vor(5000);
    logik.errMsg(-1, 1100, "Connectivity between IB and TWS has been lost.", "");
    EXPECT_FALSE(NeustartAngefordert);
    EXPECT_TRUE(
        status.enthaelt("VQX wird trotz Fehlermeldung Nr. 1100 nicht neu gestartet (<20 s nach "
                        "letztem Neustart wegen Fehlermeldung)"));
    vor(20000);
    logik.errMsg(-1, 1100, "again", "");
    EXPECT_TRUE(NeustartAngefordert);
}

TEST_F(Feed, OfflineAndRestoredConnection) {
    verbinde();
    Optionen.AutoDatenpflege = true;
    LetzteTickzeit = oleJetzt();
    logik.errMsg(-1, 1100, "lost", "");
    EXPECT_TRUE(ansicht.warnung);
    EXPECT_EQ(ansicht.warnungstext,
              "Achtung: Die TWS ist offline!\r\nEs werden keine Daten aufgezeichnet!");
    EXPECT_TRUE(logik.OfflineGemeldet);
    logik.errMsg(-1, -1, "socket", "");  // offline already: no socket reaction
    EXPECT_EQ(ansicht.signale, 1);
    vor(500);
    logik.errMsg(-1, 1102, "restored", "");  // less than a second after the last tick
    EXPECT_FALSE(ansicht.warnung);
    EXPECT_EQ(logik.WiederverbundenUm, 0);

    logik.errMsg(-1, 1100, "lost", "");
    vor(5000);
    logik.errMsg(-1, 1101, "restored", "");
    EXPECT_NE(logik.WiederverbundenUm, 0);
    EXPECT_FALSE(logik.MarktdatenFarmBereit);
}

// A lost connection raises the alarm; the one the unload closes itself does not.
TEST_F(Feed, OwnDisconnectAtTheEndIsNoAlarm) {
    verbinde();
    logik.BeendeVerbindung();
    logik.connectionClosed();
    EXPECT_FALSE(logik.Verbunden);
    EXPECT_FALSE(status.enthaelt("Verbindung zur TWS ist unterbrochen!"));
    EXPECT_FALSE(ansicht.warnung);
}

TEST_F(Feed, SocketProblemRenewsTheControl) {
    verbinde();
    tws::TwsControl* alt = &logik.IBControl();
    static_cast<tws::SimTws&>(logik.IBControl()).socketFehler();
    pumpe.einmal();  // the error arrives inside the old control's delivery
    EXPECT_NE(&logik.IBControl(), alt);
    EXPECT_FALSE(logik.Verbunden);
    EXPECT_EQ(ansicht.warnungstext,
              "Problem mit der Socket-Verbindung. Die Verbindung muss neu hergestellt werden. "
              "Bitte warten...");
    EXPECT_TRUE(logik.IBControl().connectionTime().empty());
    // A second socket error while the warning shows only beeps.
    tws::TwsControl* neu = &logik.IBControl();
    logik.errMsg(-1, -1, "again", "");
    EXPECT_EQ(&logik.IBControl(), neu);
}

TEST_F(Feed, TitleLineAndTickRate) {
    titel("A");
    titel("B", false)->setzeAktiv(false);
    titel("C", false);
    logik.TitelInfoAktualisieren(false);
    EXPECT_EQ(logik.TitelInfoText(), "2 Titel aktiviert, 1 mit Geld/Brief");
    EXPECT_EQ(logik.AnzahlAktiveTitel, 2);
    EXPECT_EQ(logik.Tickrate(), 0);
    logik.AnzahlTicks = 10;
    vor(1000);
    logik.TitelInfoAktualisieren(true);  // the first sample after the first tick is not measured
    EXPECT_EQ(logik.Tickrate(), 0);
    logik.AnzahlTicks = 44;
    vor(10000);
    logik.TitelInfoAktualisieren(true);
    EXPECT_FLOAT_EQ(logik.Tickrate(), 3.4f);
    uhr.setzeLokal(oleDatum(2026, 12, 15) + oleZeit(11, 0, 0));  // the clock went back
    logik.AnzahlTicks = 100;
    logik.TitelInfoAktualisieren(true);
    EXPECT_FLOAT_EQ(logik.Tickrate(), 3.4f);
}
