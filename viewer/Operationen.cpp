#include "viewer/Operationen.h"

#include "viewer/Hauptmodul.h"

namespace vqx {

Inspektoroperationen OperationenFuer(clDateninspektor&) {
    // No operation exists yet: every operation button stays disabled.
    return {};
}

}  // namespace vqx
