/*
 * Opens and closes the single monitor pane of a main window and keeps the window's middle free
 * while it is docked. oeffne builds pane and form and connects the pane's signals; both ways of
 * closing meet in schliesse, which saves the position, unloads the form and then tells the owner.
 */
#include "recorder/monitorpane.h"

#include <QMainWindow>

#include "formulare/fensterplatz.h"
#include "platform/fehler.h"

namespace vqx {

namespace {
constexpr const char* kSektion = "Monitor";
}

Monitorpane::Monitorpane(QMainWindow& fenster, std::string anwendung,
                         std::function<int()> mitteHoehe, std::function<void()> geschlossen)
    : fenster_(fenster),
      anwendung_(std::move(anwendung)),
      mitteHoehe_(std::move(mitteHoehe)),
      geschlossen_(std::move(geschlossen)) {}

// The pane may outlive this object inside its window: it no longer calls here.
Monitorpane::~Monitorpane() {
    QObject::disconnect(geschlossenVerbindung_);
    QObject::disconnect(lageVerbindung_);
}

frmMonitor* Monitorpane::oeffne(Monitorart art) {
    if (pane_) return form_;
    auto* pane = new Andockfenster(1, QStringLiteral("Monitor"), &fenster_);
    auto* form = new frmMonitor(std::move(art), pane);
    pane->setWidget(form);
    pane_ = pane;
    form_ = form;
    // The connection is kept because the lambda holds this object, which the pane may outlive.
    geschlossenVerbindung_ =
        QObject::connect(pane, &Andockfenster::wirdGeschlossen, pane, [this](Andockfenster* p) {
            if (p && p->id == 1) schliesse(false);
        });
    DockeAnGespeicherterStelle(fenster_, pane, anwendung_, kSektion, mitteHoehe_());
    auto halteFrei = [this, pane] { HalteMitteFrei(fenster_, pane, mitteHoehe_()); };
    lageVerbindung_ = QObject::connect(pane, &QDockWidget::topLevelChanged, pane, halteFrei);
    halteFrei();
    return form;
}

void Monitorpane::schliesse(bool ueberBefehl) {
    if (Andockfenster* pane = pane_) {
        // The position is saved first, while the pane is still in the window.
        schritt([&] { IBModul::SpeichereDockposition(pane, kSektion, anwendung_); });
        pane->id = 0;  // its own close notification leaves it alone now
        if (ueberBefehl) {
            fenster_.removeDockWidget(pane);
            pane->hide();
        }
        // Deletion is deferred because this may run inside the pane's own close signal.
        pane->deleteLater();
    }
    if (frmMonitor* m = form_) {
        m->Form_Unload();
        m->deleteLater();
    }
    // Cleared before the callback, so that the owner already sees no open form and could open a
    // new one.
    pane_ = nullptr;
    form_ = nullptr;
    HalteMitteFrei(fenster_, nullptr, 0);
    if (geschlossen_) geschlossen_();
}

}  // namespace vqx
