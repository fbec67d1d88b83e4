// Where the start's history meets the streams of several subscribed titles
// on one simulated TWS whose clock runs ahead of the PC's, the main loop
// running beside: every trade stands in its own second, history's in the
// TWS's, the stream's in the PC's, none twice and none in a second before it
// was made.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "core/einstellungen/einstellungen.h"
#include "core/tickfile/nahtstelle.h"
#include "ib/backfill/tests/backfillhilfe.h"
#include "ib/feed/hauptfensterlogik.h"
#include "platform/text.h"
#include "platform/zahlen.h"

namespace vqx::test {
namespace stromnaht {

constexpr double Sekunde = 1.0 / 86400.0;
constexpr double Millisekunde = Sekunde / 1000.0;

class StromnahtTest : public ProgrammlaufTest {
protected:
    std::vector<Tickdatensatz> live(const clTitelobjekt& t, std::size_t ab = 0) const {
        std::vector<Tickdatensatz> r;
        for (std::size_t i = ab; i < monitor.eintraege.size(); ++i)
            if (monitor.eintraege[i].id == t.id && monitor.eintraege[i].kursart == 1)
                r.push_back(monitor.eintraege[i].satz);
        return r;
    }

    // The title's trade file second by second against the market: from `von`
    // (TWS seconds) on, each trade made before the one the TWS sent again at
    // the subscription (the stream's first record) counts in its own second
    // of the TWS's clock, each of the stream's in the second it stamped. What
    // the file holds beyond that, or lacks, fails, with the seconds around.
    ::testing::AssertionResult jedeSekunde(clTitelobjekt& t, double von, std::size_t ab) {
        const std::vector<Tickdatensatz> l = live(t, ab);
        if (l.empty()) return ::testing::AssertionFailure() << "no live trade";
        const auto sek = [](double ole) { return unixAusOle(GanzeSekundeVon(ole)); };
        // The market's trades up to the one the stream got first, made at
        // the latest when the stream stamped it (the TWS's clock is ahead).
        std::vector<simfeed::Ereignis> handel;
        const std::int64_t vonMs = unixAusOle(von) * 1000;
        for (const auto& x : server->markt().ereignisse(instrument(t.Symbol), vonMs - 1,
                                                        (sek(l[0].Zeitpunkt) + 3600) * 1000))
            if (x.art == simfeed::Ereignisart::Handel && x.zeitMs >= vonMs) handel.push_back(x);
        // The trade sent again: the last of the market's, followed by the
        // stream's next ones (equal trades may stand side by side).
        const auto gleich = [](const simfeed::Ereignis& x, const Tickdatensatz& s) {
            return static_cast<float>(x.preis) == s.Kurs && static_cast<float>(x.groesse) == s.Volumen;
        };
        std::size_t wieder = handel.size();
        for (std::size_t i = 0; i < handel.size() && wieder == handel.size(); ++i) {
            bool folgt = true;
            for (std::size_t j = 0; folgt && j < l.size() && j < 20; ++j)
                folgt = i + j < handel.size() && gleich(handel[i + j], l[j]);
            if (folgt) wieder = i;
        }
        if (wieder == handel.size()) return ::testing::AssertionFailure() << "the stream's trades are not the market's";
        std::map<std::int64_t, double> soll, ist;
        for (std::size_t i = 0; i < wieder; ++i) soll[handel[i].zeitMs / 1000] += handel[i].groesse;
        for (const auto& s : l) soll[sek(s.Zeitpunkt)] += s.Volumen;
        for (const auto& s : leseSaetze(t, 1))
            if (!VorNahtstelle(s.Zeitpunkt, von)) ist[sek(s.Zeitpunkt)] += s.Volumen;
        std::map<std::int64_t, std::pair<double, double>> falsch;
        for (const auto& [s, v] : soll)
            if (ist[s] != v) falsch[s] = {ist[s], v};
        for (const auto& [s, v] : ist)
            if (soll[s] != v) falsch[s] = {v, soll[s]};
        if (falsch.empty()) return ::testing::AssertionSuccess();
        auto r = ::testing::AssertionFailure();
        r << falsch.size() << " seconds off; the stream's first record at "
          << ::testing::PrintToString(l[0]) << ", the trade sent again made at " << handel[wieder].zeitMs % 86400000
          << " ms (TWS):";
        int n = 0;
        for (const auto& [s, v] : falsch)
            if (++n <= 8) r << "\n  second " << s % 86400 << ": file " << v.first << ", market " << v.second;
        if (std::getenv("VQX_STROMNAHT_ZEIGEN")) {
            const std::int64_t s0 = falsch.begin()->first;
            for (const auto& x : leseSaetze(t, 1))
                if (std::llabs(sek(x.Zeitpunkt) - s0) <= 3) r << "\n  file " << ::testing::PrintToString(x);
            for (const auto& x : handel)
                if (std::llabs(x.zeitMs / 1000 - s0) <= 3) r << "\n  market " << x.zeitMs % 86400000 << " " << x.preis << " x " << x.groesse;
            for (std::size_t i = 0; i < l.size() && i < 40; ++i) r << "\n  live " << ::testing::PrintToString(l[i]);
            for (const auto& z : status.zeilen) r << "\n  status " << z.first;
        }
        return r;
    }

};

// A start: three subscribed titles, the TWS ahead, its answers two seconds
// late, the main loop once a second. The streams' first trades reach them
// late (a fast market) and some of the titles' seams are looked for long
// after their subscriptions: a trade the stream got seconds after the
// subscription is the stream's, in its own second, never history's.
TEST_F(StromnahtTest, EinHandelNachDemAboStehtInSeinerSekunde) {
    struct Fall {
        double rate;
        int versatz;  // seconds the TWS's clock runs ahead of the PC's
        int ms;       // the PC's part of a second at the start
        double stauNach;  // seconds after the subscriptions the program stalls
        double stau;      // for so long (the stream's trades then come late)
    } faelle[] = {
        {50, 20, 150, 0, 0}, {5, 60, 650, 0, 0},
        {50, 20, 150, 0.5, 1.5}, {50, 20, 650, 1, 3}, {50, 20, 400, 2, 2},
        {5, 60, 150, 0.5, 1.5}, {5, 60, 650, 1, 3}, {5, 60, 400, 2, 4},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(::testing::Message() << "rate " << f.rate << ", TWS " << f.versatz << " s ahead, start at "
                                          << f.ms << " ms, a stall of " << f.stau << " s at " << f.stauNach << " s");
        neuerMarkt(f.rate);
        server->setzeUhrversatz(std::chrono::seconds(f.versatz));
        server->setzeAntwortVerzoegerung(std::chrono::milliseconds(2000));
        frischesProgramm(tmp, &status);
        IBModul::Optionen.AutoDatenpflege = true;
        leereDatenordner();
        monitor.eintraege.clear();
        uhr.setzeLokal(um(12, 10, 0) + f.ms * Millisekunde);
        IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", alsText(um(12, 5, 0)));
        const std::vector<std::shared_ptr<clTitelobjekt>> titelliste = {titel("SIM1"), titel("SIM2"), titel("SIM3")};
        starte();
        const auto abo = uhr.monoton();
        bool gestaut = f.stau <= 0;
        pumpe.nebenbei = [&] {
            if (!gestaut && uhr.monoton() - abo >= std::chrono::milliseconds(std::llround(f.stauNach * 1000))) {
                gestaut = true;
                uhr.vorstellen(std::chrono::milliseconds(std::llround(f.stau * 1000)));
            }
            if (pumpe.schritte % 10 == 0) logik->Zeitgeber_Timer();
        };
        laufe(5);
        EXPECT_TRUE(IBModul::StarteAutoDatenpflege(0));
        laufe(120);
        ASSERT_FALSE(IBModul::BackfillLaeuft);
        pumpe.nebenbei = {};
        const double von = ganzeSekundeAb(um(12, 5, 0) + (f.versatz - 180) * Sekunde);
        for (const auto& t : titelliste) {
            SCOPED_TRACE(t->Symbol);
            EXPECT_TRUE(jedeSekunde(*t, von, 0));
        }
        logik->BeendeVerbindung();
    }
}

// The TWS goes away for 20 s (the socket lost, the TWS ended and started
// again) around the start's back-fill, cases one after another in one
// program folder's test: every trade of the market stands once in each
// title's file, from the start's history's first second up to the trade the
// TWS sends again at the last subscription, then that stream's; and while a
// gap waits for its back-fill the stored end never stands past its start.
TEST_F(StromnahtTest, EinVerlorenerSocketVerliertUndDoppeltKeinenHandel) {
    struct Fall {
        int versatz;  // seconds the TWS's clock runs ahead of the PC's
        double nach;  // seconds after the start's back-fill began
    } faelle[] = {{60, 5}, {60, 12}, {20, 5}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(::testing::Message() << "TWS " << f.versatz << " s ahead, the socket lost for 20 s at " << f.nach
                                          << " s");
        neuerMarkt(5);
        server->setzeUhrversatz(std::chrono::seconds(f.versatz));
        server->setzeAntwortVerzoegerung(std::chrono::milliseconds(2000));
        frischesProgramm(tmp, &status);
        IBModul::Optionen.AutoDatenpflege = true;
        leereDatenordner();
        monitor.eintraege.clear();
        uhr.setzeLokal(um(12, 10, 0) + 150 * Millisekunde);
        IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", alsText(um(12, 5, 0)));
        const std::vector<std::shared_ptr<clTitelobjekt>> titelliste = {titel("SIM1"), titel("SIM2"), titel("SIM3")};
        starte();
        tws::SimTws* haupt = letzteTws;
        laufe(5);
        std::size_t nachAusfall = 0;
        const auto beginn = uhr.monoton();
        bool weg = false, zurueck = false;
        double luecke = 0;  // the last tick before the socket was lost
        double zuWeit = 0;  // the stored end past the outage's gap while it waited
        pumpe.nebenbei = [&] {
            const double sek = std::chrono::duration<double>(uhr.monoton() - beginn).count();
            if (!weg && sek >= f.nach) {
                weg = true;
                nachAusfall = monitor.eintraege.size();
                luecke = IBModul::LetzteTickzeit;
                server->verweigereVerbindungen(true);
                haupt->socketFehler();
            }
            if (weg && !zurueck && sek >= f.nach + 20) {
                zurueck = true;
                server->verweigereVerbindungen(false);
            }
            if (pumpe.schritte % 10 == 0) {
                logik->Zeitgeber_Timer();
                if (weg && IBModul::Aufzeichnung.lueckeOffen()) {
                    const double gespeichert = zahlAmAnfang(
                        IBModul::LeseEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", "0"));
                    if (gespeichert > luecke + NahtstellenToleranz) zuWeit = std::max(zuWeit, gespeichert);
                }
            }
        };
        EXPECT_TRUE(IBModul::StarteAutoDatenpflege(0));
        laufe(std::max(0.0, f.nach + 25 - std::chrono::duration<double>(uhr.monoton() - beginn).count()));
        ASSERT_TRUE(zurueck);
        laufe(150);
        ASSERT_FALSE(IBModul::BackfillLaeuft);
        EXPECT_TRUE(IBModul::Datenpflegewarteschlange.empty());
        EXPECT_FALSE(IBModul::Aufzeichnung.lueckeOffen());
        EXPECT_EQ(zuWeit, 0) << "the stored end stood past the outage's gap";
        pumpe.nebenbei = {};

        const double von = ganzeSekundeAb(um(12, 5, 0) + (f.versatz - 180) * Sekunde);
        for (const auto& t : titelliste) {
            SCOPED_TRACE(t->Symbol);
            const std::vector<Tickdatensatz> l = live(*t, nachAusfall);
            ASSERT_FALSE(l.empty());
            const auto [soll, handel] = SollvolumenBisZumStrom(*server, instrument(t->Symbol), von, f.versatz, l);
            ASSERT_GT(handel.size(), 100u);
            double ist = 0;
            for (const auto& s : leseSaetze(*t, 1))
                if (!VorNahtstelle(s.Zeitpunkt, von)) ist += s.Volumen;
            EXPECT_EQ(ist, soll);
        }
        logik->BeendeVerbindung();
    }
}

}  // namespace stromnaht
}  // namespace vqx::test
