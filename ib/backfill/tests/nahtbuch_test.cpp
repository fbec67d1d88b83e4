// A seeded ledger of rec_ib's seam over generated markets: the TWS's trades
// by its clock, its 1-second bars, the live stream stamped with the PC's
// second of arrival, the real search for the seam and the real writer and
// merge as the back-fill uses them. Per second of the market the file holds
// each trade's volume once, in time order. Where the data cannot decide (the
// trades fit more than one place, or none), a second copy is allowed; a loss
// never.
//
// VQX_IBNAHT_SAAT (first seed), VQX_IBNAHT_FAELLE (how many), VQX_IBNAHT_ZEIGEN=1
// (print a case's roads and file).
#include <gtest/gtest.h>
#include <stdlib.h>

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
#include <string>
#include <vector>

#include "core/tickfile/merge.h"
#include "core/tickfile/nahtstelle.h"
#include "core/tickfile/tests/nahtbuch.h"
#include "core/tickfile/tickschreiber.h"
#include "ib/backfill/handelsnaht.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/oledate.h"
#include "platform/testhilfe.h"
#include "platform/uhr.h"

namespace vqx::test::nahtbuch {
namespace {

constexpr double Sekunde = 1.0 / 86400.0;


struct Faenger final : Meldungsziel {
    std::vector<std::string> zeilen;
    void NeueStatusMeldung(const std::string& text, bool) override { zeilen.push_back(text); }
};

// The merge lets events run; nothing else comes here.
struct StillePumpe final : Ereignisschleife {
    void einmal() override {}
    bool warteBis(const std::function<bool()>& b, std::chrono::milliseconds) override { return b(); }
};

struct Handel {
    std::int64_t ms;  // by the TWS's clock, from the case's day on
    float kurs, volumen;
};

struct Ergebnis {
    std::string fehler;  // empty: the case holds
    bool unentschieden = false;
};

Ergebnis buchfall(std::uint64_t saat, const std::string& pfad, bool zeigen) {
    std::mt19937_64 rng(saat);
    const auto zufall = [&](std::int64_t von, std::int64_t bis) {
        return std::uniform_int_distribution<std::int64_t>(von, bis)(rng);
    };
    const double tag = oleDatum(2026, 12, 15) + 10.0 / 24;
    const auto ole = [tag](std::int64_t ms) {
        return tag + static_cast<double>(ms >= 0 ? ms / 1000 : -((999 - ms) / 1000)) * Sekunde;
    };
    const auto sekundeVon = [tag](double o) { return static_cast<std::int64_t>(std::llround((o - tag) * 86400.0)); };

    // The market: runs of equal trades, many in one second, quiet stretches.
    const float kurse[] = {100, 100.5f, 101};
    const float volumina[] = {1, 2, 5, 10};
    std::vector<Handel> markt;
    std::int64_t t = 1'000'000;
    const int anzahl = static_cast<int>(zufall(10, 120));
    for (int i = 0; i < anzahl; ++i) {
        const auto art = zufall(0, 99);
        t += art < 25 ? zufall(0, 30) : art < 60 ? zufall(30, 600) : art < 90 ? zufall(600, 3000) : zufall(3000, 20000);
        const bool gleich = i > 0 && zufall(0, 2) == 0;
        markt.push_back({t, gleich ? markt.back().kurs : kurse[zufall(0, 2)],
                         gleich ? markt.back().volumen : volumina[zufall(0, 3)]});
    }
    // The TWS's clock against the PC's (TWS minus PC), and the reading of
    // it at the connection: the TWS tells whole seconds.
    const std::int64_t versatzMs = zufall(0, 3) == 0 ? zufall(-999, 999) : zufall(-700'000, 700'000);
    const std::int64_t verbindungPc = markt.front().ms - versatzMs - zufall(0, 60'000);
    const std::int64_t twsSekunde = (verbindungPc + versatzMs) / 1000;  // the ms are positive here
    const std::int64_t vonMs = twsSekunde * 1000 - verbindungPc;
    const double v = static_cast<double>(vonMs) / 1000.0;
    const Uhrbereich uhr{static_cast<std::int32_t>(std::floor(v)) - 1, static_cast<std::int32_t>(std::ceil(v)) + 1,
                         static_cast<std::int32_t>(std::llround(static_cast<double>(vonMs + 500) / 1000.0))};

    // The subscription between two trades: the TWS sends its last trade
    // again, then every later one as it comes, a few ms after it, sometimes
    // a second late; the stream keeps their order.
    const int erster = static_cast<int>(zufall(1, anzahl - 1));
    const std::int64_t abo = markt[erster - 1].ms + (markt[erster].ms - markt[erster - 1].ms) / 2;
    struct Live {
        int handel;
        std::int64_t ankunftPc;
    };
    std::vector<Live> strom;
    std::int64_t ankunft = abo - versatzMs + zufall(1, 50);
    strom.push_back({erster - 1, ankunft});
    for (int i = erster; i < anzahl; ++i) {
        const std::int64_t verzug = zufall(0, 7) == 0 ? zufall(200, 1000) : zufall(1, 60);
        ankunft = std::max(ankunft, markt[i].ms - versatzMs + verzug);
        strom.push_back({i, ankunft});
    }
    const auto liveSatz = [&](const Live& l) {
        return Tickdatensatz{ole(l.ankunftPc), markt[l.handel].kurs, markt[l.handel].volumen};
    };

    // The back-fill asks once the stream wrote and two seconds more passed,
    // up to the TWS's "now"; the gap began some seconds before the
    // subscription. Its answer has the bars of the seconds over then.
    const std::int64_t anfragePc = strom.front().ankunftPc + 2000 + zufall(0, 3000);
    const std::int64_t anfrageTws = anfragePc + versatzMs;
    const std::int64_t lueckeTws = (abo - zufall(1000, 60'000)) / 1000 * 1000;
    std::vector<Tickdatensatz> balken;
    for (const auto& h : markt) {
        if (h.ms < lueckeTws) continue;
        if (h.ms / 1000 >= anfrageTws / 1000) break;
        const double s = ole(h.ms);
        if (!balken.empty() && balken.back().Zeitpunkt == s) {
            balken.back().Kurs = h.kurs;
            balken.back().Volumen += h.volumen;
        } else {
            balken.push_back({s, h.kurs, h.volumen});
        }
    }
    // The answer is taken a second after the request at the earliest (the
    // run's least time a window lasts); the merge then waits for this PC's
    // clock to pass history's last second, as long as the TWS's clock runs
    // ahead and two seconds more.
    std::int64_t mergePc = anfragePc + zufall(1000, 3000);

    // The run: the real writer, search and merge.
    StellbareUhr pcUhr{ole(verbindungPc)};
    UhrEinsetzen uhrEingesetzt{pcUhr};
    StillePumpe pumpe;
    EreignisschleifeEinsetzen pumpeEingesetzt{pumpe};
    Faenger status;
    KeineFortschrittsanzeige anzeige;
    const KopfBauer kopf = [](Tickdateikopf& k) {
        setzeFeld(k.Kennung, Dateikennung);
        k.MitVolumen = -1;
    };
    std::filesystem::remove(pfad);
    Nahtstelle naht(AufloesungSekunde);
    naht.neuesAbo();
    bool geprueft = false, schreiberGeprueft = false;
    std::size_t geliefert = 0;
    const auto liefereBis = [&](std::int64_t pcMs) {
        for (; geliefert < strom.size() && strom[geliefert].ankunftPc < pcMs; ++geliefert) {
            const Tickdatensatz s = liveSatz(strom[geliefert]);
            SchreibeTick({pfad, kopf, &schreiberGeprueft, [s] { return s; }, {}, true, nullptr, &naht}, status);
        }
    };
    liefereBis(mergePc);
    std::vector<Tickdatensatz> live;
    for (std::size_t i = 0; i < geliefert; ++i) live.push_back(liveSatz(strom[i]));

    Handelsnaht befund;
    std::vector<Tickdatensatz> historie;
    if (!balken.empty()) {
        befund = SucheHandelsnaht(balken, live, true, true, tag + static_cast<double>(anfragePc) / 86'400'000.0, uhr);
        historie = befund.historie;
    }
    if (!historie.empty()) {
        const std::int32_t versatz = befund.versatz ? *befund.versatz : uhr.mitte;
        const double ab = naht.liveAb();
        const double bis = std::nextafter(ab - NahtstellenToleranz, -HUGE_VAL);
        // The one window reached the TWS's "now", asked after the stream began.
        std::vector<Zeitspanne> spannen = {{balken.front().Zeitpunkt - versatz * Sekunde, bis}};
        if (spannen[0].von > spannen[0].bis) spannen = {{historie.front().Zeitpunkt - 2 * NahtstellenToleranz,
                                                         historie.front().Zeitpunkt - 2 * NahtstellenToleranz}};
        const std::int64_t letzteSekundePc = (sekundeVon(historie.back().Zeitpunkt) + 1) * 1000;
        const std::int64_t warten = (std::max(0, uhr.mitte) + 2) * std::int64_t{1000};
        const std::int64_t bisPc = std::min(std::max(mergePc, letzteSekundePc), mergePc + warten);
        liefereBis(bisPc);
        mergePc = bisPc;
        pcUhr.setze(systemzeitAusOle(ole(mergePc)));
        MergeZiel ziel;
        ziel.pfad = pfad;
        ziel.kopf = kopf;
        ziel.geprueft = &geprueft;
        ziel.volumenFilter = true;
        ziel.spannen = spannen;
        ziel.naht = &naht;
        ziel.ganzeAntwort = true;
        ArbeiteDatenEin(anzeige, ziel, historie, status);
    }
    liefereBis(INT64_MAX);

    // The ledger: the stream's records all stand, in order; the others are
    // history's, at the TWS's seconds.
    std::vector<Tickdatensatz> datei;
    if (const auto inhalt = leseDatei(pfad); inhalt && inhalt->size() >= KopfLaenge)
        for (std::size_t p = KopfLaenge; p + SatzLaenge <= inhalt->size(); p += SatzLaenge)
            datei.push_back(Tickdatensatz::ausBytes(reinterpret_cast<const std::uint8_t*>(inhalt->data() + p)));
    if (zeigen) {
        std::printf("  clock %+" PRId64 " ms, range %d..%d (%d), subscription %" PRId64 ", request %" PRId64
                    " (TWS), merge %" PRId64 " (PC)\n",
                    versatzMs, uhr.von, uhr.bis, uhr.mitte, abo, anfrageTws, mergePc);
        for (const auto& h : markt) std::printf("  trade %" PRId64 " %g x %g\n", h.ms, h.kurs, h.volumen);
        for (const auto& l : strom)
            std::printf("  live %" PRId64 " (trade %" PRId64 ") %g x %g\n", l.ankunftPc, markt[l.handel].ms,
                        markt[l.handel].kurs, markt[l.handel].volumen);
        for (const auto& s : historie) std::printf("  history %" PRId64 " %g x %g\n", sekundeVon(s.Zeitpunkt), s.Kurs, s.Volumen);
        for (const auto& s : datei) std::printf("  file %" PRId64 " %g x %g\n", sekundeVon(s.Zeitpunkt), s.Kurs, s.Volumen);
        for (const auto& z : status.zeilen) std::printf("  status %s\n", z.c_str());
        std::printf("  found %d, ambiguous %d, disagreeing %d\n", befund.gefunden, befund.mehrdeutig, befund.widerspruch);
    }
    Ergebnis r;
    r.unentschieden = !befund.gefunden;
    for (std::size_t i = 1; i < datei.size(); ++i)
        if (datei[i].Zeitpunkt < datei[i - 1].Zeitpunkt - NahtstellenToleranz) {
            r.fehler = "out of time order at record " + std::to_string(i);
            return r;
        }
    std::map<std::int64_t, double> soll, ist;  // volume per second of the market, by the TWS's clock
    for (std::size_t i = 0; i < markt.size(); ++i)
        if (markt[i].ms >= lueckeTws || static_cast<int>(i) >= erster - 1) soll[markt[i].ms / 1000] += markt[i].volumen;
    std::size_t j = 0;
    for (const auto& s : datei) {
        if (j < strom.size() && s == liveSatz(strom[j])) {
            ist[markt[strom[j].handel].ms / 1000] += s.Volumen;
            ++j;
        } else {
            ist[sekundeVon(s.Zeitpunkt)] += s.Volumen;
        }
    }
    if (j < strom.size()) {
        r.fehler = "live trade " + std::to_string(j) + " of " + std::to_string(strom.size()) + " lost";
        return r;
    }
    for (const auto& [sek, vol] : soll) {
        const double da = ist.count(sek) ? ist[sek] : 0;
        if (da < vol - 1e-3) {
            r.fehler = "second " + std::to_string(sek) + ": " + std::to_string(vol - da) + " of the volume lost";
            return r;
        }
        if (da > vol + 1e-3 && !r.unentschieden) {
            r.fehler = "second " + std::to_string(sek) + ": " + std::to_string(da - vol) + " of the volume twice";
            return r;
        }
    }
    for (const auto& [sek, vol] : ist)
        if (!soll.count(sek) && vol > 0 && !r.unentschieden) {
            r.fehler = "second " + std::to_string(sek) + ": volume " + std::to_string(vol) + " the market has not";
            return r;
        }
    return r;
}

TEST(IBNahtbuch, JederHandelStehtEinmal) {
    const std::string ordner = vqx::test::Buchordner("vqxibnaht");
    ASSERT_FALSE(ordner.empty());
    TempOrdner tmp;
    const std::string pfad = ordner + "/IBNAHT.VQX";
    const std::uint64_t basis = vqx::test::Umgebungszahl("VQX_IBNAHT_SAAT", 0x1b5eed00);
    const std::uint64_t faelle = vqx::test::Umgebungszahl("VQX_IBNAHT_FAELLE", 15000);
    const bool zeigen = vqx::test::Umgebungszahl("VQX_IBNAHT_ZEIGEN", 0) != 0;
    std::size_t unentschieden = 0, fehler = 0, gelaufen = 0;
    for (std::uint64_t n = 0; n < faelle && fehler < 5; ++n, ++gelaufen) {
        const std::uint64_t saat = basis + n;
        const auto r = buchfall(saat, pfad, zeigen);
        if (r.unentschieden) ++unentschieden;
        if (!r.fehler.empty()) {
            ++fehler;
            ADD_FAILURE() << "seed 0x" << std::hex << saat << std::dec << ": " << r.fehler << " (again: VQX_IBNAHT_SAAT=0x"
                          << std::hex << saat << " VQX_IBNAHT_FAELLE=1 VQX_IBNAHT_ZEIGEN=1)";
        }
    }
    std::filesystem::remove_all(ordner);
    std::cout << "[ ib seam  ] " << gelaufen << " cases, " << unentschieden << " not decided by the trades ("
              << (gelaufen ? 100 * unentschieden / gelaufen : 0) << " %)\n";
}

}  // namespace
}  // namespace vqx::test::nahtbuch
