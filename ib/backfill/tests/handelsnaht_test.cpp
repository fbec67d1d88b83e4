// Where the live stream's first trades stand in the TWS's bars, on small
// fixtures of whole seconds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <random>

#include "ib/backfill/handelsnaht.h"
#include "ib/backfill/tests/backfillhilfe.h"
#include "platform/oledate.h"
#include "platform/zeitpunkt.h"

namespace vqx::test {
namespace {

// A record at second `s` of a day.
Tickdatensatz bei(int s, float kurs, float volumen) {
    return {oleDatum(2026, 12, 15) + s / 86400.0, kurs, volumen};
}

// The TWS sends its last trade again at the subscription (t0), then every
// trade comes once. History keeps what came before t0; the record of t0's
// second holds the trades before it, at its price. Where the stream's trades
// are not in the bars, the first live record's second is taken in both
// clocks, and a bar before it that already carries t0 (its close, its size
// within the volume) gives it up.
TEST(Handelsnaht, HistorieEndetVorDemErneutGesandtenHandel) {
    struct Fall {
        const char* name;
        std::vector<Tickdatensatz> balken, live;
        std::vector<Tickdatensatz> historie;
        bool gefunden;
        std::optional<std::int32_t> versatz;
    } faelle[] = {
        {"t0 closes the bar before; a trade of 11 arrives in 12",
         {bei(10, 100, 30), bei(11, 101, 50), bei(12, 102, 40)},
         {bei(11, 100, 10), bei(11, 100.5f, 20), bei(12, 101, 30), bei(12, 102, 40)},
         {bei(10, 100, 20)},
         true,
         0},
        {"the TWS's clock 3 s ahead, the subscription inside a second",
         {bei(12, 99, 15), bei(13, 101, 60), bei(14, 102, 40)},
         {bei(10, 100, 10), bei(10, 100.5f, 20), bei(10, 101, 25), bei(11, 102, 40)},
         {bei(12, 99, 15), bei(13, 100, 5)},
         true,
         3},
        {"the recording pause left the stream's first trades out",
         {bei(10, 100, 30), bei(11, 101, 50), bei(12, 102, 40)},
         {bei(11, 100, 10), bei(12, 102, 40)},
         {bei(10, 100, 20), bei(11, 101, 50)},
         false,
         std::nullopt},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // Asked up to the TWS's "now" after the stream began, or not
        // (historieBis 0): where the trades are found, the same place.
        for (const double bis : {bei(13, 0, 0).Zeitpunkt, 0.0}) {
            SCOPED_TRACE(bis);
            const auto r = SucheHandelsnaht(f.balken, f.live, true, true, bis);
            EXPECT_TRUE(GleicheSaetze(r.historie, f.historie));
            EXPECT_EQ(r.gefunden, f.gefunden);
            EXPECT_EQ(r.versatz, f.versatz);
        }
    }
}

// History asked after the clocks went back in the autumn night, the stream
// begun seconds before in the first pass and its trades not found in the
// bars: history ends at the stream's second in the first pass. Its bars of
// the second pass lie before that second by their numbers; history ran on
// through them beside the stream's trades.
TEST(Handelsnaht, HistorieEndetImDurchgangDesStroms) {
    constexpr std::int64_t Falte = 1792886400000LL;  // 25.10.2026 02:00 summer time
    const auto um = [](std::int64_t sekunden, float kurs, float volumen) {
        return Tickdatensatz{oleAusUnixMs(Falte + sekunden * 1000), kurs, volumen};
    };
    std::vector<Tickdatensatz> balken;
    for (std::int64_t s = 3590; s < 3598; ++s) balken.push_back(um(s, 100, 100));  // 02:59:50-57 summer time
    for (std::int64_t s = 3600; s <= 3620; ++s) balken.push_back(um(s, 101, 100));  // 02:00:00-20 winter time
    const std::vector<Tickdatensatz> live = {um(3599, 102, 30), um(3599, 103, 40)};  // 02:59:59 summer time
    const auto r = SucheHandelsnaht(balken, live, false, true, 0);
    EXPECT_FALSE(r.gefunden);
    EXPECT_TRUE(GleicheSaetze(r.historie, std::vector<Tickdatensatz>(balken.begin(), balken.begin() + 8)));
}

// Where history begins inside trades a run before recorded live: the first
// stored trade that is history's, found by the bars its trades make, whatever
// part of a second the clocks differ by; a place whose trades make more bars
// beats one whose trades end sooner. Equal trades that fit two places give
// the later one (the earlier trade stays: it may stand twice, none is lost);
// trades the bars do not hold give none; a way that leaves a stored trade
// before it to no bar proves no place, unless it makes more bars than the
// way that takes that trade (a stream's first, the TWS's last trade sent
// again at its subscription, made long before).
TEST(Handelsnaht, DerAnfangDerHistorieInGespeichertenHandeln) {
    // Trades of one price and size at these seconds.
    const auto gleiche = [](std::initializer_list<int> sekunden) {
        std::vector<Tickdatensatz> r;
        for (const int s : sekunden) r.push_back(bei(s, 100, 1));
        return r;
    };
    struct Fall {
        const char* name;
        std::vector<Tickdatensatz> gespeichert, balken;
        std::int32_t versatz;
        std::optional<std::size_t> erster;
        bool mehrdeutig;
        std::vector<Tickdatensatz> vorBalken;
    } faelle[] = {
        {"the bar before ends in history's first live second",
         {bei(40, 99, 5), bei(41, 100, 10), bei(41, 101, 20), bei(41, 102, 30), bei(42, 103, 40), bei(42, 104, 5)},
         {bei(10, 102, 50), bei(11, 104, 45)},
         -30,
         2,
         false,
         {}},
        {"history's first bar begins a second before the span",
         {bei(39, 99, 5), bei(40, 100, 10), bei(40, 101, 20), bei(41, 102, 30), bei(41, 103, 40)},
         {bei(11, 102, 60), bei(12, 103, 40)},
         -30,
         1,
         false,
         {}},
        {"the run before ended inside history's second bar: one bar proves no place",
         {bei(40, 99, 5), bei(40, 100, 10), bei(41, 101, 20)},
         {bei(40, 100, 10), bei(41, 102, 50)},
         0,
         std::nullopt,
         true,
         {}},
        {"a regular market: a place a record early makes a bar more, but both run to the end",
         {bei(40, 100, 5), bei(41, 100, 5), bei(42, 100, 5), bei(43, 100, 5), bei(44, 100, 5), bei(45, 100, 5),
          bei(46, 100, 5), bei(47, 100, 5), bei(48, 100, 5), bei(49, 100, 5), bei(50, 100, 5), bei(51, 100, 5),
          bei(52, 100, 5), bei(53, 100, 5)},
         {bei(41, 100, 5), bei(42, 100, 5), bei(43, 100, 5), bei(44, 100, 5), bei(45, 100, 5), bei(46, 100, 5),
          bei(47, 100, 5), bei(48, 100, 5), bei(49, 100, 5), bei(50, 100, 5), bei(51, 100, 5), bei(52, 100, 5),
          bei(53, 100, 5), bei(54, 100, 5)},
         0,
         3,
         true,
         {}},
        {"equal trades fit two places",
         {bei(40, 100, 10), bei(40, 100, 10), bei(40, 100, 10)},
         {bei(40, 100, 10), bei(41, 100, 10)},
         0,
         1,
         true,
         {}},
        {"no bar is made of the stored trades",
         {bei(40, 100, 10), bei(41, 101, 20)},
         {bei(40, 100, 15), bei(41, 101, 15)},
         0,
         std::nullopt,
         false,
         {}},
        {"the stored trades lie further from the bars than the offset allows",
         {bei(40, 100, 10), bei(41, 101, 20)},
         {bei(45, 100, 10), bei(46, 101, 20)},
         0,
         std::nullopt,
         false,
         {}},
        {"the first stored trade ends the bar before as well as it begins history's: the bar before proves nothing",
         {bei(41, 100, 1), bei(42, 100, 1), bei(43, 100, 1), bei(45, 100, 1), bei(46, 100, 1), bei(47, 100, 1)},
         {bei(41, 100, 1), bei(43, 100, 2), bei(44, 100, 1), bei(46, 100, 1)},
         0,
         1,
         true,
         {bei(39, 100, 1)}},
        {"history's first trade taken, two seconds late, for the bar before's, whose equal trade stands before "
         "it: that one no bar could hold",
         {bei(33, 100, 5), bei(37, 100, 10), bei(39, 100, 10), bei(41, 101, 20), bei(44, 102, 30)},
         {bei(39, 100, 10), bei(41, 101, 20), bei(44, 102, 30)},
         0,
         2,
         false,
         {bei(33, 100, 5), bei(37, 100, 10)}},
        {"a stream's first trade, made at 20 and sent again at the subscription, stands in the bar before's "
         "second: taken for that bar's own, history a trade early makes fewer bars than the way past it",
         gleiche({40, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 54, 55, 56}),
         gleiche({41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 54, 55, 56}),
         0,
         2,
         true,
         gleiche({20, 40})},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto r = SucheAnfangsnaht(f.gespeichert, f.balken, f.versatz, 120, f.vorBalken);
        EXPECT_EQ(r.erster, f.erster);
        EXPECT_EQ(r.mehrdeutig, f.mehrdeutig);
    }
}

// Quotes a back-fill of a run before stored stand in the TWS's seconds, as
// history's do: found where history's first records follow one for one, ten
// of them or all there are; not where a record differs before.
TEST(Handelsnaht, GespeicherteHistorieFolgtDerNeuenSatzFuerSatz) {
    std::vector<Tickdatensatz> historie;
    for (int s = 40; s < 60; ++s) historie.push_back(bei(s, 100.0f + static_cast<float>(s % 3), 0));
    std::vector<Tickdatensatz> gespeichert = {bei(38, 99, 0), bei(39, 99, 0)};
    gespeichert.insert(gespeichert.end(), historie.begin(), historie.begin() + 12);
    struct Fall {
        const char* name;
        std::vector<Tickdatensatz> gespeichert;
        std::optional<std::size_t> erster;
    } faelle[] = {
        {"twelve of them follow", gespeichert, 2},
        {"the run before ended after three", {gespeichert.begin(), gespeichert.begin() + 5}, 2},
        {"a live quote among them", [&] {
             auto g = gespeichert;
             g.insert(g.begin() + 6, bei(43, 101.5f, 0));
             return g;
         }(), std::nullopt},
        {"a second before history's", {bei(39, 100, 0), bei(40, 100, 0)}, std::nullopt},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(SucheGespeicherteHistorie(f.gespeichert, historie).erster, f.erster);
    }
}

// Stored trades read in the TWS's seconds may be live ones: live trades of a
// market of one price and size fit history's bars read in the PC's seconds
// too, where they were made; history a back-fill stored (one record a bar,
// its volume whole) does not.
TEST(Handelsnaht, GespeicherteHandelPassenAuchAlsLive) {
    const float volumen[] = {1, 3, 1, 2, 4, 1, 1, 2, 3, 1, 5, 1, 2, 1, 1, 3, 2, 1, 4, 1};
    std::vector<Tickdatensatz> balken, liveDerSpaeteren, alteHistorie;
    for (int i = 0; i < 20; ++i) {
        balken.push_back(bei(10 + i, 100, volumen[i]));
        if (i < 10) alteHistorie.push_back(balken.back());
        // the trades of the bars from second 20 on, stamped by a clock 10 s behind
        for (int n = 0; i >= 10 && n < static_cast<int>(volumen[i]); ++n) liveDerSpaeteren.push_back(bei(i, 100, 1));
    }
    EXPECT_TRUE(PasstAuchAlsLive(liveDerSpaeteren, 0, balken, 10));
    EXPECT_FALSE(PasstAuchAlsLive(alteHistorie, 0, balken, 10));

    // Read in the PC's seconds, the first stored trade may be a bar's last:
    // the bar's first trades stand before it.
    const float teile[][2] = {{2, 3}, {1, 4}, {3, 1}, {2, 2}, {4, 1}, {1, 2}, {3, 3}, {2, 1}, {1, 1}, {4, 2}, {2, 3}, {1, 3}};
    std::vector<Tickdatensatz> zweiTeile, live;
    for (int i = 0; i < 12; ++i) {
        zweiTeile.push_back(bei(10 + i, 100, teile[i][0] + teile[i][1]));
        for (const float v : teile[i])
            if (i >= 2) live.push_back(bei(i, 100, v));
    }
    EXPECT_TRUE(PasstAuchAlsLive(live, 1, zweiTeile, 10));
}

// The record of history's part of the bar the seam cuts stands for that
// bar's first trades: it carries the bar's open, not the price of the trade
// sent again nor the close, which are the stream's.
TEST(Handelsnaht, DerTeilDerHistorieTraegtDieEroeffnungSeinesBalkens) {
    struct Fall {
        const char* name;
        std::vector<Tickdatensatz> balken;
        std::vector<float> eroeffnung;
        std::vector<Tickdatensatz> live, historie;
    } faelle[] = {
        {"the stream begins inside the bar",
         {bei(9, 18468, 10), bei(10, 18470.5f, 40), bei(11, 18471, 7)},
         {18468, 18469, 18471},
         {bei(10, 18469.5f, 5), bei(10, 18470.5f, 11), bei(11, 18471, 7)},
         {bei(9, 18468, 10), bei(10, 18469, 24)}},
        {"the trade sent again closes the bar before",
         {bei(9, 18469.5f, 30), bei(10, 18470.5f, 11)},
         {18468, 18470.5f},
         {bei(10, 18469.5f, 5), bei(10, 18470.5f, 11)},
         {bei(9, 18468, 25)}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto r = SucheHandelsnaht(f.balken, f.live, true, true, 0, Uhrbereich{-1, 1, 0}, f.eroeffnung);
        EXPECT_TRUE(r.gefunden);
        EXPECT_TRUE(GleicheSaetze(r.historie, f.historie));
    }
}

// The stream's first trade fits two bars equally well: no place is taken on
// a guess, the seam is the clock's second, and the result says it was not
// decided by the trades.
TEST(Handelsnaht, ZweiPassendeStellenEntscheidetDieUhr) {
    const std::vector<Tickdatensatz> balken = {bei(10, 100, 20), bei(11, 101, 10), bei(12, 100, 20),
                                               bei(13, 101, 10)};
    const std::vector<Tickdatensatz> live = {bei(12, 100, 10), bei(12, 101, 10)};
    const auto r = SucheHandelsnaht(balken, live, true, false, 0);
    EXPECT_TRUE(r.mehrdeutig);
    EXPECT_FALSE(r.gefunden);
    EXPECT_EQ(r.versatz, std::nullopt);
    // History up to the first live record's second; of that second's bar
    // what the live trades stamped in it do not hold.
    EXPECT_TRUE(GleicheSaetze(r.historie, {bei(10, 100, 20), bei(11, 101, 10)}));
    const std::vector<Tickdatensatz> spaeter = {bei(12, 100, 10), bei(13, 101, 10)};
    const auto eindeutig = SucheHandelsnaht(balken, spaeter, true, true, 0);
    EXPECT_FALSE(eindeutig.mehrdeutig);
}

// The stream's trades fit one place only, but one the TWS's clock cannot put
// them at: neither is taken on a guess. History goes up to the later of the
// two, so no trade is lost (one between them may stand twice), and the
// result says that they disagree.
TEST(Handelsnaht, InhaltGegenUhrVerliertKeinenHandel) {
    const std::vector<Tickdatensatz> balken = {bei(10, 100, 20), bei(11, 101, 10), bei(12, 102, 30),
                                               bei(13, 103, 40), bei(14, 104, 50), bei(15, 105, 25)};
    struct Fall {
        const char* name;
        std::vector<Tickdatensatz> live;
        Uhrbereich uhr;
        std::vector<Tickdatensatz> historie;
        bool widerspruch;
    } faelle[] = {
        {"the trades 4 s after the clock's second: history up to them",
         {bei(8, 101, 10), bei(8, 102, 30), bei(9, 103, 40)},
         {-1, 1, 0},
         {bei(10, 100, 20)},
         true},
        {"the trades 3 s before the clock's second: history up to the latest second it allows",
         {bei(6, 101, 10), bei(6, 102, 30), bei(7, 103, 40)},
         {7, 8, 8},
         {bei(10, 100, 20), bei(11, 101, 10), bei(12, 102, 30), bei(13, 103, 40), bei(14, 104, 50)},
         true},
        {"the trades where the clock puts them",
         {bei(7, 101, 10), bei(7, 102, 30), bei(8, 103, 40)},
         {4, 6, 5},
         {bei(10, 100, 20)},
         false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto r = SucheHandelsnaht(balken, f.live, true, false, 0, f.uhr);
        EXPECT_TRUE(GleicheSaetze(r.historie, f.historie));
        EXPECT_EQ(r.widerspruch, f.widerspruch);
        EXPECT_EQ(r.gefunden, !f.widerspruch);
        EXPECT_FALSE(r.mehrdeutig);
    }
}

}  // namespace
}  // namespace vqx::test

namespace vqx::test {
namespace {

// One generated market: trades with the TWS's milliseconds, the stream that
// subscribed at `abo` (the TWS's last trade sent again, then every later one,
// stamped with the PC's second of its arrival), and the bars of the answer
// asked at `anfrage`. The seam must lose no trade: history's volume and the
// stream's together hold every trade from the bars' first second on (a
// second copy is counted, never a loss).
struct Markt {
    struct Handel {
        std::int64_t ms;
        float kurs, volumen;
    };
    std::vector<Handel> handel;
    std::vector<Tickdatensatz> balken, live;
    std::int64_t abo = 0, anfrage = 0, versatzMs = 0;
};

Markt erzeuge(std::uint64_t saat) {
    std::mt19937_64 z(saat);
    auto gleich = [&z](int von, int bis) { return std::uniform_int_distribution<int>(von, bis)(z); };
    Markt m;
    const std::int64_t beginn = static_cast<std::int64_t>(1'797'000'000) * 1000;  // a day in 2026, whole second
    std::int64_t t = beginn;
    float kurs = 100;
    const int anzahl = gleich(20, 120);
    for (int i = 0; i < anzahl; ++i) {
        // Runs of equal trades, many in one second, quiet stretches.
        const int art = gleich(0, 9);
        t += art < 5 ? gleich(0, 120) : art < 9 ? gleich(100, 1500) : gleich(2000, 9000);
        if (gleich(0, 2) == 0) kurs += 0.5f * static_cast<float>(gleich(-2, 2));
        const float volumen = static_cast<float>(gleich(0, 3) == 0 ? 100 : 10 * gleich(1, 5));
        m.handel.push_back({t, kurs, volumen});
    }
    m.versatzMs = static_cast<std::int64_t>(gleich(-700, 700)) * 1000 + gleich(0, 999);
    // The subscription somewhere among the trades, after the first.
    const std::int64_t erste = m.handel.front().ms, letzte = m.handel.back().ms;
    m.abo = erste + 1 + static_cast<std::int64_t>(std::uniform_int_distribution<std::int64_t>(0, letzte - erste)(z));
    m.anfrage = std::max(m.abo + 2000, erste) + gleich(0, 4000);
    const auto pcSekunde = [&](std::int64_t twsMs, int verzug) {
        return oleAusUnix(0) + static_cast<double>((twsMs - m.versatzMs + verzug) / 1000) / 86400.0;
    };
    std::size_t t0 = 0;
    while (t0 + 1 < m.handel.size() && m.handel[t0 + 1].ms < m.abo) ++t0;
    m.live.push_back({pcSekunde(m.abo, gleich(1, 30)), m.handel[t0].kurs, m.handel[t0].volumen});
    for (std::size_t i = t0 + 1; i < m.handel.size(); ++i)
        m.live.push_back({pcSekunde(m.handel[i].ms, gleich(1, 60)), m.handel[i].kurs, m.handel[i].volumen});
    // Bars of the seconds over at the request.
    for (const auto& h : m.handel) {
        if (h.ms / 1000 >= m.anfrage / 1000) break;
        const double s = oleAusUnix(0) + static_cast<double>(h.ms / 1000) / 86400.0;
        if (!m.balken.empty() && m.balken.back().Zeitpunkt == s) {
            m.balken.back().Kurs = h.kurs;
            m.balken.back().Volumen += h.volumen;
        } else {
            m.balken.push_back({s, h.kurs, h.volumen});
        }
    }
    return m;
}

TEST(Handelsnaht, ErzeugteMaerkteVerlierenKeinenHandel) {
    constexpr int Faelle = 4000;
    int doppelt = 0;
    for (int fall = 0; fall < Faelle; ++fall) {
        const std::uint64_t saat = 0x5eed0000u + static_cast<std::uint64_t>(fall);
        const Markt m = erzeuge(saat);
        if (m.balken.empty()) continue;
        const double v = static_cast<double>(m.versatzMs) / 1000.0;
        const Uhrbereich uhr{static_cast<std::int32_t>(std::floor(v)) - 1, static_cast<std::int32_t>(std::ceil(v)) + 1,
                             static_cast<std::int32_t>(std::llround(v + 0.5))};
        const double angefragt = oleAusUnix(0) + static_cast<double>((m.anfrage - m.versatzMs) / 1000) / 86400.0;
        // Asked up to the TWS's "now" after the stream began, and without
        // that bound (historieBis 0).
        for (const double bis : {angefragt, 0.0}) {
            const auto r = SucheHandelsnaht(m.balken, m.live, true, true, bis, uhr);
            double soll = 0, ist = 0;
            const std::int64_t ab =
                static_cast<std::int64_t>(std::llround((m.balken.front().Zeitpunkt - oleAusUnix(0)) * 86400.0)) * 1000;
            for (const auto& h : m.handel)
                if (h.ms >= ab) soll += h.volumen;
            for (const auto& s : r.historie) ist += s.Volumen;
            for (const auto& s : m.live) ist += s.Volumen;
            ASSERT_GE(ist + 1e-3, soll) << "seed " << saat << ", bound " << bis << ": " << soll - ist
                                        << " of the volume lost";
            // A place the trades decided keeps no copy, and the offset it
            // learned is one a trade of this clock shows: its bar's second
            // minus the second it reached the stream in, at most 60 ms late.
            if (r.gefunden && !r.mehrdeutig && !r.widerspruch) {
                ASSERT_LE(ist, soll + 1e-3) << "seed " << saat << ", bound " << bis << ": a decided seam keeps a copy";
                if (r.versatz) {
                    ASSERT_GE(*r.versatz, std::floor(v - 0.061)) << "seed " << saat;
                    ASSERT_LE(*r.versatz, std::ceil(v)) << "seed " << saat;
                }
            }
            if (bis > 0 && ist > soll + 1e-3) ++doppelt;
        }
    }
    std::printf("Handelsnaht: %d of %d generated seams keep a second copy\n", doppelt, Faelle);
}

}  // namespace
}  // namespace vqx::test
