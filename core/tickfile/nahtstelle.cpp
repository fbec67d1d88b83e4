#include "core/tickfile/nahtstelle.h"

#include <cmath>
#include <unordered_map>

namespace vqx {
namespace {

// One entry per file a back-fill merged into during this run: bounded by the
// files of the titles, not by the ticks.
std::unordered_map<std::string, double>& nahtstellen() {
    static std::unordered_map<std::string, double> m;
    return m;
}

constexpr double SekundenJeTag = 86400.0;

}  // namespace

double LiveAbNahtstelle(const std::string& pfad) {
    const auto& m = nahtstellen();
    if (m.empty()) return 0;  // one test per tick while no merge wrote
    const auto it = m.find(pfad);
    return it == m.end() ? 0 : it->second;
}

double ErsteGanzeSekundeAb(double ole) {
    const double s = ole * SekundenJeTag;
    const double ganz = std::round(s);
    // A stamp that is a whole second but for the arithmetic stays on it.
    if (std::abs(s - ganz) * 1000.0 < 0.1) return ganz / SekundenJeTag;
    return std::ceil(s) / SekundenJeTag;
}

double GanzeSekundeVon(double ole) {
    const double s = ole * SekundenJeTag;
    const double ganz = std::round(s);
    if (std::abs(s - ganz) * 1000.0 < 0.1) return ganz / SekundenJeTag;
    return std::floor(s) / SekundenJeTag;
}

namespace detail {

void SetzeNahtstelle(const std::string& pfad, double liveAb) {
    if (!(liveAb > 0)) return;
    auto [it, neu] = nahtstellen().try_emplace(pfad, liveAb);
    if (!neu && liveAb > it->second) it->second = liveAb;
}

void VergissNahtstellen() { nahtstellen().clear(); }

}  // namespace detail
}  // namespace vqx
