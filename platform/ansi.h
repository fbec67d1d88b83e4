#pragma once
// The ANSI code page of the originals is Windows-1252. Text inside the programs
// is UTF-8; it is converted at the file boundaries that store ANSI bytes
// (tick-file headers, INI files, title lists, log and export files).
#include <string>
#include <string_view>

namespace vqx {

// UTF-8 to Windows-1252. A character the code page cannot hold becomes '?';
// invalid UTF-8 bytes become '?' as well, one for each byte. Invalid are also
// over-long forms, surrogates and values beyond U+10FFFF, so no byte of the
// result comes from anything but the shortest form of its character.
std::string zuAnsi(std::string_view utf8);

// Windows-1252 to UTF-8. The five undefined bytes (81, 8D, 8F, 90, 9D) map to
// the C1 control characters of the same value, as Windows does.
std::string ausAnsi(std::string_view ansi);

// True when every character of the UTF-8 text has a Windows-1252 byte.
bool istAnsiDarstellbar(std::string_view utf8);

}  // namespace vqx
