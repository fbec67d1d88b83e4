/*
 * Puts the level-II collection behind the interface of the market-depth server. A symbol text is
 * parsed into a title key, and the key finds, adds or removes the book in M::Level2Sammlung. That
 * collection is the state the methods share: a book added by Hinzufuegen is the one NimmGeaenderte
 * later hands out, as a copy in the server's own data type.
 */
#include "bis/marktiefe/bisbuecher.h"

#include "bis/modul.h"
#include "bis/titeldef.h"
#include "platform/fehler.h"

namespace vqx::bis {

namespace M = BIS_VQXModul;

marktiefe::Tiefendaten AlsTiefendaten(const Level2Daten& d) {
    marktiefe::Tiefendaten t;
    t.LastDatum = d.LastDatum;
    // The index must stay as it is: the client prints 9 down to 0 as bid and 10 up to 19 as ask.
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

// Parses into throwaway objects, so asking changes no book. Different texts can give one key, as
// "3,846959,0,0" and "03,846959,0,0" do.
std::optional<std::string> BisBuecher::Schluessel(const std::string& symbol) const {
    clTitelDef titel;
    clLevelIITitel buch;
    return schluessel(symbol, titel, buch);
}

marktiefe::Buecher::Aufnahme BisBuecher::Hinzufuegen(const std::string& symbol) {
    auto titel = std::make_shared<clTitelDef>();
    clLevelIITitel neu;
    const auto key = schluessel(symbol, *titel, neu);
    if (!key) return Aufnahme::Abgelehnt;
    // A book already there is kept with its data and reference count; only the insertion depends
    // on this check, the data stream below is initialised either way.
    if (!M::Level2Sammlung.finde(*key))
        M::Level2Sammlung.fuegeAn(*key, std::make_shared<clLevelIITitel>(neu));
    schritt([&] { M::InitialisiereDatenstrom({titel}, true); });
    return Aufnahme::Angenommen;
}

// rec_bis keeps the b.i.s subscription of a released book.
void BisBuecher::SetzeReferenzen(const std::string& schluessel, int anzahl, bool) {
    auto buch = M::Level2Sammlung.finde(schluessel);
    if (!buch) return;
    if (anzahl < 1)
        M::Level2Sammlung.entferne(schluessel);
    else
        buch->Referenzen = anzahl;
}

bool BisBuecher::Existiert(const std::string& symbol) const {
    const auto key = Schluessel(symbol);
    return key && M::Level2Sammlung.finde(*key) != nullptr;
}

std::vector<std::pair<std::string, marktiefe::Tiefendaten>> BisBuecher::NimmGeaenderte() {
    std::vector<std::pair<std::string, marktiefe::Tiefendaten>> r;
    for (const auto& buch : M::Level2Sammlung.reihe()) {
        if (!buch || !buch->HasChanged) continue;
        r.emplace_back(buch->Symbol, AlsTiefendaten(buch->GetData()));
        // Cleared only after the copy is made, so several changes between two calls give one entry
        // with the latest state.
        buch->HasChanged = false;
    }
    return r;
}

}  // namespace vqx::bis
