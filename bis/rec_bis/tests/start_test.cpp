// rec_bis's start-up in process on the simulated server and a settable clock:
// the order of the link's calls, recording through the receive timer, the
// unload's saves, a second instance found at step 1 or 7, a slot or link that
// fails, and the start delay.
#include "bis/rec_bis/start.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <set>
#include <tuple>

#include "bis/datenpflege/datenpflege.h"
#include "bis/datenpflege/starter.h"
#include "bis/dialoge/frmVQXEinstellungen.h"
#include "bis/fenster/BISVQX_Hauptfenster.h"
#include "bis/sim/simbistransport.h"
#include "bis/tests/bistest.h"
#include "core/programm.h"
#include "core/tickfile/journal.h"
#include "formulare/tests/modalhilfe.h"
#include "platform/ansi.h"
#include "platform/deutsch.h"
#include "platform/einzelinstanz.h"
#include "platform/ereignisse.h"
#include "platform/meldung.h"
#include "platform/testereignisse.h"
#include "platform/registry.h"
#include "platform/testmeldung.h"
#include "platform/zahlen.h"
#include "platform/zeitpunkt.h"
#include "recorder/frmSysTray.h"

namespace vqx::bis {
namespace {

using namespace BIS_VQXModul;
using test::tagUm;

std::int64_t jetztMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(uhr().jetzt().time_since_epoch())
        .count();
}

// The server's own clock: it runs on with the PC's monotonic clock, so a step
// of the PC's wall clock leaves it alone.
struct Serveruhr final : Uhr {
    explicit Serveruhr(const Uhr& pc) : pc(pc), basis(pc.jetzt()), basisMono(pc.monoton()) {}
    std::chrono::system_clock::time_point jetzt() const override {
        return basis + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                           pc.monoton() - basisMono);
    }
    std::chrono::steady_clock::time_point monoton() const override { return pc.monoton(); }
    std::chrono::nanoseconds gelaufen() const override { return pc.gelaufen(); }
    const Uhr& pc;
    std::chrono::system_clock::time_point basis;
    std::chrono::steady_clock::time_point basisMono;
};

// The simulated server with a log of the component's calls and of the
// messages received, each with the server's turn that queued it (a turn
// the event loop repeats at the same moment queues nothing new).
struct Protokollierend : BisTransport {
    std::shared_ptr<sim::SimBisTransport> sim =
        std::make_shared<sim::SimBisTransport>(simfeed::MarktEinstellungen{7, 3.0});
    std::vector<std::string> aufrufe;
    struct Empfangen_t {
        int runde;
        std::vector<std::uint8_t> nachricht;
    };
    bool protokolliereEmpfang = false;
    std::vector<Empfangen_t> empfangen;
    int runde = 0;
    std::chrono::system_clock::time_point rundenzeit;
    // As a quote server does, the server's first message for a title whose
    // subscription it takes is the title's last trade, as its stream sends a
    // trade and stamped with that trade's time.
    bool letzterHandelBeimAbo = false;
    int letzteHandelGesendet = 0;
    std::vector<const sim::SimTitel*> neueAbos;
    // The server's clock while it takes its turn (nullptr: the PC's).
    Uhr* serveruhr = nullptr;
    Uhr* pcuhr = nullptr;
    void Verarbeite() {
        if (uhr().jetzt() != rundenzeit) ++runde;
        rundenzeit = uhr().jetzt();
        if (serveruhr) setzeUhr(serveruhr);
        for (const sim::SimTitel* t : neueAbos) {
            const auto inst = t->instrument();
            const auto h = sim->markt().letzterHandel(inst, jetztMs());
            if (!h) continue;
            const auto zeit = teileAusOle(oleAusUnix((h->zeitMs + sim->serverVersatzMs) / 1000));
            BISKursdaten d = BISKursdaten::leer();
            d[BISKursdaten::Uhrzeit] =
                static_cast<float>(zeit.stunde * 10000 + zeit.minute * 100 + zeit.sekunde);
            d[BISKursdaten::Letzter] = static_cast<float>(h->preis);
            d[BISKursdaten::Umsatz] = static_cast<float>(h->groesse);
            d[BISKursdaten::Gesamtumsatz] = static_cast<float>(sim->markt().tagesvolumen(inst, h->zeitMs, sim->serverVersatzMs));
            sim->Einreihen(baueKursnachricht(
                slot::Eigener,
                {{BISSchluessel{t->Handelsplatz, t->SymbolNr, t->Kontraktcode1, t->Kontraktcode2}, d}}));
            ++letzteHandelGesendet;
        }
        neueAbos.clear();
        sim->Verarbeite();
        if (serveruhr) setzeUhr(pcuhr);
    }
    std::int32_t Oeffnen(std::int32_t s, std::int32_t z) override {
        aufrufe.push_back("O" + std::to_string(s));
        return sim->Oeffnen(s, z);
    }
    std::int32_t Schliessen(std::int32_t s) override {
        aufrufe.push_back("S" + std::to_string(s));
        return sim->Schliessen(s);
    }
    std::int32_t Senden(std::int32_t s, const std::uint8_t* d, std::int32_t n) override {
        if (letzterHandelBeimAbo && s == slot::Anfragen && n >= Kopflaenge &&
            BISNachrichtenkopf::lese(d).Untercode == untercode::Abonnement)
            if (const auto inhalt = leseAnfragetext(
                    {reinterpret_cast<const char*>(d) + Kopflaenge, static_cast<std::size_t>(n - Kopflaenge)}))
                for (const auto& e : inhalt->eintraege)
                    if (e.size() == 4)
                        if (const auto* t = sim->universum().finde(
                                static_cast<std::int16_t>(std::stoi(e[0])), std::stoi(e[1]),
                                static_cast<std::int16_t>(std::stoi(e[2])),
                                static_cast<std::int16_t>(std::stoi(e[3]))))
                            neueAbos.push_back(t);
        return sim->Senden(s, d, n);
    }
    std::int32_t Empfangen(std::int32_t s, std::uint8_t* p, std::int32_t n) override {
        const std::int32_t r = sim->Empfangen(s, p, n);
        if (protokolliereEmpfang && r > 0) empfangen.push_back({runde, {p, p + r}});
        return r;
    }
};

// The second a server time stamp names, on the server's clock (what the
// tick files stamp), and the second of a stamp in a file.
std::int64_t sekundeVon(const sim::SimBisTransport& sim, std::uint32_t stempel) {
    return (sim.entpacke(stempel) + sim.serverVersatzMs) / 1000;
}
std::int64_t sekundeVon(double ole) { return unixAusOle(ole); }

// What a title's files must hold from `von` (on the server's clock) up to
// `bisMs` (the server's now): the history the server keeps, each trade, quote
// and open interest once, in time order.
// Quotes by second and price: the history's format has no size of 1 (it
// reads as "nothing"), the live stream has.
struct Hauptbuch {
    using Satz = std::tuple<std::int64_t, float, float>;  // second, price, volume
    using Kurs = std::pair<std::int64_t, float>;
    std::vector<Satz> bezahlt, oi;
    std::vector<Kurs> brief, geld;
};
Hauptbuch hauptbuch(const sim::SimBisTransport& sim, const sim::SimTitel& t, double von,
                    std::int64_t bisMs = jetztMs()) {
    Hauptbuch b;
    float letzter = -1;
    const std::int64_t vonMs = unixAusOle(von) * 1000 - sim.serverVersatzMs;
    for (const auto& s : sim.historie(t, sim.packe(vonMs), bisMs)) {
        const std::int64_t z = sekundeVon(sim, s.Zeitstempel);
        if (s.Kurs >= 0) {
            b.bezahlt.emplace_back(z, s.Kurs, s.Umsatz);
            letzter = s.Kurs;
        }
        if (s.Gesamtumsatz < -1) b.oi.emplace_back(z, letzter, -s.Gesamtumsatz);
        if (s.Brief > 0) b.brief.emplace_back(z, s.Brief);
        if (s.Geld > 0) b.geld.emplace_back(z, s.Geld);
    }
    return b;
}
std::vector<Hauptbuch::Kurs> alsKurse(const std::vector<Tickdatensatz>& saetze) {
    std::vector<Hauptbuch::Kurs> r;
    for (const auto& s : saetze) r.emplace_back(sekundeVon(s.Zeitpunkt), s.Kurs);
    return r;
}
std::vector<Hauptbuch::Satz> alsBuch(const std::vector<Tickdatensatz>& saetze) {
    std::vector<Hauptbuch::Satz> r;
    for (const auto& s : saetze) r.emplace_back(sekundeVon(s.Zeitpunkt), s.Kurs, s.Volumen);
    return r;
}

class StartTest : public test::BisUmgebung {
  protected:
    StartTest() {
        registry::schreibe("Kelmoran", "VQXStart", "VersionsHinweis", "1");
        registry::schreibe(AppName, "Hauptfenster", "Taskbar", "1");
        Hauptmodul::ErzeugeTransport = [this] { return link_; };
        Hauptmodul::VorEmpfang = [this] { link_->Verarbeite(); };
        IBModul::KFlag = false;
    }
    ~StartTest() override {
        if (auto* f = Hauptmodul::Laufendes().hauptfenster; f && !f->IstEntladen()) f->Entlade();
        Hauptmodul::Laufendes().raeumeAuf();
        QApplication::processEvents();
        Hauptmodul::ErzeugeTransport = nullptr;
        Hauptmodul::NachSchritt = nullptr;
        Hauptmodul::VorEmpfang = nullptr;
        IBModul::KFlag = false;
    }
    BISVQX_Hauptfenster* starte(const std::string& zeile = "") {
        exitcode_ = -1;
        if (!Hauptmodul::Main(zeile, exitcode_)) return nullptr;
        BISVQX_Hauptfenster* f = Hauptmodul::Laufendes().hauptfenster;
        if (f) f->Programmende = [] {};
        return f;
    }
    // The receive timer on the settable clock, a turn every `schritt` ms.
    void laufe(int ms, int schritt = 20) {
        for (int t = 0; t < ms; t += schritt) {
            uhr_.vorstellen(std::chrono::milliseconds(schritt));
            Hauptmodul::Laufendes().empfang->Takt();
        }
    }
    std::string lastEnd() const { return registry::lese(AppName, "Datenpflege", "BISLastEnd", ""); }
    // A title on disk and the maintenance at start from `ende` on.
    std::shared_ptr<clTitelDef> mitDatenpflegeAb(double ende, std::shared_ptr<clTitelDef> t = {}) {
        if (!t) t = titel(846959, 3, 0, 0, false, false, "Muster Motoren AG", "Aktien");
        registriere(t);
        SpeichereTitelliste();
        Titelsammlung.leere();
        registry::schreibe(AppName, "Optionen", "BISAutoDatenpflege", "1");
        registry::schreibe(AppName, "Datenpflege", "BISLastEnd", Aufzeichnungsende::alsText(ende));
        return t;
    }
    bool gefragt(const std::string& text) const {
        for (const auto& f : antworten_.fragen)
            if (f.text.find(text) != std::string::npos) return true;
        return false;
    }

    std::shared_ptr<Protokollierend> link_ = std::make_shared<Protokollierend>();
    int exitcode_ = -1;
};

TEST_F(StartTest, SlotsInReihenfolgeAufzeichnungUndEntladen) {
    // A title list on disk: one XETRA title with its book.
    registriere(titel(846959, 3, 0, 0, false, true, "Muster Motoren AG", "Aktien"));
    SpeichereTitelliste();
    Titelsammlung.leere();

    BISVQX_Hauptfenster* f = starte();
    ASSERT_TRUE(f);
    // Slots 0, 2 and 26, then slot 1 for the start-up request only.
    ASSERT_GE(link_->aufrufe.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(link_->aufrufe.begin(), link_->aufrufe.begin() + 5),
              (std::vector<std::string>{"O0", "O2", "O26", "O1", "S1"}));
    EXPECT_EQ(Titelsammlung.Count(), 1);
    EXPECT_EQ(f->TitelinfoLabel->text().toStdString(),
              "1 Titel aktiviert, 0 mit Geld/Brief (0,0 Ticks/s)");
    EXPECT_EQ(f->txtOrdner->text().toStdString(), "in " + Datenordner);
    EXPECT_EQ(registry::lese("Kelmoran", "Programm", "VQXPfad", ""),
              Programmordner.substr(0, Programmordner.size() - 1));

    laufe(60000);
    EXPECT_GT(f->Logik().Kursanzahl, 0);
    EXPECT_GT(LetzteTickzeit, 0);

    // The monitor gets the ticks while it is open.
    f->BefehlAusfuehren(1026);
    EXPECT_FALSE(f->Monitor());
    f->Befehl(1026)->setChecked(true);
    f->BefehlAusfuehren(1026);
    ASSERT_TRUE(f->Monitor());
    EXPECT_TRUE(Hauptfenster.Monitor);

    // 1028: the settings; a confirmed filter acts on the running recording.
    ASSERT_TRUE(f->Befehl(1028)->isEnabled());
    vqx::test::imDialog<Hauptmodul::frmVQXEinstellungen>([](Hauptmodul::frmVQXEinstellungen& d) {
        d.optUmsatzfilter[1]->setChecked(true);
        d.Okay->click();
    });
    f->BefehlAusfuehren(1028);
    EXPECT_TRUE(Optionen.BISAndere);
    EXPECT_EQ(registry::lese(AppName, "UmsatzFilter", "BISAndere", ""), "1");

    link_->aufrufe.clear();
    f->Entlade();
    EXPECT_EQ(link_->aufrufe, (std::vector<std::string>{"S2", "S0", "S26"}));
    EXPECT_FALSE(Hauptmodul::Laufendes().empfang->Laeuft());
    EXPECT_EQ(registry::lese(AppName, "Datenpflege", "BISLastEnd", ""),
              Aufzeichnungsende::alsText(LetzteTickzeit));
    EXPECT_EQ(registry::lese(AppName, "Hauptfenster", "Taskbar", ""), "-1");
    EXPECT_EQ(registry::lese(AppName, "Hauptfenster", "Anzeigen", ""), "-1");
    EXPECT_FALSE(Hauptfenster.Monitor);
}

// The default link is the simulated server: every start says so.
TEST_F(StartTest, StatuszeileNenntDenSimuliertenServer) {
    Hauptmodul::ErzeugeTransport = nullptr;
    Hauptmodul::VorEmpfang = nullptr;
    ASSERT_TRUE(starte());
    const std::string log = ausAnsi(leseDatei(Programmordner + Protokolldatei).value_or(""));
    EXPECT_NE(log.find("Datenquelle: der simulierte b.i.s-Server in diesem Programm"), std::string::npos)
        << log;
}

TEST_F(StartTest, ZweiteInstanzBeiSchritt1MitMeldungBeiSchritt7Still) {
    {
        Einzelinstanz andere(AppName, Programmordner);
        ASSERT_TRUE(andere.erworben());
        EXPECT_FALSE(starte());
        EXPECT_TRUE(gefragt("rec_bis wurde bereits gestartet!"));
        EXPECT_TRUE(link_->aufrufe.empty());
        EXPECT_NE(exitcode_, 0);
        // Without a display no window waits: the text goes to standard error.
        antworten_.fragen.clear();
        vqx::test::OhneBildschirm ohne;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(starte("/Quit"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "rec_bis wurde bereits gestartet!\n");
        EXPECT_TRUE(antworten_.fragen.empty());
        EXPECT_NE(exitcode_, 0);
    }
    antworten_.fragen.clear();
    std::unique_ptr<Einzelinstanz> spaeter;
    Hauptmodul::NachSchritt = [&](int s) {
        if (s == 6) spaeter = std::make_unique<Einzelinstanz>(AppName, Programmordner);
    };
    EXPECT_FALSE(starte());
    EXPECT_TRUE(antworten_.fragen.empty());
    EXPECT_TRUE(link_->aufrufe.empty());
    EXPECT_EQ(exitcode_, 0);
}

TEST_F(StartTest, SlotOderVerbindungScheitert) {
    link_->sim->stoerungen().oeffnen[2] = -2;
    EXPECT_FALSE(starte());
    EXPECT_TRUE(gefragt("Zuviele Anwender an Slot Nr. 2. VQX kann nicht gestartet werden."));
    EXPECT_EQ(link_->aufrufe, (std::vector<std::string>{"O0", "O2"}));
    EXPECT_FALSE(Hauptmodul::Laufendes().hauptfenster);
    Hauptmodul::Laufendes().raeumeAuf();

    // The component fails: the start-up's message with its number.
    antworten_.fragen.clear();
    Hauptmodul::ErzeugeTransport = []() -> std::shared_ptr<BisTransport> {
        throw Laufzeitfehler(429, "Objekterstellung durch ActiveX-Komponente nicht möglich");
    };
    EXPECT_FALSE(starte());
    EXPECT_EQ(exitcode_, 1);
    ASSERT_FALSE(antworten_.fragen.empty());
    EXPECT_EQ(
        antworten_.fragen.back().text,
        "Fehler beim Starten aufgetreten: Objekterstellung durch ActiveX-Komponente nicht möglich "
        "(Fehler 429)");
    Hauptmodul::Laufendes().raeumeAuf();

    // A call of the component that throws is the same failure.
    antworten_.fragen.clear();
    Hauptmodul::ErzeugeTransport = [this] { return link_; };
    link_->sim->stoerungen().oeffnen.clear();
    link_->sim->stoerungen().werfendeAufrufe.insert("Oeffnen");
    EXPECT_FALSE(starte());
    EXPECT_TRUE(
        gefragt("Fehler beim Starten aufgetreten: Automatisierungsfehler (Fehler -2147467259)"));
}

TEST_F(StartTest, Startverzoegerung) {
    struct Fall {
        const char* zeile;
        std::int64_t ms;
    } faelle[] = {{"/W 1.5", 1500}, {"/w 2", 2000}, {"/W 0", 0}, {"/W", 0}};
    for (const Fall& fall : faelle) {
        std::int64_t beginn = 0, ende = 0;
        Hauptmodul::NachSchritt = [&](int s) {
            if (s == 9) beginn = monotonMs();
            if (s == 11) ende = monotonMs();
        };
        // The clock runs 50 ms on for every 5 ms of real time while the window waits.
        QTimer takt;
        QObject::connect(&takt, &QTimer::timeout,
                         [this] { uhr_.vorstellen(std::chrono::milliseconds(50)); });
        takt.start(5);
        BISVQX_Hauptfenster* f = starte(fall.zeile);
        takt.stop();
        ASSERT_TRUE(f) << fall.zeile;
        EXPECT_GE(ende - beginn, fall.ms) << fall.zeile;
        EXPECT_LT(ende - beginn, fall.ms + 1000) << fall.zeile;
        EXPECT_FALSE(IBModul::KFlag);
        f->Entlade();
        Hauptmodul::Laufendes().raeumeAuf();
    }
}

// Ctrl+C, TERM or a hang-up during the start delay ends the start there,
// with status 0: no slot is opened, no window loads, and the title list and
// BISLastEnd stay as they were.
TEST_F(StartTest, BeendenInDerStartverzoegerungEndetDenStart) {
    mitDatenpflegeAb(tagUm(9, 0, 0));
    const auto liste = leseDatei(Programmordner + TitellistenName);
    ASSERT_TRUE(liste);
    const std::string ende = lastEnd();
    int transporte = 0;
    Hauptmodul::ErzeugeTransport = [this, &transporte] {
        ++transporte;
        return link_;
    };
    installiereBeendeSignale([] { Hauptmodul::BeendeVonAussen(); });
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        SetzeBeendenZurueck();
        // The delay's waits on the settable clock; the signal comes a second in.
        vqx::test::SchlafendeUhrPumpe pumpe(uhr_);
        const auto beginn = uhr_.monoton();
        pumpe.beimWarten = [&] {
            if (uhr_.monoton() - beginn >= std::chrono::seconds(1) && !BeendenSignalisiert()) std::raise(signal);
        };
        EreignisschleifeEinsetzen einsetzen(pumpe);
        EXPECT_EQ(starte("/W 30"), nullptr);
        EXPECT_EQ(exitcode_, 0);
        EXPECT_TRUE(Beendet());
        EXPECT_LT(uhr_.monoton() - beginn, std::chrono::seconds(30));
        EXPECT_EQ(transporte, 0);
        EXPECT_TRUE(link_->aufrufe.empty());
        EXPECT_EQ(Hauptmodul::Laufendes().hauptfenster, nullptr);
        EXPECT_EQ(leseDatei(Programmordner + TitellistenName), liste);
        EXPECT_EQ(lastEnd(), ende);
        Hauptmodul::Laufendes().raeumeAuf();
    }
    installiereBeendeSignale({});
    SetzeBeendenZurueck();
}

TEST_F(StartTest, SignalBeendetOhneFrageMitK) {
    BISVQX_Hauptfenster* f = starte();
    ASSERT_TRUE(f);
    antworten_.fragen.clear();
    Hauptmodul::BeendeVonAussen();
    EXPECT_TRUE(f->IstEntladen());
    EXPECT_FALSE(gefragt("beenden?"));
}

TEST_F(StartTest, DatenpflegeBeimStartSchliesstLueckeUndEndeWaehrendLauf) {
    auto t = mitDatenpflegeAb(tagUm(9, 50, 0));

    BISVQX_Hauptfenster* f = starte();
    ASSERT_TRUE(f);
    EXPECT_TRUE(DatenpflegeLaeuft);
    for (int i = 0; i < 3000 && DatenpflegeLaeuft; ++i) laufe(20);
    EXPECT_FALSE(DatenpflegeLaeuft);
    const std::string log = ausAnsi(leseDatei(Programmordner + Protokolldatei).value_or(""));
    EXPECT_NE(log.find("Datenpflege beim Programmstart gestartet"), std::string::npos);
    EXPECT_NE(log.find("Backfill beendet"), std::string::npos);
    EXPECT_NE(log.find("Datenpflege beim Programmstart beendet"), std::string::npos);
    // The ten minutes before the start are in the file now.
    const auto datei = saetze(pfad(*t, 1));
    ASSERT_FALSE(datei.empty());
    EXPECT_LT(datei.front().Zeitpunkt, tagUm(9, 51, 0));

    // A second start whose run is cut by the program's end.
    f->Entlade();
    Hauptmodul::Laufendes().raeumeAuf();
    registry::schreibe(AppName, "Datenpflege", "BISLastEnd", Aufzeichnungsende::alsText(tagUm(9, 0, 0)));
    f = starte();
    ASSERT_TRUE(f);
    EXPECT_TRUE(DatenpflegeLaeuft);
    f->Entlade();
    EXPECT_FALSE(DatenpflegeLaeuft);
}

TEST_F(StartTest, DatenpflegeInDerWiederholtenStunde) {
    // On 25.10.2026 the clocks go back from 03:00 summer time to 02:00. The
    // recording ended at 02:52 summer time; the program starts again at 02:57
    // summer time, or at 02:10 winter time, and back-fills from the repeated
    // hour's start, 02:00: the server reads it as the moment in summer time,
    // not an hour on, and the answer's blocks run on across the change. Every
    // trade since then stands in the file once (the file orders them by their
    // local stamps).
    const std::int64_t utcMitternacht = 1792886400;  // 02:00 summer time
    const struct Fall {
        const char* name;
        std::int64_t startSek;
    } faelle[] = {
        {"at 02:57 summer time", utcMitternacht + 57 * 60},
        {"at 02:10 winter time", utcMitternacht + 70 * 60},
    };
    const std::int64_t endeSek = utcMitternacht + 52 * 60;
    using Handel = std::pair<std::int64_t, float>;  // local second, price
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        uhr_.setze(std::chrono::system_clock::time_point(std::chrono::seconds(fall.startSek)));
        link_->sim = std::make_shared<sim::SimBisTransport>(simfeed::MarktEinstellungen{7, 5.0});
        Titelsammlung.leere();
        auto t = mitDatenpflegeAb(oleAusUnix(endeSek));
        BISVQX_Hauptfenster* f = starte();
        ASSERT_TRUE(f);
        for (int i = 0; i < 3000 && DatenpflegeLaeuft; ++i) laufe(20);
        ASSERT_FALSE(DatenpflegeLaeuft);
        laufe(2000, 250);
        const auto* st = link_->sim->universum().finde(3, 846959, 0, 0);
        ASSERT_TRUE(st);
        std::vector<Handel> soll;
        for (const auto& e : link_->sim->markt().ereignisse(st->instrument(), utcMitternacht * 1000 - 1, jetztMs()))
            if (e.art == simfeed::Ereignisart::Handel)
                soll.emplace_back(std::llround(oleAusUnix(e.zeitMs / 1000) * 86400), static_cast<float>(e.preis));
        EXPECT_GT(soll.size(), 500u);
        std::vector<Handel> ist;
        for (const auto& s : saetze(pfad(*t, 1))) ist.emplace_back(std::llround(s.Zeitpunkt * 86400), s.Kurs);
        std::sort(soll.begin(), soll.end());
        std::sort(ist.begin(), ist.end());
        EXPECT_EQ(ist, soll);
        f->Entlade();
        Hauptmodul::Laufendes().raeumeAuf();
        LoescheTickdateien(*t);
    }
}

// The last seconds before the clocks go back recorded live (02:59:57 to
// 02:59:59 summer time on 25.10.2026), then two starts in the hour's second
// pass: at 02:10 winter time, back-filling from 02:59:59, and after a stop
// at about 02:10:30 winter time, at 02:40, back-filling from that stored
// end, which the start reads in the first pass. Every trade from 02:45 summer
// time on stands once, in the order it happened.
TEST_F(StartTest, DieLetztenSekundenVorDerZeitumstellungStehenEinmal) {
    const std::int64_t utcMitternacht = 1792886400;  // 02:00 summer time
    uhr_.setze(std::chrono::system_clock::time_point(std::chrono::seconds(utcMitternacht + 50 * 60)));
    link_->sim = std::make_shared<sim::SimBisTransport>(simfeed::MarktEinstellungen{7, 5.0});
    auto t = mitDatenpflegeAb(oleAusUnix(utcMitternacht + 45 * 60));
    const auto* st = link_->sim->universum().finde(3, 846959, 0, 0);
    ASSERT_TRUE(st);
    auto laufeBis = [&](std::int64_t ms) {
        while (jetztMs() < ms) laufe(static_cast<int>(std::min<std::int64_t>(ms - jetztMs(), 250)), 250);
    };
    auto starteUndPflege = [&] {
        BISVQX_Hauptfenster* f = starte();
        EXPECT_TRUE(f);
        for (int i = 0; i < 3000 && DatenpflegeLaeuft; ++i) laufe(20);
        EXPECT_FALSE(DatenpflegeLaeuft);
    };
    auto beende = [&] {
        if (auto* f = Hauptmodul::Laufendes().hauptfenster) f->Entlade();
        Hauptmodul::Laufendes().raeumeAuf();
    };
    starteUndPflege();
    laufeBis((utcMitternacht + 3600) * 1000 - 100);
    beende();
    EXPECT_EQ(std::llround(std::fmod(zahlAmAnfang(lastEnd()), 1.0) * 86400), 2 * 3600 + 59 * 60 + 59) << lastEnd();
    uhr_.setze(std::chrono::system_clock::time_point(std::chrono::seconds(utcMitternacht + 70 * 60)));
    starteUndPflege();
    laufeBis((utcMitternacht + 70 * 60 + 30) * 1000);
    beende();
    uhr_.setze(std::chrono::system_clock::time_point(std::chrono::seconds(utcMitternacht + 100 * 60)));
    starteUndPflege();
    laufeBis((utcMitternacht + 100 * 60 + 30) * 1000);

    // The file's records as the instants they happened at: a stamp stepping
    // back inside the repeated hour begins its second pass.
    using Handel = std::pair<std::int64_t, float>;  // second since 1970, price
    // Up to a whole second: the stream stamps whole seconds.
    const std::int64_t vonMs = (utcMitternacht + 45 * 60) * 1000, bisMs = (jetztMs() - 5000) / 1000 * 1000 - 1;
    std::vector<Handel> soll, ist;
    for (const auto& e : link_->sim->markt().ereignisse(st->instrument(), vonMs - 1, bisMs))
        if (e.art == simfeed::Ereignisart::Handel) soll.emplace_back(e.zeitMs / 1000, static_cast<float>(e.preis));
    std::int64_t vorher = 0;
    for (const auto& s : saetze(pfad(*t, 1))) {
        std::int64_t ms = unixMsAusOle(s.Zeitpunkt, Faltung::Frueher);
        if (ms < vorher) ms = std::max(ms, unixMsAusOle(s.Zeitpunkt, Faltung::Spaeter));
        vorher = std::max(vorher, ms);
        if (ms >= vonMs && ms <= bisMs) ist.emplace_back(ms / 1000, s.Kurs);
    }
    EXPECT_GT(soll.size(), 500u);
    std::size_t i = 0;
    while (i < ist.size() && i < soll.size() && ist[i] == soll[i]) ++i;
    EXPECT_EQ(ist, soll) << ist.size() << " trades, the market " << soll.size() << "; trade " << i << " is "
                         << (i < ist.size() ? datumZeitText(oleAusUnix(ist[i].first)) : "(none)") << ", the market's "
                         << (i < soll.size() ? datumZeitText(oleAusUnix(soll[i].first)) : "(none)");
    beende();
}

TEST_F(StartTest, EntladenWaehrendDerZusammenfuehrung) {
    // TERM while the maintenance at start merges a title's history: the
    // pane and its form go between two of the merge's event turns.
    auto t = mitDatenpflegeAb(tagUm(9, 20, 0));
    const std::string datei = pfad(*t, 1);
    vqx::test::QtEreignisseMitHaken haken;
    EreignisschleifeEinsetzen hakenEinsetzen{haken};
    bool entladen = false;
    haken.beiEinmal = [&] {
        if (entladen || !dateiExistiert(Journalpfad(datei))) return;
        entladen = true;
        // From inside an event, as the signal's notifier would.
        QTimer::singleShot(0, [] { Hauptmodul::BeendeVonAussen(); });
    };
    BISVQX_Hauptfenster* f = starte();
    ASSERT_TRUE(f);
    ASSERT_TRUE(DatenpflegeLaeuft);
    for (int i = 0; i < 3000 && !f->IstEntladen(); ++i) laufe(20);
    EXPECT_TRUE(entladen);
    EXPECT_TRUE(f->IstEntladen());
    EXPECT_FALSE(DatenpflegeLaeuft);
    // The merge under way was finished, the file is whole and in order.
    EXPECT_FALSE(dateiExistiert(Journalpfad(datei)));
    const auto d = saetze(datei);
    ASSERT_GT(d.size(), 1000u);
    for (std::size_t i = 1; i < d.size(); ++i) ASSERT_LE(d[i - 1].Zeitpunkt, d[i].Zeitpunkt) << i;
    haken.beiEinmal = nullptr;
}

TEST_F(StartTest, AbgebrochenerNachtragWirdBeimNaechstenStartNachgeholt) {
    // The stored end half an hour back; the program stops while the
    // maintenance at start has only the first block of the gap.
    const double luecke = tagUm(9, 30, 0);
    auto t = mitDatenpflegeAb(luecke);
    BISVQX_Hauptfenster* f = starte();
    ASSERT_TRUE(f);
    for (int i = 0; i < 3000 && DatenpflegeLaeuft && Hauptmodul::LaufenderLauf() &&
                    Hauptmodul::LaufenderLauf()->Tickpuffer().empty();
         ++i)
        laufe(20);
    ASSERT_TRUE(DatenpflegeLaeuft);
    f->Logik().LetzteSicherung = 0;
    f->Logik().Zeitgeber();  // the minute's save meanwhile
    EXPECT_EQ(lastEnd(), Aufzeichnungsende::alsText(luecke));
    f->Entlade();
    Hauptmodul::Laufendes().raeumeAuf();
    EXPECT_GE(LetzteTickzeit, tagUm(10, 0, 0));  // live ticks came all the same
    EXPECT_EQ(lastEnd(), Aufzeichnungsende::alsText(luecke));

    // Five minutes later a fresh server and the next start: the gap from
    // 9:30 is asked for again and filled.
    uhr_.vorstellen(std::chrono::minutes(5));
    link_->sim = std::make_shared<sim::SimBisTransport>(simfeed::MarktEinstellungen{7, 3.0});
    f = starte();
    ASSERT_TRUE(f);
    for (int i = 0; i < 3000 && DatenpflegeLaeuft; ++i) laufe(20);
    EXPECT_FALSE(DatenpflegeLaeuft);
    laufe(1000);
    const auto* st = link_->sim->universum().finde(3, 846959, 0, 0);
    ASSERT_TRUE(st);
    const auto soll = hauptbuch(*link_->sim, *st, luecke);
    EXPECT_GT(soll.bezahlt.size(), 1000u);
    EXPECT_EQ(alsBuch(saetze(pfad(*t, 1))), soll.bezahlt);

    // The run went to its end: the stored end follows the live ticks again.
    f->Entlade();
    Hauptmodul::Laufendes().raeumeAuf();
    EXPECT_GT(LetzteTickzeit, tagUm(10, 5, 0));
    EXPECT_EQ(lastEnd(), Aufzeichnungsende::alsText(LetzteTickzeit));

    // Without the maintenance at start it follows them as ever.
    registry::schreibe(AppName, "Optionen", "BISAutoDatenpflege", "0");
    registry::schreibe(AppName, "Datenpflege", "BISLastEnd", Aufzeichnungsende::alsText(luecke));
    f = starte();
    ASSERT_TRUE(f);
    laufe(2000);
    f->Entlade();
    EXPECT_GT(LetzteTickzeit, tagUm(10, 5, 0));
    EXPECT_EQ(lastEnd(), Aufzeichnungsende::alsText(LetzteTickzeit));
}

TEST_F(StartTest, NahtZwischenHistorieUndLivestromJederSatzEinmal) {
    // A busy future with bid and ask, a minute's gap. The server sends the
    // last trade it had as its first message for the subscription, and
    // answers a history request in the turn it streams that turn's quotes:
    // the last answer and the quotes behind it in the same receive turn share
    // trades. Its clock, as the live ticks and the history stamp it, is the
    // PC's, or 20 seconds ahead or behind, which the title's stored
    // difference knows or not.
    const struct Fall {
        const char* name;
        std::int64_t versatzMs;
        double differenz;
    } faelle[] = {
        {"the same clock", 0, 0},
        {"20 s ahead, known", 20000, -20},
        {"20 s ahead, not known", 20000, 0},
        {"20 s behind, known", -20000, 20},
        {"20 s behind, not known", -20000, 0},
    };
    const std::int16_t verfall = sim::Quartalscode(0);
    // Early in the day: the server sums the day's volume for every trade.
    uhr_.setzeLokal(oleDatum(2024, 3, 14) + oleZeit(0, 30, 0));
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        link_->sim = std::make_shared<sim::SimBisTransport>(simfeed::MarktEinstellungen{7, 20.0});
        link_->sim->serverVersatzMs = fall.versatzMs;
        link_->letzterHandelBeimAbo = true;
        link_->letzteHandelGesendet = 0;
        link_->protokolliereEmpfang = true;
        link_->empfangen.clear();
        const sim::SimBisTransport& server = *link_->sim;
        const auto* st = server.universum().finde(1, 965264, verfall, 0);
        ASSERT_TRUE(st);
        const double luecke =
            oleAusUnix((jetztMs() + fall.versatzMs) / 1000 - 60);  // a minute back, on its clock
        Titelsammlung.leere();
        auto neu = titel(965264, 1, verfall, 0, true, false, "Leitindex-Future", "Futures");
        neu->TimeDiff = fall.differenz;
        // As the run that recorded up to the gap left the title.
        neu->LetzteAktualisierung = luecke;
        neu->LetzterGesamtUmsatz = static_cast<float>(
            server.markt().tagesvolumen(st->instrument(), unixAusOle(luecke) * 1000 - fall.versatzMs,
                                       fall.versatzMs));
        auto t = mitDatenpflegeAb(luecke, neu);
        BISVQX_Hauptfenster* f = starte();
        ASSERT_TRUE(f);
        for (int i = 0; i < 200 && DatenpflegeLaeuft; ++i) laufe(500, 500);
        ASSERT_FALSE(DatenpflegeLaeuft);
        ASSERT_EQ(link_->letzteHandelGesendet, 1);

        // The case as it came: the last history answer holds a trade that the
        // same turn's quotes, dispatched after it, deliver as well.
        const auto& e = link_->empfangen;
        auto letzte = std::find_if(e.rbegin(), e.rend(), [](const auto& m) {
            return BISNachrichtenkopf::lese(m.nachricht.data()).Nachrichtentyp ==
                   nachrichtentyp::Historie;
        });
        ASSERT_NE(letzte, e.rend());
        const auto antwort = leseTickhistorie(letzte->nachricht.data(),
                                              static_cast<std::int32_t>(letzte->nachricht.size()));
        ASSERT_TRUE(antwort);
        std::set<std::pair<std::int64_t, float>> historie;
        for (const auto& s : antwort->saetze)
            if (s.Kurs >= 0) historie.emplace(sekundeVon(server, s.Zeitstempel), s.Kurs);
        int doppelt = 0;
        for (auto m = letzte.base(); m != e.end() && m->runde == letzte->runde; ++m) {
            if (BISNachrichtenkopf::lese(m->nachricht.data()).Nachrichtentyp !=
                nachrichtentyp::Kurse)
                continue;
            const auto n = Kurssatzanzahl(static_cast<std::int32_t>(m->nachricht.size()));
            for (std::int32_t k = 0; k < n; ++k) {
                const std::uint8_t* satz = m->nachricht.data() + Kopflaenge + k * Kurssatzlaenge;
                const auto d = BISKursdaten::lese(satz + Schluessellaenge);
                if (d[BISKursdaten::Letzter] == -1) continue;
                const auto u = static_cast<std::int64_t>(d[BISKursdaten::Uhrzeit]);
                const std::int64_t z = sekundeVon(tagUm(static_cast<int>(u / 10000),
                                                        static_cast<int>(u / 100 % 100),
                                                        static_cast<int>(u % 100)));
                doppelt += historie.count({z, d[BISKursdaten::Letzter]}) != 0;
            }
        }
        ASSERT_GT(doppelt, 0);
        laufe(2000, 250);

        // Every trade, ask, bid and open interest once, in order, nothing lost.
        const auto soll = hauptbuch(server, *st, luecke);
        EXPECT_GT(soll.bezahlt.size(), 200u);
        EXPECT_EQ(alsBuch(saetze(pfad(*t, 1))), soll.bezahlt);
        EXPECT_EQ(alsKurse(saetze(pfad(*t, 2))), soll.brief);
        EXPECT_EQ(alsKurse(saetze(pfad(*t, 3))), soll.geld);
        EXPECT_EQ(alsBuch(saetze(pfad(*t, 4))), soll.oi);
        f->Entlade();
        Hauptmodul::Laufendes().raeumeAuf();
        LoescheTickdateien(*t);
    }
}

TEST_F(StartTest, UhrNachDerZusammenfuehrungZurueckgestellt) {
    // Three titles, a minute's gap. Once the first title's history is merged
    // the PC's clock is set back five minutes (a correction of the system
    // time); the server's clock runs on. Recording goes on at once, the
    // titles after it are back-filled as the first, every record once.
    uhr_.setzeLokal(oleDatum(2024, 3, 14) + oleZeit(0, 30, 0));  // early: the day's volume sums fast
    Serveruhr serveruhr(uhr_);
    link_->serveruhr = &serveruhr;
    link_->pcuhr = &uhr_;
    link_->letzterHandelBeimAbo = true;
    link_->sim = std::make_shared<sim::SimBisTransport>(simfeed::MarktEinstellungen{7, 20.0});
    const sim::SimBisTransport& server = *link_->sim;
    const double luecke = tagUm(0, 29, 0);
    auto a = titel(965264, 1, sim::Quartalscode(0), 0, true, false, "Leitindex-Future", "Futures");
    auto b = titel(965264, 1, sim::Quartalscode(1), 0, true, false, "Leitindex-Future", "Futures");
    auto c = titel(846959, 3, 0, 0, true, false, "Muster Motoren AG", "Aktien");
    std::vector<const sim::SimTitel*> st;
    for (auto& t : {a, b, c}) {
        st.push_back(server.universum().finde(static_cast<std::int16_t>(t->Handelsplatz.alsGanz32()),
                                              Wert::text(t->WKN).alsGanz32(),
                                              static_cast<std::int16_t>(t->ExpireDatum.alsGanz32()), 0));
        ASSERT_TRUE(st.back());
        t->LetzteAktualisierung = luecke;
        t->LetzterGesamtUmsatz = static_cast<float>(
            server.markt().tagesvolumen(st.back()->instrument(), unixAusOle(luecke) * 1000));
    }
    registriere(a);
    registriere(b);
    mitDatenpflegeAb(luecke, c);
    BISVQX_Hauptfenster* f = starte();
    ASSERT_TRUE(f);
    for (int i = 0; i < 200 && DatenpflegeLaeuft && Hauptmodul::LaufenderLauf() &&
                    Hauptmodul::LaufenderLauf()->AktuellerTitel() == a->TitelIDText();
         ++i)
        laufe(500, 500);
    ASSERT_TRUE(DatenpflegeLaeuft);
    ASSERT_EQ(Hauptmodul::LaufenderLauf()->AktuellerTitel(), b->TitelIDText());
    const auto vorher = saetze(pfad(*a, 1)).size();

    uhr_.setze(uhr_.jetzt() - std::chrono::minutes(5));
    laufe(1000, 250);
    EXPECT_GT(saetze(pfad(*a, 1)).size(), vorher);
    for (int i = 0; i < 200 && DatenpflegeLaeuft; ++i) laufe(500, 500);
    ASSERT_FALSE(DatenpflegeLaeuft);
    laufe(2000, 250);

    const std::int64_t jetzt = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   serveruhr.jetzt().time_since_epoch())
                                   .count();
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& t = i == 0 ? *a : i == 1 ? *b : *c;
        SCOPED_TRACE(i);
        const auto soll = hauptbuch(server, *st[i], luecke, jetzt);
        EXPECT_GT(soll.bezahlt.size(), 100u);
        EXPECT_EQ(alsBuch(saetze(pfad(t, 1))), soll.bezahlt);
        EXPECT_EQ(alsKurse(saetze(pfad(t, 2))), soll.brief);
        EXPECT_EQ(alsKurse(saetze(pfad(t, 3))), soll.geld);
        EXPECT_EQ(alsBuch(saetze(pfad(t, 4))), soll.oi);
    }
}

}  // namespace
}  // namespace vqx::bis
