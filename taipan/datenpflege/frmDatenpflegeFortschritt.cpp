#include "taipan/datenpflege/frmDatenpflegeFortschritt.h"

#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>

#include "formulare/fensterplatz.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "taipan/modul.h"
#include "formulare/qtext.h"

namespace vqx::taipan {

namespace {

const char* const Dockname = "Datenpflege";

// 6588 x 3456 twips at 15 twips per pixel.
Datenpflegezeilen taipanPflegezeilen() {
    Datenpflegezeilen z;
    z.caption = frmDatenpflegeFortschritt::Standardtitel;
    z.titelposition = true;
    z.kurse = true;
    z.breite = 439;
    z.hoehe = 230;
    return z;
}

}  // namespace

frmDatenpflegeFortschritt::frmDatenpflegeFortschritt(QWidget* parent)
    : frmDatenpflegeformular(taipanPflegezeilen(), parent) {}

frmDatenpflegeFortschritt::~frmDatenpflegeFortschritt() {
    // The run may outlive its window (unloaded, or a new window in the pane).
    if (auto l = lauf_.lock(); l && l->ansicht() == this) l->setzeAnsicht(nullptr);
}

void frmDatenpflegeFortschritt::SetzeLauf(const std::shared_ptr<DatenpflegeLauf>& lauf) {
    if (auto alt = lauf_.lock(); alt && alt != lauf && alt->ansicht() == this) alt->setzeAnsicht(nullptr);
    lauf_ = lauf;
    if (lauf) lauf->setzeAnsicht(this);
}

void frmDatenpflegeFortschritt::Abbrechen() {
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
        Fensterwache::Aufruf aufruf(selbst->wache_);
        if (auto l = selbst->lauf_.lock(); l && !l->Laeuft()) l->StarteBackfill();
    });
}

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

void frmDatenpflegeFortschritt::FortschrittMaximum(int n) { SetzeFortschrittMaximum(n); }

void frmDatenpflegeFortschritt::FortschrittWert(int n) { SetzeFortschrittWert(n); }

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
                IBModul::HalteAufSeinemBildschirm(f);
            }
        }
        f->resizeDocks({dock}, {breite}, Qt::Horizontal);
    };
    pane.Entferne = [f] {
        QDockWidget* dock = Datenpflegedock(f);
        if (!dock) return;
        // The run window may have a handler on the stack (its cancel question):
        // it leaves the dock and goes by its own deferred deletion, which its
        // guard holds back until that handler has returned.
        dock->setProperty("vqxEntfernt", true);
        if (auto* form = qobject_cast<frmDatenpflegeFortschritt*>(dock->widget())) {
            form->SetzeLauf(nullptr);
            form->hide();
            form->setParent(nullptr);
            form->deleteLater();
        }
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
