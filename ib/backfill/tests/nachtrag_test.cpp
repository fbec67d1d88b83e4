// The automatic back-fill beside the live stream of the main window, on one
// simulated TWS: a gap whose back-fill was stopped part way waits for the next
// start, and where history meets the live ticks every tick stands once.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>

#include "core/einstellungen/einstellungen.h"
#include "core/tickfile/nahtstelle.h"
#include "ib/backfill/tests/backfillhilfe.h"
#include "ib/feed/hauptfensterlogik.h"
#include "platform/deutsch.h"

namespace vqx::test {
namespace {

using ::testing::ElementsAreArray;

constexpr double Sekunde = 1.0 / 86400.0;
constexpr double Millisekunde = Sekunde / 1000.0;

// The main window as far as the logic sees it: the tick monitor, with the
// moment of every tick the live stream dispatched.
struct Monitor : IB_HauptfensterAnsicht {
    struct Eintrag {
        std::int32_t id, kursart;
        Tickdatensatz satz;
    };
    std::vector<Eintrag> eintraege;
    void Protokolleintrag(clTitelobjekt& t, std::int32_t k, float kurs, float vol, bool) override {
        eintraege.push_back({t.id, k, {oleJetzt() + t.ZeitKorrektur, kurs, vol}});
    }
};

class NachtragTest : public BackfillTest {
protected:
    NachtragTest() {
        IBModul::Optionen.AutoDatenpflege = true;
        // The back-fill is stopped from outside once asked to (as a quit
        // signal stops it), between two steps of its wait.
        pumpe.nebenbei = [this] {
            if (!anhalten || angehalten) return;
            angehalten = true;
            IBModul::SchliesseDatenpflegeFenster();
        };
    }

    // A start of the program with the titles: the stored gap, the main
    // window's connection and the subscriptions.
    void starte() {
        IBModul::OeffneGespeicherteLuecke();
        logik = std::make_unique<IB_HauptfensterLogik>(monitor);
        logik->Lade();
        IBModul::VerbindeMitTWS();
        IBModul::AktiviereAlleTitel(0);
    }
    // The main window unloads: the subscriptions end, "IBLastEnd" is stored.
    void beende() { logik->BeendeVerbindung(); }
    void laufe(double sekunden) {
        pumpe.warteBis([] { return false; }, std::chrono::milliseconds(std::llround(sekunden * 1000)));
    }

    std::string gespeichertesEnde() {
        return IBModul::LeseEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", "-");
    }
    static std::string alsText(double ole) { return ersetzeAlle(zahlText(ole), ",", "."); }

    static double ganzeSekundeAb(double ole) { return std::ceil(ole * 86400.0 - 1e-6) / 86400.0; }
    // Stamps of one second made by other arithmetic count as that second.
    static bool imBereich(double zeit, double von, double bis) {
        return !VorNahtstelle(zeit, von) && VorNahtstelle(zeit, bis);
    }
    static std::vector<Tickdatensatz> zwischen(const std::vector<Tickdatensatz>& s, double von, double bis) {
        std::vector<Tickdatensatz> r;
        for (const auto& x : s)
            if (imBereich(x.Zeitpunkt, von, bis)) r.push_back(x);
        return r;
    }
    // What the live stream dispatched for the title and price kind, from `ab`
    // to before `bis`.
    std::vector<Tickdatensatz> live(const clTitelobjekt& t, std::int32_t k, double ab = 0,
                                    double bis = HUGE_VAL) const {
        std::vector<Tickdatensatz> r;
        for (const auto& e : monitor.eintraege)
            if (e.id == t.id && e.kursart == k && imBereich(e.satz.Zeitpunkt, ab, bis))
                r.push_back(e.satz);
        return r;
    }

    Monitor monitor;
    std::unique_ptr<IB_HauptfensterLogik> logik;
    bool anhalten = false, angehalten = false;
};

// The currency titles come first; the TWS answers each history request after
// three seconds, theirs with its error for a title without trades, so the
// shares wait. The program is stopped while they wait: "IBLastEnd" stays at
// the start of the gap, and the next start fills the gap. Once a back-fill
// over it completed, "IBLastEnd" follows the live ticks again.
TEST_F(NachtragTest, EinAngehaltenerNachtragWirdBeimNaechstenStartNachgeholt) {
    struct Fall {
        const char* name;
        // Runs the first start up to the back-fill that is stopped; gives the
        // start of its gap.
        std::function<double()> bisZumNachtrag;
    } faelle[] = {
        {"the gap since the stored end",
         [this] {
             const double e0 = um(11, 50, 0);
             IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", alsText(e0));
             starte();
             laufe(12);
             EXPECT_TRUE(IBModul::StarteAutoDatenpflege(0));  // the start's countdown
             return e0;
         }},
        {"the gap of a restored connection",
         [this] {
             starte();
             laufe(12);
             const double letzte = IBModul::LetzteTickzeit;
             server->gehtOffline();
             laufe(300);
             server->kommtOnline(false);
             laufe(0.2);
             EXPECT_DOUBLE_EQ(logik->LueckeSeit, letzte);
             logik->Zeitgeber_Timer();  // re-subscribes and runs the gap's back-fill
             return letzte;
         }},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        frischesProgramm(tmp, &status);
        IBModul::Optionen.AutoDatenpflege = true;
        IBModul::Optionen.BFTimeOut = 60;
        IBModul::LoescheRegistry(IBModul::AppName, "Datenpflege", "IBLastEnd");
        for (const auto& e : std::filesystem::recursive_directory_iterator(tmp / "RealtimeData"))
            if (e.is_regular_file()) std::filesystem::remove(e.path());
        uhr.setzeLokal(um(12, 0, 0));
        server->setzeAntwortVerzoegerung(std::chrono::milliseconds(3000));
        const auto titelliste = [this] {
            titel("EUR", false, "CASH", 5);
            titel("GBP", false, "CASH", 5);
            return std::vector{titel("SIM1"), titel("SIM2")};
        };
        titelliste();
        anfragen.clear();
        anhalten = angehalten = false;
        nachAnfrage = [this](std::size_t n) { anhalten = anhalten || n == 2; };

        const double luecke = f.bisZumNachtrag();
        ASSERT_TRUE(angehalten);
        ASSERT_EQ(anfragen.size(), 2u);
        EXPECT_EQ(anfragen[1].was, "TRADES");
        beende();
        EXPECT_EQ(gespeichertesEnde(), alsText(luecke));

        // The next start, a minute later.
        nachAnfrage = {};
        uhr.vorstellen(std::chrono::minutes(1));
        IBModul::SetzeZustandZurueck();
        const auto aktien = titelliste();
        const double neustart = oleJetzt();
        starte();
        laufe(5);
        EXPECT_TRUE(IBModul::StarteAutoDatenpflege(0));
        for (const auto& t : aktien) {
            SCOPED_TRACE(t->Symbol);
            // From the stored end, three minutes earlier: the seconds of the gap
            // and of the first start, recorded or not, are the market's.
            const double von = std::ceil((luecke - 170 * Sekunde) * 86400.0) / 86400.0;
            const double bis = std::floor(neustart * 86400.0) / 86400.0;
            const auto soll = marktsaetze(t->Symbol, 1, von, bis);
            ASSERT_GT(soll.size(), 100u);
            EXPECT_THAT(zwischen(leseSaetze(*t, 1), von, bis), ElementsAreArray(soll));
        }
        laufe(12);
        beende();
        EXPECT_GT(IBModul::LetzteTickzeit, neustart);
        EXPECT_EQ(gespeichertesEnde(), alsText(IBModul::LetzteTickzeit));
    }

    // Without the automatic back-fill no gap waits: the stored end follows the
    // live ticks.
    frischesProgramm(tmp, &status);
    IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", alsText(um(11, 50, 0)));
    titel("SIM1");
    starte();
    laufe(12);
    beende();
    EXPECT_GT(IBModul::LetzteTickzeit, um(12, 0, 0));
    EXPECT_EQ(gespeichertesEnde(), alsText(IBModul::LetzteTickzeit));
}

// Two connections come back while a back-fill runs: both gaps wait in the
// queue. The run over the older one reaches back over the later one too, but
// the later one is filled only by its own run, so its start stays stored.
TEST_F(NachtragTest, EineWartendeLueckeBleibtGespeichertBisIhrNachtragLief) {
    auto t = titel("SIM1");
    starte();
    laufe(12);
    IBModul::BackfillLaeuft = true;  // a back-fill runs
    std::vector<double> luecken;
    for (int i = 0; i < 2; ++i) {
        server->gehtOffline();
        laufe(60);
        server->kommtOnline(false);
        laufe(0.2);
        luecken.push_back(logik->LueckeSeit);
        logik->Zeitgeber_Timer();  // queues the gap's window
        laufe(12);
    }
    ASSERT_EQ(IBModul::Datenpflegewarteschlange.size(), 2u);
    ASSERT_LT(luecken[0], luecken[1]);
    IBModul::BackfillLaeuft = false;

    EXPECT_TRUE(IBModul::StarteAutoDatenpflege(0));  // the older window
    ASSERT_EQ(IBModul::Datenpflegewarteschlange.size(), 1u);
    EXPECT_FALSE(leseSaetze(*t, 1).empty());
    beende();
    EXPECT_EQ(gespeichertesEnde(), alsText(luecken[1]));
}

// A title whose subscription ended (the main loop renews them, the TWS closes
// the connection) is back-filled up to the end asked for: no live stream owns
// its file any more.
TEST_F(NachtragTest, OhneAboGehoertDieDateiWiederGanzDerHistorie) {
    const std::vector<std::pair<const char*, std::function<void()>>> faelle = {
        {"subscriptions cancelled",
         [] {
             std::int32_t n = 0;
             IBModul::DeaktiviereAlleTitel(n);
         }},
        {"connection closed", [this] { server->schliesseVerbindungen(); }},
    };
    for (const auto& [name, ende] : faelle) {
        SCOPED_TRACE(name);
        frischesProgramm(tmp, &status);
        anfragen.clear();
        auto t = titel("SIM1");
        std::filesystem::remove(datei(*t, 1));
        starte();
        laufe(5);
        ASSERT_GT(t->LiveAb, 0);
        ende();
        laufe(30);
        auto l = lauf({t}, um(11, 50, 0));
        bisZumEnde(*l);
        ASSERT_EQ(anfragen.size(), 1u);
        EXPECT_THAT(leseSaetze(*t, 1), ElementsAreArray(marktsaetze("SIM1", 1, um(11, 50, 0), anfragen[0].sekunde)));
        pumpe.lauf.reset();
    }
}

simfeed::Instrument sim1() {
    simfeed::Instrument i;
    i.symbol = "SIM1|STK|USD|||";
    i.art = simfeed::Art::Aktie;
    return i;
}
bool mitHandel(const std::vector<simfeed::Ereignis>& v) {
    return std::any_of(v.begin(), v.end(), [](const auto& e) { return e.art == simfeed::Ereignisart::Handel; });
}
std::int64_t msVon(double ole) { return unixAusOle(ole) * 1000; }

// A second K of SIM1's market with no event in the last 50 ms before it: with
// the pump's steps at .050, .150, ... every event of the second before K
// reaches the live stream within that second. (One in its last 50 ms would
// arrive in K: in the history's bar and live both, and a stamp taken at
// arrival cannot tell.) The second before K holds a trade late in it, after
// a subscription at .150, or none at all.
double sekundeNachAbo(const simfeed::Markt& markt, double ab, bool spaeterHandel) {
    const auto i = sim1();
    for (double k = ab;; k += Sekunde) {
        const std::int64_t ms = msVon(k);
        if (!markt.ereignisse(i, ms - 50, ms - 1).empty()) continue;
        if (spaeterHandel ? mitHandel(markt.ereignisse(i, ms - 500, ms - 50))
                          : !mitHandel(markt.ereignisse(i, ms - 1001, ms - 1)))
            return k;
    }
}

// A second K of SIM1's market with an event in it after .850 and none from
// .995 to its end, so a TWS delivering in K at .050, .150, ..., .850 and then
// at .995 brings a tick late in K. Either with a trade in the last 50 ms
// before K, which that TWS hands over only in K, or with no trade in the
// second before K and in K.
double sekundeVorSpaeterLieferung(const simfeed::Markt& markt, double ab, bool spaeterHandel) {
    const auto i = sim1();
    for (double k = ab;; k += Sekunde) {
        const std::int64_t ms = msVon(k);
        if ((spaeterHandel ? mitHandel(markt.ereignisse(i, ms - 50, ms - 1))
                           : !mitHandel(markt.ereignisse(i, ms - 1001, ms + 999))) &&
            !markt.ereignisse(i, ms + 850, ms + 995).empty() && markt.ereignisse(i, ms + 995, ms + 999).empty())
            return k;
    }
}

// The live stream records a title from its subscription in the second before
// k; the back-fill then merges the gap before it. The TWS sends its last trade
// again at the subscription, and history runs on to the TWS's "now" (after a
// start, with a trade late in the subscription's second) or to k (after a
// restored connection, where the back-fill follows the renewed subscription
// at once, with no trade in the subscription's second but the one sent
// again). At a fast market a trade made in the last milliseconds before k
// reaches the live stream only in k, with the TWS's delivery after k, while
// a delivery late in the next second leaves almost no such time: the live
// stream takes over after that second. Right after the back-fill the seconds
// before the live stream took over are the history's, each trade once, and
// from then on every live tick stands as it came, in the trade file and in
// the bid and ask files.
TEST_F(NachtragTest, HistorieUndLiveStroemTreffenSichOhneDoppelteTicks) {
    const auto nachStart = [this](double k, double abo, const std::function<void()>& nachAbo, double warten = 5) {
        const double e0 = k - 600 * Sekunde + 500 * Millisekunde;
        IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", alsText(e0));
        uhr.setzeLokal(abo);
        starte();
        if (nachAbo) nachAbo();
        laufe(warten);
        EXPECT_TRUE(IBModul::StarteAutoDatenpflege(0));  // the start's countdown
        return e0;
    };
    // After a subscription at k - 1 + .150 the TWS delivers at .250, .350, ...
    // up to k + .850, then at k + .995.
    const auto spaeteLieferung = [this] {
        laufe(1.7);
        uhr.vorstellen(std::chrono::milliseconds(145));
        server->takt();
    };
    struct Fall {
        const char* name;
        // The second after the subscription's, from the market.
        std::function<double()> sekunde;
        // From the start up to the back-fill's end, the subscription in the
        // second before k at `abo`; gives where the gap began.
        std::function<double(double k, double abo, const clTitelobjekt& t)> ablauf;
        std::size_t liveVorNaht;  // at least so many trades came live before the live stream took over
        int spaeter = 0;          // the live stream takes over so many seconds after k
    } faelle[] = {
        {"the back-fill after a start",
         [this] { return sekundeNachAbo(server->markt(), um(12, 10, 0), true); },
         [&](double k, double abo, const clTitelobjekt&) { return nachStart(k, abo, {}); }, 2},
        {"the back-fill after a restored connection",
         [this] { return sekundeNachAbo(server->markt(), um(12, 10, 0), false); },
         [this](double, double abo, const clTitelobjekt&) {
             uhr.setzeLokal(abo - 270 * Sekunde);
             starte();
             laufe(20);
             const double luecke = IBModul::LetzteTickzeit;
             server->gehtOffline();
             laufe(247);
             // The servers are back with the subscriptions kept: ticks come
             // before the main loop renews the subscriptions.
             server->kommtOnline(true);
             laufe(3);
             EXPECT_GT(IBModul::LetzteTickzeit, luecke + 240 * Sekunde);
             logik->Zeitgeber_Timer();
             return luecke;
         },
         1},
        {"a trade late before the second after the subscription's",
         [this] { return sekundeVorSpaeterLieferung(server->markt(), um(12, 10, 0), true); },
         [&](double k, double abo, const clTitelobjekt& t) {
             return nachStart(k, abo, [&] {
                 spaeteLieferung();
                 // The late trade came live in k; history has it in the
                 // second before.
                 const auto spaet = server->markt().ereignisse(sim1(), msVon(k) - 50, msVon(k) - 1);
                 const auto handel = std::find_if(spaet.rbegin(), spaet.rend(), [](const auto& e) {
                     return e.art == simfeed::Ereignisart::Handel;
                 });
                 ASSERT_NE(handel, spaet.rend());
                 const auto inK = live(t, 1, k, k + Sekunde);
                 EXPECT_TRUE(std::any_of(inK.begin(), inK.end(), [&](const auto& s) {
                     return s.Kurs == static_cast<float>(handel->preis) &&
                            s.Volumen == static_cast<float>(handel->groesse);
                 }));
             });
         },
         3, 1},
        {"no trade from the subscription up to the back-fill's end but the one sent again",
         [this] { return sekundeVorSpaeterLieferung(server->markt(), um(12, 10, 0), false); },
         [&](double k, double abo, const clTitelobjekt&) { return nachStart(k, abo, spaeteLieferung, 0.2); }, 1, 1},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        frischesProgramm(tmp, &status);
        IBModul::Optionen.AutoDatenpflege = true;
        IBModul::LoescheRegistry(IBModul::AppName, "Datenpflege", "IBLastEnd");
        for (const auto& e : std::filesystem::recursive_directory_iterator(tmp / "RealtimeData"))
            if (e.is_regular_file()) std::filesystem::remove(e.path());
        monitor.eintraege.clear();
        anfragen.clear();
        auto t = titel("SIM1", true);
        const double k = f.sekunde();
        const double abo = k - Sekunde + 150 * Millisekunde;
        const double naht = k + f.spaeter * Sekunde;  // where the live stream takes over
        double fensterEnde = 0;                        // where the history asked for ends
        pumpe.nebenbei = [&] {
            if (auto form = IBModul::DatenpflegeFenster) fensterEnde = std::max(form->Lauf().BackfillEndZeit, naht);
        };

        const double luecke = f.ablauf(k, abo, *t);
        ASSERT_NEAR(t->LiveAb, naht, NahtstellenToleranz);
        ASSERT_FALSE(IBModul::BackfillLaeuft);
        ASSERT_FALSE(nur("ASK").empty());
        // Both ways: the trades the live stream wrote before it took over (the
        // last one again, the late ones) are in history's bars.
        ASSERT_GE(live(*t, 1, k - Sekunde, naht).size(), f.liveVorNaht);

        // Trades: history up to where the live stream took over, three
        // minutes before the gap on; then live.
        const auto historie = marktsaetze("SIM1", 1, ganzeSekundeAb(luecke - 180 * Sekunde), naht);
        ASSERT_GT(historie.size(), 100u);
        auto soll = live(*t, 1, 0, historie.front().Zeitpunkt);
        soll.insert(soll.end(), historie.begin(), historie.end());
        const auto danach = live(*t, 1, naht);
        ASSERT_FALSE(danach.empty());
        soll.insert(soll.end(), danach.begin(), danach.end());
        EXPECT_THAT(leseSaetze(*t, 1), ElementsAreArray(soll));

        // Bid and ask: the seconds from the subscription's on are history's
        // (a bar where the price changed), from where the live stream took
        // over the file holds what came live.
        for (std::int32_t kursart : {2, 3}) {
            SCOPED_TRACE(kursart);
            std::vector<Tickdatensatz> balken;
            for (const auto& b : marktsaetze("SIM1", kursart, fensterEnde - 2000 * Sekunde, fensterEnde))
                if (balken.empty() || b.Kurs != balken.back().Kurs) balken.push_back(b);
            const auto saetze = leseSaetze(*t, kursart);
            EXPECT_TRUE(std::is_sorted(saetze.begin(), saetze.end(),
                                       [](const auto& a, const auto& b) { return a.Zeitpunkt < b.Zeitpunkt; }));
            EXPECT_FALSE(live(*t, kursart, k - Sekunde, naht).empty());
            EXPECT_THAT(zwischen(saetze, k - Sekunde, naht), ElementsAreArray(zwischen(balken, k - Sekunde, naht)));
            EXPECT_THAT(zwischen(saetze, naht, HUGE_VAL), ElementsAreArray(live(*t, kursart, naht)));
        }
        beende();
        pumpe.nebenbei = {};
    }
}

}  // namespace
}  // namespace vqx::test
