#include "core/dateinamen.h"

#include <sys/stat.h>

#include <unordered_map>

#include "core/programm.h"
#include "core/titelobjekt.h"
#include "platform/dateien.h"
#include "platform/deutsch.h"

namespace vqx::IBModul {

std::string KursartSuffix(std::int32_t k, std::string_view accountName) {
    switch (k) {
        case kursart::Brief: return "-ASK";
        case kursart::Geld: return "-BID";
        case kursart::BAVolumen: return "-BAV";
        case kursart::Position: return "-POS-" + BereinigeDateiname(accountName);
        default: break;
    }
    if (k <= -101 && k >= -110) return "-ASKMT" + std::to_string(-100 - k);
    if (k <= -201 && k >= -210) return "-BIDMT" + std::to_string(-200 - k);
    return {};
}

std::string BereinigeDateiname(std::string_view text) {
    std::string r(text);
    for (char& c : r) {
        switch (c) {
            case '/': case '\\': case ':': case '*': case '?':
            case '"': case '<': case '>': case '|': case '\0':
                c = '-';
                break;
            default: break;
        }
    }
    return r;
}

std::string BereinigeOrdnername(std::string_view text) {
    std::string r = BereinigeDateiname(text);
    if (!r.empty() && r.find_first_not_of('.') == std::string::npos) r.assign(r.size(), '-');
    return r;
}

std::string ErmittleDateiname(clTitelobjekt& t, std::int32_t k) {
    if (t.Dateiname.empty()) {
        std::string b = t.Symbol + "@" + t.Börsenplatz + "_" + t.Typ;
        if (!t.Laufzeit.empty()) b += "_" + t.Laufzeit;
        if (t.Basispreis > 0) b += "_" + zahlText(t.Basispreis);
        if (!t.Ausübungsrecht.empty()) b += "_" + t.Ausübungsrecht;
        if (!t.Währung.empty()) b += "_" + t.Währung;
        t.Dateiname = BereinigeDateiname(b);
    }
    if (k == kursart::Basisname) return t.Dateiname;
    // A stored name comes from the title list file: clean it on use as well,
    // so no separator inside it can reach another folder.
    return BereinigeDateiname(t.Dateiname) + KursartSuffix(k, t.AccountName) + ".VQX";
}

namespace {
// Folders known to exist, by data root and catalogue. Every tick asks for its
// folder; a stat per tick would cost more than the append itself. A folder
// removed while the program runs is found again by the writer (VergissTitelordner).
std::unordered_map<std::string, std::string>& bekannteOrdner() {
    static std::unordered_map<std::string, std::string> ordner;
    return ordner;
}
}  // namespace

std::string ErmittleTitelordner(const clTitelobjekt& t) {
    std::string wurzel = mitTrenner(Datenordner);
    std::string katalog = BereinigeOrdnername(t.Katalog);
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

void VergissTitelordner(const std::string& ordner) {
    auto& bekannt = bekannteOrdner();
    for (auto it = bekannt.begin(); it != bekannt.end();)
        it = it->second == ordner ? bekannt.erase(it) : std::next(it);
}

}  // namespace vqx::IBModul
