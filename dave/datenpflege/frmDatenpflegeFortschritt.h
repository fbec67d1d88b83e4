#pragma once
// rec_dave's progress form "Kelmoran VQX Datenpflege mit sino MX-PRO": the
// title, price kind, date and status lines, the progress bar and the cancel
// button; its 250 ms timer drives the run (DaveDatenpflegelauf, with its
// history connection BackfillSock). Automatic runs and the run over all
// active titles show it in the main window's pane 2, the title manager
// modally. Unloading the form (its deletion) ends the run; an unload from
// inside the form's own step (a quit during the merge) frees it once the
// step has returned (its guard).
#include <QDialog>
#include <QPointer>
#include <memory>

#include "dave/datenpflege.h"
#include "dave/datenpflegelauf.h"
#include "recorder/fensterwache.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vqx::dave {

class frmDatenpflegeFortschritt : public QDialog, public DatenpflegeAnsicht {
    Q_OBJECT

  public:
    explicit frmDatenpflegeFortschritt(std::shared_ptr<DaveDatenpflegelauf> lauf = {},
                                       QWidget* parent = nullptr);
    ~frmDatenpflegeFortschritt() override;

    QLabel* Titellabel = nullptr;
    QLabel* Kursartlabel = nullptr;
    QLabel* Datumlabel = nullptr;
    QLabel* Statuslabel = nullptr;
    QProgressBar* Fortschritt = nullptr;
    QPushButton* btnAbbruch = nullptr;
    QTimer* Zeitgeber = nullptr;

    DaveDatenpflegelauf& Lauf() { return *lauf_; }
    void StarteBackfill(const Datenpflegeauftrag& auftrag, Datenpflegeende ende);
    void btnAbbruch_Click();

    // ---- DatenpflegeAnsicht ----
    void ZeigeTitel(const std::string& text) override;
    void ZeigeKursart(const std::string& text) override;
    void ZeigeDatum(const std::string& text) override;
    void ZeigeStatus(const std::string& text) override;
    void Verstecke() override;
    void setzeMaximum(float maximum) override;
    void setzeWert(float wert) override;
    void setzeAbbruchAktiv(bool aktiv) override;

  protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

  private:
    std::shared_ptr<DaveDatenpflegelauf> lauf_;
    Fensterwache wache_{*this};
};

// The form behind DaveModul's Datenpflegefenster: it lives while the module
// holds it; its end unloads the form (and so the run).
class DaveDatenpflegefenster final : public Datenpflegefenster {
  public:
    explicit DaveDatenpflegefenster(std::shared_ptr<DaveDatenpflegelauf> lauf = {});
    ~DaveDatenpflegefenster() override;
    bool Sichtbar() const override;
    void StarteBackfill(const Datenpflegeauftrag& auftrag, Datenpflegeende ende) override;
    frmDatenpflegeFortschritt* Form() const { return form_; }

  private:
    QPointer<frmDatenpflegeFortschritt> form_;
};

}  // namespace vqx::dave
