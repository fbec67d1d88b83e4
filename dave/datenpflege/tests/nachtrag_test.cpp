// The automatic data maintenance against simsino in this event loop, as
// start-up and the main window drive it: a back-fill stopped part way leaves
// DaveLastEnd at its gap and the next start fills the gap; trades history
// and the live stream both deliver stand once, whatever the platform's clock
// says against the PC's; history is taken from the very second it was asked
// for. Every file is compared with what simsino's market traded.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <tuple>

#include "core/tickfile/journal.h"
#include "core/tickfile/nahtstelle.h"
#include "dave/datenpflege.h"
#include "dave/datenpflegelauf.h"
#include "dave/hauptfensterlogik.h"
#include "dave/protokoll.h"
#include "dave/simsino/simsino.h"
#include "dave/tests/testhilfe.h"
#include "platform/testhilfe.h"
#include "platform/deutsch.h"
#include "platform/zeitpunkt.h"

using namespace vqx;
using namespace vqx::dave;
using namespace vqx::dave::test;
using namespace std::chrono_literals;
namespace M = vqx::dave::DaveModul;

namespace {

std::int64_t msVon(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// The progress form as the module holds it, without its widgets.
class Laufform final : public Datenpflegefenster {
  public:
    ~Laufform() override { lauf->Entlade(); }
    bool Sichtbar() const override { return lauf->Laeuft(); }
    void StarteBackfill(const Datenpflegeauftrag& a, Datenpflegeende e) override {
        lauf->StarteBackfill(a, std::move(e));
    }
    std::shared_ptr<DaveDatenpflegelauf> lauf = DaveDatenpflegelauf::Erzeuge();
};

// The run's view, without widgets: it tells when a merge begins and ends
// (the merge turns its cancel button off and on again).
class Mergebeobachter final : public DatenpflegeAnsicht {
  public:
    void ZeigeTitel(const std::string&) override {}
    void ZeigeKursart(const std::string&) override {}
    void ZeigeDatum(const std::string&) override {}
    void ZeigeStatus(const std::string&) override {}
    void Verstecke() override {}
    void setzeMaximum(float) override {}
    void setzeWert(float) override {}
    void setzeAbbruchAktiv(bool aktiv) override {
        if (!aktiv && !imMerge && beiBeginn) beiBeginn();
        imMerge = !aktiv;
        if (aktiv && beiEnde) beiEnde();
    }
    bool imMerge = false;
    std::function<void()> beiBeginn, beiEnde;
};

// The fixture's pump, which also lets a test act at each turn of events a
// merge makes (time passing, the stream running, the PC's clock stepped).
class Laufpumpe final : public Ereignisschleife {
  public:
    explicit Laufpumpe(StellbareUhr& uhr) : uhr_(uhr) {}
    void einmal() override {
        if (beiEinmal) beiEinmal();
        QCoreApplication::processEvents();
    }
    bool warteBis(const std::function<bool()>& bedingung, std::chrono::milliseconds hoechstens) override {
        const auto ende = uhr_.monoton() + hoechstens;
        for (;;) {
            QCoreApplication::processEvents();
            if (bedingung()) return true;
            if (uhr_.monoton() >= ende) return false;
            uhr_.vorstellen(20ms);
        }
    }
    std::function<void()> beiEinmal;

  private:
    StellbareUhr& uhr_;
};

sim::SimSinoEinstellungen markt() {
    sim::SimSinoEinstellungen e;
    e.markt.rate = 10;  // a busy title: trades in every second
    // Quiet titles beside it: a trade every four minutes, every quarter of
    // an hour, none for hours.
    e.markt.eigeneRaten = {{"DBK@ETR", 0.01}, {"LHA@ETR", 0.003}, {"TKA@ETR", 0.0004}};
    return e;
}

class Nachtrag : public DaveTest {
  protected:
    void SetUp() override {
        DaveTest::SetUp();
        ASSERT_TRUE(sim.lausche(0)) << sim.fehler();
        zielAufSimsino();
    }
    // The server rec_dave connects to: simsino here (a new run forgets it).
    void zielAufSimsino() {
        M::DaveIPAdr = "127.0.0.1";
        M::DavePort = sim.port();
        M::UTCVersatz = M::ErmittleUTCVersatz();
    }
    void TearDown() override {
        beendeProgramm();
        M::Datenpflegeanbindung = {};
        DaveTest::TearDown();
    }

    // The file recorded for ten minutes up to `ende` (local, whole seconds),
    // and DaveLastEnd there; `korrektur`: the title's time correction (days).
    // Returns where the ledger begins.
    std::int64_t zeichneAufBis(double ende, double korrektur = 0) {
        ::unlink(pfad().c_str());
        const std::int64_t bisMs = msVon(systemzeitAusOle(ende));
        clTitelobjekt t;
        t.Symbol = "SAP";
        t.Börsenplatz = "ETR";
        t.Katalog = "Aktien";
        for (const auto& s : handel(bisMs - 600000, bisMs, korrektur))
            M::SchreibeTick(t, M::kursart::Bezahlt, s.Zeitpunkt, s.Kurs, s.Volumen);
        M::Schreibe("Datenpflege", "DaveLastEnd", M::DaveZahltext(ende));
        return bisMs - 600000;
    }

    // A start of the program as start-up makes it, the automatic data
    // maintenance on: a fresh process, the gap since the stored end, the
    // connection and the title's subscription.
    void starteProgramm(const std::vector<std::string>& weitere = {}) {
        M::NeuerLauf();
        M::Optionen.AutoDatenpflege = true;
        M::Optionen.BFTimeOut = 10;
        zielAufSimsino();
        M::Datenpflegeanbindung.ErzeugeFenster = [this] {
            auto f = std::make_shared<Laufform>();
            f->lauf->setzeAnsicht(&beobachter);
            return f;
        };
        M::OeffneLueckeBisZumStart();
        ansicht = std::make_unique<TestAnsicht>();
        logik = std::make_unique<Dave_HauptfensterLogik>(*ansicht);
        t = titel("SAP", "ETR");
        for (const auto& symbol : weitere) titel(symbol, "ETR");
        M::VerbindeMitServer();
        ASSERT_EQ(logik->daveSock().State(), sockzustand::Verbunden) << log();
        const std::size_t vorher = abos();
        M::AktiviereAlleTitel();
        warteAufAbo(vorher);
    }
    // The subscriptions simsino has received so far.
    std::size_t abos() const {
        std::size_t n = 0;
        for (const auto& z : sim.empfangen())
            n += z.rfind("QTS|", 0) == 0 && z.find("MODE=OFF") == std::string::npos;
        return n;
    }
    // Events run, the clock standing, until simsino has a subscription more
    // than `vorher`: the platform takes it at once.
    void warteAufAbo(std::size_t vorher) {
        for (int i = 0; i < 1000 && abos() <= vorher; ++i) QCoreApplication::processEvents();
        ASSERT_GT(abos(), vorher);
    }
    void starteDatenpflege() {
        fertig = false;
        ASSERT_TRUE(M::StarteAutoDatenpflege(0, [this](bool) { fertig = true; })) << log();
    }
    // The window unloads: the run ends where it stands, then the logic's
    // unload ends the subscriptions and saves DaveLastEnd.
    void beendeProgramm() {
        if (!logik) return;
        M::EntladeDatenpflege();
        logik->Entlade();
        logik.reset();
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }
    Laufform* form() const { return dynamic_cast<Laufform*>(M::LaufendesDatenpflegefenster()); }

    // Up to `dauer` passes in steps of `schritt`: the clock moves on, simsino
    // streams (unless `strom` is off), events run, the run's timer and the
    // retry timer fire. True as soon as `bis` holds.
    bool lasseLaufen(std::chrono::milliseconds dauer, const std::function<bool()>& bis = {},
                     bool strom = true, std::chrono::milliseconds schritt = 20ms) {
        for (auto vergangen = 0ms;; vergangen += schritt) {
            if (strom) sim.takt();
            QCoreApplication::processEvents();
            if (auto* f = form()) f->lauf->Zeitgeber();
            if (logik) logik->EchoZeitgeber_Timer();
            if (bis && bis()) return true;
            if (vergangen >= dauer) return false;
            uhr.vorstellen(schritt);
        }
    }
    // The minute's save of DaveLastEnd, and what it stored.
    std::string minutenSicherung() {
        logik->LetzteSicherung = 0;
        logik->TickzaehlerTimer_Timer();
        return gespeichertesEnde();
    }
    std::string gespeichertesEnde() const { return M::Lese("Datenpflege", "DaveLastEnd", ""); }
    // Once settled, every trade from `vonMs` on stands once and the minute's
    // save stores the stream's last stamp; then the program ends.
    void pruefeGefuelltUndBeende(std::int64_t vonMs) {
        lasseLaufen(5s);
        EXPECT_EQ(stehtWieGehandelt(vonMs), "");
        EXPECT_EQ(minutenSicherung(), M::DaveZahltext(M::LetzterLivestempel));
        beendeProgramm();
    }

    std::string pfad(const std::string& symbol = "SAP") const {
        return M::Datenordner + "Aktien/" + symbol + "@ETR.VQX";
    }
    // What the market traded after `vonMs` up to `bisMs`, as rec_dave stamps
    // it (`versetzt`: days added, for stamps after a change of offset).
    std::vector<Tickdatensatz> handel(std::int64_t vonMs, std::int64_t bisMs, double versetzt = 0,
                                      const std::string& symbol = "SAP") const {
        std::vector<Tickdatensatz> r;
        for (const auto& e :
             sim.markt().ereignisse(sim::SimSino::instrument(symbol, "ETR"), vonMs, bisMs))
            if (e.art == simfeed::Ereignisart::Handel)
                r.push_back({ortszeitAusMillisekunden(static_cast<double>(e.zeitMs)) + versetzt,
                             static_cast<float>(e.preis), static_cast<float>(e.groesse)});
        return r;
    }
    // Empty when the file holds exactly the ledger, byte for byte; else where they part.
    // `andereZeit`: traded records the file may hold with another stamp
    // (price and volume as traded).
    std::string vergleiche(const std::vector<Tickdatensatz>& buch,
                           const std::function<bool(const Tickdatensatz&)>& andereZeit = {}) const {
        const auto datei = saetze(pfad());
        std::size_t i = 0;
        while (i < datei.size() && i < buch.size() &&
               (datei[i].alsBytes() == buch[i].alsBytes() ||
                (andereZeit && andereZeit(buch[i]) && datei[i].Kurs == buch[i].Kurs &&
                 datei[i].Volumen == buch[i].Volumen)))
            ++i;
        if (i == datei.size() && i == buch.size()) return {};
        auto satz = [](const std::vector<Tickdatensatz>& v, std::size_t k) {
            return k < v.size() ? datumZeitText(v[k].Zeitpunkt) + " " + std::to_string(v[k].Kurs)
                                : std::string("-");
        };
        return std::to_string(datei.size()) + " Sätze in der Datei, " +
               std::to_string(buch.size()) + " gehandelt; ab Satz " + std::to_string(i) +
               ": Datei " + satz(datei, i) + ", gehandelt " + satz(buch, i);
    }
    // The clock standing, events run until the file holds what the market
    // traded after `vonMs` up to the platform's now (what simsino streams now
    // included); `davor`, when given, stands in the file before it.
    std::string stehtWieGehandelt(std::int64_t vonMs, std::vector<Tickdatensatz> davor = {},
                                  double versetzt = 0,
                                  const std::function<bool(const Tickdatensatz&)>& andereZeit = {}) {
        sim.takt();
        auto buch = std::move(davor);
        for (const auto& s : handel(vonMs, sim.jetztMs(), versetzt)) buch.push_back(s);
        std::string unterschied;
        for (int i = 0; i < 100; ++i) {
            QCoreApplication::processEvents();
            unterschied = vergleiche(buch, andereZeit);
            if (unterschied.empty()) break;
        }
        return unterschied;
    }

    sim::SimSino sim{markt()};
    Laufpumpe pumpe{uhr};
    EreignisschleifeEinsetzen pumpeEinsetzen{pumpe};
    Mergebeobachter beobachter;
    std::unique_ptr<TestAnsicht> ansicht;
    std::unique_ptr<Dave_HauptfensterLogik> logik;
    std::shared_ptr<clTitelobjekt> t;
    bool fertig = false;
};

}  // namespace

// Start, a back-fill from the stored end that stops part way, live ticks
// meanwhile; DaveLastEnd stays at the gap's start (every minute and at the
// end), and the next start asks history from there and fills it. After that
// complete run DaveLastEnd follows the live ticks again.
TEST_F(Nachtrag, AbgebrochenerNachtragWirdBeimNaechstenStartGeholt) {
    struct Fall {
        const char* name;
        // Stops the back-fill of a program just started; where the gap begins.
        std::function<double(double ende)> stoppe;
    };
    const std::vector<Fall> faelle = {
        {"BFTimeOut",
         [&](double ende) {
             const int vorher = zaehle(log(), "Backfill Timeout SAP@ETR");
             sim.setzeHistoriendauer(20s);
             starteDatenpflege();
             EXPECT_TRUE(lasseLaufen(60s, [&] { return fertig; }));
             EXPECT_EQ(zaehle(log(), "Backfill Timeout SAP@ETR"), vorher + 1) << log();
             lasseLaufen(30s);
             return ende;
         }},
        {"the platform drops the connections and stays away",
         [&](double ende) {
             sim.setzeHistoriendauer(20s);
             starteDatenpflege();
             lasseLaufen(5s);
             sim.setzeVerweigern(true);
             sim.trenneAlle();
             EXPECT_TRUE(lasseLaufen(200s, [&] { return fertig; }));
             EXPECT_NE(log().find("Backfill: Verbindung zu sino MX-PRO unterbrochen (SAP@ETR)"),
                       std::string::npos)
                 << log();
             return ende;
         }},
        {"the program ends during the history",
         [&](double ende) {
             sim.setzeHistoriendauer(20s);
             starteDatenpflege();
             lasseLaufen(5s);
             EXPECT_GT(sim.offeneHistorie(), 0u);
             return ende;
         }},
        {"BFTimeOut at the start, then a reconnection's back-fill runs to its end",
         [&](double ende) {
             const int vorher = zaehle(log(), "Backfill Timeout SAP@ETR");
             sim.setzeHistoriendauer(20s);
             starteDatenpflege();
             EXPECT_TRUE(lasseLaufen(60s, [&] { return fertig; }));
             lasseLaufen(30s);
             sim.setzeHistoriendauer(0ms);
             sim.trenneAlle();
             EXPECT_TRUE(lasseLaufen(1s, [&] { return ansicht->warnung; }));
             // The retry connects after ten seconds; the back-fill of the
             // newer gap answers every title to its end.
             EXPECT_TRUE(lasseLaufen(20s, [] { return M::DatenpflegeLaeuft; }));
             EXPECT_TRUE(lasseLaufen(60s, [] { return !M::DatenpflegeLaeuft; }));
             EXPECT_EQ(zaehle(log(), "Backfill Timeout SAP@ETR"), vorher + 1) << log();
             lasseLaufen(30s);
             return ende;
         }},
        {"BFTimeOut after a reconnection",
         [&](double) {
             starteDatenpflege();
             EXPECT_TRUE(lasseLaufen(60s, [&] { return fertig; }));
             lasseLaufen(30s);
             sim.trenneAlle();
             EXPECT_TRUE(lasseLaufen(1s, [&] { return ansicht->warnung; }));
             const double verloren = M::LetzterLivestempel;
             sim.setzeHistoriendauer(20s);
             // The retry connects after ten seconds and starts the back-fill from the last tick.
             EXPECT_TRUE(lasseLaufen(20s, [&] { return M::DatenpflegeLaeuft; }));
             EXPECT_TRUE(lasseLaufen(60s, [] { return !M::DatenpflegeLaeuft; }));
             EXPECT_NE(log().find("Backfill Timeout SAP@ETR"), std::string::npos) << log();
             lasseLaufen(240s, {}, true, 200ms);
             return verloren;
         }},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const double ende = oleJetzt() - oleZeit(1, 0, 0);
        const std::int64_t vonMs = zeichneAufBis(ende);
        ASSERT_NO_FATAL_FAILURE(starteProgramm());
        const double luecke = f.stoppe(ende);
        ASSERT_GT(M::LetzterLivestempel, luecke);  // live ticks came after the gap
        if (logik) {
            EXPECT_EQ(minutenSicherung(), M::DaveZahltext(luecke));
        }
        beendeProgramm();
        EXPECT_EQ(gespeichertesEnde(), M::DaveZahltext(luecke));

        sim.setzeVerweigern(false);
        sim.setzeHistoriendauer(0ms);
        uhr.vorstellen(2min);
        ASSERT_NO_FATAL_FAILURE(starteProgramm());
        starteDatenpflege();
        ASSERT_TRUE(lasseLaufen(60s, [&] { return fertig; })) << log();
        pruefeGefuelltUndBeende(vonMs);
    }
}

// The platform's clock runs behind the PC's: the stored end and a lost
// connection's gap begin at the last live trade's stamp, as history is asked
// for (the title's time correction taken off), not at its arrival. Right
// after midnight the back-fill asks from there without a margin, and at
// 10:00 its three minutes do not cover the offset; the gap's first seconds
// stand in the file all the same, each trade once.
TEST_F(Nachtrag, LueckeBeginntBeimStempelDerPlattform) {
    struct Fall {
        const char* name;
        double uhrzeit;                        // the PC's clock at the start (local)
        std::chrono::milliseconds uhrversatz;  // the platform's clock against the PC's
        double korrektur;                      // the title's time correction
        bool verbindungVerloren;               // else the program ends and starts again
    };
    const double tag = oleDatum(2023, 11, 14);
    const std::vector<Fall> faelle = {
        {"stopped after midnight, the platform 40 s behind", oleZeit(0, 20, 0), -40s, 0, false},
        {"stopped after midnight, 40 s behind, the title corrected by +2 min", oleZeit(0, 20, 0),
         -40s, oleZeit(0, 2, 0), false},
        {"stopped at 10:00, the platform 5 min behind", oleZeit(10, 0, 0), -5min, 0, false},
        {"connection lost after midnight, the platform 40 s behind", oleZeit(0, 20, 0), -40s, 0,
         true},
        {"connection lost at 10:00, the platform 5 min behind", oleZeit(10, 0, 0), -5min, 0, true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        uhr.setzeLokal(tag + f.uhrzeit);
        sim.setzeUhrversatz(f.uhrversatz);
        M::UTCVersatz = M::ErmittleUTCVersatz();
        // Recorded up to five minutes before the platform's now.
        const std::int64_t vonMs = zeichneAufBis(
            oleAusMillisekunden(static_cast<double>(sim.jetztMs() / 1000 * 1000 - 300000)) +
                M::UTCVersatz * kMinute,
            f.korrektur);
        auto starte = [&] {
            ASSERT_NO_FATAL_FAILURE(starteProgramm());
            t->ZeitKorrektur = f.korrektur;
            starteDatenpflege();
            ASSERT_TRUE(lasseLaufen(60s, [&] { return fertig; })) << log();
        };
        ASSERT_NO_FATAL_FAILURE(starte());
        lasseLaufen(30s);
        if (f.verbindungVerloren) {
            sim.trenneAlle();
            ASSERT_TRUE(lasseLaufen(1s, [&] { return ansicht->warnung; }));
            // The retry connects after ten seconds and back-fills the gap.
            ASSERT_TRUE(lasseLaufen(20s, [] { return M::DatenpflegeLaeuft; }));
            ASSERT_TRUE(lasseLaufen(60s, [] { return !M::DatenpflegeLaeuft; })) << log();
        } else {
            beendeProgramm();
            const auto datei = saetze(pfad());
            ASSERT_FALSE(datei.empty());
            EXPECT_EQ(gespeichertesEnde(), M::DaveZahltext(datei.back().Zeitpunkt - f.korrektur));
            uhr.vorstellen(2min);
            ASSERT_NO_FATAL_FAILURE(starte());
        }
        lasseLaufen(5s);
        EXPECT_EQ(stehtWieGehandelt(vonMs, {}, f.korrektur), "");
        EXPECT_EQ(log().find("Timeout"), std::string::npos) << log();
        beendeProgramm();
    }
    sim.setzeUhrversatz(0ms);
}

// History runs up to the platform's "now", the live stream delivers the
// trades since the subscription, held back a while: the request waits for
// the stream's first trade, and right after the first back-fill every trade
// stands once, in time order.
TEST_F(Nachtrag, HandelAufBeidenWegenStehtEinmal) {
    struct Fall {
        const char* name;
        bool neuverbindung;
        // How long the platform holds the live trades back after the subscription.
        std::chrono::milliseconds zurueck;
    };
    const std::vector<Fall> faelle = {
        {"start, history over the subscription's next seconds", false, 2000ms},
        {"start, history asked for at once", false, 0ms},
        {"after a reconnection", true, 2000ms},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::int64_t vonMs = zeichneAufBis(oleJetzt() - oleZeit(0, 10, 0));
        ASSERT_NO_FATAL_FAILURE(starteProgramm());
        if (f.neuverbindung) {
            starteDatenpflege();
            ASSERT_TRUE(lasseLaufen(60s, [&] { return fertig; }));
            lasseLaufen(20s);
            sim.trenneAlle();
            // The retry connects, subscribes again and starts the back-fill;
            // simsino has streamed nothing since the new subscription.
            const std::size_t vorher = abos();
            ASSERT_TRUE(lasseLaufen(20s, [] { return M::DatenpflegeLaeuft; }));
            ASSERT_NO_FATAL_FAILURE(warteAufAbo(vorher));
        } else if (f.zurueck == 0ms) {
            // Subscribed again just after a half second: the stream's first
            // trade and history's last one may share their second.
            const std::int64_t jetzt = msVon(uhr.jetzt());
            std::int64_t s = jetzt / 1000 + 1;
            while (handel(s * 1000 + 810, s * 1000 + 1500).empty()) ++s;
            uhr.vorstellen(std::chrono::milliseconds(s * 1000 + 510 - jetzt));
            lasseLaufen(0ms);
            const std::size_t vorher = abos();
            M::AktiviereAlleTitel();
            ASSERT_NO_FATAL_FAILURE(warteAufAbo(vorher));
            starteDatenpflege();
        } else {
            starteDatenpflege();
        }
        ASSERT_TRUE(t->Abonniert());
        const std::int64_t abo = sim.jetztMs();
        ASSERT_FALSE(handel(abo, abo + 1000 + f.zurueck.count()).empty());
        lasseLaufen(f.zurueck, {}, false);  // nothing streamed meanwhile
        // Now the platform streams what it traded since the subscription.
        EXPECT_TRUE(lasseLaufen(10s, [] { return !M::DatenpflegeLaeuft; }));
        lasseLaufen(3s);
        EXPECT_EQ(stehtWieGehandelt(vonMs), "");
        beendeProgramm();
    }
}

// The junction of history and stream comes from the stream's first trade,
// not from the PC's clock: every trade stands once with the platform's clock
// ahead of the PC's or behind it, and when the platform takes the
// subscription late while the market trades on (those trades are in
// history only), at the start and after a reconnection. Taken later than
// the request waits, the stream begins while history comes: the part
// between is asked for again.
TEST_F(Nachtrag, NahtstelleAusDenDatenNichtAusDerUhr) {
    struct Fall {
        const char* name;
        std::chrono::milliseconds uhrversatz;  // the platform's clock against the PC's
        std::chrono::milliseconds aboSpaeter;  // the platform takes a subscription this late
        bool neuverbindung;
        std::chrono::milliseconds historie = 0ms;  // history sent over this time
    };
    const std::vector<Fall> faelle = {
        {"the platform's clock 20 s ahead", 20s, 0ms, false},
        {"the platform's clock 20 s behind", -20s, 0ms, false},
        {"the platform's clock 3 s behind, after a reconnection", -3s, 0ms, true},
        {"the subscription taken 2 s late", 0ms, 2s, false},
        {"the subscription taken 1.5 s late, after a reconnection", 0ms, 1500ms, true},
        {"the subscription taken 11 s late, history over 3 s", 0ms, 11s, false, 3s},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        sim.setzeUhrversatz(f.uhrversatz);
        sim.setzeAboVerzoegerung(f.neuverbindung ? 0ms : f.aboSpaeter);
        sim.setzeHistoriendauer(f.historie);
        const std::int64_t vonMs = zeichneAufBis(oleJetzt() - oleZeit(0, 10, 0));
        ASSERT_NO_FATAL_FAILURE(starteProgramm());
        starteDatenpflege();
        ASSERT_TRUE(lasseLaufen(60s, [&] { return fertig; })) << log();
        if (f.neuverbindung) {
            lasseLaufen(20s);
            sim.setzeAboVerzoegerung(f.aboSpaeter);
            sim.trenneAlle();
            ASSERT_TRUE(lasseLaufen(20s, [] { return M::DatenpflegeLaeuft; }));
            EXPECT_TRUE(lasseLaufen(60s, [] { return !M::DatenpflegeLaeuft; })) << log();
        }
        lasseLaufen(5s);
        EXPECT_EQ(stehtWieGehandelt(vonMs), "");
        EXPECT_EQ(log().find("Timeout"), std::string::npos) << log();
        beendeProgramm();
    }
    sim.setzeHistoriendauer(0ms);
}

// The platform takes the subscription half a minute late, after the
// request's wait: history has ended before the stream's first trade. The
// title is not done (DaveLastEnd stays at the gap); once the stream begins,
// an unattended run asks for what lies between. Where that run does not
// get it either, the next start does, however long the program ran.
TEST_F(Nachtrag, LiveStromBeginntNachDerHistorie) {
    const std::string zeile = "der Live-Strom begann nach der Historie)";
    struct Fall {
        const char* name;
        bool neuverbindung;     // the late subscription after a reconnection
        bool anschlussZeitaus;  // the run once the stream begins times out
    };
    const std::vector<Fall> faelle = {
        {"at the start", false, false},
        {"after a reconnection", true, false},
        {"the run at the stream's begin times out, the next start fills the gap", false, true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        sim.setzeAboVerzoegerung(f.neuverbindung ? 0ms : 30s);
        const double ende = oleJetzt() - oleZeit(0, 10, 0);
        const std::int64_t vonMs = zeichneAufBis(ende);
        ASSERT_NO_FATAL_FAILURE(starteProgramm());
        const int vorher = zaehle(log(), zeile);
        starteDatenpflege();
        ASSERT_TRUE(lasseLaufen(60s, [&] { return fertig; })) << log();
        double luecke = ende;
        if (f.neuverbindung) {
            lasseLaufen(20s);
            luecke = M::LetzterLivestempel;
            sim.setzeAboVerzoegerung(30s);
            sim.trenneAlle();
            ASSERT_TRUE(lasseLaufen(20s, [] { return M::DatenpflegeLaeuft; }));
            ASSERT_TRUE(lasseLaufen(20s, [] { return !M::DatenpflegeLaeuft; })) << log();
        }
        // History has been merged; the stream has not begun.
        ASSERT_FALSE(t->Naht(M::kursart::Bezahlt).liveBegonnen());
        EXPECT_EQ(minutenSicherung(), M::DaveZahltext(luecke));
        if (f.anschlussZeitaus) sim.setzeHistoriendauer(20s);
        ASSERT_TRUE(lasseLaufen(40s, [&] { return zaehle(log(), zeile) > vorher; })) << log();
        ASSERT_TRUE(lasseLaufen(60s, [] { return !M::DatenpflegeLaeuft; })) << log();
        EXPECT_EQ(zaehle(log(), zeile), vorher + 1);
        EXPECT_NE(log().find("gestartet (SAP@ETR: " + zeile), std::string::npos) << log();
        if (f.anschlussZeitaus) {
            // Four minutes of live trades: the gap still keeps the stored end.
            lasseLaufen(240s, {}, true, 200ms);
            EXPECT_EQ(minutenSicherung(), M::DaveZahltext(luecke));
            beendeProgramm();
            EXPECT_EQ(gespeichertesEnde(), M::DaveZahltext(luecke));
            sim.setzeHistoriendauer(0ms);
            sim.setzeAboVerzoegerung(0ms);
            uhr.vorstellen(1min);
            ASSERT_NO_FATAL_FAILURE(starteProgramm());
            starteDatenpflege();
            ASSERT_TRUE(lasseLaufen(60s, [&] { return fertig; })) << log();
        }
        pruefeGefuelltUndBeende(vonMs);
    }
    sim.setzeAboVerzoegerung(0ms);
}

// After the back-fill's merge the PC's clock steps back, the local time
// falls back an hour (daylight saving ends: each stamp is read in the offset
// of its own moment, so the stream's local stamps step back with it), or the
// title's time correction is lowered: live ticks go on being written. Those
// stamped before the file's end go in with its stamp; where the stamps' own
// clock steps, the second after the step goes in at the stream's time until
// the stream as a whole shows the step.
TEST_F(Nachtrag, UhrZurueckNachDemNachtrag) {
    using std::chrono::system_clock;
    struct Fall {
        const char* name;
        system_clock::time_point beginn;  // the PC's clock at the start
        double ende;                      // the recorded file's end (local), 0: ten minutes before
        std::chrono::milliseconds danach;  // the step comes this long after the merge
        std::function<void()> schritt;
        double versetzt;  // what the stamps step by beyond the UTC offset (days)
    };
    // 00:59:30 UTC on the last Sunday of October 2023, 02:59:30 summer time.
    const auto herbst = system_clock::time_point(std::chrono::seconds(1698541170));
    const std::vector<Fall> faelle = {
        {"the PC's clock 300 s back, the platform's going on", uhr.jetzt(), 0, 0ms,
         [&] {
             uhr.setze(uhr.jetzt() - 300s);
             sim.setzeUhrversatz(300s);
         },
         0},
        {"daylight saving ends", herbst, oleDatum(2023, 10, 29) + oleZeit(1, 55, 0), 40s,
         [&] {
             M::UTCVersatz = M::ErmittleUTCVersatz();  // as the main timer does
             ASSERT_EQ(M::UTCVersatz, 60);
         },
         0},
        {"the time correction lowered by 2 s", uhr.jetzt(), 0, 0ms,
         [&] { t->ZeitKorrektur -= oleZeit(0, 0, 2); }, -oleZeit(0, 0, 2)},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        uhr.setze(f.beginn);
        sim.setzeUhrversatz(0ms);
        M::UTCVersatz = M::ErmittleUTCVersatz();
        const std::int64_t vonMs =
            zeichneAufBis(f.ende != 0 ? f.ende : oleJetzt() - oleZeit(0, 10, 0));
        ASSERT_NO_FATAL_FAILURE(starteProgramm());
        starteDatenpflege();
        ASSERT_TRUE(lasseLaufen(60s, [&] { return fertig; })) << log();
        lasseLaufen(f.danach, {}, true, 200ms);
        ASSERT_EQ(stehtWieGehandelt(vonMs), "");
        const std::int64_t umMs = sim.jetztMs();
        const auto davor = handel(vonMs, umMs);
        f.schritt();
        lasseLaufen(20s);
        const auto danach = handel(umMs, umMs + 2000, f.versetzt);
        const double schrittAb = danach.empty() ? 0 : danach.front().Zeitpunkt;
        EXPECT_EQ(stehtWieGehandelt(umMs, davor, f.versetzt,
                                    [&](const Tickdatensatz& s) {
                                        const double ende = davor.back().Zeitpunkt;
                                        return (s.Zeitpunkt < ende && s.Zeitpunkt > ende - oleZeit(0, 0, 5)) ||
                                               (s.Zeitpunkt >= schrittAb && s.Zeitpunkt < schrittAb + oleZeit(0, 0, 2));
                                    }),
                  "");
        beendeProgramm();
    }
}

// A hole in the live stream after the subscription (the platform fell
// silent for half a minute, the subscription went on): the back-fill the
// user starts over the active titles fills it, and the stream's ticks go on.
TEST_F(Nachtrag, ManuellerNachtragFuelltLueckeNachDemAbo) {
    const std::int64_t vonMs = zeichneAufBis(oleJetzt() - oleZeit(0, 10, 0));
    ASSERT_NO_FATAL_FAILURE(starteProgramm());
    starteDatenpflege();
    ASSERT_TRUE(lasseLaufen(60s, [&] { return fertig; })) << log();
    lasseLaufen(10s);
    const double lueckeAb = oleJetzt();
    sim.setzeStumm(true);
    lasseLaufen(30s);
    sim.setzeStumm(false);
    lasseLaufen(10s);
    ASSERT_NE(stehtWieGehandelt(vonMs), "");  // the hole
    M::Datenpflegeanbindung.Optionsdialog = [&] {
        Datenpflegewahl w;
        w.Datum = oleHeute();
        w.Zeit = oleTagesanteil(lueckeAb - oleZeit(0, 1, 0));
        return std::optional<Datenpflegewahl>(w);
    };
    M::DatenpflegeAktiveTitel();
    ASSERT_TRUE(M::DatenpflegeLaeuft);
    ASSERT_TRUE(lasseLaufen(60s, [] { return !M::DatenpflegeLaeuft; })) << log();
    lasseLaufen(5s);
    EXPECT_EQ(stehtWieGehandelt(vonMs), "");
}

// History holds the trades of the second asked for: one half a second
// before it (which the client rounds into it), and those whose stamp, summed
// from the server's milliseconds and the UTC offset, lies a rounding step
// below the start taken from the local date and time.
TEST_F(Nachtrag, HistorieAbDerGenanntenSekunde) {
    struct Fall {
        const char* name;
        double uhrzeit;  // the clock (local)
        bool halbeSekundeDavor;
    };
    const double tag = oleDatum(2023, 11, 13);
    const std::vector<Fall> faelle = {
        {"a trade at start - 500 ms, the file recorded without a gap", tag + oleZeit(10, 0, 0),
         true},
        {"a start second whose stamps lie below it, the file recorded up to it",
         tag + oleZeit(9, 5, 0), false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        uhr.setzeLokal(f.uhrzeit);
        M::UTCVersatz = M::ErmittleUTCVersatz();
        ::unlink(pfad().c_str());
        M::Titelsammlung.leere();
        t = titel("SAP", "ETR");
        const std::int64_t jetzt = msVon(uhr.jetzt());
        std::int64_t start = 0;  // the second asked for (S)
        if (f.halbeSekundeDavor) {
            // A trade at S - 500 ms with S even (rounded to S), another of second S.
            for (const auto& e : sim.markt().ereignisse(sim::SimSino::instrument("SAP", "ETR"),
                                                        jetzt - 600000, jetzt - 60000)) {
                const std::int64_t s = (e.zeitMs + 500) / 1000;
                if (e.art == simfeed::Ereignisart::Handel && e.zeitMs % 1000 == 500 && s % 2 == 0 &&
                    handel(e.zeitMs, s * 1000 + 499).size() > 0) {
                    start = s;
                    break;
                }
            }
        } else {
            start = msVon(systemzeitAusOle(tag + oleZeit(9, 0, 0))) / 1000;
        }
        ASSERT_GT(start, 0);
        const double startOle =
            oleAusSystemzeit(std::chrono::system_clock::time_point(std::chrono::seconds(start)));
        // The stamp of second S, as every trade of it gets it.
        const double stempel = oleAusMillisekunden(start * 1000.0) + M::UTCVersatz * kMinute;
        if (!f.halbeSekundeDavor) {
            ASSERT_LT(stempel, startOle);
        }
        ASSERT_FALSE(handel(start * 1000 - 500, start * 1000 + 499).empty());
        for (const auto& s : handel(jetzt - 900000, jetzt))
            if (f.halbeSekundeDavor || s.Zeitpunkt < stempel)
                M::SchreibeTick(*t, M::kursart::Bezahlt, s.Zeitpunkt, s.Kurs, s.Volumen);

        Datenpflegeauftrag a;
        a.cAktualTitel = {t};
        a.Startdatum = startOle;
        a.KursBezahlt = true;
        a.IsManuelleDatenpflege = true;
        auto lauf = DaveDatenpflegelauf::Erzeuge();
        bool zuEnde = false;
        lauf->StarteBackfill(a, [&](const Datenpflegebilanz&) { zuEnde = true; });
        for (int i = 0; i < 100000 && !zuEnde; ++i) {
            QCoreApplication::processEvents();
            lauf->Zeitgeber();
        }
        ASSERT_TRUE(zuEnde);
        EXPECT_EQ(vergleiche(handel(jetzt - 900000, jetzt)), "");
    }
}

// Lines of one title with odd stamps in a stream of three titles (three a
// day ahead, one four hours ahead, one a week back), then the connection
// drops: the running time keeps to the stream, so the retry's back-fill asks
// no title from after the platform's now, every trade stands once in every
// file, the odd lines too (at the stream's time, the file in time order, a
// status line says so), and DaveLastEnd stays at the stream's time.
TEST_F(Nachtrag, ZeilenEinesTitelsMitSeltsamerZeitVerschiebenNichts) {
    struct Fall {
        const char* name;
        std::vector<std::int64_t> versatzMs;  // the odd lines' stamps against the platform's now
    };
    constexpr std::int64_t tagMs = 86400000;
    const std::vector<Fall> faelle = {
        {"three lines a day ahead", {tagMs, tagMs + 1000, tagMs + 2000}},
        {"one line four hours ahead", {4 * 3600000}},
        {"one line a week back", {-7 * tagMs}},
    };
    const std::vector<std::string> andere = {"BAS", "BMW"};
    // The file's records of the market's trades from `vonMs` on (the odd
    // lines, price 999, apart: how many in `seltsam`) against the market's,
    // once what simsino streamed has come; the file in time order.
    auto vergleicheAb = [&](const std::string& symbol, std::int64_t vonMs, std::size_t& seltsam) {
        sim.takt();
        // From the second after `vonMs`'s: the platform rounds trades to whole seconds.
        const auto buch = handel((vonMs / 1000 + 1) * 1000 + 499, sim.jetztMs(), 0, symbol);
        const double ab = buch.empty() ? 0 : buch.front().Zeitpunkt;
        std::string unterschied;
        for (int versuch = 0; versuch < 100; ++versuch) {
            QCoreApplication::processEvents();
            const auto datei = saetze(pfad(symbol));
            std::vector<Tickdatensatz> gehandelt;
            seltsam = 0;
            unterschied.clear();
            for (std::size_t i = 0; i < datei.size() && unterschied.empty(); ++i) {
                if (i > 0 && datei[i].Zeitpunkt < datei[i - 1].Zeitpunkt)
                    unterschied = symbol + ": Satz " + std::to_string(i) + " vor dem vorigen";
                if (datei[i].Kurs == 999.0f)
                    ++seltsam;
                else if (datei[i].Zeitpunkt >= ab)
                    gehandelt.push_back(datei[i]);
            }
            if (!unterschied.empty()) return unterschied;
            if (gehandelt.size() != buch.size()) {
                unterschied = symbol + ": " + std::to_string(gehandelt.size()) + " Sätze, " +
                              std::to_string(buch.size()) + " gehandelt";
                continue;
            }
            for (std::size_t i = 0; i < buch.size() && unterschied.empty(); ++i)
                if (gehandelt[i].alsBytes() != buch[i].alsBytes())
                    unterschied = symbol + ": ab Satz " + std::to_string(i) + " " + datumZeitText(gehandelt[i].Zeitpunkt);
            if (unterschied.empty()) break;
        }
        return unterschied;
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::int64_t vonMs = zeichneAufBis(oleJetzt() - oleZeit(0, 10, 0));
        for (const auto& symbol : andere) ::unlink(pfad(symbol).c_str());
        ASSERT_NO_FATAL_FAILURE(starteProgramm(andere));
        starteDatenpflege();
        ASSERT_TRUE(lasseLaufen(60s, [&] { return fertig; })) << log();
        lasseLaufen(10s);
        const std::int64_t seitMs = sim.jetztMs();
        for (const std::int64_t v : f.versatzMs)
            sim.sendeZeile("T|SYMBOL=SAP|EXCHANGE=ETR|TIME=" + std::to_string(sim.jetztMs() + v) +
                           "|PRICE=999|SIZE=7|TYPE=LAST");
        lasseLaufen(2s);
        // Kept, at the stream's time: the file in time order.
        std::size_t seltsam = 0;
        EXPECT_EQ(vergleicheAb("SAP", vonMs, seltsam), "");
        EXPECT_EQ(seltsam, f.versatzMs.size());
        EXPECT_NE(log().find("in Zeitfolge gehalten"), std::string::npos) << log();
        EXPECT_LT(M::LetzterLivestempel, oleJetzt() + oleZeit(0, 1, 0));
        sim.leereEmpfangen();
        sim.trenneAlle();
        ASSERT_TRUE(lasseLaufen(1s, [&] { return ansicht->warnung; }));
        ASSERT_TRUE(lasseLaufen(20s, [] { return M::DatenpflegeLaeuft; }));
        ASSERT_TRUE(lasseLaufen(60s, [] { return !M::DatenpflegeLaeuft; })) << log();
        // Every title asked from before the drop, none from a later time.
        const std::string jetzt = datumZeitText(oleJetzt());
        int anfragen = 0;
        for (const auto& z : sim.empfangen()) {
            if (z.rfind("HQR|", 0) != 0) continue;
            ++anfragen;
            const auto wert = [&](const std::string& name) {
                const std::size_t a = z.find(name + "=") + name.size() + 1;
                return z.substr(a, z.find('|', a) - a);
            };
            const std::string ab = wert("STARTDATE") + wert("STARTTIME");
            const std::string bisher = jetzt.substr(6, 4) + jetzt.substr(3, 2) + jetzt.substr(0, 2) +
                                       jetzt.substr(11, 2) + jetzt.substr(14, 2) + jetzt.substr(17, 2);
            EXPECT_LT(ab, bisher) << z;
        }
        EXPECT_GE(anfragen, 3);
        // No hole in any title. (The back-fill over the gap replaces what the
        // stored stream of the lost connection held in its span, the odd
        // lines with it: they lie in the gap now, no longer tomorrow.)
        lasseLaufen(5s);
        EXPECT_EQ(vergleicheAb("SAP", vonMs, seltsam), "");
        for (const auto& symbol : andere) {
            std::size_t keine = 0;
            EXPECT_EQ(vergleicheAb(symbol, seitMs - 5000, keine), "");
        }
        EXPECT_LT(M::LetzterLivestempel, oleJetzt() + oleZeit(0, 1, 0));
        EXPECT_EQ(minutenSicherung(), M::DaveZahltext(M::LetzterLivestempel));
        beendeProgramm();
    }
}

// The first line after the subscriptions is a quiet title's trade twelve
// minutes old: nothing vouches for that time yet. The stream's trades of the
// next seconds go in at their own time (not moved back to the old stamp as
// though they lay ahead of the platform's time), and the old stamp does not
// replace the stored end as the gap's start.
TEST_F(Nachtrag, EinAlterErsterStempelVerschiebtDenStromNicht) {
    const double ende = oleJetzt() - oleZeit(0, 10, 0);
    zeichneAufBis(ende);
    ASSERT_NO_FATAL_FAILURE(starteProgramm({"BAS"}));
    M::LetzterLivestempel = ende;  // as the start's back-fill from the stored end sets it
    const std::int64_t aboMs = sim.jetztMs();
    const double alt = ortszeitAusMillisekunden(static_cast<double>(aboMs - 12 * 60000));
    sim.sendeZeile("T|SYMBOL=BAS|EXCHANGE=ETR|TIME=" + std::to_string(aboMs - 12 * 60000) +
                   "|PRICE=999|SIZE=7|TYPE=LAST");
    lasseLaufen(500ms);
    EXPECT_EQ(M::LetzterLivestempel, ende) << datumZeitText(M::LetzterLivestempel);
    lasseLaufen(5s);
    sim.takt();
    const auto buch = handel(aboMs, sim.jetztMs());
    ASSERT_FALSE(buch.empty());
    std::string unterschied;
    for (int versuch = 0; versuch < 100; ++versuch) {
        QCoreApplication::processEvents();
        std::vector<Tickdatensatz> strom;
        for (const auto& s : saetze(pfad()))
            if (s.Zeitpunkt > ende + oleZeit(0, 0, 1)) strom.push_back(s);
        unterschied.clear();
        if (strom.size() != buch.size())
            unterschied = std::to_string(strom.size()) + " Sätze nach dem Ende, " + std::to_string(buch.size()) +
                          " gehandelt";
        for (std::size_t i = 0; i < buch.size() && unterschied.empty(); ++i)
            if (strom[i].alsBytes() != buch[i].alsBytes()) unterschied = "ab Satz " + std::to_string(i);
        if (unterschied.empty()) break;
    }
    EXPECT_EQ(unterschied, "") << log();
    // The stream confirmed its own time: a gap begins there.
    EXPECT_GT(M::LetzterLivestempel, alt + oleZeit(0, 11, 0)) << datumZeitText(M::LetzterLivestempel);
    beendeProgramm();
}

// Runs stopped and started again across both changes of the clock and
// midnight, at the stops and starts that once lost trades and at ones drawn
// (seeded) up to 100 minutes either side: the recording up to the stop, the
// stored end, the start's back-fill from it (asked as local text, read by
// simsino by either rule; its first answer sometimes without trades) and the
// merge. In a share of the drawn cases also: the platform's clock up to ten
// minutes ahead or behind, another one after the stop (this PC's clock
// stepped between the runs) and this PC's clock stepped inside a merge; the
// connection lost while recording and one to three times during the start's
// slow back-fill; a quiet title recorded beside SAP (checked as SAP is); a stream running 15-60 s late; time passing with the
// stream running while the merge lets events run; a merge that fails part
// way (the disk full) and a program killed right after its merge, before it
// saves DaveLastEnd. After every stop, merge and start the file holds the
// market's trades once, in the order they happened, each at the local time
// of its own moment; a trade is missing only in a gap still open, from the
// stored end on (or beyond what a late stream has delivered), and the next
// start fills it. VQX_DAVE_ZEIT_SAAT, VQX_DAVE_ZEIT_FAELLE for another sweep;
// VQX_DAVE_ZEIT_OHNE (versatz, sprung, takt, abbruch, spaet, budget, toeten,
// ausfall, ruhig) leaves drawn conditions out, to see which one a failing seed needs.
TEST_F(Nachtrag, JederHandelEinmalUeberZeitumstellungUndMitternacht) {
    const auto umgebung = [](const char* name, std::uint64_t vorgabe) {
        const char* w = std::getenv(name);
        return w && *w ? std::strtoull(w, nullptr, 0) : vorgabe;
    };
    const std::uint64_t saat = umgebung("VQX_DAVE_ZEIT_SAAT", 0xDA7E);
    const std::uint64_t faelle = umgebung("VQX_DAVE_ZEIT_FAELLE", vqx::test::gezogeneFaelle(40));
    // VQX_DAVE_ZEIT_ZEIGEN=1: a failing check shows each record doubled, each
    // trade missing and the first records of file and market.
    const bool zeigen = umgebung("VQX_DAVE_ZEIT_ZEIGEN", 0) != 0;
    // The autumn change (03:00 summer time is 02:00 winter time), the spring
    // change (02:00 winter time is 03:00 summer time), a midnight.
    const std::int64_t anker[] = {1792890000000, 1774746000000, 1794610800000};
    const char* ankername[] = {"Herbst", "Frühling", "Mitternacht"};
    // The local time of an instant, read on its own: whole seconds as the
    // platform's lines are read (halves to the even second).
    const auto ortszeit = [](std::int64_t ms) {
        std::int64_t s = ms / 1000;
        const std::int64_t r = ms % 1000;
        if (r > 500 || (r == 500 && (s & 1) != 0)) ++s;
        return oleAusUnixMs(s * 1000);
    };
    struct Handel {
        Tickdatensatz satz;
        std::int64_t ms;  // when it happened
    };
    std::int64_t aboMs = 0;  // the case's first subscription
    // The case's titles: SAP, and in a share of the cases a quiet title
    // beside it; `symbol` is the one being looked at.
    std::vector<std::string> titelDesFalls = {"SAP"};
    std::string symbol = "SAP";
    const auto gehandelt = [&](std::int64_t vonMs, std::int64_t bisMs) {
        std::vector<Handel> r;
        for (const auto& e : sim.markt().ereignisse(sim::SimSino::instrument(symbol, "ETR"), vonMs, bisMs))
            if (e.art == simfeed::Ereignisart::Handel)
                r.push_back({{ortszeit(e.zeitMs), static_cast<float>(e.preis), static_cast<float>(e.groesse)},
                             e.zeitMs});
        return r;
    };
    // Ticks the seam kept where equal trades of history and the stream could
    // not be told apart, as the status log counts them.
    const auto gezaehltDoppelt = [&] {
        static const std::regex zeile(R"((\d+|Ein) Ticks? für (\S+) an der Nahtstelle behalten)");
        const std::string text = log();
        std::size_t n = 0;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), zeile); it != std::sregex_iterator(); ++it)
            if ((*it)[2].str().find("/" + symbol + "@") != std::string::npos) n += (*it)[1] == "Ein" ? 1 : std::stoul((*it)[1]);
        return n;
    };
    // A merge that failed and could not be undone (the disk full) leaves its
    // journal: the file is whole again at the next look at it (the next
    // merge, the next run's writer), and checked then.
    const auto journalOffen = [&] {
        return std::any_of(titelDesFalls.begin(), titelDesFalls.end(),
                           [&](const std::string& s) { return std::filesystem::exists(Journalpfad(pfad(s))); });
    };
    // Empty when the file holds the ledger in its order, stamps to the second:
    // a record standing twice beside its trade only as often as the seam's
    // status line counts, a trade missing only in an open gap (from `offenAbMs`
    // on; 0: none is open) or beyond what the stream has delivered (after
    // `reichMs`). `fehlen`: how many trades the file misses.
    // `buchZurDatei`: the ledger to hold the file against, made for the file
    // as it stands (a failed merge's journal may restore it meanwhile).
    const auto pruefe = [&](const std::function<std::vector<Handel>()>& buchZurDatei, std::int64_t offenAbMs,
                            std::int64_t reichMs, std::size_t* fehlen = nullptr) {
        const auto gleich = [](const Tickdatensatz& x, const Tickdatensatz& y) {
            return x.Kurs == y.Kurs && x.Volumen == y.Volumen &&
                   std::fabs(x.Zeitpunkt - y.Zeitpunkt) < oleZeit(0, 0, 1) / 10;
        };
        // A trade of the subscription's own millisecond is before it, as
        // for the book and vorDemAbo: the platform streams only later ones.
        const auto erlaubt = [&](std::int64_t ms) {
            return ms <= aboMs || (offenAbMs > 0 && ms >= offenAbMs) || ms > reichMs;
        };
        auto satz = [](const std::vector<Tickdatensatz>& v, std::size_t k) {
            return k < v.size() ? datumZeitText(v[k].Zeitpunkt) + " " + std::to_string(v[k].Kurs) + " " +
                                      std::to_string(v[k].Volumen)
                                : std::string("-");
        };
        const auto vorDemAbo = gehandelt(aboMs - 2000, aboMs);
        std::string unterschied;
        for (int versuch = 0; versuch < 100; ++versuch) {
            QCoreApplication::processEvents();
            if (journalOffen()) return std::string();
            const auto buch = buchZurDatei();
            std::vector<Tickdatensatz> saetzeDesBuchs;
            for (const auto& h : buch) saetzeDesBuchs.push_back(h.satz);
            const auto datei = saetze(pfad(symbol));
            std::ostringstream zeige;
            std::size_t i = 0, j = 0, doppelt = 0, fehlend = 0;
            std::string verloren;
            const auto fehlt = [&](std::size_t k) {
                if (zeigen)
                    zeige << "fehlt Markt[" << k << "] " << satz(saetzeDesBuchs, k) << " (" << buch[k].ms
                          << " ms), vor Datei[" << i << "]\n";
                ++fehlend;
                if (verloren.empty() && !erlaubt(buch[k].ms))
                    verloren = "; fehlt " + satz(saetzeDesBuchs, k) + " (offen ab " +
                               (offenAbMs > 0 ? datumZeitText(oleAusUnixMs(offenAbMs)) : std::string("-")) + ")";
            };
            while (i < datei.size()) {
                if (j < buch.size() && gleich(datei[i], buch[j].satz)) {
                    ++i;
                    ++j;
                    continue;
                }
                bool kopie = false;
                for (std::size_t k = j; k > 0 && j - k < 64 && !kopie; --k) kopie = gleich(datei[i], buch[k - 1].satz);
                if (kopie) {
                    if (zeigen) zeige << "doppelt Datei[" << i << "] " << satz(datei, i) << "\n";
                    ++doppelt;
                    ++i;
                    continue;
                }
                // Trades the file misses before this record.
                std::size_t weiter = j;
                while (weiter < buch.size() && !gleich(datei[i], buch[weiter].satz)) ++weiter;
                // Equal trades of one second are alike to the file: where it
                // holds fewer of them than were traded and the earlier ones may
                // miss (before the subscription), its records are the later ones.
                std::size_t imBuch = 0, inDatei = 0;
                while (weiter + imBuch < buch.size() && gleich(datei[i], buch[weiter + imBuch].satz)) ++imBuch;
                while (i + inDatei < datei.size() && gleich(datei[i], datei[i + inDatei])) ++inDatei;
                for (; imBuch > inDatei && erlaubt(buch[weiter].ms); --imBuch) ++weiter;
                // So too with other trades of the second between them: where the
                // file's next record does not follow the earlier but follows a
                // later one, and all before that may miss, its record is the later.
                const auto folgt = [&](std::size_t k) {
                    return i + 1 < datei.size() && k + 1 < buch.size() && gleich(datei[i + 1], buch[k + 1].satz);
                };
                if (imBuch == 1 && inDatei == 1 && i + 1 < datei.size() && !folgt(weiter))
                    for (std::size_t k = weiter + 1;
                         k < buch.size() && buch[k].ms - buch[weiter].ms < 1000 && erlaubt(buch[k - 1].ms); ++k)
                        if (gleich(datei[i], buch[k].satz) && folgt(k)) {
                            weiter = k;
                            break;
                        }
                if (weiter == buch.size()) {
                    // A trade of the moments just before the subscription,
                    // as history or the stream's first second gave it.
                    bool davor = false;
                    for (const auto& h : vorDemAbo) davor = davor || gleich(datei[i], h.satz);
                    if (!davor || j > 0) break;
                    ++i;
                    continue;
                }
                while (j < weiter) fehlt(j++);
            }
            if (i == datei.size())
                while (j < buch.size()) fehlt(j++);
            if (i == datei.size() && verloren.empty() && doppelt <= gezaehltDoppelt()) {
                if (fehlen) *fehlen = fehlend;
                return std::string();
            }
            if (zeigen && versuch == 99) {
                std::cerr << "[" << symbol << "] Abo " << datumZeitText(oleAusUnixMs(aboMs)) << ", offen ab "
                          << (offenAbMs > 0 ? datumZeitText(oleAusUnixMs(offenAbMs)) : std::string("-"))
                          << ", Strom bis " << datumZeitText(oleAusUnixMs(reichMs)) << "\n"
                          << zeige.str();
                for (std::size_t k = 0; k < datei.size() && k < 8; ++k)
                    std::cerr << "Datei[" << k << "] " << satz(datei, k) << "\n";
                for (std::size_t k = 0; k < buch.size() && k < 8; ++k)
                    std::cerr << "Markt[" << k << "] " << satz(saetzeDesBuchs, k) << " (" << buch[k].ms << " ms)\n";
            }
            unterschied = std::to_string(datei.size()) + " Sätze in der Datei, " + std::to_string(buch.size()) +
                          " gehandelt, " + std::to_string(fehlend) + " fehlen, " + std::to_string(doppelt) +
                          " doppelt (gezählt " + std::to_string(gezaehltDoppelt()) + "); ab Satz " +
                          std::to_string(i) + ": Datei " + satz(datei, i) + ", gehandelt " +
                          satz(saetzeDesBuchs, j) + verloren;
        }
        return unterschied;
    };
    // The market's trades up to `bisMs` from the file's first record on where
    // the back-fill reached before the first subscription `aboMs` (it asks
    // from before the stored end), else from the subscription on. (A first
    // record of the hour the clocks go back in is after the subscription by
    // either reading. History that reached back may miss trades before the
    // subscription: pruefe lets them miss.)
    const auto abDemErstenSatz = [&](std::int64_t, std::int64_t bisMs) {
        const auto datei = saetze(pfad(symbol));
        if (datei.empty()) return gehandelt(aboMs, bisMs);
        // A trade of the hour before the subscription: the platform sends
        // the last one again as it subscribes, a quiet title's minutes old,
        // in the hour the clocks go back perhaps in its other pass.
        const auto davor = gehandelt(aboMs - 3600000, aboMs - 1500);
        // Equal trades of one second are all history's (it asks from a
        // whole second): the book begins with the earliest of them.
        const auto wieDerErste = [&](const Handel& h) {
            return h.satz.Kurs == datei.front().Kurs && h.satz.Volumen == datei.front().Volumen &&
                   std::fabs(h.satz.Zeitpunkt - datei.front().Zeitpunkt) < oleZeit(0, 0, 1) / 10;
        };
        for (auto h = davor.rbegin(); h != davor.rend(); ++h)
            if (wieDerErste(*h)) {
                auto frueher = h;
                for (auto k = std::next(h); k != davor.rend() && h->ms - k->ms < 1000; ++k)
                    if (wieDerErste(*k)) frueher = k;
                return gehandelt(frueher->ms - 1, bisMs);
            }
        if (unixMsAusOle(datei.front().Zeitpunkt, Faltung::Spaeter) >= aboMs - 1500) return gehandelt(aboMs, bisMs);
        auto buch = gehandelt(unixMsAusOle(datei.front().Zeitpunkt) - 2000, bisMs);
        std::size_t weg = 0;
        while (weg < buch.size() && buch[weg].satz.Zeitpunkt < datei.front().Zeitpunkt - oleZeit(0, 0, 1) / 2)
            ++weg;
        buch.erase(buch.begin(), buch.begin() + static_cast<std::ptrdiff_t>(weg));
        return buch;
    };
    // The market's trades the file holds, by second, price and volume (each
    // as often as it was traded at most). A merge keeps what the file held,
    // also inside a gap still open: the next back-fill that would bring a
    // trade back may find the source without that history.
    using Bestand = std::map<std::tuple<std::int64_t, float, float>, std::size_t>;
    const auto gehalten = [&](const std::vector<Handel>& buch) {
        const auto schluessel = [](const Tickdatensatz& x) {
            return std::make_tuple(std::llround(x.Zeitpunkt * 86400.0), x.Kurs, x.Volumen);
        };
        Bestand markt, datei;
        for (const auto& h : buch) ++markt[schluessel(h.satz)];
        for (const auto& x : saetze(pfad(symbol)))
            if (const auto it = markt.find(schluessel(x)); it != markt.end() && datei[it->first] < it->second)
                ++datei[it->first];
        return datei;
    };
    // Empty when the file still holds every trade of `vorher`; else the first it lost.
    const auto behalten = [&](const Bestand& vorher, const Bestand& nachher) {
        for (const auto& [k, n] : vorher)
            if (const auto it = nachher.find(k); it == nachher.end() || it->second < n)
                return "der Merge verlor " + std::to_string(n - (it == nachher.end() ? 0 : it->second)) +
                       " gespeicherte(n) Handel " + datumZeitText(std::get<0>(k) / 86400.0) + " " +
                       std::to_string(std::get<1>(k)) + " " + std::to_string(std::get<2>(k));
        return std::string();
    };
    // The checks above for each of the case's titles: empty when all pass,
    // else the first title's difference.
    const auto pruefeAlle = [&](std::int64_t offenAbMs, std::int64_t reichMs, std::size_t* fehlen = nullptr) {
        std::string r;
        if (fehlen) *fehlen = 0;
        for (const auto& s : titelDesFalls) {
            symbol = s;
            std::size_t n = 0;
            r = pruefe([&] { return abDemErstenSatz(aboMs, sim.jetztMs()); }, offenAbMs, reichMs, &n);
            if (fehlen) *fehlen += n;
            if (!r.empty()) {
                r = s + ": " + r;
                break;
            }
        }
        symbol = "SAP";
        return r;
    };
    using Bestaende = std::map<std::string, Bestand>;
    const auto gehaltenAlle = [&] {
        Bestaende b;
        for (const auto& s : titelDesFalls) {
            symbol = s;
            b[s] = gehalten(abDemErstenSatz(aboMs, sim.jetztMs()));
        }
        symbol = "SAP";
        return b;
    };
    const auto behaltenAlle = [&](const Bestaende& vorher, const Bestaende& nachher) {
        for (const auto& [s, b] : vorher)
            if (auto r = behalten(b, nachher.at(s)); !r.empty()) return s + ": " + r;
        return std::string();
    };
    // Where a stored end (local time) lets trades miss: from the earliest
    // instant it names, less the rounding of its second.
    const auto offenAb = [](double ende) {
        return ende > 0 ? unixMsAusOle(ende, Faltung::Frueher) - 1000 : std::int64_t{0};
    };
    struct Fall {
        std::string name;
        std::int64_t stoppMs, startMs;
        Faltung lesart;
        bool leer;  // simsino answers the first request without trades
        // Drawn in a share of the cases (0: not).
        std::int64_t versatz1Ms = 0, versatz2Ms = 0;  // the platform's clock ahead, first run and later ones
        std::int64_t spaetMs = 0;                     // the stream this late
        std::int64_t ausfallVorStoppMs = 0;           // the connection lost this long before the stop
        std::int64_t historieMs = 0;                  // the start's history this slow
        std::vector<std::int64_t> abbruecheMs = {};   // the connections lost this long after the start
        std::int64_t mergeTaktMs = 0;                 // time passing at each turn of events of a merge
        std::int64_t mergeSprungMs = 0;               // this PC's clock stepped in the start's merge
        std::int64_t schreibbudget = -1;              // the start's merge fails after so many bytes
        bool toetenNachMerge = false;                 // the program killed right after the start's merge
        std::string ruhig = {};                       // a quiet title recorded beside SAP
    };
    // The cases the ledger found, then the drawn ones.
    std::vector<Fall> liste;
    if (!std::getenv("VQX_DAVE_ZEIT_SAAT"))
        for (const Faltung lesart : {Faltung::Frueher, Faltung::Spaeter}) {
            // Stop 01:50 summer time, start 02:05 winter time.
            liste.push_back({"über die doppelte Stunde", 1792885800000, 1792890300000, lesart, false});
            // Stop in the first pass (02:50), start in the second (02:05).
            liste.push_back({"Stopp im ersten, Start im zweiten Durchgang", 1792889400000, 1792890300000,
                             lesart, lesart == Faltung::Spaeter});
            // Stop in the second pass (02:20 winter time), start after the hour.
            liste.push_back({"gespeichertes Ende im zweiten Durchgang", 1792891200000, 1792895400000, lesart, false});
            // Spring: the stored end 03:01 summer time, three minutes back lie in the skipped hour.
            liste.push_back({"Frühling, Rand in der ausgelassenen Stunde", 1774746060000, 1774747800000, lesart,
                             lesart == Faltung::Frueher});
        }
    // Seeds that found faults, then the drawn ones.
    const std::vector<std::uint64_t> gefunden = {0x200df, 0x200b8,  0x40089,  0x100aa,  0x700b7,
                                                 0x3005d, 0x701ac, 0x13001f, 0x11010c, 0x130028};
    std::vector<std::uint64_t> saaten;
    if (!std::getenv("VQX_DAVE_ZEIT_SAAT")) {
        saaten = gefunden;
        // With a quiet title: a trade history and the stream told with two
        // prices (the market's quote after an hour without one).
        saaten.push_back(0xda91);
        // This PC's clock stepped forward in a merge (42 and 54 minutes) with
        // the stream late: the source's running time went with the wall clock
        // and the writer read the repeated hour's stamps an hour off.
        saaten.push_back(0xe51e13d356cd);
        saaten.push_back(0xd21e74fde979);
        // A quiet title's one stored record of the repeated hour in its
        // second pass, history asked from before the hour holding the first
        // pass's trades only after its stamp.
        saaten.push_back(0x303513988035);
        // Two equal trades in the second history was asked from (a lost
        // connection before a late stream's first trade; a midnight).
        saaten.push_back(0xc54194f0c785);
        saaten.push_back(0xf61faa29dfb6);
        // A merge failing on a full disk in the autumn hour: its journal
        // restores the file while it is checked.
        saaten.push_back(0x3c7e5df5ecb0);
        // A start killed after its merge, next started as the repeated hour's
        // first pass ends, this PC's clock two hours ahead: the platform's
        // stamps read next to it put the stream in the second pass, and the
        // trades at the change were written with the first pass's end stamp.
        saaten.push_back(0x293ad3704bbe);
        // The start's history holds the stored end's whole second, in which
        // an equal trade came more than once.
        saaten.push_back(0x94deb5e8f670);
        // The connection lost between the start's request and its merge:
        // the stream's trades of history's last second made after the
        // request went with the span history replaced.
        saaten.push_back(0xc48df5f0a024);
        // The start's history asked from before the repeated hour and cut
        // off before the recording's first second, in which an equal trade
        // came just before and just after the subscription: the file's one
        // record of them is the later.
        saaten.push_back(0x86eae38e010);
        // A start killed right after its merge, its follow-up for a late
        // stream already planned: the next start's back-fill must run.
        saaten.push_back(0x72889ae99242);
        // The quiet title's late live trade of the repeated hour's second
        // pass after a follow-up asked from the first, this PC's clock set
        // back in the merge.
        saaten.push_back(0x96fbf1b258f1);
        // A merge failing on a full disk across midnight (the stream late,
        // the first answer empty, once killed after it): its journal
        // restores the file while the check waits, the file's first record
        // moving with it. Nothing is lost; what the merge was to fill stays
        // an open gap for the next start.
        saaten.push_back(0xac6166eec27b);
        saaten.push_back(0xaeb272af4fa7);
        // A quiet title's trade of the repeated hour's first pass, sent
        // again at a subscription in its second pass, then a lost
        // connection's back-fill asked from inside the second pass: that
        // history covers the second pass only, the first pass's record
        // stays where it stands (not moved behind the stream's trade,
        // which then stood twice).
        saaten.push_back(0xdbc93af5db81);
        // A late stream whose first trades are of the repeated hour's first
        // pass, after the start's history reached into the second: the
        // check of the stream against that history took them for trades
        // past its end (their local stamps read later), and the stream's
        // copies of the second pass's first seconds stood twice.
        saaten.push_back(0x5a17c0fff0b8);
        saaten.push_back(0x5a17c0fff337);
        // A quiet title's follow-up run begun just as the next start settled
        // (spring, this PC's clock set back in the merge): the stored end
        // stays at the gap till that run is done.
        saaten.push_back(0x7e5a003a);
        // Past midnight, the platform's clock eight minutes behind: a quiet
        // title's first live trade comes after its answer ended, just after
        // the next start's back-fill; the follow-up run it begins closes the
        // gap, and the stored end follows the stream once that run is done.
        saaten.push_back(0x5a17c0fff126);
        // History asked from before the repeated hour, cut off by its
        // time-out before the first run's subscription, with a trade of
        // the subscription's very millisecond: the stream never brings
        // that one, and nothing but that history would.
        saaten.push_back(0x8de7016e055b);
        // This PC's clock set back in a merge, then the connection lost:
        // nothing came for ten seconds, the gap since the last tick opens
        // and is asked for (read off the wall clock, the time since the
        // last tick came out negative, and the stored end went past it).
        saaten.push_back(0xb8b9e1529025);
        // An equal trade just before and just after the first subscription,
        // three others between, a cut-off start answer merged before them:
        // the check took the file's record for the earlier, the later lost.
        saaten.push_back(0x828d0bfa8b1f);
        // A quiet title's one live trade of the repeated hour's second pass,
        // then the start's answer from before the hour cut off by a lost
        // connection after the first pass's trade 48 s after that stamp: the
        // merge read the stream's record in the first pass, nearest to the
        // answer's end, and put history's trade after it.
        saaten.push_back(0x600b7d1ea178);
        // The spring night, a start's back-fill ending at 03:00:06 before its
        // stream 20 s late brought a trade: that stream was looked for in
        // history's last two minutes of wall-clock time (six seconds there),
        // its trades of 01:59 taken for new, one left twice.
        saaten.push_back(0xfe197ddaf9db);
    }
    for (std::uint64_t n = 0; n < faelle; ++n) saaten.push_back(saat + n);
    for (const std::uint64_t diese : saaten) {
        std::mt19937_64 zufall(diese);
        const auto zahl = [&](std::int64_t von, std::int64_t bis) {
            return std::uniform_int_distribution<std::int64_t>(von, bis)(zufall);
        };
        const auto anteil = [&](int von) { return zahl(1, von) == 1; };
        // The case follows from its seed alone; consecutive seeds take turns
        // at the anchors, simsino's reading and an empty first answer.
        const std::size_t a = diese % 3;
        const std::int64_t stoppMs = anker[a] + zahl(-100 * 60000, 100 * 60000);
        const std::int64_t startMs = stoppMs + zahl(30000, 130 * 60000);
        std::ostringstream name;
        name << "seed 0x" << std::hex << diese << std::dec << ", " << ankername[a]
             << "; again: VQX_DAVE_ZEIT_SAAT=0x" << std::hex << diese << " VQX_DAVE_ZEIT_FAELLE=1";
        Fall f{name.str(), stoppMs, startMs, diese / 3 % 2 == 0 ? Faltung::Frueher : Faltung::Spaeter,
               diese / 6 % 2 == 1};
        if (anteil(2)) {
            f.versatz1Ms = zahl(-600000, 600000);
            f.versatz2Ms = anteil(2) ? f.versatz1Ms : zahl(-600000, 600000);
        }
        if (anteil(3)) f.spaetMs = zahl(15000, 60000);
        if (anteil(3)) f.ausfallVorStoppMs = zahl(1000, 85000 - f.spaetMs);
        if (anteil(3)) {
            f.historieMs = zahl(2000, 20000);
            for (std::int64_t k = zahl(1, 3), bei = 0; k > 0; --k)
                f.abbruecheMs.push_back(bei += zahl(300, f.historieMs / 2 + 12000));
        }
        if (anteil(2)) f.mergeTaktMs = zahl(1, 1500);
        if (anteil(4)) f.mergeSprungMs = (anteil(2) ? -1 : 1) * zahl(1000, 3 * 3600000);
        if (anteil(5)) f.schreibbudget = zahl(0, 400000);
        if (anteil(5)) f.toetenNachMerge = true;
        // Drawn last, so the draws above stay each seed's: half the losses of
        // a late stream come before its first trade, while the program knows
        // no live trade yet.
        if (f.spaetMs > 0 && f.ausfallVorStoppMs > 0 && anteil(2))
            f.ausfallVorStoppMs = zahl(90000 - f.spaetMs + 500, 89500);
        // In a third of the cases a quiet title beside SAP: a trade every
        // four minutes, every quarter of an hour, or none for hours. The
        // seeds found before keep their cases.
        if (std::find(gefunden.begin(), gefunden.end(), diese) == gefunden.end() && anteil(3))
            f.ruhig = std::vector<std::string>{"DBK", "LHA", "TKA"}[static_cast<std::size_t>(zahl(0, 2))];
        if (const char* ohne = std::getenv("VQX_DAVE_ZEIT_OHNE")) {
            const std::string o = ohne;
            if (o.find("sprung") != std::string::npos) f.mergeSprungMs = 0;
            if (o.find("takt") != std::string::npos) f.mergeTaktMs = 0;
            if (o.find("abbruch") != std::string::npos) {
                f.abbruecheMs.clear();
                f.historieMs = 0;
            }
            if (o.find("versatz") != std::string::npos) f.versatz1Ms = f.versatz2Ms = 0;
            if (o.find("spaet") != std::string::npos) f.spaetMs = 0;
            if (o.find("budget") != std::string::npos) f.schreibbudget = -1;
            if (o.find("toeten") != std::string::npos) f.toetenNachMerge = false;
            if (o.find("ausfall") != std::string::npos) f.ausfallVorStoppMs = 0;
            if (o.find("ruhig") != std::string::npos) f.ruhig.clear();
        }
        std::ostringstream was;
        if (f.versatz1Ms || f.versatz2Ms) was << ", Uhr der Plattform " << f.versatz1Ms << "/" << f.versatz2Ms << " ms";
        if (f.spaetMs) was << ", Strom " << f.spaetMs << " ms spät";
        if (f.ausfallVorStoppMs) was << ", Verbindung " << f.ausfallVorStoppMs << " ms vor dem Stopp verloren";
        for (const auto b : f.abbruecheMs) was << ", Abbruch " << b << " ms nach dem Start";
        if (f.historieMs) was << ", Historie " << f.historieMs << " ms";
        if (f.mergeTaktMs) was << ", Merge-Takt " << f.mergeTaktMs << " ms";
        if (f.mergeSprungMs) was << ", PC-Uhr im Merge " << f.mergeSprungMs << " ms";
        if (f.schreibbudget >= 0) was << ", Merge scheitert nach " << f.schreibbudget << " Bytes";
        if (f.toetenNachMerge) was << ", nach dem Merge getötet";
        if (!f.ruhig.empty()) was << ", ruhiger Titel " << f.ruhig;
        f.name += was.str();
        liste.push_back(std::move(f));
    }
    // What the merge hooks do; reset after every case.
    std::int64_t versatz = 0;  // the platform's clock against this PC's now
    bool getoetet = false;
    int mergeEnden = 0;
    const auto entschaerfe = [&] {
        pumpe.beiEinmal = nullptr;
        beobachter.beiBeginn = nullptr;
        beobachter.beiEnde = nullptr;
        io::setzeSchreibbudget(-1);
    };
    struct Entschaerfen {
        std::function<void()> f;
        ~Entschaerfen() { f(); }
    } entschaerfen{entschaerfe};
    for (const Fall& f : liste) {
        const std::int64_t stoppMs = f.stoppMs, startMs = f.startMs;
        const bool leer = f.leer;
        const bool schlicht = f.spaetMs == 0 && f.abbruecheMs.empty() && f.schreibbudget < 0 &&
                              !f.toetenNachMerge && f.ausfallVorStoppMs == 0;
        std::ostringstream fall;
        fall << f.name << " (stop " << datumZeitText(oleAusUnixMs(stoppMs)) << ", start "
             << datumZeitText(oleAusUnixMs(startMs)) << ", simsino liest "
             << (f.lesart == Faltung::Frueher ? "früher" : "später") << (leer ? ", erste Antwort leer" : "")
             << ")";
        SCOPED_TRACE(fall.str());
        const std::vector<std::string> ruhig =
            f.ruhig.empty() ? std::vector<std::string>{} : std::vector<std::string>{f.ruhig};
        titelDesFalls = {"SAP"};
        titelDesFalls.insert(titelDesFalls.end(), ruhig.begin(), ruhig.end());
        for (const char* s : {"SAP", "DBK", "LHA", "TKA"}) ::unlink(pfad(s).c_str());
        M::Schreibe("Datenpflege", "DaveLastEnd", "0");
        entschaerfe();
        sim.leereEmpfangen();  // it keeps the latest lines only: the subscriptions are counted anew
        sim.setzeLesart(f.lesart);
        sim.setzeLeereAntworten(0);
        sim.setzeHistoriendauer(0ms);
        sim.setzeStromVerspaetung(std::chrono::milliseconds(f.spaetMs));
        versatz = f.versatz1Ms;
        sim.setzeUhrversatz(std::chrono::milliseconds(versatz));
        getoetet = false;
        // What the stream has delivered by the platform's now.
        const auto reich = [&] { return sim.jetztMs() - f.spaetMs - (f.spaetMs > 0 ? 1000 : 0); };
        const auto gespeichert = [&] { return M::LeseDaveZahl(gespeichertesEnde()); };

        // Recorded live for the last 90 s up to the stop, on the platform's clock.
        uhr.setze(std::chrono::system_clock::time_point(std::chrono::milliseconds(stoppMs - 90000 - versatz)));
        ASSERT_NO_FATAL_FAILURE(starteProgramm(ruhig));
        aboMs = sim.jetztMs();
        if (f.ausfallVorStoppMs > 0) {
            lasseLaufen(std::chrono::milliseconds(stoppMs - f.ausfallVorStoppMs - sim.jetztMs()), {}, true, 250ms);
            sim.trenneAlle();
        }
        lasseLaufen(std::chrono::milliseconds(stoppMs - sim.jetztMs()), {}, true, 250ms);
        sim.takt();
        if (M::LetzterLivestempel == 0) {
            // The first run ever, its stream (late, lost, late again) silent
            // to the stop: the source said no time, so nothing was recorded
            // and no end is stored (one from this PC's clock could name a
            // span the source never reached or skip one). Nothing more to see.
            for (const auto& s : titelDesFalls) EXPECT_TRUE(saetze(pfad(s)).empty()) << s;
            beendeProgramm();
            EXPECT_EQ(gespeichert(), 0) << log();
            continue;
        }
        ASSERT_EQ(pruefeAlle(offenAb(M::Aufzeichnungsstand.zuSpeichern(M::LetzterLivestempel)), reich()),
                  "")
            << log();
        beendeProgramm();
        const std::string ende = gespeichertesEnde();
        ASSERT_EQ(pruefeAlle(offenAb(gespeichert()), reich()), "");

        // The start: its back-fill from the stored end, on the platform's
        // clock of the second run (this PC's stepped when it differs).
        versatz = f.versatz2Ms;
        sim.setzeUhrversatz(std::chrono::milliseconds(versatz));
        uhr.setze(std::chrono::system_clock::time_point(std::chrono::milliseconds(startMs - versatz)));
        if (leer) sim.setzeLeereAntworten(1);
        if (f.historieMs > 0) sim.setzeHistoriendauer(std::chrono::milliseconds(f.historieMs));
        // The merges of this start: time passes at their turns of events,
        // the stream running; this PC's clock steps once (the platform's
        // runs on); a write fails; the program dies after the first one.
        bool gesprungen = false;
        std::string mergeFehler;
        int gepruefteMerges = 0;
        pumpe.beiEinmal = [&] {
            if (!beobachter.imMerge) return;
            if (f.schreibbudget >= 0 && io::schreibbudget() < 0) io::setzeSchreibbudget(f.schreibbudget);
            if (f.mergeSprungMs != 0 && !gesprungen) {
                gesprungen = true;
                uhr.setze(uhr.jetzt() + std::chrono::milliseconds(f.mergeSprungMs));
                versatz -= f.mergeSprungMs;
                sim.setzeUhrversatz(std::chrono::milliseconds(versatz));
            }
            if (f.mergeTaktMs > 0) {
                uhr.vorstellen(std::chrono::milliseconds(f.mergeTaktMs));
                sim.takt();
            }
        };
        // What the file held as each merge began (none where a failed
        // merge's journal waits: the file is whole again only after it).
        std::optional<Bestaende> vorDemMerge;
        beobachter.beiBeginn = [&] {
            vorDemMerge.reset();
            if (!journalOffen()) vorDemMerge = gehaltenAlle();
        };
        beobachter.beiEnde = [&] {
            io::setzeSchreibbudget(-1);
            ++mergeEnden;
            if (f.toetenNachMerge) getoetet = true;
        };
        // After each merge, the file against the market.
        const auto nachMerge = [&] {
            if (gepruefteMerges == mergeEnden || !mergeFehler.empty()) return getoetet;
            gepruefteMerges = mergeEnden;
            const double offen = getoetet ? gespeichert() : M::Aufzeichnungsstand.zuSpeichern(M::LetzterLivestempel);
            sim.takt();
            mergeFehler = pruefeAlle(offenAb(offen), reich());
            if (mergeFehler.empty() && vorDemMerge && !journalOffen())
                mergeFehler = behaltenAlle(*vorDemMerge, gehaltenAlle());
            return getoetet || !mergeFehler.empty();
        };
        mergeEnden = 0;
        ASSERT_NO_FATAL_FAILURE(starteProgramm(ruhig));
        starteDatenpflege();
        std::int64_t vergangenMs = 0;
        for (const std::int64_t b : f.abbruecheMs) {
            if (lasseLaufen(std::chrono::milliseconds(b - vergangenMs), nachMerge)) break;
            vergangenMs = b;
            sim.trenneAlle();
        }
        if (!getoetet && mergeFehler.empty()) {
            const bool fertigGeworden = lasseLaufen(60s, [&] { return nachMerge() || fertig; });
            if (f.abbruecheMs.empty() && !getoetet && mergeFehler.empty()) {
                ASSERT_TRUE(fertigGeworden) << log();
            }
        }
        // Settled: a lost connection's own back-fill done, a late stream begun.
        if (!getoetet && mergeFehler.empty())
            lasseLaufen(std::chrono::milliseconds(3000 + f.spaetMs + (f.abbruecheMs.empty() ? 0 : 30000)), nachMerge,
                        true, 100ms);
        if (!getoetet && mergeFehler.empty() && !f.abbruecheMs.empty())
            lasseLaufen(180s, [&] { return nachMerge() || !M::DatenpflegeLaeuft; }, true, 100ms);
        ASSERT_EQ(mergeFehler, "") << log();
        sim.takt();
        if (getoetet) {
            // Killed: nothing more runs, DaveLastEnd stays as it was.
            ASSERT_EQ(pruefeAlle(offenAb(gespeichert()), reich()), "")
                << log();
            M::EntladeDatenpflege();
            logik.reset();
            for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
        } else {
            if (leer && schlicht) {
                EXPECT_NE(log().find("keine Historie ab"), std::string::npos) << log();
            }
            ASSERT_EQ(pruefeAlle(offenAb(M::Aufzeichnungsstand.zuSpeichern(M::LetzterLivestempel)), reich()),
                      "")
                << log();
            if (leer && schlicht) {
                EXPECT_EQ(minutenSicherung(), ende);
            }
            beendeProgramm();
            ASSERT_EQ(pruefeAlle(offenAb(gespeichert()), reich()), "")
                << log();
        }
        entschaerfe();
        sim.setzeHistoriendauer(0ms);

        // A gap still open (a trade missing, DaveLastEnd before the last
        // live trade): the next start, nothing drawn, fills it.
        std::size_t fehlen = 0;
        sim.takt();
        ASSERT_EQ(pruefeAlle(offenAb(gespeichert()), reich(), &fehlen), "");
        if (fehlen > 0 || journalOffen() || gespeichertesEnde() != M::DaveZahltext(M::LetzterLivestempel)) {
            uhr.vorstellen(30s);
            ASSERT_NO_FATAL_FAILURE(starteProgramm(ruhig));
            starteDatenpflege();
            ASSERT_TRUE(lasseLaufen(60s, [&] { return fertig; })) << log();
            lasseLaufen(std::chrono::milliseconds(3000 + f.spaetMs), {}, true, 100ms);
            // A follow-up run begun meanwhile (a quiet title's first live
            // trade came) keeps the stored end till it is done.
            ASSERT_TRUE(lasseLaufen(60s, [] { return !M::DatenpflegeLaeuft; }, true, 100ms)) << log();
            // A quiet title whose stream has brought no trade since its
            // answer ended waits for its first one (what lies between is
            // unknown), and the gap keeps the stored end till then. The
            // market's next trade of it comes, the span is asked for, the
            // gap closes (looked at where that trade is within 20 minutes:
            // the stream runs in steps of five seconds).
            bool wartet = false;
            for (const auto& s : ruhig) {
                const auto o = M::Titelsammlung.finde(s, "ETR");
                if (!o || !o->HistorieVorDemStrom) continue;
                std::int64_t naechsterMs = 0;
                for (const auto& e : sim.markt().ereignisse(sim::SimSino::instrument(s, "ETR"), sim.jetztMs(),
                                                            sim.jetztMs() + 20 * 60000))
                    if (e.art == simfeed::Ereignisart::Handel) {
                        naechsterMs = e.zeitMs;
                        break;
                    }
                if (naechsterMs == 0) {
                    wartet = true;
                    continue;
                }
                ASSERT_TRUE(lasseLaufen(std::chrono::milliseconds(naechsterMs - sim.jetztMs() + 30000 + f.spaetMs),
                                        [&] { return !o->HistorieVorDemStrom; }, true, 5000ms))
                    << s << log();
                ASSERT_TRUE(lasseLaufen(60s, [] { return !M::DatenpflegeLaeuft; }, true, 100ms)) << log();
                lasseLaufen(3s, {}, true, 100ms);
            }
            sim.takt();
            ASSERT_EQ(pruefeAlle(offenAb(M::Aufzeichnungsstand.zuSpeichern(M::LetzterLivestempel)), reich()),
                      "")
                << log();
            if (!wartet) {
                EXPECT_EQ(minutenSicherung(), M::DaveZahltext(M::LetzterLivestempel)) << log();
            }
            beendeProgramm();
        }
        ASSERT_EQ(pruefeAlle(0, reich()), "") << log();
    }
}
