#include "simfeed/markt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>

#include "platform/oledate.h"
#include "simfeed/musterwerte.h"

using namespace vqx;
using namespace vqx::simfeed;

namespace {

// 2026-03-10 10:00:00 local (Europe/Berlin, UTC+1) = 09:00:00 UTC.
constexpr std::int64_t kZehnUhr = 1773133200LL * 1000;

const Instrument kAktie{"SIE", Art::Aktie};
const Instrument kDevisen{"EUR.USD", Art::Devisen};
const Instrument kIndex{"DAX", Art::Index};
const Instrument kFuture{"FDAX 202603", Art::Future};
const Instrument kOption{"ODAX C 18000", Art::Option};

bool gleicheEreignisse(const std::vector<Ereignis>& a, const std::vector<Ereignis>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].zeitMs != b[i].zeitMs || a[i].art != b[i].art || a[i].preis != b[i].preis ||
            a[i].groesse != b[i].groesse || a[i].kurs.geld != b[i].kurs.geld ||
            a[i].kurs.brief != b[i].kurs.brief || a[i].kurs.geldGroesse != b[i].kurs.geldGroesse ||
            a[i].kurs.briefGroesse != b[i].kurs.briefGroesse)
            return false;
    }
    return true;
}

bool istVielfaches(double preis, double tick) {
    double n = preis / tick;
    return std::fabs(n - std::round(n)) < 1e-6;
}

}  // namespace

TEST(Markt, SameSeedSameEventsOtherSeedOthers) {
    Markt a({7, 4.0}), b({7, 4.0}), c({8, 4.0});
    for (const Instrument& i : {kAktie, kDevisen, kFuture}) {
        auto ea = a.ereignisse(i, kZehnUhr, kZehnUhr + 60000);
        EXPECT_TRUE(gleicheEreignisse(ea, b.ereignisse(i, kZehnUhr, kZehnUhr + 60000))) << i.symbol;
        EXPECT_FALSE(gleicheEreignisse(ea, c.ereignisse(i, kZehnUhr, kZehnUhr + 60000)))
            << i.symbol;
    }
    // The kind is part of the name of a walk.
    EXPECT_FALSE(gleicheEreignisse(a.ereignisse({"X", Art::Aktie}, kZehnUhr, kZehnUhr + 10000),
                                   a.ereignisse({"X", Art::Option}, kZehnUhr, kZehnUhr + 10000)));
}

TEST(Markt, StreamingInPiecesGivesTheSameEventsAsOneLook) {
    Markt m({3, 5.0});
    auto ganz = m.ereignisse(kAktie, kZehnUhr, kZehnUhr + 30000);
    std::vector<Ereignis> stueckweise;
    for (std::int64_t t = kZehnUhr; t < kZehnUhr + 30000; t += 37) {
        auto teil = m.ereignisse(kAktie, t, std::min(t + 37, kZehnUhr + 30000));
        stueckweise.insert(stueckweise.end(), teil.begin(), teil.end());
    }
    EXPECT_TRUE(gleicheEreignisse(ganz, stueckweise));
    for (std::size_t i = 1; i < ganz.size(); ++i) ASSERT_LT(ganz[i - 1].zeitMs, ganz[i].zeitMs);

    // Snapshots agree with the stream: the quote, the last trade and the top
    // of the book at an event are those of the event.
    for (const Ereignis& e : ganz) {
        Kurs k = m.kurs(kAktie, e.zeitMs);
        ASSERT_EQ(k.geld, e.kurs.geld);
        ASSERT_EQ(k.briefGroesse, e.kurs.briefGroesse);
        Tiefe t = m.tiefe(kAktie, e.zeitMs);
        ASSERT_EQ(t.geld[0].preis, k.geld);
        ASSERT_EQ(t.geld[0].groesse, k.geldGroesse);
        ASSERT_EQ(t.brief[0].preis, k.brief);
        if (e.art == Ereignisart::Handel) {
            auto h = m.letzterHandel(kAktie, e.zeitMs + 0);
            ASSERT_TRUE(h);
            ASSERT_EQ(h->zeitMs, e.zeitMs);
            ASSERT_EQ(h->preis, e.preis);
            ASSERT_EQ(h->groesse, e.groesse);
        }
    }
}

TEST(Markt, RateSetsTheNumberOfEvents) {
    EXPECT_EQ(Markt({1, 3.0}).ereignisse(kAktie, kZehnUhr - 1, kZehnUhr + 99999).size(), 300u);
    EXPECT_EQ(Markt({1, 20.0}).ereignisse(kAktie, kZehnUhr - 1, kZehnUhr + 9999).size(), 200u);
    auto halb = Markt({1, 0.5}).ereignisse(kAktie, kZehnUhr, kZehnUhr + 1000000).size();
    EXPECT_GT(halb, 420u);
    EXPECT_LT(halb, 580u);
    // Even a thin market has a quote and a book at any moment.
    Markt duenn({1, 0.01});
    Kurs k = duenn.kurs(kAktie, kZehnUhr);
    EXPECT_LT(k.geld, k.brief);
}

// A quiet title beside busy ones: its own rate changes its events only; the
// others are those of the market without it, and a quiet hour still has a
// quote and a book.
TEST(Markt, ATitlesOwnRateLeavesTheOthersAsTheyWere) {
    MarktEinstellungen e{5, 10.0};
    const Markt ohne(e);
    e.eigeneRaten = {{"BMW", 0.002}, {"SIE", 10.0}};
    const Markt mit(e);
    const Instrument ruhig{"BMW", Art::Aktie};
    for (const Instrument& i : {kAktie, kDevisen, kFuture})
        EXPECT_TRUE(gleicheEreignisse(ohne.ereignisse(i, kZehnUhr, kZehnUhr + 20000),
                                      mit.ereignisse(i, kZehnUhr, kZehnUhr + 20000)))
            << i.symbol;
    const auto tag = mit.ereignisse(ruhig, kZehnUhr, kZehnUhr + 86400000).size();
    EXPECT_GT(tag, 120u);
    EXPECT_LT(tag, 230u);
    // Hours without a single event come (about one in a thousand).
    std::int64_t laengste = 0, vorher = kZehnUhr;
    for (const Ereignis& x : mit.ereignisse(ruhig, kZehnUhr, kZehnUhr + 30 * 86400000LL)) {
        laengste = std::max(laengste, x.zeitMs - vorher);
        vorher = x.zeitMs;
    }
    EXPECT_GT(laengste, 3600000);
    // A trade is the same whatever window asks for it: its price is made of
    // the quote in force at its own moment, an hour's stand-in included.
    e.eigeneRaten = {{"BMW", 0.0004}};
    const Markt selten(e);
    for (const Ereignis& x : selten.ereignisse(ruhig, kZehnUhr, kZehnUhr + 10 * 86400000LL)) {
        if (x.art != Ereignisart::Handel) continue;
        for (const std::int64_t vorher : {std::int64_t{1}, std::int64_t{1800000}, std::int64_t{5400000}}) {
            const auto fenster = selten.ereignisse(ruhig, x.zeitMs - vorher, x.zeitMs);
            ASSERT_FALSE(fenster.empty());
            ASSERT_TRUE(gleicheEreignisse({x}, {fenster.back()})) << x.zeitMs << " " << vorher;
        }
        const auto h = selten.letzterHandel(ruhig, x.zeitMs);
        ASSERT_TRUE(h);
        ASSERT_EQ(h->preis, x.preis);
    }
    const Kurs k = mit.kurs(ruhig, kZehnUhr + 7 * 3600000);
    EXPECT_LT(k.geld, k.brief);
    EXPECT_FALSE(mit.tiefe(ruhig, kZehnUhr + 7 * 3600000).geld.empty());
}

TEST(Markt, QuotesTradesAndBooksAreWellFormedForEveryKind) {
    struct Fall {
        Instrument i;
        double tief, hoch;
    };
    const Fall faelle[] = {
        {kAktie, 50, 500},      {kDevisen, 0.5, 2.5}, {kIndex, 5000, 50000},
        {kFuture, 5000, 50000}, {kOption, 1, 20},
    };
    Markt m({11, 4.0});
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.i.symbol);
        double tick = Markt::tickgroesse(f.i.art);
        int handel = 0, kurse = 0;
        // Two stretches a day apart, to see the level hold.
        for (std::int64_t start : {kZehnUhr, kZehnUhr + std::int64_t{86400000}}) {
            for (const Ereignis& e : m.ereignisse(f.i, start, start + 120000)) {
                ASSERT_LT(e.kurs.geld, e.kurs.brief);
                ASSERT_GT(e.kurs.geld, f.tief);
                ASSERT_LT(e.kurs.brief, f.hoch);
                ASSERT_TRUE(istVielfaches(e.kurs.geld, tick)) << e.kurs.geld;
                ASSERT_TRUE(istVielfaches(e.kurs.brief, tick)) << e.kurs.brief;
                ASSERT_GT(e.kurs.geldGroesse, 0);
                ASSERT_GT(e.kurs.briefGroesse, 0);
                if (e.art == Ereignisart::Handel) {
                    ++handel;
                    ASSERT_TRUE(e.preis == e.kurs.geld || e.preis == e.kurs.brief);
                    ASSERT_GT(e.groesse, 0);
                } else {
                    ++kurse;
                }
                Tiefe t = m.tiefe(f.i, e.zeitMs);
                for (const auto* seite : {&t.geld, &t.brief}) {
                    ASSERT_GE(seite->size(), 8u);
                    ASSERT_LE(seite->size(), 10u);
                    for (const Tiefenzeile& z : *seite) ASSERT_GT(z.groesse, 0);
                }
                for (std::size_t r = 1; r < t.geld.size(); ++r)
                    ASSERT_LT(t.geld[r].preis, t.geld[r - 1].preis);
                for (std::size_t r = 1; r < t.brief.size(); ++r)
                    ASSERT_GT(t.brief[r].preis, t.brief[r - 1].preis);
                ASSERT_EQ(m.tiefe(f.i, e.zeitMs, 5).geld.size(), 5u);
            }
        }
        EXPECT_GT(handel, 100);
        EXPECT_GT(kurse, 100);
    }
}

TEST(Markt, PricesMove) {
    Markt m({5, 4.0});
    std::map<double, int> geld;
    for (const Ereignis& e : m.ereignisse(kAktie, kZehnUhr, kZehnUhr + 600000)) ++geld[e.kurs.geld];
    EXPECT_GT(geld.size(), 20u);  // ten minutes visit more than twenty price levels
}

// What was streamed at a time and what the history says of that time agree:
// bars built from the streamed events equal the market's one-second bars.
TEST(Markt, HistoryOfAMinuteEqualsTheBarsOfItsStream) {
    Markt m({21, 6.0});
    const std::int64_t von = kZehnUhr / 1000, bis = von + 60;
    std::vector<Ereignis> strom;
    Kurs vorher = m.kurs(kAktie, von * 1000 - 1);
    for (std::int64_t t = von * 1000 - 1; t < bis * 1000 - 1; t += 50) {
        auto teil = m.ereignisse(kAktie, t, std::min(t + 50, bis * 1000 - 1));
        strom.insert(strom.end(), teil.begin(), teil.end());
    }

    std::map<std::int64_t, Balken> handel;
    for (const Ereignis& e : strom) {
        if (e.art != Ereignisart::Handel) continue;
        auto [it, neu] = handel.try_emplace(e.zeitMs / 1000);
        Balken& b = it->second;
        if (neu) b.eroeffnung = b.hoch = b.tief = e.preis;
        b.hoch = std::max(b.hoch, e.preis);
        b.tief = std::min(b.tief, e.preis);
        b.schluss = e.preis;
        b.volumen += e.groesse;
        b.anzahl += 1;
        b.wap += e.preis * e.groesse;
    }
    auto historie = m.sekundenbalken(kAktie, Balkenart::Handel, von, bis);
    ASSERT_EQ(historie.size(), handel.size());
    for (const Balken& h : historie) {
        const Balken& b = handel.at(h.zeit);
        EXPECT_EQ(h.eroeffnung, b.eroeffnung);
        EXPECT_EQ(h.hoch, b.hoch);
        EXPECT_EQ(h.tief, b.tief);
        EXPECT_EQ(h.schluss, b.schluss);
        EXPECT_EQ(h.volumen, b.volumen);
        EXPECT_EQ(h.anzahl, b.anzahl);
        EXPECT_NEAR(h.wap, b.wap / b.volumen, 1e-9);
    }

    for (Balkenart art : {Balkenart::Geld, Balkenart::Brief}) {
        auto wert = [art](const Kurs& k) { return art == Balkenart::Geld ? k.geld : k.brief; };
        auto bars = m.sekundenbalken(kAktie, art, von, bis);
        ASSERT_EQ(bars.size(), 60u);
        double v = wert(vorher);
        std::size_t n = 0;
        for (const Balken& h : bars) {
            double o = v, hoch = v, tief = v;
            for (; n < strom.size() && strom[n].zeitMs / 1000 == h.zeit; ++n) {
                if (strom[n].art != Ereignisart::Kurs) continue;
                v = wert(strom[n].kurs);
                hoch = std::max(hoch, v);
                tief = std::min(tief, v);
            }
            ASSERT_EQ(h.eroeffnung, o);
            ASSERT_EQ(h.hoch, hoch);
            ASSERT_EQ(h.tief, tief);
            ASSERT_EQ(h.schluss, v);
        }
    }
}

TEST(Markt, DailyVolumeIsTheSumOfTheDaysTrades) {
    Markt m({4, 2.0});
    // 01:20:00 local: midnight lies an hour and twenty minutes back, so whole
    // cached hours and single seconds both count.
    const std::int64_t mitternacht = unixAusOle(oleDatum(2026, 3, 10)) * 1000;
    const std::int64_t t = mitternacht + (80 * 60 + 7) * 1000 + 345;
    double summe = 0;
    for (const Ereignis& e : m.ereignisse(kAktie, mitternacht - 1, t))
        if (e.art == Ereignisart::Handel) summe += e.groesse;
    EXPECT_EQ(m.tagesvolumen(kAktie, t), summe);
    EXPECT_EQ(m.tagesvolumen(kAktie, t), summe);  // from the cache now

    double spaeter = summe;
    for (const Ereignis& e : m.ereignisse(kAktie, t, t + 5000))
        if (e.art == Ereignisart::Handel) spaeter += e.groesse;
    EXPECT_EQ(m.tagesvolumen(kAktie, t + 5000), spaeter);
    // The new day starts at zero.
    double ersteSekunde = 0;
    for (const Ereignis& e :
         m.ereignisse(kAktie, mitternacht + 86400000 - 1, mitternacht + 86400000 + 999))
        if (e.art == Ereignisart::Handel) ersteSekunde += e.groesse;
    EXPECT_EQ(m.tagesvolumen(kAktie, mitternacht + 86400000 + 999), ersteSekunde);
}

// A server whose clock is off the PC's starts its day's volume at its own
// midnight, also where that lies inside a second of the PC's; asked along
// the way (as a stream) or at once (as a history), and readied in pieces.
// Just before it the previous day of that clock runs on (a slow market: a
// whole day is summed).
TEST(Markt, DailyVolumeFromTheClocksOwnMidnight) {
    const std::int64_t mitternacht = unixAusOle(oleDatum(2026, 3, 10)) * 1000;
    for (const std::int64_t versatz : {std::int64_t{90'500}, std::int64_t{-7'000},
                                       std::int64_t{-3'600'250}, std::int64_t{0}}) {
        SCOPED_TRACE(versatz);
        const std::int64_t grenze = mitternacht - versatz;  // its midnight on the PC's clock
        auto summe = [](const Markt& m, std::int64_t von, std::int64_t bis) {
            double s = 0;
            for (const Ereignis& e : m.ereignisse(kAktie, von - 1, bis))
                if (e.art == Ereignisart::Handel) s += e.groesse;
            return s;
        };
        const Markt frisch({4, 50.0}), m({4, 50.0});
        for (std::int64_t t = grenze; t <= grenze + 3'000; t += 250)
            ASSERT_EQ(m.tagesvolumen(kAktie, t, versatz), summe(frisch, grenze, t)) << t - grenze;
        const Markt stueckweise({4, 50.0});
        std::int64_t arbeit = 0;
        while (!stueckweise.bereiteTagesvolumen(kAktie, grenze + 1'700, arbeit, versatz))
            arbeit = 100;
        EXPECT_EQ(stueckweise.tagesvolumen(kAktie, grenze + 1'700, versatz),
                  summe(frisch, grenze, grenze + 1'700));
        const Markt langsam({4, 0.05});
        EXPECT_EQ(langsam.tagesvolumen(kAktie, grenze - 1, versatz),
                  summe(langsam, grenze - 86'400'000, grenze - 1));
    }
}

// A stream asks for the day's volume at every trade, a history walk behind
// it at each of its own: both get what summing the day afresh gives, across
// an hour's end and midnight, and each call looks only at the seconds since
// the one before.
TEST(Markt, DailyVolumeRunsAlongStreamAndHistory) {
    const double tag = oleDatum(2026, 3, 10);
    const std::int64_t mitternacht = unixAusOle(tag) * 1000;
    auto um = [&](int h, int m, int s) { return mitternacht + ((h * 60 + m) * 60 + s) * 1000LL; };
    // Whole events a second: each second looks at one more thing than it has events.
    constexpr double Rate = 5;
    Markt m({11, Rate});
    // The day's trades up to the moment, summed afresh an hour at a time.
    auto frisch = [](std::int64_t t) {
        const Markt n({11, Rate});
        const std::int64_t anfang = unixAusOle(std::floor(oleAusUnix(t / 1000))) * 1000;
        double summe = 0;
        for (std::int64_t von = anfang - 1; von < t; von += 3600000)
            for (const Ereignis& e : n.ereignisse(kAktie, von, std::min(t, von + 3600000)))
                if (e.art == Ereignisart::Handel) summe += e.groesse;
        return summe;
    };

    struct Gang {
        std::int64_t von, bis;  // the walk's span
        double summe = 0;       // the trades of its day so far, added one by one
        std::int64_t tagesanfang = 0;
        std::int64_t vorige = 0;  // the second of the last call
    };
    // The stream across the hour's end and midnight; the history an hour back of it.
    std::vector<Gang> gaenge = {{um(22, 59, 50), um(23, 0, 10)},
                                {um(21, 59, 55), um(22, 0, 5)},
                                {um(23, 59, 50), um(24, 0, 10)}};
    for (auto& g : gaenge) {
        g.summe = frisch(g.von);
        g.tagesanfang = unixAusOle(std::floor(oleAusUnix(g.von / 1000))) * 1000;
        g.vorige = g.von / 1000;
        m.tagesvolumen(kAktie, g.von);  // where each walk begins
    }
    // The walks by turns, a trade of each.
    std::vector<std::vector<Ereignis>> handel(gaenge.size());
    for (std::size_t k = 0; k < gaenge.size(); ++k)
        for (const Ereignis& e : m.ereignisse(kAktie, gaenge[k].von, gaenge[k].bis))
            if (e.art == Ereignisart::Handel) handel[k].push_back(e);
    ASSERT_GT(handel[0].size(), 30u);
    int tageswechsel = 0;
    for (std::size_t n = 0; n < handel[0].size(); ++n)
        for (std::size_t k = 0; k < gaenge.size(); ++k) {
            if (n >= handel[k].size()) continue;
            Gang& g = gaenge[k];
            const Ereignis& e = handel[k][n];
            const std::int64_t anfang = unixAusOle(std::floor(oleAusUnix(e.zeitMs / 1000))) * 1000;
            if (anfang != g.tagesanfang) {
                g.summe = 0;
                g.tagesanfang = anfang;
                ++tageswechsel;
            }
            g.summe += e.groesse;
            const auto arbeit = m.volumenarbeit();
            ASSERT_EQ(m.tagesvolumen(kAktie, e.zeitMs), g.summe) << k << " " << e.zeitMs;
            const std::int64_t sek = e.zeitMs / 1000;
            EXPECT_LE(m.volumenarbeit() - arbeit, static_cast<std::uint64_t>(sek - g.vorige + 1) *
                                                      static_cast<std::uint64_t>(Rate + 1))
                << k << " " << e.zeitMs;
            g.vorige = sek;
        }
    EXPECT_EQ(tageswechsel, 1);
    // The hours summed along the way are kept as a fresh sum keeps them.
    for (std::int64_t t : {um(23, 30, 0), um(22, 0, 3) + 1, um(24, 0, 9)})
        EXPECT_EQ(m.tagesvolumen(kAktie, t), frisch(t)) << t;
}

// The first sum of a long day in pieces of bounded work, then a call costs
// a second.
TEST(Markt, DailyVolumeReadiedInPieces) {
    Markt m({3, 50.0});
    const std::int64_t t = unixAusOle(oleDatum(2026, 3, 10) + oleZeit(15, 30, 12)) * 1000 + 345;
    int runden = 0;
    for (bool bereit = false; !bereit; ++runden) {
        ASSERT_LT(runden, 1000);
        std::int64_t arbeit = 100000;
        const auto vorher = m.volumenarbeit();
        bereit = m.bereiteTagesvolumen(kAktie, t, arbeit);
        // A second begun is finished: at most one second's events over.
        EXPECT_LE(m.volumenarbeit() - vorher, 100000u + 52u);
        EXPECT_EQ(static_cast<std::int64_t>(m.volumenarbeit() - vorher), 100000 - arbeit);
    }
    EXPECT_GT(runden, 20);
    const auto vorher = m.volumenarbeit();
    EXPECT_EQ(m.tagesvolumen(kAktie, t), Markt({3, 50.0}).tagesvolumen(kAktie, t));
    EXPECT_LE(m.volumenarbeit() - vorher, 52u);
}

TEST(Markt, NewsAndContractDataAreFixedFunctions) {
    Markt m({9, 2.0, 1.0}), n({9, 2.0, 1.0});
    auto tag = m.nachrichten(kAktie, kZehnUhr, kZehnUhr + 86400000);
    EXPECT_GT(tag.size(), 8u);
    EXPECT_LT(tag.size(), 48u);
    auto wieder = n.nachrichten(kAktie, kZehnUhr, kZehnUhr + 86400000);
    ASSERT_EQ(tag.size(), wieder.size());
    for (std::size_t i = 0; i < tag.size(); ++i) {
        EXPECT_EQ(tag[i].zeitMs, wieder[i].zeitMs);
        EXPECT_EQ(tag[i].text, wieder[i].text);
        EXPECT_EQ(tag[i].ueberschrift.rfind("SIE: ", 0), 0u);
        EXPECT_GT(tag[i].zeitMs, kZehnUhr);
        if (i) {
            EXPECT_GT(tag[i].zeitMs, tag[i - 1].zeitMs);
        }
    }
    // A window splits the day's news without loss.
    EXPECT_EQ(m.nachrichten(kAktie, kZehnUhr, kZehnUhr + 43200000).size() +
                  m.nachrichten(kAktie, kZehnUhr + 43200000, kZehnUhr + 86400000).size(),
              tag.size());

    Stammdaten d = m.stammdaten({"sie", Art::Aktie});
    EXPECT_EQ(d.name, "Siemens AG");
    EXPECT_EQ(m.stammdaten({"xyz", Art::Aktie}).name, "XYZ AG");
    EXPECT_EQ(d.tickgroesse, 0.01);
    EXPECT_EQ(d.kennung, n.stammdaten({"sie", Art::Aktie}).kennung);
    EXPECT_NE(d.kennung, m.stammdaten({"sie", Art::Option}).kennung);
}

// The news rate is a setting of its own: the prices stay the same, the news
// come as often as asked, the same for a seed however the window is cut.
TEST(Markt, NewsComeAsOftenAsTheRateSays) {
    struct Fall {
        double proStunde;
        std::size_t tief, hoch;  // items a day
    };
    const Fall faelle[] = {{0, 0, 0}, {1, 8, 48}, {30, 600, 850}, {600, 14000, 14800}};
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.proStunde);
        Markt m({9, 2.0, f.proStunde});
        const auto tag = m.nachrichten(kAktie, kZehnUhr, kZehnUhr + 86400000);
        EXPECT_GE(tag.size(), f.tief);
        EXPECT_LE(tag.size(), f.hoch);
        for (std::size_t i = 1; i < tag.size(); ++i) ASSERT_GT(tag[i].zeitMs, tag[i - 1].zeitMs);
        std::size_t stueckweise = 0;
        for (std::int64_t t = kZehnUhr; t < kZehnUhr + 86400000; t += 3600000 + 17)
            stueckweise +=
                m.nachrichten(kAktie, t,
                              std::min<std::int64_t>(t + 3600000 + 17, kZehnUhr + 86400000))
                    .size();
        EXPECT_EQ(stueckweise, tag.size());
        EXPECT_TRUE(
            gleicheEreignisse(m.ereignisse(kAktie, kZehnUhr, kZehnUhr + 60000),
                              Markt({9, 2.0}).ereignisse(kAktie, kZehnUhr, kZehnUhr + 60000)));
    }
    // At the default a dozen titles bring news into nearly every minute.
    Markt m{{9, 2.0}};
    int minutenMitNachricht = 0;
    for (int minute = 0; minute < 60; ++minute) {
        std::size_t n = 0;
        for (int titel = 0; titel < 12; ++titel)
            n += m.nachrichten({"T" + std::to_string(titel), Art::Aktie}, kZehnUhr + minute * 60000,
                               kZehnUhr + (minute + 1) * 60000)
                     .size();
        if (n > 0) ++minutenMitNachricht;
    }
    EXPECT_GE(minutenMitNachricht, 50);
}

// Currency pairs, futures and indices of the sample titles start near their
// real level, on a tick that suits it; the seed moves them a few percent.
TEST(Markt, SampleTitlesStartNearTheirLevel) {
    struct Fall {
        Instrument i;
        double tief, hoch, tick;
    };
    const Fall faelle[] = {
        {{"USD|CASH|JPY|||", Art::Devisen}, 125, 180, 0.005},
        {{"USD.HKD|CASH|HKD|||", Art::Devisen}, 7.75, 7.85, 0.00005},
        {{"EUR|CASH|AUD|||", Art::Devisen}, 1.4, 1.9, 0.00005},
        {{"EUR|CASH|HUF|||", Art::Devisen}, 330, 470, 0.005},
        {{"EUR|CASH|CZK|||", Art::Devisen}, 21, 29, 0.0005},
        {{"EURGBP", Art::Devisen}, 0.75, 0.95, 0.00005},
        {{"EURUSD", Art::Devisen}, 0.95, 1.25, 0.00005},
        {{"GBL|FUT|EUR|202703||", Art::Future}, 115, 150, 0.01},
        {{"ES|FUT|USD|202703||", Art::Future}, 4300, 5800, 0.25},
        {{"FDAX", Art::Future}, 15500, 21000, 0.5},
        {{"ESTX50", Art::Index}, 4200, 5600, 0.01},
        {{"MDAX", Art::Index}, 22000, 30000, 0.01},
    };
    for (std::uint64_t seed : {1u, 2u, 77u}) {
        Markt m({seed, 2.0});
        for (const Fall& f : faelle) {
            SCOPED_TRACE(f.i.symbol + " seed " + std::to_string(seed));
            EXPECT_EQ(m.stammdaten(f.i).tickgroesse, f.tick);
            for (std::int64_t t : {kZehnUhr, kZehnUhr + std::int64_t{86400000} * 3}) {
                const Kurs k = m.kurs(f.i, t);
                EXPECT_GT(k.geld, f.tief);
                EXPECT_LT(k.brief, f.hoch);
                EXPECT_TRUE(istVielfaches(k.geld, f.tick)) << k.geld;
                EXPECT_EQ(k.geld, Markt({seed, 2.0}).kurs(f.i, t).geld);
            }
        }
    }
}

// What a trader expects of the sample instruments, over weeks and seeds:
// crosses equal the product of their legs, pegs stay in their band, futures
// follow their index with a carry below one percent, shares stand at their
// company's price, the TICK index swings around zero without quotes.
TEST(Markt, SampleInstrumentsBehaveAsTheirMarkets) {
    auto mitte = [](const Markt& m, const Instrument& i, std::int64_t t) {
        const Kurs k = m.kurs(i, t);
        return (k.geld + k.brief) / 2;
    };
    for (std::uint64_t seed : {1u, 5u, 77u}) {
        Markt m({seed, 2.0});
        SCOPED_TRACE("seed " + std::to_string(seed));
        double tickMin = 0, tickMax = 0;
        for (int tag = 0; tag < 40; ++tag) {
            const std::int64_t t = kZehnUhr + std::int64_t{86400000} * tag + 3600000LL * (tag % 7);
            const double eurusd = mitte(m, {"EUR|CASH|USD|||", Art::Devisen}, t);
            const double usdjpy = mitte(m, {"USD|CASH|JPY|||", Art::Devisen}, t);
            const double eurjpy = mitte(m, {"EUR|CASH|JPY|||", Art::Devisen}, t);
            // Within the ticks the three quotes round to.
            EXPECT_NEAR(eurjpy, eurusd * usdjpy, eurjpy * 2e-4) << tag;
            const double usdhkd = mitte(m, {"USD|CASH|HKD|||", Art::Devisen}, t);
            EXPECT_GT(usdhkd, 7.75);
            EXPECT_LT(usdhkd, 7.85);
            const double eurdkk = mitte(m, {"EURDKK", Art::Devisen}, t);
            EXPECT_NEAR(eurdkk, 7.46, 0.05);
            // The future on the index, by either name, a little above it.
            const double dax = mitte(m, {"DAX", Art::Index}, t);
            for (const Instrument& f : {Instrument{"FDAX", Art::Future}, Instrument{"DAX|FUT|EUR|202606||", Art::Future}}) {
                const double basis = mitte(m, f, t) / dax - 1;
                EXPECT_GT(basis, -0.0005) << f.symbol << " " << tag;
                EXPECT_LT(basis, 0.009) << f.symbol << " " << tag;
            }
            const double es = mitte(m, {"ES|FUT|USD|202606||", Art::Future}, t);
            EXPECT_NEAR(es / mitte(m, {"SPX", Art::Index}, t), 1.0, 0.009);
            // Shares at their own level: Microsoft far above Intel.
            EXPECT_GT(mitte(m, {"MSFT|STK|USD|||", Art::Aktie}, t), 300);
            EXPECT_LT(mitte(m, {"INTC|STK|USD|||", Art::Aktie}, t), 45);
            EXPECT_NEAR(mitte(m, {"BIS-3-846959-0-0", Art::Aktie, "MMO"}, t), 12.5, 4);
            const auto tick = m.letzterHandel({"Tick-Nyse|IND|||", Art::Index}, t);
            ASSERT_TRUE(tick);
            EXPECT_EQ(tick->groesse, 0);
            EXPECT_EQ(tick->preis, std::round(tick->preis));
            tickMin = std::min(tickMin, tick->preis);
            tickMax = std::max(tickMax, tick->preis);
        }
        EXPECT_LT(tickMin, 0);
        EXPECT_GT(tickMax, 0);
        EXPECT_GE(tickMin, -2000);
        EXPECT_LE(tickMax, 2000);
    }
    Markt m({1, 4.0});
    const Instrument tick{"Tick-Nyse|IND|||", Art::Index};
    EXPECT_TRUE(m.nurWert(tick));
    EXPECT_FALSE(m.nurWert({"DAX", Art::Index}));
    for (const Ereignis& e : m.ereignisse(tick, kZehnUhr, kZehnUhr + 60000)) {
        ASSERT_EQ(e.art, Ereignisart::Handel);
        ASSERT_EQ(e.kurs.geld, 0);
        ASSERT_EQ(e.kurs.brief, 0);
    }
    EXPECT_EQ(m.kurs(tick, kZehnUhr).geld, 0);
    EXPECT_TRUE(m.tiefe(tick, kZehnUhr).geld.empty());
    EXPECT_EQ(m.tagesvolumen(tick, kZehnUhr), 0);
    // The contract data name the company.
    EXPECT_EQ(m.stammdaten({"AAPL", Art::Aktie}).name, "Apple Inc.");
    EXPECT_EQ(m.stammdaten({"DAX", Art::Future}).name, "DAX-Future");
    EXPECT_EQ(m.stammdaten({"FDAX", Art::Future}).tickgroesse, 0.5);
    // An option on a known share is no share.
    EXPECT_LT(mitte(m, {"AAPL|OPT|USD|20260619|200|C", Art::Option}, kZehnUhr), 20);
}

// Headlines fit the kind: no quarterly figures for a currency pair.
TEST(Markt, HeadlinesOfTheInstrumentsKind) {
    Markt m({9, 2.0, 60.0});
    for (const Nachricht& n : m.nachrichten({"EURGBP", Art::Devisen}, kZehnUhr, kZehnUhr + 86400000)) {
        EXPECT_EQ(n.ueberschrift.find("Quartalszahlen"), std::string::npos) << n.ueberschrift;
        EXPECT_EQ(n.ueberschrift.find("Unternehmen"), std::string::npos) << n.ueberschrift;
    }
    bool zahlen = false;
    for (const Nachricht& n : m.nachrichten({"SAP", Art::Aktie}, kZehnUhr, kZehnUhr + 86400000))
        zahlen |= n.ueberschrift.find("Quartalszahlen") != std::string::npos;
    EXPECT_TRUE(zahlen);
}

// Quarterly expiries: the third Friday of the quarter's last month, the
// expiry day itself still the front.
TEST(Markt, QuarterlyExpiryFromTheDay) {
    struct Fall {
        int j, m, t, quartal;
        int vj, vm, vt;
    };
    const Fall faelle[] = {
        {2026, 3, 20, 0, 2026, 3, 20},  {2026, 3, 21, 0, 2026, 6, 19},  {2026, 1, 2, 0, 2026, 3, 20},
        {2026, 12, 18, 0, 2026, 12, 18}, {2026, 12, 19, 0, 2027, 3, 19}, {2026, 11, 30, 1, 2027, 3, 19},
        {2024, 2, 29, 0, 2024, 3, 15},
    };
    for (const Fall& f : faelle) {
        const Verfall v = Quartalsverfall(f.j, f.m, f.t, f.quartal);
        EXPECT_EQ(v.jahr * 10000 + v.monat * 100 + v.tag, f.vj * 10000 + f.vm * 100 + f.vt)
            << f.j << "-" << f.m << "-" << f.t;
    }
    const Verfall ole = Quartalsverfall(oleDatum(2026, 3, 21) + 0.5);
    EXPECT_EQ(ole.monat, 6);
    EXPECT_NEAR(JahreBisVerfall(kZehnUhr), 10.5 / 365, 0.01);  // 10 March, 10:00 to 20 March, midnight
}

TEST(Markt, SettingsFromTheEnvironment) {
    ::setenv("VQX_SIM_SEED", "12345", 1);
    ::setenv("VQX_SIM_RATE", "0.25", 1);
    ::setenv("VQX_SIM_NEWS_RATE", "120", 1);
    auto e = MarktEinstellungen::ausUmgebung();
    EXPECT_EQ(e.seed, 12345u);
    EXPECT_EQ(e.rate, 0.25);
    EXPECT_EQ(e.nachrichtenProStunde, 120);
    ::setenv("VQX_SIM_SEED", "zwölf", 1);
    ::setenv("VQX_SIM_RATE", "-3", 1);
    ::setenv("VQX_SIM_NEWS_RATE", "oft", 1);
    e = MarktEinstellungen::ausUmgebung();
    EXPECT_EQ(e.seed, MarktEinstellungen{}.seed);
    EXPECT_EQ(e.rate, MarktEinstellungen{}.rate);
    EXPECT_EQ(e.nachrichtenProStunde, MarktEinstellungen{}.nachrichtenProStunde);
    ::unsetenv("VQX_SIM_SEED");
    ::unsetenv("VQX_SIM_RATE");
    ::unsetenv("VQX_SIM_NEWS_RATE");
}
