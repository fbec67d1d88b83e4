#pragma once
// rec_vodidaz's title edit dialog "Titeleinstellungen bearbeiten": symbol,
// venue and security type (the feed's identifiers), the trade file's path
// (shown only), market depth and the time correction in seconds. The caller
// fills it, clears HasChanged, shows it modally and reads it when Tag is
// "OK" (bearbeitung.h takes the values over).
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace vqx::vodidaz {

class frmTitelBearbeiten : public QDialog {
    Q_OBJECT

  public:
    explicit frmTitelBearbeiten(QWidget* parent = nullptr);

    QLineEdit* txtSymbol = nullptr;
    QComboBox* LBörsenplatz = nullptr;
    QComboBox* LTyp = nullptr;
    QLineEdit* txtDateiname = nullptr;
    QCheckBox* optLevelII = nullptr;
    QLineEdit* txtZeitkorrektur = nullptr;
    QSpinBox* UpDown1 = nullptr;  // the arrows beside the correction, -32000 to 32000
    QPushButton* Okay = nullptr;
    QPushButton* Abbruch = nullptr;
    QPushButton* Hilfe = nullptr;

    // Set when symbol, venue or type change; the caller clears it.
    bool HasChanged = false;
    QString Tag;

    void Okay_Click();
    void Abbruch_Click();

  protected:
    void reject() override { Abbruch_Click(); }
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;
};

}  // namespace vqx::vodidaz
