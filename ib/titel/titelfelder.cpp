#include "ib/titel/titelfelder.h"

#include <string>

#include "ib/kern/ibprotokoll.h"
#include "recorder/hilfe.h"

namespace vqx::titel {

void ZeigeHilfethema(int thema) {
    ZeigeHilfethema(thema, [](const std::string& text) { IBModul::NeueStatusMeldung(text); });
}

}  // namespace vqx::titel
