#pragma once
// sifter's runs over the file list, without widgets: the spike filter (test
// or save), the time correction and the volume correction, each with its
// questions, banner, per-file status lines, beeps and progress. The window
// calls them inside its run frame with the paths of the list at the start of
// the run: rows removed meanwhile are still worked on, rows added meanwhile
// wait for the next run.
//
// And the check a file passes before it enters the file list.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/tickfile/format.h"
#include "sifter/engine/werkbank.h"

namespace vqx::sifter {

// "Nur testen" (nurTesten) and "Daten filtern": a file that cannot be read or
// analysed is reported and passed over.
void FiltereDateien(const std::vector<std::string>& dateien, bool nurTesten, const Filtereinstellungen& e,
                    Laufanzeige& anzeige, std::uint64_t speicherbudget = StandardSpeicherbudget);

// The time correction; a file that cannot be read ends the run.
void ZeitKorrektur(const std::vector<std::string>& dateien, const Zeitkorrektur& k, Laufanzeige& anzeige,
                   std::uint64_t speicherbudget = StandardSpeicherbudget);

// The volume correction, asking before a file already marked; a file that
// cannot be read (or whose question is declined) ends the run.
void EurexKorrektur(const std::vector<std::string>& dateien, Laufanzeige& anzeige,
                    std::uint64_t speicherbudget = StandardSpeicherbudget);

// The header of a file that may enter the file list: nullopt for a missing
// file (never created here), one of at most a header, or one without the
// tick-file magic. `keineHandles` is set when the file could not be opened
// for want of file handles.
std::optional<Tickdateikopf> LeseDateieintrag(const std::string& pfad, bool& keineHandles);

}  // namespace vqx::sifter
