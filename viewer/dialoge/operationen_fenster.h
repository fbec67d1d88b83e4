#pragma once
// The operation buttons of a viewer window: each shows its dialog, hands the
// input to the engine (engine/operationen.h) and re-reads the file; the
// rewriting ones inside the window's Umschreibrahmen.
#include <string>

#include "viewer/frmDatenInspektor.h"

namespace vqx {

// The hooks for one window (each window keeps its own last search).
Inspektoroperationen InspektorOperationen();

namespace Hauptmodul {
// The path last chosen in one of the viewer's file dialogs during this run
// (import and export share it).
std::string& LetzterPfad();
}  // namespace Hauptmodul

}  // namespace vqx
