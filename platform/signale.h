#pragma once
// Ctrl+C (INT), TERM and a hang-up (HUP) as a quit: the signal only wakes the event loop, which
// then runs the program's own quit (the main window's unload that saves what
// it saves). Call once, after the QCoreApplication exists.
#include <functional>

namespace vqx {

// False when the wake-up channel could not be made (the signals then keep
// their default action).
bool BeendeBeiSignal(std::function<void()> beenden);

}  // namespace vqx
