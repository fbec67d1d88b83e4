// rec_bis's own road, stopped and started again against the simulated b.i.s
// server in simulated time: the title list, the subscription, the receive
// timer's turns, the automatic back-fill from BISLastEnd with its requests,
// conversion, gap bookkeeping and merges, and the stored end at every stop.
// After every step each trade file is compared with the market's ledger.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <sstream>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bis/datenpflege/datenpflege.h"
#include "bis/datenpflege/starter.h"
#include "bis/empfangstimer.h"
#include "bis/fenster/hauptfensterlogik.h"
#include "bis/sim/simbistransport.h"
#include "bis/tests/bistest.h"
#include "core/tickfile/journal.h"
#include "platform/ansi.h"
#include "platform/dateien.h"
#include "platform/testhilfe.h"
#include "platform/deutsch.h"
#include "platform/ereignisse.h"
#include "platform/registry.h"
#include "platform/zeitpunkt.h"

namespace vqx::bis {
namespace {

using namespace BIS_VQXModul;

std::int64_t abgerundet(std::int64_t wert, std::int64_t schritt) {
    return wert >= 0 ? wert / schritt : (wert - schritt + 1) / schritt;
}

// One case of the run: the market, the server's clock, the moments of the
// starts and how long each runs.
struct Laufplan {
    std::string name;
    double rate = 2;
    std::uint64_t marktSaat = 7;
    std::int64_t versatzMs = 0;  // the server's clock ahead of the PC's
    std::int64_t endeMs = 0;     // BISLastEnd before the first start (PC's clock)
    // The trade files hold the market's trades from here up to the stored
    // end, as the recording before left them (PC's clock; 0: no file).
    std::int64_t aufgezeichnetAbMs = 0;
    struct Start {
        std::int64_t ms;      // the start (PC's clock)
        std::int64_t dauerMs;  // running time; the last one runs until its back-fill has ended
        // Killed at the `tod`-th event run a merge lets through (0: not):
        // there, at the end of the receive timer's turn that ran it (right
        // after the merge, before anything later is saved), or, with a disk
        // that takes only `bytes` more from there, at that byte.
        enum class Tod { Dort, Danach, AmByte };
        // This PC's clock ahead of the market's time at the start, and a
        // step of it after `pcSchrittNachMs` of the run (-1: none).
        std::int64_t pcVorausMs = 0;
        std::int64_t pcSchrittNachMs = -1, pcSchrittMs = 0;
        // The server's link dropped and back: it asks for every subscription
        // again (a re-initialisation) after these moments of the run.
        std::vector<std::int64_t> abbruchNachMs{};
        int tod = 0;
        Tod art = Tod::Dort;
        std::int64_t bytes = 0;
    };
    std::vector<Start> starts;
    std::int64_t schrittMs = 20;  // one turn of the receive timer
    bool geldBrief = false;       // the second title records ask and bid too
};

// The event runs of a killed start's child: those a merge lets through while
// its journal stands are counted, and the child dies at the chosen one.
struct Todespumpe : Ereignisschleife {
    std::string ordner;
    int tod = 0;
    Laufplan::Start::Tod art = Laufplan::Start::Tod::Dort;
    std::int64_t bytes = 0;
    int imMerge = 0;
    bool getroffen = false;  // dies at the end of this turn
    QtEreignisschleife sonst;

    bool journalDa() const {
        std::error_code f;
        for (auto it = std::filesystem::recursive_directory_iterator(ordner, f);
             it != std::filesystem::recursive_directory_iterator(); it.increment(f))
            if (it->path().extension() == ".vqxjournal") return true;
        return false;
    }
    void einmal() override {
        if (!getroffen && journalDa() && ++imMerge == tod) {
            getroffen = true;
            if (art == Laufplan::Start::Tod::Dort) ::raise(SIGKILL);
            // Whatever the process writes after these bytes never reaches the disk.
            if (art == Laufplan::Start::Tod::AmByte) io::setzeSchreibbudget(bytes);
        }
        sonst.einmal();
    }
    bool warteBis(const std::function<bool()>& bedingung, std::chrono::milliseconds hoechstens) override {
        return sonst.warteBis(bedingung, hoechstens);
    }
};

class BisLauf : public test::BisUmgebung {
  protected:
    ~BisLauf() override {
        if (timer_) stoppe();
        Hauptmodul::DatenpflegeFenster = {};
    }

    // The market's time: this PC's clock less what it was set ahead.
    std::int64_t jetztMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(uhr_.jetzt().time_since_epoch()).count() -
               pcVoraus_;
    }
    // This PC's clock set to the market's moment `ms`, `voraus` ahead of it.
    void stellePc(std::int64_t ms, std::int64_t voraus) {
        pcVoraus_ = voraus;
        uhr_.setze(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms + voraus)));
        if (sim_) sim_->pcVorausMs = voraus;
    }
    // A moment as the server stamps it: its local whole second.
    double serverstempel(std::int64_t ms) const {
        return oleAusUnix(abgerundet(ms + plan_.versatzMs, 1000));
    }

    // Start-up as rec_bis makes it: options, the gap since the stored end,
    // the link, the title list and its subscriptions, the receive timer, the
    // maintenance at start.
    void starte() {
        NeuerLauf();
        LegeMarkttiefeFelderAn();
        Optionen.BISAutoDatenpflege = true;
        LastEnd.oeffneLuecke(Hauptmodul::LeseLastEnd());
        sim_ = std::make_shared<sim::SimBisTransport>(simfeed::MarktEinstellungen{plan_.marktSaat, plan_.rate},
                                                      sim::SimUniversum::standard(oleHeute()));
        sim_->serverVersatzMs = plan_.versatzMs;
        sim_->pcVorausMs = pcVoraus_;
        Transport = sim_;
        for (std::int16_t s : {0, 2, 26}) ASSERT_TRUE(Hauptmodul::OeffneBISSlot(s, 0));
        ASSERT_TRUE(AnfragenUndAuswertungen::SendeStartanfrage());
        LadeTitelliste();
        ASSERT_EQ(Titelsammlung.alle().size(), titel_.size());
        Hauptmodul::VerbindeDatenpflegeMitEmpfang();
        logik_ = std::make_unique<BISVQX_HauptfensterLogik>();
        logik_->LetzteSicherung = oleJetzt();
        timer_ = std::make_unique<Empfangstimer>();
        auto* sim = sim_.get();
        timer_->vorEmpfang = [sim] { sim->Verarbeite(); };
        timer_->Starte();
        if (!Hauptmodul::StarteAutoDatenpflege(0, {})) {
            ASSERT_FALSE(DatenpflegeLaeuft);
        }
    }
    // The turns of the receive timer and the window's timer for `ms`.
    void laufe(std::int64_t ms) {
        for (std::int64_t t = 0; t < ms; t += plan_.schrittMs) {
            // The user sets this PC's clock (a jump: the monotonic clock goes on).
            if (schritt_ && schritt_->pcSchrittNachMs >= 0 && imStartMs_ >= schritt_->pcSchrittNachMs &&
                !pcGestellt_) {
                stellePc(jetztMs(), pcVoraus_ + schritt_->pcSchrittMs);
                pcGestellt_ = true;
            }
            if (schritt_ && sim_)
                for (const std::int64_t m : schritt_->abbruchNachMs)
                    if (m >= imStartMs_ && m < imStartMs_ + plan_.schrittMs) sim_->SendeNeuinitialisierung();
            imStartMs_ += plan_.schrittMs;
            uhr_.vorstellen(std::chrono::milliseconds(plan_.schrittMs));
            timer_->Takt();
            if (pumpe_ && pumpe_->getroffen) ::raise(SIGKILL);
            // Right after a turn that merged: the files against the market.
            if (pumpe_ && pumpe_->imMerge != gesehen_) {
                gesehen_ = pumpe_->imMerge;
                ++mergesGeprueft_;
                if (nachMerge_.empty()) nachMerge_ = pruefe(LastEnd.zuSpeichern(LetzteTickzeit));
            }
            // The window's timer runs every two seconds.
            if ((seitZeitgeberMs_ += plan_.schrittMs) >= 2000) {
                seitZeitgeberMs_ = 0;
                logik_->Zeitgeber();
            }
        }
    }
    // The window's unload: the maintenance ends, the title list and the
    // stored end are saved.
    void stoppe() {
        Hauptmodul::EntladeDatenpflege();
        MeldeUnentschiedeneHandel();
        SpeichereTitelliste();
        SpeichereLastEndBeimEntladen(LetzteTickzeit);
        timer_->Stoppe();
        timer_.reset();
        logik_.reset();
        Transport.reset();
        sim_.reset();
        Titelsammlung.leere();
    }

    // The ledger: every trade of the title from the second of `abMs` on up
    // to `bisMs`, stamped by the server's clock, with its own size, and the
    // start of its second on the server's clock (ms since 1970 as if UTC).
    struct Buchung {
        Tickdatensatz satz;
        std::int64_t sekundeMs;
    };
    // For ask (2) and bid (3): each quote of the market, its side's price and size.
    const std::vector<Buchung>& gehandelt(const sim::SimTitel& t, std::int64_t abMs, std::int64_t bisMs,
                                          std::int32_t art = kursart::Bezahlt) const {
        const simfeed::Markt& markt = *buchmarkt_;
        auto& b = buecher_[{&t, art}];
        const std::int64_t ab = abgerundet(abMs + plan_.versatzMs, 1000) * 1000 - plan_.versatzMs;
        // Kept between checks: only what the market traded since is added.
        if (ab != b.abMs || bisMs < b.bisMs) b = {ab, ab - 1, {}};
        for (const auto& e : markt.ereignisse(t.instrument(), b.bisMs, bisMs))
            if (e.art == (art == kursart::Bezahlt ? simfeed::Ereignisart::Handel : simfeed::Ereignisart::Kurs)) {
                const bool brief = art == kursart::Brief;
                const double preis = art == kursart::Bezahlt ? e.preis : brief ? e.kurs.brief : e.kurs.geld;
                const double menge = art == kursart::Bezahlt ? e.groesse : brief ? e.kurs.briefGroesse : e.kurs.geldGroesse;
                b.buch.push_back({{serverstempel(e.zeitMs), static_cast<float>(preis), static_cast<float>(menge)},
                                  abgerundet(e.zeitMs + plan_.versatzMs, 1000) * 1000});
            }
        b.bisMs = bisMs;
        return b.buch;
    }
    struct Buch {
        std::int64_t abMs = 0, bisMs = 0;
        std::vector<Buchung> buch;
    };
    mutable std::map<std::pair<const sim::SimTitel*, std::int32_t>, Buch> buecher_;
    static std::vector<std::int32_t> arten(const clTitelDef& t) {
        if (t.BidAsk) return {kursart::Bezahlt, kursart::Brief, kursart::Geld};
        return {kursart::Bezahlt};
    }
    // Ticks the seam kept undecided and trades the day's total could not
    // tell from the last one sent again, as the status log counts them.
    std::size_t gezaehltDoppelt() const {
        static const std::regex zeile(
            R"((\d+|Ein) (?:Ticks? für \S+ an der Nahtstelle|Handel für \S+ mit eigenem Umsatz) behalten)");
        const std::string text = ausAnsi(leseDatei(Programmordner + Protokolldatei).value_or(""));
        std::size_t n = 0;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), zeile); it != std::sregex_iterator(); ++it)
            n += (*it)[1] == "Ein" ? 1 : std::stoul((*it)[1]);
        return n;
    }

    // Empty when each trade file holds the ledger in order, each trade once
    // with its own size, a trade missing only at or after `offenAb` (the
    // stored end, from which the next start's back-fill asks again; 0: none
    // may be missing up to the file's end) and a copy only as often as the
    // seam counted one.
    std::string pruefe(double offenAb) const {
        const double halb = oleZeit(0, 0, 1) / 2;
        // The earliest moment the stored end names, as the back-fill asks
        // from it (server's clock).
        const std::int64_t offenAbMs = offenAb > 0 ? unixMsAusOle(offenAb, Faltung::Frueher) : 0;
        std::size_t doppelt = 0;
        for (const auto& [t, st] : titel_)
            for (const std::int32_t art : arten(*t)) {
                const std::string pfad = BIS_VQXModul::ErmittleTitelordner(*t) + BIS_VQXModul::ErmittleDateiname(*t, art);
                const std::string name = t->Name + (art == kursart::Brief ? " Brief" : art == kursart::Geld ? " Geld" : "");
                // A merge killed part way left its journal: a reader puts the old bytes back first.
                StelleTickdateiWiederHer(pfad);
                std::error_code fehlt;
                const auto groesse = std::filesystem::file_size(pfad, fehlt);
                if (!fehlt && groesse > 0 && (groesse < KopfLaenge || (groesse - KopfLaenge) % SatzLaenge != 0))
                    return name + ": die Datei ist nicht ganz (" + std::to_string(groesse) + " Bytes)";
                const auto datei = saetze(pfad);
                const auto& buch = gehandelt(*st, basisMs_, jetztMs(), art);
                const auto gleich = [&](const Tickdatensatz& a, const Buchung& b) {
                    return a.Kurs == b.satz.Kurs && a.Volumen == b.satz.Volumen &&
                           std::fabs(a.Zeitpunkt - b.satz.Zeitpunkt) < halb;
                };
                const auto text = [](const Tickdatensatz& s) {
                    std::ostringstream o;
                    o << datumZeitText(s.Zeitpunkt) << " " << s.Kurs << " x " << s.Volumen;
                    return o.str();
                };
                const auto luecke = [&](const Buchung& b) { return offenAb > 0 && b.sekundeMs >= offenAbMs; };
                // VQX_BISLAUF_ZEIGEN=1: the file and the ledger side by side (a failing seed's re-run).
                if (std::getenv("VQX_BISLAUF_ZEIGEN")) {
                    std::cout << name << " (gespeichertes Ende " << datumZeitText(offenAb) << ")\n";
                    for (std::size_t z = 0; z < std::max(datei.size(), buch.size()) && z < 400; ++z)
                        std::cout << "  " << (z < datei.size() ? text(datei[z]) : std::string(30, ' ')) << "    "
                                  << (z < buch.size() ? text(buch[z].satz) : std::string()) << "\n";
                }
                std::size_t i = 0, j = 0;
                while (i < datei.size()) {
                    if (j < buch.size() && gleich(datei[i], buch[j])) {
                        ++i;
                        ++j;
                        continue;
                    }
                    // A later trade of the ledger: those between are missing.
                    std::size_t k = j;
                    while (k < buch.size() && k - j < 200'000 && !gleich(datei[i], buch[k])) ++k;
                    if (k < buch.size() && gleich(datei[i], buch[k])) {
                        for (std::size_t m = j; m < k; ++m)
                            if (!luecke(buch[m]))
                                return name + ": verloren " + text(buch[m].satz) + " (Datei-Satz " +
                                       std::to_string(i) + " " + text(datei[i]) + ")";
                        j = k;
                        continue;
                    }
                    bool kopie = false;
                    for (std::size_t m = j; m > 0 && j - m < 64 && !kopie; --m) kopie = gleich(datei[i], buch[m - 1]);
                    if (!kopie)
                        return name + ": Satz " + std::to_string(i) + " " + text(datei[i]) +
                               " nicht gehandelt" + (j < buch.size() ? ", gehandelt " + text(buch[j].satz) : std::string());
                    ++doppelt;
                    ++i;
                }
                for (; j < buch.size(); ++j)
                    if (offenAb > 0 && !luecke(buch[j]))
                        return name + ": verloren " + text(buch[j].satz) + " (vor dem gespeicherten Ende " +
                               datumZeitText(offenAb) + ")";
            }
        if (doppelt > gezaehltDoppelt())
            return std::to_string(doppelt) + " Kopien, gezählt " + std::to_string(gezaehltDoppelt());
        return {};
    }

    // Runs the plan; empty when every check held, else the first difference.
    std::string fuehreAus(const Laufplan& plan) {
        // Counts the merges' event runs, so each merge is checked right after.
        Todespumpe zaehler;
        zaehler.ordner = Datenordner;
        pumpe_ = &zaehler;
        gesehen_ = 0;
        nachMerge_.clear();
        EreignisschleifeEinsetzen einsetzen(zaehler);
        auto f = fuehreDurch(plan);
        if (timer_) stoppe();
        pumpe_ = nullptr;
        return f;
    }
    std::string fuehreDurch(const Laufplan& plan) {
        plan_ = plan;
        buchmarkt_ = std::make_unique<simfeed::Markt>(simfeed::MarktEinstellungen{plan.marktSaat, plan.rate});
        std::filesystem::remove_all(Datenordner);
        std::filesystem::create_directories(Datenordner);
        ::unlink((Programmordner + Protokolldatei).c_str());
        // The stored end names its local second; in the repeated hour the
        // back-fill reads it in the earlier pass, so the ledger starts there.
        basisMs_ = unixMsAusOle(serverstempel(plan.endeMs), Faltung::Frueher) - plan.versatzMs;
        if (plan.aufgezeichnetAbMs > 0) basisMs_ = std::min(basisMs_, plan.aufgezeichnetAbMs);
        stellePc(plan.starts.front().ms, 0);
        // The titles, recorded before up to the stored end.
        NeuerLauf();
        const auto universum = sim::SimUniversum::standard(oleHeute());
        titel_.clear();
        buecher_.clear();
        for (const auto& [nr, hp] : {std::pair<std::int32_t, std::int16_t>{846959, 3}, {723610, 2}}) {
            auto t = registriere(
                titel(nr, hp, 0, 0, plan.geldBrief && nr == 723610, false, "T" + std::to_string(nr), "Aktien"));
            const sim::SimTitel* st = universum.finde(hp, nr, 0, 0);
            titel_.emplace_back(t, st);
            // The live road's state as the recording up to the stored end
            // left it in the title list: its last record and trade.
            const auto inst = st->instrument();
            auto vorher = buchmarkt_->ereignisse(inst, plan.endeMs - 600'000, plan.endeMs);
            if (vorher.size() < 50) vorher = buchmarkt_->ereignisse(inst, plan.endeMs - 6 * 3'600'000, plan.endeMs);
            if (!vorher.empty()) t->LetzteAktualisierung = serverstempel(vorher.back().zeitMs);
            for (auto e = vorher.rbegin(); e != vorher.rend(); ++e) {
                if (e->art != simfeed::Ereignisart::Handel) continue;
                t->LetzterKurs = static_cast<float>(e->preis);
                t->LetzterVol = static_cast<float>(e->groesse);
                if (std::floor(serverstempel(e->zeitMs)) == std::floor(t->LetzteAktualisierung))
                    t->LetzterGesamtUmsatz = static_cast<float>(buchmarkt_->tagesvolumen(inst, e->zeitMs, plan.versatzMs));
                break;
            }
        }
        // The trade files as the recording up to the stored end left them:
        // the field's file holds the trades a back-fill from the stored
        // end's earlier pass asks again (the repeated hour's first pass).
        if (plan.aufgezeichnetAbMs > 0)
            for (const auto& [t, st] : titel_)
                for (const std::int32_t art : arten(*t)) {
                    Tickdateikopf k;
                    BaueTickdateikopf(k, *t, art);
                    const auto kb = k.alsBytes();
                    std::string inhalt(kb.begin(), kb.end());
                    for (const auto& b : gehandelt(*st, basisMs_, plan.endeMs, art)) {
                        const auto r = b.satz.alsBytes();
                        inhalt.append(r.begin(), r.end());
                    }
                    const std::string ordner = BIS_VQXModul::ErmittleTitelordner(*t);
                    std::filesystem::create_directories(ordner);
                    if (!schreibeAtomar(ordner + BIS_VQXModul::ErmittleDateiname(*t, art), inhalt))
                        return "Datei nicht angelegt";
                }
        SpeichereTitelliste();
        registry::schreibe(AppName, "Datenpflege", "BISLastEnd",
                           Aufzeichnungsende::alsText(serverstempel(plan.endeMs)));
        for (std::size_t n = 0; n < plan.starts.size(); ++n) {
            stellePc(plan.starts[n].ms, plan.starts[n].pcVorausMs);
            // A stored end in the second pass of the repeated hour is asked
            // from the first: the back-fill then reaches further back than
            // the first stored end, where the field's file held those trades.
            if (const double ende = Hauptmodul::LeseLastEnd(); ende > 0)
                basisMs_ = std::min(basisMs_, unixMsAusOle(ende, Faltung::Frueher) - plan.versatzMs);
            const auto f = plan.starts[n].tod != 0 ? laufeUndStirb(n) : laufeStart(n);
            if (!f.empty()) return f;
        }
        return {};
    }

    // One start of the plan, from its start-up to the check after its stop.
    std::string laufeStart(std::size_t n) {
        const bool letzter = n + 1 == plan_.starts.size();
        const auto& plan = plan_;
        schritt_ = &plan.starts[n];
        imStartMs_ = 0;
        pcGestellt_ = false;
        starte();
        if (::testing::Test::HasFatalFailure()) return "Start fehlgeschlagen";
        // The new title objects of the list, for the file names.
        for (auto& [t, st] : titel_) t = Titelsammlung.finde(t->TitelIDText());
        const std::string wo = "Start " + std::to_string(n + 1) + " " + datumZeitText(oleJetzt());
        std::int64_t gelaufen = 0;
        while (gelaufen < plan.starts[n].dauerMs || (letzter && DatenpflegeLaeuft && gelaufen < 600'000)) {
            const std::int64_t stueck = std::min<std::int64_t>(10'000, std::max<std::int64_t>(plan.schrittMs, plan.starts[n].dauerMs - gelaufen));
            laufe(stueck);
            gelaufen += stueck;
            if (!nachMerge_.empty()) return wo + ", nach einem Merge vor " + std::to_string(gelaufen) + " ms: " + nachMerge_;
            if (auto f = pruefe(LastEnd.zuSpeichern(LetzteTickzeit)); !f.empty())
                return wo + ", nach " + std::to_string(gelaufen) + " ms: " + f;
        }
        if (letzter) {
            if (DatenpflegeLaeuft) return wo + ": die Datenpflege endet nicht";
            if (LastEnd.lueckeOffen()) return wo + ": die Lücke bleibt nach der Datenpflege offen";
        }
        stoppe();
        const double ende = Hauptmodul::LeseLastEnd();
        if (auto f = pruefe(letzter ? 0 : ende); !f.empty())
            return wo + ", gestoppt " + datumZeitText(oleJetzt()) + " (BISLastEnd " + datumZeitText(ende) + "): " + f;
        return {};
    }

    // A start killed as the plan says, in a child process: what it leaves
    // on disk (files, journals, BISLastEnd, the title list) is what the next
    // start finds. After the kill the files are checked against the stored
    // end as it stands.
    std::string laufeUndStirb(std::size_t n) {
        const std::string ergebnis = Programmordner + "kind.txt";
        ::unlink(ergebnis.c_str());
        std::fflush(nullptr);
        const pid_t kind = ::fork();
        if (kind == 0) {
            Todespumpe pumpe;
            pumpe.ordner = Datenordner;
            pumpe.tod = plan_.starts[n].tod;
            pumpe.art = plan_.starts[n].art;
            pumpe.bytes = plan_.starts[n].bytes;
            pumpe.imMerge = gesehen_ = 0;
            pumpe_ = &pumpe;
            EreignisschleifeEinsetzen einsetzen(pumpe);
            const std::string f = laufeStart(n);
            schreibeAtomar(ergebnis, f.empty() ? "-" : f);
            ::_exit(0);
        }
        int st = 0;
        ::waitpid(kind, &st, 0);
        // The child's clock ran on: the ledger reaches as far as it could.
        stellePc(plan_.starts[n].ms + plan_.starts[n].dauerMs + 1'000, plan_.starts[n].pcVorausMs);
        if (WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL) {
            ++getoetet_;
            const double ende = Hauptmodul::LeseLastEnd();
            if (auto f = pruefe(ende); !f.empty())
                return "Start " + std::to_string(n + 1) + " getötet (BISLastEnd " + datumZeitText(ende) + "): " + f;
            return {};
        }
        const auto text = leseDatei(ergebnis);
        if (!text) return "Start " + std::to_string(n + 1) + ": der Kindprozess endete ohne Ergebnis";
        return *text == "-" ? std::string() : *text;
    }

    Todespumpe* pumpe_ = nullptr;
    std::int64_t pcVoraus_ = 0;
    const Laufplan::Start* schritt_ = nullptr;  // the start whose clock step is still to come
    std::int64_t imStartMs_ = 0;
    bool pcGestellt_ = false;
    int gesehen_ = 0;         // the merges' event runs checked after
    std::string nachMerge_;   // the first difference found right after a merge
    std::size_t mergesGeprueft_ = 0;
    std::size_t getoetet_ = 0;
    Laufplan plan_;
    std::unique_ptr<simfeed::Markt> buchmarkt_;  // the ledger's copy of the server's market
    std::int64_t basisMs_ = 0;
    std::int64_t seitZeitgeberMs_ = 0;
    std::vector<std::pair<std::shared_ptr<clTitelDef>, const sim::SimTitel*>> titel_;
    std::shared_ptr<sim::SimBisTransport> sim_;
    std::unique_ptr<Empfangstimer> timer_;
    std::unique_ptr<BISVQX_HauptfensterLogik> logik_;
};

// The first live trade of a title's day after a start whose back-fill stored
// that day's earlier trades: its own size, once, whether the stream or the
// back-fill comes first (a busy title, a quiet one, after midnight).
TEST_F(BisLauf, ErsterLiveHandelDesTagesNachDemNachtrag) {
    const std::int64_t mitternacht = 1794610800000;  // 2026-11-14 00:00 local
    const struct {
        const char* name;
        double rate;
        std::int64_t endeMs, startMs;
        std::uint64_t marktSaat;  // one whose first live record after the start is a trade
    } faelle[] = {
        {"lebhaft, Ende gestern", 5, mitternacht - 600'000, mitternacht + 1'800'000, 1},
        {"still, der Nachtrag vor dem ersten Handel", 0.05, mitternacht - 3'600'000, mitternacht + 3'000'000, 3},
        {"lebhaft, Ende kurz vor Mitternacht", 5, mitternacht - 20'000, mitternacht + 40'000, 3},
    };
    for (const auto& f : faelle) {
        Laufplan p;
        p.name = f.name;
        p.rate = f.rate;
        p.marktSaat = f.marktSaat;
        p.endeMs = f.endeMs;
        p.starts = {{f.startMs, 60'000}, {f.startMs + 120'000, 30'000}};
        p.schrittMs = 100;
        EXPECT_EQ(fuehreAus(p), "") << f.name;
    }
}

// Generated runs: the day (an ordinary one, the autumn and the spring change,
// a midnight), the server's clock up to ten minutes either way with
// fractions, the market's rate (quiet titles up to 50 events a second), the
// stored end, one to four starts at any moment, each stopped at any moment
// (inside its back-fill too), the receive timer's turn. Each case follows
// from its seed alone. VQX_BISLAUF_SAAT, VQX_BISLAUF_FAELLE for another sweep;
// the busiest market runs late in its day too (VQX_BISLAUF_GROSSE_UMSAETZE=0: not).
TEST_F(BisLauf, JederHandelEinmalUeberStoppsUndStarts) {
    const auto umgebung = [](const char* name, std::uint64_t vorgabe) {
        const char* w = std::getenv(name);
        return w && *w ? std::strtoull(w, nullptr, 0) : vorgabe;
    };
    const std::uint64_t saat = umgebung("VQX_BISLAUF_SAAT", 0xB1510);
    const std::uint64_t faelle = umgebung("VQX_BISLAUF_FAELLE", vqx::test::gezogeneFaelle(100));
    const bool grosseUmsaetze = umgebung("VQX_BISLAUF_GROSSE_UMSAETZE", 1) != 0;
    // Local midnight of an ordinary June day, the autumn change (03:00 summer
    // time is 02:00 winter time), the spring change (02:00 winter time is
    // 03:00 summer time), a November midnight.
    const std::int64_t anker[] = {1781128800000, 1792890000000, 1774746000000, 1794610800000};
    const char* ankername[] = {"gewöhnlicher Tag", "Herbst", "Frühling", "Mitternacht"};
    const double raten[] = {0.05, 0.3, 2, 10, 50};
    // A start after a stop inside the repeated hour, its back-fill asked from
    // the stored end's earlier pass (0xab4e282b84c5, 0xd9be0d609989): run
    // with the default sweep.
    std::vector<std::uint64_t> saaten;
    for (std::uint64_t n = 0; n < faelle; ++n) saaten.push_back(saat + n);
    // A start after one killed in a merge, whose first live trade of the
    // day follows trades a back-fill stored before the stop (0xb15af).
    // A stored end in the repeated hour's first pass, a killed start's live
    // trade of its second pass stored right behind it, stamped a few seconds
    // before the stored end, and the next start's back-fill (0x903228e727e9).
    if (!std::getenv("VQX_BISLAUF_SAAT"))
        saaten.insert(saaten.end(), {0xab4e282b84c5, 0xd9be0d609989, 0xb15af, 0x903228e727e9});
    std::size_t gelaufen = 0, fehler = 0;
    for (const std::uint64_t s : saaten) {
        std::mt19937_64 zufall(s);
        const auto zahl = [&](std::int64_t von, std::int64_t bis) {
            return std::uniform_int_distribution<std::int64_t>(von, bis)(zufall);
        };
        Laufplan p;
        const std::size_t a = s % 4;
        // Quiet titles most often; the busiest market, the dearest to run, in one case of ten.
        const std::size_t raten_index[] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4};
        p.rate = raten[raten_index[zahl(0, 9)]];
        const bool lebhaft = p.rate >= 10;
        p.marktSaat = static_cast<std::uint64_t>(zahl(1, 1000));
        p.versatzMs = zahl(-600'000, 600'000);
        std::int64_t beginn = anker[a] + zahl(-100 * 60'000, 100 * 60'000);
        // Late in a day of 50 events a second the float day's total steps by
        // more than a trade's size: a trade at the last one's price and size
        // must keep its own size there. VQX_BISLAUF_GROSSE_UMSAETZE=0 keeps
        // the busiest market to its day's first hours.
        if (p.rate >= 50 && !grosseUmsaetze && (a == 0 || a == 3))
            beginn = anker[a] + 21 * 60'000 + std::abs(beginn - anker[a]);
        p.endeMs = beginn - zahl(5'000, p.rate >= 50 ? 120'000 : lebhaft ? 600'000 : 3'600'000);
        // Recorded up to the stored end: ten minutes of it, on the autumn day
        // from before the repeated hour's first pass (a later stored end in
        // its second pass is asked from the first).
        p.aufgezeichnetAbMs = p.endeMs - 600'000;
        if (a == 1) p.aufgezeichnetAbMs = std::min(p.aufgezeichnetAbMs, anker[1] - 3'600'000 - 1'200'000);
        const std::int64_t schritte[] = {20, 50, 100, 250};
        p.schrittMs = schritte[zahl(0, 3)];
        const auto starts = zahl(1, p.rate >= 50 ? 2 : 4);
        for (std::int64_t k = 0; k < starts; ++k) {
            const std::int64_t dauer = zahl(0, 3) == 0 ? zahl(100, 6'000) : zahl(6'000, 90'000);
            p.starts.push_back({beginn, dauer});
            beginn += dauer + zahl(1'000, p.rate >= 50 ? 60'000 : lebhaft ? 300'000 : 1'800'000);
        }
        // Kills inside a merge or right after one, drawn apart so the plans
        // of the seeds named above stay as they were.
        std::mt19937_64 todeszufall(s ^ 0x70d0'70d0);
        const auto todeszahl = [&](int von, int bis) { return std::uniform_int_distribution<int>(von, bis)(todeszufall); };
        std::string tode;
        for (std::size_t k = 0; k + 1 < p.starts.size(); ++k) {
            if (todeszahl(0, 2) != 0) continue;
            auto& st = p.starts[k];
            st.tod = todeszahl(1, 3);
            st.art = static_cast<Laufplan::Start::Tod>(todeszahl(0, 2));
            st.bytes = todeszahl(0, 40'000);
            tode += ", Start " + std::to_string(k + 1) + " getötet " +
                    (st.art == Laufplan::Start::Tod::Dort     ? "im "
                     : st.art == Laufplan::Start::Tod::Danach ? "nach dem "
                                                              : std::to_string(st.bytes) + " Bytes nach dem ") +
                    std::to_string(st.tod) + ". Merge-Ereignislauf";
        }
        // This PC's clock set back or ahead (up to five minutes, with
        // fractions) between starts and during one; drawn apart as well.
        std::mt19937_64 uhrzufall(s ^ 0x0c10'c000);
        const auto uhrzahl = [&](std::int64_t von, std::int64_t bis) {
            return std::uniform_int_distribution<std::int64_t>(von, bis)(uhrzufall);
        };
        std::int64_t voraus = 0;
        for (std::size_t k = 0; k < p.starts.size(); ++k) {
            auto& st = p.starts[k];
            if (uhrzahl(0, 2) == 0) {
                voraus += uhrzahl(-300'000, 300'000);
                tode += ", Start " + std::to_string(k + 1) + " PC-Uhr " + std::to_string(voraus) + " ms";
            }
            st.pcVorausMs = voraus;
            if (uhrzahl(0, 2) == 0) {
                st.pcSchrittNachMs = uhrzahl(0, st.dauerMs);
                st.pcSchrittMs = uhrzahl(-300'000, 300'000);
                voraus += st.pcSchrittMs;
                tode += ", PC-Uhr nach " + std::to_string(st.pcSchrittNachMs) + " ms um " +
                        std::to_string(st.pcSchrittMs) + " ms gestellt";
            }
        }
        // Two drops of the server's link around the first start's back-fill
        // in a third of the cases: one early, one later (drawn apart too).
        std::mt19937_64 abbruchzufall(s ^ 0xab'b7c4);
        if (abbruchzufall() % 3 == 0) {
            auto& st = p.starts.front();
            st.abbruchNachMs = {static_cast<std::int64_t>(abbruchzufall() % 4'000),
                                static_cast<std::int64_t>(4'000 + abbruchzufall() % 60'000)};
            tode += ", Abbrüche nach " + std::to_string(st.abbruchNachMs[0]) + " und " +
                    std::to_string(st.abbruchNachMs[1]) + " ms";
        }
        // Ask and bid of the second title in half the cases (drawn apart too).
        p.geldBrief = std::mt19937_64(s ^ 0x6e1d'b41e)() % 2 == 0;
        if (p.geldBrief) tode += ", Geld/Brief";
        std::ostringstream name;
        name << "seed 0x" << std::hex << s << std::dec << ": (" << ankername[a] << ", Rate " << p.rate
             << ", Server " << p.versatzMs << " ms, " << starts << " Starts, Takt " << p.schrittMs << " ms" << tode
             << ")";
        p.name = name.str();
        const std::string f = fuehreAus(p);
        if (::testing::Test::HasFatalFailure()) return;
        ++gelaufen;
        if (f.empty()) continue;
        ++fehler;
        ADD_FAILURE() << p.name << " " << f << " (again: VQX_BISLAUF_SAAT=0x" << std::hex << s
                      << " VQX_BISLAUF_FAELLE=1)";
        if (fehler >= 5) break;
    }
    std::cout << "[ bis run  ] " << gelaufen << " cases, " << getoetet_ << " starts killed, "
              << mergesGeprueft_ << " turns checked right after their merges\n";
}

}  // namespace
}  // namespace vqx::bis
