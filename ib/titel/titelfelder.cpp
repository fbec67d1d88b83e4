/*
 * Passes the title dialogs' help request to ZeigeHilfedatei, with the program folder and a status
 * log callback.
 */
#include "ib/titel/titelfelder.h"

#include <string>

#include "core/programm.h"
#include "formulare/hilfe.h"
#include "ib/kern/ibprotokoll.h"

namespace vqx::titel {

void ZeigeHilfethema(int) {
    ZeigeHilfedatei(IBModul::Programmordner,
                    [](const std::string& text) { IBModul::NeueStatusMeldung(text); });
}

}  // namespace vqx::titel
