// rec_dde's hot paths, each beside the plainest form of the same work:
//   BM_NewClose       a title's NewClose on texts as servers send them
//                     ("1.234,56" with CR LF, with blanks): cleaning, reading,
//                     limits, change check, storing
//   BM_FromChars      std::from_chars on the same numbers written plainly
//   BM_NewDate        NewDate on "dd.MM.yyyy HH:mm:ss"
//   BM_DatumBasis     std::from_chars on the six fields of the same dates
//   BM_Zeitgeberlauf  one run of the main timer over 1000 active titles with
//                     new values: 1000 records through the core writer
//   BM_SchreibeTick   the core writer alone, the same 1000 ticks
// After the table: NewClose / from_chars (goal <= 3), NewDate / fields
// (goal <= 3), timer run / writer per tick (goal <= 1.25).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <charconv>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/benchhilfe.h"
#include "core/tickfile/tickschreiber.h"
#include "dde/modul.h"
#include "dde/zeitgeber.h"
#include "platform/oledate.h"
#include "platform/uhr.h"

using namespace vqx;
using namespace vqx::dde;
namespace H = vqx::dde::Hauptmodul;

namespace {

constexpr int Anzahl = 64;  // texts per pass

std::string stellen(int wert, int n) {
    std::string s = std::to_string(wert);
    return std::string(std::size_t(std::max(0, n - int(s.size()))), '0') + s;
}

// "1.234,56" followed by CR LF, or padded with blanks.
std::vector<std::string> servertexte() {
    std::vector<std::string> t;
    for (int i = 0; i < Anzahl; ++i) {
        const int cent = 123456 + i * 37, euro = cent / 100;
        const std::string s = std::to_string(euro / 1000) + "." + stellen(euro % 1000, 3) + "," + stellen(cent % 100, 2);
        t.push_back(i % 2 ? "  " + s + "  " : s + "\r\n");
    }
    return t;
}

// The same numbers as "1234.56".
std::vector<std::string> klartexte() {
    std::vector<std::string> t;
    for (int i = 0; i < Anzahl; ++i) {
        const int cent = 123456 + i * 37;
        t.push_back(std::to_string(cent / 100) + "." + stellen(cent % 100, 2));
    }
    return t;
}

void BM_NewClose(benchmark::State& state) {
    const auto texte = servertexte();
    clDDETitelObjekt t;
    t.CloseObergrenze = 1e9;
    std::size_t i = 0;
    for (auto _ : state) {
        t.NewClose(texte[i++ % Anzahl]);  // each differs from the one before: every one is taken
        benchmark::ClobberMemory();
    }
    if (t.WertClose < 1000) state.SkipWithError("die Texte wurden nicht gelesen");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NewClose)->Repetitions(5)->DisplayAggregatesOnly(true);

// A float or double handed to DoNotOptimize is not safe with every compiler
// and library version; the sums are kept in memory instead.
double summe = 0;

void BM_FromChars(benchmark::State& state) {
    const auto texte = klartexte();
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& s = texte[i++ % Anzahl];
        double v = 0;
        std::from_chars(s.data(), s.data() + s.size(), v);
        summe += v;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FromChars)->Repetitions(5)->DisplayAggregatesOnly(true);

std::vector<std::string> datumstexte() {
    std::vector<std::string> t;
    for (int i = 0; i < Anzahl; ++i) {
        char b[32];
        std::snprintf(b, sizeof b, "%02d.03.2024 %02d:%02d:%02d", 1 + i % 28, 9 + i % 8, i % 60, (i * 7) % 60);
        t.push_back(b);
    }
    return t;
}

void BM_NewDate(benchmark::State& state) {
    const auto texte = datumstexte();
    clDDETitelObjekt t;
    std::size_t i = 0;
    for (auto _ : state) {
        t.NewDate(texte[i++ % Anzahl]);
        benchmark::ClobberMemory();
    }
    if (t.WertDatum < 1) state.SkipWithError("die Texte wurden nicht gelesen");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NewDate)->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_DatumBasis(benchmark::State& state) {
    const auto texte = datumstexte();
    static constexpr std::pair<int, int> felder[] = {{0, 2}, {3, 2}, {6, 4}, {11, 2}, {14, 2}, {17, 2}};
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& s = texte[i++ % Anzahl];
        int teile[6];
        for (int f = 0; f < 6; ++f)
            std::from_chars(s.data() + felder[f].first, s.data() + felder[f].first + felder[f].second, teile[f]);
        summe += teile[0] + teile[1] + teile[2] + teile[3] + teile[4] + teile[5];
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DatumBasis)->Repetitions(5)->DisplayAggregatesOnly(true);

class Stumm final : public Meldungsziel {
public:
    void NeueStatusMeldung(const std::string&, bool) override {}
};

std::string benchordner() {
    static const std::string o = [] {
        const std::string pfad = bench::ordner() / "RealtimeData";
        std::filesystem::create_directories(pfad);
        return pfad + "/";
    }();
    return o;
}

void BM_Zeitgeberlauf(benchmark::State& state) {
    const int n = int(state.range(0));
    H::NeuerLauf();
    H::Programmordner = bench::ordner() / "";
    H::Datenordner = benchordner();
    std::vector<std::shared_ptr<clDDETitelObjekt>> titel;
    for (int i = 0; i < n; ++i) {
        auto t = std::make_shared<clDDETitelObjekt>();
        t->TitelName = "Titel " + std::to_string(i);
        t->TitelWKN = "Z" + std::to_string(i);
        t->CloseLink = DDELink::aus("DDESIM", "SAP", "Kurs");
        t->Aktiv = true;  // its links as if started
        t->WriteToFile(true);
        H::Titel.fuegeAn(t->TitelWKN, t);
        titel.push_back(t);
    }
    float kurs = 100;
    for (auto _ : state) {
        state.PauseTiming();
        kurs += 0.01f;
        for (auto& t : titel) {
            t->WertClose = kurs;
            t->ZeitpunktClose = 1;
            t->NeuClose = true;
        }
        H::Zeitgeber().Ticknummer = 1;
        state.ResumeTiming();
        H::Zeitgeber().Lauf();
    }
    if (H::Datensaetze != int(state.iterations()) * n) state.SkipWithError("nicht jeder Titel schrieb");
    for (auto& t : titel) t->Aktiv = false;
    H::NeuerLauf();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Zeitgeberlauf)->Arg(1000)->Repetitions(5)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_SchreibeTick(benchmark::State& state) {
    const int n = int(state.range(0));
    Stumm stumm;
    struct Ziel {
        std::string pfad;
        KopfBauer kopf;
        bool geprueft = false;
    };
    std::vector<Ziel> ziele;
    for (int i = 0; i < n; ++i) {
        const std::string name = "S" + std::to_string(i);
        ziele.push_back({benchordner() + name + ".VQX", [name](Tickdateikopf& k) {
                             setzeFeld(k.Kennung, Dateikennung);
                             setzeFeld(k.Titelname, name);
                             setzeFeld(k.Quelle, "DDE");
                         }});
    }
    float kurs = 100;
    for (auto _ : state) {
        kurs += 0.01f;
        const double jetzt = oleJetzt();
        for (auto& z : ziele)
            SchreibeTick({z.pfad, z.kopf, &z.geprueft, [&] { return Tickdatensatz{jetzt, kurs, Leerwert}; }}, stumm);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SchreibeTick)->Arg(1000)->Repetitions(5)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the main timer's QTimer
    return bench::laufe(argc, argv,
                        {{"BM_NewClose", "BM_FromChars", "NewClose / from_chars (Ziel <= 3)"},
                         {"BM_NewDate", "BM_DatumBasis", "NewDate / from_chars der Felder (Ziel <= 3)"},
                         {"BM_Zeitgeberlauf/1000", "BM_SchreibeTick/1000", "Zeitgeberlauf / Schreiber je Tick (Ziel <= 1.25)"}});
}
