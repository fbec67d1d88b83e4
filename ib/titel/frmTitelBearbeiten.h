#pragma once
// "Titeleinstellungen bearbeiten": the contract and recording settings of one
// rec_ib title. The title keeps its tick files; their headers get the new
// contract, an active title is subscribed anew, the title list is saved.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <string>

#include "ib/titel/kontraktformular.h"
#include "recorder/titelbestand.h"
#include "recorder/titelverwaltung.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTimeEdit;

namespace vqx {

class clTitelobjekt;

// The dialog's values as the take-over reads them.
struct Titelaenderung {
    bool lokalesSymbol = false;
    std::string symbol, boerse, typ, monat, jahr, multiplikator, basispreis, recht, waehrung;
    double startZeit = 0;  // time of day
    bool markttiefe = false, negativeWerte = false, ohneGesamtvolumen = false;
    std::string zeitkorrektur = "0";  // seconds, as typed
    std::int16_t prioritaet = 0;
};

namespace titel {
// The checks of "OK": the message of the first that fails, else empty.
std::string PruefeTitelaenderung(const Titelaenderung& a);
// Takes the values over into the title, in the edit's order: switched off
// when active, fields set, headers of the trade, ask, bid and volume files
// rewritten, switched on again, list saved. Any error restores the title as
// it was (fields and recording) and is raised again; nothing is saved then.
void UebernimmTitelaenderung(Titelbestand& bestand, std::int32_t id, const Titelaenderung& a);
}  // namespace titel

class frmTitelBearbeiten : public QDialog {
    Q_OBJECT

public:
    explicit frmTitelBearbeiten(QWidget* parent = nullptr);

    QLineEdit* txtDateiname = nullptr;
    QRadioButton* optSymbolModus[2] = {nullptr, nullptr};
    QLineEdit* txtSymbol = nullptr;
    QComboBox* LBörsenplatz = nullptr;
    QComboBox* LTyp = nullptr;
    QLineEdit* txtMonat = nullptr;
    QLineEdit* txtJahr = nullptr;
    QLineEdit* txtMultiplikator = nullptr;
    QLineEdit* txtBasispreis = nullptr;
    QComboBox* LRecht = nullptr;
    QComboBox* LWährung = nullptr;
    QTimeEdit* StartUhrzeit = nullptr;
    QCheckBox* optLevelII = nullptr;
    QCheckBox* optAllowNegativeValues = nullptr;
    QCheckBox* optDontUseGesamtvolumen = nullptr;
    QLineEdit* txtZeitkorrektur = nullptr;
    QSpinBox* Zeitkorrekturschritte = nullptr;  // the up-down beside it
    QSlider* BackFillPrioSchieber = nullptr;
    QLabel* BackfillPrioInfo = nullptr;
    QPushButton* Hilfe = nullptr;
    QPushButton* Abbruch = nullptr;
    QPushButton* Okay = nullptr;

    bool HasChanged = false;
    QString Tag;

    // Fills the controls from the title (the edit button's steps 2 to 4).
    void Fuelle(const clTitelobjekt& titel, const std::string& dateipfad);
    Titelaenderung Werte() const;

    void Okay_Click();
    void Abbruch_Click();

protected:
    void reject() override { Abbruch_Click(); }
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

private:
    titel::Kontraktformular kontrakt_;
};

namespace IBModul {
// The edit button: fills and shows the dialog over `eltern`, takes a
// confirmed change over. True when something was taken over.
bool BearbeiteTitel(titel::Titelbestand& bestand, std::int32_t id, QWidget* eltern);
}  // namespace IBModul

}  // namespace vqx
