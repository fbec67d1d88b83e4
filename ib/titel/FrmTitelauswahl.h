#pragma once
// The title wizard "Titelassistent für Interactive Broker": a new contract
// from its fields and a catalogue, added as an active title; on the right
// every title, double click for a template, marked lines deletable. The
// caller (command 1020) shows it modally and saves the title list after it.
#include <QDialog>
#include <QString>

#include "ib/titel/kontraktformular.h"
#include "ib/titel/titelassistent.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace vqx {

class FrmTitelauswahl : public QDialog {
    Q_OBJECT

public:
    explicit FrmTitelauswahl(QWidget* parent = nullptr);
    ~FrmTitelauswahl() override;

    QRadioButton* optSymbolModus[2] = {nullptr, nullptr};
    QLabel* Label2 = nullptr;  // the symbol's label
    QLineEdit* txtSymbol = nullptr;
    QComboBox* LBörsenplatz = nullptr;
    QPushButton* btnExchangeInfo = nullptr;
    QComboBox* LTyp = nullptr;
    QLineEdit* txtMonat = nullptr;
    QLineEdit* txtJahr = nullptr;
    QLineEdit* txtMultiplikator = nullptr;
    QLineEdit* txtBasispreis = nullptr;
    QComboBox* LRecht = nullptr;
    QComboBox* LWährung = nullptr;
    QCheckBox* optBidAsk = nullptr;
    QComboBox* LOrdner = nullptr;
    QPushButton* btnHilfe = nullptr;
    QPushButton* btnZufügen = nullptr;
    QListWidget* LTitelliste = nullptr;
    QPushButton* btnLöschen = nullptr;
    QPushButton* Hilfe = nullptr;
    QPushButton* Okay = nullptr;

    // "OK" after "&Fertig".
    QString Tag;

    // Fills the catalogue box and chooses the catalogue shown last.
    void ZeigeOrdner();
    // The inputs as typed.
    titel::Titeleingabe Eingabe() const;

public:  // handlers (plain methods: moc reads no umlauts)
    void btnZufügen_Click();
    void btnLöschen_Click();
    void LTitelliste_DblClick();
    void btnExchangeInfo_Click();
    void btnHilfe_Click();
    void Okay_Click();

protected:
    void reject() override;  // Escape: the wizard closes at once
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

private:
    void fuelleTitelliste();
    void speichereOrdner();
    titel::Kontraktformular kontrakt_;
    bool gespeichert_ = false;
};

namespace IBModul {
// Command 1020's dialog: shows the wizard modally over `eltern` and returns
// when it has closed.
void ZeigeTitelassistent(QWidget* eltern);
}  // namespace IBModul

}  // namespace vqx
