/*
 * Checks message display at three levels: the dialog operated by key and mouse, the pure size
 * arithmetic, and the routine that chooses between the dialog and the system box. The routing
 * tests put a recording display in the place of the real one, while the last group opens real
 * modal windows and acts on them from callbacks registered beforehand. Display and main window
 * query are process-wide settings, so the tests that set them clear them again. Countdown tests
 * move an adjustable clock and call the timer handler themselves, so they need not wait for real
 * seconds.
 */
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "formulare/frmMessageDialog.h"
#include "formulare/meldung.h"
#include "formulare/tests/modalhilfe.h"
#include "platform/testmeldung.h"
#include "platform/uhr.h"

namespace vqx {
namespace {

using test::fokusZiel;
using test::imModalenFenster;
using test::Wachhund;

// ---- Buttons, keys and results of the real dialog -------------------------------

struct Tastenfall {
    // The base number picks the button set. Adding 256 moves the default to the second button and
    // 512 to the third; with both added, the second wins.
    int stil;
    const char* taste;  // "Enter", "Esc" or "btnN"
    int erwartet;       // -1: the dialog stays open
};

class Knoepfe : public ::testing::TestWithParam<Tastenfall> {};

TEST_P(Knoepfe, LiefernIhrenCode) {
    const Tastenfall f = GetParam();
    frmMessageDialog dlg;
    // The dialog gets its buttons, default and size here, before it is shown. A last argument of 0
    // means no countdown.
    dlg.Vorbereiten(QStringLiteral("Eine Frage"), f.stil, 0);
    dlg.show();
    // Keys go to the widget that holds the focus, as they would for a user. For "btnN" the fourth
    // character is the index, so "btn2" clicks btn[2].
    const std::string taste = f.taste;
    if (taste == "Enter")
        QTest::keyClick(fokusZiel(dlg), Qt::Key_Return);
    else if (taste == "Esc")
        QTest::keyClick(fokusZiel(dlg), Qt::Key_Escape);
    else
        QTest::mouseClick(dlg.btn[static_cast<std::size_t>(taste[3] - '0')], Qt::LeftButton);
    // An unanswered dialog is recognised by two things together: it is still visible and its Tag
    // is empty.
    if (f.erwartet < 0) {
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_TRUE(dlg.Tag.isEmpty());
    } else {
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.Ergebnis(), f.erwartet);
    }
}

// Esc gives the code of Abbrechen where the set has that button, such as 2 in set 3. Set 4 has
// none, and Esc gives 7, the code of Nein. Set 0 answers Esc with its only button, but set 9
// ignores the key although Enter works there.
INSTANTIATE_TEST_SUITE_P(
    Tabelle, Knoepfe,
    ::testing::Values(Tastenfall{0, "Enter", 1}, Tastenfall{0, "Esc", 1},
                      Tastenfall{1, "Enter", 1}, Tastenfall{1, "Esc", 2}, Tastenfall{1, "btn1", 2},
                      Tastenfall{2, "Enter", 3}, Tastenfall{2, "Esc", 3}, Tastenfall{2, "btn1", 5},
                      Tastenfall{3, "Enter", 6}, Tastenfall{3, "Esc", 2}, Tastenfall{3, "btn1", 7},
                      Tastenfall{3, "btn2", 2}, Tastenfall{3 + 512, "Enter", 2},
                      Tastenfall{3 + 256 + 512, "Enter", 7},
                      Tastenfall{4, "Enter", 6}, Tastenfall{4, "Esc", 7},
                      Tastenfall{4 + 256, "Enter", 7}, Tastenfall{4 + 256, "Esc", 7},
                      Tastenfall{5, "Enter", 4}, Tastenfall{5, "Esc", 2},
                      Tastenfall{9, "Enter", 1}, Tastenfall{9, "Esc", -1},
                      // the default bit lands on a hidden button: the focused OK answers
                      Tastenfall{0 + 256, "Enter", 1}));

TEST(Meldungsdialog, ZeigtDieKnoepfeDesSatzes) {
    struct Fall {
        int stil;
        QStringList knoepfe;
    };
    // Set 12 is outside the sets 0 to 5 and falls back to a lone OK.
    const Fall faelle[] = {
        {0, {"OK"}},
        {1, {"OK", "Abbrechen"}},
        {2, {"Abbrechen", "Ignorieren"}},
        {3, {"Ja", "Nein", "Abbrechen"}},
        {4, {"Ja", "Nein"}},
        {5, {"Wiederholen", "Abbrechen"}},
        {12, {"OK"}},
    };
    for (const Fall& f : faelle) {
        frmMessageDialog dlg;
        dlg.Vorbereiten(QStringLiteral("Text"), f.stil, 0);
        // The dialog is not shown here, so isVisible() would be false for all its buttons.
        // isVisibleTo() asks instead whether a button would appear along with the dialog. The
        // texts are collected in the order of btn, which makes the comparison check the order too.
        QStringList sichtbar;
        for (QPushButton* b : dlg.btn)
            if (b->isVisibleTo(&dlg)) sichtbar << b->text();
        EXPECT_EQ(sichtbar, f.knoepfe) << "set " << f.stil;
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Kelmoran VQX"));
        EXPECT_FALSE(dlg.Picture1->isVisibleTo(&dlg));
        EXPECT_FALSE(dlg.Zeitgeber->isActive());
    }
}

// ---- Size arithmetic ------------------------------------------------------------

TEST(MeldungsLayout, EinKnopfUndKurzerText) {
    // The outer width is the larger of the two blocks plus 10: max(179, 130) + 10 = 189. Taking
    // off the frame of 6 leaves 183 inside. The heights work the same way, with 121 outside less
    // 30 of frame giving 91.
    MeldungsMasse m;
    m.textBreite = 40;
    m.knopfBreite = 89;
    m.knopfHoehe = 22;
    m.anzahlKnoepfe = 1;
    m.meldungOben = 16;
    m.meldungHoehe = 13;
    m.rahmenHoehe = 30;
    m.rahmenBreite = 6;
    const MeldungsLayout l = berechneMeldungsLayout(m);
    EXPECT_EQ(l.knopfBlock, 89 + 90);
    EXPECT_EQ(l.textBlock, 130);
    EXPECT_EQ(l.meldungBreite, 40);
    EXPECT_EQ(l.aussenBreite, 189);  // the button block wins
    EXPECT_EQ(l.innenBreite, 183);
    EXPECT_EQ(l.aussenHoehe, 30 + 10 + 16 + 13 + 20 + 22 + 10);
    EXPECT_EQ(l.innenHoehe, 91);
    EXPECT_EQ(l.knopfOben, 16 + 13 + 25);
    EXPECT_EQ(l.knopfLinks[0], 57);  // (183 - 89) / 2 + 10

    // The other measures stay as they were, so the 20 extra pixels come from the countdown alone.
    m.countdown = true;
    EXPECT_EQ(berechneMeldungsLayout(m).aussenHoehe, 121 + 20);
}

TEST(MeldungsLayout, BreiterTextBrichtBei500Um) {
    MeldungsMasse m;
    m.knopfBreite = 89;
    m.anzahlKnoepfe = 3;
    // The text block of 590 beats the button block of 3 * 109 + 70 = 397, so the text decides the
    // width. One pixel more of text is cut back to 500 and leaves the window as wide as before.
    m.textBreite = 500;
    EXPECT_EQ(berechneMeldungsLayout(m).aussenBreite, 600);  // 500 + 90 + 10
    EXPECT_EQ(berechneMeldungsLayout(m).meldungBreite, 500);
    m.textBreite = 501;
    EXPECT_EQ(berechneMeldungsLayout(m).textBlock, 590);
    EXPECT_EQ(berechneMeldungsLayout(m).meldungBreite, 500);
    EXPECT_EQ(berechneMeldungsLayout(m).aussenBreite, 600);
    EXPECT_EQ(meldungsBreite(2000), 500);
    EXPECT_EQ(meldungsBreite(499), 499);
}

TEST(MeldungsLayout, KnoepfeMittigHalbeZurGeradenZahl) {
    // A half is rounded to the even neighbour, which is why 61.5 and 62.5 both end at 62. Rounding
    // halves up would give 63 for the second. Neighbouring buttons start 109 apart, the button
    // width of 89 plus a gap of 20.
    MeldungsMasse m;
    m.knopfBreite = 89;
    m.anzahlKnoepfe = 2;
    // outer = inner here; text block 301 - 90 - 10 wide
    m.textBreite = 201;  // inner 301: (301 - 178 - 20) / 2 + 10 = 61.5 -> 62
    MeldungsLayout l = berechneMeldungsLayout(m);
    EXPECT_EQ(l.innenBreite, 301);
    EXPECT_EQ(l.knopfLinks[0], 62);
    EXPECT_EQ(l.knopfLinks[1], 62 + 109);
    m.textBreite = 203;  // inner 303: 62.5 -> 62
    l = berechneMeldungsLayout(m);
    EXPECT_EQ(l.knopfLinks[0], 62);
    m.anzahlKnoepfe = 3;
    m.textBreite = 10;  // the three buttons set the width: 3 * 109 + 70 + 10
    l = berechneMeldungsLayout(m);
    EXPECT_EQ(l.aussenBreite, 407);
    EXPECT_EQ(l.knopfLinks[0], 60);  // (407 - 267 - 40) / 2 + 10
    EXPECT_EQ(l.knopfLinks[2], 60 + 2 * 109);
}

TEST(Meldungsdialog, KurzerTextBleibtEinzeiligLangerBrichtUm) {
    frmMessageDialog kurz;
    kurz.Vorbereiten(QStringLiteral("Die Verbindung ist hergestellt."), 0, 0);
    // The expected width is measured with the label's own font, since pixel widths differ between
    // systems. Rounding up keeps a fraction of a pixel from forcing a line break.
    const int textBreite = static_cast<int>(
        std::ceil(QFontMetricsF(kurz.Meldung->font()).horizontalAdvance(kurz.Meldung->text())));
    EXPECT_EQ(kurz.Meldung->width(), textBreite);
    const int zeile = kurz.Meldung->height();

    // A single letter cannot wrap, so its label height is the reference for one line.
    frmMessageDialog einzeilig;
    einzeilig.Vorbereiten(QStringLiteral("X"), 0, 0);
    EXPECT_EQ(zeile, einzeilig.Meldung->height());
    // one button: the button block decides the width
    EXPECT_EQ(einzeilig.width(), einzeilig.btn[0]->width() + 90 + 10);
    EXPECT_EQ(einzeilig.btn[0]->x(), (einzeilig.width() - einzeilig.btn[0]->width()) / 2 + 10);
    EXPECT_EQ(einzeilig.btn[0]->y(), einzeilig.Meldung->y() + einzeilig.Meldung->height() + 25);

    // Forty words are far wider than the limit. The label stops at 500 and grows in height
    // instead.
    QString lang;
    for (int i = 0; i < 40; ++i) lang += QStringLiteral("Wort%1 ").arg(i);
    frmMessageDialog breit;
    breit.Vorbereiten(lang.trimmed(), 0, 0);
    EXPECT_EQ(breit.Meldung->width(), 500);
    EXPECT_EQ(breit.width(), 600);
    EXPECT_GT(breit.Meldung->height(), 2 * zeile);
    EXPECT_GT(breit.height(), kurz.height());
}

// The label must receive plain line feeds, and its width comes from the longest line, not from the
// whole text laid end to end.
TEST(Meldungsdialog, ZeilenumbruecheAusCrLf) {
    frmMessageDialog dlg;
    dlg.Vorbereiten(QStringLiteral("Erste Zeile\r\nzweite"), 0, 0);
    EXPECT_EQ(dlg.Meldung->text(), QStringLiteral("Erste Zeile\nzweite"));
    const int breite = static_cast<int>(std::ceil(QFontMetricsF(dlg.Meldung->font()).horizontalAdvance("Erste Zeile")));
    EXPECT_EQ(dlg.Meldung->width(), breite);  // the widest line
}

// ---- Countdown ------------------------------------------------------------------

TEST(Meldungsdialog, CountdownZaehltHerunterUndSchliesstMitNull) {
    // The clock is declared before the object that installs it and before the dialog, so it is
    // destroyed last and outlives both.
    StellbareUhr u;
    UhrEinsetzen eingesetzt(u);
    u.vorstellen(std::chrono::milliseconds(300));  // mid-second: counting is in whole seconds
    frmMessageDialog dlg;
    dlg.Vorbereiten(QStringLiteral("Gleich vorbei"), 0, 5);
    dlg.show();
    EXPECT_TRUE(dlg.Zeitgeber->isActive());
    EXPECT_EQ(dlg.Zeitgeber->interval(), 1000);
    EXPECT_TRUE(dlg.Picture1->isVisible());
    EXPECT_EQ(dlg.Label1->text(), QStringLiteral("Dieser Hinweisdialog wird in 5 Sekunden automatisch geschlossen  "));
    // One second passes before each tick, so the label goes from 4 down to 1 with the dialog still
    // open. The fifth tick reaches zero and closes it.
    for (int rest = 4; rest >= 1; --rest) {
        u.vorstellen(std::chrono::seconds(1));
        dlg.Zeitgeber_Timer();
        ASSERT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.Label1->text().toStdString(), countdownText(rest));
    }
    u.vorstellen(std::chrono::seconds(1));
    dlg.Zeitgeber_Timer();
    EXPECT_FALSE(dlg.isVisible());
    // Expiry leaves Tag empty because no button was pressed, and the result is then 0, which none
    // of the button codes in the table uses.
    EXPECT_TRUE(dlg.Tag.isEmpty());
    EXPECT_EQ(dlg.Ergebnis(), 0);
}

TEST(Meldungsdialog, KnopfVorAblaufGibtSeinenCode) {
    StellbareUhr u;
    UhrEinsetzen eingesetzt(u);
    frmMessageDialog dlg;
    dlg.Vorbereiten(QStringLiteral("Weiter?"), 4, 5);
    dlg.show();
    // Two of the five seconds are gone, so the countdown is still running when the key arrives.
    // The answer is then the code of the key, not the 0 of an expired dialog.
    u.vorstellen(std::chrono::seconds(2));
    dlg.Zeitgeber_Timer();
    QTest::keyClick(fokusZiel(dlg), Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.Ergebnis(), 7);
}

// Both dialogs have the same text and button, so the 20 pixels of difference are the countdown
// strip, matching the size arithmetic above.
TEST(Meldungsdialog, CountdownMachtDasFensterHoeher) {
    frmMessageDialog ohne, mit;
    ohne.Vorbereiten(QStringLiteral("Text"), 0, 0);
    mit.Vorbereiten(QStringLiteral("Text"), 0, 3);
    EXPECT_EQ(mit.height(), ohne.height() + 20);
    EXPECT_EQ(mit.Picture1->y() + mit.Picture1->height(), mit.height());  // docked to the bottom
    EXPECT_EQ(mit.Picture1->width(), mit.width());
}

// ---- The routine: which way a message takes -----------------------------------

class Protokollanzeige : public Meldungsdialog {
public:
    // A dialog call leaves the title empty, and a system box call records 0 seconds because it is
    // given no countdown.
    struct Aufruf {
        bool systembox;
        std::string text;
        int stil;
        int sekunden;
        std::string titel;
    };
    std::vector<Aufruf> aufrufe;
    int antwort = 6;

protected:
    // Only the two display steps are replaced. The decision between them stays in the base class,
    // and that is what these tests exercise.
    int zeigeDialog(const std::string& text, int stil, int sekunden) override {
        aufrufe.push_back({false, text, stil, sekunden, {}});
        return antwort;
    }
    int zeigeSystembox(const std::string& text, int stil, const std::string& titel) override {
        aufrufe.push_back({true, text, stil, 0, titel});
        return antwort;
    }
};

class Meldungsweg : public ::testing::Test {
protected:
    void SetUp() override { setzeMeldungsanzeige(&anzeige); }
    // The display and the query lambdas point into this fixture, so both are cleared before its
    // members are destroyed.
    void TearDown() override {
        setzeMeldungsanzeige(nullptr);
        setzeHauptfensterAbfrage(nullptr);
    }
    Protokollanzeige anzeige;
    QWidget hauptfenster;
};

TEST_F(Meldungsweg, OhneHauptfensterImmerDerDialog) {
    EXPECT_EQ(ZeigeMeldung("Hallo", 4, 0), 6);
    // A query that returns null counts the same as no query at all: the dialog is used. The second
    // call also shows that the entry point in IBModul takes the same way.
    setzeHauptfensterAbfrage([] { return static_cast<QWidget*>(nullptr); });
    EXPECT_EQ(IBModul::ZeigeMeldung("Hallo", 0, 0), 6);
    ASSERT_EQ(anzeige.aufrufe.size(), 2u);
    EXPECT_FALSE(anzeige.aufrufe[0].systembox);
    EXPECT_FALSE(anzeige.aufrufe[1].systembox);
}

TEST_F(Meldungsweg, MinimiertOhneCountdownDieSystembox) {
    setzeHauptfensterAbfrage([this] { return &hauptfenster; });
    EXPECT_EQ(ZeigeMeldung("Normal", 4, 0), 6);
    // The window is never shown; setting its state is enough to make it count as minimized.
    hauptfenster.setWindowState(Qt::WindowMinimized);
    anzeige.antwort = 7;
    EXPECT_EQ(ZeigeMeldung("Minimiert", 4 + 256, 0), 7);  // its own result, unchanged
    EXPECT_EQ(ZeigeMeldung("Mit Countdown", 0, 5), 7);
    ASSERT_EQ(anzeige.aufrufe.size(), 3u);
    EXPECT_FALSE(anzeige.aufrufe[0].systembox);
    EXPECT_TRUE(anzeige.aufrufe[1].systembox);
    // The box gets the caller's style plus 48 and 65536, here 260 + 48 + 65536 = 65844. The third
    // message goes to the dialog despite the minimized window, since the box could not run its
    // countdown.
    EXPECT_EQ(anzeige.aufrufe[1].stil, 4 + 256 + 48 + 65536);
    EXPECT_EQ(anzeige.aufrufe[1].titel, "Kelmoran");
    EXPECT_FALSE(anzeige.aufrufe[2].systembox);
    EXPECT_EQ(anzeige.aufrufe[2].sekunden, 5);
}

TEST_F(Meldungsweg, SchlichteSystemmeldungMitIhremTitel) {
    // This call goes straight to the system box without any main window being set, and its style
    // arrives as given, without the additions made for a minimized window.
    ZeigeSystemMeldung("Falsches Zeitformat in VQX-Einstellung Neustart-Uhrzeit (bitte prüfen!).", 0);
    ASSERT_EQ(anzeige.aufrufe.size(), 1u);
    EXPECT_TRUE(anzeige.aufrufe[0].systembox);
    EXPECT_EQ(anzeige.aufrufe[0].stil, 0);
    EXPECT_EQ(anzeige.aufrufe[0].titel, "Kelmoran");
}

TEST(Meldungsbeantworter, ErsetztDenDialogUndGibtIhnZurueck) {
    installiereMeldungsdialog();
    Meldungsanzeige* dialog = meldungsanzeige();
    ASSERT_NE(dialog, nullptr);
    {
        test::Beantworter b;
        b.antworten = {7};
        EXPECT_EQ(ZeigeMeldung("Wirklich?", 4, 0), 7);
        ASSERT_EQ(b.fragen.size(), 1u);
        EXPECT_EQ(b.fragen[0].text, "Wirklich?");
    }
    EXPECT_EQ(meldungsanzeige(), dialog);
    setzeMeldungsanzeige(nullptr);
}

// ---- The real modal dialog, driven while it is open ------------------------------

class EchterDialog : public ::testing::Test {
protected:
    void SetUp() override { installiereMeldungsdialog(); }
    void TearDown() override {
        setzeMeldungsanzeige(nullptr);
        setzeHauptfensterAbfrage(nullptr);
    }
    Wachhund wachhund;
};

// The callback has to be registered first, because the message call returns only once the dialog
// is closed. A failed ASSERT inside the lambda leaves just the lambda, so what it saw is kept in
// outer variables and checked afterwards.
TEST_F(EchterDialog, ModalGezeigtUndPerTasteBeantwortet) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool sanduhrWeg = false;
    QString titel;
    imModalenFenster([&](QWidget* w) {
        sanduhrWeg = QApplication::overrideCursor() == nullptr;
        auto* dlg = qobject_cast<frmMessageDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        titel = dlg->windowTitle();
        QTest::keyClick(fokusZiel(*dlg), Qt::Key_Escape);
    });
    EXPECT_EQ(ZeigeMeldung("Soll das so sein?", 4 + 256, 0), 7);
    EXPECT_TRUE(sanduhrWeg);
    EXPECT_EQ(titel, QStringLiteral("Kelmoran VQX"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(EchterDialog, CountdownBeendetDenModalenDialogMitNull) {
    StellbareUhr u;
    UhrEinsetzen eingesetzt(u);
    imModalenFenster([&](QWidget* w) {
        auto* dlg = qobject_cast<frmMessageDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        // The clock jumps the full three seconds and one tick is enough, so the remaining time
        // comes from the clock and not from counting ticks. The result is 0 although this set has
        // an Abbrechen button with code 2.
        u.vorstellen(std::chrono::seconds(3));
        dlg->Zeitgeber_Timer();
    });
    EXPECT_EQ(ZeigeMeldung("Schließt sich selbst", 1, 3), 0);
}

TEST_F(EchterDialog, ZweiMeldungenIneinander) {
    // The start value of -1 is no button code, so a 1 at the end proves that the inner message
    // really returned.
    int innen = -1;
    QWidget* aeusserer = nullptr;
    bool aeussererNochOffen = false;
    imModalenFenster([&](QWidget* w) {
        aeusserer = w;
        // A timer handler raises a second message while the first is open.
        imModalenFenster([&](QWidget* w2) {
            EXPECT_NE(w2, aeusserer);
            QTest::keyClick(fokusZiel(*w2), Qt::Key_Return);
        });
        innen = ZeigeMeldung("Innen", 0, 0);
        // Closing the inner dialog must neither close the outer one nor take away its modal state.
        // The click on btn[1] then answers the outer one with 7, Nein in set 3.
        aeussererNochOffen = aeusserer->isVisible() && QApplication::activeModalWidget() == aeusserer;
        auto* dlg = qobject_cast<frmMessageDialog*>(aeusserer);
        QTest::mouseClick(dlg->btn[1], Qt::LeftButton);
    });
    EXPECT_EQ(ZeigeMeldung("Außen", 3, 0), 7);
    EXPECT_EQ(innen, 1);
    EXPECT_TRUE(aeussererNochOffen);
}

TEST_F(EchterDialog, SystemboxBeiMinimiertemHauptfenster) {
    QWidget hauptfenster;
    hauptfenster.setWindowState(Qt::WindowMinimized);
    setzeHauptfensterAbfrage([&] { return &hauptfenster; });
    QString titel;
    QStringList knoepfe;
    QMessageBox::Icon symbol = QMessageBox::NoIcon;
    imModalenFenster([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        titel = box->windowTitle();
        symbol = box->icon();
        // The texts are only collected here and sorted before the comparison, because the order of
        // buttons in a message box depends on the platform.
        for (QAbstractButton* b : box->buttons()) knoepfe << b->text();
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(ZeigeMeldung("Beenden?", 4, 0), 7);
    EXPECT_EQ(titel, QStringLiteral("Kelmoran"));
    // The caller passed plain style 4 and asked for no symbol, yet the box shown for a minimized
    // main window carries the warning icon.
    EXPECT_EQ(symbol, QMessageBox::Warning);
    knoepfe.sort();
    EXPECT_EQ(knoepfe, (QStringList{"Ja", "Nein"}));
}

}  // namespace
}  // namespace vqx
