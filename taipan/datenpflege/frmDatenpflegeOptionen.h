#pragma once
// rec_taipan's maintenance options dialog "Datenpflege": first day and start
// time or the whole history, last day or up to now, the titles (marked, all
// active, or from a back-fill priority on), the price kinds and the method.
// Its starters prepare it (DatenpflegeDialogVorbereitung), show it modally
// and read Tag ("OK" when started) and the controls afterwards. It is loaded
// once and then kept, hidden, with its last choices.
#include <QDialog>
#include <QString>
#include <optional>

#include "taipan/datenpflege/datenpflegeoptionen.h"

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QTimeEdit;

namespace vqx::taipan {

class frmDatenpflegeOptionen : public QDialog {
    Q_OBJECT

public:
    explicit frmDatenpflegeOptionen(QWidget* parent = nullptr);

    QGroupBox* Frame2 = nullptr;
    QDateEdit* Datumfeld = nullptr;
    QTimeEdit* Zeitfeld = nullptr;
    QCheckBox* optGesamteHistorie = nullptr;
    QCheckBox* optNeueBackfillmethode = nullptr;
    QGroupBox* Frame3[2] = {nullptr, nullptr};  // 0 title choice, 1 "Aktualisierung bis"
    QCheckBox* optAktualBisAktuell = nullptr;
    QDateEdit* BisDatumfeld = nullptr;
    QRadioButton* optWelcheTitel[2] = {nullptr, nullptr};
    QGroupBox* Frame4 = nullptr;
    QLabel* Label2 = nullptr;
    QSlider* BackFillPrioSchieber = nullptr;
    QLabel* BackfillPrioInfo = nullptr;
    QGroupBox* Frame1 = nullptr;
    QCheckBox* optBezahlt = nullptr;
    QCheckBox* optBrief = nullptr;
    QCheckBox* optGeld = nullptr;
    QPushButton* Okay = nullptr;
    QPushButton* Abbruch = nullptr;
    QPushButton* Hilfe = nullptr;

    // First day and start time, set by a valid "Starten".
    double Datum = 0;
    // "OK" after a valid "Starten", empty after cancel.
    QString Tag;

    // Fills the controls from the stored settings (the dialog's load).
    void Lade();
    // The controls as values, and back.
    TaiPanRTModul::DatenpflegeWahl Wahl() const;
    void SetzeWahl(const TaiPanRTModul::DatenpflegeWahl& w);
    // Frames, caption and enabled controls for a starter.
    void Vorbereiten(const TaiPanRTModul::DatenpflegeDialogVorbereitung& v);

public slots:
    void Okay_Click();
    void Abbruch_Click();
    void Hilfe_Click();
    void optAktualBisAktuell_Click();
    void optGesamteHistorie_Click();
    void optWelcheTitel_Click(int index);
    void BackFillPrioSchieber_Change();

protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;
    void reject() override;
};

// The one options dialog, loaded (from the settings) on first use.
frmDatenpflegeOptionen& DatenpflegeOptionenDialog();

}  // namespace vqx::taipan

namespace vqx::TaiPanRTModul {

// Prepares the one options dialog, shows it modally and returns the
// confirmed choices (nullopt when cancelled): the DatenpflegeDialog of the
// maintenance commands.
std::optional<DatenpflegeWahl> ZeigeDatenpflegeOptionen(const DatenpflegeDialogVorbereitung& v);

}  // namespace vqx::TaiPanRTModul
