#pragma once
// "Titeleinstellungen bearbeiten": the recording options and the back-fill
// priority of one rec_taipan title, or of several marked titles at once. The
// dialog only presents the controls and keeps the priority text in step
// with the slider; the caller fills it and takes the values over.
//
// Entry point (the title manager):
//   taipan::frmTitelBearbeiten d(eltern);
//   d.AddInfo("Name", titel.Name); ...              // rows of LInfo
//   d.optTicksZusammenfassen->setChecked(...);      // Qt::PartiallyChecked
//   d.optKeinWochenende->setChecked(...);           //   through setCheckState
//   d.optMarkttiefe->setChecked(...);               //   for "mixed"
//   d.BackFillPrioSchieber->setValue(-2);           // raise Change at least once,
//   d.BackFillPrioSchieber->setValue(prioritaet);   //   then the title's value
//   d.exec();
//   if (d.Tag == "OK") ... read the check boxes and BackFillPrioSchieber->value()
// Enter confirms ("OK"), Escape and the close box cancel (empty Tag).
#include <QDialog>
#include <QString>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QTreeWidget;

namespace vqx::taipan {

class frmTitelBearbeiten : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* Titel = "Titeleinstellungen bearbeiten";

    explicit frmTitelBearbeiten(QWidget* parent = nullptr);

    QGroupBox* Frame1 = nullptr;  // "Informationen"
    QTreeWidget* LInfo = nullptr;  // two columns, both "Angabe"
    QGroupBox* Frame2 = nullptr;  // "Optionen"
    QCheckBox* optTicksZusammenfassen = nullptr;
    QCheckBox* optKeinWochenende = nullptr;
    QCheckBox* optMarkttiefe = nullptr;
    QLabel* Label1 = nullptr;
    QSlider* BackFillPrioSchieber = nullptr;  // -5 .. 5
    QLabel* BackfillPrioInfo = nullptr;       // "(normal)" until the slider first reports
    QPushButton* Okay = nullptr;
    QPushButton* Abbruch = nullptr;
    QPushButton* Hilfe = nullptr;

    // "OK" after Okay, empty after Abbruch.
    QString Tag;

    // Adds a row of LInfo.
    void AddInfo(const std::string& angabe, const std::string& wert);

    void Okay_Click();
    void Abbruch_Click();
    // Scroll and Change of the slider.
    void BackFillPrioSchieber_Change();

protected:
    void reject() override { Abbruch_Click(); }
};

}  // namespace vqx::taipan
