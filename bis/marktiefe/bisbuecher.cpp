#include "bis/marktiefe/bisbuecher.h"

#include "bis/modul.h"
#include "bis/titeldef.h"
#include "platform/fehler.h"

namespace vqx::bis {

namespace M = BIS_VQXModul;

marktiefe::Tiefendaten AlsTiefendaten(const Level2Daten& d) {
    marktiefe::Tiefendaten t;
    t.LastDatum = d.LastDatum;
    for (std::size_t i = 0; i < 20; ++i) {
        t.L2Kurse[i] = d.L2Kurse[i];
        t.L2Vol[i] = d.L2Vol[i];
    }
    t.MaxVol = d.MaxVol;
    t.MinDiff = d.MinDiff;
    t.LBezahlt = d.LBezahlt;
    t.LBezahltVol = d.LBezahltVol;
    t.LGeld = d.LGeld;
    t.LGeldVol = d.LGeldVol;
    t.LBrief = d.LBrief;
    t.LBriefVol = d.LBriefVol;
    t.MaxKurs = d.MaxKurs;
    t.MinKurs = d.MinKurs;
    t.MaxVolBid = d.MaxVolBid;
    t.MaxVolAsk = d.MaxVolAsk;
    t.MaxKumVol = d.MaxKumVol;
    return t;
}

namespace {
// The title key of a symbol text; nullopt when it cannot be parsed.
std::optional<std::string> schluessel(const std::string& symbol, clTitelDef& titel,
                                      clLevelIITitel& buch) {
    try {
        buch.ParseSymbol(titel, symbol);
        return buch.TitelID;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
}  // namespace

bool BisBuecher::Hinzufuegen(const std::string& symbol) {
    auto titel = std::make_shared<clTitelDef>();
    clLevelIITitel neu;
    const auto key = schluessel(symbol, *titel, neu);
    if (!key) return false;
    auto buch = M::Level2Sammlung.finde(*key);
    if (!buch) {
        buch = std::make_shared<clLevelIITitel>(neu);
        M::Level2Sammlung.fuegeAn(*key, buch);
    }
    schritt([&] { M::InitialisiereDatenstrom({titel}, true); });
    buch->Referenzen += 1;
    return true;
}

void BisBuecher::Entfernen(const std::string& symbol) {
    clTitelDef titel;
    clLevelIITitel neu;
    const auto key = schluessel(symbol, titel, neu);
    if (!key) return;
    if (auto buch = M::Level2Sammlung.finde(*key)) {
        buch->Referenzen -= 1;
        if (buch->Referenzen < 1) M::Level2Sammlung.entferne(*key);
    }
}

bool BisBuecher::Existiert(const std::string& symbol) const {
    clTitelDef titel;
    clLevelIITitel neu;
    const auto key = schluessel(symbol, titel, neu);
    return key && M::Level2Sammlung.finde(*key) != nullptr;
}

void BisBuecher::Leeren() { M::Level2Sammlung.leere(); }

std::vector<std::pair<std::string, marktiefe::Tiefendaten>> BisBuecher::NimmGeaenderte() {
    std::vector<std::pair<std::string, marktiefe::Tiefendaten>> r;
    for (const auto& buch : M::Level2Sammlung.reihe()) {
        if (!buch || !buch->HasChanged) continue;
        r.emplace_back(buch->Symbol, AlsTiefendaten(buch->GetData()));
        buch->HasChanged = false;
    }
    return r;
}

}  // namespace vqx::bis
