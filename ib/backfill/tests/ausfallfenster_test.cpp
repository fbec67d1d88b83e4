// Outages and clock steps around rec_ib's start back-fill, on one simulated
// TWS beside the main window's live stream: the outage's queued back-fill
// writes no second of history twice into files without trades (an index's
// values, ask and bid), and leaves no second of the gap open.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include "core/einstellungen/einstellungen.h"
#include "core/tickfile/nahtstelle.h"
#include "ib/backfill/tests/backfillhilfe.h"
#include "ib/feed/hauptfensterlogik.h"
#include "ib/feed/ibzustand.h"
#include "platform/text.h"
#include "platform/zahlen.h"

namespace vqx::test {
namespace ausfallfenster {

constexpr double Sekunde = 1.0 / 86400.0;
constexpr double Millisekunde = Sekunde / 1000.0;

using Schluessel = std::tuple<double, float, float>;
Schluessel schluessel(const Tickdatensatz& s) { return {s.Zeitpunkt, s.Kurs, s.Volumen}; }

class AusfallfensterTest : public ProgrammlaufTest {
protected:
    // The market's one-second bars of a title's price kind, TWS seconds
    // [vonS, bisS).
    std::vector<simfeed::Balken> balken(const clTitelobjekt& t, std::int32_t k, std::int64_t vonS,
                                        std::int64_t bisS) const {
        simfeed::Instrument i(gross(t.Symbol) + "|" + gross(t.Typ) + "|USD|||",
                              t.Typ == "IND" ? simfeed::Art::Index : t.Typ == "CASH" ? simfeed::Art::Devisen
                                                                                       : simfeed::Art::Aktie);
        const auto art = k == 1 ? simfeed::Balkenart::Handel : k == 2 ? simfeed::Balkenart::Brief
                                                                      : simfeed::Balkenart::Geld;
        return server->markt().sekundenbalken(i, art, vonS, bisS);
    }

    // A fresh program at 12:10:00.150 (or at `stunde`:10) with automatic
    // back-fill, the stored end five minutes before, against a market of
    // `rate` trades a second whose TWS clock runs `versatzMs` ahead.
    void frischerStart(double rate, int versatzMs, int stunde = 12) {
        neuerMarkt(rate);
        server->setzeUhrversatz(std::chrono::milliseconds(versatzMs));
        frischesProgramm(tmp, &status);
        IBModul::Optionen.AutoDatenpflege = true;
        leereDatenordner();
        monitor.eintraege.clear();
        anfragen.clear();
        abos.clear();
        uhr.setzeLokal(um(stunde, 10, 0) + 150 * Millisekunde);
        IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", alsText(um(stunde, 5, 0)));
    }
    // Every trade of the file once, from its first record's second: the
    // market's trades up to the one the TWS sent again at the subscription
    // (made at `abo` at the latest; where `wiederSuchen`, the last one equal
    // to the stream's first), then the stream's.
    void pruefeVolumen(clTitelobjekt& t, std::int64_t abo, const std::vector<Tickdatensatz>& strom,
                       bool wiederSuchen) {
        const auto saetze = leseSaetze(t, 1);
        ASSERT_FALSE(saetze.empty());
        // (read in the pass of the autumn night's repeated hour nearest the subscription)
        const std::int64_t vonMs = unixMsAusOleNahe(GanzeSekundeVon(saetze.front().Zeitpunkt), abo);
        std::vector<simfeed::Ereignis> handel;
        for (const auto& x : server->markt().ereignisse(instrument(t.Symbol), vonMs - 1, abo))
            if (x.art == simfeed::Ereignisart::Handel && x.zeitMs >= vonMs && x.zeitMs <= abo) handel.push_back(x);
        if (wiederSuchen && !strom.empty())
            while (!handel.empty() && !(static_cast<float>(handel.back().preis) == strom.front().Kurs &&
                                        static_cast<float>(handel.back().groesse) == strom.front().Volumen))
                handel.pop_back();
        ASSERT_GT(handel.size(), 100u);
        double soll = 0;
        for (std::size_t i = 0; i + 1 < handel.size(); ++i) soll += handel[i].groesse;
        for (const auto& x : strom) soll += x.Volumen;
        double ist = 0;
        for (const auto& x : saetze) ist += x.Volumen;
        EXPECT_EQ(ist, soll);
    }

    // A file of records without volume (an index's values, ask, bid), with
    // its history in the TWS's seconds [vonS, bisS): a record beyond those the
    // live stream dispatched and the market's bar of its second stands twice;
    // a second whose bar changed the price holds its record.
    void pruefeOhneHandel(clTitelobjekt& t, std::int32_t k, std::int64_t vonS, std::int64_t bisS) {
        SCOPED_TRACE(t.Symbol + " kind " + std::to_string(k));
        std::map<Schluessel, int> datei, live, markt;
        for (const auto& s : leseSaetze(t, k)) ++datei[schluessel(s)];
        for (const auto& e : monitor.eintraege)
            if (e.id == t.id && e.kursart == k) ++live[schluessel(e.satz)];
        const auto alle = balken(t, k, vonS - 3600, bisS + 3600);
        for (const auto& b : alle) ++markt[{oleAusUnix(b.zeit), static_cast<float>(b.schluss), 0.0f}];
        int doppelt = 0;
        for (const auto& [s, n] : datei) {
            const int erlaubt = std::max(1, live[s] + markt[s]);
            if (n > erlaubt) {
                doppelt += n - erlaubt;
                if (doppelt <= 5) ADD_FAILURE() << ::testing::PrintToString(Tickdatensatz{std::get<0>(s), std::get<1>(s), std::get<2>(s)}) << " stands " << n << " times";
            }
        }
        EXPECT_EQ(doppelt, 0);
        int fehlen = 0;
        for (std::size_t i = 1; i < alle.size(); ++i) {
            const auto& b = alle[i];
            if (b.zeit < vonS || b.zeit >= bisS || b.schluss == alle[i - 1].schluss) continue;
            if (!datei.count({oleAusUnix(b.zeit), static_cast<float>(b.schluss), 0.0f})) {
                if (++fehlen <= 5) ADD_FAILURE() << "missing: " << ::testing::PrintToString(Tickdatensatz{oleAusUnix(b.zeit), static_cast<float>(b.schluss), 0});
            }
        }
        EXPECT_EQ(fehlen, 0);
    }

    // The next start: its back-fill fills the gap at once, and every trade
    // of SIM1's file stands once.
    void naechsterStartFuelltDieLuecke() {
        IBModul::SetzeZustandZurueck();
        auto aktie = titel("SIM1");
        starte();
        const std::int64_t abo = server->jetztMs();
        laufe(5);
        pumpe.nebenbei = [&] {
            if (pumpe.schritte % 10 == 0) logik->Zeitgeber_Timer();
        };
        ASSERT_TRUE(IBModul::StarteAutoDatenpflege(0));
        ASSERT_FALSE(IBModul::BackfillLaeuft);
        EXPECT_FALSE(IBModul::Aufzeichnung.lueckeOffen());
        pumpe.nebenbei = {};
        pruefeVolumen(*aktie, abo, liveHandel(*aktie), true);
        logik->BeendeVerbindung();
    }

    // The main connection's socket lost (and a back-fill's) `abS` seconds
    // in, connections refused until `zurueckS`; after the return, the
    // moment of the first new subscription (the TWS's clock) and the live
    // records then. One step of it, from the pump.
    struct SocketWeg {
        int abS, zurueckS;
        bool weg = false, zurueck = false;
        std::size_t abosVorher = 0, liveVorher = 0;
        std::int64_t abo = 0;
    };
    void schritt(SocketWeg& w, tws::SimTws* haupt, double sek) {
        if (!w.weg && sek >= w.abS) {
            w.weg = true;
            w.abosVorher = abos.size();
            server->verweigereVerbindungen(true);
            haupt->socketFehler();
            if (auto form = IBModul::DatenpflegeFenster)
                if (auto* c = dynamic_cast<MitschreibendeTws*>(form->Lauf().IBBackfill()); c && c->sim().verbunden())
                    c->sim().socketFehler();
        }
        if (w.weg && !w.zurueck && sek >= w.zurueckS) {
            w.zurueck = true;
            server->verweigereVerbindungen(false);
        }
        if (pumpe.schritte % 10 == 0) logik->Zeitgeber_Timer();
        if (w.zurueck && w.abo == 0 && abos.size() > w.abosVorher) {
            w.abo = server->jetztMs();
            w.liveVorher = monitor.eintraege.size();
        }
    }
};

// The TWS's link goes (1100) early in the start's back-fill and comes back
// with its data lost (1101): every title is subscribed anew, the start's
// back-fill starts its price kinds again next to the new streams, and the
// outage's back-fill waits in the queue behind it. Where the start's run
// brought a title's history up to its new streams, the queued window holds
// nothing more for it: no second of history stands twice, none is missing;
// where it merged before the outage, the queued window fills it.
TEST_F(AusfallfensterTest, EinDatenverlustFruehImNachtragDesStartsDoppeltKeineKurseOhneHandel) {
    struct Fall {
        const char* name;
        int versatz;   // seconds the TWS's clock runs ahead of the PC's
        double nach;   // seconds after the start's back-fill began
        double dauer;  // seconds the link is away
    } faelle[] = {
        {"TWS 60 s ahead, the link away 2 s at 1.5 s", 60, 1.5, 2},
        {"TWS 20 s ahead, the link away 2 s at 0.5 s", 20, 0.5, 2},
        {"TWS 60 s ahead, the link away 20 s at 3 s", 60, 3, 20},
        // Titles merged before the outage: the queued window fills it for them.
        {"TWS 60 s ahead, the link away 2 s at 62 s", 60, 62, 2},
        {"TWS 20 s ahead, the link away 5 s at 20 s", 20, 20, 5},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        tws::SimTwsEinstellungen e;
        e.markt.rate = 5;
        server = std::make_shared<tws::SimTwsServer>(e);
        pumpe.server = server;
        server->setzeUhrversatz(std::chrono::seconds(f.versatz));
        server->setzeAntwortVerzoegerung(std::chrono::milliseconds(2000));
        frischesProgramm(tmp, &status);
        IBModul::Optionen.AutoDatenpflege = true;
        for (const auto& d : std::filesystem::recursive_directory_iterator(tmp / "RealtimeData"))
            if (d.is_regular_file()) std::filesystem::remove(d.path());
        monitor.eintraege.clear();
        uhr.setzeLokal(um(12, 10, 0) + 150 * Millisekunde);
        IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", alsText(um(12, 5, 0)));
        auto index = titel("DAX", false, "IND");
        auto devisen = titel("EUR", true, "CASH");
        auto aktie = titel("SIM1", true);
        starte();
        laufe(5);

        const auto beginn = uhr.monoton();
        bool weg = false, zurueck = false;
        double zurueckUm = 0;
        pumpe.nebenbei = [&] {
            const double sek = std::chrono::duration<double>(uhr.monoton() - beginn).count();
            if (!weg && sek >= f.nach) {
                weg = true;
                server->gehtOffline();
            }
            if (weg && !zurueck && sek >= f.nach + f.dauer) {
                zurueck = true;
                zurueckUm = oleJetzt();
                server->kommtOnline(false);
            }
            if (pumpe.schritte % 10 == 0) logik->Zeitgeber_Timer();
        };
        EXPECT_TRUE(IBModul::StarteAutoDatenpflege(0));
        laufe(150);
        ASSERT_TRUE(zurueck);
        ASSERT_FALSE(IBModul::BackfillLaeuft);
        EXPECT_TRUE(IBModul::Datenpflegewarteschlange.empty());
        pumpe.nebenbei = {};

        // History from three minutes before the stored end, in the TWS's
        // clock, up to a few seconds before the last streams began.
        const std::int64_t vonS = unixAusOle(um(12, 2, 0)) + f.versatz + 1;
        const std::int64_t bisS = unixAusOle(zurueckUm) + f.versatz - 2;
        pruefeOhneHandel(*index, 1, vonS, bisS);
        for (const std::int32_t k : {2, 3}) {
            pruefeOhneHandel(*devisen, k, vonS, bisS);
            pruefeOhneHandel(*aktie, k, vonS, bisS);
        }
        logik->BeendeVerbindung();
    }
}

// This PC's clock is set back two minutes while the start's back-fill waits
// to merge its first title (the TWS 60 s ahead; the main window learns a lead
// of 180 s). The later titles' streams began before the step: their gaps
// begin, their seams are found and their merges wait by the clocks as they
// stood then, not by the lead learned since. Their merges do not wait for the
// step as well, each file's history begins three minutes before the stored
// end, and every trade of the gap stands once in each file.
TEST_F(AusfallfensterTest, EinUhrsprungImNachtragDesStartsHaeltDieSpaeterenMergesNichtAuf) {
    tws::SimTwsEinstellungen e;
    e.markt.rate = 5;
    server = std::make_shared<tws::SimTwsServer>(e);
    pumpe.server = server;
    server->setzeUhrversatz(std::chrono::seconds(60));
    uhr.setzeLokal(um(12, 10, 0));
    IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", alsText(um(12, 5, 0)));
    const std::vector<std::shared_ptr<clTitelobjekt>> titelliste = {titel("SIM1"), titel("SIM2"), titel("SIM3")};
    std::int64_t anfrageMs = 0;
    bool gesprungen = false;
    nachAnfrage = [&](std::size_t n) {
        if (n == 1) anfrageMs = monotonMs();
    };
    starte();
    const std::int64_t abo = server->jetztMs();
    pumpe.nebenbei = [&] {
        if (pumpe.schritte % 10 == 0) logik->Zeitgeber_Timer();
        if (!gesprungen && anfrageMs > 0 && monotonMs() - anfrageMs >= 20000) {
            gesprungen = true;
            uhr.setze(uhr.jetzt() - std::chrono::seconds(120));
            server->setzeUhrversatz(server->uhrversatz() + std::chrono::seconds(120));
        }
    };
    laufe(5);
    ASSERT_TRUE(IBModul::StarteAutoDatenpflege(0));
    ASSERT_TRUE(gesprungen);
    EXPECT_EQ(IBModul::TwsUhr.sekunden(), 180);
    // The first merge waits as long as the TWS's lead was, the others not.
    EXPECT_LT(monotonMs() - anfrageMs, 90000);
    pumpe.nebenbei = {};
    for (const auto& t : titelliste) {
        SCOPED_TRACE(t->Symbol);
        const auto saetze = leseSaetze(*t, 1);
        ASSERT_FALSE(saetze.empty());
        EXPECT_LT(saetze.front().Zeitpunkt, um(12, 3, 2));
        pruefeVolumen(*t, abo, liveHandel(*t), false);
    }
    logik->BeendeVerbindung();
}

// This PC's clock is set forward a few seconds just after the start's
// back-fill asked for its first title (the TWS's clock not). The later
// titles' streams began before the step; their first windows are asked
// after it, and their streams' trades of the seconds between carry the new
// clock's stamps, seconds after their bars. Every trade stands once: the
// seam is found among the trades the old clock stamped, not left at the
// stream's first second with history's bars beside its trades. Set forward
// over the autumn change, the clock's local numbers step back: the first
// window's request, put back by the step by its numbers, stood an hour
// before the stream's trades, and history ran on beside them.
TEST_F(AusfallfensterTest, EinUhrsprungVorwaertsImStromStelltKeineHistorieNebenSeineKurse) {
    struct Fall {
        const char* name;
        int versatzMs;        // the TWS's clock ahead of the PC's
        int sprungMs;         // this PC's clock set forward by
        std::int64_t startMs; // the program's start (0: 12:10:00.150), the stored end 5 min before
    } faelle[] = {
        {"TWS 0.8 s behind, this PC's clock 3.2 s forward", -800, 3152, 0},
        {"TWS 60 s ahead, this PC's clock 4.2 s forward", 60000, 4171, 0},
        {"autumn night, this PC's clock 120 s forward over 03:00 summer time", -800, 120000, Herbst - 9850},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        frischerStart(20, f.versatzMs);
        if (f.startMs != 0) {
            uhr.setze(std::chrono::system_clock::time_point(std::chrono::milliseconds(f.startMs)));
            const std::int64_t endeMs = (f.startMs - 300000) / 1000 * 1000;
            const double ende = oleAusUnixMs(endeMs);
            IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", alsText(ende));
            IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBLastEndZeitpunkt",
                                         IBModul::UhrDesEndesText(ende, endeMs));
        }
        const std::vector<std::shared_ptr<clTitelobjekt>> titelliste = {titel("SIM1"), titel("SIM2"), titel("SIM3")};
        std::int64_t anfrageMs = 0;
        bool gesprungen = false;
        nachAnfrage = [&](std::size_t n) {
            if (n == 1) anfrageMs = monotonMs();
        };
        starte();
        const std::int64_t abo = server->jetztMs();
        pumpe.nebenbei = [&] {
            if (pumpe.schritte % 10 == 0) logik->Zeitgeber_Timer();
            if (!gesprungen && anfrageMs > 0 && monotonMs() - anfrageMs >= 500) {
                gesprungen = true;
                uhr.setze(uhr.jetzt() + std::chrono::milliseconds(f.sprungMs));
                server->setzeUhrversatz(server->uhrversatz() - std::chrono::milliseconds(f.sprungMs));
            }
        };
        laufe(5);
        ASSERT_TRUE(IBModul::StarteAutoDatenpflege(0));
        ASSERT_TRUE(gesprungen);
        pumpe.nebenbei = {};
        nachAnfrage = {};
        for (const auto& t : titelliste) {
            SCOPED_TRACE(t->Symbol);
            pruefeVolumen(*t, abo, liveHandel(*t), false);
        }
        logik->BeendeVerbindung();
    }
}

// This PC's clock is set by minutes (forward or back) a second and a half
// after the subscriptions, before the titles' first windows are asked; the
// TWS's clock not. The streams' trades from the step on carry the new
// clock's stamps, and the bars of the seconds after the step hold them: the
// trades before the step alone fit more than one place there. Every trade
// stands once: put back by the step into the first clock's seconds, the
// stream's trades find their one place, and history does not run on to the
// clock's latest second beside them.
TEST_F(AusfallfensterTest, EinUhrsprungVorDenErstenFensternStelltKeineHistorieNebenSeineKurse) {
    struct Fall {
        const char* name;
        int versatzMs;  // the TWS's clock ahead of the PC's
        int sprungMs;   // this PC's clock set by
    } faelle[] = {
        {"TWS 351.6 s behind, this PC's clock 172.5 s forward", -351636, 172470},
        {"TWS 0.8 s behind, this PC's clock 30 s forward", -800, 30000},
        {"TWS 2.3 s ahead, this PC's clock 61.3 s back", 2300, -61250},
        {"TWS 351.6 s behind, this PC's clock 172.5 s back", -351636, -172470},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        frischerStart(20, f.versatzMs);
        const std::vector<std::shared_ptr<clTitelobjekt>> titelliste = {titel("SIM1"), titel("SIM2"), titel("SIM3")};
        bool gesprungen = false;
        starte();
        const std::int64_t abo = server->jetztMs();
        const std::int64_t aboMonoton = monotonMs();
        pumpe.nebenbei = [&] {
            if (pumpe.schritte % 10 == 0) logik->Zeitgeber_Timer();
            if (!gesprungen && monotonMs() - aboMonoton >= 1500) {
                gesprungen = true;
                uhr.setze(uhr.jetzt() + std::chrono::milliseconds(f.sprungMs));
                server->setzeUhrversatz(server->uhrversatz() - std::chrono::milliseconds(f.sprungMs));
            }
        };
        laufe(5);
        ASSERT_TRUE(IBModul::StarteAutoDatenpflege(0));
        ASSERT_TRUE(gesprungen);
        pumpe.nebenbei = {};
        for (const auto& t : titelliste) {
            SCOPED_TRACE(t->Symbol);
            pruefeVolumen(*t, abo, liveHandel(*t), false);
        }
        logik->BeendeVerbindung();
    }
}

// The TWS's link goes (1100) four minutes after the start and comes back
// with its data lost (1101); while it is away this PC's clock is set. The
// gap begins at the last tick before the loss, a stamp of the clock as it
// stood then: its back-fill moves it into the TWS's seconds by that clock's
// offset. Moved by the offset learned since (a step forward), history
// reached back before the window's margin, over live trades no span
// replaced. Set back further than the stream had run, the first stamp of
// the stream the start's back-fill reached lies after the connection's
// return by the clock after the step: that stream began before the gap all
// the same, and the gap is filled. Every
// trade stands once: history up to the one the TWS sends again at the new
// subscription, then the new stream.
TEST_F(AusfallfensterTest, EinUhrsprungWaehrendDerVerbindungWegIstVerschiebtDieLueckeNicht) {
    struct Fall {
        const char* name;
        int versatzMs;  // the TWS's clock ahead of the PC's
        int sprungS;    // this PC's clock set by, while the link is away
    } faelle[] = {
        {"TWS 0.6 s behind, this PC's clock 115 s forward", -611, 115},
        {"TWS 40 s ahead, this PC's clock 60 s forward", 40000, 60},
        {"TWS 0.6 s behind, this PC's clock 300 s back, before the stream the start's back-fill reached", -611, -300},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        frischerStart(5, f.versatzMs);
        auto aktie = titel("SIM1");
        starte();
        laufe(5);
        EXPECT_TRUE(IBModul::StarteAutoDatenpflege(0));

        const auto beginn = uhr.monoton();
        bool weg = false, gesprungen = false, zurueck = false;
        std::size_t abosVorher = 0, liveVorher = 0;
        std::int64_t abo = 0;
        pumpe.nebenbei = [&] {
            const double sek = std::chrono::duration<double>(uhr.monoton() - beginn).count();
            if (!weg && sek >= 240) {
                weg = true;
                server->gehtOffline();
            }
            if (weg && !gesprungen && sek >= 243) {
                gesprungen = true;
                uhr.setze(uhr.jetzt() + std::chrono::seconds(f.sprungS));
                server->setzeUhrversatz(server->uhrversatz() - std::chrono::seconds(f.sprungS));
            }
            if (gesprungen && !zurueck && sek >= 248) {
                zurueck = true;
                abosVorher = abos.size();
                liveVorher = monitor.eintraege.size();
                server->kommtOnline(false);
            }
            if (pumpe.schritte % 10 == 0) logik->Zeitgeber_Timer();
            if (zurueck && abo == 0 && abos.size() > abosVorher) abo = server->jetztMs();
        };
        laufe(360);
        ASSERT_NE(abo, 0);
        ASSERT_FALSE(IBModul::BackfillLaeuft);
        pumpe.nebenbei = {};

        // The new stream's first trade is the one the TWS sent again (the
        // subscription came a few ms before `abo`).
        const std::vector<Tickdatensatz> strom = liveHandel(*aktie, liveVorher);
        ASSERT_FALSE(strom.empty());
        pruefeVolumen(*aktie, abo, strom, true);
        logik->BeendeVerbindung();
    }
}

// The connection goes four minutes after the start; while it is away this
// PC's clock is set, and the program is stopped before it comes back. What
// is stored is a stamp of the clock as it stood before the step: the socket's
// gap (opened at once), or the last tick (the TWS's link lost, whose gap
// opens only when it comes back). The next start fills it: the offset saved
// beside it must be the one of the clock that stamped it, not the one learned
// since the step, or the next start moves its start by the step: history
// from before the margin over the live trades stored (a step forward), or
// trades left out (a step back). Every trade stands once.
TEST_F(AusfallfensterTest, EinStoppNachEinemUhrsprungBeiWegerVerbindungSpeichertDieUhrDesEndes) {
    struct Fall {
        const char* name;
        bool socket;    // the socket lost (else the TWS's link)
        int versatzMs;  // the TWS's clock ahead of the PC's
        int sprungS;    // this PC's clock set by, while the connection is away
    } faelle[] = {
        {"socket, TWS 0.6 s behind, this PC's clock 115 s forward", true, -611, 115},
        {"socket, TWS 40 s ahead, this PC's clock 60 s forward", true, 40000, 60},
        {"socket, TWS 20 s ahead, this PC's clock 90 s back", true, 20000, -90},
        {"TWS link, TWS 0.6 s behind, this PC's clock 115 s forward", false, -611, 115},
        {"TWS link, TWS 20 s ahead, this PC's clock 90 s back", false, 20000, -90},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        frischerStart(5, f.versatzMs);
        titel("SIM1");
        starte();
        tws::SimTws* haupt = letzteTws;
        laufe(5);
        EXPECT_TRUE(IBModul::StarteAutoDatenpflege(0));

        const auto beginn = uhr.monoton();
        bool weg = false, gesprungen = false;
        pumpe.nebenbei = [&] {
            const double sek = std::chrono::duration<double>(uhr.monoton() - beginn).count();
            if (!weg && sek >= 240) {
                weg = true;
                if (f.socket) {
                    server->verweigereVerbindungen(true);
                    haupt->socketFehler();
                } else {
                    server->gehtOffline();
                }
            }
            if (weg && !gesprungen && sek >= 243) {
                gesprungen = true;
                uhr.setze(uhr.jetzt() + std::chrono::seconds(f.sprungS));
                server->setzeUhrversatz(server->uhrversatz() - std::chrono::seconds(f.sprungS));
            }
            if (pumpe.schritte % 10 == 0) logik->Zeitgeber_Timer();
        };
        laufe(250);
        ASSERT_TRUE(gesprungen);
        ASSERT_EQ(IBModul::Aufzeichnung.lueckeOffen(), f.socket);
        pumpe.nebenbei = {};
        logik->BeendeVerbindung();

        // The next start, the connection back meanwhile; two minutes on, so
        // this PC's clock set back stamps the new stream after what is stored.
        uhr.vorstellen(std::chrono::seconds(120));
        if (f.socket)
            server->verweigereVerbindungen(false);
        else
            server->kommtOnline(false);
        naechsterStartFuelltDieLuecke();
    }
}

// This PC's clock is set while the stream runs, after the start's
// back-fill, and the program is stopped later. The next start fills from the
// stored end (the last tick, by the clock after the step), its margin before
// it. Set forward by minutes, the stream's trades before the step carry the
// earlier clock's stamps, minutes below the margin's by the later clock
// though they came after it. Set back after the margin, the earlier clock
// stamped the trades at the margin's reading, ahead of the later one: moved
// into the TWS's seconds by the later clock's offset, history began seconds
// after them and the first span took them in. Begun after that reading, the
// earlier clock's trades above it came before the margin by the later
// clock, and moved by its offset history began after them too (they stood
// twice). Set back in the next start instead, its connection lost within
// the margin's reach of the step: the lost connection's gap has the same
// margin, and the run before's trades stand there, stamped by the stored
// end's clock. Every trade stands once: history neither stands beside them
// nor leaves any out.
TEST_F(AusfallfensterTest, EinUhrsprungKurzVorDemStoppVerliertUndDoppeltKeinenHandelDavor) {
    struct Fall {
        const char* name;
        double rate;    // trades a second
        int versatzMs;  // the TWS's clock ahead of the PC's
        int laufS;      // the stream's seconds after the back-fill before the step
        int sprungMs;   // this PC's clock set by
        int nachS;      // and stopped that much later
        // >0: the step comes in the next start instead, after its back-fill,
        // and the connection is lost that many seconds after it for 15 s.
        int wegS = 0;
        int stunde = 12;  // the start's hour (the night's first two: no margin before the gap)
        // >0: the next start's connection lost that many seconds into its
        // back-fill, before it merged, for 8 s (the step before the stop).
        int wegImNachtragS = 0;
    } faelle[] = {
        {"TWS 351.6 s behind, this PC's clock 172 s forward", 20, -351636, 3, 172000, 8},
        {"TWS 40 s ahead, this PC's clock 230 s forward", 20, 40000, 3, 230000, 8},
        {"TWS 4.7 s behind, this PC's clock 4.1 s back, stopped 20 s on", 2, -4700, 180, -4100, 20},
        {"TWS 4.7 s behind, this PC's clock 4.1 s back, stopped 120 s on", 2, -4700, 180, -4100, 120},
        // The stream began after the margin's reading by the clock before the
        // step (stored history stands there), and that clock stamped trades
        // above it: the gap's start moves by its offset, the first span goes
        // by the end's clock.
        {"TWS 2.6 s behind, this PC's clock 112 s back, the stream begun after the margin", 5, -2633, 37,
         -111877, 160},
        {"TWS 2.6 s ahead, this PC's clock 112 s back, the stream begun after the margin", 2, 2633, 10,
         -112000, 150},
        {"TWS 2.6 s behind, this PC's clock 60 s back, the stream begun after the margin", 5, -2633, 10,
         -60000, 150},
        // Stopped more than the margin after the step: the clock before it
        // still stamped above the margin's reading.
        {"TWS 564.6 s behind, this PC's clock 107 s back, the stream begun after the margin, stopped 229 s on", 50,
         -564581, 20, -107131, 229},
        // No margin, set back before the stop: the end's clock, in force at the
        // stored end, stamped the trades after the step below it, the clock
        // before the step read that stamp as well and stamped above it.
        {"TWS 0.9 s behind, this PC's clock 158 s back 53 s before the stop, no margin", 20, -884, 120, -158443, 53,
         0, 1},
        // The next start's stream began after the margin's reading by the
        // clock before the step; the run before's trades stand there.
        {"TWS 240.9 s ahead, this PC's clock 152.5 s back in the next start, its connection lost 80 s on", 5,
         240915, 300, -152498, 0, 80},
        // Set back below the program's start and stopped within ten seconds
        // of it by the clock after the step: the run's end is stored all the
        // same (the time it ran counted as time passed), not left to the
        // stored end before it, above the trades after the step.
        {"TWS 0.8 s behind, this PC's clock 600 s back, stopped 30 s on, before the program's start", 20, -821, 50,
         -600000, 30},
        // Set back shortly before the stop, no margin, the next start's
        // back-fill of the stored end's gap cut off by its lost connection
        // before it merged: the outage's run fills the title from its own
        // gap, whose start moves by the clock before the step too.
        {"TWS 45 ms behind, this PC's clock 72 s back 12 s before the stop, no margin, the next start's connection lost in its "
         "back-fill",
         2, -45, 90, -72081, 12, 0, 1, 1},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        frischerStart(f.rate, f.versatzMs, f.stunde);
        titel("SIM1");
        starte();
        laufe(5);
        pumpe.nebenbei = [&] {
            if (pumpe.schritte % 10 == 0) logik->Zeitgeber_Timer();
        };
        ASSERT_TRUE(IBModul::StarteAutoDatenpflege(0));
        ASSERT_FALSE(IBModul::BackfillLaeuft);
        const auto springe = [&] {
            uhr.setze(uhr.jetzt() + std::chrono::milliseconds(f.sprungMs));
            server->setzeUhrversatz(server->uhrversatz() - std::chrono::milliseconds(f.sprungMs));
        };
        laufe(f.laufS);
        if (f.wegS == 0) springe();
        laufe(f.nachS);
        pumpe.nebenbei = {};
        logik->BeendeVerbindung();

        uhr.vorstellen(std::chrono::seconds(120));
        IBModul::SetzeZustandZurueck();
        auto aktie = titel("SIM1");
        starte();
        tws::SimTws* haupt = letzteTws;
        std::int64_t abo = server->jetztMs();
        std::size_t liveVorher = 0;
        laufe(5);
        pumpe.nebenbei = [&] {
            if (pumpe.schritte % 10 == 0) logik->Zeitgeber_Timer();
        };
        if (f.wegImNachtragS > 0) {
            const auto beginn = uhr.monoton();
            SocketWeg w{f.wegImNachtragS, f.wegImNachtragS + 8};
            pumpe.nebenbei = [&] {
                schritt(w, haupt, std::chrono::duration<double>(uhr.monoton() - beginn).count());
            };
            ASSERT_TRUE(IBModul::StarteAutoDatenpflege(0));
            ASSERT_TRUE(w.weg);
            pumpe.warteBis([&] { return w.zurueck && w.abo != 0 && !IBModul::BackfillLaeuft &&
                                        IBModul::Datenpflegewarteschlange.empty() &&
                                        !IBModul::Aufzeichnung.lueckeOffen(); },
                           std::chrono::seconds(600));
            laufe(5);
            abo = w.abo;
            liveVorher = w.liveVorher;
            ASSERT_NE(abo, 0);
            EXPECT_FALSE(IBModul::Aufzeichnung.lueckeOffen());
        } else {
            ASSERT_TRUE(IBModul::StarteAutoDatenpflege(0));
            ASSERT_FALSE(IBModul::BackfillLaeuft);
        }
        if (f.wegS > 0) {
            springe();
            laufe(f.wegS);
            const auto beginn = uhr.monoton();
            bool zurueck = false;
            const std::size_t abosVorher = abos.size();
            server->verweigereVerbindungen(true);
            haupt->socketFehler();
            abo = 0;
            pumpe.nebenbei = [&] {
                const double sek = std::chrono::duration<double>(uhr.monoton() - beginn).count();
                if (!zurueck && sek >= 15) {
                    zurueck = true;
                    server->verweigereVerbindungen(false);
                }
                if (pumpe.schritte % 10 == 0) logik->Zeitgeber_Timer();
                if (zurueck && abo == 0 && abos.size() > abosVorher) {
                    abo = server->jetztMs();
                    liveVorher = monitor.eintraege.size();
                }
            };
            pumpe.warteBis([&] { return zurueck && abo != 0 && !IBModul::BackfillLaeuft &&
                                        IBModul::Datenpflegewarteschlange.empty() &&
                                        !IBModul::Aufzeichnung.lueckeOffen(); },
                           std::chrono::seconds(600));
            laufe(5);
            ASSERT_NE(abo, 0);
            EXPECT_FALSE(IBModul::Aufzeichnung.lueckeOffen());
        }
        pumpe.nebenbei = {};
        pruefeVolumen(*aktie, abo, liveHandel(*aktie, liveVorher), true);
        logik->BeendeVerbindung();
    }
}

// This PC's clock set back by minutes while the program did not run, the
// socket lost a second into the next start's back-fill: the outage's gap is a
// stamp of the clock after the step, lower than the stored end's (the run
// before's clock) though it came after it. Gaps are told apart on the TWS's
// clock: the stored end stays stored while the outage's window waits, and
// its queued run fills the title from the stored end's margin, moved by the
// run before's clock, not from the outage's margin moved by the new one
// (which by its stamp lies inside the run before's first trades). Every
// trade stands once, none of the run before's lost.
TEST_F(AusfallfensterTest, EinUhrsprungZurueckInDerPauseMachtDenAusfallNichtZurAeltestenLuecke) {
    struct Fall {
        const char* name;
        int versatzMs;  // the TWS's clock ahead of the PC's
        int sprungS;    // this PC's clock set back by, in the pause
    } faelle[] = {
        {"TWS 17.3 s ahead, this PC's clock 156 s back", 17344, 156},
        {"TWS 0.6 s behind, this PC's clock 120 s back", -611, 120},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        frischerStart(5, f.versatzMs);
        titel("SIM1");
        starte();
        tws::SimTws* haupt = letzteTws;
        laufe(5);
        pumpe.nebenbei = [&] {
            if (pumpe.schritte % 10 == 0) logik->Zeitgeber_Timer();
        };
        ASSERT_TRUE(IBModul::StarteAutoDatenpflege(0));
        ASSERT_FALSE(IBModul::BackfillLaeuft);
        laufe(160);
        pumpe.nebenbei = {};
        logik->BeendeVerbindung();

        const std::string ende = IBModul::LeseEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", "");
        uhr.vorstellen(std::chrono::seconds(20));
        uhr.setze(uhr.jetzt() - std::chrono::seconds(f.sprungS));
        server->setzeUhrversatz(server->uhrversatz() + std::chrono::seconds(f.sprungS));
        IBModul::SetzeZustandZurueck();
        auto aktie = titel("SIM1");
        starte();
        haupt = letzteTws;
        laufe(5);
        const auto beginn = uhr.monoton();
        SocketWeg w{1, 3};
        pumpe.nebenbei = [&] { schritt(w, haupt, std::chrono::duration<double>(uhr.monoton() - beginn).count()); };
        ASSERT_TRUE(IBModul::StarteAutoDatenpflege(0));
        ASSERT_TRUE(w.weg);
        // The outage's gap waits behind the stored end's: that stays stored.
        EXPECT_EQ(Aufzeichnungsende::alsText(IBModul::Aufzeichnung.zuSpeichern(IBModul::LetzteTickzeit)), ende);
        pumpe.warteBis([] { return !IBModul::BackfillLaeuft && IBModul::Datenpflegewarteschlange.empty() &&
                                   !IBModul::Aufzeichnung.lueckeOffen(); },
                       std::chrono::seconds(600));
        laufe(5);
        pumpe.nebenbei = {};
        ASSERT_NE(w.abo, 0);
        ASSERT_FALSE(IBModul::BackfillLaeuft);
        EXPECT_FALSE(IBModul::Aufzeichnung.lueckeOffen());
        pruefeVolumen(*aktie, w.abo, liveHandel(*aktie, w.liveVorher), true);
        logik->BeendeVerbindung();
    }
}

// This PC's clock set back in the pause by more than the pause lasted, the
// next start's TWS link lost 14 s in (its start's back-fill under way) and
// the program stopped before it came back: the gap from its last tick has
// its margin before that start's stream, among the run before's trades the
// start's back-fill left before its own margin, stamped by the run before's
// clock. The third start fills it: moved into the TWS's seconds by the
// second run's clock, history began the step's length after them, and the
// first span replaced them (lost). Every trade stands once.
TEST_F(AusfallfensterTest, EinUhrsprungZurueckInDerPauseVorEinemAusfallVerliertKeinenHandelDesLaufsDavor) {
    frischerStart(5, 240915);
    titel("SIM1");
    starte();
    laufe(5);
    pumpe.nebenbei = [&] {
        if (pumpe.schritte % 10 == 0) logik->Zeitgeber_Timer();
    };
    ASSERT_TRUE(IBModul::StarteAutoDatenpflege(0));
    ASSERT_FALSE(IBModul::BackfillLaeuft);
    laufe(400);
    pumpe.nebenbei = {};
    logik->BeendeVerbindung();

    uhr.vorstellen(std::chrono::seconds(120));
    uhr.setze(uhr.jetzt() - std::chrono::seconds(300));
    server->setzeUhrversatz(server->uhrversatz() + std::chrono::seconds(300));
    IBModul::SetzeZustandZurueck();
    titel("SIM1");
    starte();
    const auto beginn = uhr.monoton();
    bool weg = false;
    pumpe.nebenbei = [&] {
        if (!weg && std::chrono::duration<double>(uhr.monoton() - beginn).count() >= 14) {
            weg = true;
            server->gehtOffline();
        }
        if (pumpe.schritte % 10 == 0) logik->Zeitgeber_Timer();
    };
    laufe(5);
    IBModul::StarteAutoDatenpflege(0);
    laufe(60);
    ASSERT_TRUE(weg);
    pumpe.nebenbei = {};
    if (IBModul::DatenpflegeFenster) IBModul::SchliesseDatenpflegeFenster();
    logik->BeendeVerbindung();

    uhr.vorstellen(std::chrono::seconds(60));
    server->kommtOnline(false);
    naechsterStartFuelltDieLuecke();
}

}  // namespace ausfallfenster
}  // namespace vqx::test

