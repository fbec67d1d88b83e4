#include "platform/signale.h"

#include "platform/meldung.h"

namespace vqx {

// One mechanism for every program: platform/meldung.h's quit signals, which
// also close open dialogs and bound the time to the end.
bool BeendeBeiSignal(std::function<void()> beenden) {
    installiereBeendeSignale(std::move(beenden));
    return true;
}

}  // namespace vqx
