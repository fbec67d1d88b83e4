// The title selection dialog without a screen: what it offers at load, index
// rows switched on, the search with its messages; the data inspector's picker.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QThread>
#include <QTreeWidget>

#include <fstream>

#include <chrono>
#include <cstdlib>

#include "formulare/fensterplatz.h"
#include "formulare/tests/modalhilfe.h"
#include "recorder/FrmPNWRealtimeTitel.h"
#include "recorder/anbindung.h"
#include "recorder/frmKursartWahl.h"
#include "testhilfe.h"
#include "zazuvur/titel/dateninspektor.h"
#include "zazuvur/titel/frmTitelauswahl.h"
#include "zazuvur/titelobjekt.h"

using namespace vqx;
using namespace vqx::zazuvur;

namespace {

class AuswahlDialog : public zazuvurtest::ZazuvurTest {
  protected:
    void SetUp() override {
        ZazuvurTest::SetUp();
        meldeAn();
    }
    static QStringList auswahlTexte(const QComboBox* c) {
        QStringList r;
        for (int i = 0; i < c->count(); ++i) r << c->itemText(i);
        return r;
    }
    static QTreeWidgetItem* auswahlKatalog(frmTitelauswahl& d, const char* text) {
        auto treffer = d.lKatalogliste->findItems(QString::fromUtf8(text), Qt::MatchExactly);
        EXPECT_EQ(treffer.size(), 1);
        return treffer.value(0);
    }
    static QStringList auswahlSpalte(const QTreeWidget* l, int spalte) {
        QStringList r;
        for (int i = 0; i < l->topLevelItemCount(); ++i) r << l->topLevelItem(i)->text(spalte);
        return r;
    }
};

TEST_F(AuswahlDialog, LadenZeigtKatalogeArtenPlaetzeUndOrdner) {
    M::Kataloge.fuegeAn("Aktien");
    M::Kataloge.fuegeAn("Such-Auswahl");
    frmTitelauswahl d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Titel zur Aufzeichnung auswählen"));
    EXPECT_EQ(auswahlSpalte(d.lKatalogliste, 0),
              (QStringList{"Dax 30", "TecDax 30", "Euro Stoxx 50", "SDax", "MDax"}));
    EXPECT_TRUE(d.lKatalogliste->selectedItems().isEmpty());
    EXPECT_EQ(auswahlTexte(d.LSuchSpeicherOrdner), (QStringList{"Such-Auswahl", "Aktien"}));
    EXPECT_EQ(d.lWertpapierart->currentText(), QStringLiteral("Alle"));
    EXPECT_EQ(d.LKatalogbörsenplatz->currentText(), QStringLiteral("Standard"));
    // The place without a code is missing; each entry keeps its own code.
    EXPECT_EQ(auswahlTexte(d.LBörsenplätze), (QStringList{"Xetra", "Frankfurt", "STU", "Berlin"}));
    EXPECT_EQ(d.Platzkuerzel, (std::vector<std::string>{"ETR", "FRA", "STU", "BER"}));
    EXPECT_EQ(d.LBörsenplätze->currentIndex(), 0);
    EXPECT_TRUE(antworten.fragen.empty());
}

TEST_F(AuswahlDialog, IndexZeilenAlleKursartenAktiviert) {
    frmTitelauswahl d;
    d.LKatalogbörsenplatz->setCurrentIndex(1);  // Xetra
    QTreeWidgetItem* dax = auswahlKatalog(d, "Dax 30");
    d.lKatalogliste->setCurrentItem(dax);
    d.ShowTitelinKatalog();
    const int n = d.lTitelliste->topLevelItemCount();
    ASSERT_EQ(n, static_cast<int>(sim->universum().indizes.front().mitglieder.size()));
    EXPECT_EQ(d.lKatalogliste->headerItem()->text(0), QStringLiteral("Katalog (%1 Titel)").arg(n));
    for (const QString& platz : auswahlSpalte(d.lTitelliste, 3)) EXPECT_EQ(platz, QStringLiteral("ETR"));

    d.lTitelliste->topLevelItem(0)->setSelected(true);
    d.lTitelliste->topLevelItem(2)->setSelected(true);
    d.btnAktivierenBidAsk->click();
    const std::string erster = d.lTitelliste->topLevelItem(0)->text(2).toStdString();
    const Wert* t = M::Titeldefinitionen.finde("K" + erster + "@ETR");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ((*t)[titeldef::Katalog].alsText(), "Dax 30");
    EXPECT_TRUE(M::Schalter(*t, titeldef::BidAsk));
    EXPECT_EQ(M::Titeldefinitionen.Count(), 2u);
    EXPECT_EQ(M::Titelobjekte.Count(), 2u);
    EXPECT_TRUE(M::Kataloge.enthaelt("Dax 30"));
    EXPECT_EQ(d.lTitelliste->topLevelItem(0)->data(0, Qt::UserRole + 1).toInt(), titelauswahl::SymbolAlle);
    EXPECT_EQ(d.lTitelliste->topLevelItem(1)->data(0, Qt::UserRole + 1).toInt(), titelauswahl::SymbolAus);

    // Listed again, the rows show what is recorded.
    d.ShowTitelinKatalog();
    EXPECT_EQ(d.lTitelliste->topLevelItem(2)->data(0, Qt::UserRole + 1).toInt(), titelauswahl::SymbolAlle);

    // Without a catalogue chosen nothing is switched: the error is shown.
    d.lKatalogliste->setCurrentItem(nullptr);
    d.lKatalogliste->clearSelection();
    d.btnRealAktivieren->click();
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text.rfind("Fehler aufgetreten: ", 0), 0u);
    EXPECT_EQ(M::Titeldefinitionen.Count(), 2u);
}

// The run command's prepared profile files its index members where the
// selection files them: switching every member of both indices on from their
// lists adds no folder, and each index is one folder in every chooser.
TEST_F(AuswahlDialog, VorbereitetesProfilLiegtInDenOrdnernDerAuswahl) {
    ASSERT_EQ(std::system(("'" + std::string(REC_ZAZUVUR_DEMOPROFIL) + "' '" + tmp.ordner() +
                           "' >/dev/null")
                              .c_str()),
              0);
    M::LadeTitelliste();
    ASSERT_EQ(M::Titeldefinitionen.Count(), 8u);
    const std::vector<std::string> vorher = M::Kataloge.namen();
    frmTitelauswahl d;
    for (const char* index : {"Dax 30", "Euro Stoxx 50"}) {
        d.lKatalogliste->setCurrentItem(auswahlKatalog(d, index));
        d.ShowTitelinKatalog();
        ASSERT_GT(d.lTitelliste->topLevelItemCount(), 4);
        d.lTitelliste->selectAll();
        d.btnRealAktivieren->click();
    }
    EXPECT_EQ(M::Kataloge.namen(), vorher);
    frmTitelauswahl wieder;
    EXPECT_EQ(auswahlTexte(wieder.LSuchSpeicherOrdner).join(" | ").toStdString(),
              "Such-Auswahl | Dax 30 | Euro Stoxx 50");
}

// The Dax 30 on Xetra, every member switched on for all price kinds, records
// trades, bids and asks of every member within 10 seconds.
TEST_F(AuswahlDialog, Dax30AufXetraMitAllenKursartenZeichnetBinnenZehnSekundenAuf) {
    sim->StarteTakt(100);  // the quote events as the program gets them
    frmTitelauswahl d;
    d.LKatalogbörsenplatz->setCurrentIndex(1);  // Xetra
    d.lKatalogliste->setCurrentItem(auswahlKatalog(d, "Dax 30"));
    d.ShowTitelinKatalog();
    const int n = d.lTitelliste->topLevelItemCount();
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; ++i) d.lTitelliste->topLevelItem(i)->setSelected(true);
    d.btnAktivierenBidAsk->click();
    ASSERT_EQ(M::Titelobjekte.Count(), static_cast<std::size_t>(n));

    std::vector<std::string> dateien;
    for (auto& e : M::Titeldefinitionen.reihe())
        for (std::int32_t k : {M::kursart::Bezahlt, M::kursart::Geld, M::kursart::Brief})
            dateien.push_back(M::ErmittleTitelordner(e.wert) + M::ErmittleDateiname(e.wert, k));
    auto alleZeichnen = [&] {
        for (const auto& pfad : dateien)
            if (saetze(pfad).empty()) return false;
        return true;
    };
    // The quotes come on the event loop; the test's clock goes with the real one.
    const auto beginn = std::chrono::steady_clock::now();
    while (!alleZeichnen() && std::chrono::steady_clock::now() - beginn < std::chrono::seconds(10)) {
        uhr.vorstellen(std::chrono::milliseconds(50));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    EXPECT_TRUE(alleZeichnen());
    EXPECT_NE(dateien.front().find("/Dax 30/"), std::string::npos);
    EXPECT_NE(dateien.front().find("-CONSOR-ETR.VQX"), std::string::npos);
}

TEST_F(AuswahlDialog, SucheMeldungenUndManuellerTitel) {
    frmTitelauswahl d;
    d.Karteikasten->setCurrentIndex(1);
    EXPECT_EQ(d.Rahmen->currentWidget(), d.SuchRahmen);

    d.btnSuchen->click();  // no search text
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text, "Geben Sie bitte zunächst einen Suchbegriff ein.");

    d.SuchbegriffFeld->setText(QStringLiteral("nord"));
    d.lWertpapierart->setCurrentIndex(0);  // Aktien
    d.LBörsenplätze->setCurrentIndex(2);   // STU
    d.btnSuchen->click();
    ASSERT_GT(d.lTitelliste->topLevelItemCount(), 0);
    for (int i = 0; i < d.lTitelliste->topLevelItemCount(); ++i) {
        auto* e = d.lTitelliste->topLevelItem(i);
        EXPECT_EQ(e->text(3), QStringLiteral("STU"));
        EXPECT_EQ(sim->universum().finde(e->text(2).toStdString())->SecurityType, "S");
    }

    // An empty folder on the search tab stops the activation.
    d.lTitelliste->topLevelItem(0)->setSelected(true);
    d.LSuchSpeicherOrdner->setEditText(QString());
    d.btnRealAktivieren->click();
    ASSERT_EQ(antworten.fragen.size(), 2u);
    EXPECT_EQ(antworten.fragen[1].text.rfind("Geben Sie bitte einen Ordner an", 0), 0u);
    EXPECT_TRUE(M::Titeldefinitionen.leer());

    // No hits: Ja adds the title searched for, under the chosen place, off.
    antworten.antworten = {meldung::ErgebnisJa};
    d.SuchbegriffFeld->setText(QStringLiteral("XY999"));
    d.btnSuchen->click();
    ASSERT_EQ(d.lTitelliste->topLevelItemCount(), 1);
    auto* manuell = d.lTitelliste->topLevelItem(0);
    EXPECT_EQ(manuell->text(2), QStringLiteral("XY999"));
    EXPECT_EQ(manuell->text(3), QStringLiteral("STU"));
    EXPECT_EQ(manuell->data(0, Qt::UserRole).toString(), QStringLiteral("XY999@STU"));
    manuell->setSelected(true);
    d.LSuchSpeicherOrdner->setEditText(QStringLiteral(".."));
    d.btnDeaktivieren->click();
    const Wert* t = M::Titeldefinitionen.finde("KXY999@STU");
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(M::Schalter(*t, titeldef::Aktiv));
    // ".." never names a folder above the data folder.
    EXPECT_NE((*t)[titeldef::Katalog].alsText(), "..");
}

TEST_F(AuswahlDialog, DateninspektorOeffnetDieDateiDerZeile) {
    std::vector<std::string> geoeffnet;
    IBModul::ShowDateninspektor = [&](const std::string& datei, QWidget*) { geoeffnet.push_back(datei); };
    // A title filed by its id, not its place: the header's short name differs from the file name.
    Wert& t = titel("500000", "WKN1", false, false);
    M::SchreibeTick(t, M::kursart::Bezahlt, "500000@ETR", 10.5f, 3, oleDatum(2023, 11, 13) + oleZeit(9, 0, 0));
    const std::string mitSatz = datei("WKN1-CONSOR500000.VQX");
    ASSERT_EQ(std::filesystem::file_size(mitSatz), KopfLaenge + SatzLaenge);
    {   // a header alone (856 bytes) is not listed; one byte more is
        const std::string kopfAllein = leseDatei(mitSatz).value_or("").substr(0, KopfLaenge);
        std::ofstream(datei("Leer.VQX"), std::ios::binary) << kopfAllein;
        std::ofstream(datei("Kurz.vqx"), std::ios::binary) << kopfAllein << 'x';
    }
    M::Tickdateiordner = M::Datenordner + "Aktien/";
    test::imDialog<FrmPNWRealtimeTitel>([&](FrmPNWRealtimeTitel& d) {
        EXPECT_GE(IBModul::Aussengroesse(&d).width(), 600);  // the smallest window, outer size
        EXPECT_GE(IBModul::Aussengroesse(&d).height(), 420);
        ASSERT_EQ(d.Titelliste->topLevelItemCount(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(d.Titelliste->topLevelItem(i)->text(1), QStringLiteral("WKN1-CONSOR-ETR"));
            if (d.Zeile(i).Key == "WKN1-CONSOR500000.VQX") d.Titelliste->topLevelItem(i)->setSelected(true);
        }
        d.Okay->click();
    });
    M::OeffneDateninspektor(nullptr);
    EXPECT_EQ(geoeffnet, std::vector<std::string>{mitSatz});

    test::imDialog<FrmPNWRealtimeTitel>([&](FrmPNWRealtimeTitel& d) { d.reject(); });  // Esc
    M::OeffneDateninspektor(nullptr);
    EXPECT_EQ(geoeffnet.size(), 1u);
    IBModul::ShowDateninspektor = nullptr;

    // The shared price-kind dialog's options name this edition's kinds.
    EXPECT_EQ(M::KursartenDerWahl, (std::array<std::int32_t, 3>{M::kursart::Bezahlt, M::kursart::Brief,
                                                                M::kursart::Geld}));
}

}  // namespace
