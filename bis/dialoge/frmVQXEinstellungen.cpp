/*
 * Builds the settings dialog in code and runs it from opening to saving. ZeigeEinstellungen loads
 * the stored values into the controls, blocks in exec() and afterwards looks at Tag, which alone
 * decides whether the values are saved. Okay_Click sets Tag once the checks pass, while every way
 * of cancelling clears it. The dialog is hidden rather than destroyed when it ends, so its
 * controls can still be read after exec() returns.
 */
#include "bis/dialoge/frmVQXEinstellungen.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "bis/modul.h"
#include "formulare/formularbau.h"
#include "formulare/hilfe.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "formulare/qtext.h"

namespace vqx::bis::Hauptmodul {
namespace {

using namespace formularbau;
namespace M = BIS_VQXModul;


}  // namespace

frmVQXEinstellungen::frmVQXEinstellungen(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(QStringLiteral("Allgemeine Einstellungen"));

    auto* Frame3 = new QGroupBox(QStringLiteral("Optionen"), this);
    optDatenpflege = schalter(
        " Datenpflege automatisch &starten",
        "Startet beim Programmstart und nach Unterbrechungen der Verbindung automatisch die "
        "Datenpflege für alle aktivierten Titel",
        Frame3);
    (new QVBoxLayout(Frame3))->addWidget(optDatenpflege);

    auto* Frame1_1 = new QGroupBox(QStringLiteral("Erweiterte Datenpflege"), this);
    optUseTPBackfill = schalter(" &Verwenden", nullptr, Frame1_1);
    txtLoginName = new QLineEdit(Frame1_1);
    txtPasswort = new QLineEdit(Frame1_1);
    txtPasswort->setEchoMode(QLineEdit::Password);
    txtPasswort->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"
    auto* erweitert = new QGridLayout(Frame1_1);
    erweitert->addWidget(optUseTPBackfill, 0, 0, 1, 2);
    erweitert->addWidget(new QLabel(QStringLiteral("Zugangsdaten für Backfill"), Frame1_1), 1, 0, 1,
                         2);
    erweitert->addWidget(beschriftung("&Login-Name", txtLoginName, Frame1_1), 2, 0);
    erweitert->addWidget(txtLoginName, 2, 1);
    erweitert->addWidget(beschriftung("&Passwort", txtPasswort, Frame1_1), 3, 0);
    erweitert->addWidget(txtPasswort, 3, 1);

    auto* Frame1_0 = new QGroupBox(QStringLiteral("Bei Kursen ohne Umsatz"), this);
    // Index 0 is the filter for "Bezahlt", index 1 the one for the other kinds; Lade and Eingaben
    // rely on this order.
    optUmsatzfilter[0] =
        schalter(" &Bezahlt-Kurse nicht aufzeichnen",
                 "Wenn aktiviert, werden Bezahlt-Kurse ohne Umsatz nicht aufgezeichnet", Frame1_0);
    optUmsatzfilter[1] =
        schalter(" &Andere Kursarten nicht aufzeichnen",
                 "Wenn aktiviert, werden Geld/Brief/OpenInt-Kurse ohne Umsatz nicht aufgezeichnet",
                 Frame1_0);
    auto* filter = new QVBoxLayout(Frame1_0);
    filter->addWidget(optUmsatzfilter[0]);
    filter->addWidget(optUmsatzfilter[1]);

    auto* spalte = new QVBoxLayout;
    spalte->addWidget(Frame3);
    spalte->addWidget(Frame1_1);
    spalte->addWidget(Frame1_0);
    spalte->addStretch();

    Okay = new QPushButton(QStringLiteral("OK"), this);
    Okay->setToolTip(QStringLiteral("Schließt den Dialog und speichert alle Einstellungen ab"));
    Okay->setDefault(true);
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    Abbruch->setToolTip(QStringLiteral("Schließt den Dialog und verwirft alle Angaben"));
    // Without this, Qt would make the button the default while it has the focus, and Enter would
    // then cancel instead of confirming.
    Abbruch->setAutoDefault(false);
    Hilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    Hilfe->setAutoDefault(false);
    ordneAn(this, {spalte}, {Okay, Abbruch, Hilfe});

    connect(Okay, &QPushButton::clicked, this, &frmVQXEinstellungen::Okay_Click);
    connect(Abbruch, &QPushButton::clicked, this, &frmVQXEinstellungen::Abbruch_Click);
    connect(Hilfe, &QPushButton::clicked, this, &frmVQXEinstellungen::Hilfe_Click);
    connect(optUseTPBackfill, &QCheckBox::toggled, this,
            &frmVQXEinstellungen::optUseTPBackfill_Click);
    // The toggled signal has not fired yet, so the rule is applied once by hand: the new box is
    // unchecked and both text fields start disabled.
    optUseTPBackfill_Click();
}

void frmVQXEinstellungen::optUseTPBackfill_Click() {
    const bool an = optUseTPBackfill->isChecked();
    txtLoginName->setEnabled(an);
    txtPasswort->setEnabled(an);
}

void frmVQXEinstellungen::Lade(const Einstellungseingaben& e) {
    optUmsatzfilter[0]->setChecked(e.optUmsatzfilterBezahlt);
    optUmsatzfilter[1]->setChecked(e.optUmsatzfilterAndere);
    optDatenpflege->setChecked(e.optDatenpflege);
    txtLoginName->setText(q(e.txtLoginName));
    txtPasswort->setText(q(e.txtPasswort));
    optUseTPBackfill->setChecked(e.optUseTPBackfill);
    // setChecked emits toggled only when the state changes. Loading false into an unchecked box
    // emits nothing, so the fields are brought in line here in any case.
    optUseTPBackfill_Click();
}

Einstellungseingaben frmVQXEinstellungen::Eingaben() const {
    Einstellungseingaben e;
    e.optUmsatzfilterBezahlt = optUmsatzfilter[0]->isChecked();
    e.optUmsatzfilterAndere = optUmsatzfilter[1]->isChecked();
    e.optDatenpflege = optDatenpflege->isChecked();
    e.optUseTPBackfill = optUseTPBackfill->isChecked();
    e.txtLoginName = txtLoginName->text().toStdString();
    e.txtPasswort = txtPasswort->text().toStdString();
    return e;
}

void frmVQXEinstellungen::Okay_Click() {
    Einstellungseingaben e = Eingaben();
    const std::optional<std::string> fehler = PruefeEinstellungen(e);
    // The trimmed texts go back into the fields even when the check fails. The user sees what was
    // judged, and ZeigeEinstellungen later reads the same trimmed values through Eingaben().
    txtLoginName->setText(q(e.txtLoginName));
    txtPasswort->setText(q(e.txtPasswort));
    if (fehler) {
        ZeigeMeldung(*fehler);
        // Tag stays empty and the dialog stays open, so the user can correct the entry and press
        // OK again.
        return;
    }
    Tag = QStringLiteral("OK");
    // Hiding a modal dialog ends its exec() without a close event, so closeEvent does not clear
    // the Tag just set.
    hide();
}

void frmVQXEinstellungen::Abbruch_Click() {
    Tag.clear();
    hide();
}

// Escape arrives here. The dialog's result code is not used, so leaving through Abbruch_Click with
// an empty Tag is enough to count as cancelled.
void frmVQXEinstellungen::reject() { Abbruch_Click(); }

void frmVQXEinstellungen::closeEvent(QCloseEvent* ereignis) {
    // Cleared before the base class runs, which itself calls reject() for a visible dialog.
    Tag.clear();
    QDialog::closeEvent(ereignis);
}

void frmVQXEinstellungen::Hilfe_Click() {
    ZeigeHilfedatei(M::Programmordner, [](const std::string& t) { M::NeueStatusMeldung(t); });
}

void ZeigeEinstellungen() {
    // The dialog is a child of the active window and dies with it. If that happens during exec(),
    // the pointer turns null, nothing is saved and the delete below does nothing.
    QPointer<frmVQXEinstellungen> dlg;
    schritt([&] {
        dlg = new frmVQXEinstellungen(QApplication::activeWindow());
        dlg->Lade(EingabenAusSpeicher());
        dlg->exec();
    });
    if (dlg && dlg->Tag == QStringLiteral("OK")) {
        // The values are copied out of the controls first, so saving works on the struct and no
        // longer needs the dialog.
        const Einstellungseingaben e = dlg->Eingaben();
        schritt([&] { UebernimmEinstellungen(e); });
    }
    delete dlg.data();
}

}  // namespace vqx::bis::Hauptmodul
