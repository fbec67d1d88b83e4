// The title manager over rec_dave's titles (offscreen): listing, switching
// recording, the edit with its header rewrite and new key, deleting with the
// catalogue; and the real main window adding a title through 1020 and the
// search, which then records, switched off and on through 1021.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "core/tickfile/format.h"
#include "dave/fenster/Dave_Hauptfenster.h"
#include "dave/simsino/simsino.h"
#include "dave/tests/testhilfe.h"
#include "dave/titel/FrmTitelauswahl.h"
#include "dave/titel/davetitelbestand.h"
#include "dave/titel/titelverwaltung.h"
#include "formulare/tests/modalhilfe.h"
#include "recorder/frmKatalogWahl.h"
#include "recorder/frmTitelverwaltung.h"
#include "recorder/titelverwaltung.h"

using namespace vqx;
using namespace vqx::dave;
using namespace vqx::dave::test;
namespace M = vqx::dave::DaveModul;

namespace {

// Puts rec_dave's logic on a scripted socket, so the tests can compare the exact lines sent. Most
// steps go through the real modal manager.
class Verwaltung : public DaveTest {
  protected:
    void SetUp() override {
        DaveTest::SetUp();
        // The logic was built as a member before SetUp runs, so its socket already exists and can
        // be reported as connected here.
        hand.verbinde();
    }
    // Runs `schritt` in the modal manager, then closes it.
    void imManager(std::function<void(frmTitelverwaltung&)> schritt) {
        vqx::test::Wachhund wachhund;
        // Without this flag a manager that did not open would skip the checks in `schritt` and the
        // test would still pass.
        bool gelaufen = false;
        // The step is registered first, because the call that shows the manager blocks until the
        // dialog closes. A failed ASSERT in `schritt` leaves just that lambda, so the dialog is
        // still closed below.
        vqx::test::imDialog<frmTitelverwaltung>([&](frmTitelverwaltung& f) {
            schritt(f);
            gelaufen = true;
            f.Okay_Click();
        });
        ZeigeTitelverwaltungDialog(nullptr, {});
        EXPECT_TRUE(gelaufen);
    }
    // The old selection is cleared first; otherwise rows marked by an earlier step would be
    // switched or deleted as well.
    static void markiere(frmTitelverwaltung& f, std::initializer_list<int> zeilen) {
        f.lTitelliste->clearSelection();
        for (int z : zeilen) f.lTitelliste->topLevelItem(z)->setSelected(true);
    }
    // Returns the lines sent since the last call and moves the mark on. Tests also call it and
    // drop the result, to get rid of the lines from their setup.
    std::vector<std::string> neuGesendet() {
        auto g = hand.gesendet();
        std::vector<std::string> r(g.begin() + static_cast<long>(gesehen_), g.end());
        gesehen_ = g.size();
        return r;
    }
    void katalog(const std::string& k) { M::Katalogsammlung.fuegeAn(k); }

    Sockethand hand;
    TestAnsicht ansicht;
    // Declared after `hand` and `ansicht`: it is built from both and holds on to the view, so it
    // has to be destroyed before them.
    Dave_HauptfensterLogik logik{ansicht, hand.neu()};
    std::size_t gesehen_ = 0;
};

}  // namespace

TEST_F(Verwaltung, ListenUndKontodaten) {
    auto a = titel("SAP", "ETR");
    auto b = titel("BAS", "FRA", false);
    // Written in lower case on purpose, while the collection holds "Aktien"; both have to fall
    // under the same folder.
    b->Katalog = "aktien";
    b->TitelName = "BASF SE";
    auto c = titel("DAX", "IX");
    c->Katalog = "Indizes";
    katalog("Aktien");
    katalog("Indizes");
    // A position file with records and one with a header only.
    legeOrdnerAn(M::Datenordner + "Kontodaten");
    // 872 bytes against 856: the first file goes past its header and is listed, the second ends
    // with it and is not. That is why one row is expected under the account folder.
    schreibeAtomar(M::Datenordner + "Kontodaten/SAP-POS-DEMO1.VQX", std::string(856 + 16, 'x'));
    schreibeAtomar(M::Datenordner + "Kontodaten/LEER-POS-DEMO1.VQX", std::string(856, 'x'));
    M::Optionen.KontenDatenAufzeichnen = true;
    imManager([&](frmTitelverwaltung& f) {
        EXPECT_EQ(f.LOrdner->itemText(0), QStringLiteral("Alle Titel"));
        EXPECT_EQ(f.lTitelliste->topLevelItemCount(), 3);
        f.LOrdner->setCurrentIndex(f.LOrdner->findText(QStringLiteral("Aktien")));
        f.LOrdner_Click();
        ASSERT_EQ(f.lTitelliste->topLevelItemCount(), 2);  // "aktien" in any letter case
        // A title without a TitelName is shown as symbol@exchange; the next row has a name and
        // shows that instead.
        EXPECT_EQ(f.lTitelliste->topLevelItem(0)->text(1), QStringLiteral("SAP@ETR"));
        EXPECT_EQ(f.lTitelliste->topLevelItem(1)->text(1), QStringLiteral("BASF SE"));
        EXPECT_TRUE(f.btnRealAktivieren->isEnabled());
        const int konto = f.LOrdner->findText(QStringLiteral("#Kontodaten#"));
        // findText gives -1 when the entry is missing and 0 is "Alle Titel", so the check rules
        // out both.
        ASSERT_GT(konto, 0);
        f.LOrdner->setCurrentIndex(konto);
        f.LOrdner_Click();
        EXPECT_EQ(f.lTitelliste->topLevelItemCount(), 1);
        for (QPushButton* k : {f.btnRealAktivieren, f.btnDeaktivieren, f.btnAktivierenBidAsk,
                               f.btnBearbeiten, f.btnLöschen, f.btnDatenpflege})
            EXPECT_FALSE(k->isEnabled());
        // Its context menu opens the position file, never a title lookup.
        EXPECT_TRUE(f.FuelleKontextmenue(f.lTitelliste->topLevelItem(0)));
    });
    // The option holds the folder's text, not a position, despite its name. It is read after the
    // manager has closed.
    EXPECT_EQ(M::Lese("Titelverwaltung", "daveOrdnerIndex", ""), "#Kontodaten#");
}

// With no titles only "D&aten..." stays disabled; the contract table is
// rec_ib's and not offered here.
TEST_F(Verwaltung, OhneTitelNurDatenAus) {
    katalog("Aktien");
    imManager([&](frmTitelverwaltung& f) {
        EXPECT_FALSE(f.btnDateninspektor->isEnabled());
        for (QPushButton* k : {f.btnRealAktivieren, f.btnAktivierenBidAsk, f.btnDeaktivieren, f.btnLöschen,
                               f.btnBearbeiten, f.btnDatenpflege})
            EXPECT_TRUE(k->isEnabled()) << k->text().toStdString();
        EXPECT_TRUE(f.btnKontrakte->isHidden());
    });
}

TEST_F(Verwaltung, AufzeichnungSchalten) {
    titel("SAP", "ETR");
    titel("BAS", "ETR", false);
    // Drops whatever the setup sent, so the comparisons below begin with the first switch.
    neuGesendet();
    imManager([&](frmTitelverwaltung& f) {
        markiere(f, {0, 1});
        // Both rows are marked, but BAS is inactive and gets no OFF line.
        f.SchalteAufzeichnung(false, false);
        EXPECT_EQ(neuGesendet(),
                  std::vector<std::string>{"QTS|SYMBOL=SAP|EXCHANGE=ETR|MODE=OFF\n"});
        // The second argument asks for bid and ask as well and selects MODE=ALL; without it the
        // mode is LTO. Both titles are off at this point, so no OFF goes ahead of the
        // subscriptions.
        f.SchalteAufzeichnung(true, true);
        EXPECT_EQ(neuGesendet(),
                  (std::vector<std::string>{"QTS|SYMBOL=SAP|EXCHANGE=ETR|MODE=ALL\n",
                                            "QTS|SYMBOL=BAS|EXCHANGE=ETR|MODE=ALL\n"}));
        // Column 0 carries the state: two blanks for this recording title, an empty text for one
        // that is off, as checked at the end.
        EXPECT_EQ(f.lTitelliste->topLevelItem(0)->text(0), QStringLiteral("  "));
        markiere(f, {0});
        f.SchalteAufzeichnung(true, false);  // already active: OFF, then the new subscription
        EXPECT_EQ(neuGesendet(),
                  (std::vector<std::string>{"QTS|SYMBOL=SAP|EXCHANGE=ETR|MODE=OFF\n",
                                            "QTS|SYMBOL=SAP|EXCHANGE=ETR|MODE=LTO\n"}));
        // The connection down: the rows stay off.
        hand.schliesseVomServer();
        // BAS was recording with MODE=ALL until the close, so its row must also lose that old
        // state.
        markiere(f, {1});
        f.SchalteAufzeichnung(true, false);
        EXPECT_FALSE(M::Titelsammlung.reihe()[1]->Aktiv());
        EXPECT_EQ(f.lTitelliste->topLevelItem(1)->text(0), QString());
    });
}

TEST_F(Verwaltung, BearbeitenSchreibtKoepfeUndSchluesselNeu) {
    auto t = titel("SAP", "ETR");
    auto anderer = titel("BAS", "ETR");
    // Kinds 1, 2, 3 and 5 get their header rewritten by the edit; -101 is a depth file and has to
    // come through byte for byte.
    for (std::int32_t k : {1, 2, 3, 5, -101}) M::SchreibeTick(*t, k, 45000, 10, 1);
    const std::string ordner = M::Datenordner + "Aktien/";
    const auto tiefeVorher = leseDatei(ordner + "SAP@ETR-ASKMT1.VQX");
    const auto bezahltVorher = leseDatei(ordner + "SAP@ETR.VQX");
    neuGesendet();
    DaveTitelbestand& b = DaveTitel();
    const std::int32_t id = b.IdVon(t);
    // Collides with BAS at ETR after trimming and without letter case. The refusal has to come
    // before anything is changed or sent: the symbol stays and no OFF goes out, so the recording
    // is not interrupted.
    Titelaenderung neu;
    neu.Symbol = " BAS ";
    neu.Börsenplatz = "etr";
    EXPECT_EQ(UebernehmeTitelaenderung(b, id, neu),
              "Ein Titel mit denselben Verbindungsinformationen ist bereits vorhanden!");
    EXPECT_EQ(t->Symbol, "SAP");
    EXPECT_TRUE(neuGesendet().empty());
    neu.Symbol = " SAP2 ";
    neu.Börsenplatz = "XETRA";
    neu.ZeitkorrekturSekunden = 60;
    neu.BackfillPrioritaet = 2;
    // An empty optional means the edit was accepted.
    EXPECT_FALSE(UebernehmeTitelaenderung(b, id, neu));
    // Only the edited title leaves and rejoins.
    EXPECT_EQ(neuGesendet(),
              (std::vector<std::string>{"QTS|SYMBOL=SAP|EXCHANGE=ETR|MODE=OFF\n",
                                        "QTS|SYMBOL=SAP2|EXCHANGE=XETRA|MODE=LTO\n"}));
    EXPECT_EQ(t->id, "SAP2#XETRA");
    // The collection has to be rekeyed along with the title: the new key finds the same object in
    // any letter case and the old key finds nothing.
    EXPECT_EQ(M::Titelsammlung.finde("sap2#xetra"), t);
    EXPECT_FALSE(M::Titelsammlung.finde("SAP#ETR"));
    EXPECT_EQ(M::Titelsammlung.reihe()[0], t);  // keeps its place
    // The correction is entered in seconds and kept as a fraction of a day: 60 / 86400 is about
    // 0.000694.
    EXPECT_NEAR(t->ZeitKorrektur, 60.0 / 86400.0, 1e-9);
    // The headers of kinds 1, 2, 3 and 5: Quelle and Kontrakt only; names and records stay.
    for (const char* name :
         {"SAP@ETR.VQX", "SAP@ETR-ASK.VQX", "SAP@ETR-BID.VQX", "SAP@ETR-BAV.VQX"}) {
        const auto d = leseDatei(ordner + name);
        ASSERT_TRUE(d) << name;
        const auto kopf = Tickdateikopf::ausBytes(reinterpret_cast<const std::uint8_t*>(d->data()));
        // Header fields have a fixed width and are filled with blanks: "dave" plus 6 makes 10
        // characters, the 12 characters of "SAP2;XETRA;;" plus 3 make 15.
        EXPECT_EQ(std::string(kopf.Quelle.data(), 10), "dave      ");
        EXPECT_EQ(std::string(kopf.Kontrakt.data(), 15), "SAP2;XETRA;;   ");
    }
    const auto bezahlt = leseDatei(ordner + "SAP@ETR.VQX");
    // The expected header is the old one with Kontrakt replaced. Comparing all KopfLaenge bytes
    // then shows that no other field changed, and the rest of the file is compared separately.
    Tickdateikopf alt =
        Tickdateikopf::ausBytes(reinterpret_cast<const std::uint8_t*>(bezahltVorher->data()));
    setzeFeld(alt.Kontrakt, "SAP2;XETRA;;");
    const auto altBytes = alt.alsBytes();
    EXPECT_EQ(bezahlt->substr(0, KopfLaenge),
              std::string(reinterpret_cast<const char*>(altBytes.data()), altBytes.size()));
    EXPECT_EQ(bezahlt->substr(KopfLaenge), bezahltVorher->substr(KopfLaenge));
    EXPECT_EQ(leseDatei(ordner + "SAP@ETR-ASKMT1.VQX"), tiefeVorher);
    // The new symbol's quote lines are recorded at once, into the same file.
    logik.VerarbeiteZeile(
        "T|EXCHANGE=XETRA|SYMBOL=SAP2|TIME=1700000000000|PRICE=77|SIZE=3|TYPE=LAST");
    // One record was written before the edit, so the new price is the second. The file keeps its
    // old name although the title now has another symbol.
    const auto saetzeNeu = saetze(ordner + "SAP@ETR.VQX");
    ASSERT_EQ(saetzeNeu.size(), 2u);
    EXPECT_FLOAT_EQ(saetzeNeu[1].Kurs, 77.f);
    (void)anderer;
}

TEST_F(Verwaltung, KatalogwechselNimmtJedeTiefendateiMit) {
    // Depth files deeper than the recorded ranks, left by earlier versions:
    // the move takes every file the deletion would find.
    auto t = titel("FDAX", "EUREX");
    katalog("Aktien");
    // The kind encodes side and rank: -110 is ask rank 10 (ASKMT10), -226 is bid rank 26
    // (BIDMT26). Kind 1 is the trade file without a suffix.
    for (std::int32_t k : {1, -101, -110, -201, -210, -211, -226}) M::SchreibeTick(*t, k, 45000, 1, 1);
    // Its file names begin with the same text, "FDAX@EUREX", so matching by that prefix alone
    // would drag its depth file along. It has to stay behind.
    auto andere = titel("FDAX", "EUREX2");
    M::SchreibeTick(*andere, -226, 45000, 1, 1);
    DaveTitelbestand& b = DaveTitel();
    // This test does not create the folder "Futures", so the move has to make it.
    ASSERT_TRUE(titel::VerschiebeTitel(b, {b.IdVon(t)}, "Futures"));
    auto namen = [](const std::string& ordner) {
        std::vector<std::string> r;
        for (const auto& e : std::filesystem::directory_iterator(M::Datenordner + ordner))
            r.push_back(e.path().filename().string());
        // A directory is listed in no fixed order. Sorted by character, "-" comes before "." and
        // "." before "0", so ASKMT1 precedes ASKMT10 and the trade file is last.
        std::sort(r.begin(), r.end());
        return r;
    };
    EXPECT_EQ(namen("Aktien"), std::vector<std::string>{"FDAX@EUREX2-BIDMT26.VQX"});
    EXPECT_EQ(namen("Futures"),
              (std::vector<std::string>{"FDAX@EUREX-ASKMT1.VQX", "FDAX@EUREX-ASKMT10.VQX",
                                        "FDAX@EUREX-BIDMT1.VQX", "FDAX@EUREX-BIDMT10.VQX",
                                        "FDAX@EUREX-BIDMT11.VQX", "FDAX@EUREX-BIDMT26.VQX",
                                        "FDAX@EUREX.VQX"}));
    EXPECT_EQ(t->Katalog, "Futures");
}

TEST_F(Verwaltung, LoeschenMitUndOhneDateien) {
    auto a = titel("SAP", "ETR");
    auto b = titel("BAS", "ETR");
    katalog("Aktien");
    M::SchreibeTick(*a, 1, 45000, 10, 1);
    M::SchreibeTick(*b, 1, 45000, 10, 1);
    const std::string ordner = M::Datenordner + "Aktien/";
    neuGesendet();
    imManager([&](frmTitelverwaltung& f) {
        // With the folder chosen the list holds two rows, SAP then BAS; after the first deletion
        // row 0 is BAS.
        f.LOrdner->setCurrentIndex(f.LOrdner->findText(QStringLiteral("Aktien")));
        f.LOrdner_Click();
        // Without the box: the title goes, its file stays.
        markiere(f, {0});
        // Registered before the click, because btnLöschen_Click opens this dialog modally and
        // returns only when it is closed.
        vqx::test::imDialog<frmTitelLoeschen>([](frmTitelLoeschen& d) {
            d.optVQXDateienLoeschen->setChecked(false);
            d.Okay_Click();
        });
        f.btnLöschen_Click();
        EXPECT_TRUE(dateiExistiert(ordner + "SAP@ETR.VQX"));
        EXPECT_EQ(neuGesendet(),
                  std::vector<std::string>{"QTS|SYMBOL=SAP|EXCHANGE=ETR|MODE=OFF\n"});
        // With it, the last title: its file goes, the catalogue leaves the collection on "Nein".
        markiere(f, {0});
        vqx::test::imDialog<frmTitelLoeschen>([](frmTitelLoeschen& d) {
            d.optVQXDateienLoeschen->setChecked(true);
            d.Okay_Click();
        });
        // The question comes up inside the click below, so its answer has to be waiting already.
        antworten.antworten = {meldung::ErgebnisNein};
        f.btnLöschen_Click();
        EXPECT_FALSE(dateiExistiert(ordner + "BAS@ETR.VQX"));
        EXPECT_TRUE(M::Titelsammlung.leer());
        EXPECT_FALSE(M::Katalogsammlung.enthaelt("Aktien"));
        EXPECT_GE(f.LOrdner->findText(QStringLiteral("Aktien")), 0);  // until the next opening
    });
}

// ---- The real main window against simsino ----------------------------------------------------

namespace {

// Runs the real window against a simulated server over a local socket, so connecting, searching
// and recording take real time and the tests wait for conditions instead of checking at once.
class Hauptfenster : public ::testing::Test {
  protected:
    void SetUp() override {
        // The module's state is global, so a run starts and ends with a reset; the paths and the
        // address are set after it.
        M::NeuerLauf();
        M::Programmordner = tmp.ordner();
        M::Datenordner = tmp.ordner() + "RealtimeData/";
        std::filesystem::create_directories(M::Datenordner);
        // Port 0 lets the system pick a free one, which avoids clashes between parallel runs. The
        // number is known only after listening, hence sim.port() below.
        ASSERT_TRUE(sim.lausche(0)) << sim.fehler();
        sim.starteTaktgeber(std::chrono::milliseconds(20));
        M::DaveIPAdr = "127.0.0.1";
        M::DavePort = sim.port();
        fenster = std::make_unique<Dave_Hauptfenster>();
        InstalliereTitelbefehle(*fenster);
    }
    void TearDown() override {
        // The window is destroyed before the module state is reset and while the server still
        // runs; left to the member's destructor, it would go after the reset.
        fenster.reset();
        M::NeuerLauf();
    }
    // Asks the server which subscriptions it holds, so a true answer means the line has arrived
    // and not merely that the title's flag is set.
    bool abo(const std::string& modus) {
        for (const auto& a : sim.abos())
            if (a.symbol == "SAP" && a.exchange == "ETR" && a.modus == modus) return true;
        return false;
    }
    // Waits through the event loop and returns false when the time runs out.
    bool warte(const std::function<bool()>& b, int ms = 10000) {
        return ereignisse().warteBis(b, std::chrono::milliseconds(ms));
    }

    vqx::test::TempOrdner tmp;
    vqx::test::Beantworter antworten;
    sim::SimSino sim;
    std::unique_ptr<Dave_Hauptfenster> fenster;
};

}  // namespace

TEST_F(Hauptfenster, TitelUeber1020UndSucheZeichnetAufUnd1021SchaltetIhn) {
    M::VerbindeMitServer();
    ASSERT_EQ(fenster->Logik().daveSock().State(), sockzustand::Verbunden);
    ASSERT_TRUE(fenster->Befehl(1020)->isEnabled());
    ASSERT_TRUE(fenster->Befehl(1021)->isEnabled());
    bool gesucht = false;
    // Dialog steps are registered before the command that opens the dialog, at both levels: this
    // one before 1020, the search dialog's before the click on btnZufuegen.
    vqx::test::imDialog<FrmTitelauswahl>([&](FrmTitelauswahl& d) {
        // The search has its own connection, separate from the main one checked above, and it must
        // be up before the click starts a search.
        ASSERT_TRUE(warte([&] { return d.Suchverbindung().IstVerbunden(); }));
        d.txtSymbol->setText(QStringLiteral("SAP"));
        d.LBörsenplatz->setEditText(QStringLiteral("ETR"));
        d.LOrdner->setEditText(QStringLiteral("Aktien"));
        vqx::test::imDialog<frmTitelsuche>([&](frmTitelsuche& s) {
            // The placeholder shown during the search is one row as well, so the row count proves
            // nothing until OK is unlocked by the answer.
            warte([&] { return s.Okay->isEnabled(); });
            ASSERT_EQ(s.lTitelliste->topLevelItemCount(), 1);
            s.lTitelliste->topLevelItem(0)->setSelected(true);
            gesucht = true;
            s.Okay_Click();
        });
        d.btnZufuegen_Click();
        d.Okay->click();
    });
    fenster->BefehlAusfuehren(1020);
    // Catches the case where the search dialog did not open or its step ended early.
    ASSERT_TRUE(gesucht);
    ASSERT_EQ(M::Titelsammlung.Count(), 1u);
    auto t = M::Titelsammlung.reihe()[0];
    EXPECT_EQ(t->TitelName, "SAP Simulierte AG");
    EXPECT_TRUE(dateiExistiert(M::TitellistenPfad()));  // saved after the dialog
    ASSERT_TRUE(warte([&] { return abo("LTO"); }));
    const std::string datei = M::Datenordner + "Aktien/SAP@ETR.VQX";
    // The file appears with the first tick from the server, so this wait is longer than the
    // others.
    ASSERT_TRUE(warte([&] { return dateiExistiert(datei); }, 15000)) << "no tick recorded";

    // 1021: off, then on again.
    vqx::test::imDialog<frmTitelverwaltung>([&](frmTitelverwaltung& f) {
        f.lTitelliste->topLevelItem(0)->setSelected(true);
        f.btnDeaktivieren->click();
        // The result is not used: the wait gives the line time to reach the server, and the check
        // after it reports the failure.
        warte([&] { return !abo("LTO"); });
        EXPECT_FALSE(abo("LTO"));
        EXPECT_FALSE(t->Aktiv());
        f.btnRealAktivieren->click();
        warte([&] { return abo("LTO"); });
        EXPECT_TRUE(abo("LTO"));
        f.Okay_Click();
    });
    fenster->BefehlAusfuehren(1021);
    EXPECT_TRUE(t->Aktiv());
    // Taken after recording was switched on again. The file has to grow beyond this size, which
    // shows that ticks go on into the same file and not only that the server lists the
    // subscription.
    const auto vorher = leseDatei(datei)->size();
    EXPECT_TRUE(warte([&] { return leseDatei(datei)->size() > vorher; }, 15000));
}
