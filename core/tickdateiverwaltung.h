#pragma once
// Deleting and moving the tick files of a title, for the title dialogs: when a
// title is deleted its files go, when titles move into another catalogue their
// files follow into that catalogue's folder.
#include <cstdint>
#include <optional>
#include <string>

namespace vqx {

// The tick file `name` in `ordner` (ending in "/"): the exact name, or else the
// same name whose extension differs only in letter case ("x.vqx" for
// "x.VQX"). nullopt when there is none.
std::optional<std::string> FindeTickdatei(const std::string& ordner, const std::string& name);

// Deletes the tick file `name` in `ordner` (and the journal of an interrupted
// merge beside it). True when the file existed and is still there.
bool LoescheTickdatei(const std::string& ordner, const std::string& name);

// Moves the tick file `name` from `quellOrdner` into `zielOrdner` (both ending
// in "/"), across file systems too, asking before it replaces recorded data
// there and offering a retry when the move fails; `zusatz` follows the quoted
// file name in those questions (" (<title>)"). True: go on with the next file; False: the user
// cancelled the whole move.
bool VerschiebeTickdatei(const std::string& quellOrdner, const std::string& zielOrdner,
                         const std::string& name, const std::string& zusatz);

}  // namespace vqx
