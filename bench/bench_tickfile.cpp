// The tick path and the merge, each beside a baseline:
//   BM_AppendBaseline   open, fstat, pwrite 16 bytes, close: the simplest append
//   BM_SchreibeTick     the same ticks through rec_ib's writer (title object,
//                       file name, folder, header builder, the writer)
//   BM_MergeTail/n      10,000 back-filled records merged into the last minutes
//                       of a file of n records
//   BM_MergeVorn/n      one record merged before the first record of a file of
//                       n records (1M and 100M): the whole file moves by one
//                       record. Its counters are the merge's memory: the peak
//                       of the heap it allocated (spitze_heap_bytes), the rise
//                       of the process's peak resident size (spitze_rss_bytes)
//                       and the file's size (datei_bytes). The 100M file (1.6
//                       GB) is written once by appends of 4 MB blocks and
//                       merged once; it and its journal need 3.2 GB of disk.
// Each but BM_MergeVorn runs five times; after the table the ratios of the
// medians are printed (writer / baseline, 8M / 1M merge), then the heap peak
// of the 100M merge against the 1M one. The merge's time is mostly its
// fsyncs, so it follows the disk's mood; the medians damp that.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/benchhilfe.h"
#include "core/programm.h"
#include "core/tickfile/format.h"
#include "core/tickfile/merge.h"
#include "core/tickfile/tickschreiber.h"
#include "ib/kern/ibtickdatei.h"
#include "platform/dateien.h"
#include "platform/oledate.h"
#include "platform/uhr.h"

// The heap while a measurement runs: what is allocated now and its peak,
// counted in the blocks malloc hands out. Single-threaded, as the programs.
namespace heap {
bool messen = false;
std::int64_t jetzt = 0;
std::int64_t spitze = 0;
}  // namespace heap

void* operator new(std::size_t n) {
    void* p = std::malloc(n > 0 ? n : 1);
    if (!p) throw std::bad_alloc();
    if (heap::messen) {
        heap::jetzt += static_cast<std::int64_t>(::malloc_usable_size(p));
        heap::spitze = std::max(heap::spitze, heap::jetzt);
    }
    return p;
}

void operator delete(void* p) noexcept {
    if (p && heap::messen) heap::jetzt -= static_cast<std::int64_t>(::malloc_usable_size(p));
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }

using namespace vqx;

namespace {

using bench::ordner;

constexpr int AnzahlTitel = 200;
constexpr int AnzahlKursarten = 4;
const char* const Suffixe[AnzahlKursarten] = {"", "-ASK", "-BID", "-BAV"};
const std::int32_t Kursarten[AnzahlKursarten] = {1, 2, 3, 5};

// rec_ib's own header of the file `basisname` and price kind.
KopfBauer kopfFuer(const std::string& basisname, std::int32_t kursart) {
    return [basisname, kursart](Tickdateikopf& k) {
        clTitelobjekt t;
        t.Dateiname = basisname;
        IBModul::BaueTickdateikopf(k, t, kursart);
    };
}

// One title and price kind as the recorder holds it.
struct Tickquelle {
    std::string ordner;
    std::string basisname;
    int kursart = 0;
    bool geprueft = false;
};

std::vector<Tickquelle> quellen(const std::string& unterordner) {
    std::filesystem::create_directories(ordner() / unterordner);
    std::vector<Tickquelle> v;
    for (int t = 0; t < AnzahlTitel; ++t)
        for (int k = 0; k < AnzahlKursarten; ++k)
            v.push_back({ordner() / unterordner + "/", "T" + std::to_string(t) + "@SMART_STK_EUR", k});
    return v;
}

// The recorder's own road: title object, file name, folder, header builder.
void schreibeEinenTick(clTitelobjekt& t, std::int32_t kursart, float kurs, float volumen) {
    IBModul::SchreibeTick(t, kursart, kurs, volumen, false);
}

class Zaehler : public Meldungsziel {
public:
    void NeueStatusMeldung(const std::string&, bool) override { ++anzahl; }
    int anzahl = 0;
};

void BM_AppendBaseline(benchmark::State& state) {
    auto q = quellen("baseline");
    std::vector<std::string> pfade;
    for (const auto& x : q) {
        const std::string name = x.basisname + Suffixe[x.kursart];
        pfade.push_back(x.ordner + name + ".VQX");
        Tickdateikopf k;
        kopfFuer(x.basisname, Kursarten[x.kursart])(k);
        const auto b = k.alsBytes();
        int fd = ::open(pfade.back().c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 || !io::schreibeAlles(fd, b.data(), b.size(), 0)) std::abort();
        ::close(fd);
    }
    std::size_t i = 0;
    float kurs = 100;
    for (auto _ : state) {
        int fd = ::open(pfade[i].c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        struct stat st;
        ::fstat(fd, &st);
        const auto b = Tickdatensatz{oleJetzt(), kurs, 1}.alsBytes();
        benchmark::DoNotOptimize(::pwrite(fd, b.data(), b.size(), st.st_size));
        ::close(fd);
        if (++i == pfade.size()) i = 0;
        kurs += 0.25f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendBaseline)->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_SchreibeTick(benchmark::State& state) {
    // 200 titles in the catalogue "schreiber" under the data folder, each with
    // the trade, ask, bid and BAV kinds, as rec_ib's dispatch writes them.
    IBModul::Datenordner = ordner() / "";
    std::vector<std::unique_ptr<clTitelobjekt>> titel;
    for (int t = 0; t < AnzahlTitel; ++t) {
        auto x = std::make_unique<clTitelobjekt>();
        x->Symbol = "T" + std::to_string(t);
        x->Börsenplatz = "SMART";
        x->Typ = "STK";
        x->Währung = "EUR";
        x->Katalog = "schreiber";
        x->BidAsk = true;
        x->LastPrice = 100;
        x->LastVol = 1;
        titel.push_back(std::move(x));
    }
    // Two ticks each: the first creates the file, the second runs the check.
    for (int runde = 0; runde < 2; ++runde)
        for (auto& t : titel)
            for (auto k : Kursarten) schreibeEinenTick(*t, k, 100, 1);
    std::size_t i = 0;
    float kurs = 100;
    for (auto _ : state) {
        schreibeEinenTick(*titel[i / AnzahlKursarten], Kursarten[i % AnzahlKursarten], kurs, 1);
        if (++i == titel.size() * AnzahlKursarten) i = 0;
        kurs += 0.25f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SchreibeTick)->Repetitions(5)->DisplayAggregatesOnly(true);

// A file of n records, one every 0.1 s, built once per size. Its last minutes
// are merged once outside the timing, so that every timed merge does the same.
struct Mergefall {
    std::string pfad;
    std::vector<Tickdatensatz> neu;
    bool geprueft = true;
};

Mergefall& mergefall(std::int64_t n) {
    static std::map<std::int64_t, Mergefall> faelle;
    auto it = faelle.find(n);
    if (it != faelle.end()) return it->second;
    Mergefall& f = faelle[n];
    f.pfad = ordner() / ("merge" + std::to_string(n) + ".VQX");
    const double beginn = oleDatum(2024, 1, 2);
    const double schritt = 0.1 / 86400.0;
    int fd = ::open(f.pfad.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) std::abort();
    Tickdateikopf k;
    kopfFuer("MERGE", 1)(k);
    const auto kb = k.alsBytes();
    if (!io::schreibeAlles(fd, kb.data(), kb.size(), 0)) std::abort();
    std::vector<std::uint8_t> block;
    off_t pos = KopfLaenge;
    for (std::int64_t i = 0; i < n; ++i) {
        const auto b = Tickdatensatz{beginn + static_cast<double>(i) * schritt, 100, 1}.alsBytes();
        block.insert(block.end(), b.begin(), b.end());
        if (block.size() >= (1u << 20) || i + 1 == n) {
            if (!io::schreibeAlles(fd, block.data(), block.size(), pos)) std::abort();
            pos += static_cast<off_t>(block.size());
            block.clear();
        }
    }
    ::close(fd);
    // 10,000 records over the span of records n-15000 to n-2000 (about 22
    // minutes), before the last 2000 (about 3 minutes).
    const double von = beginn + static_cast<double>(n - 15000) * schritt;
    const double bis = beginn + static_cast<double>(n - 2000) * schritt - schritt / 2;
    for (int i = 0; i < 10000; ++i)
        f.neu.push_back({von + (bis - von) * i / 9999.0, 101, 2});
    KeineFortschrittsanzeige anzeige;
    Zaehler meldung;
    ArbeiteDatenEin(anzeige, {f.pfad, kopfFuer("MERGE", 1), &f.geprueft, false}, f.neu,
                    meldung);
    return f;
}

void BM_MergeTail(benchmark::State& state) {
    Mergefall& f = mergefall(state.range(0));
    KeineFortschrittsanzeige anzeige;
    Zaehler meldung;
    const MergeZiel ziel{f.pfad, kopfFuer("MERGE", 1), &f.geprueft, false};
    for (auto _ : state) benchmark::DoNotOptimize(ArbeiteDatenEin(anzeige, ziel, f.neu, meldung));
    if (meldung.anzahl != 0) state.SkipWithError("the merge reported errors");
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_MergeTail)
    ->Arg(1000000)
    ->Arg(8000000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

// A kB line of /proc/self/status ("VmHWM:", "VmRSS:") in bytes.
std::int64_t statuszeile(const std::string& name) {
    std::ifstream f("/proc/self/status");
    std::string zeile;
    while (std::getline(f, zeile))
        if (zeile.rfind(name, 0) == 0) return std::atoll(zeile.c_str() + name.size()) * 1024;
    return -1;
}

std::map<std::int64_t, std::int64_t> heapSpitzen;  // records -> peak of the merge's heap

// One record of the day before goes in front of n records, one every 0.1 s.
void BM_MergeVorn(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const std::string pfad = ordner() / ("vorn" + std::to_string(n) + ".VQX");
    const double beginn = oleDatum(2024, 1, 2);
    {
        int fd = ::open(pfad.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) std::abort();
        Tickdateikopf k;
        kopfFuer("VORN", 1)(k);
        const auto kb = k.alsBytes();
        if (!io::schreibeAlles(fd, kb.data(), kb.size(), 0)) std::abort();
        constexpr std::int64_t Block = 1 << 18;  // records of a 4 MB append
        std::vector<std::uint8_t> block(static_cast<std::size_t>(Block * SatzLaenge));
        off_t pos = KopfLaenge;
        for (std::int64_t i = 0; i < n; i += Block) {
            const std::int64_t m = std::min(Block, n - i);
            for (std::int64_t j = 0; j < m; ++j)
                Tickdatensatz{beginn + static_cast<double>(i + j) * 0.1 / 86400.0, 100, 1}
                    .schreibeNach(block.data() + j * SatzLaenge);
            if (!io::schreibeAlles(fd, block.data(), static_cast<std::size_t>(m * SatzLaenge),
                                   pos)) {
                ::close(fd);
                state.SkipWithError("no room for the file");
                return;
            }
            pos += static_cast<off_t>(m * SatzLaenge);
        }
        ::close(fd);
    }
    const std::vector<Tickdatensatz> neu = {{beginn - 1, 99, 2}};
    KeineFortschrittsanzeige anzeige;
    Zaehler meldung;
    bool geprueft = false;
    const MergeZiel ziel{pfad, kopfFuer("VORN", 1), &geprueft, false};
    std::int64_t rss = 0;
    std::int32_t geschrieben = 0;
    for (auto _ : state) {
        {
            std::ofstream("/proc/self/clear_refs") << "5";  // the peak resident size starts anew
        }
        rss = statuszeile("VmRSS:");
        heap::jetzt = heap::spitze = 0;
        heap::messen = true;
        geschrieben = ArbeiteDatenEin(anzeige, ziel, neu, meldung);
        heap::messen = false;
    }
    if (meldung.anzahl != 0 || geschrieben != 1) state.SkipWithError("the merge failed");
    const std::int64_t hwm = statuszeile("VmHWM:");
    state.counters["spitze_heap_bytes"] = static_cast<double>(heap::spitze);
    state.counters["spitze_rss_bytes"] =
        rss >= 0 && hwm >= 0 ? static_cast<double>(hwm - rss) : -1.0;
    state.counters["datei_bytes"] = static_cast<double>(KopfLaenge + (n + 1) * SatzLaenge);
    heapSpitzen[n] = heap::spitze;
    std::filesystem::remove(pfad);
}
BENCHMARK(BM_MergeVorn)->Arg(1000000)->Arg(100000000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    const int r = bench::laufe(
        argc, argv,
        {{"BM_SchreibeTick", "BM_AppendBaseline", "writer / baseline (goal <= 1.25)"},
         {"BM_MergeTail/8000000", "BM_MergeTail/1000000", "merge 8M / 1M (goal <= 1.5)"}});
    // After the output, on standard error: JSON on standard output stays parseable.
    if (heapSpitzen.count(100000000) && heapSpitzen.count(1000000) && heapSpitzen[1000000] > 0)
        std::fprintf(stderr, "merge in front: heap peak 100M / 1M records (goal <= 1.5): %.3f\n",
                     static_cast<double>(heapSpitzen[100000000]) /
                         static_cast<double>(heapSpitzen[1000000]));
    return r;
}
