#pragma once
// rec_taipan's run window "Kelmoran VQX Datenpflege mit Tai-Pan RT": the
// labels and progress of a DatenpflegeLauf and its cancel button. The window
// only shows the run and asks to cancel it; the run goes on by its own timer.
// It is either docked in the main window's pane 2 (automatic runs and the
// main window's command; the starter starts the run) or shown modally as a
// window of its own, which starts the run when shown and ends the modal
// display when the run hides it (FuehreDatenpflegeModalAus).
#include <memory>
#include <string>

#include "recorder/frmDatenpflegeformular.h"
#include "taipan/datenpflege/datenpflege.h"

class QDockWidget;
class QMainWindow;

namespace vqx::taipan {

class frmDatenpflegeFortschritt : public frmDatenpflegeformular, public DatenpflegeAnsicht {
    Q_OBJECT

public:
    static constexpr const char* Standardtitel = "Kelmoran VQX Datenpflege mit Tai-Pan RT";

    explicit frmDatenpflegeFortschritt(QWidget* parent = nullptr);
    ~frmDatenpflegeFortschritt() override;

    // The run this window shows (and cancels); the window reports to it
    // until either is gone.
    void SetzeLauf(const std::shared_ptr<DatenpflegeLauf>& lauf);
    std::shared_ptr<DatenpflegeLauf> Lauf() const { return lauf_.lock(); }

    // ---- DatenpflegeAnsicht ----
    void ZeigeTitel(const std::string& text) override;
    void ZeigeTitelposition(const std::string& text) override;
    void ZeigeStatus(const std::string& text, bool rotAufSchwarz) override;
    void ZeigeDatum(const std::string& text) override;
    void ZeigeKurse(const std::string& text) override;
    void ZeigeKursart(const std::string& text) override;
    void FortschrittMaximum(int n) override;
    void FortschrittWert(int n) override;
    void Verstecke() override;

protected:
    // Ja to the cancel question: the run ends.
    void Abbrechen() override;
    void showEvent(QShowEvent* e) override;

private:
    std::weak_ptr<DatenpflegeLauf> lauf_;
};

// Docking pane 2 of a main window: created on first use at the right side,
// titled, holding a new borderless run window; removed with its window when
// the run has ended.
Datenpflegepane DatenpflegepaneIn(QMainWindow* fenster);
// The pane while it exists (tests).
QDockWidget* Datenpflegedock(QMainWindow* fenster);

}  // namespace vqx::taipan

namespace vqx::TaiPanRTModul {

// Runs `lauf` in a modal run window of its own under `caption` (the title
// manager's maintenance of marked titles): Datenpflege and
// ManuelleDatenpflegeLaeuft are set while it lasts, so the status handler
// and the timers see it. Returns when the run has ended and the window is
// gone; true when it was carried out and not cancelled. Refuses nothing:
// the caller checks DatenpflegeBesetzt() first.
bool FuehreDatenpflegeModalAus(const std::shared_ptr<taipan::DatenpflegeLauf>& lauf, const std::string& caption,
                               QWidget* eltern = nullptr);

}  // namespace vqx::TaiPanRTModul
