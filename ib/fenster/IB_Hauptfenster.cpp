/*
 * The main window of rec_ib: it builds toolbar, menus and panes on top of Hauptfensterbasis and
 * gives the recording logic its timers and its view. Qt timers call into the logic once a second,
 * and the logic calls back through the view methods for warnings, monitor entries and the unload.
 * Commands are known by number and go through BefehlAusfuehren, partly to methods here and partly
 * to hooks that SetzeBefehle hands in; a command whose hook is empty stays greyed out. Form_Unload
 * ends the work and saves the window's state, and the destructor later takes the logic down before
 * the widgets.
 */
#include "ib/fenster/IB_Hauptfenster.h"

#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include "core/einstellungen/einstellungen.h"
#include "ib/kern/optionen.h"
#include "core/programm.h"
#include "ib/kern/ibtitelliste.h"
#include "ib/feed/ibzustand.h"
#include "recorder/frmKelmoranInfo.h"
#include "ib/fenster/ibmonitor.h"
#include "recorder/frmSysTray.h"
#include "recorder/hauptfensterrechnung.h"
#include "formulare/fensterplatz.h"
#include "formulare/hilfe.h"
#include "ib/dialoge/frmIBBrokerOptionen.h"
#include "formulare/meldung.h"
#include "platform/dateien.h"
#include "platform/deutsch.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/text.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"

namespace vqx {

namespace {

// Positions of the design, twips to pixels.
constexpr int px(int twips) { return (twips + 7) / 15; }

// Hands the shared base window what is particular to this program. Settings, data folder and the
// quit flag are passed as functions, so the base gets the value at the time it asks and not the
// one at construction.
Hauptfensterart IBArt() {
    Hauptfensterart a;
    a.Platzsektion = IB_Hauptfenster::Platzsektion;
    a.Infotitel = "Über Kelmoran VQX";
    a.Infoprodukt = "VQX für Interactive Brokers";
    a.Protokolldatei = "IBVQXLog.txt";
    a.Protokoll = &IBModul::Protokoll();
    a.Lese = [](const char* sektion, const char* schluessel, const char* vorgabe) {
        return IBModul::LeseEinstellung(IBModul::AppName, sektion, schluessel, vorgabe);
    };
    a.Schreibe = [](const char* sektion, const char* schluessel, const std::string& wert) {
        IBModul::SchreibeEinstellung(IBModul::AppName, sektion, schluessel, wert);
    };
    a.KeineBeendenFrage = [] { return IBModul::KFlag; };
    a.Datenordner = [] { return IBModul::Datenordner; };
    return a;
}

}  // namespace

// ---- Small widgets ------------------------------------------------------------------

// ---- Load -----------------------------------------------------------------------------

IB_Hauptfenster::IB_Hauptfenster(QWidget* parent) : Hauptfensterbasis(IBArt(), parent) {
    setWindowTitle(QStringLiteral("rec_ib"));
    resize(px(7548), px(4908));
    setDockNestingEnabled(true);

    baueBefehle();
    // The default size shows the whole toolbar, "Info/Hilfe" too, whatever
    // width the font gives its texts.
    if (Werkzeuge) resize(std::max(width(), Werkzeuge->sizeHint().width() + 4), height());
    baueInfobereich();
    VerbindeStatuslisteUndHilfe();

    // The timers belong to the window through their parent. They exist before the logic loads,
    // because the logic may switch the back-fill timer through the view.
    Zeitgeber = new QTimer(this);
    Zeitgeber->setInterval(1000);
    AnzeigeRefresh = new QTimer(this);
    AnzeigeRefresh->setInterval(300);
    TickzaehlerTimer = new QTimer(this);
    TickzaehlerTimer->setInterval(1000);
    // Not started with the others below; SetzeStartDatenpflegeZeitgeber turns it on and off.
    StartDatenpflegeZeitgeber = new QTimer(this);
    StartDatenpflegeZeitgeber->setInterval(1000);
    connect(Zeitgeber, &QTimer::timeout, this, [this] {
        if (logik_) schritt([&] { logik_->Zeitgeber_Timer(); });
    });
    connect(AnzeigeRefresh, &QTimer::timeout, this, &IB_Hauptfenster::AnzeigeRefresh_Timer);
    connect(TickzaehlerTimer, &QTimer::timeout, this, [this] {
        if (logik_) schritt([&] { logik_->TickzaehlerTimer_Timer(); });
    });
    connect(StartDatenpflegeZeitgeber, &QTimer::timeout, this, [this] {
        if (logik_) schritt([&] { logik_->StartDatenpflegeZeitgeber_Timer(); });
    });

    // Load, in its order: the TWS control, the account titles, the info
    // height, the start line, the placement.
    logik_ = std::make_unique<IB_HauptfensterLogik>(*this);
    schritt([&] { logik_->Lade(); });
    // designHoehe_ stays the basis for later calculations, while infoHoehe_ follows the view
    // currently shown.
    designHoehe_ = infoHoehe_ = InfoDesignHoehe;
    LadeStartzeileUndPlatz(oleJetzt());

    // Started last, so no pass can fall into the middle of loading, even if loading lets events
    // run.
    Zeitgeber->start();
    AnzeigeRefresh->start();
    TickzaehlerTimer->start();
}

IB_Hauptfenster::~IB_Hauptfenster() {
    Zeitgeber->stop();
    AnzeigeRefresh->stop();
    TickzaehlerTimer->stop();
    StartDatenpflegeZeitgeber->stop();
    // The logic holds this window as its view, so it has to go while the window's members still
    // exist. The timers that call it have stopped by then.
    logik_.reset();
    // Qt deletes a pane together with its children. The form is taken out only while it still sits
    // in this pane; if it has moved elsewhere, its parent stays as it is.
    if (datenpflegeForm_ && datenpflegePane_ && datenpflegeForm_->parent() == datenpflegePane_.data())
        datenpflegeForm_->setParent(nullptr);  // the back-fill room's form is not ours to delete
}

void IB_Hauptfenster::baueBefehle() {
    BaueWerkzeugleiste();
    // Without a description the tooltip also serves as the status text. An image of -1 stands for
    // an entry without an icon, as in the drop-down menus.
    auto neu = [this](int id, const char* text, const char* tip, const char* beschreibung, bool haken,
                      int bild) {
        QAction* a = NeuerBefehl(id, text, tip, haken, bild);
        a->setStatusTip(QString::fromUtf8(beschreibung ? beschreibung : tip));
        return a;
    };

    QAction* titel = neu(1020, "Titel zufügen", "Titel zur Aufzeichnung auswählen", nullptr, false,
                         QStyle::SP_FileDialogNewFolder);
    QAction* verwaltung = neu(1021, "Verwaltung", "Titel, Daten und Einstellungen verwalten", nullptr, false,
                              QStyle::SP_FileDialogDetailedView);
    // Checkable: the mark is what BefehlAusfuehren passes on as open or close.
    QAction* monitor = neu(1026, "Monitor", "Monitor", nullptr, true, QStyle::SP_ComputerIcon);
    QAction* optionen = neu(1033, "Optionen", "Werkzeuge", nullptr, false, QStyle::SP_FileDialogListView);
    QAction* info = neu(1035, "Info/Hilfe", "Menu Hilfe", nullptr, false, QStyle::SP_MessageBoxInformation);

    auto* optionenMenue = new QMenu(QStringLiteral("Optionen"), this);
    optionenMenue->setToolTipsVisible(true);
    optionenMenue->addAction(neu(1022, "Dateninspektor", "Dateninspektor", nullptr, false, -1));
    optionenMenue->addAction(
        neu(1037, "Daten aller aktiven Titel nachladen", "Daten der aktiven Titel nachladen", nullptr, false, -1));
    optionenMenue->addSeparator();
    optionenMenue->addAction(
        neu(1028, "Allgemeine Einstellungen...", "Einstellungen", "VQX für IB einstellen", false, -1));
    optionenMenue->addAction(neu(1038, "Kontrakte verwalten...", "Kontrakte verwalten...", nullptr, false, -1));
    optionenMenue->addAction(
        neu(1024, "Verbindung zu IB einstellen...", "Verbindungs-Einstellungen zu IB", nullptr, false, -1));
    optionenMenue->addSeparator();
    optionenMenue->addAction(
        neu(1041, "Einstellungen lokal speichern", "Einstellungen lokal speichern", nullptr, true, -1));
    optionenMenue->addSeparator();
    optionenMenue->addAction(neu(1039, "Platzsparende Oberfläche", "Platzsparende Oberfläche", nullptr, true, -1));
    optionenMenue->addSeparator();
    optionenMenue->addAction(neu(1027, "Statusmeldungen löschen", "Statusmeldungen löschen", nullptr, false, -1));
    optionen->setMenu(optionenMenue);

    auto* infoMenue = new QMenu(QStringLiteral("Info/Hilfe"), this);
    infoMenue->setToolTipsVisible(true);
    infoMenue->addAction(neu(1023, "Info über VQX", "Info", nullptr, false, -1));
    infoMenue->addAction(neu(1025, "Hilfe zu Kelmoran VQX öffnen", "Hilfe anzeigen", nullptr, false, -1));
    infoMenue->addSeparator();
    infoMenue->addAction(neu(1040, "Speicherordner", "Speicherordner", nullptr, false, -1));
    info->setMenu(infoMenue);

    Werkzeuge->addAction(titel);
    Werkzeuge->addAction(verwaltung);
    Werkzeuge->addSeparator();
    Werkzeuge->addAction(monitor);
    Werkzeuge->addAction(optionen);
    Werkzeuge->addSeparator();
    Werkzeuge->addAction(info);
    SofortMenue({optionen, info});

    // No hooks are set yet, so the six commands that depend on one begin greyed out.
    AktualisiereBefehlszustand();
}

void IB_Hauptfenster::baueInfobereich() {
    BaueInfobereich(
        QStringLiteral("Achtung: Die TWS ist offline!\nEs werden keine Daten aufgezeichnet\n"),
        QStringLiteral("QLabel { background-color: red; color: white; font-weight: bold; font-size: 9.6pt; }"),
        px(480));
    Startinfo->setText(QStringLiteral("Die Verbindung zu Interactive Brokers wird initialisiert. "));
    Startinfo->resize(px(7000), Startinfo->sizeHint().height());
    Picture1 = bild_;
}

// ---- Hooks and commands ---------------------------------------------------------------

void IB_Hauptfenster::SetzeBefehle(const Hauptfensterbefehle& befehle) {
    // Replaces the whole set. A hook missing from the new set greys its command out again.
    befehle_ = befehle;
    AktualisiereBefehlszustand();
}

void IB_Hauptfenster::AktualisiereBefehlszustand() {
    auto setze = [this](int id, bool an) {
        // A number without an action is passed over.
        if (QAction* a = Befehl(id)) a->setEnabled(an);
    };
    setze(1020, static_cast<bool>(befehle_.ZeigeTitelauswahl));
    setze(1021, static_cast<bool>(befehle_.ZeigeTitelverwaltung));
    setze(1022, static_cast<bool>(befehle_.OeffneDateninspektor));
    setze(1038, static_cast<bool>(befehle_.ZeigeKontrakttabelle));
    setze(1028, static_cast<bool>(befehle_.ZeigeEinstellungen));
    setze(1037, static_cast<bool>(befehle_.DatenpflegeAktiveTitel));
    // The tray icon comes later than the window and goes earlier, so its menu is updated only
    // while it exists.
    if (m_frmSysTray) {
        m_frmSysTray->EnableMenuItem(TrayTitelauswahl, static_cast<bool>(befehle_.ZeigeTitelauswahl));
        m_frmSysTray->EnableMenuItem(TrayVerwaltung, static_cast<bool>(befehle_.ZeigeTitelverwaltung));
    }
}

void IB_Hauptfenster::BefehlAusfuehren(int id) {
    QAction* a = Befehl(id);
    // Checked here as well and not just in the menu, so a disabled command does nothing whatever
    // the way it was called. Once unloading has begun, no command starts any more.
    if (!a || !a->isEnabled() || entladen_) return;
    switch (id) {
        case 1020: OeffneTitelauswahl(); break;
        case 1021: OeffneTitelverwaltung(); break;
        case 1022: OeffneDateninspektor(); break;
        case 1023: ZeigeInfo(); break;
        case 1024: ZeigeVerbindungsoptionen(); break;
        case 1025: ZeigeHilfe(); break;
        // Qt has already flipped a checkable action when its trigger arrives, so isChecked() is
        // the state the user wants.
        case 1026: SchalteMonitor(a->isChecked()); break;
        case 1027: LoescheStatusmeldungen(); break;
        case 1028:
            if (befehle_.ZeigeEinstellungen) schritt([&] { befehle_.ZeigeEinstellungen(); });
            break;
        case 1037:
            if (befehle_.DatenpflegeAktiveTitel) schritt([&] { befehle_.DatenpflegeAktiveTitel(); });
            break;
        case 1038: OeffneKontrakttabelle(); break;
        case 1039: KomprimierteAnsichtSetzen(a->isChecked() ? 1 : 0); break;
        case 1040: ZeigeSpeicherordner(); break;
        case 1041: SchalteEinstellungsspeicher(); break;
        default: break;  // the drop-downs
    }
}

std::string IB_Hauptfenster::programmordner() const {
    // Falls back to the folder the platform layer reports as long as none has been set; a set one
    // gets its trailing separator if needed.
    return IBModul::Programmordner.empty() ? programmOrdner() : mitTrenner(IBModul::Programmordner);
}

void IB_Hauptfenster::OeffneTitelauswahl() {
    if (!befehle_.ZeigeTitelauswahl) return;
    // Holds until the function returns, so saving and refreshing below still count as part of the
    // open dialog, and an exception releases it too.
    IBModul::Dialogmarke offen;  // the dialog opens others
    bool fehler = false;
    try {
        befehle_.ZeigeTitelauswahl();
        // Lets events left over from the dialog run before the list is saved; a failure in them
        // counts like one in the dialog.
        ereignisse().einmal();
    } catch (...) {
        fehler = true;
    }
    // After an exception the list in memory may be half changed, so it does not replace the saved
    // one.
    if (!fehler) {
        schritt([] { IBModul::SpeichereTitelliste(); });
        schritt([&] { TitelInfoAktualisieren(false); });
        schritt([&] {
            // With optStatisch checked the monitor shows a list that has to be rebuilt when titles
            // change.
            if (monitor_ && monitor_->optStatisch->isChecked()) monitor_->RefreshListe();
        });
    }
}

void IB_Hauptfenster::OeffneTitelverwaltung() {
    if (!befehle_.ZeigeTitelverwaltung) return;
    // The question comes up only with an empty list; the second condition is not evaluated
    // otherwise.
    if (IBModul::Titelsammlung.leer() &&
        ZeigeSystemMeldung("Es wurden noch keine Titel zur Aufzeichnung ausgewählt ('Titelauswahl'). Dennoch jetzt "
                           "die Titelverwaltung öffnen?",
                           meldung::JaNein) == meldung::ErgebnisNein)
        return;
    IBModul::Dialogmarke offen;  // the dialog opens others
    bool fehler = false;
    try {
        befehle_.ZeigeTitelverwaltung();
        ereignisse().einmal();
    } catch (...) {
        fehler = true;
    }
    if (!fehler) {
        schritt([] { IBModul::SpeichereTitelliste(); });
        schritt([&] {
            if (monitor_ && monitor_->optStatisch->isChecked()) monitor_->RefreshListe();
        });
    }
}

void IB_Hauptfenster::OeffneDateninspektor() {
    if (befehle_.OeffneDateninspektor) schritt([&] { befehle_.OeffneDateninspektor(); });
}

void IB_Hauptfenster::OeffneKontrakttabelle() {
    if (!befehle_.ZeigeKontrakttabelle) return;
    // While this is set, the logic's timer pass holds automatic restarts back, so the program does
    // not go away under the open table.
    IBModul::DialogOffen = true;
    try {
        befehle_.ZeigeKontrakttabelle();
    } catch (const Laufzeitfehler& f) {
        ZeigeMeldung("Es ist ein Fehler aufgetreten: " + f.beschreibung());
    } catch (const std::exception& f) {
        ZeigeMeldung(std::string("Es ist ein Fehler aufgetreten: ") + f.what());
    }
    // Reached after an error message as well, because both handlers fall through to it. If it
    // stayed set, timed restarts would be held back from then on.
    IBModul::DialogOffen = false;
}

void IB_Hauptfenster::ZeigeVerbindungsoptionen() {
    schritt([] {
        // The message appears only if the dialog returns true.
        if (IBModul::ZeigeBrokerOptionen())
            ZeigeMeldung("Die neuen Einstellungen werden erst nach einem Neustart von VQX wirksam!");
    });
}

void IB_Hauptfenster::ZeigeHilfe() {
    schritt([&] {
        ZeigeHilfedatei(programmordner(), [](const std::string& text) { IBModul::NeueStatusMeldung(text); },
                        OeffneHilfedatei);
    });
}

void IB_Hauptfenster::SchalteEinstellungsspeicher() {
    QAction* a = Befehl(1041);
    schritt([&] {
        // Switched before the question, so that SpeichereAlleEinstellungen below already writes to
        // the new place. Cancelling has to turn back both the flag and the check mark, or menu and
        // storage would disagree.
        IBModul::LokalSettings = a->isChecked();
        if (IBModul::LokalSettings) {
            const std::string text =
                "Die Einstellungen von VQX für IB werden nun lokal im Verzeichnis '" + programmordner() +
                "' in der Datei 'VQX_IB_Para.ini' gespeichert. Dies kann sinnvoll sein, wenn Sie mehrere Instanzen "
                "von VQX für IB auf dem selben Rechner einsetzen.";
            if (ZeigeMeldung(text, meldung::OKAbbrechen) == meldung::ErgebnisAbbrechen) {
                schritt([] {
                    ZeigeMeldung("Sie haben gewählt, dass die Einstellungen doch weiterhin in der Registry "
                                 "gespeichert werden.");
                });
                a->setChecked(false);
                IBModul::LokalSettings = false;
            } else {
                IBModul::SpeichereAlleEinstellungen();
            }
        } else {
            if (ZeigeMeldung("Die Einstellungen von VQX für IB werden wieder in der Registry gespeichert.",
                             meldung::OKAbbrechen) == meldung::ErgebnisAbbrechen) {
                schritt([] {
                    ZeigeMeldung("Sie haben gewählt, dass die Einstellungen doch weiterhin lokal gespeichert "
                                 "werden.");
                });
                a->setChecked(true);
                IBModul::LokalSettings = true;
            } else if (ZeigeMeldung("Sollen die aktuellen Einstellungen jetzt in die Registry gespeichert werden?",
                                    meldung::JaNein) == meldung::ErgebnisJa) {
                // "No" keeps the switch to the registry but leaves the values there as they are;
                // only the cancel button in the first question undoes the switch.
                IBModul::SpeichereAlleEinstellungen();
            }
        }
    });
    // A step of its own after the questions: it stores the final choice, which after a cancel is
    // the old one.
    schritt([] {
        IBModul::SchreibeEinstellung(IBModul::AppName, "Optionen", "LokalSettings",
                                     IBModul::LokalSettings ? "1" : "0", false, true);
    });
}

// ---- Monitor pane -------------------------------------------------------------------------

QDockWidget* IB_Hauptfenster::MonitorPane() const { return monitorPane_.data(); }

frmMonitor* IB_Hauptfenster::Monitor() const { return monitor_.data(); }

void IB_Hauptfenster::SchalteMonitor(bool oeffnen) {
    // Sets the mark itself, so the toolbar also agrees when the call did not come from the button.
    if (QAction* a = Befehl(1026)) a->setChecked(oeffnen);
    if (oeffnen) {
        // At most one monitor pane exists; opening it again changes nothing.
        if (monitorPane_) return;
        auto* pane = new Andockfenster(1, QStringLiteral("Monitor"), this);
        connect(pane, &Andockfenster::wirdGeschlossen, this, &IB_Hauptfenster::MonitorPane_Schliesst);
        monitorPane_ = pane;
        monitor_ = new IBMonitor(pane);
        pane->setWidget(monitor_);
        DockeAnGespeicherterStelle(*this, pane, IBModul::AppName, "Monitor",
                                   InfoDesignHoehe + StatusMindesthoehe);
        // A pane that is floated or docked again changes the room left for the status list, so the
        // calculation runs again.
        connect(pane, &QDockWidget::topLevelChanged, this, &IB_Hauptfenster::HalteStatuslisteFrei);
        HalteStatuslisteFrei();
    } else {
        if (monitorPane_) {
            Andockfenster* pane = monitorPane_;
            // Saved first, while the pane still has its place; after removeDockWidget there would
            // be no dock position to read.
            schritt([&] { IBModul::SpeichereDockposition(pane, "Monitor"); });
            pane->id = 0;  // its own close notifications leave it alone now
            removeDockWidget(pane);
            pane->deleteLater();
            // Cleared before the next step, so the room for the status list is worked out without
            // the closing pane.
            monitorPane_ = nullptr;
        }
        HalteStatuslisteFrei();
        if (monitor_) {
            frmMonitor* m = monitor_;
            // Cleared before the form unloads: price entries arriving in the meantime find no
            // monitor in Protokolleintrag and are dropped.
            monitor_ = nullptr;
            m->Form_Unload();
            m->deleteLater();
        }
    }
}

void IB_Hauptfenster::MonitorPane_Schliesst(Andockfenster* pane) {
    // Only a pane that still carries number 1 is handled. SchalteMonitor sets it to 0 first, so
    // its own closing does not run through here a second time.
    if (!pane || pane->id != 1) return;
    schritt([&] { IBModul::SpeichereDockposition(pane, "Monitor"); });
    if (QAction* a = Befehl(1026)) a->setChecked(false);
    pane->id = 0;
    // Deleted later and not at once, because the pane is still inside the signal that led here.
    pane->deleteLater();
    if (pane == monitorPane_) monitorPane_ = nullptr;
    HalteStatuslisteFrei();
    if (monitor_) {
        frmMonitor* m = monitor_;
        monitor_ = nullptr;
        m->Form_Unload();
        m->deleteLater();
    }
}

void IB_Hauptfenster::HalteStatuslisteFrei() {
    HalteMitteFrei(*this, monitorPane_, InfoDesignHoehe + StatusMindesthoehe);
}

// ---- Back-fill pane -------------------------------------------------------------------------

QDockWidget* IB_Hauptfenster::DatenpflegePane() const { return datenpflegePane_.data(); }

void IB_Hauptfenster::ZeigeDatenpflegePane(QWidget* form, const QString& titel) {
    // With the pane already open only the title changes; the form passed in is not taken over.
    if (datenpflegePane_) {
        datenpflegePane_->setWindowTitle(titel);
        return;
    }
    auto* pane = new Andockfenster(2, titel, this);
    // No close button: the pane goes away through EntferneDatenpflegePane, not by the user's hand.
    pane->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    // Read before docking, because the dock layout gives the form a new size. Without a form the
    // empty QSize has width -1, so the resize below is left out.
    const QSize groesse = form ? form->size() : QSize();
    addDockWidget(Qt::RightDockWidgetArea, pane);
    if (form) {
        pane->setWidget(form);  // a child of the pane: no frame of its own
        form->show();
    }
    if (groesse.width() > 0) resizeDocks({pane}, {groesse.width()}, Qt::Horizontal);
    pane->show();
    datenpflegePane_ = pane;
    datenpflegeForm_ = form;
    // One turn of events lets the pane appear before the caller goes on.
    ereignisse().einmal();
}

void IB_Hauptfenster::EntferneDatenpflegePane() {
    schritt([&] {
        if (!datenpflegePane_) return;
        Andockfenster* pane = datenpflegePane_;
        // The form is hidden and taken out before the pane is deleted, otherwise Qt would delete
        // it along with the pane. It becomes a parentless widget again and can be shown another
        // time.
        if (datenpflegeForm_ && datenpflegeForm_->parent() == pane) {
            datenpflegeForm_->hide();
            datenpflegeForm_->setParent(nullptr);
        }
        datenpflegeForm_ = nullptr;
        removeDockWidget(pane);
        pane->deleteLater();
        datenpflegePane_ = nullptr;
    });
}

// ---- Layout ---------------------------------------------------------------------------------

void IB_Hauptfenster::ClientRahmen_Resize() {
    // The base lays out the frame first; the width read afterwards is the one the progress bar has
    // to fit.
    Hauptfensterbasis::ClientRahmen_Resize();
    const QRect innen = ClientRahmen->rect();
    // Leaves 20 pixels free in the width: a frame of 400 gives a bar of 380. A frame of 20 or less
    // would give no usable width, so the bar keeps its size.
    if (!FortschrittAnzeige->isHidden() && innen.width() > 20)
        FortschrittAnzeige->resize(innen.width() - 20, FortschrittAnzeige->height());
}

void IB_Hauptfenster::KomprimierteAnsichtSetzen(std::int16_t Modus) {
    schritt([&] {
        if (Modus != 0) {
            Werkzeuge->setToolButtonStyle(Qt::ToolButtonTextOnly);
            txtOrdner->hide();
        } else {
            Werkzeuge->setIconSize(QSize(22, 22));
            Werkzeuge->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            txtOrdner->show();
        }
    });
    // Starts from the design height and not from the current one, so switching back and forth does
    // not add up changes.
    const int hoehe = infoHoeheFuerAnsicht(Modus, static_cast<int>(designHoehe_));
    schritt([&] { ClientRahmen->resize(ClientRahmen->width(), hoehe); });
    infoHoehe_ = hoehe;
    Werkzeuge_Resize();
    schritt([&] {
        IBModul::SchreibeEinstellung(IBModul::AppName, "Optionen", "KomprimierteAnsicht", std::to_string(Modus));
    });
}

// ---- Start-up -------------------------------------------------------------------------------

void IB_Hauptfenster::SetzeStartinfo(const QString& text) {
    Startinfo->setText(text);
    Startinfo->adjustSize();
}

// A negative maximum becomes 0. Qt shows a bar with the range 0 to 0 as a busy indicator without a
// percentage.
void IB_Hauptfenster::SetzeFortschrittMaximum(int maximum) { FortschrittAnzeige->setRange(0, std::max(0, maximum)); }

void IB_Hauptfenster::SetzeFortschritt(int wert) { FortschrittAnzeige->setValue(wert); }

void IB_Hauptfenster::BeendeStartanzeige(const std::string& datenordner) {
    Hauptfensterbasis::BeendeStartanzeige(datenordner, "Datenordner: ");
}

void IB_Hauptfenster::TitelInfoAktualisieren(bool nurTickRate) {
    // Without a logic, as before loading, there is nothing to show and the call does nothing.
    if (logik_) schritt([&] { logik_->TitelInfoAktualisieren(nurTickRate); });
}

// ---- Tray -----------------------------------------------------------------------------------

void IB_Hauptfenster::InitSysTray() {
    schritt([] { ereignisse().einmal(); });
    BaueSysTray(QString::fromStdString("rec_ib (" + programmordner() + ")"));
    FrageTaskleiste();
    ZeigeMitTaskleistenknopf();
    // The start value also counts if reading the setting fails, so the window then appears.
    // Form_Unload stores "-1" for shown and "0" for hidden or minimised; anything but 0 shows the
    // window.
    double anzeigen = 1;
    schritt([&] { anzeigen = zahlAmAnfang(IBModul::LeseEinstellung(IBModul::AppName, "Hauptfenster", "Anzeigen", "1")); });
    if (anzeigen == 0) {
        schritt([&] { showMinimized(); });
        return;
    }
    schritt([&] {
        ereignisse().einmal();
        show();
        raise();
        activateWindow();
    });
}

// ---- Timers and status list -------------------------------------------------------------------

void IB_Hauptfenster::AnzeigeRefresh_Timer() {
    // Reads the counter every 300 ms instead of drawing on each tick, so the cost of the display
    // does not grow with the tick rate.
    if (logik_) ZeigeTickzahl(logik_->AnzahlTicks);
}

// ---- The view the logic drives ------------------------------------------------------------------

void IB_Hauptfenster::Protokolleintrag(clTitelobjekt& titel, std::int32_t kursart, float kurs, float vol,
                                       bool nichtSpeichern) {
    // With no monitor open the entry is dropped, not kept for later.
    if (!monitor_) return;
    try {
        monitor_->Protokolleintrag(titel, static_cast<std::int16_t>(kursart), kurs, vol, nichtSpeichern);
    } catch (...) {
        // ends this entry only; the tick itself is not affected
    }
}

// Asks for the label's own hidden state. isVisible() would also be false while the whole window is
// hidden, although the warning is switched on.
bool IB_Hauptfenster::OfflineWarnungSichtbar() const { return !txtOfflineWarnung->isHidden(); }

void IB_Hauptfenster::ZeigeOfflineWarnung(const std::string& text) {
    // An empty text keeps the wording shown last. Windows line ends become single ones for the
    // label.
    if (!text.empty()) txtOfflineWarnung->setText(QString::fromStdString(ersetzeAlle(text, "\r\n", "\n")));
    txtOfflineWarnung->show();
    // Brings the label in front of sibling widgets that lie over it.
    txtOfflineWarnung->raise();
}

void IB_Hauptfenster::VersteckeOfflineWarnung() { txtOfflineWarnung->hide(); }

void IB_Hauptfenster::HoleNachVorn() {
    // Also restores a minimised window, which raise() alone would not do.
    showNormal();
    raise();
    activateWindow();
}

void IB_Hauptfenster::Signalton() { QApplication::beep(); }

void IB_Hauptfenster::ZeigeTitelInfo(const std::string& text, float tickrate) {
    TitelinfoLabel->setText(QString::fromStdString(titelinfoZeile(text, tickrate)));
}

void IB_Hauptfenster::AtomZeitAbfrage() {
    // Without a hook the request from the logic passes without effect.
    if (befehle_.AtomZeitAbfrage) schritt([&] { befehle_.AtomZeitAbfrage(); });
}

void IB_Hauptfenster::SetzeStartDatenpflegeZeitgeber(bool an) {
    if (an)
        StartDatenpflegeZeitgeber->start();
    else
        StartDatenpflegeZeitgeber->stop();
}

// ---- Minimising, closing, unloading -----------------------------------------------------------

void IB_Hauptfenster::Entlade() { Form_Unload(); }

void IB_Hauptfenster::Form_Unload() {
    // Ending the connection or the program can lead back here, for example through a close event.
    // The mark is set before the first step, so a second call finds nothing left to do, and
    // BefehlAusfuehren refuses commands from then on.
    if (entladen_) return;
    entladen_ = true;
    // The timers stop before the connection ends, so no pass meets a half closed one or tries to
    // reconnect.
    Zeitgeber->stop();
    AnzeigeRefresh->stop();
    TickzaehlerTimer->stop();
    StartDatenpflegeZeitgeber->stop();

    if (logik_) schritt([&] { logik_->BeendeVerbindung(); });  // subscriptions, titles, connection, IBLastEnd
    taskleiste_ = false;
    if (m_frmSysTray) {
        schritt([&] {
            // The check mark lives in the tray menu, so it has to be read before EntferneSysTray
            // takes the menu away.
            IBModul::SchreibeEinstellung(IBModul::AppName, "Hauptfenster", "Taskbar",
                                         m_frmSysTray->IsCheckedMenuItem(TrayTaskleiste) ? "-1" : "0");
        });
    }
    schritt([&] {
        // Has to run before hide() below; afterwards the window would always count as hidden and
        // the next start would bring it up minimised.
        IBModul::SchreibeEinstellung(IBModul::AppName, "Hauptfenster", "Anzeigen",
                                     isVisible() && !isMinimized() ? "-1" : "0");
    });
    EntferneSysTray();
    // Position and size are likewise taken while the window is still shown.
    schritt([&] { IBModul::SpeichereFensterzustand(this, Platzsektion); });
    if (monitorPane_) schritt([&] { IBModul::SpeichereDockposition(monitorPane_, "Monitor"); });
    // The logic and its TWS control go with the window: the unload may have
    // been asked for from inside the logic's own timer pass.
    hide();
    // Comes last, when settings and positions have been written. What happens to the program from
    // here on is up to the hook.
    if (Programmende) schritt([&] { Programmende(); });
}

}  // namespace vqx
