// rec_taipan's start-up in process on its simulated server and a settable
// clock: the news back-fill at start in pane 3 (quitting refused while it
// runs), live news written afterwards, tick indices running from the window's
// timer, the news commands enabled, and the tick monitor showing the ticks.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>

#include "core/tickfile/nahtstelle.h"
#include "core/titelliste.h"
#include "formulare/tests/modalhilfe.h"
#include "platform/ansi.h"
#include "platform/dateien.h"
#include "platform/deutsch.h"
#include "platform/einzelinstanz.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/registry.h"
#include "platform/testereignisse.h"
#include "platform/testmeldung.h"
#include "platform/text.h"
#include "platform/zahlen.h"
#include "taipan/datenpflege/datenpflege.h"
#include "taipan/fenster/DIVO_Hauptfenster.h"
#include "taipan/fenster/frmVQXEinstellungen.h"
#include "taipan/fenster/hauptfensterlogik.h"
#include "taipan/monitor/monitor.h"
#include "recorder/frmMonitor.h"
#include "taipan/news/backfill.h"
#include "taipan/news/frmNewsBackfill.h"
#include "taipan/rec_taipan/start.h"
#include "taipan/server/simtaipan.h"
#include "taipan/tests/testhilfe.h"
#include "taipan/tickindex/frmTickIndizesBearbeiten.h"
#include "taipan/tickindex/tickindex.h"
#include "taipan/titel/frmTitelauswahl.h"

namespace vqx::test {
namespace {

using namespace TaiPanRTModul;

class StartTest : public ModulTest {
protected:
    StartTest() {
        NewsNeuerLauf();
        TickIndexNeuerLauf();
        registry::schreibe("Kelmoran", "VQXStart", "VersionsHinweis", "1");
        registry::schreibe(AppName, "Hauptfenster", "Taskbar", "1");
        ErzeugeAnwendung = [this] { return sim_; };
    }
    ~StartTest() override {
        if (auto* f = Laufendes().hauptfenster; f && !f->IstEntladen()) f->Entlade();
        Laufendes().raeumeAuf();
        QApplication::processEvents();
        ErzeugeAnwendung = nullptr;
        NewsNeuerLauf();
        NewsFenster = {};
        NewsBackfillAnzeige = {};
        TickIndexNeuerLauf();
        // A start that ended asked the application to quit, which would end
        // every later modal loop of this process at once: one short run of
        // the application's loop clears that request.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
    // Starts the program; its end leaves the test's event loop alone.
    DIVO_Hauptfenster* starte() {
        int exitcode = -1;
        if (!Main("", exitcode)) return nullptr;
        DIVO_Hauptfenster* f = Laufendes().hauptfenster;
        if (f) f->Programmende = [] {};
        return f;
    }
    // Ends a started program so the next start finds the instance lock free.
    void beende() {
        if (auto* f = Laufendes().hauptfenster; f && !f->IstEntladen()) f->Entlade();
        Laufendes().raeumeAuf();
        QApplication::processEvents();
        TickIndexNeuerLauf();
    }
    // A title list of the simulated server's first `anzahl` titles, active;
    // returns the first.
    std::shared_ptr<clTitelDef> speichereTitel(std::size_t anzahl) {
        std::shared_ptr<clTitelDef> erster;
        for (std::size_t i = 0; i < anzahl; ++i) {
            const auto& st = sim_->universum().titel.at(i);
            auto t = std::make_shared<clTitelDef>();
            t->SymbolNr = st.symbolNr;
            t->Name = st.name;
            t->WKN = st.wkn;
            t->Katalog = "Aktien";
            t->NewHeaderFormat = true;
            t->setzeAktiv(true);
            Titelsammlung.fuegeAn(t);
            if (!erster) erster = t;
        }
        SpeichereTitelliste();
        Titelsammlung.leere();
        return erster;
    }
    std::shared_ptr<clTitelDef> speichereEinenTitel() { return speichereTitel(1); }
    // Tick files the recording wrote below the data folder's catalogue.
    std::size_t tickdateien(const std::string& katalog) const {
        std::size_t n = 0;
        if (ordnerExistiert(Datenordner + katalog))
            for (const auto& e : std::filesystem::directory_iterator(Datenordner + katalog))
                n += e.is_regular_file();
        return n;
    }
    static std::size_t newsSaetze() { return leseDatei(NewsIndexPfad()).value_or("").size() / NewsIndexSatzLaenge; }
    // The sample server's news reach the program when it turns.
    void weiter(double sekunden) {
        uhr_.vorstellen(std::chrono::milliseconds(static_cast<std::int64_t>(sekunden * 1000)));
        sim_->Verarbeite();
    }
    // The running data maintenance to its end, a tenth of a second a step.
    void laufeDatenpflege() {
        auto lauf = Datenpflege;
        ASSERT_TRUE(lauf);
        for (int i = 0; i < 1000 && lauf->Laeuft(); ++i) {
            lauf->Schritt();
            weiter(0.1);
            DatenCacheTimer();
        }
        ASSERT_FALSE(lauf->Laeuft());
    }

    std::shared_ptr<taipan::SimTaiPan> sim_ = std::make_shared<taipan::SimTaiPan>();
};

TEST_F(StartTest, ZweiterStartMeldetSichUndEndet) {
    Einzelinstanz erste(AppName, Programmordner);
    ASSERT_TRUE(erste.erworben());
    int exitcode = -1;
    EXPECT_FALSE(Main("", exitcode));
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text, "rec_taipan wurde bereits gestartet!");
    EXPECT_NE(exitcode, 0);
    // Without a display no window waits: the text goes to standard error.
    OhneBildschirm ohne;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Main("/Quit", exitcode));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "rec_taipan wurde bereits gestartet!\n");
    EXPECT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_NE(exitcode, 0);
}

// Ctrl+C, TERM or a hang-up during the start delay ends the start there,
// with status 0: no server is asked for, no window loads, and the title
// list and the stored end stay as they were.
TEST_F(StartTest, EinBeendenInDerStartverzoegerungEndetDenStart) {
    speichereTitel(2);
    registry::schreibe(AppName, "Datenpflege", "DIVOLastEnd", Aufzeichnungsende::alsText(dienstag(9)));
    const auto liste = leseDatei(Programmordner + TitellistenName);
    ASSERT_TRUE(liste);
    int server = 0;
    ErzeugeAnwendung = [this, &server] {
        ++server;
        return sim_;
    };
    installiereBeendeSignale([] { BeendeVonAussen(); });
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        SetzeBeendenZurueck();
        // The delay's waits on the settable clock; the signal comes a second in.
        SchlafendeUhrPumpe pumpe(uhr_);
        const auto beginn = uhr_.monoton();
        pumpe.beimWarten = [&] {
            if (uhr_.monoton() - beginn >= std::chrono::seconds(1) && !BeendenSignalisiert()) std::raise(signal);
        };
        EreignisschleifeEinsetzen einsetzen(pumpe);
        int exitcode = -1;
        EXPECT_FALSE(Main("/W 30", exitcode));
        EXPECT_EQ(exitcode, 0);
        EXPECT_TRUE(Beendet());
        EXPECT_LT(uhr_.monoton() - beginn, std::chrono::seconds(30));
        EXPECT_EQ(server, 0);
        EXPECT_EQ(Laufendes().hauptfenster, nullptr);
        EXPECT_EQ(leseDatei(Programmordner + TitellistenName), liste);
        EXPECT_EQ(registry::lese(AppName, "Datenpflege", "DIVOLastEnd", ""), Aufzeichnungsende::alsText(dienstag(9)));
        beende();
    }
    installiereBeendeSignale({});
    SetzeBeendenZurueck();
}

TEST_F(StartTest, NewsBackfillBeimStartLiveNewsUndBeendenVerweigert) {
    registry::schreibe(AppName, "Optionen", "NewsSpeichern", "1");
    registry::schreibe(AppName, "Optionen", "NewsAboFilter", "255");
    registry::schreibe(AppName, "Optionen", "NewsAutoBackfill", "1");
    // The last recording ended at midnight: today's news up to now are fetched.
    registry::schreibe(AppName, "Datenpflege", "DIVOLastEnd", Aufzeichnungsende::alsText(dienstag(0)));

    DIVO_Hauptfenster* f = starte();
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->Befehl(1041)->isEnabled());
    EXPECT_TRUE(f->Befehl(1042)->isEnabled());
    ASSERT_TRUE(NewsBackfillLaeuft());
    frmNewsBackfill* form = NewsBackfillFenster();
    ASSERT_TRUE(form);
    EXPECT_EQ(f->dockWidgetArea(NewsBackfillPaneFenster()), Qt::BottomDockWidgetArea);
    const std::size_t nachzuladen = NewsWarteschlange->size();
    EXPECT_GT(nachzuladen, 0u);

    // The close box is refused while the back-fill runs.
    f->close();
    EXPECT_FALSE(f->IstEntladen());
    EXPECT_EQ(antworten_.fragen.back().text,
              "Es läuft gerade ein News-Backfill. Dieser muss beendet werden, bevor Sie VQX für Tai-Pan RT beenden "
              "können.");

    for (int i = 0; i < 100 && NewsBackfillLaeuft(); ++i) form->Zeitgeber_Timer();
    EXPECT_FALSE(NewsBackfillLaeuft());
    EXPECT_EQ(newsSaetze(), nachzuladen);

    // Live news from the server go straight into both files now.
    weiter(3 * 3600);
    EXPECT_GT(newsSaetze(), nachzuladen);
    EXPECT_TRUE(dateiExistiert(NewsDatenbankPfad()));

    antworten_.antworten = {meldung::ErgebnisJa};
    f->close();
    EXPECT_TRUE(f->IstEntladen());
}

TEST_F(StartTest, MonitorZeigtDieTicksDerTitel) {
    int exitcode = -1;
    ASSERT_TRUE(Main("", exitcode));
    DIVO_Hauptfenster* f = Laufendes().hauptfenster;
    ASSERT_TRUE(f);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& st = sim_->universum().titel[i];
        auto t = std::make_shared<clTitelDef>();
        t->SymbolNr = st.symbolNr;
        t->Name = st.name;
        t->WKN = st.wkn;
        t->Katalog = "Aktien";
        t->setzeAktiv(true);
        Titelsammlung.fuegeAn(t);
        AbonniereKurse(*t);
    }
    ASSERT_TRUE(f->Befehl(1026)->isEnabled());
    f->Befehl(1026)->trigger();
    ASSERT_TRUE(Monitor());
    EXPECT_EQ(f->dockWidgetArea(MonitorPane()), Qt::BottomDockWidgetArea);
    weiter(60);
    ASSERT_GT(Monitor()->liste().zeilenzahl(), 0);
    const Monitorzeile& z = Monitor()->liste().zeilen().back();
    bool bekannt = false;
    for (const auto& t : Titelsammlung.reihe()) bekannt = bekannt || z.text.rfind(t->Name, 0) == 0;
    EXPECT_TRUE(bekannt) << z.text;
    f->Befehl(1026)->trigger();
    EXPECT_FALSE(Monitor());
}

TEST_F(StartTest, TickIndizesLaufenVomZeitgeberDesFensters) {
    registry::schreibe(AppName, "Tick-Index", "Berechnen", "1");
    registry::schreibe(AppName, "Tick-Index", "Intervall", "2");
    {
        auto index = std::make_shared<clTickindex>();
        index->IndexName = "Sim-Ticks";
        for (std::size_t i = 0; i < 3; ++i) {
            auto t = std::make_shared<clTickindexTitel>();
            t->SymbolNr = sim_->universum().titel[i].symbolNr;
            t->Name = sim_->universum().titel[i].name;
            index->fuegeAn(t);
        }
        Tickindexsammlung.fuegeAn(index);
        SpeichereTickIndizes();
        Tickindexsammlung.leere();
    }

    DIVO_Hauptfenster* f = starte();
    ASSERT_TRUE(f);
    EXPECT_EQ(AnzahlTickIndizes(), 1);
    EXPECT_TRUE(f->TickIndexZeitgeber->isActive());
    EXPECT_EQ(f->TickIndexZeitgeber->interval(), 2000);
    EXPECT_NE(f->Logik().TitelInfoText().find("1 Tick-Indizes"), std::string::npos);

    // Member trades arrive on the second realtime object; the window's timer
    // (made immediate here) writes the index tick through the cache.
    weiter(60);
    f->TickIndexZeitgeber->setInterval(0);
    const std::string ordner = Datenordner + "Tick-Indizes/";
    auto dateien = [&] {
        std::size_t n = 0;
        if (ordnerExistiert(ordner))
            for (const auto& e : std::filesystem::directory_iterator(ordner)) n += e.is_regular_file();
        return n;
    };
    QElapsedTimer warte;
    warte.start();
    while (dateien() == 0 && warte.elapsed() < 3000) {
        QApplication::processEvents();
        DatenCacheTimer();
    }
    EXPECT_EQ(dateien(), 1u);
}

TEST_F(StartTest, EditorWaehltMitgliederUeberDieTitelauswahl) {
    {
        auto index = std::make_shared<clTickindex>();
        index->IndexName = "Auswahl";
        Tickindexsammlung.fuegeAn(index);
        SpeichereTickIndizes();
        Tickindexsammlung.leere();
    }
    ASSERT_TRUE(starte());
    ASSERT_TRUE(ZeigeTickIndexEditor);

    Wachhund wachhund;
    bool nurWahl = false;
    std::vector<std::int32_t> gewaehlt;
    int zeilen = -1;
    // The editor pumps events while it loads: looked for until it is up.
    imDialog<frmTickIndizesBearbeiten>([&](frmTickIndizesBearbeiten& e) {
        auto* editor = &e;
        imDialog<taipan::frmTitelauswahl>([&](taipan::frmTitelauswahl& a) {
            auto* auswahl = &a;
            nurWahl = auswahl->btnWahlOK->isVisibleTo(auswahl) && !auswahl->btnRealAktivieren->isVisibleTo(auswahl);
            auswahl->LKatalogListe->topLevelItem(0)->setSelected(true);
            auswahl->LKatalogListe_ItemClick();
            for (int i = 0; i < 2 && i < auswahl->LTitelliste->topLevelItemCount(); ++i)
                auswahl->LTitelliste->topLevelItem(i)->setSelected(true);
            for (const auto& z : auswahl->GewaehlteZeilen()) gewaehlt.push_back(z.SymbolNr);
            auswahl->btnWahlOK->click();
        });
        editor->btnTitelZufügen->click();
        zeilen = editor->LTitelliste->topLevelItemCount();
        editor->Okay->click();
    });
    ZeigeTickIndexEditor();
    EXPECT_TRUE(nurWahl);
    ASSERT_EQ(gewaehlt.size(), 2u);
    EXPECT_EQ(zeilen, 2);
    const auto index = Tickindexsammlung.finde("Auswahl");
    ASSERT_TRUE(index);
    ASSERT_EQ(index->cTitelliste().size(), 2u);
    EXPECT_EQ(index->cTitelliste()[0]->SymbolNr, gewaehlt[0]);
    EXPECT_NE(index->cTitelliste()[1]->Name, "");
}

// Without a server: no question about installing or registering Tai-Pan RT
// (there is none on this platform), the failure in the status log, then the
// offline question. Answered by the default button (a start without a
// screen) it starts offline; offline the titles load, the window is usable
// and the tick-index timer stays off.
TEST_F(StartTest, OhneServerNurDieFrageNachDemStartOhneDatenverbindung) {
    using namespace meldung;
    struct Fall {
        const char* was;
        std::deque<int> antworten;
        bool laeuft;
    };
    const Fall faelle[] = {
        {"default button", {}, true},
        {"yes", {ErgebnisJa}, true},
        {"no", {ErgebnisNein}, false},
    };
    registry::schreibe(AppName, "Tick-Index", "Berechnen", "1");
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        speichereEinenTitel();
        {
            auto index = std::make_shared<clTickindex>();
            index->IndexName = "Offline";
            Tickindexsammlung.fuegeAn(index);
            SpeichereTickIndizes();
            Tickindexsammlung.leere();
        }
        int versuche = 0;
        ErzeugeAnwendung = [&]() -> std::shared_ptr<taipan::TPAnwendung> {
            ++versuche;
            throw Laufzeitfehler(429, "Objekterstellung durch ActiveX-Komponente nicht möglich");
        };
        std::filesystem::remove(Programmordner + "TaiPanRTLog.txt");
        antworten_.fragen.clear();
        antworten_.antworten = f.antworten;
        int exitcode = -1;
        const bool laeuft = Main("", exitcode);
        ASSERT_EQ(antworten_.fragen.size(), 1u);
        EXPECT_EQ(antworten_.fragen[0].text,
                  "Soll Kelmoran VQX jetzt dennoch ohne Datenverbindung gestartet werden (dies ist nur sinnvoll, "
                  "wenn Sie aufgezeichnete Daten mit dem Dateninspektor bearbeiten möchten)?");
        EXPECT_EQ(versuche, 1);
        EXPECT_EQ(laeuft, f.laeuft);
        EXPECT_EQ(exitcode, 0);
        const std::string log = ausAnsi(leseDatei(Programmordner + "TaiPanRTLog.txt").value_or(""));
        EXPECT_NE(log.find("Die Verbindung zu Tai-Pan Realtime konnte nicht hergestellt werden: Objekterstellung "
                           "durch ActiveX-Komponente nicht möglich"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("Datenquelle:"), std::string::npos) << log;
        if (f.laeuft) {
            DIVO_Hauptfenster* fenster = Laufendes().hauptfenster;
            ASSERT_TRUE(fenster);
            EXPECT_TRUE(fenster->isEnabled());
            EXPECT_EQ(Titelsammlung.Count(), 1u);
            EXPECT_EQ(AnzahlTickIndizes(), 1);
            EXPECT_FALSE(DIVOAnwendung);
            EXPECT_FALSE(fenster->TickIndexZeitgeber->isActive());
        }
        beende();
    }
}

// The simulated server is the only one: every start says so, in the status
// log and the window's status list.
TEST_F(StartTest, JederStartNenntDenSimuliertenServer) {
    DIVO_Hauptfenster* f = starte();
    ASSERT_TRUE(f);
    const std::string zeile =
        "Datenquelle: der simulierte Tai-Pan-RT-Server in diesem Programm (Beispielkurse, keine Marktdaten; "
        "Tai-Pan RT gibt es unter Linux nicht)";
    const std::string log = ausAnsi(leseDatei(Programmordner + "TaiPanRTLog.txt").value_or(""));
    EXPECT_NE(log.find(zeile), std::string::npos) << log;
    bool inDerListe = false;
    for (int i = 0; i < f->LStatusmeldungen->topLevelItemCount(); ++i)
        for (int spalte = 0; spalte < f->LStatusmeldungen->columnCount(); ++spalte)
            inDerListe |= f->LStatusmeldungen->topLevelItem(i)->text(spalte).toStdString() == zeile;
    EXPECT_TRUE(inDerListe);
}

// A damaged definitions file of the tick indices neither ends the start nor
// stops the recording: bounds that run to the highest index load at once, a
// value that cannot be read gives the load error, and the titles record on.
TEST_F(StartTest, BeschaedigteTickIndexDefinitionenDerStartZeichnetAuf) {
    namespace k = kaputteTickIndizes;
    struct Fall {
        const char* was;
        std::string inhalt;
        std::size_t meldungen;
    };
    const Fall faelle[] = {
        {"index list at the highest bound", k::listeObenOffen(), 0},
        {"member list at the highest bound", k::mitgliederObenOffen(), 0},
        {"cut off", k::abgeschnitten(), 1},
    };
    registry::schreibe(AppName, "Tick-Index", "Berechnen", "1");
    for (const Fall& f : faelle) {
        speichereEinenTitel();
        ASSERT_TRUE(schreibeAtomar(TickIndizesPfad(), f.inhalt));
        std::filesystem::remove_all(Datenordner + "Aktien");
        antworten_.fragen.clear();
        DIVO_Hauptfenster* fenster = starte();
        ASSERT_TRUE(fenster) << f.was;
        EXPECT_TRUE(fenster->isEnabled()) << f.was;
        ASSERT_EQ(antworten_.fragen.size(), f.meldungen) << f.was;
        if (f.meldungen) {
            const std::string ladefehler = "Fehler beim Laden der Tick-Index-Titel aufgetreten: ";
            EXPECT_EQ(antworten_.fragen[0].text.rfind(ladefehler, 0), 0u);
        }
        ASSERT_EQ(Titelsammlung.Count(), 1u) << f.was;
        weiter(60);
        DatenCacheTimer();
        EXPECT_GT(tickdateien("Aktien"), 0u) << f.was;
        beende();
    }
}

// The first record's time of a tick file (0: none), and every record before
// a moment.
double ersterSatz(const std::string& pfad) {
    const std::string b = leseDatei(pfad).value_or("");
    if (b.size() < 856 + 16) return 0;
    double z = 0;
    std::memcpy(&z, b.data() + 856, 8);
    return z;
}
std::string saetzeZwischen(const std::string& pfad, double von, double bis) {
    const std::string b = leseDatei(pfad).value_or("");
    std::string r;
    for (std::size_t pos = 856; pos + 16 <= b.size(); pos += 16) {
        double z = 0;
        std::memcpy(&z, b.data() + pos, 8);
        if (z >= von && z < bis) r += b.substr(pos, 16);
    }
    return r;
}

// The maintenance at start, stopped part way (the program ends after its
// first title), leaves DIVOLastEnd at the start of the gap; the next start
// asks from there and fills the gap of every title: before the first run's
// live ticks each trade file holds exactly the server's history from the
// run's start on. Once a run has completed, the stored end follows the ticks
// again; with the maintenance at start off it always does.
TEST_F(StartTest, EineAbgebrocheneDatenpflegeFuelltDieLueckeBeimNaechstenStart) {
    using namespace std::chrono;
    auto universum = taipan::SimUniversum::standard();
    universum.titel.resize(3);
    sim_ = std::make_shared<taipan::SimTaiPan>(simfeed::MarktEinstellungen{5, 0.5}, universum);
    speichereTitel(universum.titel.size());
    const double ende = dienstag(7);
    registry::schreibe(AppName, "Datenpflege", "DIVOLastEnd", Aufzeichnungsende::alsText(ende));
    registry::schreibe(AppName, "Optionen", "AutoDatenpflege", "1");
    uhr_.setzeLokal(dienstag(10) + 0.25 / 86400);
    const double ersterLiveTick = dienstag(10);
    auto pfad = [](const std::shared_ptr<clTitelDef>& t) {
        return ErmittleTitelordner(*t) + ErmittleDateiname(*t, kursart::Bezahlt);
    };
    // Every start is a new process: nothing of the module's state carries over.
    auto neuerProzess = [] {
        NeuerLauf();
    };
    auto schritt = [&](taipan::DatenpflegeLauf& l) {
        l.Schritt();
        weiter(0.1);
        DatenCacheTimer();
    };

    // First start: the first title is back-filled, then the program ends.
    DIVO_Hauptfenster* f = starte();
    ASSERT_TRUE(f);
    ASSERT_EQ(Titelsammlung.Count(), 3u);
    const auto titel = Titelsammlung.alle();
    auto lauf = Datenpflege;
    ASSERT_TRUE(lauf);
    auto gefuellt = [&](const std::shared_ptr<clTitelDef>& t) {
        return ersterSatz(pfad(t)) > 0 && ersterSatz(pfad(t)) < ersterLiveTick;
    };
    for (int i = 0; i < 100 && !gefuellt(titel[0]); ++i) schritt(*lauf);
    ASSERT_TRUE(gefuellt(titel[0]));
    ASSERT_TRUE(lauf->Laeuft());
    EXPECT_FALSE(gefuellt(titel[1]));
    beende();
    neuerProzess();
    EXPECT_EQ(registry::lese(AppName, "Datenpflege", "DIVOLastEnd", ""), Aufzeichnungsende::alsText(ende));

    // A pause, then the next start runs to its end.
    weiter(600);
    f = starte();
    ASSERT_TRUE(f);
    lauf = Datenpflege;
    ASSERT_TRUE(lauf);
    for (int i = 0; i < 1000 && lauf->Laeuft(); ++i) schritt(*lauf);
    ASSERT_FALSE(lauf->Laeuft());
    // The server's history from the run's start (an hour before the stored
    // end; its first second aside, which the stored text's last digit may
    // put before the start) to the first live tick.
    const double ab = dienstag(6, 0, 1);
    for (const auto& st : sim_->universum().titel) {
        SCOPED_TRACE(st.name);
        const auto t = Titelsammlung.finde(st.symbolNr);
        ASSERT_TRUE(t);
        const std::int64_t mitternacht = unixAusOle(dienstag(0)) * 1000;
        std::string soll;
        for (const auto& e : sim_->markt().ereignisse(st.instrument, unixAusOle(ab) * 1000 - 1,
                                                    unixAusOle(dienstag(10)) * 1000 - 1))
            if (e.art == simfeed::Ereignisart::Handel)
                soll += satz(dienstag(0) + static_cast<double>((e.zeitMs - mitternacht) / 1000) / 86400.0,
                             static_cast<float>(e.preis), static_cast<float>(std::llround(e.groesse)));
        ASSERT_FALSE(soll.empty());
        EXPECT_EQ(ersteAbweichung(saetzeZwischen(pfad(t), ab - 1e-9, ersterLiveTick), soll), "");
    }
    // The gap is closed: the stored end follows the ticks again.
    weiter(61);
    f->Logik().TickzaehlerTimer();
    EXPECT_GT(LetzterLivestempel, dienstag(10));
    EXPECT_EQ(registry::lese(AppName, "Datenpflege", "DIVOLastEnd", ""), Aufzeichnungsende::alsText(LetzterLivestempel));
    beende();
    neuerProzess();

    // Without the maintenance at start the stored end follows the ticks.
    registry::schreibe(AppName, "Datenpflege", "DIVOLastEnd", Aufzeichnungsende::alsText(ende));
    registry::schreibe(AppName, "Optionen", "AutoDatenpflege", "0");
    ASSERT_TRUE(starte());
    EXPECT_FALSE(Datenpflege);
    weiter(5);
    beende();
    EXPECT_GT(zahlAmAnfang(registry::lese(AppName, "Datenpflege", "DIVOLastEnd", "")), dienstag(10));
}

// The stored end of recording is written as the program writes it and read
// back as the next start reads it: the value that was stored, also for a
// whole second that fifteen digits would give back a few microseconds after
// itself (the last trade's stamp is one). Before 03:00 the back-fill starts
// at the stored end itself, and the gap's first second, whose later trades
// the stream never brought, is in the files whole.
TEST_F(StartTest, DieErsteSekundeDerLueckeKommtInDieDateien) {
    using namespace std::chrono;
    auto universum = taipan::SimUniversum::standard();
    universum.titel.resize(1);
    sim_ = std::make_shared<taipan::SimTaiPan>(simfeed::MarktEinstellungen{5, 2.0}, universum);
    speichereEinenTitel();
    registry::schreibe(AppName, "Optionen", "AutoDatenpflege", "1");
    const taipan::SimTitel& st = sim_->universum().titel.front();
    // A second after 01:00 with two trades or more, the first at its very
    // start, the recording stopping at it.
    auto fuenfzehnStellen = [](double ole) { return zahlAmAnfang(ersetzeAlle(zahlText(ole, 15), ",", ".")); };
    std::int64_t sekunde = 0;
    std::vector<simfeed::Ereignis> handel;
    for (std::int64_t s = unixAusOle(dienstag(1)); sekunde == 0 && s < unixAusOle(dienstag(2, 30)); ++s) {
        handel.clear();
        for (const auto& e : sim_->markt().ereignisse(st.instrument, s * 1000 - 1, s * 1000 + 999))
            if (e.art == simfeed::Ereignisart::Handel) handel.push_back(e);
        const double ole = taipan::SimTaiPan::oleAusMs(s * 1000);
        if (handel.size() >= 2 && handel[0].zeitMs == s * 1000 && handel[1].zeitMs > handel[0].zeitMs &&
            fuenfzehnStellen(ole) > ole)
            sekunde = s;
    }
    ASSERT_NE(sekunde, 0);
    const double ende = taipan::SimTaiPan::oleAusMs(sekunde * 1000);

    uhr_.setze(system_clock::time_point(seconds(sekunde - 60)));
    DIVO_Hauptfenster* f = starte();
    ASSERT_TRUE(f);
    while (sim_->jetztMs() < handel[0].zeitMs) {
        uhr_.setze(system_clock::time_point(milliseconds(std::min(sim_->jetztMs() + 100, handel[0].zeitMs))));
        sim_->Verarbeite();
        DatenCacheTimer();
    }
    EXPECT_EQ(LetzterLivestempel, ende);
    beende();
    const std::string text = registry::lese(AppName, "Datenpflege", "DIVOLastEnd", "");
    EXPECT_EQ(zahlAmAnfang(text), ende) << text;
    NeuerLauf();

    weiter(120);
    f = starte();
    ASSERT_TRUE(f);
    ASSERT_NO_FATAL_FAILURE(laufeDatenpflege());
    const auto t = Titelsammlung.finde(st.symbolNr);
    ASSERT_TRUE(t);
    const std::int64_t mitternacht = unixAusOle(dienstag(0)) * 1000;
    std::string soll;
    for (const auto& e : handel)
        soll += satz(dienstag(0) + static_cast<double>((e.zeitMs - mitternacht) / 1000) / 86400.0,
                     static_cast<float>(e.preis), static_cast<float>(std::llround(e.groesse)));
    const std::string datei = ErmittleTitelordner(*t) + ErmittleDateiname(*t, kursart::Bezahlt);
    EXPECT_EQ(ersteAbweichung(saetzeZwischen(datei, ende - 0.0001 / 86400, ende + 0.999 / 86400), soll), "");
}

// The server's clock runs 40 s behind the PC's. The stored end is the
// server's stamp of the last trade, not its arrival: the next start, right
// after midnight, back-fills from there without a margin, and every trade of
// the gap up to the stream's return stands in the file as history has it.
TEST_F(StartTest, DasGespeicherteEndeIstDerStempelDesServers) {
    using namespace std::chrono;
    auto universum = taipan::SimUniversum::standard();
    universum.titel.resize(1);
    sim_ = std::make_shared<taipan::SimTaiPan>(simfeed::MarktEinstellungen{5, 2.0}, universum);
    sim_->setzeUhrversatz(-40s);
    speichereEinenTitel();
    registry::schreibe(AppName, "Optionen", "AutoDatenpflege", "1");
    const taipan::SimTitel& st = sim_->universum().titel.front();
    uhr_.setzeLokal(dienstag(0, 20));
    registry::schreibe(AppName, "Datenpflege", "DIVOLastEnd",
                       Aufzeichnungsende::alsText(taipan::SimTaiPan::oleAusMs(sim_->jetztMs() / 1000 * 1000 - 300000)));
    ASSERT_TRUE(starte());
    ASSERT_NO_FATAL_FAILURE(laufeDatenpflege());
    for (int i = 0; i < 300; ++i) {
        weiter(0.1);
        DatenCacheTimer();
    }
    auto t = Titelsammlung.finde(st.symbolNr);
    ASSERT_TRUE(t);
    const std::string datei = ErmittleTitelordner(*t) + ErmittleDateiname(*t, kursart::Bezahlt);
    beende();
    NeuerLauf();
    const std::string inhalt = leseDatei(datei).value_or("");
    ASSERT_GT(inhalt.size(), 856u + 16u);
    double letzter = 0;
    std::memcpy(&letzter, inhalt.data() + inhalt.size() - 16, 8);
    EXPECT_EQ(registry::lese(AppName, "Datenpflege", "DIVOLastEnd", ""), Aufzeichnungsende::alsText(letzter));

    weiter(120);
    ASSERT_TRUE(starte());
    ASSERT_NO_FATAL_FAILURE(laufeDatenpflege());
    t = Titelsammlung.finde(st.symbolNr);
    ASSERT_TRUE(t && t->LiveBegonnen(kursart::Bezahlt));
    // From the second of the last trade recorded to the second in which the
    // stream came back: history's records. The trades of that first second
    // were recorded live and keep the stream's finer stamps; they are
    // compared at the second.
    const double von = GanzeSekundeVon(letzter);
    const double bis = GanzeSekundeVon(t->NahtZu(kursart::Bezahlt)->liveAb());
    ASSERT_GT(bis - von, 120.0 / 86400);
    const std::int64_t mitternacht = unixAusOle(dienstag(0)) * 1000;
    std::string soll;
    for (const auto& e : sim_->markt().ereignisse(st.instrument, unixAusOle(von) * 1000 - 1,
                                                unixAusOle(bis) * 1000 - 1))
        if (e.art == simfeed::Ereignisart::Handel)
            soll += satz(dienstag(0) + static_cast<double>((e.zeitMs - mitternacht) / 1000) / 86400.0,
                         static_cast<float>(e.preis), static_cast<float>(std::llround(e.groesse)));
    ASSERT_FALSE(soll.empty());
    std::string ist = saetzeZwischen(datei, von - 0.0001 / 86400, bis - 0.0001 / 86400);
    for (std::size_t p = 0; p + 16 <= ist.size(); p += 16) {
        auto s = Tickdatensatz::ausBytes(reinterpret_cast<const std::uint8_t*>(ist.data()) + p);
        if (s.Zeitpunkt < von + 1.0 / 86400) {
            s.Zeitpunkt = GanzeSekundeVon(s.Zeitpunkt);
            s.schreibeNach(reinterpret_cast<std::uint8_t*>(ist.data()) + p);
        }
    }
    EXPECT_EQ(ersteAbweichung(ist, soll), "");
}

// A start whose back-fill the user stopped leaves its gap open. A lost
// connection's back-fill that runs to its end afterwards asks only from ten
// minutes before the loss and closes only that gap: the stored end stays at
// the older one, so the next start asks for it again.
TEST_F(StartTest, EineNeuverbindungSchliesstNichtDieLueckeEinesAbgebrochenenStarts) {
    speichereEinenTitel();
    const double ende = dienstag(9);
    registry::schreibe(AppName, "Datenpflege", "DIVOLastEnd", Aufzeichnungsende::alsText(ende));
    registry::schreibe(AppName, "Optionen", "AutoDatenpflege", "1");
    DIVO_Hauptfenster* f = starte();
    ASSERT_TRUE(f);
    auto lauf = Datenpflege;
    ASSERT_TRUE(lauf && lauf->Laeuft());
    weiter(1);
    lauf->DatenpflegeAbbrechen();
    lauf->Schritt();
    ASSERT_FALSE(lauf->Laeuft());
    weiter(30);

    // Offline for five minutes.
    sim_->SendeStatus(-1);
    weiter(0.1);
    uhr_.vorstellen(std::chrono::minutes(5));
    sim_->SendeStatus(0);
    weiter(0.1);
    f->Logik().DatenpflegeZeitgeber();
    f->Logik().DatenpflegeZeitgeber();
    auto neu = Datenpflege;
    ASSERT_TRUE(neu && neu != lauf && neu->Laeuft());
    for (int i = 0; i < 1000 && neu->Laeuft(); ++i) {
        neu->Schritt();
        weiter(0.1);
        DatenCacheTimer();
    }
    ASSERT_FALSE(neu->Laeuft());
    EXPECT_FALSE(neu->Abbruch);
    weiter(61);
    f->Logik().TickzaehlerTimer();
    EXPECT_EQ(registry::lese(AppName, "Datenpflege", "DIVOLastEnd", ""), Aufzeichnungsende::alsText(ende));
    beende();
    EXPECT_EQ(registry::lese(AppName, "Datenpflege", "DIVOLastEnd", ""), Aufzeichnungsende::alsText(ende));
}

// The first online status after a start is no reconnection: the maintenance
// at start runs on and none is armed for a lost connection. A connection
// that was up, lost and back is one.
TEST_F(StartTest, DerStartIstKeineNeuverbindung) {
    speichereEinenTitel();
    registry::schreibe(AppName, "Datenpflege", "DIVOLastEnd", Aufzeichnungsende::alsText(dienstag(9)));
    registry::schreibe(AppName, "Optionen", "AutoDatenpflege", "1");
    DIVO_Hauptfenster* f = starte();
    ASSERT_TRUE(f);
    auto lauf = Datenpflege;
    ASSERT_TRUE(lauf && lauf->Laeuft());
    auto log = [&] { return ausAnsi(leseDatei(Programmordner + "TaiPanRTLog.txt").value_or("")); };
    weiter(1);  // the first online status and ticks
    EXPECT_EQ(Datenpflege, lauf);
    EXPECT_FALSE(lauf->Abbruch);
    EXPECT_FALSE(f->DatenpflegeZeitgeber->isActive());
    EXPECT_EQ(log().find("Datenpflege nach Verbindungsabbruch beauftragt"), std::string::npos) << log();

    // Offline for five seconds: nothing arrives meanwhile.
    sim_->SendeStatus(-1);
    weiter(0.1);
    uhr_.vorstellen(std::chrono::seconds(5));
    sim_->SendeStatus(0);
    weiter(0.1);
    EXPECT_TRUE(f->DatenpflegeZeitgeber->isActive());
    EXPECT_NE(log().find("Datenpflege nach Verbindungsabbruch beauftragt"), std::string::npos) << log();
}

// A fresh profile has no recording that ended: the start says so and no
// back-fill is asked from 30.12.1899.
TEST_F(StartTest, EinFrischesProfilHatNochKeinEnde) {
    speichereEinenTitel();
    registry::schreibe(AppName, "Optionen", "AutoDatenpflege", "1");
    ASSERT_TRUE(starte());
    EXPECT_FALSE(Datenpflege);
    const std::string log = ausAnsi(leseDatei(Programmordner + "TaiPanRTLog.txt").value_or(""));
    EXPECT_NE(log.find("Keine Datenpflege beim Programmstart: es ist noch kein Ende einer Aufzeichnung gespeichert"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("1899"), std::string::npos) << log;
}

// The recording ended 14 minutes before the program starts again, across a
// change of the clocks: on 25.10.2026 at 02:50 in the first pass of the
// repeated hour, the start at 02:04 in its second pass; on 29.03.2026 at
// 01:50, the start at 03:04 after the missing hour. The back-fill asks from
// the stored end: the trade file holds every trade up to the start once,
// stamped as history has them. The file keeps its records in the order of
// their stamps, so in autumn the second pass's four minutes stand before the
// first pass's last ten.
TEST_F(StartTest, EinEndeVorDerZeitumstellungWirdNachgeholt) {
    using namespace std::chrono;
    const struct Fall {
        const char* name;
        double tag;
        std::int64_t utcMitternacht;
    } faelle[] = {
        {"autumn", oleDatum(2026, 10, 25), 1792886400},  // 02:00 summer time
        {"spring", oleDatum(2026, 3, 29), 1774742400},   // 01:00 winter time
    };
    auto stempel = [](const std::string& s) {
        double z = 0;
        std::memcpy(&z, s.data(), 8);
        return z;
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        auto universum = taipan::SimUniversum::standard();
        universum.titel.resize(1);
        sim_ = std::make_shared<taipan::SimTaiPan>(simfeed::MarktEinstellungen{5, 2.0}, universum);
        NeuerLauf();
        std::filesystem::remove_all(Datenordner + "Aktien");
        speichereEinenTitel();
        registry::schreibe(AppName, "Optionen", "AutoDatenpflege", "1");
        const taipan::SimTitel& st = sim_->universum().titel.front();
        const std::int64_t endeSek = fall.utcMitternacht + 50 * 60;
        const std::int64_t startSek = fall.utcMitternacht + 64 * 60;
        const double ende = taipan::SimTaiPan::oleAusMs(endeSek * 1000);
        const double start = taipan::SimTaiPan::oleAusMs(startSek * 1000);
        registry::schreibe(AppName, "Datenpflege", "DIVOLastEnd", Aufzeichnungsende::alsText(ende));
        uhr_.setze(system_clock::time_point(seconds(startSek)));
        ASSERT_TRUE(starte());
        ASSERT_NO_FATAL_FAILURE(laufeDatenpflege());
        const auto t = Titelsammlung.finde(st.symbolNr);
        ASSERT_TRUE(t);
        const std::string datei = ErmittleTitelordner(*t) + ErmittleDateiname(*t, kursart::Bezahlt);
        beende();
        std::vector<std::string> handel;
        for (const auto& e : sim_->markt().ereignisse(st.instrument, endeSek * 1000 - 1, startSek * 1000 - 1))
            if (e.art == simfeed::Ereignisart::Handel)
                handel.push_back(satz(taipan::SimTaiPan::oleAusMs(e.zeitMs / 1000 * 1000),
                                      static_cast<float>(e.preis), static_cast<float>(std::llround(e.groesse))));
        ASSERT_GT(handel.size(), 500u);
        std::stable_sort(handel.begin(), handel.end(),
                         [&](const std::string& a, const std::string& b) { return stempel(a) < stempel(b); });
        std::string soll;
        for (const auto& s : handel) soll += s;
        // Without the live ticks from the start on.
        std::string ist = saetzeZwischen(datei, fall.tag, start);
        if (ende > start) ist += saetzeZwischen(datei, ende, fall.tag + 1);
        EXPECT_EQ(ersteAbweichung(ist, soll), "");
    }
}

// Runs that recorded through the hour the clocks go back, stopped in either
// pass and started again: on 25.10.2026 the recording stopped at 02:50 summer
// time and the program starts at 02:04 winter time; or it ran through the
// change and stopped at 02:50 winter time, whose stored text the next start
// reads in the first pass, at 03:05. Each trade file holds every trade once,
// in the order it happened, the records of the runs before as they were; a
// later start asking for the whole hour again brings none twice.
TEST_F(StartTest, DieWiederholteStundeStehtNachJedemStartEinmal) {
    using namespace std::chrono;
    const std::int64_t mitternacht = 1792886400;  // 00:00 UTC, 02:00 summer time
    const struct Fall {
        const char* name;
        std::int64_t ende, start;  // seconds after 00:00 UTC
    } faelle[] = {
        {"stopped at 02:50 summer time, started at 02:04 winter time", 50 * 60, 64 * 60},
        {"stopped at 02:50 winter time, started at 03:05 winter time", 110 * 60, 125 * 60},
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        auto universum = taipan::SimUniversum::standard();
        universum.titel.resize(4);
        sim_ = std::make_shared<taipan::SimTaiPan>(simfeed::MarktEinstellungen{11, 0.5}, universum);
        NeuerLauf();
        std::filesystem::remove_all(Datenordner + "Aktien");
        speichereTitel(universum.titel.size());
        registry::schreibe(AppName, "Optionen", "AutoDatenpflege", "1");
        const std::int64_t vonMs = (mitternacht - 10 * 60) * 1000;  // 01:50 summer time
        registry::schreibe(AppName, "Datenpflege", "DIVOLastEnd",
                           Aufzeichnungsende::alsText(taipan::SimTaiPan::oleAusMs(vonMs)));
        auto lebe = [&](std::int64_t bisSek) {
            while (sim_->jetztMs() < bisSek * 1000) {
                weiter(1);
                DatenCacheTimer();
            }
        };
        auto pruefe = [&](const char* wann) {
            SCOPED_TRACE(wann);
            for (const auto& st : sim_->universum().titel) {
                const auto t = Titelsammlung.finde(st.symbolNr);
                ASSERT_TRUE(t);
                const std::string datei = ErmittleTitelordner(*t) + ErmittleDateiname(*t, kursart::Bezahlt);
                EXPECT_EQ(jederSatzEinmal(sim_->markt(), st.instrument, datei, vonMs, sim_->jetztMs() - 5000), "") << st.name;
            }
        };
        // The runs before: from 01:55 summer time, live up to the stop.
        uhr_.setze(system_clock::time_point(seconds(mitternacht - 5 * 60)));
        ASSERT_TRUE(starte());
        ASSERT_NO_FATAL_FAILURE(laufeDatenpflege());
        lebe(mitternacht + fall.ende);
        beende();
        NeuerLauf();
        // The next start back-fills from the stored end.
        uhr_.setze(system_clock::time_point(seconds(mitternacht + fall.start)));
        ASSERT_TRUE(starte());
        ASSERT_NO_FATAL_FAILURE(laufeDatenpflege());
        lebe(mitternacht + fall.start + 60);
        ASSERT_NO_FATAL_FAILURE(pruefe("after the start"));
        beende();
        NeuerLauf();
        // A later start asks for the whole hour again.
        registry::schreibe(AppName, "Datenpflege", "DIVOLastEnd",
                           Aufzeichnungsende::alsText(taipan::SimTaiPan::oleAusMs(mitternacht * 1000)));
        weiter(60);
        ASSERT_TRUE(starte());
        ASSERT_NO_FATAL_FAILURE(laufeDatenpflege());
        lebe(mitternacht + fall.start + 180);
        ASSERT_NO_FATAL_FAILURE(pruefe("after a start asking for the whole hour"));
        beende();
    }
}

// The server's clock set back during a run, by minutes on an ordinary day or
// by a minute just after the clocks went back (into the repeated hour's first
// pass): the server sends what it sent since once more. The run and the next
// start, whose stream begins behind what the files already hold, write none
// of it again: each file of trades, asks and bids holds the market's records
// once, in the order they happened.
TEST_F(StartTest, EineZurueckgestellteServeruhrSchreibtNichtsZweimal) {
    using namespace std::chrono;
    const std::int64_t herbst = 1792890000;  // 25.10.2026 01:00 UTC, 02:00 winter time
    const struct Fall {
        const char* name;
        std::int64_t start;      // seconds since 1970 UTC
        std::int64_t zurueckNach;  // seconds of the run until the server's clock goes back
        seconds zurueck;
    } faelle[] = {
        {"300 s back on an ordinary day", unixAusOle(dienstag(10)), 240, 300s},
        {"120 s back on an ordinary day", unixAusOle(dienstag(10)), 240, 120s},
        {"60 s back 30 s after the clocks went back", herbst - 150, 180, 60s},
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        auto universum = taipan::SimUniversum::standard();
        universum.titel.resize(4);
        sim_ = std::make_shared<taipan::SimTaiPan>(simfeed::MarktEinstellungen{7, 1.0}, universum);
        NeuerLauf();
        std::filesystem::remove_all(Datenordner + "Aktien");
        speichereTitel(universum.titel.size());
        registry::schreibe(AppName, "Optionen", "AutoDatenpflege", "1");
        const std::int64_t vonMs = (fall.start - 600) * 1000;
        registry::schreibe(AppName, "Datenpflege", "DIVOLastEnd",
                           Aufzeichnungsende::alsText(taipan::SimTaiPan::oleAusMs(vonMs)));
        auto lebe = [&](int sekunden) {
            for (int i = 0; i < sekunden * 2; ++i) {
                weiter(0.5);
                DatenCacheTimer();
            }
        };
        auto pruefe = [&](const char* wann) {
            SCOPED_TRACE(wann);
            // Up to a whole second: the stream stamps whole seconds.
            const std::int64_t bisMs = (sim_->jetztMs() - 5000) / 1000 * 1000 - 1;
            std::size_t dateien = 0;
            for (const auto& st : sim_->universum().titel) {
                const auto t = Titelsammlung.finde(st.symbolNr);
                ASSERT_TRUE(t);
                for (const auto& [k, art] : {std::pair{kursart::Bezahlt, 0}, std::pair{kursart::Brief, 1},
                                             std::pair{kursart::Geld, 2}}) {
                    const std::string datei = ErmittleTitelordner(*t) + ErmittleDateiname(*t, k);
                    if (!dateiExistiert(datei)) continue;
                    ++dateien;
                    EXPECT_EQ(jederSatzEinmal(sim_->markt(), st.instrument, datei, vonMs, bisMs, art),
                              "")
                        << st.name << " " << k << " " << datei;
                }
            }
            EXPECT_GE(dateien, 4u);
        };
        uhr_.setze(system_clock::time_point(seconds(fall.start)));
        ASSERT_TRUE(starte());
        ASSERT_NO_FATAL_FAILURE(laufeDatenpflege());
        lebe(static_cast<int>(fall.zurueckNach));
        sim_->setzeUhrversatz(-fall.zurueck);
        lebe(30);
        ASSERT_NO_FATAL_FAILURE(pruefe("in the run"));
        beende();
        NeuerLauf();
        // The next start, its stream behind what the files hold.
        weiter(20);
        ASSERT_TRUE(starte());
        ASSERT_NO_FATAL_FAILURE(laufeDatenpflege());
        lebe(static_cast<int>(fall.zurueck.count()) + 30);
        ASSERT_NO_FATAL_FAILURE(pruefe("after the next start"));
        beende();
        sim_->setzeUhrversatz(0s);
    }
}

}  // namespace
}  // namespace vqx::test
