#pragma once
// The help of the shell's dialogs.
#include <functional>
#include <string>

namespace vqx::titel {

// Opens the help file "KelmoranVQX.CHM" of the program folder with the
// desktop's viewer (no topics on this platform); a missing file is reported
// through `melde` (the edition's status log) with its topic number.
void ZeigeHilfethema(int thema, const std::function<void(const std::string&)>& melde);

}  // namespace vqx::titel
