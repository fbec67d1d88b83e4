// rec_zazuvur's quote road beside the core writer, for the same ticks:
//   BM_QuoteZuDatei  quote updates of 50 titles (each changes one side:
//                    trade, bid or ask) through the title object's
//                    evaluation, the tick handler (filter, count on the main
//                    window with its monitor collapsed, lookup of the title)
//                    and the edition's writer, per tick written
//   BM_SchreibeTick  the core's writer alone with the same records into the
//                    same kind of files; both look at the header before
//                    every tick, as this edition's files must be
//   BM_Tagesnachtrag/n  the back-fill of one title: a day's list of 50,000
//                    trades converted to records and merged through the
//                    edition's merge into the tail of a trade file of n
//                    records (1M and 10M)
//   BM_MergeTail/n   the core merge alone with the same records (converted
//                    beforehand) into an identical file
// After the table: quote road / writer per tick (goal <= 1.3), back-fill /
// core merge at 10M (goal <= 1.25), back-fill at 10M / at 1M (goal <= 1.5:
// the cost does not grow with the file).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "bench/benchhilfe.h"
#include "core/tickfile/merge.h"
#include "core/tickfile/tickschreiber.h"
#include "platform/dateien.h"
#include "platform/oledate.h"
#include "platform/uhr.h"
#include "zazuvur/api/simzazuvur.h"
#include "zazuvur/datenpflege/tagesnachtrag.h"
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

// ---- The back-fill of the day's trades ----------------------------------------------------

constexpr int Handelszahl = 50'000;

struct StillePflege final : Pflegeanzeige {
    void setzeMaximum(float) override {}
    void setzeWert(float) override {}
    void setzeAbbruchAktiv(bool) override {}
    void setzeStatus(std::string_view) override {}
    void setzeKursart(std::string_view) override {}
    bool abbruchGewuenscht() const override { return false; }
};

// A trade file of n records, one every 0.1 s, ending 200 s after the day's
// last trade (2,000 records stay behind the fetched span), the day's list of
// 50,000 trades from 10:00 on, one every 0.1 s, and a copy of the file for
// the core merge. Each file is merged once before the timing, so every
// timed merge does the same.
struct Nachtragsfall {
    Wert titel;
    std::string pfad, kernPfad;
    api::DayTrades liste;
    std::vector<Tickdatensatz> saetze;
    bool geprueft = true;
};

Nachtragsfall& nachtragsfall(std::int64_t n) {
    static std::map<std::int64_t, Nachtragsfall> faelle;
    auto it = faelle.find(n);
    if (it != faelle.end()) return it->second;
    Nachtragsfall& f = faelle[n];
    const std::string id = std::to_string(600000 + n / 1000000);
    f.titel = M::NeuerTitelDef(id, id, "Nachtrag " + id, "Nachtrag", "ETR", true, false, true);
    f.pfad = M::ErmittleTitelordner(f.titel) + M::ErmittleDateiname(f.titel, M::kursart::Bezahlt);
    f.kernPfad = f.pfad + ".kern.VQX";

    const double tag = oleDatum(2024, 3, 5);
    const double schritt = 0.1 / 86400.0;
    const double ende = tag + oleZeit(10, 0, 0) + (Handelszahl + 2000) * schritt;
    Tickdateikopf kopf;
    M::BaueTickdateikopf(kopf, f.titel, M::kursart::Bezahlt);
    const auto k = kopf.alsBytes();
    bench::schreibeGeneriert(f.pfad, std::vector<std::uint8_t>(k.begin(), k.end()), n,
                             [&](std::vector<std::uint8_t>& puffer, std::int64_t i) {
                                 const auto b =
                                     Tickdatensatz{ende - static_cast<double>(n - i) * schritt, 100, 1}.alsBytes();
                                 puffer.insert(puffer.end(), b.begin(), b.end());
                             });
    std::filesystem::copy_file(f.pfad, f.kernPfad, std::filesystem::copy_options::overwrite_existing);

    f.liste.HasDate = true;
    f.liste.Year = 2024;
    f.liste.Month = 3;
    f.liste.Day = 5;
    for (int i = 0; i < Handelszahl; ++i) {
        const int zehntel = 360000 + i;  // tenths of a second since midnight
        f.liste.Add(std::make_shared<api::DayTrade>(api::DayTrade{
            std::make_shared<api::sim::SimZeit>(zehntel / 36000, zehntel / 600 % 60, zehntel / 10 % 60,
                                                zehntel % 10 * 100, ""),
            101.5, 2}));
    }
    StillePflege anzeige;
    if (!BaueTickdatensaetze(f.liste, f.saetze, 0, anzeige)) std::abort();
    M::ArbeiteDatenEin(anzeige, f.titel, f.saetze);
    Still still;
    MergeZiel ziel{f.kernPfad, [&f](Tickdateikopf& kk) { M::BaueTickdateikopf(kk, f.titel, M::kursart::Bezahlt); },
                   &f.geprueft, false};
    ziel.stempel = M::SetzePflegedatum;
    vqx::ArbeiteDatenEin(anzeige, ziel, f.saetze, still);
    return f;
}

void BM_Tagesnachtrag(benchmark::State& state) {
    Nachtragsfall& f = nachtragsfall(state.range(0));
    StillePflege anzeige;
    std::vector<Tickdatensatz> saetze;
    std::int32_t geschrieben = 0;
    for (auto _ : state) {
        if (!BaueTickdatensaetze(f.liste, saetze, 0, anzeige)) state.SkipWithError("no records");
        geschrieben = M::ArbeiteDatenEin(anzeige, f.titel, saetze);
    }
    if (geschrieben != Handelszahl) state.SkipWithError("the merge failed");
    state.SetItemsProcessed(state.iterations() * Handelszahl);
}

void BM_MergeTail(benchmark::State& state) {
    Nachtragsfall& f = nachtragsfall(state.range(0));
    StillePflege anzeige;
    Still still;
    MergeZiel ziel{f.kernPfad, [&f](Tickdateikopf& kk) { M::BaueTickdateikopf(kk, f.titel, M::kursart::Bezahlt); },
                   &f.geprueft, false};
    ziel.stempel = M::SetzePflegedatum;
    std::int32_t geschrieben = 0;
    for (auto _ : state) geschrieben = vqx::ArbeiteDatenEin(anzeige, ziel, f.saetze, still);
    if (geschrieben != Handelszahl) state.SkipWithError("the merge failed");
    state.SetItemsProcessed(state.iterations() * Handelszahl);
}

BENCHMARK(BM_Tagesnachtrag)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_MergeTail)->Arg(10000000)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);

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
    M::Datenordner = bench::ordner() / "daten/";
    std::filesystem::create_directories(M::Datenordner);
    return bench::laufe(argc, argv,
                        {{"BM_QuoteZuDatei", "BM_SchreibeTick", "quote road / writer per tick (goal <= 1.3)"},
                         {"BM_Tagesnachtrag/10000000", "BM_MergeTail/10000000",
                          "back-fill / core merge at 10M records (goal <= 1.25)"},
                         {"BM_Tagesnachtrag/10000000", "BM_Tagesnachtrag/1000000",
                          "back-fill at 10M / at 1M records (goal <= 1.5)"}});
}
