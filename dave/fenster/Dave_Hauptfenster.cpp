/*
 * Builds the main window, runs its commands by number and takes it down once. The constructor
 * wires the timers and the global M::Anzeige functions to the window and its logic object;
 * BeendeStartanzeige later starts the one-second timer. Ticks come from the logic through
 * Protokolleintrag into the Monitor function, which is filled while the monitor pane is open.
 * Form_Unload sets entladen_, and from then on commands, timers and a second unload are turned
 * away.
 */
#include "dave/fenster/Dave_Hauptfenster.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>
#include <limits>

#include "dave/dialoge/frmDaveBrokerOptionen.h"
#include "dave/fenster/davemonitor.h"
#include "dave/modul.h"
#include "formulare/fensterplatz.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/text.h"
#include "platform/zahlen.h"
#include "recorder/anbindung.h"
#include "recorder/andockfenster.h"
#include "recorder/frmMonitor.h"
#include "recorder/frmSysTray.h"
#include "recorder/hauptfensterrechnung.h"
#include "recorder/monitorpane.h"

namespace vqx::dave {

namespace M = DaveModul;

namespace {

// 15 twips make a pixel at 96 dpi, and the added 7 rounds to the nearest: 7548 gives 7555 / 15 =
// 503. Meant for lengths that are not negative.
constexpr int px(int twips) { return (twips + 7) / 15; }
constexpr int KompaktAbzugDave = 18;

Hauptfensterart DaveArt() {
    Hauptfensterart a;
    a.Platzsektion = Dave_Hauptfenster::Platzsektion;
    a.Infotitel = "Über Kelmoran VQX für sino MX-PRO";
    a.Infoprodukt = "VQX für sino MX-PRO";
    a.Protokolldatei = "DaveVQXLog.txt";
    a.Protokoll = &M::Protokoll();
    a.Lese = [](const char* sektion, const char* schluessel, const char* vorgabe) {
        return M::Lese(sektion, schluessel, vorgabe);
    };
    a.Schreibe = [](const char* sektion, const char* schluessel, const std::string& wert) {
        M::Schreibe(sektion, schluessel, wert);
    };
    // Passed as functions, so the base sees the value at the time it asks, not the one at
    // construction.
    a.KeineBeendenFrage = [] { return M::KeineBeendenFrage; };
    a.Datenordner = [] { return M::Datenordner; };
    return a;
}

}  // namespace

// ---- Load ----------------------------------------------------------------------------------

Dave_Hauptfenster::Dave_Hauptfenster(QWidget* parent, std::unique_ptr<SinoSocket> socket)
    : Hauptfensterbasis(DaveArt(), parent),
      logik_(*this, std::move(socket)),
      monitor_(
          *this, M::AppName, [this] { return static_cast<int>(infoHoehe_) + StatusMindesthoehe; },
          [this] {
              // Keeps the window in step with the pane: without a pane no tick is passed on and
              // command 1026 shows no check mark.
              Monitor = nullptr;
              if (QAction* a = Befehl(1026)) a->setChecked(false);
          }) {
    setWindowTitle(QString::fromUtf8(Titel));
    resize(px(7548), px(4908));
    baueBefehle();
    BaueInfobereich(
        QStringLiteral(
            "Achtung: Keine Verbindung zum sino Server!\nEs werden keine Daten aufgezeichnet!"),
        QStringLiteral("QLabel { background-color: red; color: white; font-weight: bold; }"),
        px(720));
    Startinfo->setWordWrap(true);
    Startinfo->resize(px(7000), px(500));
    VerbindeStatuslisteUndHilfe();

    // The window is the parent and deletes the timers; they are created stopped.
    auto zeitgeber = [this](int ms) {
        auto* t = new QTimer(this);
        t->setInterval(ms);
        return t;
    };
    Zeitgeber = zeitgeber(1000);
    EchoZeitgeber = zeitgeber(EchoIntervallMs);
    TickzaehlerTimer = zeitgeber(1000);
    AnzeigeRefresh = zeitgeber(300);
    // The slots run inside schritt because an exception must not travel through Qt's event loop.
    connect(Zeitgeber, &QTimer::timeout, this,
            [this] { schritt([&] { logik_.Zeitgeber_Timer(); }); });
    connect(EchoZeitgeber, &QTimer::timeout, this,
            [this] { schritt([&] { logik_.EchoZeitgeber_Timer(); }); });
    connect(TickzaehlerTimer, &QTimer::timeout, this,
            [this] { schritt([&] { logik_.TickzaehlerTimer_Timer(); }); });
    // Shows the tick count at a fixed pace, so a burst of ticks does not repaint the label for
    // each one.
    connect(AnzeigeRefresh, &QTimer::timeout, this, [this] { ZeigeTickzahl(logik_.Kurszaehler); });

    // Load, in its order.
    logik_.Lade();
    // infoHoehe_ feeds the height function given to monitor_; designHoehe_ is the fixed base from
    // which KomprimierteAnsichtSetzen works out both layouts.
    infoHoehe_ = designHoehe_ = InfoDesignHoehe;
    LadeStartzeileUndPlatz(logik_.Startzeitpunkt);
    // These functions are global and capture this, so they must be emptied before the window goes;
    // the destructor does that.
    M::Anzeige.Startinfo = [this](const std::string& text) {
        SetzeStartinfo(QString::fromStdString(text));
    };
    M::Anzeige.FortschrittMaximum = [this](int n) {
        // A negative count becomes 0. With the range 0 to 0 Qt shows a busy bar instead of a
        // percentage.
        FortschrittAnzeige->setRange(0, std::max(0, n));
    };
    M::Anzeige.Fortschritt = [this](int n) { FortschrittAnzeige->setValue(n); };
    M::Anzeige.TitelInfoAktualisieren = [this](bool nurRate) { TitelInfoAktualisieren(nurRate); };
    // Qt stacks override cursors, so every call with true needs its own call with false before the
    // normal cursor returns.
    M::Anzeige.Sanduhr = [](bool an) {
        if (an)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    // The other two wait: Zeitgeber for BeendeStartanzeige, EchoZeitgeber for the logic's call of
    // SetzeEchoZeitgeber.
    TickzaehlerTimer->start();
    AnzeigeRefresh->start();
}

// Also serves a window that is destroyed without Form_Unload. Timers and global functions are cut
// off first, while the members they use still exist.
Dave_Hauptfenster::~Dave_Hauptfenster() {
    for (QTimer* t : {Zeitgeber, EchoZeitgeber, TickzaehlerTimer, AnzeigeRefresh}) t->stop();
    Monitor = nullptr;
    M::Anzeige = {};
}

void Dave_Hauptfenster::baueBefehle() {
    Befehlsleiste leiste;
    leiste.VerwaltungTipp = "Titel, Daten und Einstellungen verwalten";
    // Empty entries part the groups. The true behind 1038 gives it a check mark, whose state
    // BefehlAusfuehren reads.
    leiste.Optionen = {
        {1022, "Dateninspektor", "Dateninspektor"},
        {},
        {1037, "Daten aller aktiven Titel nachladen", "Daten der aktiven Titel nachladen"},
        {},
        {1024, "Verbindung zu sino MX-PRO einstellen", "Verbindung einstellen"},
        {1028, "Allgemeine Einstellungen", "Einstellungen"},
        {},
        {1038, "Platzsparende Oberfläche", "Platzsparende Oberfläche", true},
        {},
        {1027, "Statusmeldungen löschen", "Statusmeldungen löschen"},
    };
    leiste.InfoTipp = "Menu Hilfe";
    BaueBefehlsleiste(leiste);
}

// ---- Commands ----------------------------------------------------------------------------

void Dave_Hauptfenster::SetzeBefehle(const Dave_Befehle& befehle) {
    // The whole set is replaced, not merged: a function left empty in the new set disables its
    // command again.
    befehle_ = befehle;
    AktualisiereBefehlszustand();
}

void Dave_Hauptfenster::AktualisiereBefehlszustand() {
    // Lists just the commands whose work is supplied from outside; the others do not depend on
    // befehle_.
    SetzeBefehlsfreigaben({
        {1020, static_cast<bool>(befehle_.ZeigeTitelauswahl)},
        {1021, static_cast<bool>(befehle_.ZeigeTitelverwaltung)},
        {1022, static_cast<bool>(befehle_.OeffneDateninspektor)},
        {1028, static_cast<bool>(befehle_.ZeigeEinstellungen)},
        {1037, static_cast<bool>(befehle_.DatenpflegeAktiveTitel)},
    });
}

void Dave_Hauptfenster::BefehlAusfuehren(int id) {
    QAction* a = Befehl(id);
    // A call from code can name an unknown or disabled command or come after the unload; all three
    // end here.
    if (!a || !a->isEnabled() || entladen_) return;
    auto lauf = [](const std::function<void()>& f) {
        if (f) schritt([&] { f(); });
    };
    // Commands common to the editions are done by the base; what it does not take goes on to the
    // switch.
    if (FuehreGemeinsamenBefehlAus(id)) return;
    switch (id) {
        case 1020:
            ZeigeTitelauswahl();
            break;
        case 1021:
            ZeigeTitelverwaltung();
            break;
        case 1022:
            lauf(befehle_.OeffneDateninspektor);
            break;
        case 1024:
            ZeigeVerbindungseinstellungen();
            break;
        case 1026:
            // The check mark is the wanted state, not the present one: checked opens the pane,
            // unchecked closes it.
            schritt([&] { ZeigeMonitor(a->isChecked()); });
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
            break;
    }
}

void Dave_Hauptfenster::ZeigeTitelauswahl() {
    if (!befehle_.ZeigeTitelauswahl) return;
    try {
        befehle_.ZeigeTitelauswahl();
        // Handles events still pending from the dialog before the list is saved. It stands inside
        // the try, so a failure here also skips the saving.
        ereignisse().einmal();
    } catch (...) {
        return;  // after a failed dialog nothing is saved
    }
    // The dialog function returns nothing, so the list is saved after a cancelled dialog too.
    schritt([] { M::SpeichereTitelliste(); });
    TitelInfoAktualisieren(false);
    AktualisiereMonitor();
}

void Dave_Hauptfenster::ZeigeTitelverwaltung() {
    if (!befehle_.ZeigeTitelverwaltung) return;
    // The question comes up with an empty collection alone; otherwise the && ends before it.
    // "Nein" leaves without opening or saving.
    if (M::Titelsammlung.leer() && ZeigeSystemMeldung("Es wurden noch keine Titel zur Aufzeichnung "
                                                      "ausgewählt ('Titelauswahl'). Dennoch jetzt "
                                                      "die Titelverwaltung öffnen?",
                                                      meldung::JaNein) == meldung::ErgebnisNein)
        return;
    try {
        befehle_.ZeigeTitelverwaltung();
        ereignisse().einmal();
    } catch (...) {
        return;
    }
    schritt([] { M::SpeichereTitelliste(); });
    AktualisiereMonitor();
}

void Dave_Hauptfenster::ZeigeVerbindungseinstellungen() {
    schritt([] {
        // The notice follows a confirmed dialog; a cancelled one ends silently.
        if (M::ZeigeBrokerOptionen())
            M::ZeigeMeldung(
                "Die neuen Einstellungen werden erst nach einem Neustart von VQX wirksam!",
                meldung::OK);
    });
}

void Dave_Hauptfenster::ZeigeHilfe() {
    // A set Hilfedatei wins, then Programmordner, then programmOrdner(). Folder and name are
    // joined without a separator, so the folder text has to end in one.
    const std::string datei =
        M::Hilfedatei.empty()
            ? (M::Programmordner.empty() ? programmOrdner() : M::Programmordner) + "KelmoranVQX.CHM"
            : M::Hilfedatei;
    schritt([&] {
        // A missing file goes straight to the status message without an attempt to open it.
        // OeffneHilfedatei, when set, takes the place of the desktop's own opener.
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

// ---- Start-up and layout -------------------------------------------------------------------

void Dave_Hauptfenster::SetzeStartinfo(const QString& text) { Startinfo->setText(text); }

void Dave_Hauptfenster::BeendeStartanzeige(const std::string& datenordner) {
    Hauptfensterbasis::BeendeStartanzeige(datenordner, "in ");
    // An unload can come while start-up is still running; the timer that Form_Unload stopped must
    // then stay stopped.
    if (!entladen_) Zeitgeber->start();
}

// Compact means the designed height less 18 pixels. The choice is stored as "1" or "0".
void Dave_Hauptfenster::KomprimierteAnsichtSetzen(bool Modus) {
    // Always from the designed height, so switching twice changes nothing.
    ZeigeKompakteAnsicht(Modus, Modus ? designHoehe_ - KompaktAbzugDave : designHoehe_);
    schritt([&] { M::Schreibe("Optionen", "KomprimierteAnsicht", Modus ? "1" : "0"); });
}

void Dave_Hauptfenster::InitSysTray() {
    BaueSysTray(QString::fromUtf8(Titel));
    FrageTaskleiste();
    // True means the base has dealt with showing the window, so the stored state below is not
    // consulted.
    if (ZeigeMitTaskleistenknopf()) return;
    // Form_Unload stores "-1" for a window that was open and "0" for one hidden or minimized. Any
    // number but 0 therefore shows it, as does the default "1" on a first start.
    if (zahlAmAnfang(M::Lese("Hauptfenster", "Anzeigen", "1")) == 0) {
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

void Dave_Hauptfenster::TitelInfoAktualisieren(bool nurTickRate) {
    schritt([&] { logik_.TitelInfoAktualisieren(nurTickRate); });
}

// ---- What the logic asks ---------------------------------------------------------------------

void Dave_Hauptfenster::Protokolleintrag(const clTitelobjekt& titel, std::int32_t kursart,
                                         double zeit, float kurs, float vol, bool nichtSpeichern) {
    // The monitor keeps kinds in 16 bits; every kind the edition records
    // fits (depth ranks are capped), a wider one would not be shown.
    if (kursart < std::numeric_limits<std::int16_t>::min() ||
        kursart > std::numeric_limits<std::int16_t>::max())
        return;
    // The range check above keeps this cast exact: 40000 would otherwise wrap to -25536 and appear
    // as another kind. With no monitor open the tick ends here.
    if (Monitor)
        Monitor(titel, static_cast<std::int16_t>(kursart), zeit, kurs, vol, nichtSpeichern);
}

// isHidden asks about the label itself. isVisible would also be false while the main window is
// hidden, and the logic would take a warning for absent.
bool Dave_Hauptfenster::OfflineWarnungSichtbar() const { return !txtOfflineWarnung->isHidden(); }

void Dave_Hauptfenster::ZeigeOfflineWarnung(const std::string& text) {
    // The label breaks lines at "\n", so the Windows line ends are reduced first. raise() puts the
    // warning above its sibling widgets.
    txtOfflineWarnung->setText(QString::fromStdString(ersetzeAlle(text, "\r\n", "\n")));
    txtOfflineWarnung->show();
    txtOfflineWarnung->raise();
}

void Dave_Hauptfenster::VersteckeOfflineWarnung() { txtOfflineWarnung->hide(); }

void Dave_Hauptfenster::HoleNachVorn() {
    // raise and activateWindow do not restore a minimized window, so that comes first.
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

void Dave_Hauptfenster::Signalton() { QApplication::beep(); }

void Dave_Hauptfenster::ZeigeTitelInfo(const std::string& text) {
    TitelinfoLabel->setText(QString::fromStdString(text));
}

void Dave_Hauptfenster::SetzeEchoZeitgeber(bool an) {
    if (an)
        EchoZeitgeber->start();
    else
        EchoZeitgeber->stop();
}

// ---- Monitor (pane 1) and the maintenance pane (pane 2) -------------------------------------

void Dave_Hauptfenster::ZeigeMonitor(bool oeffnen) {
    // Set here as well, so that calls from code leave the menu entry right.
    if (QAction* a = Befehl(1026)) a->setChecked(oeffnen);
    if (!oeffnen) {
        monitor_.schliesse(true);
        return;
    }
    // An open pane is kept as it is, and none is opened once the unload has begun.
    if (monitor_.pane() || entladen_) return;
    frmMonitor* form = monitor_.oeffne(M::DaveMonitorart());
    // The row hands over just the title's id, so the title is looked up again; it may have left
    // the collection since the row was made. Whichever row was clicked, the file of kind Bezahlt
    // is opened.
    form->Doppelklick = [this](const std::string& id) {
        auto t = M::Titelsammlung.finde(id);
        if (!t || !IBModul::ShowDateninspektor) return;
        const std::string datei =
            M::ErmittleTitelordner(*t) + M::ErmittleDateiname(*t, M::kursart::Bezahlt);
        schritt([&] { IBModul::ShowDateninspektor(datei, this); });
    };
    // The QPointer turns null when the form is deleted, so a tick that arrives later is dropped
    // instead of reaching a dead object.
    QPointer<frmMonitor> m(form);
    Monitor = [m](const clTitelobjekt& t, std::int16_t k, double zeit, float kurs, float vol,
                  bool nichtSpeichern) {
        // The order changes here: Monitor takes time, price, volume, while the form takes price,
        // volume, time.
        if (m) m->Protokolleintrag(M::DaveMonitortitel(t), k, kurs, vol, zeit, nichtSpeichern);
    };
}

frmMonitor* Dave_Hauptfenster::MonitorForm() const { return monitor_.form(); }
QDockWidget* Dave_Hauptfenster::MonitorPane() const { return monitor_.pane(); }

void Dave_Hauptfenster::AktualisiereMonitor() {
    if (frmMonitor* m = monitor_.form(); m && m->optStatisch->isChecked())
        schritt([&] { m->RefreshListe(); });
}

// ---- Unload ----------------------------------------------------------------------------------

void Dave_Hauptfenster::Entlade() {
    if (entladen_) return;
    // A modal dialog runs its own event loop on top of the caller; it has to end before the window
    // is taken apart beneath it.
    SchliesseModaleDialoge();
    Form_Unload();
}

void Dave_Hauptfenster::Form_Unload() {
    if (entladen_) return;
    // Set before the work starts, so that a command or a second unload arriving during the steps
    // below finds the window closed.
    entladen_ = true;
    for (QTimer* t : {Zeitgeber, EchoZeitgeber, TickzaehlerTimer, AnzeigeRefresh}) t->stop();
    // The supplied unload runs before the logic's own, while the logic is still intact.
    if (befehle_.Entladen) schritt([&] { befehle_.Entladen(); });
    logik_.Entlade();
    // Read before EntferneSysTray takes away the tray menu that holds the check mark.
    const bool haken = m_frmSysTray && m_frmSysTray->IsCheckedMenuItem(TrayTaskleiste);
    taskleiste_ = false;
    schritt([&] { M::Schreibe("Hauptfenster", "Taskbar", haken ? "-1" : "0"); });
    schritt([&] {
        // Has to come before hide(), after which this would be "0" for every window.
        M::Schreibe("Hauptfenster", "Anzeigen", isVisible() && !isMinimized() ? "-1" : "0");
    });
    EntferneSysTray();
    // Saved while the monitor pane is still in place, ahead of its closing in the next step.
    schritt([&] { IBModul::SpeichereFensterzustand(this, Platzsektion); });
    if (monitor_.pane()) monitor_.schliesse(true);
    M::NeueStatusMeldung("VQX beendet");
    hide();
    // Comes last, when settings are stored and the pane is closed, as the program may end with it.
    if (Programmende) schritt([&] { Programmende(); });
}

}  // namespace vqx::dave
