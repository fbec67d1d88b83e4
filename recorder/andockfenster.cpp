#include "recorder/andockfenster.h"

#include <QCloseEvent>
#include <algorithm>

#include "core/einstellungen/einstellungen.h"
#include "formulare/fensterplatz.h"
#include "recorder/hauptfensterrechnung.h"
#include "platform/fehler.h"
#include "platform/zahlen.h"

namespace vqx {

Andockfenster::Andockfenster(int id_, const QString& titel, QWidget* parent) : QDockWidget(titel, parent), id(id_) {
    setObjectName(QStringLiteral("Pane%1").arg(id_));
}

void Andockfenster::closeEvent(QCloseEvent* e) {
    emit wirdGeschlossen(this);
    QDockWidget::closeEvent(e);
}

void DockeAnGespeicherterStelle(QMainWindow& fenster, QDockWidget* pane, const std::string& anwendung,
                                const std::string& sektion) {
    PaneRechteck r;
    int position = 3;
    bool schwebt = false;
    schritt([&] { r = leseDockKoord(IBModul::LeseEinstellung(anwendung, sektion, "DockKoord", "")); });
    schritt([&] { position = leseGanzzahl(IBModul::LeseEinstellung(anwendung, sektion, "DockPos", "3")); });
    schritt([&] {
        schwebt = zahlAmAnfang(IBModul::LeseEinstellung(anwendung, sektion, "DockFloat", "False")) != 0;
    });
    const int breite = std::max(1, r.rechts - r.links);
    const int hoehe = std::max(1, r.unten - r.oben);
    const Qt::DockWidgetArea bereich = IBModul::DockBereichAusPosition(position);
    fenster.addDockWidget(bereich, pane);
    if (bereich == Qt::LeftDockWidgetArea || bereich == Qt::RightDockWidgetArea)
        fenster.resizeDocks({pane}, {breite}, Qt::Horizontal);
    else
        fenster.resizeDocks({pane}, {hoehe}, Qt::Vertical);
    if (schwebt) {
        pane->setFloating(true);
        pane->setGeometry(r.links, r.oben, breite, hoehe);
    }
    pane->show();
}

void HalteMitteFrei(QMainWindow& fenster, QDockWidget* pane, int hoehe) {
    // A docked pane (its stored height) must not squeeze the info area and the
    // status list out of the window; without it the window may shrink.
    if (QWidget* mitte = fenster.centralWidget())
        mitte->setMinimumHeight(pane && !pane->isFloating() ? hoehe : 0);
}

}  // namespace vqx
