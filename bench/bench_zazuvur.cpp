// rec_zazuvur's quote road beside the core writer, for the same ticks:
//   BM_QuoteZuDatei  quote updates of 50 titles (each changes one side:
//                    trade, bid or ask) through the title object's
//                    evaluation, the tick handler (filter, count on the main
//                    window with its monitor collapsed, lookup of the title)
//                    and the edition's writer, per tick written
//   BM_SchreibeTick  the core's writer alone with the same records into the
//                    same kind of files; both look at the header before
//                    every tick, as this edition's files must be
// After the table: quote road / writer per tick (goal <= 1.3).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/benchhilfe.h"
#include "core/tickfile/tickschreiber.h"
#include "platform/oledate.h"
#include "platform/uhr.h"
#include "zazuvur/api/simzazuvur.h"
#include "zazuvur/fenster/Zazuvur_Hauptfenster.h"
#include "zazuvur/modul.h"
#include "zazuvur/titelobjekt.h"

using namespace vqx;
using namespace vqx::zazuvur;
namespace M = vqx::zazuvur::ZazuvurModul;

namespace {

constexpr int Titel = 50;
constexpr int Aktualisierungen = 3000;

struct Still final : Meldungsziel {
    void NeueStatusMeldung(const std::string&, bool) override {}
};

std::shared_ptr<api::sim::SimZeit> zeitpunkt(std::int64_t n) {
    const int s = 36000 + static_cast<int>(n / 10 % 36000);
    const int ms = static_cast<int>(n % 10) * 100;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    return std::make_shared<api::sim::SimZeit>(s / 3600, s / 60 % 60, s % 60, ms, text);
}

// The titles, their objects and one quote per title kept up to date.
struct Aufbau {
    std::vector<std::shared_ptr<clTitelObjekt>> objekte;
    std::vector<api::sim::SimQuote> quotes;
    std::int64_t n = 0;

    explicit Aufbau(const std::string& datenordner) {
        M::Titelobjekte.leere();
        M::Titeldefinitionen.leere();
        M::Datenordner = datenordner;
        std::filesystem::create_directories(datenordner);
        for (int i = 0; i < Titel; ++i) {
            const std::string id = std::to_string(500000 + i);
            M::Titeldefinitionen.fuegeAn(
                "K" + id + "@ETR",
                M::NeuerTitelDef(id, id, "Titel " + id, "Bench", "ETR", true, true, true));
            auto o = std::make_shared<clTitelObjekt>();
            o->SymbolNr = id;
            o->Handelsplatz = "ETR";
            o->BidAsk = true;
            o->Abonniert = true;
            o->IstLive = true;
            objekte.push_back(o);
            api::sim::SimQuote q;
            q.last = {100, 10, true, true, zeitpunkt(0)};
            q.bid = {99.9, 500, true, true, zeitpunkt(0)};
            q.ask = {100.1, 700, true, true, zeitpunkt(0)};
            quotes.push_back(q);
            // The first update stores all three sides; later ones change one.
            o->RealtimeSubscription_OnQuoteUpdate(q);
        }
    }
    ~Aufbau() {
        M::Titelobjekte.leere();
        M::Titeldefinitionen.leere();
    }

    // The next update: one side of one title changes its price, size and time.
    struct Update {
        int titel;
        int seite;  // 0 trade, 1 bid, 2 ask
    };
    Update naechste() {
        const int i = static_cast<int>(n % Titel);
        const int seite = static_cast<int>(n / Titel % 3);
        api::sim::SimSeite& s =
            seite == 0 ? quotes[i].last : seite == 1 ? quotes[i].bid : quotes[i].ask;
        s.preis = 100 + static_cast<double>(n % 400) * 0.25;
        s.groesse = 10 + static_cast<double>(n % 7);
        s.zeit = zeitpunkt(++n);
        return {i, seite};
    }
};

void BM_QuoteZuDatei(benchmark::State& state) {
    Aufbau a(bench::ordner() / "quote/");
    // Collapsed: ticks are counted, no rows. Made after the first updates,
    // which are not counted.
    Zazuvur_Hauptfenster fenster;
    std::int64_t ticks = 0;
    for (auto _ : state) {
        for (int u = 0; u < Aktualisierungen; ++u) {
            const auto upd = a.naechste();
            a.objekte[static_cast<std::size_t>(upd.titel)]->RealtimeSubscription_OnQuoteUpdate(
                a.quotes[static_cast<std::size_t>(upd.titel)]);
        }
        ticks += Aktualisierungen;
    }
    if (fenster.Kurszaehler != static_cast<double>(ticks)) state.SkipWithError("ticks lost");
    state.SetItemsProcessed(ticks);
}

void BM_SchreibeTick(benchmark::State& state) {
    Aufbau a(bench::ordner() / "kern/");
    Still still;
    const double heute = oleHeute();
    // The same files, one per title and side.
    std::vector<std::string> pfade;
    for (auto& e : M::Titeldefinitionen.reihe())
        for (std::int32_t k = 0; k < 3; ++k)
            pfade.push_back(M::ErmittleTitelordner(e.wert) + M::ErmittleDateiname(e.wert, k));
    std::vector<const Wert*> titel;
    for (auto& e : M::Titeldefinitionen.reihe()) titel.push_back(&e.wert);
    std::int64_t ticks = 0;
    for (auto _ : state) {
        for (int u = 0; u < Aktualisierungen; ++u) {
            const auto upd = a.naechste();
            const auto& q = a.quotes[static_cast<std::size_t>(upd.titel)];
            const api::sim::SimSeite& s = upd.seite == 0 ? q.last : upd.seite == 1 ? q.bid : q.ask;
            const Wert& t = *titel[static_cast<std::size_t>(upd.titel)];
            const std::int32_t k = upd.seite;
            TickZiel ziel;
            ziel.pfad = pfade[static_cast<std::size_t>(upd.titel * 3 + k)];
            ziel.kopf = [&t, k](Tickdateikopf& kopf) { M::BaueTickdateikopf(kopf, t, k); };
            ziel.pruefeKopf = [](Tickdateikopf& kopf) {
                return kopf.hatKennung() ? Kopfpruefung::Lassen : Kopfpruefung::Ablehnen;
            };
            const double zeit = heute + M::WandleUhrzeitUm(*s.zeit);
            const float kurs = static_cast<float>(s.preis);
            const float vol = static_cast<float>(s.groesse);
            ziel.satz = [=] { return Tickdatensatz{zeit, kurs, vol}; };
            vqx::SchreibeTick(ziel, still);
        }
        ticks += Aktualisierungen;
    }
    state.SetItemsProcessed(ticks);
}

BENCHMARK(BM_QuoteZuDatei)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_SchreibeTick)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    // The main window without a screen.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Settings the window reads stay in the run's folder.
    std::filesystem::create_directories(bench::ordner() / "registry");
    ::setenv("VQX_REGISTRY_DIR", (bench::ordner() / "registry").c_str(), 1);
    QApplication app(argc, argv);
    return bench::laufe(argc, argv,
                        {{"BM_QuoteZuDatei", "BM_SchreibeTick",
                          "quote road / writer per tick (goal <= 1.3)"}});
}
