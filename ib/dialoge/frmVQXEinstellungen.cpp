/*
 * Builds the settings dialog, carries values between its controls and an EinstellungsEingaben, and
 * runs the whole modal round trip. ZeigeEinstellungen creates the window, lets Lade fill it and
 * blocks in exec until a handler hides it; Tag then tells whether the entries are taken over.
 * While the dialog is open the controls are the sole store of the edits, and Okay_Click only
 * checks them against the options in memory. Because closing hides the dialog and does not delete
 * it, the controls can still be read after exec has returned.
 */
#include "ib/dialoge/frmVQXEinstellungen.h"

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
#include <cmath>

#include "core/einstellungen/einstellungen.h"
#include "ib/kern/optionen.h"
#include "core/programm.h"
#include "ib/kern/ibprotokoll.h"
#include "ib/kern/ibtitelliste.h"
#include "ib/feed/hauptfensterlogik.h"
#include "formulare/formularbau.h"
#include "formulare/hilfe.h"
#include "platform/dateien.h"
#include "platform/meldung.h"
#include "formulare/qtext.h"

namespace vqx {
namespace {

using namespace formularbau;



// A null tipp leaves the field without a tool tip. The parent widget owns the result, so the
// pointers kept in the dialog are never deleted by hand.
QLineEdit* textfeld(const char* tipp, QWidget* eltern) {
    auto* t = new QLineEdit(eltern);
    if (tipp) t->setToolTip(q(tipp));
    return t;
}

}  // namespace

// The controls have to exist before the connections and the closing SetzeFreigaben call, which
// dereferences the check boxes and the fields they govern without testing for null. The window
// flags are listed one by one so that the title bar carries a title and a close button but no
// sizing buttons.
frmVQXEinstellungen::frmVQXEinstellungen(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(QStringLiteral("Allgemeine Einstellungen"));

    // ---- left column
    auto* ohneUmsatz = new QGroupBox(QStringLiteral("Bei Kursen ohne Umsatz"), this);
    // The index is fixed: 0 is the filter for paid prices, 1 the one for the other kinds. Lade and
    // Eingaben rely on the same order, so swapping the two here would silently exchange the
    // settings.
    optUmsatzfilter[0] = schalter(" &Bezahlt-Kurse nicht aufzeichnen",
                                  "Wenn aktiviert, werden Bezahlt-Kurse ohne Umsatz nicht aufgezeichnet", ohneUmsatz);
    optUmsatzfilter[1] =
        schalter(" &Andere Kursarten nicht aufzeichnen",
                 "Wenn aktiviert, werden Geld/Brief/OpenInt-Kurse ohne Umsatz nicht aufgezeichnet", ohneUmsatz);
    auto* ohneUmsatzLayout = new QVBoxLayout(ohneUmsatz);
    ohneUmsatzLayout->addWidget(optUmsatzfilter[0]);
    ohneUmsatzLayout->addWidget(optUmsatzfilter[1]);

    auto* optionen = new QGroupBox(QStringLiteral("Optionen"), this);
    optDatenpflege = schalter(" Datenpflege automatisch &starten",
                              "Startet beim Programmstart und nach Unterbrechungen der Verbindung automatisch die "
                              "Datenpflege für alle aktivierten Titel",
                              optionen);
    txtBFTimeout = textfeld("Gibt an, nach wieviel Sekunden der Backfill eines Titels abbricht, wenn keine neue "
                            "Daten mehr eintreffen",
                            optionen);
    txtBFTimeout->setMaximumWidth(60);
    // The dialog watches the field itself, which is how its eventFilter gets to see the focus
    // events of this child.
    txtBFTimeout->installEventFilter(this);
    optBidAskNachLast = schalter(" &Bid/Ask wartet auf ersten Last-Kurs",
                                 "Wenn aktiviert, beginnt die B/A-Aufzeichnung erst nach dem ersten Last-Kurs des "
                                 "Tages (filtert Fehlticks)",
                                 optionen);
    optKontodatenAufzeichnen = schalter(
        " &Konto-Daten aufzeichnen",
        "Wenn aktiviert, werden Konto-Daten wie P/L usw. als VQX-Dateien aufgezeichnet", optionen);
    txtKontoname = textfeld("Bei Advisor- bzw. F&F-Konten muss hier ein Kontoname angegeben werden. Sie können "
                            "auch mehrere Konten angeben (Komma-getrennt)",
                            optionen);
    optKeinKontonameVerwenden =
        schalter(" &Titelnamen ohne Kontoangabe",
                 "Wenn aktiv, wird der Name des Kontos nicht für die Benennung der Konto-Titel verwendet", optionen);
    optPortfoliopositionen =
        schalter(" &Auch Portfolio-Positionen",
                 "Wenn aktiv, werden zu den vorhandenen Titeln auch Portfolio-Positionen aufgezeichnet", optionen);
    txtKontoSpeicherOrdner = textfeld("Hier können Sie optional einen (schon existierenden) Ordner angeben, in den "
                                      "die Kontodaten gespeichert werden sollen",
                                      optionen);
    optSystemzeitStellen = schalter(" &Systemuhr mit Atomuhr abgleichen",
                                    "Wenn aktiviert, wird die Systemzeit des Computers von VQX nach der Uhrzeit der "
                                    "Atomuhr der Physikalisch-Technischen Bundesanstalt gestellt",
                                    optionen);

    auto* optionenLayout = new QGridLayout(optionen);
    // r is the next free grid row and is advanced only by the last widget of a row. The time-out
    // row shows it: label, field and unit are all placed in row 1, and the r++ at the unit moves
    // on to row 2.
    int r = 0;
    optionenLayout->addWidget(optDatenpflege, r++, 0, 1, 4);
    optionenLayout->addWidget(beschriftung("Backfill &Timeout", txtBFTimeout, optionen), r, 0, 1, 2);
    optionenLayout->addWidget(txtBFTimeout, r, 2);
    optionenLayout->addWidget(beschriftung("Sekunden", nullptr, optionen), r++, 3);
    optionenLayout->addWidget(optBidAskNachLast, r++, 0, 1, 4);
    optionenLayout->addWidget(optKontodatenAufzeichnen, r++, 0, 1, 4);
    optionenLayout->setColumnMinimumWidth(0, 16);  // the indent below "Konto-Daten aufzeichnen"
    // The doubled ampersand is shown as a single one, while the lone one in front of the K marks
    // the shortcut letter. Tool tips know no shortcuts, so the same abbreviation is written with
    // one ampersand there.
    optionenLayout->addWidget(beschriftung("&Kontoname (F&&F, Advisor)", txtKontoname, optionen), r++, 1, 1, 3);
    optionenLayout->addWidget(txtKontoname, r++, 1, 1, 3);
    optionenLayout->addWidget(optKeinKontonameVerwenden, r++, 1, 1, 3);
    optionenLayout->addWidget(optPortfoliopositionen, r++, 1, 1, 3);
    optionenLayout->addWidget(beschriftung("&Spezieller Speicherordner", txtKontoSpeicherOrdner, optionen), r++, 1,
                              1, 3);
    optionenLayout->addWidget(txtKontoSpeicherOrdner, r++, 1, 1, 3);
    optionenLayout->addWidget(optSystemzeitStellen, r++, 0, 1, 4);

    auto* links = new QVBoxLayout;
    links->addWidget(ohneUmsatz);
    links->addWidget(optionen);
    links->addStretch();

    // ---- right column
    auto* bezahltUmsatz = new QGroupBox(QStringLiteral("Umsatz von Bezahlt-Kursen"), this);
    optUseGesamtvolumen = schalter(
        "Gesamtvolumen verwenden",
        "Wenn aktiviert, wird zur Aufzeichnung des Last-Volumens das Gesamtvolumen verwendet", bezahltUmsatz);
    auto* bezahltLayout = new QVBoxLayout(bezahltUmsatz);
    bezahltLayout->addWidget(optUseGesamtvolumen);

    auto* neustart = new QGroupBox(QStringLiteral("Automatischer Neustart"), this);
    optNeustartBeiUhrzeit = schalter(" Bei Uhrzeit", nullptr, neustart);
    NeustartUhrzeit = uhrzeitwahl(neustart);
    NeustartUhrzeit->setToolTip(QStringLiteral("Uhrzeit des täglichen Neustarts"));
    txtNeustartFehlernummern = textfeld(nullptr, neustart);
    optNeustartWennKeineKurse =
        schalter(" Wenn keine Kurse eintreffen",
                 "Wenn aktiv, erfolgt ein Neustart, wenn längere Zeit als angegeben keine Kurse eintreffen (außer im "
                 "mit 'Keine Aufzreichnung' eingeschränkten Zeitbereich)",
                 neustart);
    txtNeustartWennkeineKurseSekunden = textfeld(nullptr, neustart);
    txtNeustartWennkeineKurseSekunden->setToolTip(
        QStringLiteral("Sekunden ohne Kurse, nach denen neu gestartet wird (mindestens 15)"));
    txtNeustartWennkeineKurseSekunden->setMaximumWidth(60);
    auto* neustartLayout = new QGridLayout(neustart);
    // The counter starts again because this is a new grid. Here the check box and its time field
    // share row 0, so r advances at the second of them.
    r = 0;
    neustartLayout->addWidget(optNeustartBeiUhrzeit, r, 0, 1, 2);
    neustartLayout->addWidget(NeustartUhrzeit, r++, 2, 1, 2);
    neustartLayout->addWidget(
        beschriftung("Bei &Fehlernummern (Komma-getrennt)", txtNeustartFehlernummern, neustart), r++, 0, 1, 4);
    neustartLayout->addWidget(txtNeustartFehlernummern, r++, 0, 1, 4);
    neustartLayout->addWidget(optNeustartWennKeineKurse, r++, 0, 1, 4);
    // Indents the seconds row below its check box: the label begins in column 1 and column 0 stays
    // empty there, as with the account fields on the left.
    neustartLayout->setColumnMinimumWidth(0, 16);
    neustartLayout->addWidget(beschriftung("&Länger als", txtNeustartWennkeineKurseSekunden, neustart), r, 1);
    neustartLayout->addWidget(txtNeustartWennkeineKurseSekunden, r, 2);
    neustartLayout->addWidget(beschriftung("Sekunden", nullptr, neustart), r++, 3);

    auto* einschraenken = new QGroupBox(QStringLiteral("Aufzeichnung einschränken"), this);
    optKursaufzeichnungDeaktivieren =
        schalter(" &Keine Aufzeichnung",
                 "Wenn aktiv, werden innerhalb des angegebenen Zeitfensters keine Kurse abgespeichert", einschraenken);
    KursAufzeichnungDeaktivStart = uhrzeitwahl(einschraenken);
    KursAufzeichnungDeaktivStart->setToolTip(QStringLiteral("Beginn der Aufzeichnungspause"));
    KursAufzeichnungDeaktivEnde = uhrzeitwahl(einschraenken);
    KursAufzeichnungDeaktivEnde->setToolTip(QStringLiteral("Ende der Aufzeichnungspause"));
    txtAufzeichnungsPauseBoersen = textfeld("Werden hier Börsenplätze angegeben (Komma-getrennt), ist die "
                                            "Aufzeichnungspause nur für diese Börsenplätze wirksam",
                                            einschraenken);
    auto* einschraenkenLayout = new QGridLayout(einschraenken);
    r = 0;
    einschraenkenLayout->addWidget(optKursaufzeichnungDeaktivieren, r++, 0, 1, 2);
    einschraenkenLayout->addWidget(beschriftung("Zwischen", nullptr, einschraenken), r, 0);
    einschraenkenLayout->addWidget(beschriftung("und", nullptr, einschraenken), r++, 1);
    einschraenkenLayout->addWidget(KursAufzeichnungDeaktivStart, r, 0);
    einschraenkenLayout->addWidget(KursAufzeichnungDeaktivEnde, r++, 1);
    einschraenkenLayout->addWidget(
        beschriftung("Börsen&plätze einschränken", txtAufzeichnungsPauseBoersen, einschraenken), r++, 0, 1, 2);
    einschraenkenLayout->addWidget(txtAufzeichnungsPauseBoersen, r++, 0, 1, 2);

    auto* rechts = new QVBoxLayout;
    rechts->addWidget(bezahltUmsatz);
    rechts->addWidget(neustart);
    rechts->addWidget(einschraenken);
    rechts->addStretch();

    // ---- buttons at the right edge
    Hilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    Abbruch->setToolTip(QStringLiteral("Schließt den Dialog und verwirft alle Angaben"));
    Okay = new QPushButton(QStringLiteral("OK"), this);
    Okay->setToolTip(QStringLiteral("Schließt den Dialog und speichert alle Einstellungen ab"));
    Okay->setDefault(true);
    // Push buttons in a dialog would otherwise become the default as soon as they get the focus.
    // With this off, Enter keeps meaning OK even while Hilfe or Abbruch is focused.
    Hilfe->setAutoDefault(false);
    Abbruch->setAutoDefault(false);
    ordneAn(this, {links, rechts}, {Hilfe, Abbruch, Okay});

    connect(Okay, &QPushButton::clicked, this, &frmVQXEinstellungen::Okay_Click);
    connect(Abbruch, &QPushButton::clicked, this, &frmVQXEinstellungen::Abbruch_Click);
    connect(Hilfe, &QPushButton::clicked, this, &frmVQXEinstellungen::Hilfe_Click);
    // These four are the check boxes on which other controls depend. A new dependency needs its
    // box in this list as well as its rule in SetzeFreigaben, or the fields would not follow a
    // click.
    for (QCheckBox* c : {optKontodatenAufzeichnen, optKursaufzeichnungDeaktivieren, optNeustartBeiUhrzeit,
                         optNeustartWennKeineKurse})
        connect(c, &QCheckBox::toggled, this, &frmVQXEinstellungen::SetzeFreigaben);
    // toggled is emitted on a change only, so the boxes, which start unchecked, would leave their
    // fields enabled without this first call.
    SetzeFreigaben();
}

// Derives the enabled state purely from the check boxes, so it may be called at any time and as
// often as needed. Disabling a field keeps its content: a name typed before the box was cleared is
// still there when it is set again, and Eingaben reads it either way.
void frmVQXEinstellungen::SetzeFreigaben() {
    const bool konto = optKontodatenAufzeichnen->isChecked();
    // The element type is spelled out because the list mixes line edits and check boxes, from
    // which the compiler could not deduce a common pointer type.
    for (QWidget* w : std::initializer_list<QWidget*>{txtKontoname, txtKontoSpeicherOrdner, optKeinKontonameVerwenden,
                                                      optPortfoliopositionen})
        w->setEnabled(konto);
    const bool pause = optKursaufzeichnungDeaktivieren->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{KursAufzeichnungDeaktivStart, KursAufzeichnungDeaktivEnde,
                                                      txtAufzeichnungsPauseBoersen})
        w->setEnabled(pause);
    // Each restart check box governs a single field. The field for error numbers has no box of its
    // own and therefore stays enabled; its text alone decides whether such restarts are wanted.
    NeustartUhrzeit->setEnabled(optNeustartBeiUhrzeit->isChecked());
    txtNeustartWennkeineKurseSekunden->setEnabled(optNeustartWennKeineKurse->isChecked());
}

// Counterpart of Eingaben: a setting added to one must be added to the other, or it would be shown
// without being saved, or saved without having been shown. Setting a box may already trigger
// SetzeFreigaben midway, which does no harm because the rules are applied again at the end.
void frmVQXEinstellungen::Lade(const EinstellungsEingaben& e) {
    optUmsatzfilter[0]->setChecked(e.optUmsatzfilterBezahlt);
    optUmsatzfilter[1]->setChecked(e.optUmsatzfilterAndere);
    optDatenpflege->setChecked(e.optDatenpflege);
    txtBFTimeout->setText(q(e.txtBFTimeout));
    optBidAskNachLast->setChecked(e.optBidAskNachLast);
    optKontodatenAufzeichnen->setChecked(e.optKontodatenAufzeichnen);
    txtKontoname->setText(q(e.txtKontoname));
    optKeinKontonameVerwenden->setChecked(e.optKeinKontonameVerwenden);
    optPortfoliopositionen->setChecked(e.optPortfoliopositionen);
    txtKontoSpeicherOrdner->setText(q(e.txtKontoSpeicherOrdner));
    optSystemzeitStellen->setChecked(e.optSystemzeitStellen);
    optUseGesamtvolumen->setChecked(e.optUseGesamtvolumen);
    optNeustartBeiUhrzeit->setChecked(e.optNeustartBeiUhrzeit);
    // A QTime knows no date, so only the time of day of the stored value reaches the control.
    NeustartUhrzeit->setTime(alsQTime(e.NeustartUhrzeit));
    txtNeustartFehlernummern->setText(q(e.txtNeustartFehlernummern));
    optNeustartWennKeineKurse->setChecked(e.optNeustartWennKeineKurse);
    txtNeustartWennkeineKurseSekunden->setText(q(e.txtNeustartWennkeineKurseSekunden));
    optKursaufzeichnungDeaktivieren->setChecked(e.optKursaufzeichnungDeaktivieren);
    KursAufzeichnungDeaktivStart->setTime(alsQTime(e.KursAufzeichnungDeaktivStart));
    KursAufzeichnungDeaktivEnde->setTime(alsQTime(e.KursAufzeichnungDeaktivEnde));
    txtAufzeichnungsPauseBoersen->setText(q(e.txtAufzeichnungsPauseBoersen));
    SetzeFreigaben();
}

// Returns the texts as typed, with blanks and unchecked numbers; trimming and conversion are left
// to PruefeEinstellungen and UebernimmEinstellungen. It is called once for the checks and again
// after the dialog has been hidden. As nobody can edit in between, both calls see the same
// entries.
EinstellungsEingaben frmVQXEinstellungen::Eingaben() const {
    EinstellungsEingaben e;
    e.optUmsatzfilterBezahlt = optUmsatzfilter[0]->isChecked();
    e.optUmsatzfilterAndere = optUmsatzfilter[1]->isChecked();
    e.optDatenpflege = optDatenpflege->isChecked();
    e.txtBFTimeout = txtBFTimeout->text().toStdString();
    e.optBidAskNachLast = optBidAskNachLast->isChecked();
    e.optKontodatenAufzeichnen = optKontodatenAufzeichnen->isChecked();
    e.txtKontoname = txtKontoname->text().toStdString();
    e.optKeinKontonameVerwenden = optKeinKontonameVerwenden->isChecked();
    e.optPortfoliopositionen = optPortfoliopositionen->isChecked();
    e.txtKontoSpeicherOrdner = txtKontoSpeicherOrdner->text().toStdString();
    e.optSystemzeitStellen = optSystemzeitStellen->isChecked();
    e.optUseGesamtvolumen = optUseGesamtvolumen->isChecked();
    e.optNeustartBeiUhrzeit = optNeustartBeiUhrzeit->isChecked();
    e.NeustartUhrzeit = alsOle(NeustartUhrzeit->time());
    e.txtNeustartFehlernummern = txtNeustartFehlernummern->text().toStdString();
    e.optNeustartWennKeineKurse = optNeustartWennKeineKurse->isChecked();
    e.txtNeustartWennkeineKurseSekunden = txtNeustartWennkeineKurseSekunden->text().toStdString();
    e.optKursaufzeichnungDeaktivieren = optKursaufzeichnungDeaktivieren->isChecked();
    e.KursAufzeichnungDeaktivStart = alsOle(KursAufzeichnungDeaktivStart->time());
    e.KursAufzeichnungDeaktivEnde = alsOle(KursAufzeichnungDeaktivEnde->time());
    e.txtAufzeichnungsPauseBoersen = txtAufzeichnungsPauseBoersen->text().toStdString();
    return e;
}

void frmVQXEinstellungen::Okay_Click() {
    // The checks get the raw entries, the options now in force and the exchangeable services.
    // Nothing is stored at this point, so a refusal needs no undoing.
    const EinstellungsPruefung p = PruefeEinstellungen(Eingaben(), IBModul::Optionen, Dienste);
    if (!p.angenommen) {
        // A refusal with an empty message means that the user answered a question with No. They
        // know the reason already, so no further box appears. In both cases the dialog stays open
        // with its entries intact.
        if (!p.meldung.empty()) ZeigeMeldung(p.meldung, meldung::OK);
        return;
    }
    // Has to be set before hide, because hiding ends the exec loop and ZeigeEinstellungen then
    // looks at Tag. The return value of exec would not help, since accept is never called here.
    Tag = QStringLiteral("OK");
    hide();
}

void frmVQXEinstellungen::Abbruch_Click() {
    Tag.clear();
    hide();
}

// Qt calls this for the Escape key. Routing it to the button's handler makes both ways of
// cancelling clear Tag.
void frmVQXEinstellungen::reject() { Abbruch_Click(); }

// Handles the close button of the title bar. The base class calls reject for a visible dialog,
// which leads back to Abbruch_Click and hides the window.
void frmVQXEinstellungen::closeEvent(QCloseEvent* ereignis) {
    Tag.clear();
    QDialog::closeEvent(ereignis);
}

// The selection is postponed with a zero timer because a mouse click that brings the focus goes on
// to place the cursor, which would undo a selection made at once. The field is also the timer's
// context object, so the call is dropped if the field is destroyed first.
bool frmVQXEinstellungen::eventFilter(QObject* objekt, QEvent* ereignis) {
    // Entering the time-out selects its whole text, so typing replaces it.
    if (objekt == txtBFTimeout && ereignis->type() == QEvent::FocusIn)
        QTimer::singleShot(0, txtBFTimeout, [f = txtBFTimeout] { f->selectAll(); });
    // The event is only observed, not consumed: the line edit still needs its FocusIn to show the
    // cursor.
    return QDialog::eventFilter(objekt, ereignis);
}

// Leaves the dialog open and its entries untouched. Texts reported by the help display are passed
// on as status messages.
void frmVQXEinstellungen::Hilfe_Click() {
    ZeigeHilfedatei(IBModul::Programmordner, [](const std::string& text) { IBModul::NeueStatusMeldung(text); });
}

namespace IBModul {

// DialogOffen stays true until the new values have been processed and the dialog is deleted, not
// just while the window is visible. The steps catch their own exceptions so that control still
// reaches the reset at the end.
void ZeigeEinstellungen() {
    DialogOffen = true;
    // The parent window may be destroyed while exec is running and would take the dialog with it.
    // The QPointer then turns null, the takeover is skipped and the final delete does nothing.
    QPointer<frmVQXEinstellungen> dlg;
    try {
        // Owned by the active window: centred over it and no task-bar button.
        dlg = new frmVQXEinstellungen(QApplication::activeWindow());
        // The exchanges for the recording pause are read from the stored settings and passed in
        // separately; the other entries come from Optionen. A missing key gives an empty text.
        dlg->Lade(EingabenAusOptionen(Optionen, LeseEinstellung(AppName, "Optionen", "AufzeichnungsPauseBoersen", "")));
        // Blocks until one of the handlers hides the dialog. If loading throws before this, Tag is
        // still empty and the case ends like a cancel.
        dlg->exec();
    } catch (...) {
    }

    if (dlg && dlg->Tag == QStringLiteral("OK")) {
        // Each step on its own: a failing one is skipped and the next runs.
        bool zeitAnfordern = false;
        try {
            const EinstellungsEingaben e = dlg->Eingaben();
            // The old options serve as the base, so settings the dialog does not show, such as the
            // port of the connection, survive. The result is built completely before it is
            // assigned; if building it throws, Optionen keeps its previous values.
            Optionen = UebernimmEinstellungen(e, Optionen);
            // Set last, so a failed takeover does not ask for the time either.
            zeitAnfordern = e.optSystemzeitStellen;
        } catch (...) {
        }
        if (zeitAnfordern) {
            try {
                // The time request needs a main window that has its control; without one it is
                // skipped silently and the option is still saved. It is sent after each OK with
                // the box set, not only when the box was changed.
                if (IB_HauptfensterLogik* h = Hauptfenster(); h && h->HatControl()) h->IBControl().reqCurrentTime();
            } catch (...) {
            }
        }
        // Must follow the assignment to Optionen, so that the flags are derived from the new
        // values. The try sits inside the loop, so one failing title does not keep the others from
        // being updated.
        for (const auto& titel : Titelsammlung.alle()) {
            try {
                SetzeAbgeleiteteFlags(*titel);
            } catch (...) {
            }
        }
        try {
            // Writes whatever Optionen holds now. After a failed takeover these are the old
            // values.
            SchreibeEinstellungen(Optionen);
        } catch (...) {
        }
        try {
            FordereKontodatenAn();
        } catch (...) {
        }
    }

    // Hiding does not free the dialog, and its parent would keep it until that window goes away
    // itself. Without this, each opening of the settings would leave another hidden dialog behind.
    delete dlg.data();
    DialogOffen = false;
}

}  // namespace IBModul
}  // namespace vqx
