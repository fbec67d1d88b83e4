/*
 * Shows a countdown window and holds up the caller until the delay is over. Warte creates the
 * window on its own stack, calls Starte once and then Schritt about every 50 ms. The button only
 * sets Tag, and the next Schritt sees it and ends the wait.
 */
#include "recorder/frmStartverzoegerung.h"

#include "platform/meldung.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "recorder/hauptfensterrechnung.h"
#include "platform/ereignisse.h"
#include "platform/uhr.h"

namespace vqx {

frmStartverzögerung::frmStartverzögerung(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Kelmoran VQX Startverzögerung"));
    Label1 = new QLabel(this);
    Label1->setWordWrap(true);
    Fortschritt = new QProgressBar(this);
    Fortschritt->setTextVisible(false);
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    connect(Abbruch, &QPushButton::clicked, this, &frmStartverzögerung::Abbruch_Click);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Fortschritt);
    layout->addWidget(Abbruch, 0, Qt::AlignRight);
    resize(400, sizeHint().height());
}

void frmStartverzögerung::Starte(double sekunden) {
    sekunden_ = sekunden;
    const int maximum = verzoegerungsMaximum(sekunden);
    Fortschritt->setRange(0, maximum);
    Fortschritt->setValue(maximum);
    Label1->setText(QString::fromStdString(verzoegerungsText(sekunden)));
    // The wrapped text's height at the window's width: sizeHint() would take
    // the label's own preferred width and cut the second line.
    const int hoehe = std::max(heightForWidth(width()), sizeHint().height());
    setMinimumHeight(hoehe);
    resize(width(), hoehe);
}

// An empty value from verzoegerungsWert leaves the bar as it is. The time test is strict: with a
// delay of 10 seconds, 10.0 goes on and 10.05 ends the wait.
bool frmStartverzögerung::Schritt(double vergangen) {
    if (auto wert = verzoegerungsWert(sekunden_, vergangen); wert && Fortschritt->value() != *wert)
        Fortschritt->setValue(*wert);
    return !Tag.isEmpty() || vergangen > sekunden_;
}

void frmStartverzögerung::Abbruch_Click() { Tag = QStringLiteral("Abbrechen"); }

void frmStartverzögerung::Warte(double sekunden, const std::function<bool()>& beenden) {
    frmStartverzögerung fenster;
    fenster.Starte(sekunden);
    fenster.show();
    const std::int64_t t0 = monotonMs();
    // Counting from t0 means `beenden` is first asked after 500 ms, not in the first pass.
    std::int64_t gefragt = t0;
    for (;;) {
        const std::int64_t jetzt = monotonMs();
        const double vergangen = static_cast<double>(jetzt - t0) / 1000.0;
        // A quit signal ends the wait too.
        if (fenster.Schritt(vergangen) || Beendet()) break;
        if (beenden && jetzt - gefragt >= 500) {
            gefragt = jetzt;
            if (beenden()) break;
        }
        // The condition is constantly false, so the 50 ms limit sets the pace of the loop while
        // events are handled.
        ereignisse().warteBis([] { return false; }, std::chrono::milliseconds(50));
    }
}

}  // namespace vqx
