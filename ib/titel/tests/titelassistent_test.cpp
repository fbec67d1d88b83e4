// The title wizard: its checks, adding, duplicates, deleting listed titles,
// and the window driven offscreen.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "core/einstellungen/einstellungen.h"
#include "ib/feed/tests/feedhilfe.h"
#include "ib/titel/FrmTitelauswahl.h"
#include "ib/titel/ibtitelbestand.h"
#include "ib/titel/titelassistent.h"

using namespace vqx;
using namespace vqx::titel;

namespace {

class Titelassistent : public test::FeedTest {
protected:
    static Titeleingabe eingabe(const std::string& symbol, const std::string& typ = "STK",
                                const std::string& katalog = "Aktien") {
        Titeleingabe e;
        e.symbol = symbol;
        e.boerse = "SMART";
        e.typ = typ;
        e.waehrung = "USD";
        e.katalog = katalog;
        return e;
    }
    std::shared_ptr<clTitelobjekt> fuegeZu(Titeleingabe e) {
        if (!PruefeEingaben(e)) return nullptr;
        bool neu = false;
        return FuegeTitelZu(e, neu);
    }
    std::string letzteMeldung() const { return antworten.fragen.empty() ? "" : antworten.fragen.back().text; }
};

const char* const Monatsmeldung =
    "Ungültige Monatsangabe der Laufzeit. Geben Sie einen Monat an, falls nötig mit Zusatz des Tages (z.B. 0516 für "
    "16. Mai)";
const char* const FutFrage =
    "Sie haben den Typ 'FUT' eingestellt, aber keine Angaben zu Monat/Jahr gemacht. Dennoch fortfahren?";

TEST_F(Titelassistent, ChecksInTheirOrderWithTheirMessages) {
    struct Fall {
        const char* name;
        std::string typ, monat, jahr, basispreis, katalog;
        int antwort;  // to a question, 0: none expected
        std::string meldung;  // empty: added
        std::string laufzeit;
    };
    const std::vector<Fall> faelle = {
        {"no type", "", "", "", "", "A", 0, "Machen Sie mindestens Angaben zu 'Symbol', 'Börsenplatz' und 'Typ'.", ""},
        {"month 3", "FUT", "3", "2027", "", "A", 0, "", "202703"},
        {"month 0516", "FUT", "0516", "2027", "", "A", 0, "", "20270516"},
        {"month 516", "OPT", "516", "2028", "", "A", 0, "", "20280516"},
        {"month 0", "FUT", "0", "2027", "", "A", 0, Monatsmeldung, ""},
        {"month 1232", "FUT", "1232", "2027", "", "A", 0, Monatsmeldung, ""},
        {"month letters", "FUT", "ab", "2027", "", "A", 0, Monatsmeldung, ""},
        {"two-digit year", "FUT", "3", "27", "", "A", 0, "Geben Sie das Jahr der Laufzeit bitte 4-stellig an.", ""},
        {"year of letters passes", "IND", "", "abcd", "", "A", 0, "", "abcd"},
        {"lower-case fut, No", "fut", "", "", "", "A", meldung::ErgebnisNein, FutFrage, ""},
        {"lower-case fut, Yes", "fut", "", "", "", "A", meldung::ErgebnisJa, "", ""},
        {"strike no number", "OPT", "", "", "12x", "A", 0, "Der angegebene Basispreis ist nicht korrekt.", ""},
        {"no catalogue", "STK", "", "", "", "  ", 0,
         "Legen Sie bitte einen Unterordner fest, in dem die Daten des Titel gespeichert werden sollen. Wählen Sie "
         "hierzu einen Ordner aus der Dropdownliste (falls vorhanden) oder geben Sie einen neuen Ordnernamen an. Sobald "
         "Sie Titel zugefügt haben, werden die verwendeten Ordner auch in der Dropdownliste angeboten. Klicken Sie "
         "'Hilfe' für weitere Informationen.",
         ""},
        {"slash in catalogue", "STK", "", "", "", "IB/Futures", 0,
         "Der angegebene Ordnername enthält ungültige Zeichen. Geben Sie bitte nur den Namen des gewünschten "
         "Unterordners an (nicht den gesamten Pfad) und verwenden Sie keines der folgenden Zeichen: /\\:*?\"<>|",
         ""},
    };
    int n = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        antworten.fragen.clear();
        if (f.antwort) antworten.antworten.push_back(f.antwort);
        Titeleingabe e = eingabe("SYM" + std::to_string(++n), f.typ, f.katalog);
        e.monat = f.monat;
        e.jahr = f.jahr;
        e.basispreis = f.basispreis;
        const auto vorher = IBModul::Titelsammlung.Count();
        auto t = fuegeZu(e);
        if (f.meldung.empty()) {
            ASSERT_TRUE(t);
            EXPECT_EQ(t->Laufzeit, f.laufzeit);
            EXPECT_EQ(IBModul::Titelsammlung.Count(), vorher + 1);
        } else {
            EXPECT_FALSE(t);
            ASSERT_FALSE(antworten.fragen.empty());
            EXPECT_EQ(letzteMeldung(), f.meldung);
            EXPECT_EQ(antworten.fragen.size(), 1u);
            EXPECT_EQ(IBModul::Titelsammlung.Count(), vorher);
        }
    }
}

TEST_F(Titelassistent, CatalogueThatLeadsOutOfTheDataFolderIsRefused) {
    for (const char* name : {".", "..", "Futures.", "...", " .. "}) {
        SCOPED_TRACE(name);
        antworten.fragen.clear();
        EXPECT_FALSE(fuegeZu(eingabe("X", "STK", name)));
        ASSERT_EQ(antworten.fragen.size(), 1u);
        EXPECT_NE(antworten.fragen[0].text.find("Ordnername ist ungültig"), std::string::npos);
    }
    EXPECT_EQ(IBModul::Katalogsammlung.Count(), 0u);
    auto t = fuegeZu(eingabe("X", "STK", "  Aktien US  "));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Katalog, "Aktien US");
}

TEST_F(Titelassistent, DuplicatesByContractAndByFileName) {
    auto erster = fuegeZu(eingabe("BRK/B"));
    ASSERT_TRUE(erster);
    EXPECT_EQ(erster->Laufzeit, "");
    EXPECT_EQ(erster->Dateiname, "BRK-B@SMART_STK_USD");

    Titeleingabe gross = eingabe("brk/b");
    gross.boerse = "smart";
    EXPECT_FALSE(fuegeZu(gross));
    EXPECT_EQ(letzteMeldung(), "Ein Titel mit denselben Verbindungsinformationen ist bereits vorhanden!");

    // Another symbol that the file-name cleaning makes the same name; the
    // new catalogue stays although the title is refused.
    EXPECT_FALSE(fuegeZu(eingabe("BRK-B", "STK", "Neu")));
    EXPECT_EQ(letzteMeldung(), "Ein Titel mit diesem Dateinamen ist bereits vorhanden!");
    EXPECT_TRUE(IBModul::Katalogsammlung.enthaelt("Neu"));
    EXPECT_EQ(IBModul::Titelsammlung.Count(), 1u);
}

TEST_F(Titelassistent, AddedWhileConnectedIsSubscribedAtOnceDisconnectedOnlyActive) {
    mitAufzeichnung();
    IBModul::Anbindung.TwsVerbunden = [] { return IBTitel().Verbunden(); };
    IBModul::Anbindung.AbonniereKurse = [](clTitelobjekt& t) { return IBModul::AbonniereKurse(t); };
    auto verbunden = fuegeZu(eingabe("AAPL"));
    ASSERT_TRUE(verbunden);
    ASSERT_EQ(nur("reqMktData").size(), 1u);
    EXPECT_EQ(nur("reqMktData")[0].id, verbunden->id);

    IBModul::Anbindung.TwsVerbunden = [] { return false; };
    auto getrennt = fuegeZu(eingabe("MSFT"));
    ASSERT_TRUE(getrennt);
    EXPECT_TRUE(getrennt->Aktiv());
    EXPECT_TRUE(getrennt->BidAsk);
    EXPECT_EQ(getrennt->id, verbunden->id + 1);
    EXPECT_EQ(nur("reqMktData").size(), 1u);
}

TEST_F(Titelassistent, DeletingLines2And5KeepsListAndCollectionAligned) {
    mitAufzeichnung();
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(fuegeZu(eingabe("T" + std::to_string(i))));
    IBModul::Titelsammlung.reihe()[5]->UseMarkttiefe = true;
    FrmTitelauswahl f;
    ASSERT_EQ(f.LTitelliste->count(), 7);
    f.LTitelliste->item(2)->setSelected(true);
    f.LTitelliste->item(5)->setSelected(true);
    antworten.antworten = {meldung::ErgebnisJa};
    f.btnLöschen_Click();
    EXPECT_EQ(antworten.fragen.back().text, "Sollen die markierten Titel wirklich gelöscht werden?");
    ASSERT_EQ(f.LTitelliste->count(), 5);
    ASSERT_EQ(IBModul::Titelsammlung.Count(), 5u);
    std::vector<std::string> erwartet = {"T0", "T1", "T3", "T4", "T6"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(IBModul::Titelsammlung.reihe()[static_cast<std::size_t>(i)]->Symbol, erwartet[static_cast<std::size_t>(i)]);
        EXPECT_EQ(f.LTitelliste->item(i)->text().toStdString(), erwartet[static_cast<std::size_t>(i)] + "@SMART_STK_USD");
    }
    // Active titles are cancelled, the depth with them.
    ASSERT_EQ(nur("cancelMktData").size(), 2u);
    EXPECT_EQ(nur("cancelMktData")[0].id, 6);
    EXPECT_EQ(nur("cancelMktData")[1].id, 3);
    EXPECT_EQ(nur("cancelMktDepth").size(), 1u);

    antworten.antworten = {meldung::ErgebnisNein};
    f.LTitelliste->item(0)->setSelected(true);
    f.btnLöschen_Click();
    EXPECT_EQ(IBModul::Titelsammlung.Count(), 5u);
}

TEST_F(Titelassistent, WindowAddsWithEnterTakesTemplatesAndRemembersTheCatalogue) {
    IBModul::Katalogsammlung.fuegeAn("Futures");
    IBModul::Katalogsammlung.fuegeAn("Aktien");
    IBModul::SchreibeEinstellung(IBModul::AppName, "Titelauswahl", "OrdnerIndex", "aktien");
    {
        FrmTitelauswahl f;
        f.show();
        EXPECT_EQ(f.LOrdner->currentText(), "Aktien");
        f.txtSymbol->setText("ES");
        f.LBörsenplatz->setEditText("GLOBEX");
        f.LTyp->setEditText("FUT");
        f.txtMonat->setText("3");
        f.txtJahr->setText("2027");
        f.LOrdner->setEditText(" Futures ");
        f.txtSymbol->setFocus();
        QTest::keyClick(f.txtSymbol, Qt::Key_Return);
        ASSERT_EQ(IBModul::Titelsammlung.Count(), 1u);
        auto t = IBModul::Titelsammlung.reihe()[0];
        EXPECT_EQ(t->Laufzeit, "202703");
        EXPECT_EQ(t->Katalog, "Futures");
        EXPECT_EQ(f.LTitelliste->count(), 1);
        EXPECT_EQ(f.txtSymbol->text(), "ES");  // the inputs stay for the next of a series

        t->IstLokalesSymbol = true;
        t->Basispreis = 0;
        f.txtSymbol->clear();
        f.txtMonat->clear();
        f.LTitelliste->item(0)->setSelected(true);
        f.LTitelliste->setCurrentRow(0);
        f.LTitelliste_DblClick();
        EXPECT_EQ(f.txtSymbol->text(), "ES");
        EXPECT_EQ(f.txtMonat->text(), "03");
        EXPECT_EQ(f.txtJahr->text(), "2027");
        EXPECT_EQ(f.txtBasispreis->text(), "0");
        EXPECT_TRUE(f.optSymbolModus[1]->isChecked());
        EXPECT_EQ(f.Label2->text(), "&Symbol");
        QTest::keyClick(&f, Qt::Key_Escape);
        EXPECT_FALSE(f.isVisible());
    }
    EXPECT_EQ(IBModul::LeseEinstellung(IBModul::AppName, "Titelauswahl", "OrdnerIndex", ""), "Futures");
}

}  // namespace
