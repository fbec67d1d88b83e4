/*
 * Asks the user for the start time and price kinds of a data maintenance run.
 * ZeigeDatenpflegeOptionen creates the dialog, whose constructor loads the stored choice, and runs
 * it modally. Okay_Click lets the module check the input and marks success in Tag; the function
 * then reads the widgets through Wahl() before deleting the dialog. Storing the choice is left to
 * the caller.
 */
#include "dave/datenpflege/frmDatenpflegeOptionen.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cmath>

#include "dave/modul.h"
#include "formulare/hilfe.h"
#include "formulare/fensterplatz.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/uhr.h"

namespace vqx::dave {

namespace {
// An OLE date counts days, with the time of day as the fraction, so it is split into calendar
// parts for Qt.
QDate qdatum(double ole) {
    const Datumsteile t = teileAusOle(ole);
    return QDate(t.jahr, t.monat, t.tag);
}
// Uses the fraction of the day: 0.375 becomes 09:00:00. Parts of a second are dropped.
QTime qzeit(double ole) {
    const Datumsteile t = teileAusOle(ole);
    return QTime(t.stunde, t.minute, t.sekunde);
}
}  // namespace

frmDatenpflegeOptionen::frmDatenpflegeOptionen(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Datenpflege"));
    Datumfeld = new QDateEdit(this);
    Datumfeld->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    Zeitfeld = new QTimeEdit(this);
    Zeitfeld->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    auto* rahmen = new QGroupBox(QStringLiteral("Kursarten"), this);
    optBezahlt = new QCheckBox(QStringLiteral(" &Bezahlt"), rahmen);
    optGeldBrief = new QCheckBox(QStringLiteral(" &Geld / Brief"), rahmen);
    optGeldBrief->setToolTip(
        QStringLiteral("Backfill für Geld / Brief steht bei sino MX PRO nicht zur Verfügung"));
    auto* r = new QVBoxLayout(rahmen);
    r->addWidget(optBezahlt);
    r->addWidget(optGeldBrief);
    Okay = new QPushButton(QStringLiteral("Starten"), this);
    Okay->setToolTip(QStringLiteral("Schließt den Dialog und speichert alle Einstellungen ab"));
    Okay->setDefault(true);
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    Abbruch->setToolTip(QStringLiteral("Schließt den Dialog und verwirft alle Angaben"));
    Hilfe = new QPushButton(QStringLiteral("Hilfe"), this);

    auto* felder = new QHBoxLayout;
    felder->addWidget(new QLabel(QStringLiteral("Start:"), this));
    felder->addWidget(Datumfeld);
    felder->addWidget(Zeitfeld);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch(1);
    knoepfe->addWidget(Okay);
    knoepfe->addWidget(Abbruch);
    knoepfe->addWidget(Hilfe);
    auto* haupt = new QVBoxLayout(this);
    haupt->addLayout(felder);
    haupt->addWidget(rahmen);
    haupt->addLayout(knoepfe);
    IBModul::MindestbreiteFuerTitel(this);

    connect(Okay, &QPushButton::clicked, this, [this] { Okay_Click(); });
    connect(Abbruch, &QPushButton::clicked, this, [this] { Abbruch_Click(); });
    connect(Hilfe, &QPushButton::clicked, this, [] {
        ZeigeHilfedatei(DaveModul::Programmordner,
                        [](const std::string& text) { DaveModul::NeueStatusMeldung(text); });
    });

    // Load: today, fixed; the time and kinds of the last run.
    const Datenpflegewahl w = DaveModul::LeseDatenpflegeWahl();
    Datumfeld->setDate(qdatum(oleHeute()));
    // The field keeps the day on which the dialog was opened, even if it stays open past midnight.
    Datumfeld->setEnabled(false);
    Zeitfeld->setTime(qzeit(w.Zeit));
    optBezahlt->setChecked(w.Bezahlt);
    optGeldBrief->setChecked(w.GeldBrief);
}

// Reads the widgets on each call, so it also works after the dialog is hidden. Date and time stay
// separate: 13.11.2023 09:00 gives the whole day in Datum and 0.375 in Zeit.
Datenpflegewahl frmDatenpflegeOptionen::Wahl() const {
    Datenpflegewahl w;
    const QDate d = Datumfeld->date();
    const QTime t = Zeitfeld->time();
    w.Datum = oleDatum(d.year(), d.month(), d.day());
    w.Zeit = oleZeit(t.hour(), t.minute(), t.second());
    w.Bezahlt = optBezahlt->isChecked();
    w.GeldBrief = optGeldBrief->isChecked();
    return w;
}

void frmDatenpflegeOptionen::Okay_Click() {
    const Datenpflegewahl w = Wahl();
    Datum = w.Datum + w.Zeit;
    // A failed check shows its message and leaves the dialog open with the input unchanged.
    if (auto fehler =
            DaveModul::PruefeDatenpflegeOptionen(Datum, oleJetzt(), w.Bezahlt, w.GeldBrief)) {
        ZeigeMeldung(*fehler, meldung::OK);
        return;
    }
    // ZeigeDatenpflegeOptionen looks at Tag and not at the result of exec(), so Tag must be set
    // before done() ends the loop.
    Tag = QStringLiteral("OK");
    hide();
    done(QDialog::Accepted);
}

void frmDatenpflegeOptionen::Abbruch_Click() {
    // Escape and the close box do not pass here; they count as cancelled because Tag starts empty
    // and only Okay_Click fills it.
    Tag.clear();
    hide();
    done(QDialog::Rejected);
}

std::optional<Datenpflegewahl> ZeigeDatenpflegeOptionen(QWidget* eltern, const QString& titel,
                                                        bool kursartenAn) {
    QPointer<frmDatenpflegeOptionen> d = new frmDatenpflegeOptionen(eltern);
    d->setWindowTitle(titel);
    // Disabled boxes keep the ticks loaded from the stored choice, and Wahl() still returns them.
    d->optBezahlt->setEnabled(kursartenAn);
    d->optGeldBrief->setEnabled(kursartenAn);
    d->exec();
    // The dialog can be deleted together with its parent while exec() runs; that counts as
    // cancelled.
    if (!d) return std::nullopt;
    std::optional<Datenpflegewahl> wahl;
    if (d->Tag == QLatin1String("OK")) wahl = d->Wahl();
    delete d.data();
    return wahl;
}

}  // namespace vqx::dave
