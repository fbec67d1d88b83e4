#pragma once
// What the rec_vodidaz program joins that its rooms keep apart: the title
// forms and the tick-file chooser behind the main window's commands, the
// symbol-list builder of the first start, the converter behind the options
// dialog's hidden button, the settings and help of the title manager, and
// the host's market-depth server around the login and the unload.
namespace vqx::vodidaz::VodidazModul {

// Fills the start-up's hooks; called once before Main.
void VerdrahteProgramm();

}  // namespace vqx::vodidaz::VodidazModul
