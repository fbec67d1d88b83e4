/*
 * Builds the options dialog and turns its controls into a DatenpflegeWahl and back.
 * ZeigeDatenpflegeOptionen fetches the shared dialog, lets Vorbereiten fit it to the caller, runs
 * it modally and reads Wahl() only if Tag says "OK". Lade and SetzeWahl fill the controls once,
 * when the dialog is created; afterwards the widgets themselves hold the state between calls.
 * Okay_Click and Abbruch_Click both just hide the window, so Tag alone tells a start from a
 * cancel. Code that runs events or shows a message guards the dialog with a QPointer, since it can
 * be destroyed meanwhile.
 */
#include "taipan/datenpflege/frmDatenpflegeOptionen.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimeEdit>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

#include "core/datenpflegereihe.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/uhr.h"
#include "taipan/modul.h"
#include "formulare/qtext.h"

namespace vqx::taipan {

namespace M = TaiPanRTModul;

namespace {


// Takes only the day from an OLE date: 45123.5 is floored to 45123 and gives 16.07.2023.
QDate alsDatum(double ole) {
    const Datumsteile t = teileAusOle(std::floor(ole));
    return QDate(t.jahr, t.monat, t.tag);
}
double ausDatum(const QDate& d) { return oleDatum(d.year(), d.month(), d.day()); }
// The counterpart for the time of day: 45123.5 leaves the fraction 0.5, which is 12:00:00.
QTime alsZeit(double ole) {
    const Datumsteile t = teileAusOle(oleTagesanteil(ole));
    return QTime(t.stunde, t.minute, t.sekunde);
}
// Whole seconds only: milliseconds in the QTime are dropped, so a time read from the control never
// starts inside a second.
double ausZeit(const QTime& z) { return oleZeit(z.hour(), z.minute(), z.second()); }

QDateEdit* datumfeld(QWidget* eltern) {
    auto* d = new QDateEdit(eltern);
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    d->setCalendarPopup(true);
    return d;
}

}  // namespace

frmDatenpflegeOptionen::frmDatenpflegeOptionen(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    setWindowTitle(QStringLiteral("Datenpflege"));

    Frame2 = new QGroupBox(QStringLiteral("Aktualisierung ab"), this);
    auto* ab = new QGridLayout(Frame2);
    Datumfeld = datumfeld(Frame2);
    Zeitfeld = new QTimeEdit(Frame2);
    Zeitfeld->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    Zeitfeld->setToolTip(q("Gibt an, um wieviel Uhr die Aktualisierung am ersten Aktualisierungstag beginnt"));
    auto* d = new QLabel(QStringLiteral("&Datum"), Frame2);
    d->setBuddy(Datumfeld);
    auto* z = new QLabel(QStringLiteral("&Zeit"), Frame2);
    z->setBuddy(Zeitfeld);
    optGesamteHistorie = new QCheckBox(QStringLiteral("&Gesamte Historie"), Frame2);
    optNeueBackfillmethode = new QCheckBox(QStringLiteral("Schneller Backfill"), Frame2);
    optNeueBackfillmethode->setToolTip(
        q("Wenn aktiviert, erfolgt der Backfill etwas beschleunigt (aber keine Wochenend-Daten)"));
    ab->addWidget(d, 0, 0);
    ab->addWidget(Datumfeld, 0, 1);
    ab->addWidget(z, 1, 0);
    ab->addWidget(Zeitfeld, 1, 1);
    ab->addWidget(optGesamteHistorie, 2, 0, 1, 2);
    ab->addWidget(optNeueBackfillmethode, 3, 0, 1, 2);

    Frame3[1] = new QGroupBox(QStringLiteral("Aktualisierung bis"), this);
    auto* bis = new QGridLayout(Frame3[1]);
    optAktualBisAktuell = new QCheckBox(QStringLiteral("Zum aktuellen Zeitpunkt"), Frame3[1]);
    BisDatumfeld = datumfeld(Frame3[1]);
    auto* bd = new QLabel(QStringLiteral("&Datum"), Frame3[1]);
    bd->setBuddy(BisDatumfeld);
    bis->addWidget(optAktualBisAktuell, 0, 0, 1, 2);
    bis->addWidget(bd, 1, 0);
    bis->addWidget(BisDatumfeld, 1, 1);

    Frame3[0] = new QGroupBox(QStringLiteral("Welche Titel aktualisieren"), this);
    auto* welche = new QVBoxLayout(Frame3[0]);
    optWelcheTitel[0] = new QRadioButton(QStringLiteral("&Markierte Titel"), Frame3[0]);
    optWelcheTitel[0]->setToolTip(q("Alle in der Titelverwaltung markierten Titel aktualisieren"));
    optWelcheTitel[1] = new QRadioButton(QStringLiteral("&Alle aktiven Titel"), Frame3[0]);
    optWelcheTitel[1]->setToolTip(
        q("Aktualisierung aller aktivierten Titel (jeweils mit Brief/Geld, wenn im Titel aktiviert)"));
    // Both buttons have Frame3[0] as parent, which makes Qt treat them as mutually exclusive. The
    // lambda copies i, because the loop variable is gone when a click arrives.
    for (int i = 0; i < 2; ++i) {
        welche->addWidget(optWelcheTitel[i]);
        optWelcheTitel[i]->installEventFilter(this);
        connect(optWelcheTitel[i], &QRadioButton::clicked, this, [this, i] { optWelcheTitel_Click(i); });
    }

    Frame4 = new QGroupBox(QStringLiteral("Welche Titel aktualisieren"), this);
    auto* prio = new QGridLayout(Frame4);
    Label2 = new QLabel(QStringLiteral("Alle Titel ab Priorität"), Frame4);
    BackFillPrioSchieber = new QSlider(Qt::Horizontal, Frame4);
    BackFillPrioSchieber->setRange(-5, 5);
    BackFillPrioSchieber->setPageStep(1);
    BackFillPrioSchieber->setTickPosition(QSlider::TicksBelow);
    BackfillPrioInfo = new QLabel(QStringLiteral("(normal)"), Frame4);
    prio->addWidget(Label2, 0, 0);
    prio->addWidget(BackfillPrioInfo, 0, 1);
    prio->addWidget(BackFillPrioSchieber, 1, 0, 1, 2);
    // Frame3[0] and Frame4 carry the same caption and are alternatives; Vorbereiten decides which
    // of them is seen.
    Frame4->hide();

    Frame1 = new QGroupBox(QStringLiteral("Kursarten"), this);
    auto* arten = new QVBoxLayout(Frame1);
    optBezahlt = new QCheckBox(QStringLiteral(" &Bezahlt"), Frame1);
    optBrief = new QCheckBox(QStringLiteral(" B&rief"), Frame1);
    optGeld = new QCheckBox(QStringLiteral(" &Geld"), Frame1);
    for (QCheckBox* c : {optBezahlt, optBrief, optGeld}) arten->addWidget(c);

    Okay = new QPushButton(QStringLiteral("Starten"), this);
    Okay->setToolTip(q("Schließt den Dialog und speichert alle Einstellungen ab"));
    Okay->setDefault(true);
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    Abbruch->setToolTip(q("Schließt den Dialog und verwirft alle Angaben"));
    // Buttons in a QDialog are auto-default unless told otherwise. Switched off here and for
    // Hilfe, so Enter still goes to "Starten" while one of these two has the focus.
    Abbruch->setAutoDefault(false);
    Hilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    Hilfe->setAutoDefault(false);

    auto* links = new QVBoxLayout;
    links->addWidget(Frame2);
    links->addWidget(Frame3[1]);
    auto* rechts = new QVBoxLayout;
    rechts->addWidget(Frame3[0]);
    rechts->addWidget(Frame4);
    rechts->addWidget(Frame1);
    auto* knoepfe = new QVBoxLayout;
    knoepfe->addWidget(Okay);
    knoepfe->addWidget(Abbruch);
    knoepfe->addWidget(Hilfe);
    knoepfe->addStretch();
    auto* aussen = new QHBoxLayout(this);
    aussen->addLayout(links);
    aussen->addLayout(rechts);
    aussen->addLayout(knoepfe);
    // Keeps the window at its layout's size hint, so it shrinks or grows by itself when
    // Vorbereiten swaps the title frames.
    aussen->setSizeConstraint(QLayout::SetFixedSize);

    connect(Okay, &QPushButton::clicked, this, &frmDatenpflegeOptionen::Okay_Click);
    connect(Abbruch, &QPushButton::clicked, this, &frmDatenpflegeOptionen::Abbruch_Click);
    connect(Hilfe, &QPushButton::clicked, this, &frmDatenpflegeOptionen::Hilfe_Click);
    // clicked reports user clicks only, not setChecked. Code that sets these boxes or the title
    // buttons must call the matching _Click handler itself, as SetzeWahl does.
    connect(optAktualBisAktuell, &QCheckBox::clicked, this, &frmDatenpflegeOptionen::optAktualBisAktuell_Click);
    connect(optGesamteHistorie, &QCheckBox::clicked, this, &frmDatenpflegeOptionen::optGesamteHistorie_Click);
    connect(BackFillPrioSchieber, &QSlider::valueChanged, this, &frmDatenpflegeOptionen::BackFillPrioSchieber_Change);
    // The slider already stands at 0, so no valueChanged comes for the initial value; this call
    // writes the first label text.
    BackFillPrioSchieber_Change();
}

void frmDatenpflegeOptionen::Lade() { SetzeWahl(M::LadeDatenpflegeWahl(oleJetzt())); }

// Reads every control, greyed out or not: with gesamteHistorie set, startTag and startZeit still
// carry the old entries, and bisTag does so with bisAktuell. Callers must look at the flags first.
M::DatenpflegeWahl frmDatenpflegeOptionen::Wahl() const {
    M::DatenpflegeWahl w;
    w.startTag = ausDatum(Datumfeld->date());
    w.startZeit = ausZeit(Zeitfeld->time());
    w.gesamteHistorie = optGesamteHistorie->isChecked();
    w.schnell = optNeueBackfillmethode->isChecked();
    w.bisAktuell = optAktualBisAktuell->isChecked();
    w.bisTag = ausDatum(BisDatumfeld->date());
    // The two buttons become one number: 1 for all active titles, 0 for the marked ones and also
    // if neither is checked.
    w.titelWahl = optWelcheTitel[1]->isChecked() ? 1 : 0;
    w.prioritaet = BackFillPrioSchieber->value();
    w.bezahlt = optBezahlt->isChecked();
    w.brief = optBrief->isChecked();
    w.geld = optGeld->isChecked();
    return w;
}

void frmDatenpflegeOptionen::SetzeWahl(const M::DatenpflegeWahl& w) {
    schritt([&] { Datumfeld->setDate(alsDatum(w.startTag)); });
    schritt([&] { Zeitfeld->setTime(alsZeit(w.startZeit)); });
    optBezahlt->setChecked(w.bezahlt);
    optBrief->setChecked(w.brief);
    optGeld->setChecked(w.geld);
    // Any titelWahl other than 1 selects the marked titles, so a stray stored value cannot index
    // past the two buttons.
    optWelcheTitel[w.titelWahl == 1 ? 1 : 0]->setChecked(true);
    optWelcheTitel_Click(w.titelWahl == 1 ? 1 : 0);
    optNeueBackfillmethode->setChecked(w.schnell);
    optGesamteHistorie->setChecked(w.gesamteHistorie);
    optGesamteHistorie_Click();
    optAktualBisAktuell->setChecked(w.bisAktuell);
    schritt([&] { BisDatumfeld->setDate(alsDatum(w.bisTag)); });
    optAktualBisAktuell_Click();
    // The slider clamps to -5..5, so a stored 9 becomes 5 and Wahl() returns 5 from then on. A
    // changed value updates the label through valueChanged.
    BackFillPrioSchieber->setValue(w.prioritaet);
}

// Must run before each exec(): the dialog is reused, so caption, visible frames, enabled controls
// and Tag would otherwise still be those of the previous caller.
void frmDatenpflegeOptionen::Vorbereiten(const M::DatenpflegeDialogVorbereitung& v) {
    setWindowTitle(QString::fromStdString(v.caption.empty() ? std::string("Datenpflege") : v.caption));
    Tag.clear();
    // With markierteTitel set the user may choose the titles, and nachPrioritaet is not looked at.
    if (v.markierteTitel) {
        Frame3[0]->show();
        Frame4->hide();
        for (QRadioButton* r : optWelcheTitel) r->setEnabled(true);
        for (QCheckBox* c : {optBezahlt, optBrief, optGeld}) c->setEnabled(true);
        // Has the last word on the price kinds: they stay enabled for marked titles and are greyed
        // out again if "Alle aktiven Titel" is checked.
        optWelcheTitel_Click(optWelcheTitel[1]->isChecked() ? 1 : 0);
        return;
    }
    Frame3[0]->setVisible(!v.nachPrioritaet);
    Frame4->setVisible(v.nachPrioritaet);
    if (v.nachPrioritaet) BackFillPrioSchieber->setValue(v.prioritaet);
    // The choice is fixed for this caller, so Wahl() returns titelWahl 1. The priority slider is
    // set only for nachPrioritaet; otherwise it keeps its earlier value.
    optWelcheTitel[1]->setChecked(true);
    for (QRadioButton* r : optWelcheTitel) r->setEnabled(false);
    // The price kinds stay as loaded: the run chooses them per title.
    for (QCheckBox* c : {optBezahlt, optBrief, optGeld}) c->setEnabled(false);
}

void frmDatenpflegeOptionen::Okay_Click() {
    // An edit still open in a picker is taken over first.
    QPointer<frmDatenpflegeOptionen> selbst(this);
    // Moving the focus makes the edit field finish its input, and the one turn of the event loop
    // lets pending events run before the values are read. That turn can also destroy the dialog,
    // hence the check after it.
    Okay->setFocus();
    ereignisse().einmal();
    if (!selbst) return;

    const M::DatenpflegeWahl w = Wahl();
    M::DatenpflegePruefung p = M::PruefeDatenpflegeWahl(w, oleJetzt(), false);
    Datum = p.datum;
    // The check may demand a confirmation. Cancelling it leaves the dialog open with nothing
    // started; otherwise the same values are checked again with the last argument true, and that
    // second result can still be a rejection.
    if (p.art == M::DatenpflegePruefung::Fragen) {
        const int antwort = ZeigeMeldung(p.meldung, meldung::OKAbbrechen);
        if (!selbst || antwort == meldung::ErgebnisAbbrechen) return;
        p = M::PruefeDatenpflegeWahl(w, oleJetzt(), true);
    }
    if (p.art == M::DatenpflegePruefung::Abweisen) {
        ZeigeMeldung(p.meldung);
        return;
    }
    // hide() ends the exec() loop without accept(), so exec()'s result code says nothing about the
    // choice and Tag has to carry it.
    Tag = QStringLiteral("OK");
    hide();
}

void frmDatenpflegeOptionen::Abbruch_Click() {
    Tag.clear();
    hide();
}

// Qt calls reject() for Escape and for the window's close button, so both take the same path as
// "Abbrechen".
void frmDatenpflegeOptionen::reject() { Abbruch_Click(); }

void frmDatenpflegeOptionen::Hilfe_Click() {
    // The help file opens as a whole; a topic cannot be chosen from outside.
    const std::string datei =
        mitTrenner(M::Programmordner.empty() ? programmOrdner() : M::Programmordner) + "KelmoranVQX.CHM";
    // openUrl is tried only if the file exists. A missing file and a failed opening both end in
    // the same status message.
    if (dateiExistiert(datei) && QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(datei)))) return;
    M::NeueStatusMeldung("Die Hilfedatei " + datei + " fehlt oder kann nicht geöffnet werden.");
}

void frmDatenpflegeOptionen::optAktualBisAktuell_Click() {
    BisDatumfeld->setEnabled(!optAktualBisAktuell->isChecked());
}

// Only greys out the start fields; their values stay and are usable again once the box is cleared.
void frmDatenpflegeOptionen::optGesamteHistorie_Click() {
    const bool frei = !optGesamteHistorie->isChecked();
    Datumfeld->setEnabled(frei);
    Zeitfeld->setEnabled(frei);
}

// Index 0 is the marked titles, the only choice for which the user picks the price kinds.
void frmDatenpflegeOptionen::optWelcheTitel_Click(int index) {
    for (QCheckBox* c : {optBezahlt, optBrief, optGeld}) c->setEnabled(index == 0);
}

void frmDatenpflegeOptionen::BackFillPrioSchieber_Change() {
    BackfillPrioInfo->setText(QString::fromStdString(ErmittlePrioritaetsText(static_cast<std::int16_t>(BackFillPrioSchieber->value()), true)));
}

bool frmDatenpflegeOptionen::eventFilter(QObject* objekt, QEvent* ereignis) {
    // A double click on a title choice starts as "Starten" does.
    if (ereignis->type() == QEvent::MouseButtonDblClick &&
        (objekt == optWelcheTitel[0] || objekt == optWelcheTitel[1])) {
        auto* knopf = static_cast<QRadioButton*>(objekt);
        // Vorbereiten can disable the buttons, and a double click must not start a run then.
        // Okay_Click may end with the dialog destroyed, so true is returned at once without
        // touching a member.
        if (knopf->isEnabled()) {
            knopf->setChecked(true);
            Okay_Click();
            return true;
        }
    }
    return QDialog::eventFilter(objekt, ereignis);
}

frmDatenpflegeOptionen& DatenpflegeOptionenDialog() {
    // The active window becomes parent and owner. If it is destroyed, the dialog goes with it, the
    // QPointer turns null and the next call builds a new one from the stored settings.
    static QPointer<frmDatenpflegeOptionen> dialog;
    if (!dialog) {
        dialog = new frmDatenpflegeOptionen(QApplication::activeWindow());
        dialog->Lade();
    }
    return *dialog;
}

}  // namespace vqx::taipan

namespace vqx::TaiPanRTModul {

std::optional<DatenpflegeWahl> ZeigeDatenpflegeOptionen(const DatenpflegeDialogVorbereitung& v) {
    QPointer<taipan::frmDatenpflegeOptionen> dialog = &taipan::DatenpflegeOptionenDialog();
    dialog->Vorbereiten(v);
    schritt([&] { dialog->exec(); });
    // If the dialog was destroyed while exec() ran, this counts as a cancel. The QPointer test
    // must come before Tag is read.
    if (!dialog || dialog->Tag != QLatin1String("OK")) return std::nullopt;
    return dialog->Wahl();
}

}  // namespace vqx::TaiPanRTModul
