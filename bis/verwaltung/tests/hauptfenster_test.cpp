// The real rec_bis main window offscreen on the simulated server: command
// 1021 shows the manager, which deactivates a recording title, moves it with
// its files and deletes it with them, and moves another title to another
// venue through its properties.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QTreeWidget>
#include <filesystem>

#include "bis/fenster/BISVQX_Hauptfenster.h"
#include "bis/rec_bis/start.h"
#include "bis/sim/simbistransport.h"
#include "bis/tests/bistest.h"
#include "bis/titel/FrmTiteleigenschaften.h"
#include "bis/verwaltung/bistitelbestand.h"
#include "bis/verwaltung/verwaltung.h"
#include "core/programm.h"
#include "formulare/tests/modalhilfe.h"
#include "platform/registry.h"
#include "recorder/anbindung.h"
#include "recorder/frmKatalogWahl.h"
#include "recorder/frmTitelverwaltung.h"

namespace vqx::bis {
namespace {

using namespace BIS_VQXModul;
namespace fs = std::filesystem;

// Runs the real program start against a simulated server and a clock that moves only when the test
// advances it. The hooks are set in the constructor because Hauptmodul::Main needs them when it
// starts.
class HauptfensterTest : public test::BisUmgebung {
  protected:
    HauptfensterTest() {
        registry::schreibe("Kelmoran", "VQXStart", "VersionsHinweis", "1");
        registry::schreibe(AppName, "Hauptfenster", "Taskbar", "1");
        // Hands the program the same server object the test holds, so the test can look into its
        // subscriptions afterwards.
        Hauptmodul::ErzeugeTransport = [this] { return sim_; };
        Hauptmodul::VorEmpfang = [this] { sim_->Verarbeite(); };
        IBModul::KFlag = false;
    }
    // The window goes first, then the running program, then pending events, all while the fixture
    // still exists. The hooks capture this and must be dropped before the object is gone.
    ~HauptfensterTest() override {
        if (auto* f = Hauptmodul::Laufendes().hauptfenster; f && !f->IstEntladen()) f->Entlade();
        Hauptmodul::Laufendes().raeumeAuf();
        QApplication::processEvents();
        Hauptmodul::ErzeugeTransport = nullptr;
        Hauptmodul::VorEmpfang = nullptr;
        IBModul::ShowDateninspektor = nullptr;
        Verwaltung = {};
    }
    // Advances the clock before each Takt, which does nothing until its interval has passed. Steps
    // are whole, so laufe(20000) makes 1000 calls and laufe(30) would advance 40 ms.
    void laufe(int ms) {
        for (int t = 0; t < ms; t += 20) {
            uhr_.vorstellen(std::chrono::milliseconds(20));
            Hauptmodul::Laufendes().empfang->Takt();
        }
    }
    std::shared_ptr<sim::SimBisTransport> sim_ =
        std::make_shared<sim::SimBisTransport>(simfeed::MarktEinstellungen{7, 5.0});
};

// Takes one title through deactivating, moving and deleting, and the other through a change of
// venue, all inside a single run of command 1021. Files, server and saved list are checked once
// the manager has closed.
TEST_F(HauptfensterTest, Befehl1021DeaktiviertVerschiebtUndLoescht) {
    vqx::test::Wachhund wachhund;
    registriere(titel(846959, 3, 0, 0, false, false, "Muster Motoren AG", "Aktien"));
    registriere(titel(815, 3, 0, 0, false, false, "Beispiel Bank", "Banken"));
    // Written to the file and then cleared from memory, so the titles found later must have been
    // loaded by the program start.
    SpeichereTitelliste();
    Titelsammlung.leere();

    int exitcode = -1;
    ASSERT_TRUE(Hauptmodul::Main("", exitcode));
    BISVQX_Hauptfenster* f = Hauptmodul::Laufendes().hauptfenster;
    ASSERT_TRUE(f);
    f->Programmende = [] {};
    ASSERT_TRUE(f->Befehl(1021)->isEnabled());
    ASSERT_TRUE(f->Befehl(1037)->isEnabled());
    laufe(20000);
    // The key's parts are WKN, venue, expiry date and expiry price.
    auto t = Titelsammlung.finde("T-846959-3-0-0");
    ASSERT_TRUE(t);
    const std::string name = ErmittleDateiname(*t, kursart::Bezahlt);
    // Kept as text now, because the folder follows the title's catalogue and the move changes it.
    const std::string alt = ErmittleTitelordner(*t) + name;
    const auto aufgezeichnet = saetze(alt).size();
    // Without records the later comparison of counts would also hold for two empty files.
    ASSERT_GT(aufgezeichnet, 0u);

    std::string neu;
    // Outcomes are collected here and checked after the command returns. An ASSERT inside the
    // lambda leaves only the lambda, and these start values then make the checks below fail.
    bool verschoben = false, geloescht = false;
    std::string neuerSchluessel, dateiVorher, dateiDanach;
    int neuerPlatz = -1;
    // Prepared before the command is run, since BefehlAusfuehren does not return until the modal
    // manager closes. The inner dialogs are prepared before their clicks for the same reason.
    vqx::test::imDialog<frmTitelverwaltung>([&](frmTitelverwaltung& v) {
        v.LOrdner->setCurrentIndex(v.LOrdner->findText("Aktien"));
        v.LOrdner_Click();
        ASSERT_EQ(v.lTitelliste->topLevelItemCount(), 1);
        v.lTitelliste->topLevelItem(0)->setSelected(true);
        v.SchalteAufzeichnung(false, false);
        EXPECT_FALSE(t->Aktiv());

        vqx::test::imDialog<frmKatalogWahl>([](frmKatalogWahl& w) {
            // Only the other catalogue is offered, not the one the title is already in.
            ASSERT_EQ(w.LKatalogListe->count(), 1);
            w.LKatalogListe->setCurrentRow(0);  // "Banken"
            w.Okay_Click();
        });
        // Set before the click, because its questions are asked while the click is still running.
        antworten_.antworten = {meldung::ErgebnisJa, meldung::ErgebnisNein};
        v.btnKatalog_Click();
        neu = ErmittleTitelordner(*t) + name;
        // A move counts only if the catalogue changed, the old file is gone and the new one holds
        // the same number of records.
        verschoben =
            t->Katalog == "Banken" && !fs::exists(alt) && saetze(neu).size() == aufgezeichnet;

        v.LOrdner->setCurrentIndex(v.LOrdner->findText("Banken"));
        v.LOrdner_Click();
        // "Banken" now holds both titles, so the entry is looked up by the title's number and not
        // by its row.
        v.EintragVon(BisTitel().IdVon(t))->setSelected(true);
        vqx::test::imDialog<frmTitelLoeschen>([](frmTitelLoeschen& d) {
            d.optVQXDateienLoeschen->setChecked(true);
            d.Okay_Click();
        });
        v.btnLöschen_Click();
        geloescht = !Titelsammlung.finde("T-846959-3-0-0") && !fs::exists(neu);

        // "Bearbeiten": the other title goes to another venue; it keeps its
        // files and the server gets its new subscription.
        auto b = Titelsammlung.finde("T-815-3-0-0");
        ASSERT_TRUE(b);
        // The path before the edit, compared later with the one the title gives under its new
        // venue.
        const std::string datei = ErmittleTitelordner(*b) + ErmittleDateiname(*b, kursart::Bezahlt);
        v.lTitelliste->clearSelection();
        v.EintragVon(BisTitel().IdVon(b))->setSelected(true);
        vqx::test::imDialog<FrmTiteleigenschaften>([&](FrmTiteleigenschaften& d) {
            // Picks the first venue in the list other than 3 with a positive number. If there is
            // none, neuerPlatz stays -1 and the check after the dialog fails.
            for (int i = 0; i < d.LHandelsplatz->count() && neuerPlatz < 0; ++i)
                if (const int hp = d.LHandelsplatz->itemData(i).toInt(); hp != 3 && hp > 0) {
                    d.LHandelsplatz->setCurrentIndex(i);
                    neuerPlatz = hp;
                }
            antworten_.antworten = {meldung::ErgebnisJa};
            d.Okay_Click();
        });
        v.btnBearbeiten_Click();
        // Read from the title object itself, which stays the same when its key changes.
        neuerSchluessel = b->TitelIDText();
        dateiDanach = ErmittleTitelordner(*b) + ErmittleDateiname(*b, kursart::Bezahlt);
        dateiVorher = datei;
        v.Okay_Click();
    });
    f->BefehlAusfuehren(1021);
    EXPECT_TRUE(verschoben);
    EXPECT_TRUE(geloescht);
    ASSERT_GT(neuerPlatz, 0);
    // Only the venue part of the key may change: venue 5 would give "T-815-5-0-0".
    EXPECT_EQ(neuerSchluessel, "T-815-" + std::to_string(neuerPlatz) + "-0-0");
    EXPECT_EQ(dateiDanach, dateiVorher);
    // Recording goes on for the other title; the deleted one's file stays gone.
    laufe(5000);
    // 5 simulated seconds are 250 further ticks; a title still being recorded would have created
    // its file again.
    EXPECT_FALSE(fs::exists(neu));
    // The server has the edited title's new subscription.
    EXPECT_EQ(sim_->abos().count({static_cast<std::int16_t>(neuerPlatz), 815, 0, 0}), 1u);
    EXPECT_EQ(Titelsammlung.Count(), 1u);
    // Emptied first, because a failed load leaves the collection as it was and the checks below
    // would then pass on the old titles.
    Titelsammlung.leere();
    LadeTitelliste();
    EXPECT_EQ(Titelsammlung.Count(), 1u);
    EXPECT_TRUE(Titelsammlung.finde("T-815-" + std::to_string(neuerPlatz) + "-0-0"));
}

// Without titles 1021 asks first; "Nein" opens nothing. Afterwards the
// monitor's course list shows what the manager left.
TEST_F(HauptfensterTest, Befehl1021FragtOhneTitelUndErneuertDieKursliste) {
    vqx::test::Wachhund wachhund;
    int exitcode = -1;
    ASSERT_TRUE(Hauptmodul::Main("", exitcode));
    BISVQX_Hauptfenster* f = Hauptmodul::Laufendes().hauptfenster;
    ASSERT_TRUE(f);
    f->Programmende = [] {};
    int geoeffnet = 0;
    // Prepared although no manager should appear: if one opens after all, it is counted and closed
    // instead of waiting for input.
    vqx::test::imDialog<frmTitelverwaltung>([&](frmTitelverwaltung& v) {
        ++geoeffnet;
        v.Okay_Click();
    });
    antworten_.antworten = {meldung::ErgebnisNein};
    f->BefehlAusfuehren(1021);
    // Gives a manager opened through a pending event the chance to be counted before the check.
    QApplication::processEvents();
    ASSERT_FALSE(antworten_.fragen.empty());
    // rfind with start 0 returns 0 only if the message begins with this text, so the rest of it
    // may vary.
    EXPECT_EQ(antworten_.fragen.back().text.rfind("Es wurden noch keine Titel zur Aufzeichnung ausgewählt", 0), 0u);
    EXPECT_EQ(geoeffnet, 0);

    registriere(titel(846959, 3, 0, 0, false, false, "Muster Motoren AG", "Aktien"));
    registriere(titel(815, 3, 0, 0, false, false, "Beispiel Bank", "Banken"));
    // The catalogues, as the title selection keeps them with the titles.
    for (const char* katalog : {"Aktien", "Banken"}) Katalogsammlung.fuegeAn(katalog);
    f->ZeigeMonitor(true);
    ASSERT_TRUE(f->Monitor());
    f->Monitor()->optStatisch->setChecked(true);
    f->Monitor()->optStatisch_Click();
    // Both titles are listed before the manager opens, which makes the single row at the end
    // meaningful.
    EXPECT_EQ(f->Monitor()->modell().rowCount(), 2);
    // Remembered so that only questions asked during the second opening are counted.
    const auto fragen = antworten_.fragen.size();
    vqx::test::imDialog<frmTitelverwaltung>([&](frmTitelverwaltung& v) {
        v.LOrdner->setCurrentIndex(v.LOrdner->findText("Banken"));
        v.LOrdner_Click();
        ASSERT_EQ(v.lTitelliste->topLevelItemCount(), 1);
        v.lTitelliste->topLevelItem(0)->setSelected(true);
        vqx::test::imDialog<frmTitelLoeschen>([](frmTitelLoeschen& d) { d.Okay_Click(); });
        // Deleting the last title in "Banken" leaves that catalogue empty, and this answers the
        // question about it.
        antworten_.antworten = {meldung::ErgebnisNein};
        v.btnLöschen_Click();
        v.Okay_Click();
    });
    f->BefehlAusfuehren(1021);
    EXPECT_EQ(Titelsammlung.Count(), 1u);
    // The monitor stayed open throughout, so its drop from 2 rows to 1 shows that the command
    // renewed the list.
    EXPECT_EQ(f->Monitor()->modell().rowCount(), 1);
    EXPECT_EQ(antworten_.fragen.size(), fragen + 1) << "only the emptied catalogue's question";
}

}  // namespace
}  // namespace vqx::bis
