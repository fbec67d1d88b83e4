#include "foldertree/dirsetter/frmHauptfenster.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include "foldertree/FolderTreeView.h"
#include "foldertree/dirsetter/frmOrdnerwahl.h"
#include "platform/fehler.h"

namespace vqx {

using dirsetter::GemeinsameZeile;

frmHauptfenster::frmHauptfenster(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Datenordner für VQX festlegen"));

    Label1 = new QLabel(QStringLiteral(
        "Sie können hier die Ordner festlegen, in die Kelmoran VQX Realtime-Daten speichert (gegebenenfalls "
        "in weitere Unterordner). Ist kein Ordner angegeben, wird standardmäßig der Order 'RealtimeData' im "
        "Installationsordner von Kelmoran VQX verwendet."));
    Label1->setWordWrap(true);

    Frame1 = new QGroupBox(QStringLiteral("Individuelle Ordner für VQX-Versionen"));
    auto* raster1 = new QGridLayout(Frame1);
    for (std::size_t r = 0; r < dirsetter::Editionen.size(); ++r) {
        Label2[r] = new QLabel(QString::fromUtf8(dirsetter::Editionen[r].beschriftung));
        baueZeile(raster1, static_cast<int>(r), static_cast<int>(r), Label2[r]);
        Label2[r]->setBuddy(txtOrdner[r]);
    }

    Frame2 = new QGroupBox(QStringLiteral("Gemeinsamer Ordner für alle VQX-Versionen"));
    auto* raster2 = new QGridLayout(Frame2);
    optGemeinsameVersion = new QCheckBox(QStringLiteral(" &Verwenden"));
    optGemeinsameVersion->setToolTip(
        QStringLiteral("Gibt an, ob für alle VQX-Versionen derselbe Datenordner verwendet werden soll"));
    baueZeile(raster2, 0, GemeinsameZeile, optGemeinsameVersion);
    // Both frames line their columns up alike.
    for (auto* raster : {raster1, raster2}) {
        raster->setColumnMinimumWidth(0, 110);
        raster->setColumnStretch(1, 1);
    }

    Label3 = new QLabel(QStringLiteral(
        "Die neue Einstellung wird erst wirksam, wenn Sie 'Speichern' klicken und Kelmoran VQX danach neu "
        "starten. Zuvor sollten Sie bereits vorhandene VQX-Dateien in den neuen Datenordner verschieben."));
    Label3->setWordWrap(true);

    btnFertigstellen = new QPushButton(QStringLiteral("Speichern"));
    btnEnde = new QPushButton(QStringLiteral("Schließen"));
    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch(1);
    knoepfe->addWidget(btnFertigstellen);
    knoepfe->addWidget(btnEnde);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Frame1);
    layout->addWidget(Frame2);
    layout->addWidget(Label3);
    layout->addLayout(knoepfe);

    connect(optGemeinsameVersion, &QCheckBox::clicked, this, &frmHauptfenster::optGemeinsameVersion_Click);
    connect(btnFertigstellen, &QPushButton::clicked, this, &frmHauptfenster::btnFertigstellen_Click);
    connect(btnEnde, &QPushButton::clicked, this, &frmHauptfenster::btnEnde_Click);
    // "Schließen" is the cancel button.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &frmHauptfenster::btnEnde_Click);

    resize(640, sizeHint().height());
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    Form_Load();
}

void frmHauptfenster::baueZeile(QGridLayout* raster, int zeile, int index, QWidget* beschriftung) {
    const auto i = static_cast<std::size_t>(index);
    txtOrdner[i] = new QLineEdit;
    txtOrdner[i]->setReadOnly(true);
    txtOrdner[i]->setObjectName(QStringLiteral("txtOrdner_%1").arg(index));
    btnOrdnerwahl[i] = new QPushButton(QStringLiteral("Wählen..."));
    btnSetStandard[i] = new QPushButton(QStringLiteral("Stand."));
    if (index == 0 || index == GemeinsameZeile)
        btnOrdnerwahl[i]->setToolTip(QStringLiteral("Einen Ordner wählen"));
    btnSetStandard[i]->setToolTip(
        QStringLiteral("Auf Standard zurücksetzen (Ordner 'RealtimeData\" im Installationsordner von VQX)"));
    raster->addWidget(beschriftung, zeile, 0);
    raster->addWidget(txtOrdner[i], zeile, 1);
    raster->addWidget(btnOrdnerwahl[i], zeile, 2);
    raster->addWidget(btnSetStandard[i], zeile, 3);
    connect(btnOrdnerwahl[i], &QPushButton::clicked, this, [this, index] { btnOrdnerwahl_Click(index); });
    connect(btnSetStandard[i], &QPushButton::clicked, this, [this, index] { btnSetStandard_Click(index); });
}

void frmHauptfenster::zeigeZeile(int index) {
    txtOrdner[static_cast<std::size_t>(index)]->setText(QString::fromStdString(daten_.text(index)));
}

void frmHauptfenster::Form_Load() {
    daten_.lade();
    for (std::size_t r = 0; r < dirsetter::Editionen.size(); ++r) zeigeZeile(static_cast<int>(r));
    zeigeZeile(GemeinsameZeile);
}

void frmHauptfenster::btnOrdnerwahl_Click(int index) {
    schritt([&] {
        QPointer<frmOrdnerwahl> wahl = new frmOrdnerwahl(this);
        const std::string bisher = daten_.text(index);
        if (!bisher.empty()) wahl->Ordnerliste->setzePath(QString::fromStdString(bisher));
        wahl->exec();
        if (wahl && !wahl->Tag.isEmpty()) {
            daten_.setzeText(index, wahl->Ordnerliste->Path().toStdString());
            zeigeZeile(index);
        }
        delete wahl.data();
    });
}

void frmHauptfenster::btnSetStandard_Click(int index) {
    daten_.setzeStandard(index);
    zeigeZeile(index);
}

void frmHauptfenster::optGemeinsameVersion_Click() {
    const bool an = optGemeinsameVersion->isChecked();
    for (int i = 0; i < Zeilen; ++i) {
        const auto z = static_cast<std::size_t>(i);
        if (!txtOrdner[z]) continue;
        const bool aktiv = i == GemeinsameZeile ? an : !an;
        txtOrdner[z]->setEnabled(aktiv);
        btnOrdnerwahl[z]->setEnabled(aktiv);
        btnSetStandard[z]->setEnabled(aktiv);
    }
    daten_.setzeGemeinsam(an);
}

void frmHauptfenster::btnFertigstellen_Click() { daten_.speichere(); }

void frmHauptfenster::btnEnde_Click() {
    if (!daten_.darfBeenden()) return;
    beendet_ = true;
    close();
}

void frmHauptfenster::closeEvent(QCloseEvent* e) {
    if (!beendet_ && !daten_.darfBeenden()) {
        e->ignore();
        return;
    }
    beendet_ = true;
    e->accept();
}

}  // namespace vqx
