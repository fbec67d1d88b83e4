#pragma once
// The tick-file viewer's interface for every edition: opens one tick file in
// the viewer window. Stable: editions link against these two functions only.
//
// Both run on the calling program's user-interface thread and never raise:
// failures are told to the user in the viewer's message box.
#include <string>

class QWidget;

namespace vqx {

// Datei: full path of the tick file. Fenster: the calling window; the viewer
// opens centred on it. Datum: an OLE date the window moves to (non-modal only;
// 0 = none). IsNonModal false: the window is modal and the call returns when
// it is closed; the caller's timers and data events keep running meanwhile.
// IsNonModal true: the call returns at once, and a later non-modal call for
// the same file (letter case aside) brings that window forward.
// Returns whether a window was shown (false: the user was told why not).
bool ShowDateninspektor(const std::string& Datei, QWidget* Fenster, double Datum = 0,
                        bool IsNonModal = false) noexcept;

// Closes every non-modal viewer window opened with this owner.
void ClearDateninspektor(const QWidget* owner) noexcept;

}  // namespace vqx
