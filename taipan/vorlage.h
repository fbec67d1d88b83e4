#pragma once
// The sample titles of "DIVO_Titel-Vorlage.dat": every title of the
// simulated server's universe, active, in the folder of its catalogue.
#include "core/wert.h"
#include "taipan/server/simtaipan.h"

namespace vqx::TaiPanRTModul {

// The title list value (lower index 1) of the universe's titles; a
// `zugefuegtAm` above 0 is their date added (else the title's default).
Wert Beispieltitel(const taipan::SimUniversum& universum, double zugefuegtAm = 0);

}  // namespace vqx::TaiPanRTModul
