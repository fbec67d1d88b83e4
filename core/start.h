#pragma once
// Start-up routines every edition shares: the command line's switches, the
// data folder, the free-space check and the start of the restart program.
// Each edition passes its own names and folders.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dateien.h"

namespace vqx::start {

// The switches of the command line, found anywhere without regard to case.
struct Kommandozeile {
    bool Quit = false;
    bool Restart = false;
    bool K = false;
    bool AutoNeustart = false;  // "/AUTONEUSTART": started by the restart program
    // "/W" and the number behind its first occurrence ("." as decimal point),
    // at most 32000; 0 without "/W" or a number (below 1: no delay).
    double WSekunden = 0;
    // The number behind the first "/A" (rec_dde's activation interval), as
    // read; 0 without "/A" or a number ("/AutoNeustart" is such an "/A").
    double ASekunden = 0;
};
// Any text is read; nothing on a command line ends the program.
Kommandozeile LeseKommandozeile(const std::string& zeile);

// The application name (settings, mailbox, lock) from the executable's path:
// its file name without ".exe"; `vorgabe` for an empty path.
std::string Anwendungsname(std::string_view programmpfad, const std::string& vorgabe = "rec_ib");

// "Datenpfad" of section "Optionen" of the edition's settings, or the program
// folder with "RealtimeData" when it is empty; ending in "/".
std::string ErmittleDatenordner(const std::string& anwendung, const std::string& programmordner);
// A folder as messages and the registry show it: without trailing "/" (the
// root stays "/").
std::string OhneEndtrenner(std::string ordner);

// Creates the data folder when missing (one level: its parent must exist).
// False when it does not exist afterwards.
bool LegeDatenordnerAn(const std::string& ordner);

// False only when the free space of the file system holding `ordner` is known
// and below the limit (kilobytes).
bool PruefeFreienSpeicher(const std::string& ordner, std::int32_t grenzeKB);
// The start's warning when the file system of the data folder (named in it)
// has less than 20 MB free; the start goes on.
void WarneBeiWenigSpeicher(const std::string& datenordner);

// The restart program `name`: in the program folder, else beside the running
// executable (a profile elsewhere through VQX_PROGRAM_DIR); empty when
// neither has it.
std::string NeustartProgrammPfad(const std::string& programmordner, const std::string& name,
                                 const std::string& ausfuehrungsordner = ausfuehrungsOrdner());
// checkOnly: tells whether the restart program exists (and says so with a
// message when it does not). Otherwise starts it detached ("/K" passed on
// when `k`; the running executable's path in VQX_NEUSTART_PROGRAMM) and
// returns true, or false when it is missing or cannot be started.
bool StarteNeustartProgramm(const std::string& programmordner, const std::string& name, bool k,
                            bool checkOnly);

}  // namespace vqx::start
