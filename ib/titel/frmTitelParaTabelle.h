#pragma once
// "Kontrakte tabellarisch verwalten": the contract table over rec_ib's titles
// (Kontrakttabelle in the grid PNWTitelParaEditListe) with the defaults frame
// and the buttons; and "Neue VQX Titel zufügen", the dialog that adds the new
// titles made from edited rows. Command 1038 and the title manager's
// "Kontrakte..." show the table modally and free it.
#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

#include "ib/kern/titelobjekt.h"
#include "ib/titel/kontrakttabelle.h"
#include "ib/titel/PNWTitelParaEditListe.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QTreeWidget;

namespace vqx {

class frmNeueTitelAusTabelle : public QDialog {
    Q_OBJECT

public:
    explicit frmNeueTitelAusTabelle(QWidget* parent = nullptr);

    QGroupBox* Frame1 = nullptr;
    QTreeWidget* LNeueTitel = nullptr;
    QCheckBox* optUseOriginalOrdner = nullptr;
    QComboBox* LOrdner = nullptr;
    QComboBox* LAktivieren = nullptr;
    QPushButton* Abbruch = nullptr;
    QPushButton* Okay = nullptr;

    std::vector<std::shared_ptr<clTitelobjekt>> cNeueTitel;
    QString Tag;

    void ZeigeOrdner();
    void Okay_Click();
    void Abbruch_Click();

    // The one dialog of the run: loaded on first use, then kept hidden.
    static frmNeueTitelAusTabelle& Instanz();

protected:
    void reject() override { Abbruch_Click(); }
};

class frmTitelParaTabelle : public QDialog {
    Q_OBJECT

public:
    explicit frmTitelParaTabelle(titel::Titelbestand& bestand, QWidget* parent = nullptr);
    ~frmTitelParaTabelle() override;

    PNWTitelParaEditListe* LTitelliste = nullptr;
    QGroupBox* Vorgabenrahmen = nullptr;
    QPushButton* btnVorgabenUebertragen = nullptr;
    QPushButton* btnSpalteUebernehmen = nullptr;
    QCheckBox* optVorgabeÜberschreiben = nullptr;
    QCheckBox* optLeereVorgabeÜberschreiben = nullptr;
    QWidget* Buttonframe = nullptr;
    QPushButton* btnTitelNeuErstellen = nullptr;
    QPushButton* btnDeaktivieren = nullptr;
    QPushButton* btnEntfernen = nullptr;
    QPushButton* btnVerwerfen = nullptr;
    QPushButton* btnDatenspeichern = nullptr;
    QPushButton* Hilfe = nullptr;
    QPushButton* Abbruch = nullptr;

    QString Tag;

    titel::Kontrakttabelle& Logik() { return *logik_; }

    void VorgabenÜbernehmen(bool AlleSpalten);
    void btnEntfernen_Click();
    void Abbruch_Click();

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override { Abbruch_Click(); }

private:
    void schliesse();
    std::unique_ptr<titel::Kontrakttabelle> logik_;
    bool entladen_ = false;
};

namespace IBModul {
// Shows the contract table over `eltern` modally and frees it; errors reach
// the caller.
void ZeigeKontrakttabelle(QWidget* eltern);
}  // namespace IBModul

}  // namespace vqx
