#pragma once
// "Allgemeine Einstellungen" of rec_vodidaz: the two volume filters, the
// automatic data maintenance, market-depth recording and the back-fill
// time-out (10 to 600 seconds), as the options in memory hold them at load;
// two more boxes ("Bid/Ask wartet auf ersten Last-Kurs", Eurex volume) that
// this edition has no option for start unticked every time. Modal; "OK"
// (with a valid time-out) leaves Tag at "OK", anything else empty. The title
// manager's "Einstellungen" calls ZeigeEinstellungen, which takes a
// confirmed dialog over.
#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace vqx::vodidaz {

class frmVQXEinstellungen : public QDialog {
    Q_OBJECT

  public:
    static constexpr int TimeoutGrenze = 600;

    explicit frmVQXEinstellungen(QWidget* parent = nullptr);

    QCheckBox* optUmsatzfilter[2] = {};
    QCheckBox* optDatenpflege = nullptr;
    QCheckBox* optMarkttiefe = nullptr;
    QLineEdit* txtBFTimeout = nullptr;
    QCheckBox* optBidAskNachLast = nullptr;
    QCheckBox* optEurexVolumen = nullptr;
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
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;
};

namespace VodidazModul {
// Shows the dialog; when it is confirmed, the options take the boxes and the
// time-out (a whole number, at least 10) and the five keys are written
// ("0" or "1", the time-out as a number). True when confirmed.
bool ZeigeEinstellungen(QWidget* parent = nullptr);
}  // namespace VodidazModul

}  // namespace vqx::vodidaz
