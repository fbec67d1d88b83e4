// The two forms offscreen: the selection lists the folder, requests the
// clicked course list, shows the answer that comes through the module's
// hook, activates marked rows and saves at closing; the properties dialog
// shows a title, follows the type and writes back on OK only.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "bis/tests/bistest.h"
#include "bis/titel/FrmTiteleigenschaften.h"
#include "bis/titel/frmTitelauswahl.h"
#include "bis/titel/titeleigenschaften.h"
#include "formulare/tests/modalhilfe.h"
#include "formulare/waehledatei.h"
#include "platform/registry.h"

namespace vqx::bis {
namespace {

using namespace BIS_VQXModul;

// Both forms need the venue collection, so it is built before each test. The file dialog hook is
// global and may hold references to a test's locals, so the destructor removes it.
class FormenTest : public test::BisUmgebung {
  protected:
    FormenTest() { Hauptmodul::BaueHandelsplatzsammlung(); }
    ~FormenTest() override { detail::g_dateidialog = nullptr; }
};

TEST_F(FormenTest, TitelauswahlVonDerKurslisteBisZumSpeichern) {
    const std::string ordner = ordner_.ordner() + "Kurslisten/";
    ::mkdir(ordner.c_str(), 0755);
    // A list of version 5007 with one entry: venue 3, WKN 840400, no expiry and no price.
    Kurslistendatei liste{5007, 1, {{3, 840400, 0, 0}}};
    ASSERT_TRUE(schreibeAtomar(ordner + "Versicherer.scr", schreibeKurslistendatei(liste)));

    // No folder stored: the file dialog opens at once; the chosen file's folder is kept.
    int dialoge = 0;
    // Answers in place of a real dialog and counts the calls. It must be set before the form is
    // made, because the constructor already asks.
    detail::g_dateidialog = [&](const detail::Dateidialogauftrag& a) -> std::optional<std::string> {
        ++dialoge;
        EXPECT_EQ(a.titel, "Kurslisten-Ordner wählen");
        return ordner + "Versicherer.scr";
    };
    frmTitelauswahl f;
    EXPECT_EQ(dialoge, 1);
    EXPECT_EQ(registry::lese(AppName, "Kurslisten", "Pfad", ""), ordner);
    ASSERT_EQ(f.lWatchlisten->topLevelItemCount(), 1);
    EXPECT_EQ(f.lWatchlisten->topLevelItem(0)->text(0).toStdString(), "Versicherer.scr");
    EXPECT_EQ(f.windowTitle().toStdString(), frmTitelauswahl::Titel);

    // Selecting in code emits no itemClicked, so the handler is called by hand on the next line.
    f.lWatchlisten->setCurrentItem(f.lWatchlisten->topLevelItem(0));
    f.lWatchlisten_ItemClick();
    ASSERT_EQ(gesendet_->gesendet.size(), 1u);
    EXPECT_TRUE(f.Zeitgeber->isActive());
    // The single row is the placeholder that stands there until the server answers.
    ASSERT_EQ(f.lTitelliste->topLevelItemCount(), 1);
    EXPECT_EQ(f.lTitelliste->topLevelItem(0)->text(1).toStdString(), Wartezeile);

    // The answer through the dispatch's hook.
    Kurslistenzeile z;
    // The same key as in the course list file, in the order venue, WKN, expiry, price.
    z.schluessel = {3, 840400, 0, 0};
    z.name = "Alpha Versicherung AG";
    z.symbol = "AVS";
    const auto antwort = baueKurslistenantwort(26, {z});
    ASSERT_TRUE(Hauptfenster.KurslisteDarstellen);
    Hauptfenster.KurslisteDarstellen(antwort.data(), static_cast<std::int32_t>(antwort.size()));
    EXPECT_FALSE(f.Zeitgeber->isActive());
    // Still one row: the answer replaced the placeholder and was not added below it.
    ASSERT_EQ(f.lTitelliste->topLevelItemCount(), 1);
    QTreeWidgetItem* e = f.lTitelliste->topLevelItem(0);
    EXPECT_EQ(e->text(1).toStdString(), "Alpha Versicherung AG");
    EXPECT_EQ(e->text(3).toStdString(), "AVS");

    e->setSelected(true);
    f.btnAktivierenBidAsk->click();
    // The title key takes the WKN first and the venue second, the reverse of the row key above.
    auto t = Titelsammlung.finde(BildeTitelschluessel(840400, 3, 0, 0));
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->Aktiv() && t->BidAsk);
    EXPECT_EQ(t->Katalog, "Versicherer.scr");
    EXPECT_FALSE(dateiExistiert(TitellistenPfad()));  // only closing saves

    f.Okay->click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(dateiExistiert(TitellistenPfad()));
}

TEST_F(FormenTest, TitelauswahlHaengtSichNachDemSchliessenAb) {
    // With a folder stored, the constructor loads it and has no reason to open the file dialog,
    // for which this test sets no answer.
    registry::schreibe(AppName, "Kurslisten", "Pfad", ordner_.ordner());
    {
        frmTitelauswahl f;
        EXPECT_TRUE(Hauptfenster.KurslisteDarstellen && Hauptfenster.ShowSuchergebnis_1);
    }
    EXPECT_FALSE(Hauptfenster.KurslisteDarstellen);
    EXPECT_FALSE(Hauptfenster.ShowSuchergebnis_1);
}

TEST_F(FormenTest, TiteleigenschaftenZeigenTypUndSchreibenNurBeiOK) {
    // A future on venue 1 with expiry 60 and no strike, the starting point for both dialogs below.
    auto t = registriere(titel(846959, 1, 60, 0, false, false, "Leitindex-Future", "Futures"));
    bool zeile = false;
    vqx::test::Wachhund wachhund;
    // The actions are set up beforehand, because ZeigeTiteleigenschaften is modal and returns only
    // after the dialog has closed.
    vqx::test::imDialog<FrmTiteleigenschaften>([](FrmTiteleigenschaften& d) {
        EXPECT_EQ(d.txtName->text().toStdString(), "Leitindex-Future");
        // Type 1 is the future: the expiry fields are open and the strike is locked. Expiry 60
        // appears as month 12.
        EXPECT_EQ(d.LTyp->currentIndex(), 1);
        EXPECT_EQ(d.txtMonat->text().toStdString(), "12");
        EXPECT_TRUE(d.txtJahr->isEnabled());
        EXPECT_FALSE(d.txtBasis->isEnabled());
        EXPECT_EQ(d.LHandelsplatz->currentData().toInt(), 1);
        // A call enables the strike.
        d.LTyp->setCurrentIndex(2);
        // setCurrentIndex emits no activated signal, which is kept for choices by the user, so the
        // handler is called directly.
        d.LTyp_Click();
        EXPECT_TRUE(d.txtBasis->isEnabled());
        d.txtBasis->setText(QStringLiteral("1234"));
        d.Okay->click();
    });
    EXPECT_TRUE(ZeigeTiteleigenschaften(t->TitelIDText(), nullptr,
                                        [&](const clTitelDef&) { zeile = true; }));
    EXPECT_TRUE(zeile);
    EXPECT_EQ(t->ExpireDatum.alsText(), "60");
    EXPECT_EQ(t->ExpirePreis.alsText(), "1234");
    // The strike is part of the key. After the change from 0 to 1234 the collection must find the
    // same object under the new key, with expiry 60 kept.
    EXPECT_EQ(Titelsammlung.finde(BildeTitelschluessel(846959, 1, 60, 1234)), t);

    // Cancel leaves the title as it is.
    vqx::test::imDialog<FrmTiteleigenschaften>([](FrmTiteleigenschaften& d) {
        d.txtWKN->setText(QStringLiteral("4711"));
        d.Abbruch->click();
    });
    // This call passes the title object instead of its key; the edited WKN 4711 must not reach it.
    EXPECT_FALSE(ZeigeTiteleigenschaften(t, nullptr));
    EXPECT_EQ(t->WKN, "846959");
    // No title has this key, so the result is false without a dialog to operate.
    EXPECT_FALSE(ZeigeTiteleigenschaften("T-1-2-3-4", nullptr));
}

}  // namespace
}  // namespace vqx::bis
