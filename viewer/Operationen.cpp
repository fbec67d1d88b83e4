#include "viewer/Operationen.h"

#include "viewer/Hauptmodul.h"
#include "viewer/dialoge/operationen_fenster.h"

namespace vqx {

Inspektoroperationen OperationenFuer(clDateninspektor&) { return InspektorOperationen(); }

}  // namespace vqx
