#pragma once
// rec_ib's price kinds and the names and folders of its tick files.
#include "core/dateinamen.h"

namespace vqx {
class clTitelobjekt;
}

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
