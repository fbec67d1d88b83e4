// Where the start's history meets the streams of several subscribed titles
// on one simulated TWS whose clock runs ahead of the PC's, the main loop
// running beside: every trade stands in its own second, history's in the
// TWS's, the stream's in the PC's, none twice and none in a second before it
// was made.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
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

// The failures show the records and the market around (the sweep names the
// lost-socket test's own variable).
bool zeigen() { return std::getenv("VQX_STROMNAHT_ZEIGEN") || std::getenv("VQX_IBSOCKET_ZEIGEN"); }

class StromnahtTest : public ProgrammlaufTest {
protected:
    // The title's trade file second by second against the market: from `von`
    // (TWS seconds) on, each trade made before the one the TWS sent again at
    // the subscription (the stream's first record) counts in its own second
    // of the TWS's clock, each of the stream's in the second it stamped. What
    // the file holds beyond that, or lacks, fails, with the seconds around.
    ::testing::AssertionResult jedeSekunde(clTitelobjekt& t, double von, std::size_t ab) {
        const std::vector<Tickdatensatz> l = liveHandel(t, ab);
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
        if (zeigen()) {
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

    // The title's trade file from `von` (history's first second, the TWS's
    // clock) on, record for record against the market's trades: each record
    // either one trade as a stream got it, stamped within seconds of its
    // making on the PC's clock, or the trades of one second of the TWS's as
    // history has them (all, or those the stream's trade sent again leaves),
    // in that second or moved into the PC's; the stamps in time order; every
    // trade up to the one of the stream's last record `letzter` once.
    ::testing::AssertionResult wieDerMarkt(clTitelobjekt& t, double von, int versatz, const Tickdatensatz& letzter) {
        const std::vector<Tickdatensatz> datei = leseSaetze(t, 1);
        const std::int64_t vonMs = unixAusOle(von) * 1000;
        const auto sek = [](double ole) { return unixAusOle(GanzeSekundeVon(ole)); };
        const std::int64_t bisMs = (sek(letzter.Zeitpunkt) + std::max(versatz, 0) + 5) * 1000;
        std::vector<simfeed::Ereignis> handel;
        for (const auto& x : server->markt().ereignisse(instrument(t.Symbol), vonMs - 1, bisMs))
            if (x.art == simfeed::Ereignisart::Handel && x.zeitMs >= vonMs) handel.push_back(x);
        std::vector<int> genutzt(handel.size(), 0);
        const auto erster = [&](std::int64_t sekunde) {  // the first of a TWS second's trades
            return static_cast<std::size_t>(
                std::lower_bound(handel.begin(), handel.end(), sekunde * 1000,
                                 [](const simfeed::Ereignis& x, std::int64_t ms) { return x.zeitMs < ms; }) -
                handel.begin());
        };
        // History's record of TWS second `sekunde`: its unused trades from
        // the first on (a stream's record may have taken the first of two
        // equal trades where history holds the first).
        const auto historie = [&](const Tickdatensatz& s, std::int64_t sekunde) {
            double summe = 0;
            bool preis = false;
            std::vector<std::size_t> teil;
            for (std::size_t q = erster(sekunde);
                 q < handel.size() && handel[q].zeitMs / 1000 == sekunde && summe < s.Volumen; ++q)
                if (!genutzt[q]) {
                    summe += handel[q].groesse;
                    preis = preis || static_cast<float>(handel[q].preis) == s.Kurs;
                    teil.push_back(q);
                }
            if (summe != s.Volumen || !preis) return false;
            for (const std::size_t q : teil) ++genutzt[q];
            return true;
        };
        std::size_t i = 0, strom = 0;  // past the last trade of a stream
        double zuletzt = 0;
        std::string fehler;
        for (; i < datei.size() && fehler.empty(); ++i) {
            const Tickdatensatz& s = datei[i];
            if (VorNahtstelle(s.Zeitpunkt, von)) continue;
            if (VorNahtstelle(s.Zeitpunkt, zuletzt)) fehler = "out of time order";
            zuletzt = s.Zeitpunkt;
            const std::int64_t sk = sek(s.Zeitpunkt);
            if (!fehler.empty() || historie(s, sk)) continue;
            // A stream's trade. A stream brings the trades in the order they
            // were made: the next one after its last, where it goes on; else
            // (a new subscription's first, the trade sent again) the latest
            // alike made before the end of the record's second on the PC's
            // clock (the second it came in), at most ten seconds before.
            const auto alike = [&](std::size_t p) {
                return !genutzt[p] && static_cast<float>(handel[p].preis) == s.Kurs &&
                       static_cast<float>(handel[p].groesse) == s.Volumen;
            };
            const std::int64_t bis = (sk + versatz + 1) * 1000 + 200;
            std::optional<std::size_t> bester;
            std::size_t weiter = strom;
            while (weiter < handel.size() && genutzt[weiter]) ++weiter;
            if (strom > 0 && weiter < handel.size() && handel[weiter].zeitMs < bis && alike(weiter))
                bester = weiter;
            else
                for (std::size_t p = erster(sk + versatz - 10); p < handel.size() && handel[p].zeitMs < bis; ++p)
                    if (alike(p)) bester = p;
            if (bester) {
                ++genutzt[*bester];
                strom = *bester + 1;
            }
            else if (!historie(s, sk + versatz))
                fehler = "no trade of the market left for it";
        }
        std::size_t ende = 0;  // past the stream's last trade
        for (std::size_t p = 0; p < handel.size(); ++p)
            if (genutzt[p] && static_cast<float>(handel[p].preis) == letzter.Kurs &&
                static_cast<float>(handel[p].groesse) == letzter.Volumen)
                ende = p + 1;
        if (fehler.empty() && (datei.empty() || !(datei.back() == letzter))) fehler = "the file does not end with the stream's last record";
        std::vector<std::size_t> fehlend;
        for (std::size_t p = 0; p < ende; ++p)
            if (!genutzt[p]) fehlend.push_back(p);
        if (fehler.empty() && fehlend.empty()) return ::testing::AssertionSuccess();
        const auto zeige = [](const simfeed::Ereignis& x) {
            return ::testing::PrintToString(Tickdatensatz{oleAusUnix(x.zeitMs / 1000) + (x.zeitMs % 1000) * Millisekunde,
                                                          static_cast<float>(x.preis), static_cast<float>(x.groesse)});
        };
        auto r = ::testing::AssertionFailure();
        if (!fehler.empty()) {
            --i;
            r << "record #" << i << " of " << datei.size() << ": " << fehler;
            for (std::size_t j = i >= 3 ? i - 3 : 0; j < datei.size() && j < i + 4; ++j)
                r << "\n  " << (j == i ? "> " : "  ") << "file " << ::testing::PrintToString(datei[j]);
            if (zeigen())
                for (const std::int64_t v : {std::int64_t{0}, std::int64_t{versatz}})
                    for (std::size_t p = erster(sek(datei[i].Zeitpunkt) + v - 2);
                         p < handel.size() && handel[p].zeitMs < (sek(datei[i].Zeitpunkt) + v + 3) * 1000; ++p)
                        r << "\n  market " << zeige(handel[p]) << (genutzt[p] ? " (in the file)" : "");
            if (zeigen())
                for (const auto& e : monitor.eintraege)
                    if (e.id == t.id && e.kursart == 1 &&
                        std::llabs(sek(e.satz.Zeitpunkt) + versatz - sek(datei[i].Zeitpunkt)) <= 3)
                        r << "\n  live " << ::testing::PrintToString(e.satz);
        }
        if (!fehlend.empty()) r << "\n" << fehlend.size() << " trades of the market missing (the TWS's clock):";
        for (std::size_t j = 0; j < fehlend.size() && j < 8; ++j) r << "\n  market " << zeige(handel[fehlend[j]]);
        if (zeigen() && !fehlend.empty()) {
            const std::int64_t m = handel[fehlend[0]].zeitMs / 1000;
            for (std::size_t p = erster(m - 3); p < handel.size() && handel[p].zeitMs < (m + 4) * 1000; ++p)
                r << "\n  market " << zeige(handel[p]) << (genutzt[p] ? " (in the file)" : "");
            for (const auto& x : datei)
                if (std::llabs(sek(x.Zeitpunkt) - m) <= 3 || std::llabs(sek(x.Zeitpunkt) + versatz - m) <= 3)
                    r << "\n  file " << ::testing::PrintToString(x);
            for (const auto& e : monitor.eintraege)
                if (e.id == t.id && e.kursart == 1 && std::llabs(sek(e.satz.Zeitpunkt) + versatz - m) <= 3)
                    r << "\n  live " << ::testing::PrintToString(e.satz);
            for (const auto& z : status.zeilen) r << "\n  status " << z.first;
        }
        return r;
    }

    // The stored end as a moment.
    static double gespeichertesEnde() {
        return zahlAmAnfang(IBModul::LeseEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", "0"));
    }

    // The main loop once a second; while the program's gap from `luecke` on
    // waits for its back-fill, the stored end must not pass it: how far it
    // went past goes to `zuWeit`.
    void hauptschleife(const double& luecke, double& zuWeit, const std::function<void(double)>& vorher = {}) {
        const auto beginn = uhr.monoton();
        pumpe.nebenbei = [=, this, &luecke, &zuWeit] {
            if (vorher) vorher(std::chrono::duration<double>(uhr.monoton() - beginn).count());
            if (pumpe.schritte % 10 != 0) return;
            logik->Zeitgeber_Timer();
            if (luecke > 0 && IBModul::Aufzeichnung.lueckeOffen()) {
                const double gespeichert = gespeichertesEnde();
                if (gespeichert > luecke + NahtstellenToleranz) zuWeit = std::max(zuWeit, gespeichert);
            }
        };
    }

    // Each title's file against the market, with the last stream's records
    // from the monitor's entry `ab` on.
    void vergleiche(const std::vector<std::shared_ptr<clTitelobjekt>>& titelliste, double von, int versatz,
                    std::size_t ab) {
        for (const auto& t : titelliste) {
            SCOPED_TRACE(t->Symbol);
            const std::vector<Tickdatensatz> l = liveHandel(*t, ab);
            ASSERT_FALSE(l.empty());
            const auto [soll, handel] = SollvolumenBisZumStrom(*server, instrument(t->Symbol), von, versatz, l);
            ASSERT_GT(handel.size(), 100u);
            double ist = 0;
            for (const auto& s : leseSaetze(*t, 1))
                if (!VorNahtstelle(s.Zeitpunkt, von)) ist += s.Volumen;
            EXPECT_EQ(ist, soll);
            // Before the next start every trade of history stands in its own
            // second of the TWS's clock.
            if (ab > 0) {
                EXPECT_TRUE(jedeSekunde(*t, von, ab));
            }
            EXPECT_TRUE(wieDerMarkt(*t, von, versatz, l.back()));
        }
    }

    // A start with the TWS `versatz` seconds ahead; `nach` seconds into its
    // back-fill the socket is lost for 20 s. Then a stop, and the next start
    // after 20 s with its back-fill.
    void ausfall(int versatz, double nach) {
        neuerMarkt(5);
        server->setzeUhrversatz(std::chrono::seconds(versatz));
        server->setzeAntwortVerzoegerung(std::chrono::milliseconds(2000));
        frischesProgramm(tmp, &status);
        IBModul::Optionen.AutoDatenpflege = true;
        leereDatenordner();
        monitor.eintraege.clear();
        uhr.setzeLokal(um(12, 10, 0) + 150 * Millisekunde);
        IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", alsText(um(12, 5, 0)));
        std::vector<std::shared_ptr<clTitelobjekt>> titelliste = {titel("SIM1"), titel("SIM2"), titel("SIM3")};
        starte();
        tws::SimTws* haupt = letzteTws;
        laufe(5);
        std::size_t nachAusfall = 0;
        bool weg = false, zurueck = false;
        double luecke = 0;  // the last tick before the socket was lost
        double zuWeit = 0;  // the stored end past a gap while it waited
        hauptschleife(luecke, zuWeit, [&](double sek) {
            if (!weg && sek >= nach) {
                weg = true;
                nachAusfall = monitor.eintraege.size();
                luecke = IBModul::LetzteTickzeit;
                server->verweigereVerbindungen(true);
                haupt->socketFehler();
            }
            if (weg && !zurueck && sek >= nach + 20) {
                zurueck = true;
                server->verweigereVerbindungen(false);
            }
        });
        const auto beginn = uhr.monoton();
        EXPECT_TRUE(IBModul::StarteAutoDatenpflege(0));
        laufe(std::max(0.0, nach + 25 - std::chrono::duration<double>(uhr.monoton() - beginn).count()));
        ASSERT_TRUE(zurueck);
        laufe(150);
        ASSERT_FALSE(IBModul::BackfillLaeuft);
        EXPECT_TRUE(IBModul::Datenpflegewarteschlange.empty());
        EXPECT_FALSE(IBModul::Aufzeichnung.lueckeOffen());
        EXPECT_EQ(zuWeit, 0) << "the stored end stood past the outage's gap";
        pumpe.nebenbei = {};
        const double von = ganzeSekundeAb(um(12, 5, 0) + (versatz - 180) * Sekunde);
        {
            SCOPED_TRACE("after the reconnection");
            vergleiche(titelliste, von, versatz, nachAusfall);
        }
        logik->BeendeVerbindung();

        // The next start, 20 s later: its gap begins at the stored end.
        const double ende = gespeichertesEnde();
        uhr.vorstellen(std::chrono::seconds(20));
        frischesProgramm(tmp, &status);
        IBModul::Optionen.AutoDatenpflege = true;
        monitor.eintraege.clear();
        titelliste = {titel("SIM1"), titel("SIM2"), titel("SIM3")};
        zuWeit = 0;
        starte();
        hauptschleife(ende, zuWeit);
        laufe(5);
        EXPECT_TRUE(IBModul::StarteAutoDatenpflege(0));
        laufe(120);
        ASSERT_FALSE(IBModul::BackfillLaeuft);
        EXPECT_TRUE(IBModul::Datenpflegewarteschlange.empty());
        EXPECT_FALSE(IBModul::Aufzeichnung.lueckeOffen());
        EXPECT_EQ(zuWeit, 0) << "the stored end stood past the stop's gap";
        pumpe.nebenbei = {};
        {
            SCOPED_TRACE("after the next start");
            vergleiche(titelliste, von, versatz, 0);
        }
        logik->BeendeVerbindung();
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
// again) around the start's back-fill, the main loop's rhythm and the clock's
// part of a second shifted from timing to timing, cases one after another in
// one program folder: after the reconnection, and again after a stop and the
// next start's back-fill, every trade of the market stands once in each
// title's file, from the start's history's first second up to the last
// stream's, in the market's order and volumes; and while a gap waits for its
// back-fill the stored end never stands past its start. Each seeded timing
// adds a drawn case: the TWS 20 s or 60 s ahead, the socket lost 1-45 s into
// the back-fill; a few seeds that found faults run their drawn case alone.
// VQX_IBSOCKET_SAAT (first seed), VQX_IBSOCKET_FAELLE (timings per case),
// VQX_IBSOCKET_ZEIGEN=1 (the market around a record that fits none).
TEST_F(StromnahtTest, EinVerlorenerSocketVerliertUndDoppeltKeinenHandel) {
    struct Fall {
        int versatz = 0;  // seconds the TWS's clock runs ahead of the PC's
        double nach = 0;  // seconds after the start's back-fill began
    };
    const Fall faelle[] = {{60, 5}, {60, 12}, {20, 5}, {60, 30}};
    struct Takt {
        int schritte;  // the main loop's second shifted by so many pump steps
        int ms;        // and the steady clock's by so many milliseconds
        Fall dazu;     // a drawn case besides the table's (none: versatz 0)
        bool nurDazu = false;  // the drawn case alone
    };
    const auto ziehe = [](std::uint64_t saat) {
        std::mt19937_64 z(saat);
        Takt t{static_cast<int>(z() % 10), static_cast<int>(z() % 10000), {}};
        t.dazu = {z() % 2 ? 60 : 20, static_cast<double>(1 + z() % 45)};
        return t;
    };
    std::vector<std::pair<std::uint64_t, Takt>> takte = {{0, {0, 0, {}}}, {0, {9, 6930, {}}}};
    // Drawn cases that found faults, alone: the socket lost 1 s into the
    // back-fill, after the first title's request and before its answer.
    for (const std::uint64_t saat : {0x4e2f3a28aeeaull, 0xebbb2b8ca7bdull, 0xa19777992d88ull, 0xa8dbb1f894eaull}) {
        Takt t = ziehe(saat);
        t.nurDazu = true;
        takte.push_back({saat, t});
    }
    const std::uint64_t basis = umgebung("VQX_IBSOCKET_SAAT", 0x50C4E7);
    const std::uint64_t anzahl = umgebung("VQX_IBSOCKET_FAELLE", 8);
    if (std::getenv("VQX_IBSOCKET_SAAT")) takte.clear();
    for (std::uint64_t n = 0; n < anzahl; ++n) takte.push_back({basis + n, ziehe(basis + n)});
    const auto teile = [] {
        return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    };
    int fehler = 0;
    for (const auto& [saat, takt] : takte) {
        const int vorher = teile();
        std::vector<Fall> jetzt;
        if (!takt.nurDazu) jetzt.assign(std::begin(faelle), std::end(faelle));
        if (takt.dazu.versatz != 0) jetzt.push_back(takt.dazu);
        for (const auto& f : jetzt) {
            SCOPED_TRACE(::testing::Message() << "TWS " << f.versatz << " s ahead, the socket lost for 20 s at "
                                              << f.nach << " s, the main loop's rhythm shifted by " << takt.schritte
                                              << " steps and " << takt.ms << " ms");
            // The timing from a whole ten seconds of the steady clock and a
            // whole ten pump steps on, whatever the cases before left.
            pumpe.schritte += (10 - pumpe.schritte % 10) % 10 + takt.schritte;
            const auto mono =
                std::chrono::duration_cast<std::chrono::milliseconds>(uhr.monoton().time_since_epoch()).count();
            uhr.vorstellen(std::chrono::milliseconds((10000 - mono % 10000) % 10000 + takt.ms));
            ausfall(f.versatz, f.nach);
        }
        if (teile() == vorher) continue;
        if (saat)
            ADD_FAILURE() << "seed 0x" << std::hex << saat << std::dec
                          << ": a trade lost, doubled or out of place, or the stored end past a gap (again: "
                             "VQX_IBSOCKET_SAAT=0x"
                          << std::hex << saat << " VQX_IBSOCKET_FAELLE=1)";
        if (++fehler >= 3) return;
    }
}

// The autumn night: a start seconds before 03:00 summer time, its gap from
// before the repeated hour, the file holding a run before's history of that
// hour's first pass; the back-fill plans once this PC's clock has gone back
// into the second pass. The stream's stamps of that pass stand before its
// first by their numbers only, no clock set back: the spans reach up to the
// stream's first record as an instant, and history's first pass replaces the
// stored one (cut at the second pass's stamps by their numbers, the whole
// first pass stood twice). So too where the window itself is asked only in
// the second pass, the stream begun in the first: by its numbers the
// request stood before the stream, and the spans ended at history's last bar.
TEST_F(StromnahtTest, EinStromUeberDieHerbstumstellungStelltDieSpannenNichtZurueck) {
    constexpr std::int64_t Minute = 60000;
    struct Fall {
        std::int64_t vorMs;       // the start so long before the change
        std::int64_t antwortMs;   // the TWS's answers so late
    };
    for (const Fall f : {Fall{12000, 8000}, Fall{4000, 2000}}) {
        SCOPED_TRACE(::testing::Message() << "start " << f.vorMs << " ms before the change, answers "
                                          << f.antwortMs << " ms late");
        neuerMarkt(20);
        server->setzeAntwortVerzoegerung(std::chrono::milliseconds(f.antwortMs));
        frischesProgramm(tmp, &status);
        IBModul::Optionen.AutoDatenpflege = true;
        leereDatenordner();
        monitor.eintraege.clear();
        const std::int64_t ende = Herbst - 80 * Minute + 30000;  // 01:40:30 summer time
        uhr.setze(std::chrono::system_clock::time_point(std::chrono::milliseconds(Herbst - f.vorMs)));
        IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", alsText(oleAusUnixMs(ende)));
        auto t = titel("SIM1");
        std::vector<Tickdatensatz> gespeichert;
        for (const auto& b : server->markt().sekundenbalken(instrument("SIM1"), simfeed::Balkenart::Handel,
                                                            (ende - 10 * Minute) / 1000, (Herbst - 30000) / 1000))
            if (b.volumen > 0)
                gespeichert.push_back({oleAusUnixMs(b.zeit * 1000), static_cast<float>(b.schluss),
                                       static_cast<float>(b.volumen)});
        schreibeDatei(*t, 1, gespeichert);
        starte();
        pumpe.nebenbei = [&] {
            if (pumpe.schritte % 10 == 0) logik->Zeitgeber_Timer();
        };
        laufe(5);
        const std::size_t vorher = anfragen.size();
        const std::int64_t gestartet = monotonMs();
        EXPECT_TRUE(IBModul::StarteAutoDatenpflege(0));
        laufe(90);
        ASSERT_FALSE(IBModul::BackfillLaeuft);
        // The first window is asked once the stream's second trade is two
        // seconds old, read as instants: this PC's clock gone back makes it
        // no longer in coming, and the seam's longest wait is not waited.
        ASSERT_GT(anfragen.size(), vorher);
        EXPECT_LT(anfragen[vorher].ms - gestartet, 6000);
        pumpe.nebenbei = {};
        const std::vector<Tickdatensatz> l = liveHandel(*t);
        ASSERT_FALSE(l.empty());
        const double von = ganzeSekundeAb(oleAusUnixMs(ende) - 180 * Sekunde);
        const auto soll = SollvolumenBisZumStrom(*server, instrument("SIM1"), von, 0, l);
        ASSERT_GT(soll.handel.size(), 100u);
        double ist = 0;
        for (const auto& s : leseSaetze(*t, 1))
            if (!VorNahtstelle(s.Zeitpunkt, von)) ist += s.Volumen;
        EXPECT_EQ(ist, soll.volumen);
        logik->BeendeVerbindung();
    }
}

}  // namespace stromnaht
}  // namespace vqx::test
