/*
 * Checks the dialogs around program start by building each one, reading its widgets and clicking
 * buttons or calling handlers directly. Dialogs run with exec() get a callback registered
 * beforehand through test::imModalenFenster, and their outcome is read back from Tag. Questions
 * put to the user are answered from the antworten list of a test::Beantworter and collected in its
 * fragen list. The DemoTitelTest cases also look at state outside the dialog: the title
 * collection, the title file in the program folder and the stored option that stops the dialog
 * from appearing.
 */
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/einstellungen/einstellungen.h"
#include "ib/fenster/frmDemoTitelzufuegen.h"
#include "recorder/frmKelmoranInfo.h"
#include "recorder/frmKursartWahl.h"
#include "recorder/frmStartHinweis.h"
#include "recorder/frmStartverzoegerung.h"
#include "recorder/hauptfensterrechnung.h"
#include "ib/fenster/tests/fensterhilfe.h"
#include "formulare/tests/modalhilfe.h"

namespace vqx {
namespace {

TEST(StartHinweis, AntwortImTag) {
    frmStartHinweis hinweis;
    EXPECT_EQ(hinweis.windowTitle(), QStringLiteral("Hinweis"));
    EXPECT_EQ(hinweis.optNichtmehrAnzeigen->text(), QStringLiteral(" &Hinweis &beim nächsten Start nicht mehr anzeigen"));
    EXPECT_EQ(hinweis.btnAbbrechen->text(), QStringLiteral("Abbrechen"));
    EXPECT_TRUE(hinweis.Okay->isDefault());
    // The picture alone said nothing: the hint tells what the program does,
    // where it records and that "Abbrechen" ends it.
    frmStartHinweis mitOrdner(nullptr, QStringLiteral("/daten/RealtimeData"));
    // isVisibleTo() asks whether the label would show once its parent does; isVisible() would be
    // false here, as this dialog is never shown.
    EXPECT_TRUE(mitOrdner.Text->isVisibleTo(&mitOrdner));
    EXPECT_TRUE(mitOrdner.Text->text().contains(QStringLiteral("/daten/RealtimeData")));
    EXPECT_TRUE(mitOrdner.Text->text().contains(QStringLiteral("zeichnet die Echtzeitkurse")));
    EXPECT_TRUE(mitOrdner.Text->text().contains(QStringLiteral("\"Abbrechen\" wird es beendet")));
    EXPECT_TRUE(hinweis.Text->text().contains(QStringLiteral("RealtimeData")));

    test::Wachhund wachhund;
    // Registered before exec(), because exec() does not return until the dialog is closed and
    // nothing after it could click the button.
    test::imModalenFenster([&](QWidget*) { hinweis.Okay->click(); });
    hinweis.exec();
    EXPECT_EQ(hinweis.Tag, QStringLiteral("OK"));
    EXPECT_TRUE(hinweis.isHidden());

    // The same object runs a second time, so cancelling has to clear the "OK" left in Tag by the
    // first run.
    test::imModalenFenster([&](QWidget*) { hinweis.btnAbbrechen->click(); });
    hinweis.exec();
    EXPECT_TRUE(hinweis.Tag.isEmpty());
}

TEST(Startverzoegerung, BalkenUndAbbruch) {
    frmStartverzögerung warte;
    EXPECT_EQ(warte.windowTitle(), QStringLiteral("Kelmoran VQX Startverzögerung"));
    warte.Starte(10);
    // Ten seconds give 40 steps, four per second, and the bar starts full and runs down.
    EXPECT_EQ(warte.Fortschritt->maximum(), 40);
    EXPECT_EQ(warte.Fortschritt->value(), 40);
    EXPECT_EQ(warte.Label1->text().toStdString(), verzoegerungsText(10));
    // The argument is the time since the start in seconds: 10 - 3.1 leaves 6.9, times four is
    // 27.6, and the bar shows 27, not the rounded 28.
    EXPECT_FALSE(warte.Schritt(3.1));
    EXPECT_EQ(warte.Fortschritt->value(), 27);
    // At exactly 10 seconds the bar is empty but the wait is not over; Schritt turns true past
    // that point, and at 10.3 the bar stays at 0.
    EXPECT_FALSE(warte.Schritt(10));
    EXPECT_EQ(warte.Fortschritt->value(), 0);
    EXPECT_TRUE(warte.Schritt(10.3));
    EXPECT_EQ(warte.Fortschritt->value(), 0);

    warte.Starte(10);
    EXPECT_FALSE(warte.Schritt(3));
    warte.Abbruch->click();  // after 3 of 10 seconds: the start goes on at once
    EXPECT_EQ(warte.Tag, QStringLiteral("Abbrechen"));
    // True with 6.8 seconds still to go: a click ends the wait through the same return value as
    // running out, and Tag records the click.
    EXPECT_TRUE(warte.Schritt(3.2));
}

class DemoTitelTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the environment and the
    // prepared answers exist before the dialog and outlast it.
    test::Umgebung umgebung_;
    test::Beantworter antworten_;
    frmDemoTitelzufügen dialog_;
};

TEST_F(DemoTitelTest, VierBereicheAngehakt) {
    EXPECT_EQ(dialog_.windowTitle(), QStringLiteral("VQX für IB - Titelverknüpfungen zufügen"));
    // Stops the test on a wrong count, since item(i) returns null past the end and the loop
    // dereferences it.
    ASSERT_EQ(dialog_.LBereiche->count(), 4);
    const char* texte[] = {" Forex", " Futures", " Indizes", " Nasdaq"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dialog_.LBereiche->item(i)->text().toStdString(), texte[i]);
        EXPECT_TRUE(dialog_.Bereich(i));
    }
    EXPECT_EQ(dialog_.btnWeiter->text(), QStringLiteral("Weiter"));
}

TEST_F(DemoTitelTest, WeiterFuegtDieGewaehltenBereicheZu) {
    // Leaves only row 3, " Nasdaq", checked; the eight titles counted below come from it.
    for (int i : {0, 1, 2}) dialog_.LBereiche->item(i)->setCheckState(Qt::Unchecked);
    dialog_.show();
    dialog_.btnWeiter_Click();
    // With at least one area checked, no confirmation is asked.
    EXPECT_TRUE(antworten_.fragen.empty());
    EXPECT_EQ(IBModul::Titelsammlung.Count(), 8u);  // the US stocks only
    EXPECT_TRUE(std::filesystem::exists(IBModul::Programmordner + "IB_Titel.Dat"));
    EXPECT_TRUE(dialog_.isHidden());
}

TEST_F(DemoTitelTest, KeinBereich) {
    for (int i = 0; i < 4; ++i) dialog_.LBereiche->item(i)->setCheckState(Qt::Unchecked);
    dialog_.show();

    antworten_.antworten = {meldung::ErgebnisNein};  // "really none?" No: stays open
    dialog_.btnWeiter_Click();
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text, "Sollen wirklich keine Titel zur Datenaufzeichnung zugefügt werden?");
    EXPECT_FALSE(dialog_.isHidden());

    // The first answer confirms that no titles are wanted, the second declines to suppress the
    // dialog in future.
    antworten_.antworten = {meldung::ErgebnisJa, meldung::ErgebnisNein};
    dialog_.btnWeiter_Click();
    // The list keeps growing over the calls: one question from the first click plus two from this
    // one, so index 2 is the latest.
    ASSERT_EQ(antworten_.fragen.size(), 3u);
    EXPECT_EQ(antworten_.fragen[2].text,
              "Soll dieser Dialog künftig beim Starten von VQX für IB nicht mehr angezeigt werden?");
    EXPECT_TRUE(dialog_.isHidden());
    EXPECT_EQ(IBModul::LeseRegistry(IBModul::AppName, "Optionen", "DontShowStartUpTitel", ""), "");

    // Yes twice: into the registry, also while the store uses its INI file.
    IBModul::LokalSettings = true;
    // The dialog was only hidden, so all four areas are still unchecked and both questions come
    // again.
    dialog_.show();
    antworten_.antworten = {meldung::ErgebnisJa, meldung::ErgebnisJa};
    dialog_.btnWeiter_Click();
    EXPECT_EQ(IBModul::LeseRegistry(IBModul::AppName, "Optionen", "DontShowStartUpTitel", ""), "1");
    EXPECT_EQ(IBModul::LeseEinstellung(IBModul::AppName, "Optionen", "DontShowStartUpTitel", "", false, true), "");
    EXPECT_TRUE(IBModul::Titelsammlung.leer());
    EXPECT_FALSE(std::filesystem::exists(IBModul::Programmordner + "IB_Titel.Dat"));
}

TEST_F(DemoTitelTest, SchliessenAmRahmenFuegtNichtsZu) {
    dialog_.show();
    // Closing the window bypasses btnWeiter_Click: the areas are still checked, yet no title is
    // added, no question asked and no option stored.
    dialog_.close();
    EXPECT_TRUE(IBModul::Titelsammlung.leer());
    EXPECT_TRUE(antworten_.fragen.empty());
    EXPECT_EQ(IBModul::LeseRegistry(IBModul::AppName, "Optionen", "DontShowStartUpTitel", ""), "");
}

TEST(KursartWahl, BehaeltDieWahlUndNimmtDoppelklick) {
    frmKursartWahl wahl;
    EXPECT_EQ(wahl.windowTitle(), QStringLiteral("Kursart für Dateninspektor wählen"));
    EXPECT_EQ(wahl.Rahmen->title(), QStringLiteral("Kursart wählen"));
    EXPECT_EQ(wahl.optKursart[0]->text(), QStringLiteral(" Be&zahlt"));
    EXPECT_EQ(wahl.optKursart[1]->text(), QStringLiteral(" &Brief"));
    EXPECT_EQ(wahl.optKursart[2]->text(), QStringLiteral(" &Geld"));
    // The result is the button's index plus one, matching kursart::Bezahlt, Brief and Geld (1 to
    // 3); the first button is preselected.
    EXPECT_EQ(wahl.GewaehlteKursart(), 1);
    EXPECT_TRUE(wahl.OK->isDefault());

    test::Wachhund wachhund;
    test::imModalenFenster([&](QWidget*) {
        QMouseEvent doppel(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
        // sendEvent() delivers at once and does not take ownership, so the event can live on the
        // stack.
        QApplication::sendEvent(wahl.optKursart[2], &doppel);
    });
    wahl.exec();
    // One double-click both selects the button and confirms the dialog.
    EXPECT_EQ(wahl.Tag, QStringLiteral("OK"));
    EXPECT_EQ(wahl.GewaehlteKursart(), 3);

    test::imModalenFenster([&](QWidget*) { wahl.Abbrechen->click(); });
    wahl.exec();
    EXPECT_TRUE(wahl.Tag.isEmpty());
    EXPECT_EQ(wahl.GewaehlteKursart(), 3);  // hidden, not unloaded: the choice stays

    // Equal addresses show that each call hands out the same dialog, which is how a choice can
    // last from one use to the next.
    EXPECT_EQ(&KursartWahlDialog(), &KursartWahlDialog());
}

TEST(Infobox, TitelUndVersion) {
    test::Beantworter antworten;
    frmKelmoranInfo info(QStringLiteral("Über Kelmoran VQX"), QStringLiteral("VQX für Interactive Brokers"));
    EXPECT_EQ(info.windowTitle(), QStringLiteral("Über Kelmoran VQX"));
    EXPECT_EQ(info.lblTitle->text(), QStringLiteral("Kelmoran    VQX für Interactive Brokers"));
    EXPECT_EQ(info.lblVersion->text().toStdString(),
              versionszeile(VQX_VERSION_MAJOR, VQX_VERSION_MINOR, VQX_VERSION_PATCH));
    EXPECT_EQ(info.cmdOK->text(), QStringLiteral("OK"));
    // No empty band: "OK" follows the texts and the line, the box ends under it.
    EXPECT_LT(info.cmdOK->y() - (info.crfeld->y() + info.crfeld->height()), 90);
    // At most 20 pixels may remain below the button.
    EXPECT_LE(info.height() - (info.cmdOK->y() + info.cmdOK->height()), 20);
    // The title keeps a margin to the box's edge, also a long one.
    EXPECT_GE(info.width() - (info.lblTitle->x() + info.lblTitle->width()), 10);
    frmKelmoranInfo lang(QStringLiteral("Über Kelmoran VQX für Tai-Pan Realtime"),
                         QStringLiteral("VQX für Tai-Pan Realtime mit einem sehr langen Namen"));
    EXPECT_EQ(lang.lblTitle->text(), QStringLiteral("Kelmoran    VQX für Tai-Pan Realtime mit einem sehr langen Namen"));
    // The box has to widen with its title; a fixed width would cut this one off or use up the 10
    // pixel margin.
    EXPECT_GE(lang.width() - (lang.lblTitle->x() + lang.lblTitle->width()), 10);
    EXPECT_GE(lang.width() - (lang.cmdOK->x() + lang.cmdOK->width()), 10);
    info.StartSysInfo();
    // Guards the access to index 0 below.
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text, "System Information Is Unavailable At This Time");
}

}  // namespace
}  // namespace vqx
