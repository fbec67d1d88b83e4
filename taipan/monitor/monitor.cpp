/*
 * Puts the shared monitor form into a dock pane of the main window and feeds it with the
 * recording's ticks. ZeigeMonitor builds pane and form, notes them in one static record and sets
 * the Protokolleintrag hook last; from then on a tick travels through the hook to the form. The
 * command, the pane's close box and the program's end all lead to schliesse, which cuts the feed
 * before it unloads the form. The form learns this edition's columns, labels and title source from
 * TaipanMonitorart.
 */
#include "taipan/monitor/monitor.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QPointer>

#include "recorder/andockfenster.h"
#include "recorder/frmMonitor.h"
#include "recorder/hauptfensterrechnung.h"
#include "formulare/fensterplatz.h"
#include "platform/fehler.h"
#include "taipan/fenster/DIVO_Hauptfenster.h"
#include "taipan/modul.h"
#include "taipan/titeldef.h"

namespace vqx::TaiPanRTModul {

// The quote list and the incoming ticks both get their key here, which is how a tick finds its
// title's row.
Monitortitel TaipanMonitortitel(const clTitelDef& titel) {
    return {Titelsammlung_t::Schluessel(titel.SymbolNr), titel.Name, titel.WKN, titel.Börsenplatz};
}

Monitorart TaipanMonitorart() {
    Monitorart art;
    // Per kind: the log's price cell, then the quote list's price and volume cells, counted from
    // 1. A Brief tick of 1.75 with volume 8 shows its price in log cell 6, or fills list cells 8
    // and 9.
    art.kursarten = {{static_cast<std::int16_t>(kursart::Bezahlt), 5, 6, 7},
                     {static_cast<std::int16_t>(kursart::Brief), 6, 8, 9},
                     {static_cast<std::int16_t>(kursart::Geld), 4, 4, 5}};
    art.logGrenze = 2000;
    art.logEntfernen = 100;
    art.logZeitMitDatum = true;
    art.logBeschriftung = [](Monitorzeile& z, const Monitortitel& t, std::int16_t k, bool nichtGespeichert) {
        z.text = t.name;
        // Undoes GeldTiefe and BriefTiefe: -203 gives level 3, -101 level 1. The -200 test has to
        // come first because -203 is below -100 too; Brief levels must therefore stay under 100.
        if (k <= -200)
            z.text += " -GMT" + std::to_string(-200 - k);
        else if (k <= -100)
            z.text += " -BMT" + std::to_string(-100 - k);
        if (nichtGespeichert) z.text += " (ignoriert)";
        z.zellen[0].text = t.wkn;
    };
    // Reads the collection at the time of the call, so a rebuild sees titles activated since the
    // form was made.
    art.aktiveTitel = [] {
        std::vector<Monitortitel> titel;
        for (const auto& t : Titelsammlung.reihe())
            if (t && t->Aktiv()) titel.push_back(TaipanMonitortitel(*t));
        return titel;
    };
    art.sektion = "DIVO-Monitor";
    art.listenSektion = "DIVO-MonitorListe";
    return art;
}

namespace {

const char* const kSektion = "Monitor";

// QPointers turn null when their object is destroyed, for instance when the main window takes its
// child pane along.
struct Offen {
    QPointer<DIVO_Hauptfenster> fenster;
    QPointer<Andockfenster> pane;
    QPointer<frmMonitor> form;
};
Offen& offen() {
    static Offen o;
    return o;
}

void fuettere(bool an) {
    if (!an) {
        Hauptfenster.Protokolleintrag = nullptr;
        return;
    }
    Hauptfenster.Protokolleintrag = [](const clTitelDef& t, std::int32_t k, std::int32_t, float kurs, float vol,
                                       double zeit, bool nichtGespeichert) {
        // The form is looked up for each tick instead of captured, so a tick after its destruction
        // finds null and is dropped.
        if (frmMonitor* m = offen().form)
            m->Protokolleintrag(TaipanMonitortitel(t), static_cast<std::int16_t>(k), kurs, vol, zeit,
                                nichtGespeichert);
    };
}

// The pane goes: its place saved, the form unloaded, the feed ended.
void schliesse(bool ueberBefehl) {
    Offen& o = offen();
    fuettere(false);
    if (Andockfenster* pane = o.pane) {
        // Saved before the pane is taken out of the window below, while it still has its place
        // there.
        schritt([&] { IBModul::SpeichereDockposition(pane, kSektion, AppName); });
        pane->id = 0;  // its own close notification leaves it alone now
        // The close box is already closing the pane; on the other ways it is still docked and must
        // vanish now, since deleteLater waits for the event loop.
        if (ueberBefehl) {
            if (auto* haupt = qobject_cast<QMainWindow*>(pane->parentWidget())) haupt->removeDockWidget(pane);
            pane->hide();
        }
        pane->deleteLater();
    }
    if (frmMonitor* m = o.form) {
        m->Form_Unload();
        m->deleteLater();
    }
    if (o.fenster) {
        if (QAction* a = o.fenster->Befehl(1026)) a->setChecked(false);
        HalteMitteFrei(*o.fenster, nullptr, 0);
    }
    // Emptied at once, though the widgets may still await deletion: ZeigeMonitor can then open a
    // new pane straight away.
    o = {};
}

}  // namespace

void ZeigeMonitor(DIVO_Hauptfenster& fenster, bool oeffnen) {
    if (QAction* a = fenster.Befehl(1026)) a->setChecked(oeffnen);
    Offen& o = offen();
    if (!oeffnen) {
        if (o.pane || o.form) schliesse(true);
        return;
    }
    if (o.pane) return;
    auto* pane = new Andockfenster(1, QStringLiteral("Monitor"), &fenster);
    auto* form = new frmMonitor(TaipanMonitorart(), pane);
    pane->setWidget(form);
    o = {&fenster, pane, form};
    // schliesse sets the id to 0, so a close signal it causes itself fails this test and does not
    // enter it again.
    QObject::connect(pane, &Andockfenster::wirdGeschlossen, pane, [](Andockfenster* p) {
        if (p && p->id == 1) schliesse(false);
    });
    // The program's end unloads the form like a close.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, form, [] { schliesse(true); });
    DockeAnGespeicherterStelle(fenster, pane, AppName, kSektion,
                               static_cast<int>(fenster.Standardhoehe()) + StatusMindesthoehe);
    QPointer<DIVO_Hauptfenster> f(&fenster);
    auto halteFrei = [f, pane] {
        if (f) HalteMitteFrei(*f, pane, static_cast<int>(f->Standardhoehe()) + StatusMindesthoehe);
    };
    QObject::connect(pane, &QDockWidget::topLevelChanged, pane, halteFrei);
    halteFrei();
    fuettere(true);
}

frmMonitor* Monitor() { return offen().form; }

QDockWidget* MonitorPane() { return offen().pane; }

// Concerns the quote list alone; in log mode the rows are past ticks and stay.
void AktualisiereMonitor() {
    if (frmMonitor* m = offen().form)
        if (m->optStatisch->isChecked()) schritt([&] { m->RefreshListe(); });
}

}  // namespace vqx::TaiPanRTModul
