// A minute of the simulated market through feedlink's encoder and decoder
// and the evaluation into tick files, compared byte for byte with files built
// from the market's events.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "core/bavolumen.h"
#include "feedlink/sim/universum.h"
#include "simfeed/markt.h"
#include "vodidaz/hauptfensterlogik.h"
#include "vodidaz/tests/vodidaztest.h"

namespace vqx::vodidaz::test {
namespace {

struct Ereignisfall {
    // Event time in milliseconds, the sort key that merges the titles' separate event lists into
    // one run of the market.
    std::int64_t ms;
    // Index shared by `papiere`, `titelliste` and `erwartet`, so the three must keep the same
    // order and length.
    std::size_t titel;
    simfeed::Ereignis e;
};

// Each event takes two paths: encoded and decoded again into `WerteKursAus`, and straight into an
// `Erwartet`. At the end both must have led to the same files.
TEST_F(VodidazTest, SixtySecondsOfTheMarketBecomeTickFiles) {
    // One instrument of every market of the simulated server, every second
    // one with bid and ask.
    std::vector<const feedlink::sim::Wertpapier*> papiere;
    // `insert().second` is true just for a market number not seen before, so the first instrument
    // listed for each market is taken.
    std::set<int> maerkte;
    for (const auto& w : feedlink::sim::universum())
        if (maerkte.insert(w.markt).second) papiere.push_back(&w);
    ASSERT_GE(papiere.size(), 4u);
    std::vector<std::shared_ptr<clTitelobjekt>> titelliste;
    for (std::size_t i = 0; i < papiere.size(); ++i) {
        auto t = titel(papiere[i]->symbol, papiere[i]->typ, papiere[i]->markt);
        t->BidAsk = i % 2 == 0;
        titelliste.push_back(t);
    }

    const simfeed::Markt markt(simfeed::MarktEinstellungen{});
    const std::int64_t anfang = 1'772'442'000'000;  // 2 March 2026, 09:00 UTC
    std::vector<Ereignisfall> alle;
    for (std::size_t i = 0; i < papiere.size(); ++i)
        for (const auto& e : markt.ereignisse({papiere[i]->symbol, papiere[i]->art}, anfang,
                                              anfang + 60'000))
            alle.push_back({e.zeitMs, i, e});
    // The events were gathered title by title, but the evaluation depends on what came before. The
    // stable sort also keeps a title's own order within one millisecond, where a trade must still
    // see the same bid and ask.
    std::stable_sort(alle.begin(), alle.end(),
                     [](const Ereignisfall& a, const Ereignisfall& b) { return a.ms < b.ms; });
    ASSERT_GT(alle.size(), 100u);

    // What the files must hold, worked out from the events alone.
    struct Erwartet {
        // Records by price kind. A kind without a tick gets no entry, which later means that its
        // file must not exist.
        std::map<std::int32_t, std::vector<Tickdatensatz>> dateien;
        float last = Leerwert, bid = Leerwert, ask = Leerwert;
        float vorLast = Leerwert, vorBid = Leerwert, vorAsk = Leerwert;
        std::int16_t vorzeichen = 0;
    };
    std::vector<Erwartet> erwartet(papiere.size());
    // The expected price takes the same way through the fraction as the sent one, so both carry
    // the same rounding. The fraction goes into the block, the float into the expected record.
    auto preis = [](double p) {
        const TApiFraction f = feedlink::BruchAus(p, 4);
        return std::pair{f, static_cast<float>(TApiFracToDouble(&f))};
    };
    // The first price counts as its own predecessor: 10 gives 10 and 10, a following 11 gives
    // previous 10 and current 11.
    auto neu = [](float& vorher, float& jetzt, float p) {
        vorher = jetzt == Leerwert ? p : jetzt;
        jetzt = p;
    };

    Vodidaz_HauptfensterAnsicht ansicht;
    Vodidaz_HauptfensterLogik logik(ansicht);
    for (const Ereignisfall& f : alle) {
        // The clock must stand at the event before it is evaluated, since the tick is stamped from
        // it. The expected stamp has whole seconds: the division drops the milliseconds.
        uhr.setze(std::chrono::system_clock::time_point(std::chrono::milliseconds(f.ms)));
        const double zeit = oleAusUnix(f.ms / 1000);
        const auto& w = *papiere[f.titel];
        Erwartet& x = erwartet[f.titel];
        const bool bidAsk = titelliste[f.titel]->BidAsk;
        const bool handel = f.e.art == simfeed::Ereignisart::Handel;
        feedlink::Marktblock m(1, handel ? 1 : 2, w.typ, w.markt);
        m.symbol(w.symbol);
        if (handel) {
            const auto [bruch, p] = preis(f.e.preis);
            const auto v = static_cast<float>(std::lround(f.e.groesse));
            m.bruch(2, bruch).ganz(3, static_cast<std::int32_t>(v));
            // Has to come before the classification, which expects this trade as the last price
            // and the one before it as the previous.
            neu(x.vorLast, x.last, p);
            if (bidAsk) {
                const auto r = KlassifiziereBAVolumen(
                    {p, v, x.bid, x.ask, x.vorLast, x.vorBid, x.vorAsk, x.vorzeichen},
                    {.ohneKursKeinVolumen = true});
                // The sign is carried into the title's next classification, so one wrong result
                // could also change later volumes.
                x.vorzeichen = r.vorzeichen;
                x.dateien[kursart::BAVolumen].push_back({zeit, p, r.volumen});
            }
            x.dateien[kursart::Bezahlt].push_back({zeit, p, v});
        } else {
            const auto [gb, g] = preis(f.e.kurs.geld);
            const auto [bb, b] = preis(f.e.kurs.brief);
            const auto gv = static_cast<float>(std::lround(f.e.kurs.geldGroesse));
            const auto bv = static_cast<float>(std::lround(f.e.kurs.briefGroesse));
            m.bruch(4, gb).ganz(5, static_cast<std::int32_t>(gv));
            m.bruch(6, bb).ganz(7, static_cast<std::int32_t>(bv));
            neu(x.vorBid, x.bid, g);
            neu(x.vorAsk, x.ask, b);
            // Bid and ask are tracked for every title, but just those with `BidAsk` get files for
            // them.
            if (bidAsk) {
                x.dateien[kursart::Geld].push_back({zeit, g, gv});
                x.dateien[kursart::Brief].push_back({zeit, b, bv});
            }
        }
        logik.WerteKursAus(dekodiere(m.bytes()), handel);
    }

    int dateien = 0;
    for (std::size_t i = 0; i < papiere.size(); ++i) {
        clTitelobjekt& t = *titelliste[i];
        for (std::int32_t k : {kursart::Bezahlt, kursart::Brief, kursart::Geld, kursart::BAVolumen}) {
            SCOPED_TRACE(t.ID + " " + std::to_string(k));
            const auto it = erwartet[i].dateien.find(k);
            if (it == erwartet[i].dateien.end()) {
                EXPECT_FALSE(dateiExistiert(tickpfad(t, k)));
                continue;
            }
            Tickdateikopf kopf;
            // The header comes from the program's own function, so this comparison tests the
            // records. The header's layout is checked against a hand-made image in
            // tickdateien_test.cpp.
            M::BaueTickdateikopf(kopf, t, k);
            const auto kb = kopf.alsBytes();
            std::string bytes(kb.begin(), kb.end());
            for (const auto& s : it->second) {
                const auto sb = s.alsBytes();
                bytes.append(sb.begin(), sb.end());
            }
            EXPECT_EQ(leseDatei(tickpfad(t, k)).value_or(""), bytes);
            ++dateien;
        }
    }
    EXPECT_GE(dateien, static_cast<int>(papiere.size()));
    // Bid-ask volume records are not counted: a trade of a title with `BidAsk` writes two records
    // and counts once, a quote counts twice.
    EXPECT_EQ(logik.Tickzaehler, [&] {
        double n = 0;
        for (const auto& x : erwartet)
            for (const auto& [k, s] : x.dateien)
                if (k != kursart::BAVolumen) n += static_cast<double>(s.size());
        return n;
    }());
}

}  // namespace
}  // namespace vqx::vodidaz::test
