#pragma once
// "Datenpflege": before a back-fill of the marked titles, the time of day
// from which the day's trades are taken. Loaded at its first use and kept for
// the run (its buttons only hide it, so a later use shows what the last one
// left); its close box unloads it. Tag "OK" after "Starten", else empty.
#include <QDialog>
#include <QString>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QPushButton;
class QTimeEdit;

namespace vqx::zazuvur {

class frmDatenpflegeOptionen : public QDialog {
    Q_OBJECT

  public:
    // Load: the stored time, Bezahlt checked, today's date shown disabled.
    explicit frmDatenpflegeOptionen(QWidget* parent = nullptr);

    QGroupBox* Frame1 = nullptr;
    QCheckBox* optBezahlt = nullptr;
    QCheckBox* optBrief = nullptr;
    QCheckBox* optGeld = nullptr;
    QGroupBox* Frame2 = nullptr;
    QTimeEdit* Zeitfeld = nullptr;
    QDateEdit* Datumfeld = nullptr;
    QPushButton* Okay = nullptr;
    QPushButton* Abbruch = nullptr;
    QPushButton* Hilfe = nullptr;
    QString Tag;

    // The chosen time of day as a fraction of a day.
    double Uhrzeit() const;

    void Okay_Click();
    void Abbruch_Click();
    void reject() override;  // Esc: "Abbrechen"

  protected:
    void closeEvent(QCloseEvent* e) override;
};

namespace ZazuvurModul {
// The dialog of this run, loaded at its first use (again after its close box).
frmDatenpflegeOptionen& DatenpflegeOptionenDialog();
}  // namespace ZazuvurModul

}  // namespace vqx::zazuvur
