#include "recorder/andockfenster.h"

#include <QCloseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "core/einstellungen/einstellungen.h"
#include "formulare/fensterplatz.h"
#include "platform/fehler.h"
#include "platform/text.h"
#include "platform/zahlen.h"
#include "recorder/hauptfensterrechnung.h"

namespace vqx {

Andockfenster::Andockfenster(int id_, const QString& titel, QWidget* parent) : QDockWidget(titel, parent), id(id_) {
    setObjectName(QStringLiteral("Pane%1").arg(id_));
}

void Andockfenster::closeEvent(QCloseEvent* e) {
    emit wirdGeschlossen(this);
    QDockWidget::closeEvent(e);
}

void DockeAnGespeicherterStelle(QMainWindow& fenster, QDockWidget* pane,
                                const std::string& anwendung, const std::string& sektion,
                                int mitteHoehe) {
    std::string koord;
    PaneRechteck r;
    int position = 3;
    bool schwebt = false;
    schritt([&] { koord = IBModul::LeseEinstellung(anwendung, sektion, "DockKoord", ""); });
    r = leseDockKoord(koord);
    const bool gespeichert = !koord.empty() && teileText(koord, '\t').size() == 4;
    schritt([&] { position = leseGanzzahl(IBModul::LeseEinstellung(anwendung, sektion, "DockPos", "3")); });
    schritt([&] {
        schwebt = zahlAmAnfang(IBModul::LeseEinstellung(anwendung, sektion, "DockFloat", "False")) != 0;
    });
    int breite = std::max(1, r.rechts - r.links);
    int hoehe = std::max(1, r.unten - r.oben);
    const Qt::DockWidgetArea bereich = IBModul::DockBereichAusPosition(position);
    const bool waagerecht = bereich == Qt::TopDockWidgetArea || bereich == Qt::BottomDockWidgetArea;
    if (waagerecht && !schwebt) {
        // Half the window the first time, its stored height later; a window
        // too low for it and the info area grows, within the screen.
        const QWidget* mitte = fenster.centralWidget();
        const int rand = pane->titleBarWidget() ? pane->titleBarWidget()->sizeHint().height() + 8
                                                : pane->fontMetrics().height() + 16;
        const Panehoehe p =
            berechnePanehoehe(gespeichert, hoehe, mitte ? mitte->height() : 0, mitteHoehe, rand);
        hoehe = p.hoehe;
        if (p.wachsen > 0 &&
            !(fenster.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
            int neu = fenster.height() + p.wachsen;
            if (const QScreen* s = fenster.screen())
                neu = std::min(neu, s->availableGeometry().height() -
                                        (fenster.frameGeometry().height() - fenster.height()));
            if (neu > fenster.height()) {
                fenster.resize(fenster.width(), neu);
                IBModul::HalteAufSeinemBildschirm(&fenster);
            }
        }
    }
    HalteMitteFrei(fenster, pane, mitteHoehe);
    fenster.addDockWidget(bereich, pane);
    auto groesse = [&fenster, pane, waagerecht, breite, hoehe] {
        if (waagerecht)
            fenster.resizeDocks({pane}, {hoehe}, Qt::Vertical);
        else
            fenster.resizeDocks({pane}, {breite}, Qt::Horizontal);
    };
    groesse();
    if (schwebt) {
        pane->setFloating(true);
        pane->setGeometry(r.links, r.oben, breite, hoehe);
    }
    pane->show();
    // Once more after the window has taken its new size.
    if (!schwebt) {
        QPointer<QMainWindow> f(&fenster);
        QPointer<QDockWidget> d(pane);
        QTimer::singleShot(0, pane, [f, d, groesse] {
            if (f && d && !d->isFloating()) {
                groesse();
                // The pane's own minimum may have made the window grow too.
                IBModul::HalteAufSeinemBildschirm(f);
            }
        });
    }
}

void HalteMitteFrei(QMainWindow& fenster, QDockWidget* pane, int hoehe) {
    // A docked pane (its stored height) must not squeeze the info area and the
    // status list out of the window; without it the window may shrink.
    if (QWidget* mitte = fenster.centralWidget())
        mitte->setMinimumHeight(pane && !pane->isFloating() ? hoehe : 0);
}

}  // namespace vqx
