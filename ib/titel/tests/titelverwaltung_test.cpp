// The title manager: switching recording with its pacing, the catalogue box
// and account files, back-fill, settings, context menu, move, delete and the
// viewer launch; widgets offscreen, answers through the test answerer.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>
#include <QRadioButton>
#include <QScreen>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "core/einstellungen/einstellungen.h"
#include "ib/kern/optionen.h"
#include "ib/backfill/datenpflege.h"
#include "recorder/anbindung.h"
#include "recorder/frmKursartWahl.h"
#include "recorder/frmKatalogWahl.h"
#include "recorder/frmTitelverwaltung.h"
#include "recorder/titelverwaltung.h"
#include "viewer/engine/umschreiben.h"
#include "ib/titel/tests/titelhilfe.h"

using namespace vqx;
using namespace vqx::titel;
namespace fs = std::filesystem;

namespace {

void markiere(frmTitelverwaltung& f, std::initializer_list<int> zeilen) {
    f.lTitelliste->clearSelection();
    for (int z : zeilen) f.lTitelliste->topLevelItem(z)->setSelected(true);
}
int symbol(frmTitelverwaltung& f, int zeile) { return f.lTitelliste->topLevelItem(zeile)->data(0, Qt::UserRole).toInt(); }
void waehle(frmTitelverwaltung& f, const QString& katalog) {
    f.LOrdner->setCurrentIndex(f.LOrdner->findText(katalog));
    f.LOrdner_Click();
}

class Titelverwaltung : public test::TitelTest {
protected:
    Titelverwaltung() {
        IBModul::ShowDateninspektor = [this](const std::string& pfad, QWidget*) { geoeffnet.push_back(pfad); };
    }
    ~Titelverwaltung() override { IBModul::ShowDateninspektor = nullptr; }

    std::vector<std::string> geoeffnet;
};

TEST_F(Titelverwaltung, ActivatingFortyDepthTitlesPausesAfterEachBatchPastThirty) {
    for (int i = 0; i < 40; ++i) neu("T" + std::to_string(i), "Aktien", false, false, true);
    const double start = sekundenSeitMitternacht();
    std::vector<std::int32_t> ids = bestand.Titel();
    std::vector<int> symbole;
    SchalteAufzeichnung(bestand, ids, true, true, [&](std::int32_t, int s) { symbole.push_back(s); });
    const auto daten = nur("reqMktData");
    ASSERT_EQ(daten.size(), 40u);
    EXPECT_EQ(nur("reqMktDepth").size(), 40u);
    // Two requests per title: after 16 titles (32 requests) a second passes.
    EXPECT_LT(daten[15].zeit - start, 0.5);
    EXPECT_GE(daten[16].zeit - start, 0.999);
    EXPECT_LT(daten[31].zeit - start, 1.5);
    EXPECT_GE(daten[32].zeit - start, 1.999);
    EXPECT_EQ(symbole, std::vector<int>(40, 3));

    // Switching them off again counts the cancellations alike.
    aufrufe.clear();
    const double aus = sekundenSeitMitternacht();
    SchalteAufzeichnung(bestand, ids, false, false);
    ASSERT_EQ(nur("cancelMktData").size(), 40u);
    EXPECT_GE(nur("cancelMktData")[16].zeit - aus, 0.999);
    for (const auto& t : IBModul::Titelsammlung.reihe()) EXPECT_FALSE(t->Aktiv() || t->BidAsk);
}

TEST_F(Titelverwaltung, ButtonsSwitchTheMarkedTitlesAndAFailedSubscriptionLeavesIconOne) {
    auto a = neu("A", "Aktien", false);
    auto b = neu("B", "Aktien", true, true);
    auto c = neu("C", "Aktien", false);
    verweigere(c->id);
    frmTitelverwaltung f(bestand);
    ASSERT_EQ(f.lTitelliste->topLevelItemCount(), 3);
    EXPECT_EQ(symbol(f, 1), 3);
    markiere(f, {0, 1, 2});
    f.btnRealAktivieren->click();
    EXPECT_EQ(symbol(f, 0), 2);
    EXPECT_EQ(symbol(f, 1), 2);  // narrowed to trade prices
    EXPECT_EQ(symbol(f, 2), 1);
    EXPECT_EQ(f.lTitelliste->topLevelItem(0)->text(0), " ");
    EXPECT_EQ(f.lTitelliste->topLevelItem(2)->text(0), "");
    EXPECT_TRUE(a->Aktiv());
    EXPECT_FALSE(b->BidAsk);
    EXPECT_FALSE(c->Aktiv());
    EXPECT_EQ(nur("cancelMktData").size(), 1u);  // only B was active

    markiere(f, {0});
    f.btnAktivierenBidAsk->click();
    EXPECT_EQ(symbol(f, 0), 3);
    EXPECT_EQ(f.lTitelliste->topLevelItem(0)->text(0), "  ");
    f.btnDeaktivieren->click();
    EXPECT_EQ(symbol(f, 0), 1);
    EXPECT_FALSE(a->Aktiv() || a->BidAsk);
}

TEST_F(Titelverwaltung, WithoutTheTwsTitlesStillSwitchOffAndActivatingLeavesThemOff) {
    auto a = neu("A", "Aktien", true, true);
    IBModul::SetzeHauptfenster(nullptr);
    SchalteAufzeichnung(bestand, {a->id}, false, false);
    EXPECT_FALSE(a->Aktiv());
    std::vector<int> symbole;
    SchalteAufzeichnung(bestand, {a->id}, true, true, [&](std::int32_t, int s) { symbole.push_back(s); });
    EXPECT_FALSE(a->Aktiv() || a->BidAsk);
    EXPECT_EQ(symbole, std::vector<int>{1});
    IBModul::SetzeHauptfenster(aufzeichnend.get());
}

// At its first size every column shows, the catalogue too (six columns and
// the name checks as rec_taipan shows them), and each button caption keeps
// room on both sides.
TEST_F(Titelverwaltung, FirstSizeShowsEveryColumnAndRoomyButtons) {
    neu("X", "Aktien");
    for (bool sechs : {false, true}) {
        titel::Verwaltungsausgabe ausgabe;
        if (sechs) {
            ausgabe.spaltenbreiten = {63, 275, 92, 71, 127, 141};
            ausgabe.namenspruefung = true;
            // Its own place and widths, as rec_taipan keeps them apart.
            ausgabe.platzsektion = "Test-Titelverwaltung-6";
            ausgabe.spaltensektion = "TestTitelverwaltung6";
        }
        frmTitelverwaltung f(bestand, nullptr, ausgabe);
        f.show();
        QApplication::processEvents();
        const int spalten = f.lTitelliste->columnCount();
        const int letzte = spalten - 1;
        const int ende = f.lTitelliste->header()->sectionViewportPosition(letzte) +
                         f.lTitelliste->header()->sectionSize(letzte);
        // A screen too narrow for all of them: the box takes what it may.
        const int grenze = f.screen()->availableGeometry().width() * 9 / 10;
        if (f.width() < grenze)
            EXPECT_LE(ende, f.lTitelliste->viewport()->width()) << spalten;
        else
            EXPECT_EQ(f.width(), grenze) << spalten;
        for (QPushButton* b : {f.btnAktualisieren, f.btnDatenpflege, f.btnEinstellungen}) {
            if (b->isHidden()) continue;
            EXPECT_GE(b->width() - b->fontMetrics().horizontalAdvance(b->text().remove('&')),
                      2 * b->fontMetrics().averageCharWidth() + 8)
                << b->text().toStdString();
        }
    }
}

TEST_F(Titelverwaltung, CatalogueBoxListAndRememberedEntry) {
    neu("X", "Zertifikate");
    auto prio = neu("Y", "aktien");
    prio->BackfillPrioritaet = 2;
    neu("Z", "Aktien");
    IBModul::Katalogsammlung.fuegeAn("Leer");
    IBModul::SchreibeEinstellung(IBModul::AppName, "Titelverwaltung", "OrdnerIndex", "AKTIEN");
    {
        frmTitelverwaltung f(bestand);
        ASSERT_EQ(f.LOrdner->count(), 4);
        EXPECT_EQ(f.LOrdner->itemText(0), "Alle Titel");
        EXPECT_EQ(f.LOrdner->itemText(1), "aktien");
        EXPECT_EQ(f.LOrdner->itemText(2), "Leer");
        EXPECT_EQ(f.LOrdner->itemText(3), "Zertifikate");
        EXPECT_EQ(f.LOrdner->currentText(), "aktien");
        ASSERT_EQ(f.lTitelliste->topLevelItemCount(), 2);  // both spellings
        EXPECT_TRUE(f.lTitelliste->topLevelItem(0)->font(1).bold());
        EXPECT_FALSE(f.lTitelliste->topLevelItem(1)->font(1).bold());
        EXPECT_EQ(f.lTitelliste->topLevelItem(0)->toolTip(1), "Backfill Priorität Höher");
        EXPECT_EQ(f.lTitelliste->topLevelItem(0)->text(1), "Y@SMART_STK_USD");
        EXPECT_FALSE(f.btnKontrakte->isEnabled());  // the contract table comes later
        waehle(f, "Leer");
    }
    EXPECT_EQ(IBModul::LeseEinstellung(IBModul::AppName, "Titelverwaltung", "OrdnerIndex", ""), "Leer");
    IBModul::SchreibeEinstellung(IBModul::AppName, "Titelverwaltung", "OrdnerIndex", "Weg");
    frmTitelverwaltung g(bestand);
    EXPECT_EQ(g.LOrdner->currentIndex(), 0);
    EXPECT_EQ(g.lTitelliste->topLevelItemCount(), 3);
}

TEST_F(Titelverwaltung, AccountFilesOfHeaderLengthAreHiddenLongerOnesShownWithoutMenu) {
    const std::string ordner = IBModul::Datenordner + "Kontodaten/";
    fs::create_directories(ordner);
    auto konto = [&](const std::string& name, std::size_t laenge, const std::string& lang) {
        Tickdateikopf kopf;
        setzeFeld(kopf.Kennung, Dateikennung);
        setzeFeld(kopf.Kurzname, "NetLiq");
        setzeFeld(kopf.Langkurzname, lang);
        const auto k = kopf.alsBytes();
        std::string bytes(reinterpret_cast<const char*>(k.data()), k.size());
        bytes.resize(laenge, '\0');
        std::ofstream(ordner + name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    konto("A.VQX", 856, "Nur Kopf");
    konto("B.vqx", 857, "Mit Daten");
    konto(TempKopiePfad("B.vqx"), 857, "Mit Daten");  // a killed rewrite's copy: no file of its own
    frmTitelverwaltung f(bestand);
    ASSERT_EQ(f.LOrdner->itemText(f.LOrdner->count() - 1), "#Kontodaten#");
    waehle(f, "#Kontodaten#");
    ASSERT_EQ(f.lTitelliste->topLevelItemCount(), 1);
    auto* e = f.lTitelliste->topLevelItem(0);
    EXPECT_EQ(e->text(1).trimmed(), "Mit Daten");
    EXPECT_EQ(e->text(2).trimmed(), "NetLiq");
    EXPECT_EQ(e->text(4), "Kontodaten");
    EXPECT_FALSE(f.btnRealAktivieren->isEnabled());
    EXPECT_FALSE(f.btnLöschen->isEnabled());
    // No title behind the entry: no price-kind commands.
    EXPECT_FALSE(f.FuelleKontextmenue(e));
    // "Daten..." opens the account file as it is.
    e->setSelected(true);
    f.btnDateninspektor_Click();
    ASSERT_EQ(geoeffnet.size(), 1u);
    EXPECT_EQ(geoeffnet[0], ordner + "B.vqx");
    EXPECT_TRUE(antworten.fragen.empty());
}

TEST_F(Titelverwaltung, PickerAndContextMenuOpenTheFileCreatingItOnlyOnYes) {
    auto t = neu("AAPL", "Aktien");
    frmTitelverwaltung f(bestand);
    auto* e = f.lTitelliste->topLevelItem(0);
    ASSERT_TRUE(f.FuelleKontextmenue(e));
    const auto aktionen = f.PopupMenue->actions();
    ASSERT_EQ(aktionen.size(), 5);  // name, separator, three commands
    EXPECT_EQ(aktionen[0]->text(), "AAPL@SMART_STK_USD");
    EXPECT_EQ(aktionen[3]->text(), "Brief-Daten anzeigen");

    const std::string brief = datei(*t, IBModul::kursart::Brief);
    antworten.antworten = {meldung::ErgebnisNein};
    aktionen[3]->trigger();
    EXPECT_EQ(antworten.fragen.back().text,
              "Dieser Titel enthält noch keine Daten! Soll die Datendatei jetzt angelegt werden?");
    EXPECT_FALSE(fs::exists(brief));
    EXPECT_TRUE(geoeffnet.empty());

    antworten.antworten = {meldung::ErgebnisJa};
    aktionen[3]->trigger();
    EXPECT_EQ(dateiGroesse(brief).value_or(0), 856u);
    ASSERT_EQ(geoeffnet.size(), 1u);
    EXPECT_EQ(geoeffnet[0], brief);

    // The picker: cancelled opens nothing; "Geld" chosen opens the bid file.
    e->setSelected(true);
    QTimer::singleShot(0, [] { KursartWahlDialog().Abbrechen_Click(); });
    f.btnDateninspektor_Click();
    EXPECT_EQ(geoeffnet.size(), 1u);
    tickdatei(*t, IBModul::kursart::Geld, 3);
    QTimer::singleShot(0, [] {
        KursartWahlDialog().optKursart[2]->setChecked(true);
        KursartWahlDialog().OK_Click();
    });
    const auto fragen = antworten.fragen.size();
    f.btnDateninspektor_Click();
    ASSERT_EQ(geoeffnet.size(), 2u);
    EXPECT_EQ(geoeffnet[1], datei(*t, IBModul::kursart::Geld));
    EXPECT_EQ(antworten.fragen.size(), fragen);

    f.ZeigeKursdaten(1, "999");
    EXPECT_EQ(antworten.fragen.back().text, "Fehler aufgetreten: Ungültiger Prozeduraufruf oder ungültiges Argument");
}

TEST_F(Titelverwaltung, BackFillIsRefusedWhileOneRunsAndSettingsKeepTheDialogMark) {
    neu("A", "Aktien");
    frmTitelverwaltung f(bestand);
    f.Datenpflege = [](const std::vector<std::int32_t>& ids) {
        std::vector<std::shared_ptr<clTitelobjekt>> titel;
        for (auto id : ids) titel.push_back(IBModul::Titelsammlung.finde(id));
        IBModul::DatenpflegeMarkierteTitel(titel);
    };
    IBModul::BackfillLaeuft = true;
    markiere(f, {0});
    f.btnDatenpflege_Click();
    EXPECT_EQ(antworten.fragen.back().text, "Es läuft bereits eine Datenpflege (automatische Aktualisierung).");
    IBModul::BackfillLaeuft = false;

    // A dialog the manager opens clears the flag as it closes; the manager's
    // own mark stays, and account recording switched on shows the accounts.
    bool innen = false;
    f.Einstellungen = [&] {
        IBModul::DialogOffen = true;
        innen = IBModul::DialogOffen;
        IBModul::Optionen.KontenDatenAufzeichnen = true;
        IBModul::DialogOffen = false;
    };
    {
        IBModul::Dialogmarke manager;
        f.btnEinstellungen_Click();
        EXPECT_TRUE(innen);
        EXPECT_TRUE(IBModul::DialogOffen);
    }
    EXPECT_FALSE(IBModul::DialogOffen);
    EXPECT_EQ(f.LOrdner->itemText(f.LOrdner->count() - 1), "#Kontodaten#");
}

// ---- Move ----

class Verschieben : public test::TitelTest {
protected:
    void SetUp() override {
        for (const char* s : {"A", "B", "C", "D"}) {
            auto t = neu(s, "Alt");
            inhalte.push_back(tickdatei(*t, IBModul::kursart::Bezahlt, 2));
            tickdatei(*t, IBModul::kursart::BidTiefe(1), 1);
        }
        IBModul::Katalogsammlung.fuegeAn("Neu");
        fs::create_directories(IBModul::Datenordner + "Neu");
    }
    std::string imOrdner(const std::string& katalog, const char* symbol, const std::string& endung = ".VQX") {
        return IBModul::Datenordner + katalog + "/" + symbol + "@SMART_STK_USD" + endung;
    }
    std::vector<std::string> inhalte;
};

TEST_F(Verschieben, AbortOnTheThirdTitlesTradeFileVersusItsDepthFile) {
    struct Fall {
        const char* name;
        std::string sperre;        // a folder in the way of this target file
        std::vector<std::string> kataloge;  // of A, B, C, D afterwards
    };
    const std::vector<Fall> faelle = {
        {"trade file", imOrdner("Neu", "C"), {"Neu", "Neu", "Alt", "Alt"}},
        {"depth file", imOrdner("Neu", "C", "-BIDMT1.VQX"), {"Neu", "Neu", "Neu", "Alt"}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        for (const auto& t : IBModul::Titelsammlung.reihe()) {
            // Back to the start: every file in "Alt".
            for (const auto& eintrag : fs::directory_iterator(IBModul::Datenordner + "Neu"))
                if (eintrag.is_regular_file())
                    fs::rename(eintrag.path(), IBModul::Datenordner + "Alt/" + eintrag.path().filename().string());
            t->Katalog = "Alt";
        }
        fs::create_directories(f.sperre);
        antworten.antworten = {meldung::ErgebnisAbbrechen, meldung::ErgebnisJa};
        EXPECT_FALSE(VerschiebeTitel(bestand, bestand.Titel(), "Neu"));
        fs::remove(f.sperre);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(IBModul::Titelsammlung.reihe()[i]->Katalog, f.kataloge[i]) << i;
        EXPECT_EQ(inhalt(imOrdner("Neu", "A")), inhalte[0]);
        EXPECT_EQ(inhalt(imOrdner("Alt", "C")).empty(), f.kataloge[2] == "Neu");
    }
}

TEST_F(Verschieben, HeaderOnlyTargetIsReplacedSilentlyARecordedOneOnlyOnYes) {
    const std::vector<std::int32_t> ids = bestand.Titel();
    const std::string kopf = inhalte[0].substr(0, 856);
    std::ofstream(imOrdner("Neu", "A"), std::ios::binary) << kopf;
    std::ofstream(imOrdner("Neu", "B"), std::ios::binary) << inhalte[1] << "x";
    antworten.antworten = {meldung::ErgebnisNein};
    EXPECT_TRUE(VerschiebeTitel(bestand, {ids[0], ids[1]}, "Neu"));
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text, "Die Datei 'B@SMART_STK_USD.VQX' existiert bereits im neuen Ordner. Soll die "
                                        "Datei überschrieben werden? Wenn Sie 'Nein' klicken, wird die bestehende "
                                        "Datei weiter verwendet.");
    EXPECT_EQ(inhalt(imOrdner("Neu", "A")), inhalte[0]);
    EXPECT_FALSE(fs::exists(imOrdner("Alt", "A")));
    // No: both files stay where they are, the title moves all the same.
    EXPECT_EQ(inhalt(imOrdner("Neu", "B")), inhalte[1] + "x");
    EXPECT_EQ(inhalt(imOrdner("Alt", "B")), inhalte[1]);
    EXPECT_EQ(IBModul::Titelsammlung.finde(ids[1])->Katalog, "Neu");
}

TEST_F(Verschieben, ManagerMovesAndSavesSameCatalogueKeepsTheFile) {
    frmTitelverwaltung f(bestand);
    ASSERT_EQ(f.LOrdner->currentText(), "Alle Titel");
    // Title A already lies in "Alt": source and target are the same file.
    f.lTitelliste->topLevelItem(0)->setSelected(true);
    QTimer::singleShot(0, [] {
        auto* w = qobject_cast<frmKatalogWahl*>(QApplication::activeModalWidget());
        ASSERT_TRUE(w);
        ASSERT_EQ(w->LKatalogListe->count(), 2);
        w->LKatalogListe->setCurrentRow(0);  // "Alt"
        w->Okay_Click();
    });
    antworten.antworten = {meldung::ErgebnisJa};
    f.btnKatalog_Click();
    EXPECT_EQ(antworten.fragen.back().text,
              "Soll der markierte Titel in den Katalog 'Alt' verschoben werden? Dabei werden auch die zu den Titeln "
              "gehörenden VQX-Dateien in den entsprechenden Ordner verschoben.");
    EXPECT_EQ(inhalt(imOrdner("Alt", "A")), inhalte[0]);

    // Three into "Neu" from the "Alt" view, which empties nothing yet.
    waehle(f, "Alt");
    markiere(f, {0, 1, 2});
    QTimer::singleShot(0, [] {
        auto* w = qobject_cast<frmKatalogWahl*>(QApplication::activeModalWidget());
        ASSERT_TRUE(w);
        ASSERT_EQ(w->LKatalogListe->count(), 1);
        w->Okay_Click();
    });
    antworten.antworten = {meldung::ErgebnisJa};
    f.btnKatalog_Click();
    EXPECT_NE(antworten.fragen.back().text.find("Sollen die 3 markierten Titel in den Katalog 'Neu'"), std::string::npos);
    EXPECT_EQ(inhalt(imOrdner("Neu", "B")), inhalte[1]);
    EXPECT_EQ(f.lTitelliste->topLevelItemCount(), 1);
    // Saved at once.
    Wert liste;
    ASSERT_EQ(titellistendatei::lese(IBModul::TitellistenPfad(), IBModul::TitellistenKennung, liste),
              titellistendatei::Ergebnis::Geladen);

    // The last one out: the catalogue goes from the box on Yes.
    markiere(f, {0});
    QTimer::singleShot(0, [] { qobject_cast<frmKatalogWahl*>(QApplication::activeModalWidget())->Okay_Click(); });
    antworten.antworten = {meldung::ErgebnisJa, meldung::ErgebnisJa};
    f.btnKatalog_Click();
    EXPECT_EQ(f.LOrdner->findText("Alt"), -1);
    EXPECT_EQ(f.LOrdner->currentText(), "Neu");
    EXPECT_FALSE(IBModul::Katalogsammlung.enthaelt("Alt"));
}

// ---- Delete ----

// Files that cannot be deleted, as a drive that refuses.
struct Schreibgeschuetzt : titel::IBTitelbestand {
    std::int32_t LoescheTickdateien(std::int32_t) override { return 1; }
};

TEST_F(Verschieben, DeleteWithAndWithoutFilesCountsUndeletableOnes) {
    frmTitelverwaltung f(bestand);
    markiere(f, {0});
    QTimer::singleShot(0, [] { qobject_cast<frmTitelLoeschen*>(QApplication::activeModalWidget())->Okay_Click(); });
    f.btnLöschen_Click();
    EXPECT_EQ(IBModul::Titelsammlung.Count(), 3u);
    EXPECT_EQ(f.lTitelliste->topLevelItemCount(), 3);
    EXPECT_TRUE(fs::exists(imOrdner("Alt", "A")));
    EXPECT_EQ(nur("cancelMktData").size(), 1u);

    markiere(f, {0});
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<frmTitelLoeschen*>(QApplication::activeModalWidget());
        d->optVQXDateienLoeschen->setChecked(true);
        d->Okay_Click();
    });
    f.btnLöschen_Click();
    EXPECT_FALSE(fs::exists(imOrdner("Alt", "B")));
    EXPECT_FALSE(fs::exists(imOrdner("Alt", "B", "-BIDMT1.VQX")));
    EXPECT_TRUE(antworten.fragen.empty());

    Schreibgeschuetzt geschuetzt;
    frmTitelverwaltung g(geschuetzt);
    waehle(g, "Alt");
    markiere(g, {0, 1});
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<frmTitelLoeschen*>(QApplication::activeModalWidget());
        d->optVQXDateienLoeschen->setChecked(true);
        d->Okay_Click();
    });
    antworten.antworten = {meldung::ErgebnisJa};
    g.btnLöschen_Click();
    EXPECT_EQ(IBModul::Titelsammlung.Count(), 0u);
    ASSERT_EQ(antworten.fragen.size(), 2u);
    EXPECT_EQ(antworten.fragen[0].text.rfind("Dieser Katalog enthält keine Titel mehr.", 0), 0u);
    EXPECT_EQ(antworten.fragen[1].text,
              "Es konnten 2 Datei(en) nicht gelöscht werden (schreibgeschützt oder in Benutzung).");
    EXPECT_EQ(g.LOrdner->currentText(), "Alle Titel");
}

}  // namespace
