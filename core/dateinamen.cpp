#include "core/dateinamen.h"

#include <sys/stat.h>

#include <unordered_map>

#include "core/programm.h"
#include "platform/dateien.h"
#include "platform/deutsch.h"

namespace vqx {

std::string KursartSuffix(const Suffixtabelle& tabelle, std::int32_t k) {
    for (const auto& [art, suffix] : tabelle.arten)
        if (art == k) return std::string(suffix);
    const int n = tabelle.tiefeEbenen;
    if (n == 0) {
        if (k <= -200) return std::string(tabelle.bidTiefe) + std::to_string(-(k + 200));
        if (k <= -100) return std::string(tabelle.askTiefe) + std::to_string(-(k + 100));
        return {};
    }
    if (k <= -101 && k >= -100 - n) return std::string(tabelle.askTiefe) + std::to_string(-100 - k);
    if (k <= -201 && k >= -200 - n) return std::string(tabelle.bidTiefe) + std::to_string(-200 - k);
    return {};
}

std::string BereinigeDateiname(std::string_view text, std::string_view zeichen) {
    std::string r(text);
    for (char& c : r)
        if (zeichen.find(c) != std::string_view::npos) c = '-';
    return r;
}

std::string BereinigeOrdnername(std::string_view text, std::string_view zeichen) {
    std::string r = BereinigeDateiname(text, zeichen);
    for (char& c : r)
        if (c == '/' || c == '\\' || c == '\0') c = '-';
    if (!r.empty() && r.find_first_not_of('.') == std::string::npos) r.assign(r.size(), '-');
    return r;
}

namespace {
// Folders known to exist, by data root and catalogue. Every tick asks for its
// folder; a stat per tick would cost more than the append itself. A folder
// removed while the program runs is found again by the writer (VergissKatalogordner).
std::unordered_map<std::string, std::string>& bekannteOrdner() {
    static std::unordered_map<std::string, std::string> ordner;
    return ordner;
}
}  // namespace

std::string ErmittleKatalogordner(const std::string& datenordner, std::string_view roh) {
    std::string wurzel = mitTrenner(datenordner);
    std::string katalog = BereinigeOrdnername(roh);
    if (katalog.empty()) return wurzel;
    std::string pfad = wurzel + katalog + "/";
    auto& bekannt = bekannteOrdner();
    if (auto it = bekannt.find(pfad); it != bekannt.end()) return it->second;
    std::string ergebnis = pfad;
    if (!ordnerExistiert(pfad)) {
        if (auto anders = findeEintragOhneFall(wurzel, katalog);
            anders && ordnerExistiert(wurzel + *anders))
            ergebnis = wurzel + *anders + "/";
        else
            ::mkdir(pfad.c_str(), 0755);  // one level; a failure shows when the file is opened
    }
    if (ordnerExistiert(ergebnis)) bekannt.emplace(pfad, ergebnis);
    return ergebnis;
}

void VergissKatalogordner(const std::string& ordner) {
    auto& bekannt = bekannteOrdner();
    for (auto it = bekannt.begin(); it != bekannt.end();)
        it = it->second == ordner ? bekannt.erase(it) : std::next(it);
}

}  // namespace vqx
