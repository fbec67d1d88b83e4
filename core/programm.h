#pragma once
// Program-wide values of rec_ib that start-up sets and every module reads.
#include <string>

namespace vqx::IBModul {

// The program's own name: its settings live under this application name.
inline std::string AppName = "rec_ib";

// The program folder, ending in "/" (start-up sets it from the platform's
// program folder; tests point it at a temporary folder).
inline std::string Programmordner;

// Root of all tick files, ending in "/" (start-up: "Datenpfad" or
// program folder + "RealtimeData").
inline std::string Datenordner;

// True while a modal dialog that changes titles or options is open; the main
// loop's restart rules and the automatic back-fill start hold back meanwhile.
inline bool DialogOffen = false;

// "/K" on the command line: quit without asking, passed on to the restart.
inline bool KFlag = false;

}  // namespace vqx::IBModul
