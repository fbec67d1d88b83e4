// The tick monitor (goal: the form adds at most 50 % per tick): 5000 ticks of 50 titles through the form's
// Protokolleintrag with its table model and table attached (offscreen, shown,
// one event pass per batch, the quote list refreshed once per batch as by its
// 300 ms timer) against the same ticks into the row list alone.
#include <QApplication>
#include <QCheckBox>
#include <memory>
#include <vector>

#include "bench/benchhilfe.h"
#include "recorder/frmMonitor.h"
#include "recorder/monitorliste.h"
#include "platform/oledate.h"
#include "taipan/monitor/monitor.h"

using namespace vqx;

namespace {

constexpr int Ticks = 5000;
constexpr int Titelzahl = 50;

struct Tick {
    int titel;
    std::int16_t kursart;
    float kurs, volumen;
    double zeit;
};

const std::vector<Monitortitel>& titel() {
    static const std::vector<Monitortitel> t = [] {
        std::vector<Monitortitel> v;
        for (int i = 0; i < Titelzahl; ++i)
            v.push_back({"K" + std::to_string(1000 + i), "Titel Nummer " + std::to_string(i) + " AG",
                         std::to_string(700000 + i), "Xetra"});
        return v;
    }();
    return t;
}

// Trades, asks and bids in turn, now and then a depth row; prices with up to
// three decimals, volumes around the thousands.
const std::vector<Tick>& ticks() {
    static const std::vector<Tick> t = [] {
        std::vector<Tick> v;
        const double tag = oleDatum(2026, 3, 10) + oleZeit(9, 0, 0);
        std::uint32_t z = 12345;
        for (int i = 0; i < Ticks; ++i) {
            z = z * 1664525u + 1013904223u;
            const std::int16_t art = i % 17 == 16 ? static_cast<std::int16_t>(-101 - (i % 3))
                                                   : static_cast<std::int16_t>(i % 3);
            v.push_back({static_cast<int>(z % Titelzahl), art, 100.0f + static_cast<float>(z % 10000) / 1000.0f,
                         static_cast<float>(z % 3000), tag + i / 86400.0});
        }
        return v;
    }();
    return t;
}

Monitorart art() {
    Monitorart a = TaiPanRTModul::TaipanMonitorart();
    a.aktiveTitel = [] { return titel(); };  // the quote list's rows, without a title collection
    return a;
}

void BM_MonitorListe(benchmark::State& state) {
    const bool statisch = state.range(0) != 0;
    Monitorliste liste(art());
    liste.RefreshListe(statisch);
    for (auto _ : state) {
        for (const Tick& t : ticks())
            liste.Protokolleintrag(titel()[static_cast<std::size_t>(t.titel)], t.kursart, t.kurs, t.volumen, t.zeit,
                                   false);
        liste.Aktualisiere();
        benchmark::DoNotOptimize(liste.zeilenzahl());
    }
    state.SetItemsProcessed(state.iterations() * Ticks);
}

void mitForm(benchmark::State& state, bool statisch) {
    frmMonitor form(art(), nullptr);
    form.resize(900, 400);
    form.show();
    form.optStatisch->setChecked(statisch);
    QApplication::processEvents();
    for (auto _ : state) {
        for (const Tick& t : ticks())
            form.Protokolleintrag(titel()[static_cast<std::size_t>(t.titel)], t.kursart, t.kurs, t.volumen, t.zeit,
                                  false);
        form.Zeitgeber_Timer();
        QApplication::processEvents();
        benchmark::DoNotOptimize(form.liste().zeilenzahl());
    }
    state.SetItemsProcessed(state.iterations() * Ticks);
}

void BM_MonitorLog(benchmark::State& state) { mitForm(state, false); }
void BM_MonitorKursliste(benchmark::State& state) { mitForm(state, true); }

BENCHMARK(BM_MonitorListe)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_MonitorLog)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_MonitorKursliste)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::laufe(argc, argv,
                        {{"BM_MonitorLog", "BM_MonitorListe/0", "log: form with model / row list per tick (goal <= 1.5)"},
                         {"BM_MonitorKursliste", "BM_MonitorListe/1",
                          "quote list: form with model / row list per tick (goal <= 1.5)"}});
}
