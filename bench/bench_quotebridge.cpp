// quotebridge's copies and conversions, each beside a baseline:
//   BM_MemcpyBaseline      memcpy of 1M intraday records (12 MB)
//   BM_FastTickDataAccess  the same records out of an automation array
//   BM_FastTickDataCopy    the same records between plain buffers
//   BM_CopyMem             the same bytes through CopyMem
//   BM_LeseMBF/k           a loop that only reads 1M MBF records of k fields
//   BM_MSConvert4, BM_MSConvert7   the conversion of those records
//   BM_LeseChart/k         a loop that only reads a ring of 32767 packed chart
//                          records of k columns (the largest ring a call takes)
//   BM_WinChartImp2, BM_WinChartImp3   the import of those records
// Times are per record; after the table the ratios of the medians are printed.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstring>
#include <vector>

#include "bench/benchhilfe.h"
#include "quotebridge/quotebridge.h"
#include "taipan/server/taipanserver.h"

namespace {

constexpr std::int32_t Saetze = 1'000'000;

using vqx::taipan::Intradaysatz;  // the record of rec_taipan's history blocks
static_assert(sizeof(Intradaysatz) == QB_INTRADAYSATZ_BYTES);
constexpr std::int16_t Ring = 32767;

std::vector<Intradaysatz>& quelle() {
    static std::vector<Intradaysatz> v = [] {
        std::vector<Intradaysatz> s(Saetze);
        for (std::int32_t i = 0; i < Saetze; ++i) s[i] = {i % 86400, 10.0f + float(i % 997) / 100.0f, i % 5000};
        return s;
    }();
    return v;
}

std::vector<Intradaysatz>& ziel() {
    static std::vector<Intradaysatz> v(Saetze, Intradaysatz{1, 1, 1});  // touched once before timing
    return v;
}

void zaehle(benchmark::State& state, std::int64_t saetze) { state.SetItemsProcessed(state.iterations() * saetze); }

void BM_MemcpyBaseline(benchmark::State& state) {
    auto& q = quelle();
    auto& z = ziel();
    for (auto _ : state) {
        std::memcpy(z.data(), q.data(), q.size() * sizeof(Intradaysatz));
        benchmark::ClobberMemory();
    }
    zaehle(state, Saetze);
}

void BM_FastTickDataAccess(benchmark::State& state) {
    auto& q = quelle();
    auto& z = ziel();
    QB_Array a;
    QB_Variant v;
    QB_SetzeArray(&a, q.data(), 1, std::uint32_t(q.size() * sizeof(Intradaysatz)), 0);
    QB_SetzeVariante(&v, QB_VT_UI1, &a);
    for (auto _ : state) {
        if (FastTickDataAccess(&v, z.data(), Saetze) != QB_OK) state.SkipWithError("copy refused");
        benchmark::ClobberMemory();
    }
    zaehle(state, Saetze);
}

void BM_FastTickDataCopy(benchmark::State& state) {
    auto& q = quelle();
    auto& z = ziel();
    for (auto _ : state) {
        if (FastTickDataCopy(q.data(), Saetze, z.data(), Saetze, Saetze) != QB_OK) state.SkipWithError("copy refused");
        benchmark::ClobberMemory();
    }
    zaehle(state, Saetze);
}

void BM_CopyMem(benchmark::State& state) {
    auto& q = quelle();
    auto& z = ziel();
    for (auto _ : state) {
        CopyMem(z.data(), q.data(), std::int32_t(q.size() * sizeof(Intradaysatz)));
        benchmark::ClobberMemory();
    }
    zaehle(state, Saetze);
}

// A table of 1M records of k MBF singles (and its header): dates 0 .. 999,
// so half the records fall into the window 250 .. 749; prices about 10 to 20.
std::vector<std::uint8_t> mbfTabelle(int k) {
    auto mbf = [](float x, std::uint8_t* b) {
        const auto u = std::bit_cast<std::uint32_t>(x);
        const std::uint32_t bruch = u & 0x7FFFFF;
        if (x == 0.0f) {
            std::memset(b, 0, 4);
            return;
        }
        b[0] = std::uint8_t(bruch);
        b[1] = std::uint8_t(bruch >> 8);
        b[2] = std::uint8_t(((bruch >> 16) & 0x7F) | ((u >> 31) << 7));
        b[3] = std::uint8_t(((u >> 23) & 0xFF) + 2);
    };
    std::vector<std::uint8_t> t(std::size_t(Saetze + 1) * k * 4);
    for (std::int32_t r = 1; r <= Saetze; ++r) {
        std::uint8_t* s = t.data() + std::size_t(r) * k * 4;
        mbf(float(r % 1000), s);
        for (int f = 1; f < k; ++f) mbf(10.0f + float((r * 7 + f) % 1000) / 100.0f, s + 4 * f);
    }
    return t;
}

const std::vector<std::uint8_t>& mbf4() {
    static const auto t = mbfTabelle(4);
    return t;
}
const std::vector<std::uint8_t>& mbf7() {
    static const auto t = mbfTabelle(7);
    return t;
}

// Reads every 4-byte field of every record once.
void leseFelder(benchmark::State& state, const std::vector<std::uint8_t>& t, int k) {
    for (auto _ : state) {
        std::uint32_t summe = 0;
        for (std::int32_t r = 1; r <= Saetze; ++r) {
            const std::uint8_t* s = t.data() + std::size_t(r) * k * 4;
            for (int f = 0; f < k; ++f) {
                std::uint32_t w;
                std::memcpy(&w, s + 4 * f, 4);
                summe += w;
            }
        }
        benchmark::DoNotOptimize(summe);
    }
    zaehle(state, Saetze);
}

void BM_LeseMBF(benchmark::State& state) {
    const int k = int(state.range(0));
    leseFelder(state, k == 4 ? mbf4() : mbf7(), k);
}

void BM_MSConvert4(benchmark::State& state) {
    const auto& t = mbf4();
    std::vector<std::int32_t> o1(Saetze), o2(Saetze);
    std::vector<float> o3(Saetze), o4(Saetze);
    for (auto _ : state) {
        benchmark::DoNotOptimize(MSConvert4(t.data(), Saetze + 1, 250, 749, o1.data(), o2.data(), o3.data(), o4.data()));
        benchmark::ClobberMemory();
    }
    zaehle(state, Saetze);
}

void BM_MSConvert7(benchmark::State& state) {
    const auto& t = mbf7();
    std::vector<std::int32_t> o1(Saetze);
    std::vector<std::vector<float>> o(6, std::vector<float>(Saetze));
    for (auto _ : state) {
        benchmark::DoNotOptimize(MSConvert7(t.data(), Saetze + 1, 250, 749, o1.data(), o[0].data(), o[1].data(),
                                            o[2].data(), o[3].data(), o[4].data(), o[5].data()));
        benchmark::ClobberMemory();
    }
    zaehle(state, Saetze);
}

// A ring of packed chart records of k columns: every 10th price and every
// 3rd later value 0.
std::vector<std::uint8_t> chart(int k) {
    std::vector<std::uint8_t> d(std::size_t(Ring) * k * 3);
    for (int r = 0; r < Ring; ++r)
        for (int c = 0; c < k; ++c) {
            const std::uint32_t v = (c == 0 ? r % 10 != 0 : r % 3 != 0) ? std::uint32_t(1000 + r * 13 + c) : 0;
            std::uint8_t* p = d.data() + (std::size_t(r) * k + c) * 3;
            p[0] = std::uint8_t(v);
            p[1] = std::uint8_t(v >> 8);
            p[2] = std::uint8_t(v >> 16);
        }
    return d;
}

std::vector<double> daten() {
    std::vector<double> d(Ring);
    for (int i = 0; i < Ring; ++i) d[i] = 40000.0 + i;
    return d;
}

void BM_LeseChart(benchmark::State& state) {
    const int k = int(state.range(0));
    const auto d = chart(k);
    const auto datum = daten();
    for (auto _ : state) {
        std::uint32_t summe = 0;
        double tage = 0;
        for (int r = 0; r < Ring; ++r) {
            const std::uint8_t* s = d.data() + std::size_t(r) * k * 3;
            for (int c = 0; c < k; ++c)
                summe += std::uint32_t(s[3 * c]) | std::uint32_t(s[3 * c + 1]) << 8 | std::uint32_t(s[3 * c + 2]) << 16;
            tage += datum[r];
        }
        benchmark::DoNotOptimize(summe);
        benchmark::DoNotOptimize(tage);
    }
    zaehle(state, Ring);
}

void BM_WinChartImp2(benchmark::State& state) {
    const auto d = chart(2);
    const auto original = daten();
    auto datum = original;
    std::vector<float> o1(Ring), o2(Ring);
    for (auto _ : state) {
        // The call moves the dates down in place: each run starts from the full set.
        state.PauseTiming();
        datum = original;
        state.ResumeTiming();
        benchmark::DoNotOptimize(WinChartImp2(Ring, 100, 40000, 80000, d.data(), 0.01f, datum.data(), o1.data(), o2.data()));
        benchmark::ClobberMemory();
    }
    zaehle(state, Ring);
}

void BM_WinChartImp3(benchmark::State& state) {
    const auto d = chart(5);
    const auto original = daten();
    auto datum = original;
    std::vector<std::vector<float>> o(5, std::vector<float>(Ring));
    for (auto _ : state) {
        state.PauseTiming();
        datum = original;
        state.ResumeTiming();
        benchmark::DoNotOptimize(WinChartImp3(Ring, 100, 40000, 80000, d.data(), 0.01f, datum.data(), o[0].data(),
                                              o[1].data(), o[2].data(), o[3].data(), o[4].data()));
        benchmark::ClobberMemory();
    }
    zaehle(state, Ring);
}

#define WIEDERHOLT ->Repetitions(5)->DisplayAggregatesOnly(true)
BENCHMARK(BM_MemcpyBaseline) WIEDERHOLT;
BENCHMARK(BM_FastTickDataAccess) WIEDERHOLT;
BENCHMARK(BM_FastTickDataCopy) WIEDERHOLT;
BENCHMARK(BM_CopyMem) WIEDERHOLT;
BENCHMARK(BM_LeseMBF)->Arg(4)->Arg(7) WIEDERHOLT;
BENCHMARK(BM_MSConvert4) WIEDERHOLT;
BENCHMARK(BM_MSConvert7) WIEDERHOLT;
BENCHMARK(BM_LeseChart)->Arg(2)->Arg(5) WIEDERHOLT;
BENCHMARK(BM_WinChartImp2) WIEDERHOLT;
BENCHMARK(BM_WinChartImp3) WIEDERHOLT;

}  // namespace

int main(int argc, char** argv) {
    using vqx::bench::Verhaeltnis;
    return vqx::bench::laufe(
        argc, argv,
        {Verhaeltnis{"BM_FastTickDataAccess", "BM_MemcpyBaseline", "FastTickDataAccess / memcpy (goal <= 1.1)"},
         Verhaeltnis{"BM_FastTickDataCopy", "BM_MemcpyBaseline", "FastTickDataCopy / memcpy (goal <= 1.1)"},
         Verhaeltnis{"BM_CopyMem", "BM_MemcpyBaseline", "CopyMem / memcpy (goal <= 1.1)"},
         Verhaeltnis{"BM_MSConvert4", "BM_LeseMBF/4", "MSConvert4 / read loop per record (goal <= 3)"},
         Verhaeltnis{"BM_MSConvert7", "BM_LeseMBF/7", "MSConvert7 / read loop per record (goal <= 3)"},
         Verhaeltnis{"BM_WinChartImp2", "BM_LeseChart/2", "WinChartImp2 / read loop per record (goal <= 3)"},
         Verhaeltnis{"BM_WinChartImp3", "BM_LeseChart/5", "WinChartImp3 / read loop per record (goal <= 3)"}});
}
