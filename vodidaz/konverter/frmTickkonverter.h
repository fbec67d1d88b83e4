#pragma once
// "Tickdaten einpflegen": the tick converter's window. The folder tree lists
// a folder's ".dat" files; the user marks them, puts them in reading order,
// sets the time window, the signed correction and the options, and converts
// them into the fixed folder "VodidazTicks" of the program folder
// (tickkonverter.h). Its only entry is the options dialog's hidden
// "Konverter" button: InstalliereTickkonverter() fills that hook.
#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimeEdit;
class QToolButton;

namespace vqx {
class FolderTreeView;
}

namespace vqx::vodidaz {

class frmTickkonverter : public QDialog {
    Q_OBJECT

  public:
    explicit frmTickkonverter(QWidget* parent = nullptr);
    ~frmTickkonverter() override;

    FolderTreeView* Ordnerliste = nullptr;
    QListWidget* Dateiliste = nullptr;
    QToolButton* btnUp = nullptr;
    QToolButton* btnDown = nullptr;
    QPushButton* btnKonvertieren = nullptr;
    QTimeEdit* Importzeit[2] = {nullptr, nullptr};
    QTimeEdit* ZeitKorrekturWert = nullptr;
    QPushButton* btnZeitoffset = nullptr;
    QCheckBox* btnUseNullVolume = nullptr;
    QCheckBox* btnMitLII = nullptr;
    QProgressBar* FortschrittTitel = nullptr;
    QProgressBar* Fortschritt = nullptr;
    QLabel* PfadLabel = nullptr;
    QPushButton* Okay = nullptr;
    QPushButton* Hilfe = nullptr;

    QString Tag;

    void Ordnerliste_PathChanged(const QString& pfad);
    void Dateiliste_Click();
    void Verschiebe(int richtung);  // -1 up, +1 down
    void btnKonvertieren_Click();
    void Okay_Click();

    // A conversion is running (the window is disabled meanwhile).
    bool Laeuft() const { return laeuft_; }
    // Escape and a quit signal: while converting, the run stops after its
    // current line and then closes the window.
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    bool laeuft_ = false;
    bool abbrechen_ = false;
};

// Shows the converter modally over `eltern` and frees it.
void ZeigeTickkonverter(QWidget* eltern);
// Fills the options dialog's hook VodidazModul::ZeigeTickkonverter.
void InstalliereTickkonverter();

}  // namespace vqx::vodidaz
