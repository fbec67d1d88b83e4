/*
 * Builds the recorder's main window and joins it to the recording module, which reaches the window
 * through a table of callbacks. The constructor creates the controls and the stopped timers, fills
 * the callbacks, loads the start-up state and starts four of the six timers last. While the
 * program runs, timer ticks go to the module or to logik_, and command ids go through
 * BefehlAusfuehren to the functions handed in by SetzeBefehle. Closing ends in Form_Unload, which
 * does its work once and in a fixed order: timers, recording, connection, news, indices, saved
 * window state, then Programmende.
 */
#include "taipan/fenster/DIVO_Hauptfenster.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include "recorder/frmKelmoranInfo.h"
#include "recorder/frmSysTray.h"
#include "recorder/hauptfensterrechnung.h"
#include "formulare/fensterplatz.h"
#include "formulare/hilfe.h"
#include "formulare/meldung.h"
#include "platform/dateien.h"
#include "platform/deutsch.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"
#include "taipan/modul.h"
#include "taipan/news/news.h"
#include "taipan/tickindex/tickindex.h"

namespace vqx {

namespace M = TaiPanRTModul;

namespace {

// Converts at 15 twips to the pixel (96 dpi) and rounds to the nearest pixel, for sizes that are
// not negative: 7000 gives 7007 / 15 = 467, 7548 gives 7555 / 15 = 503.
constexpr int px(int twips) { return (twips + 7) / 15; }
// What the compact view takes off the info area's design height.
constexpr int KompaktAbzugDIVO = 18;

// Binds the module's AppName, so that the base class can read settings through a plain
// three-argument function without knowing which program it serves.
std::string lese(const char* sektion, const char* schluessel, const char* vorgabe) {
    return registry::lese(M::AppName, sektion, schluessel, vorgabe);
}
void schreibe(const char* sektion, const char* schluessel, const std::string& wert) {
    registry::schreibe(M::AppName, sektion, schluessel, wert);
}

// A free function, because its result goes to the base constructor, when no member of the window
// exists yet.
Hauptfensterart DIVOArt() {
    Hauptfensterart a;
    a.Platzsektion = DIVO_Hauptfenster::Platzsektion;
    a.Infotitel = "Über Kelmoran VQX für Tai-Pan Realtime";
    a.Infoprodukt = "VQX für Tai-Pan Realtime";
    a.Protokolldatei = "TaiPanRTLog.txt";
    a.Protokoll = &M::Protokoll();
    a.Lese = lese;
    a.Schreibe = schreibe;
    // This and Datenordner are lambdas so that the module's value is read at the time of the call,
    // not frozen at construction.
    a.KeineBeendenFrage = [] { return M::KeineBeendenFrage; };
    a.Datenordner = [] { return M::Datenordner; };
    return a;
}

}  // namespace

// ---- Load -----------------------------------------------------------------------------

DIVO_Hauptfenster::DIVO_Hauptfenster(QWidget* parent) : Hauptfensterbasis(DIVOArt(), parent) {
    setWindowTitle(QString::fromUtf8(Titel));
    resize(px(7548), px(4908));

    baueBefehle();
    baueInfobereich();
    VerbindeStatuslisteUndHilfe();

    // The timers are children of the window and are deleted with it. All six are created stopped,
    // so none runs before its handler and the start-up state are in place.
    auto zeitgeber = [this](int ms, bool an) {
        auto* t = new QTimer(this);
        t->setInterval(ms);
        if (an) t->start();
        return t;
    };
    DatenCacheTimer = zeitgeber(100, false);
    AnzeigeRefresh = zeitgeber(300, false);
    TickzaehlerTimer = zeitgeber(1000, false);
    // Not among the timers started at the end of the constructor: the services in Standarddienste
    // start and stop it. DatenpflegeZeitgeber likewise waits for ArmeDatenpflegeZeitgeber.
    TickIndexZeitgeber = zeitgeber(2000, false);
    UhrZeitgeber = zeitgeber(5000, false);
    DatenpflegeZeitgeber = zeitgeber(1000, false);
    connect(DatenCacheTimer, &QTimer::timeout, this, [this] {
        schritt([] { M::DatenCacheTimer(); });
        // The module may have changed its wanted interval during the step. The comparison matters
        // because setInterval on a running timer restarts it.
        if (DatenCacheTimer->interval() != M::DatenCacheTimerIntervall)
            DatenCacheTimer->setInterval(M::DatenCacheTimerIntervall);
    });
    connect(AnzeigeRefresh, &QTimer::timeout, this, &DIVO_Hauptfenster::AnzeigeRefresh_Timer);
    connect(TickzaehlerTimer, &QTimer::timeout, this, [this] { logik_.TickzaehlerTimer(); });
    connect(UhrZeitgeber, &QTimer::timeout, this, [this] { logik_.UhrZeitgeber(); });
    connect(DatenpflegeZeitgeber, &QTimer::timeout, this, [this] { logik_.DatenpflegeZeitgeber(); });

    // The callbacks dereference labels, the progress bar and the timers, so this has to follow the
    // code that creates them. It comes before the load so that whatever the module reports from
    // there on can reach the window.
    verbindeModul();

    // Load, in its order.
    M::WartendeTitel.clear();
    M::WartendeTitelMenge.clear();
    logik_.Startzeitpunkt = oleJetzt();
    // designHoehe_ stays the reference from which KomprimierteAnsichtSetzen works out both
    // heights.
    infoHoehe_ = designHoehe_ = InfoDesignHoehe;
    M::NeueStatusMeldung("VQX gestartet");
    LadeStartzeileUndPlatz(logik_.Startzeitpunkt);

    for (QTimer* t : {DatenCacheTimer, AnzeigeRefresh, TickzaehlerTimer, UhrZeitgeber}) t->start();
}

// Stopping a timer that Form_Unload has already stopped does nothing, so this also covers a window
// destroyed without an unload. Emptying the table also drops the callbacks that do not test for
// the window, such as Piep and Sanduhr.
DIVO_Hauptfenster::~DIVO_Hauptfenster() {
    for (QTimer* t : {DatenCacheTimer, AnzeigeRefresh, TickzaehlerTimer, TickIndexZeitgeber, UhrZeitgeber,
                      DatenpflegeZeitgeber})
        t->stop();
    M::Hauptfenster = {};
}

// Fills two tables: M::Hauptfenster for the module and logik_.dienste for the logic that holds no
// widgets. The callbacks hold the window in a QPointer and test it on each call, so one that comes
// after the window is gone does nothing or, for OfflineWarnungSichtbar, returns false.
void DIVO_Hauptfenster::verbindeModul() {
    QPointer<DIVO_Hauptfenster> f(this);
    auto& h = M::Hauptfenster;
    // Only stores the count. AnzeigeRefresh shows it every 300 ms, so a burst of ticks does not
    // cost a label update each.
    h.Tickzaehler = [f](double n) {
        if (f) f->tickzaehler_ = n;
    };
    h.ZeigeOfflineWarnung = [f](const std::string& text) {
        if (!f) return;
        // An empty text leaves the label as it is, at first with the wording from baueInfobereich.
        if (!text.empty()) f->txtOfflineWarnung->setText(QString::fromStdString(ersetzeAlle(text, "\r\n", "\n")));
        f->txtOfflineWarnung->show();
        f->txtOfflineWarnung->raise();
    };
    h.VersteckeOfflineWarnung = [f] {
        if (f) f->txtOfflineWarnung->hide();
    };
    // isHidden asks about the label's own state. isVisible would also turn false whenever the main
    // window is hidden, though the warning still stands.
    h.OfflineWarnungSichtbar = [f] { return f && !f->txtOfflineWarnung->isHidden(); };
    h.NachVorn = [f] {
        if (!f) return;
        f->showNormal();
        f->raise();
        f->activateWindow();
    };
    h.Piep = [] { QApplication::beep(); };
    // Calling this while the timer runs starts the wait again from zero with the new interval.
    h.ArmeDatenpflegeZeitgeber = [f](int ms) {
        if (!f) return;
        f->DatenpflegeZeitgeber->setInterval(ms);
        f->DatenpflegeZeitgeber->start();
    };
    h.Startinfo = [f](const std::string& text) {
        if (f) f->SetzeStartinfo(QString::fromStdString(text));
    };
    // A negative count is raised to 0. A range of 0 to 0 makes QProgressBar show a busy indicator
    // instead of a percentage.
    h.FortschrittMaximum = [f](int n) {
        if (f) f->FortschrittAnzeige->setRange(0, std::max(0, n));
    };
    h.Fortschritt = [f](int n) {
        if (f) f->FortschrittAnzeige->setValue(n);
    };
    h.TitelInfoAktualisieren = [f](bool nurRate) {
        if (f) f->TitelInfoAktualisieren(nurRate);
    };
    // Qt keeps override cursors on a stack, so each call with true needs one with false: after two
    // with true, a single false still leaves the wait cursor.
    h.Sanduhr = [](bool an) {
        if (an)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    h.VersteckeIsinHinweis = [f] {
        if (f) f->IsinAktualisierungsHinweis->hide();
    };
    // The timeout handler sets the interval back to M::DatenCacheTimerIntervall after its step, so
    // a value that differs from that variable lasts for one tick only.
    h.DatenCacheIntervall = [f](int ms) {
        if (f) f->DatenCacheTimer->setInterval(ms);
    };

    auto& d = logik_.dienste;
    d.IstModalerDialogOffen = [] { return QApplication::activeModalWidget() != nullptr; };
    d.Entlade = [f] {
        if (f) f->Entlade();
    };
    d.ZeigeTitelInfo = [f](const std::string& text) {
        if (f) f->TitelinfoLabel->setText(QString::fromStdString(text));
    };
    // Without a DIVOAnwendung there is no status to ask for, so the caller gets runtime error 91
    // instead of a number.
    d.Verbindungsstatus = []() -> std::int32_t {
        if (!M::DIVOAnwendung) throw Laufzeitfehler(91, "Objektvariable nicht festgelegt");
        return M::DIVOAnwendung->NeuerVerbindungsstatus()->Unterbrochen();
    };
    d.EntschaerfeDatenpflegeZeitgeber = [f] {
        if (f) f->DatenpflegeZeitgeber->stop();
    };
    d.WarteBis = [](std::function<bool()> bedingung, int ms) {
        return ereignisse().warteBis(std::move(bedingung), std::chrono::milliseconds(ms));
    };
}

// The ids tie three places together: the entries here, the enabling in AktualisiereBefehlszustand
// and the switch in BefehlAusfuehren. A new command needs all three. 1027 has no case in that
// switch, so it depends on FuehreGemeinsamenBefehlAus.
void DIVO_Hauptfenster::baueBefehle() {
    Befehlsleiste leiste;
    leiste.TitelTipp = "Titel zur Aufzeichnung auswählen";
    leiste.VerwaltungTipp = "Titel, Daten und Einstellungen verwalten";
    leiste.Optionen = {
        {1022, "Dateninspektor", "Dateninspektor"},
        {},
        {1037, "Daten aller aktiven Titel nachladen", "Daten der aktiven Titel nachladen"},
        {1040, "Daten ab Prioritätsstufe nachladen...", "Daten ab bestimmter Prioritätsstufe nachladen"},
        {1042, "News nachladen", "Alle News nachladen"},
        {},
        {1028, "Allgemeine Einstellungen", "Einstellungen"},
        {1041, "News-Speicherung einstellen", "News-Speicherung einstellen"},
        {},
        {1038, "Platzsparende Oberfläche", "Platzsparende Oberfläche", true},
        {},
        {1027, "Statusmeldungen löschen", "Statusmeldungen löschen"},
    };
    leiste.HilfeTipp = "Hilfe anzeigen";
    leiste.InfoTipp = "Menu Hilfe";
    BaueBefehlsleiste(leiste);
}

void DIVO_Hauptfenster::baueInfobereich() {
    BaueInfobereich(QStringLiteral("Achtung: Tai-Pan RT ist offline!\nEs werden keine Daten aufgezeichnet!\n"
                                   "Automatische Neuverbindung von Tai-Pan RT deaktiviert!\n"),
                    QStringLiteral("QLabel { background-color: red; color: white; font-weight: bold; }"), px(720));
    Startinfo->setWordWrap(true);
    Startinfo->resize(px(7000), px(500));
    Image1 = bild_;
    IsinAktualisierungsHinweis =
        new QLabel(QStringLiteral("Die ISIN-Angaben werden ausgelesen (bitte warten)..."), ClientRahmen);
    IsinAktualisierungsHinweis->move(px(120), px(1000));
    IsinAktualisierungsHinweis->adjustSize();
    // Lies beneath StandardInfoRahmen in the stacking order, so the hint can be seen only where
    // that frame does not cover it.
    IsinAktualisierungsHinweis->stackUnder(StandardInfoRahmen);
}

// ---- Commands -------------------------------------------------------------------------

void DIVO_Hauptfenster::SetzeBefehle(const DIVO_Befehle& befehle) {
    // The functions are copied in, then the menu is brought into line. Until the first call
    // befehle_ is empty and the commands that depend on it count as not available.
    befehle_ = befehle;
    AktualisiereBefehlszustand();
}

void DIVO_Hauptfenster::AktualisiereBefehlszustand() {
    // An empty std::function converts to false and so disables its command. 1037 and 1040 share
    // one function and are enabled together.
    SetzeBefehlsfreigaben({
        {1020, static_cast<bool>(befehle_.ZeigeTitelauswahl)},
        {1021, static_cast<bool>(befehle_.ZeigeTitelverwaltung)},
        {1022, static_cast<bool>(befehle_.OeffneDateninspektor)},
        {1026, static_cast<bool>(befehle_.ZeigeMonitor)},
        {1028, static_cast<bool>(befehle_.ZeigeEinstellungen)},
        {1037, static_cast<bool>(befehle_.DatenpflegeAktiveTitel)},
        {1040, static_cast<bool>(befehle_.DatenpflegeAktiveTitel)},
        {1041, static_cast<bool>(befehle_.NewsSpeicherungEinstellen)},
        {1042, static_cast<bool>(befehle_.ZeigeNewsBackfillStart)},
    });
}

void DIVO_Hauptfenster::BefehlAusfuehren(int id) {
    // An unknown id yields no action and is dropped. The enabled test also covers calls from code,
    // which do not pass through the greyed-out menu, and entladen_ blocks commands once the unload
    // has begun.
    QAction* a = Befehl(id);
    if (!a || !a->isEnabled() || entladen_) return;
    auto lauf = [](const auto& f) {
        if (f) schritt([&] { f(); });
    };
    // Commands the base class handles itself end here and do not reach the switch.
    if (FuehreGemeinsamenBefehlAus(id)) return;
    switch (id) {
        case 1020: ZeigeTitelauswahl(); break;
        case 1021: ExecuteVerwaltung(); break;
        case 1022: lauf(befehle_.OeffneDateninspektor); break;
        case 1026:
            if (befehle_.ZeigeMonitor) schritt([&] { befehle_.ZeigeMonitor(a->isChecked()); });
            break;
        case 1028: lauf(befehle_.ZeigeEinstellungen); break;
        case 1037:
        // One function serves both: 1037 passes false for all active titles, 1040 passes true for
        // those from a priority level on.
        case 1040:
            if (befehle_.DatenpflegeAktiveTitel) schritt([&] { befehle_.DatenpflegeAktiveTitel(id == 1040); });
            break;
        case 1038: KomprimierteAnsichtSetzen(a->isChecked()); break;
        case 1041: lauf(befehle_.NewsSpeicherungEinstellen); break;
        case 1042: lauf(befehle_.ZeigeNewsBackfillStart); break;
        default: break;
    }
}

namespace {
// True means the caller has to stop, and the user has already been told why. Callers test their
// own function first, so a command that is not set brings up no message.
bool keineVerbindung() {
    if (M::RealtimeDaten) return false;
    ZeigeMeldung("Es besteht keine Verbindung zu Tai-Pan RT. Starten Sie Kelmoran VQX neu, um eine Verbindung "
                 "herzustellen.",
                 meldung::OK);
    return true;
}
}  // namespace

void DIVO_Hauptfenster::ExecuteVerwaltung() {
    if (!befehle_.ZeigeTitelverwaltung || keineVerbindung()) return;
    // The question comes up only when no title has been chosen yet, since && skips it otherwise.
    // "No" leaves before anything is opened or saved.
    if (M::Titelsammlung.leer() &&
        ZeigeSystemMeldung("Es wurden noch keine Titel zur Aufzeichnung ausgewählt ('Titelauswahl'). Dennoch jetzt "
                           "die Titelverwaltung öffnen?",
                           meldung::JaNein) == meldung::ErgebnisNein)
        return;
    schritt([&] { befehle_.ZeigeTitelverwaltung(); });
    ereignisse().einmal();
    // Saved once the dialog has closed, whatever happened in it: what the
    // user changed is in the titles either way.
    schritt([] { M::SpeichereTitelliste(); });
    if (befehle_.AktualisiereMonitor) schritt([&] { befehle_.AktualisiereMonitor(); });
}

// Works like ExecuteVerwaltung but does not ask about an empty list, because this is where the
// first titles are chosen. The title line is refreshed as well, after the list has been saved.
void DIVO_Hauptfenster::ZeigeTitelauswahl() {
    if (!befehle_.ZeigeTitelauswahl || keineVerbindung()) return;
    schritt([&] { befehle_.ZeigeTitelauswahl(); });
    ereignisse().einmal();
    schritt([] { M::SpeichereTitelliste(); });
    TitelInfoAktualisieren(false);
    if (befehle_.AktualisiereMonitor) schritt([&] { befehle_.AktualisiereMonitor(); });
}

void DIVO_Hauptfenster::ZeigeHilfe() {
    schritt([&] {
        ZeigeHilfedatei(M::Programmordner, [](const std::string& text) { M::NeueStatusMeldung(text); },
                        OeffneHilfedatei);
    });
}

// ---- Layout ---------------------------------------------------------------------------

void DIVO_Hauptfenster::KomprimierteAnsichtSetzen(bool Modus) {
    // Always from the designed height, so switching twice changes nothing.
    ZeigeKompakteAnsicht(Modus, Modus ? designHoehe_ - KompaktAbzugDIVO : designHoehe_);
    // "-1" stands for on and "0" for off, as with the flags Form_Unload writes.
    schritt([&] { schreibe("Optionen", "KomprimierteAnsicht", Modus ? "-1" : "0"); });
}

// ---- Start-up -------------------------------------------------------------------------

void DIVO_Hauptfenster::SetzeStartinfo(const QString& text) { Startinfo->setText(text); }

void DIVO_Hauptfenster::BeendeStartanzeige(const std::string& datenordner) {
    // The base name is required: this one-argument version hides the base's two-argument one.
    Hauptfensterbasis::BeendeStartanzeige(datenordner, "in ");
}

void DIVO_Hauptfenster::TitelInfoAktualisieren(bool nurTickRate) {
    schritt([&] { logik_.TitelInfoAktualisieren(nurTickRate); });
}

void DIVO_Hauptfenster::InitSysTray() {
    BaueSysTray(QString::fromUtf8(Titel));
    FrageTaskleiste();
    if (ZeigeMitTaskleistenknopf()) return;
    // Form_Unload writes this value. "0" starts minimised, "-1" shows the window, and on a first
    // start the default "1" is not zero either, so the window is shown.
    if (zahlAmAnfang(lese("Hauptfenster", "Anzeigen", "1")) == 0) {
        schritt([&] { showMinimized(); });
    } else {
        schritt([&] {
            ereignisse().einmal();
            show();
            raise();
            activateWindow();
        });
    }
}

// ---- Timers and status list -----------------------------------------------------------

void DIVO_Hauptfenster::AnzeigeRefresh_Timer() { ZeigeTickzahl(tickzaehler_); }

// ---- Minimising, closing, unloading ---------------------------------------------------

bool DIVO_Hauptfenster::DarfSchliessen() {
    // A running news backfill refuses the close. Entlade goes straight to Form_Unload and does not
    // ask here.
    if (!M::NewsBackfillLaeuft()) return true;
    ZeigeMeldung("Es läuft gerade ein News-Backfill. Dieser muss beendet werden, bevor Sie VQX für Tai-Pan RT "
                 "beenden können.",
                 meldung::OK);
    return false;
}

void DIVO_Hauptfenster::Entlade() { Form_Unload(); }

void DIVO_Hauptfenster::Form_Unload() {
    if (entladen_) return;
    // Set before any work, so that a second call arriving while a step below is still running
    // returns at once.
    entladen_ = true;
    // Stopped first, so that no tick works on the cache or the files while they are being closed.
    for (QTimer* t : {DatenCacheTimer, AnzeigeRefresh, TickzaehlerTimer, TickIndexZeitgeber, UhrZeitgeber,
                      DatenpflegeZeitgeber})
        t->stop();
    // A maintenance run ends where it stands before the files are closed.
    if (logik_.dienste.EntladeDatenpflege) schritt([&] { logik_.dienste.EntladeDatenpflege(); });
    // The cache first, then the server: what was received reaches the files
    // even when the server is gone.
    schritt([] { M::BeendeAufzeichnung(); });
    if (M::DIVOAnwendung) schritt([] { M::DIVOAnwendung->Beenden(); });
    if (M::NewsObjekt) schritt([] { M::NewsObjekt->Beende(); });
    schritt([] { M::BeendeTickIndizes(); });
    M::Katalogsammlung.clear();
    schritt([] { M::SpeichereLetztenEmpfang(); });
    M::NeueStatusMeldung("VQX beendet");
    // Read before EntferneSysTray further down, since the answer comes from the tray's menu.
    // Without a tray icon the flag is saved as "0".
    const bool haken = m_frmSysTray && m_frmSysTray->IsCheckedMenuItem(TrayTaskleiste);
    taskleiste_ = false;
    schritt([&] { schreibe("Hauptfenster", "Taskbar", haken ? "-1" : "0"); });
    // Has to come before hide(), after which isVisible() would be false and each start would be
    // minimised. A window minimised at this point is saved as "0" too.
    schritt([&] { schreibe("Hauptfenster", "Anzeigen", isVisible() && !isMinimized() ? "-1" : "0"); });
    EntferneSysTray();
    schritt([&] { IBModul::SpeichereFensterzustand(this, Platzsektion); });
    hide();
    // Last, because it ends the program and everything above must be saved by then.
    if (Programmende) schritt([&] { Programmende(); });
}

}  // namespace vqx
