// The tick path and the merge, each beside a baseline:
//   BM_AppendBaseline   open, fstat, pwrite 16 bytes, close: the simplest append
//   BM_SchreibeTick     the same ticks through rec_ib's writer (title object,
//                       file name, folder, header builder, the writer)
//   BM_MergeTail/n      10,000 back-filled records merged into the last minutes
//                       of a file of n records
// Each runs five times; after the table the ratios of the medians are printed
// (writer / baseline, 8M / 1M merge). The merge's time is mostly its four
// fsyncs, so it follows the disk's mood; the medians damp that.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchhilfe.h"
#include "ib/kern/ibtickdatei.h"
#include "core/programm.h"
#include "core/tickfile/format.h"
#include "core/tickfile/merge.h"
#include "core/tickfile/tickschreiber.h"
#include "platform/dateien.h"
#include "platform/oledate.h"
#include "platform/uhr.h"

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

}  // namespace

int main(int argc, char** argv) {
    return bench::laufe(argc, argv,
                        {{"BM_SchreibeTick", "BM_AppendBaseline", "writer / baseline (goal <= 1.25)"},
                         {"BM_MergeTail/8000000", "BM_MergeTail/1000000", "merge 8M / 1M (goal <= 1.5)"}});
}
