/*
 * Puts the back-fill run on screen and gives it its clock: a 50 ms timer calls the run's step
 * until the run is no longer going. The run reports back through the view methods at the end,
 * which write into labels and the progress bar, while the cancel button, Escape and the close box
 * meet in one handler that only sets the run's Abbruch flag. The run is held by shared_ptr and
 * knows the form by a raw pointer, so both ways of ending the form take that pointer back before
 * they unload the run. After unloading, entladen_ turns the start, step and cancel handlers into
 * no-ops.
 */
#include "ib/backfill/frmDatenpflegeFortschritt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/ereignisse.h"
#include "platform/meldung.h"
#include "formulare/qtext.h"

namespace vqx {

namespace {

// 6588 x 2976 twips at 15 twips per pixel.
constexpr int Breite = 439;
// The divisions give 439.2 and 198.4, cut to whole pixels; the constructor takes both as a lower
// bound only.
constexpr int Hoehe = 198;

QLabel* rahmenlabel(const char* text, QWidget* eltern) {
    auto* l = new QLabel(QString::fromUtf8(text), eltern);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setAutoFillBackground(true);
    return l;
}


}  // namespace

frmDatenpflegeFortschritt::frmDatenpflegeFortschritt(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      lauf_(DatenpflegeLauf::Erzeuge()) {
    setWindowTitle(QStringLiteral("Kelmoran VQX Datenpflege mit IB"));
    Titellabel = rahmenlabel("Titel: ", this);
    Datumlabel = rahmenlabel("Datum:", this);
    Datumlabel->setWordWrap(true);
    // Room for two lines is reserved up front, because the window size is fixed from the layout's
    // hint below and cannot grow when a text wraps.
    Datumlabel->setMinimumHeight(2 * Datumlabel->fontMetrics().height() + 4);
    AktuelleTitelLabel = rahmenlabel("Datum:", this);
    Statuslabel = rahmenlabel("Status:", this);
    Kursartlabel = rahmenlabel("Kursart:", this);
    Label1 = new QLabel(QStringLiteral("Fortschritt"), this);
    Fortschritt = new QProgressBar(this);
    Fortschritt->setTextVisible(false);
    Fortschritt->setRange(0, 100);
    Fortschritt->setValue(0);
    btnAbbruch = new QPushButton(QStringLiteral("&Abbrechen"), this);
    // Buttons in a QDialog are auto-default, so without this the Enter key would press cancel.
    btnAbbruch->setAutoDefault(false);

    auto* aufbau = new QVBoxLayout(this);
    aufbau->setContentsMargins(6, 6, 6, 6);
    aufbau->setSpacing(3);
    for (QWidget* w : std::initializer_list<QWidget*>{Titellabel, Datumlabel, AktuelleTitelLabel, Statuslabel,
                                                      Kursartlabel, Label1, Fortschritt})
        aufbau->addWidget(w);
    aufbau->addWidget(btnAbbruch, 0, Qt::AlignHCenter);
    setFixedSize(QSize(Breite, Hoehe).expandedTo(aufbau->sizeHint()));

    Zeitgeber = new QTimer(this);
    Zeitgeber->setInterval(50);
    connect(Zeitgeber, &QTimer::timeout, this, &frmDatenpflegeFortschritt::Zeitgeber_Timer);
    connect(btnAbbruch, &QPushButton::clicked, this, &frmDatenpflegeFortschritt::btnAbbruch_Click);

    lauf_->setzeAnsicht(this);
}

frmDatenpflegeFortschritt::~frmDatenpflegeFortschritt() {
    // The view goes first, so that nothing the run does while unloading calls into a form being
    // destroyed.
    lauf_->setzeAnsicht(nullptr);
    lauf_->Entlade();
}

void frmDatenpflegeFortschritt::StarteBackfill() {
    if (entladen_) return;
    Fensterwache::Aufruf aufruf(wache_);
    auto lauf = lauf_;
    lauf->StarteBackfill();
    // The start may have done nothing (Abbruch set), or the form may have been unloaded during the
    // call; the timer must not run in either case.
    if (lauf->Laeuft() && !entladen_) Zeitgeber->start();
}

void frmDatenpflegeFortschritt::Zeitgeber_Timer() {
    if (entladen_) return;
    Fensterwache::Aufruf aufruf(wache_);
    auto lauf = lauf_;
    lauf->Zeitgeber_Timer();
    // A step may unload the form, yet its members can still be used here: the guard puts off
    // freeing it until this handler has returned.
    if (!lauf->Laeuft()) Zeitgeber->stop();
}

void frmDatenpflegeFortschritt::Entlade() {
    if (entladen_) return;
    // Set before the pending events run below, so a handler or a second Entlade reached from them
    // returns at once.
    entladen_ = true;
    Fensterwache::Aufruf aufruf(wache_);
    Zeitgeber->stop();
    lauf_->setzeAnsicht(nullptr);
    lauf_->Entlade();
    ereignisse().einmal();
    hide();
    wache_.Freigeben();
}

void frmDatenpflegeFortschritt::btnAbbruch_Click() {
    if (entladen_) return;
    Fensterwache::Aufruf aufruf(wache_);
    auto lauf = lauf_;
    if (lauf->HinweisSichtbar()) {
        // The notice asks itself.
        lauf->Abbruch = true;
        return;
    }
    // Events may unload the form while the question is open; afterwards only the run is touched,
    // kept alive by the local pointer.
    if (ZeigeMeldung("Datenpflege jetzt abbrechen?", meldung::JaNein) == meldung::ErgebnisJa) lauf->Abbruch = true;
}

void frmDatenpflegeFortschritt::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Shown as a window of its own (the title management shows it modally),
    // the form starts the run; in the main window's pane the starter does.
    if (!isWindow() || lauf_->Laeuft()) return;
    // Starts from the event loop once showing is done, and looks again because the form may be
    // hidden by then.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && isWindow()) StarteBackfill();
    });
}

void frmDatenpflegeFortschritt::closeEvent(QCloseEvent* e) {
    if (e->spontaneous() && !entladen_) {
        // The close box cancels like the button; the window stays.
        e->ignore();
        btnAbbruch_Click();
        return;
    }
    QDialog::closeEvent(e);
}

// Escape would otherwise hide the dialog while the run goes on.
void frmDatenpflegeFortschritt::reject() { btnAbbruch_Click(); }

// ---- DatenpflegeAnsicht --------------------------------------------------------

void frmDatenpflegeFortschritt::ZeigeTitel(const std::string& text) { Titellabel->setText(q(text)); }

void frmDatenpflegeFortschritt::ZeigeDatum(const std::string& text, bool rot) {
    Datumlabel->setStyleSheet(rot ? QStringLiteral("color: red;") : QStringLiteral("color: black;"));
    Datumlabel->setText(q(text));
}

void frmDatenpflegeFortschritt::ZeigeTitelposition(const std::string& text) { AktuelleTitelLabel->setText(q(text)); }

void frmDatenpflegeFortschritt::ZeigeStatus(const std::string& text) { Statuslabel->setText(q(text)); }

void frmDatenpflegeFortschritt::ZeigeStatusHinweis(bool an) {
    Statuslabel->setStyleSheet(an ? QStringLiteral("color: red; background-color: black;") : QString());
}

void frmDatenpflegeFortschritt::ZeigeKursart(const std::string& text) { Kursartlabel->setText(q(text)); }

void frmDatenpflegeFortschritt::Verstecke() { hide(); }

void frmDatenpflegeFortschritt::Signalton() { QApplication::beep(); }

void frmDatenpflegeFortschritt::setzeMaximum(float maximum) {
    // At least 1, since a QProgressBar with the range 0 to 0 shows a busy bar; 0.4 becomes 1.
    Fortschritt->setMaximum(static_cast<int>(std::max(1.0f, maximum)));
}

void frmDatenpflegeFortschritt::setzeWert(float wert) {
    // QProgressBar ignores values outside its range, so they are clamped: with a maximum of 100,
    // 130 shows as 100.
    Fortschritt->setValue(std::clamp(static_cast<int>(wert), Fortschritt->minimum(), Fortschritt->maximum()));
}

void frmDatenpflegeFortschritt::setzeAbbruchAktiv(bool aktiv) { btnAbbruch->setEnabled(aktiv); }

}  // namespace vqx
