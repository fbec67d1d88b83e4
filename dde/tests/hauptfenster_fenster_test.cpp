// The main window offscreen: which buttons a marked row enables, the rows the
// commands add, re-key and remove, the counters' switch-off question, the
// sort order of header clicks, the first-start question and the unload.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "core/einstellungen/einstellungen.h"
#include "dde/fenster/frmEchtzeittitel.h"
#include "dde/tests/hilfe.h"
#include "recorder/anbindung.h"
#include "recorder/frmSysTray.h"

namespace {

using namespace vqx;
using namespace vqx::dde;
using namespace vqx::dde::test;
namespace H = vqx::dde::Hauptmodul;

// Drives the real main window, with its titles connected to the in-process service of the DDE
// fixture. Rows are added through the module's display hooks, read back from the tree widget and
// changed by clicking the window's own buttons. Two things must stay in step: the title
// collection, keyed by WKN, and the list rows, keyed by "Key-" and the WKN. Messages are answered
// from a prepared queue and kept, so a test sets its answers before the click that asks and counts
// the questions afterwards.
class HauptfensterFensterTest : public DDETest {
protected:
    // The window must be built after the base set-up. That step points the module's display hooks
    // at the fixture's own maps, and rows sent through these hooks have to reach the window's list
    // here.
    void SetUp() override {
        DDETest::SetUp();
        srv.setze("Fehlt", "");
        fenster = std::make_unique<frmEchtzeittitel>();
        fenster->Programmende = [this] { ++programmenden; };
    }
    // The window goes while the module state it works on still stands. The viewer hook is global
    // and one test binds it to a local vector, so it must not outlive that test.
    void TearDown() override {
        fenster.reset();
        IBModul::ShowDateninspektor = nullptr;
        DDETest::TearDown();
    }
    // A title with its row, as the start's load gives it.
    std::shared_ptr<clDDETitelObjekt> hauptZeile(const std::string& wkn, const std::string& name = {}) {
        // titel() enters the title in the collection and the link registry. The row is added
        // separately, so a different name has to be set before that call to show in column 0.
        auto t = titel(wkn);
        if (!name.empty()) t->TitelName = name;
        H::Anzeige.ZeileZufuegen(H::Zeilenschluessel(wkn), t->TitelName, wkn);
        return t;
    }
    QTreeWidgetItem* hauptReihe(int i) const { return fenster->EchtzeittitelListe->topLevelItem(i); }
    // Marks exactly the given rows, because the old selection is dropped first. The numbers are
    // current positions from the top, so they shift after a delete or a sort.
    void markiere(std::initializer_list<int> reihen) {
        fenster->EchtzeittitelListe->clearSelection();
        for (int i : reihen) hauptReihe(i)->setSelected(true);
    }
    // Joins one column from top to bottom, so a single comparison such as "A,B,Neu,D" checks the
    // number of rows, their order and their text.
    std::string hauptSpalte(int spalte) const {
        std::string s;
        for (int i = 0; i < fenster->EchtzeittitelListe->topLevelItemCount(); ++i)
            s += (i ? "," : "") + hauptReihe(i)->text(spalte).toStdString();
        return s;
    }
    // The fallback "<leer>" tells a value that was never stored from a stored one.
    static std::string hauptEinstellung(const char* schluessel) {
        return IBModul::LeseEinstellung("rec_dde", "Hauptfenster", schluessel, "<leer>");
    }

    std::unique_ptr<frmEchtzeittitel> fenster;
    // Counts over the whole test, also when the window is replaced; each new window needs the
    // callback set again.
    int programmenden = 0;
};

TEST_F(HauptfensterFensterTest, ButtonsFollowTheMarksAndCommandsWithoutRowsDoNothing) {
    auto zeilenknoepfe = [this] {
        return std::vector<QPushButton*>{fenster->btnAktivieren, fenster->btnDeaktivieren, fenster->btnLöschen,
                                         fenster->btnShowDaten, fenster->btnEinstellen};
    };
    for (QPushButton* k : zeilenknoepfe()) EXPECT_FALSE(k->isEnabled()) << k->text().toStdString();
    for (QPushButton* k : {fenster->btnZufügen, fenster->btnDuplizieren, fenster->btnProtokoll, fenster->Hilfe,
                           fenster->btnInfo})
        EXPECT_TRUE(k->isEnabled()) << k->text().toStdString();

    // The clipboard outlives a single test, so a known text is put there first. If it is still
    // there after the click, the protocol command copied nothing.
    QApplication::clipboard()->setText(QStringLiteral("vorher"));
    fenster->btnDuplizieren->click();
    fenster->btnProtokoll->click();
    // Two clicks, one message: duplicating without a marked row explains itself, the protocol
    // command stays silent.
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text,
              "Markieren Sie bitte zuerst den Titel in der Titelliste, der als Vorlage für einen neuen Titel dienen "
              "soll.");
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("vorher"));

    hauptZeile("A");
    markiere({0});
    for (QPushButton* k : zeilenknoepfe()) EXPECT_TRUE(k->isEnabled()) << k->text().toStdString();
    fenster->btnProtokoll->click();
    // Only a blank line is looked for, not the protocol's wording. "vorher" has none, so finding
    // one proves that the click replaced the clipboard.
    EXPECT_NE(QApplication::clipboard()->text().toStdString().find("\r\n\r\n"), std::string::npos);
}

TEST_F(HauptfensterFensterTest, CommandsKeepRowsAndKeysInStepWithTheTitles) {
    auto a = hauptZeile("A");
    hauptZeile("B");
    auto c = hauptZeile("C");
    hauptZeile("D");
    ASSERT_TRUE(a->DDEVerbinden());
    // The link runs but recording is off, so the "Aktiv" in the data stream column below can only
    // come from the click.
    a->WriteToFile(false);
    H::SetzeZeilentext("A", spalte::DDEStatus, "Aktiv");

    // An active title only switches its recording on; no message.
    markiere({0});
    fenster->btnAktivieren->click();
    EXPECT_EQ(hauptSpalte(spalte::DDEStatus), "Aktiv,Inaktiv,Inaktiv,Inaktiv");
    EXPECT_EQ(hauptSpalte(spalte::Datenstrom), "Aktiv,Inaktiv,Inaktiv,Inaktiv");
    EXPECT_TRUE(antworten.fragen.empty());

    // Edit: the dialog renames C to "Neu"; the row takes the WKN and its key.
    std::vector<std::string> tags;
    // Stands in for the edit dialog. It gets the WKN of the title to edit, or an empty tag for a
    // new one, and returns the WKN the title ends up with. A new title comes without a template
    // and becomes "E"; a duplicate of B gets B as its template and becomes "B2".
    fenster->SetzeBefehle({[&](const std::string& tag, const std::shared_ptr<clDDETitelObjekt>& t, bool duplikat) {
        tags.push_back(tag + (duplikat ? "/Kopie" : ""));
        if (tag.empty()) {  // new or duplicate: a fresh title in the collection
            auto n = std::make_shared<clDDETitelObjekt>();
            n->TitelWKN = t ? t->TitelWKN + "2" : "E";
            n->TitelName = "Titel " + n->TitelWKN;
            H::Titel.fuegeAn(n->TitelWKN, n);
            return n->TitelWKN;
        }
        // The collection finds titles by WKN, so the entry has to leave under its old key and come
        // back under the new one. Changing TitelWKN alone would leave it filed under "C".
        H::Titel.entferne(tag);
        t->TitelWKN = "Neu";
        H::Titel.fuegeAn("Neu", t);
        return std::string("Neu");
    }});
    markiere({2});
    fenster->btnEinstellen->click();
    EXPECT_EQ(hauptSpalte(1), "A,B,Neu,D");
    EXPECT_EQ(fenster->Zeile("Key-Neu"), hauptReihe(2));
    EXPECT_EQ(fenster->Zeile("Key-C"), nullptr);
    H::SetzeZeilentext(c->TitelWKN, spalte::Datenstrom, "Aktiv");  // the title finds its row by the new key
    EXPECT_EQ(hauptReihe(2)->text(spalte::Datenstrom), QStringLiteral("Aktiv"));

    // New and duplicate append their rows and save the list.
    fenster->btnZufügen->click();
    markiere({1});
    fenster->btnDuplizieren->click();
    // One entry for each dialog call: the edit passes "C", new passes an empty tag, and duplicate
    // passes an empty tag with the copy flag.
    EXPECT_EQ(tags, (std::vector<std::string>{"C", "", "/Kopie"}));
    EXPECT_EQ(hauptSpalte(1), "A,B,Neu,D,E,B2");
    EXPECT_TRUE(H::DateiExistiert(H::Titellistenpfad()));

    // Deleting non-adjacent rows removes titles and rows; the files stay.
    a->WriteToFile(true);
    ASSERT_TRUE(H::DateiExistiert(pfad("A")));
    // The list is A,B,Neu,D,E,B2, so this marks A, D and B2. Removing by fixed positions from the
    // top would go wrong: once A is gone, position 3 holds E instead of D.
    markiere({0, 3, 5});
    antworten.antworten = {meldung::ErgebnisJa};
    fenster->btnLöschen->click();
    EXPECT_EQ(hauptSpalte(1), "B,Neu,E");
    EXPECT_FALSE(H::Titel.finde("A") || H::Titel.finde("D") || H::Titel.finde("B2"));
    EXPECT_TRUE(H::DateiExistiert(pfad("A")));
    // The marked rows went with the delete and no other row took over the mark, so the row buttons
    // are off again.
    EXPECT_FALSE(fenster->btnLöschen->isEnabled());

    // The data command opens the marked title's file in the viewer.
    std::vector<std::string> geoeffnet;
    IBModul::ShowDateninspektor = [&](const std::string& d, QWidget*) { geoeffnet.push_back(d); };
    auto b = H::Titel.finde("B");
    b->WriteToFile(true);
    b->WriteToFile(false);
    // After the delete, B has moved up to position 0.
    markiere({0});
    fenster->btnShowDaten->click();
    EXPECT_EQ(geoeffnet, std::vector<std::string>{pfad("B")});
}

TEST_F(HauptfensterFensterTest, HeaderClicksSortAndCountersSwitchActivationOff) {
    hauptZeile("B", "beta");
    hauptZeile("C", "alpha");
    hauptZeile("A", "gamma");
    // Names and WKNs run in opposite directions (C is alpha, A is gamma), so the two columns
    // cannot be mistaken for each other. A second call on the same column turns the order round.
    fenster->SortiereNachSpalte(1);
    EXPECT_EQ(hauptSpalte(1), "A,B,C");
    fenster->SortiereNachSpalte(1);
    EXPECT_EQ(hauptSpalte(1), "C,B,A");
    // A change of column starts ascending again. Had the descending order of column 1 been kept,
    // gamma would come first.
    fenster->SortiereNachSpalte(0);
    EXPECT_EQ(hauptSpalte(0), "alpha,beta,gamma");

    H::AutoAktivierungsIntervall = 5;
    fenster->ZeigeStart(true, true);
    EXPECT_TRUE(fenster->Infolabel[1]->isVisible());
    // Drops whatever the start asked, so that the count of two below covers the switch-off
    // questions alone.
    antworten.fragen.clear();
    // The answers are used in order: No leaves the interval at 5 and the labels visible, Yes sets
    // it to 0 and hides both.
    antworten.antworten = {meldung::ErgebnisNein, meldung::ErgebnisJa};
    fenster->FrageAutoAktivierungAus();
    EXPECT_EQ(H::AutoAktivierungsIntervall, 5);
    EXPECT_TRUE(fenster->Label1[1]->isVisible());
    fenster->FrageAutoAktivierungAus();
    EXPECT_EQ(H::AutoAktivierungsIntervall, 0);
    EXPECT_FALSE(fenster->Label1[1]->isVisible());
    EXPECT_FALSE(fenster->Infolabel[1]->isVisible());
    EXPECT_EQ(systemMeldungen("Automatische Aktivierung abschalten?"), 2);

    H::Datensaetze = 42;
    H::InfoAktualisieren();
    EXPECT_EQ(fenster->Infolabel[0]->text(), QStringLiteral("42"));
}

TEST_F(HauptfensterFensterTest, FirstStartAsksOnceAndUnloadStoresTheWindowsState) {
    hauptZeile("A");
    antworten.antworten = {meldung::ErgebnisNein};
    fenster->ZeigeStart(false, false);
    EXPECT_EQ(systemMeldungen("Soll Kelmoran VQX auch als Programm in der Taskleiste erscheinen?"), 1);
    EXPECT_EQ(hauptEinstellung("Taskbar"), "0");
    EXPECT_FALSE(fenster->Label1[1]->isVisible());
    ASSERT_NE(fenster->SysTray(), nullptr);
    const frmSysTray& tray = *fenster->SysTray();
    ASSERT_EQ(tray.MenuItemCount(), 5);
    // Menu positions count from 0, so "Beenden" at 4 is the last of the five entries. Entry 2 is
    // unchecked because the taskbar question was answered No.
    EXPECT_EQ(tray.MenuItemKey(2), QStringLiteral("ShowInTaskBar"));
    EXPECT_EQ(tray.MenuItemKey(4), QStringLiteral("Beenden"));
    EXPECT_FALSE(tray.IsCheckedMenuItem(2));
    EXPECT_EQ(tray.ToolTip(), QStringLiteral("Kelmoran VQX (DDE-Version)"));

    // The close box asks; No keeps the window.
    antworten.fragen.clear();
    antworten.antworten = {meldung::ErgebnisNein};
    fenster->close();
    EXPECT_EQ(systemMeldungen("Möchten Sie Kelmoran VQX beenden?"), 1);
    EXPECT_FALSE(fenster->IstEntladen());

    // A second start asks nothing; "/K" closes without a question and saves.
    fenster.reset();
    fenster = std::make_unique<frmEchtzeittitel>();
    fenster->Programmende = [this] { ++programmenden; };
    antworten.fragen.clear();
    hauptZeile("B");
    // The stored "Taskbar" answer from the first window is what keeps this start silent.
    fenster->ZeigeStart(false, false);
    EXPECT_TRUE(antworten.fragen.empty());
    H::KeineBeendenFrage = true;
    fenster->close();
    EXPECT_TRUE(antworten.fragen.empty());
    EXPECT_TRUE(fenster->IstEntladen());
    // One call for both windows together: neither the refused close nor destroying the first
    // window ended the program.
    EXPECT_EQ(programmenden, 1);
    EXPECT_EQ(hauptEinstellung("Taskbar"), "0");
    EXPECT_EQ(hauptEinstellung("Anzeigen"), "-1");
    EXPECT_TRUE(H::DateiExistiert(H::Titellistenpfad()));
    EXPECT_EQ(H::Titel.Count(), 0u);
}

}  // namespace
