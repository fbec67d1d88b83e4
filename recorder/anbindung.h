#pragma once
// The viewer as the shell's windows open it (the price-kind picker, the
// manager, the monitor). Empty: nothing opens. Each program points it at
// datascope at start-up; tests point it at a recorder of their own.
#include <functional>
#include <string>

class QWidget;

namespace vqx {

namespace IBModul {
// The tick-file viewer: opens the file over the given window (modal, no date).
// Empty while the viewer does not exist.
inline std::function<void(const std::string& datei, QWidget* fenster)> ShowDateninspektor;
}  // namespace IBModul

}  // namespace vqx
