#pragma once
// rec_dave's title selection "Titelassistent für sino MX-PRO" (command 1020):
// symbol, exchange, catalogue and bid/ask of a new title, looked up by a
// symbol search over the dialog's own connection and picked in the search
// dialog frmTitelsuche; the list of all titles with deletion. The main window
// shows it modally, then saves the title list.
#include <QDialog>
#include <QString>
#include <memory>

#include "dave/titel/titelauswahl.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace vqx::dave {

class frmTitelsuche : public QDialog {
    Q_OBJECT

  public:
    explicit frmTitelsuche(QWidget* parent = nullptr);
    QTreeWidget* lTitelliste = nullptr;
    QPushButton* Okay = nullptr;
    QPushButton* Abbruch = nullptr;
    QString Tag;

    // A new search: the one row "Suche läuft...", OK disabled.
    void Beginne();
    // One answer: the first enables OK and empties the list.
    void ZeigeAntwort(const Suchantwort& antwort);
    void Okay_Click();
    void Abbruch_Click();

  protected:
    void reject() override;
};

class FrmTitelauswahl : public QDialog {
    Q_OBJECT

  public:
    // `suche`: the search connection (tests); none: over QTcpSocket.
    explicit FrmTitelauswahl(QWidget* parent = nullptr, std::unique_ptr<SinoSocket> suche = {});
    ~FrmTitelauswahl() override;

    QLineEdit* txtSymbol = nullptr;
    QComboBox* LBörsenplatz = nullptr;
    QComboBox* LOrdner = nullptr;
    QCheckBox* optBidAsk = nullptr;
    QCheckBox* optKeineTitelsuche = nullptr;
    QPushButton* btnZufügen = nullptr;
    QPushButton* btnHilfe = nullptr;
    QListWidget* lTitelliste = nullptr;
    QPushButton* btnLöschen = nullptr;
    QPushButton* Okay = nullptr;
    QPushButton* Hilfe = nullptr;
    frmTitelsuche* Suche = nullptr;
    QString Tag;

    Titelsuche& Suchverbindung() { return suche_; }
    void ZeigeOrdner();
    void btnZufuegen_Click();
    void btnLoeschen_Click();
    void btnHilfe_Click();
    void lTitelliste_DblClick(int zeile);

  private:
    Titelsuche suche_;
};

// Command 1020: the dialog, modal.
void ZeigeTitelauswahlDialog(QWidget* eltern);

}  // namespace vqx::dave
