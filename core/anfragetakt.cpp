#include "core/anfragetakt.h"

#include <chrono>
#include <cmath>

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
    // The wait sleeps until the mark's moment; the monotonic bound ends it
    // should the wall clock jump backwards.
    const double bisZiel =
        std::ceil((static_cast<double>(ziel) - sekundenSeitMitternacht()) * 1000.0);
    const auto frist = std::chrono::milliseconds(
        bisZiel > 1100.0 ? 1100 : bisZiel > 0.0 ? static_cast<std::int64_t>(bisZiel) : 0);
    ereignisse().warteBis(
        [ziel] { return static_cast<float>(sekundenSeitMitternacht()) >= ziel; }, frist);
    marke_ = static_cast<float>(sekundenSeitMitternacht());
    anzahl_ = 0;
}

}  // namespace vqx
