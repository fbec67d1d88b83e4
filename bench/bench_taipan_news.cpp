// rec_taipan's news recording beside plain appends of the same bytes:
//   BM_SchreibeNewsEintrag  one item with a 2 KB body into the news database and
//                           its index (conversion, category mask, two opens)
//   BM_ZweiAnhaenge         the bytes of one item appended to two files by
//                           open, write, close
// After the table: recording / plain appends per item (goal <= 1.5), so the
// back-fill's 800 items per second never load the event loop.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/benchhilfe.h"
#include "platform/ansi.h"
#include "platform/oledate.h"
#include "taipan/modul.h"
#include "taipan/news/news.h"

using namespace vqx;
using namespace vqx::TaiPanRTModul;

namespace {

// Both files are started afresh now and then, so neither run measures a
// growing file system.
constexpr std::int64_t ProNeuanfang = 4096;

std::string rumpf() {
    std::string t = "-- LP Start --\r\n";
    while (t.size() < 1900)
        t += "Die Märkte in Europa schließen fester, gestützt von Zahlen aus den USA und Asien. ";
    t += "\r\n--> Europa\r\n--> USA\r\n--> Konjunktur\r\n";
    return t.substr(0, 2048);
}

const std::string Ueberschrift = "Börsen in Europa schließen fester nach Konjunkturdaten aus den USA";
const std::string Zweittext = "Kelmoran Nachrichtendienst";

void neuanfang() {
    std::remove(NewsDatenbankPfad().c_str());
    std::remove(NewsIndexPfad().c_str());
}

void BM_SchreibeNewsEintrag(benchmark::State& state) {
    NeuerLauf();
    Datenordner = bench::ordner() / "news/";
    neuanfang();
    const std::string text = rumpf();
    const double start = oleDatum(2026, 3, 10) + 0.4;
    std::int64_t n = 0;
    for (auto _ : state) {
        SchreibeNewsEintrag(static_cast<std::int32_t>(n), start + static_cast<double>(n) / 86400.0, Ueberschrift,
                            Zweittext, text);
        if (++n % ProNeuanfang == 0) {
            state.PauseTiming();
            neuanfang();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void haengeAn(const std::string& pfad, const std::string& daten) {
    const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    if (::write(fd, daten.data(), daten.size()) < 0) std::perror("write");
    ::close(fd);
}

void BM_ZweiAnhaenge(benchmark::State& state) {
    const std::string ordner = bench::ordner() / "plain";
    ::mkdir(ordner.c_str(), 0755);
    const std::string db = ordner + "/db", idx = ordner + "/idx";
    // As many bytes as one recorded item: its block (header lines, three
    // texts, CR LF) in the database and one index record.
    const std::string block(
        23 + 21 + 19 + zuAnsi(Ueberschrift).size() + zuAnsi(Zweittext).size() + zuAnsi(rumpf()).size() + 6, 'x');
    const std::string satz(NewsIndexSatzLaenge, ' ');
    std::int64_t n = 0;
    for (auto _ : state) {
        haengeAn(db, block);
        haengeAn(idx, satz);
        if (++n % ProNeuanfang == 0) {
            state.PauseTiming();
            std::remove(db.c_str());
            std::remove(idx.c_str());
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_SchreibeNewsEintrag)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_ZweiAnhaenge)->Repetitions(5)->DisplayAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    return bench::laufe(argc, argv,
                        {{"BM_SchreibeNewsEintrag", "BM_ZweiAnhaenge",
                          "news item / two plain appends per item, 2 KB bodies (goal <= 1.5)"}});
}
