#include "core/quellzeit.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/oledate.h"
#include "platform/uhr.h"
#include "platform/zeitpunkt.h"

namespace vqx {
namespace {
// The PC's wall clock as milliseconds since 1970 (instants: a repeated hour
// does not stop it).
std::int64_t wandMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(uhr().jetzt().time_since_epoch()).count();
}

void merke(std::vector<std::uint64_t>& titel, std::uint64_t t, std::size_t hoechstens) {
    if (titel.size() < hoechstens && std::find(titel.begin(), titel.end(), t) == titel.end()) titel.push_back(t);
}
}  // namespace

std::int64_t Quellzeit::vergangeneMs(std::int64_t mono, std::int64_t wand) const {
    // The monotonic clock stands while the PC sleeps, the wall clock may be
    // set back: what passed is the more that either says.
    return std::max({std::int64_t{0}, monotonMs() - mono, wandMs() - wand});
}

std::int64_t Quellzeit::laufzeitMs() const { return ankerMs_ + vergangeneMs(ankerMono_, ankerWand_); }

double Quellzeit::laufzeit() const { return stand_ > 0 ? oleAusUnixMs(laufzeitMs()) : 0; }

bool Quellzeit::inDerZukunft(double ab) const {
    if (stand_ <= 0) return false;
    const std::int64_t jetzt = laufzeitMs();
    return unixMsAusOleNahe(ab, jetzt) > jetzt + std::llround(g_.vorlaufSekunden * 1000);
}

Quellzeitrahmen Quellzeit::rahmen(double verschiebung) const {
    if (stand_ <= 0) return {};
    return QuellzeitrahmenZu(stand_ + verschiebung, laufzeitMs() + std::llround(verschiebung * 86400000.0),
                             std::llround(g_.vorlaufSekunden * 1000));
}

void Quellzeit::verankere(std::int64_t ms) {
    ankerMs_ = ms;
    ankerMono_ = monotonMs();
    ankerWand_ = wandMs();
}

void Quellzeit::erreicht(double stempel, std::int64_t ms) {
    stand_ = stempel;
    standMs_ = ms;
    verankere(ms);
    kandidatZahl_ = 0;
    kandidatTitel_.clear();
}

std::size_t Quellzeit::noetigeTitel() const {
    // A stream of fewer titles confirms with what it has.
    return std::min(static_cast<std::size_t>(std::max(1, g_.bestaetigungen)), gesehen_.size());
}

bool Quellzeit::nimm(double stempel, std::uint64_t titel, Herkunft h) {
    if (!oleGueltig(stempel) || !(stempel > 0) || h != Herkunft::Titel) return false;
    const std::size_t hoechstens = static_cast<std::size_t>(std::max(1, g_.bestaetigungen));
    merke(gesehen_, titel, hoechstens);
    if (stand_ <= 0) {
        // Nothing contradicts the first stamp yet; until another keeps to
        // it, the stream may still show it to be the odd one. Of the two
        // readings of a repeated hour, the one next to the PC's clock.
        erreicht(stempel, unixMsAusOleNahe(stempel, wandMs()));
        bestaetigt_ = false;
        return true;
    }
    const std::int64_t lauf = laufzeitMs();
    const std::int64_t ms = unixMsAusOleNahe(stempel, lauf);
    const std::int64_t toleranz = std::llround(g_.vorlaufSekunden * 1000);
    if (ms <= lauf + toleranz && ms >= standMs_ - toleranz) {
        // Behind the stand within the tolerance is a title that trades late
        // in the same second or a quote whose stamp came late; between the
        // stand and the running time a stamp sent again after a quiet spell:
        // taken, but neither goes back for it.
        if (ms > standMs_) {
            stand_ = stempel;
            standMs_ = ms;
        }
        if (ms > lauf) verankere(ms);
        kandidatZahl_ = 0;
        kandidatTitel_.clear();
        bestaetigt_ = true;
        return true;
    }
    // Far ahead or behind: the new time only once the stream after it keeps
    // to it, from as many titles as it has. Behind a stand the stream kept to,
    // old stamps (a burst of quote snapshots at subscription, last trades sent
    // again after quiet spells) never take it back: only a stream that goes on
    // there, its stamps keeping pace with the PC's clock for a second and more
    // (the source's clock was set back).
    const bool zurueck = ms < standMs_ && bestaetigt_;
    if (kandidatZahl_ > 0) {
        const std::int64_t vergangen = vergangeneMs(kandidatMono_, kandidatWand_);
        const std::int64_t vonMs = zurueck ? kandidatMs_ + vergangen - toleranz : kandidatMs_ - toleranz;
        if (ms >= vonMs && ms <= kandidatMs_ + vergangen + toleranz) {
            ++kandidatZahl_;
            merke(kandidatTitel_, titel, hoechstens);
            if (kandidatZahl_ >= std::max(2, g_.bestaetigungen) && kandidatTitel_.size() >= noetigeTitel() &&
                (!zurueck || (vergangen >= 1000 && ms - kandidatMs_ >= 1000))) {
                if (ms >= kandidatMs_)
                    erreicht(stempel, ms);
                else
                    erreicht(kandidat_, kandidatMs_);
                bestaetigt_ = true;
                return true;
            }
            return false;
        }
    }
    kandidat_ = stempel;
    kandidatMs_ = ms;
    kandidatMono_ = monotonMs();
    kandidatWand_ = wandMs();
    kandidatZahl_ = 1;
    kandidatTitel_.assign(1, titel);
    return false;
}

}  // namespace vqx
