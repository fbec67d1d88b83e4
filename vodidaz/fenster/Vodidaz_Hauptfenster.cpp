/*
 * Builds the recorder's main window, connects its buttons and takes it from start-up to unload.
 * The constructor lays out the widgets and then fills the callbacks in M::Anzeige, through which
 * loading and login report progress and start the read timer. The logic and the read loop hold a
 * reference to the window and act on it through its small show and switch methods. Title selection
 * and administration run through shared command ids, with their dialogs supplied by SetzeBefehle.
 * Form_Unload runs once, guarded by entladen_, which the handlers check again after a modal
 * dialog.
 */
#include "vodidaz/fenster/Vodidaz_Hauptfenster.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

#include "feedlink/feedlink.h"
#include "formulare/hilfe.h"
#include "platform/deutsch.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/text.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"
#include "recorder/FrmPNWRealtimeTitel.h"
#include "recorder/anbindung.h"
#include "recorder/frmMonitor.h"
#include "recorder/frmSysTray.h"
#include "vodidaz/dialoge/fensterplatz.h"
#include "vodidaz/dialoge/frmVodidazOptionen.h"
#include "vodidaz/markttiefe.h"
#include "vodidaz/modul.h"

namespace vqx::vodidaz {

namespace M = VodidazModul;

namespace {

// Command ids the buttons and the tray's entries share.
constexpr int VodidazBefehlTitelauswahl = 1020;
constexpr int VodidazBefehlVerwaltung = 1021;

// Collects what the shared base window needs to know about this product: where to store its
// position, which log to show, how to read and write settings, and the texts of the info box.
Hauptfensterart VodidazArt() {
    Hauptfensterart a;
    a.Platzsektion = Vodidaz_Hauptfenster::Platzsektion;
    a.Protokolldatei = M::Protokolldatei;
    a.Protokoll = &M::Protokoll();
    a.Lese = [](const char* sektion, const char* schluessel, const char* vorgabe) {
        return M::Lese(sektion, schluessel, vorgabe);
    };
    a.Schreibe = [](const char* sektion, const char* schluessel, const std::string& wert) {
        M::Schreibe(sektion, schluessel, wert);
    };
    // Passed as functions, as is the data folder, so that the base reads the value at the time of
    // asking and not the one at construction.
    a.KeineBeendenFrage = [] { return M::KeineBeendenFrage; };
    a.Datenordner = [] { return M::Datenordner; };
    a.Infotitel = "Über Kelmoran VQX für Vodidaz";
    a.Infoprodukt = "VQX für Vodidaz";
    return a;
}

// The parent widget owns the button. The text is UTF-8, and an "&" in it marks the shortcut
// letter.
QPushButton* vodidazKnopf(const char* text, QWidget* eltern, int x, int y, int breite) {
    auto* k = new QPushButton(QString::fromUtf8(text), eltern);
    k->setGeometry(x, y, breite, 26);
    return k;
}

// A day number with "." whatever the locale (up to 15 significant digits).
std::string vodidazLastEndText(double ole) { return ersetzeAlle(zahlText(ole), ",", "."); }

}  // namespace

// ---- Load ----------------------------------------------------------------------------------

Vodidaz_Hauptfenster::Vodidaz_Hauptfenster(QWidget* parent)
    : Hauptfensterbasis(VodidazArt(), parent), logik_(*this), schleife_(logik_, *this) {
    setWindowTitle(QString::fromUtf8(Titel));
    auto* mitte = new QWidget(this);
    setCentralWidget(mitte);

    // The info area: the start text and progress during start-up, then
    // picture, title line, tick count and folder; the offline warning over it.
    ClientRahmen = new QWidget(mitte);
    ClientRahmen->setGeometry(0, 0, 480, 92);
    Startinfo = new QLabel(ClientRahmen);
    Startinfo->setGeometry(12, 8, 456, 58);
    Startinfo->setWordWrap(true);
    Startinfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FortschrittAnzeige = new QProgressBar(ClientRahmen);
    FortschrittAnzeige->setGeometry(12, 70, 456, 14);
    FortschrittAnzeige->setTextVisible(false);
    FortschrittAnzeige->setRange(0, 100);
    FortschrittAnzeige->setValue(0);

    StandardInfoRahmen = new QWidget(ClientRahmen);
    StandardInfoRahmen->setGeometry(ClientRahmen->rect());
    // It lies exactly over the start text and the progress bar, so it stays hidden during
    // start-up.
    StandardInfoRahmen->hide();
    auto* bild = new QLabel(StandardInfoRahmen);
    bild->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    bild->setGeometry(12, 12, 32, 32);
    TitelinfoLabel = new QLabel(QStringLiteral("0 Titel aktiviert, 0 mit Geld/Brief"),
                                StandardInfoRahmen);
    TitelinfoLabel->setGeometry(56, 8, 412, 20);
    LabelKurse = new Tickzahlfeld(StandardInfoRahmen);
    LabelKurse->setGeometry(56, 32, 80, 20);
    LabelKurse->zeichne(QStringLiteral("0"));
    kursdescriptionlabel = new QLabel(StandardInfoRahmen);
    kursdescriptionlabel->setGeometry(142, 32, 326, 20);
    kursdescriptionlabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    txtOrdner = new Ordnerzeile(StandardInfoRahmen);
    txtOrdner->setGeometry(56, 58, 412, 20);

    txtOfflineWarnung = new QLabel(ClientRahmen);
    txtOfflineWarnung->setGeometry(ClientRahmen->rect());
    txtOfflineWarnung->setAlignment(Qt::AlignCenter);
    txtOfflineWarnung->setWordWrap(true);
    txtOfflineWarnung->setStyleSheet(
        QStringLiteral("QLabel { background: #c00000; color: white; font-weight: bold; }"));
    txtOfflineWarnung->hide();

    // The status list, then two rows of buttons; "Monitor" at the bottom
    // right, so the list beside it widens the window to the right only.
    BaueStatusliste(mitte);
    StatusmeldungenRahmen->setGeometry(12, 96, 456, 160);

    btnTitelauswahl = vodidazKnopf("Titel&auswahl...", mitte, 12, 264, 148);
    btnVerwaltung = vodidazKnopf("&Verwaltung...", mitte, 166, 264, 148);
    btnVodidazEdit = vodidazKnopf("Server", mitte, 320, 264, 148);
    btnVodidazEdit->setToolTip(
        QStringLiteral("Öffnet Dialog zum Einstellen der Verbindungsinformationen"));
    btnDateninspektor = vodidazKnopf("&Dateninspektor", mitte, 12, 296, 148);
    btnInfo = vodidazKnopf("&Info", mitte, 166, 296, 71);
    btnHilfe = vodidazKnopf("Hilfe", mitte, 243, 296, 71);
    btnProtokoll = vodidazKnopf("&Monitor >>", mitte, 320, 296, 148);

    lProtokoll = new QTableView(mitte);
    lProtokoll->setGeometry(480, 8, 680, 314);
    lProtokoll->setSelectionBehavior(QAbstractItemView::SelectRows);
    lProtokoll->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lProtokoll->verticalHeader()->hide();
    lProtokoll->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    lProtokoll->setWordWrap(false);
    modell_ = new MonitorModell(logik_.Monitor(), this);
    lProtokoll->setModel(modell_);
    // Column 3 gets 20 pixels more than its model width, the others 4. The last column's width
    // gives way to the stretching switched on below.
    for (int i = 0; i < Monitorliste::spaltenzahl(false); ++i)
        lProtokoll->setColumnWidth(i, MonitorModell::spaltenbreite(false, i) + (i == 3 ? 20 : 4));
    lProtokoll->horizontalHeader()->setStretchLastSection(true);
    connect(modell_, &QAbstractItemModel::rowsInserted, lProtokoll,
            [this] { lProtokoll->scrollToBottom(); });
    // The list begins at x 480, the right edge of the collapsed window. btnProtokoll_Click shows
    // it and widens the window.
    lProtokoll->hide();

    // The commands the buttons and the tray's entries share.
    NeuerBefehl(VodidazBefehlTitelauswahl, "Titelauswahl", "Titelauswahl", false, -1);
    NeuerBefehl(VodidazBefehlVerwaltung, "Verwaltung", "Verwaltung", false, -1);
    // These two buttons go through BefehlAusfuehren, so a click and a tray entry meet the same
    // checks; the buttons below call their handlers directly.
    connect(btnTitelauswahl, &QPushButton::clicked, this,
            [this] { BefehlAusfuehren(VodidazBefehlTitelauswahl); });
    connect(btnVerwaltung, &QPushButton::clicked, this,
            [this] { BefehlAusfuehren(VodidazBefehlVerwaltung); });
    connect(btnVodidazEdit, &QPushButton::clicked, this, [this] { btnVodidazEdit_Click(); });
    connect(btnDateninspektor, &QPushButton::clicked, this, [this] { btnDateninspektor_Click(); });
    connect(btnProtokoll, &QPushButton::clicked, this, [this] { btnProtokoll_Click(); });
    connect(btnInfo, &QPushButton::clicked, this, [this] { ZeigeInfo(); });
    connect(btnHilfe, &QPushButton::clicked, this, [this] { ZeigeHilfe(); });
    // No dialogs have been supplied yet, so title selection and administration come out disabled
    // until SetzeBefehle is called.
    AktualisiereBefehlszustand();

    // Only prepared here: M::Anzeige.Lesetimer or SchalteLesetimer starts it. Whether it runs also
    // serves btnTitelauswahl_Click as the test for a connection.
    feedlinkTimer = new QTimer(this);
    feedlinkTimer->setInterval(LeseintervallMs);
    connect(feedlinkTimer, &QTimer::timeout, this, [this] { schleife_.feedlinkTimer_Timer(); });

    // The status list shows the log; messages find the window; F1 opens the help.
    VerbindeStatuslisteUndHilfe();

    // Load: the designed size is the collapsed one.
    KompaktGroesse = QSize(480, 332);
    Viewerordner = M::Datenordner;
    schritt([&] {
        kursdescriptionlabel->setText(
            QString::fromStdString("Kurse aufgezeichnet seit " + datumZeitText(oleJetzt())));
        // A font larger than designed must not cut the start time off the
        // line: the info area and the window grow by what it lacks, the
        // monitor list beside them moves along.
        const int fehlt = kursdescriptionlabel->sizeHint().width() - kursdescriptionlabel->width();
        // Example: a line needing 350 pixels in the 326 available gives fehlt = 24. The info
        // widgets grow by 24, the monitor list moves from x 480 to 504, and the collapsed width
        // becomes 504 too, so the list still begins just outside the window.
        if (fehlt > 0) {
            for (QWidget* w : std::initializer_list<QWidget*>{ClientRahmen, StandardInfoRahmen, TitelinfoLabel,
                                                              kursdescriptionlabel, txtOrdner, txtOfflineWarnung})
                w->resize(w->width() + fehlt, w->height());
            lProtokoll->move(lProtokoll->x() + fehlt, lProtokoll->y());
            KompaktGroesse.rwidth() += fehlt;
        }
    });
    // Must follow the block above, which may still widen KompaktGroesse.
    setFixedSize(KompaktGroesse);
    schritt([&] { M::LadeFensterposition(this, Platzsektion); });

    // What loading the title list and the login show.
    QPointer<Vodidaz_Hauptfenster> selbst(this);
    // The callbacks are stored outside the window, so they capture a QPointer, which turns null
    // when the window is destroyed, instead of a bare this.
    M::Anzeige.Startinfo = [selbst](const std::string& text) {
        if (selbst) selbst->SetzeStartinfo(QString::fromStdString(text));
    };
    // A negative maximum becomes 0, which keeps the range valid for the clamp in the next
    // callback. Qt shows a range of 0 to 0 as a busy indicator.
    M::Anzeige.FortschrittMaximum = [selbst](int maximum) {
        if (selbst) selbst->FortschrittAnzeige->setRange(0, std::max(0, maximum));
    };
    // QProgressBar ignores a value outside its range, so the value is clamped: with a maximum of
    // 100, 130 shows as 100 and -5 as 0.
    M::Anzeige.Fortschritt = [selbst](int wert) {
        if (selbst)
            selbst->FortschrittAnzeige->setValue(
                std::clamp(wert, 0, selbst->FortschrittAnzeige->maximum()));
    };
    M::Anzeige.TitelInfoAktualisieren = [selbst] {
        if (selbst) selbst->TitelInfoAktualisieren();
    };
    // Override cursors form a stack in Qt, so each call with true needs one with false. The
    // callback uses no window and therefore may stay set when the destructor clears the others.
    M::Anzeige.Sanduhr = [](bool an) {
        if (an)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    // A login that finishes after the unload must not start reading again.
    M::Anzeige.Lesetimer = [selbst] {
        if (selbst && !selbst->IstEntladen()) selbst->feedlinkTimer->start();
    };
}

Vodidaz_Hauptfenster::~Vodidaz_Hauptfenster() {
    // The timer is a child object and is deleted only after the members, among them schleife_,
    // which its timeout calls. Hence it is stopped first.
    feedlinkTimer->stop();
    M::Anzeige.Startinfo = nullptr;
    M::Anzeige.FortschrittMaximum = nullptr;
    M::Anzeige.Fortschritt = nullptr;
    M::Anzeige.TitelInfoAktualisieren = nullptr;
    M::Anzeige.Lesetimer = nullptr;
}

// ---- Commands ------------------------------------------------------------------------------

void Vodidaz_Hauptfenster::SetzeBefehle(const Vodidaz_Befehle& befehle) {
    befehle_ = befehle;
    AktualisiereBefehlszustand();
}

// The two title commands need both the general switch and a supplied dialog; the other three
// follow the switch alone. Help and Monitor are not listed and stay usable while the rest is off.
// Menu entry and button get the same value.
void Vodidaz_Hauptfenster::AktualisiereBefehlszustand() {
    const bool titel = knoepfeAn_ && static_cast<bool>(befehle_.ZeigeTitelauswahl);
    const bool verwaltung = knoepfeAn_ && static_cast<bool>(befehle_.ZeigeTitelverwaltung);
    SetzeBefehlsfreigaben(
        {{VodidazBefehlTitelauswahl, titel}, {VodidazBefehlVerwaltung, verwaltung}});
    if (btnTitelauswahl) btnTitelauswahl->setEnabled(titel);
    if (btnVerwaltung) btnVerwaltung->setEnabled(verwaltung);
    for (QPushButton* k : {btnVodidazEdit, btnDateninspektor, btnInfo})
        if (k) k->setEnabled(knoepfeAn_);
}

void Vodidaz_Hauptfenster::BefehlAusfuehren(int id) {
    QAction* a = Befehl(id);
    // The action's enabled state is the one set by AktualisiereBefehlszustand, so a command that
    // arrives by another way than its button is held back as well.
    if (!a || !a->isEnabled() || entladen_) return;
    if (id == VodidazBefehlTitelauswahl)
        btnTitelauswahl_Click();
    else if (id == VodidazBefehlVerwaltung)
        btnVerwaltung_Click();
}

void Vodidaz_Hauptfenster::btnTitelauswahl_Click() {
    if (!befehle_.ZeigeTitelauswahl) return;
    if (!feedlinkTimer->isActive()) {
        ZeigeMeldung("Es besteht keine Verbindung zum Server.", meldung::OK);
        return;
    }
    // The modal dialog runs its own event loop, in which the window can be unloaded or even
    // destroyed. The QPointer must be tested before entladen_, since reading a member of a
    // destroyed window is undefined.
    QPointer<Vodidaz_Hauptfenster> selbst(this);
    try {
        befehle_.ZeigeTitelauswahl(this);
        ereignisse().einmal();
    } catch (...) {
        return;  // after a failed dialog the list is not saved
    }
    if (!selbst || entladen_) return;
    schritt([] { M::SpeichereTitelliste(); });
    TitelInfoAktualisieren();
}

void Vodidaz_Hauptfenster::btnVerwaltung_Click() {
    if (!befehle_.ZeigeTitelverwaltung) return;
    // The question comes only with an empty title list; any answer but Yes leaves without opening
    // the dialog.
    if (M::Titel.leer() &&
        ZeigeSystemMeldung("Es wurden noch keine Titel zur Aufzeichnung ausgewählt "
                           "('Titelauswahl'). Dennoch jetzt die Titelverwaltung öffnen?",
                           meldung::JaNein) != meldung::ErgebnisJa)
        return;
    QPointer<Vodidaz_Hauptfenster> selbst(this);
    try {
        befehle_.ZeigeTitelverwaltung(this);
        ereignisse().einmal();
    } catch (...) {
        // As with the title selection, a dialog that failed leaves the title list unsaved.
        return;
    }
    if (!selbst || entladen_) return;
    schritt([] { M::SpeichereTitelliste(); });
}

void Vodidaz_Hauptfenster::btnVodidazEdit_Click() {
    // Stays false unless the dialog came back confirmed, so neither a cancelled nor a failed one
    // brings up the restart notice.
    bool bestaetigt = false;
    schritt([&] {
        // A dialog supplied through SetzeBefehle takes precedence over the module's own.
        bestaetigt = befehle_.ZeigeBrokerOptionen ? befehle_.ZeigeBrokerOptionen()
                                                  : M::ZeigeBrokerOptionen();
    });
    if (bestaetigt && !entladen_)
        ZeigeMeldung("Die neuen Einstellungen werden erst nach einem Neustart von VQX wirksam!",
                     meldung::OK);
}

void Vodidaz_Hauptfenster::btnDateninspektor_Click() {
    // A supplied file choice takes over the whole step. Otherwise the base window lets the user
    // choose, and the file is opened only if ShowDateninspektor has been set.
    if (befehle_.ZeigeTickdateiwahl) {
        befehle_.ZeigeTickdateiwahl(this, Viewerordner);
        return;
    }
    OeffneTickdateiAusOrdner(this, Viewerordner, M::Datenordner,
                             [](const std::string& datei, QWidget* w) {
                                 if (IBModul::ShowDateninspektor)
                                     IBModul::ShowDateninspektor(datei, w);
                             });
}

void Vodidaz_Hauptfenster::ZeigeHilfe() {
    schritt([&] {
        ZeigeHilfedatei(
            M::Programmordner, [](const std::string& text) { M::NeueStatusMeldung(text); },
            OeffneHilfedatei);
    });
}

// ---- Start-up --------------------------------------------------------------------------------

void Vodidaz_Hauptfenster::SetzeStartinfo(const QString& text) { Startinfo->setText(text); }

void Vodidaz_Hauptfenster::BeendeStartanzeige(const std::string& datenordner) {
    // The qualifier is needed because this method's name hides the base's form with the additional
    // prefix argument.
    Hauptfensterbasis::BeendeStartanzeige(datenordner, "in ");
}

void Vodidaz_Hauptfenster::InitSysTray() {
    BaueSysTray(QString::fromUtf8(Traytipp));
    FrageTaskleiste();
    ZeigeMitTaskleistenknopf();
}

void Vodidaz_Hauptfenster::TitelInfoAktualisieren() { logik_.TitelInfoAktualisieren(); }

// ---- What the logic and the read loop ask ------------------------------------------------------

void Vodidaz_Hauptfenster::ZeigeTickzahl(double tickzaehler) {
    // Without the qualifier the method would call itself without end.
    Hauptfensterbasis::ZeigeTickzahl(tickzaehler);
}

void Vodidaz_Hauptfenster::ZeigeTitelInfo(const std::string& text) {
    TitelinfoLabel->setText(QString::fromStdString(text));
}

void Vodidaz_Hauptfenster::SchalteKnoepfe(bool an) {
    // The switch is remembered and not applied to the buttons directly, so a later SetzeBefehle
    // works out the same state from it.
    knoepfeAn_ = an;
    AktualisiereBefehlszustand();
}

void Vodidaz_Hauptfenster::SchalteLesetimer(bool an) {
    // After the unload a request to start ends in stop(), so the timer stays off.
    if (an && !entladen_)
        feedlinkTimer->start();
    else
        feedlinkTimer->stop();
}

void Vodidaz_Hauptfenster::Signalton() { QApplication::beep(); }

void Vodidaz_Hauptfenster::HoleNachVorn() {
    // The unload hides the window; without this check a late call would bring it back.
    if (entladen_) return;
    showNormal();
    show();
    activateWindow();
    raise();
}

void Vodidaz_Hauptfenster::ZeigeOfflineWarnung(bool sichtbar, const std::string& text) {
    txtOfflineWarnung->setText(QString::fromStdString(text).trimmed());
    txtOfflineWarnung->setVisible(sichtbar);
    // The normal info area covers the same rectangle, so the warning has to be lifted above it to
    // be seen.
    if (sichtbar) txtOfflineWarnung->raise();
}

// ---- The monitor ---------------------------------------------------------------------------------

bool Vodidaz_Hauptfenster::MonitorSichtbar() const { return logik_.MonitorSichtbar; }

void Vodidaz_Hauptfenster::btnProtokoll_Click() {
    schritt([&] {
        if (logik_.MonitorSichtbar) {
            // Folding in sets the stored collapsed size instead of subtracting, so a window that
            // was folded out and in repeatedly cannot drift.
            setFixedSize(KompaktGroesse);
            logik_.Monitor().RefreshListe(false);
            modell_->ZeigeNeueZeilen();
            lProtokoll->hide();
            logik_.MonitorSichtbar = false;
            btnProtokoll->setText(QStringLiteral("&Monitor >>"));
        } else {
            // The window grows by the list's reach past the button, so the
            // list keeps the button's margins.
            lProtokoll->show();
            const QRect liste = lProtokoll->geometry();
            const QRect k = btnProtokoll->geometry();
            // With the designed sizes the list ends at 480 + 680 = 1160 and the button at 320 +
            // 148 = 468, so the width grows by 692 from 480 to 1172 and keeps 12 pixels on the
            // right. Both end at y 322, so the height stays 332. The max keeps the window from
            // shrinking when the list ends higher than the button.
            setFixedSize(width() + (liste.x() + liste.width()) - (k.x() + k.width()),
                         height() + std::max(0, (liste.y() + liste.height()) - (k.y() + k.height())));
            // The window has just grown to the right and may reach past the screen's edge.
            IBModul::HalteAufSeinemBildschirm(this);
            logik_.MonitorSichtbar = true;
            btnProtokoll->setText(QStringLiteral("Monitor <<"));
        }
    });
}

// ---- Closing and unload ------------------------------------------------------------------------

bool Vodidaz_Hauptfenster::BestaetigeBeendenVorab() {
    // Without market depth titles nobody has to be warned, and true lets the closing go on
    // unasked.
    if (M::Markttiefentitel.leer()) return true;
    return ZeigeMeldung(
               "VQX für Vodidaz wird noch als Level-II-Server von Kelmoran verwendet. Das Beenden "
               "von VQX kann zu Problemen im Betrieb von Kelmoran führen. Schließen Sie daher "
               "zunächst alle Level-II-Darstellungen in Kelmoran. Dennoch VQX jetzt beenden?",
               meldung::JaNein) == meldung::ErgebnisJa;
}

void Vodidaz_Hauptfenster::Entlade() {
    if (entladen_) return;
    // Open modal dialogs are closed before the unload, so none stays up over a window that is
    // being taken down.
    SchliesseModaleDialoge();
    Form_Unload();
}

void Vodidaz_Hauptfenster::Form_Unload() {
    if (entladen_) return;
    // Set before the first step, so that a handler or a second unload reached from one of the
    // steps below turns back at once.
    entladen_ = true;
    M::ProgrammEntladen = true;
    // Reading stops before the titles are deactivated and the connection is cut, so the loop does
    // not run against a half closed state.
    feedlinkTimer->stop();
    schritt([] { M::NeueStatusMeldung("Beenden von VQX für Vodidaz..."); });
    // The supplied unload function gets its turn while the titles are still active and the server
    // still connected.
    if (befehle_.Entladen) schritt([&] { befehle_.Entladen(); });
    schritt([] { M::DeaktiviereAlleTitel(); });
    schritt([] { M::TrenneVomServer(); });
    M::Verbunden = false;
    schritt([] { M::Kataloge.leere(); });
    // No data time recorded: the present moment stands in, so that a usable day number is written
    // below. The negated form also catches a NaN.
    if (!(M::ZeitLetzteDaten > 0)) M::ZeitLetzteDaten = oleJetzt();
    // Read now, because EntferneSysTray below takes the tray away. Without a tray the value is
    // false and "0" is stored.
    const bool haken = m_frmSysTray && m_frmSysTray->IsCheckedMenuItem(TrayTaskleiste);
    taskleiste_ = false;
    // The stored number has a point whatever the locale: 45000,5 is written as 45000.5.
    schritt([] { M::Schreibe("Datenpflege", "IBLastEnd", vodidazLastEndText(M::ZeitLetzteDaten)); });
    schritt([&] { M::Schreibe("Hauptfenster", "Taskbar", haken ? "-1" : "0"); });
    schritt([&] {
        // Must be asked before hide() below, after which the answer would be "0" every time. A
        // minimized window counts as not shown.
        M::Schreibe("Hauptfenster", "Anzeigen", isVisible() && !isMinimized() ? "-1" : "0");
    });
    EntferneSysTray();
    schritt([&] { M::SpeichereFensterzustand(this, Platzsektion); });
    hide();
    // Comes last, once the settings are written and the window is hidden.
    if (Programmende) schritt([&] { Programmende(); });
}

}  // namespace vqx::vodidaz
