/*
 * Modal notice with a check box and two buttons, which leaves its answer in Tag: "OK" after Okay,
 * empty after Abbrechen. Both handlers only hide the dialog, so the object and the state of its
 * check box stay readable afterwards.
 */
#include "ib/fenster/frmStartHinweis.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>


namespace vqx {

frmStartHinweis::frmStartHinweis(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Hinweis"));
    // No control box: the window closes only through its two buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    Image1 = new QLabel(this);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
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
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Image1, 1, Qt::AlignCenter);
    layout->addLayout(knoepfe);
}

// hide() ends a running exec() without setting a result code, so exec() returns Rejected for both
// buttons; only Tag tells them apart.
void frmStartHinweis::Okay_Click() {
    Tag = QStringLiteral("OK");
    hide();
}

void frmStartHinweis::btnAbbrechen_Click() {
    Tag.clear();
    hide();
}

// QDialog calls this on Escape; passing it to the Abbrechen handler makes sure Tag is cleared
// there too.
void frmStartHinweis::reject() { btnAbbrechen_Click(); }

void frmStartHinweis::closeEvent(QCloseEvent* e) {
    // Without a control box only the buttons close it.
    e->ignore();
}

}  // namespace vqx
