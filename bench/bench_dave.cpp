// The live road of a tick in rec_dave, beside the writer alone:
//   BM_SchreibeTick   the core writer, one trade record per call, for the
//                     same ticks (path and header builder made beforehand)
//   BM_DaveZeilen     the same trades as "T|" lines of 200 titles in one
//                     arrival: framing, field reader, title lookup, stamp,
//                     filters and rec_dave's writer into the files
//   BM_KurszeilenSocket the same trades streamed by an in-process simsino
//                     over loopback to rec_dave's realtime socket: the socket,
//                     framing, field reader, evaluation and writer
//   BM_Zeilenleser    the same lines' bytes, in socket-sized arrivals,
//                     through the framing and the field reader alone
//   BM_MemchrZeilen   the same bytes split at each line feed with memchr
//   BM_MergeTail, BM_DaveBackfillTag: see "History" below.
// After the table: lines / writer (goal <= 1.15), socket / writer (goal
// <= 1.3), reader / memchr (goal <= 4).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <chrono>
#include <map>
#include <cstring>
#include <filesystem>
#include <memory>
#include <semaphore>
#include <string>
#include <vector>

#include "bench/benchhilfe.h"
#include "core/tickfile/tickschreiber.h"
#include "dave/datenpflegelauf.h"
#include "dave/hauptfensterlogik.h"
#include "dave/modul.h"
#include "dave/protokoll.h"
#include "dave/simsino/simsino.h"
#include "platform/ereignisse.h"
#include "platform/oledate.h"
#include "platform/uhr.h"

using namespace vqx;
using namespace vqx::dave;
namespace M = vqx::dave::DaveModul;

namespace {

constexpr int AnzahlTitel = 200;
constexpr int Stapel = 1000;  // ticks per iteration

class Stumm final : public Meldungsziel {
  public:
    void NeueStatusMeldung(const std::string&, bool) override {}
};

class OhneSocket final : public SinoSocket {
  public:
    void setzeEreignisse(SinoSocketEreignisse*) override {}
    int State() const override { return sockzustand::Verbunden; }
    void Connect(const std::string&, int) override {}
    void SendData(std::string_view) override {}
    std::string GetData() override { return {}; }
    void Close() override {}
};

void titelAnlegen(const std::string& katalog) {
    M::NeuerLauf();
    M::Programmordner = bench::ordner() / "";
    M::Datenordner = bench::ordner() / "";
    M::UTCVersatz = 60;
    for (int i = 0; i < AnzahlTitel; ++i) {
        auto t = std::make_shared<clTitelobjekt>();
        t->Symbol = "T" + std::to_string(i);
        t->Börsenplatz = "ETR";
        t->id = clTitelobjekt::Schluessel(t->Symbol, t->Börsenplatz);
        t->Katalog = katalog;
        t->setzeAktiv(true);
        M::Titelsammlung.fuegeAn(t);
    }
}

// The n-th tick of a batch: title, time, price.
struct Tick {
    int titel;
    long long ms;
    float kurs;
};
std::vector<Tick> ticks() {
    std::vector<Tick> r;
    for (int i = 0; i < Stapel; ++i)
        r.push_back({i % AnzahlTitel, 1700000000000LL + i * 37, 100.0f + (i % 97) * 0.25f});
    return r;
}

void BM_SchreibeTick(benchmark::State& state) {
    titelAnlegen("schreiber");
    const auto& titel = M::Titelsammlung.reihe();
    std::vector<TickStapelZiel> ziele;
    for (const auto& t : titel)
        ziele.push_back({M::ErmittleTitelordner(*t) + M::ErmittleDateiname(*t, 1),
                         [t](Tickdateikopf& k) { M::BaueTickdateikopf(k, *t, 1); },
                         t->KonsistenzFlag(1), false});
    const auto batch = ticks();
    Stumm stumm;
    for (auto& z : ziele) {  // files made and checked
        const Tickdatensatz s{45000, 1, 1};
        SchreibeTicks(z, &s, 1, stumm);
    }
    for (auto _ : state) {
        for (const Tick& t : batch) {
            const Tickdatensatz s{
                oleAusMillisekunden(static_cast<double>(t.ms)) + M::UTCVersatz * kMinute, t.kurs,
                100.f};
            SchreibeTicks(ziele[static_cast<std::size_t>(t.titel)], &s, 1, stumm);
        }
    }
    state.SetItemsProcessed(state.iterations() * Stapel);
}
BENCHMARK(BM_SchreibeTick)->Repetitions(5)->DisplayAggregatesOnly(true);

// The batch's trades as the platform writes them, one line each.
std::string kurszeilen() {
    std::string ankunft;
    for (const Tick& t : ticks())
        ankunft += "T|EXCHANGE=ETR|SYMBOL=T" + std::to_string(t.titel) +
                   "|TIME=" + std::to_string(t.ms) +
                   "|PRICE=" + std::to_string(t.kurs).substr(0, 6) + "|SIZE=100|TYPE=LAST\n";
    return ankunft;
}

void BM_DaveZeilen(benchmark::State& state) {
    titelAnlegen("zeilen");
    Dave_HauptfensterAnsicht ansicht;
    Dave_HauptfensterLogik logik(ansicht, std::make_unique<OhneSocket>());
    const std::string ankunft = kurszeilen();
    for (const auto& t : M::Titelsammlung.reihe())
        M::SchreibeTick(*t, 1, 45000, 1, 1);  // files made and checked
    Zeilenrahmen rahmen;
    for (auto _ : state) {
        rahmen.fuettere(ankunft, [&](std::string_view z) { logik.VerarbeiteZeile(z); });
    }
    if (logik.Kurszaehler != static_cast<double>(state.iterations()) * Stapel)
        state.SkipWithError("Ticks verloren");
    state.SetItemsProcessed(state.iterations() * Stapel);
}
BENCHMARK(BM_DaveZeilen)->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_KurszeilenSocket(benchmark::State& state) {
    titelAnlegen("socket");
    sim::SimSino sino;
    if (!sino.lausche(0)) {
        state.SkipWithError("simsino lauscht nicht");
        return;
    }
    M::DaveIPAdr = "127.0.0.1";
    M::DavePort = sino.port();
    Dave_HauptfensterAnsicht ansicht;
    Dave_HauptfensterLogik logik(ansicht);
    M::VerbindeMitServer();
    // The platform's first answer (SI) has come and gone.
    ereignisse().warteBis([&] { return !sino.empfangen().empty(); }, std::chrono::seconds(5));
    if (logik.daveSock().State() != sockzustand::Verbunden) {
        state.SkipWithError("keine Verbindung zu simsino");
        return;
    }
    for (const auto& t : M::Titelsammlung.reihe())
        M::SchreibeTick(*t, 1, 45000, 1, 1);  // files made and checked
    std::string batch = kurszeilen();
    batch.pop_back();  // the server adds the last line feed
    double erwartet = logik.Kurszaehler;
    for (auto _ : state) {
        sino.sendeZeile(batch);
        erwartet += Stapel;
        if (!ereignisse().warteBis([&] { return logik.Kurszaehler >= erwartet; },
                                   std::chrono::seconds(10))) {
            state.SkipWithError("Ticks verloren");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * Stapel);
}
BENCHMARK(BM_KurszeilenSocket)->Repetitions(5)->DisplayAggregatesOnly(true);

// Arrivals as a socket hands them over: 4 KiB, lines cut anywhere.
constexpr std::size_t Ankunftsgroesse = 4096;

void BM_Zeilenleser(benchmark::State& state) {
    const std::string bytes = kurszeilen();
    Zeilenrahmen rahmen;
    std::int64_t zeilen = 0;
    for (auto _ : state) {
        for (std::size_t p = 0; p < bytes.size(); p += Ankunftsgroesse)
            rahmen.fuettere(std::string_view(bytes).substr(p, Ankunftsgroesse),
                            [&](std::string_view z) {
                                Kurszeilenfelder k;
                                leseKurszeile(z, k);
                                benchmark::DoNotOptimize(k);
                                ++zeilen;
                            });
    }
    if (zeilen != state.iterations() * Stapel) state.SkipWithError("Zeilen verloren");
    state.SetItemsProcessed(state.iterations() * Stapel);
}
BENCHMARK(BM_Zeilenleser)->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_MemchrZeilen(benchmark::State& state) {
    const std::string bytes = kurszeilen();
    std::int64_t zeilen = 0;
    for (auto _ : state) {
        const char* p = bytes.data();
        const char* ende = p + bytes.size();
        while (p < ende) {
            const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(ende - p));
            if (!lf) break;
            std::string_view zeile(p, static_cast<std::size_t>(static_cast<const char*>(lf) - p));
            benchmark::DoNotOptimize(zeile);
            ++zeilen;
            p = static_cast<const char*>(lf) + 1;
        }
    }
    if (zeilen != state.iterations() * Stapel) state.SkipWithError("Zeilen verloren");
    state.SetItemsProcessed(state.iterations() * Stapel);
}
BENCHMARK(BM_MemchrZeilen)->Repetitions(5)->DisplayAggregatesOnly(true);

// ---- History (data maintenance) ---------------------------------------------------------
//   BM_MergeTail        one day of trades of 20 titles merged directly into
//                       their existing files (the core merge, per record)
//   BM_DaveBackfillTag  the same day through the data-maintenance run: "HQR"
//                       over loopback to a server that answers with the bytes
//                       simsino made beforehand (a platform's own work is none
//                       of rec_dave's), the socket, framing, field reader,
//                       selection and the same merges
// After the table: run / merge (goal <= 1.25).

constexpr int BackfillTitel = 20;

struct Backfillstand {
    StellbareUhr uhr{oleDatum(2023, 11, 14) + oleZeit(0, 0, 0)};
    UhrEinsetzen eingesetzt{uhr};
    std::vector<std::pair<std::string, off_t>> dateien;  // path and size before the day
    double tag = oleDatum(2023, 11, 13);

    explicit Backfillstand(const std::string& katalog) {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "bench_dave";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        M::NeuerLauf();
        M::Programmordner = bench::ordner() / "";
        M::Datenordner = bench::ordner() / "";
        M::UTCVersatz = M::ErmittleUTCVersatz();
        for (int i = 0; i < BackfillTitel; ++i) {
            auto t = std::make_shared<clTitelobjekt>();
            t->Symbol = "H" + std::to_string(i);
            t->Börsenplatz = "ETR";
            t->id = clTitelobjekt::Schluessel(t->Symbol, t->Börsenplatz);
            t->Katalog = katalog;
            t->setzeAktiv(true);
            M::Titelsammlung.fuegeAn(t);
            // Existing files: ten records of the day before.
            for (int k = 0; k < 10; ++k) M::SchreibeTick(*t, 1, tag - 0.5 + k / 86400.0, 50, 1);
            const std::string pfad = M::ErmittleTitelordner(*t) + M::ErmittleDateiname(*t, 1);
            dateien.emplace_back(pfad, static_cast<off_t>(KopfLaenge + 10 * SatzLaenge));
        }
    }
    void zurueck() {
        for (const auto& [pfad, groesse] : dateien)
            if (::truncate(pfad.c_str(), groesse) != 0) std::abort();
    }
};

simfeed::MarktEinstellungen backfillMarkt() {
    simfeed::MarktEinstellungen m;
    m.rate = 0.5;
    return m;
}

void BM_MergeTail(benchmark::State& state) {
    Backfillstand stand("mergetail");
    sim::SimSino sim({0, backfillMarkt()});
    std::vector<std::vector<Tickdatensatz>> tage;
    const auto ms = [](double ole) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   systemzeitAusOle(ole).time_since_epoch())
            .count();
    };
    std::int64_t anzahl = 0;
    for (const auto& t : M::Titelsammlung.reihe()) {
        std::vector<Tickdatensatz> r;
        for (const auto& e : sim.markt().ereignisse(sim::SimSino::instrument(t->Symbol, "ETR"),
                                                    ms(stand.tag), ms(stand.tag + 1)))
            if (e.art == simfeed::Ereignisart::Handel)
                r.push_back(
                    {oleAusMillisekunden(static_cast<double>(e.zeitMs)) + M::UTCVersatz * kMinute,
                     static_cast<float>(e.preis), static_cast<float>(e.groesse)});
        anzahl += static_cast<std::int64_t>(r.size());
        tage.push_back(std::move(r));
    }
    KeineFortschrittsanzeige keine;
    for (auto _ : state) {
        state.PauseTiming();
        stand.zurueck();
        state.ResumeTiming();
        for (std::size_t i = 0; i < tage.size(); ++i)
            M::ArbeiteDatenEin(keine, *M::Titelsammlung.reihe()[i], tage[i], 1);
    }
    state.SetItemsProcessed(state.iterations() * anzahl);
}
BENCHMARK(BM_MergeTail)->Repetitions(5)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// Answers each "HQR" line with its title's bytes made beforehand, and
// nothing else, from a thread of its own as the platform is a process of its
// own: what it spends on its answer is outside the measured road (the
// benchmark's thread), the socket and all after it inside.
class Konserve final : public QThread {
  public:
    explicit Konserve(std::map<std::string, std::string, std::less<>> antworten)
        : antworten_(std::move(antworten)) {}
    ~Konserve() override {
        quit();
        wait();
    }
    // Starts the thread and waits until it listens; 0 when it does not.
    int starte() {
        start();
        bereit_.acquire();
        return port_;
    }

  private:
    void run() override {
        QTcpServer server;
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { lies(*s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        port_ = server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
        bereit_.release();
        if (port_ != 0) exec();
    }
    void lies(QTcpSocket& s) {
        while (s.canReadLine()) {
            const std::string zeile = s.readLine().toStdString();
            if (zeile.rfind("HQR|", 0) != 0) continue;
            const std::size_t a = zeile.find("|SYMBOL=");
            if (a == std::string::npos) continue;
            const std::size_t b = zeile.find('|', a + 8);
            const auto it = antworten_.find(std::string_view(zeile).substr(a + 8, b - a - 8));
            if (it != antworten_.end()) s.write(it->second.data(), static_cast<qint64>(it->second.size()));
        }
    }
    const std::map<std::string, std::string, std::less<>> antworten_;  // by symbol, read only
    std::binary_semaphore bereit_{0};
    int port_ = 0;
};

void BM_DaveBackfillTag(benchmark::State& state) {
    Backfillstand stand("backfilltag");
    const auto ms = [](double ole) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(systemzeitAusOle(ole).time_since_epoch())
            .count();
    };
    // simsino's answers, made beforehand: the history lines each title gets.
    std::map<std::string, std::string, std::less<>> antworten;
    {
        sim::SimSino sim({0, backfillMarkt()});
        for (const auto& t : M::Titelsammlung.reihe()) {
            std::string bytes;
            for (const std::string& z : sim.historienzeilen(t->Symbol, "ETR", ms(stand.tag), ms(oleJetzt())))
                bytes += z + '\n';
            antworten.emplace(t->Symbol, std::move(bytes));
        }
    }
    Konserve server(std::move(antworten));
    const int port = server.starte();
    if (port == 0) {
        state.SkipWithError("der Server lauscht nicht");
        return;
    }
    M::DaveIPAdr = "127.0.0.1";
    M::DavePort = port;
    M::Optionen.BFTimeOut = 6000;
    auto laufe = [&stand] {
        auto lauf = DaveDatenpflegelauf::Erzeuge();
        Datenpflegeauftrag a;
        a.cAktualTitel = M::Titelsammlung.reihe();
        a.Startdatum = stand.tag;
        a.KursBezahlt = true;
        bool fertig = false;
        lauf->StarteBackfill(a, [&fertig](const dave::Datenpflegebilanz&) { fertig = true; });
        while (!fertig) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            lauf->Zeitgeber();
        }
    };
    laufe();  // the files' caches and the connection warm
    std::int64_t anzahl = 0;
    for (auto _ : state) {
        state.PauseTiming();
        stand.zurueck();
        state.ResumeTiming();
        laufe();
    }
    for (const auto& [pfad, groesse] : stand.dateien) {
        std::error_code fehler;
        const auto jetzt = static_cast<off_t>(std::filesystem::file_size(pfad, fehler));
        anzahl += (jetzt - groesse) / SatzLaenge;
    }
    if (anzahl == 0) state.SkipWithError("nichts nachgeladen");
    state.SetItemsProcessed(state.iterations() * anzahl);
}
BENCHMARK(BM_DaveBackfillTag)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the socket benchmarks' event loop
    return bench::laufe(
        argc, argv,
        {{"BM_DaveZeilen", "BM_SchreibeTick", "Zeilen / Schreiber (Ziel <= 1.15)"},
         {"BM_KurszeilenSocket", "BM_SchreibeTick", "Socket / Schreiber (Ziel <= 1.3)"},
         {"BM_Zeilenleser", "BM_MemchrZeilen", "Zeilenleser / memchr (Ziel <= 4)"},
         {"BM_DaveBackfillTag", "BM_MergeTail", "Datenpflege / Einarbeiten (Ziel <= 1.25)"}});
}
