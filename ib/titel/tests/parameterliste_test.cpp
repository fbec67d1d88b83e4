// The parameter grid without a screen: edit marks and the filter-row lock,
// hidden rows, keys on title, defaults and filter rows, widths; and the view
// over it offscreen.
#include <QApplication>
#include <QComboBox>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "core/einstellungen/einstellungen.h"
#include "ib/titel/PNWTitelParaEditListe.h"
#include "ib/titel/parameterliste.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"

using namespace vqx;
using namespace vqx::titel;

namespace {

// Four columns: mark, name (read-only column), "Aktiv" (read-only cells),
// "Börse" (editable); defaults and filter rows editable; three titles.
class Gitter : public ::testing::Test {
protected:
    Gitter() {
        l.AddColumn("", 25, true, false);
        l.AddColumn("Titel", 220, true, false);
        l.AddColumn("Aktiv", 50);
        l.AddColumn("Börse", 70);
        l.AddColumn("Prio", 70);
        l.AddDropdownBox(5, {"Gering", "Normal", "Hoch"}, true);
        l.AddHeaderRow(true);
        l.AddFooterRow(true);
        for (int r = 1; r <= 3; ++r) {
            l.AddRow();
            l.SetValue(2, r, QString("T%1").arg(r));
            l.SetValue(3, r, "Ja");
            l.SetValue(4, r, "SMART");
            l.SetValue(5, r, 1);
            l.Datensatz(r)->zellen[2].editierbar = false;
        }
        l.LöscheAlleCheckboxen();
        l.SetzeFusszeileEditierbar(true);
        l.Refresh();
        l.LeseZwischenablage = [this] { return ablage; };
        l.SchreibeZwischenablage = [this](const QString& s) { ablage = s; };
        l.FilterUpdate = [this] { ++filterUpdates; };
    }
    bool markiert(int r) const { return l.IsRowChecked(r); }

    test::TempOrdner tmp;
    test::Beantworter antworten;
    Parameterliste l;
    QString ablage;
    int filterUpdates = 0;
};

TEST_F(Gitter, ValueMarksOnlyAChangeBeyondTheMarkColumnAndLocksTheFilterRowOnce) {
    l.SetValue(3, 1, "Ja");  // same value
    EXPECT_FALSE(l.HasChanged());
    EXPECT_TRUE(l.FusszeileEditierbar());
    l.SetValue(1, 2, "x");  // the mark column takes the value, no mark logic
    EXPECT_EQ(l.Value(1, 2).toString(), "x");
    EXPECT_TRUE(l.FusszeileEditierbar());
    l.SetValue(1, 2, "");
    l.SetzeFusszeileEditierbar(true);
    l.SetValue(5, 1, 1.0);  // 1 and 1.0 are the same number
    EXPECT_FALSE(l.HasChanged());

    l.SetValue(3, 1, "Nein");
    EXPECT_TRUE(markiert(1));
    EXPECT_FALSE(markiert(2));
    EXPECT_TRUE(l.HasChanged());
    EXPECT_FALSE(l.FusszeileEditierbar());
    EXPECT_EQ(l.Fusszeile().tag.toString(), "Warne");

    l.SetHasChanged(true);
    EXPECT_TRUE(markiert(1));
    l.SetHasChanged(false);
    EXPECT_FALSE(l.HasChanged());
    EXPECT_FALSE(l.FusszeileEditierbar());  // clearing marks does not unlock

    // Clicking into the locked filter row warns once per lock.
    l.Fokus(Bereich::Fuss, -1, 3);
    l.AuswahlGeaendert();
    l.AuswahlGeaendert();
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text, Parameterliste::Warnung);
}

TEST_F(Gitter, HiddenRowsCountForRecordsButNotForTheCursor) {
    l.Datensatz(1)->sichtbar = false;
    l.Refresh();
    ASSERT_EQ(l.Angezeigt(), (std::vector<int>{2, 3}));
    l.Fokus(Bereich::Titel, 0, 3);
    EXPECT_EQ(l.CurrentRow(), 1);
    EXPECT_EQ(l.CurrentCol(), 4);
    // The key acts on the record shown at the cursor (2), not on record 1.
    EXPECT_TRUE(l.Tastendruck(Taste::Entfernen, {}) == false);
    EXPECT_TRUE(markiert(2));
    EXPECT_EQ(l.Value(4, 2).toString(), "");
    EXPECT_EQ(l.Value(4, 1).toString(), "SMART");
    l.SetValue(4, 1, "ARCA");
    EXPECT_TRUE(l.IsRowChecked(1));
    EXPECT_EQ(l.RowCount(), 3);

    // Removing the selection: none with the cursor in the defaults row.
    l.SetzeAuswahl({0, 1});
    l.Fokus(Bereich::Kopf, -1, 3);
    EXPECT_EQ(l.CurrentRow(), -1);
    l.LöscheAktuelleZeile();
    EXPECT_EQ(l.RowCount(), 3);
    l.Fokus(Bereich::Titel, 0, 3);
    l.LöscheAktuelleZeile();
    ASSERT_EQ(l.RowCount(), 1);
    EXPECT_EQ(l.Value(2, 1).toString(), "T1");
}

TEST_F(Gitter, PasteTakesTheFirstLineAndOnlyEditableCellsChange) {
    ablage = "ARCA\r\nNYSE\r\n";
    l.Fokus(Bereich::Titel, 1, 3);
    l.Tastendruck(Taste::Einfuegen, {true, false, false});
    EXPECT_EQ(l.Value(4, 2).toString(), "ARCA");
    EXPECT_TRUE(markiert(2));

    // The same text again sets no mark.
    l.SetHasChanged(false);
    l.Tastendruck(Taste::Einfuegen, {true, false, false});
    EXPECT_FALSE(l.HasChanged());

    // Read-only cells (a read-only column, a read-only cell) refuse both keys.
    struct Fall {
        int spalte;
        Taste taste;
    };
    for (const Fall f : {Fall{1, Taste::Einfuegen}, Fall{1, Taste::Entfernen}, Fall{2, Taste::Einfuegen},
                         Fall{2, Taste::Entfernen}}) {
        l.Fokus(Bereich::Titel, 0, f.spalte);
        l.Tastendruck(f.taste, {true, false, false});
        EXPECT_FALSE(markiert(1)) << f.spalte;
    }
    EXPECT_EQ(l.Value(2, 1).toString(), "T1");
    EXPECT_EQ(l.Value(3, 1).toString(), "Ja");

    // A restricted column takes only one of its entries, as its position.
    l.Fokus(Bereich::Titel, 2, 4);
    ablage = "Hochwasser";
    l.Tastendruck(Taste::Einfuegen, {true, false, false});
    EXPECT_EQ(l.Value(5, 3).toInt(), 1);
    ablage = "Hoch";
    l.Tastendruck(Taste::Einfuegen, {true, false, false});
    EXPECT_EQ(l.Value(5, 3).toInt(), 2);
    EXPECT_EQ(l.Anzeigetext(Bereich::Titel, 2, 4), "Hoch");

    // Ctrl+Insert copies what the cell shows; Alt+Shift+Insert pastes nothing.
    l.Tastendruck(Taste::Einfuegen, {false, true, false});
    EXPECT_EQ(ablage, "Hoch");
    l.Fokus(Bereich::Titel, 0, 3);
    l.Tastendruck(Taste::Einfuegen, {true, false, true});
    EXPECT_EQ(l.Value(4, 1).toString(), "SMART");
}

TEST_F(Gitter, KeysInTheFilterRowActOnTheFilterCell) {
    ablage = "ARCA";
    l.Fokus(Bereich::Fuss, -1, 3);
    l.Tastendruck(Taste::Einfuegen, {true, false, false});
    EXPECT_EQ(l.Fusszeile().zellen[3].wert.toString(), "ARCA");
    EXPECT_EQ(filterUpdates, 1);
    l.Tastendruck(Taste::Entfernen, {});
    EXPECT_EQ(l.Fusszeile().zellen[3].wert.toString(), "");
    EXPECT_EQ(filterUpdates, 2);
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(l.Value(4, r).toString(), "SMART");
        EXPECT_FALSE(markiert(r));
    }
    // Locked: the keys do nothing there.
    l.SetValue(4, 1, "NYSE");
    l.Fokus(Bereich::Fuss, -1, 3);
    l.Tastendruck(Taste::Einfuegen, {true, false, false});
    EXPECT_EQ(l.Fusszeile().zellen[3].wert.toString(), "");
    EXPECT_EQ(filterUpdates, 2);

    // The defaults row: paste and delete in its editable cells, never marks.
    l.Fokus(Bereich::Kopf, -1, 3);
    l.Tastendruck(Taste::Einfuegen, {true, false, false});
    EXPECT_EQ(l.Kopfzeile().zellen[3].wert.toString(), "ARCA");
    l.Kopfzeile().zellen[2].editierbar = false;
    l.Fokus(Bereich::Kopf, -1, 2);
    l.Tastendruck(Taste::Einfuegen, {true, false, false});
    EXPECT_EQ(l.Kopfzeile().zellen[2].wert.toString(), "");
    // Left goes only into an editable cell of the defaults row.
    l.Fokus(Bereich::Kopf, -1, 3);
    EXPECT_FALSE(l.Tastendruck(Taste::Links, {}));
    l.Fokus(Bereich::Titel, 0, 3);
    EXPECT_TRUE(l.Tastendruck(Taste::Links, {}));
    EXPECT_EQ(l.CurrentCol(), 3);
}

TEST_F(Gitter, ColumnWidthsAreStoredAsOneTextAndOnlyUsableWidthsComeBack) {
    Parameterliste d;
    d.AddColumn("", 25);
    d.AddColumn("Titel", 220);
    d.AddColumn("X", 50);
    EXPECT_EQ(d.Spaltenbreiten(), "25;220;50;");
    d.SpeichereSpaltenbreiten("Liste");
    EXPECT_EQ(IBModul::LeseEinstellung("VQX", "Liste", "Spalten", ""), "25;220;50;");

    struct Fall {
        const char* text;
        std::vector<int> breiten;
    };
    for (const Fall& f : {Fall{"30;240;60;", {30, 240, 60}}, Fall{"0;600;abc;", {25, 220, 50}},
                          Fall{"599;1", {599, 1, 50}}, Fall{"", {25, 220, 50}}, Fall{"40;41;42;43;44;", {40, 41, 42}}}) {
        Parameterliste p;
        p.AddColumn("", 25);
        p.AddColumn("Titel", 220);
        p.AddColumn("X", 50);
        IBModul::SchreibeEinstellung("VQX", "Liste", "Spalten", f.text);
        p.LeseSpaltenbreiten("Liste");
        EXPECT_EQ((std::vector<int>{p.SpalteNr(1)->breite, p.SpalteNr(2)->breite, p.SpalteNr(3)->breite}), f.breiten)
            << f.text;
    }
    Parameterliste p;
    p.AddColumn("", 25);
    p.UmschaltStrgAltGehalten = [] { return true; };
    IBModul::SchreibeEinstellung("VQX", "Liste", "Spalten", "30;");
    p.LeseSpaltenbreiten("Liste");
    EXPECT_EQ(p.SpalteNr(1)->breite, 25);

    // A column added after rows exist gives them a cell.
    l.AddColumn("Neu", 40);
    EXPECT_EQ(l.Datensatz(3)->zellen.size(), 6u);
    EXPECT_EQ(l.Value(6, 3).toString(), "");
}

TEST_F(Gitter, AppearanceAndToolTipsFollowEditability) {
    l.SpalteNr(4)->tooltip = "Titeleinstellung: Börse";
    EXPECT_EQ(l.Aussehen(Bereich::Titel, 0, 1).hintergrund, RGB(235, 235, 235));
    EXPECT_EQ(l.Aussehen(Bereich::Titel, 0, 2).icon, 4);
    l.AddColumn("Währung", 70);
    EXPECT_TRUE(l.Aussehen(Bereich::Titel, 0, 4).hintergrund.has_value());
    EXPECT_FALSE(l.Aussehen(Bereich::Titel, 0, 5).hintergrund.has_value());  // from the sixth column on
    EXPECT_EQ(l.Aussehen(Bereich::Titel, 0, 0).icon, 0);
    l.SetValue(4, 1, "X");
    EXPECT_EQ(l.Aussehen(Bereich::Titel, 0, 0).icon, 1);
    EXPECT_TRUE(l.Aussehen(Bereich::Fuss, -1, 3).hintergrund.has_value());  // locked now
    EXPECT_EQ(l.Tooltip(Bereich::Titel, 0, 0), "Dieser Titel wurde bearbeitet und noch nicht gespeichert");
    EXPECT_EQ(l.Tooltip(Bereich::Titel, 1, 0), "Dieser Titel wurde noch nicht bearbeitet");
    EXPECT_EQ(l.Tooltip(Bereich::Titel, 1, 3), "Titeleinstellung: Börse");
    EXPECT_EQ(l.Tooltip(Bereich::Kopf, -1, 3).left(20), "In dieser Zeile könn");
}

TEST_F(Gitter, TheViewShowsDefaultsTitlesAndFilterAndPassesEditsOn) {
    PNWTitelParaEditListe w;
    auto& g = w.Liste();
    g.AddColumn("", 25, true, false);
    g.AddColumn("Titel", 220, true, false);
    g.AddColumn("Börse", 70);
    g.AddHeaderRow(true);
    g.AddFooterRow(true);
    for (int r = 1; r <= 2; ++r) {
        g.AddRow();
        g.SetValue(2, r, QString("T%1").arg(r));
    }
    g.LöscheAlleCheckboxen();
    g.SetzeFusszeileEditierbar(true);
    g.Refresh();
    int filter = 0;
    g.FilterUpdate = [&] { ++filter; };
    QAbstractItemModel* m = w.InternListe()->model();
    ASSERT_EQ(m->rowCount(), 4);
    EXPECT_EQ(m->index(1, 1).data().toString(), "T1");
    EXPECT_FALSE(m->flags(m->index(1, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m->flags(m->index(1, 2)) & Qt::ItemIsEditable);
    EXPECT_EQ(w.InternListe()->columnWidth(1), 220);

    m->setData(m->index(2, 2), "ARCA", Qt::EditRole);
    EXPECT_TRUE(g.IsRowChecked(2));
    EXPECT_FALSE(g.IsRowChecked(1));
    EXPECT_FALSE(m->flags(m->index(3, 2)) & Qt::ItemIsEditable);  // the filter row is locked now
    g.SetzeFusszeileEditierbar(true);
    m->setData(m->index(3, 2), "ARCA", Qt::EditRole);
    EXPECT_EQ(filter, 1);

    // Selecting rows in the view selects their records.
    w.InternListe()->selectRow(2);
    EXPECT_EQ(g.AusgewaehlteZeilen(), std::vector<int>{2});
    // Delete on the view's current cell goes through the grid.
    w.InternListe()->setCurrentIndex(m->index(1, 2));
    g.SetValue(3, 1, "NYSE");
    QTest::keyClick(w.InternListe(), Qt::Key_Delete);
    EXPECT_EQ(g.Value(3, 1).toString(), "");
}

}  // namespace
