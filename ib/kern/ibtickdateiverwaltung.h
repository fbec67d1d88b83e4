#pragma once
// Deleting and moving the tick files of a rec_ib title.
#include "core/tickdateiverwaltung.h"
#include "ib/kern/ibdateinamen.h"

namespace vqx {
class clTitelobjekt;
}

namespace vqx::IBModul {

// Deletes the title's tick files of the trade, ask, bid and bid/ask-volume
// kinds and of the ten depth levels on each side (not the position files).
// Returns how many of them existed and could not be deleted.
std::int32_t LoescheTickdateien(clTitelobjekt& titel);

// Moves the tick file of one price kind from the title's catalogue folder into
// the folder of catalogue `zielKatalog` (created when missing), asking before
// it replaces recorded data there and offering a retry when the move fails.
// True: go on with the next file; False: the user cancelled the whole move.
// The title's Katalog is left as it was; the caller sets it afterwards.
bool VerschiebeTickdatei(clTitelobjekt& titel, std::int32_t kursart, const std::string& zielKatalog);

using vqx::FindeTickdatei;

}  // namespace vqx::IBModul
