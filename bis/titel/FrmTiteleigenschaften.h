#pragma once
// "Titel bearbeiten": name, connection information (WKN, venue, instrument
// type, expiry, strike, 256ths format, market depth) and back-fill priority
// of one rec_bis title. The rules live in titeleigenschaften.h.
//
// Entry points (the title manager's "Eigenschaften"):
//   bis::ZeigeTiteleigenschaften(titel, eltern, zeile);      // the title object
//   bis::ZeigeTiteleigenschaften("T-846959-3-0-0", eltern);  // or its key
// True when the user confirmed a change. `zeile` (optional) is called with
// the edited title before the title list is saved, so the manager refreshes
// its row (tag := TitelID, name, WKN, venue, bold for a priority above 0).
// By hand: set AktTitel, call ShowTitelPara, exec(); Tag is "OK" after a
// confirmed change, empty after "Abbrechen", Escape or the close box.
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace vqx::bis {

class clTitelDef;
struct Titelfelder;

class FrmTiteleigenschaften : public QDialog {
    Q_OBJECT

  public:
    static constexpr const char* Titel = "Titel bearbeiten";

    // Form_Load: the venue list.
    explicit FrmTiteleigenschaften(QWidget* parent = nullptr);

    QLineEdit* txtName = nullptr;
    QLineEdit* txtOrdner = nullptr;  // shown only
    QLineEdit* txtDatei = nullptr;   // shown only
    QGroupBox* Frame1 = nullptr;     // "Verbindungsinformation"
    QLineEdit* txtWKN = nullptr;
    QComboBox* LHandelsplatz = nullptr;  // item data: HP_ID
    QComboBox* LTyp = nullptr;
    QLineEdit* txtMonat = nullptr;
    QLineEdit* txtJahr = nullptr;
    QLineEdit* txtBasis = nullptr;
    QCheckBox* opt256telFormat = nullptr;
    QCheckBox* optMarkttiefe = nullptr;
    QSlider* BackFillPrioSchieber = nullptr;  // -5 .. 5
    QLabel* BackfillPrioInfo = nullptr;
    QPushButton* Okay = nullptr;
    QPushButton* Abbruch = nullptr;
    QPushButton* Hilfe = nullptr;

    std::shared_ptr<clTitelDef> AktTitel;
    // Called at confirmation with the edited title (the manager's row).
    std::function<void(const clTitelDef&)> ZeileAktualisieren;
    QString Tag;

    void ShowTitelPara();
    // What the controls hold now.
    Titelfelder Felder() const;

  public:  // handlers
    void LTyp_Click();
    void BackFillPrioSchieber_Change();
    void Okay_Click();
    void Abbruch_Click();

  protected:
    void reject() override { Abbruch_Click(); }
};

bool ZeigeTiteleigenschaften(const std::shared_ptr<clTitelDef>& titel, QWidget* eltern,
                             std::function<void(const clTitelDef&)> zeile = {});
// The title under its key in the title collection; false when there is none.
bool ZeigeTiteleigenschaften(const std::string& titelID, QWidget* eltern,
                             std::function<void(const clTitelDef&)> zeile = {});

}  // namespace vqx::bis
