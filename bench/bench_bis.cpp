// rec_bis's receive path beside the core writer, for the same ticks:
//   BM_BisDrain      500 type-33 messages of 10 records (200 titles, 10 % not
//                    known, 20 % depth records) received from the transport,
//                    dispatched, evaluated and written, per tick written
//   BM_SchreibeTick  the core's writer alone, one open and append per tick,
//                    the same ticks into the same files
// After the table: drain / writer per tick (goal <= 1.15).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

#include "bench/benchhilfe.h"
#include "bis/modul.h"
#include "bis/sim/simbistransport.h"
#include "core/tickfile/tickschreiber.h"
#include "platform/oledate.h"
#include "platform/uhr.h"

using namespace vqx;
using namespace vqx::bis;

namespace {

// With 200 titles in turn, the 5000 records of one batch give each title 25, so 4500 of them
// belong to known titles and 1000 are depth records.
constexpr int Titel = 200;
constexpr int Nachrichten = 500;
constexpr int SaetzeJeNachricht = 10;

// The writer takes a message target; this one drops every message, so no output is added to the
// timing.
struct Still final : Meldungsziel {
    void NeueStatusMeldung(const std::string&, bool) override {}
};

// Title i: 0-19 not known, 20-59 record depth at XETRA, the rest trades.
bool bekannt(int i) { return i >= 20; }
bool tiefe(int i) { return i >= 20 && i < 60; }

// The module's state is global, so a new run is started both before the titles are added and when
// the benchmark ends. Each benchmark builds its own Aufbau, whose record counter starts at 0, and
// so both see the same sequence.
struct Aufbau {
    std::shared_ptr<sim::SimBisTransport> sim;
    std::vector<std::vector<std::uint8_t>> nachrichten;
    std::int64_t satz = 0;

    Aufbau() {
        BIS_VQXModul::NeuerLauf();
        BIS_VQXModul::Programmordner = bench::ordner() / "";
        BIS_VQXModul::Datenordner = bench::ordner() / "";
        BIS_VQXModul::LegeMarkttiefeFelderAn();
        sim = std::make_shared<sim::SimBisTransport>(simfeed::MarktEinstellungen{},
                                                     sim::SimUniversum{});
        sim->Oeffnen(slot::Eigener, 0);
        BIS_VQXModul::Transport = sim;
        // Titles 0 to 19 are left out of the collection; their records are the unknown share.
        for (int i = 20; i < Titel; ++i) {
            const std::int16_t hp = tiefe(i) ? 3 : 2;
            auto t = std::make_shared<clTitelDef>();
            t->Name = "Titel " + std::to_string(i);
            t->WKN = std::to_string(100000 + i);
            t->Handelsplatz = Wert::text(std::to_string(hp));
            t->ExpireDatum = Wert::text("0");
            t->ExpirePreis = Wert::text("0");
            t->Katalog = "Bench";
            t->Aktiv(true);
            t->UseMarkttiefe(tiefe(i));
            // BM_SchreibeTick looks titles up by a key built from the same four values, so a
            // change here must be made there too.
            t->TitelID = Wert::text(BIS_VQXModul::BildeTitelschluessel(100000 + i, hp, 0, 0));
            t->WKNID = Wert::text(BIS_VQXModul::BildeTitelkennung(100000 + i, hp, 0, 0));
            BIS_VQXModul::Titelsammlung.fuegeAn(t->TitelIDText(), t);
        }
    }
    ~Aufbau() { BIS_VQXModul::NeuerLauf(); }

    // Record n: titles in turn; a trade, or an ask of depth level 1.
    std::pair<BISSchluessel, BISKursdaten> naechster() {
        const int i = static_cast<int>(satz % Titel);
        // Starts at 10:00:00, moves on one second per 1000 records and wraps before 20:00:00.
        const long sekunde = 36000 + static_cast<long>(satz / 1000) % 36000;
        BISKursdaten d = BISKursdaten::leer();
        // The time of day is packed as hhmmss: second 36065 gives 100000 + 100 + 5 = 100105. Such
        // values stay below 2^24, so a float holds them exactly.
        d[BISKursdaten::Uhrzeit] =
            static_cast<float>(sekunde / 3600 * 10000 + sekunde % 3600 / 60 * 100 + sekunde % 60);
        // 400 steps against 200 titles let each title alternate between two prices: title 20 gets
        // 105.00, then 155.00.
        const float kurs = 100.0f + static_cast<float>(satz % 400) * 0.25f;
        BISSchluessel k{static_cast<std::int16_t>(tiefe(i) ? 104 : 2), 100000 + i, 0, 0};
        if (tiefe(i)) {
            d[BISKursdaten::Brief] = kurs;
            d[BISKursdaten::BriefVolumen] = 100;
        } else {
            d[BISKursdaten::Letzter] = kurs;
            d[BISKursdaten::Umsatz] = 10;
        }
        ++satz;
        return {k, d};
    }
};

void BM_BisDrain(benchmark::State& state) {
    Aufbau a;
    std::int64_t ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::int64_t erster = a.satz;
        for (int n = 0; n < Nachrichten; ++n) {
            std::vector<std::pair<BISSchluessel, BISKursdaten>> saetze;
            for (int s = 0; s < SaetzeJeNachricht; ++s) saetze.push_back(a.naechster());
            a.sim->Einreihen(baueKursnachricht(slot::Eigener, saetze));
        }
        // Runs while the timer is paused, so the simulated transport's work here is not counted.
        a.sim->Verarbeite();
        // Only records of known titles count as ticks, which makes the figure comparable with
        // BM_SchreibeTick.
        for (std::int64_t s = erster; s < a.satz; ++s)
            ticks += bekannt(static_cast<int>(s % Titel));
        state.ResumeTiming();
        AnfragenUndAuswertungen::EmpfangsTimerProc();
    }
    // The sum already covers all iterations, so it is not multiplied by their number.
    state.SetItemsProcessed(ticks);
}

void BM_SchreibeTick(benchmark::State& state) {
    Aufbau a;
    Still still;
    // The same files and records, each tick through the writer alone.
    std::vector<std::string> pfade(Titel);
    // Paths of unknown titles stay empty; the loop below skips those titles before using one.
    for (int i = 20; i < Titel; ++i) {
        auto t = BIS_VQXModul::Titelsammlung.finde(
            BIS_VQXModul::BildeTitelschluessel(100000 + i, tiefe(i) ? 3 : 2, 0, 0));
        pfade[static_cast<std::size_t>(i)] =
            BIS_VQXModul::ErmittleTitelordner(*t) +
            BIS_VQXModul::ErmittleDateiname(*t, tiefe(i) ? kursart::AskTiefe(1) : 1);
    }
    // One flag per title, kept outside the loop so that what the writer notes in it lasts from
    // tick to tick.
    bool merker[Titel] = {};
    std::int64_t ticks = 0;
    const double heute = oleHeute();
    for (auto _ : state) {
        for (int n = 0; n < Nachrichten * SaetzeJeNachricht; ++n) {
            // Must be read before naechster() moves the counter on, or record and title would no
            // longer match.
            const int i = static_cast<int>(a.satz % Titel);
            auto [k, d] = a.naechster();
            // The record is drawn first and then skipped, which keeps the sequence in step with
            // BM_BisDrain.
            if (!bekannt(i)) continue;
            TickZiel ziel;
            ziel.pfad = pfade[static_cast<std::size_t>(i)];
            ziel.geprueft = &merker[i];
            const float u = d[BISKursdaten::Uhrzeit];
            // Unpacks hhmmss into a fraction of the day: 100105 gives 36000 + 60 + 5 = 36065
            // seconds, divided by 86400.
            const double zeit =
                heute + (static_cast<int>(u) / 10000 * 3600 + static_cast<int>(u) / 100 % 100 * 60 +
                         static_cast<int>(u) % 100) /
                            86400.0;
            const float kurs = tiefe(i) ? d[BISKursdaten::Brief] : d[BISKursdaten::Letzter];
            const float vol = tiefe(i) ? d[BISKursdaten::BriefVolumen] : d[BISKursdaten::Umsatz];
            ziel.satz = [=] { return Tickdatensatz{zeit, kurs, vol}; };
            vqx::SchreibeTick(ziel, still);
            ++ticks;
        }
    }
    state.SetItemsProcessed(ticks);
}

// The library chooses the iteration count for each benchmark, so only figures per tick can be
// compared.
BENCHMARK(BM_BisDrain)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_SchreibeTick)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    // These names must match the registered functions; renaming one means changing it here as
    // well.
    return bench::laufe(
        argc, argv, {{"BM_BisDrain", "BM_SchreibeTick", "drain / writer per tick (goal <= 1.15)"}});
}
