#include "foldertree/dirsetter/frmOrdnerwahl.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include "foldertree/FolderTreeView.h"
#include "platform/meldung.h"

namespace vqx {

frmOrdnerwahl::frmOrdnerwahl(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Ordner wählen"));
    setModal(true);
    Ordnerliste = new FolderTreeView(this, FolderTreeView::Fehlermodus::Meldung);
    btnAbbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    btnOK->setAutoDefault(true);
    btnAbbrechen->setAutoDefault(false);

    auto* knoepfe = new QVBoxLayout;
    knoepfe->addWidget(btnAbbrechen);
    knoepfe->addWidget(btnOK);
    knoepfe->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(Ordnerliste, 1);
    layout->addLayout(knoepfe);
    resize(460, 380);

    connect(btnOK, &QPushButton::clicked, this, &frmOrdnerwahl::btnOK_Click);
    connect(btnAbbrechen, &QPushButton::clicked, this, &frmOrdnerwahl::btnAbbrechen_Click);
}

void frmOrdnerwahl::btnOK_Click() {
    QTreeWidgetItem* gewaehlt = Ordnerliste->SelectedNode();
    if (!gewaehlt || gewaehlt == Ordnerliste->Wurzel()) {
        ZeigeSystemMeldung("Bitte wählen Sie einen Ordner aus. \"Arbeitsplatz\" ist kein Ordner.",
                           meldung::OK + 48);
        return;
    }
    Tag = QStringLiteral("OK");
    hide();
    QDialog::accept();
}

void frmOrdnerwahl::btnAbbrechen_Click() { reject(); }

void frmOrdnerwahl::reject() {
    Tag.clear();
    QDialog::reject();
}

void frmOrdnerwahl::closeEvent(QCloseEvent* e) {
    Tag.clear();
    QDialog::closeEvent(e);
}

}  // namespace vqx
