#include "core/quellzeit.h"

#include <algorithm>
#include <cmath>

#include "platform/oledate.h"
#include "platform/uhr.h"

namespace vqx {
namespace {
constexpr double SekundenProTag = 86400.0;
// The PC's wall clock as seconds since 1970 (instants: a repeated hour does
// not stop it).
double wandSekunden() {
    return std::chrono::duration<double>(uhr().jetzt().time_since_epoch()).count();
}
}  // namespace

double Quellzeit::vergangeneSekunden(std::int64_t mono, double wand) const {
    // The monotonic clock stands while the PC sleeps, the wall clock may be
    // set back: what passed is the more that either says.
    const double m = static_cast<double>(monotonMs() - mono) / 1000.0;
    return std::max({0.0, m, wandSekunden() - wand});
}

double Quellzeit::laufzeit() const {
    if (stand_ <= 0) return 0;
    return stand_ + vergangeneSekunden(standMono_, standWand_) / SekundenProTag;
}

bool Quellzeit::inDerZukunft(double ab) const {
    const double jetzt = laufzeit();
    return jetzt > 0 && ab > jetzt + g_.vorlaufSekunden / SekundenProTag;
}

bool Quellzeit::nimm(double stempel, Herkunft h) {
    if (!oleGueltig(stempel) || !(stempel > 0) || h != Herkunft::Titel) return false;
    const auto erreicht = [&](double s) {
        stand_ = s;
        standMono_ = monotonMs();
        standWand_ = wandSekunden();
        kandidatZahl_ = 0;
    };
    if (stand_ <= 0) {
        // Nothing contradicts the first stamp yet; until another keeps to
        // it, the stream may still show it to be the odd one.
        erreicht(stempel);
        bestaetigt_ = false;
        return true;
    }
    const double toleranz = g_.vorlaufSekunden / SekundenProTag;
    if (stempel <= laufzeit() + toleranz && stempel >= stand_ - toleranz) {
        // Behind the stand within the tolerance is a title that trades
        // late in the same second or a quote whose stamp came late: taken,
        // but the stand never goes back for it.
        if (stempel >= stand_) erreicht(stempel);
        else kandidatZahl_ = 0;
        bestaetigt_ = true;
        return true;
    }
    // Far ahead: the new time only once the stamps after it keep to it. Far
    // behind: only while the stand rests on one stamp alone; once the stream
    // kept to it, old stamps (a quote's snapshot at subscription, say) never
    // take it back.
    if (stempel < stand_ && bestaetigt_) return false;
    if (kandidatZahl_ > 0) {
        const double erwartet =
            kandidat_ + vergangeneSekunden(kandidatMono_, kandidatWand_) / SekundenProTag;
        if (stempel >= kandidat_ - toleranz && stempel <= erwartet + toleranz) {
            if (++kandidatZahl_ >= std::max(2, g_.bestaetigungen)) {
                erreicht(std::max(stempel, kandidat_));
                bestaetigt_ = true;
                return true;
            }
            return false;
        }
    }
    kandidat_ = stempel;
    kandidatMono_ = monotonMs();
    kandidatWand_ = wandSekunden();
    kandidatZahl_ = 1;
    return false;
}

}  // namespace vqx
