// The viewer, each beside a baseline:
//   BM_OpenFirstPage/n  open a file of n records as the window does (file
//                       object, record count, price format from the first and
//                       last 5,000 records, the table model) and fetch the
//                       first screen of rows through the model, every cell's text
//   BM_FirstPageModel/n the same without the price-format sample
//   BM_ReadOnePage      one positioned read of the same rows on an open file
//   BM_RewriteCopy/n    the rewrite through a copy, keeping every record of a
//                       file of n records (synced, renamed over the file)
//   BM_CopyBaseline/n   a plain buffered copy of the same bytes into a new file
//   BM_CopyBaselineSync/n  the same copy synced to disk, as durable as the
//                       rewrite's copy must be before it replaces the file
//   BM_Search/n         a search that finds nothing in a file of n records
//                       (price greater than 1E+30), looking at Escape as the
//                       window does (events at most every 10 ms)
//   BM_ReadBaseline/n   a buffered sequential read of the same bytes
//   BM_Export/n         the export of n records to a text file (replaced
//                       atomically: written beside it, synced, renamed)
//   BM_ExportBaseline/n the same lines formatted with printf into a stdio file
//   BM_ImportText/n     the import of a text file of n lines at the end of a
//                       tick file; items are lines
// The 50M-record file is sparse; the 10M-record file is written once. Both
// live in a temporary folder that is removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <string>
#include <vector>

#include "bench/benchhilfe.h"
#include "core/tickfile/dateiio.h"
#include "core/tickfile/format.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "viewer/engine/inspektor.h"
#include "viewer/engine/operationen.h"
#include "viewer/engine/umschreiben.h"
#include "viewer/frmDatenInspektor.h"

using namespace vqx;

namespace {

using bench::ordner;

constexpr int Bildschirmzeilen = 30;

std::vector<std::uint8_t> kopf() {
    Tickdateikopf k;
    setzeFeld(k.Kennung, Dateikennung);
    const auto b = k.alsBytes();
    return {b.begin(), b.end()};
}

void satzBytes(std::vector<std::uint8_t>& ziel, std::int64_t i) {
    const auto b = Tickdatensatz{46000.0 + static_cast<double>(i) / 86400.0, 100.25f + static_cast<float>(i % 100),
                                 static_cast<float>(i % 5000)}
                       .alsBytes();
    ziel.insert(ziel.end(), b.begin(), b.end());
}

// Header, a first and a last screen of records, sparse in between.
const std::string& grosseDatei(std::int64_t n) {
    static std::string pfad;
    if (!pfad.empty()) return pfad;
    pfad = ordner() / "gross.VQX";
    std::vector<std::uint8_t> anfang = kopf();
    for (std::int64_t i = 0; i < 5000; ++i) satzBytes(anfang, i);
    std::vector<std::uint8_t> ende;
    for (std::int64_t i = n - 5000; i < n; ++i) satzBytes(ende, i);
    const int fd = ::open(pfad.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    io::schreibeAlles(fd, anfang.data(), anfang.size(), 0);
    (void)::ftruncate(fd, KopfLaenge + n * SatzLaenge);
    io::schreibeAlles(fd, ende.data(), ende.size(), static_cast<off_t>(KopfLaenge + (n - 5000) * SatzLaenge));
    ::close(fd);
    return pfad;
}

void BM_OpenFirstPage(benchmark::State& state) {
    const std::string& pfad = grosseDatei(state.range(0));
    Tickmodell modell;
    std::int64_t zeichen = 0;
    for (auto _ : state) {
        clDateiIO datei;
        datei.OpenFile(pfad, false);
        const std::string format = Hauptmodul::BerechneZahlenFormat(datei.FileHandle());
        modell.setzeZahlenformat(format);
        modell.setzeDatei(&datei, Hauptmodul::AnzahlSaetze(datei.FileSize()));
        for (int z = 0; z < Bildschirmzeilen; ++z)
            for (int s = 0; s < 3; ++s) zeichen += modell.data(modell.index(z, s), Qt::DisplayRole).toString().size();
        modell.setzeDatei(nullptr, 0);
        datei.CloseFile();
    }
    benchmark::DoNotOptimize(zeichen);
}
BENCHMARK(BM_OpenFirstPage)->Arg(50000000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);

// The part of the open that the table itself costs: file object, record
// count, model and the first screen's cell texts, without the price sample.
void BM_FirstPageModel(benchmark::State& state) {
    const std::string& pfad = grosseDatei(state.range(0));
    Tickmodell modell;
    modell.setzeZahlenformat("0.00");
    std::int64_t zeichen = 0;
    for (auto _ : state) {
        clDateiIO datei;
        datei.OpenFile(pfad, false);
        modell.setzeDatei(&datei, Hauptmodul::AnzahlSaetze(datei.FileSize()));
        for (int z = 0; z < Bildschirmzeilen; ++z)
            for (int s = 0; s < 3; ++s) zeichen += modell.data(modell.index(z, s), Qt::DisplayRole).toString().size();
        modell.setzeDatei(nullptr, 0);
        datei.CloseFile();
    }
    benchmark::DoNotOptimize(zeichen);
}
BENCHMARK(BM_FirstPageModel)->Arg(50000000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_ReadOnePage(benchmark::State& state) {
    const int fd = ::open(grosseDatei(50000000).c_str(), O_RDONLY);
    std::uint8_t seite[Bildschirmzeilen * SatzLaenge];
    for (auto _ : state) {
        benchmark::DoNotOptimize(io::lese(fd, seite, sizeof seite, KopfLaenge));
        benchmark::ClobberMemory();
    }
    ::close(fd);
}
BENCHMARK(BM_ReadOnePage)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);

// Written once, 1 MB at a time; every record has a date.
const std::string& kopierDatei(std::int64_t n) {
    static std::string pfad;
    if (!pfad.empty()) return pfad;
    pfad = ordner() / "kopie.VQX";
    bench::schreibeGeneriert(pfad, kopf(), n, satzBytes);
    return pfad;
}

void BM_RewriteCopy(benchmark::State& state) {
    Umschreibauftrag auftrag;
    auftrag.pfad = kopierDatei(state.range(0));
    for (auto _ : state)
        if (SchreibeTickdateiUm(auftrag) != Umschreibergebnis::Ersetzt) state.SkipWithError("rewrite failed");
    state.SetBytesProcessed(state.iterations() * (KopfLaenge + state.range(0) * SatzLaenge));
}
BENCHMARK(BM_RewriteCopy)->Arg(10000000)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);

void kopiere(benchmark::State& state, bool sync) {
    const std::string& quelle = kopierDatei(state.range(0));
    const std::string ziel = ordner() / "ziel.VQX";
    std::vector<char> puffer(1 << 20);
    for (auto _ : state) {
        const int ein = ::open(quelle.c_str(), O_RDONLY);
        const int aus = ::open(ziel.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (ssize_t r; (r = ::read(ein, puffer.data(), puffer.size())) > 0;)
            if (::write(aus, puffer.data(), static_cast<std::size_t>(r)) != r) state.SkipWithError("write failed");
        if (sync) ::fsync(aus);
        ::close(aus);
        ::close(ein);
        ::unlink(ziel.c_str());
    }
    state.SetBytesProcessed(state.iterations() * (KopfLaenge + state.range(0) * SatzLaenge));
}

void BM_CopyBaseline(benchmark::State& state) { kopiere(state, false); }
// The same copy made durable, as the rewrite makes its copy before the rename.
void BM_CopyBaselineSync(benchmark::State& state) { kopiere(state, true); }
BENCHMARK(BM_CopyBaselineSync)->Arg(10000000)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_CopyBaseline)->Arg(10000000)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_Search(benchmark::State& state) {
    const std::string& pfad = kopierDatei(state.range(0));
    const Dateninspektor::Sucheinstellungen e{1, 1, "1E+30", 0, 0};
    for (auto _ : state) {
        Dateninspektor::Escapeblick blick([] { return false; });
        const auto r = Dateninspektor::SucheDaten(pfad, e, 0, std::ref(blick));
        if (r.Zeile != -1) state.SkipWithError("unexpected hit");
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * SatzLaenge);
}
BENCHMARK(BM_Search)->Arg(10000000)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_ReadBaseline(benchmark::State& state) {
    const std::string& pfad = kopierDatei(state.range(0));
    std::vector<char> puffer(1 << 20);
    for (auto _ : state) benchmark::DoNotOptimize(bench::leseGepuffert(pfad, puffer));
    state.SetBytesProcessed(state.iterations() * state.range(0) * SatzLaenge);
}
BENCHMARK(BM_ReadBaseline)->Arg(10000000)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);

// The export's count message and the like are not shown.
struct Stumm : Meldungsanzeige {
    int zeige(const std::string&, int stil, int) override { return Standardergebnis(stil); }
    int zeigeSystem(const std::string&, int stil) override { return Standardergebnis(stil); }
};

// The first n records of the 10M-record file (one second apart).
double exportEnde(std::int64_t n) { return 46000.0 + static_cast<double>(n - 1) / 86400.0; }

void BM_Export(benchmark::State& state) {
    const std::string& pfad = kopierDatei(10000000);
    const std::string ziel = ordner() / "export.txt";
    Stumm stumm;
    setzeMeldungsanzeige(&stumm);
    for (auto _ : state)
        if (Dateninspektor::Exportieren(pfad, ziel, 46000.0, exportEnde(state.range(0))) != state.range(0))
            state.SkipWithError("export incomplete");
    setzeMeldungsanzeige(nullptr);
}
BENCHMARK(BM_Export)->Arg(1000000)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);

// The simplest way: stdio reads the records, printf formats each line.
void BM_ExportBaseline(benchmark::State& state) {
    const std::string& pfad = kopierDatei(10000000);
    const std::string ziel = ordner() / "export_basis.txt";
    for (auto _ : state) {
        std::FILE* ein = std::fopen(pfad.c_str(), "rb");
        std::FILE* aus = std::fopen(ziel.c_str(), "wb");
        std::fseek(ein, KopfLaenge, SEEK_SET);
        std::fputs("Datum\tUhrzeit\tKurs\tVolume\r\n", aus);
        std::uint8_t b[SatzLaenge];
        char kurs[32], volumen[32];
        for (std::int64_t i = 0; i < state.range(0) && std::fread(b, sizeof b, 1, ein) == 1; ++i) {
            const Tickdatensatz s = Tickdatensatz::ausBytes(b);
            const Datumsteile t = teileAusOle(s.Zeitpunkt);
            std::snprintf(kurs, sizeof kurs, "%.7g", static_cast<double>(s.Kurs));
            std::snprintf(volumen, sizeof volumen, "%.7g", static_cast<double>(s.Volumen));
            std::fprintf(aus, "%02d.%02d.%04d\t%02d:%02d:%02d\t%s\t%s\r\n", t.tag, t.monat, t.jahr, t.stunde,
                         t.minute, t.sekunde, kurs, volumen);
        }
        std::fclose(ein);
        std::fclose(aus);
    }
}
BENCHMARK(BM_ExportBaseline)->Arg(1000000)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_ImportText(benchmark::State& state) {
    const std::string quelle = ordner() / "import.txt";
    const std::string ziel = ordner() / "import.VQX";
    Stumm stumm;
    setzeMeldungsanzeige(&stumm);
    if (Dateninspektor::Exportieren(kopierDatei(10000000), quelle, 46000.0, exportEnde(state.range(0))) !=
        state.range(0))
        state.SkipWithError("no source");
    const std::vector<std::uint8_t> k = kopf();
    for (auto _ : state) {
        state.PauseTiming();
        const int fd = ::open(ziel.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        io::schreibeAlles(fd, k.data(), k.size(), 0);
        ::close(fd);
        state.ResumeTiming();
        if (Dateninspektor::Importieren(ziel, quelle, Dateninspektor::Importplatz::Ende) != state.range(0))
            state.SkipWithError("import incomplete");
    }
    setzeMeldungsanzeige(nullptr);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ImportText)->Arg(1000000)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return bench::laufe(argc, argv,
                        {{"BM_OpenFirstPage/50000000", "BM_ReadOnePage", "first page / one page read (goal <= 2)"},
                         {"BM_FirstPageModel/50000000", "BM_ReadOnePage", "first page without price sample / one page read"},
                         {"BM_RewriteCopy/10000000", "BM_CopyBaseline/10000000", "rewrite / plain copy (goal <= 2)"},
                         {"BM_RewriteCopy/10000000", "BM_CopyBaselineSync/10000000",
                          "rewrite / plain copy with fsync"},
                         {"BM_Search/10000000", "BM_ReadBaseline/10000000", "search / buffered read (goal <= 2)"},
                         {"BM_Export/1000000", "BM_ExportBaseline/1000000", "export / printf lines (goal <= 2)"}});
}
