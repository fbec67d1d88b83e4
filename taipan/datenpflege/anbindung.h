#pragma once
// Connects rec_taipan's main window with its data maintenance: docking pane
// 2, the commands 1037 and 1040 (options dialog, then the run in the pane),
// the window logic's automatic starts (queue, reconnection) and the end of a
// run at the window's unload.
namespace vqx {
class DIVO_Hauptfenster;
}

namespace vqx::TaiPanRTModul {

void VerbindeDatenpflege(DIVO_Hauptfenster& fenster);

}  // namespace vqx::TaiPanRTModul
