/*
 * Shows a data maintenance run in a dialog and feeds it with time. The form owns a share of the
 * run, registers as its view and calls its step every 250 ms while it is going; the run answers
 * through the Zeige and setze methods. Steps, starts and the cancel question may process events in
 * which the form is unloaded, so each holds a guard and its own pointer to the run.
 * DaveDatenpflegefenster wraps the form for the module and ends the run when the module lets go.
 */
#include "dave/datenpflege/frmDatenpflegeFortschritt.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "formulare/fensterplatz.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "formulare/qtext.h"

namespace vqx::dave {

namespace {
QLabel* rahmenlabel(const char* text, QWidget* eltern) {
    auto* l = new QLabel(QString::fromUtf8(text), eltern);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return l;
}
}  // namespace

// Without a run passed in, the form creates its own, so lauf_ is never null and the methods use it
// unchecked.
frmDatenpflegeFortschritt::frmDatenpflegeFortschritt(std::shared_ptr<DaveDatenpflegelauf> lauf,
                                                     QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint),
      lauf_(lauf ? std::move(lauf) : DaveDatenpflegelauf::Erzeuge()) {
    setWindowTitle(QStringLiteral("Kelmoran VQX Datenpflege mit sino MX-PRO"));
    Titellabel = rahmenlabel("Titel: ", this);
    Kursartlabel = rahmenlabel("Kursart:", this);
    Datumlabel = rahmenlabel("Datum:", this);
    Statuslabel = rahmenlabel("Status:", this);
    Fortschritt = new QProgressBar(this);
    Fortschritt->setTextVisible(false);
    Fortschritt->setRange(0, 100);
    btnAbbruch = new QPushButton(QStringLiteral("&Abbrechen"), this);
    // Otherwise Enter in the dialog could press the cancel button.
    btnAbbruch->setAutoDefault(false);
    auto* aufbau = new QVBoxLayout(this);
    aufbau->setContentsMargins(6, 6, 6, 6);
    aufbau->setSpacing(3);
    for (QWidget* w : std::initializer_list<QWidget*>{Titellabel, Kursartlabel, Datumlabel,
                                                      Statuslabel, Fortschritt})
        aufbau->addWidget(w);
    aufbau->addWidget(btnAbbruch, 0, Qt::AlignHCenter);
    resize(439, 198);
    IBModul::MindestbreiteFuerTitel(this, 1);

    Zeitgeber = new QTimer(this);
    Zeitgeber->setInterval(250);
    connect(Zeitgeber, &QTimer::timeout, this, [this] {
        // The step may unload the form (a quit while it merges): the guard
        // keeps it until the step is back.
        Fensterwache::Aufruf aufruf(wache_);
        // The local share keeps the run alive until its step has returned.
        auto lauf = lauf_;
        lauf->Zeitgeber();
        if (!lauf->Laeuft()) Zeitgeber->stop();
    });
    connect(btnAbbruch, &QPushButton::clicked, this, [this] { btnAbbruch_Click(); });
    // Comes last: the run's calls write straight into the labels and the bar, which must exist by
    // then.
    lauf_->setzeAnsicht(this);
}

frmDatenpflegeFortschritt::~frmDatenpflegeFortschritt() {
    Zeitgeber->stop();
    // The view is taken away before the unload, so that the ending run does not call into a form
    // being destroyed.
    lauf_->setzeAnsicht(nullptr);
    lauf_->Entlade();
}

void frmDatenpflegeFortschritt::StarteBackfill(const Datenpflegeauftrag& auftrag,
                                               Datenpflegeende ende) {
    Fensterwache::Aufruf aufruf(wache_);
    auto lauf = lauf_;
    lauf->StarteBackfill(auftrag, std::move(ende));
    // The start may already have ended the run, or an unload may have come in meanwhile; in both
    // cases the timer must stay off.
    if (lauf->Laeuft() && aufruf.FensterBleibt()) Zeitgeber->start();
}

void frmDatenpflegeFortschritt::btnAbbruch_Click() {
    Fensterwache::Aufruf aufruf(wache_);
    auto lauf = lauf_;
    schritt([&] { lauf->FrageAbbruch(); });
}

void frmDatenpflegeFortschritt::closeEvent(QCloseEvent* e) {
    // Spontaneous events come from the window system. A close() from code goes on to QDialog,
    // which calls reject() for a visible dialog.
    if (e->spontaneous() && lauf_->Laeuft()) {
        // The close box asks like the button; the window stays loaded.
        e->ignore();
        btnAbbruch_Click();
        return;
    }
    QDialog::closeEvent(e);
}

// Escape arrives here; during a run it asks like the button instead of closing the dialog.
void frmDatenpflegeFortschritt::reject() {
    if (lauf_->Laeuft())
        btnAbbruch_Click();
    else
        QDialog::reject();
}

void frmDatenpflegeFortschritt::ZeigeTitel(const std::string& t) { Titellabel->setText(q(t)); }
void frmDatenpflegeFortschritt::ZeigeKursart(const std::string& t) { Kursartlabel->setText(q(t)); }
void frmDatenpflegeFortschritt::ZeigeDatum(const std::string& t) {
    Datumlabel->setStyleSheet(QStringLiteral("color: black;"));
    Datumlabel->setText(q(t));
}
void frmDatenpflegeFortschritt::ZeigeStatus(const std::string& t) { Statuslabel->setText(q(t)); }
void frmDatenpflegeFortschritt::Verstecke() {
    // Modal, the hidden form ends its loop; in the pane it stays until the pane goes.
    if (isModal() && isVisible()) done(QDialog::Accepted);
    hide();
}
void frmDatenpflegeFortschritt::setzeMaximum(float m) {
    // At least 1, because a QProgressBar with the range 0 to 0 shows a busy indicator instead of
    // progress.
    Fortschritt->setMaximum(static_cast<int>(std::max(1.0f, m)));
}
void frmDatenpflegeFortschritt::setzeWert(float w) {
    // QProgressBar ignores a value outside its range, so a value of 120 with a maximum of 100 is
    // shown as 100.
    Fortschritt->setValue(
        std::clamp(static_cast<int>(w), Fortschritt->minimum(), Fortschritt->maximum()));
}
void frmDatenpflegeFortschritt::setzeAbbruchAktiv(bool an) { btnAbbruch->setEnabled(an); }

// ---- The module's form -------------------------------------------------------------

DaveDatenpflegefenster::DaveDatenpflegefenster(std::shared_ptr<DaveDatenpflegelauf> lauf)
    : form_(new frmDatenpflegeFortschritt(std::move(lauf))) {}

DaveDatenpflegefenster::~DaveDatenpflegefenster() {
    if (!form_) return;
    // In the pane the form is the pane's child: it goes with the pane.
    form_->Lauf().Entlade();
    form_->hide();
    // Without a parent nothing else frees the form. The deletion waits for the event loop, so a
    // call still inside the form can return first.
    if (!form_->parent()) form_->deleteLater();
}

bool DaveDatenpflegefenster::Sichtbar() const { return form_ && form_->isVisible(); }

void DaveDatenpflegefenster::StarteBackfill(const Datenpflegeauftrag& auftrag,
                                            Datenpflegeende ende) {
    // The caller waits for its callback, so a form already gone reports an end with an empty
    // balance.
    if (!form_) {
        if (ende) ende({});
        return;
    }
    form_->StarteBackfill(auftrag, std::move(ende));
}

}  // namespace vqx::dave
