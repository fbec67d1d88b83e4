// dirsetter's window offscreen, against a private settings area.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>

#include "foldertree/FolderTreeView.h"
#include "foldertree/dirsetter/frmHauptfenster.h"
#include "foldertree/dirsetter/frmOrdnerwahl.h"
#include "formulare/tests/modalhilfe.h"
#include "platform/dateien.h"
#include "platform/meldung.h"
#include "platform/registry.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"

namespace vqx {
namespace {

namespace fs = std::filesystem;
using dirsetter::Editionen;
using dirsetter::GemeinsameZeile;
using test::imModalenFenster;
using test::Wachhund;

std::string datenpfad(const char* app, const char* vorgabe = "fehlt") {
    return registry::lese(app, "Optionen", "Datenpfad", vorgabe);
}

constexpr const char* Speicherfrage =
    "Sollen die Datenordner jetzt in der Registry gespeichert werden?\r\nACHTUNG: Vergessen Sie nicht, alle "
    "geöffneten VQX-Programme zuvor zu beenden und bereits vorhandene VQX-Dateien bzw. Unterordner in den neuen "
    "Datenordner zu verschieben.";
constexpr const char* Schliessfrage = "Das Programm wirklich beenden, ohne die Änderungen zu speichern?";

class Dirsetter : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(tmp / "Kurse/Aktien"); }
    std::string ordner(const std::string& rest) const { return tmp.pfad() + rest; }

    // Opens the chooser of a row and lets `imDialog` act in it.
    void waehle(frmHauptfenster& f, int zeile, std::function<void(frmOrdnerwahl&)> imDialog) {
        Wachhund wachhund;
        bool gesehen = false;
        imModalenFenster([&](QWidget* w) {
            auto* dlg = qobject_cast<frmOrdnerwahl*>(w);
            ASSERT_TRUE(dlg);
            gesehen = true;
            imDialog(*dlg);
        });
        f.btnOrdnerwahl[static_cast<std::size_t>(zeile)]->click();
        EXPECT_TRUE(gesehen);
    }
    // Picks the folder in a row's chooser and confirms with OK.
    void waehleOrdner(frmHauptfenster& f, int zeile, const std::string& pfad) {
        waehle(f, zeile, [&](frmOrdnerwahl& d) {
            d.Ordnerliste->setzePath(QString::fromStdString(pfad));
            d.btnOK->click();
        });
    }

    test::TempOrdner tmp;
    test::Beantworter antworten;
};

TEST_F(Dirsetter, WindowShowsTheStoredFoldersAndItsFixedTexts) {
    registry::schreibe("rec_ib", "Optionen", "Datenpfad", "/daten/ib/");
    registry::schreibe("rec_dave", "Optionen", "Datenpfad", "/daten/sino");
    frmHauptfenster f;
    EXPECT_EQ(f.windowTitle(), "Datenordner für VQX festlegen");
    const std::array<const char*, 7> beschriftungen{"&DDE", "&Tai-Pan RT", "&BIS", "&Zazuvur",
                                                   "&IB",  "&Vodidaz",    "&sino MX-PRO"};
    const std::array<const char*, 7> anwendungen{"rec_dde", "rec_taipan", "rec_bis", "rec_zazuvur",
                                                 "rec_ib", "rec_vodidaz", "rec_dave"};
    for (std::size_t r = 0; r < 7; ++r) {
        EXPECT_EQ(f.Label2[r]->text(), beschriftungen[r]);
        EXPECT_STREQ(Editionen[r].anwendung, anwendungen[r]);
        EXPECT_EQ(f.Label2[r]->buddy(), f.txtOrdner[r]);
    }
    EXPECT_EQ(f.txtOrdner[4]->text(), "/daten/ib/");
    EXPECT_EQ(f.txtOrdner[6]->text(), "/daten/sino");
    EXPECT_EQ(f.txtOrdner[0]->text(), "");
    EXPECT_EQ(f.txtOrdner[GemeinsameZeile]->text(), "");
    EXPECT_FALSE(f.optGemeinsameVersion->isChecked());
    // At the start every row can be used, the common one included.
    for (int i : {0, 6, GemeinsameZeile}) EXPECT_TRUE(f.btnOrdnerwahl[static_cast<std::size_t>(i)]->isEnabled());
    EXPECT_FALSE(f.Geaendert());

    // Closing right after the start asks nothing.
    f.show();
    f.btnEnde->click();
    EXPECT_TRUE(f.Beendet());
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(antworten.fragen.empty());
}

TEST_F(Dirsetter, MissingKeysSavedUnchangedAreWrittenEmpty) {
    registry::schreibe("rec_bis", "Optionen", "Datenpfad", "/bis/");
    frmHauptfenster f;
    f.btnFertigstellen->click();
    for (const auto& e : Editionen)
        EXPECT_EQ(datenpfad(e.anwendung), std::string(e.anwendung) == "rec_bis" ? "/bis/" : "") << e.anwendung;
    ASSERT_EQ(antworten.fragen.size(), 2u);
    EXPECT_EQ(antworten.fragen[0].text, Speicherfrage);
    EXPECT_EQ(antworten.fragen[0].stil, meldung::JaNein);
    EXPECT_TRUE(antworten.fragen[0].system);  // titled with the program's name
    EXPECT_EQ(antworten.fragen[1].stil, meldung::OK);
    EXPECT_EQ(antworten.fragen[1].text.rfind("Die neue Einstellung wurde in der Registry gespeichert.\r\n", 0), 0u);
}

TEST_F(Dirsetter, NoToTheSaveQuestionWritesNothing) {
    frmHauptfenster f;
    f.btnSetStandard[2]->click();
    antworten.antworten = {meldung::ErgebnisNein};
    f.btnFertigstellen->click();
    EXPECT_EQ(datenpfad("rec_bis"), "fehlt");
    EXPECT_TRUE(f.Geaendert());
}

TEST_F(Dirsetter, PickedFolderIsSavedUnderItsEditionAndResetWritesEmpty) {
    registry::schreibe("rec_taipan", "Optionen", "Datenpfad", "/alt/");
    frmHauptfenster f;
    waehleOrdner(f, 4, ordner("/Kurse/Aktien"));
    EXPECT_EQ(f.txtOrdner[4]->text().toStdString(), ordner("/Kurse/Aktien/"));
    EXPECT_TRUE(f.Geaendert());
    f.btnSetStandard[1]->click();
    EXPECT_EQ(f.txtOrdner[1]->text(), "");
    f.btnFertigstellen->click();
    EXPECT_FALSE(f.Geaendert());
    EXPECT_EQ(datenpfad("rec_ib"), ordner("/Kurse/Aktien/"));
    EXPECT_EQ(datenpfad("rec_taipan"), "");
    EXPECT_EQ(datenpfad("rec_dde"), "");
    // After a save, closing asks nothing more.
    antworten.fragen.clear();
    f.btnEnde->click();
    EXPECT_TRUE(f.Beendet());
    EXPECT_TRUE(antworten.fragen.empty());
}

TEST_F(Dirsetter, CommonFolderIsWrittenForAllSevenAndTheNextStartShowsItInEveryRow) {
    frmHauptfenster f;
    f.optGemeinsameVersion->click();
    for (std::size_t r = 0; r < 7; ++r) {
        EXPECT_FALSE(f.txtOrdner[r]->isEnabled());
        EXPECT_FALSE(f.btnOrdnerwahl[r]->isEnabled());
        EXPECT_FALSE(f.btnSetStandard[r]->isEnabled());
    }
    EXPECT_TRUE(f.btnOrdnerwahl[GemeinsameZeile]->isEnabled());
    waehleOrdner(f, GemeinsameZeile, ordner("/Kurse"));
    f.btnFertigstellen->click();
    for (const auto& e : Editionen) EXPECT_EQ(datenpfad(e.anwendung), ordner("/Kurse/")) << e.anwendung;

    frmHauptfenster neu;
    for (std::size_t r = 0; r < 7; ++r) EXPECT_EQ(neu.txtOrdner[r]->text().toStdString(), ordner("/Kurse/"));
    EXPECT_FALSE(neu.optGemeinsameVersion->isChecked());
    EXPECT_EQ(neu.txtOrdner[GemeinsameZeile]->text(), "");
    EXPECT_FALSE(neu.Geaendert());

    // The box set with an empty common row puts every edition back to its
    // default folder.
    neu.optGemeinsameVersion->click();
    neu.btnFertigstellen->click();
    for (const auto& e : Editionen) EXPECT_EQ(datenpfad(e.anwendung), "") << e.anwendung;
}

TEST_F(Dirsetter, CheckBoxClickAloneIsAChangeAndCloseAsks) {
    frmHauptfenster f;
    f.show();
    f.optGemeinsameVersion->click();
    f.optGemeinsameVersion->click();
    EXPECT_TRUE(f.Geaendert());
    antworten.antworten = {meldung::ErgebnisNein, meldung::ErgebnisJa};
    f.btnEnde->click();
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text, Schliessfrage);
    EXPECT_EQ(antworten.fragen[0].stil, meldung::JaNein);
    EXPECT_FALSE(f.Beendet());
    EXPECT_TRUE(f.isVisible());
    f.btnEnde->click();
    EXPECT_TRUE(f.Beendet());
    EXPECT_FALSE(f.isVisible());
    for (const auto& e : Editionen) EXPECT_EQ(datenpfad(e.anwendung), "fehlt");
}

TEST_F(Dirsetter, CloseBoxWithUnsavedChangesAsksAndNoKeepsTheWindow) {
    frmHauptfenster f;
    f.show();
    f.btnSetStandard[0]->click();
    antworten.antworten = {meldung::ErgebnisNein};
    EXPECT_FALSE(f.close());
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.Beendet());
    antworten.antworten = {meldung::ErgebnisJa};
    EXPECT_TRUE(f.close());
    EXPECT_TRUE(f.Beendet());
    EXPECT_EQ(antworten.fragen.size(), 2u);
    EXPECT_EQ(datenpfad("rec_dde"), "fehlt");
}

TEST_F(Dirsetter, CancellingTheChooserKeepsTheRow) {
    registry::schreibe("rec_vodidaz", "Optionen", "Datenpfad", ordner("/Kurse/"));
    frmHauptfenster f;
    const std::vector<std::function<void(frmOrdnerwahl&)>> abbrueche{
        [](frmOrdnerwahl& d) { d.btnAbbrechen->click(); },
        [](frmOrdnerwahl& d) { d.close(); },
        [](frmOrdnerwahl& d) { QTest::keyClick(&d, Qt::Key_Escape); },
    };
    for (const auto& abbruch : abbrueche) {
        waehle(f, 5, [&](frmOrdnerwahl& d) {
            // The chooser opens at the row's folder.
            EXPECT_EQ(d.Ordnerliste->Path().toStdString(), ordner("/Kurse/"));
            d.Ordnerliste->setzePath(QString::fromStdString(ordner("/Kurse/Aktien")));
            abbruch(d);
        });
        EXPECT_EQ(f.txtOrdner[5]->text().toStdString(), ordner("/Kurse/"));
        EXPECT_FALSE(f.Geaendert());
    }
}

TEST_F(Dirsetter, ChooserRefusesTheRootAndAnEmptySelection) {
    frmHauptfenster f;
    waehle(f, 3, [&](frmOrdnerwahl& d) {
        EXPECT_EQ(d.windowTitle(), "Ordner wählen");
        EXPECT_TRUE(d.btnOK->isDefault());
        EXPECT_EQ(d.Ordnerliste->modus(), FolderTreeView::Fehlermodus::Meldung);
        d.btnOK->click();  // nothing selected
        d.Ordnerliste->Ordnerliste()->setCurrentItem(d.Ordnerliste->Wurzel());
        d.btnOK->click();  // "Arbeitsplatz"
        EXPECT_TRUE(d.isVisible());
        d.Ordnerliste->setzePath(QString::fromStdString(ordner("/Kurse")));
        d.btnOK->click();
    });
    ASSERT_EQ(antworten.fragen.size(), 2u);
    EXPECT_EQ(antworten.fragen[0].text, "Bitte wählen Sie einen Ordner aus. \"Arbeitsplatz\" ist kein Ordner.");
    EXPECT_EQ(f.txtOrdner[3]->text().toStdString(), ordner("/Kurse/"));
}

TEST_F(Dirsetter, KeysThatCannotBeWrittenAreNotReportedAsSaved) {
    registry::schreibe("rec_ib", "Optionen", "Datenpfad", "/alt/");
    frmHauptfenster f;
    waehleOrdner(f, 4, ordner("/Kurse"));
    io::setzeSchreibbudget(0);
    f.btnFertigstellen->click();
    io::setzeSchreibbudget(-1);
    ASSERT_EQ(antworten.fragen.size(), 2u);
    EXPECT_EQ(antworten.fragen[1].text,
              "Die Datenordner folgender VQX-Versionen konnten nicht in der Registry gespeichert werden: "
              "rec_dde, rec_taipan, rec_bis, rec_zazuvur, rec_ib, rec_vodidaz, rec_dave");
    EXPECT_EQ(antworten.fragen[1].stil, meldung::OK + 16);
    EXPECT_TRUE(f.Geaendert());
    // The old value is whole.
    EXPECT_EQ(datenpfad("rec_ib"), "/alt/");
    // A second try succeeds.
    f.btnFertigstellen->click();
    EXPECT_EQ(datenpfad("rec_ib"), ordner("/Kurse/"));
    EXPECT_FALSE(f.Geaendert());
}

TEST_F(Dirsetter, WindowLaysOutItsRowsInOrderAndIsCaptured) {
    registry::schreibe("rec_ib", "Optionen", "Datenpfad", "/home/anna/Kurse/");
    frmHauptfenster f;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    // Each row: label, folder, "Wählen...", "Stand." from left to right, rows
    // top to bottom, everything inside the window and readable.
    int obenVorher = -1;
    for (int i : {0, 1, 2, 3, 4, 5, 6, GemeinsameZeile}) {
        const auto z = static_cast<std::size_t>(i);
        QWidget* links = i == GemeinsameZeile ? static_cast<QWidget*>(f.optGemeinsameVersion) : f.Label2[z];
        const std::array<QWidget*, 4> teile{links, f.txtOrdner[z], f.btnOrdnerwahl[z], f.btnSetStandard[z]};
        QRect vorher;
        for (QWidget* w : teile) {
            const QRect r(w->mapTo(&f, QPoint(0, 0)), w->size());
            EXPECT_TRUE(f.rect().contains(r)) << i;
            if (!vorher.isNull()) {
                EXPECT_GT(r.left(), vorher.right()) << i;
            }
            vorher = r;
        }
        const int oben = f.txtOrdner[z]->mapTo(&f, QPoint(0, 0)).y();
        EXPECT_GT(oben, obenVorher) << i;
        obenVorher = oben;
        EXPECT_GE(f.btnOrdnerwahl[z]->width(), f.btnOrdnerwahl[z]->sizeHint().width());
        EXPECT_GE(f.txtOrdner[z]->width(), 200);
    }
    EXPECT_GT(f.btnFertigstellen->mapTo(&f, QPoint(0, 0)).y(), obenVorher);
    const auto bild = [](const char* name) {
        return QString::fromStdString((fs::temp_directory_path() / name).string());
    };
    EXPECT_TRUE(f.grab().save(bild("dirsetter.png")));

    // The chooser: the tree fills the left part, the buttons stand at its right.
    waehle(f, 4, [&](frmOrdnerwahl& d) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        const QRect baum(d.Ordnerliste->mapTo(&d, QPoint(0, 0)), d.Ordnerliste->size());
        EXPECT_GT(baum.width(), d.width() / 2);
        EXPECT_GT(baum.height(), d.height() * 3 / 4);
        EXPECT_GT(d.btnAbbrechen->mapTo(&d, QPoint(0, 0)).x(), baum.right());
        EXPECT_GT(d.btnOK->mapTo(&d, QPoint(0, 0)).y(), d.btnAbbrechen->mapTo(&d, QPoint(0, 0)).y());
        d.Ordnerliste->setzePath(QString::fromStdString(ordner("/Kurse/Aktien")));
        EXPECT_TRUE(d.grab().save(bild("dirsetter_ordnerwahl.png")));
        d.btnAbbrechen->click();
    });
}

}  // namespace
}  // namespace vqx
