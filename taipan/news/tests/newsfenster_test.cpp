// The news windows offscreen: the progress window in pane 3 driven by its
// timer to the end or to a cancel, the start dialog's days and priority, the
// options dialog and the keys both dialogs save.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cmath>

#include "formulare/tests/modalhilfe.h"
#include "platform/dateien.h"
#include "platform/registry.h"
#include "taipan/news/frmNewsBackfill.h"
#include "taipan/news/tests/newsattrappe.h"
#include "taipan/tests/testhilfe.h"

namespace vqx::test {
namespace {

using namespace TaiPanRTModul;
using namespace newsattrappe;

// Gives each test its own main window and a stub News object that the module and the test share,
// so entries a test appends to its list are what a run finds there.
class NewsFensterTest : public ModulTest {
protected:
    // The module's globals are reset before the window is installed, so nothing from an earlier
    // test shows up. The three categories carry separate bits (4, 16, 1), which lets a filter
    // value be read as a sum of chosen ones.
    NewsFensterTest() {
        NewsNeuerLauf();
        NewsBackfillAnzeige = {};
        haupt_ = std::make_unique<QMainWindow>();
        haupt_->resize(600, 400);
        haupt_->show();
        InstalliereNewsFenster(haupt_.get());
        news_->kategorien = {{"Ad-hoc", 4}, {"Börse", 16}, {"Konjunktur", 1}};
        UebernehmeNewsObjekt(news_);
    }
    // The window goes first and pending events are worked off while the module's hooks are still
    // set. Only then are the globals cleared for the next test.
    ~NewsFensterTest() override {
        haupt_.reset();
        QApplication::processEvents();
        NewsNeuerLauf();
        NewsFenster = {};
        NewsBackfillAnzeige = {};
    }
    void imListe(double zeit, std::int32_t nr) { news_->liste->eintraege.push_back(std::make_shared<Eintrag>(zeit, nr)); }
    // Counts records by file size over the fixed record length. A missing file counts as 0, so it
    // can be asked before anything was written.
    static std::size_t saetze() { return leseDatei(NewsIndexPfad()).value_or("").size() / NewsIndexSatzLaenge; }
    // The default "fehlt" tells a key that was never written from one saved as "0".
    static std::string lese(const char* schluessel) { return registry::lese(AppName, "Optionen", schluessel, "fehlt"); }
    // The pane goes through deleteLater.
    static bool paneDa() {
        // Pending events must run before the question, or a pane already given up for deletion
        // would still be found.
        QApplication::processEvents();
        return NewsBackfillPaneFenster() != nullptr;
    }

    std::unique_ptr<QMainWindow> haupt_;
    std::shared_ptr<News> news_ = std::make_shared<News>();
};

TEST_F(NewsFensterTest, FortschrittsfensterImPaneLaeuftBisZumEnde) {
    // Entries at 09:00, 09:01 and 09:02 with the numbers 10 to 12, all after the 08:00 start, so
    // the last one shown must be number 12.
    for (int i = 0; i < 3; ++i) imListe(dienstag(9, i), 10 + i);
    NewsBackfillStarten(dienstag(8), true);

    frmNewsBackfill* form = NewsBackfillFenster();
    QDockWidget* pane = NewsBackfillPaneFenster();
    ASSERT_TRUE(form && pane);
    EXPECT_EQ(pane->objectName(), "Pane3");
    EXPECT_EQ(haupt_->dockWidgetArea(pane), Qt::BottomDockWidgetArea);
    // The title names the moment the run was started, 10:00, not the 08:00 from which news is
    // fetched.
    EXPECT_EQ(pane->windowTitle(), "News nachladen (gestartet 10.03.2026 10:00:00)");
    EXPECT_TRUE(form->Zeitgeber->isActive());
    EXPECT_EQ(form->Zeitgeber->interval(), 100);
    EXPECT_EQ(form->Info3->text(), "3 Nachrichten laden...");
    // One more than the three queued entries: after the batch the bar stands at 3 of 4, and the
    // run still counts as running.
    EXPECT_EQ(form->Fortschritt->maximum(), 4);

    // The tick is called directly, so the test need not wait for the 100 ms timer.
    form->Zeitgeber_Timer();  // one batch takes all three
    EXPECT_EQ(saetze(), 3u);
    EXPECT_EQ(form->Info1->text(), "News Nr. 12 vom 10.03.2026 09:02:00");
    EXPECT_EQ(form->Info2->text(), "Quelle");
    EXPECT_EQ(form->Info3->text(), "Noch 0 Nachrichten laden...");
    EXPECT_EQ(form->Fortschritt->value(), 3);
    EXPECT_TRUE(NewsBackfillLaeuft());

    form->Zeitgeber_Timer();  // the queue is empty: finished
    form->Zeitgeber_Timer();  // ends the run and takes the pane down
    EXPECT_FALSE(NewsBackfillLaeuft());
    EXPECT_FALSE(paneDa());
    EXPECT_EQ(saetze(), 3u);
}

TEST_F(NewsFensterTest, AbbrechenUndSchliessfeldBeendenNachDerFrage) {
    // A hundred entries one second apart: two batches of 40 leave 20 over, so a cancel after them
    // still has something to drop.
    for (int i = 0; i < 100; ++i) imListe(dienstag(9) + i / 86400.0, i + 1);
    NewsBackfillStarten(dienstag(8), true);
    frmNewsBackfill* form = NewsBackfillFenster();
    ASSERT_TRUE(form);
    form->Zeitgeber_Timer();
    EXPECT_EQ(saetze(), 40u);  // one batch without bodies, no priority

    // The pane's close box asks like the button; "Nein" goes on.
    antworten_.antworten = {meldung::ErgebnisNein};
    // The question is asked within close(), so its answer has to be laid out beforehand.
    NewsBackfillPaneFenster()->close();
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text, "Soll der News-Backfill wirklich beendet werden?");
    EXPECT_TRUE(paneDa());
    form->Zeitgeber_Timer();
    EXPECT_EQ(saetze(), 80u);

    antworten_.antworten = {meldung::ErgebnisJa};
    form->Abbruch->click();
    EXPECT_EQ(antworten_.fragen.size(), 2u);
    // The confirmed cancel gets one more tick before the run is checked. Had that tick still taken
    // a batch, the count would be 100 instead of 80.
    form->Zeitgeber_Timer();
    EXPECT_FALSE(NewsBackfillLaeuft());
    EXPECT_FALSE(paneDa());
    EXPECT_EQ(saetze(), 80u);  // what was written stays, the rest is dropped
}

TEST_F(NewsFensterTest, HauptfensterWegNimmtDieWarteschlangeMit) {
    imListe(dienstag(9), 1);
    NewsBackfillStarten(dienstag(8), true);
    ASSERT_TRUE(NewsBackfillLaeuft());
    // Destroys the window in the middle of a run, with the one entry still queued because no tick
    // has run.
    haupt_.reset();
    EXPECT_FALSE(NewsBackfillLaeuft());
    // Without a window the next run drops its queue at once.
    NewsBackfillStarten(dienstag(8), true);
    EXPECT_FALSE(NewsBackfillLaeuft());
}

TEST_F(NewsFensterTest, StartdialogTageUndPrioritaet) {
    Wachhund wachhund;
    // With recording off, the options dialog would come before the start dialog.
    Optionen.NewsSpeichern = true;
    // Nine entries at noon, oldest first: number 92 is eight days old, number 100 is today's.
    for (int tag = 8; tag >= 0; --tag) imListe(dienstag(12) - tag, 100 - tag);
    registry::schreibe(AppName, "Optionen", "NewsBackfillTage", "3");
    registry::schreibe(AppName, "Optionen", "NewsBackfillPrio", "1");

    QStringList eintraege;
    int gewaehlt = -1;
    bool prio = false;
    // The handler has to be registered before the dialog is opened, because the modal call returns
    // only once the dialog is closed. What it reads is kept in locals and compared afterwards.
    imModalenFenster([&](QWidget* w) {
        auto* d = qobject_cast<frmNewsBackfillStart*>(w);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), "News nachladen");
        for (int i = 0; i < d->LAnzahlTage->count(); ++i) eintraege << d->LAnzahlTage->itemText(i);
        gewaehlt = d->LAnzahlTage->currentIndex();
        prio = d->optNewsBackfillPrio->isChecked();
        d->LAnzahlTage->setCurrentIndex(6);
        d->optNewsBackfillPrio->setChecked(false);
        d->Okay->click();
    });
    ZeigeNewsBackfillStart();
    EXPECT_EQ(eintraege, QStringList({"1", "2", "3", "4", "5", "6", "7"}));
    // The stored "3" days preselect index 2, as the list begins at one day.
    EXPECT_EQ(gewaehlt, 2);
    EXPECT_TRUE(prio);
    EXPECT_EQ(lese("NewsBackfillTage"), "7");
    EXPECT_EQ(lese("NewsBackfillPrio"), "0");
    EXPECT_FALSE(NewsBackfillMitPrioritaet);
    // Seven days: from six days before today's midnight on.
    ASSERT_TRUE(NewsBackfillLaeuft());
    EXPECT_EQ(NewsWarteschlange->size(), 7u);
    // Numbers 94 to 100 are queued, 100 - 6 being the oldest. 92 and 93 lie before the range.
    EXPECT_EQ(NewsWarteschlange->front()->Nummer(), 94);

    // A second start is refused while this one runs.
    ZeigeNewsBackfillStart();
    EXPECT_EQ(antworten_.fragen.back().text,
              "Es läuft bereits ein Nachladen von News. Wiederholen Sie den Vorgang bitte später.");
}

TEST_F(NewsFensterTest, StartdialogAbbrechenAendertNichts) {
    Wachhund wachhund;
    Optionen.NewsSpeichern = true;
    imListe(dienstag(9), 1);
    imModalenFenster([](QWidget* w) {
        auto* d = qobject_cast<frmNewsBackfillStart*>(w);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->LAnzahlTage->currentIndex(), 0);  // defaults: one day, no priority
        EXPECT_FALSE(d->optNewsBackfillPrio->isChecked());
        // The choice is changed before closing, so a close that saved would leave "5" in the
        // registry instead of no key at all.
        d->LAnzahlTage->setCurrentIndex(4);
        d->close();  // the close box
    });
    ZeigeNewsBackfillStart();
    EXPECT_FALSE(NewsBackfillLaeuft());
    EXPECT_EQ(lese("NewsBackfillTage"), "fehlt");
    EXPECT_EQ(lese("NewsBackfillPrio"), "fehlt");
}

TEST_F(NewsFensterTest, OptionenDialogSpeichertSeineSchluessel) {
    Wachhund wachhund;
    Optionen.NewsAboFilter = 1;  // shares a bit with "Konjunktur" only
    bool aus = false, ausgewaehlt = false, konjunktur = false;
    std::size_t meldungen = 0;
    imModalenFenster([&](QWidget* w) {
        auto* d = qobject_cast<frmNewsEinstellungen*>(w);
        ASSERT_TRUE(d);
        ASSERT_EQ(d->LNewsAbos->count(), 3);
        EXPECT_EQ(d->LNewsAbos->item(1)->text(), "Börse");
        // The list keeps the order of the categories, so item 2 is "Konjunktur" and item 0
        // "Ad-hoc".
        konjunktur = d->LNewsAbos->item(2)->isSelected() && !d->LNewsAbos->item(0)->isSelected();
        // While recording is off, the settings that depend on it are locked. The click on the next
        // line must unlock them.
        aus = !d->optNewsAutoBackfill->isEnabled() && !d->optTextbodySpeichern->isEnabled() && !d->LNewsAbos->isEnabled();
        d->optNewsSpeichern->click();
        ausgewaehlt = d->optNewsAutoBackfill->isEnabled() && d->optTextbodySpeichern->isEnabled() && d->LNewsAbos->isEnabled();
        d->btnDeSelectAll->click();
        d->Okay->click();  // recording on, nothing chosen: refused, the dialog stays
        // Counted while the dialog is still open, so the one message belongs to the refused Okay.
        meldungen = antworten_.fragen.size();
        EXPECT_TRUE(d->isVisible());
        d->btnSelectAll->click();
        // Everything except "Konjunktur" stays selected, which gives the filter 4 + 16 = 20.
        d->LNewsAbos->item(2)->setSelected(false);
        d->optNewsAutoBackfill->setChecked(true);
        d->Okay->click();
    });
    NewsSpeicherungEinstellen();
    EXPECT_TRUE(konjunktur);
    EXPECT_TRUE(aus);
    EXPECT_TRUE(ausgewaehlt);
    ASSERT_EQ(meldungen, 1u);
    EXPECT_EQ(antworten_.fragen[0].text,
              "Wählen Sie bitte mindestens ein News-Abo zur Aufzeichnung aus, wenn Sie News speichern möchten.");
    EXPECT_EQ(lese("NewsSpeichern"), "1");
    EXPECT_EQ(lese("NewsAboFilter"), "20");
    EXPECT_EQ(lese("NewsAutoBackfill"), "1");
    EXPECT_EQ(lese("NewsBodySpeichern"), "0");
    // A single subscription with the new filter: the refused Okay must not have sent one.
    EXPECT_EQ(news_->aufrufe, std::vector<std::string>({"Abonniere 20"}));

    // Cancel changes nothing.
    imModalenFenster([](QWidget* w) {
        auto* d = qobject_cast<frmNewsEinstellungen*>(w);
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->optNewsSpeichern->isChecked());
        EXPECT_TRUE(d->LNewsAbos->item(0)->isSelected() && d->LNewsAbos->item(1)->isSelected());
        // Switches recording off and then cancels. Registry, options in memory and the number of
        // subscriptions must all stay as they were.
        d->optNewsSpeichern->click();
        d->Abbruch->click();
    });
    NewsSpeicherungEinstellen();
    EXPECT_EQ(lese("NewsSpeichern"), "1");
    EXPECT_TRUE(Optionen.NewsSpeichern);
    EXPECT_EQ(news_->aufrufe.size(), 1u);
}

TEST_F(NewsFensterTest, StartdialogOeffnetDieOptionenZuerstWennAus) {
    Wachhund wachhund;
    imListe(dienstag(9), 1);
    bool optionen = false, start = false;
    imModalenFenster([&](QWidget* w) {
        auto* o = qobject_cast<frmNewsEinstellungen*>(w);
        ASSERT_TRUE(o);
        optionen = true;
        o->optNewsSpeichern->click();
        o->LNewsAbos->item(0)->setSelected(true);
        // The handler for the second dialog is registered inside the first and before its Okay,
        // since the start dialog follows within the same ZeigeNewsBackfillStart call.
        imModalenFenster([&](QWidget* w2) {
            auto* d = qobject_cast<frmNewsBackfillStart*>(w2);
            ASSERT_TRUE(d);
            start = true;
            d->Okay->click();
        });
        o->Okay->click();
    });
    ZeigeNewsBackfillStart();
    EXPECT_TRUE(optionen);
    EXPECT_TRUE(start);
    EXPECT_EQ(lese("NewsAboFilter"), "4");
    // The untouched default of one day is saved too. It reaches back to today's midnight, so the
    // 09:00 entry is queued and the run goes on.
    EXPECT_EQ(lese("NewsBackfillTage"), "1");
    EXPECT_TRUE(NewsBackfillLaeuft());
}

}  // namespace
}  // namespace vqx::test
