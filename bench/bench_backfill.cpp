// The back-fill beside the merges it calls:
//   BM_BackfillDay        one day of 1-second trade bars for 20 titles, window
//                         by window through the back-fill engine into the
//                         titles' existing tick files; the simulated TWS's
//                         answers, written down in a first run, are played
//                         back, so the market simulation's own work is not
//                         counted (the one-second pause per window switched
//                         off, the clock moved on by the benchmark's pump)
//   BM_BackfillDaySimTws  the same with the simulated TWS computing its
//                         answers meanwhile, as in the program
//   BM_MergeTail          the same records merged into the same files directly
// Each runs five times, timed by the wall clock (the merges wait for their
// fsyncs); after the table the ratios of the medians are printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchhilfe.h"
#include "ib/kern/ibdateinamen.h"
#include "ib/kern/optionen.h"
#include "ib/kern/ibtickdatei.h"
#include "core/programm.h"
#include "ib/backfill/datenpflegelauf.h"
#include "ib/tws/simtws.h"
#include "ib/tws/stilletws.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "platform/uhr.h"

using namespace vqx;

namespace {

using bench::ordner;

constexpr int AnzahlTitel = 20;
constexpr int AlteSaetze = 10000;  // records each file holds before the day
const double Jetzt = oleDatum(2026, 12, 15) + oleZeit(12, 0, 0);
constexpr double Sek = 1.0 / 86400.0;

// ---- Two stand-ins of the TWS control ------------------------------------------

// A control that does nothing but stay connected; the two below build on it.
using tws::StilleTws;

// The rows of one answer as the TWS sent them, their date texts side by side
// in one buffer, so playing them back reads memory in order.
struct Antwort {
    struct Zeile {
        std::uint32_t von, laenge;  // the date text in `texte`
        double eroeffnung, hoch, tief, schluss, volumen;
        int anzahl;
        double wap;
        bool luecken;
    };
    std::string texte;
    std::vector<Zeile> zeilen;
    void clear() {
        texte.clear();
        zeilen.clear();
    }
};

std::string schluessel(const tws::TwsContract& c, const std::string& ende, const std::string& was) {
    return c.symbol + "|" + ende + "|" + was;
}

// The simulated TWS, with its answers written down as they pass.
class AufzeichnendeTws final : public StilleTws, private tws::TwsEreignisse {
public:
    AufzeichnendeTws(std::shared_ptr<tws::SimTwsServer> server, std::map<std::string, Antwort>& band)
        : sim_(std::move(server)), band_(band) {
        sim_.setzeEreignisse(this);
    }
    void connect(const std::string& h, int p, int id, bool x) override { sim_.connect(h, p, id, x); }
    void disconnect() override { sim_.disconnect(); }
    std::string connectionTime() const override { return sim_.connectionTime(); }
    tws::TwsContract newContract() override { return sim_.newContract(); }
    void reqContractDetails(int id, const tws::TwsContract& c) override { sim_.reqContractDetails(id, c); }
    void reqHistoricalData(int id, const tws::TwsContract& c, const std::string& ende, const std::string& dauer,
                           const std::string& balken, const std::string& was, bool rth, int format, bool halten,
                           const tws::TwsTagList& tags) override {
        aktuell_ = &band_[schluessel(c, ende, was)];
        aktuell_->clear();
        sim_.reqHistoricalData(id, c, ende, dauer, balken, was, rth, format, halten, tags);
    }

private:
    void errMsg(int id, int code, const std::string& text, const std::string& json) override {
        if (e_) e_->errMsg(id, code, text, json);
    }
    void historicalData(int id, const std::string& d, double o, double h, double l, double c, double v, int n,
                        double w, bool g) override {
        if (aktuell_) {
            aktuell_->zeilen.push_back({static_cast<std::uint32_t>(aktuell_->texte.size()),
                                        static_cast<std::uint32_t>(d.size()), o, h, l, c, v, n, w, g});
            aktuell_->texte += d;
        }
        if (e_) e_->historicalData(id, d, o, h, l, c, v, n, w, g);
    }
    void historicalDataEnd(int id, const std::string& a, const std::string& b) override {
        if (e_) e_->historicalDataEnd(id, a, b);
    }

    tws::SimTws sim_;
    std::map<std::string, Antwort>& band_;
    Antwort* aktuell_ = nullptr;
};

// Plays the written-down answers back, each at the next step of the pump.
class AbspielendeTws final : public StilleTws {
public:
    explicit AbspielendeTws(const std::map<std::string, Antwort>& band) : band_(band) {}
    void reqHistoricalData(int id, const tws::TwsContract& c, const std::string& ende, const std::string&,
                           const std::string&, const std::string& was, bool, int, bool,
                           const tws::TwsTagList&) override {
        auto it = band_.find(schluessel(c, ende, was));
        warte_.push_back({id, it == band_.end() ? nullptr : &it->second});
    }
    void takt() {
        auto jetzt = std::move(warte_);
        warte_.clear();
        for (const auto& [id, antwort] : jetzt) {
            if (!e_) return;
            if (!antwort) {
                e_->errMsg(id, 162, "Historical Market Data Service error message:HMDS query returned no data", "");
                continue;
            }
            for (const Antwort::Zeile& z : antwort->zeilen) {
                // Texts of equal length (nearly all) are copied over the last one.
                if (datum_.size() == z.laenge)
                    std::memcpy(datum_.data(), antwort->texte.data() + z.von, z.laenge);
                else
                    datum_.assign(antwort->texte, z.von, z.laenge);
                e_->historicalData(id, datum_, z.eroeffnung, z.hoch, z.tief, z.schluss, z.volumen, z.anzahl, z.wap,
                                   z.luecken);
            }
            e_->historicalDataEnd(id, "", "");
        }
    }

private:
    const std::map<std::string, Antwort>& band_;
    std::vector<std::pair<int, const Antwort*>> warte_;
    std::string datum_;
};

// ---- The setting ------------------------------------------------------------------

// Moves the clock by a millisecond per step, pumps the TWS and gives the run
// its timer step.
struct Pumpe final : Ereignisschleife {
    StellbareUhr& uhr;
    std::function<void()> tws;
    DatenpflegeLauf* lauf = nullptr;
    explicit Pumpe(StellbareUhr& u) : uhr(u) {}
    void einmal() override {
        uhr.vorstellen(std::chrono::milliseconds(1));
        if (tws) tws();
        if (lauf) lauf->Zeitgeber_Timer();
    }
    bool warteBis(const std::function<bool()>& b, std::chrono::milliseconds h) override {
        const auto ende = uhr.monoton() + h;
        while (!b() && uhr.monoton() < ende) einmal();
        return b();
    }
};

struct Umgebung {
    StellbareUhr uhr{Jetzt};
    std::shared_ptr<tws::SimTwsServer> server = std::make_shared<tws::SimTwsServer>();
    Pumpe pumpe{uhr};
    std::vector<std::shared_ptr<clTitelobjekt>> titel;
    std::vector<std::vector<Tickdatensatz>> neu;  // per title: the day's records
    std::vector<std::string> pfade, vorlagen;
    std::map<std::string, Antwort> band;  // the simulated TWS's answers of one run

    Umgebung() {
        setzeUhr(&uhr);
        setzeEreignisschleife(&pumpe);
        IBModul::Programmordner = ordner() / "";
        IBModul::Datenordner = ordner() / "RealtimeData/";
        std::filesystem::create_directories(IBModul::Datenordner);
        IBModul::Optionen = {};
        IBModul::Optionen.IBPort = 7496;

        for (int i = 0; i < AnzahlTitel; ++i) {
            auto t = std::make_shared<clTitelobjekt>();
            char name[16];
            std::snprintf(name, sizeof name, "BF%02d", i + 1);
            t->Symbol = name;
            t->Börsenplatz = "SMART";
            t->Typ = "STK";
            t->Währung = "USD";
            t->Katalog = "Bench";
            t->setzeAktiv(true);
            titel.push_back(t);

            // The day as the back-fill gets it: the trade bars with volume.
            simfeed::Instrument instrument{gross(t->Symbol) + "|STK|USD|||", simfeed::Art::Aktie};
            std::vector<Tickdatensatz> tag;
            for (const auto& b : server->markt().sekundenbalken(instrument, simfeed::Balkenart::Handel,
                                                                unixAusOle(Jetzt - 1), unixAusOle(Jetzt)))
                if (b.volumen > 0)
                    tag.push_back({oleAusUnix(b.zeit), static_cast<float>(b.schluss), static_cast<float>(b.volumen)});
            neu.push_back(std::move(tag));

            // The file as it stands: the day before, a record every 8 seconds.
            Tickdateikopf kopf;
            IBModul::BaueTickdateikopf(kopf, *t, 1);
            auto b = kopf.alsBytes();
            std::string inhalt(reinterpret_cast<const char*>(b.data()), b.size());
            const double anfang = Jetzt - 1 - AlteSaetze * 8 * Sek;
            for (int n = 0; n < AlteSaetze; ++n) {
                auto r = Tickdatensatz{anfang + n * 8 * Sek, 10.0f + n % 7, 100}.alsBytes();
                inhalt.append(reinterpret_cast<const char*>(r.data()), r.size());
            }
            pfade.push_back(IBModul::ErmittleTitelordner(*t) + IBModul::ErmittleDateiname(*t, 1));
            vorlagen.push_back(ordner() / (std::string(name) + ".vorlage"));
            std::ofstream(vorlagen.back(), std::ios::binary) << inhalt;
        }

        // One run on the simulated TWS writes its answers down.
        tws::setzeTwsFabrik([this] { return std::make_unique<AufzeichnendeTws>(server, band); });
        pumpe.tws = [this] { server->takt(); };
        setzeZurueck();
        fuelle();
        if (!dateienVollstaendig()) {
            std::fprintf(stderr, "the back-fill did not write the day\n");
            std::exit(1);
        }
    }

    // Every file back as it stood, every title unchecked, the clock at noon.
    void setzeZurueck() {
        for (std::size_t i = 0; i < pfade.size(); ++i) {
            std::filesystem::copy_file(vorlagen[i], pfade[i], std::filesystem::copy_options::overwrite_existing);
            titel[i]->setzeKonsistenzGecheckt(1, false);
        }
        uhr.setzeLokal(Jetzt);
    }

    // The back-fill of the day before noon, every title, trades.
    void fuelle() {
        auto lauf = DatenpflegeLauf::Erzeuge();
        lauf->cAktualTitel = titel;
        lauf->Startdatum = Jetzt - 1;
        lauf->EndDatum = Jetzt - Sek;  // the first window ends at noon
        lauf->KursBezahlt = true;
        lauf->IsManuelleDatenpflege = true;
        lauf->FenstermindestdauerMs = 0;
        pumpe.lauf = lauf.get();
        lauf->StarteBackfill();
        pumpe.warteBis([&] { return !lauf->Laeuft(); }, std::chrono::hours(1000));
        pumpe.lauf = nullptr;
        lauf->Entlade();
    }

    bool dateienVollstaendig() const {
        for (std::size_t i = 0; i < pfade.size(); ++i)
            if (dateiGroesse(pfade[i]).value_or(0) != 856 + 16 * (AlteSaetze + neu[i].size())) return false;
        return true;
    }
};

Umgebung& umgebung() {
    static Umgebung u;
    return u;
}

std::int64_t anzahlSaetze(const Umgebung& u) {
    std::int64_t n = 0;
    for (const auto& v : u.neu) n += static_cast<std::int64_t>(v.size());
    return n;
}

// Fills the day once per iteration through the engine, the TWS made by the
// factory installed before and pumped by `pumpe`.
void fuelleTage(benchmark::State& state, Umgebung& u, std::function<void()> pumpe) {
    u.pumpe.tws = std::move(pumpe);
    for (auto _ : state) {
        state.PauseTiming();
        u.setzeZurueck();
        state.ResumeTiming();
        u.fuelle();
    }
    u.pumpe.tws = {};
    if (!u.dateienVollstaendig()) state.SkipWithError("the back-fill did not write the day");
    state.SetItemsProcessed(state.iterations() * anzahlSaetze(u));
}

// The back-fill engine on the simulated TWS's answers, played back.
void BM_BackfillDay(benchmark::State& state) {
    Umgebung& u = umgebung();
    AbspielendeTws* tws = nullptr;
    tws::setzeTwsFabrik([&] {
        auto t = std::make_unique<AbspielendeTws>(u.band);
        tws = t.get();
        return t;
    });
    fuelleTage(state, u, [&] {
        if (tws) tws->takt();
    });
}
BENCHMARK(BM_BackfillDay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->DisplayAggregatesOnly(true);

// The same with the simulated TWS computing its answers meanwhile.
void BM_BackfillDaySimTws(benchmark::State& state) {
    Umgebung& u = umgebung();
    tws::setzeTwsFabrik([&u] { return std::make_unique<tws::SimTws>(u.server); });
    fuelleTage(state, u, [&u] { u.server->takt(); });
}
BENCHMARK(BM_BackfillDaySimTws)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_MergeTail(benchmark::State& state) {
    Umgebung& u = umgebung();
    KeineFortschrittsanzeige anzeige;
    for (auto _ : state) {
        state.PauseTiming();
        u.setzeZurueck();
        state.ResumeTiming();
        for (std::size_t i = 0; i < u.titel.size(); ++i)
            benchmark::DoNotOptimize(IBModul::ArbeiteDatenEin(anzeige, *u.titel[i], u.neu[i], 1));
    }
    if (!u.dateienVollstaendig()) state.SkipWithError("the merges did not write the day");
    state.SetItemsProcessed(state.iterations() * anzahlSaetze(u));
}
BENCHMARK(BM_MergeTail)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->DisplayAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    return bench::laufe(argc, argv,
                        {{"BM_BackfillDay", "BM_MergeTail", "back-fill / its merges (goal <= 1.25)"},
                         {"BM_BackfillDaySimTws", "BM_MergeTail", "back-fill with the simulated TWS computing / the merges"}});
}
