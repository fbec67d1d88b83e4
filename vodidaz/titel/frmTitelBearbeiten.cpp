/*
 * Lets the user edit a title's identifiers and recording options and leaves the result in its
 * widgets, HasChanged and Tag, without touching the title itself. Edits to symbol, venue or type
 * raise HasChanged, which makes OK ask for confirmation. The time correction lives in a text field
 * kept in step with a narrow spin box. OK and cancel both set Tag before ending the dialog, so the
 * caller can read it as soon as exec returns.
 */
#include "vodidaz/titel/frmTitelBearbeiten.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "formulare/hilfe.h"
#include "formulare/qtext.h"
#include "platform/meldung.h"
#include "recorder/titelverwaltung.h"
#include "vodidaz/modul.h"

namespace vqx::vodidaz {

frmTitelBearbeiten::frmTitelBearbeiten(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Titeleinstellungen bearbeiten"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* angaben = new QGroupBox(QStringLiteral("Angaben zum Titel"), this);
    txtSymbol = new QLineEdit(angaben);
    txtSymbol->setMaxLength(255);
    LBörsenplatz = new QComboBox(angaben);
    LTyp = new QComboBox(angaben);
    LBörsenplatz->setMaxVisibleItems(20);
    LTyp->setMaxVisibleItems(20);
    txtDateiname = new QLineEdit(angaben);
    txtDateiname->setReadOnly(true);
    auto* raster = new QGridLayout(angaben);
    // The buddy makes the label's & shortcut jump to the field. The texts hold umlauts as UTF-8
    // bytes, hence fromUtf8.
    auto zeile = [&](int r, const char* text, QWidget* feld) {
        auto* l = new QLabel(QString::fromUtf8(text), angaben);
        l->setBuddy(feld);
        raster->addWidget(l, r, 0);
        raster->addWidget(feld, r, 1);
    };
    zeile(0, "&Symbol", txtSymbol);
    zeile(1, "Börsen&platz", LBörsenplatz);
    zeile(2, "&Typ", LTyp);
    zeile(3, "&Datei", txtDateiname);
    raster->setColumnStretch(1, 1);

    auto* aufzeichnung = new QGroupBox(QStringLiteral("Datenaufzeichnung"), this);
    optLevelII = new QCheckBox(QStringLiteral("&Markttiefe aufzeichnen"), aufzeichnung);
    txtZeitkorrektur = new QLineEdit(QStringLiteral("0"), aufzeichnung);
    txtZeitkorrektur->setMaximumWidth(80);
    // At 20 pixels wide the spin box serves as a pair of arrows; the value that counts is the text
    // in txtZeitkorrektur.
    UpDown1 = new QSpinBox(aufzeichnung);
    UpDown1->setRange(-32000, 32000);
    UpDown1->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    UpDown1->setFixedWidth(20);
    auto* lzk = new QLabel(QStringLiteral("&Zeitkorrektur (+/-)"), aufzeichnung);
    lzk->setBuddy(txtZeitkorrektur);
    auto* zk = new QHBoxLayout;
    zk->addWidget(lzk);
    zk->addWidget(txtZeitkorrektur);
    zk->addWidget(UpDown1);
    zk->addWidget(new QLabel(QStringLiteral("Sekunden"), aufzeichnung));
    zk->addStretch(1);
    auto* az = new QVBoxLayout(aufzeichnung);
    az->addWidget(optLevelII);
    az->addLayout(zk);

    Okay = new QPushButton(QStringLiteral("OK"), this);
    Okay->setDefault(true);
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    Hilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch(1);
    knoepfe->addWidget(Okay);
    knoepfe->addWidget(Abbruch);
    knoepfe->addWidget(Hilfe);

    auto* haupt = new QVBoxLayout(this);
    haupt->addWidget(angaben);
    haupt->addWidget(aufzeichnung);
    haupt->addLayout(knoepfe);
    resize(460, sizeHint().height());

    // Filling the fields from code fires these signals too, which is why the caller clears
    // HasChanged after filling and before showing. Typing a change and undoing it leaves the flag
    // set.
    auto geaendert = [this] { HasChanged = true; };
    connect(txtSymbol, &QLineEdit::textChanged, this, geaendert);
    for (QComboBox* c : {LBörsenplatz, LTyp}) {
        connect(c, &QComboBox::currentIndexChanged, this, geaendert);
        // Fires even when the entry already chosen is picked again, so that counts as touched as
        // well.
        connect(c, &QComboBox::activated, this, geaendert);
    }
    // The arrows step the typed value; a typed number moves the arrows.
    connect(UpDown1, &QSpinBox::valueChanged, this, [this](int wert) {
        // With "5" in the field, the up arrow gives 6 and writes "6"; the text handler then finds
        // the spin box already at 6 and stops, so the two do not chase each other.
        if (txtZeitkorrektur->text() != QString::number(wert)) txtZeitkorrektur->setText(QString::number(wert));
    });
    connect(txtZeitkorrektur, &QLineEdit::textChanged, this, [this](const QString& text) {
        bool zahl = false;
        const int wert = text.trimmed().toInt(&zahl);
        if (zahl && wert >= -32000 && wert <= 32000 && wert != UpDown1->value()) {
            // Without the blocker, typing "007" would set 7 and at once rewrite the text as "7"
            // under the user's cursor. Text that is no whole number or lies out of range leaves
            // the arrows at their last value.
            const QSignalBlocker sperre(UpDown1);
            UpDown1->setValue(wert);
        }
    });
    txtSymbol->installEventFilter(this);
    connect(Okay, &QPushButton::clicked, this, [this] { Okay_Click(); });
    connect(Abbruch, &QPushButton::clicked, this, [this] { Abbruch_Click(); });
    connect(Hilfe, &QPushButton::clicked, this, [] {
        ZeigeHilfedatei(VodidazModul::Programmordner, [](const std::string& t) { VodidazModul::NeueStatusMeldung(t); });
    });
}

// The selection is delayed until the event loop runs again, because a mouse click that gives the
// focus would otherwise place the cursor afterwards and clear it. The event itself is passed on
// unchanged.
bool frmTitelBearbeiten::eventFilter(QObject* objekt, QEvent* ereignis) {
    // Entering the symbol selects it whole, ready to be typed over.
    if (objekt == txtSymbol && ereignis->type() == QEvent::FocusIn)
        QTimer::singleShot(0, txtSymbol, [feld = txtSymbol] { feld->selectAll(); });
    return QDialog::eventFilter(objekt, ereignis);
}

void frmTitelBearbeiten::Okay_Click() {
    double sekunden = 0;
    // Checked before the question below, so nobody confirms a change that is then refused. An
    // error leaves the dialog open with the input intact; the parsed seconds are not kept, since
    // the caller reads the text.
    const std::string fehler = vqx::titel::PruefeZeitkorrektur(s(txtZeitkorrektur->text()), sekunden);
    if (!fehler.empty()) {
        ZeigeMeldung(fehler);
        return;
    }
    // Changes to market depth or time correction alone are accepted without a question. Anything
    // but OK returns to the open dialog.
    if (HasChanged &&
        ZeigeMeldung("Veränderte Titelangaben speichern? Der Dateiname des Titels bleibt erhalten, die Daten "
                     "werden also weiterhin in dieselbe Datei gespeichert.",
                     meldung::OKAbbrechen) != meldung::ErgebnisOK)
        return;
    Tag = QStringLiteral("OK");
    hide();
    done(QDialog::Accepted);
}

// Escape and the window's close button arrive here too, through reject(). It must end with done,
// since calling reject() would lead straight back here.
void frmTitelBearbeiten::Abbruch_Click() {
    Tag.clear();
    hide();
    done(QDialog::Rejected);
}

}  // namespace vqx::vodidaz
