/*
 * A modal dialog that shows the properties of one title and, on OK, hands the edited values on to
 * be taken over. A plain Titelfelder value carries everything between title and widgets:
 * ShowTitelPara fills the widgets from it, and Felder gathers it from them again. The rules for
 * the fields lie outside the dialog, in LeseTitelfelder, SetzeFelderFuerTyp and
 * UebernimmTitelfelder. ZeigeTiteleigenschaften sets the title and the callback before it fills
 * and runs the dialog, and then reads the outcome from Tag.
 */
#include "bis/titel/FrmTiteleigenschaften.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "bis/handelsplaetze.h"
#include "bis/modul.h"
#include "bis/titel/titeleigenschaften.h"
#include "core/datenpflegereihe.h"
#include "formulare/hilfe.h"
#include "platform/fehler.h"
#include "platform/oledate.h"
#include "platform/uhr.h"
#include "formulare/qtext.h"

namespace vqx::bis {

namespace M = BIS_VQXModul;

namespace {
}  // namespace

FrmTiteleigenschaften::FrmTiteleigenschaften(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(Titel));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // The layouts and widgets end up in the dialog's Qt object tree and are deleted with it, so
    // the member pointers are never freed by hand.
    auto* v = new QVBoxLayout(this);
    auto* oben = new QFormLayout;
    txtName = new QLineEdit(this);
    txtOrdner = new QLineEdit(this);
    txtOrdner->setReadOnly(true);
    txtDatei = new QLineEdit(this);
    txtDatei->setReadOnly(true);
    oben->addRow(QStringLiteral("&Name"), txtName);
    oben->addRow(QStringLiteral("&Ordner"), txtOrdner);
    oben->addRow(QStringLiteral("&Datei"), txtDatei);
    v->addLayout(oben);

    Frame1 = new QGroupBox(QStringLiteral("Verbindungsinformation"), this);
    auto* rahmen = new QFormLayout(Frame1);
    txtWKN = new QLineEdit(Frame1);
    LHandelsplatz = new QComboBox(Frame1);
    LTyp = new QComboBox(Frame1);
    for (const char* typ : Titeltypen) LTyp->addItem(QString::fromUtf8(typ));
    // Adding the first entry to an empty combo box selects it. Going back to -1 keeps "nothing
    // chosen" apart from the first type.
    LTyp->setCurrentIndex(-1);
    txtMonat = new QLineEdit(QStringLiteral("0"), Frame1);
    txtJahr = new QLineEdit(QStringLiteral("0"), Frame1);
    txtBasis = new QLineEdit(QStringLiteral("0"), Frame1);
    opt256telFormat =
        new QCheckBox(QStringLiteral(" Übermittlung im 256tel-Format (CBOT)"), Frame1);
    opt256telFormat->setToolTip(QStringLiteral(
        "Gibt an, ob die Daten für diesen Titel von bis im 256tel-Format gesendet werden"));
    optMarkttiefe = new QCheckBox(QStringLiteral(" &Markttiefe aufzeichnen"), Frame1);
    rahmen->addRow(QStringLiteral("&WKN"), txtWKN);
    rahmen->addRow(QStringLiteral("&Handelsplatz"), LHandelsplatz);
    rahmen->addRow(QStringLiteral("&Typ"), LTyp);
    rahmen->addRow(QStringLiteral("&Monat"), txtMonat);
    rahmen->addRow(QStringLiteral("&Jahr"), txtJahr);
    rahmen->addRow(QStringLiteral("&Basispreis"), txtBasis);
    rahmen->addRow(opt256telFormat);
    rahmen->addRow(optMarkttiefe);
    v->addWidget(Frame1);

    auto* prio = new QHBoxLayout;
    BackFillPrioSchieber = new QSlider(Qt::Horizontal, this);
    BackFillPrioSchieber->setRange(-5, 5);
    BackFillPrioSchieber->setTickPosition(QSlider::TicksBelow);
    BackFillPrioSchieber->setPageStep(1);
    auto* prioLabel = new QLabel(QStringLiteral("&Priorität beim Backfill"), this);
    // QFormLayout ties a text label to its field by itself, but this row is a plain box layout:
    // without the buddy, the label's shortcut would not reach the slider.
    prioLabel->setBuddy(BackFillPrioSchieber);
    BackfillPrioInfo = new QLabel(this);
    prio->addWidget(prioLabel);
    prio->addWidget(BackFillPrioSchieber, 1);
    prio->addWidget(BackfillPrioInfo);
    v->addLayout(prio);

    auto* knoepfe = new QHBoxLayout;
    Okay = new QPushButton(QStringLiteral("OK"), this);
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    Hilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    Okay->setDefault(true);
    // A button with autoDefault takes over Enter while it has the focus. With it off here and on
    // the help button, Enter still means OK.
    Abbruch->setAutoDefault(false);
    Hilfe->setAutoDefault(false);
    knoepfe->addStretch(1);
    knoepfe->addWidget(Okay);
    knoepfe->addWidget(Abbruch);
    knoepfe->addWidget(Hilfe);
    v->addLayout(knoepfe);

    // activated comes only from a choice by the user, so setCurrentIndex in ShowTitelPara does not
    // run LTyp_Click. valueChanged of the slider also comes from setValue.
    connect(LTyp, &QComboBox::activated, this, [this](int) { LTyp_Click(); });
    connect(BackFillPrioSchieber, &QSlider::valueChanged, this,
            [this](int) { BackFillPrioSchieber_Change(); });
    connect(Okay, &QPushButton::clicked, this, [this] { Okay_Click(); });
    connect(Abbruch, &QPushButton::clicked, this, [this] { Abbruch_Click(); });
    connect(Hilfe, &QPushButton::clicked, this, [] {
        ZeigeHilfedatei(M::Programmordner, [](const std::string& t) { M::NeueStatusMeldung(t); });
    });

    // Form_Load: the venues by name, their number as item data.
    schritt([&] {
        for (const clHandelsplatz& hp : M::Handelsplaetze())
            LHandelsplatz->addItem(q(hp.Symbol), hp.HP_ID);
    });
    LHandelsplatz->setCurrentIndex(-1);
    // The slider has stood at 0 from the start, so no valueChanged has come and the label is still
    // empty.
    BackFillPrioSchieber_Change();
}

// Needs AktTitel; without it the widgets keep the constructor's defaults.
void FrmTiteleigenschaften::ShowTitelPara() {
    if (!AktTitel) return;
    const Titelfelder f = LeseTitelfelder(*AktTitel, teileAusOle(oleJetzt()).jahr);
    txtName->setText(q(f.Name));
    txtWKN->setText(q(f.WKN));
    txtOrdner->setText(q(f.Ordner));
    txtDatei->setText(q(f.Datei));
    // This is the row in the list, not the HP_ID kept as item data. The order in which the
    // constructor adds the venues therefore has to match the one LeseTitelfelder counts by.
    LHandelsplatz->setCurrentIndex(f.Handelsplatz);
    LTyp->setCurrentIndex(f.Typ);
    txtMonat->setText(q(f.Monat));
    txtJahr->setText(q(f.Jahr));
    txtBasis->setText(q(f.Basis));
    txtMonat->setEnabled(f.MonatAktiv);
    txtJahr->setEnabled(f.JahrAktiv);
    txtBasis->setEnabled(f.BasisAktiv);
    opt256telFormat->setChecked(f.Format256);
    optMarkttiefe->setChecked(f.Markttiefe);
    // The slider clamps to its range: a priority of 8 would stand at 5, and OK would then hand on
    // 5.
    BackFillPrioSchieber->setValue(f.Prioritaet);
    BackFillPrioSchieber_Change();
}

// The enabled states are gathered along with the texts, so the receiver can tell a disabled field
// from one in use, whatever text it still holds.
Titelfelder FrmTiteleigenschaften::Felder() const {
    Titelfelder f;
    f.Name = s(txtName->text());
    f.WKN = s(txtWKN->text());
    f.Ordner = s(txtOrdner->text());
    f.Datei = s(txtDatei->text());
    f.Handelsplatz = LHandelsplatz->currentIndex();
    f.Typ = LTyp->currentIndex();
    f.Monat = s(txtMonat->text());
    f.Jahr = s(txtJahr->text());
    f.Basis = s(txtBasis->text());
    f.MonatAktiv = txtMonat->isEnabled();
    f.JahrAktiv = txtJahr->isEnabled();
    f.BasisAktiv = txtBasis->isEnabled();
    f.Format256 = opt256telFormat->checkState() != Qt::Unchecked;
    f.Markttiefe = optMarkttiefe->isChecked();
    f.Prioritaet = BackFillPrioSchieber->value();
    return f;
}

// Only the three enabled states go back to the widgets. Texts typed for month, year and strike
// stay, even in a field now disabled, and are there again when the type is switched back.
void FrmTiteleigenschaften::LTyp_Click() {
    Titelfelder f = Felder();
    SetzeFelderFuerTyp(f);
    txtMonat->setEnabled(f.MonatAktiv);
    txtJahr->setEnabled(f.JahrAktiv);
    txtBasis->setEnabled(f.BasisAktiv);
}

void FrmTiteleigenschaften::BackFillPrioSchieber_Change() {
    BackfillPrioInfo->setText(
        q(ErmittlePrioritaetsText(static_cast<std::int16_t>(BackFillPrioSchieber->value()), true)));
}

// When the values are not taken over, the dialog stays open with the input as typed and Tag is not
// set.
void FrmTiteleigenschaften::Okay_Click() {
    if (!UebernimmTitelfelder(AktTitel, Felder(), ZeileAktualisieren)) return;
    Tag = QStringLiteral("OK");
    hide();
    done(QDialog::Accepted);
}

// Escape and the window's close button go through QDialog's own reject and not through here; Tag
// then simply never becomes "OK".
void FrmTiteleigenschaften::Abbruch_Click() {
    Tag.clear();
    hide();
    done(QDialog::Rejected);
}

// Returns true only after an OK whose values were taken over. The dialog holds its own shared
// pointer, so the title outlives the modal loop even if other owners drop it meanwhile.
bool ZeigeTiteleigenschaften(const std::shared_ptr<clTitelDef>& titel, QWidget* eltern,
                             std::function<void(const clTitelDef&)> zeile) {
    if (!titel) return false;
    FrmTiteleigenschaften f(eltern);
    f.AktTitel = titel;
    f.ZeileAktualisieren = std::move(zeile);
    f.ShowTitelPara();
    f.exec();
    return f.Tag == QLatin1String("OK");
}

// A lookup that yields an empty pointer ends as false in the overload above, without a dialog.
bool ZeigeTiteleigenschaften(const std::string& titelID, QWidget* eltern,
                             std::function<void(const clTitelDef&)> zeile) {
    return ZeigeTiteleigenschaften(M::Titelsammlung.finde(titelID), eltern, std::move(zeile));
}

}  // namespace vqx::bis
