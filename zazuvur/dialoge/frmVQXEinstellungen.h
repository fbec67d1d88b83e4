#pragma once
// "Allgemeine Einstellungen" of rec_zazuvur: the two volume filters and the
// automatic back-fill. Modal; "OK" leaves Tag at "OK", anything else empty.
// The caller reads Tag and the boxes (ZeigeEinstellungen does it all: the
// title manager's "Einstellungen").
#include <QDialog>
#include <QString>

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace vqx::zazuvur {

class frmVQXEinstellungen : public QDialog {
    Q_OBJECT

  public:
    // Each box shows its option of ZazuvurModul::Optionen.
    explicit frmVQXEinstellungen(QWidget* parent = nullptr);

    QGroupBox* Frame3 = nullptr;
    QCheckBox* optDatenpflege = nullptr;
    QGroupBox* Frame1 = nullptr;
    QCheckBox* optUmsatzfilter[2] = {};
    QPushButton* Okay = nullptr;
    QPushButton* Abbruch = nullptr;
    QPushButton* Hilfe = nullptr;

    QString Tag;

  public slots:
    void Okay_Click();
    void Abbruch_Click();
    void Hilfe_Click();

  protected:
    void reject() override;
    void closeEvent(QCloseEvent* e) override;
};

namespace ZazuvurModul {
// Shows the dialog; when it is confirmed, the options take the boxes' states
// and the three keys are written ("1" or "0"); the filters apply to the next
// tick, the back-fill switch at the next start. True when confirmed.
bool ZeigeEinstellungen(QWidget* parent = nullptr);
}  // namespace ZazuvurModul

}  // namespace vqx::zazuvur
