/*
 * Builds the modal start hint and keeps the user's answer in Tag. Both buttons only hide the
 * dialog, so Tag and the check box can still be read afterwards. Escape arrives through reject()
 * and counts as "Abbrechen", while close requests are ignored.
 */
#include "recorder/frmStartHinweis.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>


namespace vqx {

// The three texts go into one arg() call, which fills the places in a single pass. With chained
// calls, a folder name containing "%1" would itself be replaced. An empty datenordner gives the
// wording for the default folder.
QString frmStartHinweis::Hinweistext(const QString& datenordner, const StartHinweisHerkunft& herkunft) {
    return QStringLiteral(
               "%1 zeichnet die Echtzeitkurse der aktivierten Titel aus %2 auf: jeden Kurs mit Zeit "
               "und Umsatz, je Titel und Kursart in einer Kursdatei (.VQX), die Kelmoran lesen kann.\n\n"
               "Die Kursdateien entstehen im Ordner %3, je Katalog in einem Unterordner; den Ordner legen Sie "
               "in den Einstellungen fest.\n\n"
               "Mit \"OK\" startet das Programm, mit \"Abbrechen\" wird es beendet.")
        .arg(herkunft.programm, herkunft.quelle,
             datenordner.isEmpty() ? QStringLiteral("\"RealtimeData\" im Programmordner") : datenordner);
}

frmStartHinweis::frmStartHinweis(QWidget* parent, const QString& datenordner, const StartHinweisHerkunft& herkunft)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Hinweis"));
    // No control box: the window closes only through its two buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    Image1 = new QLabel(this);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    Text = new QLabel(Hinweistext(datenordner, herkunft), this);
    Text->setWordWrap(true);
    Text->setMinimumWidth(420);
    optNichtmehrAnzeigen =
        new QCheckBox(QStringLiteral(" &Hinweis &beim nächsten Start nicht mehr anzeigen"), this);
    btnAbbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    Okay = new QPushButton(QStringLiteral("OK"), this);
    Okay->setDefault(true);
    connect(Okay, &QPushButton::clicked, this, &frmStartHinweis::Okay_Click);
    connect(btnAbbrechen, &QPushButton::clicked, this, &frmStartHinweis::btnAbbrechen_Click);

    auto* knoepfe = new QHBoxLayout;
    knoepfe->addWidget(optNichtmehrAnzeigen);
    knoepfe->addStretch();
    knoepfe->addWidget(btnAbbrechen);
    knoepfe->addWidget(Okay);
    auto* oben = new QHBoxLayout;
    oben->addWidget(Image1, 0, Qt::AlignTop);
    oben->addWidget(Text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(oben, 1);
    layout->addLayout(knoepfe);
}

// hide() ends a running exec() but leaves its result at Rejected, even after "OK". Callers must
// therefore go by Tag, not by the return value.
void frmStartHinweis::Okay_Click() {
    Tag = QStringLiteral("OK");
    hide();
}

void frmStartHinweis::btnAbbrechen_Click() {
    Tag.clear();
    hide();
}

// QDialog calls this for Escape. The base version is not run, so Tag is cleared just as by the
// button.
void frmStartHinweis::reject() { btnAbbrechen_Click(); }

void frmStartHinweis::closeEvent(QCloseEvent* e) {
    // Without a control box only the buttons close it.
    e->ignore();
}

}  // namespace vqx
