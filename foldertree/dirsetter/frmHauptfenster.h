#pragma once
// dirsetter's window "Datenordner für VQX festlegen": one row per edition
// (0..6) and the common row (10), each with its folder, "Wählen..." and
// "Stand."; "Speichern" and "Schließen". The rules live in Datenordner.
#include <QWidget>

#include <array>

#include "foldertree/dirsetter/datenordner.h"

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vqx {

class frmHauptfenster : public QWidget {
    Q_OBJECT

public:
    explicit frmHauptfenster(QWidget* parent = nullptr);

    // Control arrays indexed by row: 0..6 and dirsetter::GemeinsameZeile (10);
    // 7..9 stay empty.
    static constexpr int Zeilen = dirsetter::GemeinsameZeile + 1;
    QLabel* Label1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    std::array<QLabel*, dirsetter::Editionen.size()> Label2{};
    std::array<QLineEdit*, Zeilen> txtOrdner{};
    std::array<QPushButton*, Zeilen> btnOrdnerwahl{};
    std::array<QPushButton*, Zeilen> btnSetStandard{};
    QGroupBox* Frame2 = nullptr;
    QCheckBox* optGemeinsameVersion = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* btnFertigstellen = nullptr;
    QPushButton* btnEnde = nullptr;

    bool Geaendert() const { return daten_.Geaendert(); }
    // True once the program ends (the window has closed for good).
    bool Beendet() const { return beendet_; }

public slots:
    void Form_Load();
    void btnOrdnerwahl_Click(int index);
    void btnSetStandard_Click(int index);
    void optGemeinsameVersion_Click();
    void btnFertigstellen_Click();
    void btnEnde_Click();

protected:
    // The close box runs the logic of "Schließen"; the close that follows
    // agreement passes.
    void closeEvent(QCloseEvent* e) override;

private:
    void baueZeile(QGridLayout* raster, int zeile, int index, QWidget* beschriftung);
    void zeigeZeile(int index);

    dirsetter::Datenordner daten_;
    bool beendet_ = false;
};

}  // namespace vqx
