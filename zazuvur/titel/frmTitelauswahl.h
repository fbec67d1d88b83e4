#pragma once
// "Titel zur Aufzeichnung auswählen" (command 1020): the members of one of
// five indices ("Kursliste") or the hits of a search ("Suchen") at the
// Zazuvur API in one list; the marked rows are switched on for trades, for
// all price kinds, or off, at once (the rules in titelauswahl.h). The main
// window shows it modally while the session is logged in, then saves the
// title list.
#include <QDialog>
#include <QIcon>
#include <QString>
#include <vector>

#include "zazuvur/titel/titelauswahl.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTreeWidget;
class QWidget;

namespace vqx::zazuvur {

class frmTitelauswahl : public QDialog {
    Q_OBJECT

  public:
    static constexpr const char* Titel = "Titel zur Aufzeichnung auswählen";

    // Runs the load: place choice "Standard", the security types, ShowKataloge.
    explicit frmTitelauswahl(QWidget* parent = nullptr);

    QTabBar* Karteikasten = nullptr;
    QStackedWidget* Rahmen = nullptr;
    QWidget* Katalograhmen = nullptr;
    QTreeWidget* lKatalogliste = nullptr;
    QComboBox* LKatalogbörsenplatz = nullptr;
    QWidget* SuchRahmen = nullptr;
    QLineEdit* SuchbegriffFeld = nullptr;
    QComboBox* lWertpapierart = nullptr;
    QComboBox* LBörsenplätze = nullptr;
    QComboBox* LSuchSpeicherOrdner = nullptr;
    QPushButton* btnSuchen = nullptr;
    QTreeWidget* lTitelliste = nullptr;
    QPushButton* btnRealAktivieren = nullptr;
    QPushButton* btnAktivierenBidAsk = nullptr;
    QPushButton* btnDeaktivieren = nullptr;
    QPushButton* btnHilfe = nullptr;
    QPushButton* Okay = nullptr;

    // The trading place codes, one for each entry of LBörsenplätze.
    std::vector<std::string> Platzkuerzel;

    void ShowKataloge();
    void ShowTitelinKatalog();
    void ShowSuchergebnisTitel(const api::Liste<api::SearchHit>& liste);
    void Karteikasten_Click();
    void btnSuchen_Click();
    void SetzeAktivierung(bool Aktivieren, bool AlleKursarten);
    void btnHilfe_Click();
    void Okay_Click();

  private:
    void zeigeZeilen(const std::vector<titelauswahl::Zeile>& zeilen);
    std::string gewaehlterPlatz() const;
    QIcon Bilderliste[3];
};

namespace ZazuvurModul {
// Command 1020: the dialog, modal; closed with "Schließen" or its close box.
void ZeigeTitelauswahl(QWidget* eltern);
}  // namespace ZazuvurModul

}  // namespace vqx::zazuvur
