/*
 * Builds the title edit form in the constructor and ends it with an answer in Tag. The code here
 * neither loads nor stores a title: the input widgets are public, so values are put in and read
 * back from outside. Tag holds "OK" after confirmation and is empty after a cancel, alongside the
 * usual dialog result. HasChanged is raised here by the exchange box alone and is not reset.
 */
#include "dave/titel/frmTitelBearbeiten.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "core/datenpflegereihe.h"
#include "dave/titel/titelauswahl.h"

namespace vqx::dave {

frmTitelBearbeiten::frmTitelBearbeiten(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Titel bearbeiten"));
    txtDateiname = new QLineEdit(this);
    txtDateiname->setReadOnly(true);
    StartUhrzeit = new QTimeEdit(this);
    StartUhrzeit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    txtZeitkorrektur = new QSpinBox(this);
    // The spin box clamps a value outside this range when it is set, so a larger stored correction
    // would show as 32000 or -32000.
    txtZeitkorrektur->setRange(-32000, 32000);
    txtZeitkorrektur->setSuffix(QStringLiteral(" s"));
    txtSymbol = new QLineEdit(this);
    LBörsenplatz = new QComboBox(this);
    // Editable, so an exchange that Boersenplaetze does not list can still be typed.
    LBörsenplatz->setEditable(true);
    for (const char* b : Boersenplaetze) LBörsenplatz->addItem(QString::fromLatin1(b));
    optLevelII = new QCheckBox(QStringLiteral("Markttiefe aufzeichnen"), this);
    optAllowNegativeValues = new QCheckBox(QStringLiteral("Negative Kurse zulassen"), this);
    optKeinNullVolumen = new QCheckBox(QStringLiteral("Keine Kurse ohne Volumen"), this);
    BackFillPrioSchieber = new QSlider(Qt::Horizontal, this);
    BackFillPrioSchieber->setRange(-5, 5);
    BackfillPrioInfo = new QLabel(this);
    auto* okay = new QPushButton(QStringLiteral("OK"), this);
    okay->setDefault(true);
    auto* abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Datei:"), txtDateiname);
    form->addRow(QStringLiteral("Aufzeichnung ab:"), StartUhrzeit);
    form->addRow(QStringLiteral("Zeitkorrektur:"), txtZeitkorrektur);
    form->addRow(QStringLiteral("&Symbol:"), txtSymbol);
    form->addRow(QStringLiteral("Börsen&platz:"), LBörsenplatz);
    form->addRow(QString(), optLevelII);
    form->addRow(QString(), optAllowNegativeValues);
    form->addRow(QString(), optKeinNullVolumen);
    form->addRow(QStringLiteral("Backfill Priorität:"), BackFillPrioSchieber);
    form->addRow(QString(), BackfillPrioInfo);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch(1);
    knoepfe->addWidget(okay);
    knoepfe->addWidget(abbruch);
    auto* haupt = new QVBoxLayout(this);
    haupt->addLayout(form);
    haupt->addLayout(knoepfe);
    resize(520, 380);

    // Connected after the list was filled: adding the first entry already changes the current text
    // and would raise HasChanged. Setting the text from code later raises it too.
    auto geaendert = [this] { HasChanged = true; };
    connect(LBörsenplatz, &QComboBox::currentTextChanged, this, geaendert);
    connect(BackFillPrioSchieber, &QSlider::valueChanged, this, [this](int wert) {
        BackfillPrioInfo->setText(
            QString::fromStdString(ErmittlePrioritaetsText(static_cast<std::int16_t>(wert), true)));
    });
    // The slider starts at 0, so setting 0 emits no valueChanged; without this line the label
    // would stay empty for such a title.
    BackfillPrioInfo->setText(QString::fromStdString(ErmittlePrioritaetsText(0, true)));
    connect(okay, &QPushButton::clicked, this, [this] { Okay_Click(); });
    connect(abbruch, &QPushButton::clicked, this, [this] { Abbruch_Click(); });
}

void frmTitelBearbeiten::Okay_Click() {
    // Tag is set before done(), which ends exec() and emits the signals that may read it.
    Tag = QStringLiteral("OK");
    hide();
    done(QDialog::Accepted);
}

// Also reached through reject(), so Escape and the window's close button clear Tag like the button
// does.
void frmTitelBearbeiten::Abbruch_Click() {
    Tag.clear();
    hide();
    done(QDialog::Rejected);
}

}  // namespace vqx::dave
