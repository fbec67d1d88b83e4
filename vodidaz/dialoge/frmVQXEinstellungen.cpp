/*
 * Builds the settings dialog in code and fills it from the options in memory. The buttons only set
 * or clear Tag and hide the window, which ends exec; the options stay untouched until
 * ZeigeEinstellungen finds Tag set and reads the widgets. Okay_Click is the one place that checks
 * input, so a dialog with Tag at "OK" carries a valid time-out.
 */
#include "vodidaz/dialoge/frmVQXEinstellungen.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/einstellungen/backfilltimeout.h"
#include "formulare/formularbau.h"
#include "formulare/hilfe.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/zahlen.h"
#include "vodidaz/modul.h"
#include "vodidaz/optionen.h"

namespace vqx::vodidaz {

namespace M = VodidazModul;

// CustomizeWindowHint switches off the default title bar, so just the title and the close box
// named here appear. The constructor also loads the values, so a new dialog is ready for exec.
frmVQXEinstellungen::frmVQXEinstellungen(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    using formularbau::beschriftung;
    using formularbau::schalter;
    setWindowTitle(QStringLiteral("Allgemeine Einstellungen"));

    auto* ohneUmsatz = new QGroupBox(QStringLiteral("Bei Kursen ohne Umsatz"), this);
    // Index 0 is the filter for paid prices, index 1 the one for the other kinds. Loading below
    // and reading in ZeigeEinstellungen rely on this order.
    optUmsatzfilter[0] =
        schalter(" &Bezahlt-Kurse nicht aufzeichnen",
                 "Wenn aktiviert, werden Bezahlt-Kurse ohne Umsatz nicht aufgezeichnet", ohneUmsatz);
    optUmsatzfilter[1] = schalter(
        " &Andere Kursarten nicht aufzeichnen",
        "Wenn aktiviert, werden Geld/Brief/OpenInt-Kurse ohne Umsatz nicht aufgezeichnet", ohneUmsatz);
    auto* u = new QVBoxLayout(ohneUmsatz);
    u->addWidget(optUmsatzfilter[0]);
    u->addWidget(optUmsatzfilter[1]);

    auto* optionen = new QGroupBox(QStringLiteral("Optionen"), this);
    optDatenpflege = schalter(" Datenpflege automatisch &starten",
                              "Startet beim Programmstart und nach Unterbrechungen der Verbindung "
                              "automatisch die Datenpflege für alle aktivierten Titel",
                              optionen);
    optMarkttiefe = schalter(" &Markttiefe aufzeichnen, wenn B/A aktiv",
                             "Wenn aktiviert, wird die Markttiefe aufgezeichnet (pro Position ein "
                             "eigener Titel), wenn Titel auch B/A aufzeichnen",
                             optionen);
    txtBFTimeout = new QLineEdit(optionen);
    txtBFTimeout->setMaximumWidth(60);
    txtBFTimeout->setToolTip(
        QStringLiteral("Gibt an, nach wieviel Sekunden der Backfill eines Titels abbricht, wenn "
                       "keine neue Daten mehr eintreffen"));
    // Sends the field's events through eventFilter first, which needs its FocusIn.
    txtBFTimeout->installEventFilter(this);
    optBidAskNachLast = schalter(" &Bid/Ask wartet auf ersten Last-Kurs", nullptr, optionen);
    auto* o = new QGridLayout(optionen);
    o->addWidget(optDatenpflege, 0, 0, 1, 3);
    o->addWidget(optMarkttiefe, 1, 0, 1, 3);
    o->addWidget(beschriftung("Backfill &Timeout", txtBFTimeout, optionen), 2, 0);
    o->addWidget(txtBFTimeout, 2, 1);
    o->addWidget(beschriftung("Sekunden", nullptr, optionen), 2, 2);
    o->addWidget(optBidAskNachLast, 3, 0, 1, 3);

    auto* eurex = new QGroupBox(QStringLiteral("Volumen von Eurex-Titel"), this);
    optEurexVolumen = schalter(" Bei gleichem Kurs &Differenz speichern", nullptr, eurex);
    auto* e = new QVBoxLayout(eurex);
    e->addWidget(optEurexVolumen);

    auto* spalte = new QVBoxLayout;
    spalte->addWidget(ohneUmsatz);
    spalte->addWidget(optionen);
    spalte->addWidget(eurex);

    Okay = new QPushButton(QStringLiteral("OK"), this);
    Okay->setToolTip(QStringLiteral("Schließt den Dialog und speichert alle Einstellungen ab"));
    // Return presses OK from the input fields.
    Okay->setDefault(true);
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    Abbruch->setToolTip(QStringLiteral("Schließt den Dialog und verwirft alle Angaben"));
    // Push buttons in a dialog take over Return when they have the focus; without this, Return on
    // "Abbrechen" would cancel instead of confirming.
    Abbruch->setAutoDefault(false);
    Hilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    Hilfe->setAutoDefault(false);
    formularbau::ordneAn(this, {spalte}, {Okay, Abbruch, Hilfe});

    connect(Okay, &QPushButton::clicked, this, &frmVQXEinstellungen::Okay_Click);
    connect(Abbruch, &QPushButton::clicked, this, &frmVQXEinstellungen::Abbruch_Click);
    connect(Hilfe, &QPushButton::clicked, this, &frmVQXEinstellungen::Hilfe_Click);

    // Load: the options in memory; the two boxes without an option unticked.
    optUmsatzfilter[0]->setChecked(M::Optionen.VodidazBezahlt);
    optUmsatzfilter[1]->setChecked(M::Optionen.VodidazAndere);
    optDatenpflege->setChecked(M::Optionen.AutoDatenpflege);
    optMarkttiefe->setChecked(M::Optionen.Markttiefe);
    // Shown as stored, without a check; a value outside the limits is refused only when OK is
    // pressed.
    txtBFTimeout->setText(QString::number(M::Optionen.BFTimeOut));
}

// Parses the time-out just to test it; the number is not kept, and ZeigeEinstellungen later passes
// on the text. On bad input the message appears and the dialog stays open with everything as
// typed.
void frmVQXEinstellungen::Okay_Click() {
    if (!LeseBackfillTimeout(txtBFTimeout->text().toStdString(), TimeoutGrenze)) {
        ZeigeMeldung(BackfillTimeoutMeldung(TimeoutGrenze), meldung::OK);
        return;
    }
    // Must be set before hide, because hiding ends exec and the caller looks at Tag next.
    Tag = QStringLiteral("OK");
    hide();
}

void frmVQXEinstellungen::Abbruch_Click() {
    Tag.clear();
    hide();
}

// Escape and the close box count as "Abbrechen".
void frmVQXEinstellungen::reject() {
    // Cleared before the base class closes the dialog, so the caller finds it empty.
    Tag.clear();
    QDialog::reject();
}

void frmVQXEinstellungen::Hilfe_Click() {
    // The callback sends texts from the help routine to the module's status messages.
    ZeigeHilfedatei(M::Programmordner, [](const std::string& text) { M::NeueStatusMeldung(text); });
}

// The selection waits for a timer of 0 ms, so it runs after the events already being handled. The
// field is the timer's context, so nothing fires once it is destroyed.
bool frmVQXEinstellungen::eventFilter(QObject* objekt, QEvent* ereignis) {
    // The time-out's whole text is selected when it gets the focus (after
    // the click that gave it, which would place the cursor).
    if (objekt == txtBFTimeout && ereignis->type() == QEvent::FocusIn)
        QTimer::singleShot(0, txtBFTimeout, [this] { txtBFTimeout->selectAll(); });
    // The event is passed on in each case, so the field still gets its normal focus handling.
    return QDialog::eventFilter(objekt, ereignis);
}

namespace VodidazModul {

// Ignores the result of exec, since OK hides the dialog without calling accept; Tag alone tells
// how it ended. The dialog lives on the stack, so its hidden widgets can still be read until the
// return.
bool ZeigeEinstellungen(QWidget* parent) {
    frmVQXEinstellungen dialog(parent);
    dialog.exec();
    if (dialog.Tag.isEmpty()) return false;
    // Collects all five values first and hands them over in one call.
    Aufzeichnungsoptionen werte;
    werte.VodidazBezahlt = dialog.optUmsatzfilter[0]->isChecked();
    werte.VodidazAndere = dialog.optUmsatzfilter[1]->isChecked();
    werte.AutoDatenpflege = dialog.optDatenpflege->isChecked();
    werte.Markttiefe = dialog.optMarkttiefe->isChecked();
    werte.BFTimeout = dialog.txtBFTimeout->text().toStdString();
    UebernehmeAufzeichnungsoptionen(werte);
    return true;
}

}  // namespace VodidazModul
}  // namespace vqx::vodidaz
