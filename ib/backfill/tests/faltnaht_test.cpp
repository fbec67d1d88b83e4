// A subscribed title's back-fill across the hour the clocks go back in: a run
// recorded the stream into the hour's first pass (its own back-fill at its
// subscription perhaps), stopped there, and the next began in the second
// pass; its back-fill reaches from before the hour through both passes to the
// new stream. It runs as the back-fill does (PlaneNaht, the writer, the merge,
// the Uhrbuch) over a generated market, the two clocks apart by a little.
// The file must hold every trade once, in the order it happened.
//
// VQX_IBFALTNAHT_SAAT (first seed), VQX_IBFALTNAHT_FAELLE (how many),
// VQX_IBFALTNAHT_ZEIGEN=1 (print a case), VQX_IBFALTNAHT_VERSATZ_MS (how far
// the two clocks are apart at most, in ms; unless set, half the seeds draw
// within a second, the others up to 20.999 s).
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/tickfile/merge.h"
#include "core/tickfile/nahtstelle.h"
#include "core/tickfile/tests/nahtbuch.h"
#include "core/tickfile/tickschreiber.h"
#include "ib/backfill/nahtplan.h"
#include "ib/backfill/tests/nahtlauf.h"
#include "ib/kern/uhrbuch.h"
#include "platform/dateien.h"
#include "platform/deutsch.h"
#include "platform/ereignisse.h"
#include "platform/oledate.h"
#include "platform/testhilfe.h"
#include "platform/uhr.h"
#include "platform/zeitpunkt.h"

namespace vqx::test::faltnaht {
namespace {

// 25.10.2026 02:00 summer time (00:00 UTC): the repeated hour's first pass;
// its second begins an hour later.
constexpr std::int64_t Falte = 1792886400000LL;
constexpr std::int64_t Stunde = 3600000;

// Seeds whose history, the stream's trades not found in its bars, was cut at
// the first pass's reading of the stream's second; and whose first run's
// stream records, a second off history's bars by the PC's clock, were read
// in the second pass; whose gap began in the first pass a second or two
// before history's first bar, after the first run's back-fill; and whose
// first run's last records share their stamps with the second stream's first;
// and whose one window runs from before the hour into its second pass, its
// stamps in order, over the first run's back-fill.
constexpr std::uint64_t Rueckfaelle[] = {0x7a17e51, 0x7a18095, 0x7a180d0, 0x7a18222, 0x7a182a0,
                                         0x7a1a0f7, 0x7a1a59d, 0x7a1837b, 0x7a19293, 0x7a19cdf,
                                         0x7a1d069, 0x7a1d652, 0x7a19883, 0x7a1cabd, 0x7a19444,
                                         0x7a1c6a8};
// Seeds whose clocks, 10-20 s apart, left the first run's stream records
// (stamped by the PC's clock) meeting history's bars of the second pass a
// second off, so they were read in it: lost, or out of order.
constexpr std::uint64_t RueckfaelleWeit[] = {0x7a17d7d, 0x7a17ea1, 0x7a18221, 0x7a1a272,
                                             0x7a1a336, 0x7a1a11a, 0x7a1a1a0, 0x7a1a22d};

// Seeds (with their clocks' bound as drawn) whose first run's last stream
// records, stamped by the PC's clock a second after the new stream's first,
// stood just before it: read in the second pass, they stayed past the
// span's end beside history.
constexpr std::pair<std::uint64_t, std::int64_t> RueckfaelleStromfolge[] = {{0xe41bc513b9b6, 20'999},
                                                                            {0x843c7405aa0f, 999}};

struct Handel {
    std::int64_t ms;  // instant by the TWS's clock, from the hour's first pass on
    float kurs, volumen;
};

std::string fall(std::uint64_t saat, std::int64_t weit, const std::string& pfad, bool zeigen,
                 bool& unentschieden) {
    std::mt19937_64 rng(saat);
    const auto zufall = [&](std::int64_t von, std::int64_t bis) {
        return std::uniform_int_distribution<std::int64_t>(von, bis)(rng);
    };
    const auto sek = [](std::int64_t ms) { return ms >= 0 ? ms / 1000 : -((999 - ms) / 1000); };
    // A whole second as the file stamps it (local time).
    const auto ole = [&](std::int64_t ms) { return oleAusUnixMs(Falte + sek(ms) * 1000); };

    // The TWS's clock against the PC's (TWS minus PC), and its reading at
    // the connection in whole seconds, at most `weit` ms apart: the merge
    // tells the passes of stored live records apart by history's seconds.
    const std::int64_t versatzMs = zufall(-weit, weit);
    const std::int64_t verbindungPc = 30'000 - versatzMs + zufall(0, 999);
    const std::int64_t vonMs = sek(verbindungPc + versatzMs) * 1000 - verbindungPc;
    const double v = static_cast<double>(vonMs) / 1000.0;
    const Uhrbereich uhr{static_cast<std::int32_t>(std::floor(v)) - 1,
                         static_cast<std::int32_t>(std::ceil(v)) + 1,
                         static_cast<std::int32_t>(std::llround(v))};
    const auto pc = [&](std::int64_t twsMs) { return twsMs - versatzMs; };

    // The first run: subscribed before the hour or in its first pass, its
    // back-fill next to the stream (or none), stopped in the first pass. The
    // second: subscribed in the second pass, its gap from before the hour.
    const std::int64_t abo1 = zufall(-15 * 60'000, 20 * 60'000);
    const bool mitLauf1 = zufall(0, 2) != 0;
    const std::int64_t ende1 = std::max(abo1 + zufall(20'000, 600'000), zufall(5'000, 50 * 60'000));
    const std::int64_t abo2 = Stunde + zufall(30'000, 40 * 60'000);
    // The gap from before the hour, or (a third of the seeds, drawn apart so
    // the others stay as they were) from where the first run stopped, less
    // the usual overlap: inside the first pass.
    const bool imErsten = std::mt19937_64(~saat)() % 3 == 0 && ende1 - 180'000 > 0;
    const std::int64_t luecke =
        (imErsten ? ende1 - 180'000
                  : std::min<std::int64_t>(ende1 - 180'000, -zufall(1'000, 600'000))) /
        1000 * 1000;
    const std::int64_t historie1 = (abo1 - zufall(20'000, 60'000)) / 1000 * 1000;
    const std::int64_t marktAnfang = std::min(historie1, luecke) - 30'000;
    const std::int64_t marktEnde = abo2 + 60'000;
    const float kurse[] = {100, 100.5f, 101, 99.5f};
    const float volumina[] = {1, 2, 5, 10};
    std::vector<Handel> markt;
    for (std::int64_t t = marktAnfang + zufall(0, 999); t < marktEnde;) {
        markt.push_back({t, kurse[zufall(0, 3)], volumina[zufall(0, 3)]});
        const auto art = zufall(0, 99);
        t += art < 30   ? zufall(0, 60)
             : art < 60 ? zufall(60, 700)
             : art < 92 ? zufall(700, 3000)
                        : zufall(3000, 15000);
    }

    // The streams: the TWS sends its last trade again at a subscription,
    // then every later one a few ms after it, sometimes a second late.
    struct Live {
        int handel;
        std::int64_t ankunftPc;
    };
    std::vector<Live> strom;
    const auto abonniere = [&](std::int64_t abo, std::int64_t ende) {
        int erster = 0;
        while (erster < static_cast<int>(markt.size()) && markt[erster].ms <= abo) ++erster;
        std::int64_t ankunft = pc(abo) + zufall(1, 50);
        if (erster > 0) strom.push_back({erster - 1, ankunft});
        for (int i = erster; i < static_cast<int>(markt.size()) && markt[i].ms < ende; ++i) {
            ankunft = std::max(
                ankunft, pc(markt[i].ms) + (zufall(0, 7) == 0 ? zufall(200, 1000) : zufall(1, 60)));
            if (ende != marktEnde && ankunft >= pc(ende)) break;
            strom.push_back({i, ankunft});
        }
    };
    abonniere(abo1, ende1);
    const std::size_t ersterZwei = strom.size();
    abonniere(abo2, marktEnde);
    const auto liveSatz = [&](const Live& l) {
        return Tickdatensatz{ole(l.ankunftPc), markt[l.handel].kurs, markt[l.handel].volumen};
    };
    // The TWS's bars from `von` up to the second of `anfrageTws`, in the
    // order they happened.
    const auto balkenBis = [&](std::int64_t von, std::int64_t anfrageTws) {
        std::vector<Tickdatensatz> b;
        std::int64_t letzte = INT64_MIN;
        for (const auto& h : markt) {
            if (h.ms < von) continue;
            if (sek(h.ms) >= sek(anfrageTws)) break;
            if (!b.empty() && letzte == sek(h.ms)) {
                b.back().Kurs = h.kurs;
                b.back().Volumen += h.volumen;
            } else {
                b.push_back({ole(h.ms), h.kurs, h.volumen});
                letzte = sek(h.ms);
            }
        }
        return b;
    };

    StellbareUhr pcUhr{ole(pc(marktAnfang))};
    UhrEinsetzen uhrEingesetzt{pcUhr};
    StillePumpe pumpe;
    EreignisschleifeEinsetzen pumpeEingesetzt{pumpe};
    Faenger status;
    const KopfBauer kopf = Testkopf;
    std::filesystem::remove(pfad);
    std::filesystem::remove(Uhrbuchpfad(pfad));
    Nahtstelle naht(AufloesungSekunde);
    Uhrbuch buch;
    bool geprueft = false, schreiberGeprueft = false;
    std::size_t geliefert = 0;
    const auto liefereBis = [&](std::int64_t pcMs) {
        for (; geliefert < strom.size() && strom[geliefert].ankunftPc < pcMs; ++geliefert) {
            if (geliefert == ersterZwei) naht.neuesAbo();
            const Tickdatensatz s = liveSatz(strom[geliefert]);
            pcUhr.setze(systemzeitAusOle(oleAusUnixMs(Falte + strom[geliefert].ankunftPc)));
            SchreibeTick(
                {pfad, kopf, &schreiberGeprueft, [s] { return s; }, {}, true, nullptr, &naht},
                status);
        }
    };
    std::vector<std::string> protokoll;
    // What history wrote: its second as an instant, price and volume (equal
    // stamps of the two passes are two records).
    std::multiset<std::tuple<std::int64_t, float, float>> geschrieben;
    const auto nachtrag = [&](std::int64_t von, std::size_t ab, std::size_t bis) {
        std::int64_t anfragePc = strom[ab].ankunftPc / 1000 * 1000 + 2000 + zufall(0, 999);
        if (ab + 1 < bis)
            anfragePc = std::max(
                anfragePc, std::min(strom[ab + 1].ankunftPc / 1000 * 1000 + 2000 + zufall(0, 99),
                                    strom[ab].ankunftPc + 10'000));
        Nahtplan plan;
        std::int64_t mergePc = 0;
        for (int versuch = 0; versuch < 2; ++versuch) {
            liefereBis(anfragePc);
            const auto balken = balkenBis(von, anfragePc + versatzMs);
            mergePc = anfragePc + zufall(1000, 3000);
            liefereBis(mergePc);
            if (balken.empty()) return;
            std::vector<Tickdatensatz> live;
            for (std::size_t i = ab; i < std::min(bis, geliefert) && live.size() < 512; ++i)
                live.push_back(liveSatz(strom[i]));
            std::vector<Tickdatensatz> vorBalken = balkenBis(von - 20'000, von);
            if (vorBalken.size() > 8) vorBalken.erase(vorBalken.begin(), vorBalken.end() - 8);
            plan = PlaneNebenDemStrom(pfad, naht, buch, uhr, balken, vorBalken, live,
                                      oleAusUnixMs(Falte + anfragePc));
            if (plan.befund.mehrdeutig && versuch == 0) {
                anfragePc = mergePc + 3000;
                continue;
            }
            break;
        }
        unentschieden = unentschieden || plan.befund.mehrdeutig || plan.befund.widerspruch ||
                        !plan.befund.gefunden || plan.anfangUnsicher || plan.zuViele;
        if (plan.historie.empty()) return;
        const std::int64_t letzte =
            unixMsAusOleNahe(plan.historieTws.back().Zeitpunkt, Falte + mergePc) - Falte;
        const std::int64_t warten = (std::max(0, uhr.mitte) + 2) * std::int64_t{1000};
        const std::int64_t bisPc =
            std::min(std::max(mergePc, (sek(letzte) + 1) * 1000), mergePc + warten);
        liefereBis(bisPc);
        pcUhr.setze(systemzeitAusOle(oleAusUnixMs(Falte + bisPc)));
        // As the run: the earliest moment the answer began at, moved back by
        // the most the TWS's clock may lead and a book's reach.
        MergeNebenDemStrom(pfad, geprueft, naht, buch, plan, status,
                           Falte + von - std::llround(Uhrbuch::Reichweite * 86400000.0));
        std::int64_t nahe = Falte + von;
        for (const auto& x : plan.historieTws) {
            nahe = unixMsAusOleNahe(x.Zeitpunkt, nahe);
            geschrieben.insert(std::tuple(sek(nahe - Falte), x.Kurs, x.Volumen));
        }
        char zeile[200];
        std::snprintf(zeile, sizeof zeile,
                      "back-fill from %" PRId64
                      ": %zu records (%zu history), found %d ambiguous %d "
                      "disagreeing %d start unsure %d, %zu spans",
                      sek(von), plan.historie.size(), plan.historieTws.size(), plan.befund.gefunden,
                      plan.befund.mehrdeutig, plan.befund.widerspruch, plan.anfangUnsicher,
                      plan.spannen.size());
        protokoll.push_back(zeile);
        for (std::size_t i = 0, h = 0; i < plan.historie.size(); ++i) {
            if (h < plan.historieTws.size() && plan.historie[i] == plan.historieTws[h]) {
                ++h;
                continue;
            }
            std::snprintf(zeile, sizeof zeile, "  kept %s (at %zu) %g x %g",
                          datumZeitText(plan.historie[i].Zeitpunkt).c_str(), i,
                          plan.historie[i].Kurs, plan.historie[i].Volumen);
            protokoll.push_back(zeile);
        }
        for (const auto& z : plan.spannen) {
            std::snprintf(zeile, sizeof zeile, "  span %s..%s", datumZeitText(z.von).c_str(),
                          datumZeitText(z.bis).c_str());
            protokoll.push_back(zeile);
        }
        std::snprintf(zeile, sizeof zeile, "  history %s..%s, live from %s, offset %d",
                      datumZeitText(plan.historieTws.front().Zeitpunkt).c_str(),
                      datumZeitText(plan.historieTws.back().Zeitpunkt).c_str(),
                      datumZeitText(naht.liveAb()).c_str(), plan.versatz);
        protokoll.push_back(zeile);
    };

    unentschieden = false;
    naht.neuesAbo();
    const std::int64_t lauf1Fertig = pc(abo1) + 9'000 + std::max<std::int64_t>(0, uhr.mitte) * 1000;
    const bool lauf1 = mitLauf1 && pc(ende1) > lauf1Fertig && ersterZwei > 1;
    std::int64_t historieAb = luecke;
    if (lauf1) {
        nachtrag(historie1, 0, ersterZwei);
        historieAb = std::min(historieAb, historie1);
    }
    liefereBis(pc(ende1) + 1);
    buch = LeseUhrbuch(pfad).buch;  // the next program reads the side record
    if (ersterZwei < strom.size()) nachtrag(luecke, ersterZwei, strom.size());
    liefereBis(INT64_MAX);

    // Ticks the merge kept and said may stand twice: so many seconds may
    // hold more.
    std::size_t zweifel = 0;
    for (const auto& z : status.zeilen)
        if (z.find("doppelt stehen") != std::string::npos)
            zweifel += z.rfind("Ein Tick", 0) == 0 ? 1 : std::strtoul(z.c_str(), nullptr, 10);
    const auto datei = leseAlle(pfad);
    // Each record as the instant it stands for, read next to the one before.
    std::vector<std::int64_t> momente;
    for (const auto& s : datei)
        momente.push_back(
            unixMsAusOleNahe(s.Zeitpunkt,
                             Falte + (momente.empty() ? marktAnfang : momente.back())) -
            Falte);
    if (zeigen) {
        std::printf("  clock %+" PRId64 " ms (%d..%d), subscriptions %" PRId64 " and %" PRId64
                    ", first ends %" PRId64 ", gap %" PRId64 ", first back-fill %d\n",
                    versatzMs, uhr.von, uhr.bis, abo1, abo2, ende1, luecke, lauf1);
        for (const auto& z : protokoll) std::printf("  %s\n", z.c_str());
        for (const auto& h : markt)
            std::printf("  trade %" PRId64 " %g x %g\n", h.ms, h.kurs, h.volumen);
        for (const auto& l : strom)
            std::printf("  live %" PRId64 " (trade %" PRId64 ") %g x %g\n", l.ankunftPc,
                        markt[l.handel].ms, markt[l.handel].kurs, markt[l.handel].volumen);
        for (std::size_t i = 0; i < datei.size(); ++i)
            std::printf("  file %s (%" PRId64 ") %g x %g\n",
                        datumZeitText(datei[i].Zeitpunkt).c_str(), sek(momente[i]), datei[i].Kurs,
                        datei[i].Volumen);
        for (const auto& z : status.zeilen) std::printf("  status %s\n", z.c_str());
    }
    for (std::size_t i = 1; i < momente.size(); ++i)
        if (momente[i] < momente[i - 1] - 1000)
            return "out of the order it happened at record " + std::to_string(i) + " (" +
                   datumZeitText(datei[i].Zeitpunkt) + " after " +
                   datumZeitText(datei[i - 1].Zeitpunkt) + ")";
    // Per second of the market: every trade a stream delivered, and every one
    // a back-fill covered, once; the streams' records by their trade's second.
    std::map<std::int64_t, double> soll, ist;
    std::vector<bool> geliefertesHandel(markt.size(), false);
    for (const auto& l : strom) geliefertesHandel[static_cast<std::size_t>(l.handel)] = true;
    for (std::size_t i = 0; i < markt.size(); ++i)
        if (geliefertesHandel[i] || (markt[i].ms >= historieAb && markt[i].ms <= abo2))
            soll[sek(markt[i].ms)] += markt[i].volumen;
    std::size_t j1 = 0, j2 = ersterZwei;
    for (std::size_t i = 0; i < datei.size(); ++i) {
        const Tickdatensatz& s = datei[i];
        // Equal stamps of the two passes are told apart by the instant.
        const auto istLive = [&](std::size_t k) {
            return s == liveSatz(strom[k]) && sek(momente[i]) == sek(strom[k].ankunftPc);
        };
        if (j2 < strom.size() && istLive(j2)) {
            ist[sek(markt[strom[j2].handel].ms)] += s.Volumen;
            ++j2;
            continue;
        }
        // A record equal to one history wrote is history's.
        if (const auto h = geschrieben.find(std::tuple(sek(momente[i]), s.Kurs, s.Volumen));
            h != geschrieben.end()) {
            geschrieben.erase(h);
            ist[sek(momente[i])] += s.Volumen;
            continue;
        }
        std::size_t k = j1;
        while (k < ersterZwei && !istLive(k)) ++k;
        if (k < ersterZwei) {
            ist[sek(markt[strom[k].handel].ms)] += s.Volumen;
            j1 = k + 1;
        } else {
            ist[sek(momente[i])] += s.Volumen;
        }
    }
    if (j2 < strom.size())
        return "live trade " + std::to_string(j2) + " of " + std::to_string(strom.size()) + " lost";
    for (const auto& [s, vol] : soll) {
        const double da = ist.count(s) ? ist[s] : 0;
        if (da < vol - 1e-3)
            return "second " + std::to_string(s) + ": " + std::to_string(vol - da) +
                   " of the volume lost";
        if (da > vol + 1e-3 && !unentschieden && zweifel-- == 0)
            return "second " + std::to_string(s) + ": " + std::to_string(da - vol) +
                   " of the volume twice";
    }
    for (const auto& [s, vol] : ist)
        if (!soll.count(s) && vol > 0 && !unentschieden)
            return "second " + std::to_string(s) + ": volume " + std::to_string(vol) +
                   " the market has not";
    return {};
}

TEST(IBFaltnaht, ASubscribedBackFillAcrossTheRepeatedHourKeepsEveryTradeOnceInOrder) {
    const std::string ordner = vqx::test::Buchordner("vqxibfaltnaht");
    ASSERT_FALSE(ordner.empty());
    const std::string pfad = ordner + "/IBFALT.VQX";
    const std::uint64_t basis = vqx::test::Umgebungszahl("VQX_IBFALTNAHT_SAAT", 0x7a17d00);
    const std::uint64_t faelle = vqx::test::Umgebungszahl("VQX_IBFALTNAHT_FAELLE", 40);
    const bool zeigen = vqx::test::Umgebungszahl("VQX_IBFALTNAHT_ZEIGEN", 0) != 0;
    const bool weitGesetzt = std::getenv("VQX_IBFALTNAHT_VERSATZ_MS") != nullptr;
    const auto weitGegeben = static_cast<std::int64_t>(vqx::test::Umgebungszahl("VQX_IBFALTNAHT_VERSATZ_MS", 0));
    // Per seed its clocks' bound (drawn apart from the case, so a seed's
    // case is the same under the bound the line below names).
    const auto weitFuer = [&](std::uint64_t saat) -> std::int64_t {
        if (weitGesetzt) return weitGegeben;
        return std::mt19937_64(saat ^ 0x5eedc10cULL)() % 2 == 0 ? 999 : 20'999;
    };
    std::vector<std::pair<std::uint64_t, std::int64_t>> saaten;
    for (std::uint64_t n = 0; n < faelle; ++n) saaten.emplace_back(basis + n, weitFuer(basis + n));
    if (std::getenv("VQX_IBFALTNAHT_SAAT") == nullptr) {
        // The earlier seeds under both bounds, the wide ones as found.
        for (const std::uint64_t s : Rueckfaelle)
            for (const std::int64_t w : {999, 20'000}) saaten.emplace_back(s, w);
        for (const std::uint64_t s : RueckfaelleWeit) saaten.emplace_back(s, 20'000);
        for (const auto& [s, w] : RueckfaelleStromfolge) saaten.emplace_back(s, w);
    }
    std::size_t fehler = 0, unentschieden = 0, gelaufen = 0;
    for (std::size_t n = 0; n < saaten.size() && fehler < 5; ++n, ++gelaufen) {
        bool offen = false;
        const auto [saat, weit] = saaten[n];
        const std::string r = fall(saat, weit, pfad, zeigen, offen);
        if (offen) ++unentschieden;
        if (!r.empty()) {
            ++fehler;
            ADD_FAILURE() << "seed 0x" << std::hex << saat << std::dec << ": " << r
                          << " (again: VQX_IBFALTNAHT_SAAT=0x" << std::hex << saat << std::dec
                          << " VQX_IBFALTNAHT_FAELLE=1 VQX_IBFALTNAHT_VERSATZ_MS=" << weit
                          << " VQX_IBFALTNAHT_ZEIGEN=1)";
        }
    }
    std::filesystem::remove_all(ordner);
    std::cout << "[ ib fold  ] " << gelaufen << " cases, " << unentschieden
              << " not decided by the data\n";
}

}  // namespace
}  // namespace vqx::test::faltnaht
