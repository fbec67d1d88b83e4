#pragma once
// The take-over of rec_vodidaz's title edit (the manager's "Bea&rbeiten")
// and of its recording options ("&Einstellungen"), without widgets.
#include <cstdint>
#include <optional>
#include <string>

#include "vodidaz/optionen.h"

namespace vqx::vodidaz {

// The edit dialog's values as confirmed.
struct Titelbearbeitung {
    std::string Symbol, Börsenplatz, Typ;  // texts of the dialog, trimmed here
    bool UseMarkttiefe = false;
    std::string ZeitkorrekturSekunden = "0";  // as typed; the dialog checked it
    bool HasChanged = false;  // symbol, venue or type were touched
};

// Without HasChanged only market depth and time correction change: no file,
// no command. With it: the title leaves the feed under its old identifiers
// (when active; only this title), takes the new ones and its new key (ID),
// so records under them find it at once, the contract fields of its files of
// kinds 1, 2, 3 and 5 are rewritten (nothing else; its file names stay), and
// it is subscribed under the new ones. Refused before anything changes: a
// venue or type not in the tables raises Laufzeitfehler 5; a key another
// title holds gives the message, and the title keeps its old values.
std::optional<std::string> UebernehmeTitelbearbeitung(std::int32_t id, const Titelbearbeitung& neu);


}  // namespace vqx::vodidaz
