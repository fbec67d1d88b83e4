#pragma once
// "Kelmoran VQX Datenpflege mit Zazuvur": the title, step, date and price
// kind of a back-fill (Nachtrag), its progress and the cancel button with its
// question. Shown modally by the starters below; its showing runs the
// back-fill, which hides it at the end. The back-fill reaches the window
// only through its view pointer, which the window clears when it goes.
#include <memory>
#include <string>
#include <vector>

#include "recorder/frmDatenpflegeformular.h"
#include "zazuvur/datenpflege/nachtrag.h"

namespace vqx::zazuvur {

class frmDatenpflegeFortschritt : public frmDatenpflegeformular, public Pflegeansicht {
    Q_OBJECT

  public:
    static constexpr const char* Standardtitel = "Kelmoran VQX Datenpflege mit Zazuvur";

    explicit frmDatenpflegeFortschritt(std::shared_ptr<Nachtrag> nachtrag, QWidget* parent = nullptr);
    ~frmDatenpflegeFortschritt() override;

    Nachtrag& Lauf() { return *nachtrag_; }

    // ---- Pflegeansicht ----
    void ZeigeTitel(std::string_view text) override;
    void ZeigeDatum(std::string_view text) override;
    void ZeigeStatus(std::string_view text) override;
    void ZeigeKursart(std::string_view text) override;
    void Verstecke() override;
    void setzeMaximum(float maximum) override;
    void setzeWert(float wert) override;
    void setzeAbbruchAktiv(bool aktiv) override;

  protected:
    void Abbrechen() override;
    void showEvent(QShowEvent* e) override;

  private:
    std::shared_ptr<Nachtrag> nachtrag_;
};

namespace ZazuvurModul {
// Shows the window modally for the back-fill and returns when it has ended
// and the window is gone.
void ZeigeDatenpflegeFortschritt(const std::shared_ptr<Nachtrag>& nachtrag, QWidget* eltern);
// The start-up's back-fill of the active titles from midnight (nothing when
// none is active); its errors are said once it has ended, never in a box.
void DatenpflegeAktiveTitel(QWidget* eltern);
// The back-fill of the spans between a title's day list and its stream's
// first trade, for the titles whose stream began after their run
// (Anschlusstitel); nothing when there are none. A back-fill under way is
// let end first. Its errors are said once it has ended, never in a box.
void DatenpflegeAnschluesse(QWidget* eltern);
// The title manager's back-fill of the marked titles (keys, active or not):
// the options dialog first; Starten stores its time, which becomes the start.
void DatenpflegeMarkierteTitel(QWidget* eltern, const std::vector<std::string>& titel);
}  // namespace ZazuvurModul

}  // namespace vqx::zazuvur
