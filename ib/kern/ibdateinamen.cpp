#include "ib/kern/ibdateinamen.h"

#include <sys/stat.h>
#include <unordered_map>
#include "core/programm.h"
#include "ib/kern/titelobjekt.h"
#include "platform/dateien.h"
#include "platform/deutsch.h"

namespace vqx::IBModul {
namespace {
constexpr std::pair<std::int32_t, std::string_view> kArten[] = {
    {kursart::Brief, "-ASK"}, {kursart::Geld, "-BID"}, {kursart::BAVolumen, "-BAV"}};
constexpr Suffixtabelle kSuffixe{kArten, "-ASKMT", "-BIDMT", 10};
}  // namespace

std::string KursartSuffix(std::int32_t k, std::string_view accountName) {
    if (k == kursart::Position) return "-POS-" + BereinigeDateiname(accountName);
    return vqx::KursartSuffix(kSuffixe, k);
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
    // A stored name comes from the title list file: clean it on use as well,
    // so no separator inside it can reach another folder (the bare base
    // name too: it names files and labels alike).
    if (k == kursart::Basisname) return BereinigeDateiname(t.Dateiname);
    return BereinigeDateiname(t.Dateiname) + KursartSuffix(k, t.AccountName) + ".VQX";
}

std::string ErmittleTitelordner(const clTitelobjekt& t) { return ErmittleKatalogordner(Datenordner, t.Katalog); }

void VergissTitelordner(const std::string& ordner) { VergissKatalogordner(ordner); }

}  // namespace vqx::IBModul
