#pragma once
// "Titel zur Aufzeichnung auswählen": rec_taipan's title selection from the
// Tai-Pan RT catalogues, a search and the watch lists. The rules live in
// taipan::Titelauswahl (titelauswahl.h); this form shows them.
//
// Entry points:
//   Command 1020 (the main window saves the title list afterwards):
//       taipan::ZeigeTitelauswahl(eltern);
//   Choose-only mode (a plain chooser of securities, e.g. for tick indices):
//       taipan::frmTitelauswahl f(eltern);
//       f.NurTitelWahl(true);          // before it is shown
//       f.exec();
//       if (f.Tag == "OK")
//           for (const taipan::Auswahlzeile& z : f.GewaehlteZeilen())
//               ... z.SymbolNr, z.Name, z.WKN, z.Boerse, z.Waehrung ...
//   or in one call: taipan::WaehleTitel(eltern) (nullopt when cancelled).
//   "&Wählen" confirms with Tag "OK"; "Abbrechen" and Escape close with an
//   empty Tag. The rows of the list carry their index in Auswahl().Zeilen
//   under Qt::UserRole of column 0.
#include <QDialog>
#include <QIcon>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "taipan/titel/titelauswahl.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace vqx::taipan {

class frmTitelauswahl : public QDialog, private TitelauswahlAnsicht {
    Q_OBJECT

public:
    static constexpr const char* Titel = "Titel zur Aufzeichnung auswählen";

    // Loads the form: the source lists are read from the server at once.
    explicit frmTitelauswahl(QWidget* parent = nullptr);
    ~frmTitelauswahl() override;

    QTabBar* Karteikasten = nullptr;  // "&Katalog", "S&uchen", "&Watchlisten"
    QStackedWidget* Quellen = nullptr;
    QTreeWidget* LKatalogListe = nullptr;
    QTreeWidget* lWatchlisten = nullptr;
    QWidget* SuchRahmen = nullptr;
    QComboBox* lSuchkriterium = nullptr;
    QLineEdit* SuchbegriffFeld = nullptr;
    QComboBox* lBörsenplatz = nullptr;
    QComboBox* lWertpapierart = nullptr;
    QPushButton* btnSuchen = nullptr;
    QComboBox* LSuchSpeicherOrdner = nullptr;
    QTreeWidget* LTitelliste = nullptr;
    QLabel* AnzahlTitelLabel = nullptr;
    QPushButton* btnRealAktivieren = nullptr;
    QPushButton* btnAktivierenBidAsk = nullptr;
    QPushButton* btnDeaktivieren = nullptr;
    QPushButton* btnWahlOK = nullptr;
    QPushButton* btnHilfe = nullptr;
    QPushButton* Okay = nullptr;
    std::array<QIcon, 3> Bilderliste;  // icons 1 to 3

    // "OK" after "&Wählen" (choose-only mode), empty otherwise.
    QString Tag;

    void NurTitelWahl(bool Modus);
    Titelauswahl& Auswahl() { return auswahl_; }
    // The selected rows of the title list in list order.
    std::vector<Auswahlzeile> GewaehlteZeilen() const;
    std::vector<std::size_t> GewaehlteIndizes() const;
    // The tree item of row `index` of Auswahl().Zeilen (nullptr: none).
    QTreeWidgetItem* Eintrag(std::size_t index) const;

public:  // handlers (plain methods: moc reads no umlauts)
    void Karteikasten_Click();
    void LKatalogListe_ItemClick();
    void lWatchlisten_ItemClick();
    void LTitelliste_DblClick();
    void btnSuchen_Click();
    void AktiviereTitel(bool Aktiv, bool BidAsk);
    void btnWahlOK_Click();
    void Okay_Click();

    // Double click on a row: the master data (frmStammdaten; tests replace it).
    std::function<void(std::int32_t symbolNr)> ZeigeStammdaten;

protected:
    void reject() override;  // Escape
    void closeEvent(QCloseEvent* e) override;

private:
    // TitelauswahlAnsicht
    void ZeilenGeleert() override;
    void ZeileNeu(std::size_t index) override;
    void ZeileGeaendert(std::size_t index) override;
    void AnzahlGeaendert() override;
    void Katalogkopf(const std::string& text) override;
    void SuchzustandGeaendert() override;

    void fuelleQuellen();
    void zeigeZeile(QTreeWidgetItem* e, const Auswahlzeile& z);
    std::optional<std::string> ordnerDesTabs() const;
    void schliesse();

    Titelauswahl auswahl_;
    std::vector<QTreeWidgetItem*> eintraege_;
};

// Command 1020: the selection over `eltern`, modal; returns when it has closed.
void ZeigeTitelauswahl(QWidget* eltern);

// The selection as a plain chooser over `eltern`, modal: the rows chosen with
// "&Wählen" in list order, nullopt when cancelled.
std::optional<std::vector<Auswahlzeile>> WaehleTitel(QWidget* eltern);

}  // namespace vqx::taipan
