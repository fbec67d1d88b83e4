#pragma once
// rec_ib's side of the tick-file library: its header builder and the writer
// and merge entry points for a title and price kind.
#include <cstdint>
#include <vector>

#include "core/tickfile/format.h"
#include "core/titelobjekt.h"

namespace vqx::IBModul {

// Fills the zero-filled header image for title and price kind: names, feed
// text, and the contract fields.
void BaueTickdateikopf(Tickdateikopf& kopf, clTitelobjekt& titel, std::int32_t kursart);
// Sets Quelle "IB", Kontrakt (eleven values joined by ";") and KursartName.
void SetzeKontraktfelder(Tickdateikopf& kopf, std::int16_t kursart, const clTitelobjekt& titel);

}  // namespace vqx::IBModul
