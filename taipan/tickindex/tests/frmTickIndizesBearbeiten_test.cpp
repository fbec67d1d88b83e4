// The tick-index editor's window offscreen: an index made, members chosen
// and removed through the window, the close box saving the definitions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "formulare/tests/modalhilfe.h"
#include "platform/dateien.h"
#include "taipan/tests/testhilfe.h"
#include "taipan/tickindex/frmTickIndizesBearbeiten.h"
#include "taipan/tickindex/tickindex.h"

namespace vqx::test {
namespace {

using namespace TaiPanRTModul;

// Accepts each realtime call and does nothing. It only has to exist as RealtimeDaten, because the
// editor refuses to add titles when that pointer is empty.
class LeerRealtime : public taipan::TPRealtime {
public:
    void Abonniere(std::int32_t, bool) override {}
    void BeendeAbo(std::int32_t) override {}
    void BeendeAlle() override {}
    void Verbinde(taipan::RealtimeEreignisse*) override {}
};

// The window gets its services from the global TickIndexEditorVorgaben, so the fixture fills that
// with fixed answers: one index name, three titles and a counter for the help button.
class EditorFensterTest : public ModulTest {
protected:
    EditorFensterTest() {
        TickIndexNeuerLauf();
        RealtimeDaten = std::make_shared<LeerRealtime>();
        TickIndexEditorVorgaben = {};
        TickIndexEditorVorgaben.FrageName = [](const std::string&) { return std::string("DAX-Ticks"); };
        TickIndexEditorVorgaben.WaehleTitel = [] {
            return std::optional<std::vector<TickIndexZeile>>(
                {{11, "Allianz", "840400", "Xetra"}, {12, "BASF", "BASF11", "Xetra"}, {13, "Bayer", "BAY001", "Xetra"}});
        };
        // This function holds a pointer to the fixture, which is why the destructor must empty the
        // global again before the object goes.
        TickIndexEditorVorgaben.Hilfe = [this] { ++hilfe_; };
    }
    ~EditorFensterTest() override {
        TickIndexEditorVorgaben = {};
        TickIndexNeuerLauf();
    }
    int hilfe_ = 0;
};

TEST_F(EditorFensterTest, IndexUndMitgliederUeberDasFensterDasSchliessfeldSpeichert) {
    Wachhund wachhund;
    QStringList zeilen;
    QString anzahl, nachLoeschen;
    bool loeschenAnfangsAus = false, zufuegenAn = false;
    // Handed over before the window opens, because ZeigeTickIndizesBearbeiten() returns only once
    // the modal window is closed. What the widgets show is copied into locals for the checks after
    // that.
    imModalenFenster([&](QWidget* w) {
        auto* f = qobject_cast<frmTickIndizesBearbeiten*>(w);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->windowTitle(), "Tick-Indizes bearbeiten");
        // No index exists yet, so there is nothing either delete button could act on.
        loeschenAnfangsAus = !f->btnIndexLöschen->isEnabled() && !f->btnTitelLöschen->isEnabled();
        zufuegenAn = f->btnTitelZufügen->isEnabled();
        f->btnIndexNeu->click();
        f->btnTitelZufügen->click();
        for (int i = 0; i < f->LTitelliste->topLevelItemCount(); ++i) {
            auto* z = f->LTitelliste->topLevelItem(i);
            zeilen << z->text(0) + "|" + z->text(1) + "|" + z->text(2) + "|" + z->data(0, Qt::UserRole).toString();
        }
        anzahl = f->TitelAnzahllabel->text();
        // Rows 0 and 2 are Allianz and Bayer; removing them leaves BASF, hence "1 Titel" from "3
        // Titel".
        f->LTitelliste->topLevelItem(0)->setSelected(true);
        f->LTitelliste->topLevelItem(2)->setSelected(true);
        // The answer must be waiting before the click, since deleting members asks first. The
        // check for exactly one question further down also shows that closing the window asks
        // nothing.
        antworten_.antworten = {meldung::ErgebnisJa};
        f->btnTitelLöschen->click();
        nachLoeschen = f->TitelAnzahllabel->text();
        f->Hilfe->click();
        f->close();  // the close box: saved like "Schließen"
    });
    ZeigeTickIndizesBearbeiten();
    EXPECT_TRUE(loeschenAnfangsAus);
    EXPECT_TRUE(zufuegenAn);
    EXPECT_EQ(zeilen, QStringList({"Allianz|840400|Xetra|11", "BASF|BASF11|Xetra|12", "Bayer|BAY001|Xetra|13"}));
    EXPECT_EQ(anzahl, "3 Titel");
    EXPECT_EQ(nachLoeschen, "1 Titel");
    EXPECT_EQ(hilfe_, 1);
    EXPECT_EQ(antworten_.fragen.size(), 1u);

    // What the file holds comes back at the next load.
    Tickindexsammlung.leere();
    // LadeTickIndizes() empties the collection only after a successful read, so without the
    // clearing before it a failed load could pass on the index still in memory.
    LadeTickIndizes();
    ASSERT_EQ(AnzahlTickIndizes(), 1);
    const auto index = Tickindexsammlung.finde("DAX-Ticks");
    ASSERT_TRUE(index);
    ASSERT_EQ(index->cTitelliste().size(), 1u);
    EXPECT_EQ(index->cTitelliste()[0]->Name, "BASF");
    EXPECT_EQ(index->cTitelliste()[0]->SymbolNr, 12);
}

TEST_F(EditorFensterTest, OhneTitelauswahlBleibtZufuegenAus) {
    Wachhund wachhund;
    // Without a title selection function the add button has nothing to open and must stay off.
    TickIndexEditorVorgaben.WaehleTitel = nullptr;
    auto i = std::make_shared<clTickindex>();
    i->IndexName = "Alt";
    Tickindexsammlung.fuegeAn(i);
    bool zufuegenAus = false;
    QString gewaehlt;
    imModalenFenster([&](QWidget* w) {
        auto* f = qobject_cast<frmTickIndizesBearbeiten*>(w);
        ASSERT_TRUE(f);
        zufuegenAus = !f->btnTitelZufügen->isEnabled();
        gewaehlt = f->LIndizes->currentText();
        f->Okay->click();
    });
    ZeigeTickIndizesBearbeiten();
    EXPECT_TRUE(zufuegenAus);
    EXPECT_EQ(gewaehlt, "Alt");
    // Nothing was edited in the window, yet the definitions file must be there after Okay.
    EXPECT_TRUE(dateiExistiert(TickIndizesPfad()));
}

}  // namespace
}  // namespace vqx::test
