/*
 * Builds the dialog for one title's settings: a read-only list of details above, recording options
 * and a backfill priority slider below. AddInfo fills the list, and the slider's signals keep the
 * priority text beside it current. The dialog stores nothing itself; Okay_Click and Abbruch_Click
 * just set Tag and the dialog result, from which the caller can tell whether to take over the
 * widgets' values.
 */
#include "taipan/titel/frmTitelBearbeiten.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/datenpflegereihe.h"
#include "taipan/titel/gemeinsam.h"

namespace vqx::taipan {

namespace {
constexpr int HilfethemaBearbeiten = 8113;
}

frmTitelBearbeiten::frmTitelBearbeiten(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(Titel));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* haupt = new QVBoxLayout(this);

    Frame1 = new QGroupBox(QStringLiteral("Informationen"), this);
    auto* f1 = new QVBoxLayout(Frame1);
    LInfo = new QTreeWidget(Frame1);
    LInfo->setRootIsDecorated(false);
    LInfo->setHeaderLabels({QStringLiteral("Angabe"), QStringLiteral("Angabe")});
    // Integer division: the columns become 94 and 1175 wide.
    LInfo->setColumnWidth(0, 1411 / 15);
    LInfo->setColumnWidth(1, 17639 / 15);
    LInfo->setSelectionMode(QAbstractItemView::NoSelection);
    f1->addWidget(LInfo);
    haupt->addWidget(Frame1, 1);

    Frame2 = new QGroupBox(QStringLiteral("Optionen"), this);
    auto* f2 = new QVBoxLayout(Frame2);
    optTicksZusammenfassen = new QCheckBox(QStringLiteral(" &Gleiche Ticks mit 0-Volumen zusammenfassen"), Frame2);
    optTicksZusammenfassen->setToolTip(
        QStringLiteral("0-Volumen-Ticks mit selben Zeitstempel und Kurs zusammenfassen (Devisen)"));
    optKeinWochenende = new QCheckBox(QStringLiteral(" &Keine Daten von Samstag/Sonntag verwenden"), Frame2);
    optKeinWochenende->setToolTip(QStringLiteral(
        "Wenn aktiv, werden Daten vom Wochenende weder aufgezeichnet noch bei der Datenpflege geladen"));
    optMarkttiefe = new QCheckBox(QStringLiteral(" &Markttiefe für diesen Titel immer aufzeichnen"), Frame2);
    optMarkttiefe->setToolTip(
        QStringLiteral("Markttiefe aufzeichnen, falls der Titel aktiv ist und die Markttiefe geliefert wird"));
    f2->addWidget(optTicksZusammenfassen);
    f2->addWidget(optKeinWochenende);
    f2->addWidget(optMarkttiefe);
    Label1 = new QLabel(QStringLiteral("&Priorität beim Backfill"), Frame2);
    BackFillPrioSchieber = new QSlider(Qt::Horizontal, Frame2);
    // Symmetric around 0, the value a new slider starts with. The page step of 1 below makes a
    // click beside the handle move one level, like an arrow key.
    BackFillPrioSchieber->setRange(-5, 5);
    BackFillPrioSchieber->setSingleStep(1);
    BackFillPrioSchieber->setPageStep(1);
    BackFillPrioSchieber->setTickPosition(QSlider::TicksBelow);
    // A label takes no focus itself; as its buddy the slider gets it when the label's "&P"
    // shortcut is pressed.
    Label1->setBuddy(BackFillPrioSchieber);
    // Needs its text here because setting a slider to the value it already has emits no
    // valueChanged: a title with priority 0 would otherwise show an empty label.
    BackfillPrioInfo = new QLabel(QStringLiteral("(normal)"), Frame2);
    auto* prio = new QHBoxLayout;
    prio->addWidget(Label1);
    prio->addWidget(BackFillPrioSchieber, 1);
    prio->addWidget(BackfillPrioInfo);
    f2->addLayout(prio);
    haupt->addWidget(Frame2);

    Hilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    // Without this, a push button in a dialog becomes the default once it has the focus, and Enter
    // would open the help instead of confirming. Abbruch is set the same way.
    Hilfe->setAutoDefault(false);
    Okay = new QPushButton(QStringLiteral("OK"), this);
    Okay->setToolTip(QStringLiteral("Schließt den Dialog und speichert alle Einstellungen ab"));
    Okay->setDefault(true);
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    Abbruch->setToolTip(QStringLiteral("Schließt den Dialog und verwirft alle Angaben"));
    Abbruch->setAutoDefault(false);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->addWidget(Hilfe);
    knoepfe->addStretch(1);
    knoepfe->addWidget(Okay);
    knoepfe->addWidget(Abbruch);
    haupt->addLayout(knoepfe);
    resize(560, 460);

    connect(BackFillPrioSchieber, &QSlider::valueChanged, this, [this] { BackFillPrioSchieber_Change(); });
    // Qt emits sliderMoved before it updates the value, so both signals are needed: this one for
    // dragging, valueChanged for keys, clicks and setValue.
    connect(BackFillPrioSchieber, &QSlider::sliderMoved, this, [this] { BackFillPrioSchieber_Change(); });
    connect(Okay, &QPushButton::clicked, this, [this] { Okay_Click(); });
    connect(Abbruch, &QPushButton::clicked, this, [this] { Abbruch_Click(); });
    // Qualified because the button member Hilfe hides the function of the same name.
    connect(Hilfe, &QPushButton::clicked, this, [] { taipan::Hilfe(HilfethemaBearbeiten); });
}

void frmTitelBearbeiten::AddInfo(const std::string& angabe, const std::string& wert) {
    // Passing the tree as parent appends the row and hands its ownership to the tree.
    new QTreeWidgetItem(LInfo, {QString::fromStdString(angabe), QString::fromStdString(wert)});
}

void frmTitelBearbeiten::BackFillPrioSchieber_Change() {
    // While dragging the slider's position leads its value.
    const int wert = BackFillPrioSchieber->isSliderDown() ? BackFillPrioSchieber->sliderPosition()
                                                          : BackFillPrioSchieber->value();
    // The slider's range of -5 to 5 keeps the narrowing to 16 bits lossless. Dragging from 0 to 3
    // already passes 3 here while value() still returns 0.
    BackfillPrioInfo->setText(
        QString::fromStdString(ErmittlePrioritaetsText(static_cast<std::int16_t>(wert), true)));
}

void frmTitelBearbeiten::Okay_Click() {
    // Set before done(), which ends a running exec() and lets the caller go on to read Tag.
    Tag = QStringLiteral("OK");
    hide();
    done(QDialog::Accepted);
}

void frmTitelBearbeiten::Abbruch_Click() {
    // Cleared so that an "OK" from an earlier use of the same dialog object does not survive a
    // cancel.
    Tag.clear();
    hide();
    done(QDialog::Rejected);
}

}  // namespace vqx::taipan
