#pragma once
// Small text helpers over UTF-8 strings. Case-insensitive comparison goes
// through Qt so German letters (Ä/ä, Ö/ö, Ü/ü) compare as the originals did.
#include <string>
#include <string_view>
#include <vector>

namespace vqx {

std::string klein(std::string_view utf8);  // lower case (LCase)
std::string gross(std::string_view utf8);  // upper case (UCase)
bool gleichOhneFall(std::string_view a, std::string_view b);

// Blanks only, as the original's Trim (tabs and line ends stay).
std::string_view trimmeLeer(std::string_view s);
std::string trimme(std::string_view s);

// Splits at every separator; "a,,b," gives "a", "", "b", "".
std::vector<std::string> teileText(std::string_view s, char trenner);

// Replaces every occurrence of `was` by `durch`.
std::string ersetzeAlle(std::string s, std::string_view was, std::string_view durch);

bool endetMit(std::string_view s, std::string_view ende);
bool beginntMit(std::string_view s, std::string_view anfang);

}  // namespace vqx
