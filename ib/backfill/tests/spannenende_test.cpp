// A back-fill of a subscribed title over seconds where an earlier back-fill
// of the run stored history (in the TWS's seconds, named by the Uhrbuch)
// among live records (in the PC's): the plan (PlaneNaht) and the real merge
// as the run uses them, on generated files, days and clock offsets, so that
// a span moved into the PC's seconds ends as floating point puts it, a hair
// before or after a whole second that holds a stored record, and spans end
// in seconds holding records of both clocks. Every stored record stands at
// most once afterwards, history's once, the stream's all, and a stored
// record far from the spans of its clock stays.
//
// VQX_IBSPANNE_SAAT (first seed), VQX_IBSPANNE_FAELLE (how many),
// VQX_IBSPANNE_ZEIGEN=1 (print a case); the start's test likewise with
// VQX_IBANFANG_SAAT, VQX_IBANFANG_FAELLE, VQX_IBANFANG_ZEIGEN=1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/tickfile/merge.h"
#include "core/tickfile/nahtstelle.h"
#include "core/tickfile/tests/nahtbuch.h"
#include "core/tickfile/tickschreiber.h"
#include "ib/backfill/nahtplan.h"
#include "ib/backfill/tests/nahtlauf.h"
#include "ib/kern/uhrbuch.h"
#include "platform/oledate.h"
#include "platform/testhilfe.h"
#include "platform/uhr.h"
#include "platform/zeitpunkt.h"

namespace vqx::test {
namespace {

using Schluessel = std::tuple<double, float, float>;
Schluessel schluessel(const Tickdatensatz& s) { return {s.Zeitpunkt, s.Kurs, s.Volumen}; }

std::string spannenfall(std::uint64_t saat, const std::string& pfad) {
    std::mt19937_64 rng(saat);
    const auto zufall = [&](std::int64_t von, std::int64_t bis) {
        return std::uniform_int_distribution<std::int64_t>(von, bis)(rng);
    };
    // Whole seconds of a random day, as both roads stamp them.
    const double tag = oleDatum(2020 + static_cast<int>(zufall(0, 10)), static_cast<int>(zufall(1, 12)),
                                static_cast<int>(zufall(1, 28)));
    const std::int64_t basis = zufall(8 * 3600, 20 * 3600);
    const auto ole = [&](std::int64_t s) { return tag + static_cast<double>(basis + s) / 86400.0; };
    // Seconds the TWS's clock stands ahead of the PC's.
    const std::int64_t d = zufall(-12, 12);

    // The file: live records (PC seconds) and an earlier back-fill's history
    // (TWS seconds, in the book), one record a second at most for each, with
    // a volume of its own so that each can be told.
    std::vector<Tickdatensatz> gespeichert, frueher;
    float nr = 1;
    for (std::int64_t s = 0; s < 40; ++s) {
        const auto art = zufall(0, 3);
        if (art == 1 || art == 3) gespeichert.push_back({ole(s), 101, nr++});
        if (art >= 2) frueher.push_back({ole(s), 100, nr++});
    }
    gespeichert.insert(gespeichert.end(), frueher.begin(), frueher.end());
    std::stable_sort(gespeichert.begin(), gespeichert.end(),
                     [](const auto& a, const auto& b) { return a.Zeitpunkt < b.Zeitpunkt; });

    StellbareUhr pcUhr{ole(0)};
    UhrEinsetzen uhrEingesetzt{pcUhr};
    StillePumpe pumpe;
    EreignisschleifeEinsetzen pumpeEingesetzt{pumpe};
    Faenger status;
    KeineFortschrittsanzeige anzeige;
    const KopfBauer kopf = Testkopf;
    std::filesystem::remove(pfad);
    bool geprueft = false, schreiberGeprueft = false;
    pcUhr.setze(systemzeitAusOle(ole(45)));
    if (!gespeichert.empty()) {
        MergeZiel ziel;
        ziel.pfad = pfad;
        ziel.kopf = kopf;
        ziel.geprueft = &geprueft;
        ArbeiteDatenEin(anzeige, ziel, gespeichert, status);
    }
    Uhrbuch buch;
    buch.nachMerge({}, {}, frueher);

    // The stream that runs now, from the PC's second `ab` on.
    const std::int64_t ab = zufall(10, 45);
    Nahtstelle naht(AufloesungSekunde);
    naht.neuesAbo();
    std::vector<Tickdatensatz> strom;
    for (std::int64_t s = ab; s < ab + 3; ++s) strom.push_back({ole(s), 102, nr++});
    pcUhr.setze(systemzeitAusOle(ole(ab + 3)));
    for (const Tickdatensatz& s : strom)
        SchreibeTick({pfad, kopf, &schreiberGeprueft, [s] { return s; }, {}, true, nullptr, &naht}, status);

    // The back-fill: bars in the TWS's seconds over one or two windows.
    std::vector<Tickdatensatz> historie;
    std::vector<Zeitspanne> spannen;
    std::int64_t von = zufall(-5, 35);
    for (int f = static_cast<int>(zufall(1, 2)); f > 0; --f) {
        const std::int64_t bis = von + zufall(0, 12);
        spannen.push_back({ole(von), ole(bis)});
        for (std::int64_t s = von; s <= bis; ++s)
            if (s == von || s == bis || zufall(0, 1)) historie.push_back({ole(s), 200, nr++});
        von = bis + zufall(1, 4);
    }
    const auto lies = [&](double v, double b, std::size_t hoechstens) {
        std::vector<Tickdatensatz> r;
        for (const auto& s : leseAlle(pfad))
            if (s.Zeitpunkt >= v && s.Zeitpunkt < b && r.size() < hoechstens) r.push_back(s);
        return r;
    };
    Nahtlage lage;
    lage.historie = historie;
    lage.spannen = spannen;
    lage.handel = false;
    lage.bisZurNaht = naht.liveBegonnen();
    lage.liveAb = naht.liveAb();
    lage.fruehesterLive = naht.liveAb();
    lage.bisZumStrom = zufall(0, 1) == 1;
    lage.ersterLive = strom.front();
    lage.uhrversatz = static_cast<std::int32_t>(d);
    lage.lies = lies;
    lage.buch = &buch;
    const Nahtplan plan = PlaneNaht(lage);

    const auto vorher = leseAlle(pfad);
    if (std::getenv("VQX_IBSPANNE_ZEIGEN")) {
        const auto t = [&](double z) { return (z - tag) * 86400.0 - static_cast<double>(basis); };
        std::printf("  offset %lld, stream from %lld, up to the stream %d\n", static_cast<long long>(d),
                    static_cast<long long>(ab), lage.bisZumStrom);
        for (const auto& z : spannen) std::printf("  window %.6f .. %.6f\n", t(z.von), t(z.bis));
        for (const auto& z : plan.spannen) std::printf("  span %.9f .. %.9f\n", t(z.von), t(z.bis));
        for (const auto& x : vorher) std::printf("  stored %.6f %.0f %.0f\n", t(x.Zeitpunkt), x.Kurs, x.Volumen);
        for (const auto& x : plan.historie) std::printf("  merged %.6f %.0f %.0f\n", t(x.Zeitpunkt), x.Kurs, x.Volumen);
    }
    if (!plan.historie.empty()) {
        pcUhr.setze(systemzeitAusOle(std::max(ole(ab + 3), plan.historie.back().Zeitpunkt + 2.0 / 86400)));
        MergeNebenDemStrom(pfad, geprueft, naht, buch, plan, status);
    }

    std::map<Schluessel, int> ist;
    for (const auto& s : leseAlle(pfad)) ++ist[schluessel(s)];
    const auto zeit = [&](double z) { return std::to_string(std::llround((z - tag) * 86400.0) - basis); };
    for (const auto& s : vorher) {
        const int n = ist[schluessel(s)];
        if (n > 1 && std::getenv("VQX_IBSPANNE_ZEIGEN"))
            for (const auto& z : plan.spannen)
                std::printf("  doubled: span from %.3f us to %.3f us of it\n", (z.von - s.Zeitpunkt) * 86400e6,
                            (z.bis - s.Zeitpunkt) * 86400e6);
        if (n > 1)
            return "the stored record of second " + zeit(s.Zeitpunkt) + " (" + std::to_string(s.Kurs) + ") stands " +
                   std::to_string(n) + " times";
        // Far from every span in its own clock (the live ones moved by the
        // offset), a stored record stays; the stream's always.
        const bool tws = s.Kurs == 100;
        bool nahe = false;
        for (std::size_t i = 0; i < spannen.size(); ++i) {
            const Zeitspanne& z = spannen[i];
            const double um = tws ? 0 : static_cast<double>(d) / 86400;
            // The window answered up to the TWS's "now" holds every live
            // record up to the stream's.
            const double bis = !tws && lage.bisZumStrom && i + 1 == spannen.size() ? lage.liveAb : z.bis - um;
            nahe = nahe || (s.Zeitpunkt >= z.von - um - 3.0 / 86400 && s.Zeitpunkt <= bis + 3.0 / 86400);
        }
        if (n == 0 && (s.Kurs == 102 || !nahe))
            return "the stored record of second " + zeit(s.Zeitpunkt) + " (" + std::to_string(s.Kurs) + ") is lost";
    }
    for (const auto& s : plan.historieTws)
        if (ist[schluessel(s)] != 1)
            return "history's record of second " + zeit(s.Zeitpunkt) + " stands " +
                   std::to_string(ist[schluessel(s)]) + " times";
    return {};
}

// What the plan asks of the stored records, read from the file at `pfad`.
// The whole second a moment (ms) lies in, rounded down.
std::int64_t sekundeVon(std::int64_t ms) { return ms >= 0 ? ms / 1000 : -((999 - ms) / 1000); }

// The TWS's clock minus this PC's as the back-fill knows it: to the second,
// a second either side.
Uhrbereich uhrbereichAus(std::int64_t ms) {
    const double v = static_cast<double>(ms) / 1000.0;
    return Uhrbereich{static_cast<std::int32_t>(std::floor(v)) - 1, static_cast<std::int32_t>(std::ceil(v)) + 1,
                      static_cast<std::int32_t>(std::llround(v))};
}

// A trade of the simulated market, by the TWS's clock.
struct Markthandel {
    std::int64_t ms;
    float kurs, volumen;
};

// Trades from 0 to `bisMs`, between `abstandVon` and `abstandBis` ms apart,
// at prices 100 to 104 and sizes 10 to 50.
std::vector<Markthandel> zufallsmarkt(std::mt19937_64& rng, std::int64_t bisMs, std::int64_t abstandVon,
                                      std::int64_t abstandBis) {
    const auto zufall = [&](std::int64_t a, std::int64_t b) {
        return std::uniform_int_distribution<std::int64_t>(a, b)(rng);
    };
    std::vector<Markthandel> markt;
    for (std::int64_t t = 0; t < bisMs; t += zufall(abstandVon, abstandBis))
        markt.push_back({t, static_cast<float>(100 + zufall(0, 4)), static_cast<float>(zufall(1, 5) * 10)});
    return markt;
}

// The TWS's one-second bars of the market's seconds `erste` to `letzte`
// (close, summed volume; none for a second without trades): those before
// `von` the bars before the window, the rest history.
template <class Ole>
void balkenAus(const std::vector<Markthandel>& markt, std::int64_t erste, std::int64_t letzte, std::int64_t von,
               const Ole& ole, std::vector<Tickdatensatz>& vorBalken, std::vector<Tickdatensatz>& historie) {
    for (std::int64_t s = erste; s <= letzte; ++s) {
        Tickdatensatz b{ole(s), 0, 0};
        for (const Markthandel& h : markt)
            if (sekundeVon(h.ms) == s) {
                b.Kurs = h.kurs;
                b.Volumen += h.volumen;
            }
        if (b.Volumen > 0) (s < von ? vorBalken : historie).push_back(b);
    }
}

std::function<std::vector<Tickdatensatz>(double, double, std::size_t)> lieserAus(const std::string& pfad) {
    return [pfad](double a, double b, std::size_t hoechstens) {
        std::vector<Tickdatensatz> r;
        for (const auto& x : leseAlle(pfad))
            if (x.Zeitpunkt >= a && x.Zeitpunkt < b && r.size() < hoechstens) r.push_back(x);
        return r;
    };
}

// The plan's history merged over its spans as the back-fill merges a start's
// window; the file's volume after it.
double volumenNachDemPlan(const Nahtplan& plan, const std::string& pfad, bool& geprueft, Meldungsziel& status) {
    MergeZiel ziel;
    ziel.pfad = pfad;
    ziel.kopf = Testkopf;
    ziel.geprueft = &geprueft;
    ziel.volumenFilter = true;
    ziel.spannen = plan.spannen;
    ziel.spannenWieGegeben = true;
    KeineFortschrittsanzeige anzeige;
    ArbeiteDatenEin(anzeige, ziel, plan.historie, status);
    double ist = 0;
    for (const auto& x : leseAlle(pfad)) ist += x.Volumen;
    return ist;
}

// History's start inside trades a run before recorded live: a market
// (random, regular: one equal trade a second, or one price and size), the stored trades stamped
// with the PC's second (the clocks a whole offset and a part of a second
// apart; this PC's clock may have been set since), the TWS's bars from inside them on; the plan finds where history
// begins among them (SucheAnfangsnaht) and the real merge writes it. The
// file holds the market's volume up to history's end: never less, more only
// where the plan said the stored trades did not decide.
std::string anfangsfall(std::uint64_t saat, const std::string& pfad) {
    std::mt19937_64 rng(saat);
    const auto zufall = [&](std::int64_t von, std::int64_t bis) {
        return std::uniform_int_distribution<std::int64_t>(von, bis)(rng);
    };
    const double tag = oleDatum(2026, 12, 15);
    const std::int64_t basis = 10 * 3600;
    const auto ole = [&](std::int64_t s) { return tag + static_cast<double>(basis + s) / 86400.0; };
    const std::int64_t versatzMs = zufall(-30'000, 30'000);  // TWS minus PC
    const Uhrbereich uhr = uhrbereichAus(versatzMs);
    struct Handel {
        std::int64_t ms;  // by the TWS's clock
        float kurs, volumen;
    };
    std::vector<Handel> markt;
    // 0: random; 1: regular; 2: one price and size at random times.
    const int art = static_cast<int>(zufall(0, 2));
    for (std::int64_t t = 0; t < 80'000;) {
        if (art == 1) {
            markt.push_back({t + 300, 100, 5});
            t += 1000;
        } else if (art == 2) {
            markt.push_back({t, 100, 5});
            t += zufall(100, 2500);
        } else {
            markt.push_back({t, static_cast<float>(100 + zufall(0, 2)), static_cast<float>(zufall(1, 3))});
            t += zufall(100, 1500);
        }
    }
    // The run before recorded up to `ende`; history from `von` to `bis` (TWS seconds).
    const std::int64_t von = zufall(20, 40), ende = von + zufall(2, 20), bis = ende + zufall(5, 20);
    // In half the cases this PC's clock was set after the stored trades,
    // while the program did not run: the offset learned now (the stream's,
    // which history's end goes by) is not the one of the clock that stamped
    // them, saved with the stored end. Forward by 0.2 to 200 s, or back by
    // less than the pause up to history's end (set back further, the next
    // stream's stamps would stand before the stored end). Drawn from a
    // stream of its own, so a seed's other draws stay as they were.
    std::mt19937_64 rng2(saat ^ 0x5a05e5a05eULL);
    const auto zufall2 = [&](std::int64_t a, std::int64_t b) {
        return std::uniform_int_distribution<std::int64_t>(a, b)(rng2);
    };
    const bool gestellt = zufall2(0, 1) == 1;
    const std::int64_t schrittMs = !gestellt        ? 0
                                   : zufall2(0, 1) ? zufall2(200, 200'000)
                                                   : -zufall2(200, (bis - ende - 2) * 1000);
    std::vector<Tickdatensatz> gespeichert, historie, vorBalken;
    double soll = 0;
    for (const Handel& h : markt) {
        if (h.ms < ende * 1000) gespeichert.push_back({ole(sekundeVon(h.ms - versatzMs)), h.kurs, h.volumen});
        if (sekundeVon(h.ms) <= bis) soll += h.volumen;
    }
    for (std::int64_t s = von - 20; s <= bis; ++s) {
        Tickdatensatz b{ole(s), 0, 0};
        for (const Handel& h : markt)
            if (sekundeVon(h.ms) == s) {
                b.Kurs = h.kurs;
                b.Volumen += h.volumen;
            }
        if (b.Volumen <= 0) continue;
        (s < von ? vorBalken : historie).push_back(b);
    }
    if (vorBalken.size() > 8) vorBalken.erase(vorBalken.begin(), vorBalken.end() - 8);
    if (historie.empty()) return {};

    StellbareUhr pcUhr{ole(bis + 60)};
    UhrEinsetzen uhrEingesetzt{pcUhr};
    StillePumpe pumpe;
    EreignisschleifeEinsetzen pumpeEingesetzt{pumpe};
    Faenger status;
    KeineFortschrittsanzeige anzeige;
    const KopfBauer kopf = Testkopf;
    std::filesystem::remove(pfad);
    bool geprueft = false;
    MergeZiel vorher;
    vorher.pfad = pfad;
    vorher.kopf = kopf;
    vorher.geprueft = &geprueft;
    ArbeiteDatenEin(anzeige, vorher, gespeichert, status);

    const std::vector<Zeitspanne> spannen = {{historie.front().Zeitpunkt, historie.back().Zeitpunkt}};
    Nahtlage lage;
    lage.historie = historie;
    lage.spannen = spannen;
    lage.vorBalken = vorBalken;
    lage.uhr = gestellt ? uhrbereichAus(versatzMs - schrittMs) : uhr;
    lage.uhrversatz = lage.uhr->mitte;
    if (gestellt) lage.uhrDavor = uhr;
    lage.lies = lieserAus(pfad);
    const Nahtplan plan = PlaneNaht(lage);
    if (std::getenv("VQX_IBANFANG_ZEIGEN")) {
        const auto t = [&](double z) { return (z - tag) * 86400.0 - static_cast<double>(basis); };
        std::printf("  unsure %d (%zu), offset %d\n", plan.anfangUnsicher, plan.anfangZweifel, plan.versatz);
        for (const auto& z : plan.spannen) std::printf("  span %.4f .. %.4f\n", t(z.von), t(z.bis));
        for (const auto& x : gespeichert) std::printf("  stored %.0f %.0f %.0f\n", t(x.Zeitpunkt), x.Kurs, x.Volumen);
        for (const auto& x : vorBalken) std::printf("  bar before %.0f %.0f %.0f\n", t(x.Zeitpunkt), x.Kurs, x.Volumen);
        for (const auto& x : plan.historie) std::printf("  merged %.0f %.0f %.0f\n", t(x.Zeitpunkt), x.Kurs, x.Volumen);
    }
    const double ist = volumenNachDemPlan(plan, pfad, geprueft, status);
    const std::string wo = std::string(art == 1 ? "a regular market" : art == 2 ? "one price and size" : "a random market") + ", offset " +
                           std::to_string(versatzMs) + " ms" +
                           (gestellt ? ", this PC's clock set by " + std::to_string(schrittMs) + " ms since" : "") +
                           ", history from " + std::to_string(von) + ": ";
    if (ist < soll - 1e-3) return wo + std::to_string(soll - ist) + " of the volume lost";
    if (ist > soll + 1e-3 && !plan.anfangUnsicher)
        return wo + std::to_string(ist - soll) + " of the volume twice, the start taken as proven";
    return {};
}

// Runs `fall` over the seeds from the environment's `name`_SAAT (else
// `basis`), `name`_FAELLE of them (else `faelle`); stops after five failures.
void LaufeFaelle(const std::string& name, const std::string& datei, std::uint64_t basis, std::uint64_t faelle,
                 const std::function<std::string(std::uint64_t, const std::string&)>& fall) {
    const std::string ordner = Buchordner("vqx" + datei);
    ASSERT_FALSE(ordner.empty());
    TempOrdner tmp;
    const std::string pfad = ordner + "/" + datei + ".VQX";
    basis = Umgebungszahl((name + "_SAAT").c_str(), basis);
    faelle = Umgebungszahl((name + "_FAELLE").c_str(), faelle);
    std::size_t fehler = 0;
    for (std::uint64_t n = 0; n < faelle && fehler < 5; ++n) {
        const std::string f = fall(basis + n, pfad);
        if (!f.empty()) {
            ++fehler;
            ADD_FAILURE() << "seed 0x" << std::hex << basis + n << std::dec << ": " << f << " (again: " << name
                          << "_SAAT=0x" << std::hex << basis + n << " " << name << "_FAELLE=1 " << name << "_ZEIGEN=1)";
        }
    }
    std::filesystem::remove_all(ordner);
}

TEST(IBSpannenende, DerAnfangDerHistorieVerliertKeinenGespeichertenHandel) {
    LaufeFaelle("VQX_IBANFANG", "IBANFANG", 0xa2f4e0, 1000, anfangsfall);
}

// This PC's clock set back while the run before recorded, after history's
// first second: the stored trades up to the step carry the clock before it,
// those after it the clock the stored end was saved with, which the first
// span's start and the search for history's start go by. History's first
// bars stand among the trades of the clock before, seconds after where the
// later clock puts them: looked for by that clock alone they were not found,
// and the span took in the stored trades of the seconds before history's
// first bar (but for its first two). Set back by more than the seconds from
// history's first bar to the step, the later clock's trades stand before
// that place; where the stream missed a second's trades, no place is proven.
// Where the clock before the step began at a subscription, its first record
// the trade the TWS sent again, and the title traded nothing around the step,
// the stamps step back by less than the clock: the search reaches to the
// clock before's known offset and the bars before history's first.
// The file then holds the market's volume up to history's end: never less,
// more only where the plan said the stored trades did not decide.
TEST(IBSpannenende, EinUhrsprungZurueckImGespeichertenHandelVerliertKeinenVorDerHistorie) {
    // The TWS's second 0: an ordinary morning, or 13 s before the spring
    // change (the span, moved by the clock after the step, begins before it;
    // every stored trade stands after it).
    const std::int64_t morgen = unixMsAusOle(oleDatum(2026, 12, 15) + 10.0 / 24.0);
    const std::int64_t fruehling = unixMsAusOle(oleDatum(2026, 3, 29) + 3.0 / 24.0) - 13'000;
    // A minute before the autumn night's repeated hour (01:59 summer time).
    const std::int64_t herbst = unixMsAusOle(oleDatum(2026, 10, 25) + 1.0 / 24.0) + 3'540'000;
    struct Fall {
        const char* name;
        std::int64_t beginnMs;   // the TWS's second 0 (ms since 1970 UTC)
        std::int64_t versatzMs;  // TWS minus PC before the step
        std::int64_t schrittMs;  // this PC's clock set back by
        std::int64_t abstandMs;  // the most between two trades
        bool luecke;             // the stream missed the trades of history's third second
        std::int64_t bis = 100;    // history's end (TWS seconds)
        std::int64_t sprung = 35;  // the step (TWS seconds)
        std::int64_t ende = 50;    // the run before recorded up to (TWS seconds)
        // The clock before the step began stamping at a subscription (above
        // the gap's margin, its offset known beside the stored end's) just
        // before history's first trade: its first record is the market's
        // last trade before, sent again and stamped then.
        bool abo = false;
    } faelle[] = {
        {"TWS 383.8 s ahead, set back 4.8 s, 20 trades a second", morgen, 383'799, 4'812, 100, false},
        {"TWS 198.4 s ahead, set back 24 s, 20 trades a second", morgen, 198'389, 23'974, 100, false},
        {"TWS 401.8 s behind, set back 38.2 s, a quiet title", morgen, -401'818, 38'182, 1'500, false},
        {"TWS 198.4 s ahead, set back 24 s, a second's trades missed", morgen, 198'389, 23'974, 100, true},
        // Read ten minutes on by the stamps' numbers, the span's start
        // before the change reached into the hour skipped only: the stored
        // trades were not seen, and the span replaced those before history.
        {"the spring night, TWS 4.5 s behind, set back 24 s", fruehling, -4'513, 23'974, 100, false},
        // History from before the autumn night's repeated hour into its
        // second pass, its span read up to where the stored stamps step back
        // into that hour; set back 10 s before history, the stored end a
        // second after its start: a step of this PC's clock before the hour
        // begins no second pass (read up to it, only the earlier clock's
        // trades were seen, and the span replaced the later's before history).
        {"the autumn night, history into the second pass, TWS 3.2 s ahead, set back 1.4 s before it", herbst, 3'199,
         1'381, 100, false, 3'700, 20, 31},
        // Nothing traded from the first trade after the subscription to 2 s
        // after the step: the stamps step back by seconds less than the
        // clock, and the trade sent again is older than its stamp.
        {"TWS 369.1 s ahead, set back 60 s, a quiet title begun at a subscription", morgen, 369'138, 60'000, 1'900,
         false, 100, 35, 50, true},
    };
    const std::string ordner = Buchordner("vqxIBSPRUNG");
    ASSERT_FALSE(ordner.empty());
    TempOrdner tmp;
    const std::string pfad = ordner + "/IBSPRUNG.VQX";
    // History from 30 s to 100 s (TWS seconds), the step at 35 s, the run
    // before recorded up to 50 s.
    constexpr std::int64_t Von = 30;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::int64_t Sprung = f.sprung, Ende = f.ende, Bis = f.bis;
        const auto ole = [&](std::int64_t s) { return oleAusUnixMs(f.beginnMs + s * 1000); };
        std::mt19937_64 rng(0x5b2e0d);
        std::vector<Markthandel> markt = zufallsmarkt(rng, (Bis + 5) * 1000, f.abstandMs / 4, f.abstandMs);
        // The stored trades, written as the stream wrote them: in the order they came.
        std::vector<Tickdatensatz> gespeichert, historie, vorBalken;
        double soll = 0;
        // (a subscription: the first trade from history's first second on)
        auto aboIt = std::find_if(markt.begin(), markt.end(), [](const Markthandel& h) { return h.ms >= Von * 1000; });
        ASSERT_TRUE(aboIt != markt.begin() && aboIt != markt.end());
        if (f.abo)
            aboIt = markt.erase(aboIt + 1, std::find_if(aboIt, markt.end(), [Sprung](const Markthandel& h) {
                                    return h.ms >= (Sprung + 2) * 1000;
                                })) - 1;
        const std::int64_t aboMs = f.abo ? aboIt->ms - 1 : 0;
        for (const Markthandel& h : markt) {
            const std::int64_t pc = h.ms - f.versatzMs - (h.ms >= Sprung * 1000 ? f.schrittMs : 0);
            const bool verpasst = f.luecke && sekundeVon(h.ms) == Von + 2;
            if (f.abo && &h == &*(aboIt - 1))
                gespeichert.push_back({ole(sekundeVon(aboMs - f.versatzMs)), h.kurs, h.volumen});
            else if (h.ms < Ende * 1000 && !verpasst && h.ms >= aboMs)
                gespeichert.push_back({ole(sekundeVon(pc)), h.kurs, h.volumen});
            // (begun at a subscription, the trades before the one sent again
            // are none of the file's)
            if (sekundeVon(h.ms) <= Bis && !(f.abo && h.ms < (aboIt - 1)->ms)) soll += h.volumen;
        }
        balkenAus(markt, Von - 20, Bis, Von, ole, vorBalken, historie);
        if (vorBalken.size() > 8) vorBalken.erase(vorBalken.begin(), vorBalken.end() - 8);

        StellbareUhr pcUhr{ole(Bis + 60)};
        UhrEinsetzen uhrEingesetzt{pcUhr};
        StillePumpe pumpe;
        EreignisschleifeEinsetzen pumpeEingesetzt{pumpe};
        Faenger status;
        const KopfBauer kopf = Testkopf;
        std::filesystem::remove(pfad);
        bool geprueft = false;
        for (const Tickdatensatz& x : gespeichert) SchreibeTick({pfad, kopf, &geprueft, [x] { return x; }}, status);
        const auto datei = leseAlle(pfad);
        // (the file shows the step: its stamps step back)
        ASSERT_NE(std::adjacent_find(datei.begin(), datei.end(),
                                     [](const auto& a, const auto& b) { return b.Zeitpunkt < a.Zeitpunkt; }),
                  datei.end());

        const std::vector<Zeitspanne> spannen = {{historie.front().Zeitpunkt, historie.back().Zeitpunkt}};
        Nahtlage lage;
        lage.historie = historie;
        lage.spannen = spannen;
        lage.vorBalken = vorBalken;
        // The stored end's clock, saved with it, is the one after the step.
        lage.uhr = uhrbereichAus(f.versatzMs + f.schrittMs);
        lage.uhrDavor = lage.uhr;
        if (f.abo) lage.uhrDarueber = uhrbereichAus(f.versatzMs);
        lage.uhrversatz = lage.uhr->mitte;
        lage.lies = lieserAus(pfad);
        const Nahtplan plan = PlaneNaht(lage);
        const double ist = volumenNachDemPlan(plan, pfad, geprueft, status);
        EXPECT_GE(ist, soll - 1e-3) << "of the volume lost";
        if (!plan.anfangUnsicher) {
            EXPECT_LE(ist, soll + 1e-3) << "of the volume twice, the start taken as proven";
        }
    }
    std::filesystem::remove_all(ordner);
}

// This PC's clock set back since the stored records before the stream were
// written: an earlier back-fill's history (in the TWS's seconds, the TWS
// ahead of the stream's clock) and an ended stream's records (stamped by the
// clock before the step) stand past the stream's first stamp, though they
// came before it. The answer reaches the stream: the span in the TWS's
// seconds ends with history, the one in this PC's seconds reaches the last
// stored record before the stream, and the merge keeps the stream's records
// wherever they stand. Cut at the stream's first stamp, the spans left those
// records beside history. A later run's stream that moved no stored end,
// this PC's clock set back before it by more: its records stand below the
// span's start, though they came after the stored end. The span in this PC's
// seconds reaches down over them, and the stored records of the clock before
// the step from there up to its start stay. So too where the new stream
// stands below that start as well: ended at the stream's first stamp, the
// span ended before it began and was left out; it still reaches over the
// records up to the stored end.
TEST(IBSpannenende, GespeichertesNachDemErstenStempelDesStromsWirdErsetzt) {
    // The TWS stands 18 s ahead of the clock that stamps the stream, which
    // begins at this PC's second 10 (the TWS's 28); history up to the TWS's 27.
    constexpr std::int32_t Versatz = 18;
    struct Fall {
        const char* name;
        std::int64_t buchBis;  // the earlier history's last TWS second (-1: none)
        std::int64_t altVon, altBis;  // an ended stream's stamps (none where altVon > altBis)
        // In the autumn night's repeated hour, its first pass (02:10 summer
        // time): the merge reads the spans' ends in a pass; the newest one,
        // reaching past the stream's first record, was read in the second.
        bool falte = false;
        // Before those, the records of the clock before the step up to the
        // stored end (none where vorVon > vorBis): those before history's
        // first second stay.
        std::int64_t vorVon = 1, vorBis = 0;
        int altJeSekunde = 1;  // the ended stream's records a second
        // The stored end's clock (TWS minus PC; Versatz: the stream's), which
        // moves the span's start, and the records it stamped after the stored
        // end up to this second, before the ended stream's step back (none
        // where not past vorBis).
        std::int32_t endeVersatz = Versatz;
        std::int64_t altDavorBis = std::numeric_limits<std::int64_t>::min();
    } faelle[] = {
        {"history of an earlier back-fill", 20, 1, 0},
        {"an ended stream's records of the clock before the step", -1, 22, 25},
        {"both", 20, 22, 25},
        {"an ended stream's records, the repeated hour", -1, 22, 25, true},
        {"a later run's stream set back below the span's start, the stored end before it", -1, -22, -15, false, -24,
         -10},
        // So many that the first record from the span's start, looked for
        // back from where the stream begins, is looked for among them.
        {"the same, 1,200 records of it", -1, -22, -19, false, -24, -10, 300},
        // The new stream's first stamp below the stored end and the span's
        // start (the stored end's clock the TWS did not lead, this PC's clock
        // set back 18 s after it): read only up to it, the records from the
        // start were none.
        {"the same, the new stream set back below the span's start", -1, -5, -2, false, -6, 15, 1, 0},
        // (0x4b7a59bb4b43) This PC's clock set back 33 s in the later run,
        // after the stored end (its clock kept with the end): the span begins
        // at 15 by the end's clock, the later run's records up to the step
        // stand past it, those after the step and the new stream below it.
        {"a later run's stream set back below the span's start, the new stream below it too", -1, -10, 5, false, 1,
         16, 1, -15, 20},
        // (0xfec03a5c1e37) Set back after the stored end by more than the
        // pause: the stream too begins below the span's start by the clock
        // before the step.
        {"the stream itself set back below the span's start, the stored end before it", -1, -15, -5, false, 10, 23,
         1, -22},
    };
    const std::string ordner = Buchordner("vqxIBNACHSTROM");
    ASSERT_FALSE(ordner.empty());
    TempOrdner tmp;
    const std::string pfad = ordner + "/IBNACHSTROM.VQX";
    const double tag = oleDatum(2026, 12, 15);
    constexpr std::int64_t Falte = 1792886400000LL;  // 25.10.2026 02:00 summer time
    bool falte = false;
    const auto ole = [&](std::int64_t s) {
        return falte ? oleAusUnixMs(Falte + (10 * 60 + s) * 1000) : tag + static_cast<double>(10 * 3600 + s) / 86400.0;
    };
    constexpr std::int64_t StromAb = 10;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        falte = f.falte;
        StellbareUhr pcUhr{ole(StromAb)};
        UhrEinsetzen uhrEingesetzt{pcUhr};
        StillePumpe pumpe;
        EreignisschleifeEinsetzen pumpeEingesetzt{pumpe};
        Faenger status;
        KeineFortschrittsanzeige anzeige;
        std::filesystem::remove(pfad);
        bool geprueft = false, schreiberGeprueft = false;
        float nr = 1;
        // In the file's order: the earlier history, the ended stream's
        // records before the step, those after it. `vorher` are replaced,
        // `bleiben` stay (history's first second, 0 by the TWS, is -Versatz
        // in this PC's).
        std::vector<Tickdatensatz> frueher, gespeichert, vorher, bleiben;
        for (std::int64_t s = 0; s <= f.buchBis; ++s) frueher.push_back({ole(s), 100, nr++});
        gespeichert = frueher;
        for (std::int64_t s = f.vorVon; s <= f.vorBis; ++s) gespeichert.push_back({ole(s), 103, nr++});
        for (std::int64_t s = f.vorBis + 1; s <= f.altDavorBis; ++s) gespeichert.push_back({ole(s), 101, nr++});
        for (std::int64_t s = f.altVon; s <= f.altBis; ++s)
            for (int j = 0; j < f.altJeSekunde; ++j) gespeichert.push_back({ole(s), 101, nr++});
        for (const Tickdatensatz& g : gespeichert)
            (g.Kurs == 103 && g.Zeitpunkt < ole(-f.endeVersatz) - NahtstellenToleranz ? bleiben : vorher).push_back(g);
        MergeZiel ziel;
        ziel.pfad = pfad;
        ziel.kopf = Testkopf;
        ziel.geprueft = &geprueft;
        if (f.vorVon <= f.vorBis) {
            ArbeiteDatenEin(anzeige, ziel, frueher, status);
            // (the ended stream's records as it wrote them, in the order they came)
            for (auto it = gespeichert.begin() + static_cast<std::ptrdiff_t>(frueher.size()); it != gespeichert.end();
                 ++it)
                SchreibeTick({pfad, Testkopf, &geprueft, [s = *it] { return s; }}, status);
        } else {
            ArbeiteDatenEin(anzeige, ziel, vorher, status);
        }
        Uhrbuch buch;
        buch.nachMerge({}, {}, frueher);

        Nahtstelle naht(AufloesungSekunde);
        naht.neuesAbo();
        std::vector<Tickdatensatz> strom;
        for (std::int64_t s = StromAb; s < StromAb + 3; ++s) strom.push_back({ole(s), 102, nr++});
        pcUhr.setze(systemzeitAusOle(ole(StromAb + 3)));
        for (const Tickdatensatz& s : strom)
            SchreibeTick({pfad, Testkopf, &schreiberGeprueft, [s] { return s; }, {}, true, nullptr, &naht}, status);
        ASSERT_EQ(naht.imDatei(), strom.size());

        std::vector<Tickdatensatz> historie;
        for (std::int64_t s = 0; s < StromAb + Versatz; ++s) historie.push_back({ole(s), 200, nr++});
        const std::vector<Zeitspanne> spannen = {{historie.front().Zeitpunkt, ole(StromAb + Versatz + 5)}};
        Nahtlage lage;
        lage.historie = historie;
        lage.spannen = spannen;
        lage.handel = false;
        lage.bisZurNaht = true;
        lage.liveAb = naht.liveAb();
        lage.fruehesterLive = naht.liveAb();
        lage.bisZumStrom = true;
        lage.ersterLive = strom.front();
        lage.uhrversatz = Versatz;
        lage.lies = [&](double von, double bis, std::size_t hoechstens) {
            return LiesGespeicherte(pfad, von, bis, hoechstens, &naht);
        };
        lage.liesVorDemSprung = [&](double von, double bis, std::size_t hoechstens) {
            return LiesGespeicherte(pfad, von, bis, hoechstens, &naht, true);
        };
        lage.buch = &buch;
        lage.stromBleibt = true;
        if (f.vorVon <= f.vorBis) lage.lueckenEnde = ole(f.vorBis);  // (the stored end, before the step)
        if (f.endeVersatz != Versatz) lage.uhrDavor = Uhrbereich{f.endeVersatz - 1, f.endeVersatz + 1, f.endeVersatz};
        // A later run's records past the stored end: its clock, kept with the
        // end as it stamped them, is the one the span reaches down by.
        if (f.altDavorBis > f.vorBis) lage.uhrNachDemRand = Uhrbereich{Versatz - 1, Versatz + 1, Versatz};
        const Nahtplan plan = PlaneNaht(lage);
        ASSERT_EQ(plan.historieTws.size(), historie.size());
        pcUhr.setze(systemzeitAusOle(ole(StromAb + 5)));
        MergeNebenDemStrom(pfad, geprueft, naht, buch, plan, status);

        std::map<Schluessel, int> ist;
        for (const auto& s : leseAlle(pfad)) ++ist[schluessel(s)];
        for (const auto& s : vorher)
            EXPECT_EQ(ist[schluessel(s)], 0)
                << "stored before the stream, beside history: " << ::testing::PrintToString(s);
        for (const auto* liste : {&bleiben, &historie, &strom})
            for (const auto& s : *liste) EXPECT_EQ(ist[schluessel(s)], 1) << ::testing::PrintToString(s);
    }
    std::filesystem::remove_all(ordner);
}

// This PC's clock set back after the gap's margin while the run before
// recorded: the first span begins by the clock before the step (the margin's
// records carry it), but the clock after it stamped the window's later
// records, behind them in the file, up to the step's length lower. Left below
// the span's start, they stood beside history; the earlier clock's records
// there, before history's start, stay. Where the later clock's last records
// stand past that start, the first record not before it, looked for back
// from the file's end, is one of them: read from there, the earlier clock's
// records of history's seconds stood beside it too.
TEST(IBSpannenende, EinUhrsprungZurueckNachDemRandLaesstDieSpaeterenSaetzeNichtNebenDerHistorie) {
    struct Fall {
        const char* name;
        std::int64_t sprung;     // the TWS's second the clock was set back in
        std::int32_t zurueck;    // by so many seconds
        int jeSekunde;           // records a second
    } faelle[] = {
        // (0x9e310339: set back 178 s 22 s after the margin)
        {"set back 30 s, 5 s after the margin", 20, 30, 1},
        // (0x9e310235: set back 143 s 46 s after history's start, 50 trades a second)
        {"set back 22 s, 5 s after the margin, the later clock's last records past the start", 20, 22, 100},
    };
    const std::string ordner = Buchordner("vqxIBRANDSPRUNG");
    ASSERT_FALSE(ordner.empty());
    TempOrdner tmp;
    const std::string pfad = ordner + "/IBRANDSPRUNG.VQX";
    const double tag = oleDatum(2026, 12, 15);
    const auto ole = [&](std::int64_t s) { return tag + static_cast<double>(10 * 3600 + s) / 86400.0; };
    // The TWS's clock agrees with this PC's up to the step; the run before
    // recorded from the TWS's second 0 to 40, the gap's margin is its 15,
    // the new stream begins at the TWS's 50, history up to its 49.
    constexpr std::int64_t Bis = 40, Rand = 15, StromTws = 50;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::int64_t stromAb = StromTws - f.zurueck;  // this PC's second
        StellbareUhr pcUhr{ole(stromAb)};
        UhrEinsetzen uhrEingesetzt{pcUhr};
        StillePumpe pumpe;
        EreignisschleifeEinsetzen pumpeEingesetzt{pumpe};
        Faenger status;
        KeineFortschrittsanzeige anzeige;
        std::filesystem::remove(pfad);
        bool geprueft = false, schreiberGeprueft = false;
        float nr = 1;
        std::vector<Tickdatensatz> bleiben, weg;  // the run before's records: before history, in it
        std::vector<Tickdatensatz> vorher;
        for (std::int64_t s = 0; s <= Bis; ++s)
            for (int k = 0; k < f.jeSekunde; ++k) {
                const Tickdatensatz x{ole(s < f.sprung ? s : s - f.zurueck), 101, nr++};
                (s < Rand ? bleiben : weg).push_back(x);
                vorher.push_back(x);
            }
        for (const Tickdatensatz& x : vorher) SchreibeTick({pfad, Testkopf, &geprueft, [x] { return x; }}, status);
        Uhrbuch buch;
        Nahtstelle naht(AufloesungSekunde);
        naht.neuesAbo();
        std::vector<Tickdatensatz> strom;
        for (std::int64_t s = stromAb; s < stromAb + 3; ++s) strom.push_back({ole(s), 102, nr++});
        pcUhr.setze(systemzeitAusOle(ole(stromAb + 3)));
        for (const Tickdatensatz& s : strom)
            SchreibeTick({pfad, Testkopf, &schreiberGeprueft, [s] { return s; }, {}, true, nullptr, &naht}, status);
        ASSERT_EQ(naht.imDatei(), strom.size());

        std::vector<Tickdatensatz> historie;
        for (std::int64_t s = Rand; s < StromTws; ++s) historie.push_back({ole(s), 200, nr++});
        const std::vector<Zeitspanne> spannen = {{historie.front().Zeitpunkt, historie.back().Zeitpunkt}};
        Nahtlage lage;
        lage.historie = historie;
        lage.spannen = spannen;
        lage.handel = false;
        lage.bisZurNaht = true;
        lage.liveAb = naht.liveAb();
        lage.fruehesterLive = naht.liveAb();
        lage.bisZumStrom = true;
        lage.ersterLive = strom.front();
        lage.uhr = Uhrbereich{f.zurueck - 1, f.zurueck + 1, f.zurueck};
        lage.uhrDavor = Uhrbereich{-1, 1, 0};
        lage.uhrNachDemRand = lage.uhr;
        lage.uhrversatz = f.zurueck;
        // As the run reads a file whose stamps step back: from the first
        // record not before `von` found back from the file's end as the merge
        // finds it (MergeSuchschrittSaetze at a time, then forward), in the
        // file's order.
        lage.lies = [&](double von, double bis, std::size_t hoechstens) {
            auto alle = leseAlle(pfad);
            const auto n = static_cast<std::int64_t>(alle.size());
            std::int64_t ab = 0;
            for (std::int64_t p = n - MergeSuchschrittSaetze; p >= 0; p -= MergeSuchschrittSaetze)
                if (alle[static_cast<std::size_t>(p)].Zeitpunkt < von) {
                    ab = p + 1;
                    break;
                }
            alle.resize(alle.size() - naht.imDatei());
            std::vector<Tickdatensatz> r;
            auto it = std::find_if(alle.begin() + std::min<std::int64_t>(ab, static_cast<std::int64_t>(alle.size())),
                                   alle.end(), [&](const Tickdatensatz& x) { return x.Zeitpunkt >= von; });
            for (; it != alle.end() && it->Zeitpunkt < bis && r.size() < hoechstens; ++it) r.push_back(*it);
            return r;
        };
        lage.buch = &buch;
        lage.stromBleibt = true;
        const Nahtplan plan = PlaneNaht(lage);
        ASSERT_EQ(plan.historieTws.size(), historie.size());
        pcUhr.setze(systemzeitAusOle(ole(stromAb + 5)));
        MergeNebenDemStrom(pfad, geprueft, naht, buch, plan, status);

        std::map<Schluessel, int> ist;
        for (const auto& s : leseAlle(pfad)) ++ist[schluessel(s)];
        std::size_t neben = 0, nichtEinmal = 0;
        for (const auto& s : weg) neben += ist[schluessel(s)] != 0;
        for (const auto* liste : {&bleiben, &historie, &strom})
            for (const auto& s : *liste) nichtEinmal += ist[schluessel(s)] != 1;
        EXPECT_EQ(neben, 0u) << "records of the run before beside history";
        EXPECT_EQ(nichtEinmal, 0u) << "records that do not stand once";
    }
    std::filesystem::remove_all(ordner);
}

// The same in the autumn night's repeated hour, its first pass: this PC's
// clock set back 98 s in the pause, the TWS 35 s behind the clock that
// stamps the new stream (from 02:06:23 summer time); the ended stream's
// records of the clock before the step stand up to 02:07:45. The newest span,
// answered up to the stream, reaches past them as it does outside the hour:
// ended at the stream's first stamp, it left them beside history.
TEST(IBSpannenende, DieNeuesteSpanneReichtInDerWiederholtenStundeUeberDenBeendetenStrom) {
    constexpr std::int64_t Falte = 1792886400000LL;  // 25.10.2026 02:00 summer time
    const auto um = [](std::int64_t sekunden) { return oleAusUnixMs(Falte + sekunden * 1000); };
    constexpr std::int64_t StromAb = 6 * 60 + 23;
    std::vector<Tickdatensatz> historie, alt;
    for (std::int64_t s = 2 * 60 + 34; s < StromAb - 35 + 5; ++s) historie.push_back({um(s), 152.5f, 0.f});
    for (std::int64_t s = 4 * 60 + 50; s <= 7 * 60 + 45; s += 5) alt.push_back({um(s), 152.7f, 10.f});
    const std::vector<Zeitspanne> spannen = {{historie.front().Zeitpunkt, historie.back().Zeitpunkt}};
    Nahtlage lage;
    lage.historie = historie;
    lage.spannen = spannen;
    lage.handel = false;
    lage.bisZurNaht = true;
    lage.liveAb = um(StromAb);
    lage.fruehesterLive = lage.liveAb;
    lage.bisZumStrom = true;
    lage.uhrversatz = -35;
    lage.stromBleibt = true;
    lage.lies = [&](double von, double bis, std::size_t hoechstens) {
        std::vector<Tickdatensatz> r;
        for (const auto& s : alt)
            if (s.Zeitpunkt >= von && s.Zeitpunkt < bis && r.size() < hoechstens) r.push_back(s);
        return r;
    };
    const Nahtplan plan = PlaneNaht(lage);
    for (const auto& s : alt) {
        bool gedeckt = false;
        for (const auto& z : plan.spannen) gedeckt = gedeckt || (s.Zeitpunkt >= z.von && s.Zeitpunkt <= z.bis);
        EXPECT_TRUE(gedeckt) << "stored before the stream, beside history: " << ::testing::PrintToString(s);
    }
}

// This PC's clock set back 153 s in the pause after run 1, the TWS 154 s
// ahead of it since: run 2 stamps the seconds run 1 did. Its connection lost
// (its last record at this PC's 170), the outage's history begins at the
// TWS's 354 (this PC's 200), the new stream at 204. Run 1's records stamped
// 300 to 420 by the clock before the step stand before run 2's in the file,
// made long before the outage: the newest span, answered up to the stream,
// reaches over stored records past the stream's first stamp, but not over
// those: reached over, they were replaced by history that does not hold them.
TEST(IBSpannenende, DieNeuesteSpanneReichtNichtUeberSaetzeVorDemSchrittDerUhr) {
    const double tag = oleDatum(2026, 12, 15);
    const auto ole = [&](std::int64_t s) { return tag + static_cast<double>(10 * 3600 + s) / 86400.0; };
    constexpr std::int32_t Versatz = 154;
    std::vector<Tickdatensatz> datei, lauf1;
    for (std::int64_t s = 300; s <= 420; s += 20) lauf1.push_back({ole(s), 101.5f, 10.f});
    datei = lauf1;
    for (const std::int64_t s : {160, 170}) datei.push_back({ole(s), 101.6f, 20.f});
    std::vector<Tickdatensatz> historie;
    for (std::int64_t s = 200 + Versatz; s < 204 + Versatz; ++s) historie.push_back({ole(s), 101.7f, 0.f});
    const std::vector<Zeitspanne> spannen = {{historie.front().Zeitpunkt, historie.back().Zeitpunkt}};
    Nahtlage lage;
    lage.historie = historie;
    lage.spannen = spannen;
    lage.handel = false;
    lage.bisZurNaht = true;
    lage.liveAb = ole(204);
    lage.fruehesterLive = lage.liveAb;
    lage.bisZumStrom = true;
    lage.uhrversatz = Versatz;
    lage.stromBleibt = true;
    // The outage's gap began at another title's tick after run 2's last
    // record here, stamped after the step: run 1's records above it came
    // before it, and run 2's below it too.
    lage.lueckenEnde = ole(172);
    // As the file is read: from the first record not before `von` on.
    lage.lies = [&](double von, double bis, std::size_t hoechstens) {
        std::vector<Tickdatensatz> r;
        auto it = std::find_if(datei.begin(), datei.end(), [&](const Tickdatensatz& s) { return s.Zeitpunkt >= von; });
        for (; it != datei.end() && it->Zeitpunkt < bis && r.size() < hoechstens; ++it) r.push_back(*it);
        return r;
    };
    const Nahtplan plan = PlaneNaht(lage);
    ASSERT_FALSE(plan.spannen.empty());
    for (const auto& s : lauf1)
        for (const auto& z : plan.spannen)
            EXPECT_FALSE(s.Zeitpunkt >= z.von && s.Zeitpunkt <= z.bis)
                << "run 1's record replaced: " << ::testing::PrintToString(s);
}

TEST(IBSpannenende, JederGespeicherteSatzStehtHoechstensEinmal) {
    LaufeFaelle("VQX_IBSPANNE", "IBSPANNE", 0x5a1e0de, 3000, spannenfall);
}

// This PC's clock past the autumn change at the subscription, the TWS's
// 564 s behind it and before the change: history in the TWS's seconds from
// 02:06:43 to 02:50:43 summer time, the stream's first record at 02:01:04
// winter time. The span in this PC's seconds runs from 02:16:07 summer time
// to 02:00:07 winter time: forward as instants, back by its stamps. Cut at
// the stream by the numbers it ended before it began and was left out, and
// history stood beside the stream's records it should have replaced.
TEST(IBSpannenende, EineSpanneUeberDieHerbstumstellungBleibtBeiIhrenAugenblicken) {
    constexpr std::int64_t Falte = 1792886400000LL;  // 25.10.2026 02:00 summer time
    const auto um = [](std::int64_t sekunden) { return oleAusUnixMs(Falte + sekunden * 1000); };
    std::vector<Tickdatensatz> historie;
    for (std::int64_t s = 6 * 60 + 43; s <= 50 * 60 + 43; s += 60) historie.push_back({um(s), 100.5f, 0.f});
    const std::vector<Zeitspanne> spannen = {{historie.front().Zeitpunkt, historie.back().Zeitpunkt}};
    Nahtlage lage;
    lage.historie = historie;
    lage.spannen = spannen;
    lage.handel = false;
    lage.bisZurNaht = true;
    lage.liveAb = um(3600 + 64);  // 02:01:04 winter time
    lage.durchgang = 3600;        // the hour added for the seam's reading
    lage.uhrversatz = 3600 - 564;
    const Nahtplan plan = PlaneNaht(lage);
    EXPECT_EQ(plan.historie.size(), historie.size());
    ASSERT_EQ(plan.spannen.size(), 1u);
    EXPECT_NEAR(static_cast<double>(unixMsAusOle(plan.spannen[0].von, Faltung::Frueher)),
                static_cast<double>(Falte + (6 * 60 + 43 + 564) * 1000), 1.0);
    // ... to history's last second moved likewise: 02:00:07 winter time.
    EXPECT_NEAR(static_cast<double>(unixMsAusOle(plan.spannen[0].bis, Faltung::Spaeter)),
                static_cast<double>(Falte + (50 * 60 + 43 + 564) * 1000), 1.0);
}

// A window from the repeated hour's first pass into its second (its stamps
// step back: 02:59:51 summer time to 02:57:35 winter time), this PC's clock
// 127 to 129 s ahead of the TWS's: moved into this PC's seconds it runs forward
// within the second pass (from 02:01:58 winter time on). The stored
// records it holds are read in that pass: read from the first pass on, the
// first pass's records of those stamps went in again into the second.
TEST(IBSpannenende, EineSpanneDerTwsUeberDieFalteImZweitenDurchgangDesPcsLiestDenZweiten) {
    constexpr std::int64_t Falte = 1792886400000LL;  // 25.10.2026 02:00 summer time
    const auto um = [](std::int64_t sekunden) { return oleAusUnixMs(Falte + sekunden * 1000); };
    std::vector<Tickdatensatz> historie;
    for (std::int64_t s = 59 * 60 + 51; s <= 3600 + 57 * 60 + 35; s += 15) historie.push_back({um(s), 101.5f, 10.f});
    const std::vector<Zeitspanne> spannen = {{historie.front().Zeitpunkt, historie.back().Zeitpunkt}};
    ASSERT_LT(spannen[0].bis, spannen[0].von);
    std::size_t imErsten = 0, imZweiten = 0;
    Nahtlage lage;
    lage.historie = historie;
    lage.spannen = spannen;
    lage.uhrversatz = -128;
    lage.uhr = Uhrbereich{-129, -127, -128};
    lage.lies = [&](double, double, std::size_t) {
        ++imErsten;
        return std::vector<Tickdatensatz>{};
    };
    lage.liesImZweiten = [&](double, double, std::size_t) {
        ++imZweiten;
        return std::vector<Tickdatensatz>{};
    };
    const Nahtplan plan = PlaneNaht(lage);
    ASSERT_EQ(plan.spannen.size(), 1u);
    EXPECT_EQ(unixMsAusOle(plan.spannen[0].von, Faltung::Spaeter), Falte + (3600 + 60 + 58) * 1000);
    EXPECT_GT(imZweiten, 0u);
    EXPECT_EQ(imErsten, 0u) << "stored records read from the first pass";
}

// A window asked from 02:59:59 summer time, a second that held nothing: its
// first bar is 02:00:00 winter time, and its stamps run forward to 02:04:20
// winter time; the TWS 60 s ahead, the stream's first record at 02:02:21
// winter time. Its start, moved into this PC's seconds, is 02:59:00 summer
// time, and the span steps back from there to the stream. Moved by its
// numbers it began at 01:59:00, an hour early, and replaced the first pass's
// stored records that history does not hold.
TEST(IBSpannenende, EinFensterAusDemErstenDurchgangMitErstemBalkenImZweitenBeginntNichtEineStundeFrueher) {
    constexpr std::int64_t Falte = 1792886400000LL;  // 25.10.2026 02:00 summer time
    const auto um = [](std::int64_t sekunden) { return oleAusUnixMs(Falte + sekunden * 1000); };
    std::vector<Tickdatensatz> historie;
    for (std::int64_t s = 3600; s <= 3600 + 4 * 60 + 20; s += 5) historie.push_back({um(s), 101.5f, 0.f});
    const std::vector<Zeitspanne> spannen = {{historie.front().Zeitpunkt, historie.back().Zeitpunkt}};
    Nahtlage lage;
    lage.historie = historie;
    lage.spannen = spannen;
    lage.handel = false;
    lage.bisZurNaht = true;
    lage.liveAb = um(3600 + 2 * 60 + 21);
    lage.uhrversatz = 60;
    lage.historieAbMs = Falte + 3599 * 1000;
    const Nahtplan plan = PlaneNaht(lage);
    ASSERT_EQ(plan.spannen.size(), 1u);
    EXPECT_EQ(unixMsAusOle(plan.spannen[0].von, Faltung::Frueher), Falte + 59 * 60 * 1000);
    EXPECT_NEAR(static_cast<double>(unixMsAusOle(plan.spannen[0].bis, Faltung::Spaeter)),
                static_cast<double>(Falte + (3600 + 2 * 60 + 21) * 1000), 1.0);
}

// An index's values (quotes alike) from 02:34:34 summer time through the
// repeated hour's first pass into its second, the stream's first record at
// 02:51:20 winter time and the TWS 64 s ahead: history is cut where the stream
// began, 02:52:24 winter time. By the numbers it ended at the first pass's
// 02:52:24, and its second pass was lost.
TEST(IBSpannenende, WerteUeberDieHerbstumstellungEndenErstAmStrom) {
    constexpr std::int64_t Falte = 1792886400000LL;  // 25.10.2026 02:00 summer time
    const auto um = [](std::int64_t sekunden) { return oleAusUnixMs(Falte + sekunden * 1000); };
    std::vector<Tickdatensatz> historie;
    std::size_t vorher = 0;  // the values before 02:52:24 winter time
    for (std::int64_t s = 34 * 60 + 34; s <= 3600 + 53 * 60; s += 30) {
        historie.push_back({um(s), 19788.5f, 0.f});
        if (s < 3600 + 52 * 60 + 24) ++vorher;
    }
    const std::vector<Zeitspanne> spannen = {
        {historie.front().Zeitpunkt, historie.back().Zeitpunkt}};
    Nahtlage lage;
    lage.historie = historie;
    lage.spannen = spannen;
    lage.handel = false;
    lage.index = true;
    lage.bisZurNaht = true;
    lage.liveAb = um(3600 + 51 * 60 + 20);  // 02:51:20 winter time
    lage.uhrversatz = 64;
    const Nahtplan plan = PlaneNaht(lage);
    ASSERT_EQ(plan.historieTws.size(), vorher);
    EXPECT_EQ(plan.historieTws.back().Zeitpunkt, um(3600 + 52 * 60 + 4));
}

// An index whose history ends in the repeated hour's first pass (no value in
// its second before the stream), the stream begun in the second pass: by the
// numbers the stream's first value lies before all of history, and the spans
// cut there ended before they began; history then stood beside the stored
// values of the first pass it had to replace. The spans hold the first pass's
// values; the one answered up to the stream runs on into the second pass.
TEST(IBSpannenende, WerteDerErstenStundeVorEinemStromImZweitenWerdenErsetzt) {
    constexpr std::int64_t Falte = 1792886400000LL;  // 25.10.2026 02:00 summer time
    const auto um = [](std::int64_t sekunden) { return oleAusUnixMs(Falte + sekunden * 1000); };
    std::vector<Tickdatensatz> historie;
    for (std::int64_t s = 10 * 60 + 42; s <= 59 * 60 + 58; s += 20) historie.push_back({um(s), 19779.7f, 0.f});
    const std::vector<Zeitspanne> spannen = {{historie.front().Zeitpunkt, historie.back().Zeitpunkt}};
    for (const bool bisZumStrom : {false, true}) {
        SCOPED_TRACE(bisZumStrom ? "answered up to the stream" : "answered before it");
        Nahtlage lage;
        lage.historie = historie;
        lage.spannen = spannen;
        lage.handel = false;
        lage.index = true;
        lage.bisZurNaht = true;
        lage.bisZumStrom = bisZumStrom;
        lage.liveAb = um(3600 + 5);  // 02:00:05 winter time
        lage.stromNachDerHistorie = true;
        const Nahtplan plan = PlaneNaht(lage);
        EXPECT_EQ(plan.historieTws.size(), historie.size());
        ASSERT_EQ(plan.spannen.size(), 1u);
        const Zeitspanne& z = plan.spannen.front();
        EXPECT_LE(z.von, historie.front().Zeitpunkt);
        if (bisZumStrom)
            EXPECT_DOUBLE_EQ(z.bis, std::nextafter(lage.liveAb - NahtstellenToleranz, -HUGE_VAL));
        else
            EXPECT_GE(z.bis, historie.back().Zeitpunkt - NahtstellenToleranz);
    }
}

// This PC's clock set back while the program did not run: the run before
// stamped its trades by the clock before the step, the new stream stamps by
// the clock after it, so the stored trades of the run's last seconds stand at
// stamps past the stream's first. The back-fill's history reaches from
// inside the run before up to the stream; ended at the stream's first stamp,
// its span left those stored trades beside history. Each trade stands once.
// Set back by more than the window reaches before the stop, the stream's
// first stamp lies before where the window begins among the stored trades:
// read only up to it, history's first bars were found among none of them,
// and the run before's trades of the bar before history's first that share
// a stamp with its first ones went with the span.
TEST(IBSpannenende, EinUhrsprungZurueckInDerPauseLaesstDenHandelDavorNichtNebenDerHistorie) {
    struct Fall {
        const char* name;
        std::int64_t versatzMs;  // TWS minus PC before the step
        std::int64_t schrittMs;  // this PC's clock set back by, in the pause
    } faelle[] = {
        {"TWS 48.1 s behind, set back 52.5 s", -48'139, 52'546},
        {"TWS 333.7 s ahead, set back 102.3 s", 333'699, 102'334},
        {"TWS 3.4 s ahead, set back 133 s", 3'448, 133'023},
    };
    const std::string ordner = Buchordner("vqxIBPAUSE");
    ASSERT_FALSE(ordner.empty());
    TempOrdner tmp;
    const std::string pfad = ordner + "/IBPAUSE.VQX";
    const double tag = oleDatum(2026, 12, 15);
    const auto ole = [&](std::int64_t s) { return tag + static_cast<double>(10 * 3600 + s) / 86400.0; };
    // In the TWS's seconds: the run before recorded from 20 s to its stop at
    // 100 s, the stream begins at 110 s, the window reaches from 60 s up to
    // the TWS's "now" at 140 s; the stream runs on to 160 s.
    constexpr std::int64_t Aufnahme = 20, Stopp = 100, Abo = 110, Von = 60, Jetzt = 140, Ende = 160;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        std::mt19937_64 rng(0x9a05e1);
        const std::vector<Markthandel> markt = zufallsmarkt(rng, Ende * 1000, 150, 400);
        const std::int64_t nachher = f.versatzMs + f.schrittMs;  // TWS minus PC after the step
        const auto pcSek = [&](std::int64_t ms, std::int64_t versatz) { return ole(sekundeVon(ms - versatz)); };
        std::vector<Tickdatensatz> historie, vorBalken;
        double soll = 0;
        for (const Markthandel& h : markt)
            if (h.ms >= Aufnahme * 1000) soll += h.volumen;
        balkenAus(markt, Von - 10, Jetzt, Von, ole, vorBalken, historie);

        StellbareUhr pcUhr{ole(0)};
        UhrEinsetzen uhrEingesetzt{pcUhr};
        StillePumpe pumpe;
        EreignisschleifeEinsetzen pumpeEingesetzt{pumpe};
        Faenger status;
        const KopfBauer kopf = Testkopf;
        std::filesystem::remove(pfad);
        std::filesystem::remove(Uhrbuchpfad(pfad));
        bool geprueft = false, schreiberGeprueft = false;
        // The run before, by the clock before the step.
        pcUhr.setze(systemzeitAusOle(pcSek(Stopp * 1000, f.versatzMs)));
        for (const Markthandel& h : markt)
            if (h.ms >= Aufnahme * 1000 && h.ms < Stopp * 1000) {
                const Tickdatensatz x{pcSek(h.ms, f.versatzMs), h.kurs, h.volumen};
                SchreibeTick({pfad, kopf, &schreiberGeprueft, [x] { return x; }}, status);
            }
        // The stream, by the clock after it: the TWS's last trade sent again,
        // then every one from the subscription on.
        Nahtstelle naht(AufloesungSekunde);
        naht.neuesAbo();
        std::vector<Tickdatensatz> strom;
        std::size_t erster = 0;
        while (erster + 1 < markt.size() && markt[erster + 1].ms < Abo * 1000) ++erster;
        strom.push_back({pcSek(Abo * 1000, nachher), markt[erster].kurs, markt[erster].volumen});
        for (std::size_t i = erster + 1; i < markt.size(); ++i)
            strom.push_back({pcSek(markt[i].ms, nachher), markt[i].kurs, markt[i].volumen});
        std::size_t geliefert = 0;
        const auto liefereBis = [&](std::int64_t twsMs) {
            for (; geliefert < strom.size() && (geliefert == 0 || markt[erster + geliefert].ms < twsMs); ++geliefert) {
                const Tickdatensatz x = strom[geliefert];
                pcUhr.setze(systemzeitAusOle(x.Zeitpunkt));
                SchreibeTick({pfad, kopf, &schreiberGeprueft, [x] { return x; }, {}, true, nullptr, &naht}, status);
            }
        };
        liefereBis(Jetzt * 1000);
        const auto datei = leseAlle(pfad);
        // (the file shows the step: the stream's stamps step back)
        ASSERT_NE(std::adjacent_find(datei.begin(), datei.end(),
                                     [](const auto& a, const auto& b) { return b.Zeitpunkt < a.Zeitpunkt; }),
                  datei.end());

        Uhrbuch buch;
        const std::vector<Tickdatensatz> live(strom.begin(), strom.begin() + static_cast<std::ptrdiff_t>(geliefert));
        // The stored end's clock, saved with it, is the one before the step.
        const Nahtplan plan = PlaneNebenDemStrom(pfad, naht, buch, uhrbereichAus(nachher), historie, vorBalken, live,
                                                 pcSek(Jetzt * 1000, nachher), uhrbereichAus(f.versatzMs));
        MergeNebenDemStrom(pfad, geprueft, naht, buch, plan, status);
        liefereBis(INT64_MAX);

        double ist = 0;
        std::map<Schluessel, int> stehen;
        for (const auto& x : leseAlle(pfad)) {
            ist += x.Volumen;
            ++stehen[schluessel(x)];
        }
        // Every trade the run before stored from before history's first bar
        // stands still (the total may hide a loss beside a trade sent again).
        for (const Markthandel& h : markt)
            if (h.ms >= Aufnahme * 1000 && h.ms < Von * 1000) {
                EXPECT_GT(stehen[schluessel({pcSek(h.ms, f.versatzMs), h.kurs, h.volumen})]--, 0)
                    << "lost before history: the trade at the TWS's " << h.ms << " ms";
            }
        // Where the stream's first trades are not found in the bars, history
        // reaches the latest second the TWS's clock allows: the stream's
        // trades of those seconds, the one sent again too, may stand twice
        // (handelsnaht.h), no more.
        double darfDoppelt = 0;
        if (!plan.befund.gefunden && !plan.historieTws.empty())
            for (std::size_t i = 0; i < strom.size(); ++i)
                if (!(ole(sekundeVon(markt[erster + i].ms)) > plan.historieTws.back().Zeitpunkt + NahtstellenToleranz))
                    darfDoppelt += strom[i].Volumen;
        EXPECT_GE(ist, soll - 1e-3) << "of the volume lost";
        if (!plan.anfangUnsicher) {
            EXPECT_LE(ist, soll + darfDoppelt + 1e-3) << "of the volume twice";
        }
    }
    std::filesystem::remove_all(ordner);
}

}  // namespace
}  // namespace vqx::test
