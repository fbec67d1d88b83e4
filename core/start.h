#pragma once
// Start-up helpers of rec_ib that other parts use too.
#include <cstdint>
#include <string>

namespace vqx::IBModul {

// The switches of the command line, found anywhere without regard to case.
struct Kommandozeile {
    bool Quit = false;
    bool Restart = false;
    bool K = false;
    // "/W" and the number behind its first occurrence ("." as decimal point),
    // at most 32000; 0 without "/W" or a number.
    double WSekunden = 0;
};
Kommandozeile LeseKommandozeile(const std::string& zeile);

// "Datenpfad" of section "Optionen" in the registry, or the program folder
// with "RealtimeData" when it is empty; ending in "/".
std::string ErmittleDatenordner();
// Creates the data folder when missing (one level: its parent must exist).
// False when it does not exist afterwards.
bool LegeDatenordnerAn(const std::string& ordner);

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
