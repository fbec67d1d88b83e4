// The monitor rows of rec_bis's ticks (filled in once the shared monitor is there).
#include "bis/modul.h"

namespace vqx::bis::BIS_VQXModul {

void SetzeMonitorZeile(clTitelDef&, std::int32_t, const BISKursdaten&, const BISSchluessel&, float,
                       float, double) {}

}  // namespace vqx::bis::BIS_VQXModul
