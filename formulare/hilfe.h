#pragma once
// The help of every program and dialog of the suite: the help file
// "KelmoranVQX.CHM" of the program folder, opened whole with the desktop's
// viewer (this platform has no topic numbers).
#include <functional>
#include <string>

namespace vqx {

inline constexpr const char* Hilfedateiname = "KelmoranVQX.CHM";

// Opens the help file of `programmordner` (empty: the platform's program
// folder), its name matched without regard to case, through `oeffne` (empty:
// the desktop's viewer). True when it opened. Otherwise `melde` (the
// edition's status log) gets "Die Hilfedatei <Pfad> ist nicht vorhanden." or
// "... konnte nicht geöffnet werden.", and the first time in a run the user
// gets the same text through the message routine: a help button inside a
// modal dialog otherwise gives no visible answer.
bool ZeigeHilfedatei(const std::string& programmordner,
                     const std::function<void(const std::string&)>& melde,
                     const std::function<bool(const std::string&)>& oeffne = {});

// The next failure tells the user again, as in a new run.
void VergissHilfehinweis();

}  // namespace vqx
