// rec_zazuvur's title manager: the catalogue box and its filter, switching
// recording through the title objects, deleting (files stay, an emptied
// catalogue goes), the back-fill of the marked titles and its options.
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeWidget>

#include "core/einstellungen/einstellungen.h"
#include "formulare/tests/modalhilfe.h"
#include "recorder/frmTitelverwaltung.h"
#include "testhilfe.h"
#include "zazuvur/datenpflege/frmDatenpflegeFortschritt.h"
#include "zazuvur/datenpflege/frmDatenpflegeOptionen.h"
#include "zazuvur/datenpflege/optionen.h"
#include "zazuvur/dialoge/frmVQXEinstellungen.h"
#include "zazuvur/titelobjekt.h"
#include "zazuvur/verwaltung/titelverwaltung.h"

using namespace vqx;
using namespace vqx::zazuvur;

namespace {

// Counts the progress windows shown while it lives.
class Fortschrittszaehler final : public QObject {
  public:
    // Sits on the application object, so it sees the events of widgets created later too, without
    // knowing them in advance.
    Fortschrittszaehler() { qApp->installEventFilter(this); }
    ~Fortschrittszaehler() override { qApp->removeEventFilter(this); }
    int gezeigt = 0;

  protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // Each show event counts, so a window hidden and shown again counts twice. Returning false
        // below passes the event on to the window.
        if (e->type() == QEvent::Show && qobject_cast<frmDatenpflegeFortschritt*>(o)) ++gezeigt;
        return false;
    }
};

class Verwaltung : public zazuvurtest::ZazuvurTest {
  protected:
    void SetUp() override {
        ZazuvurTest::SetUp();
        M::AppName = "rec_zazuvur_verwaltungstest";
        // Zeta goes in ahead of Aktien, against the alphabet, so a sorted box can be told from one
        // that keeps the catalogues' own order.
        M::Kataloge.fuegeAn("Zeta");
        M::Kataloge.fuegeAn("Aktien");
        // The titles spell their catalogues differently from the entries above ("ZETA", "aktien"),
        // so a filter that minds case would lose WKN3 and WKN4.
        verwaltungTitel("500000", "WKN1", "Aktien");
        verwaltungTitel("710000", "WKN3", "ZETA");
        verwaltungTitel("840400", "WKN4", "aktien");
    }
    void TearDown() override {
        // The function returns a reference, so the dialog is deleted through its address, before
        // the base takes the rest of the fixture down.
        delete &M::DatenpflegeOptionenDialog();
        ZazuvurTest::TearDown();
    }
    // The list key is built from the id: "500000" becomes "K500000@ETR", while the title object of
    // the same title is found under "500000@ETR".
    void verwaltungTitel(const std::string& id, const std::string& wkn, const std::string& katalog) {
        M::Titeldefinitionen.fuegeAn("K" + id + "@ETR", M::NeuerTitelDef(id, wkn, "Titel " + wkn, katalog, "ETR",
                                                                          false, false, true));
    }
    // Runs `schritt` in the open manager, then closes it.
    void imManager(std::function<void(frmTitelverwaltung&)> schritt) {
        test::Wachhund wache;
        // The step is handed over before the manager opens, because the opening call returns only
        // after it is closed. A failed ASSERT inside `schritt` leaves just that lambda, so Okay is
        // still clicked and the test cannot hang there.
        test::imDialog<frmTitelverwaltung>([schritt](frmTitelverwaltung& f) {
            schritt(f);
            f.Okay->click();
        });
        M::ZeigeTitelverwaltung(nullptr);
    }
    // Reads the rows from top to bottom as they stand, so a comparison checks the order as well as
    // the filter.
    static QStringList verwaltungSpalte(const frmTitelverwaltung& f, int spalte) {
        QStringList r;
        for (int i = 0; i < f.lTitelliste->topLevelItemCount(); ++i)
            r << f.lTitelliste->topLevelItem(i)->text(spalte);
        return r;
    }
    // The row's symbol number: the tests below expect 1 for off, 2 for trades alone and 3 with bid
    // and ask added.
    static int verwaltungSymbol(const frmTitelverwaltung& f, int zeile) {
        return f.lTitelliste->topLevelItem(zeile)->data(0, Qt::UserRole).toInt();
    }
    static void markiere(frmTitelverwaltung& f, std::initializer_list<int> zeilen) {
        // Earlier marks go first, so exactly the rows given are marked.
        f.lTitelliste->clearSelection();
        for (int z : zeilen) f.lTitelliste->topLevelItem(z)->setSelected(true);
    }
    static void waehleKatalog(frmTitelverwaltung& f, const QString& name) {
        // setCurrentIndex does not emit the combo box's activated signal, which only a user's
        // choice does, so the handler is called by hand.
        f.LOrdner->setCurrentIndex(f.LOrdner->findText(name));
        f.LOrdner_Click();
    }
    // Returns the live entry, so flags read after a click are the current ones. The title must be
    // in the list.
    const Wert& def(const std::string& id) { return *M::Titeldefinitionen.finde("K" + id + "@ETR"); }
};

TEST_F(Verwaltung, CataloguesInTheirOwnOrderFilterWithoutCaseAndTheChoiceIsKept) {
    // Stored in capitals, yet the box is expected to open on "Aktien".
    IBModul::SchreibeEinstellung(M::AppName, "Titelverwaltung", "OrdnerIndex", "AKTIEN");
    imManager([&](frmTitelverwaltung& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Titelverwaltung"));
        ASSERT_EQ(f.LOrdner->count(), 3);
        EXPECT_EQ(f.LOrdner->itemText(0), QStringLiteral("Alle Titel"));
        EXPECT_EQ(f.LOrdner->itemText(1), QStringLiteral("Zeta"));
        EXPECT_EQ(f.LOrdner->currentText(), QStringLiteral("Aktien"));
        // WKN1 is filed under "Aktien" and WKN4 under "aktien"; both must pass.
        EXPECT_EQ(verwaltungSpalte(f, 2), (QStringList{"WKN1", "WKN4"}));
        EXPECT_FALSE(f.btnKatalog->isVisible() || f.btnBearbeiten->isVisible() || f.btnKontrakte->isVisible());
        waehleKatalog(f, QStringLiteral("Alle Titel"));
        EXPECT_EQ(verwaltungSpalte(f, 2), (QStringList{"WKN1", "WKN3", "WKN4"}));
        EXPECT_EQ(verwaltungSpalte(f, 3), (QStringList{"ETR", "ETR", "ETR"}));
        waehleKatalog(f, QStringLiteral("Zeta"));
        EXPECT_EQ(verwaltungSpalte(f, 1), (QStringList{"Titel WKN3"}));
    });
    // Closing keeps the last choice in the box's spelling, "Zeta", not in the title's "ZETA".
    EXPECT_EQ(IBModul::LeseEinstellung(M::AppName, "Titelverwaltung", "OrdnerIndex", ""), "Zeta");
}

TEST_F(Verwaltung, SwitchingKeepsOneObjectLeavesFilesAndARefusalLeavesTheTitleOff) {
    meldeAn();
    ASSERT_TRUE(M::AbonniereTitel(def("500000"), false));
    // Set by hand, past the manager, so that it opens on a title already shown as recording
    // trades.
    M::Titeldefinitionen.finde("K500000@ETR")->operator[](titeldef::Aktiv) = Wert::boolesch(true);
    // A shared pointer is held on purpose: it keeps the object alive, so the later comparison
    // cannot match a new object at a reused address.
    const std::shared_ptr<clTitelObjekt> objekt = *M::Titelobjekte.finde("500000@ETR");
    // One trade puts a file on disk whose bytes can be compared after the switching.
    M::SchreibeTick(*M::Titeldefinitionen.finde("K500000@ETR"), M::kursart::Bezahlt, "500000@ETR", 10, 5,
                    oleJetzt());
    const auto dateiVorher = leseDatei(datei("WKN1-CONSOR-ETR.VQX"));
    ASSERT_TRUE(dateiVorher);

    imManager([&](frmTitelverwaltung& f) {
        waehleKatalog(f, QStringLiteral("Alle Titel"));
        EXPECT_EQ(verwaltungSymbol(f, 0), 2);
        markiere(f, {0});
        f.btnAktivierenBidAsk->click();
        EXPECT_EQ(verwaltungSymbol(f, 0), 3);
        EXPECT_TRUE(M::Schalter(def("500000"), titeldef::BidAsk));
        // Adding bid and ask has to widen the subscription in place; a second object or a replaced
        // one fails here.
        EXPECT_EQ(M::Titelobjekte.Count(), 1u);
        EXPECT_EQ(*M::Titelobjekte.finde("500000@ETR"), objekt);
        EXPECT_TRUE(objekt->BidAsk);

        f.btnDeaktivieren->click();
        EXPECT_EQ(verwaltungSymbol(f, 0), 1);
        EXPECT_FALSE(M::Schalter(def("500000"), titeldef::Aktiv) || M::Schalter(def("500000"), titeldef::BidAsk));
        EXPECT_EQ(M::Titelobjekte.Count(), 1u);  // the object stays, recording nothing

        // Without a session the subscription is refused: the title stays off.
        M::SetzeSitzung(nullptr);
        // Row 1 is WKN3, id 710000, which has had no subscription so far.
        markiere(f, {1});
        f.btnRealAktivieren->click();
        EXPECT_EQ(verwaltungSymbol(f, 1), 1);
        EXPECT_FALSE(M::Schalter(def("710000"), titeldef::Aktiv));
    });
    EXPECT_EQ(leseDatei(datei("WKN1-CONSOR-ETR.VQX")), dateiVorher);
    EXPECT_EQ(M::Titeldefinitionen.reihe().begin()->schluessel, "K500000@ETR");  // kept its place
}

TEST_F(Verwaltung, DeletingTheLastTitleOfACatalogueDropsItWhateverTheAnswer) {
    std::filesystem::create_directories(M::Datenordner + "ZETA");
    ASSERT_TRUE(schreibeAtomar(M::Datenordner + "ZETA/WKN3-CONSOR-ETR.VQX", std::string(900, 'x')));
    // The first round answers No to the question about the emptied catalogue, the second Yes.
    for (bool entfernen : {false, true}) {
        SCOPED_TRACE(entfernen);
        // The first round removed both the title and its catalogue, so the second puts them back.
        if (!M::Titeldefinitionen.enthaelt("K710000@ETR")) {
            verwaltungTitel("710000", "WKN3", "ZETA");
            M::Kataloge.fuegeAn("Zeta");
        }
        // Emptied in each round, so that the count of three below holds for one round.
        antworten.fragen.clear();
        imManager([&](frmTitelverwaltung& f) {
            waehleKatalog(f, QStringLiteral("Zeta"));
            markiere(f, {0});
            // A No to the first question ends the deletion: one question asked, title kept.
            antworten.antworten = {meldung::ErgebnisNein};
            f.btnLöschen->click();
            EXPECT_TRUE(M::Titeldefinitionen.enthaelt("K710000@ETR"));

            // The first answer confirms the deletion, the second is for the catalogue left empty
            // by it.
            antworten.antworten = {meldung::ErgebnisJa, entfernen ? meldung::ErgebnisJa : meldung::ErgebnisNein};
            f.btnLöschen->click();
            EXPECT_FALSE(M::Titeldefinitionen.enthaelt("K710000@ETR"));
            EXPECT_FALSE(M::Kataloge.enthaelt("Zeta"));
            // The catalogue is gone from the list either way; the answer decides only whether its
            // entry also leaves the open box.
            EXPECT_EQ(f.LOrdner->findText(QStringLiteral("Zeta")) >= 0, !entfernen);
            if (entfernen) {
                EXPECT_EQ(f.LOrdner->currentIndex(), 0);
            }
        });
        // One question from the refused attempt and two from the confirmed one.
        ASSERT_EQ(antworten.fragen.size(), 3u);
        EXPECT_EQ(antworten.fragen[0].text,
                  "Sollen die markierten Titel aus der Liste gelöscht werden?\rHinweis: Dabei geht die Information "
                  "über die ursprüngliche Katalog-Zugehörigkeit der Titel verloren.");
        EXPECT_EQ(antworten.fragen[2].text.rfind("Dieser Katalog enthält keine Titel mehr.", 0), 0u);
        EXPECT_EQ(leseDatei(M::Datenordner + "ZETA/WKN3-CONSOR-ETR.VQX"), std::string(900, 'x'));
        EXPECT_TRUE(M::Titeldefinitionen.enthaelt("K500000@ETR"));
    }
}

TEST_F(Verwaltung, BackFillOfTheMarkedTitlesAfterItsOptionsAndCancelledDialogsChangeNothing) {
    meldeAn();
    imManager([&](frmTitelverwaltung& f) {
        waehleKatalog(f, QStringLiteral("Alle Titel"));
        // Cancelled options: nothing runs, nothing is stored.
        test::imDialog<frmDatenpflegeOptionen>([](frmDatenpflegeOptionen& d) { d.Abbruch->click(); });
        f.btnDatenpflege->click();
        // Reading back the default "-" shows that the key was not written.
        EXPECT_EQ(M::Lese("Datenpflege", "ZazuvurUhrzeit", "-"), "-");

        // No mark: the progress window shows and ends at once.
        Fortschrittszaehler fortschritt;
        test::imDialog<frmDatenpflegeOptionen>([&](frmDatenpflegeOptionen& d) {
            d.Zeitfeld->setTime(QTime(9, 30, 0));
            d.Okay->click();
        });
        f.btnDatenpflege->click();
        EXPECT_EQ(fortschritt.gezeigt, 1);
        // The manager is the active modal window again, so the progress window has closed by
        // itself.
        EXPECT_EQ(QApplication::activeModalWidget(), &f);
        // The tolerance is in days: 1e-9 is about 0.09 milliseconds.
        EXPECT_NEAR(M::LeseDatenpflegeUhrzeit(M::Lese("Datenpflege", "ZazuvurUhrzeit", "")), oleZeit(9, 30, 0),
                    1e-9);
        EXPECT_FALSE(dateiExistiert(datei("WKN1-CONSOR-ETR.VQX")));

        // A marked title, active or not, gets the day's trades from that time.
        markiere(f, {0});
        // The time is not set again, so the 9:30 stored by the run before applies.
        test::imDialog<frmDatenpflegeOptionen>([](frmDatenpflegeOptionen& d) { d.Okay->click(); });
        f.btnDatenpflege->click();
        EXPECT_EQ(fortschritt.gezeigt, 2);
        // Checked ahead of the loop, which would pass on an empty file without testing anything.
        EXPECT_FALSE(saetze(datei("WKN1-CONSOR-ETR.VQX")).empty());
        // 9:30 is 9.5/24, about 0.3958 of a day; the 1e-7 allows for rounding, about 9
        // milliseconds.
        for (const auto& s : saetze(datei("WKN1-CONSOR-ETR.VQX")))
            EXPECT_GE(s.Zeitpunkt, oleDatum(2023, 11, 13) + oleZeit(9, 30, 0) - 1e-7);

        // Cancelled settings change no option.
        M::Optionen.ZazuvurBezahlt = true;
        test::imDialog<frmVQXEinstellungen>([](frmVQXEinstellungen& d) { d.Abbruch->click(); });
        f.btnEinstellungen->click();
        EXPECT_TRUE(M::Optionen.ZazuvurBezahlt);
        EXPECT_EQ(M::Lese("UmsatzFilter", "ZazuvurBezahlt", "-"), "-");
    });
}

}  // namespace
