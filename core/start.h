#pragma once
// Start-up helpers of rec_ib that other parts use too.
#include <cstdint>
#include <string>

namespace vqx::IBModul {

// The restart program in the program folder.
inline constexpr const char* NeustartProgrammName = "VQXIBAutoNeustart.exe";

// False only when the free space of the file system holding the program
// folder is known and below the limit (kilobytes).
bool PruefeFreienSpeicher(std::int32_t grenzeKB);

// checkOnly: tells whether the restart program exists (and says so with a
// message when it does not). Otherwise starts it ("/K" passed on when the
// program runs with /K) and returns True, or False when it is missing.
bool StarteNeustartProgramm(bool checkOnly);

}  // namespace vqx::IBModul
