// rec_taipan's data maintenance beside the simplest way of doing the same work:
//   BM_Konvertierung    1,000,000 intraday records of one day into tick records
//                       (WandleIntradaydatenUm: the series' copy, filter, times)
//   BM_WandelBasis      a loop reading 12 and writing 16 bytes per record
//   BM_TagEinarbeiten   200,000 records of a day converted and merged into the
//                       tail of a 2,000,000-record tick file (journalled merge)
//   BM_KopieBasis       the same records' bytes written with one pwrite and one fsync
//   BM_Lauf             a whole run over 20 titles and 5 days on a scripted
//                       server; counter max_gap_ms: the longest stretch without
//                       a turn of the event loop (goal < 100)
// After the table: conversion / baseline (goal <= 2), convert and merge /
// baseline (goal <= 3). The file benchmarks count wall time: they wait for
// the disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "bench/benchhilfe.h"
#include "core/tickfile/format.h"
#include "ib/kern/ibtickdateiverwaltung.h"
#include "platform/ereignisse.h"
#include "platform/oledate.h"
#include "platform/uhr.h"
#include "taipan/datenpflege/datenpflege.h"
#include "taipan/modul.h"

using namespace vqx;
namespace M = vqx::TaiPanRTModul;
using taipan::Intradaysatz;

namespace {

const double Tag = oleDatum(2026, 3, 10);

// One day's trades: `n` records spread over the trading hours, volume above 0.
std::shared_ptr<const std::vector<Intradaysatz>> tagesreihe(std::size_t n, float basis) {
    auto r = std::make_shared<std::vector<Intradaysatz>>(n);
    const std::int32_t beginn = 8 * 3600, spanne = 14 * 3600;
    for (std::size_t i = 0; i < n; ++i)
        (*r)[i] = Intradaysatz{beginn + static_cast<std::int32_t>(i * spanne / n),
                               basis + static_cast<float>(i % 400) * 0.01f, static_cast<std::int32_t>(1 + i % 50)};
    return r;
}

class Reihe final : public taipan::TPReihe {
public:
    Reihe(std::shared_ptr<const std::vector<Intradaysatz>> d, double tag) : d_(std::move(d)), tag_(tag) {}
    std::int32_t Anzahl() const override { return static_cast<std::int32_t>(d_->size()); }
    std::span<const Intradaysatz> Daten() const override { return *d_; }
    double Tag() const override { return tag_; }

private:
    std::shared_ptr<const std::vector<Intradaysatz>> d_;
    double tag_;
};

class Chart final : public taipan::TPIntradayChart {
public:
    Chart(std::shared_ptr<const std::vector<Intradaysatz>> d, double tag) : d_(std::move(d)), tag_(tag) {}
    std::int32_t Datenmenge() const override { return d_ ? static_cast<std::int32_t>(d_->size()) : 0; }
    std::shared_ptr<taipan::TPReihe> Reihe(std::int32_t k) const override {
        if (k != 0 || !d_) return nullptr;
        return std::make_shared<class Reihe>(d_, tag_);
    }
    double Tag() const override { return tag_; }

private:
    std::shared_ptr<const std::vector<Intradaysatz>> d_;
    double tag_;
};

struct Verbunden final : taipan::TPVerbindungsstatus {
    std::int32_t Unterbrochen() const override { return 0; }
    double NaechsterVersuch() const override { return 0; }
};

// Every title has the same day on every weekday.
struct Server final : taipan::TPAnwendung, taipan::TPWertpapierDB {
    std::shared_ptr<const std::vector<Intradaysatz>> tag;
    std::shared_ptr<taipan::TPIntradayChart> IntradayChart(std::int32_t, bool, double d) override {
        return std::make_shared<Chart>(tag, std::floor(d));
    }
    std::shared_ptr<taipan::TPVerbindungsstatus> NeuerVerbindungsstatus() override {
        return std::make_shared<Verbunden>();
    }
    std::shared_ptr<taipan::TPWertpapierDB> Wertpapierdatenbank() override {
        return std::shared_ptr<taipan::TPWertpapierDB>(std::shared_ptr<void>{}, this);
    }
    void Beenden() override {}
    std::shared_ptr<taipan::TPRealtime> NeuesRealtime() override { return nullptr; }
    std::shared_ptr<taipan::TPNews> NeueNews() override { return nullptr; }
    std::shared_ptr<taipan::TPWertpapier> NeuesWertpapier() override { return nullptr; }
    std::shared_ptr<taipan::TPHistorie> NeueHistorie() override { return nullptr; }
    std::shared_ptr<taipan::TPMehrtagesHistorie> NeueMehrtagesHistorie() override { return nullptr; }
    std::shared_ptr<taipan::TPKatalogListe> KatalogListe() override { return nullptr; }
    std::vector<taipan::TPBoerse> Boersen() override { return {}; }
    std::vector<taipan::TPWertpapierArt> WertpapierArten() override { return {}; }
    std::int32_t WatchListenAnzahl() override { return 0; }
    std::shared_ptr<taipan::TPWatchliste> WatchListe(std::int32_t) override { return nullptr; }
    std::shared_ptr<taipan::TPSuchergebnis> Suchen(std::int16_t, const std::string&, std::int32_t,
                                                   std::int32_t) override {
        return nullptr;
    }
};

std::shared_ptr<clTitelDef> neuerTitel(int i) {
    auto t = std::make_shared<clTitelDef>();
    t->SymbolNr = 1000 + i;
    t->WKN = "W" + std::to_string(i);
    t->Name = "Titel " + std::to_string(i);
    t->Katalog = "Aktien";
    t->Börsenplatz = "XETRA";
    t->setzeAktiv(true);
    return t;
}

void vorbereiten() {
    M::NeuerLauf();
    M::Programmordner = bench::ordner() / "";
    M::Datenordner = bench::ordner() / "";
    M::Optionen = {};
}

// ---- Conversion ----------------------------------------------------------------------

constexpr std::size_t Millionen = 1'000'000;

void BM_Konvertierung(benchmark::State& state) {
    vorbereiten();
    const auto reihe = tagesreihe(Millionen, 100);
    const Chart chart(reihe, Tag);
    auto titel = neuerTitel(0);
    Tickpuffer puffer;
    puffer.saetze.resize(PufferSchritt);
    for (auto _ : state) {
        puffer.anzahl = 0;
        WandleIntradaydatenUm(chart, *titel, puffer, 0, Tag, 0, {});
        benchmark::DoNotOptimize(puffer.saetze.data());
    }
    if (puffer.anzahl != Millionen) state.SkipWithError("records lost");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Millionen));
}

void BM_WandelBasis(benchmark::State& state) {
    const auto reihe = tagesreihe(Millionen, 100);
    std::vector<Tickdatensatz> ziel(Millionen);
    for (auto _ : state) {
        const Intradaysatz* q = reihe->data();
        for (std::size_t i = 0; i < Millionen; ++i)
            ziel[i] = Tickdatensatz{Tag + q[i].sekunden / 86400.0, q[i].kurs, static_cast<float>(q[i].volumen)};
        benchmark::DoNotOptimize(ziel.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Millionen));
}

// ---- Convert and merge into a file's tail --------------------------------------------

constexpr std::size_t DateiSaetze = 2'000'000;
constexpr std::size_t Neu = 200'000;

struct Schwanz {
    std::shared_ptr<clTitelDef> titel;
    std::string pfad;
    std::vector<std::uint8_t> original;  // the whole file before the merge
    std::shared_ptr<const std::vector<Intradaysatz>> reihe;
};

// 1,800,000 records of earlier days, then the day that the new block replaces.
Schwanz legeSchwanzAn() {
    vorbereiten();
    Schwanz s;
    s.titel = neuerTitel(1);
    s.pfad = M::ErmittleTitelordner(*s.titel) + M::ErmittleDateiname(*s.titel, 0);
    s.reihe = tagesreihe(Neu, 200);
    Tickdateikopf kopf;
    M::BaueTickdateikopf(kopf, *s.titel, 0);
    const auto k = kopf.alsBytes();
    s.original.assign(k.begin(), k.end());
    s.original.reserve(KopfLaenge + DateiSaetze * SatzLaenge);
    auto haenge = [&](const Tickdatensatz& r) {
        const auto b = r.alsBytes();
        s.original.insert(s.original.end(), b.begin(), b.end());
    };
    const std::size_t frueher = DateiSaetze - Neu;
    for (std::size_t i = 0; i < frueher; ++i)
        haenge({Tag - 20 + 19.0 * static_cast<double>(i) / static_cast<double>(frueher), 100.0f, 1.0f});
    for (const auto& r : *s.reihe) haenge({Tag + r.sekunden / 86400.0, r.kurs - 1, static_cast<float>(r.volumen)});
    return s;
}

void schreibeGanz(const std::string& pfad, const std::vector<std::uint8_t>& b) {
    const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::pwrite(fd, b.data(), b.size(), 0) != static_cast<ssize_t>(b.size())) std::abort();
    ::fsync(fd);
    ::close(fd);
}

void BM_TagEinarbeiten(benchmark::State& state) {
    Schwanz s = legeSchwanzAn();
    const Chart chart(s.reihe, Tag);
    Tickpuffer puffer;
    puffer.saetze.resize(PufferSchritt);
    for (auto _ : state) {
        state.PauseTiming();
        schreibeGanz(s.pfad, s.original);
        state.ResumeTiming();
        puffer.anzahl = 0;
        WandleIntradaydatenUm(chart, *s.titel, puffer, 0, Tag, 0, {});
        M::ArbeiteDatenEin(*s.titel, std::span<const Tickdatensatz>(puffer.saetze.data(), puffer.anzahl), 0);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Neu));
}

void BM_KopieBasis(benchmark::State& state) {
    Schwanz s = legeSchwanzAn();
    const std::size_t ab = KopfLaenge + (DateiSaetze - Neu) * SatzLaenge;
    const std::vector<std::uint8_t> schwanz(s.original.begin() + static_cast<long>(ab), s.original.end());
    for (auto _ : state) {
        state.PauseTiming();
        schreibeGanz(s.pfad, s.original);
        state.ResumeTiming();
        const int fd = ::open(s.pfad.c_str(), O_WRONLY);
        if (fd < 0 || ::pwrite(fd, schwanz.data(), schwanz.size(), static_cast<off_t>(ab)) !=
                          static_cast<ssize_t>(schwanz.size()))
            std::abort();
        ::fsync(fd);
        ::close(fd);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Neu));
}

// ---- A whole run: the longest stretch without an event-loop turn ---------------------

// The run's steps return to the event loop; inside a step the conversion and
// the merge let events run. Every turn is timed.
struct Stoppuhr final : Ereignisschleife {
    std::chrono::steady_clock::time_point letzte = std::chrono::steady_clock::now();
    double laengste = 0;
    void einmal() override {
        const auto jetzt = std::chrono::steady_clock::now();
        laengste = std::max(laengste, std::chrono::duration<double, std::milli>(jetzt - letzte).count());
        letzte = jetzt;
    }
    bool warteBis(const std::function<bool()>& b, std::chrono::milliseconds) override {
        einmal();
        return b();
    }
};

void BM_Lauf(benchmark::State& state) {
    constexpr int Titel = 20;
    const std::size_t proTag = static_cast<std::size_t>(state.range(0));
    Server server;
    server.tag = tagesreihe(proTag, 50);
    double laengste = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vorbereiten();
        M::DIVOAnwendung = std::shared_ptr<taipan::TPAnwendung>(std::shared_ptr<void>{}, &server);
        StellbareUhr uhr(Tag + 0.9);  // Tuesday evening
        UhrEinsetzen einsetzen(uhr);
        Stoppuhr stoppuhr;
        EreignisschleifeEinsetzen schleife(stoppuhr);
        auto lauf = taipan::DatenpflegeLauf::Erzeuge(false);
        for (int i = 0; i < Titel; ++i) lauf->cAktualTitel.push_back(neuerTitel(i));
        lauf->Startdatum = Tag - 4;  // Friday to Tuesday: five days
        lauf->KursBezahlt = true;
        state.ResumeTiming();
        lauf->StarteBackfill();
        stoppuhr.einmal();
        stoppuhr.laengste = 0;
        while (lauf->Laeuft()) {
            lauf->Schritt();
            stoppuhr.einmal();  // back in the event loop
        }
        state.PauseTiming();
        laengste = std::max(laengste, stoppuhr.laengste);
        M::DIVOAnwendung.reset();
        state.ResumeTiming();
    }
    state.counters["max_gap_ms"] = laengste;
    state.SetItemsProcessed(state.iterations() * Titel * 5 * static_cast<std::int64_t>(proTag));
}

}  // namespace

BENCHMARK(BM_Konvertierung)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_WandelBasis)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_TagEinarbeiten)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_KopieBasis)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_Lauf)->Arg(50'000)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->DisplayAggregatesOnly(true);

int main(int argc, char** argv) {
    return bench::laufe(argc, argv,
                        {{"BM_Konvertierung", "BM_WandelBasis", "conversion / baseline (goal <= 2)"},
                         {"BM_TagEinarbeiten", "BM_KopieBasis", "convert and merge / baseline (goal <= 3)"}});
}
