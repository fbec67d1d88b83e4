#pragma once
// The progress window of a back-fill run as rec_taipan and rec_zazuvur show
// it: framed lines for the title, the step, the date and the price kind (an
// edition adds the title's position and the prices, or a caption above the
// bar), the progress bar and "&Abbrechen". The cancel button and the close
// box ask "Datenpflege jetzt abbrechen?"; a Ja reaches the edition's
// Abbrechen. A close from code passes without a question. The window's
// handlers that run its run hold its guard (wache_), so an unload from
// inside them frees the window only once they have returned. It closes by
// itself: without a display it is not announced as waiting for an answer.
#include <QDialog>
#include <string>

#include "recorder/fensterwache.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace vqx {

struct Datenpflegezeilen {
    std::string caption;
    std::string titeltext = "Titel:";  // the first line's design text
    bool titelposition = false;        // "AktuelleTitelLabel" after the title
    bool kurse = false;                // "Kurselabel" after the date
    bool balkentext = false;           // "Fortschritt" above the bar ("Label1")
    int breite = 439;                  // design size in pixels
    int hoehe = 230;
};

class frmDatenpflegeformular : public QDialog {
    Q_OBJECT

public:
    explicit frmDatenpflegeformular(const Datenpflegezeilen& zeilen, QWidget* parent = nullptr);

    QLabel* Titellabel = nullptr;
    QLabel* AktuelleTitelLabel = nullptr;  // only with `titelposition`
    QLabel* Statuslabel = nullptr;
    QLabel* Datumlabel = nullptr;
    QLabel* Kurselabel = nullptr;  // only with `kurse`
    QLabel* Kursartlabel = nullptr;
    QLabel* Label1 = nullptr;  // only with `balkentext`
    QProgressBar* Fortschritt = nullptr;
    QPushButton* btnAbbruch = nullptr;

    // Asks; on Ja (and the window still there) Abbrechen runs.
    void btnAbbruch_Click();
    // Esc asks like the button.
    void reject() override;

    // The bar's maximum (at least 1) and value (kept within it).
    void SetzeFortschrittMaximum(int n);
    void SetzeFortschrittWert(int n);

protected:
    virtual void Abbrechen() = 0;
    void closeEvent(QCloseEvent* e) override;

    Fensterwache wache_{*this};
};

}  // namespace vqx
