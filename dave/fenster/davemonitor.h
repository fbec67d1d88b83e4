#pragma once
// rec_dave's side of the shell's tick monitor: its price kinds (1 Bezahlt,
// 2 Brief, 3 Geld; depth ranks in the log only), quote-list rows keyed by the
// title's id, "Verworfen: " before the name of a tick the recording pause
// held back, the depth rank behind the symbol (" (Bid n)", " (Ask n)"), the
// time of day in the log, past 2000 rows the oldest 1000 gone, and the
// settings "dave-Monitor" / "dave-MonitorListe".
#include "dave/titelobjekt.h"
#include "recorder/monitorliste.h"

namespace vqx::dave::DaveModul {

Monitorart DaveMonitorart();
// A title as its monitor row shows it: key id, name the file base name.
Monitortitel DaveMonitortitel(const clTitelobjekt& titel);

}  // namespace vqx::dave::DaveModul
