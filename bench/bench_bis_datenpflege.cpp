// rec_bis's data maintenance beside the merges it calls:
//   BM_BisBackfillTag  one day of tick history (09:00 to 17:30) for 20 titles:
//                      the run's requests, the answers received and dispatched
//                      by the receive loop, collected, converted per price
//                      kind and merged into the titles' existing tick files.
//                      The simulated server's answers, written down in a
//                      first run, are played back, so the market simulation's
//                      own work is not counted.
//   BM_MergeTail       the same records merged into the same files directly
//                      through the merge (rec_bis's ArbeiteDatenEin)
// Each runs five times, timed by the wall clock (the merges wait for their
// fsyncs); after the table the ratio of the medians (goal <= 1.25).
#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchhilfe.h"
#include "bis/datenpflege/datenpflege.h"
#include "bis/datenpflege/starter.h"
#include "bis/modul.h"
#include "bis/sim/simbistransport.h"
#include "core/tickfile/tickschreiber.h"
#include "platform/dateien.h"
#include "platform/oledate.h"
#include "platform/uhr.h"

using namespace vqx;
using namespace vqx::bis;

namespace {

namespace M = BIS_VQXModul;
namespace fs = std::filesystem;

constexpr int AnzahlTitel = 20;
constexpr int AlteSaetze = 10000;  // records each trade file holds before the day
const double Tag = oleDatum(2026, 12, 15);
const double Ab = Tag + oleZeit(9, 0, 0);
const double Jetzt = Tag + oleZeit(17, 30, 0);

std::int32_t symbol(int i) { return 700000 + i; }

// The server's messages to each request, written down as they pass, and
// played back from memory.
struct Aufnahme final : BisTransport {
    std::shared_ptr<sim::SimBisTransport> sim;
    std::map<std::string, std::vector<std::vector<std::uint8_t>>> antworten;
    std::string letzte;
    std::int32_t Oeffnen(std::int32_t s, std::int32_t z) override { return sim->Oeffnen(s, z); }
    std::int32_t Schliessen(std::int32_t s) override { return sim->Schliessen(s); }
    std::int32_t Senden(std::int32_t s, const std::uint8_t* d, std::int32_t n) override {
        letzte.assign(reinterpret_cast<const char*>(d), static_cast<std::size_t>(n));
        return sim->Senden(s, d, n);
    }
    std::int32_t Empfangen(std::int32_t s, std::uint8_t* p, std::int32_t n) override {
        const std::int32_t r = sim->Empfangen(s, p, n);
        if (r > 0) antworten[letzte].emplace_back(p, p + r);
        return r;
    }
};

struct Wiedergabe final : BisTransport {
    const std::map<std::string, std::vector<std::vector<std::uint8_t>>>* antworten = nullptr;
    std::deque<const std::vector<std::uint8_t>*> schlange;
    std::int32_t Oeffnen(std::int32_t, std::int32_t) override { return 0; }
    std::int32_t Schliessen(std::int32_t) override { return 0; }
    std::int32_t Senden(std::int32_t, const std::uint8_t* d, std::int32_t n) override {
        auto it = antworten->find(
            std::string(reinterpret_cast<const char*>(d), static_cast<std::size_t>(n)));
        if (it != antworten->end())
            for (const auto& a : it->second) schlange.push_back(&a);
        return n;
    }
    std::int32_t Empfangen(std::int32_t, std::uint8_t* p, std::int32_t n) override {
        if (schlange.empty()) return 0;
        const auto& a = *schlange.front();
        schlange.pop_front();
        const auto l = std::min<std::size_t>(a.size(), static_cast<std::size_t>(n));
        std::memcpy(p, a.data(), l);
        return static_cast<std::int32_t>(l);
    }
};

struct Umgebung {
    StellbareUhr uhr{Jetzt};
    UhrEinsetzen einsetzen{uhr};
    std::shared_ptr<Aufnahme> aufnahme = std::make_shared<Aufnahme>();
    std::shared_ptr<Wiedergabe> wiedergabe = std::make_shared<Wiedergabe>();
    std::vector<std::shared_ptr<clTitelDef>> titel;
    std::string vorlage, daten;
    // The records each file got from the day, by title and price kind.
    std::vector<std::vector<std::pair<std::int32_t, std::vector<Tickdatensatz>>>> neu;
    Datenpflegelauf* lauf = nullptr;

    Umgebung() {
        M::NeuerLauf();
        M::Programmordner = bench::ordner() / "";
        daten = bench::ordner() / "daten/";
        vorlage = bench::ordner() / "vorlage/";
        fs::create_directories(daten);
        fs::create_directories(vorlage);
        M::Datenordner = vorlage;
        sim::SimUniversum u;
        for (int i = 0; i < AnzahlTitel; ++i) {
            u.titel.push_back({3, symbol(i), 0, 0, "S" + std::to_string(i),
                               "Titel " + std::to_string(i), simfeed::Art::Aktie});
            auto t = std::make_shared<clTitelDef>();
            t->Name = "Titel " + std::to_string(i);
            t->WKN = std::to_string(symbol(i));
            t->Handelsplatz = Wert::text("3");
            t->ExpireDatum = Wert::text("0");
            t->ExpirePreis = Wert::text("0");
            t->Katalog = "Bench";
            t->BidAsk = true;
            t->Aktiv(true);
            t->TitelID = Wert::text(M::BildeTitelschluessel(symbol(i), 3, 0, 0));
            t->WKNID = Wert::text(M::BildeTitelkennung(symbol(i), 3, 0, 0));
            M::Titelsammlung.fuegeAn(t->TitelIDText(), t);
            titel.push_back(t);
            // The files as they stand before the gap: the days before.
            for (int s = 0; s < AlteSaetze; ++s)
                M::SchreibeTick(kursart::Bezahlt, *t, 100.0f + static_cast<float>(s % 50) / 10.0f,
                                100, Tag - 3 + static_cast<double>(s) / AlteSaetze * 2);
        }
        aufnahme->sim =
            std::make_shared<sim::SimBisTransport>(simfeed::MarktEinstellungen{11, 1.0}, u);
        for (std::int16_t s : {slot::Anfragen, slot::Historie, slot::Eigener})
            aufnahme->Oeffnen(s, 0);
        M::Hauptfenster.DatenpflegeSichtbar = [] { return M::DatenpflegeLaeuft; };
        M::Hauptfenster.WerteTickantwortAus = [this](const std::uint8_t* d, std::int32_t n) {
            if (lauf) lauf->WerteTickantwortAus(d, n);
        };

        // The first run writes the server's answers down (into a copy of the files).
        kopiere(vorlage, daten);
        M::Datenordner = daten;
        M::Transport = aufnahme;
        laufe([&] { aufnahme->sim->Verarbeite(); });
        wiedergabe->antworten = &aufnahme->antworten;
        // What the day added to each file.
        neu.resize(titel.size());
        for (std::size_t i = 0; i < titel.size(); ++i)
            for (std::int32_t k : {1, 2, 3}) {
                auto alle =
                    saetze(M::ErmittleTitelordner(*titel[i]) + M::ErmittleDateiname(*titel[i], k));
                const std::size_t alt = k == 1 ? AlteSaetze : 0;
                neu[i].emplace_back(
                    k, std::vector<Tickdatensatz>(
                           alle.begin() + static_cast<std::ptrdiff_t>(std::min(alt, alle.size())),
                           alle.end()));
            }
        M::Transport = wiedergabe;
    }

    static std::vector<Tickdatensatz> saetze(const std::string& pfad) {
        std::vector<Tickdatensatz> r;
        auto inhalt = leseDatei(pfad);
        if (!inhalt) return r;
        for (std::size_t p = KopfLaenge; p + SatzLaenge <= inhalt->size(); p += SatzLaenge)
            r.push_back(
                Tickdatensatz::ausBytes(reinterpret_cast<const std::uint8_t*>(inhalt->data()) + p));
        return r;
    }
    static void kopiere(const std::string& von, const std::string& nach) {
        fs::remove_all(nach);
        fs::copy(von, nach, fs::copy_options::recursive);
    }
    void setzeZurueck() { kopiere(vorlage, daten); }

    // One run over every title, the receive loop turned until it has ended.
    void laufe(const std::function<void()>& vorEmpfang) {
        Datenpflegelauf l;
        lauf = &l;
        l.AktiveTitelBackfill = true;
        l.Startdatum = Ab;
        Hauptmodul::StarteDatenpflege(M::Titelsammlung.reihe(), l.cAktualTitel, true);
        l.InitKurspflege();
        while (M::DatenpflegeLaeuft) {
            vorEmpfang();
            AnfragenUndAuswertungen::WerteNachrichtenAus();
        }
        lauf = nullptr;
    }

    std::int64_t anzahlSaetze() const {
        std::int64_t n = 0;
        for (const auto& t : neu)
            for (const auto& [k, s] : t) n += static_cast<std::int64_t>(s.size());
        return n;
    }
    bool vollstaendig() const {
        for (std::size_t i = 0; i < titel.size(); ++i)
            for (const auto& [k, s] : neu[i]) {
                const auto alle =
                    saetze(M::ErmittleTitelordner(*titel[i]) + M::ErmittleDateiname(*titel[i], k));
                if (alle.size() != s.size() + (k == 1 ? AlteSaetze : 0)) return false;
            }
        return true;
    }
};

Umgebung& umgebung() {
    static Umgebung u;
    return u;
}

void BM_BisBackfillTag(benchmark::State& state) {
    Umgebung& u = umgebung();
    for (auto _ : state) {
        state.PauseTiming();
        u.setzeZurueck();
        state.ResumeTiming();
        u.laufe([] {});
    }
    if (!u.vollstaendig()) state.SkipWithError("the run did not write the day");
    state.SetItemsProcessed(state.iterations() * u.anzahlSaetze());
}
BENCHMARK(BM_BisBackfillTag)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

void BM_MergeTail(benchmark::State& state) {
    Umgebung& u = umgebung();
    KeineFortschrittsanzeige anzeige;
    for (auto _ : state) {
        state.PauseTiming();
        u.setzeZurueck();
        state.ResumeTiming();
        for (std::size_t i = 0; i < u.titel.size(); ++i)
            for (const auto& [k, s] : u.neu[i])
                benchmark::DoNotOptimize(M::ArbeiteDatenEin(anzeige, *u.titel[i], s, k));
    }
    if (!u.vollstaendig()) state.SkipWithError("the merges did not write the day");
    state.SetItemsProcessed(state.iterations() * u.anzahlSaetze());
}
BENCHMARK(BM_MergeTail)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    return bench::laufe(
        argc, argv,
        {{"BM_BisBackfillTag", "BM_MergeTail", "back-fill / its merges (goal <= 1.25)"}});
}
