#pragma once
// Names and folders of tick files: one file per title and price kind,
// "<base name><suffix>.VQX" in the folder of the title's catalogue. The
// editions differ in their suffix table and in which characters their folder
// cleaner replaces; both are parameters here.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace vqx {

// An edition's file-name suffixes by price kind.
struct Suffixtabelle {
    std::span<const std::pair<std::int32_t, std::string_view>> arten;
    std::string_view askTiefe;  // + level, for kinds -100 - level
    std::string_view bidTiefe;  // + level, for kinds -200 - level
    // 0: every kind from -199 to -100 is ask depth and every kind of -200 or
    // less bid depth; otherwise only the levels 1 to this many.
    int tiefeEbenen = 10;
};
// The suffix of the kind ("" for a kind the table does not name).
std::string KursartSuffix(const Suffixtabelle& tabelle, std::int32_t kursart);

// The characters every file name loses (to "-"): / \ : * ? " < > | and NUL.
inline constexpr std::string_view DateinamenZeichen{"/\\:*?\"<>|\0", 10};
// What a catalogue named after a source's list (a Tai-Pan RT catalogue, a
// b.i.s course-list file) loses besides: brackets, braces and the apostrophe.
inline constexpr std::string_view KatalognamenZeichen = "()[]{}/\\:*?'\"<>|";

// The text with each character of `zeichen` replaced by "-".
std::string BereinigeDateiname(std::string_view text, std::string_view zeichen = DateinamenZeichen);

// A catalogue or other single folder name taken from a title, the user or the
// data source: each character of `zeichen` and every path separator replaced
// by "-", and "." or ".." (any name of dots only) by dashes, so it can never
// lead out of the data folder.
std::string BereinigeOrdnername(std::string_view text, std::string_view zeichen = DateinamenZeichen);

// The folder of catalogue `katalog` (cleaned as a folder name) under
// `datenordner`, ending in "/"; created (one level) when missing. A folder
// that exists under another spelling of the catalogue is used instead of a
// second one. An empty catalogue is the data folder itself.
std::string ErmittleKatalogordner(const std::string& datenordner, std::string_view katalog);
// Forgets that the folder exists (it vanished while the program ran), so the
// next ErmittleKatalogordner checks and creates it again.
void VergissKatalogordner(const std::string& ordner);

}  // namespace vqx
