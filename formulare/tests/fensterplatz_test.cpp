/*
 * Checks how forms are placed, sized, scaled and sorted, and how that state survives in the
 * settings store. The first tests call the bare arithmetic with rectangles and texts; the
 * Fensterplatz fixture then runs the IBModul functions on real widgets and reads the stored
 * strings back. Stored positions are twips, 15 to a pixel, so 1500 stands for pixel 100, while
 * column widths are stored times 100. Within a test the steps build on each other, because values
 * written earlier are loaded again by later parts.
 */
#include <QDialog>
#include <QDockWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "core/einstellungen/einstellungen.h"
#include "formulare/fensterplatz.h"
#include "platform/testhilfe.h"

namespace vqx {
namespace {

using IBModul::LeseEinstellung;
using IBModul::SchreibeEinstellung;

const QRect kXga(0, 0, 1024, 768);  // 15360 × 11520 twips

// ---- Arithmetic ---------------------------------------------------------------

TEST(Platzierung, EinMonitorHaeltDieHaelfteSichtbar) {
    const Bildschirmgrenzen g = bildschirmGrenzen({kXga});
    EXPECT_EQ(g.links, 0);
    EXPECT_EQ(g.oben, 0);
    EXPECT_EQ(g.rechts, 15360);
    EXPECT_EQ(g.unten, 11520);

    struct Fall {
        Fensterrechteck gelesen;
        double links, oben;
    };
    // Each row holds links, oben, breite and hoehe, then the expected corner. The right limit is
    // 15360 - 6000 / 2 = 12360, the left one 0 - 6000 / 2 = -3000, and the bottom one 11520 - 2000
    // / 2 = 10520. The top allows no overhang at all.
    const Fall faelle[] = {
        {{15000, 1000, 6000, 4000}, 12360, 1000},  // right: half the form stays visible
        {{1000, -500, 6000, 4000}, 1000, 0},       // never above the top
        {{-9000, 1000, 6000, 4000}, -3000, 1000},  // left: half may leave
        {{1000, 11000, 6000, 2000}, 1000, 10520},  // bottom
        {{4680, 3760, 6000, 4000}, 4680, 3760},    // inside: unchanged
    };
    for (const Fall& f : faelle) {
        const Fensterrechteck r = haltAufBildschirm(f.gelesen, g);
        EXPECT_EQ(r.links, f.links) << f.gelesen.links;
        EXPECT_EQ(r.oben, f.oben) << f.gelesen.oben;
        EXPECT_EQ(r.breite, f.gelesen.breite);
        EXPECT_EQ(r.hoehe, f.gelesen.hoehe);
    }
}

TEST(Platzierung, ZweiterMonitorLinksVomPrimaeren) {
    // The limits enclose both screens: -1280 * 15 = -19200 on the left, 1920 * 15 = 28800 on the
    // right, and the taller height 1080 * 15 = 16200 below. A left edge of -9000, which a single
    // screen moves to -3000, therefore stays.
    const Bildschirmgrenzen g = bildschirmGrenzen({QRect(0, 0, 1920, 1080), QRect(-1280, 0, 1280, 1024)});
    EXPECT_EQ(g.links, -19200);
    EXPECT_EQ(g.oben, 0);
    EXPECT_EQ(g.rechts, 28800);
    EXPECT_EQ(g.unten, 16200);
    EXPECT_EQ(haltAufBildschirm({-9000, 500, 6000, 4000}, g).links, -9000);
}

TEST(Platzierung, ZentriertAufDemPrimaeren) {
    const Fensterrechteck r = zentriere({0, 0, 6000, 4000}, kXga);
    EXPECT_EQ(r.links, 4680);
    EXPECT_EQ(r.oben, 3760);
}

TEST(Platzierung, NeunzigProzentDesPrimaeren) {
    // Here the corner itself is capped at nine tenths of the screen, 15360 * 0.9 = 13824 and 11520
    // * 0.9 = 10368; the form's size plays no part.
    Fensterrechteck r = haltInNeunzigProzent({20000, 11000, 6000, 4000}, kXga);
    EXPECT_EQ(r.links, 13824);
    EXPECT_EQ(r.oben, 10368);
    r = haltInNeunzigProzent({-500, -200, 6000, 4000}, kXga);  // negative edges stay
    EXPECT_EQ(r.links, -500);
    EXPECT_EQ(r.oben, -200);
}

TEST(Spaltenbreiten, GespeicherterWert) {
    double b = -1;
    EXPECT_TRUE(spaltenbreiteAusText("12345", b));
    EXPECT_DOUBLE_EQ(b, 123.45);
    EXPECT_TRUE(spaltenbreiteAusText("99999", b));
    EXPECT_DOUBLE_EQ(b, 999.99);
    // Reset so that the check after the rejected texts proves they leave the output alone. The
    // default limit is 1000 after the division by 100: 99999 gives 999.99 and passes, 100000 gives
    // 1000 and does not.
    b = -1;
    EXPECT_FALSE(spaltenbreiteAusText("150000", b));
    EXPECT_FALSE(spaltenbreiteAusText("100000", b));
    EXPECT_FALSE(spaltenbreiteAusText("", b));
    EXPECT_FALSE(spaltenbreiteAusText("breit", b));
    EXPECT_EQ(b, -1);

    // Twips × 100, ignored from 10000 twips on.
    const Spaltenmass twips{TwipsProPixel, 10000};
    // 150000 / 100 = 1500 twips, and 1500 / 15 = 100 pixels. The limit applies before the
    // conversion to pixels: 9999.99 still passes, 10000 does not.
    EXPECT_TRUE(spaltenbreiteAusText("150000", b, twips));
    EXPECT_DOUBLE_EQ(b, 100);
    EXPECT_TRUE(spaltenbreiteAusText("999999", b, twips));
    EXPECT_FALSE(spaltenbreiteAusText("1000000", b, twips));
}

TEST(Sortierung, KlickRegel) {
    struct Fall {
        Sortierung vorher;
        int index;
        Sortierung nachher;
    };
    // The clicked index counts from 1 and schluessel from 0, so a click on 3 means key 2. folge 0
    // is ascending and 1 descending; only a repeated click on a column already sorted flips it.
    const Fall faelle[] = {
        {{0, false, 0}, 3, {2, true, 0}},  // another column: ascending
        {{2, true, 1}, 1, {0, true, 0}},
        {{2, true, 0}, 3, {2, true, 1}},   // same column again: flip
        {{2, true, 1}, 3, {2, true, 0}},
        {{2, false, 1}, 3, {2, true, 0}},  // same column, not sorted yet
        {{2, true, 5}, 3, {2, true, 5}},   // an unknown order stays
    };
    for (const Fall& f : faelle) {
        const Sortierung s = naechsteSortierung(f.vorher, f.index);
        EXPECT_EQ(s.schluessel, f.nachher.schluessel);
        EXPECT_EQ(s.sortiert, f.nachher.sortiert);
        EXPECT_EQ(s.folge, f.nachher.folge);
    }
}

TEST(Platzierung, GewachsenesFensterBleibtAufDerFlaeche) {
    const QRect flaeche(0, 0, 1600, 1000);
    const QRect zweiter(-1280, 0, 1280, 1024);  // a screen left of the primary
    struct Fall {
        QRect aussen, flaeche, erwartet;
    };
    // Plain pixels here. The first row ends at 564 + 1174 = 1738, past 1600, so it moves left to
    // 1600 - 1174 = 426. The last row ends at 100 on a screen whose right edge is 0, which puts it
    // at -700. The size is kept in every row, even where it exceeds the area.
    const Fall faelle[] = {
        {{564, 300, 1174, 400}, flaeche, {426, 300, 1174, 400}},   // widened past the right edge
        {{100, 800, 400, 500}, flaeche, {100, 500, 400, 500}},      // grown below the bottom
        {{200, 100, 400, 300}, flaeche, {200, 100, 400, 300}},      // inside: stays
        {{300, 50, 1800, 1200}, flaeche, {0, 0, 1800, 1200}},       // larger: left and top edge kept
        {{-600, 10, 700, 300}, zweiter, {-1280 + 1280 - 700, 10, 700, 300}},
    };
    for (const Fall& f : faelle) EXPECT_EQ(aufDerFlaeche(f.aussen, f.flaeche), f.erwartet) << f.aussen.x();
}

// ---- Widgets and the store ------------------------------------------------------

class Fensterplatz : public ::testing::Test {
protected:
    test::TempOrdner ordner;
    QRect bildschirm = QGuiApplication::primaryScreen()->geometry();
};

TEST_F(Fensterplatz, OhneGespeicherteWerteZentriert) {
    QWidget form;
    form.resize(400, 300);
    IBModul::LadeFensterposition(&form, "VQX-IB-ProgrammfensterV3");
    EXPECT_EQ(form.frameGeometry().topLeft(),
              QPoint(bildschirm.x() + (bildschirm.width() - 400) / 2, bildschirm.y() + (bildschirm.height() - 300) / 2));
    EXPECT_EQ(form.size(), QSize(400, 300));
}

TEST_F(Fensterplatz, GespeicherteLageUndGroesse) {
    SchreibeEinstellung("Kelmoran", "VQX-IB-Titelverwaltung", "Links", "1500");
    SchreibeEinstellung("Kelmoran", "VQX-IB-Titelverwaltung", "Oben", "-750");
    SchreibeEinstellung("Kelmoran", "VQX-IB-Titelverwaltung", "Breite", "4500");
    SchreibeEinstellung("Kelmoran", "VQX-IB-Titelverwaltung", "Höhe", "3000");
    QWidget form;
    form.resize(400, 300);
    IBModul::LadeFensterposition(&form, "VQX-IB-Titelverwaltung");
    EXPECT_EQ(form.frameGeometry(), QRect(100, bildschirm.y(), 300, 200));  // top kept on the screen

    // one value that is no number, or none a screen has: centred at the designed size
    for (const char* kaputt : {"breit", "1e300", "-1e300"}) {
        SCOPED_TRACE(kaputt);
        // Good values are written back first, so each round has a single bad entry. That one entry
        // discards the whole placement: the valid height of 3000 is not used either, and the form
        // keeps 400 by 300.
        SchreibeEinstellung("Kelmoran", "VQX-IB-Titelverwaltung", "Breite", "4500");
        SchreibeEinstellung("Kelmoran", "VQX-IB-Titelverwaltung", "Links", "1500");
        SchreibeEinstellung("Kelmoran", "VQX-IB-Titelverwaltung",
                            std::string(kaputt) == "breit" ? "Breite" : "Links", kaputt);
        QWidget zweites;
        zweites.resize(400, 300);
        IBModul::LadeFensterposition(&zweites, "VQX-IB-Titelverwaltung");
        EXPECT_EQ(zweites.frameGeometry(),
                  QRect((bildschirm.width() - 400) / 2, (bildschirm.height() - 300) / 2, 400, 300));
    }
}

TEST_F(Fensterplatz, NurLinksUndObenBehaeltDieGebauteGroesse) {
    SchreibeEinstellung("Kelmoran", "VQX-Zazuvur-Programmfenster", "Links", "1500");
    SchreibeEinstellung("Kelmoran", "VQX-Zazuvur-Programmfenster", "Oben", "900");
    SchreibeEinstellung("Kelmoran", "VQX-Zazuvur-Programmfenster", "Breite", "9000");
    SchreibeEinstellung("Kelmoran", "VQX-Zazuvur-Programmfenster", "Höhe", "9000");
    QWidget form;
    form.resize(400, 300);
    // With false as the last argument the stored 9000 by 9000 twips, 600 pixels each way, are
    // ignored and only the corner is taken: 1500 / 15 = 100 and 900 / 15 = 60.
    IBModul::LadeFensterposition(&form, "VQX-Zazuvur-Programmfenster", false);
    EXPECT_EQ(form.frameGeometry(), QRect(100, 60, 400, 300));
}

TEST_F(Fensterplatz, SpeichernUndZustand) {
    QWidget form;
    form.setGeometry(100, 60, 300, 200);
    IBModul::SpeichereFensterzustand(&form, "RealtimeTitel");
    EXPECT_EQ(LeseEinstellung("Kelmoran", "RealtimeTitel", "Links", ""), "1500");
    EXPECT_EQ(LeseEinstellung("Kelmoran", "RealtimeTitel", "Oben", ""), "900");
    EXPECT_EQ(LeseEinstellung("Kelmoran", "RealtimeTitel", "Breite", ""), "4500");
    EXPECT_EQ(LeseEinstellung("Kelmoran", "RealtimeTitel", "Höhe", ""), "3000");
    EXPECT_EQ(LeseEinstellung("Kelmoran", "RealtimeTitel", "WinState", ""), "0");

    // a minimised form keeps the last normal placement
    form.move(200, 200);
    form.setWindowState(Qt::WindowMinimized);
    IBModul::SpeichereFensterzustand(&form, "RealtimeTitel");
    EXPECT_EQ(LeseEinstellung("Kelmoran", "RealtimeTitel", "Links", ""), "1500");
    EXPECT_EQ(LeseEinstellung("Kelmoran", "RealtimeTitel", "WinState", ""), "1");

    // The stored state is set back to normal so that the load below tests the position alone.
    // 999999 twips lie far to the right, and the corner lands at nine tenths of the screen width,
    // not at the half-visible limit of haltAufBildschirm.
    SchreibeEinstellung("Kelmoran", "RealtimeTitel", "WinState", "0");
    SchreibeEinstellung("Kelmoran", "RealtimeTitel", "Links", "999999");
    QWidget wieder;
    IBModul::LadeFensterzustand(&wieder, "RealtimeTitel");
    EXPECT_FALSE(wieder.isMinimized());
    EXPECT_EQ(wieder.frameGeometry(), QRect(bildschirm.x() + bildschirm.width() * 9 / 10, 60, 300, 200));

    // An edition that keeps the state under its own name.
    IBModul::SpeichereFensterzustand(&form, "Hauptfenster", "rec_x");
    // form is still minimised, hence 1. In the next check the default comes back, which shows that
    // nothing was written under the usual name.
    EXPECT_EQ(LeseEinstellung("rec_x", "Hauptfenster", "WinState", ""), "1");
    EXPECT_EQ(LeseEinstellung("Kelmoran", "Hauptfenster", "WinState", "-"), "-");

    SchreibeEinstellung("Kelmoran", "RealtimeTitel", "WinState", "2");
    QWidget maximiert;
    IBModul::LadeFensterzustand(&maximiert, "RealtimeTitel");
    EXPECT_TRUE(maximiert.isMaximized());
}

TEST_F(Fensterplatz, Spaltenbreiten) {
    QTreeWidget liste;
    liste.setColumnCount(3);
    liste.setHeaderLabels({"Name", "Kurs", "Zeit"});
    liste.headerItem()->setData(0, SpaltenschluesselRolle, "Name");
    liste.headerItem()->setData(1, SpaltenschluesselRolle, "Kurs");
    liste.headerItem()->setData(2, SpaltenschluesselRolle, "Zeit");
    liste.header()->resizeSection(1, 77);
    SchreibeEinstellung("Kelmoran", "IB-MonitorListe", "Name", "12345");
    SchreibeEinstellung("Kelmoran", "IB-MonitorListe", "Kurs", "150000");

    IBModul::LeseSpaltenbreiten(&liste, "IB-MonitorListe");
    // 12345 / 100 = 123.45 becomes 123 whole pixels. 150000 is over the limit, so column 1 keeps
    // the 77 set before loading.
    EXPECT_EQ(liste.header()->sectionSize(0), 123);
    EXPECT_EQ(liste.header()->sectionSize(1), 77);

    liste.header()->resizeSection(2, 55);
    IBModul::SpeichereSpaltenbreiten(&liste, "IB-MonitorListe");
    // Saving starts from the whole pixels on the header, so 123 gives 12300 and the fraction of
    // the old 12345 is gone.
    EXPECT_EQ(LeseEinstellung("Kelmoran", "IB-MonitorListe", "Name", ""), "12300");
    EXPECT_EQ(LeseEinstellung("Kelmoran", "IB-MonitorListe", "Kurs", ""), "7700");
    EXPECT_EQ(LeseEinstellung("Kelmoran", "IB-MonitorListe", "Zeit", ""), "5500");

    IBModul::SpeichereSpaltenbreiten(&liste, "Twips", Spaltenmass{TwipsProPixel, 10000});
    EXPECT_EQ(LeseEinstellung("Kelmoran", "Twips", "Zeit", ""), "82500");
}

// Stored edges are the frame's; the desktop frames a window only once it is
// shown (the offscreen platform too, 2 pixels a side), so a size restored
// before that must not take the frame as inner area: opened and closed
// unchanged, a window keeps its place and size.
TEST_F(Fensterplatz, OeffnenUndSchliessenBehaeltLageUndGroesse) {
    struct Fall {
        const char* sektion;
        void (*lade)(QWidget*, const std::string&);
    };
    const Fall faelle[] = {
        {"RealtimeTitel", [](QWidget* w, const std::string& s) { IBModul::LadeFensterzustand(w, s); }},
        {"VQX-IB-Titelverwaltung", [](QWidget* w, const std::string& s) { IBModul::LadeFensterposition(w, s); }},
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.sektion);
        SchreibeEinstellung("Kelmoran", fall.sektion, "Links", "2250");
        SchreibeEinstellung("Kelmoran", fall.sektion, "Oben", "1350");
        SchreibeEinstellung("Kelmoran", fall.sektion, "Breite", "9000");
        SchreibeEinstellung("Kelmoran", fall.sektion, "Höhe", "6300");
        // The settings are written once before the rounds, so each later round loads what the one
        // before it saved. A frame of 2 pixels a side counted wrongly would add 4 pixels, 60
        // twips, to the size each time.
        for (int mal = 1; mal <= 3; ++mal) {
            SCOPED_TRACE(mal);
            QDialog form;
            form.resize(300, 200);
            // Loading comes before show(), when this form has no frame yet; 2250, 1350, 9000 and
            // 6300 twips must still end as the frame rectangle 150, 90, 600, 420.
            fall.lade(&form, fall.sektion);
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
            ASSERT_NE(form.frameGeometry(), form.geometry());  // framed now
            EXPECT_EQ(form.frameGeometry(), QRect(150, 90, 600, 420));
            form.hide();
            IBModul::SpeichereFensterzustand(&form, fall.sektion);
            EXPECT_EQ(LeseEinstellung("Kelmoran", fall.sektion, "Breite", ""), "9000");
            EXPECT_EQ(LeseEinstellung("Kelmoran", fall.sektion, "Höhe", ""), "6300");
            EXPECT_EQ(LeseEinstellung("Kelmoran", fall.sektion, "Links", ""), "2250");
        }
    }

    // While a framed window is shown, a new one takes its frame from the start.
    QWidget haupt;
    haupt.resize(200, 100);
    haupt.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&haupt));
    // QRect's right() and bottom() are one less than left plus width and top plus height, but that
    // offset cancels in these differences.
    const QMargins rand(haupt.geometry().left() - haupt.frameGeometry().left(),
                        haupt.geometry().top() - haupt.frameGeometry().top(),
                        haupt.frameGeometry().right() - haupt.geometry().right(),
                        haupt.frameGeometry().bottom() - haupt.geometry().bottom());
    QDialog form;
    IBModul::LadeFensterzustand(&form, "RealtimeTitel");
    // form is not shown, yet its inner size already leaves room for haupt's frame: with 2 pixels a
    // side, 600 by 420 becomes 596 by 416. Aussengroesse counts the frame back in.
    EXPECT_EQ(form.size(), innengroesse(QSize(600, 420), rand));
    EXPECT_EQ(IBModul::Aussengroesse(&form), QSize(600, 420));
}

TEST(Skalierung, FaktorenUndNullgroesse) {
    // An old width or height of zero gives no factors, which spares a division by zero. In the
    // last case they are 800 / 400 = 2 and 300 / 300 = 1, so only the left edge and the width
    // double.
    EXPECT_FALSE(skalierungsfaktoren({0, 300}, QSize(800, 300)));
    EXPECT_FALSE(skalierungsfaktoren({400, 0}, QSize(800, 300)));
    const auto f = skalierungsfaktoren({400, 300}, QSize(800, 300));
    ASSERT_TRUE(f);
    EXPECT_EQ(skaliere(QRect(10, 20, 100, 30), *f), QRect(20, 20, 200, 30));
}

TEST_F(Fensterplatz, SkalierteFormMitKleinsterGroesse) {
    QWidget form;
    auto* knopf = new QPushButton(&form);
    knopf->setGeometry(10, 20, 100, 30);
    auto* rahmen = new QWidget(&form);
    rahmen->setGeometry(200, 40, 150, 100);
    auto* innen = new QPushButton(rahmen);  // inside a container: scaled there
    innen->setGeometry(10, 10, 50, 20);
    auto* mitLayout = new QWidget(&form);
    auto* gelegt = new QPushButton(mitLayout);
    (new QVBoxLayout(mitLayout))->addWidget(gelegt);
    mitLayout->setGeometry(0, 200, 100, 50);
    form.resize(400, 300);

    // Not laid out yet: the controls stay, the size is taken.
    Skalierungsmass alt;
    // alt starts without a size, so there is nothing to scale from; the call only records 400 by
    // 300 as the base for the next one.
    IBModul::SkaliereSteuerelemente(&form, alt, 0, 0);
    EXPECT_EQ(knopf->geometry(), QRect(10, 20, 100, 30));
    EXPECT_EQ(alt.breite, 400);
    EXPECT_EQ(alt.hoehe, 300);

    // Twice the width: left edges and widths double, heights stay.
    form.resize(800, 300);
    IBModul::SkaliereSteuerelemente(&form, alt, 0, 0);
    EXPECT_EQ(knopf->geometry(), QRect(20, 20, 200, 30));
    // A child's geometry is relative to its parent, so innen is scaled by the same factor 2 inside
    // the scaled rahmen: 10 to 20 and 50 to 100.
    EXPECT_EQ(rahmen->geometry(), QRect(400, 40, 300, 100));
    EXPECT_EQ(innen->geometry(), QRect(20, 10, 100, 20));
    // The base moves along with the form; left at 400, a further call at this width would double
    // everything again.
    EXPECT_EQ(alt.breite, 800);

    // Never below the smallest size.
    const QRect vorher = gelegt->geometry();
    form.resize(100, 100);
    IBModul::SkaliereSteuerelemente(&form, alt, 600, 420);
    EXPECT_GE(form.width(), 600);
    EXPECT_GE(form.height(), 420);
    EXPECT_EQ(gelegt->geometry().size(), vorher.size());  // its layout places it
}

TEST_F(Fensterplatz, AuswahlZaehlenUndNachSpalteSortieren) {
    QTreeWidget liste;
    liste.setColumnCount(2);
    liste.setSelectionMode(QAbstractItemView::MultiSelection);
    const char* zeilen[4][2] = {{"b", "2"}, {"d", "1"}, {"a", "4"}, {"c", "3"}};
    for (auto& z : zeilen) liste.addTopLevelItem(new QTreeWidgetItem({z[0], z[1]}));
    EXPECT_EQ(IBModul::ZaehleAusgewaehlte(&liste), 0);
    liste.topLevelItem(1)->setSelected(true);
    liste.topLevelItem(3)->setSelected(true);
    EXPECT_EQ(IBModul::ZaehleAusgewaehlte(&liste), 2);

    auto spalte = [&](int s) {
        QString t;
        for (int i = 0; i < liste.topLevelItemCount(); ++i) t += liste.topLevelItem(i)->text(s);
        return t;
    };
    // The section counts from 0 here, unlike the index of naechsteSortierung. The order is
    // remembered between calls: a second call on the same column reverses it, and another column
    // begins ascending.
    IBModul::SortiereNachSpalte(&liste, 1);  // header section 1 clicked
    EXPECT_EQ(spalte(1), "1234");
    IBModul::SortiereNachSpalte(&liste, 1);
    EXPECT_EQ(spalte(1), "4321");
    IBModul::SortiereNachSpalte(&liste, 0);
    EXPECT_EQ(spalte(0), "abcd");
    EXPECT_EQ(IBModul::ZaehleAusgewaehlte(&liste), 2);  // the selection moves with its rows
}

TEST_F(Fensterplatz, Dockposition) {
    QMainWindow fenster;
    fenster.setCentralWidget(new QWidget);
    auto* pane = new QDockWidget("Monitor", &fenster);
    pane->setWidget(new QWidget);
    fenster.addDockWidget(Qt::BottomDockWidgetArea, pane);
    fenster.resize(600, 400);
    fenster.show();

    IBModul::SpeichereDockposition(pane, "Monitor");
    const QRect r = pane->geometry();
    // Left, top, right and bottom, separated by tabs. The last two are position plus size, one
    // more than QRect's right() and bottom() would give.
    const std::string koord = std::to_string(r.x()) + "\t" + std::to_string(r.y()) + "\t" +
                              std::to_string(r.x() + r.width()) + "\t" + std::to_string(r.y() + r.height());
    EXPECT_EQ(LeseEinstellung("rec_ib", "Monitor", "DockKoord", ""), koord);
    EXPECT_EQ(LeseEinstellung("rec_ib", "Monitor", "DockPos", ""), "3");  // bottom
    EXPECT_EQ(IBModul::DockBereichAusPosition(IBModul::DockPositionAusBereich(Qt::LeftDockWidgetArea)),
              Qt::LeftDockWidgetArea);
    EXPECT_EQ(LeseEinstellung("rec_ib", "Monitor", "DockFloat", ""), "0");

    pane->setFloating(true);
    pane->setGeometry(50, 60, 200, 100);
    IBModul::SpeichereDockposition(pane, "Monitor", "rec_andere");
    // A floating pane is a window of its own, so the expected rectangle is that of its frame, not
    // geometry() as when docked.
    const QRect f = pane->frameGeometry();
    EXPECT_EQ(LeseEinstellung("rec_andere", "Monitor", "DockKoord", ""),
              std::to_string(f.x()) + "\t" + std::to_string(f.y()) + "\t" + std::to_string(f.x() + f.width()) +
                  "\t" + std::to_string(f.y() + f.height()));
    EXPECT_EQ(LeseEinstellung("rec_andere", "Monitor", "DockFloat", ""), "1");
}

// A small dialog is widened until its caption fits; one whose controls need
// more keeps the layout's minimum, which an explicit minimum would replace.
TEST(Titelleiste, DialogIstSoBreitWieSeinTitel) {
    QDialog schmal;
    schmal.setWindowTitle(QStringLiteral("Kursart für Dateninspektor wählen"));
    (new QVBoxLayout(&schmal))->addWidget(new QPushButton(QStringLiteral("OK")));
    IBModul::MindestbreiteFuerTitel(&schmal);
    schmal.show();
    const int text = schmal.fontMetrics().horizontalAdvance(schmal.windowTitle());
    EXPECT_GT(schmal.minimumWidth(), text);
    EXPECT_GE(schmal.width(), schmal.minimumWidth());

    QDialog breit;
    breit.setWindowTitle(QStringLiteral("X"));
    // Eighty wide letters make the button's minimum far exceed what the title X needs, so here the
    // layout's demand must win.
    auto* knopf = new QPushButton(QString(80, QLatin1Char('W')));
    (new QVBoxLayout(&breit))->addWidget(knopf);
    IBModul::MindestbreiteFuerTitel(&breit);
    breit.show();
    EXPECT_GE(breit.minimumWidth(), knopf->minimumSizeHint().width());
    EXPECT_GE(knopf->width(), knopf->minimumSizeHint().width());
}

}  // namespace
}  // namespace vqx
