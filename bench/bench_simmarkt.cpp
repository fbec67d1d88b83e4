// The simulated market's day's volume, as a busy simulated server asks for
// it (50 events a second, half an hour into the hour):
//   BM_TagesvolumenJeHandel  the day's volume at every trade of a minute,
//                            in time order (a stream or a history block)
//   BM_HandelDerMinute       the same minute's events listed and their trade
//                            sizes added: what the trades cost to make at all
//   BM_SimBisRunde           a turn of the simulated b.i.s server: 15 titles
//                            streaming, 20 ms of market each
//   BM_EreignisseDerRunde    the same 20 ms of events of the 15 titles listed
// After the table: per trade and per turn against the events alone
// (goals <= 1 and <= 2).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/benchhilfe.h"
#include "bis/sim/simbistransport.h"
#include "platform/oledate.h"
#include "platform/uhr.h"
#include "simfeed/markt.h"

using namespace vqx;

namespace {

constexpr double Rate = 50;
const simfeed::Instrument Aktie{"BIS-3-846959-0-0", simfeed::Art::Aktie, "MMO"};
const std::int64_t Anfang =
    unixAusOle(oleDatum(2026, 12, 15) + oleZeit(10, 30, 0)) * 1000;  // half an hour in

void BM_TagesvolumenJeHandel(benchmark::State& state) {
    const simfeed::Markt m({7, Rate});
    m.tagesvolumen(Aktie, Anfang);  // the day up to here, once
    std::int64_t von = Anfang, handel = 0;
    double summe = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto ereignisse = m.ereignisse(Aktie, von, von + 60000);
        state.ResumeTiming();
        for (const auto& e : ereignisse)
            if (e.art == simfeed::Ereignisart::Handel) {
                summe += m.tagesvolumen(Aktie, e.zeitMs);
                ++handel;
            }
        von += 60000;
    }
    benchmark::DoNotOptimize(summe);
    state.SetItemsProcessed(handel);
}

void BM_HandelDerMinute(benchmark::State& state) {
    const simfeed::Markt m({7, Rate});
    std::int64_t von = Anfang, handel = 0;
    double summe = 0;
    for (auto _ : state) {
        for (const auto& e : m.ereignisse(Aktie, von, von + 60000))
            if (e.art == simfeed::Ereignisart::Handel) {
                summe += e.groesse;
                ++handel;
            }
        von += 60000;
    }
    benchmark::DoNotOptimize(summe);
    state.SetItemsProcessed(handel);
}

struct Runde {
    StellbareUhr uhr{oleDatum(2026, 12, 15) + oleZeit(10, 30, 0)};
    UhrEinsetzen einsetzen{uhr};
    std::unique_ptr<bis::sim::SimBisTransport> sim;
    std::vector<std::uint8_t> puffer = std::vector<std::uint8_t>(bis::Pufferlaenge);

    Runde() {
        sim = std::make_unique<bis::sim::SimBisTransport>(simfeed::MarktEinstellungen{7, Rate});
        sim->Oeffnen(bis::slot::Anfragen, 0);
        sim->Oeffnen(bis::slot::Eigener, 0);
        std::string eintraege;
        const auto& titel = sim->universum().titel;
        for (const auto& t : titel)
            eintraege += std::to_string(t.Handelsplatz) + "," + std::to_string(t.SymbolNr) + "," +
                         std::to_string(t.Kontraktcode1) + "," + std::to_string(t.Kontraktcode2) + ";";
        const auto n = bis::baueNachricht({bis::slot::Eigener, 0, 16, 39},
                                          bis::Anfragetext(static_cast<int>(titel.size()), eintraege));
        sim->Senden(bis::slot::Anfragen, n.data(), static_cast<std::int32_t>(n.size()));
        // Until every title streams: its day's volume summed.
        for (int i = 0; i < 1000; ++i) weiter();
    }
    void weiter() {
        uhr.vorstellen(std::chrono::milliseconds(20));
        sim->Verarbeite();
        while (sim->Empfangen(bis::slot::Eigener, puffer.data(), bis::HoechsteLaenge) > 0) {
        }
    }
};

void BM_SimBisRunde(benchmark::State& state) {
    Runde r;
    for (auto _ : state) r.weiter();
    state.SetItemsProcessed(state.iterations());
}

void BM_EreignisseDerRunde(benchmark::State& state) {
    const simfeed::Markt m({7, Rate});
    const auto titel = bis::sim::SimUniversum::standard().titel;
    std::vector<simfeed::Instrument> inst;
    for (const auto& t : titel) inst.push_back(t.instrument());
    std::int64_t von = Anfang;
    std::size_t n = 0;
    for (auto _ : state) {
        for (const auto& i : inst) n += m.ereignisse(i, von, von + 20).size();
        von += 20;
    }
    benchmark::DoNotOptimize(n);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_TagesvolumenJeHandel)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_HandelDerMinute)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_SimBisRunde)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_EreignisseDerRunde)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    return bench::laufe(
        argc, argv,
        {{"BM_TagesvolumenJeHandel", "BM_HandelDerMinute",
          "day's volume per trade / the trade's events (goal <= 1)"},
         {"BM_SimBisRunde", "BM_EreignisseDerRunde", "server turn / its events (goal <= 2)"}});
}
