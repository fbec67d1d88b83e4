#pragma once
// The back-fill's progress form "Kelmoran VQX Datenpflege mit IB". It carries
// the run (DatenpflegeLauf, with its TWS control IBBackfill), drives it with
// its timer, shows its progress and offers the cancel button. Automatic runs
// and the run over all active titles show it in the main window's pane 2;
// shown as a window of its own (modally) it starts the run itself.
//
// Unloading (Entlade) ends the run and frees the form once no handler of the
// form is running any more (the shell's window guard), so the main loop may
// unload it in the middle of a run, even from an event that runs inside the
// form's own timer step.
#include <QDialog>
#include <QPointer>
#include <memory>

#include "ib/backfill/datenpflegelauf.h"
#include "recorder/fensterwache.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vqx {

class frmDatenpflegeFortschritt : public QDialog, public DatenpflegeAnsicht {
    Q_OBJECT

public:
    explicit frmDatenpflegeFortschritt(QWidget* parent = nullptr);
    ~frmDatenpflegeFortschritt() override;

    QLabel* Titellabel = nullptr;
    QLabel* Datumlabel = nullptr;
    QLabel* AktuelleTitelLabel = nullptr;
    QLabel* Statuslabel = nullptr;
    QLabel* Kursartlabel = nullptr;
    QLabel* Label1 = nullptr;
    QProgressBar* Fortschritt = nullptr;
    QPushButton* btnAbbruch = nullptr;
    // Drives the run every 50 ms while it lasts.
    QTimer* Zeitgeber = nullptr;

    // The run with its public variables (cAktualTitel, Startdatum, Abbruch ...).
    DatenpflegeLauf& Lauf() { return *lauf_; }
    const std::shared_ptr<DatenpflegeLauf>& LaufZeiger() const { return lauf_; }

    // Starts the run and its timer; returns at once (IBModul::BackfillLaeuft
    // tells when the run is over).
    void StarteBackfill();
    // One step of the run (the timer; a test pump calls it too).
    void Zeitgeber_Timer();
    // Unloads the form: ends the run, disconnects IBBackfill, lets pending
    // events run, hides the form and frees it later.
    void Entlade();
    bool Entladen() const { return entladen_; }

    // ---- DatenpflegeAnsicht ----
    void ZeigeTitel(const std::string& text) override;
    void ZeigeDatum(const std::string& text, bool rot) override;
    void ZeigeTitelposition(const std::string& text) override;
    void ZeigeStatus(const std::string& text) override;
    void ZeigeStatusHinweis(bool an) override;
    void ZeigeKursart(const std::string& text) override;
    void Verstecke() override;
    void Signalton() override;
    void setzeMaximum(float maximum) override;
    void setzeWert(float wert) override;
    void setzeAbbruchAktiv(bool aktiv) override;

public slots:
    void btnAbbruch_Click();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    std::shared_ptr<DatenpflegeLauf> lauf_;
    bool entladen_ = false;
    // The form's handlers on the stack; it is freed when the last has returned.
    Fensterwache wache_{*this};
};

}  // namespace vqx
