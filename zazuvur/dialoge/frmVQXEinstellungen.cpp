/*
 * Builds the modal options dialog and brings its answer back into the module's options. The
 * constructor fills the boxes from Optionen, the button handlers note in Tag how the dialog was
 * left, and ZeigeEinstellungen runs the dialog and then reads Tag and the boxes. The dialog itself
 * stores nothing, so leaving it without "OK" keeps Optionen and the stored keys as they were.
 */
#include "zazuvur/dialoge/frmVQXEinstellungen.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "formulare/formularbau.h"
#include "formulare/hilfe.h"
#include "platform/fehler.h"
#include "zazuvur/modul.h"

namespace vqx::zazuvur {

namespace M = ZazuvurModul;
using formularbau::schalter;

frmVQXEinstellungen::frmVQXEinstellungen(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(QStringLiteral("Allgemeine Einstellungen"));

    // The frames and buttons are children of the dialog and are deleted with it; the member
    // pointers do not own them.
    Frame3 = new QGroupBox(QStringLiteral("Optionen"), this);
    optDatenpflege = schalter(" Datenpflege automatisch &starten",
                              "Startet beim Programmstart automatisch die Datenpflege für alle "
                              "aktivierten Titel",
                              Frame3);
    (new QVBoxLayout(Frame3))->addWidget(optDatenpflege);

    Frame1 = new QGroupBox(QStringLiteral("Bei Kursen ohne Umsatz"), this);
    optUmsatzfilter[0] = schalter(" &Bezahlt-Kurse nicht aufzeichnen",
                                  "Wenn aktiviert, werden Bezahlt-Kurse ohne Umsatz nicht "
                                  "aufgezeichnet",
                                  Frame1);
    optUmsatzfilter[1] = schalter(" &Andere Kursarten nicht aufzeichnen",
                                  "Wenn aktiviert, werden Geld/Brief/OpenInt-Kurse ohne Umsatz "
                                  "nicht aufgezeichnet",
                                  Frame1);
    auto* filter = new QVBoxLayout(Frame1);
    filter->addWidget(optUmsatzfilter[0]);
    filter->addWidget(optUmsatzfilter[1]);

    Okay = new QPushButton(QStringLiteral("OK"), this);
    Okay->setToolTip(QStringLiteral("Schließt den Dialog und speichert alle Einstellungen ab"));
    Okay->setDefault(true);
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    Abbruch->setToolTip(QStringLiteral("Schließt den Dialog und verwirft alle Angaben"));
    Hilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    connect(Okay, &QPushButton::clicked, this, &frmVQXEinstellungen::Okay_Click);
    connect(Abbruch, &QPushButton::clicked, this, &frmVQXEinstellungen::Abbruch_Click);
    connect(Hilfe, &QPushButton::clicked, this, &frmVQXEinstellungen::Hilfe_Click);

    auto* spalte = new QVBoxLayout;
    spalte->addWidget(Frame3);
    spalte->addWidget(Frame1);
    formularbau::ordneAn(this, {spalte}, {Okay, Abbruch, Hilfe});

    // Load: each box shows its option.
    optDatenpflege->setChecked(M::Optionen.AutoDatenpflege);
    optUmsatzfilter[0]->setChecked(M::Optionen.ZazuvurBezahlt);
    optUmsatzfilter[1]->setChecked(M::Optionen.ZazuvurAndere);
}

void frmVQXEinstellungen::Okay_Click() {
    // Tag, not the result of exec(), tells the caller that the dialog was confirmed, so it must be
    // set before exec() returns.
    Tag = QStringLiteral("OK");
    hide();
    done(QDialog::Accepted);
}

void frmVQXEinstellungen::Abbruch_Click() {
    Tag.clear();
    hide();
    done(QDialog::Rejected);
}

void frmVQXEinstellungen::Hilfe_Click() {
    schritt([] { ZeigeHilfedatei(M::Programmordner, {}); });
}

// The Escape key arrives here and must clear Tag like the button does. done() does not call
// reject(), so this cannot recurse.
void frmVQXEinstellungen::reject() { Abbruch_Click(); }

void frmVQXEinstellungen::closeEvent(QCloseEvent* e) {
    // Closing by other means unloads the form: its tag goes.
    Tag.clear();
    // For a visible dialog the base calls reject(), which ends in Abbruch_Click and so ends exec()
    // as well.
    QDialog::closeEvent(e);
}

bool ZazuvurModul::ZeigeEinstellungen(QWidget* parent) {
    frmVQXEinstellungen dialog(parent);
    dialog.exec();
    // The dialog is hidden by now but still exists as a local object, so Tag and the boxes can be
    // read after exec().
    if (dialog.Tag.isEmpty()) return false;
    Optionen.ZazuvurBezahlt = dialog.optUmsatzfilter[0]->checkState() != Qt::Unchecked;
    Optionen.ZazuvurAndere = dialog.optUmsatzfilter[1]->checkState() != Qt::Unchecked;
    Optionen.AutoDatenpflege = dialog.optDatenpflege->checkState() != Qt::Unchecked;
    // Optionen must hold the new values before this step, because SchreibeOptionen takes what it
    // writes from there.
    schritt([] { SchreibeOptionen(); });
    return true;
}

}  // namespace vqx::zazuvur
