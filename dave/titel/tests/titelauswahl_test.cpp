// Title selection: the checks in their order, duplicates, deleting marked
// titles with their unsubscription, and the search dialog's answers.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "dave/protokoll.h"
#include "dave/tests/testhilfe.h"
#include "dave/titel/FrmTitelauswahl.h"
#include "platform/text.h"

using namespace vqx;
using namespace vqx::dave;
using namespace vqx::dave::test;
namespace M = vqx::dave::DaveModul;

namespace {

using Auswahl = DaveTest;

// The whole text is compared in the cases below. It has static lifetime, so the c_str() pointers
// in the table stay valid.
const std::string kUngueltig =
    "Der angegebene Ordnername enthält ungültige Zeichen. Geben Sie bitte nur den Namen des "
    "gewünschten Unterordners an (nicht den gesamten Pfad) und verwenden Sie keines der folgenden "
    "Zeichen: /\\:*?\"<>|";

}  // namespace

// The symbol is checked before the folder: with both empty, the message about the symbol comes.
// Blanks count as empty. A folder of dots alone is refused even with blanks around it (" . "),
// while "Aktien.." passes.
TEST_F(Auswahl, EingabenInIhrerReihenfolge) {
    struct Fall {
        const char* symbol;
        const char* ordner;
        const char* anfang;  // of the message; nullptr: passes
    } faelle[] = {
        {"  ", "Aktien", "Machen Sie bitte eine Angabe zu 'Symbol'."},
        {"SAP", "   ", "Legen Sie bitte einen Unterordner fest"},
        {"", "", "Machen Sie bitte"},
        {"SAP", "Akt/ien", kUngueltig.c_str()},
        {"SAP", "Aktien (DE)", kUngueltig.c_str()},
        {"SAP", "..", kUngueltig.c_str()},
        {"SAP", " . ", kUngueltig.c_str()},
        {"SAP", " Aktien ", nullptr},
        {"SAP", "Aktien..", nullptr},
    };
    for (const auto& f : faelle) {
        std::string ordner = f.ordner;
        const auto m = M::PruefeTitelangaben(f.symbol, ordner);
        // PruefeTitelangaben changes the folder in place: a passing " Aktien " comes back as
        // "Aktien". For refused input the test makes no claim about what is left in it.
        if (!f.anfang) {
            EXPECT_FALSE(m) << f.ordner << ": " << m.value_or("");
            EXPECT_EQ(ordner, trimme(f.ordner));
        } else {
            ASSERT_TRUE(m) << f.ordner;
            // rfind from position 0 finds the text at the very start or not at all, which makes it
            // a starts-with test.
            EXPECT_EQ(m->rfind(f.anfang, 0), 0u) << *m;
        }
    }
}

// Symbol and exchange count as a pair and without letter case: "sap" at "etr" collides with SAP at
// ETR, but SAP at FRA passes although both halves are in use. The file name is a second, separate
// check ("BASF" against "Basf"). A blank exchange is refused before it could form a key.
TEST_F(Auswahl, DoppelteTitel) {
    titel("SAP", "ETR");
    auto t = titel("BAS", "FRA");
    t->Dateiname = "Basf";
    struct Fall {
        const char* symbol;
        const char* boerse;
        const char* dateiname;
        std::optional<std::string> meldung;
    } faelle[] = {
        {"sap", "etr", "",
         "Ein Titel mit denselben Verbindungsinformationen ist bereits vorhanden!"},
        {"X", "Y", "BASF", "Ein Titel mit diesem Dateinamen ist bereits vorhanden!"},
        {"SAP", " ", "", "Geben Sie bitte einen Börsenplatz an."},
        {"SAP", "FRA", "", std::nullopt},
    };
    for (const auto& f : faelle) {
        clTitelobjekt neu;
        neu.Symbol = f.symbol;
        neu.Börsenplatz = f.boerse;
        neu.Dateiname = f.dateiname;
        EXPECT_EQ(M::PruefeNeuenTitel(neu), f.meldung) << f.symbol;
    }
}

// Rows 1 (B, inactive) and 3 (D, active) are deleted together. Removing row 1 first moves D to row
// 2 and E to row 3, so a deletion by the old row numbers would take E; the expected rest A, C, E
// excludes that.
TEST_F(Auswahl, LoeschenSendetOffNurFuerAktive) {
    Sockethand hand;
    TestAnsicht ansicht;
    Dave_HauptfensterLogik logik(ansicht, hand.neu());
    hand.verbinde();
    // Counted after the connection is up, so the lines sent on connecting stay out of the
    // comparison at the end.
    const auto vorher = hand.gesendet().size();
    titel("A", "ETR");
    titel("B", "ETR", false);
    titel("C", "ETR");
    titel("D", "ETR");
    titel("E", "ETR");
    // The dialog's search gets a socket from another Sockethand. The OFF line found in `hand` has
    // therefore gone out over the main connection.
    FrmTitelauswahl d(nullptr, Sockethand().neu());
    ASSERT_EQ(d.lTitelliste->count(), 5);
    d.lTitelliste->item(1)->setSelected(true);
    d.lTitelliste->item(3)->setSelected(true);
    // Queued before the click, because the question is asked inside the handler.
    antworten.antworten = {meldung::ErgebnisJa};
    d.btnLoeschen_Click();
    ASSERT_EQ(d.lTitelliste->count(), 3);
    EXPECT_EQ(d.lTitelliste->item(1)->text(), QStringLiteral("C@ETR"));
    std::vector<std::string> symbole;
    for (const auto& t : M::Titelsammlung.reihe()) symbole.push_back(t->Symbol);
    EXPECT_EQ(symbole, (std::vector<std::string>{"A", "C", "E"}));
    const auto alle = hand.gesendet();
    const std::vector<std::string> gesendet(alle.begin() + static_cast<long>(vorher), alle.end());
    EXPECT_EQ(gesendet, std::vector<std::string>{"QTS|SYMBOL=D|EXCHANGE=ETR|MODE=OFF\n"});
}

// A refused entry leaves the fields as they are, so the second click only needs the exchange
// added. Without the search no title name is known and it stays empty; the new folder joins the
// catalogue collection.
TEST_F(Auswahl, ZufuegenOhneSucheUndOhneBoerse) {
    FrmTitelauswahl d(nullptr, Sockethand().neu());
    d.txtSymbol->setText(QStringLiteral("SAP"));
    d.LOrdner->setEditText(QStringLiteral("Aktien"));
    d.optKeineTitelsuche->setChecked(true);
    d.btnZufuegen_Click();
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text, "Geben Sie bitte einen Börsenplatz an.");
    d.LBörsenplatz->setEditText(QStringLiteral("ETR"));
    d.btnZufuegen_Click();
    ASSERT_EQ(M::Titelsammlung.Count(), 1u);
    EXPECT_EQ(M::Titelsammlung.reihe()[0]->id, "SAP#ETR");
    EXPECT_TRUE(M::Titelsammlung.reihe()[0]->TitelName.empty());
    EXPECT_TRUE(M::Katalogsammlung.enthaelt("Aktien"));
    EXPECT_EQ(d.lTitelliste->item(0)->text(), QStringLiteral("SAP@ETR"));
}

TEST_F(Auswahl, Suchantworten) {
    // 1500 results: the first 1000 listed, then the message with the count.
    std::string zeile = "SR|COUNT=1500";
    for (int i = 0; i < 1500; ++i) {
        const std::string n = std::to_string(i);
        // Result 5 has an empty exchange and is left out, yet it uses up one of the 1000 places: 0
        // to 999 less one gives 999 rows, and the last row, 998, shows S999.
        zeile += "|NAME." + n + "=Titel " + n + "|SYMBOL." + n + "=S" + n + "|EXCHANGE." + n +
                 (i == 5 ? "=" : "=ETR") + "|SCORE." + n + "=90";
    }
    frmTitelsuche s;
    // Beginne() locks OK and puts one placeholder row into the list; ZeigeAntwort() replaces that
    // row and unlocks OK.
    s.Beginne();
    EXPECT_FALSE(s.Okay->isEnabled());
    EXPECT_EQ(s.lTitelliste->topLevelItem(0)->text(0), QStringLiteral("Suche läuft..."));
    s.ZeigeAntwort(leseSuchantwort(zeile, MaxSuchergebnisse));
    EXPECT_TRUE(s.Okay->isEnabled());
    EXPECT_EQ(s.lTitelliste->topLevelItemCount(), 999);  // result 5 has no exchange
    EXPECT_EQ(s.lTitelliste->topLevelItem(998)->text(1), QStringLiteral("S999"));
    EXPECT_EQ(s.lTitelliste->topLevelItem(0)->text(3), QStringLiteral("90%"));
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text,
              "Zu viele Ergebnisse (1500)! Es werden nur die ersten 1000 Ergebnisse angezeigt.");
    // No results: OK says so, then asks for a row.
    s.Beginne();
    s.ZeigeAntwort(leseSuchantwort("SR|COUNT=0", MaxSuchergebnisse));
    s.Okay_Click();
    // One message is left from the first search, so two new ones make three.
    ASSERT_EQ(antworten.fragen.size(), 3u);
    EXPECT_EQ(antworten.fragen[1].text, "Es wurden keine Titel mit diesen Angaben gefunden!");
    EXPECT_EQ(antworten.fragen[2].text,
              "Wählen Sie bitte einen Titel in der Liste oder klicken Sie 'Abbrechen'.");
    // Tag stays empty because no row was chosen, so the search counts as not confirmed.
    EXPECT_TRUE(s.Tag.isEmpty());
}

TEST_F(Auswahl, SuchverbindungWartetAufDasZeilenende) {
    Sockethand hand;
    Titelsuche suche(hand.neu());
    // The underscore keeps it apart from the fixture's own `antworten`.
    std::vector<Suchantwort> antworten_;
    suche.Antwort = [&](const Suchantwort& a) { antworten_.push_back(a); };
    suche.Verbinde("127.0.0.1", 40411);
    hand.verbinde();
    EXPECT_EQ(hand.gesendet().front(), "CI|REV=2.0|NAME=Kelmoran-VQX-Search\n");
    EXPECT_TRUE(suche.Suche("SAP", "ETR"));
    EXPECT_EQ(hand.gesendet().back(), "S|SEARCH=SAP|EXCHANGES=ETR\n");
    // An empty exchange drops the EXCHANGES field altogether instead of sending it without a
    // value.
    EXPECT_TRUE(suche.Suche("SAP", ""));
    EXPECT_EQ(hand.gesendet().back(), "S|SEARCH=SAP\n");
    // "|" separates the fields of a line, so a search text containing it is refused and Suche
    // returns false.
    EXPECT_FALSE(suche.Suche("SA|P", ""));
    // The answer arrives in three pieces, cut inside the field names EXCHANGE.0 and SYMBOL.1.
    // Nothing may be parsed until the line end arrives with the third piece; then both results
    // come in one answer.
    hand.empfange("SR|COUNT=2|NAME.0=SAP SE|SYMBOL.0=SAP|EXCH");
    hand.empfange("ANGE.0=ETR|SCORE.0=100|NAME.1=SAP ADR|SYMB");
    EXPECT_TRUE(antworten_.empty());
    hand.empfange("OL.1=SAPA|EXCHANGE.1=NYSE|SCORE.1=80\n");
    ASSERT_EQ(antworten_.size(), 1u);
    ASSERT_EQ(antworten_[0].Ergebnisse.size(), 2u);
    EXPECT_EQ(antworten_[0].Ergebnisse[1].Exchange, "NYSE");
    EXPECT_EQ(antworten_[0].Ergebnisse[0].Name, "SAP SE");
}
