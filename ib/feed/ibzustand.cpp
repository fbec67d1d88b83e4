#include "ib/feed/ibzustand.h"

namespace vqx::IBModul {

void SetzeZustandZurueck() {
    LetzteTickzeit = 0;
    LetzteTickzeitMs = 0;
    Programmstart = 0;
    NeustartAngefordert = false;
    BeendenAngefordert = false;
    Minutenmarke = 0;
    Inspektorordner.clear();
    StartDatenpflegeZaehler = 0;
    BackfillLaeuft = false;
    Datenpflegewarteschlange.clear();
    Aufzeichnung = {};
    TwsUhr = {};
}

}  // namespace vqx::IBModul
