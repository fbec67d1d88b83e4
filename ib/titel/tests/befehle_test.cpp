// The title commands in a running rec_ib: the real start-up, main window and
// simulated TWS, the dialogs driven offscreen while they are shown modally.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>

#include "ib/kern/ibdateinamen.h"
#include "ib/kern/optionen.h"
#include "core/programm.h"
#include "ib/kern/ibtitelliste.h"
#include "ib/feed/ibzustand.h"
#include "ib/fenster/IB_Hauptfenster.h"
#include "ib/rec_ib/start.h"
#include "core/tickfile/format.h"
#include "foldertree/FolderTreeView.h"
#include "formulare/tests/modalhilfe.h"
#include "recorder/FrmPNWRealtimeTitel.h"
#include "ib/titel/FrmTitelauswahl.h"
#include "ib/titel/frmTitelParaTabelle.h"
#include "recorder/frmTitelverwaltung.h"
#include "ib/tws/simtws.h"
#include "ib/tws/simtwssocket.h"
#include "ib/tws/twssocket.h"
#include "platform/dateien.h"
#include "platform/registry.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"

using namespace vqx;
using namespace vqx::IBModul;

namespace {

using vqx::test::imDialog;

// Runs the whole program in one process and one thread: Main starts it against a simulated TWS,
// and the tests trigger menu commands by number. A command that shows a dialog returns when the
// dialog closes, so the code that drives the dialog is handed to imDialog before the command runs.
// Settings, title collections and folders are global, so SetUp prepares them ahead of Main and
// TearDown empties the collections and folders again.
class Titelbefehle : public ::testing::Test {
protected:
    void SetUp() override {
        registry::schreibe("Kelmoran", "VQXStart", "VersionsHinweis", "1");
        // simtws's server side in this thread, on a free port.
        ASSERT_TRUE(simtws.lausche(0));
        // The simulated server answers from this thread's event loop. A client wait that did not
        // process events would keep the server from ever replying.
        tws::TwsSocketControl::setzeWartehilfe([] { QCoreApplication::processEvents(); });
        registry::schreibe(AppName, "IBConnect", "IBPort", std::to_string(simtws.port()));
        registry::schreibe(AppName, "Hauptfenster", "Taskbar", "1");
        registry::schreibe(AppName, "Optionen", "DontShowStartUpTitel", "1");
        // These globals outlive a single test, so what an earlier one left must be gone before
        // Main fills them.
        Optionen = {};
        SetzeZustandZurueck();
        Titelsammlung.leere();
        Katalogsammlung.leere();
        int code = -1;
        ASSERT_TRUE(Main("", code));
        f = Laufendes().hauptfenster;
        ASSERT_TRUE(f);
    }
    void TearDown() override {
        // The wait helper goes first, then the window is unloaded unless a test already did that,
        // then the rest is cleaned up. The collections are emptied last, when the window no longer
        // stands over them.
        tws::TwsSocketControl::setzeWartehilfe({});
        auto& p = Laufendes();
        if (p.hauptfenster && !p.hauptfenster->IstEntladen()) p.hauptfenster->Entlade();
        p.raeumeAuf();
        Titelsammlung.leere();
        Katalogsammlung.leere();
        Programmordner.clear();
        Datenordner.clear();
    }
    // Lets the simulated market run until the file has records.
    bool zeichnetAuf(const std::string& pfad, std::uint64_t ueber) {
        // Each poll advances the simulated market by one step, and qWaitFor processes events
        // between polls so that the data can arrive. The result is false if the file has not grown
        // past the limit within ten seconds.
        return QTest::qWaitFor(
            [&] {
                simtws.takt();
                // A file that does not exist yet counts as size 0, so waiting may begin before the
                // recorder has created it.
                return dateiGroesse(pfad).value_or(0) > ueber;
            },
            10000);
    }

    test::TempOrdner tmp;
    test::Beantworter antworten;
    tws::SimTwsSocketServer simtws{tws::SimTwsServer::standard()};
    // Not owned: SetUp takes the pointer from Laufendes(), and TearDown goes through Laufendes()
    // again.
    IB_Hauptfenster* f = nullptr;
};

TEST_F(Titelbefehle, Command1020AddsATitleThatRecordsAnd1021SwitchesItOffAndOn) {
    ASSERT_TRUE(f->Befehl(1020)->isEnabled());
    bool offen = false;
    imDialog<FrmTitelauswahl>([&](FrmTitelauswahl& d) {
        // DialogOffen has to be sampled in here, because it is false again once the command has
        // returned.
        offen = DialogOffen;
        d.txtSymbol->setText("AAPL");
        d.LBörsenplatz->setEditText("SMART");
        d.LTyp->setEditText("STK");
        d.LWährung->setEditText("USD");
        d.LOrdner->setEditText("US-Aktien");
        // The title is entered by this button; Okay_Click then ends the dialog and lets the
        // command go on.
        d.btnZufügen_Click();
        d.Okay_Click();
    });
    f->BefehlAusfuehren(1020);
    EXPECT_TRUE(offen);
    EXPECT_FALSE(DialogOffen);
    ASSERT_EQ(Titelsammlung.Count(), 1u);
    auto t = Titelsammlung.reihe()[0];
    EXPECT_TRUE(t->Aktiv());
    // Saved by the command.
    EXPECT_GT(dateiGroesse(tmp / "IB_Titel.Dat").value_or(0), 28u);
    // Datenordner already ends in a separator, so the subfolder is appended directly. The file
    // name is made of the values typed above: symbol, exchange, type and currency.
    EXPECT_TRUE(zeichnetAuf(Datenordner + "US-Aktien/AAPL@SMART_STK_USD.VQX", 856));
    EXPECT_TRUE(antworten.fragen.empty());

    // 1021: switched off it records nothing more; switched on it records again.
    const std::string pfad = Datenordner + "US-Aktien/AAPL@SMART_STK_USD.VQX";
    // Takes the button as a pointer to member, so the same steps serve for switching off and on.
    // The row is selected before the click because the button acts on the selection.
    auto schalte = [&](QPushButton* frmTitelverwaltung::*knopf) {
        imDialog<frmTitelverwaltung>([&, knopf](frmTitelverwaltung& d) {
            offen = DialogOffen;
            d.lTitelliste->topLevelItem(0)->setSelected(true);
            (d.*knopf)->click();
            d.Okay_Click();
        });
        f->BefehlAusfuehren(1021);
    };
    schalte(&frmTitelverwaltung::btnDeaktivieren);
    EXPECT_TRUE(offen);
    EXPECT_FALSE(DialogOffen);
    EXPECT_FALSE(t->Aktiv());
    // The size is read straight after the command, so a record written at any later point, even
    // during the first wait, breaks the equality below. The fifty market steps make sure there
    // would have been something to record.
    const auto aus = dateiGroesse(pfad).value_or(0);
    QTest::qWait(300);
    for (int i = 0; i < 50; ++i) simtws.takt();
    QTest::qWait(300);
    EXPECT_EQ(dateiGroesse(pfad).value_or(0), aus);

    schalte(&frmTitelverwaltung::btnRealAktivieren);
    EXPECT_TRUE(t->Aktiv());
    // This button turns on Aktiv and leaves BidAsk off.
    EXPECT_FALSE(t->BidAsk);
    EXPECT_TRUE(zeichnetAuf(pfad, aus));
    EXPECT_TRUE(antworten.fragen.empty());
}

// 1022: the chooser starts in the data folder, then in the folder chosen last;
// the viewer gets the row's own file name.
TEST_F(Titelbefehle, Command1022OpensTheChosenTickFileAndRemembersTheFolder) {
    ASSERT_TRUE(f->Befehl(1022)->isEnabled());
    const std::string ordner = Datenordner + "Archiv";
    std::filesystem::create_directories(ordner);
    Tickdateikopf kopf;
    // The short name, the long short name and the file name all differ. The list must show
    // LANGKURZ, while the viewer must get umbenannt.vqx, so a path built from the header would be
    // noticed.
    setzeFeld(kopf.Kurzname, "ALT");
    setzeFeld(kopf.LangnamenGueltig, "Ja");
    setzeFeld(kopf.Langname, "Langer Name");
    setzeFeld(kopf.Langkurzname, "LANGKURZ");
    const auto bytes = kopf.alsBytes();
    std::ofstream(ordner + "/umbenannt.vqx", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::vector<std::string> geoeffnet;
    // Replaces the viewer by a recorder of paths, so no further window opens and the calls can be
    // counted.
    IBModul::ShowDateninspektor = [&](const std::string& datei, QWidget*) { geoeffnet.push_back(datei); };

    std::string erster;
    imDialog<FrmPNWRealtimeTitel>([&](FrmPNWRealtimeTitel& d) {
        // Read before setzePath changes it, as this is the folder the chooser opened with.
        erster = d.KatalogListe->Path().toStdString();
        d.KatalogListe->setzePath(QString::fromStdString(ordner));
        ASSERT_EQ(d.Titelliste->topLevelItemCount(), 1);
        EXPECT_EQ(d.Titelliste->topLevelItem(0)->text(1).toStdString(), "LANGKURZ");
        d.Titelliste->topLevelItem(0)->setSelected(true);
        d.Okay->click();
    });
    f->BefehlAusfuehren(1022);
    EXPECT_EQ(erster, Datenordner);
    ASSERT_EQ(geoeffnet.size(), 1u);
    EXPECT_EQ(geoeffnet[0], ordner + "/umbenannt.vqx");

    std::string zweiter;
    imDialog<FrmPNWRealtimeTitel>([&](FrmPNWRealtimeTitel& d) {
        zweiter = d.KatalogListe->Path().toStdString();
        d.Abbruch->click();
    });
    f->BefehlAusfuehren(1022);
    // The folder was set without a closing separator and comes back with one. Cancelling opens
    // nothing, so the count stays at 1.
    EXPECT_EQ(zweiter, ordner + "/");
    EXPECT_EQ(geoeffnet.size(), 1u);
    EXPECT_TRUE(antworten.fragen.empty());
}

// 1038 and the manager's "Kontrakte...": the table saves a changed priority
// and the title list at once, and closes without a question once saved.
TEST_F(Titelbefehle, Command1038AndTheManagersButtonShowTheContractTable) {
    ASSERT_TRUE(f->Befehl(1038)->isEnabled());
    FuegeTitelHinzu("AAPL", "SMART", "STK", "USD", "", "US-Aktien", false, "", "", "");
    ASSERT_EQ(Titelsammlung.Count(), 1u);
    auto t = Titelsammlung.reihe()[0];
    bool offen = false;
    imDialog<frmTitelParaTabelle>([&](frmTitelParaTabelle& d) {
        offen = DialogOffen;
        ASSERT_EQ(d.LTitelliste->Liste().RowCount(), 1);
        // The column holds a position in the drop-down list, not the title's level: position 9 is
        // saved as level 4. Record numbers start at 1.
        d.LTitelliste->Liste().SetValue(titel::kspalte::Prioritaet, 1, 9);
        d.btnDatenspeichern->click();  // the question's default answer is Yes
        d.Abbruch->click();
    });
    f->BefehlAusfuehren(1038);
    EXPECT_TRUE(offen);
    EXPECT_FALSE(DialogOffen);
    EXPECT_EQ(t->BackfillPrioritaet, 4);
    EXPECT_GT(dateiGroesse(tmp / "IB_Titel.Dat").value_or(0), 28u);
    // The one question belongs to the save. Closing afterwards asked nothing, since no edit was
    // pending any more.
    ASSERT_EQ(antworten.fragen.size(), 1u);

    bool tabelle = false;
    imDialog<frmTitelverwaltung>([&](frmTitelverwaltung& d) {
        EXPECT_TRUE(d.btnKontrakte->isEnabled());
        // Registered from inside the manager's handler and before the click, because the click
        // shows the table modally on top of the manager. The table has to close before Okay_Click
        // can end the manager.
        imDialog<frmTitelParaTabelle>([&](frmTitelParaTabelle& k) {
            tabelle = true;
            k.Abbruch->click();
        });
        d.btnKontrakte->click();
        d.Okay_Click();
    });
    f->BefehlAusfuehren(1021);
    EXPECT_TRUE(tabelle);
}

}  // namespace
