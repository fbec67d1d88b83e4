#include "core/aufzeichnungsende.h"

#include <algorithm>
#include <cmath>

#include "platform/deutsch.h"
#include "platform/text.h"

namespace vqx {
namespace {
// A gap's start and a back-fill's start come from the same stored number or
// tick time; this only absorbs the text round trip of the stored value.
constexpr double Toleranz = 0.001 / 86400.0;
}  // namespace

void Aufzeichnungsende::oeffneLuecke(double von) {
    if (!(von > 0)) return;
    for (auto& l : luecken_)
        if (std::abs(l.von - von) <= Toleranz) {
            // The same gap once. Opened again (the connection lost again
            // before a tick came) it waits for a run that begins after this:
            // a run under way began before the new outage.
            l.genommen = 0;
            l.offen.clear();
            return;
        }
    // A source that drops the connection again and again must not grow the
    // list: past the bound the newest gap joins the one before it, which then
    // waits for a back-fill from its own start (the stored end only ever
    // stays further back for it).
    if (luecken_.size() >= HoechsteLuecken) {
        auto& vorige = luecken_.back();
        vorige.von = std::min(vorige.von, von);
        vorige.genommen = 0;
        vorige.offen.clear();
        return;
    }
    luecken_.push_back({von, 0, {}});
}

Aufzeichnungsende::Lauf Aufzeichnungsende::beginneNachtrag(double ab, const std::vector<std::string>& titel) {
    const Lauf lauf = ++letzterLauf_;
    for (auto& l : luecken_) {
        if (!(l.von >= ab - Toleranz)) continue;
        l.genommen = lauf;
        l.offen = titel;
    }
    std::erase_if(luecken_, [](const Luecke& l) { return l.genommen != 0 && l.offen.empty(); });
    return lauf;
}

void Aufzeichnungsende::titelFertig(Lauf lauf, std::string_view titel) {
    if (lauf == 0) return;
    for (auto& l : luecken_) {
        if (l.genommen != lauf) continue;
        std::erase_if(l.offen, [&](const std::string& t) { return gleichOhneFall(t, titel); });
    }
    std::erase_if(luecken_, [](const Luecke& l) { return l.genommen != 0 && l.offen.empty(); });
}

void Aufzeichnungsende::titelBis(Lauf lauf, std::string_view titel, double bis) {
    if (lauf == 0 || !(bis > 0)) return;
    bool weiter = false;
    for (auto& l : luecken_) {
        if (l.genommen != lauf || !(bis > l.von + Toleranz)) continue;
        weiter = std::erase_if(l.offen, [&](const std::string& t) { return gleichOhneFall(t, titel); }) > 0 || weiter;
    }
    if (!weiter) return;
    std::erase_if(luecken_, [](const Luecke& l) { return l.genommen != 0 && l.offen.empty(); });
    oeffneLuecke(bis);
}

double Aufzeichnungsende::zuSpeichern(double letzteLive) const {
    if (luecken_.empty()) return letzteLive > 0 ? letzteLive : 0;
    double aeltester = luecken_.front().von;
    for (const auto& l : luecken_) aeltester = std::min(aeltester, l.von);
    return aeltester;
}

double Aufzeichnungsende::offenFuer(std::string_view titel) const {
    double r = 0;
    for (const auto& l : luecken_) {
        const bool wartet = l.genommen == 0 || std::any_of(l.offen.begin(), l.offen.end(), [&](const std::string& t) {
                                return gleichOhneFall(t, titel);
                            });
        if (wartet && (r == 0 || l.von < r)) r = l.von;
    }
    return r;
}

std::string Aufzeichnungsende::alsText(double ole) { return ersetzeAlle(zahlText(ole, 17), ",", "."); }

}  // namespace vqx
