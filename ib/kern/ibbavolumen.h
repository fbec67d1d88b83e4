#pragma once
// The bid/ask volume of a rec_ib title's latest trade.
#include "core/bavolumen.h"
#include "ib/kern/titelobjekt.h"

namespace vqx::IBModul {

// Signed volume of the title's latest trade: positive when taken as bought at
// the ask, negative when sold at the bid, 0 without a trade price yet.
// Updates the title's VorigesMDVorzeichen.
float ErmittleBAVolumen(clTitelobjekt& titel);

}  // namespace vqx::IBModul
