/*
 * Asks for the start time of a back-fill and leaves the answer in the form for its caller. The
 * buttons set or clear Tag and end exec(); the caller then checks Tag and reads Uhrzeit(). One
 * instance is shared through a guarded static pointer, so the stored time is loaded only when the
 * form is built. Tag must therefore be written on each way out, or an earlier "OK" would still
 * count.
 */
#include "zazuvur/datenpflege/frmDatenpflegeOptionen.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "formulare/formularbau.h"
#include "formulare/hilfe.h"
#include "platform/fehler.h"
#include "platform/oledate.h"
#include "platform/uhr.h"
#include "zazuvur/datenpflege/optionen.h"
#include "zazuvur/modul.h"

namespace vqx::zazuvur {

namespace M = ZazuvurModul;
using formularbau::beschriftung;
using formularbau::schalter;

// CustomizeWindowHint drops the default window hints, so just the title and close box listed here
// are asked for.
frmDatenpflegeOptionen::frmDatenpflegeOptionen(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(QStringLiteral("Datenpflege"));

    Frame1 = new QGroupBox(QStringLiteral("Kursarten"), this);
    optBezahlt = schalter(" &Bezahlt", nullptr, Frame1);
    optBrief = schalter(" B&rief", nullptr, Frame1);
    optGeld = schalter(" &Geld", nullptr, Frame1);
    auto* arten = new QVBoxLayout(Frame1);
    for (QCheckBox* c : {optBezahlt, optBrief, optGeld}) arten->addWidget(c);

    Frame2 = new QGroupBox(QStringLiteral("Aktualisierung ab"), this);
    Zeitfeld = formularbau::uhrzeitwahl(Frame2);
    Zeitfeld->setToolTip(QStringLiteral(
        "Gibt an, um wieviel Uhr die Aktualisierung am ersten Aktualisierungstag beginnt"));
    Datumfeld = new QDateEdit(Frame2);
    Datumfeld->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    auto* zeit = new QGridLayout(Frame2);
    zeit->addWidget(beschriftung("&Zeit", Zeitfeld, Frame2), 0, 0);
    zeit->addWidget(Zeitfeld, 0, 1);
    zeit->addWidget(beschriftung("&Datum", Datumfeld, Frame2), 1, 0);
    zeit->addWidget(Datumfeld, 1, 1);

    auto* hinweis = new QLabel(
        QStringLiteral("Hinweis: Zazuvur stellt die Bezahlt-Tickdaten des aktuellen Tages zur Verfügung"),
        this);
    hinweis->setWordWrap(true);

    Okay = new QPushButton(QStringLiteral("Starten"), this);
    Okay->setToolTip(QStringLiteral("Schließt den Dialog und speichert alle Einstellungen ab"));
    // Enter presses this button unless another one has the focus.
    Okay->setDefault(true);
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    Abbruch->setToolTip(QStringLiteral("Schließt den Dialog und verwirft alle Angaben"));
    Hilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    connect(Okay, &QPushButton::clicked, this, &frmDatenpflegeOptionen::Okay_Click);
    connect(Abbruch, &QPushButton::clicked, this, &frmDatenpflegeOptionen::Abbruch_Click);
    connect(Hilfe, &QPushButton::clicked, this,
            [] { schritt([] { ZeigeHilfedatei(M::Programmordner, {}); }); });

    auto* spalte = new QVBoxLayout;
    spalte->addWidget(Frame1);
    spalte->addWidget(Frame2);
    spalte->addWidget(hinweis);
    formularbau::ordneAn(this, {spalte}, {Okay, Abbruch, Hilfe});

    // Load.
    Zeitfeld->setTime(formularbau::alsQTime(M::GespeicherteDatenpflegeUhrzeit()));
    optBezahlt->setChecked(true);
    const Datumsteile heute = teileAusOle(oleHeute());
    Datumfeld->setDate(QDate(heute.jahr, heute.monat, heute.tag));
    // The date is for display: Uhrzeit() returns the time alone, and the run adds it to the day of
    // the trade list.
    Datumfeld->setEnabled(false);
}

// 18:00 gives 0.75. A QTime stays below 24 hours, so a valid one gives a value under 1, as reading
// the stored text demands.
double frmDatenpflegeOptionen::Uhrzeit() const { return formularbau::alsOle(Zeitfeld->time()); }

void frmDatenpflegeOptionen::Okay_Click() {
    // The starter decides by this tag and ignores the result of exec().
    Tag = QStringLiteral("OK");
    hide();
    done(QDialog::Accepted);
}

void frmDatenpflegeOptionen::Abbruch_Click() {
    Tag.clear();
    hide();
    done(QDialog::Rejected);
}

// QDialog::closeEvent also calls this while the form is visible, so the close box passes through
// here before the form is deleted.
void frmDatenpflegeOptionen::reject() { Abbruch_Click(); }

void frmDatenpflegeOptionen::closeEvent(QCloseEvent* e) {
    // The close box unloads the form: no tag, and the next use loads anew.
    Tag.clear();
    QDialog::closeEvent(e);
    // Deletion is deferred because this handler, and exec() when shown modally, are still on the
    // stack.
    deleteLater();
}

frmDatenpflegeOptionen& ZazuvurModul::DatenpflegeOptionenDialog() {
    static QPointer<frmDatenpflegeOptionen> dialog;
    // The pointer turns null once the closed form is deleted, and a new one is built. A caller
    // that runs exec() needs its own QPointer, since the reference may dangle afterwards.
    if (!dialog) dialog = new frmDatenpflegeOptionen;
    return *dialog;
}

}  // namespace vqx::zazuvur
