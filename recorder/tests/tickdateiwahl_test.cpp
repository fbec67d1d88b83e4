// The tick-file chooser: its folder listing from the headers, its "OK" rules
// and the viewer command built on it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "core/tickfile/format.h"
#include "foldertree/FolderTreeView.h"
#include "formulare/fensterplatz.h"
#include "recorder/FrmPNWRealtimeTitel.h"
#include "recorder/tickdateiliste.h"
#include "viewer/engine/umschreiben.h"
#include "platform/meldung.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"

using namespace vqx;

namespace {

// Header fields that differ from test to test; the flag decides which of the two name pairs the
// listing takes.
struct Kopfdaten {
    const char* flag;
    const char* titel;
    const char* kurz;
    const char* lang;
    const char* langkurz;
};

// A header as the recorders write it (blank-padded fields), then `laenge` bytes in all.
void schreibeTickdatei(const std::string& pfad, const Kopfdaten& k, std::size_t laenge = KopfLaenge) {
    Tickdateikopf kopf;
    setzeFeld(kopf.Kennung, std::string(Dateikennung));
    // Pads with blanks or cuts to exactly n bytes. Bytes count, not letters: an umlaut in UTF-8
    // uses two of them.
    auto gepolstert = [](const char* s, std::size_t n) {
        std::string t(s);
        t.resize(n, ' ');
        return t;
    };
    setzeFeld(kopf.Titelname, gepolstert(k.titel, 50));
    setzeFeld(kopf.Kurzname, gepolstert(k.kurz, 18));
    setzeFeld(kopf.Beschreibung, gepolstert("Beschreibung", 250));
    setzeFeld(kopf.LangnamenGueltig, k.flag);
    setzeFeld(kopf.Langname, gepolstert(k.lang, 130));
    setzeFeld(kopf.Langkurzname, gepolstert(k.langkurz, 68));
    auto bytes = kopf.alsBytes();
    std::string inhalt(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Applied to the finished header, so a smaller length cuts its end off and a larger one
    // appends zero bytes: KopfLaenge - 1 loses the last header byte, KopfLaenge + 32 gives 32
    // bytes after the header.
    inhalt.resize(laenge, '\0');
    // The unnamed stream closes at the end of this statement, so the file is complete on disk
    // before a test reads it.
    std::ofstream(pfad, std::ios::binary) << inhalt;
}

// Gives every test a fresh folder with three files the listing must take (a.vqx, b.VQX, c.Vqx)
// beside entries it must leave out, each for a reason of its own.
class Tickdateiwahl : public ::testing::Test {
protected:
    void SetUp() override {
        daten = tmp.pfad() + "/Daten";
        // Also creates the data folder itself, which must exist before the files below are
        // written: an output stream makes no folders.
        std::filesystem::create_directories(daten + "/unter.vqx");  // a folder is no tick file
        schreibeTickdatei(daten + "/a.vqx", {"Ja", "Kurzer Titel", "KURZ", "Langer Titel", "LANG"});
        schreibeTickdatei(daten + "/b.VQX", {"ja", "Titel B", "B", "Lang B", "LB"}, KopfLaenge + 32);
        schreibeTickdatei(daten + "/c.Vqx", {"  ", "Titel C", "C", "Lang C", "LC"});
        // One byte short of a header, with nothing else against it, so the size check alone must
        // drop it.
        schreibeTickdatei(daten + "/d.vqx", {"Ja", "Titel D", "D", "Lang D", "LD"}, KopfLaenge - 1);
        // Complete and valid except for the extension.
        schreibeTickdatei(daten + "/e.txt", {"Ja", "Titel E", "E", "Lang E", "LE"});
        // A copy a killed rewrite left beside a.vqx: the header of the real one.
        schreibeTickdatei(TempKopiePfad(daten + "/a.vqx"), {"Ja", "Kurzer Titel", "KURZ", "Langer Titel", "LANG"});
    }
    test::TempOrdner tmp;
    std::string daten;
};

TEST_F(Tickdateiwahl, ListsHeaderNamesOfLongEnoughVqxFilesInAnyCase) {
    // With or without the closing slash the result must be the same, as callers put pfad and Key
    // together without adding one.
    for (const std::string& pfad : {daten, daten + "/"}) {
        SCOPED_TRACE(pfad);
        // Called without the second argument: a.vqx and c.Vqx end right after the header and must
        // still be listed.
        const Tickdateiliste l = LeseTickdateiliste(pfad);
        EXPECT_TRUE(l.ordnerGefunden);
        EXPECT_EQ(l.pfad, daten + "/");
        EXPECT_TRUE(l.fehler.empty());
        // 855 bytes, ".txt", the folder and the rewrite's copy are left out
        ASSERT_EQ(l.zeilen.size(), 3u);
        struct Fall {
            const char* key;
            const char* titel;
            const char* wkn;
        };
        // The rows come sorted by file name, so they can be compared by position.
        const Fall faelle[] = {{"a.vqx", "Langer Titel", "LANG"},  // "Ja": the long fields
                               {"b.VQX", "Titel B", "B"},          // "ja" is not "Ja"
                               {"c.Vqx", "Titel C", "C"}};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(l.zeilen[i].Key, faelle[i].key);
            EXPECT_EQ(l.zeilen[i].Titel, faelle[i].titel);
            EXPECT_EQ(l.zeilen[i].WKN, faelle[i].wkn);
            EXPECT_EQ(l.zeilen[i].Tag.size(), 250u);  // untrimmed
        }
    }
}

TEST_F(Tickdateiwahl, NoFolderListsNothing) {
    // A relative path, a missing folder and an empty string. The empty one needs its own check,
    // because with the slash added it would name the root folder.
    for (const std::string& pfad : {std::string("Arbeitsplatz/"), daten + "/fehlt/", std::string()}) {
        const Tickdateiliste l = LeseTickdateiliste(pfad);
        EXPECT_FALSE(l.ordnerGefunden) << pfad;
        EXPECT_TRUE(l.zeilen.empty());
    }
}

TEST_F(Tickdateiwahl, OkWithoutSelectionTakesAllOrInSingleModeTheLastRow) {
    for (bool mehrere : {false, true}) {
        FrmPNWRealtimeTitel f;
        f.SetzeMehrfachauswahl(mehrere);
        // Setting the path in the tree fills the title list as well; no event loop has to run in
        // between.
        f.KatalogListe->setzePath(QString::fromStdString(daten));
        ASSERT_EQ(f.Titelliste->topLevelItemCount(), 3);
        EXPECT_EQ(f.PfadFeld->text().toStdString(), daten + "/ ");
        {
            // This answerer lives only in the block, so the "Nein" and the "Ja" round each have
            // their own. "Nein" must leave Tag empty, and the same form is then asked again.
            test::Beantworter b;
            b.antworten = {meldung::ErgebnisNein};
            f.Okay_Click();
            EXPECT_TRUE(f.Tag.isEmpty());
            ASSERT_EQ(b.fragen.size(), 1u);
            EXPECT_EQ(b.fragen[0].text, "Möchten Sie alle Titel aus diesem Verzeichnis auswählen?");
        }
        test::Beantworter b;
        b.antworten = {meldung::ErgebnisJa};
        f.Okay_Click();
        EXPECT_EQ(f.Tag, QStringLiteral("OK"));
        const auto zeilen = f.AusgewaehlteZeilen();
        // Nothing was selected by hand: "Ja" yields all three rows in multiple mode and one in
        // single mode. The last of them is c.Vqx in both, so one check on back() serves the two
        // cases.
        ASSERT_EQ(zeilen.size(), mehrere ? 3u : 1u);
        EXPECT_EQ(zeilen.back().Key, "c.Vqx");
    }
}

TEST_F(Tickdateiwahl, OkOnAnEmptyListKeepsTheDialog) {
    FrmPNWRealtimeTitel f;
    // The folder named like a tick file is empty, which gives a path that exists but has no rows.
    f.KatalogListe->setzePath(QString::fromStdString(daten + "/unter.vqx"));
    EXPECT_EQ(f.Titelliste->topLevelItemCount(), 0);
    test::Beantworter b;
    f.Okay_Click();
    // An empty Tag means not confirmed; only the notice may have appeared.
    EXPECT_TRUE(f.Tag.isEmpty());
    ASSERT_EQ(b.fragen.size(), 1u);
    EXPECT_EQ(b.fragen[0].text, "Es sind keine Titel ausgewählt!");
}

// At the smallest size a folder deep below the root still shows its name
// (the tree scrolls sideways to it), and "Titel" takes what the list gains
// when the window is widened.
TEST_F(Tickdateiwahl, DeepFolderShowsItsNameAndTitleGrowsWithTheWindow) {
    std::string tief = daten;
    for (const char* stufe : {"eins", "zwei", "drei", "vier", "fuenf", "sechs", "sieben", "acht", "RealtimeData"})
        tief += std::string("/") + stufe;
    // Creates the whole chain of nine levels below the data folder in one call, plus a child for
    // the folder that gets selected.
    std::filesystem::create_directories(tief + "/Aktien Deutschland");
    schreibeTickdatei(tief + "/x.vqx", {"Ja", "T", "K", "Münchener Rückversicherungs-Gesellschaft AG", "843002"});
    FrmPNWRealtimeTitel f;
    f.SetzeKleinsteGroesse(600, 420);
    f.resize(300, 300);  // a smaller stored size is brought up to the smallest
    f.KatalogListe->setzePath(QString::fromStdString(tief));
    f.show();
    // Sizes and scroll positions are measured only after the window is really shown, since the
    // layout is not settled before.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    EXPECT_GE(IBModul::Aussengroesse(&f).width(), 600);
    EXPECT_GE(IBModul::Aussengroesse(&f).height(), 420);

    QTreeWidget* baum = f.KatalogListe->Ordnerliste();
    QTreeWidgetItem* knoten = f.KatalogListe->SelectedNode();
    ASSERT_TRUE(knoten);
    ASSERT_EQ(knoten->text(0), QStringLiteral("RealtimeData"));
    // In viewport coordinates: a negative left edge would mean the tree scrolled past the start of
    // the row.
    const QRect r = baum->visualItemRect(knoten);
    EXPECT_GE(r.left(), 0);
    // Icon plus text is the least the name needs; its right end must lie inside the viewport.
    EXPECT_LE(r.left() + baum->iconSize().width() + baum->fontMetrics().horizontalAdvance(knoten->text(0)),
              baum->viewport()->width());

    ASSERT_EQ(f.Titelliste->topLevelItemCount(), 1);
    const int titel = f.Titelliste->columnWidth(0);
    const int wkn = f.Titelliste->columnWidth(1);
    // Both columns together fill the list exactly, leaving neither a gap nor a sideways scroll.
    EXPECT_EQ(titel + wkn, f.Titelliste->viewport()->width());
    f.resize(f.width() + 300, f.height());
    QCoreApplication::processEvents();
    // The list need not get all of the 300 added pixels, so more than 100 is enough. The second
    // column must not change, which leaves the gain to the title.
    EXPECT_GT(f.Titelliste->columnWidth(0), titel + 100);
    EXPECT_EQ(f.Titelliste->columnWidth(1), wkn);
}

// The command opens the row's exact file name (here a long-name header whose
// short name is not the file's base name) and remembers the folder.
TEST_F(Tickdateiwahl, CommandOpensTheChosenFileAndRemembersTheFolder) {
    std::string letzter;
    std::vector<std::string> geoeffnet;
    // Must be called before the command, which blocks in its modal dialog: the timer fires inside
    // the dialog's own event loop and operates it there. The row is captured by value because this
    // call has returned by then.
    auto waehle = [&](int zeile) {
        QTimer::singleShot(0, [zeile] {
            auto* f = qobject_cast<FrmPNWRealtimeTitel*>(QApplication::activeModalWidget());
            ASSERT_TRUE(f);
            // A negative row stands for cancelling.
            if (zeile < 0) {
                f->Abbruch->click();
                return;
            }
            f->Titelliste->topLevelItem(zeile)->setSelected(true);
            f->Okay->click();
        });
    };
    // Takes the viewer's place and only notes the path it is given.
    auto zeige = [&](const std::string& d, QWidget*) { geoeffnet.push_back(d); };
    waehle(0);
    // letzter is still empty, so row 0 can be a.vqx only if the dialog started in the folder
    // passed as third argument.
    OeffneTickdateiAusOrdner(nullptr, letzter, daten, zeige);
    ASSERT_EQ(geoeffnet.size(), 1u);
    EXPECT_EQ(geoeffnet[0], daten + "/a.vqx");
    EXPECT_EQ(letzter, daten + "/");
    waehle(-1);  // cancelled: nothing opens, the folder stays
    // The third argument differs from letzter on purpose: a cancelled dialog that stored its start
    // folder anyway could show up as "/".
    OeffneTickdateiAusOrdner(nullptr, letzter, "/", zeige);
    EXPECT_EQ(geoeffnet.size(), 1u);
    EXPECT_EQ(letzter, daten + "/");
}

}  // namespace
