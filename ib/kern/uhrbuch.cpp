#include "ib/kern/uhrbuch.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace vqx {
namespace {

bool vor(const Tickdatensatz& a, const Tickdatensatz& b) {
    return std::tie(a.Zeitpunkt, a.Kurs, a.Volumen) < std::tie(b.Zeitpunkt, b.Kurs, b.Volumen);
}

bool gleich(const Tickdatensatz& a, const Tickdatensatz& b) {
    return std::abs(a.Zeitpunkt - b.Zeitpunkt) <= NahtstellenToleranz && a.Kurs == b.Kurs && a.Volumen == b.Volumen;
}

bool in(std::span<const Zeitspanne> spannen, double z) {
    return std::any_of(spannen.begin(), spannen.end(), [z](const Zeitspanne& s) {
        return z >= s.von - NahtstellenToleranz && z <= s.bis + NahtstellenToleranz;
    });
}

}  // namespace

std::vector<bool> Uhrbuch::inTwsSekunden(std::span<const Tickdatensatz> gespeichert) const {
    std::vector<bool> r(gespeichert.size(), false);
    if (saetze_.empty()) return r;
    std::vector<bool> vergeben(saetze_.size(), false);
    for (std::size_t i = 0; i < gespeichert.size(); ++i) {
        const Tickdatensatz& s = gespeichert[i];
        auto it = std::lower_bound(saetze_.begin(), saetze_.end(), s.Zeitpunkt - NahtstellenToleranz,
                                   [](const Tickdatensatz& a, double z) { return a.Zeitpunkt < z; });
        for (; it != saetze_.end() && it->Zeitpunkt <= s.Zeitpunkt + NahtstellenToleranz; ++it) {
            const auto k = static_cast<std::size_t>(it - saetze_.begin());
            if (!vergeben[k] && gleich(*it, s)) {
                vergeben[k] = true;
                r[i] = true;
                break;
            }
        }
    }
    return r;
}

void Uhrbuch::nachMerge(std::span<const Zeitspanne> spannen, std::span<const Tickdatensatz> bleiben,
                        std::span<const Tickdatensatz> historie) {
    std::vector<Tickdatensatz> neu;
    neu.reserve(saetze_.size() + bleiben.size() + historie.size());
    for (const auto& s : saetze_)
        if (!in(spannen, s.Zeitpunkt)) neu.push_back(s);
    neu.insert(neu.end(), bleiben.begin(), bleiben.end());
    if (!historie.empty()) {
        const double ab = historie.back().Zeitpunkt - Reichweite;
        for (const auto& s : historie)
            if (s.Zeitpunkt >= ab) neu.push_back(s);
    }
    std::sort(neu.begin(), neu.end(), vor);
    if (neu.size() > HoechsteSaetze) neu.erase(neu.begin(), neu.end() - static_cast<std::ptrdiff_t>(HoechsteSaetze));
    // What lies further back than a later back-fill can reach goes.
    if (!neu.empty()) {
        const double ab = neu.back().Zeitpunkt - 2 * Reichweite;
        neu.erase(neu.begin(), std::find_if(neu.begin(), neu.end(), [ab](const auto& s) { return s.Zeitpunkt >= ab; }));
    }
    saetze_ = std::move(neu);
}

Uhrteilung TeileNachUhren(std::span<const Tickdatensatz> gespeichert, const std::vector<bool>& tws,
                          std::span<const Zeitspanne> pcSpannen, std::span<const Zeitspanne> twsSpannen) {
    Uhrteilung r;
    r.spannen.assign(pcSpannen.begin(), pcSpannen.end());
    r.spannen.insert(r.spannen.end(), twsSpannen.begin(), twsSpannen.end());
    for (std::size_t i = 0; i < gespeichert.size(); ++i) {
        const Tickdatensatz& s = gespeichert[i];
        if (!in(r.spannen, s.Zeitpunkt)) continue;
        const bool inTws = i < tws.size() && tws[i];
        if (in(inTws ? twsSpannen : pcSpannen, s.Zeitpunkt)) continue;
        r.bleiben.push_back(s);
        if (inTws) r.bleibenTws.push_back(s);
    }
    return r;
}

}  // namespace vqx
