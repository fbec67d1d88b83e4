#include "core/aufzeichnungsende.h"

#include <algorithm>
#include <cmath>

#include "platform/deutsch.h"
#include "platform/text.h"
#include "platform/zeitpunkt.h"

namespace vqx {
namespace {
// A gap's start and a back-fill's start come from the same stored number or
// tick time; this only absorbs the text round trip of the stored value.
constexpr double Toleranz = 0.001 / 86400.0;
constexpr std::int64_t ToleranzMs = 1;

// A local time without a known instant: in the repeated hour the earlier
// pass, which a back-fill from it covers as well.
std::int64_t alsMs(double ole) { return unixMsAusOle(ole, Faltung::Frueher); }

// Whether the instant `aMs` (stamped by a clock the offset `aUhr` behind the
// source's) lies before `bMs` by `toleranz` or more: on the source's clock
// where both offsets are known, else as stamped.
bool vor(std::int64_t aMs, std::optional<std::int64_t> aUhr, std::int64_t bMs, std::optional<std::int64_t> bUhr,
         std::int64_t toleranz = 0) {
    if (aUhr && bUhr) return aMs + *aUhr < bMs + *bUhr - toleranz;
    return aMs < bMs - toleranz;
}
}  // namespace

void Aufzeichnungsende::oeffneLuecke(double von, std::int64_t vonMs, std::optional<std::int64_t> uhrMs) {
    if (!(von > 0)) return;
    if (vonMs == 0) vonMs = alsMs(von);
    for (auto& l : luecken_)
        if (std::abs(l.von - von) <= Toleranz) {
            l.vonMs = std::min(l.vonMs, vonMs);
            if (uhrMs) l.uhrMs = uhrMs;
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
    const Luecke neue{von, vonMs, uhrMs, 0, {}};
    if (luecken_.size() >= HoechsteLuecken) {
        auto& vorige = luecken_.back();
        if (vor(neue.vonMs, neue.uhrMs, vorige.vonMs, vorige.uhrMs)) vorige = neue;
        vorige.genommen = 0;
        vorige.offen.clear();
        return;
    }
    luecken_.push_back(neue);
}

Aufzeichnungsende::Lauf Aufzeichnungsende::beginneNachtrag(double ab, const std::vector<std::string>& titel,
                                                           std::int64_t abMs, std::optional<std::int64_t> abUhrMs) {
    const Lauf lauf = ++letzterLauf_;
    const bool alle = ab <= 0;  // every gap starts after it (no number: none)
    if (ab > 0 && abMs == 0) abMs = alsMs(ab);
    for (auto& l : luecken_) {
        if (!(alle || (ab > 0 && !vor(l.vonMs, l.uhrMs, abMs, abUhrMs, ToleranzMs)))) continue;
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

void Aufzeichnungsende::titelBis(Lauf lauf, std::string_view titel, double bis, std::int64_t bisMs) {
    if (lauf == 0 || !(bis > 0)) return;
    // Without its instant, read in its earlier pass the title leaves no gap
    // it may not have reached.
    if (bisMs == 0) bisMs = alsMs(bis);
    bool weiter = false;
    for (auto& l : luecken_) {
        if (l.genommen != lauf || !(bisMs > l.vonMs + ToleranzMs)) continue;
        weiter = std::erase_if(l.offen, [&](const std::string& t) { return gleichOhneFall(t, titel); }) > 0 || weiter;
    }
    if (!weiter) return;
    std::erase_if(luecken_, [](const Luecke& l) { return l.genommen != 0 && l.offen.empty(); });
    oeffneLuecke(bis, bisMs);
}

double Aufzeichnungsende::zuSpeichern(double letzteLive) const {
    if (luecken_.empty()) return letzteLive > 0 ? letzteLive : 0;
    const Luecke* aeltester = &luecken_.front();
    for (const auto& l : luecken_)
        if (vor(l.vonMs, l.uhrMs, aeltester->vonMs, aeltester->uhrMs)) aeltester = &l;
    return aeltester->von;
}

const Aufzeichnungsende::Luecke* Aufzeichnungsende::aeltesteFuer(std::string_view titel) const {
    const Luecke* r = nullptr;
    for (const auto& l : luecken_) {
        const bool wartet = l.genommen == 0 || std::any_of(l.offen.begin(), l.offen.end(), [&](const std::string& t) {
                                return gleichOhneFall(t, titel);
                            });
        if (wartet && (!r || vor(l.vonMs, l.uhrMs, r->vonMs, r->uhrMs))) r = &l;
    }
    return r;
}

double Aufzeichnungsende::offenFuer(std::string_view titel) const {
    const Luecke* l = aeltesteFuer(titel);
    return l ? l->von : 0;
}

std::int64_t Aufzeichnungsende::offenFuerMs(std::string_view titel) const {
    const Luecke* l = aeltesteFuer(titel);
    return l ? l->vonMs : 0;
}

std::int64_t Aufzeichnungsende::lueckeMs(double von) const {
    for (const auto& l : luecken_)
        if (std::abs(l.von - von) <= Toleranz) return l.vonMs;
    return alsMs(von);
}

std::string Aufzeichnungsende::alsText(double ole) { return ersetzeAlle(zahlText(ole, 17), ",", "."); }

}  // namespace vqx
