// rec_vodidaz's title dialogs offscreen: the symbol-list builder's tabs,
// waiting state, ticks and OK; the search dialog with the read loop's hook;
// the selection's add, search, delete and symbol lists with the read loop's
// timer off meanwhile.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include "feedlink/kodierer.h"
#include "feedlink/sim/universum.h"
#include "formulare/qtext.h"
#include "formulare/tests/modalhilfe.h"
#include "vodidaz/leseschleife.h"
#include "vodidaz/tests/vodidaztest.h"
#include "vodidaz/titel/FrmTitelauswahl.h"
#include "vodidaz/titel/frmSymbollistenAufbauen.h"
#include "vodidaz/titel/frmTitelSuchen.h"
#include "vodidaz/titel/tests/titeltest.h"

namespace vqx::vodidaz {
namespace {

namespace M = VodidazModul;

constexpr const char* FensterListe =
    "; Liste\r\n[MultiTableList]\r\n1=DAX\r\n2=Dow\r\n\r\n[DAX]\r\n1=SAPxe\r\n2=BMWxe\r\n3=DTExe\r\n"
    "[Dow]\r\n1=IBMny\r\n2=KOny\r\n";

class VodidazTitelFenster : public test::VodidazTest {
  protected:
    VodidazTitelFenster() {
        M::Verbunden = true;
        EXPECT_TRUE(schreibeAtomar(ordner.ordner() + "SatData.INI", FensterListe));
    }
    // A master-data answer as the server sends it.
    Datensatz Antwort(const std::string& symbol, std::uint8_t typ, std::uint8_t markt, const std::string& name) {
        feedlink::Marktblock m(0, 6, typ, markt);
        m.symbol(symbol).text(12, name);
        return dekodiere(m.bytes());
    }
    std::vector<std::string> Anfragen() const {
        std::vector<std::string> v;
        for (const auto& k : kommandos)
            if (k.starts_with("symbolrequest /qsymbol=")) v.push_back(k);
        return v;
    }
};

TEST_F(VodidazTitelFenster, SymbolListsTabsWaitTicksAndOk) {
    vqx::test::Wachhund wachhund;
    frmSymbollistenAufbauen d;
    EXPECT_EQ(d.windowTitle(), "Symbollisten erstellen");
    d.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.Karteikasten->count() == 7; }, 3000));
    EXPECT_EQ(d.Karteikasten->tabText(0), "DAX");
    EXPECT_EQ(d.Karteikasten->tabText(6), "NYMEX Futures");
    ASSERT_EQ(d.LMarktListe->topLevelItemCount(), 7);
    EXPECT_EQ(Anfragen(), (std::vector<std::string>{"symbolrequest /qsymbol=SAP.xe /ReqFund",
                                                    "symbolrequest /qsymbol=BMW.xe /ReqFund",
                                                    "symbolrequest /qsymbol=DTE.xe /ReqFund"}));
    // Waiting: tabs, markets, OK and cancel off until every answer is in.
    EXPECT_FALSE(d.Okay->isEnabled());
    EXPECT_FALSE(d.Karteikasten->isEnabled());
    EXPECT_TRUE(d.btnRefresh->isEnabled());
    d.Aufbau().WerteSymbolantwortAus(Antwort("SAP.xe", 1, 213, "SAP SE"));
    d.Aufbau().WerteSymbolantwortAus(Antwort("BMW.xe", 1, 213, "BMW AG"));
    QTest::qWait(30);
    EXPECT_FALSE(d.Okay->isEnabled());
    d.Aufbau().WerteSymbolantwortAus(Antwort("DTE.xe", 1, 213, "Deutsche Telekom"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.Okay->isEnabled(); }, 1000));
    ASSERT_EQ(d.Titelliste[0]->topLevelItemCount(), 3);
    EXPECT_EQ(d.Titelliste[0]->topLevelItem(2)->text(0), "Deutsche Telekom");
    EXPECT_EQ(d.Titelliste[0]->topLevelItem(2)->text(3), "XETRA");
    EXPECT_EQ(d.LMarktListe->topLevelItem(0)->text(1), "3");

    // Ticking the second row selects its tab and asks for its symbols.
    kommandos.clear();
    d.LMarktListe->topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(d.Karteikasten->currentIndex(), 1);
    EXPECT_EQ(Anfragen().size(), 2u);
    EXPECT_TRUE(d.Aufbau().Angehakt(1));
    d.Aufbau().WerteSymbolantwortAus(Antwort("IBM.ny", 1, 14, "IBM"));
    EXPECT_EQ(d.Titelliste[1]->topLevelItemCount(), 1);
    QTest::qWait(30);
    EXPECT_FALSE(d.Okay->isEnabled());
    uhr.vorstellen(std::chrono::milliseconds(3100));  // 3 s without the second answer
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.Okay->isEnabled(); }, 1000));

    d.LMarktListe->topLevelItem(0)->setCheckState(0, Qt::Checked);
    antworten.fragen.clear();
    antworten.antworten = {meldung::ErgebnisJa, meldung::ErgebnisNein};
    QTest::mouseClick(d.Okay, Qt::LeftButton);
    EXPECT_EQ(d.Tag, "OK");
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(M::Titel.Count(), 4u);
    EXPECT_TRUE(M::Kataloge.enthaelt("Dow"));
}

TEST_F(VodidazTitelFenster, FirstStartShowsTheBuilderBesideTheReadLoop) {
    vqx::test::Wachhund wachhund;
    Vodidaz_HauptfensterAnsicht ansicht;
    Vodidaz_HauptfensterLogik logik(ansicht);
    Vodidaz_LeseschleifenAnsicht schleifenansicht;
    Vodidaz_Leseschleife schleife(logik, schleifenansicht);
    InstalliereSymbollistenAufbau(nullptr, &schleife);
    bool gesehen = false;
    vqx::test::imDialog<frmSymbollistenAufbauen>([&](frmSymbollistenAufbauen& d) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.Karteikasten->count() == 7; }, 3000));
        gesehen = true;
        // The main loop's symbol answers come to the dialog, not to nothing.
        EXPECT_TRUE(M::SymbolsucheAktiv);
        ASSERT_TRUE(schleife.WertpapierSymbolAuswerten);
        schleife.WertpapierSymbolAuswerten(Antwort("SAP.xe", 1, 213, "SAP SE"));
        EXPECT_EQ(d.Titelliste[0]->topLevelItemCount(), 1);
        antworten.antworten = {meldung::ErgebnisJa};
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    // No title list yet and logged in: the hint, then the builder.
    M::LadeTitelliste();
    EXPECT_TRUE(gesehen);
    EXPECT_FALSE(M::SymbolsucheAktiv);
    EXPECT_FALSE(schleife.WertpapierSymbolAuswerten);
}

TEST_F(VodidazTitelFenster, ClosingTheBuilderAsksFirst) {
    vqx::test::Wachhund wachhund;
    frmSymbollistenAufbauen d;
    d.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.Karteikasten->count() == 7; }, 3000));
    antworten.fragen.clear();
    antworten.antworten = {meldung::ErgebnisNein};
    d.close();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(antworten.fragen.back().text, "Möchten Sie wirklich keine Titel in die Titelliste von VQX übernehmen?");
    antworten.antworten = {meldung::ErgebnisJa};
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(d.Tag.isEmpty());
}

TEST_F(VodidazTitelFenster, SearchDialogTakesTheReadLoopsAnswers) {
    Vodidaz_HauptfensterAnsicht ansicht;
    Vodidaz_HauptfensterLogik logik(ansicht);
    Vodidaz_LeseschleifenAnsicht schleifenansicht;
    Vodidaz_Leseschleife schleife(logik, schleifenansicht);
    {
        frmTitelSuchen d(nullptr, &schleife);
        ASSERT_TRUE(schleife.WertpapierSymbolAuswerten);
        d.show();
        d.txtQuoteSpeedKürzel->setText(" sap.xe ");
        QTest::keyClick(d.txtQuoteSpeedKürzel, Qt::Key_Return);
        EXPECT_EQ(kommandos.back(), "symbolrequest /qsymbol=sap.xe /reqfund");
        EXPECT_TRUE(M::SymbolsucheAktiv);
        antworten.fragen.clear();
        QTest::mouseClick(d.Okay, Qt::LeftButton);
        EXPECT_EQ(antworten.fragen.back().text, "Noch kein Symbol gefunden!");
        schleife.WertpapierSymbolAuswerten(Antwort("SAP.xe", 1, 213, "SAP SE"));
        EXPECT_EQ(d.txtSymbol->text(), "SAP.xe");
        EXPECT_EQ(d.LBörsenplatz->currentText(), "XETRA");
        EXPECT_EQ(d.LTyp->currentText(), q(*M::Wertpapiertypnamen.finde(1)));
        EXPECT_EQ(d.txtFullName->text(), "SAP SE");
        QTest::mouseClick(d.Okay, Qt::LeftButton);
        EXPECT_EQ(d.Tag, "OK");
    }
    EXPECT_FALSE(schleife.WertpapierSymbolAuswerten);
}

TEST_F(VodidazTitelFenster, SelectionAddsSearchesDeletesAndTakesSymbolLists) {
    vqx::test::Wachhund wachhund;
    M::Kataloge.fuegeAn("Aktien");
    M::Kataloge.fuegeAn("Futures");
    M::Schreibe("Titelauswahl", "OrdnerIndex", "FUTURES");
    std::vector<bool> lesetimer;
    bool gesehen = false;
    vqx::test::imDialog<FrmTitelauswahl>([&](FrmTitelauswahl& d) {
        gesehen = true;
        EXPECT_EQ(d.windowTitle(), "Titelassistent für Vodidaz");
        EXPECT_EQ(d.LOrdner->currentText(), "Futures");
        EXPECT_TRUE(d.optBidAsk->isChecked());

        // Quicksymbol: the search's fields come over on OK.
        vqx::test::imDialog<frmTitelSuchen>([&](frmTitelSuchen& s) {
            s.txtQuoteSpeedKürzel->setText("SAP.xe");
            QTest::mouseClick(s.btnSuchen, Qt::LeftButton);
            s.WertpapierSymbolAuswerten(Antwort("SAP.xe", 1, 213, "SAP SE"));
            QTest::mouseClick(s.Okay, Qt::LeftButton);
        });
        QTest::mouseClick(d.btnSucheQuicksymbol, Qt::LeftButton);
        EXPECT_FALSE(M::SymbolsucheAktiv);
        EXPECT_EQ(d.txtSymbol->text(), "SAP.xe");
        EXPECT_EQ(d.LBörsenplatz->currentText(), "XETRA");
        EXPECT_EQ(d.txtFullName->text(), "SAP SE");

        // Adding: the point symbol confirmed; a new folder joins the list.
        d.LOrdner->setEditText("  Neu  ");
        antworten.antworten = {meldung::ErgebnisJa};
        QTest::keyClick(d.txtSymbol, Qt::Key_Return);
        ASSERT_EQ(d.lTitelliste->count(), 1);
        EXPECT_EQ(d.LOrdner->findText("Neu"), 2);
        EXPECT_EQ(d.LOrdner->currentText(), "Neu");
        for (const char* sym : {"A", "B", "C", "D"}) {
            d.txtSymbol->setText(sym);
            QTest::mouseClick(d.btnZufügen, Qt::LeftButton);
        }
        ASSERT_EQ(d.lTitelliste->count(), 5);
        EXPECT_EQ(d.lTitelliste->item(4)->text().toStdString(), M::Titel.reihe()[4]->Dateiname);

        // A double click fills the fields from the row's title.
        d.txtSymbol->clear();
        d.lTitelliste_DblClick(0);
        EXPECT_EQ(d.txtSymbol->text(), "SAP.xe");

        // Deleting rows 2 and 4.
        d.lTitelliste->item(1)->setSelected(true);
        d.lTitelliste->item(3)->setSelected(true);
        antworten.antworten = {meldung::ErgebnisJa};
        QTest::mouseClick(d.btnLöschen, Qt::LeftButton);
        ASSERT_EQ(d.lTitelliste->count(), 3);
        std::vector<std::string> rest;
        for (const auto& t : M::Titel.alle()) rest.push_back(t->Symbol);
        EXPECT_EQ(rest, (std::vector<std::string>{"SAP.xe", "B", "D"}));

        // Symbol lists: the read loop's timer off around the builder, whose
        // build finds no list file here and closes.
        std::filesystem::remove(ordner.ordner() + "SatData.INI");
        antworten.antworten = {meldung::ErgebnisJa};
        QTest::mouseClick(d.btnSymbollistenZufügen, Qt::LeftButton);
        EXPECT_EQ(lesetimer, (std::vector<bool>{false, true}));
        EXPECT_EQ(d.lTitelliste->count(), 3);
        EXPECT_EQ(d.LOrdner->count(), 3);  // the folders anew, the stored one shown
        EXPECT_EQ(d.LOrdner->currentText(), "Futures");

        d.LOrdner->setEditText("Neu");
        QTest::mouseClick(d.Okay, Qt::LeftButton);
    });
    ZeigeTitelauswahl(nullptr, nullptr, [&](bool an) { lesetimer.push_back(an); });
    EXPECT_TRUE(gesehen);
    EXPECT_EQ(M::Lese("Titelauswahl", "OrdnerIndex", ""), "Neu");
    EXPECT_TRUE(dateiExistiert(M::TitellistenPfad()));
}

// A recorded title while the selection shows the symbol lists with the read
// loop stopped: the builder's drain hands its trades and quotes to the loop's
// evaluation, so they are written, and the selection warns of no gap.
class VodidazSymbollistenAufzeichnung : public titeltest::TitelSimTest {};

TEST_F(VodidazSymbollistenAufzeichnung, TicksAreRecordedWhileTheSelectionShowsTheSymbolLists) {
    vqx::test::Wachhund wachhund;
    MeldeAn();
    LegeSymbollisteAb();
    Vodidaz_HauptfensterAnsicht ansicht;
    Vodidaz_HauptfensterLogik logik(ansicht);
    Vodidaz_LeseschleifenAnsicht schleifenansicht;
    Vodidaz_Leseschleife schleife(logik, schleifenansicht);
    const feedlink::sim::Wertpapier* w = feedlink::sim::findeWertpapier("SAP.xe");
    ASSERT_NE(w, nullptr);
    auto t = std::make_shared<clTitelobjekt>();
    t->Symbol = w->symbol;
    t->TypNr = w->typ;
    t->BörsenplatzNr = w->markt;
    t->Börsenplatz = *M::Marktnamen.finde(w->markt);
    t->Typ = *M::Wertpapiertypnamen.finde(w->typ);
    t->Katalog = "Aktien";
    t->Aktiv(true);
    t->ErzeugeID();
    M::Titel.fuegeAn(t->ID, t);
    ASSERT_NE(M::SendeTitelKommando(*t, " /actreal /flt"), 0);
    const std::string pfad = M::ErmittleTitelordner(*t) + M::ErmittleDateiname(*t, kursart::Bezahlt);

    std::vector<bool> lesetimer;
    bool gesehen = false;
    vqx::test::imDialog<FrmTitelauswahl>([&](FrmTitelauswahl& d) {
        vqx::test::imDialog<frmSymbollistenAufbauen>([&](frmSymbollistenAufbauen& b) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return b.Karteikasten->count() > 1; }, 3000));
            // Ten seconds of the market while the dialog's timer drains the feed.
            for (int i = 0; i < 100; ++i) {
                uhr.vorstellen(std::chrono::milliseconds(100));
                feedUhr.ms += 100;
                SimTakt();
                QTest::qWait(6);
            }
            gesehen = true;
            antworten.antworten = {meldung::ErgebnisJa};
            QTest::keyClick(&b, Qt::Key_Escape);
        });
        antworten.antworten = {meldung::ErgebnisJa};
        QTest::mouseClick(d.btnSymbollistenZufügen, Qt::LeftButton);
        QTest::mouseClick(d.Okay, Qt::LeftButton);
    });
    ZeigeTitelauswahl(nullptr, &schleife, [&](bool an) { lesetimer.push_back(an); });
    ASSERT_TRUE(gesehen);
    EXPECT_EQ(lesetimer, (std::vector<bool>{false, true}));
    ASSERT_FALSE(antworten.fragen.empty());
    EXPECT_EQ(antworten.fragen[0].text, "Möchten Sie Symbole aus den mitgelieferten Symbollisten zur Aufzeichnung auswählen?");
    const auto groesse = dateiGroesse(pfad).value_or(0);
    ASSERT_GT(groesse, 856u);
    EXPECT_EQ(logik.Tickzaehler, static_cast<double>((groesse - 856) / 16));
    EXPECT_GT(M::LetzteAdminZeit, 0);
}

}  // namespace
}  // namespace vqx::vodidaz
