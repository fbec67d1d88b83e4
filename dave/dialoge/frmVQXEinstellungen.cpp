/*
 * Builds the general settings dialog and carries an Einstellungswerte through it.
 * ZeigeEinstellungsformular copies the values into the controls with Lade, runs the dialog modally
 * and collects them again with Werte, but only if Tag says "OK". The time-out is the one input
 * that is checked, and a bad one keeps the dialog open. Nothing is stored here: the caller gets
 * the new values, or nullopt after a cancel.
 */
#include "dave/dialoge/frmVQXEinstellungen.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "core/einstellungen/backfilltimeout.h"
#include "dave/modul.h"
#include "formulare/formularbau.h"
#include "formulare/hilfe.h"
#include "platform/deutsch.h"
#include "platform/meldung.h"
#include "platform/text.h"
#include "platform/zahlen.h"

namespace vqx::dave {

using namespace formularbau;

namespace {
// Goes both to the check of the typed time-out and to the message that refuses it, so the two
// cannot name different limits.
constexpr int DaveTimeoutGrenze = 6000;
}  // namespace

// Okay_Click and Werte both read the field through this, so a text that passes the OK button is
// read the same way afterwards.
std::optional<double> LeseBFTimeout(std::string_view text) {
    return LeseBackfillTimeout(text, DaveTimeoutGrenze);
}

// CustomizeWindowHint switches off the default window decorations, so only the title and close box
// named here are asked for. The fixed-size hint gives the window a border on Windows that cannot
// be dragged.
frmVQXEinstellungen::frmVQXEinstellungen(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(QStringLiteral("Allgemeine Einstellungen"));

    auto* verbindung = new QGroupBox(QStringLiteral("Verbindung zu sino MX PRO"), this);
    // Index 0 is the start and index 1 the end of the period; Lade and Werte rely on this order.
    ServerdownZeit[0] = uhrzeitwahl(verbindung);
    ServerdownZeit[1] = uhrzeitwahl(verbindung);
    optAutoReconnect = schalter("Automatisch wieder herstellen",
                                "Automatisches Herstellen der Verbindung zu sino MX PRO ausserhalb "
                                "der Zeit der Zwangstrennung",
                                verbindung);
    optAutoLogin = schalter("Login-Dialog bestätigen",
                            "Wenn aktiv, wird der sino Login-Dialog von VQX automatisch bestätigt "
                            "(ausserhalb der Zeit der Zwangstrennung)",
                            verbindung);
    auto* v = new QGridLayout(verbindung);
    v->addWidget(beschriftung("Zwangstrennung zwischen", ServerdownZeit[0], verbindung), 0, 0);
    v->addWidget(ServerdownZeit[0], 0, 1);
    v->addWidget(beschriftung("und", ServerdownZeit[1], verbindung), 0, 2);
    v->addWidget(ServerdownZeit[1], 0, 3);
    v->addWidget(optAutoReconnect, 1, 0, 1, 4);
    v->addWidget(optAutoLogin, 2, 0, 1, 4);

    auto* pause = new QGroupBox(QStringLiteral("Aufzeichnung einschränken"), this);
    optKursaufzeichnungDeaktivieren =
        schalter(" &Keine Aufzeichnung",
                 "Wenn aktiv, werden innerhalb des angegebenen Zeitfensters keine Kurse "
                 "abgespeichert",
                 pause);
    KursAufzeichnungDeaktivStart = uhrzeitwahl(pause);
    KursAufzeichnungDeaktivEnde = uhrzeitwahl(pause);
    txtAufzeichnungsPauseBoersen = new QLineEdit(pause);
    txtAufzeichnungsPauseBoersen->setToolTip(
        QStringLiteral("Werden hier Börsenplätze angegeben (Komma-getrennt), ist die "
                       "Aufzeichnungspause nur für diese Börsenplätze wirksam"));
    auto* p = new QGridLayout(pause);
    p->addWidget(optKursaufzeichnungDeaktivieren, 0, 0, 1, 4);
    p->addWidget(beschriftung("Zwischen", KursAufzeichnungDeaktivStart, pause), 1, 0);
    p->addWidget(KursAufzeichnungDeaktivStart, 1, 1);
    p->addWidget(beschriftung("und", KursAufzeichnungDeaktivEnde, pause), 1, 2);
    p->addWidget(KursAufzeichnungDeaktivEnde, 1, 3);
    p->addWidget(beschriftung("Börsen&plätze einschränken", txtAufzeichnungsPauseBoersen, pause), 2,
                 0, 1, 4);
    p->addWidget(txtAufzeichnungsPauseBoersen, 3, 0, 1, 4);

    auto* ohneUmsatz = new QGroupBox(QStringLiteral("Bei Kursen ohne Umsatz"), this);
    // A ticked box means "do not record": index 0 is for trades and index 1 for the other price
    // kinds. Lade and Werte pass the state on without inverting it.
    optUmsatzfilter[0] = schalter(" &Bezahlt-Kurse nicht aufzeichnen", nullptr, ohneUmsatz);
    optUmsatzfilter[1] = schalter(" &Andere Kursarten nicht aufzeichnen", nullptr, ohneUmsatz);
    auto* u = new QVBoxLayout(ohneUmsatz);
    u->addWidget(optUmsatzfilter[0]);
    u->addWidget(optUmsatzfilter[1]);

    auto* optionen = new QGroupBox(QStringLiteral("Optionen"), this);
    optKontodatenAufzeichnen = schalter(" &Portfolio-Positionen aufzeichnen", nullptr, optionen);
    optDatenpflege = schalter(" Datenpflege automatisch &starten",
                              "Startet beim Programmstart und nach Unterbrechungen der Verbindung "
                              "automatisch die Datenpflege für alle aktivierten Titel",
                              optionen);
    txtBFTimeout = new QLineEdit(optionen);
    txtBFTimeout->setMaximumWidth(60);
    // Routes the field's events through eventFilter first, which selects the text on entry.
    txtBFTimeout->installEventFilter(this);
    auto* o = new QGridLayout(optionen);
    o->addWidget(optKontodatenAufzeichnen, 0, 0, 1, 3);
    o->addWidget(optDatenpflege, 1, 0, 1, 3);
    o->addWidget(beschriftung("Backfill &Timeout", txtBFTimeout, optionen), 2, 0);
    o->addWidget(txtBFTimeout, 2, 1);
    o->addWidget(beschriftung("Sekunden", nullptr, optionen), 2, 2);

    auto* links = new QVBoxLayout;
    links->addWidget(verbindung);
    links->addWidget(pause);
    auto* rechts = new QVBoxLayout;
    rechts->addWidget(ohneUmsatz);
    rechts->addWidget(optionen);
    // Takes up the spare height, so the two groups on the right stay at the top beside the taller
    // left column.
    rechts->addStretch();

    Okay = new QPushButton(QStringLiteral("OK"), this);
    Okay->setDefault(true);
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    Hilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    // Push buttons in a QDialog are auto-default unless told otherwise and would take over Enter
    // when focused. Switched off here and for Hilfe, so that Enter stays with OK.
    Abbruch->setAutoDefault(false);
    Hilfe->setAutoDefault(false);
    ordneAn(this, {links, rechts}, {Okay, Abbruch, Hilfe});

    connect(Okay, &QPushButton::clicked, this, &frmVQXEinstellungen::Okay_Click);
    connect(Abbruch, &QPushButton::clicked, this, &frmVQXEinstellungen::Abbruch_Click);
    connect(Hilfe, &QPushButton::clicked, this, &frmVQXEinstellungen::Hilfe_Click);
    connect(optKursaufzeichnungDeaktivieren, &QCheckBox::toggled, this,
            &frmVQXEinstellungen::optKursaufzeichnungDeaktivieren_Click);
    // toggled fires only on a change, and a new check box starts unticked. Without this call the
    // pause fields would be enabled although the pause is off.
    optKursaufzeichnungDeaktivieren_Click();
}

// Expected before exec, since the controls otherwise show their initial state. Times pass through
// QTime, so only the time of day survives and a date part would not come back from Werte.
void frmVQXEinstellungen::Lade(const Einstellungswerte& w) {
    ServerdownZeit[0]->setTime(alsQTime(w.DaveTrennStart));
    ServerdownZeit[1]->setTime(alsQTime(w.DaveTrennEnde));
    optAutoReconnect->setChecked(w.DaveReconnect);
    optAutoLogin->setChecked(w.DaveAutoLogin);
    optKursaufzeichnungDeaktivieren->setChecked(w.KursAufzeichnungDeaktivieren);
    KursAufzeichnungDeaktivStart->setTime(alsQTime(w.KeineAufzeichungStart));
    KursAufzeichnungDeaktivEnde->setTime(alsQTime(w.KeineAufzeichungEnde));
    txtAufzeichnungsPauseBoersen->setText(
        QString::fromStdString(trimme(w.AufzeichnungsPauseBoersen)));
    optUmsatzfilter[0]->setChecked(w.DaveBezahlt);
    optUmsatzfilter[1]->setChecked(w.DaveAndere);
    optKontodatenAufzeichnen->setChecked(w.KontenDatenAufzeichnen);
    optDatenpflege->setChecked(w.AutoDatenpflege);
    // The cast drops a fraction: 15.7 is shown as 15, and Werte then returns 15.
    txtBFTimeout->setText(QString::number(static_cast<long long>(w.BFTimeOut)));
    // setChecked emits nothing when the loaded value equals the present one, so the enabled state
    // is set here in either case.
    optKursaufzeichnungDeaktivieren_Click();
}

// Starts from a fresh Einstellungswerte, not from the one given to Lade: a member without a line
// here comes back with its default. Start and end times are neither compared nor swapped, so a
// period over midnight such as 23:30 to 00:30 is returned as entered.
Einstellungswerte frmVQXEinstellungen::Werte() const {
    Einstellungswerte w;
    w.DaveTrennStart = alsOle(ServerdownZeit[0]->time());
    w.DaveTrennEnde = alsOle(ServerdownZeit[1]->time());
    w.DaveReconnect = optAutoReconnect->isChecked();
    w.DaveAutoLogin = optAutoLogin->isChecked();
    w.KursAufzeichnungDeaktivieren = optKursaufzeichnungDeaktivieren->isChecked();
    w.KeineAufzeichungStart = alsOle(KursAufzeichnungDeaktivStart->time());
    w.KeineAufzeichungEnde = alsOle(KursAufzeichnungDeaktivEnde->time());
    // Returned as typed; surrounding blanks go only when Lade shows the value again.
    w.AufzeichnungsPauseBoersen = txtAufzeichnungsPauseBoersen->text().toStdString();
    w.DaveBezahlt = optUmsatzfilter[0]->isChecked();
    w.DaveAndere = optUmsatzfilter[1]->isChecked();
    w.KontenDatenAufzeichnen = optKontodatenAufzeichnen->isChecked();
    w.AutoDatenpflege = optDatenpflege->isChecked();
    // After a confirmed dialog the text has passed the same check in Okay_Click, so the 15 serves
    // only a call of Werte without that confirmation.
    w.BFTimeOut = LeseBFTimeout(txtBFTimeout->text().toStdString()).value_or(15);
    return w;
}

void frmVQXEinstellungen::Okay_Click() {
    if (!LeseBFTimeout(txtBFTimeout->text().toStdString())) {
        ZeigeMeldung(BackfillTimeoutMeldung(DaveTimeoutGrenze), meldung::OK);
        // Tag stays unset and the form visible, so exec goes on and the user can correct the
        // entry.
        return;
    }
    Tag = QStringLiteral("OK");
    // Hiding a modal QDialog ends its exec but sets no accepted result, which is why the caller
    // looks at Tag.
    hide();
}

void frmVQXEinstellungen::Abbruch_Click() {
    Tag.clear();
    hide();
}

// Escape and the close box count as "Abbrechen".
void frmVQXEinstellungen::reject() {
    Tag.clear();
    QDialog::reject();
}

// Leaves the dialog open and Tag alone; texts from the help call go to the status messages.
void frmVQXEinstellungen::Hilfe_Click() {
    ZeigeHilfedatei(DaveModul::Programmordner,
                    [](const std::string& text) { DaveModul::NeueStatusMeldung(text); });
}

// Only enables or disables: times and exchanges keep their contents while the pause is off, and
// Werte still returns them.
void frmVQXEinstellungen::optKursaufzeichnungDeaktivieren_Click() {
    const bool an = optKursaufzeichnungDeaktivieren->isChecked();
    KursAufzeichnungDeaktivStart->setEnabled(an);
    KursAufzeichnungDeaktivEnde->setEnabled(an);
    txtAufzeichnungsPauseBoersen->setEnabled(an);
}

// Runs before the field itself handles the event. The selection waits for the next turn of the
// event loop, because the mouse press that brought the focus would otherwise place the cursor and
// undo it.
bool frmVQXEinstellungen::eventFilter(QObject* objekt, QEvent* ereignis) {
    // Entering the time-out selects its whole text, so typing replaces it.
    if (objekt == txtBFTimeout && ereignis->type() == QEvent::FocusIn)
        QTimer::singleShot(0, txtBFTimeout, [f = QPointer<QLineEdit>(txtBFTimeout)] {
            // The QPointer is null once the field is gone, so a late call does nothing.
            if (f) f->selectAll();
        });
    // Passes on the base class's answer instead of true, so the field still receives its focus
    // event.
    return QDialog::eventFilter(objekt, ereignis);
}

namespace DaveModul {

std::optional<Einstellungswerte> ZeigeEinstellungsformular(const Einstellungswerte& werte) {
    frmVQXEinstellungen dialog(QApplication::activeWindow());
    dialog.Lade(werte);
    dialog.exec();
    // Every way out except a confirmed OK leaves Tag empty. Werte must be read before the function
    // returns, as the controls are destroyed with the dialog.
    if (dialog.Tag != QStringLiteral("OK")) return std::nullopt;
    return dialog.Werte();
}

}  // namespace DaveModul
}  // namespace vqx::dave
