// The title forms offscreen: the selection in both modes, the edit dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "taipan/modul.h"
#include "taipan/titel/frmTitelBearbeiten.h"
#include "taipan/titel/frmTitelauswahl.h"
#include "taipan/titel/tests/hilfe.h"

using namespace vqx;
using namespace vqx::test;
using taipan::frmTitelauswahl;
namespace M = vqx::TaiPanRTModul;

namespace {

// Fixture for the selection window. The 120 goes down to AuswahlTest and becomes the size of the
// simulated universe, so "120 Titel" and the WKNs "W1" to "W120" in the tests all follow from it.
// The helpers reach into the window's tree widgets by position or by column text.
class Auswahlform : public AuswahlTest {
protected:
    Auswahlform() : AuswahlTest(120) {}
    QTreeWidgetItem* katalog(int i, QTreeWidget* l) { return l->topLevelItem(i); }
    // setSelected emits no itemClicked, so the click handler is called by hand once the selection
    // is in place. Positions count from 0: 0 is "Aktien Deutschland", 1 is the empty catalogue
    // "Leer".
    void waehleKatalog(frmTitelauswahl& f, int i) {
        QTreeWidgetItem* e = f.LKatalogListe->topLevelItem(i);
        e->setSelected(true);
        f.LKatalogListe_ItemClick();
    }
    // The caller passes the column because the WKN moves: it is column 2 in the normal layout and
    // column 1 in choose-only mode. Searching by text keeps the lookup independent of the sorting.
    // Null when no row matches.
    QTreeWidgetItem* zeileMit(frmTitelauswahl& f, const QString& wkn, int spalte) {
        for (int i = 0; i < f.LTitelliste->topLevelItemCount(); ++i)
            if (f.LTitelliste->topLevelItem(i)->text(spalte) == wkn) return f.LTitelliste->topLevelItem(i);
        return nullptr;
    }
};

}  // namespace

TEST_F(Auswahlform, CatalogueListingShowsMarkersIconsAndGrey) {
    titel(1001, true, true, "Meine Aktien");
    titel(1002, true, false, "Meine Aktien");
    // An inactive title counts as present too: 1001, 1002 and 1003 together make the 3 in the
    // count text below.
    titel(1003, false, false, "Meine Aktien");
    frmTitelauswahl f;
    EXPECT_EQ(f.windowTitle(), "Titel zur Aufzeichnung auswählen");
    ASSERT_EQ(f.LKatalogListe->topLevelItemCount(), 2);
    EXPECT_TRUE(f.LKatalogListe->selectedItems().isEmpty());
    EXPECT_EQ(f.lBörsenplatz->itemText(0), "- Alle Börsen -");
    EXPECT_EQ(f.lSuchkriterium->count(), 4);
    EXPECT_EQ(f.LSuchSpeicherOrdner->currentText(), "Such-Auswahl");
    waehleKatalog(f, 0);
    ASSERT_EQ(f.LTitelliste->topLevelItemCount(), 120);
    EXPECT_EQ(f.AnzahlTitelLabel->text(), "120 Titel, davon 3 bereits im Verzeichnis vorhanden");
    EXPECT_EQ(f.LKatalogListe->headerItem()->text(0), "Katalog (120 Titel)");
    EXPECT_EQ(f.LTitelliste->columnCount(), 6);

    // W1 is symbol 1001, active with bid and ask, which the marker column shows as two blanks. The
    // image index is one below the icon number of the row: icon 3 is Bilderliste[2], and icon 1 of
    // the free row W9 is Bilderliste[0].
    QTreeWidgetItem* ba = zeileMit(f, "W1", 2);
    ASSERT_TRUE(ba);
    EXPECT_EQ(ba->text(0), "  ");
    EXPECT_EQ(ba->icon(0).cacheKey(), f.Bilderliste[2].cacheKey());
    EXPECT_EQ(ba->text(5), "Meine Aktien");
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(ba->foreground(s).color(), QColor(150, 150, 150)) << s;
    QTreeWidgetItem* frei = zeileMit(f, "W9", 2);
    ASSERT_TRUE(frei);
    EXPECT_EQ(frei->text(0), "");
    EXPECT_EQ(frei->icon(0).cacheKey(), f.Bilderliste[0].cacheKey());
    EXPECT_NE(frei->foreground(1).color(), QColor(150, 150, 150));

    // Sorted by the activity column, activating keeps the rows in place and
    // sorts again afterwards.
    f.LTitelliste->header()->sectionClicked(0);
    // The item pointer stays usable after the sort, because QTreeWidget moves its items instead of
    // making new ones. The checks below therefore also show that activation updates the row in
    // place.
    frei->setSelected(true);
    f.AktiviereTitel(true, true);
    EXPECT_EQ(frei->text(0), "  ");
    EXPECT_EQ(frei->text(5), "Aktien Deutschland");
    EXPECT_EQ(frei->foreground(1).color(), QColor(150, 150, 150));
    EXPECT_EQ(f.AnzahlTitelLabel->text(), "120 Titel, davon 4 bereits im Verzeichnis vorhanden");
    // An empty text sorts before one or two blanks, so after the renewed sort an unrecorded row is
    // on top again and the row just activated is not.
    EXPECT_EQ(f.LTitelliste->topLevelItem(0)->text(0), "");

    // A tab switch empties the list.
    f.Karteikasten->setCurrentIndex(2);
    EXPECT_EQ(f.LTitelliste->topLevelItemCount(), 0);
    EXPECT_EQ(f.AnzahlTitelLabel->text(), "0 Titel");
    EXPECT_EQ(f.lWatchlisten->headerItem()->text(0), "Watchlisten");
}

TEST_F(Auswahlform, ChooseOnlyModeHasFourColumnsAndConfirmsWithOK) {
    titel(1001, true, true, "Meine Aktien");
    // Both ways of leaving the window run through the same setup, each with a fresh form, so that
    // Tag cannot carry over from the first pass.
    for (bool waehlen : {true, false}) {
        SCOPED_TRACE(waehlen);
        frmTitelauswahl f;
        f.NurTitelWahl(true);
        // The form has not been shown yet, so isVisible would be false for every child.
        // isVisibleTo asks instead whether the button would appear together with the form.
        EXPECT_FALSE(f.btnRealAktivieren->isVisibleTo(&f));
        EXPECT_FALSE(f.btnAktivierenBidAsk->isVisibleTo(&f));
        EXPECT_FALSE(f.btnDeaktivieren->isVisibleTo(&f));
        EXPECT_TRUE(f.btnWahlOK->isVisibleTo(&f));
        EXPECT_TRUE(f.btnWahlOK->isDefault());
        EXPECT_EQ(f.Okay->text(), "Abbrechen");
        ASSERT_EQ(f.LTitelliste->columnCount(), 4);
        EXPECT_EQ(f.LTitelliste->headerItem()->text(0), "Name");
        EXPECT_EQ(f.LTitelliste->headerItem()->text(3), "Währung");
        waehleKatalog(f, 0);
        QTreeWidgetItem* e = zeileMit(f, "W1", 1);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->text(0), "Titel 1");
        EXPECT_EQ(e->text(2), "Frankfurt");
        EXPECT_EQ(e->text(3), "EUR");
        // Symbol 1001 is an active title, yet its row has neither icon nor grey text: this mode
        // does not compare rows with the collection.
        EXPECT_TRUE(e->icon(0).isNull());
        EXPECT_NE(e->foreground(0).color(), QColor(150, 150, 150));
        e->setSelected(true);
        zeileMit(f, "W3", 1)->setSelected(true);

        // exec blocks until the form closes, so the click is queued first and fires inside the
        // form's own event loop.
        QTimer::singleShot(0, &f, [&] { (waehlen ? f.btnWahlOK : f.Okay)->click(); });
        f.exec();
        EXPECT_FALSE(f.isVisible());
        if (waehlen) {
            EXPECT_EQ(f.Tag, "OK");
            const auto z = f.GewaehlteZeilen();
            ASSERT_EQ(z.size(), 2u);
            EXPECT_EQ(z[0].SymbolNr, 1001);
            EXPECT_EQ(z[0].Name, "Titel 1");
            EXPECT_EQ(z[1].SymbolNr, 1003);
        } else {
            EXPECT_EQ(f.Tag, "");
        }
    }
    // Nothing was looked up or changed.
    EXPECT_EQ(M::Titelsammlung.Count(), 1u);
    // Each subscribe and each end would leave an entry in abos, so an empty list shows that
    // choosing W1 and W3 touched no subscription.
    EXPECT_TRUE(rt->abos.empty());
}

TEST_F(Auswahlform, ChooserInOneCall) {
    for (bool waehlen : {true, false}) {
        QTimer::singleShot(0, [&] {
            // WaehleTitel creates its window itself, so the test has no pointer to it when the
            // timer is queued and finds it as the active modal widget once it runs.
            auto* f = qobject_cast<frmTitelauswahl*>(QApplication::activeModalWidget());
            ASSERT_TRUE(f);
            f->LKatalogListe->topLevelItem(0)->setSelected(true);
            f->LKatalogListe_ItemClick();
            // Row 4 is the fifth title in catalogue order, hence symbol 1005 and WKN "W5" below.
            f->LTitelliste->topLevelItem(4)->setSelected(true);
            (waehlen ? f->btnWahlOK : f->Okay)->click();
        });
        const auto gewaehlt = taipan::WaehleTitel(nullptr);
        // Cancelling gives a result that tests false, not an empty list, so a caller has to check
        // it before looking inside.
        if (!waehlen) {
            EXPECT_FALSE(gewaehlt);
            continue;
        }
        ASSERT_TRUE(gewaehlt);
        ASSERT_EQ(gewaehlt->size(), 1u);
        EXPECT_EQ((*gewaehlt)[0].SymbolNr, 1005);
        EXPECT_EQ((*gewaehlt)[0].WKN, "W5");
    }
}

TEST_F(Auswahlform, EscapeClosesOnlyTheChooser) {
    frmTitelauswahl normal;
    normal.show();
    QTest::keyClick(&normal, Qt::Key_Escape);
    EXPECT_TRUE(normal.isVisible());
    // In the normal mode Escape only raises the flag that a catalogue listing looks at during its
    // event turns. With no listing running, it simply stays set and the window remains open.
    EXPECT_TRUE(normal.Auswahl().KatalogladenAbbrechen);

    frmTitelauswahl wahl;
    wahl.NurTitelWahl(true);
    QTimer::singleShot(0, &wahl, [&] { QTest::keyClick(&wahl, Qt::Key_Escape); });
    wahl.exec();
    EXPECT_FALSE(wahl.isVisible());
    EXPECT_EQ(wahl.Tag, "");
}

TEST_F(Auswahlform, SearchButtonAndFolderBox) {
    frmTitelauswahl f;
    f.Karteikasten->setCurrentIndex(1);
    std::vector<QString> beschriftung;
    // The caption changes only while the search runs and is back before click returns, so it has
    // to be read from the pump, in the middle of the search.
    pumpe.bei = [&] { beschriftung.push_back(f.btnSuchen->text()); };
    f.SuchbegriffFeld->setText(QStringLiteral("Titel 11"));
    f.btnSuchen->click();
    // "Titel 11" is matched as part of the name: title 11 itself and 110 to 119 give 11 rows.
    EXPECT_EQ(f.LTitelliste->topLevelItemCount(), 11);
    ASSERT_FALSE(beschriftung.empty());
    EXPECT_EQ(beschriftung.front(), "Abbrechen");
    EXPECT_EQ(f.btnSuchen->text(), "&Suchen!");

    // Activating from the search without a folder: the message, nothing changes.
    f.LSuchSpeicherOrdner->setEditText(QString());
    f.LTitelliste->topLevelItem(0)->setSelected(true);
    f.btnRealAktivieren->click();
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text.substr(0, 38), "Geben Sie bitte einen Ordner an, indem");
    EXPECT_TRUE(M::Titelsammlung.leer());

    f.LSuchSpeicherOrdner->setEditText(QStringLiteral("Meine Suche"));
    f.btnRealAktivieren->click();
    // The row is still selected from the refused attempt, so naming a folder and clicking again is
    // enough to add that one title.
    ASSERT_EQ(M::Titelsammlung.Count(), 1u);
    EXPECT_EQ(M::Titelsammlung.reihe()[0]->Katalog, "Meine Suche");
}

TEST_F(Auswahlform, DoubleClickOpensTheMasterDataOfARealRow) {
    frmTitelauswahl f;
    std::vector<std::int32_t> geoeffnet;
    f.ZeigeStammdaten = [&](std::int32_t nr) { geoeffnet.push_back(nr); };
    // The placeholder row while the catalogue refreshes opens nothing.
    server->sim->stoerungen().updatenDauer = std::chrono::milliseconds(1);
    // The simulation calls this hook while the catalogue refresh is pending, the only moment at
    // which the placeholder is the sole row.
    server->sim->warte = [&](std::chrono::milliseconds) {
        ASSERT_EQ(f.LTitelliste->topLevelItemCount(), 1);
        QTreeWidgetItem* platz = f.LTitelliste->topLevelItem(0);
        EXPECT_EQ(platz->text(1), "Ladevorgang, bitte warten...");
        // Made both selected and current, so the double click meets the placeholder whichever of
        // the two the handler goes by.
        platz->setSelected(true);
        f.LTitelliste->setCurrentItem(platz);
        f.LTitelliste_DblClick();
    };
    waehleKatalog(f, 0);
    EXPECT_TRUE(geoeffnet.empty());
    f.LTitelliste->setCurrentItem(zeileMit(f, "W7", 2));
    f.LTitelliste_DblClick();
    EXPECT_EQ(geoeffnet, (std::vector<std::int32_t>{1007}));
}

// ---- Edit dialog ---------------------------------------------------------------------

TEST(TitelBearbeiten, SliderTextAndResult) {
    taipan::frmTitelBearbeiten d;
    EXPECT_EQ(d.windowTitle(), "Titeleinstellungen bearbeiten");
    EXPECT_EQ(d.BackfillPrioInfo->text(), "(normal)");
    EXPECT_EQ(d.optTicksZusammenfassen->text(), " &Gleiche Ticks mit 0-Volumen zusammenfassen");
    EXPECT_EQ(d.BackFillPrioSchieber->minimum(), -5);
    EXPECT_EQ(d.BackFillPrioSchieber->maximum(), 5);
    d.BackFillPrioSchieber->setValue(-2);
    EXPECT_EQ(d.BackfillPrioInfo->text(), "(Geringer)");
    d.BackFillPrioSchieber->setValue(3);
    EXPECT_EQ(d.BackfillPrioInfo->text(), "(Noch höher)");
    // While dragging.
    d.BackFillPrioSchieber->setSliderDown(true);
    // With the slider held down, setSliderPosition emits sliderMoved as a real drag does. The text
    // has to follow before the slider is let go.
    d.BackFillPrioSchieber->setSliderPosition(5);
    EXPECT_EQ(d.BackfillPrioInfo->text(), "(Am höchsten)");
    d.BackFillPrioSchieber->setSliderDown(false);
    d.AddInfo("Name", "Allianz SE");
    ASSERT_EQ(d.LInfo->topLevelItemCount(), 1);
    EXPECT_EQ(d.LInfo->topLevelItem(0)->text(1), "Allianz SE");

    struct Fall {
        Qt::Key taste;
        const char* tag;
    };
    for (const Fall& f : {Fall{Qt::Key_Return, "OK"}, Fall{Qt::Key_Escape, ""}}) {
        // A leftover value is planted before each run, so the empty Tag after Escape proves that
        // the dialog cleared it and did not just leave it alone.
        d.Tag = QStringLiteral("alt");
        QTimer::singleShot(0, &d, [&] { QTest::keyClick(&d, f.taste); });
        d.exec();
        EXPECT_EQ(d.Tag, f.tag);
        EXPECT_FALSE(d.isVisible());
    }
}
