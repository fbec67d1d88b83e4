/*
 * Drives the main window from its load, through the display of ticks and status, to its unload.
 * The constructor builds a start-up view and a standard view in the same place and registers the
 * window with the module, which then reaches it through the Hauptfensteranzeige methods. The three
 * command buttons go through BefehlAusfuehren to the functions handed over by SetzeBefehle. The
 * flag entladen_ ties the parts together: once Form_Unload has set it, commands are ignored and
 * code returning from a dialog leaves the title list alone.
 */
#include "zazuvur/fenster/Zazuvur_Hauptfenster.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <limits>

#include "formulare/fensterplatz.h"
#include "formulare/hilfe.h"
#include "platform/deutsch.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"
#include "recorder/frmMonitor.h"
#include "recorder/frmSysTray.h"
#include "zazuvur/sitzung.h"

namespace vqx::zazuvur {

namespace M = ZazuvurModul;

namespace {

// Command ids of the buttons that the tray's entries share.
constexpr int BefehlTitelauswahl = 1020;
constexpr int BefehlVerwaltung = 1021;
constexpr int BefehlDateninspektor = 1022;

// The base gets functions instead of values, so KeineBeendenFrage and Datenordner are read when it
// asks and not frozen at construction.
Hauptfensterart ZazuvurArt() {
    Hauptfensterart a;
    a.Platzsektion = Zazuvur_Hauptfenster::Platzsektion;
    a.Lese = [](const char* sektion, const char* schluessel, const char* vorgabe) {
        return M::Lese(sektion, schluessel, vorgabe);
    };
    a.Schreibe = [](const char* sektion, const char* schluessel, const std::string& wert) {
        M::Schreibe(sektion, schluessel, wert);
    };
    a.KeineBeendenFrage = [] { return M::KeineBeendenFrage; };
    a.Datenordner = [] { return M::Datenordner; };
    return a;
}

// Without a session, as before SetzeSitzung or after NeuerLauf, this is false too; a session
// counts as connected at status 1 alone.
bool angemeldet() {
    clZazuvurSession* s = M::Sitzung();
    return s && s->Status() == 1;
}

QPushButton* knopf(const char* text, QWidget* eltern, int x, int y, int breite) {
    auto* k = new QPushButton(QString::fromUtf8(text), eltern);
    k->setGeometry(x, y, breite, 26);
    return k;
}

}  // namespace

Monitorart ZazuvurMonitorart() {
    Monitorart a;
    // Log cells: 4 "Geld", 5 "Bezahlt", 6 "Brief".
    a.kursarten = {{M::kursart::Bezahlt, 5, 0, 0}, {M::kursart::Geld, 4, 0, 0},
                   {M::kursart::Brief, 6, 0, 0}};
    a.logGrenze = 1000;
    a.logEntfernen = 100;
    a.logZeitMitDatum = true;
    a.logZeitSpalte = "Uhrzeit";
    a.logVolumenTausender = false;
    // Kinds from -100 down to -199 give the level -(k + 100), lower ones -(k + 200), so -103 and
    // -203 both read " -MT3". Kinds above -100 show the name alone.
    a.logBeschriftung = [](Monitorzeile& z, const Monitortitel& t, std::int16_t k, bool) {
        z.text = t.name;
        if (k < -199)
            z.text += " -MT" + std::to_string(-(k + 200));
        else if (k <= -100)
            z.text += " -MT" + std::to_string(-(k + 100));
        z.zellen[0].text = t.wkn;
    };
    return a;
}

// ---- Load ----------------------------------------------------------------------------------

Zazuvur_Hauptfenster::Zazuvur_Hauptfenster(QWidget* parent)
    : Hauptfensterbasis(ZazuvurArt(), parent), monitor_(ZazuvurMonitorart()) {
    setWindowTitle(QString::fromUtf8(Titel));
    auto* mitte = new QWidget(this);
    setCentralWidget(mitte);

    // The info area: during start-up and unload the start text and the
    // progress bar, afterwards picture, title line, tick count and folder.
    Startinfo = new QLabel(mitte);
    Startinfo->setGeometry(12, 8, 446, 62);
    Startinfo->setWordWrap(true);
    Startinfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Startinfo->setText(QStringLiteral(
        "Die Verbindung zur Zazuvur-API wird initialisiert. Falls die Verbindung nicht zustande "
        "kommt, kann es einige Zeit dauern, bis Kelmoran VQX wieder reagiert."));
    FortschrittAnzeige = new QProgressBar(mitte);
    FortschrittAnzeige->setGeometry(12, 74, 446, 14);
    FortschrittAnzeige->setTextVisible(false);
    // A provisional range; SetzeFortschrittMaximum replaces it once the number of steps is known.
    FortschrittAnzeige->setRange(0, 100);
    FortschrittAnzeige->setValue(0);

    // Covers the strip that Startinfo and the progress bar use (they end at y 88, the frame at
    // 90), so it must stay hidden during start-up. Its labels are children placed relative to it,
    // so hiding the frame in Form_Unload takes them all away at once.
    StandardInfoRahmen = new QWidget(mitte);
    StandardInfoRahmen->setGeometry(0, 0, 470, 90);
    StandardInfoRahmen->hide();
    Image1 = new QLabel(StandardInfoRahmen);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    Image1->setGeometry(12, 12, 32, 32);
    TitelinfoLabel = new QLabel(QStringLiteral("0 Titel aktiviert"), StandardInfoRahmen);
    TitelinfoLabel->setGeometry(56, 6, 402, 20);
    LabelKurse = new Tickzahlfeld(StandardInfoRahmen);
    LabelKurse->setGeometry(56, 27, 80, 20);
    LabelKurse->zeichne(QStringLiteral("0"));
    kursdescriptionlabel = new QLabel(StandardInfoRahmen);
    kursdescriptionlabel->setGeometry(142, 27, 316, 20);
    kursdescriptionlabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);  // on the count's line
    txtOrdner = new Ordnerzeile(StandardInfoRahmen);
    txtOrdner->setGeometry(56, 48, 402, 20);
    Statuszeile = new QLabel(StandardInfoRahmen);
    Statuszeile->setGeometry(56, 68, 402, 20);

    btnTitelauswahl = knopf("Titel&auswahl...", mitte, 12, 98, 144);
    btnVerwaltung = knopf("&Verwaltung...", mitte, 163, 98, 144);
    btnDateninspektor = knopf("&Dateninspektor", mitte, 314, 98, 144);
    btnInfo = knopf("&Info", mitte, 12, 130, 70);
    btnHilfe = knopf("Hilfe", mitte, 86, 130, 70);
    btnProtokoll = knopf("&Monitor >>", mitte, 314, 130, 144);

    // At y 170 this label lies below the collapsed height of 166, so the window's edge cuts it off
    // until the monitor is expanded; it needs no show or hide of its own.
    Label1 = new QLabel(QStringLiteral("Anzeige bitte einklappen, wenn nicht benötigt"), mitte);
    Label1->setGeometry(12, 170, 500, 20);
    lProtokoll = new QTableView(mitte);
    lProtokoll->setGeometry(12, 192, 740, 300);
    lProtokoll->setSelectionBehavior(QAbstractItemView::SelectRows);
    lProtokoll->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lProtokoll->verticalHeader()->hide();
    lProtokoll->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    lProtokoll->setWordWrap(false);
    modell_ = new MonitorModell(monitor_, this);
    // The model must be set before the column widths: without it the header has no sections to
    // size.
    lProtokoll->setModel(modell_);
    // Column 3 is "Uhrzeit", which holds the date as well (logZeitMitDatum), and is widened by 50
    // pixels instead of 10.
    for (int i = 0; i < Monitorliste::spaltenzahl(false); ++i)
        lProtokoll->setColumnWidth(i, MonitorModell::spaltenbreite(false, i) + (i == 3 ? 50 : 10));
    lProtokoll->horizontalHeader()->setStretchLastSection(true);
    // The newest row in view once the table has it.
    connect(modell_, &QAbstractItemModel::rowsInserted, lProtokoll, [this] {
        lProtokoll->scrollToBottom();
    });
    lProtokoll->hide();

    // The commands the buttons and the tray's entries share.
    NeuerBefehl(BefehlTitelauswahl, "Titelauswahl", "Titelauswahl", false, -1);
    NeuerBefehl(BefehlVerwaltung, "Verwaltung", "Verwaltung", false, -1);
    NeuerBefehl(BefehlDateninspektor, "Dateninspektor", "Dateninspektor", false, -1);
    // The buttons do not call their methods directly, so the checks at the top of BefehlAusfuehren
    // hold for clicks as well.
    connect(btnTitelauswahl, &QPushButton::clicked, this,
            [this] { BefehlAusfuehren(BefehlTitelauswahl); });
    connect(btnVerwaltung, &QPushButton::clicked, this,
            [this] { BefehlAusfuehren(BefehlVerwaltung); });
    connect(btnDateninspektor, &QPushButton::clicked, this,
            [this] { BefehlAusfuehren(BefehlDateninspektor); });
    connect(btnProtokoll, &QPushButton::clicked, this, [this] { btnProtokoll_Click(); });
    connect(btnInfo, &QPushButton::clicked, this, [this] { ZeigeInfo(); });
    connect(btnHilfe, &QPushButton::clicked, this, [this] { ZeigeHilfe(); });
    // befehle_ is still empty here, so the three commands start disabled and stay so until
    // SetzeBefehle brings their functions.
    AktualisiereBefehlszustand();

    // Messages find the window; F1 opens the help.
    VerbindeStatuslisteUndHilfe();

    // Load: the designed size is the collapsed one.
    KompaktBreite = 470;
    // The lowest buttons end at y 130 + 26 = 156, which leaves 10 pixels below them; the
    // right-hand ones end at x 314 + 144 = 458, which leaves 12 of the 470 beside them.
    KompaktHoehe = 166;
    schritt([&] {
        // The text must be in place before sizeHint() is asked below, since the hint measures it.
        // The time is that of the load, not of the first tick.
        kursdescriptionlabel->setText(
            QString::fromStdString("Kurse aufgezeichnet seit " + datumZeitText(oleJetzt())));
        // A font larger than designed must not cut the start time off the
        // line: the info area and the window grow by what it lacks.
        const int fehlt = kursdescriptionlabel->sizeHint().width() - kursdescriptionlabel->width();
        // A text 340 pixels wide lacks 24 in the label of 316: the frame and its rows grow by 24
        // and KompaktBreite becomes 494, so a later collapse keeps the wider size. When the text
        // fits, fehlt is zero or negative and nothing may shrink.
        if (fehlt > 0) {
            for (QWidget* w : std::initializer_list<QWidget*>{StandardInfoRahmen, TitelinfoLabel,
                                                              kursdescriptionlabel, txtOrdner, Statuszeile})
                w->resize(w->width() + fehlt, w->height());
            KompaktBreite += fehlt;
        }
    });
    // Has to follow the growth above, which may have changed KompaktBreite.
    setFixedSize(KompaktBreite, KompaktHoehe);
    schritt([&] { IBModul::LadeFensterposition(this, Platzsektion, false); });
    // Registered last: from here on the module can call methods such as ZaehleKurs and
    // SetzeFortschritt, which use the controls without testing them for null.
    M::SetzeHauptfenster(this);
}

Zazuvur_Hauptfenster::~Zazuvur_Hauptfenster() {
    // Takes back its own registration alone, so a window registered in the meantime stays in
    // place.
    if (M::Hauptfenster() == this) M::SetzeHauptfenster(nullptr);
}

// ---- Commands ------------------------------------------------------------------------------

void Zazuvur_Hauptfenster::SetzeBefehle(const Zazuvur_Befehle& befehle) {
    // The functions are copied, so whatever they refer to must stay alive until they are replaced
    // or the window is gone.
    befehle_ = befehle;
    AktualisiereBefehlszustand();
}

// A command is enabled exactly when its function is set. The code that runs the commands relies on
// this: it calls the function without testing it, and an empty std::function throws when called.
// The buttons are tested because their pointers are null until the constructor has made them.
void Zazuvur_Hauptfenster::AktualisiereBefehlszustand() {
    const bool titel = static_cast<bool>(befehle_.ZeigeTitelauswahl);
    const bool verwaltung = static_cast<bool>(befehle_.ZeigeTitelverwaltung);
    const bool daten = static_cast<bool>(befehle_.OeffneDateninspektor);
    SetzeBefehlsfreigaben({{BefehlTitelauswahl, titel},
                           {BefehlVerwaltung, verwaltung},
                           {BefehlDateninspektor, daten}});
    if (btnTitelauswahl) btnTitelauswahl->setEnabled(titel);
    if (btnVerwaltung) btnVerwaltung->setEnabled(verwaltung);
    if (btnDateninspektor) btnDateninspektor->setEnabled(daten);
}

void Zazuvur_Hauptfenster::BefehlAusfuehren(int id) {
    QAction* a = Befehl(id);
    // An unknown id, a disabled command and an unloaded window are passed over without a message.
    if (!a || !a->isEnabled() || entladen_) return;
    switch (id) {
        case BefehlTitelauswahl:
            titelauswahl();
            break;
        case BefehlVerwaltung:
            verwaltung();
            break;
        case BefehlDateninspektor:
            schritt([&] { befehle_.OeffneDateninspektor(); });
            break;
        default:
            break;
    }
}

// Needs a connection and refuses without one. The list is saved whenever the dialog returns
// normally, since the function gives back no result that would tell whether something was changed.
void Zazuvur_Hauptfenster::titelauswahl() {
    if (!angemeldet()) {
        M::ZeigeMeldung(
            "Es besteht keine Verbindung zur Zazuvur API. Starten Sie Kelmoran VQX gegebenenfalls "
            "neu, um eine Verbindung herzustellen.",
            meldung::OK);
        return;
    }
    try {
        befehle_.ZeigeTitelauswahl();
        ereignisse().einmal();
    } catch (...) {
        return;  // after a failed dialog nothing is saved
    }
    // The unload can run while the dialog is open. GibAllesFrei has then emptied
    // Titeldefinitionen, and there is no list left to save.
    if (entladen_) return;
    schritt([] { M::SpeichereTitelliste(); });
    TitelInfoAktualisieren();
}

// Unlike titelauswahl this opens without a connection too. An empty list leads to a question, and
// "Nein" ends the command; a filled list without a connection brings a notice and then the dialog.
// With both an empty list and no connection, the question alone appears.
void Zazuvur_Hauptfenster::verwaltung() {
    if (M::Titeldefinitionen.leer()) {
        if (ZeigeSystemMeldung("Es wurden noch keine Titel zur Aufzeichnung ausgewählt "
                               "('Titelauswahl'). Dennoch jetzt die Titelverwaltung öffnen?",
                               meldung::JaNein) == meldung::ErgebnisNein)
            return;
    } else if (!angemeldet()) {
        M::ZeigeMeldung(
            "Es besteht keine Verbindung zur Zazuvur-API. Es können daher in der "
            "Titelverwaltung keine Titel zur Aufzeichnung aktiviert werden.",
            meldung::OK);
    }
    try {
        befehle_.ZeigeTitelverwaltung();
        ereignisse().einmal();
    } catch (...) {
        // As in titelauswahl, a dialog that throws must not lead to the list being saved.
        return;
    }
    if (entladen_) return;
    schritt([] { M::SpeichereTitelliste(); });
}

void Zazuvur_Hauptfenster::ZeigeHilfe() {
    schritt([&] { ZeigeHilfedatei(M::Programmordner, {}, OeffneHilfedatei); });
}

// ---- Start-up --------------------------------------------------------------------------------

void Zazuvur_Hauptfenster::BeendeStartanzeige(const std::string& datenordner) {
    Hauptfensterbasis::BeendeStartanzeige(datenordner, "in ");
}

void Zazuvur_Hauptfenster::InitSysTray() {
    BaueSysTray(QString::fromUtf8(Titel));
    FrageTaskleiste();
    ZeigeMitTaskleistenknopf();
    // The task-bar question above can wait for the user, and the unload may run meanwhile; an
    // unloaded window must not be shown again.
    if (entladen_) return;
    // A missing key counts as "1", so the first start shows the window. Form_Unload writes "-1" or
    // "0", which is why the test is against zero and not for one certain value.
    if (zahlAmAnfang(M::Lese("Hauptfenster", "Anzeigen", "1")) == 0) {
        // In the tray when there is one; else minimised in the task bar.
        schritt([&] {
            // Without an icon a hidden window would be out of the user's reach, so the icon's
            // presence decides and not just that of the tray object.
            if (SysTray() && SysTray()->SymbolVorhanden())
                hide();
            else
                showMinimized();
        });
    } else {
        schritt([&] {
            ereignisse().einmal();
            show();
            raise();
            activateWindow();
        });
    }
}

// ---- What the module asks ------------------------------------------------------------------------

void Zazuvur_Hauptfenster::ZaehleKurs() {
    // A double counts whole numbers exactly up to 2^53. The cast to qint64 below matters: given
    // the double itself, QString::number would show 1234567 as "1.23457e+06".
    Kurszaehler += 1;
    // A whole number: its plain digits are its text.
    LabelKurse->zeichne(QString::number(static_cast<qint64>(Kurszaehler)));
}

void Zazuvur_Hauptfenster::Protokolleintrag(const Wert& TitelDef, std::int32_t Kursart,
                                            const std::string&, float Kurs, float Volume,
                                            double Zeit) {
    // While the monitor is collapsed ticks are dropped here and not kept for later, so after
    // expanding the list does not show what arrived in between.
    if (!ausgeklappt_) return;
    // The monitor takes the kind as a 16-bit number. Without this test 40000 would turn into
    // -25536, which logBeschriftung labels as depth level 25336.
    if (Kursart < std::numeric_limits<std::int16_t>::min() ||
        Kursart > std::numeric_limits<std::int16_t>::max())
        return;
    schritt([&] {
        const Monitortitel t{std::string(), M::Element(TitelDef, titeldef::Name),
                             M::Element(TitelDef, titeldef::WKN),
                             M::Element(TitelDef, titeldef::Handelsplatz)};
        monitor_.Protokolleintrag(t, static_cast<std::int16_t>(Kursart), Kurs, Volume, Zeit, false);
    });
}

void Zazuvur_Hauptfenster::TitelInfoAktualisieren() {
    schritt([&] { TitelinfoLabel->setText(QString::fromStdString(M::TitelInfoText())); });
}

void Zazuvur_Hauptfenster::SetzeStartinfo(const std::string& text) {
    Startinfo->setText(QString::fromStdString(text));
}

// A negative maximum is taken as 0. With the range 0 to 0 Qt shows a busy bar without a measure.
void Zazuvur_Hauptfenster::SetzeFortschrittMaximum(int maximum) {
    FortschrittAnzeige->setRange(0, std::max(0, maximum));
}

// QProgressBar ignores a value outside its range, so without the clamp 120 of 100 would leave the
// bar where it was instead of filling it. The maximum has to be set first.
void Zazuvur_Hauptfenster::SetzeFortschritt(int wert) {
    FortschrittAnzeige->setValue(std::clamp(wert, 0, FortschrittAnzeige->maximum()));
}

// The text is cut to the label's width at the time of the call; the constructor has settled that
// width before the window is registered. Without einzelheiten the tool tip gives the uncut line.
void Zazuvur_Hauptfenster::ZeigeStatus(const std::string& zeile, const std::string& einzelheiten) {
    // One line: what it cannot hold ends in "…", the whole text is the tool tip.
    Statuszeile->setText(Statuszeile->fontMetrics().elidedText(
        QString::fromStdString(zeile), Qt::ElideRight, Statuszeile->width()));
    Statuszeile->setToolTip(QString::fromStdString(einzelheiten.empty() ? zeile : einzelheiten));
}

// Qt stacks override cursors, so each call with true needs its own call with false; one missing
// leaves the wait cursor on.
void Zazuvur_Hauptfenster::Sanduhr(bool an) {
    if (an)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// ---- The monitor ---------------------------------------------------------------------------------

bool Zazuvur_Hauptfenster::MonitorAusgeklappt() const { return ausgeklappt_; }

void Zazuvur_Hauptfenster::btnProtokoll_Click() {
    schritt([&] {
        if (!ausgeklappt_) {
            // The window grows by the list's reach past the button, so the
            // list keeps the button's margins.
            const QRect liste = lProtokoll->geometry();
            const QRect k = btnProtokoll->geometry();
            // With the designed sizes the list ends at 752 by 492 and the button at 458 by 156, so
            // the window grows by 294 and 336, from 470 by 166 to 764 by 502. The margins of 12
            // and 10 pixels stay the same.
            setFixedSize(width() + (liste.x() + liste.width()) - (k.x() + k.width()),
                         height() + (liste.y() + liste.height()) - (k.y() + k.height()));
            // Comes after the growth, since it is the larger window that may reach past the edge
            // of the screen.
            IBModul::HalteAufSeinemBildschirm(this);
            lProtokoll->show();
            ausgeklappt_ = true;
            btnProtokoll->setText(QStringLiteral("Monitor <<"));
        } else {
            // Returns to the remembered size instead of subtracting the growth, so repeated
            // toggling cannot drift.
            setFixedSize(KompaktBreite, KompaktHoehe);
            monitor_.RefreshListe(false);
            modell_->ZeigeNeueZeilen();
            lProtokoll->hide();
            ausgeklappt_ = false;
            btnProtokoll->setText(QStringLiteral("&Monitor >>"));
        }
    });
}

// ---- Unload ----------------------------------------------------------------------------------------

void Zazuvur_Hauptfenster::Entlade() {
    // A dialog opened by titelauswahl or verwaltung still has its caller waiting on the stack.
    // That caller goes on after the unload and tests entladen_ before it saves.
    if (entladen_) return;
    SchliesseModaleDialoge();
    Form_Unload();
}

// May be entered twice. If VorEntladen answers true, the first call returns with nothing torn
// down, and the follow-up handed over calls again once the run has ended; the second call then
// finds no run and goes through to the end.
void Zazuvur_Hauptfenster::Form_Unload() {
    if (entladen_) return;
    if (befehle_.VorEntladen) {
        // The run's merge completes and the run stops; then the unload.
        QPointer<Zazuvur_Hauptfenster> selbst(this);
        bool wartet = false;
        schritt([&] {
            // The follow-up can come after the window has been deleted. QPointer turns null in
            // that case, where a captured this would dangle.
            wartet = befehle_.VorEntladen([selbst] {
                if (selbst) selbst->Form_Unload();
            });
        });
        if (wartet) return;
    }
    // Set before the teardown, so a further call during it returns at the top. It is not set while
    // a run is awaited, or the follow-up call would do nothing.
    entladen_ = true;
    // Comes before GibAllesFrei, so that the other runs end while the title lists and the session
    // are still there.
    if (befehle_.Entladen) schritt([&] { befehle_.Entladen(); });
    schritt([&] {
        setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        StandardInfoRahmen->hide();
        Startinfo->setText(QStringLiteral("Der Datenstrom wird beendet. Bitte warten..."));
        Startinfo->show();
    });
    // From here on the title lists are empty and the session is closed. The steps below get by
    // without them: Schreibe needs no more than AppName and its arguments.
    M::GibAllesFrei();
    schritt([] { QApplication::restoreOverrideCursor(); });
    // The tick has to be read while the tray menu exists, thus before EntferneSysTray. Without a
    // tray object it counts as not set.
    const bool haken = m_frmSysTray && m_frmSysTray->IsCheckedMenuItem(TrayTaskleiste);
    taskleiste_ = false;
    schritt([&] { M::Schreibe("Hauptfenster", "Taskbar", haken ? "-1" : "0"); });
    // Must run before hide() below, or "0" would be written each time. A minimised window counts
    // as not shown, so the next start brings it up in the tray or minimised.
    schritt([&] {
        M::Schreibe("Hauptfenster", "Anzeigen", isVisible() && !isMinimized() ? "-1" : "0");
    });
    EntferneSysTray();
    // Uses the same section that the constructor gives to LadeFensterposition, so the next start
    // finds the position again.
    schritt([&] { IBModul::SpeichereFensterzustand(this, Platzsektion); });
    hide();
    // Last, because the program may end with it and the settings must be written by then. If no
    // function is set, the window is just hidden.
    if (Programmende) schritt([&] { Programmende(); });
}

}  // namespace vqx::zazuvur
