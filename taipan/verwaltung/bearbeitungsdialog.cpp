// The edit dialog frmTitelBearbeiten behind the manager's edit command.
#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QSlider>
#include <QTreeWidget>

#include "taipan/titel/frmTitelBearbeiten.h"
#include "taipan/verwaltung/titelbearbeitung.h"

namespace vqx::TaiPanRTModul {
namespace {

// Values are 0 off, 1 on and 2 mixed. The third state is offered only if the box starts mixed, so
// a plain on/off box cannot be clicked into it.
void setze(QCheckBox* box, int wert) {
    box->setTristate(wert == 2);
    box->setCheckState(wert == 2 ? Qt::PartiallyChecked : wert != 0 ? Qt::Checked : Qt::Unchecked);
}

// The inverse of setze: a mixed box nobody touched gives 2 again.
int wert(const QCheckBox* box) {
    switch (box->checkState()) {
        case Qt::PartiallyChecked: return 2;
        case Qt::Checked: return 1;
        default: return 0;
    }
}

}  // namespace

std::optional<Titeleinstellungen> ZeigeTitelBearbeiten(const Bearbeitungsvorlage& v) {
    // exec runs an event loop in which the parent may be destroyed and take the dialog with it;
    // the QPointer then turns null.
    QPointer<taipan::frmTitelBearbeiten> d = new taipan::frmTitelBearbeiten(QApplication::activeModalWidget());
    if (v.mehrere) {
        // The lines of the hint fill the list's width.
        d->LInfo->setColumnWidth(0, d->LInfo->columnWidth(0) * 4);
        d->LInfo->setColumnCount(1);
    }
    d->LInfo->clear();
    for (const auto& [angabe, inhalt] : v.info) d->AddInfo(angabe, inhalt);
    setze(d->optMarkttiefe, v.werte.Markttiefe);
    setze(d->optKeinWochenende, v.werte.KeinWochenende);
    setze(d->optTicksZusammenfassen, v.werte.TicksZusammenfassen);
    // The priority text follows the slider's changes only: one change at least.
    d->BackFillPrioSchieber->setValue(-2);
    // QSlider signals only a changed value. If it stands at 0 and 0 is wanted, the detour over -2
    // still produces a change.
    d->BackFillPrioSchieber->setValue(v.werte.Prioritaet);
    d->exec();
    std::optional<Titeleinstellungen> ergebnis;
    // Without the tag "OK" the result stays empty, which tells the caller to change nothing.
    if (d && d->Tag == QLatin1String("OK")) {
        Titeleinstellungen w;
        w.Markttiefe = wert(d->optMarkttiefe);
        w.KeinWochenende = wert(d->optKeinWochenende);
        w.TicksZusammenfassen = wert(d->optTicksZusammenfassen);
        w.Prioritaet = d->BackFillPrioSchieber->value();
        ergebnis = w;
    }
    // Deleting a null pointer does nothing, so this also holds if the parent has already destroyed
    // the dialog.
    delete d.data();
    return ergebnis;
}

}  // namespace vqx::TaiPanRTModul
