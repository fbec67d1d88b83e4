#include "core/anfragetakt.h"

#include <chrono>

#include "platform/ereignisse.h"
#include "platform/uhr.h"

namespace vqx {

Anfragetakt::Anfragetakt(std::int32_t anzahl)
    : marke_(static_cast<float>(sekundenSeitMitternacht())), anzahl_(anzahl) {}

void Anfragetakt::vorTitel() {
    if (anzahl_ <= 30) return;
    float jetzt = static_cast<float>(sekundenSeitMitternacht());
    if (marke_ - 0.000001f > jetzt) marke_ = jetzt;  // midnight passed
    const float ziel = marke_ + 1.0f;
    ++wartezeiten_;
    // The monotonic bound ends the wait should the wall clock jump backwards.
    ereignisse().warteBis(
        [ziel] { return static_cast<float>(sekundenSeitMitternacht()) >= ziel; },
        std::chrono::milliseconds(1100));
    marke_ = static_cast<float>(sekundenSeitMitternacht());
    anzahl_ = 0;
}

}  // namespace vqx
