/*
 * Shows one security's master data as rows of description and value in a single reused dialog.
 * ZeigeStammdaten reads the rows, replaces the window's old content and blocks in exec until
 * Okay_Click ends it.
 */
#include "taipan/titel/frmStammdaten.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/fehler.h"
#include "taipan/modul.h"
#include "taipan/titel/stammdaten.h"

namespace vqx::taipan {

frmStammdaten::frmStammdaten(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Stammdaten"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* v = new QVBoxLayout(this);
    LTitelliste = new QTreeWidget(this);
    LTitelliste->setRootIsDecorated(false);
    LTitelliste->setHeaderLabels({QStringLiteral("Beschreibung"), QStringLiteral("Wert")});
    // Integer division: the columns become 225 and 352 wide.
    LTitelliste->setColumnWidth(0, 3387 / 15);
    LTitelliste->setColumnWidth(1, 5292 / 15);
    v->addWidget(LTitelliste, 1);
    Okay = new QPushButton(QStringLiteral("Schließen"), this);
    Okay->setDefault(true);
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    h->addWidget(Okay);
    v->addLayout(h);
    resize(600, 520);
    connect(Okay, &QPushButton::clicked, this, [this] { Okay_Click(); });
}

void frmStammdaten::AddEintrag(const std::string& Bezeichnung, const std::string& Wert, bool Immer) {
    if (!ZeigeStammdatum(Wert, Immer)) return;
    new QTreeWidgetItem(LTitelliste, {QString::fromStdString(Bezeichnung), QString::fromStdString(Wert)});
}

// The header's reject() also lands here, so Escape ends with Accepted and Tag "OK" too.
void frmStammdaten::Okay_Click() {
    Tag = QStringLiteral("OK");
    hide();
    done(QDialog::Accepted);
}

frmStammdaten& StammdatenFenster() {
    // Parentless and kept for the run.
    static QPointer<frmStammdaten> fenster;
    // QPointer turns null when the window is destroyed, so a later call builds a new one instead
    // of using a dangling pointer.
    if (!fenster) fenster = new frmStammdaten;
    return *fenster;
}

void ZeigeStammdaten(std::int32_t symbolNr, QWidget* eltern) {
    if (symbolNr <= 0) return;
    Stammdatenliste liste;
    // Without a server object nothing is read, yet the window still opens.
    if (TaiPanRTModul::DIVOAnwendung) LeseStammdaten(*TaiPanRTModul::DIVOAnwendung, symbolNr, liste);
    frmStammdaten& f = StammdatenFenster();
    // The shared window still holds the rows of the security shown before.
    f.LTitelliste->clear();
    // The rules were applied while reading; the rows go in as they are.
    for (const auto& z : liste.Zeilen) f.AddEintrag(z.Bezeichnung, z.Wert, true);
    // Parentless, so it outlives the form that asked; placed over it.
    if (eltern) f.move(eltern->geometry().center() - f.rect().center());
    schritt([&] { f.exec(); });
}

}  // namespace vqx::taipan
