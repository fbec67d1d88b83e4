// sifter, each beside a baseline:
//   BM_Pruefen/n       the spike filter's test over a file of n records: read,
//                      both statistics passes, the filter, with the records
//                      in memory (below the memory budget), as for every file
//                      of a run after its first (the buffer is kept)
//   BM_PruefenNeu/n    the same for the first file of a run: the buffer is
//                      allocated anew
//   BM_PruefenStrom/n  the same with the file read again by each pass (as
//                      above the budget)
//   BM_LeseBasis/n     a buffered sequential read of the same bytes
//   BM_Filtern/n       the spike filter saving: the same passes, then the
//                      filter once more into the rewrite's copy, synced and
//                      renamed over the file, with the conversion mark
//   BM_KopieBasis/n    a plain copy of the same bytes: read, written,
//                      fsync, renamed over the file
// The file (a quiet market, one tick a second, a few outliers) is generated
// once in a temporary folder that is removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/benchhilfe.h"
#include "core/tickfile/format.h"
#include "platform/dateien.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "sifter/engine/werkbank.h"

using namespace vqx;

namespace {

using bench::ordner;

// A run that shows nothing and is never cancelled.
struct StilleAnzeige : sifter::Laufanzeige {
    void Status(const std::string&) override {}
    void Banner(const std::string&) override {}
    void SetzeFortschrittMaximum(std::int64_t) override {}
    void SetzeFortschritt(std::int64_t) override {}
    void Piep() override {}
    void ZeigeDatei(const std::string&) override {}
    bool AbbruchVerlangt() override { return false; }
};

// The overwrite question is answered "Ja".
struct Ja : Meldungsanzeige {
    int zeige(const std::string&, int, int) override { return meldung::ErgebnisJa; }
    int zeigeSystem(const std::string&, int) override { return meldung::ErgebnisJa; }
};

std::int64_t bytesVon(std::int64_t n) { return KopfLaenge + n * SatzLaenge; }

// Written once, 1 MB at a time.
const std::string& datei(std::int64_t n) {
    static std::string pfad;
    if (!pfad.empty()) return pfad;
    pfad = ordner() / "FDAX.VQX";
    Tickdateikopf k;
    setzeFeld(k.Kennung, Dateikennung);
    const auto kopf = k.alsBytes();
    const double start = oleDatum(2024, 3, 12);
    bench::schreibeGeneriert(pfad, {kopf.begin(), kopf.end()}, n, [&](std::vector<std::uint8_t>& puffer, std::int64_t i) {
        const double d = static_cast<double>(i);
        float kurs = static_cast<float>(18000.0 + 5.0 * (std::sin(d * 0.7) + 0.5 * std::sin(d * 1.9)));
        if (i % 1000003 == 500000) kurs *= 1.01f;
        const auto b = Tickdatensatz{start + d / 86400.0, kurs, 1}.alsBytes();
        puffer.insert(puffer.end(), b.begin(), b.end());
    });
    return pfad;
}

// One file through the filter as a run does it; true when it was filtered.
bool filtere(sifter::Werkbank& w, const std::string& pfad, bool speichern) {
    sifter::Statistik s;
    if (!w.LeseTickdatei(pfad, false, true) || !w.BerechneStatistik(s) || !w.FiltereTicks(s, {})) return false;
    return !speichern || w.SchreibeTickdatei();
}

StilleAnzeige anzeige;

// The Werkbank of a run over many files: its buffer stays from file to file
// (and from one repetition to the next here).
sifter::Werkbank& laufende(std::uint64_t budget) {
    static sifter::Werkbank imSpeicher(anzeige, sifter::StandardSpeicherbudget), strom(anzeige, 0);
    return budget == 0 ? strom : imSpeicher;
}

void pruefe(benchmark::State& state, std::uint64_t budget, bool neu) {
    const std::string& pfad = datei(state.range(0));
    sifter::Werkbank& w = laufende(budget);
    if (!neu) filtere(w, pfad, false);  // the run's first file
    for (auto _ : state) {
        if (neu) {
            sifter::Werkbank erste(anzeige, budget);
            if (!filtere(erste, pfad, false)) state.SkipWithError("not filtered");
        } else if (!filtere(w, pfad, false)) {
            state.SkipWithError("not filtered");
        }
    }
    state.SetBytesProcessed(state.iterations() * bytesVon(state.range(0)));
}

void BM_Pruefen(benchmark::State& state) { pruefe(state, sifter::StandardSpeicherbudget, false); }
BENCHMARK(BM_Pruefen)->Arg(10000000)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_PruefenNeu(benchmark::State& state) { pruefe(state, sifter::StandardSpeicherbudget, true); }
BENCHMARK(BM_PruefenNeu)->Arg(10000000)->Unit(benchmark::kMillisecond)->Repetitions(3)->DisplayAggregatesOnly(true);

void BM_PruefenStrom(benchmark::State& state) { pruefe(state, 0, false); }
BENCHMARK(BM_PruefenStrom)->Arg(10000000)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_LeseBasis(benchmark::State& state) {
    const std::string& pfad = datei(state.range(0));
    std::vector<char> puffer(1 << 20);
    for (auto _ : state) benchmark::DoNotOptimize(bench::leseGepuffert(pfad, puffer));
    state.SetBytesProcessed(state.iterations() * bytesVon(state.range(0)));
}
BENCHMARK(BM_LeseBasis)->Arg(10000000)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_Filtern(benchmark::State& state) {
    const std::string& pfad = datei(state.range(0));
    Ja ja;
    setzeMeldungsanzeige(&ja);
    sifter::Werkbank& w = laufende(sifter::StandardSpeicherbudget);
    for (auto _ : state)
        if (!filtere(w, pfad, true)) state.SkipWithError("not saved");
    setzeMeldungsanzeige(nullptr);
    state.SetBytesProcessed(state.iterations() * bytesVon(state.range(0)));
}
BENCHMARK(BM_Filtern)->Arg(10000000)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_KopieBasis(benchmark::State& state) {
    const std::string& pfad = datei(state.range(0));
    const std::string ziel = pfad + ".kopie";
    std::vector<char> puffer(1 << 20);
    for (auto _ : state) {
        const int ein = ::open(pfad.c_str(), O_RDONLY);
        const int aus = ::open(ziel.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (ssize_t r; (r = ::read(ein, puffer.data(), puffer.size())) > 0;)
            if (::write(aus, puffer.data(), static_cast<std::size_t>(r)) != r) state.SkipWithError("write failed");
        ::fsync(aus);
        ::close(aus);
        ::close(ein);
        if (::rename(ziel.c_str(), pfad.c_str()) != 0) state.SkipWithError("rename failed");
    }
    state.SetBytesProcessed(state.iterations() * bytesVon(state.range(0)));
}
BENCHMARK(BM_KopieBasis)->Arg(10000000)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    return bench::laufe(argc, argv,
                        {{"BM_Pruefen/10000000", "BM_LeseBasis/10000000",
                          "test mode / buffered read, time (goal <= 2, i.e. throughput >= 0.5)"},
                         {"BM_PruefenNeu/10000000", "BM_LeseBasis/10000000",
                          "test mode, first file of a run / buffered read, time"},
                         {"BM_PruefenStrom/10000000", "BM_LeseBasis/10000000",
                          "test mode reading each pass / buffered read, time"},
                         {"BM_Filtern/10000000", "BM_KopieBasis/10000000",
                          "filter and rewrite / copy with fsync and rename (goal <= 2)"}});
}
