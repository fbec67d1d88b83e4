// rec_taipan's maintenance windows offscreen: the options dialog (stored
// choices, click rules, checks of "Starten", saving through the command),
// commands 1037 and 1040 running on the simulated server in pane 2, the run
// window shown modally, and unloading the main window during a run.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimeEdit>
#include <QTimer>
#include <cmath>
#include <filesystem>

#include "core/tickfile/format.h"
#include "core/tickfile/journal.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/registry.h"
#include "taipan/datenpflege/anbindung.h"
#include "taipan/datenpflege/datenpflege.h"
#include "taipan/datenpflege/datenpflegeoptionen.h"
#include "taipan/datenpflege/frmDatenpflegeFortschritt.h"
#include "taipan/datenpflege/frmDatenpflegeOptionen.h"
#include "taipan/fenster/DIVO_Hauptfenster.h"
#include "taipan/server/simtaipan.h"
#include "taipan/tests/testhilfe.h"

namespace vqx {
namespace {

namespace M = TaiPanRTModul;
using taipan::frmDatenpflegeFortschritt;
using taipan::frmDatenpflegeOptionen;

// OLE dates count whole days, so this is midnight; a time of day is added as a fraction, such as
// tag(10) + 9.0 / 24 for 9 o'clock.
double tag(int d) { return oleDatum(2026, 3, d); }  // March 2026: 9 Mon, 10 Tue

// The default marks a missing value, so a test can tell "never written" from any stored choice,
// including an empty one.
std::string lies(const char* k) { return registry::lese(M::AppName, "Datenpflege", k, "<fehlt>"); }

// Lets Qt's events run, and a hook see each turn (the merge lets events run).
struct QtPumpe final : Ereignisschleife {
    // May be empty. It runs after the events of the turn, so it sees the state they left behind.
    std::function<void()> bei;
    void einmal() override {
        QCoreApplication::processEvents();
        if (bei) bei();
    }
    // Ignores the time limit: one turn, then the state of the condition, which may still be false.
    // Code that waits on it therefore polls in tests instead of sleeping.
    bool warteBis(const std::function<bool()>& b, std::chrono::milliseconds) override {
        einmal();
        return b();
    }
};

// Fixture with a simulated server, a real main window and an event pump under the test's control.
// A test usually adds titles, stores choices, queues the answer to the dialog, runs a command and
// then turns events until the run has ended.
class DatenpflegeFenster : public test::ModulTest {
protected:
    DatenpflegeFenster() : sim(simfeed::MarktEinstellungen{7, 0.05}), pumpe_(pumpe) {
        // The aliasing constructor with an empty owner gives a pointer that doesn't own its
        // target: sim is a member, and releasing the pointer must not delete it.
        M::DIVOAnwendung = std::shared_ptr<taipan::TPAnwendung>(std::shared_ptr<void>{}, &sim);
        registry::schreibe(M::AppName, "Hauptfenster", "Taskbar", "1");
        fenster = std::make_unique<DIVO_Hauptfenster>();
        // An empty handler, so that closing the window in a test triggers no program end.
        fenster->Programmende = [] {};
        M::VerbindeDatenpflege(*fenster);
        fenster->show();
        // The dialog keeps its choices while it lives: each test loads its own.
        delete &taipan::DatenpflegeOptionenDialog();
    }
    // The window goes first, while the dialog, the pump and the simulated server it may still use
    // exist. The global pointer to sim is released last, before the member itself is destroyed.
    ~DatenpflegeFenster() override {
        fenster.reset();
        delete &taipan::DatenpflegeOptionenDialog();
        QCoreApplication::processEvents();
        M::EntladeDatenpflege();
        M::DatenpflegePane = {};
        M::DIVOAnwendung.reset();
    }

    // Registers the i-th title of the simulated market in the global collection. It takes over the
    // server's SymbolNr, so that requests find data; name and WKN are made up from the index. An
    // index beyond the universe throws through at().
    std::shared_ptr<clTitelDef> titel(std::size_t i, std::int16_t prio = 0, bool aktiv = true) {
        const auto& u = sim.universum().titel.at(i);
        auto t = std::make_shared<clTitelDef>();
        t->SymbolNr = u.symbolNr;
        t->Name = "Titel " + std::to_string(i);
        t->WKN = "W" + std::to_string(i);
        t->Katalog = "Aktien";
        t->Börsenplatz = "XETRA";
        t->BackfillPrioritaet = prio;
        t->setzeAktiv(aktiv);
        M::Titelsammlung.fuegeAn(t);
        return t;
    }
    // Joins folder and name without a separator, so the folder has to end with one.
    std::string pfad(clTitelDef& t) { return M::ErmittleTitelordner(t) + M::ErmittleDateiname(t, 0); }
    // Counts whole records in the title's file. A missing file or one shorter than the header
    // gives 0, and that test also keeps the unsigned subtraction from wrapping. A header plus
    // three records gives 3; a partial record at the end is dropped by the division.
    std::size_t saetze(clTitelDef& t) {
        const auto n = std::filesystem::exists(pfad(t)) ? std::filesystem::file_size(pfad(t)) : 0;
        return n < KopfLaenge ? 0 : (n - KopfLaenge) / SatzLaenge;
    }
    // Null when the pane is gone or holds another widget. Look it up again after events have run,
    // since the pane disappears with the end of the run.
    frmDatenpflegeFortschritt* form() {
        auto* dock = taipan::Datenpflegedock(fenster.get());
        return dock ? qobject_cast<frmDatenpflegeFortschritt*>(dock->widget()) : nullptr;
    }
    // Confirms the options dialog as soon as it is shown, after `vorher`.
    void bestaetigeDialog(std::function<void(frmDatenpflegeOptionen&)> vorher = {}) {
        // Has to be queued before the command: the command doesn't return until the dialog is
        // closed, and the timer fires in the events running meanwhile. The hook is captured by
        // value because it outlives this call.
        QTimer::singleShot(0, [vorher] {
            auto& d = taipan::DatenpflegeOptionenDialog();
            if (vorher) vorher(d);
            d.Okay->click();
        });
    }
    // Lets the run go on until it has ended; what the window showed meanwhile.
    std::vector<std::string> laufeBisEnde() {
        std::vector<std::string> gesehen;
        // The bound turns a run that hangs into a failed check in the caller rather than a test
        // that never returns.
        for (int i = 0; i < 20000 && M::DatenpflegeLaeuft; ++i) {
            // Fetch the form after the events, not before: this turn may have ended the run and
            // freed it.
            QCoreApplication::processEvents();
            if (auto* f = form(); f && f->isVisible()) gesehen.push_back(f->Datumlabel->text().toStdString());
        }
        // One more turn for whatever the end of the run has queued.
        QCoreApplication::processEvents();
        return gesehen;
    }

    taipan::SimTaiPan sim;
    QtPumpe pumpe;
    // Declared after pumpe because it is built from it; so it is also destroyed before the pump.
    EreignisschleifeEinsetzen pumpe_;
    std::unique_ptr<DIVO_Hauptfenster> fenster;
};

TEST_F(DatenpflegeFenster, OptionsOpenWithTheStoredChoicesAndFollowTheClickRules) {
    // The test clock stands at 10 March 2026, 10:00. Three days back gives 7 March; 0,375 of a
    // day, written with a decimal comma, is 9:00; and 6 = 4 + 2 leaves out the 1 that stands for
    // optBezahlt, so Brief and Geld are checked.
    registry::schreibe(M::AppName, "Datenpflege", "TPStartTage", "3");
    registry::schreibe(M::AppName, "Datenpflege", "TPUhrzeit", "0,375");
    registry::schreibe(M::AppName, "Datenpflege", "TPFelder", "6");
    registry::schreibe(M::AppName, "Datenpflege", "TPTitelWahl", "1");
    frmDatenpflegeOptionen d;
    d.Lade();
    EXPECT_EQ(d.Datumfeld->date(), QDate(2026, 3, 7));
    EXPECT_EQ(d.Zeitfeld->time(), QTime(9, 0, 0));
    EXPECT_FALSE(d.optBezahlt->isChecked());
    EXPECT_TRUE(d.optBrief->isChecked() && d.optGeld->isChecked());
    EXPECT_TRUE(d.optWelcheTitel[1]->isChecked());
    EXPECT_FALSE(d.optBezahlt->isEnabled());  // kinds only for marked titles
    EXPECT_TRUE(d.optAktualBisAktuell->isChecked());
    EXPECT_FALSE(d.BisDatumfeld->isEnabled());
    EXPECT_EQ(d.BisDatumfeld->date(), QDate(2026, 3, 10));

    d.optWelcheTitel[0]->click();
    EXPECT_TRUE(d.optBezahlt->isEnabled());
    d.optGesamteHistorie->click();
    EXPECT_FALSE(d.Datumfeld->isEnabled() || d.Zeitfeld->isEnabled());
    // The box was checked, so this click clears it, and the end date becomes free to edit.
    d.optAktualBisAktuell->click();
    EXPECT_TRUE(d.BisDatumfeld->isEnabled());
    // Set from code without a click: the text has to follow the value itself.
    d.BackFillPrioSchieber->setValue(5);
    EXPECT_EQ(d.BackfillPrioInfo->text().toStdString(), "(Am höchsten)");

    // The priority form of the main window.
    M::DatenpflegeDialogVorbereitung v;
    v.caption = "Datenpflege von Titeln ab bestimmter Priorität";
    v.nachPrioritaet = true;
    v.prioritaet = -2;
    // Prepares the dialog that was just clicked through, so the form must override earlier
    // choices: optWelcheTitel[0] was selected above and has to give way to [1].
    d.Vorbereiten(v);
    EXPECT_EQ(d.windowTitle().toStdString(), v.caption);
    // isHidden and not isVisible, because this dialog is never shown and isVisible would be false
    // for every child.
    EXPECT_TRUE(d.Frame3[0]->isHidden());
    EXPECT_FALSE(d.Frame4->isHidden());
    EXPECT_EQ(d.BackFillPrioSchieber->value(), -2);
    EXPECT_TRUE(d.optWelcheTitel[1]->isChecked());
    EXPECT_FALSE(d.optWelcheTitel[0]->isEnabled() || d.optBezahlt->isEnabled() || d.optGeld->isEnabled());
}

TEST_F(DatenpflegeFenster, StartenChecksBeforeItCloses) {
    frmDatenpflegeOptionen d;
    d.Lade();
    d.show();
    // One set of inputs with its expected outcome: a message that keeps the dialog open, or
    // acceptance, which hides it and sets Tag to "OK".
    struct Fall {
        const char* name;
        QDate datum;
        QTime zeit;
        bool bezahlt;
        // Scripted replies to the message boxes. The twelve-week cases need one, as the same input
        // is refused or accepted depending on the answer.
        std::deque<int> antworten;
        const char* meldung;  // nullptr: accepted
    };
    // The clock reads 10 March, 10:00, so 11:00 that day lies in the future and 9:00 doesn't. From
    // 14 December to 10 March are 86 days, just over the 84 days of twelve weeks.
    const Fall faelle[] = {
        {"later today", QDate(2026, 3, 10), QTime(11, 0), true, {}, "Ungültiges Startdatum/Zeit! Geben Sie"},
        {"no price kind", QDate(2026, 3, 9), QTime(0, 0), false, {}, "Wählen Sie bitte mindestens einen Kurstyp aus."},
        {"twelve weeks, cancelled", QDate(2025, 12, 14), QTime(0, 0), true, {meldung::ErgebnisAbbrechen},
         "Sie starten hiermit einer Datenpflege über mehr als 12 Wochen."},
        {"twelve weeks, agreed", QDate(2025, 12, 14), QTime(0, 0), true, {meldung::ErgebnisOK}, nullptr},
        {"earlier today", QDate(2026, 3, 10), QTime(9, 0), true, {}, nullptr},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        antworten_.fragen.clear();
        antworten_.antworten = f.antworten;
        // All cases share one dialog. A leftover "OK" from an accepted case would spoil the next
        // check, and an accepted dialog is hidden and has to be shown again.
        d.Tag.clear();
        d.show();
        d.Datumfeld->setDate(f.datum);
        d.Zeitfeld->setTime(f.zeit);
        d.optBezahlt->setChecked(f.bezahlt);
        d.Okay_Click();
        if (f.meldung) {
            ASSERT_EQ(antworten_.fragen.size(), 1u);
            // rfind with position 0 compares the beginning alone, so the table can hold just the
            // start of a longer message.
            EXPECT_EQ(antworten_.fragen[0].text.rfind(f.meldung, 0), 0u) << antworten_.fragen[0].text;
            EXPECT_TRUE(d.Tag.isEmpty());
            EXPECT_TRUE(d.isVisible());
        } else {
            EXPECT_EQ(d.Tag, QStringLiteral("OK"));
            EXPECT_FALSE(d.isVisible());
        }
    }
    // Left by the last case: date and time combined into one OLE date. The tolerance of 1e-9 days
    // is under a tenth of a millisecond.
    EXPECT_NEAR(d.Datum, tag(10) + 9.0 / 24, 1e-9);

    // A double click on a title choice starts as "Starten" does.
    d.Tag.clear();
    d.show();
    // A disabled widget ignores mouse events, so the choice is enabled first, whatever Lade left.
    d.optWelcheTitel[0]->setEnabled(true);
    QMouseEvent doppel(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(d.optWelcheTitel[0], &doppel);
    EXPECT_EQ(d.Tag, QStringLiteral("OK"));
    EXPECT_TRUE(d.optWelcheTitel[0]->isChecked());
}

TEST_F(DatenpflegeFenster, Command1037RunsTheActiveTitlesInPane2AndSavesTheChoices) {
    // The inactive title has the highest priority of the three, which shows that this command goes
    // by the active state and not by priority.
    auto a = titel(0), b = titel(1, 3), ruhend = titel(2, 5, false);
    registry::schreibe(M::AppName, "Datenpflege", "TPStartTage", "1");
    // A day waiting in the queue; starting the manual run has to empty it.
    M::DatenpflegeWarteschlange = {tag(9)};
    ASSERT_TRUE(fenster->Befehl(1037)->isEnabled() && fenster->Befehl(1040)->isEnabled());
    bestaetigeDialog([](frmDatenpflegeOptionen& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Datenpflege der aktiven Titel");
        d.optNeueBackfillmethode->setChecked(false);
    });
    fenster->BefehlAusfuehren(1037);
    ASSERT_TRUE(M::Datenpflege);
    EXPECT_TRUE(M::ManuelleDatenpflegeLaeuft);
    EXPECT_TRUE(M::DatenpflegeWarteschlange.empty());
    auto* dock = taipan::Datenpflegedock(fenster.get());
    ASSERT_TRUE(dock);
    EXPECT_EQ(dock->windowTitle().toStdString(), "Datenpflege (gestartet 10.03.2026 10:00:00)");
    EXPECT_EQ(fenster->dockWidgetArea(dock), Qt::RightDockWidgetArea);
    // The choices as saved on "Starten": one day back from 10 March is the 9th, field value 1 is
    // optBezahlt alone, and Schnell is 0 because the hook cleared optNeueBackfillmethode.
    EXPECT_EQ(lies("TPStartTage"), "1");
    EXPECT_EQ(lies("TPTitelWahl"), "1");
    EXPECT_EQ(lies("TPFelder"), "1");
    EXPECT_EQ(lies("DIVOAktualBisAktuell"), "1");
    EXPECT_EQ(lies("DIVOEndDatum"), "10.03.2026");
    EXPECT_EQ(lies("Schnell"), "0");

    // A second start is refused while it runs.
    fenster->BefehlAusfuehren(1040);
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text, "Es läuft bereits eine Datenpflege (automatische Aktualisierung).");

    const auto gesehen = laufeBisEnde();
    // The label changes during the run, so its texts were collected turn by turn; the 9th must
    // have appeared at least once.
    EXPECT_NE(std::find(gesehen.begin(), gesehen.end(), "Datum: 09.03.2026"), gesehen.end());
    EXPECT_FALSE(M::DatenpflegeLaeuft || M::ManuelleDatenpflegeLaeuft || M::Datenpflege);
    EXPECT_FALSE(taipan::Datenpflegedock(fenster.get()));
    EXPECT_GT(saetze(*a), 0u);
    EXPECT_GT(saetze(*b), 0u);
    EXPECT_EQ(saetze(*ruhend), 0u);
}

TEST_F(DatenpflegeFenster, Command1040TakesTitlesFromTheChosenPriorityActiveOrNot) {
    // The title with the low priority is active and the one with the high priority isn't, so a
    // choice by active state would pick the wrong one.
    auto niedrig = titel(0, 1), hoch = titel(1, 4, false);
    registry::schreibe(M::AppName, "Datenpflege", "TPStartTage", "1");
    registry::schreibe(M::AppName, "Datenpflege", "BackfillAbPrioritaet", "3");
    bestaetigeDialog([](frmDatenpflegeOptionen& d) {
        EXPECT_EQ(d.BackFillPrioSchieber->value(), 3);
        EXPECT_FALSE(d.Frame4->isHidden());
        d.BackFillPrioSchieber->setValue(4);
    });
    fenster->BefehlAusfuehren(1040);
    ASSERT_TRUE(M::Datenpflege);
    // Compares the pointers, so it has to be the very object from the collection.
    EXPECT_EQ(M::Datenpflege->cAktualTitel, (std::vector<std::shared_ptr<clTitelDef>>{hoch}));
    EXPECT_EQ(lies("BackfillAbPrioritaet"), "4");
    laufeBisEnde();
    EXPECT_GT(saetze(*hoch), 0u);
    EXPECT_EQ(saetze(*niedrig), 0u);

    // Cancelling the dialog writes nothing and starts nothing.
    registry::loesche(M::AppName, "Datenpflege", "BackfillAbPrioritaet");
    QTimer::singleShot(0, [] { taipan::DatenpflegeOptionenDialog().Abbruch->click(); });
    fenster->BefehlAusfuehren(1040);
    EXPECT_FALSE(M::Datenpflege);
    EXPECT_EQ(lies("BackfillAbPrioritaet"), "<fehlt>");
}

TEST_F(DatenpflegeFenster, CancelButtonAsksAndEndsTheRun) {
    auto a = titel(0), b = titel(1);
    registry::schreibe(M::AppName, "Datenpflege", "TPStartTage", "5");
    bestaetigeDialog();
    fenster->BefehlAusfuehren(1037);
    ASSERT_TRUE(form());
    // Used up in order: the first click is answered with No and leaves the run alone, the second
    // with Yes.
    antworten_.antworten = {meldung::ErgebnisNein, meldung::ErgebnisJa};
    form()->btnAbbruch->click();
    EXPECT_FALSE(M::Datenpflege->Abbruch);
    form()->btnAbbruch->click();
    // The button merely sets the flag; the run ends itself in the turns that follow.
    EXPECT_TRUE(M::Datenpflege->Abbruch);
    EXPECT_EQ(antworten_.fragen.back().text, "Datenpflege jetzt abbrechen?");
    laufeBisEnde();
    EXPECT_FALSE(M::Datenpflege || M::DatenpflegeLaeuft);
    EXPECT_EQ(saetze(*a) + saetze(*b), 0u);
}

TEST_F(DatenpflegeFenster, UnloadDuringARunLeavesNothingDangling) {
    // Once while the first day loads, once from inside a merge.
    for (const bool imMerge : {false, true}) {
        SCOPED_TRACE(imMerge ? "inside the merge" : "while loading");
        // The first round destroyed the window, so the second repeats the setup of the fixture's
        // constructor.
        if (!fenster) {
            fenster = std::make_unique<DIVO_Hauptfenster>();
            fenster->Programmende = [] {};
            M::VerbindeDatenpflege(*fenster);
            fenster->show();
        }
        // The title of the previous round would otherwise stay in the collection beside the new
        // one.
        M::Titelsammlung.leere();
        auto a = titel(0);
        registry::schreibe(M::AppName, "Datenpflege", "TPStartTage", "1");
        bestaetigeDialog();
        fenster->BefehlAusfuehren(1037);
        ASSERT_TRUE(M::DatenpflegeLaeuft);
        bool entladen = false;
        auto entlade = [&](bool jetzt) {
            if (entladen || !jetzt) return;
            // Set before the call, so that a second call arriving while Entlade still works
            // returns at once.
            entladen = true;
            fenster->Entlade();
        };
        bool gepostet = false;
        // Called from the pump's turns. The status text tells that saving has begun, and gepostet
        // keeps later turns from queuing a second unload. In the loading round it returns at once.
        pumpe.bei = [&] {
            auto* f = form();
            if (!imMerge || gepostet || !f || f->Statuslabel->text() != QStringLiteral("Status: Daten speichern"))
                return;
            gepostet = true;
            // From inside an event, as a signal would: the pane and its form
            // are then freed in the merge's next turn.
            QTimer::singleShot(0, fenster.get(), [&] { entlade(true); });
        };
        for (int i = 0; i < 20000 && !entladen; ++i) {
            QCoreApplication::processEvents();
            auto* f = form();
            // The loading round unloads here, as soon as the label shows the first day. In the
            // merge round the argument is false and the posted timer does it.
            entlade(!imMerge && f && f->Datumlabel->text().startsWith(QStringLiteral("Datum: 09")));
        }
        // The hook refers to locals of this round, while the pump outlives them, so it has to go
        // before the round ends.
        pumpe.bei = nullptr;
        ASSERT_TRUE(entladen);
        EXPECT_FALSE(M::DatenpflegeLaeuft || M::ManuelleDatenpflegeLaeuft || M::Datenpflege);
        fenster.reset();
        // Further turns after the window is gone give leftover timers and queued calls the chance
        // to fire on freed objects, if there are any.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        EXPECT_FALSE(M::DatenpflegeLaeuft);
        // The file holds whole records after the header; a merge under way was finished.
        if (std::filesystem::exists(pfad(*a))) {
            EXPECT_EQ((std::filesystem::file_size(pfad(*a)) - KopfLaenge) % SatzLaenge, 0u);
        }
        // A journal left behind would mean that a merge stopped halfway.
        EXPECT_FALSE(dateiExistiert(Journalpfad(pfad(*a))));
    }
}

TEST_F(DatenpflegeFenster, RunWindowShownModallyRunsAGivenTitleList) {
    // The list names the inactive title and leaves out the active one: the run has to follow the
    // list and not the active state.
    auto a = titel(0), b = titel(1, 0, false);
    M::DatenpflegeWahl w;
    w.startTag = tag(9);
    auto lauf = M::NeuerDatenpflegeLauf(w, {b}, false);
    std::string caption;
    bool sichtbar = false;
    // Fires inside the modal loop. Capturing by reference works because the call below doesn't
    // return before the window closes.
    QTimer::singleShot(0, [&] {
        auto* modal = qobject_cast<frmDatenpflegeFortschritt*>(QApplication::activeModalWidget());
        ASSERT_TRUE(modal);
        caption = modal->windowTitle().toStdString();
        sichtbar = M::Hauptfenster.DatenpflegeFensterSichtbar && M::Hauptfenster.DatenpflegeFensterSichtbar() &&
                   M::ManuelleDatenpflegeLaeuft;
    });
    // True for a run that got to its end; the closed window further down gives false.
    EXPECT_TRUE(M::FuehreDatenpflegeModalAus(lauf, "Datenpflege (gestartet 10.03.2026 10:00:00)", fenster.get()));
    EXPECT_EQ(caption, "Datenpflege (gestartet 10.03.2026 10:00:00)");
    EXPECT_TRUE(sichtbar);
    EXPECT_FALSE(M::Datenpflege || M::DatenpflegeLaeuft || M::ManuelleDatenpflegeLaeuft);
    EXPECT_GT(saetze(*b), 0u);
    EXPECT_EQ(saetze(*a), 0u);
    EXPECT_FALSE(QApplication::activeModalWidget());

    // Closed from code (a quit signal closes every dialog) while it runs:
    // no question, and the run ends with its window.
    antworten_.fragen.clear();
    // The test keeps its own pointer to the run, so its state can still be asked after the window
    // has closed.
    lauf = M::NeuerDatenpflegeLauf(w, {a}, false);
    QTimer::singleShot(0, [] {
        if (auto* modal = QApplication::activeModalWidget()) modal->close();
    });
    EXPECT_FALSE(M::FuehreDatenpflegeModalAus(lauf, "Datenpflege", fenster.get()));
    EXPECT_TRUE(antworten_.fragen.empty());
    EXPECT_FALSE(lauf->Laeuft());
    EXPECT_FALSE(M::Datenpflege || M::DatenpflegeLaeuft || M::ManuelleDatenpflegeLaeuft);
}

}  // namespace
}  // namespace vqx
