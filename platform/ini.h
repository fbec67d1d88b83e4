#pragma once
// Windows profile files ("*.ini"): our reader and writer with the semantics
// the programs rely on. The file holds Windows-1252 text; this interface
// speaks UTF-8 and converts at the file boundary.
//
//   - "[Section]" lines open a section, "Key=Value" lines follow it;
//   - section and key names compare without regard to case; the first
//     matching section and, within it, the first matching key win;
//   - blanks and tabs around names and values are ignored, and one pair of
//     matching quotes (" or ') around a value is removed;
//   - a key with an empty value reads as the empty text, not the default;
//   - a missing file reads every default; a write creates the file, changes
//     only the one line and keeps every other line, byte for byte and in order.
#include <cstddef>
#include <string>
#include <string_view>

namespace vqx::ini {

struct Profilwert {
    std::string text;         // UTF-8
    std::size_t zeichen = 0;  // characters copied into the caller's buffer
};

// GetPrivateProfileString: the value of `schluessel` in `sektion`, or the
// default when the key is missing, cut to what a buffer of `puffergroesse`
// characters holds with its closing NUL (at most puffergroesse - 1
// characters). `zeichen` is that count, so a result of puffergroesse - 1
// characters says the value may have been cut.
Profilwert leseProfilText(const std::string& datei, std::string_view sektion,
                          std::string_view schluessel, std::string_view vorgabe,
                          std::size_t puffergroesse);

// WritePrivateProfileString: sets `schluessel` in `sektion` to `wert`; the
// section and key are appended when missing, the file created when missing.
// The file is replaced atomically: a failure (read-only folder, full disk)
// leaves it as it was and returns false.
bool schreibeProfilText(const std::string& datei, std::string_view sektion,
                        std::string_view schluessel, std::string_view wert);

}  // namespace vqx::ini

namespace vqx::ini::detail {

// The line model that profile files and the settings area share. Works on the
// raw bytes of a file; `ansi` says whether they are Windows-1252 (names are
// then compared after conversion) or UTF-8.
struct Stelle {
    bool sektionGefunden = false;
    bool schluesselGefunden = false;
    std::size_t zeileAnfang = 0;     // the key line, when found
    std::size_t zeileEnde = 0;       // end of its text (before the line break)
    std::size_t zeileBisUmbruch = 0; // end including its line break
    std::string_view schluesselText; // the key as the file spells it (trimmed)
    std::string_view wertRoh;        // everything after the "=", untouched
    std::size_t einfuegen = 0;       // where a new key line of the section goes
    bool umbruchFehlt = false;       // the line before `einfuegen` has no line break
};

Stelle suche(std::string_view inhalt, std::string_view sektion, std::string_view schluessel, bool ansi);

// The content with the key set to `wert` (all three in the file's encoding,
// names trimmed); new lines end with `umbruch`.
std::string setze(std::string_view inhalt, const Stelle& s, std::string_view sektion,
                  std::string_view schluessel, std::string_view wert, std::string_view umbruch);

// The content without the key line found at `s`.
std::string entferne(std::string_view inhalt, const Stelle& s);

// Blanks and tabs around a name or value removed.
std::string_view trimmeRaum(std::string_view s);

}  // namespace vqx::ini::detail
