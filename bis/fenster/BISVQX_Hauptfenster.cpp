/*
 * Main window of the recorder for BIS: it ties menus, timers, the monitor pane and the shutdown to
 * the module and to the shared base window. The module reaches the window through function hooks
 * in M::Hauptfenster, and the window reaches the dialogs through the functions in befehle_.
 * Commands arrive by number in BefehlAusfuehren, where the base gets the first chance to handle
 * them. InitSysTray brings the window onto the screen, and Form_Unload runs the shutdown once, in
 * a fixed order. What it stores there is read again at the next start.
 */
#include "bis/fenster/BISVQX_Hauptfenster.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>

#include "bis/handelsplaetze.h"
#include "bis/modul.h"
#include "bis/titel/frmTitelauswahl.h"
#include "core/programm.h"
#include "formulare/fensterplatz.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/registry.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"
#include "recorder/FrmPNWRealtimeTitel.h"
#include "recorder/anbindung.h"
#include "recorder/andockfenster.h"
#include "recorder/frmMonitor.h"
#include "recorder/frmSysTray.h"
#include "recorder/hauptfensterrechnung.h"
#include "recorder/monitorliste.h"

namespace vqx::bis {

namespace M = BIS_VQXModul;

namespace {

// 15 twips make one pixel, and adding 7 before the division rounds to the nearest one: 7548 gives
// 7555 / 15 = 503, and 4908 gives 327.
constexpr int px(int twips) { return (twips + 7) / 15; }

std::string lese(const char* sektion, const char* schluessel, const char* vorgabe) {
    return registry::lese(M::AppName, sektion, schluessel, vorgabe);
}
void schreibe(const char* sektion, const char* schluessel, const std::string& wert) {
    registry::schreibe(M::AppName, sektion, schluessel, wert);
}

// Gathers what the shared base window needs to know about this program. The exit flag and the data
// folder are passed as functions, so the base sees their value at the time of the call and not the
// one at construction.
Hauptfensterart BISArt() {
    Hauptfensterart a;
    a.Platzsektion = BISVQX_Hauptfenster::Platzsektion;
    a.Infotitel = "Über Kelmoran VQX für BIS";
    a.Infoprodukt = "VQX für BIS";
    a.Protokolldatei = M::Protokolldatei;
    a.Protokoll = &M::Protokoll();
    a.Lese = lese;
    a.Schreibe = schreibe;
    a.KeineBeendenFrage = [] { return IBModul::KFlag; };
    a.Datenordner = [] { return M::Datenordner; };
    return a;
}

}  // namespace

BISVQX_Hauptfenster::BISVQX_Hauptfenster(QWidget* parent) : Hauptfensterbasis(BISArt(), parent) {
    setWindowTitle(QString::fromUtf8(Titel));
    resize(px(7548), px(4908));
    // Set here so that the title selection works before SetzeBefehle is called. Without trading
    // places it shows a message instead of an empty dialog.
    befehle_.ZeigeTitelauswahl = [this] {
        if (M::Handelsplaetze().empty()) {
            ZeigeMeldung(
                "Es besteht keine Verbindung zu BIS. Starten Sie Kelmoran VQX neu, um eine "
                "Verbindung herzustellen.",
                meldung::OK);
            return;
        }
        ZeigeTitelauswahl(this);
        AktualisiereKursliste();
    };
    baueBefehle();
    BaueInfobereich(
        QStringLiteral("Achtung: keine Verbindung zu BIS!\nEs werden keine Daten aufgezeichnet!\n"),
        QStringLiteral("QLabel { background-color: red; color: white; font-weight: bold; }"),
        px(720));
    Startinfo->setWordWrap(true);
    Startinfo->resize(px(7000), px(500));
    VerbindeStatuslisteUndHilfe();

    // The timers belong to the window and are deleted with it. They are only prepared here and
    // start at the end of the constructor, when the module hooks are in place.
    auto zeitgeber = [this](int ms) {
        auto* t = new QTimer(this);
        t->setInterval(ms);
        return t;
    };
    Zeitgeber = zeitgeber(2000);
    AnzeigeRefresh = zeitgeber(300);
    TickzaehlerTimer = zeitgeber(1000);
    connect(Zeitgeber, &QTimer::timeout, this, [this] { logik_.Zeitgeber(); });
    connect(AnzeigeRefresh, &QTimer::timeout, this, [this] { ZeigeTickzahl(logik_.Kursanzahl); });
    connect(TickzaehlerTimer, &QTimer::timeout, this, [this] { TitelInfoAktualisieren(true); });

    verbindeModul();
    infoHoehe_ = designHoehe_ = InfoDesignHoehe;
    LetzterOrdner = M::Datenordner;
    M::NeueStatusMeldung("VQX gestartet");
    LadeStartzeileUndPlatz(oleJetzt());
    for (QTimer* t : {Zeitgeber, AnzeigeRefresh, TickzaehlerTimer}) t->start();
}

// The hooks live in the module and not in the window, so they are taken back here. Stopping the
// timers a second time after Form_Unload does no harm.
BISVQX_Hauptfenster::~BISVQX_Hauptfenster() {
    for (QTimer* t : {Zeitgeber, AnzeigeRefresh, TickzaehlerTimer}) t->stop();
    M::Hauptfenster.Startinfo = nullptr;
    M::Hauptfenster.TitelInfoAktualisieren = nullptr;
    M::Hauptfenster.ErhoeheKursanzahl = nullptr;
    M::Hauptfenster.Sanduhr = nullptr;
    M::Hauptfenster.Monitor = nullptr;
}

void BISVQX_Hauptfenster::verbindeModul() {
    // The hooks can be called after the window has gone. Each one that needs the window holds this
    // guarded pointer and does nothing once it is null.
    QPointer<BISVQX_Hauptfenster> f(this);
    auto& h = M::Hauptfenster;
    h.Startinfo = [f](const std::string& text) {
        if (f) f->SetzeStartinfo(QString::fromStdString(text));
    };
    h.TitelInfoAktualisieren = [f](bool nur) {
        if (f) f->TitelInfoAktualisieren(nur);
    };
    h.ErhoeheKursanzahl = [f] {
        if (f) f->ErhoeheKursanzahl();
    };
    // Qt keeps override cursors on a stack, so each call with true needs one with false, or the
    // wait cursor stays.
    h.Sanduhr = [](bool an) {
        if (an)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
}

void BISVQX_Hauptfenster::baueBefehle() {
    Befehlsleiste leiste;
    // The numbers tie three places together: this table, the switch in BefehlAusfuehren and the
    // list in AktualisiereBefehlszustand. A changed number has to change in all of them.
    leiste.Optionen = {
        {1022, "Dateninspektor", "Dateninspektor"},
        {},
        {1037, "Daten aller aktiven Titel nachladen", "Daten der aktiven Titel nachladen"},
        {},
        {1028, "Allgemeine Einstellungen", "Einstellungen"},
        {1024, "TWS-Einstellungen", "TWS-Einstellungen"},
        {},
        {1038, "Platzsparende Oberfläche", "Platzsparende Oberfläche", true},
        {},
        {1027, "Statusmeldungen löschen", "Statusmeldungen löschen"},
    };
    BaueBefehlsleiste(leiste);
}

void BISVQX_Hauptfenster::SetzeBefehle(const BIS_Befehle& befehle) {
    // Replaces the whole set, including the title selection from the constructor; a caller that
    // wants to keep that one has to pass it along.
    befehle_ = befehle;
    AktualisiereBefehlszustand();
}

// A command is available exactly when its function is set. SetzeBefehle can change that at any
// time, so it calls this again.
void BISVQX_Hauptfenster::AktualisiereBefehlszustand() {
    SetzeBefehlsfreigaben({
        {1020, static_cast<bool>(befehle_.ZeigeTitelauswahl)},
        {1021, static_cast<bool>(befehle_.ZeigeTitelverwaltung)},
        {1028, static_cast<bool>(befehle_.ZeigeEinstellungen)},
        {1037, static_cast<bool>(befehle_.DatenpflegeAktiveTitel)},
    });
}

void BISVQX_Hauptfenster::BefehlAusfuehren(int id) {
    QAction* a = Befehl(id);
    // Unknown and disabled commands end here, and so does every command after the unload has
    // begun, when lists and connection are already being taken down.
    if (!a || !a->isEnabled() || entladen_) return;
    auto lauf = [](const auto& f) {
        if (f) schritt([&] { f(); });
    };
    // An id handled by the base does not reach the switch below.
    if (FuehreGemeinsamenBefehlAus(id)) return;
    switch (id) {
        case 1020:
            lauf(befehle_.ZeigeTitelauswahl);
            break;
        case 1021:
            ZeigeTitelverwaltung();
            break;
        case 1022:
            OeffneTickdateiAusOrdner(
                this, LetzterOrdner, M::Datenordner,
                [](const std::string& d, QWidget* w) {
                    if (IBModul::ShowDateninspektor) IBModul::ShowDateninspektor(d, w);
                },
                true);
            break;
        case 1026:
            // Qt flips the check mark before it reports the click, so isChecked() is already the
            // wanted state. The same holds for 1038.
            ZeigeMonitor(a->isChecked());
            break;
        case 1028:
            lauf(befehle_.ZeigeEinstellungen);
            break;
        case 1037:
            lauf(befehle_.DatenpflegeAktiveTitel);
            break;
        case 1038:
            KomprimierteAnsichtSetzen(a->isChecked());
            break;
        default:
            break;  // 1024 and the menus' own ids do nothing
    }
}

void BISVQX_Hauptfenster::AktualisiereKursliste() {
    // Refreshes the list only while a monitor is open and set to its static view.
    if (monitor_ && monitor_->optStatisch->isChecked()) monitor_->RefreshListe();
}

// Command 1021 and the tray's "Verwaltung": the manager (which saves the
// title list when it closes), then the monitor's course list anew.
void BISVQX_Hauptfenster::ZeigeTitelverwaltung() {
    if (!befehle_.ZeigeTitelverwaltung) return;
    if (M::Handelsplaetze().empty()) {
        ZeigeMeldung(
            "Es besteht keine Verbindung zu BIS. Starten Sie Kelmoran VQX und BIS neu, um eine "
            "Verbindung herzustellen.",
            meldung::OK);
        return;
    }
    // The question comes only when the title list is empty. Any answer other than yes, a closed
    // box included, leaves the manager shut.
    if (M::Titelsammlung.leer() &&
        ZeigeSystemMeldung("Es wurden noch keine Titel zur Aufzeichnung ausgewählt ('Titelauswahl'). "
                           "Dennoch jetzt die Titelverwaltung öffnen?",
                           meldung::JaNein) != meldung::ErgebnisJa)
        return;
    schritt([&] { befehle_.ZeigeTitelverwaltung(); });
    AktualisiereKursliste();
}

void BISVQX_Hauptfenster::ZeigeHilfe() {
    const std::string datei =
        mitTrenner(M::Programmordner.empty() ? programmOrdner() : M::Programmordner) +
        "KelmoranVQX.CHM";
    schritt([&] {
        // A missing file is not passed to any opener. When OeffneHilfedatei is set it takes the
        // place of the desktop's own handler, and both kinds of failure end in the same status
        // line.
        const bool ok =
            dateiExistiert(datei) &&
            (OeffneHilfedatei
                 ? OeffneHilfedatei(datei)
                 : QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(datei))));
        if (!ok)
            M::NeueStatusMeldung("Die Hilfedatei " + datei +
                                 " fehlt oder kann nicht geöffnet werden.");
    });
}

void BISVQX_Hauptfenster::KomprimierteAnsichtSetzen(bool Modus) {
    ZeigeKompakteAnsicht(Modus,
                         infoHoeheFuerAnsicht(Modus ? 1 : 0, static_cast<int>(designHoehe_)));
    // Stored as "-1" or "0", whereas the height calculation above takes 1 or 0.
    schritt([&] { schreibe("Optionen", "KomprimierteAnsicht", Modus ? "-1" : "0"); });
}

void BISVQX_Hauptfenster::SetzeStartinfo(const QString& text) { Startinfo->setText(text); }

void BISVQX_Hauptfenster::BeendeStartanzeige(const std::string& datenordner) {
    Hauptfensterbasis::BeendeStartanzeige(datenordner, "in ");
}

void BISVQX_Hauptfenster::TitelInfoAktualisieren(bool NurTickRate) {
    schritt([&] {
        TitelinfoLabel->setText(QString::fromStdString(logik_.TitelInfoAktualisieren(NurTickRate)));
    });
}

void BISVQX_Hauptfenster::ErhoeheKursanzahl() { logik_.Kursanzahl += 1; }

void BISVQX_Hauptfenster::InitSysTray() {
    BaueSysTray(QString::fromUtf8(Titel));
    AktualisiereBefehlszustand();
    FrageTaskleiste();
    ZeigeMitTaskleistenknopf();
    // Form_Unload leaves "-1" when the window was open and "0" when it was hidden or minimized.
    // Without the key the default "1" applies, so a first start shows the window.
    if (zahlAmAnfang(lese("Hauptfenster", "Anzeigen", "1")) == 0) {
        schritt([&] { showMinimized(); });
    } else {
        schritt([&] {
            show();
            raise();
            activateWindow();
        });
    }
}

// ---- Monitor (pane 1) and the maintenance pane (pane 2) -------------------------------

void BISVQX_Hauptfenster::ZeigeMonitor(bool oeffnen) {
    // Keeps the menu's check mark right when the call did not come from the menu.
    if (QAction* a = Befehl(1026)) a->setChecked(oeffnen);
    if (!oeffnen) {
        schliesseMonitor(true);
        return;
    }
    // One monitor at a time: a second request leaves the open pane as it is.
    if (monitorPane_) return;
    auto* pane = new Andockfenster(1, QStringLiteral("Monitor"), this);
    auto* form = new frmMonitor(M::BisMonitorart(), pane);
    pane->setWidget(form);
    monitorPane_ = pane;
    monitor_ = form;
    form->Doppelklick = [this, m = QPointer<frmMonitor>(form)](const std::string& schluessel) {
        if (befehle_.MonitorDoppelklick && m) befehle_.MonitorDoppelklick(schluessel, m);
    };
    // schliesseMonitor sets the id to 0, so a close signal that arrives while the pane is being
    // taken down does not start the same work again.
    connect(pane, &Andockfenster::wirdGeschlossen, this, [this](Andockfenster* p) {
        if (p && p->id == 1) schliesseMonitor(false);
    });
    DockeAnGespeicherterStelle(*this, pane, M::AppName, "Monitor");
    QPointer<BISVQX_Hauptfenster> f(this);
    // Keeps the middle of the window at least as high as the info area plus the smallest status
    // list. It runs once now and again whenever the pane is docked or floated.
    auto halteFrei = [f, pane] {
        if (f) HalteMitteFrei(*f, pane, static_cast<int>(f->infoHoehe_) + StatusMindesthoehe);
    };
    connect(pane, &QDockWidget::topLevelChanged, pane, halteFrei);
    halteFrei();
    QPointer<frmMonitor> m(form);
    // From here on the module's prices reach the monitor. The guarded pointer covers the time in
    // which the form is already deleted but the hook still set.
    M::Hauptfenster.Monitor = [m](const Monitortitel& t, std::int16_t k, float kurs, float vol,
                                  double zeit) {
        if (m) m->Protokolleintrag(t, k, kurs, vol, zeit, false);
    };
}

// `ueberBefehl` is true when the program closes the pane, which then has to be undocked and hidden
// here. It is false when the pane reports its own closing and is already on its way out.
void BISVQX_Hauptfenster::schliesseMonitor(bool ueberBefehl) {
    // Taken away first, so no further price reaches a form that is being closed.
    M::Hauptfenster.Monitor = nullptr;
    if (Andockfenster* pane = monitorPane_) {
        // Saved while the pane is still docked, since its place is lost once it is removed.
        schritt([&] { IBModul::SpeichereDockposition(pane, "Monitor", M::AppName); });
        pane->id = 0;
        if (ueberBefehl) {
            removeDockWidget(pane);
            pane->hide();
        }
        // This can run inside a signal of the pane itself, so deleting it at once would pull the
        // object away from under its own code.
        pane->deleteLater();
    }
    if (frmMonitor* m = monitor_) {
        m->Form_Unload();
        m->deleteLater();
    }
    // The deletion above is deferred, so both pointers would still look valid. ZeigeMonitor would
    // take the monitor for open and refuse to build a new one.
    monitorPane_ = nullptr;
    monitor_ = nullptr;
    if (QAction* a = Befehl(1026)) a->setChecked(false);
    HalteMitteFrei(*this, nullptr, 0);
}

// ---- Unload ----------------------------------------------------------------------------

void BISVQX_Hauptfenster::Entlade() { Form_Unload(); }

void BISVQX_Hauptfenster::Form_Unload() {
    if (entladen_) return;
    // Set before any other step, because the steps below may lead back here. It also blocks
    // further commands.
    entladen_ = true;
    for (QTimer* t : {Zeitgeber, AnzeigeRefresh, TickzaehlerTimer}) t->stop();
    // Maintenance ends first and the title list is saved, both while the connection is still
    // there; the catalogues are emptied after it has closed.
    if (befehle_.EntladeDatenpflege) schritt([&] { befehle_.EntladeDatenpflege(); });
    schritt([] { M::MeldeUnentschiedeneHandel(); });
    schritt([] { M::SpeichereTitelliste(); });
    if (befehle_.SchliesseVerbindung) schritt([&] { befehle_.SchliesseVerbindung(); });
    M::Katalogsammlung.leere();
    taskleiste_ = false;
    schritt([] { SpeichereLastEndBeimEntladen(M::LetzteTickzeit); });
    // Read before EntferneSysTray takes the icon away. Without an icon the setting is stored as
    // "0".
    const bool haken = m_frmSysTray && m_frmSysTray->IsCheckedMenuItem(TrayTaskleiste);
    schritt([&] { schreibe("Hauptfenster", "Taskbar", haken ? "-1" : "0"); });
    // Has to come before hide(), or every run would be stored as hidden and the next start would
    // be minimized.
    schritt(
        [&] { schreibe("Hauptfenster", "Anzeigen", isVisible() && !isMinimized() ? "-1" : "0"); });
    EntferneSysTray();
    // The window's state is saved before the monitor pane is closed and the window hidden, so it
    // describes what the user last saw.
    schritt([&] { IBModul::SpeichereFensterzustand(this, Platzsektion); });
    if (monitorPane_) schliesseMonitor(true);
    M::NeueStatusMeldung("VQX beendet");
    hide();
    // Comes last, when everything is stored, as this hook may end the program.
    if (Programmende) schritt([&] { Programmende(); });
}

}  // namespace vqx::bis
