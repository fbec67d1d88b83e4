// rec_taipan's tick cache beside the per-tick writer, for the same ticks:
//   BM_TickCache/<ticks/s>/<titles>/<kinds>     caching each tick plus its share of
//                                               the cache timer's runs at the interval
//                                               that tick rate selects
//   BM_SchreibeTick/<ticks/s>/<titles>/<kinds>  the core's writer, one open and append per tick
//   BM_TickCacheDurchsatz                        200 titles x 3 kinds, whole timer intervals
//                                               at 5000 ticks/s: sustained ticks per second
// After the table: cache / writer per tick (goal <= 0.1).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/benchhilfe.h"
#include "core/tickfile/tickschreiber.h"
#include "platform/oledate.h"
#include "taipan/modul.h"

using namespace vqx;
using namespace vqx::TaiPanRTModul;

namespace {

struct Still final : Meldungsziel {
    void NeueStatusMeldung(const std::string&, bool) override {}
};

constexpr std::int32_t kArten[] = {kursart::Bezahlt, kursart::Brief, kursart::Geld};

std::vector<std::shared_ptr<clTitelDef>> titelAnlegen(const std::string& katalog, int anzahl) {
    NeuerLauf();
    Programmordner = bench::ordner() / "";
    Datenordner = bench::ordner() / "";
    std::vector<std::shared_ptr<clTitelDef>> titel;
    for (int i = 0; i < anzahl; ++i) {
        auto t = std::make_shared<clTitelDef>();
        t->SymbolNr = 1000 + i;
        t->WKN = "W" + std::to_string(i);
        t->Name = "Titel " + std::to_string(i);
        t->Katalog = katalog;
        t->setzeAktiv(true);
        titel.push_back(t);
    }
    return titel;
}

// The n-th tick of the stream: titles in turn, then the next kind.
struct Strom {
    int titel, arten;
    double rate;
    std::int64_t n = 0;
    double start = oleDatum(2026, 3, 10) + 0.4;
    int t() const { return static_cast<int>(n % titel); }
    std::int32_t k() const { return kArten[(n / titel) % arten]; }
    double zeit() const { return start + static_cast<double>(n) / rate / 86400.0; }
    float kurs() const { return 100.0f + static_cast<float>(n % 400) * 0.25f; }
};

void BM_TickCache(benchmark::State& state) {
    Strom s{static_cast<int>(state.range(1)), static_cast<int>(state.range(2)), static_cast<double>(state.range(0))};
    auto titel = titelAnlegen("cache" + std::to_string(state.range(1)), s.titel);
    KurseProSekundeSmooth = static_cast<float>(s.rate);
    // Ticks between two timer runs at the interval this rate selects.
    const std::int64_t jeLauf = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(s.rate * DatenCacheIntervallFuer(KurseProSekundeSmooth) / 1000.0));
    for (auto _ : state) {
        SpeichereTickImCache(titel[static_cast<std::size_t>(s.t())], s.k(), s.kurs(), 1, s.zeit());
        if (++s.n % jeLauf == 0) DatenCacheTimer();
    }
    SchreibeAlleTickCaches();
    state.SetItemsProcessed(state.iterations());
}

void BM_SchreibeTick(benchmark::State& state) {
    Strom s{static_cast<int>(state.range(1)), static_cast<int>(state.range(2)), static_cast<double>(state.range(0))};
    auto titel = titelAnlegen("einzeln" + std::to_string(state.range(1)), s.titel);
    Still still;
    for (auto _ : state) {
        clTitelDef& t = *titel[static_cast<std::size_t>(s.t())];
        const std::int32_t k = s.k();
        TickZiel ziel;
        ziel.pfad = ErmittleTitelordner(t) + ErmittleDateiname(t, k);
        ziel.kopf = [&t, k](Tickdateikopf& kopf) { BaueTickdateikopf(kopf, t, k); };
        ziel.geprueft = t.KonsistenzFlag(k);
        const Tickdatensatz satz{s.zeit(), s.kurs(), 1};
        ziel.satz = [satz] { return satz; };
        SchreibeTick(ziel, still);
        ++s.n;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TickCacheDurchsatz(benchmark::State& state) {
    Strom s{200, 3, 5000};
    auto titel = titelAnlegen("durchsatz", s.titel);
    KurseProSekundeSmooth = 5000;
    const std::int64_t jeLauf = 5000 * DatenCacheIntervallFuer(5000) / 1000;
    for (auto _ : state) {
        for (std::int64_t i = 0; i < jeLauf; ++i, ++s.n)
            SpeichereTickImCache(titel[static_cast<std::size_t>(s.t())], s.k(), s.kurs(), 1, s.zeit());
        DatenCacheTimer();
    }
    state.SetItemsProcessed(state.iterations() * jeLauf);
}

BENCHMARK(BM_TickCache)->Args({1000, 20, 2})->Args({5000, 200, 3})->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_SchreibeTick)->Args({1000, 20, 2})->Args({5000, 200, 3})->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_TickCacheDurchsatz)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    return bench::laufe(argc, argv,
                        {{"BM_TickCache/1000/20/2", "BM_SchreibeTick/1000/20/2",
                          "cache / writer per tick, 20 titles x 2 kinds at 1000 ticks/s (goal <= 0.1)"},
                         {"BM_TickCache/5000/200/3", "BM_SchreibeTick/5000/200/3",
                          "cache / writer per tick, 200 titles x 3 kinds at 5000 ticks/s (goal <= 0.1)"}});
}
