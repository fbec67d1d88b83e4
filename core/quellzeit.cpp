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

Quellzeit::Quellzeit(QuellzeitGrenzen g) : g_(g) {
    // Single UI thread: no lock.
    static std::uint64_t laeufe = 0;
    lauf_ = ++laeufe;
}

std::int64_t Quellzeit::vergangeneMs(std::int64_t seit) const {
    // Neither the monotonic clock (it stands while the PC sleeps) nor the
    // wall clock (it is set, back or forward, and would carry the source's
    // time with it): the time passed, sleep included.
    return std::max(std::int64_t{0}, gelaufenMs() - seit);
}

std::int64_t Quellzeit::laufzeitMs() const { return ankerMs_ + vergangeneMs(ankerLauf_); }

double Quellzeit::laufzeit() const { return stand_ > 0 ? oleAusUnixMs(laufzeitMs()) : 0; }

bool Quellzeit::inDerZukunft(double ab) const {
    if (stand_ <= 0) return false;
    const std::int64_t jetzt = laufzeitMs();
    return unixMsAusOleNahe(ab, jetzt) > jetzt + std::llround(g_.vorlaufSekunden * 1000);
}

Quellzeitrahmen Quellzeit::rahmen(double verschiebung) const {
    if (stand_ <= 0) return {};
    Quellzeitrahmen r = QuellzeitrahmenZu(stand_ + verschiebung, laufzeitMs() + std::llround(verschiebung * 86400000.0),
                                          std::llround(g_.vorlaufSekunden * 1000));
    r.lauf = lauf_;
    r.zurueckgestellt = zurueckgestellt_;
    r.bestaetigt = bestaetigt_;
    return r;
}

void Quellzeit::verankere(std::int64_t ms) {
    ankerMs_ = ms;
    ankerLauf_ = gelaufenMs();
}

void Quellzeit::erreicht(double stempel, std::int64_t ms) {
    if (stand_ > 0 && ms < laufzeitMs()) ++zurueckgestellt_;
    stand_ = stempel;
    standMs_ = ms;
    verankere(ms);
    kandidatZahl_ = 0;
    kandidatTitel_.clear();
}

std::size_t Quellzeit::noetigeTitel() const {
    // A stream of fewer titles confirms with what it has: the titles whose
    // stamps the running time took (an odd stamp's title is none of them).
    return std::min(static_cast<std::size_t>(std::max(1, g_.bestaetigungen)), gesehen_.size());
}

bool Quellzeit::nimm(double stempel, std::uint64_t titel, Herkunft h, std::optional<std::int64_t> augenblick) {
    if (!oleGueltig(stempel) || !(stempel > 0) || h != Herkunft::Titel) return false;
    const std::size_t hoechstens = static_cast<std::size_t>(std::max(1, g_.bestaetigungen));
    if (stand_ <= 0) {
        // Nothing contradicts the first stamp yet; until a stamp keeps pace
        // with it, the stream may still show it to be the odd one (a quiet
        // title's old last trade sent again, a stamp minutes ahead). Of the
        // two readings of a repeated hour, the one next to the PC's clock
        // (a clock the source has no say in: only where its instant is not sent).
        erreicht(stempel, augenblick ? *augenblick : unixMsAusOleNahe(stempel, wandMs()));
        bestaetigt_ = false;
        ersteTitel_.assign(1, titel);
        ersterGehalten_ = true;
        ersterMs_ = ankerMs_;
        ersterLauf_ = ankerLauf_;
        return true;
    }
    const std::int64_t lauf = laufzeitMs();
    const std::int64_t toleranz = std::llround(g_.vorlaufSekunden * 1000);
    // Until a stamp keeps pace with the first one, nothing was passed yet: a
    // stamp behind the running time by more than the tolerance contradicts
    // it (the first stamp led, or lay behind and the quiet went on from it).
    const std::int64_t abMs = bestaetigt_ ? standMs_ - toleranz : lauf - toleranz;
    // Of the two readings of a repeated hour, the one next to the running
    // time; where neither agrees with it (a stamp a day off, or the running
    // time is the odd one), the one next to the PC's clock, as the first.
    // But where only the other reading lies between the stream's latest
    // stamp and the running time, that one: the running time moved with a
    // step of this PC's clock, the stream's stamps keep to the source's.
    // A stamp sent as an instant is that one, whatever it agrees with.
    std::int64_t ms = augenblick ? *augenblick : unixMsAusOleNahe(stempel, lauf);
    const auto passt = [&](std::int64_t m) { return m >= abMs && m <= lauf + toleranz; };
    if (!augenblick) {
        if (std::llabs(ms - lauf) > toleranz) ms = unixMsAusOleNahe(stempel, wandMs());
        const std::int64_t frueher = unixMsAusOle(stempel, Faltung::Frueher);
        const std::int64_t andere = frueher == ms ? unixMsAusOle(stempel, Faltung::Spaeter) : frueher;
        if (!passt(ms) && passt(andere)) ms = andere;
    }
    // The latest stamp lay in a repeated hour and was read in its first pass
    // (next to a clock that had no say: this PC's, stepped): where this stamp
    // keeps to it only as the second pass, the stream was there. Local stamps
    // run on from the repeated hour's end, never back into it from 03:00.
    // Only a title that kept pace with the running time says so.
    const auto kannte = [&](const std::vector<std::uint64_t>& v) {
        return std::find(v.begin(), v.end(), titel) != v.end();
    };
    if (!augenblick && !passt(ms) && (kannte(gesehen_) || kannte(ersteTitel_))) {
        const std::int64_t spaeter = unixMsAusOle(stand_, Faltung::Spaeter) - standMs_;
        if (spaeter > 0 && ms >= abMs + spaeter && ms <= lauf + spaeter + toleranz) {
            standMs_ += spaeter;
            ankerMs_ += spaeter;
            ersterMs_ += spaeter;
            return nimm(stempel, titel, h);
        }
    }
    const bool genommen = ms <= lauf + toleranz && ms >= abMs;
    // Behind the running time by more than the lead: a stamp sent again after
    // a quiet spell, or the stream went on behind it (the source's clock was
    // set back by less than the quiet lasted): the latter only moves it back.
    const bool dahinter = ms < lauf - toleranz;
    if (genommen) {
        // Behind the stand within the tolerance is a title that trades late
        // in the same second or a quote whose stamp came late; between the
        // stand and the running time a stamp sent again after a quiet spell:
        // taken, but neither goes back for it.
        if (ms > standMs_) {
            stand_ = stempel;
            standMs_ = ms;
        }
        if (ms > lauf) verankere(ms);
    }
    if (genommen && !dahinter) {
        kandidatZahl_ = 0;
        kandidatTitel_.clear();
        // Titles that keep pace with it (not a quiet title's old trade sent
        // again) are what a new time must be confirmed by; until the first
        // stamp is confirmed, as a jump is (a burst of lines that agree with
        // it is over before), they are held back.
        if (!bestaetigt_) {
            merke(ersteTitel_, titel, hoechstens);
            const std::int64_t dauer = std::llround(g_.bestaetigungsSekunden * 1000);
            if (!ersterGehalten_) {
                ersterGehalten_ = true;
                ersterMs_ = ms;
                ersterLauf_ = gelaufenMs();
            } else if (vergangeneMs(ersterLauf_) >= dauer && ms - ersterMs_ >= dauer) {
                bestaetigt_ = true;
                for (const auto t : ersteTitel_) merke(gesehen_, t, hoechstens);
            }
        } else if (ms >= lauf - toleranz) {
            merke(gesehen_, titel, hoechstens);
        }
        return true;
    }
    // Far ahead or behind: the new time only once the stream after it keeps
    // to it, from as many titles as the running time took stamps of, and
    // for a second and more, its stamps keeping pace with the PC's clock.
    // Odd lines (a burst of them from several titles, quote snapshots at a
    // subscription, last trades sent again after quiet spells) never move it:
    // the stream goes on where it was between and after them.
    if (!bestaetigt_) {
        // What kept to an unconfirmed first stamp before counts no more: it
        // is confirmed only by what keeps to it from here on.
        ersterGehalten_ = false;
        ersteTitel_.clear();
    }
    if (kandidatZahl_ > 0) {
        const std::int64_t vergangen = vergangeneMs(kandidatLauf_);
        // Keeping pace with the PC's clock since it, within the lead.
        if (ms >= kandidatMs_ + vergangen - toleranz && ms <= kandidatMs_ + vergangen + toleranz) {
            ++kandidatZahl_;
            merke(kandidatTitel_, titel, hoechstens);
            const std::int64_t dauer = std::llround(g_.bestaetigungsSekunden * 1000);
            if (kandidatZahl_ >= std::max(2, g_.bestaetigungen) && kandidatTitel_.size() >= noetigeTitel() &&
                vergangen >= dauer && ms - kandidatMs_ >= dauer) {
                if (ms >= kandidatMs_)
                    erreicht(stempel, ms);
                else
                    erreicht(kandidat_, kandidatMs_);
                for (const auto t : kandidatTitel_) merke(gesehen_, t, hoechstens);
                bestaetigt_ = true;
                return true;
            }
            return genommen;
        }
    }
    kandidat_ = stempel;
    kandidatMs_ = ms;
    kandidatLauf_ = gelaufenMs();
    kandidatZahl_ = 1;
    kandidatTitel_.assign(1, titel);
    return genommen;
}

}  // namespace vqx
