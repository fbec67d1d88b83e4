/*
 * Stacks the progress rows in one column and funnels the button, Esc and the close box into one
 * question, whose Ja calls the derived class's Abbrechen. Nothing here closes the form on Ja; that
 * takes a close from code or a release through the guard. The maximum must be set before the
 * values, which are clamped to it.
 */
#include "recorder/frmDatenpflegeformular.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "formulare/meldung.h"
#include "platform/meldung.h"

namespace vqx {

namespace {

QLabel* pflegeRahmenlabel(const std::string& text, QWidget* eltern) {
    auto* l = new QLabel(QString::fromStdString(text), eltern);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setAutoFillBackground(true);
    return l;
}

}  // namespace

frmDatenpflegeformular::frmDatenpflegeformular(const Datenpflegezeilen& zeilen, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    setWindowTitle(QString::fromStdString(zeilen.caption));
    SchliesstSelbst(*this);
    auto* aufbau = new QVBoxLayout(this);
    aufbau->setContentsMargins(6, 6, 6, 6);
    aufbau->setSpacing(3);
    auto zeile = [&](const char* text) {
        QLabel* l = pflegeRahmenlabel(text, this);
        aufbau->addWidget(l);
        return l;
    };
    Titellabel = zeile(zeilen.titeltext.c_str());
    if (zeilen.titelposition) AktuelleTitelLabel = zeile("Titel");
    Statuslabel = zeile("Status:");
    Datumlabel = zeile("Datum:");
    if (zeilen.kurse) Kurselabel = zeile("");
    Kursartlabel = zeile("Kursart:");
    if (zeilen.balkentext) {
        Label1 = new QLabel(QStringLiteral("Fortschritt"), this);
        aufbau->addWidget(Label1);
    }
    Fortschritt = new QProgressBar(this);
    Fortschritt->setTextVisible(false);
    Fortschritt->setRange(0, 1);
    Fortschritt->setValue(0);
    aufbau->addWidget(Fortschritt);
    btnAbbruch = new QPushButton(QStringLiteral("&Abbrechen"), this);
    btnAbbruch->setAutoDefault(false);
    aufbau->addWidget(btnAbbruch, 0, Qt::AlignHCenter);
    // The design size is a lower bound: each dimension grows to the layout's hint if that is
    // larger.
    resize(QSize(zeilen.breite, zeilen.hoehe).expandedTo(aufbau->sizeHint()));

    connect(btnAbbruch, &QPushButton::clicked, this, &frmDatenpflegeformular::btnAbbruch_Click);
}

void frmDatenpflegeformular::btnAbbruch_Click() {
    // Counted before the question opens, since its event loop may release this window while the
    // handler is still on the stack.
    Fensterwache::Aufruf aufruf(wache_);
    const bool ja = ZeigeMeldung("Datenpflege jetzt abbrechen?", meldung::JaNein) == meldung::ErgebnisJa;
    // The run may have ended, and the window been unloaded, while the question was open.
    if (!ja || !aufruf.FensterBleibt()) return;
    Abbrechen();
}

// A range of 0 to 0 would turn the bar into Qt's busy indicator, so 0 becomes 1.
void frmDatenpflegeformular::SetzeFortschrittMaximum(int n) { Fortschritt->setRange(0, std::max(1, n)); }

void frmDatenpflegeformular::SetzeFortschrittWert(int n) {
    // QProgressBar ignores values outside its range; clamped, 120 of 100 still shows a full bar.
    Fortschritt->setValue(std::clamp(n, Fortschritt->minimum(), Fortschritt->maximum()));
}

void frmDatenpflegeformular::closeEvent(QCloseEvent* e) {
    if (e->spontaneous()) {
        // The close box asks like the button; the window stays either way.
        e->ignore();
        btnAbbruch_Click();
        return;
    }
    e->accept();
    // Calls done directly because reject is overridden to ask; embedded in a pane, the form is no
    // window and skips this.
    if (isWindow()) done(QDialog::Rejected);
}

void frmDatenpflegeformular::reject() { btnAbbruch_Click(); }

}  // namespace vqx
