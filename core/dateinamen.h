#pragma once
// Names and folders of tick files: one file per title and price kind,
// "<base name><suffix>.VQX" in the folder of the title's catalogue. The
// editions differ in their suffix table and in which characters their folder
// cleaner replaces; both are parameters here. rec_ib's names follow below.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace vqx {
class clTitelobjekt;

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

namespace vqx::IBModul {

// Price kinds (Kursart) of rec_ib.
namespace kursart {
inline constexpr std::int32_t Basisname = -1;  // naming only: the bare base name
inline constexpr std::int32_t Bezahlt = 1;     // trades; also account values
inline constexpr std::int32_t Brief = 2;       // ask
inline constexpr std::int32_t Geld = 3;        // bid
inline constexpr std::int32_t BAVolumen = 5;   // bid/ask-classified trade volume
inline constexpr std::int32_t Position = 6;    // portfolio position of an account
constexpr std::int32_t AskTiefe(int ebene) { return -100 - ebene; }  // depth level 1..10
constexpr std::int32_t BidTiefe(int ebene) { return -200 - ebene; }
}  // namespace kursart

// The file-name suffix of a price kind ("-ASK", "-ASKMT3", "-POS-<account>", "").
std::string KursartSuffix(std::int32_t kursart, std::string_view accountName);

using vqx::BereinigeDateiname;
using vqx::BereinigeOrdnername;

// File name without folder: base name + suffix + ".VQX"; for the kind -1 the
// base name alone. Works the base name out once and keeps it in Dateiname.
std::string ErmittleDateiname(clTitelobjekt& titel, std::int32_t kursart);

// The folder of the title's catalogue under the data folder, ending in "/";
// created (one level) when missing. A folder that exists under another
// spelling of the catalogue is used instead of a second one.
std::string ErmittleTitelordner(const clTitelobjekt& titel);
// Forgets that the folder exists (it vanished while the program ran), so the
// next ErmittleTitelordner checks and creates it again.
void VergissTitelordner(const std::string& ordner);

}  // namespace vqx::IBModul
