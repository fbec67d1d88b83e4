#pragma once
// "Stammdaten": the master data of one Tai-Pan RT security, description and
// value (rows from stammdaten.h). One window for the whole run, hidden after
// use; "Schließen" is the default and the cancel button.
//
// Entry point (the selection's double click):
//   taipan::ZeigeStammdaten(symbolNr, eltern);
#include <QDialog>
#include <QString>
#include <cstdint>
#include <string>

class QPushButton;
class QTreeWidget;

namespace vqx::taipan {

class frmStammdaten : public QDialog {
    Q_OBJECT

public:
    explicit frmStammdaten(QWidget* parent = nullptr);

    QTreeWidget* LTitelliste = nullptr;  // "Beschreibung", "Wert"
    QPushButton* Okay = nullptr;         // "Schließen"
    QString Tag;

    // Adds a row unless the value is not worth showing (ZeigeStammdatum).
    void AddEintrag(const std::string& Bezeichnung, const std::string& Wert, bool Immer);
    void Okay_Click();

protected:
    void reject() override { Okay_Click(); }
};

// The window of this run, made at its first use.
frmStammdaten& StammdatenFenster();

// Reads the security's master data from the server (TaiPanRTModul::DIVOAnwendung)
// into the window and shows it modally over `eltern`. A symbol number not
// above 0 opens nothing.
void ZeigeStammdaten(std::int32_t symbolNr, QWidget* eltern);

}  // namespace vqx::taipan
