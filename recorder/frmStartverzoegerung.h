#pragma once
// The start delay of "/W". Start-up shows it and drives the wait.
// (No Q_OBJECT: the meta-object compiler cannot read the class name.)
#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vqx {

// "Kelmoran VQX Startverzögerung": the bar runs down in quarter seconds
// while start-up waits; "Abbrechen" cuts the wait short.
class frmStartverzögerung : public QDialog {
public:
    explicit frmStartverzögerung(QWidget* parent = nullptr);

    QProgressBar* Fortschritt = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Abbruch = nullptr;

    // "Abbrechen" once the button was clicked.
    QString Tag;

    // Prepares the bar and the text for a delay of `sekunden`.
    void Starte(double sekunden);
    // One pass of the wait after `vergangen` seconds: moves the bar; true
    // when the wait is over ("Abbrechen" clicked, or the time has passed).
    bool Schritt(double vergangen);

    void Abbruch_Click();

    // Shows the window and waits `sekunden` with events running (on the
    // monotonic clock, so midnight cannot stretch or cut it), or until
    // "Abbrechen"; the start-up of every edition calls this. `beenden`, where
    // given, is asked about twice a second: true ends the wait (a quit another
    // start left in the mailbox).
    static void Warte(double sekunden, const std::function<bool()>& beenden = {});

private:
    double sekunden_ = 0;
};

}  // namespace vqx
