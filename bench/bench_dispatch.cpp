// The live road of a tick in rec_ib, beside the writer alone:
//   BM_SchreibeTick     rec_ib's writer, one trade tick per call
//   BM_DispatchToFile   the same trades as events of the simulated TWS
//                       (price, then size), through the dispatch into files
//   BM_DispatchOverSocket  the same trades framed by simtws's server side and
//                       read by the socket client over loopback, into files
// 200 titles, monitor closed. After the table: dispatch / writer (goal <= 1.15)
// and socket / in-process dispatch (goal <= 1.30).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <memory>
#include <vector>

#include "bench/benchhilfe.h"
#include "ib/kern/ibdateinamen.h"
#include "ib/kern/optionen.h"
#include "ib/kern/ibtickdatei.h"
#include "core/programm.h"
#include "ib/kern/ibtitelliste.h"
#include "ib/feed/hauptfensterlogik.h"
#include "ib/tws/simtws.h"
#include "ib/tws/simtwssocket.h"
#include "ib/tws/twssocket.h"

using namespace vqx;

namespace {

constexpr int AnzahlTitel = 200;
constexpr int Stapel = 1000;  // events delivered per pump

struct Ohne : IB_HauptfensterAnsicht {};

void titelAnlegen(const std::string& katalog) {
    IBModul::Titelsammlung.leere();
    IBModul::Titelzaehler = 0;
    for (int i = 0; i < AnzahlTitel; ++i) {
        auto t = std::make_shared<clTitelobjekt>();
        t->Symbol = "T" + std::to_string(i);
        t->Börsenplatz = "SMART";
        t->Typ = "STK";
        t->Währung = "EUR";
        t->Katalog = katalog;
        t->setzeAktiv(true);
        IBModul::RegistriereTitel(t);
    }
}

void BM_SchreibeTick(benchmark::State& state) {
    IBModul::Datenordner = bench::ordner() / "";
    titelAnlegen("schreiber");
    const auto titel = IBModul::Titelsammlung.alle();
    for (auto& t : titel) IBModul::SchreibeTick(*t, 1, 100, 1, false);  // files made and checked
    for (auto& t : titel) IBModul::SchreibeTick(*t, 1, 100, 1, false);
    std::size_t i = 0;
    float kurs = 100;
    for (auto _ : state) {
        IBModul::SchreibeTick(*titel[i], 1, kurs, 1, false);
        if (++i == titel.size()) i = 0;
        kurs += 0.25f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SchreibeTick)->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_DispatchToFile(benchmark::State& state) {
    IBModul::Datenordner = bench::ordner() / "";
    titelAnlegen("verteiler");
    auto server = std::make_shared<tws::SimTwsServer>();
    tws::setzeTwsFabrik([server] { return std::make_unique<tws::SimTws>(server); });
    IBModul::Optionen.IBPort = 7496;
    Ohne ansicht;
    IB_HauptfensterLogik logik(ansicht);
    logik.Lade();
    IBModul::VerbindeMitTWS();
    auto& sim = static_cast<tws::SimTws&>(logik.IBControl());
    sim.takt();
    // A batch of trades as the TWS sends them: price, then size, the size
    // changing so no echo is dropped.
    auto reihe = [&sim](int start, float kurs) {
        for (int n = 0; n < Stapel; ++n) {
            const int id = (start + n) % AnzahlTitel + 1;
            const double groesse = 1 + (start + n) % 7;
            sim.einreihen([id, kurs, groesse](tws::TwsEreignisse& e) {
                e.tickPrice(id, tws::ticktyp::Last, kurs, false, false, false);
                e.tickSize(id, tws::ticktyp::LastSize, groesse);
            });
        }
    };
    reihe(0, 100);
    sim.takt();  // files made and checked
    reihe(0, 100);
    sim.takt();
    int start = 0;
    float kurs = 100;
    for (auto _ : state) {
        state.PauseTiming();
        reihe(start, kurs);
        start += Stapel;
        kurs += 0.25f;
        state.ResumeTiming();
        sim.takt();
    }
    state.SetItemsProcessed(state.iterations() * Stapel);
    tws::setzeTwsFabrik({});
}
BENCHMARK(BM_DispatchToFile)->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_DispatchOverSocket(benchmark::State& state) {
    IBModul::Datenordner = bench::ordner() / "";
    titelAnlegen("socket");
    auto server = std::make_shared<tws::SimTwsServer>();
    tws::SimTwsSocketServer simtws(server);
    if (!simtws.lausche(0)) return state.SkipWithError("kein Port auf 127.0.0.1");
    tws::TwsSocketControl::setzeWartehilfe([] { QCoreApplication::processEvents(); });
    tws::setzeTwsFabrik([] { return std::make_unique<tws::TwsSocketControl>(); });
    IBModul::Optionen.IBPort = simtws.port();
    Ohne ansicht;
    IB_HauptfensterLogik logik(ansicht);
    logik.Lade();
    IBModul::VerbindeMitTWS();
    for (int i = 0; i < 1000 && !simtws.verbindung(IBModul::Optionen.IBLoginID); ++i)
        QCoreApplication::processEvents();
    tws::SimTws* sim = simtws.verbindung(IBModul::Optionen.IBLoginID);
    if (!sim) return state.SkipWithError("simtws nicht verbunden");
    auto reihe = [sim](int start, float kurs) {
        for (int n = 0; n < Stapel; ++n) {
            const int id = (start + n) % AnzahlTitel + 1;
            const double groesse = 1 + (start + n) % 7;
            sim->einreihen([id, kurs, groesse](tws::TwsEreignisse& e) {
                e.tickPrice(id, tws::ticktyp::Last, kurs, false, false, false);
                e.tickSize(id, tws::ticktyp::LastSize, groesse);
            });
        }
    };
    // Sends the batch and lets the loop run until every tick is in its file.
    auto liefere = [&] {
        const auto ziel = logik.AnzahlTicks + Stapel;
        simtws.takt();
        while (logik.AnzahlTicks < ziel) QCoreApplication::processEvents();
    };
    reihe(0, 100);
    liefere();  // files made and checked
    reihe(0, 100);
    liefere();
    int start = 0;
    float kurs = 100;
    for (auto _ : state) {
        state.PauseTiming();
        reihe(start, kurs);
        start += Stapel;
        kurs += 0.25f;
        state.ResumeTiming();
        liefere();
    }
    state.SetItemsProcessed(state.iterations() * Stapel);
    tws::setzeTwsFabrik({});
    tws::TwsSocketControl::setzeWartehilfe({});
}
BENCHMARK(BM_DispatchOverSocket)->Repetitions(5)->DisplayAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the socket's event loop
    // The status log and anything else of the program folder in the run's
    // own folder, never beside the program.
    IBModul::Programmordner = bench::ordner() / "";
    return bench::laufe(argc, argv,
                        {{"BM_DispatchToFile", "BM_SchreibeTick", "dispatch / writer per tick (goal <= 1.15)"},
                         {"BM_DispatchOverSocket", "BM_DispatchToFile",
                          "socket / in-process dispatch per tick (goal <= 1.30)"}});
}
