#pragma once
// The progress form of a data-maintenance run ("Kelmoran VQX Datenpflege mit
// BIS"): title, date and status lines, the cancel button with its question,
// and the 1000 ms timer of the answer time-out. It shows a Datenpflegelauf
// held by shared_ptr and holds it too, so a run that ends and is let go by
// its starter while the form is still waiting for its deletion stays valid.
// An unload from inside the form's own step frees it once the step has
// returned (its guard).
#include <QWidget>
#include <memory>

#include "recorder/fensterwache.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vqx::bis {

class Datenpflegelauf;

class frmDatenpflegeFortschritt : public QWidget {
    Q_OBJECT

  public:
    frmDatenpflegeFortschritt(Datenpflegelauf& lauf, QWidget* parent = nullptr);
    ~frmDatenpflegeFortschritt() override;

    QLabel* Titellabel = nullptr;
    QLabel* Datumlabel = nullptr;
    QLabel* Statuslabel = nullptr;
    QProgressBar* Fortschritt = nullptr;
    QPushButton* btnAbbruch = nullptr;
    QTimer* Zeitgeber = nullptr;

  private:
    std::shared_ptr<Datenpflegelauf> lauf_;
    Fensterwache wache_{*this};
};

}  // namespace vqx::bis
