#pragma once
// rec_ib's short calls of the shared start-up routines.
#include "core/start.h"

namespace vqx::IBModul {

using Kommandozeile = start::Kommandozeile;
using start::Anwendungsname;
inline Kommandozeile LeseKommandozeile(const std::string& zeile) { return start::LeseKommandozeile(zeile); }

// rec_ib's data folder (its settings, its program folder).
std::string ErmittleDatenordner();
inline bool LegeDatenordnerAn(const std::string& ordner) { return start::LegeDatenordnerAn(ordner); }

// The restart program in the program folder.
inline constexpr const char* NeustartProgrammName = "VQXIBAutoNeustart.exe";


// rec_ib's restart program, "/K" passed on when rec_ib runs with /K.
bool StarteNeustartProgramm(bool checkOnly);

}  // namespace vqx::IBModul
