#pragma once
// The per-user settings area ("the registry") that every program of the suite
// shares: one file per application, <ordner>/<Application>.ini, with
// "[Section]" and "Key=Value" lines in UTF-8. Names compare without regard to
// case (application names too). Nothing is cached: every call reads or writes
// the file. A write locks the application against other writers, re-reads the
// file, changes the one value and replaces the file atomically, so two
// processes writing at once never lose each other's values and a crash never
// leaves half a file. Values keep every character, blanks included; they
// cannot hold line breaks.
#include <string>
#include <string_view>

namespace vqx::registry {

// $VQX_REGISTRY_DIR when set, else $XDG_CONFIG_HOME/vqx-registry, else
// ~/.config/vqx-registry; always ending in "/".
std::string ordner();

// The stored value, or `vorgabe` when it (or the file) is missing.
std::string lese(std::string_view app, std::string_view sektion, std::string_view schluessel,
                 std::string_view vorgabe);

// Stores the value; false when it could not be stored (the file then stays
// as it was) or cannot be represented (a line break in a name or value, a key
// with "=", an application name that is no plain file name).
bool schreibe(std::string_view app, std::string_view sektion, std::string_view schluessel,
              std::string_view wert);

// Removes the value; a value that does not exist is no error (true).
bool loesche(std::string_view app, std::string_view sektion, std::string_view schluessel);

// Makes the application's file readable and writable by its owner only
// (creating it empty when missing); later writes keep that mode.
bool nurFuerBenutzer(std::string_view app);

}  // namespace vqx::registry
