#pragma once
// The progress form of a data-maintenance run ("Kelmoran VQX Datenpflege mit
// BIS"): title, date and status lines, the cancel button with its question,
// and the 1000 ms timer of the answer time-out. It shows a Datenpflegelauf
// that lives elsewhere (the starter owns it).
#include <QWidget>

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
    Datenpflegelauf* lauf_;
};

}  // namespace vqx::bis
