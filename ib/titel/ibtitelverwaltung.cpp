// rec_ib's command 1021: the shared manager over rec_ib's titles with its
// edit dialog, back-fill of marked titles and settings.
#include <QPointer>

#include "ib/kern/ibtitelliste.h"
#include "ib/backfill/datenpflege.h"
#include "ib/dialoge/frmVQXEinstellungen.h"
#include "ib/titel/frmTitelBearbeiten.h"
#include "ib/titel/frmTitelParaTabelle.h"
#include "recorder/frmTitelverwaltung.h"
#include "ib/titel/ibtitelbestand.h"

namespace vqx {

namespace IBModul {
void ZeigeTitelverwaltung(QWidget* eltern) {
    QPointer<frmTitelverwaltung> f = new frmTitelverwaltung(titel::IBTitel(), eltern);
    f->Bearbeite = [f](std::int32_t id) { return BearbeiteTitel(titel::IBTitel(), id, f); };
    f->Datenpflege = [](const std::vector<std::int32_t>& ids) {
        std::vector<std::shared_ptr<clTitelobjekt>> titel;
        for (std::int32_t id : ids)
            if (auto t = Titelsammlung.finde(id)) titel.push_back(t);
        DatenpflegeMarkierteTitel(titel);
    };
    f->Einstellungen = [] { ZeigeEinstellungen(); };
    f->Kontrakte = [f] { ZeigeKontrakttabelle(f); };
    f->LOrdner_Click();  // the buttons behind the hooks
    f->exec();
    delete f.data();
}
}  // namespace IBModul

}  // namespace vqx
