// rec_vodidaz's trade records beside the core writer, and its title lookup
// beside a plain hash map:
//   BM_WerteKursAus        trade records of 200 titles (built with feedlink's
//                          encoder, decoded by feedlink beforehand) through
//                          lookup, evaluation and writer, per tick
//   BM_LeseschleifeSocket  the same records as data messages of the
//                          simulated server in process, over loopback
//                          through feedlink's TCP session and the read loop
//                          (feedlinkTimer) into the tick files, per tick
//   BM_SchreibeTick        the core's writer alone, the same ticks into the
//                          same files
//   BM_TitelSuche/10000    the title of a record among 10000: its key built
//                          from the record and folded in one pass, looked
//                          up; counts the allocations per record (must be 0)
//   BM_TitelSucheVorgefaltet/10000  an unordered_map<std::string> lookup of
//                          the same keys, folded beforehand
//   BM_Tickkonverter       a 1,000,000-line tick history file of 200
//                          instruments through the converter into tick
//                          files, one append per record, per record
//   BM_SchreibeTickImport  the core's writer alone, the same records into the
//                          same files
// After the table: evaluation / writer (goal <= 1.15), socket road / writer
// (goal <= 1.3), lookup / plain map (goal <= 1.5), converter / writer
// (goal <= 1.3).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <unordered_map>
#include <vector>

#include "bench/benchhilfe.h"
#include "core/tickfile/tickschreiber.h"
#include "feedlink/kodierer.h"
#include "feedlink/sim/simvodidaz.h"
#include "feedlink/sitzung.h"
#include "feedlink/transport.h"
#include "feedlink/uhr.h"
#include "platform/uhr.h"
#include "platform/oledate.h"
#include "vodidaz/hauptfensterlogik.h"
#include "vodidaz/konverter/tickkonverter.h"
#include "vodidaz/leseschleife.h"
#include "vodidaz/modul.h"

namespace {
std::atomic<long> g_anforderungen{0};
}  // namespace

// Every allocation of the program is counted (the lookup must make none).
void* operator new(std::size_t n) {
    g_anforderungen.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace vqx;
using namespace vqx::vodidaz;
namespace M = VodidazModul;

namespace {

constexpr int Titel = 200;
constexpr int SaetzeJeLauf = 2000;

struct Still final : Meldungsziel {
    void NeueStatusMeldung(const std::string&, bool) override {}
};

// The session the decoder needs: a remote one whose server takes and
// gives nothing.
struct Stumm final : feedlink::Fernverbindung {
    bool anmelden(const char*, const char*, const char*, std::int32_t) override { return true; }
    void schliesse() override {}
    const char* letzterFehler() const override { return ""; }
    int sende(const std::uint8_t*, std::size_t) override { return 1; }
    long empfange(std::uint8_t*, std::size_t) override { return 0; }
};

// Whether the silent session is open (the socket road opens a real one).
bool g_stummOffen = false;

void oeffneSitzung() {
    if (g_stummOffen) return;
    SApiShutDown();
    feedlink::setzeFernverbindung(std::make_unique<Stumm>());
    g_stummOffen = SApiInitialize("bench", "bench", "127.0.0.1", 18247, M::Satzgroesse) == 1;
    if (!g_stummOffen) std::abort();
}

// Decoded records, each only its own bytes, one after the other in one
// block (as hot in the cache as the read loop's one record buffer).
struct Saetze {
    std::vector<std::uint8_t> bytes;
    std::vector<std::pair<std::size_t, std::size_t>> lage;  // start, length
    void an(const std::vector<std::uint8_t>& s) {
        lage.emplace_back(bytes.size(), s.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    std::size_t size() const { return lage.size(); }
    Datensatz operator[](std::size_t i) const { return {bytes.data() + lage[i].first, lage[i].second}; }
};

using Satzbytes = std::vector<std::uint8_t>;
// A trade as the server's raw block.
Satzbytes handelsblock(const std::string& symbol, std::uint8_t typ, std::uint8_t markt, double kurs,
                       std::int32_t menge) {
    feedlink::Marktblock m(1, 1, typ, markt);
    m.symbol(symbol).bruch(2, feedlink::BruchAus(kurs, 2)).ganz(3, menge);
    return m.bytes();
}
Satzbytes handelssatz(const std::string& symbol, std::uint8_t typ, std::uint8_t markt, double kurs,
                      std::int32_t menge) {
    const Satzbytes block = handelsblock(symbol, typ, markt, kurs, menge);
    std::vector<std::uint8_t> puffer(M::Satzgroesse + 1);
    const std::int32_t n = TApiConvertRecord(reinterpret_cast<TApiRecord*>(puffer.data()),
                                             block.data(), std::int32_t(block.size()));
    if (n <= 0) std::abort();
    puffer.resize(static_cast<std::size_t>(n));
    return puffer;
}

std::string symbolVon(int i) { return "SYM" + std::to_string(100000 + i); }

struct Aufbau {
    Saetze saetze;
    std::vector<std::shared_ptr<clTitelobjekt>> titel;

    explicit Aufbau(int anzahl) {
        oeffneSitzung();
        M::NeuerLauf();
        M::FuelleMarkttabelle();
        M::FuelleWertpapiertypen();
        M::Programmordner = bench::ordner() / "";
        M::Datenordner = bench::ordner() / ("vodidaz" + std::to_string(anzahl)) + "/";
        std::filesystem::create_directories(M::Datenordner);
        for (int i = 0; i < anzahl; ++i) {
            auto t = std::make_shared<clTitelobjekt>();
            t->Symbol = symbolVon(i);
            t->TypNr = 1;
            t->BörsenplatzNr = 213;
            t->Börsenplatz = "XETRA";
            t->Typ = "Stocks";
            t->Katalog = "Bench";
            t->Aktiv(true);
            t->ErzeugeID();
            M::Titel.fuegeAn(t->ID, t);
            titel.push_back(t);
        }
        for (int s = 0; s < SaetzeJeLauf; ++s)
            saetze.an(handelssatz(symbolVon(s % anzahl), 1, 213, 100.0 + (s % 400) * 0.25,
                                  10 + s % 7));
    }
    ~Aufbau() { M::NeuerLauf(); }
};

void BM_WerteKursAus(benchmark::State& state) {
    Aufbau a(Titel);
    Vodidaz_HauptfensterAnsicht ansicht;
    Vodidaz_HauptfensterLogik logik(ansicht);
    std::int64_t ticks = 0;
    for (auto _ : state) {
        for (std::size_t s = 0; s < a.saetze.size(); ++s) logik.WerteKursAus(a.saetze[s], true);
        ticks += static_cast<std::int64_t>(a.saetze.size());
    }
    state.SetItemsProcessed(ticks);
}

// The library's clock, which lets the server in process answer while the
// login waits.
class LeseschleifenPumpuhr final : public feedlink::Uhr {
  public:
    feedlink::sim::SimVodidaz* sim = nullptr;
    feedlink::Uhr& system = feedlink::uhr();
    std::int64_t monotonMs() override { return system.monotonMs(); }
    std::int64_t sekundenSeit1970() override { return system.sekundenSeit1970(); }
    void schlafeMs(int ms) override {
        if (sim) sim->takt();
        system.schlafeMs(ms);
    }
};

struct Leseschleifenansicht final : Vodidaz_LeseschleifenAnsicht {};

void BM_LeseschleifeSocket(benchmark::State& state) {
    Aufbau a(Titel);
    feedlink::sim::Einstellungen e;
    e.port = 0;
    e.kompressionAb = 0;
    feedlink::sim::SimVodidaz sim(e);
    sim.setzeAdminStumm(true);
    if (!sim.starte()) std::abort();
    LeseschleifenPumpuhr uhr;
    uhr.sim = &sim;
    feedlink::setzeUhr(&uhr);
    SApiShutDown();
    g_stummOffen = false;
    feedlink::setzeFernverbindung(nullptr);
    if (SApiInitialize("demo", "demo", "127.0.0.1", sim.port(), M::Satzgroesse) != 1) std::abort();
    sim.takt();
    // The records of BM_WerteKursAus (the ticks of BM_SchreibeTick), each
    // one data message.
    feedlink::Bytes stapel;
    for (int s = 0; s < SaetzeJeLauf; ++s) {
        const auto n = sim.datennachricht(
            handelsblock(symbolVon(s % Titel), 1, 213, 100.0 + (s % 400) * 0.25, 10 + s % 7), 1);
        stapel.insert(stapel.end(), n.begin(), n.end());
    }
    {
        Vodidaz_HauptfensterAnsicht ansicht;
        Vodidaz_HauptfensterLogik logik(ansicht);
        Leseschleifenansicht lansicht;
        Vodidaz_Leseschleife schleife(logik, lansicht);
        std::int64_t ticks = 0;
        for (auto _ : state) {
            sim.sendeRoh(stapel);
            std::int64_t still = 0;
            for (int n = 0; n < SaetzeJeLauf;) {
                const std::int32_t k = schleife.feedlinkTimer_Timer();
                n += k;
                if (k > 0) {
                    still = 0;
                    continue;
                }
                sim.takt();  // what the socket did not take yet
                if (++still > 10'000'000) {
                    state.SkipWithError("records missing");
                    break;
                }
            }
            ticks += SaetzeJeLauf;
        }
        state.SetItemsProcessed(ticks);
        clTitelobjekt& t = *a.titel[0];
        const auto pfad = M::ErmittleTitelordner(t) + M::ErmittleDateiname(t, kursart::Bezahlt);
        std::error_code ec;
        const auto groesse = std::filesystem::file_size(pfad, ec);
        if (ec || static_cast<std::int64_t>(groesse) <= KopfLaenge) state.SkipWithError("no ticks written");
    }
    SApiShutDown();
    feedlink::setzeUhr(nullptr);
}

void BM_SchreibeTick(benchmark::State& state) {
    Aufbau a(Titel);
    Still still;
    // The same files, header builder and records through the writer alone.
    std::vector<TickZiel> ziele(Titel);
    for (int i = 0; i < Titel; ++i) {
        clTitelobjekt& t = *a.titel[static_cast<std::size_t>(i)];
        ziele[static_cast<std::size_t>(i)].pfad =
            M::ErmittleTitelordner(t) + M::ErmittleDateiname(t, kursart::Bezahlt);
        ziele[static_cast<std::size_t>(i)].kopf = [&t](Tickdateikopf& k) {
            M::BaueTickdateikopf(k, t, kursart::Bezahlt);
        };
        ziele[static_cast<std::size_t>(i)].geprueft = t.KonsistenzFlag(kursart::Bezahlt);
        ziele[static_cast<std::size_t>(i)].kopfErneuern = false;
    }
    std::int64_t ticks = 0;
    for (auto _ : state) {
        for (int s = 0; s < SaetzeJeLauf; ++s) {
            TickZiel& ziel = ziele[static_cast<std::size_t>(s % Titel)];
            const float kurs = 100.0f + static_cast<float>(s % 400) * 0.25f;
            const float menge = static_cast<float>(10 + s % 7);
            ziel.satz = [kurs, menge] { return Tickdatensatz{oleJetzt(), kurs, menge}; };
            vqx::SchreibeTick(ziel, still);
        }
        ticks += SaetzeJeLauf;
    }
    state.SetItemsProcessed(ticks);
}

// The records of the lookup: one per title, in a shuffled order.
Saetze suchsaetze(int anzahl) {
    Saetze s;
    for (int i = 0; i < anzahl; ++i) s.an(handelssatz(symbolVon((i * 7919) % anzahl), 1, 213, 1.0, 1));
    return s;
}

void BM_TitelSuche(benchmark::State& state) {
    const int anzahl = static_cast<int>(state.range(0));
    Aufbau a(anzahl);
    const auto saetze = suchsaetze(anzahl);
    std::int64_t gefunden = 0, suchen = 0;
    long anforderungen = 0;
    for (auto _ : state) {
        const long vorher = g_anforderungen.load(std::memory_order_relaxed);
        for (std::size_t i = 0; i < saetze.size(); ++i) {
            char puffer[48];
            std::string breit;
            const Datensatz satz = saetze[i];
            const auto schluessel = Vodidaz_HauptfensterLogik::Schluessel(satz, puffer, breit);
            gefunden += M::Titel.findeGefaltet(schluessel) != nullptr;
        }
        anforderungen += g_anforderungen.load(std::memory_order_relaxed) - vorher;
        suchen += anzahl;
    }
    if (gefunden != suchen) state.SkipWithError("a title was not found");
    state.counters["allocs_per_record"] =
        benchmark::Counter(static_cast<double>(anforderungen) / static_cast<double>(suchen));
    state.SetItemsProcessed(suchen);
}

void BM_TitelSucheVorgefaltet(benchmark::State& state) {
    const int anzahl = static_cast<int>(state.range(0));
    std::unordered_map<std::string, std::shared_ptr<clTitelobjekt>> karte;
    std::vector<std::string> schluessel;
    for (int i = 0; i < anzahl; ++i) {
        std::string k = symbolVon(i) + "@1@213";
        for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        karte.emplace(k, std::make_shared<clTitelobjekt>());
    }
    for (int i = 0; i < anzahl; ++i) {
        std::string k = symbolVon((i * 7919) % anzahl) + "@1@213";
        for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        schluessel.push_back(std::move(k));
    }
    std::int64_t gefunden = 0, suchen = 0;
    for (auto _ : state) {
        for (const auto& k : schluessel) gefunden += karte.find(k) != karte.end();
        suchen += anzahl;
    }
    if (gefunden != suchen) state.SkipWithError("a key was not found");
    state.SetItemsProcessed(suchen);
}

// The history file: trade rows of 200 instruments, one second apart, each
// one record.
constexpr int ImportZeilen = 1000000;
constexpr int ImportTitel = 200;

// A hundred rows a second from 09:00:00 on.
int importSekunde(int i) { return 9 * 3600 + i / 100; }
double importZeitpunkt(int i) {
    const int s = importSekunde(i);
    return oleDatum(2026, 3, 2) + oleZeit(s / 3600, s / 60 % 60, s % 60);
}
float importKurs(int i) { return 100.0f + static_cast<float>(i % 400) * 0.25f; }
float importMenge(int i) { return static_cast<float>(10 + i % 7); }

struct Importdatei {
    std::string pfad = bench::ordner() / "import.dat";
    Importdatei() {
        std::string inhalt = "type,Symbol,Market,SecType,Exch,Date,Time,Last,LastSize\r\n";
        bench::schreibeGeneriert(pfad, std::vector<std::uint8_t>(inhalt.begin(), inhalt.end()), ImportZeilen,
                                 [](std::vector<std::uint8_t>& puffer, std::int64_t n) {
                                     const int i = static_cast<int>(n);
                                     const int s = importSekunde(i);
                                     char zeile[128];
                                     const int laenge = std::snprintf(
                                         zeile, sizeof zeile, "T,%s,213,1,0,02.03.2026,%02d:%02d:%02d,%.2f,%d\r\n",
                                         symbolVon(i % ImportTitel).c_str(), s / 3600, s / 60 % 60, s % 60,
                                         static_cast<double>(importKurs(i)), 10 + i % 7);
                                     puffer.insert(puffer.end(), zeile, zeile + laenge);
                                 });
    }
};

const Importdatei& importdatei() {
    static Importdatei d;
    return d;
}

// The module as the program has it: names of markets and types, a program
// folder for the status log.
struct ImportAufbau {
    ImportAufbau() {
        M::NeuerLauf();
        M::FuelleMarkttabelle();
        M::FuelleWertpapiertypen();
        M::Programmordner = bench::ordner() / "";
    }
    ~ImportAufbau() { M::NeuerLauf(); }
};

void BM_Tickkonverter(benchmark::State& state) {
    ImportAufbau a;
    const Importdatei& datei = importdatei();
    konverter::Einstellungen e;
    e.ende = oleZeit(23, 59, 0);
    e.zielordner = bench::ordner() / "importziel/";
    std::int64_t saetze = 0;
    for (auto _ : state) {
        const auto r = konverter::KonvertiereDatei(datei.pfad, e);
        if (r.geschrieben != ImportZeilen) state.SkipWithError("a record was not written");
        saetze += r.geschrieben;
    }
    state.SetItemsProcessed(saetze);
}

void BM_SchreibeTickImport(benchmark::State& state) {
    ImportAufbau a;
    importdatei();
    Still still;
    // The same files, headers and records through the writer alone.
    std::vector<std::unique_ptr<clTitelobjekt>> titel;
    std::vector<TickZiel> ziele(ImportTitel);
    for (int i = 0; i < ImportTitel; ++i) {
        auto t = std::make_unique<clTitelobjekt>();
        t->Symbol = symbolVon(i);
        t->TypNr = 1;
        t->BörsenplatzNr = 213;
        t->Börsenplatz = "XETRA";
        t->Typ = "Stocks";
        t->FullName = "TickImport " + t->Symbol + "@XETRA-Stocks";
        TickZiel& z = ziele[static_cast<std::size_t>(i)];
        clTitelobjekt* zeiger = t.get();
        z.pfad = bench::ordner() / "importbasis/" + M::ErmittleDateiname(*t, kursart::Bezahlt);
        z.kopf = [zeiger](Tickdateikopf& k) { M::BaueTickdateikopf(k, *zeiger, kursart::Bezahlt); };
        z.geprueft = t->KonsistenzFlag(kursart::Bezahlt);
        z.kopfErneuern = false;
        titel.push_back(std::move(t));
    }
    std::filesystem::create_directories(bench::ordner() / "importbasis");
    std::int64_t saetze = 0;
    for (auto _ : state) {
        for (int i = 0; i < ImportZeilen; ++i) {
            TickZiel& ziel = ziele[static_cast<std::size_t>(i % ImportTitel)];
            const double zeitpunkt = importZeitpunkt(i);
            const float kurs = importKurs(i), menge = importMenge(i);
            ziel.satz = [zeitpunkt, kurs, menge] { return Tickdatensatz{zeitpunkt, kurs, menge}; };
            vqx::SchreibeTick(ziel, still);
        }
        saetze += ImportZeilen;
    }
    state.SetItemsProcessed(saetze);
}

BENCHMARK(BM_WerteKursAus)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_LeseschleifeSocket)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_SchreibeTick)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_TitelSuche)->Arg(10000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_TitelSucheVorgefaltet)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_Tickkonverter)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->DisplayAggregatesOnly(true);
BENCHMARK(BM_SchreibeTickImport)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    return bench::laufe(argc, argv,
                        {{"BM_WerteKursAus", "BM_SchreibeTick", "evaluation / writer per tick (goal <= 1.15)"},
                         {"BM_LeseschleifeSocket", "BM_SchreibeTick",
                          "socket road / writer per tick (goal <= 1.3)"},
                         {"BM_TitelSuche/10000", "BM_TitelSucheVorgefaltet/10000",
                          "lookup / plain map per record (goal <= 1.5)"},
                         {"BM_Tickkonverter", "BM_SchreibeTickImport",
                          "converter / writer per record, 1,000,000 lines (goal <= 1.3)"}});
}
