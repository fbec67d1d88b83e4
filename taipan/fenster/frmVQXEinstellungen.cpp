/*
 * Shows the general settings dialog and carries its values between the stored options and the
 * controls. ZeigeEinstellungen turns the options into an Einstellungseingaben, Lade puts it into
 * the controls, and Eingaben reads it back after the dialog has closed. OK first passes the inputs
 * to BestaetigeEinstellungen; the outcome travels in Tag, which holds "OK" only after that check
 * has agreed. Standarddienste gives the settings logic access to the main window's tick index
 * timer, so that logic needs no widget of its own.
 */
#include "taipan/fenster/frmVQXEinstellungen.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTime>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/fehler.h"
#include "platform/meldung.h"
#include "formulare/formularbau.h"
#include "taipan/fenster/DIVO_Hauptfenster.h"
#include "taipan/fenster/hauptfensterlogik.h"
#include "formulare/qtext.h"

namespace vqx::TaiPanRTModul {
namespace {

using namespace formularbau;


// The program's one main window, while it is loaded.
DIVO_Hauptfenster* hauptfenster() {
    // An unloaded window can still exist as a widget, so it is skipped. With no match the result
    // is null, and the callers here test for that.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<DIVO_Hauptfenster*>(w); f && !f->IstEntladen()) return f;
    return nullptr;
}

}  // namespace

// The services look the main window up on each call instead of keeping a pointer, so they stay
// usable when it is unloaded or created later.
Einstellungsdienste Standarddienste() {
    Einstellungsdienste d;
    d.NeustartProgrammVorhanden = [] { return StarteNeustartProgramm(true); };
    d.TickIndexZeitgeberAktiv = [] {
        DIVO_Hauptfenster* f = hauptfenster();
        return f && f->TickIndexZeitgeber->isActive();
    };
    d.StarteTickIndexZeitgeber = [](int ms) {
        DIVO_Hauptfenster* f = hauptfenster();
        // Zero and negative values are ignored: a QTimer with interval 0 would fire on every pass
        // of the event loop. The value is in milliseconds while the dialog's field is in seconds,
        // so 5 in the field has to arrive here as 5000.
        if (!f || ms <= 0) return;
        f->TickIndexZeitgeber->setInterval(ms);
        f->TickIndexZeitgeber->start();
    };
    d.StoppeTickIndexZeitgeber = [] {
        if (DIVO_Hauptfenster* f = hauptfenster()) f->TickIndexZeitgeber->stop();
    };
    return d;
}

// Builds the controls and sets the initial enabling but loads no values; Lade must run before the
// dialog is shown. The flags leave a title bar with a close button and a fixed size.
frmVQXEinstellungen::frmVQXEinstellungen(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(QStringLiteral("Allgemeine Einstellungen"));

    // ---- left column
    auto* Frame3 = new QGroupBox(QStringLiteral("Optionen"), this);
    optIndiKurseAufzeichnen = schalter(
        " &Indikative Kurse aufzeichnen",
        "Wenn aktiviert, werden indikative Kurse (Auktionen) als Last-Kurs mit Volumen <= 0 aufgezeichnet", Frame3);
    optNurBAVTitel = schalter(" &Nur BAV-Titel speichern (kein B/A)",
                              "Wenn aktiviert, werden neben Bezahlt nur die BAV-Daten gespeichert, nicht jedoch die "
                              "Bid-/Ask-Kurse",
                              Frame3);
    optTicksZusammenfassen =
        schalter(" &Gleiche Ticks mit 0-Volumen zusammenfassen",
                 "0-Volumen-Ticks mit selben Zeitstempel und Kurs zusammenfassen (sinnvoll für Devisen)", Frame3);
    optMarkttiefe = schalter(" &Markttiefe aufzeichnen, wenn B/A aktiv",
                             "Wenn aktiviert, wird die Markttiefe aufgezeichnet (pro Position ein eigener Titel), "
                             "wenn Titel auch B/A aufzeichnen",
                             Frame3);
    optDatenpflege = schalter(" Datenpflege automatisch &starten",
                              "Startet beim Programmstart und nach Unterbrechungen der Verbindung automatisch die "
                              "Datenpflege für alle aktivierten Titel",
                              Frame3);
    auto* frame3Layout = new QVBoxLayout(Frame3);
    for (QCheckBox* c : {optIndiKurseAufzeichnen, optNurBAVTitel, optTicksZusammenfassen, optMarkttiefe, optDatenpflege})
        frame3Layout->addWidget(c);

    auto* Frame1 = new QGroupBox(QStringLiteral("Bei Kursen ohne Umsatz"), this);
    // The index carries the meaning: 0 is the filter for trade prices, 1 the one for the other
    // price types. Lade and Eingaben rely on the same order.
    optUmsatzfilter[0] = schalter(" &Bezahlt-Kurse nicht aufzeichnen",
                                  "Wenn aktiviert, werden Bezahlt-Kurse ohne Umsatz nicht aufgezeichnet", Frame1);
    optUmsatzfilter[1] =
        schalter(" &Andere Kursarten nicht aufzeichnen",
                 "Wenn aktiviert, werden Geld/Brief/OpenInt-Kurse ohne Umsatz nicht aufgezeichnet", Frame1);
    auto* frame1Layout = new QVBoxLayout(Frame1);
    frame1Layout->addWidget(optUmsatzfilter[0]);
    frame1Layout->addWidget(optUmsatzfilter[1]);

    auto* links = new QVBoxLayout;
    links->addWidget(Frame3);
    links->addWidget(Frame1);
    links->addStretch();

    // ---- right column
    auto* Frame2 = new QGroupBox(QStringLiteral("Automatischer Neustart"), this);
    optNeustartBeiUhrzeit = schalter(" Bei Uhrzeit",
                                     "Dient dazu, nach dem Midnight-Prozess-Abschaltung von DIVO einen automatischen "
                                     "Neustart mit Backfill durchzuführen",
                                     Frame2);
    NeustartUhrzeit = uhrzeitwahl(Frame2);
    NeustartUhrzeit->setToolTip(
        QStringLiteral("Gibt an, um wieviel Uhr die Aktualisierung am ersten Aktualisierungstag beginnt"));
    // A plain text field without a validator. Eingaben hands on the text as typed, so it may be
    // empty or not a number; the same holds for txtTickindexIntervall.
    txtAutoBackfillTage = new QLineEdit(Frame2);
    txtAutoBackfillTage->setMaximumWidth(50);
    txtAutoBackfillTage->setToolTip(
        QStringLiteral("Gibt an, wie viele Tage Backfill nach dem Neustart durchgeführt werden sollen (beginnend mit "
                       "dem aktuellen Tag, 0 = Kein Backfill)"));
    auto* frame2Layout = new QGridLayout(Frame2);
    frame2Layout->addWidget(optNeustartBeiUhrzeit, 0, 0, 1, 2);
    frame2Layout->addWidget(NeustartUhrzeit, 0, 2, 1, 2);
    frame2Layout->addWidget(beschriftung("&Mit Backfill über", txtAutoBackfillTage, Frame2), 1, 0, 1, 2);
    frame2Layout->addWidget(txtAutoBackfillTage, 1, 2);
    frame2Layout->addWidget(beschriftung("Tage ", nullptr, Frame2), 1, 3);

    auto* Frame4 = new QGroupBox(QStringLiteral("Tick-Indizes"), this);
    optTickindizesBerechnen = schalter("&Indizes berechnen", nullptr, Frame4);
    txtTickindexIntervall = new QLineEdit(Frame4);
    txtTickindexIntervall->setMaximumWidth(50);
    btnTitelIndizesBearbeiten = new QPushButton(QStringLiteral("Einrichten..."), Frame4);
    // Buttons in a QDialog are auto-default, so one with the focus would take over the Enter key.
    // Switching it off here and for Abbruch and Hilfe keeps Enter with OK.
    btnTitelIndizesBearbeiten->setAutoDefault(false);
    auto* frame4Layout = new QGridLayout(Frame4);
    frame4Layout->addWidget(optTickindizesBerechnen, 0, 0, 1, 2);
    frame4Layout->addWidget(btnTitelIndizesBearbeiten, 0, 2);
    frame4Layout->addWidget(beschriftung("Intervall (s)", txtTickindexIntervall, Frame4), 1, 0);
    frame4Layout->addWidget(txtTickindexIntervall, 1, 1);

    auto* rechts = new QVBoxLayout;
    rechts->addWidget(Frame2);
    rechts->addWidget(Frame4);
    rechts->addStretch();

    // ---- buttons at the right edge
    Okay = new QPushButton(QStringLiteral("OK"), this);
    Okay->setToolTip(QStringLiteral("Schließt den Dialog und speichert alle Einstellungen ab"));
    Okay->setDefault(true);
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    Abbruch->setToolTip(QStringLiteral("Schließt den Dialog und verwirft alle Angaben"));
    Abbruch->setAutoDefault(false);
    Hilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    Hilfe->setAutoDefault(false);
    ordneAn(this, {links, rechts}, {Okay, Abbruch, Hilfe});

    connect(Okay, &QPushButton::clicked, this, &frmVQXEinstellungen::Okay_Click);
    connect(Abbruch, &QPushButton::clicked, this, &frmVQXEinstellungen::Abbruch_Click);
    connect(Hilfe, &QPushButton::clicked, this, &frmVQXEinstellungen::Hilfe_Click);
    connect(btnTitelIndizesBearbeiten, &QPushButton::clicked, this,
            &frmVQXEinstellungen::btnTitelIndizesBearbeiten_Click);
    // toggled also fires when code changes the box, so the dependent fields follow Lade as well as
    // the user's clicks.
    connect(optNeustartBeiUhrzeit, &QCheckBox::toggled, this, &frmVQXEinstellungen::optNeustartBeiUhrzeit_Click);
    connect(optTickindizesBerechnen, &QCheckBox::toggled, this, &frmVQXEinstellungen::optTickindizesBerechnen_Click);

    // Matches the boxes, which start unchecked. No toggled signal comes for that state, so it has
    // to be set by hand.
    NeustartUhrzeit->setEnabled(false);
    txtAutoBackfillTage->setEnabled(false);
    txtTickindexIntervall->setEnabled(false);
    // Tested once, while the dialog is built: an editor function set later does not enable the
    // button of a dialog already open.
    btnTitelIndizesBearbeiten->setEnabled(static_cast<bool>(ZeigeTickIndexEditor));
}

void frmVQXEinstellungen::optNeustartBeiUhrzeit_Click() {
    const bool an = optNeustartBeiUhrzeit->isChecked();
    NeustartUhrzeit->setEnabled(an);
    txtAutoBackfillTage->setEnabled(an);
}

void frmVQXEinstellungen::optTickindizesBerechnen_Click() {
    txtTickindexIntervall->setEnabled(optTickindizesBerechnen->isChecked());
}

// Fills the controls from one set of values. The two handlers are called directly as well, because
// setChecked sends no toggled when the box already has that state, and the dependent fields must
// be right in either case.
void frmVQXEinstellungen::Lade(const Einstellungseingaben& e) {
    optIndiKurseAufzeichnen->setChecked(e.optIndiKurseAufzeichnen);
    optNurBAVTitel->setChecked(e.optNurBAVTitel);
    optTicksZusammenfassen->setChecked(e.optTicksZusammenfassen);
    optMarkttiefe->setChecked(e.optMarkttiefe);
    optDatenpflege->setChecked(e.optDatenpflege);
    optUmsatzfilter[0]->setChecked(e.optUmsatzfilterBezahlt);
    optUmsatzfilter[1]->setChecked(e.optUmsatzfilterAndere);
    txtTickindexIntervall->setText(q(e.txtTickindexIntervall));
    optTickindizesBerechnen->setChecked(e.optTickindizesBerechnen);
    optTickindizesBerechnen_Click();
    optNeustartBeiUhrzeit->setChecked(e.optNeustartBeiUhrzeit);
    optNeustartBeiUhrzeit_Click();
    NeustartUhrzeit->setTime(alsQTime(e.NeustartUhrzeit));
    txtAutoBackfillTage->setText(q(e.txtAutoBackfillTage));
}

// Takes a snapshot without checking anything. Disabled fields are read too, so a restart time or
// interval keeps its value while its option is off.
Einstellungseingaben frmVQXEinstellungen::Eingaben() const {
    Einstellungseingaben e;
    e.optIndiKurseAufzeichnen = optIndiKurseAufzeichnen->isChecked();
    e.optNurBAVTitel = optNurBAVTitel->isChecked();
    e.optTicksZusammenfassen = optTicksZusammenfassen->isChecked();
    e.optMarkttiefe = optMarkttiefe->isChecked();
    e.optDatenpflege = optDatenpflege->isChecked();
    e.optUmsatzfilterBezahlt = optUmsatzfilter[0]->isChecked();
    e.optUmsatzfilterAndere = optUmsatzfilter[1]->isChecked();
    e.optNeustartBeiUhrzeit = optNeustartBeiUhrzeit->isChecked();
    // Counterpart of alsQTime in Lade. An OLE time is a fraction of a day, so 06:00 is 0.25.
    e.NeustartUhrzeit = alsOle(NeustartUhrzeit->time());
    e.txtAutoBackfillTage = txtAutoBackfillTage->text().toStdString();
    e.optTickindizesBerechnen = optTickindizesBerechnen->isChecked();
    e.txtTickindexIntervall = txtTickindexIntervall->text().toStdString();
    return e;
}

void frmVQXEinstellungen::Okay_Click() {
    // If the check refuses, the dialog stays open with the inputs untouched and Tag is not set.
    if (!BestaetigeEinstellungen(Eingaben(), Dienste)) return;
    // Tag must be set before hide(), because hiding ends exec() and ZeigeEinstellungen then looks
    // at Tag. The return value of exec() cannot tell OK from Cancel, as both only hide the dialog.
    Tag = QStringLiteral("OK");
    hide();
}

void frmVQXEinstellungen::Abbruch_Click() {
    Tag.clear();
    hide();
}

// QDialog calls this for the Esc key. Sending it through Abbruch_Click makes Esc the same as
// Cancel.
void frmVQXEinstellungen::reject() { Abbruch_Click(); }

void frmVQXEinstellungen::closeEvent(QCloseEvent* ereignis) {
    // The close box counts as Cancel, so an earlier "OK" must not remain in Tag.
    Tag.clear();
    QDialog::closeEvent(ereignis);
}

void frmVQXEinstellungen::Hilfe_Click() {
    // Help belongs to the main window; without a loaded one the button does nothing.
    if (DIVO_Hauptfenster* f = hauptfenster()) f->ZeigeHilfe();
}

void frmVQXEinstellungen::btnTitelIndizesBearbeiten_Click() {
    if (!ZeigeTickIndexEditor) return;
    // The dialog could be destroyed while the editor is open, so it is reached through a guarded
    // pointer afterwards. The inputs then passed on are those now in the controls, before OK has
    // been pressed.
    QPointer<frmVQXEinstellungen> selbst(this);
    schritt([] { ZeigeTickIndexEditor(); });
    // The definitions may have changed: subscribe and restart whatever runs.
    if (selbst) UebernehmeTickIndexEingaben(Eingaben(), false, Dienste);
}

// Runs the dialog modally and applies the inputs in a second step, after it has closed. Leaving by
// Cancel, Esc or the close box changes no options here.
void ZeigeEinstellungen() {
    // The dialog is a child of the active window and would be deleted with it. The guarded pointer
    // then turns null, the test below fails and the final delete does nothing.
    QPointer<frmVQXEinstellungen> dlg;
    schritt([&] {
        // Owned by the active window: centred over it and no task-bar button.
        dlg = new frmVQXEinstellungen(QApplication::activeWindow());
        dlg->Lade(EingabenAusOptionen(Optionen));
        dlg->exec();
    });
    if (dlg && dlg->Tag == QStringLiteral("OK")) {
        // The hidden dialog still holds its controls, so the values can be read now, but they must
        // be copied before the delete.
        const Einstellungseingaben e = dlg->Eingaben();
        schritt([&] { UebernimmEinstellungen(e); });
    }
    delete dlg.data();
}

}  // namespace vqx::TaiPanRTModul
