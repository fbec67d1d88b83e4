#pragma once
// rec_dave's title edit dialog "Titel bearbeiten": the trade file's path, the
// start time, the time correction in seconds, symbol and exchange, market
// depth, negative prices, no zero volume and the back-fill priority.
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;
class QTimeEdit;

namespace vqx::dave {

class frmTitelBearbeiten : public QDialog {
    Q_OBJECT

  public:
    explicit frmTitelBearbeiten(QWidget* parent = nullptr);

    QLineEdit* txtDateiname = nullptr;
    QTimeEdit* StartUhrzeit = nullptr;
    QSpinBox* txtZeitkorrektur = nullptr;  // with its arrows (UpDown1), -32000 to 32000
    QLineEdit* txtSymbol = nullptr;
    QComboBox* LBörsenplatz = nullptr;
    QCheckBox* optLevelII = nullptr;
    QCheckBox* optAllowNegativeValues = nullptr;
    QCheckBox* optKeinNullVolumen = nullptr;
    QSlider* BackFillPrioSchieber = nullptr;
    QLabel* BackfillPrioInfo = nullptr;
    bool HasChanged = false;
    QString Tag;

    void Okay_Click();
    void Abbruch_Click();

  protected:
    void reject() override { Abbruch_Click(); }
};

}  // namespace vqx::dave
