#include "taipan/datenpflege/frmDatenpflegeFortschritt.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "formulare/fensterplatz.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "taipan/modul.h"
#include "formulare/qtext.h"

namespace vqx::taipan {

namespace {

// 6588 x 3456 twips at 15 twips per pixel.
constexpr int Breite = 439;
constexpr int Hoehe = 230;
const char* const Dockname = "Datenpflege";

QLabel* rahmenlabel(const char* text, QWidget* eltern) {
    auto* l = new QLabel(QString::fromUtf8(text), eltern);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setAutoFillBackground(true);
    return l;
}


}  // namespace

frmDatenpflegeFortschritt::frmDatenpflegeFortschritt(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    setWindowTitle(QString::fromUtf8(Standardtitel));
    Titellabel = rahmenlabel("Titel:", this);
    AktuelleTitelLabel = rahmenlabel("Titel", this);
    Statuslabel = rahmenlabel("Status:", this);
    Datumlabel = rahmenlabel("Datum:", this);
    Kurselabel = rahmenlabel("", this);
    Kursartlabel = rahmenlabel("Kursart:", this);
    Fortschritt = new QProgressBar(this);
    Fortschritt->setTextVisible(false);
    Fortschritt->setRange(0, 1);
    Fortschritt->setValue(0);
    btnAbbruch = new QPushButton(QStringLiteral("&Abbrechen"), this);
    btnAbbruch->setAutoDefault(false);

    auto* aufbau = new QVBoxLayout(this);
    aufbau->setContentsMargins(6, 6, 6, 6);
    aufbau->setSpacing(3);
    for (QWidget* w : std::initializer_list<QWidget*>{Titellabel, AktuelleTitelLabel, Statuslabel, Datumlabel,
                                                      Kurselabel, Kursartlabel, Fortschritt})
        aufbau->addWidget(w);
    aufbau->addWidget(btnAbbruch, 0, Qt::AlignHCenter);
    resize(QSize(Breite, Hoehe).expandedTo(aufbau->sizeHint()));

    connect(btnAbbruch, &QPushButton::clicked, this, &frmDatenpflegeFortschritt::btnAbbruch_Click);
}

frmDatenpflegeFortschritt::~frmDatenpflegeFortschritt() {
    // The run may outlive its window (unloaded, or a new window in the pane).
    if (auto l = lauf_.lock(); l && l->ansicht() == this) l->setzeAnsicht(nullptr);
}

void frmDatenpflegeFortschritt::SetzeLauf(const std::shared_ptr<DatenpflegeLauf>& lauf) {
    if (auto alt = lauf_.lock(); alt && alt != lauf && alt->ansicht() == this) alt->setzeAnsicht(nullptr);
    lauf_ = lauf;
    if (lauf) lauf->setzeAnsicht(this);
}

void frmDatenpflegeFortschritt::btnAbbruch_Click() {
    QPointer<frmDatenpflegeFortschritt> selbst(this);
    const bool ja = ZeigeMeldung("Datenpflege jetzt abbrechen?", meldung::JaNein) == meldung::ErgebnisJa;
    // The run may have ended, and the window gone, while the question was open.
    if (!ja || !selbst) return;
    if (auto l = lauf_.lock()) l->DatenpflegeAbbrechen();
}

void frmDatenpflegeFortschritt::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Shown as a window of its own, the window starts its run; in the pane the
    // starter does.
    if (!isWindow()) return;
    QPointer<frmDatenpflegeFortschritt> selbst(this);
    QTimer::singleShot(0, this, [selbst] {
        if (!selbst || !selbst->isVisible() || !selbst->isWindow()) return;
        if (auto l = selbst->lauf_.lock(); l && !l->Laeuft()) l->StarteBackfill();
    });
}

void frmDatenpflegeFortschritt::closeEvent(QCloseEvent* e) {
    if (e->spontaneous()) {
        // The close box asks like the button; the window stays either way.
        e->ignore();
        btnAbbruch_Click();
        return;
    }
    // Closing from code is not hindered (and asks nothing).
    e->accept();
    if (isWindow()) done(QDialog::Rejected);
}

void frmDatenpflegeFortschritt::reject() { btnAbbruch_Click(); }

// ---- DatenpflegeAnsicht --------------------------------------------------------

void frmDatenpflegeFortschritt::ZeigeTitel(const std::string& text) { Titellabel->setText(q(text)); }

void frmDatenpflegeFortschritt::ZeigeTitelposition(const std::string& text) { AktuelleTitelLabel->setText(q(text)); }

void frmDatenpflegeFortschritt::ZeigeStatus(const std::string& text, bool rotAufSchwarz) {
    Statuslabel->setStyleSheet(rotAufSchwarz ? QStringLiteral("QLabel { color: red; background-color: black; }")
                                             : QString());
    Statuslabel->setText(q(text));
}

void frmDatenpflegeFortschritt::ZeigeDatum(const std::string& text) { Datumlabel->setText(q(text)); }

void frmDatenpflegeFortschritt::ZeigeKurse(const std::string& text) { Kurselabel->setText(q(text)); }

void frmDatenpflegeFortschritt::ZeigeKursart(const std::string& text) { Kursartlabel->setText(q(text)); }

void frmDatenpflegeFortschritt::FortschrittMaximum(int n) { Fortschritt->setRange(0, std::max(1, n)); }

void frmDatenpflegeFortschritt::FortschrittWert(int n) {
    Fortschritt->setValue(std::clamp(n, Fortschritt->minimum(), Fortschritt->maximum()));
}

void frmDatenpflegeFortschritt::Verstecke() { hide(); }

// ---- Docking pane 2 --------------------------------------------------------------

QDockWidget* Datenpflegedock(QMainWindow* fenster) {
    if (!fenster) return nullptr;
    for (auto* d : fenster->findChildren<QDockWidget*>(QString::fromLatin1(Dockname)))
        if (!d->property("vqxEntfernt").toBool()) return d;
    return nullptr;
}

Datenpflegepane DatenpflegepaneIn(QMainWindow* fenster) {
    QPointer<QMainWindow> f(fenster);
    Datenpflegepane pane;
    pane.Zeige = [f](const std::string& titel, const std::shared_ptr<DatenpflegeLauf>& lauf) {
        if (!f) return;
        QDockWidget* dock = Datenpflegedock(f);
        if (!dock) {
            dock = new QDockWidget(f);
            dock->setObjectName(QString::fromLatin1(Dockname));
            // The pane cannot be closed: the run window's cancel ends the run.
            dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
            f->addDockWidget(Qt::RightDockWidgetArea, dock);
        }
        dock->setWindowTitle(q(titel));
        auto* form = qobject_cast<frmDatenpflegeFortschritt*>(dock->widget());
        if (!form) {
            form = new frmDatenpflegeFortschritt(dock);
            form->setWindowFlags(Qt::Widget);  // borderless inside the pane
            dock->setWidget(form);
        }
        form->SetzeLauf(lauf);
        form->show();
        // The status list keeps the width it had before the pane came.
        const bool neuImFenster = !dock->isVisible();
        const int mitte = f->centralWidget() ? f->centralWidget()->width() : 0;
        dock->show();
        // The run window's width, and never less than its title needs (the
        // start time at its end): the main window grows when it must, within
        // the screen, and shrinks back when the pane goes.
        const int titelBreite = IBModul::TitelleistenBreite(dock, 2);
        const int breite = std::max(titelBreite, form->sizeHint().width());
        dock->setMinimumWidth(titelBreite);
        if (neuImFenster && !(f->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
            int noetig = mitte + breite + f->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, f);
            if (const QScreen* bildschirm = f->screen())
                noetig = std::min(noetig, bildschirm->availableGeometry().width());
            if (noetig > f->width()) {
                dock->setProperty("vqxGewachsen", noetig - f->width());
                f->resize(noetig, f->height());
            }
        }
        f->resizeDocks({dock}, {breite}, Qt::Horizontal);
    };
    pane.Entferne = [f] {
        QDockWidget* dock = Datenpflegedock(f);
        if (!dock) return;
        // The run window may have a handler on the stack (its cancel question):
        // it goes when control is back in the event loop.
        dock->setProperty("vqxEntfernt", true);
        if (auto* form = qobject_cast<frmDatenpflegeFortschritt*>(dock->widget())) form->SetzeLauf(nullptr);
        const int gewachsen = dock->property("vqxGewachsen").toInt();
        f->removeDockWidget(dock);
        dock->hide();
        dock->deleteLater();
        if (gewachsen > 0 && !(f->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            f->resize(std::max(f->minimumWidth(), f->width() - gewachsen), f->height());
    };
    return pane;
}

}  // namespace vqx::taipan

namespace vqx::TaiPanRTModul {

bool FuehreDatenpflegeModalAus(const std::shared_ptr<taipan::DatenpflegeLauf>& lauf, const std::string& caption,
                               QWidget* eltern) {
    if (!lauf) return false;
    auto ergebnis = std::make_shared<bool>(false);
    QPointer<taipan::frmDatenpflegeFortschritt> form = new taipan::frmDatenpflegeFortschritt(eltern);
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->setWindowTitle(QString::fromStdString(caption));
    form->SetzeLauf(lauf);
    lauf->setzeBeiEnde([ergebnis, form](bool abgebrochen) {
        *ergebnis = !abgebrochen;
        // Also when the run ended without its window (unloaded).
        if (form) form->hide();
    });
    ManuelleDatenpflegeLaeuft = true;
    Datenpflege = lauf;
    schritt([&] { form->exec(); });
    // Closed from code while the run went on: the run ends where it stands.
    if (lauf->Laeuft()) {
        lauf->setzeBeiEnde({});
        lauf->Entlade();
    }
    delete form.data();
    if (Datenpflege == lauf) Datenpflege.reset();
    ManuelleDatenpflegeLaeuft = false;
    return *ergebnis;
}

}  // namespace vqx::TaiPanRTModul
