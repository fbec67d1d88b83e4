#pragma once
// What every edition's title wizard ("Titelassistent", command 1020) shares:
// the check of the sub-folder typed for a new title, the hint of its "Info"
// button, and where the last folder shown is kept.
#include <optional>
#include <string>
#include <string_view>

#include "core/dateinamen.h"

namespace vqx::titel {

// Settings of the running program: the folder shown when the wizard closed.
inline constexpr const char* AssistentSektion = "Titelauswahl";
inline constexpr const char* AssistentOrdnerSchluessel = "OrdnerIndex";

// The folder typed for a new title, trimmed of blanks (written back): the
// message when it is empty or cannot be a single folder below the data
// folder (a character of `zeichen` or a path separator, or "." and "..");
// nullopt when it can. The message names the nine characters of every
// file name, whatever `zeichen` holds besides.
std::optional<std::string> PruefeUnterordner(std::string& ordner,
                                             std::string_view zeichen = DateinamenZeichen);

// The "Info" text: where a title of the folder `beispiel` would be kept.
std::string UnterordnerHinweis(std::string datenordner, std::string_view beispiel);

}  // namespace vqx::titel
