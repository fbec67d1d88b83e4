// The title settings form offscreen: a new title's controls and the controls
// each choice enables, a field's check when the focus leaves it, OK's
// failures showing their page and field, a title made through the main
// window's "Neu...", and the close box's question.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTreeWidget>

#include "dde/fenster/frmDDETitelEinstellen.h"
#include "dde/fenster/frmEchtzeittitel.h"
#include "dde/tests/hilfe.h"
#include "formulare/tests/modalhilfe.h"

namespace {

using namespace vqx;
using namespace vqx::dde;
using namespace vqx::dde::test;
namespace H = vqx::dde::Hauptmodul;

// Drives the real widgets with the fake DDE server and scripted answers of DDETest and adds
// nothing of its own. The first two tests hold the settings form directly and set its fields; the
// third reaches it through the main window, where a lambda registered in advance fills the modal
// dialog. Results are read from the widgets, from the title list and from the messages collected
// on the way.
class TiteldialogFensterTest : public DDETest {};

TEST_F(TiteldialogFensterTest, NewTitleControlsAndWhatEachChoiceEnables) {
    frmDDETitelEinstellen d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Echtzeit-DDE-Titel einstellen"));
    EXPECT_EQ(d.Karteikasten->count(), 6);
    std::vector<std::string> grenzen;
    for (auto* g : d.Gültigkeitsgrenze) grenzen.push_back(g->text().toStdString());
    // The order is price lower and upper limit, volume lower and upper limit, largest change per
    // tick. Numbers are shown with a decimal comma.
    EXPECT_EQ(grenzen, (std::vector<std::string>{"0,001", "1000000", "0", "1000000000", "10000"}));
    EXPECT_EQ(d.Verzögerung->text(), QStringLiteral("0"));
    EXPECT_EQ(d.PrüfIntervall->text(), QStringLiteral("60"));
    EXPECT_EQ(d.Arbeitszeit[1]->time(), QTime(23, 59, 59));
    EXPECT_TRUE(d.OptNullUmsätze->isChecked());
    // The form has not been shown yet, so isVisible() would be false for every child;
    // isVisibleTo() tells whether the label would appear with the form.
    EXPECT_FALSE(d.DuplizierenLabel->isVisibleTo(&d));

    // Time source 0 is the system clock, 1 takes date and time by DDE, 2 the time alone. In the
    // last case the date field holds the time link, hence its other label and the disabled time
    // field.
    struct Fall {
        int zeitquelle, methode;
        bool umsatz;
        bool datum, zeit, volumen, intervall;
        const char* datumlabel;
    } faelle[] = {
        {0, 0, false, false, false, false, false, "&Verbindungsinformation für Datum/Uhrzeit"},
        {1, 1, true, true, true, true, true, "&Verbindungsinformation für Datum/Uhrzeit"},
        {2, 0, true, true, false, true, false, "&Verbindungsinformation für Uhrzeit"},
    };
    // One form goes through all cases, so the third also shows that the time field and the
    // interval are disabled again after the second enabled them.
    for (const auto& f : faelle) {
        d.optZeitaufzeichnung->setCurrentIndex(f.zeitquelle);
        d.AktualMethode->setCurrentIndex(f.methode);
        d.OptUseVolume->setChecked(f.umsatz);
        SCOPED_TRACE(f.zeitquelle);
        EXPECT_EQ(d.DDEDatumLink->isEnabled(), f.datum);
        EXPECT_EQ(d.btnDatumBearbeiten->isEnabled(), f.datum);
        EXPECT_EQ(d.DDEZeitLink->isEnabled(), f.zeit);
        EXPECT_EQ(d.DDEVolumeLink->isEnabled(), f.volumen);
        EXPECT_EQ(d.OptGesamtUmsatz->isEnabled(), f.volumen);
        EXPECT_EQ(d.OptNullUmsätze->isEnabled(), f.volumen);
        EXPECT_EQ(d.PrüfIntervall->isEnabled(), f.intervall);
        EXPECT_EQ(d.Datumlabel->text().toStdString(), f.datumlabel);
    }
}

TEST_F(TiteldialogFensterTest, LeavingABadFieldTellsAndOkShowsTheFailingPage) {
    frmDDETitelEinstellen d;
    d.show();
    // Focus events come only to the active window.
    d.activateWindow();
    QApplication::setActiveWindow(&d);
    QApplication::processEvents();
    // A widget on a hidden page does not take the focus, so the page with the limits has to be in
    // front first.
    d.Karteikasten->setCurrentIndex(5);
    d.Gültigkeitsgrenze[0]->setFocus();
    d.Gültigkeitsgrenze[0]->setText(QStringLiteral("abc"));
    d.Gültigkeitsgrenze[1]->setFocus(Qt::TabFocusReason);
    // Pending events are run before the checks, so that a queued focus change has taken effect.
    QApplication::processEvents();
    EXPECT_EQ(systemMeldungen("Geben Sie für die Gültigkeitsgrenze bitte einen Zahlenwert ein."), 1);
    // The focus is back in the bad field, and its return has not brought a second message.
    EXPECT_EQ(QApplication::focusWidget(), d.Gültigkeitsgrenze[0]);
    // A valid limit again, so that neither the next focus change nor OK stops at this field.
    d.Gültigkeitsgrenze[0]->setText(QStringLiteral("1"));

    // OK's failures: the page and the field to fix.
    d.TitelName->setText(QStringLiteral("Titel"));
    d.TitelWKN->setText(QStringLiteral("W1"));
    // Starting on page 0 makes the later index 2 proof that OK itself changed the page.
    d.Karteikasten->setCurrentIndex(0);
    d.DDECloseLink->setText(QStringLiteral("ohne Trenner"));
    d.Okay->click();
    EXPECT_EQ(d.Karteikasten->currentIndex(), 2);
    EXPECT_EQ(QApplication::focusWidget(), d.DDECloseLink);
    EXPECT_TRUE(d.isVisible());
    d.DDECloseLink->setText(QStringLiteral("Srv|Thema!Kurs"));
    // The link is valid now, so OK fails at the WKN, where the slash is not allowed, and goes back
    // to page 0.
    d.TitelWKN->setText(QStringLiteral("a/b"));
    d.Okay->click();
    EXPECT_EQ(d.Karteikasten->currentIndex(), 0);
    EXPECT_EQ(QApplication::focusWidget(), d.TitelWKN);
    EXPECT_TRUE(H::Titel.leer());

    // The close box asks; No keeps the dialog, Yes cancels.
    d.Tag = QStringLiteral("x");
    // The answers are used up in order: No for the first close, Yes for the second.
    antworten.antworten = {meldung::ErgebnisNein, meldung::ErgebnisJa};
    d.close();
    EXPECT_TRUE(d.isVisible());
    d.close();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.Tag, QString());
    EXPECT_EQ(systemMeldungen("Einstellungen verwerfen?"), 2);
}

TEST_F(TiteldialogFensterTest, NewTitleThroughTheMainWindowConnectsAndGetsItsRow) {
    frmEchtzeittitel fenster;
    fenster.Programmende = [] {};
    // The lambda must be registered before the click, because the click returns only when the
    // modal dialog has closed.
    vqx::test::imDialog<frmDDETitelEinstellen>([](frmDDETitelEinstellen& d) {
        d.TitelName->setText(QStringLiteral("Neuer Titel"));
        d.TitelWKN->setText(QStringLiteral("NEU1"));
        d.DDECloseLink->setText(QStringLiteral("Srv|Thema!Kurs"));
        d.Okay->click();
    });
    fenster.btnZufügen->click();
    auto t = H::Titel.finde("NEU1");
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->Aktiv);
    ASSERT_EQ(fenster.EchtzeittitelListe->topLevelItemCount(), 1);
    EXPECT_EQ(fenster.EchtzeittitelListe->topLevelItem(0)->text(1), QStringLiteral("NEU1"));
    EXPECT_EQ(fenster.EchtzeittitelListe->topLevelItem(0)->text(spalte::DDEStatus), QStringLiteral("Aktiv"));
    EXPECT_EQ(fenster.EchtzeittitelListe->topLevelItem(0)->text(spalte::Datenstrom), QStringLiteral("Aktiv"));
    // Adding the title has already written the list file; no separate save is needed.
    EXPECT_TRUE(H::DateiExistiert(H::Titellistenpfad()));

    // Duplicate: the copy's caption and label, its source's WKN refused at OK.
    fenster.EchtzeittitelListe->topLevelItem(0)->setSelected(true);
    QString titel;
    bool label = false;
    // Caption and label are copied out inside the lambda, since the dialog is gone once the click
    // returns.
    vqx::test::imDialog<frmDDETitelEinstellen>([&](frmDDETitelEinstellen& d) {
        titel = d.windowTitle();
        label = d.DuplizierenLabel->isVisible();
        // The copy still carries NEU1, so OK refuses and leaves the dialog open; without the
        // cancel that follows, the click on the duplicate button would not return.
        d.Okay->click();
        d.Abbruch->click();
    });
    fenster.btnDuplizieren->click();
    EXPECT_EQ(titel, QStringLiteral("Duplizierten Titel einstellen"));
    EXPECT_TRUE(label);
    EXPECT_EQ(systemMeldungen("Ein Echtzeit-Titel mit dieser WKN ist bereits vorhanden."), 1);
    EXPECT_EQ(fenster.EchtzeittitelListe->topLevelItemCount(), 1);
}

}  // namespace
