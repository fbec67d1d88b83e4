#include "ib/titel/titelfelder.h"

#include <string>

#include "ib/kern/ibprotokoll.h"
#include "formulare/hilfe.h"

namespace vqx::titel {

void ZeigeHilfethema(int) {
    ZeigeHilfedatei(IBModul::Programmordner, [](const std::string& text) { IBModul::NeueStatusMeldung(text); });
}

}  // namespace vqx::titel
