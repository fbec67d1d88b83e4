// The automatic back-fill beside the live stream of the main window, on one
// simulated TWS: a gap whose back-fill was stopped part way waits for the next
// start, and where history meets the live ticks every tick stands once.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "core/einstellungen/einstellungen.h"
#include "core/tickfile/nahtstelle.h"
#include "ib/backfill/tests/backfillhilfe.h"
#include "ib/feed/hauptfensterlogik.h"
#include "platform/deutsch.h"
#include "platform/text.h"
#include "platform/zahlen.h"
#include "platform/zeitpunkt.h"

namespace vqx::test {
namespace {

using ::testing::ElementsAreArray;

constexpr double Sekunde = 1.0 / 86400.0;
constexpr double Millisekunde = Sekunde / 1000.0;

enum class Ausfall { Daten1101, Geschlossen, Socket };
struct Ausfallfall {
    const char* name;
    int versatz;       // seconds the TWS's clock runs ahead of the PC's
    double rate;
    Ausfall art;
    double nach;       // seconds after the start's back-fill began
    double dauer;      // seconds the TWS is away
    std::int64_t start;  // the program's start, this PC's clock (0: 12:10 of an ordinary day)
};

class NachtragTest : public ProgrammlaufTest {
protected:
    // The least whole seconds the TWS's told time allows it ahead: what a
    // gap's start moves by.
    static std::int32_t wenigsterVersatz() {
        return static_cast<std::int32_t>(std::floor(static_cast<double>(IBModul::TwsUhr.vonMs) / 1000.0));
    }
    NachtragTest() {
        // The back-fill is stopped from outside once asked to (as a quit
        // signal stops it), between two steps of its wait.
        pumpe.nebenbei = [this] {
            if (!anhalten || angehalten) return;
            angehalten = true;
            IBModul::SchliesseDatenpflegeFenster();
        };
    }

    // The main window unloads: the subscriptions end, "IBLastEnd" is stored.
    void beende() { logik->BeendeVerbindung(); }
    // The program again after `pause` with SIM1: the subscription (its
    // moment on the TWS's clock) and, five seconds on, the start's back-fill.
    struct Neustart {
        std::shared_ptr<clTitelobjekt> titel;
        std::int64_t abo = 0;
        bool nachtrag = false;  // the back-fill began
    };
    Neustart starteNeu(std::chrono::milliseconds pause, bool bidAsk = false) {
        uhr.vorstellen(pause);
        IBModul::SetzeZustandZurueck();
        monitor.eintraege.clear();
        Neustart n{titel("SIM1", bidAsk)};
        starte();
        n.abo = server->jetztMs();
        laufe(5);
        n.nachtrag = IBModul::StarteAutoDatenpflege(0);
        return n;
    }

    std::string gespeichertesEnde() {
        return IBModul::LeseEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", "-");
    }
    // The stored end as a moment (the text's digits aside).
    double gespeicherterWert() { return zahlAmAnfang(gespeichertesEnde()); }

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


    // What history holds of a share before a subscription the TWS took at
    // `aboMs` (its clock), from the second `von` on: the market's trades up to
    // that moment, one record a second, without the last of them, which the
    // TWS sends again at the subscription and the live stream writes; the
    // record of its second carries the price of the second's first trade.
    static std::vector<Tickdatensatz> historieVorAbo(const simfeed::Markt& markt, double von, std::int64_t aboMs,
                                                     const std::string& symbol = "SIM1") {
        std::vector<simfeed::Ereignis> handel;
        for (const auto& e : markt.ereignisse(instrument(symbol), unixAusOle(von) * 1000 - 1, aboMs))
            if (e.art == simfeed::Ereignisart::Handel) handel.push_back(e);
        std::vector<Tickdatensatz> r;
        if (handel.empty()) return r;
        const simfeed::Ereignis wiederholt = handel.back();
        handel.pop_back();
        std::int64_t sekunde = -1;
        double volumen = 0;
        float kurs = 0, erster = 0;
        const auto schliesse = [&] {
            if (sekunde < 0) return;
            if (sekunde == wiederholt.zeitMs / 1000) kurs = erster;
            r.push_back({oleAusUnix(sekunde), kurs, static_cast<float>(volumen)});
        };
        for (const auto& e : handel) {
            if (e.zeitMs / 1000 != sekunde) {
                schliesse();
                sekunde = e.zeitMs / 1000;
                volumen = 0;
                erster = static_cast<float>(e.preis);
            }
            volumen += e.groesse;
            kurs = static_cast<float>(e.preis);
        }
        schliesse();
        return r;
    }
    // The moment of the market's last trade of SIM1 at or before `ms`.
    std::optional<std::int64_t> letzterHandelBis(std::int64_t ms) const {
        std::optional<std::int64_t> r;
        for (const auto& x : server->markt().ereignisse(instrument("SIM1"), ms - 600000, ms))
            if (x.art == simfeed::Ereignisart::Handel && x.zeitMs <= ms) r = x.zeitMs;
        return r;
    }
    // The volume of the market's trades of SIM1 from `vonMs` on, up to the
    // last one at or before a subscription at `aboMs`, which the TWS sends
    // again to its stream.
    double handelsvolumen(std::int64_t vonMs, std::int64_t aboMs) const {
        std::vector<simfeed::Ereignis> handel;
        for (const auto& x : server->markt().ereignisse(instrument("SIM1"), vonMs - 1, aboMs))
            if (x.art == simfeed::Ereignisart::Handel && x.zeitMs >= vonMs && x.zeitMs <= aboMs) handel.push_back(x);
        double summe = 0;
        for (std::size_t i = 0; i + 1 < handel.size(); ++i) summe += handel[i].groesse;
        return summe;
    }
    double livevolumen(const clTitelobjekt& t) const {
        double summe = 0;
        for (const auto& s : live(t, 1)) summe += s.Volumen;
        return summe;
    }
    // What the status lines that say history's start among stored trades was
    // not proven say after their first part (how many stored records stay).
    std::vector<std::string> unbewieseneAnfaenge(const clTitelobjekt& t) const {
        const std::string anfang = "Datenpflege " + t.Dateiname +
                                   ": die gespeicherten Kurse, in die die Historie zurückreicht, passen nicht "
                                   "eindeutig zu ihr; ";
        std::vector<std::string> r;
        for (const auto& [text, fett] : status.zeilen)
            if (text.starts_with(anfang)) r.push_back(text.substr(anfang.size()));
        return r;
    }
    // The volume of the title's trade file, whose records must stand in time order.
    double dateivolumen(clTitelobjekt& t) {
        const auto saetze = leseSaetze(t, 1);
        double summe = 0;
        for (std::size_t i = 0; i < saetze.size(); ++i) {
            summe += saetze[i].Volumen;
            if (i > 0) {
                EXPECT_LE(saetze[i - 1].Zeitpunkt, saetze[i].Zeitpunkt) << i;
            }
        }
        return summe;
    }
    bool anhalten = false, angehalten = false;
    // One outage around the start's back-fill, on a fresh market and program
    // (EinAusfallUmDenNachtragDesStarts...), checked for every title.
    void pruefeAusfall(const Ausfallfall& f);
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
        leereDatenordner();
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
        const std::int64_t abo = server->jetztMs();
        laufe(5);
        EXPECT_TRUE(IBModul::StarteAutoDatenpflege(0));
        for (const auto& t : aktien) {
            SCOPED_TRACE(t->Symbol);
            // From the stored end, three minutes earlier: the seconds of the gap
            // and of the first start, recorded or not, are the market's, up to
            // the trade the TWS sent again at the new subscription.
            const double von = std::ceil((luecke - 170 * Sekunde) * 86400.0) / 86400.0;
            const double bis = std::floor(neustart * 86400.0) / 86400.0;
            const auto soll = zwischen(historieVorAbo(server->markt(), von, abo, t->Symbol), von, bis);
            ASSERT_GT(soll.size(), 100u);
            EXPECT_TRUE(GleicheSaetze(zwischen(leseSaetze(*t, 1), von, bis), soll));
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
        ASSERT_TRUE(t->AboLaeuft());
        ende();
        laufe(30);
        auto l = lauf({t}, um(11, 50, 0));
        bisZumEnde(*l);
        ASSERT_EQ(anfragen.size(), 1u);
        EXPECT_THAT(leseSaetze(*t, 1), ElementsAreArray(marktsaetze("SIM1", 1, um(11, 50, 0), anfragen[0].sekunde)));
        pumpe.lauf.reset();
    }
}

// The live stream and history meet in the trade file where the TWS took the
// subscription: every trade made up to it is history's, one record a second,
// every later one the stream's, as it came. That holds where the TWS's clock
// is not the PC's (its bars then stand some seconds off the live stamps, and
// the two interleave there; the offset is found in the trades) and at a fast
// market, where trades made in the last tens of milliseconds of a second
// reach the stream only in the next. The TWS sends its last trade again at
// the subscription: the stream's copy stands, and history's record of its
// second holds only the trades before it. In the ask and bid files history
// ends before the first live record's second by the TWS's clock. The merge
// waits for the PC's clock to pass history's end, so every file stays in time
// order.
TEST_F(NachtragTest, HistorieUndLiveStroemTreffenSichOhneDoppelteTicks) {
    struct Fall {
        const char* name;
        double rate;
        int versatz;         // seconds the TWS's clock runs ahead of the PC's
        bool neuverbindung;  // the back-fill of a restored connection, else of a start
    } faelle[] = {
        {"a start, one clock", 50, 0, false},
        {"a start, the TWS 3 s ahead", 50, 3, false},
        {"a start, the TWS 3 s behind", 50, -3, false},
        {"a start, the TWS 20 s ahead", 50, 20, false},
        {"a start, the TWS 20 s behind", 50, -20, false},
        {"a start, the TWS 200 s ahead", 50, 200, false},
        {"a start, the TWS 200 s behind", 50, -200, false},
        {"a start, the TWS 600 s ahead", 50, 600, false},
        {"a start, the TWS 600 s behind", 50, -600, false},
        {"a restored connection, the TWS 20 s ahead", 50, 20, true},
        {"a restored connection, the TWS 600 s behind", 50, -600, true},
        {"a quiet title, the TWS 20 s ahead", 0.3, 20, false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        neuerMarkt(f.rate);
        server->setzeUhrversatz(std::chrono::seconds(f.versatz));
        frischesProgramm(tmp, &status);
        IBModul::Optionen.AutoDatenpflege = true;
        IBModul::LoescheRegistry(IBModul::AppName, "Datenpflege", "IBLastEnd");
        leereDatenordner();
        monitor.eintraege.clear();
        auto t = titel("SIM1", true);
        uhr.setzeLokal(um(12, 10, 0) + 150 * Millisekunde);

        double luecke = 0;
        std::int64_t abo = 0;       // when the TWS took the subscription, by its clock
        std::size_t ersterLive = 0;  // the subscription's first entry on the monitor
        if (!f.neuverbindung) {
            luecke = um(12, 0, 0);
            IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", alsText(luecke));
            starte();
            abo = server->jetztMs();
            laufe(5);
            EXPECT_TRUE(IBModul::StarteAutoDatenpflege(0));  // the start's countdown
        } else {
            starte();
            laufe(20);
            luecke = IBModul::LetzteTickzeit;
            server->gehtOffline();
            laufe(120);
            server->kommtOnline(false);
            laufe(0.2);
            abo = server->jetztMs();
            ersterLive = monitor.eintraege.size();
            logik->Zeitgeber_Timer();  // renews the subscription and fills the gap
        }
        ASSERT_FALSE(IBModul::BackfillLaeuft);
        const std::int32_t wenigster = wenigsterVersatz();
        if (f.rate > 1) {
            ASSERT_TRUE(t->Uhrversatz);
            EXPECT_EQ(*t->Uhrversatz, f.versatz);
        }
        laufe(30);  // the stream goes on

        // Trades: history from three minutes before the gap on, in the TWS's
        // clock (the gap's start is a live stamp, moved by the least offset
        // the TWS's told time allows).
        const double von = ganzeSekundeAb(luecke + (wenigster - 180) * Sekunde);
        auto soll = historieVorAbo(server->markt(), von, abo);
        ASSERT_GT(soll.size(), 10u);
        std::vector<Tickdatensatz> liveSaetze[4];
        for (std::size_t i = ersterLive; i < monitor.eintraege.size(); ++i)
            if (monitor.eintraege[i].id == t->id && monitor.eintraege[i].kursart <= 3)
                liveSaetze[monitor.eintraege[i].kursart].push_back(monitor.eintraege[i].satz);
        ASSERT_FALSE(liveSaetze[1].empty());
        soll.insert(soll.end(), liveSaetze[1].begin(), liveSaetze[1].end());
        std::stable_sort(soll.begin(), soll.end(), [](const auto& a, const auto& b) { return a.Zeitpunkt < b.Zeitpunkt; });
        EXPECT_TRUE(GleicheSaetze(leseSaetze(*t, 1), soll));

        // Ask and bid: every live record, and history's bars of the seconds
        // before the first live record's by the TWS's clock.
        if (f.rate < 1) continue;
        for (std::int32_t kursart : {2, 3}) {
            SCOPED_TRACE(kursart);
            const auto& l = liveSaetze[kursart];
            ASSERT_FALSE(l.empty());
            const double naht = l.front().Zeitpunkt + f.versatz * Sekunde;
            const auto saetze = leseSaetze(*t, kursart);
            EXPECT_TRUE(std::is_sorted(saetze.begin(), saetze.end(),
                                       [](const auto& a, const auto& b) { return a.Zeitpunkt < b.Zeitpunkt; }));
            std::size_t j = 0;
            std::vector<Tickdatensatz> historie;
            for (const auto& satz : saetze) {
                if (j < l.size() && satz == l[j])
                    ++j;
                else
                    historie.push_back(satz);
            }
            EXPECT_EQ(j, l.size());
            ASSERT_FALSE(historie.empty());
            // (a bar whose price did not change is left out)
            EXPECT_TRUE(VorNahtstelle(historie.back().Zeitpunkt, naht));
            EXPECT_FALSE(VorNahtstelle(historie.back().Zeitpunkt, naht - 5 * Sekunde));
            for (const auto& h : historie) {
                const auto bar = marktsaetze("SIM1", kursart, h.Zeitpunkt, h.Zeitpunkt + Sekunde);
                ASSERT_EQ(bar.size(), 1u);
                EXPECT_EQ(h, (Tickdatensatz{bar[0].Zeitpunkt, bar[0].Kurs, 0}));
            }
        }
        beende();
    }
}

// The program is stopped and started again within the TWS's lag behind the
// PC, with no trade between: the trade the TWS sends again at the new
// subscription is the first run's last, and history's last bar, stamped by
// the TWS's clock, holds what the first run recorded by the PC's. Every trade
// of the market stands once: history's up to the trade sent again, the new
// stream's from it on; the first run's records of them go.
TEST_F(NachtragTest, EinNeustartInnerhalbDesUhrversatzesDoppeltKeinenHandel) {
    constexpr int versatz = -30;
    for (const auto& [rate, pause] : {std::pair{0.3, 2}, {0.3, 8}, {1.0, 2}}) {
        SCOPED_TRACE(::testing::Message() << rate << " trades a second, " << pause << " s stopped");
        neuerMarkt(rate);
        server->setzeUhrversatz(std::chrono::seconds(versatz));
        frischesProgramm(tmp, &status);
        IBModul::Optionen.AutoDatenpflege = true;
        IBModul::LoescheRegistry(IBModul::AppName, "Datenpflege", "IBLastEnd");
        leereDatenordner();
        uhr.setzeLokal(um(12, 10, 0) + 150 * Millisekunde);
        titel("SIM1");
        starte();
        laufe(20);
        // Stopped once the market's last trade is recorded and its next one
        // comes after the restart.
        const auto handel = [this](std::int64_t vonMs, std::int64_t bisMs) {
            std::vector<simfeed::Ereignis> r;
            for (const auto& x : server->markt().ereignisse(instrument("SIM1"), vonMs, bisMs))
                if (x.art == simfeed::Ereignisart::Handel) r.push_back(x);
            return r;
        };
        bool still = false;
        for (int i = 0; i < 3000 && !still; ++i) {
            laufe(0.1);
            const std::int64_t jetzt = server->jetztMs();
            still = handel(jetzt - 1000, jetzt - 500).size() == 1 && handel(jetzt - 500, jetzt).empty() &&
                    handel(jetzt, jetzt + (pause + 2) * 1000).empty();
        }
        ASSERT_TRUE(still);
        beende();

        const auto neu = starteNeu(std::chrono::seconds(pause));
        ASSERT_TRUE(neu.nachtrag);
        const auto& t = neu.titel;
        const std::int64_t abo = neu.abo;
        laufe(20);

        // History from the start's margin on, three minutes before the stored
        // end, in the TWS's clock.
        const double von = GanzeSekundeVon(gespeicherterWert() + (versatz - 180) * Sekunde);
        auto soll = historieVorAbo(server->markt(), von, abo);
        ASSERT_GT(soll.size(), 10u);
        const auto l = live(*t, 1);
        ASSERT_FALSE(l.empty());
        soll.insert(soll.end(), l.begin(), l.end());
        std::stable_sort(soll.begin(), soll.end(), [](const auto& a, const auto& b) { return a.Zeitpunkt < b.Zeitpunkt; });
        EXPECT_TRUE(GleicheSaetze(leseSaetze(*t, 1), soll));
        beende();
    }
}

// The TWS's clock is off the PC's by part of a second: a second of the first
// run's live records, stamped by the PC, holds the end of one bar's trades and
// the start of the next. The next start's back-fill reaches three minutes
// back into them; where its history begins, every trade of the market stands
// once, none cut with the second before and none twice. Where the first run
// missed a trade there, its records cannot be matched with the bars: the
// records of the span's first second stay, none is lost, one line says some
// may stand twice.
TEST_F(NachtragTest, DerNachtragBeginntInAufgezeichnetenSekundenOhneVerlust) {
    struct Fall {
        double rate;
        int versatzMs;
        bool verpasst = false;
        int pause = 60;  // seconds stopped
    } faelle[] = {{5, -30400},  {5, -29600},       {5, 700},         {50, -30400},     {50, 0},
                  {50, 1500},   {0.3, 200300},     {5, -600900},     {5, -30400, true}, {50, 700, true},
                  {50, 20000, false, 8}, {50, 200000, false, 8}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(::testing::Message() << f.rate << " trades a second, TWS " << f.versatzMs << " ms, stopped "
                                          << f.pause << " s" << (f.verpasst ? ", a trade missed" : ""));
        neuerMarkt(f.rate);
        server->setzeUhrversatz(std::chrono::milliseconds(f.versatzMs));
        frischesProgramm(tmp, &status);
        IBModul::Optionen.AutoDatenpflege = true;
        IBModul::LoescheRegistry(IBModul::AppName, "Datenpflege", "IBLastEnd");
        leereDatenordner();
        monitor.eintraege.clear();
        uhr.setzeLokal(um(12, 10, 0) + 150 * Millisekunde);
        auto t1 = titel("SIM1");
        starte();
        const std::int64_t abo1 = server->jetztMs();
        laufe(240);
        beende();
        if (f.verpasst) {
            // The trade a second after where the next back-fill's history begins.
            auto saetze = leseSaetze(*t1, 1);
            const double bei = gespeicherterWert() - 179 * Sekunde;
            const auto it = std::find_if(saetze.begin(), saetze.end(),
                                         [&](const auto& x) { return x.Zeitpunkt >= bei; });
            ASSERT_NE(it, saetze.end());
            saetze.erase(it);
            schreibeDatei(*t1, 1, saetze);
        }

        status.zeilen.clear();
        const auto neu = starteNeu(std::chrono::seconds(f.pause));
        ASSERT_TRUE(neu.nachtrag);
        const auto& t = neu.titel;
        const std::int64_t abo2 = neu.abo;
        laufe(20);

        // The market's trades from the one the TWS sent again at the first
        // subscription up to the one it sent again at the second, then the
        // second stream's.
        const auto erster = letzterHandelBis(abo1);
        ASSERT_TRUE(erster);
        const double soll = handelsvolumen(*erster, abo2) + livevolumen(*t);
        const double ist = dateivolumen(*t);
        EXPECT_EQ(unbewieseneAnfaenge(*t).size(), f.verpasst ? 1u : 0u);
        if (f.verpasst)
            EXPECT_GE(ist, soll);
        else
            EXPECT_EQ(ist, soll);
        beende();
    }
}

// A run began with a back-fill and stopped within three minutes: the next
// start's back-fill reaches back into the first one's history, whose records
// stand in the TWS's seconds, not moved into the PC's as its spans are.
// Whatever the TWS's clock, every trade stands once: the first run's file
// holds the market's trades from its history's first second on, and the next
// run's adds the rest; the quotes the first run's history holds stay as they
// were, none twice, none gone.
TEST_F(NachtragTest, DerNachtragReichtInDieHistorieEinesLaufsDavor) {
    for (const int versatzMs : {0, -30000, -30400, 20000}) {
        SCOPED_TRACE(::testing::Message() << "TWS " << versatzMs << " ms");
        neuerMarkt(5);
        server->setzeUhrversatz(std::chrono::milliseconds(versatzMs));
        frischesProgramm(tmp, &status);
        IBModul::Optionen.AutoDatenpflege = true;
        leereDatenordner();
        monitor.eintraege.clear();
        uhr.setzeLokal(um(12, 10, 0) + 150 * Millisekunde);
        IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", alsText(um(12, 5, 0)));
        auto t1 = titel("SIM1", true);
        starte();
        const std::int64_t abo1 = server->jetztMs();
        laufe(5);
        ASSERT_TRUE(IBModul::StarteAutoDatenpflege(0));
        laufe(55);
        const auto saetze = leseSaetze(*t1, 1);
        ASSERT_GT(saetze.size(), 100u);
        // History's first bar, in the TWS's seconds.
        const std::int64_t anfang = unixAusOle(GanzeSekundeVon(saetze.front().Zeitpunkt)) * 1000;
        EXPECT_EQ(dateivolumen(*t1), handelsvolumen(anfang, abo1) + livevolumen(*t1));
        beende();
        const std::vector<Tickdatensatz> quotes1[] = {leseSaetze(*t1, 2), leseSaetze(*t1, 3)};
        ASSERT_GT(zwischen(quotes1[0], um(12, 6, 30), um(12, 9, 0)).size(), 100u);

        const auto neu = starteNeu(std::chrono::minutes(1), true);
        ASSERT_TRUE(neu.nachtrag);
        const auto& t = neu.titel;
        const std::int64_t abo2 = neu.abo;
        laufe(20);
        EXPECT_EQ(dateivolumen(*t), handelsvolumen(anfang, abo2) + livevolumen(*t));
        // Where the next history begins: seconds of the first run's history only.
        for (const int k : {2, 3}) {
            SCOPED_TRACE(k);
            EXPECT_TRUE(GleicheSaetze(zwischen(leseSaetze(*t, k), um(12, 6, 30), um(12, 9, 0)),
                                      zwischen(quotes1[k - 2], um(12, 6, 30), um(12, 9, 0))));
        }
        beende();
    }
}

// A run began with a back-fill and stopped soon, the next start follows
// within seconds: its back-fill reaches into the first one's history and
// live records, far apart where the TWS's clock is. The book of which of them
// stand in the TWS's seconds comes back from its side record, so every trade
// stands once, also where the program was killed after the merge, before it
// wrote the side record again. A damaged side record is not used: one status
// line says so, and the next merge writes a sound one.
TEST_F(NachtragTest, EinNeustartBaldNachEinemNachtragLiestDieUhrenDerSaetzeWieDerLaufDavor) {
    struct Fall {
        const char* name;
        int versatzMs;
        bool beschaedigt;
        bool abgebrochen = false;  // killed after the merge, before the side record followed it
    } faelle[] = {
        {"the TWS 90 s behind", -90000, false},
        {"the TWS 90 s ahead", 90400, false},
        {"the side record damaged", -90000, true},
        {"killed after the merge, the TWS 90 s behind", -90000, false, true},
        {"killed after the merge, the TWS 90 s ahead", 90400, false, true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        neuerMarkt(5);
        server->setzeUhrversatz(std::chrono::milliseconds(f.versatzMs));
        frischesProgramm(tmp, &status);
        IBModul::Optionen.AutoDatenpflege = true;
        leereDatenordner();
        monitor.eintraege.clear();
        uhr.setzeLokal(um(12, 10, 0) + 150 * Millisekunde);
        IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", alsText(um(12, 8, 0)));
        auto t1 = titel("SIM1");
        starte();
        laufe(5);
        const std::string seite = Uhrbuchpfad(datei(*t1, 1));
        // The side record as it stands while the trade file's merge runs (its journal beside it).
        bool imMerge = false;
        std::optional<std::string> waehrendMerge;
        pumpe.nebenbei = [&] {
            if (!dateiExistiert(datei(*t1, 1) + ".vqxjournal")) return;
            imMerge = true;
            waehrendMerge = leseDatei(seite);
        };
        ASSERT_TRUE(IBModul::StarteAutoDatenpflege(0));
        // Through the merge's wait for this PC's clock, no longer.
        laufe(std::max(0, f.versatzMs / 1000) + 20);
        pumpe.nebenbei = {};
        const auto saetze = leseSaetze(*t1, 1);
        ASSERT_GT(saetze.size(), 100u);
        const std::int64_t anfang = unixAusOle(GanzeSekundeVon(saetze.front().Zeitpunkt)) * 1000;
        beende();
        ASSERT_TRUE(dateiExistiert(seite));
        if (f.abgebrochen) {
            // Killed after the merge: the side record as it stood while it ran.
            ASSERT_TRUE(imMerge);
            if (waehrendMerge)
                ASSERT_TRUE(schreibeAtomar(seite, *waehrendMerge));
            else
                std::filesystem::remove(seite);
        }
        if (f.beschaedigt) {
            auto inhalt = leseDatei(seite);
            ASSERT_TRUE(inhalt);
            (*inhalt)[inhalt->size() / 2] ^= 0x10;
            ASSERT_TRUE(schreibeAtomar(seite, *inhalt));
        }

        status.zeilen.clear();
        const auto neu = starteNeu(std::chrono::seconds(10));
        ASSERT_TRUE(neu.nachtrag);
        const auto& t = neu.titel;
        const std::int64_t abo2 = neu.abo;
        laufe(std::max(0, f.versatzMs / 1000) + 20);
        const std::string name = IBModul::ErmittleDateiname(*t, 1);
        EXPECT_EQ(status.anzahl("Datenpflege " + name +
                                ": die Angaben, welche gespeicherten Kurse in der Zeit der TWS stehen (" + name +
                                ".vqxuhrbuch), sind beschädigt oder gehören zu einer anderen Datei und werden nicht "
                                "verwendet"),
                  f.beschaedigt ? 1 : 0);
        if (!f.beschaedigt) {
            EXPECT_EQ(dateivolumen(*t), handelsvolumen(anfang, abo2) + livevolumen(*t));
        }
        const auto gelesen = LeseUhrbuch(datei(*t, 1));
        EXPECT_FALSE(gelesen.unbrauchbar);
        EXPECT_FALSE(gelesen.buch.leer());
        beende();
    }
}

// The TWS's time at the connection was read wrong (its clock runs 20 s ahead,
// the program takes it for none): the stream's first trades fit one place of
// the bars only, 20 s after where the clock puts them. History goes up to the
// later place, so every trade of the market stands once, and one status line
// says that trades and clock disagree.
TEST_F(NachtragTest, HandelUndUhrDerTwsWidersprechenSich) {
    neuerMarkt(50);
    server->setzeUhrversatz(std::chrono::seconds(20));
    auto t = titel("SIM1");
    uhr.setzeLokal(um(12, 10, 0) + 150 * Millisekunde);
    const double luecke = um(12, 0, 0);
    IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", alsText(luecke));
    starte();
    const std::int64_t abo = server->jetztMs();
    laufe(5);
    ASSERT_TRUE(IBModul::TwsUhr.bekannt);
    IBModul::TwsUhr.vonMs = -500;
    ASSERT_TRUE(IBModul::StarteAutoDatenpflege(0));
    const std::int32_t wenigster = wenigsterVersatz();
    laufe(20);

    const std::string zeile = "Datenpflege " + t->Dateiname +
                              ": die ersten Live-Kurse passen nur an eine Stelle der Historie, an die die Uhr der "
                              "TWS sie nicht stellen kann; sie schließt an der späteren der beiden Stellen an, "
                              "Kurse dazwischen können doppelt stehen";
    EXPECT_EQ(status.anzahl(zeile), 1);
    // Every trade once (history's last seconds, stamped 20 s ahead by the
    // TWS's clock, lie past the PC's clock at the merge: live records that
    // came during it stand before them).
    auto soll = historieVorAbo(server->markt(), ganzeSekundeAb(luecke + (wenigster - 180) * Sekunde), abo);
    ASSERT_GT(soll.size(), 100u);
    const auto l = live(*t, 1);
    ASSERT_GT(l.size(), 100u);
    soll.insert(soll.end(), l.begin(), l.end());
    const auto frueher = [](const Tickdatensatz& a, const Tickdatensatz& b) {
        return std::tie(a.Zeitpunkt, a.Kurs, a.Volumen) < std::tie(b.Zeitpunkt, b.Kurs, b.Volumen);
    };
    auto saetze = leseSaetze(*t, 1);
    std::sort(soll.begin(), soll.end(), frueher);
    std::sort(saetze.begin(), saetze.end(), frueher);
    EXPECT_TRUE(GleicheSaetze(saetze, soll));
    beende();
}

// An index carries no volume: its history meets the stream at the first
// live record's second in the TWS's clock, so no second holds history's close
// beside the stream's value.
TEST_F(NachtragTest, EinIndexHatAnDerNahtEinenSatzJeSekunde) {
    for (const int versatzMs : {0, 20000, -20000, -32600, -32400, 20400, 600, -600}) {
        SCOPED_TRACE(versatzMs);
        const int versatz = static_cast<int>(std::lround(versatzMs / 1000.0));
        server->setzeUhrversatz(std::chrono::milliseconds(versatzMs));
        frischesProgramm(tmp, &status);
        IBModul::Optionen.AutoDatenpflege = true;
        leereDatenordner();
        monitor.eintraege.clear();
        auto t = titel("DAX", false, "IND");
        uhr.setzeLokal(um(12, 10, 0));
        IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", alsText(um(12, 0, 0)));
        starte();
        laufe(8);
        ASSERT_TRUE(IBModul::StarteAutoDatenpflege(0));
        laufe(10);
        const auto l = live(*t, 1);
        ASSERT_GE(l.size(), 5u);
        const double naht = l.front().Zeitpunkt + versatz * Sekunde;
        std::size_t j = 0;
        std::vector<Tickdatensatz> historie;
        for (const auto& satz : leseSaetze(*t, 1)) {
            if (j < l.size() && satz == l[j])
                ++j;
            else
                historie.push_back(satz);
        }
        EXPECT_EQ(j, l.size());
        ASSERT_GT(historie.size(), 100u);
        EXPECT_TRUE(VorNahtstelle(historie.back().Zeitpunkt, naht)) << historie.size();
        // The value the TWS sent again at the subscription stands once: as
        // the stream's first record, not as history's last one as well.
        EXPECT_NE(historie.back().Kurs, l.front().Kurs)
            << ::testing::PrintToString(historie.back()) << " " << ::testing::PrintToString(l.front());
        beende();
    }
}

// This PC's clock is set back two minutes while the start's back-fill waits
// for its answer (the TWS's clock runs on): the stream's trades after the
// step are stamped before its first ones, inside the gap's span, and the
// merge keeps every one of them.
TEST_F(NachtragTest, EinUhrsprungWaehrendDesNachtragsLoeschtKeineLiveHandel) {
    neuerMarkt(50);
    IBModul::Optionen.AutoDatenpflege = true;
    auto t = titel("SIM1");
    uhr.setzeLokal(um(12, 10, 0));
    IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", alsText(um(12, 0, 0)));
    server->setzeAntwortVerzoegerung(std::chrono::milliseconds(20000));
    nachAnfrage = [this](std::size_t n) {
        if (n != 1) return;
        uhr.setze(uhr.jetzt() - std::chrono::seconds(120));
        server->setzeUhrversatz(server->uhrversatz() + std::chrono::seconds(120));
    };
    starte();
    laufe(5);
    ASSERT_TRUE(IBModul::StarteAutoDatenpflege(0));
    ASSERT_EQ(anfragen.size(), 1u);
    laufe(5);
    auto l = live(*t, 1);
    ASSERT_GT(l.size(), 500u);
    auto saetze = leseSaetze(*t, 1);
    const auto frueher = [](const Tickdatensatz& a, const Tickdatensatz& b) {
        return std::tie(a.Zeitpunkt, a.Kurs, a.Volumen) < std::tie(b.Zeitpunkt, b.Kurs, b.Volumen);
    };
    std::sort(l.begin(), l.end(), frueher);
    std::sort(saetze.begin(), saetze.end(), frueher);
    std::vector<Tickdatensatz> fehlen;
    std::set_difference(l.begin(), l.end(), saetze.begin(), saetze.end(), std::back_inserter(fehlen), frueher);
    EXPECT_TRUE(fehlen.empty()) << fehlen.size() << " of " << l.size() << " live trades lost";
    beende();
}

// This PC's clock is set back two minutes while the start's back-fill waits
// for it to pass history's end (the TWS 60 s ahead; the main window asks the
// TWS's time once a minute, so the lead it knows grows to 180 s). The wait
// goes by a clock that does not step: it ends when it would have ended
// without the step, and the gap is filled, every trade of it once. After a
// run before, its back-fill's history and its stream's records stand past
// the stamps the clock set back gives the new stream: the spans replace them
// all the same (the merge keeps the stream's records wherever they stand).
TEST_F(NachtragTest, EinUhrsprungInDerWartezeitDesMergesLaesstDieLueckeNichtOffen) {
    for (const bool vorlauf : {false, true}) {
        SCOPED_TRACE(vorlauf ? "after a run before" : "the first start");
        neuerMarkt(5);
        server->setzeUhrversatz(std::chrono::seconds(60));
        frischesProgramm(tmp, &status);
        IBModul::Optionen.AutoDatenpflege = true;
        leereDatenordner();
        monitor.eintraege.clear();
        auto t = titel("SIM1");
        uhr.setzeLokal(um(12, 10, 0));
        IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", alsText(um(12, 5, 0)));
        std::int64_t anfrageMs = 0, sprungMs = 0;
        std::size_t ersteAnfrage = anfragen.size() + 1;  // this start's first request
        nachAnfrage = [&](std::size_t n) {
            if (n == ersteAnfrage) anfrageMs = monotonMs();
        };
        if (vorlauf) {
            // The run before: its back-fill, a minute of its stream, stopped.
            starte();
            laufe(5);
            ASSERT_TRUE(IBModul::StarteAutoDatenpflege(0));
            laufe(60);
            logik->BeendeVerbindung();
            uhr.vorstellen(std::chrono::seconds(10));
            IBModul::SetzeZustandZurueck();
            monitor.eintraege.clear();
            t = titel("SIM1");
            anfrageMs = 0;
            ersteAnfrage = anfragen.size() + 1;
        }
        starte();
        pumpe.nebenbei = [&] {
            if (pumpe.schritte % 10 == 0) logik->Zeitgeber_Timer();
            if (sprungMs == 0 && anfrageMs > 0 && monotonMs() - anfrageMs >= 20000) {
                ASSERT_TRUE(IBModul::BackfillLaeuft);
                sprungMs = monotonMs();
                uhr.setze(uhr.jetzt() - std::chrono::seconds(120));
                server->setzeUhrversatz(server->uhrversatz() + std::chrono::seconds(120));
            }
        };
        const std::int64_t abo = server->jetztMs();
        laufe(5);
        ASSERT_TRUE(IBModul::StarteAutoDatenpflege(0));
        ASSERT_GT(sprungMs, 0);
        EXPECT_LT(monotonMs() - anfrageMs, 70000);
        EXPECT_EQ(IBModul::TwsUhr.sekunden(), 180);
        pumpe.nebenbei = {};
        // From three minutes before the stored end, in the TWS's clock, up to
        // the trade it sent again at the subscription: history's; then the
        // stream's.
        const auto saetze = leseSaetze(*t, 1);
        ASSERT_FALSE(saetze.empty());
        EXPECT_LT(saetze.front().Zeitpunkt, um(12, 3, 2));
        double volumen = 0;
        for (const auto& s : saetze) volumen += s.Volumen;
        EXPECT_EQ(volumen,
                  handelsvolumen(unixAusOle(GanzeSekundeVon(saetze.front().Zeitpunkt)) * 1000, abo) + livevolumen(*t));
        beende();
        nachAnfrage = {};
    }
}

// After a merge no step of the clocks stops the recording: the PC's clock
// set back five minutes (the TWS's clock runs on), daylight saving ending,
// the title's time correction lowered. Every live trade after it is written
// at once, stamped as it came.
TEST_F(NachtragTest, KeinUhrsprungNachEinemNachtragHaeltDieAufzeichnungAn) {
    using namespace std::chrono;
    struct Fall {
        const char* name;
        system_clock::time_point beginn;
        std::function<void(clTitelobjekt&)> sprung;
    } faelle[] = {
        {"the PC's clock set back 300 s", systemzeitAusOle(um(12, 10, 0)),
         [this](clTitelobjekt&) {
             uhr.setze(uhr.jetzt() - seconds(300));
             server->setzeUhrversatz(server->uhrversatz() + seconds(300));
         }},
        // 02:59:20 summer time in Berlin: at 03:00 the clock shows 02:00.
        {"daylight saving ends", sys_days{year(2026) / October / 25} + hours(0) + minutes(59) + seconds(20),
         [this](clTitelobjekt&) {
             const double vorher = oleJetzt();
             while (oleJetzt() > vorher - 1800 * Sekunde) laufe(0.5);
         }},
        {"the time correction lowered by a minute", systemzeitAusOle(um(12, 10, 0)),
         [](clTitelobjekt& t) { t.ZeitKorrektur -= 60 * Sekunde; }},
    };
    // Each case with the TWS's clock as it began: the first one's step moves
    // it 300 s ahead, which puts the autumn night's history in the repeated
    // hour's second pass, and the merge then rightly waits past the change.
    const auto twsVersatz = server->uhrversatz();
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        server->setzeUhrversatz(twsVersatz);
        frischesProgramm(tmp, &status);
        IBModul::Optionen.AutoDatenpflege = true;
        leereDatenordner();
        monitor.eintraege.clear();
        auto t = titel("SIM1");
        uhr.setze(f.beginn);
        IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", alsText(oleJetzt() - 600 * Sekunde));
        starte();
        laufe(5);
        ASSERT_TRUE(IBModul::StarteAutoDatenpflege(0));
        ASSERT_FALSE(leseSaetze(*t, 1).empty());

        f.sprung(*t);
        const std::size_t ab = monitor.eintraege.size();
        laufe(20);
        const auto danach = live(*t, 1);
        const std::vector<Tickdatensatz> neu(danach.end() - static_cast<std::ptrdiff_t>(std::count_if(
                                                                 monitor.eintraege.begin() + static_cast<std::ptrdiff_t>(ab),
                                                                 monitor.eintraege.end(),
                                                                 [&](const auto& e) { return e.kursart == 1; })),
                                             danach.end());
        ASSERT_GE(neu.size(), 5u);
        const auto saetze = leseSaetze(*t, 1);
        ASSERT_GE(saetze.size(), neu.size());
        EXPECT_TRUE(GleicheSaetze({saetze.end() - static_cast<std::ptrdiff_t>(neu.size()), saetze.end()}, neu));
        beende();
    }
}

// The user's back-fill of a subscribed title fills a hole its stream left
// after the subscription (the TWS offline for half an hour, the subscription
// kept): history replaces what its span held, the hole included, the stream
// goes on behind it, and the notice that nothing was saved does not come.
TEST_F(NachtragTest, EineDatenpflegeDesNutzersFuelltEinLochNachDemAbo) {
    IBModul::Optionen.AutoDatenpflege = false;
    auto t = titel("SIM1");
    starte();
    laufe(300);
    const double loch = oleJetzt();
    server->gehtOffline();
    laufe(1800);
    server->kommtOnline(true);
    const double lochEnde = oleJetzt();
    laufe(300);
    ASSERT_TRUE(t->AboLaeuft());
    ASSERT_TRUE(zwischen(leseSaetze(*t, 1), loch + Sekunde, lochEnde - Sekunde).empty());

    const std::size_t ab = monitor.eintraege.size();
    auto l = lauf({t}, um(12, 0, 0));
    bisZumEnde(*l);
    laufe(10);
    const auto soll = marktsaetze("SIM1", 1, loch + Sekunde, lochEnde - Sekunde);
    ASSERT_GT(soll.size(), 500u);
    const auto saetze = leseSaetze(*t, 1);
    EXPECT_TRUE(GleicheSaetze(zwischen(saetze, loch + Sekunde, lochEnde - Sekunde), soll));
    EXPECT_NE(ansicht.status, "Es wurden keine Daten gespeichert (Umsatzfilter prüfen)!");
    EXPECT_EQ(ansicht.signale, 0);
    // The stream's trades since the request stand behind history.
    ASSERT_EQ(anfragen.size(), 2u);
    std::vector<Tickdatensatz> spaeter;
    for (std::size_t i = ab; i < monitor.eintraege.size(); ++i)
        if (monitor.eintraege[i].kursart == 1 && monitor.eintraege[i].satz.Zeitpunkt > anfragen[0].sekunde)
            spaeter.push_back(monitor.eintraege[i].satz);
    ASSERT_GE(spaeter.size(), 5u);
    EXPECT_TRUE(GleicheSaetze({saetze.end() - static_cast<std::ptrdiff_t>(spaeter.size()), saetze.end()}, spaeter));
    beende();
}

// The TWS goes away (a restart of it or of the gateway): it closes the
// connection, or the socket breaks. With the automatic back-fill the gap
// opens at the last tick and the stored end stays there while the TWS is
// away; once the main loop has connected again, the outage is filled from
// history, and then the stored end follows the ticks again.
TEST_F(NachtragTest, EineVerloreneVerbindungWirdNachgetragen) {
    const std::vector<std::pair<const char*, std::function<void()>>> faelle = {
        {"the connection closed", [this] { server->schliesseVerbindungen(); }},
        {"the socket broken", [this] { letzteTws->socketFehler(); }},
    };
    for (const auto& [name, verliere] : faelle) {
        SCOPED_TRACE(name);
        frischesProgramm(tmp, &status);
        IBModul::Optionen.AutoDatenpflege = true;
        IBModul::LoescheRegistry(IBModul::AppName, "Datenpflege", "IBLastEnd");
        leereDatenordner();
        auto t = titel("SIM1");
        uhr.setzeLokal(um(12, 10, 0));
        starte();
        // The main loop, once a second.
        const auto hauptschleife = [this] {
            if (pumpe.schritte % 10 == 0) logik->Zeitgeber_Timer();
        };
        pumpe.nebenbei = hauptschleife;
        laufe(30);
        const double luecke = IBModul::LetzteTickzeit;
        server->verweigereVerbindungen(true);
        verliere();
        laufe(150);
        EXPECT_NEAR(gespeicherterWert(), luecke, NahtstellenToleranz);  // the minute's save
        server->verweigereVerbindungen(false);
        abos.clear();
        const double zurueck = oleJetzt();
        bool nachgetragen = false;
        double bisDahin = 0;  // the latest stored end to be before the back-fill began
        pumpe.nebenbei = [&] {
            hauptschleife();
            if (IBModul::BackfillLaeuft) nachgetragen = true;
            if (!nachgetragen)
                bisDahin = std::max(bisDahin, IBModul::Aufzeichnung.zuSpeichern(IBModul::LetzteTickzeit));
        };
        laufe(60);
        pumpe.nebenbei = {};
        ASSERT_TRUE(nachgetragen);
        EXPECT_EQ(abos, std::vector<int>{t->id});  // one new subscription
        EXPECT_NEAR(bisDahin, luecke, NahtstellenToleranz);
        ASSERT_FALSE(IBModul::BackfillLaeuft);
        const auto soll = marktsaetze("SIM1", 1, luecke + Sekunde, zurueck);
        ASSERT_GT(soll.size(), 50u);
        EXPECT_TRUE(GleicheSaetze(zwischen(leseSaetze(*t, 1), luecke + Sekunde, zurueck), soll));
        beende();
        EXPECT_GT(IBModul::LetzteTickzeit, zurueck);
        EXPECT_NEAR(gespeicherterWert(), IBModul::LetzteTickzeit, NahtstellenToleranz);
    }
}

// The TWS's link comes back with its data lost (1101): every title is
// subscribed once anew and records again, whether or not the automatic
// back-fill is on, also when this PC's clock was set back meanwhile.
TEST_F(NachtragTest, NachDatenverlustWirdJederTitelEinmalNeuAbonniert) {
    struct Fall {
        const char* name;
        bool nachtrag;
        int zurueck;  // seconds the PC's clock is set back during the outage
    } faelle[] = {
        {"without the back-fill", false, 0},
        {"without the back-fill, the clock set back", false, 300},
        {"with the back-fill, the clock set back", true, 300},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        frischesProgramm(tmp, &status);
        IBModul::Optionen.AutoDatenpflege = f.nachtrag;
        leereDatenordner();
        monitor.eintraege.clear();
        auto t = titel("SIM1");
        auto u = titel("SIM2");
        uhr.setzeLokal(um(12, 10, 0));
        starte();
        pumpe.nebenbei = [this] {
            if (pumpe.schritte % 10 == 0) logik->Zeitgeber_Timer();
        };
        laufe(20);
        server->gehtOffline();
        laufe(60);
        uhr.setze(uhr.jetzt() - std::chrono::seconds(f.zurueck));
        server->setzeUhrversatz(server->uhrversatz() + std::chrono::seconds(f.zurueck));
        abos.clear();
        const std::size_t ab = monitor.eintraege.size();
        server->kommtOnline(false);
        laufe(30);
        pumpe.nebenbei = {};
        std::vector<int> erwartet{t->id, u->id};
        std::sort(abos.begin(), abos.end());
        EXPECT_EQ(abos, erwartet);
        for (const auto& x : {t, u}) {
            SCOPED_TRACE(x->Symbol);
            std::vector<Tickdatensatz> neu;
            for (std::size_t i = ab; i < monitor.eintraege.size(); ++i)
                if (monitor.eintraege[i].id == x->id && monitor.eintraege[i].kursart == 1)
                    neu.push_back(monitor.eintraege[i].satz);
            ASSERT_GE(neu.size(), 20u);
            // Every one in the file, in order (a back-fill's history, stamped by
            // the TWS's clock, may stand between them).
            const auto saetze = leseSaetze(*x, 1);
            std::size_t j = 0;
            for (const auto& satz : saetze)
                if (j < neu.size() && satz == neu[j]) ++j;
            EXPECT_EQ(j, neu.size());
        }
        beende();
    }
}

// The start's back-fill stops short (the TWS leaves its history request
// unanswered), then the TWS goes offline and comes back: the back-fill of that
// gap asks for the start's gap as well, which no run filled for the title,
// from three minutes before the stored end; once it ran to its end the stored
// end follows the ticks again.
TEST_F(NachtragTest, DerNachtragEinerNeuverbindungFuelltAuchDieLueckeDesStarts) {
    IBModul::Optionen.BFTimeOut = 10;
    const double e0 = um(11, 50, 0);
    IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", alsText(e0));
    auto t = titel("SIM1");
    starte();
    laufe(5);
    server->stoereHistorie(tws::HistorienStoerung::Stumm);
    ASSERT_TRUE(IBModul::StarteAutoDatenpflege(0));
    ASSERT_EQ(anfragen.size(), 1u);
    ASSERT_TRUE(IBModul::Aufzeichnung.lueckeOffen());

    laufe(20);
    server->gehtOffline();
    laufe(60);
    server->kommtOnline(false);
    laufe(0.2);
    logik->Zeitgeber_Timer();  // renews the subscription and fills the gaps
    ASSERT_FALSE(IBModul::BackfillLaeuft);
    ASSERT_EQ(anfragen.size(), 2u);
    const double von = ganzeSekundeAb(e0 - 180 * Sekunde);
    const auto soll = marktsaetze("SIM1", 1, von, um(11, 55, 0));
    ASSERT_GT(soll.size(), 100u);
    EXPECT_TRUE(GleicheSaetze(zwischen(leseSaetze(*t, 1), von, um(11, 55, 0)), soll));
    EXPECT_FALSE(IBModul::Aufzeichnung.lueckeOffen());
    laufe(10);
    beende();
    EXPECT_NEAR(gespeicherterWert(), IBModul::LetzteTickzeit, NahtstellenToleranz);
}

// The stored end is a whole second before 02:00, where the back-fill begins
// at it without its margin: stored and read back as the program does, the
// gap's first second holds the market's trades, also the one the stream did
// not get before the stop. The stored trades end inside history's first bar,
// which proves no place for them: they stay beside history's bar, and one
// status line says that they may stand twice.
TEST_F(NachtragTest, DieErsteSekundeDerLueckeWirdNachgetragen) {
    IBModul::Optionen.AutoDatenpflege = true;
    titel("SIM1");
    uhr.setzeLokal(um(0, 59, 30));
    starte();
    laufe(11);  // the stored end is saved from ten seconds after the start on
    // A second whose stamp with fifteen digits would read back after it, and
    // a trade of the market after the stop within it.
    double ende = 0;
    for (int i = 0; i < 3000 && ende == 0; ++i) {
        laufe(0.1);
        const double s = IBModul::LetzteTickzeit;
        const std::int64_t jetztMs = server->jetztMs();
        const auto rest = server->markt().ereignisse(instrument("SIM1"), jetztMs, unixAusOle(s) * 1000 + 999);
        if (s == oleJetzt() && zahlAmAnfang(ersetzeAlle(zahlText(s, 15), ",", ".")) > s &&
            std::any_of(rest.begin(), rest.end(), [](const auto& e) { return e.art == simfeed::Ereignisart::Handel; }))
            ende = s;
    }
    ASSERT_GT(ende, 0);
    beende();
    ASSERT_NEAR(gespeicherterWert(), ende, NahtstellenToleranz);

    uhr.vorstellen(std::chrono::minutes(1));
    IBModul::SetzeZustandZurueck();
    auto t = titel("SIM1");
    starte();
    laufe(5);
    ASSERT_TRUE(IBModul::StarteAutoDatenpflege(0));
    const auto soll = marktsaetze("SIM1", 1, ende, ende + Sekunde);
    ASSERT_EQ(soll.size(), 1u);
    const auto ist = zwischen(leseSaetze(*t, 1), ende, ende + Sekunde);
    double volumen = 0;
    for (const auto& x : ist) volumen += x.Volumen;
    EXPECT_GE(volumen, soll[0].Volumen);
    // Where a trade stands twice, the status line says so and counts what stays.
    const auto zeilen = unbewieseneAnfaenge(*t);
    ASSERT_EQ(zeilen.size(), volumen > soll[0].Volumen ? 1u : 0u);
    if (!zeilen.empty()) {
        const long gezaehlt = std::strtol(zeilen[0].c_str(), nullptr, 10);
        EXPECT_GE(gezaehlt, 1) << zeilen[0];
        EXPECT_NE(zeilen[0].find(" ihrer ersten Sekunden"), std::string::npos) << zeilen[0];
    }
}


void NachtragTest::pruefeAusfall(const Ausfallfall& f) {
    SCOPED_TRACE(f.name);
    neuerMarkt(f.rate);
    server->setzeUhrversatz(std::chrono::seconds(f.versatz));
    server->setzeAntwortVerzoegerung(std::chrono::milliseconds(2000));
    frischesProgramm(tmp, &status);
    IBModul::Optionen.AutoDatenpflege = true;
    leereDatenordner();
    monitor.eintraege.clear();
    abos.clear();
    // The stored end five minutes before the start, as an instant.
    const std::int64_t startMs = f.start != 0 ? f.start : unixMsAusOle(um(12, 10, 0));
    const std::int64_t endeMs = startMs - 5 * 60000;
    uhr.setze(std::chrono::system_clock::time_point(std::chrono::milliseconds(startMs + 150)));
    IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", alsText(oleAusUnixMs(endeMs)));
    const std::vector<std::shared_ptr<clTitelobjekt>> titelliste = {titel("SIM1"), titel("SIM2"), titel("SIM3")};
    starte();
    tws::SimTws* haupt = letzteTws;
    laufe(5);

    // The main loop once a second; the outage at its time.
    std::size_t nachAusfall = 0;  // the monitor's first entry after the TWS went away
    const auto beginn = uhr.monoton();
    bool weg = false, zurueck = false;
    pumpe.nebenbei = [&] {
        const double sek = std::chrono::duration<double>(uhr.monoton() - beginn).count();
        if (!weg && sek >= f.nach) {
            weg = true;
            nachAusfall = monitor.eintraege.size();
            if (f.art == Ausfall::Daten1101) {
                server->gehtOffline();
            } else {
                server->verweigereVerbindungen(true);
                if (f.art == Ausfall::Geschlossen)
                    server->schliesseVerbindungen();
                else
                    haupt->socketFehler();
            }
        }
        if (weg && !zurueck && sek >= f.nach + f.dauer) {
            zurueck = true;
            if (f.art == Ausfall::Daten1101)
                server->kommtOnline(false);
            else
                server->verweigereVerbindungen(false);
        }
        if (pumpe.schritte % 10 == 0) logik->Zeitgeber_Timer();
    };
    EXPECT_TRUE(IBModul::StarteAutoDatenpflege(0));
    laufe(std::max(0.0, f.nach + f.dauer + 5 - std::chrono::duration<double>(uhr.monoton() - beginn).count()));
    ASSERT_TRUE(zurueck);
    laufe(150);
    ASSERT_FALSE(IBModul::BackfillLaeuft);
    EXPECT_TRUE(IBModul::Datenpflegewarteschlange.empty());
    pumpe.nebenbei = {};

    // History's first second, in the TWS's clock: three minutes before
    // the stored end, moved by the TWS's offset; as an instant (a stored
    // end of the repeated hour read in its first pass).
    const std::int64_t vonMs =
        (unixMsAusOle(oleAusUnixMs(endeMs), Faltung::Frueher) + (f.versatz - 180) * 1000 + 999) / 1000 * 1000;
    for (const auto& t : titelliste) {
        SCOPED_TRACE(t->Symbol);
        // The last stream's records: the first is the trade the TWS sent
        // again, the market's last before the subscription.
        std::vector<Tickdatensatz> l;
        std::int64_t l0Ms = 0;  // the second this PC's clock stamped the first in, as an instant
        for (std::size_t i = nachAusfall; i < monitor.eintraege.size(); ++i)
            if (monitor.eintraege[i].id == t->id && monitor.eintraege[i].kursart == 1) {
                if (l.empty()) l0Ms = monitor.eintraege[i].pcMs / 1000 * 1000;
                l.push_back(monitor.eintraege[i].satz);
            }
        ASSERT_FALSE(l.empty());
        const auto [soll, handel] = SollvolumenAbInstant(*server, instrument(t->Symbol), vonMs, l0Ms, f.versatz, l);
        ASSERT_GT(handel.size(), 100u);
        // (the file's first records may stand before it, read as the
        // instants nearest it; those after stand in the order they came)
        double ist = 0;
        bool ab = false;
        for (const auto& s : leseSaetze(*t, 1))
            if ((ab = ab || unixMsAusOleNahe(s.Zeitpunkt, vonMs) > vonMs - 500)) ist += s.Volumen;
        EXPECT_EQ(ist, soll);
        if (ist != soll && std::getenv("VQX_DEBUG_AUSFALL")) {
            std::map<std::int64_t, double> m, d;
            for (const auto& x : handel) m[x.zeitMs / 1000 - f.versatz] += x.groesse;
            for (const auto& x : leseSaetze(*t, 1)) d[unixAusOle(GanzeSekundeVon(x.Zeitpunkt))] += x.Volumen;
            for (auto& [k, v] : d) if (std::abs(m[k] - v) > 0.5 && k < unixAusOle(GanzeSekundeVon(l[0].Zeitpunkt)) - 1) std::printf("  %lld market %g file %g\n", (long long)(k % 86400), m[k], v);
            const std::int64_t l0 = unixAusOle(GanzeSekundeVon(l[0].Zeitpunkt));
            for (const auto& x : leseSaetze(*t, 1)) if (std::abs(unixAusOle(GanzeSekundeVon(x.Zeitpunkt)) - l0) <= 3) std::printf("  file %s\n", ::testing::PrintToString(x).c_str());
            for (std::size_t i = 0; i < 6 && i < l.size(); ++i) std::printf("  live %s\n", ::testing::PrintToString(l[i]).c_str());
            for (const auto& x : server->markt().ereignisse(instrument(t->Symbol), (l0 + f.versatz - 3) * 1000, (l0 + f.versatz + 3) * 1000)) if (x.art == simfeed::Ereignisart::Handel) std::printf("  market %lld %g x %g\n", (long long)(x.zeitMs % 86400000), x.preis, x.groesse);
            for (const auto& z : status.zeilen) std::printf("  status %s\n", z.first.c_str());
            status.zeilen.clear();
        }
    }
    beende();
}

// The TWS's link or connection goes while the start's back-fill has run, runs
// or waits to merge: its history stands in the TWS's seconds among the live
// records, in the PC's, and the back-fill of the outage reaches three minutes
// back into both. Whatever the two clocks, every trade of the market stands
// once in each title's file: from the start's history's first second up to
// the trade the TWS sends again at the last subscription, then that stream's.
TEST_F(NachtragTest, EinAusfallUmDenNachtragDesStartsVerliertUndDoppeltKeinenHandel) {
    const Ausfallfall faelle[] = {
        {"1101 after the start's back-fill, TWS 60 s ahead", 60, 5, Ausfall::Daten1101, 200, 20, 0},
        {"1101 after the start's back-fill, one clock", 0, 5, Ausfall::Daten1101, 70, 20, 0},
        {"1101 after the start's back-fill, TWS 60 s behind", -60, 5, Ausfall::Daten1101, 70, 20, 0},
        {"1101 while the start's back-fill waits to merge, TWS 60 s ahead", 60, 5, Ausfall::Daten1101, 8, 20, 0},
        {"1101 for 3 s while the start's back-fill waits to merge, TWS 60 s ahead", 60, 5, Ausfall::Daten1101, 8, 3, 0},
        {"1101 for 3 s while the start's back-fill waits to merge, TWS 200 s ahead", 200, 5, Ausfall::Daten1101, 8, 3, 0},
        {"1101 during the start's back-fill, one clock", 0, 5, Ausfall::Daten1101, 1.5, 20, 0},
        {"the socket lost for 20 s after the start's back-fill", 0, 5, Ausfall::Socket, 40, 20, 0},
        {"the socket lost for 20 s during the start's back-fill", 20, 5, Ausfall::Socket, 1.5, 20, 0},
        {"the TWS closed during the start's back-fill", 0, 5, Ausfall::Geschlossen, 1.5, 20, 0},
        // The autumn night, this PC's clock in the repeated hour's second
        // pass, the TWS's minutes behind: a stored end of that hour is read in
        // its first pass, and moved into the TWS's seconds from there (moved
        // from its second, it left the hour and history began an hour late);
        // the outage's span in this PC's seconds, from the first pass into
        // the second, replaces the first stream's records (read with its
        // start in the second pass, it ended before it began and replaced
        // none).
        {"1101 after the start's back-fill, the gap at 02:10 of the second pass, TWS 300 s behind", -300, 5,
         Ausfall::Daten1101, 70, 20, Herbst + 525000},
        {"1101 8 s into the start's back-fill, the gap at 02:10 of the second pass, TWS 300 s behind", -300, 5,
         Ausfall::Daten1101, 8, 20, Herbst + 587000},
        {"1101 after the start's back-fill, the gap at 02:10 of the second pass, TWS 60 s behind", -60, 5,
         Ausfall::Daten1101, 70, 20, Herbst + 525000},
        {"1101 after the start's back-fill, the gap at 02:02 of the second pass, TWS 300 s behind", -300, 5,
         Ausfall::Daten1101, 70, 20, Herbst + 45000},
        {"1101 8 s into the start's back-fill, the gap at 02:02 of the second pass, TWS 300 s behind", -300, 5,
         Ausfall::Daten1101, 8, 20, Herbst + 107000},
        // The TWS's minutes ahead: the start's back-fill waits to merge
        // (history ends in this PC's future) and the 1101 comes meanwhile, so
        // it merges beside the new stream. The last stream's records (this
        // PC's seconds, second pass) meet history's bars of a second, which
        // sum several trades and so hold none of most single ones: read as
        // the first pass, they stayed at the file's start beside history's.
        // The 1101 during the start's run queues the outage's window: its gap
        // keeps its instant while that run goes on (read again from its local
        // start, in the first pass, it became the next titles' own start an
        // hour early, and their history rewrote the hour before the stored end).
        {"1101 while the start's back-fill waits to merge, the gap at 02:02 of the second pass, TWS 60 s ahead", 60, 5,
         Ausfall::Daten1101, 70, 20, Herbst + 45000},
        {"1101 while the start's back-fill waits to merge, the gap at 02:02 of the second pass, TWS 300 s ahead", 300, 5,
         Ausfall::Daten1101, 70, 20, Herbst + 45000},
        {"1101 8 s into the start's back-fill, the gap at 02:02 of the second pass, TWS 60 s ahead", 60, 5,
         Ausfall::Daten1101, 8, 20, Herbst + 107000},
        {"1101 8 s into the start's back-fill, the gap at 02:02 of the second pass, TWS 300 s ahead", 300, 5,
         Ausfall::Daten1101, 8, 20, Herbst + 107000},
        {"1101 after the start's back-fill, the gap at 02:02 of the second pass, TWS 20 s ahead", 20, 5,
         Ausfall::Daten1101, 70, 20, Herbst + 45000},
    };
    for (const auto& f : faelle) {
        pruefeAusfall(f);
        if (HasFatalFailure()) return;
    }
}

// The autumn night, this PC's clock at 02:00:45 of the repeated hour's second
// pass and the TWS's 60 s ahead, the program alone with its market: the
// outage's back-fill asks from 02:59:59 of the first pass, a second SIM2
// traded nothing in, so its history begins at 02:00:00 of the second pass.
// Moved back by the TWS's lead, its span begins at 02:58:59 of the first
// pass and steps back to the stream; moved by its numbers it began an hour
// early and replaced the start's history of the first pass, which the
// outage's history does not hold. (Within the table above, the rows before
// leave the TWS's told offset a second smaller: the window begins a second
// earlier, where SIM2 traded.)
TEST_F(NachtragTest, EinAusfallMitDerHistorieAbDemZweitenDurchgangErsetztNichtDenErsten) {
    pruefeAusfall({"1101 after the start's back-fill, the gap at 02:02 of the second pass, TWS 60 s ahead", 60, 5,
                   Ausfall::Daten1101, 70, 20, Herbst + 45000});
}

}  // namespace
}  // namespace vqx::test
