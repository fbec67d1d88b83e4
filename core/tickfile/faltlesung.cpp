#include "core/tickfile/faltlesung.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include "core/tickfile/dateiio.h"
#include "platform/oledate.h"
#include "platform/zeitpunkt.h"

namespace vqx {
namespace {

// Bound on history's records of one hour kept to read a file's block by.
constexpr std::size_t HoechsteStundensaetze = 1u << 20;
// Records a block of the file is read in.
constexpr std::int64_t Leseblock = 4096;

// A record as a block's pass is told by: its second, price and whole
// volume (a stream's volume may carry parts history rounds away).
std::uint64_t inhalt(const Tickdatensatz& s) {
    const auto sekunde = static_cast<std::uint64_t>(std::llround(GanzeSekundeVon(s.Zeitpunkt) * 86400.0));
    const std::uint64_t k = std::bit_cast<std::uint32_t>(s.Kurs);
    const auto v = static_cast<std::uint64_t>(std::llround(std::isfinite(s.Volumen) ? s.Volumen : 0.0f));
    // Mixed, not packed: only equality within one hour counts.
    std::uint64_t h = sekunde * 0x9E3779B97F4A7C15ULL;
    h ^= (k + 0x7F4A7C159E3779B9ULL + (h << 6) + (h >> 2));
    h ^= (v + 0x94D049BB133111EBULL + (h << 6) + (h >> 2));
    return h;
}

// The earliest and the latest millisecond of a stamp's wall time the trade
// may have happened at: a stamp with parts of a second names its moment, one
// at a whole second may stand for any moment of that second (a road that
// stamps whole seconds).
struct Moment {
    std::int64_t frueh, spaet;
};
Moment momentVon(double ole) {
    if (FeinerAlsDieSekunde(ole)) {
        const std::int64_t ms = std::llround(ole * 86400000.0);
        return {ms, ms};
    }
    const std::int64_t ms = std::llround(GanzeSekundeVon(ole) * 86400.0) * 1000;
    return {ms, ms + 999};
}

std::int64_t sekundeVon(double ole) { return std::llround(GanzeSekundeVon(ole) * 86400.0); }

// History holds a record in that second with at least that volume: where it
// sums the second's trades (a bar), it holds each of them there.
bool haeltSekunde(const std::vector<std::pair<std::int64_t, float>>& sortiert, std::int64_t sekunde, float volumen) {
    auto it = std::lower_bound(sortiert.begin(), sortiert.end(), std::pair<std::int64_t, float>{sekunde, -HUGE_VALF});
    for (; it != sortiert.end() && it->first == sekunde; ++it)
        if (!(it->second < std::round(volumen))) return true;
    return false;
}

bool enthaelt(const std::vector<std::uint64_t>& sortiert, std::uint64_t w) {
    return std::binary_search(sortiert.begin(), sortiert.end(), w);
}

Tickdatensatz satzBei(clDateiIO& datei, std::int64_t pos) {
    datei.SeekAbsolute(pos);
    std::uint8_t b[SatzLaenge] = {};
    datei.ReadRaw(b, sizeof b);
    return Tickdatensatz::ausBytes(b);
}

// The first record from `von` to `bis` whose stamp is not before `grenze`, by
// halving: a file in the order its records happened has the records before
// a repeated hour, then both its passes, then the later ones.
std::int64_t ersterNichtVor(clDateiIO& datei, std::int64_t von, std::int64_t bis, double grenze) {
    return ErsterNichtVor(von, bis, grenze, [&](std::int64_t pos) { return satzBei(datei, pos); });
}

}  // namespace

Faltlesung::Faltlesung(std::span<const Tickdatensatz> neu, std::span<const double> weitere) {
    std::vector<double> tage;
    const auto nimm = [&](double t) {
        if (!(t >= 1) || !oleGueltig(t)) return;  // no clock changed before 1900
        const double tag = std::floor(t);
        if (tage.empty() || tage.back() != tag) tage.push_back(tag);
    };
    for (const auto& s : neu) nimm(s.Zeitpunkt);
    for (const double t : weitere) nimm(t);
    std::sort(tage.begin(), tage.end());
    tage.erase(std::unique(tage.begin(), tage.end()), tage.end());
    for (const double tag : tage) {
        const WiederholteStunde w = wiederholteStunde(tag);
        if (w.bis == 0) continue;
        Stunde h;
        h.von = tag + w.von / 86400.0 - NahtstellenToleranz;
        h.bis = tag + w.bis / 86400.0 - NahtstellenToleranz;
        stunden_.push_back(h);
    }
    // Keys: before an hour's second pass a stamp moves back by that hour and
    // every later one, exactly (differences of stamps of one binade), so a
    // key is told apart again by the same bounds.
    double summe = 0;
    for (auto it = stunden_.rbegin(); it != stunden_.rend(); ++it) {
        it->schluesselAb = it->von - summe;
        summe += it->bis - it->von;
        it->verschub = summe;
    }
}

std::ptrdiff_t Faltlesung::stundeVon(double ole) const {
    for (std::size_t i = 0; i < stunden_.size(); ++i)
        if (ole >= stunden_[i].von && ole < stunden_[i].bis) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

double Faltlesung::schluessel(double ole, bool zweiter) const {
    std::size_t p = 0;  // the hours whose second pass has begun
    for (const auto& h : stunden_)
        if (ole >= h.bis || (zweiter && ole >= h.von)) ++p;
    return p < stunden_.size() ? ole - stunden_[p].verschub : ole;
}

double Faltlesung::alsOle(double k) const {
    if (stunden_.empty()) return k;
    std::size_t p = 0;
    while (p < stunden_.size() && k >= stunden_[p].schluesselAb) ++p;
    return p < stunden_.size() ? k + stunden_[p].verschub : k;
}

std::vector<Tickdatensatz> Faltlesung::liesNeue(std::span<const Tickdatensatz> neu, std::int64_t abMs, bool gedecktAb,
                                                std::span<const Tickdatensatz> davor) {
    std::vector<Tickdatensatz> r(neu.begin(), neu.end());
    if (stunden_.empty()) return r;
    bezug_ = -std::numeric_limits<double>::infinity();
    for (auto& h : stunden_)
        for (int d = 0; d < 2; ++d) {
            h.inhalt[d].clear();
            h.sekunden[d].clear();
            h.gedecktVon[d] = std::numeric_limits<std::int64_t>::max();
            h.gedecktBis[d] = std::numeric_limits<std::int64_t>::min();
        }
    // History in whole seconds holds the second its start lies in.
    double vorher = -std::numeric_limits<double>::infinity();
    if (abMs != 0) {
        const std::int64_t sekunde = abMs - ((abMs % 1000) + 1000) % 1000;
        const double ab = oleAusUnixMs(sekunde);
        const bool zweiter = stundeVon(ab) >= 0 && std::llabs(unixMsAusOle(ab, Faltung::Spaeter) - sekunde) <
                                                       std::llabs(unixMsAusOle(ab, Faltung::Frueher) - sekunde);
        vorher = schluessel(ab, zweiter) - NahtstellenToleranz;
    }
    const double ersterSchluessel = vorher + NahtstellenToleranz;
    abSchluessel_ = ersterSchluessel;
    for (auto& s : r) {
        const double t = s.Zeitpunkt;
        const auto i = stundeVon(t);
        const double erste = schluessel(t, false);
        const bool zweiter = i >= 0 && erste < vorher;
        s.Zeitpunkt = zweiter ? schluessel(t, true) : erste;
        vorher = std::max(vorher, s.Zeitpunkt);
        if (i >= 0) {
            auto& h = stunden_[static_cast<std::size_t>(i)];
            const int d = zweiter ? 1 : 0;
            if (h.inhalt[d].size() < HoechsteStundensaetze) {
                h.inhalt[d].push_back(inhalt({t, s.Kurs, s.Volumen}));
                h.sekunden[d].push_back({sekundeVon(t), std::isfinite(s.Volumen) ? s.Volumen : 0.0f});
            }
            // The pass covers from where its first trade happened at the
            // latest to where its last happened at the earliest.
            const Moment m = momentVon(t);
            h.gedecktVon[d] = std::min(h.gedecktVon[d], m.spaet);
            h.gedecktBis[d] = std::max(h.gedecktBis[d], m.frueh);
        }
    }
    // The answer before its start (cut there, not written), all of it in
    // the first pass: kept apart, it speaks of a stored block as a whole.
    for (auto& h : stunden_) {
        h.vorInhalt.clear();
        h.vorVon = std::numeric_limits<std::int64_t>::max();
        h.vorBis = std::numeric_limits<std::int64_t>::min();
    }
    for (const auto& s : davor) {
        const auto i = stundeVon(s.Zeitpunkt);
        if (i < 0) continue;
        auto& h = stunden_[static_cast<std::size_t>(i)];
        if (h.vorInhalt.size() < HoechsteStundensaetze) h.vorInhalt.push_back(inhalt(s));
        const Moment m = momentVon(s.Zeitpunkt);
        h.vorVon = std::min(h.vorVon, m.spaet);
        h.vorBis = std::max(h.vorBis, m.frueh);
    }
    for (const auto& s : r) bezug_ = std::max(bezug_, s.Zeitpunkt);
    // Asked from that instant itself, history holds every trade after its
    // second up to its last record: a pass of the hour between the two is
    // covered whole, also where history holds no trade of it near its start
    // (a stored record there that history lacks is of the other pass). The
    // start's own second is left to history's records: an answer may begin
    // inside it.
    if (gedecktAb && abMs != 0 && !r.empty())
        for (auto& h : stunden_) {
            const double innen = h.von + 2 * NahtstellenToleranz;
            for (int d = 0; d < 2; ++d) {
                if (h.inhalt[d].size() >= HoechsteStundensaetze) continue;
                // Stamps of this pass less their keys.
                const double verschub = innen - schluessel(innen, d == 1);
                const double von = std::max(h.von + NahtstellenToleranz, ersterSchluessel + verschub + AufloesungSekunde);
                const double bis = std::min(h.bis, bezug_ + verschub);
                if (!(von < bis)) continue;
                h.gedecktVon[d] = std::min(h.gedecktVon[d], static_cast<std::int64_t>(std::llround(von * 86400000.0)));
                h.gedecktBis[d] = std::max(h.gedecktBis[d], momentVon(bis).frueh);
            }
        }
    for (auto& h : stunden_) {
        for (auto& v : h.inhalt) std::sort(v.begin(), v.end());
        for (auto& v : h.sekunden) std::sort(v.begin(), v.end());
        std::sort(h.vorInhalt.begin(), h.vorInhalt.end());
    }
    return r;
}

Zeitspanne Faltlesung::spanne(Zeitspanne z, std::span<const Tickdatensatz> neu, double stromAb) const {
    if (stunden_.empty()) return z;
    const auto kleiner = [](const Tickdatensatz& a, double t) { return a.Zeitpunkt < t; };
    double von = schluessel(z.von, false);
    if (stundeVon(z.von) >= 0) {
        // The latest reading not after history's first record from the
        // earliest reading on. A start whose earlier reading lies before the
        // answer's own start is of the second pass, as history's records are:
        // a span in the other clock's seconds may begin after history's first
        // record by its stamps.
        const double spaeter = schluessel(z.von, true);
        const auto it = std::lower_bound(neu.begin(), neu.end(), von - NahtstellenToleranz, kleiner);
        if (it == neu.end() || spaeter <= it->Zeitpunkt + NahtstellenToleranz ||
            von < abSchluessel_ - NahtstellenToleranz)
            von = spaeter;
    }
    double bis = spannenEnde(z.bis, neu, stromAb);
    // A span whose end is read in the hour's second pass and whose start
    // read there stands after that end began in the first: one in the
    // stream's seconds, whose clock runs minutes ahead of history's, may
    // begin after all of history's records by its stamps and end in the
    // second pass. Read with its start in the later pass it ended before it
    // began, and, dropped, replaced none of the stored records it covers.
    if (von > bis && stundeVon(z.von) >= 0 && bis == schluessel(z.bis, true) && bis != schluessel(z.bis, false) &&
        schluessel(z.von, false) <= bis)
        von = schluessel(z.von, false);
    // Nor does a span begun in the first pass end in it before its start: its
    // end read in the first pass only because the stream's first record
    // (by another clock, behind history's) stands before its second reading.
    // It runs into the second pass; dropped, it replaced none of the stored
    // records of the first after its start.
    if (von > bis && von == schluessel(z.von, false) && stundeVon(z.bis) >= 0 && bis == schluessel(z.bis, false) &&
        bis != schluessel(z.bis, true) && von <= schluessel(z.bis, true))
        bis = schluessel(z.bis, true);
    // Where the stream stamps by another clock than history, a span cut at
    // it may stand in the stream's seconds and hold none of history's
    // records: where history holds one pass of the hour only, a span whose
    // stamps run forward within it lies in one pass, its end's (the stream's
    // first record tells that). Read by history's records, it began in the
    // other pass: after its end (it replaced nothing) or an hour before it
    // (it took the other pass's records).
    if (const auto i = stundeVon(z.von); stromAb < std::numeric_limits<double>::infinity() &&
                                         z.von <= z.bis && i >= 0 && i == stundeVon(z.bis)) {
        const auto& h = stunden_[static_cast<std::size_t>(i)];
        if (h.inhalt[0].empty() || h.inhalt[1].empty())
            von = schluessel(z.von,
                             bis == schluessel(z.bis, true) && bis != schluessel(z.bis, false));
    }
    return {von, bis};
}

double Faltlesung::spannenEnde(double bis, std::span<const Tickdatensatz> neu, double stromAb) const {
    if (stunden_.empty()) return bis;
    const double frueher = schluessel(bis, false);
    if (stundeVon(bis) < 0) return frueher;
    // The earliest reading not before history's last record up to the
    // latest reading.
    const double spaeter = schluessel(bis, true);
    const auto it = std::upper_bound(neu.begin(), neu.end(), spaeter + NahtstellenToleranz,
                                     [](double t, const Tickdatensatz& a) { return t < a.Zeitpunkt; });
    if (it == neu.begin() || frueher >= std::prev(it)->Zeitpunkt - NahtstellenToleranz) return frueher;
    if (spaeter > stromAb + NahtstellenToleranz && frueher <= stromAb + NahtstellenToleranz) return frueher;
    return spaeter;
}

void Faltlesung::lerneDatei(clDateiIO& datei, std::int64_t groesse, std::span<const Tickdatensatz> neu,
                            std::int64_t stromAb, bool bisZumStrom, FaltUhren uhren, std::int64_t endeMs) {
    unentschieden_ = 0;
    if (stunden_.empty()) return;
    for (const auto& s : neu) bezug_ = std::max(bezug_, s.Zeitpunkt);
    const std::int64_t ende = istWohlgeformt(groesse) ? groesse : KopfLaenge;
    for (auto& h : stunden_) {
        h.dateiVon = h.dateiZweiter = h.dateiBis = ende;
        h.dateiWieder = std::numeric_limits<std::int64_t>::max();
        if (ende <= KopfLaenge) continue;
        h.dateiVon = ersterNichtVor(datei, KopfLaenge, ende, h.von);
        h.dateiBis = ersterNichtVor(datei, h.dateiVon, ende, h.bis);
        h.dateiZweiter = h.dateiBis;
        if (h.dateiVon >= h.dateiBis) continue;
        // In the order the records happened: the first that steps back
        // begins the second pass. Until then, what history says of each.
        // Where the file holds records of two clocks, a step back from one
        // clock's record to the other's counts only beyond the first clock's
        // lead: the stream's records after history in the source's seconds,
        // that clock ahead, step back by its lead. Nor is
        // the live stream's first record, read in the first pass, where the
        // second begins: stepping back, it shows this PC's clock set back
        // before the stream began.
        double vorher = -std::numeric_limits<double>::infinity();
        double vorherQuelle = -std::numeric_limits<double>::infinity();
        // Per record: history holds it in the first pass, in the second; it
        // cannot be of the first, of the second.
        enum : std::uint8_t {
            InDerErsten = 1,
            InDerZweiten = 2,
            NichtErste = 4,
            NichtZweite = 8,
            VorDemBeginn = 16,
            // History covers it there with a bar that can hold it.
            ErsteMoeglich = 32,
            ZweiteMoeglich = 64
        };
        // Of the records history before the answer's start covers in the
        // first pass: some, and one it holds there.
        bool vorGedeckt = false, vorGehalten = false;
        std::vector<std::uint8_t> befund;
        std::vector<std::uint8_t> puffer;
        bool gefunden = false;
        // The stream's first record in the block, read in the pass nearest
        // to history's end; history cut at it covers that pass up to it (a
        // stored record of that pass before it would be history's), so a
        // record there that history does not hold is of the other pass.
        // Where the stream stamps by history's clock, a reading history
        // covers without holding the record is not its pass while the other
        // meets no such contradiction: history cut off before "now" may end
        // an hour from the stream.
        const bool zweiUhren = uhren.von != 0 || uhren.bis != 0;
        const bool stromImBlock = stromAb >= h.dateiVon && stromAb < h.dateiBis;
        const bool stromZweiter = stromImBlock && [&] {
            const Tickdatensatz erster = satzBei(datei, stromAb);
            const double spaeter = schluessel(erster.Zeitpunkt, true);
            if (zweiUhren)
                return std::fabs(spaeter - bezug_) < std::fabs(schluessel(erster.Zeitpunkt, false) - bezug_);
            return naheSpaet(erster) == spaeter;
        }();
        // The stream read in the first pass where history, of the stream's
        // clock, holds its first record there and reaches no instant of the
        // second: stored records before it that are of the second pass (after
        // a step back, or lacking in the first where history covers it) came
        // before the source's clock was set back across the change; the
        // stream stays in the first pass behind them.
        const bool stromNachZweiter = stromImBlock && !zweiUhren && !stromZweiter && h.inhalt[1].empty() &&
                                      h.gedecktVon[1] > h.gedecktBis[1] && [&] {
                                          const Tickdatensatz e = satzBei(datei, stromAb);
                                          return enthaelt(h.inhalt[0], inhalt(e)) ||
                                                 enthaelt(h.inhalt[0], inhalt({e.Zeitpunkt - 1.0 / 86400, e.Kurs, e.Volumen})) ||
                                                 enthaelt(h.inhalt[0], inhalt({e.Zeitpunkt + 1.0 / 86400, e.Kurs, e.Volumen}));
                                      }();
        // Of the block's records, those in the source's seconds (as many of
        // equal ones as the list holds); the others are the stream's, read
        // at their instants by the source's clock.
        const std::int32_t versatzVon = std::min(uhren.von, uhren.bis);
        const std::int32_t versatzBis = std::min(std::max(uhren.von, uhren.bis), versatzVon + FaltUhren::HoechsteBreite);
        std::vector<bool> quelleVergeben(zweiUhren ? uhren.inQuellSekunden.size() : 0, false);
        // How far each clock may run ahead of the other, as the clocks
        // differ: where they lie on either side of the change, the offsets
        // given hold the hour the seam reads the stream's stamps by, and a
        // step back between them may be the change.
        const auto ohneStunde = [](std::int32_t v) { return v > 1800 ? v - 3600 : v < -1800 ? v + 3600 : v; };
        const std::int32_t quelleVorn = std::max(0, ohneStunde(versatzBis));
        const std::int32_t pcVorn = std::max(0, -ohneStunde(versatzVon));
        const auto inQuellSekunden = [&](const Tickdatensatz& s) {
            auto it = std::lower_bound(uhren.inQuellSekunden.begin(), uhren.inQuellSekunden.end(),
                                       s.Zeitpunkt - NahtstellenToleranz,
                                       [](const Tickdatensatz& a, double z) { return a.Zeitpunkt < z; });
            for (; it != uhren.inQuellSekunden.end() && it->Zeitpunkt <= s.Zeitpunkt + NahtstellenToleranz; ++it) {
                const auto k = static_cast<std::size_t>(it - uhren.inQuellSekunden.begin());
                if (!quelleVergeben[k] && it->Kurs == s.Kurs && it->Volumen == s.Volumen) {
                    quelleVergeben[k] = true;
                    return true;
                }
            }
            return false;
        };
        // The pass of this hour an instant's reading lies in (-1: none).
        const auto passVon = [&](std::int64_t ms, double& ole) -> int {
            ole = oleAusUnixMs(ms);
            if (stundeVon(ole) != &h - stunden_.data()) return -1;
            return std::llabs(unixMsAusOle(ole, Faltung::Spaeter) - ms) < std::llabs(unixMsAusOle(ole, Faltung::Frueher) - ms)
                       ? 1
                       : 0;
        };
        std::int64_t gedecktBis[2] = {h.gedecktBis[0], h.gedecktBis[1]};
        if (bisZumStrom && stromImBlock && h.gedecktVon[stromZweiter ? 1 : 0] <= h.gedecktBis[stromZweiter ? 1 : 0]) {
            auto& bis = gedecktBis[stromZweiter ? 1 : 0];
            const Tickdatensatz erster = satzBei(datei, stromAb);
            // By the source's clock where the stream stamps by this PC's: up
            // to the earliest it can be there.
            const std::int64_t verschoben = zweiUhren && !inQuellSekunden(erster) ? versatzVon * std::int64_t{1000} : 0;
            std::fill(quelleVergeben.begin(), quelleVergeben.end(), false);
            bis = std::max(bis, momentVon(erster.Zeitpunkt).frueh + verschoben);
        }
        // Read in the second pass, the stream's first record came after every
        // record before it: one in this PC's seconds stamped after its second
        // (an earlier stream's, stamped on arrival by the same clock) is not
        // of that pass, so the first pass ends after it.
        std::int64_t stromSpaet = std::numeric_limits<std::int64_t>::max();
        if (zweiUhren && stromZweiter) {
            const Tickdatensatz erster = satzBei(datei, stromAb);
            if (!inQuellSekunden(erster)) stromSpaet = momentVon(erster.Zeitpunkt).spaet;
            std::fill(quelleVergeben.begin(), quelleVergeben.end(), false);
        }
        std::size_t nachPcSaetzen = 0;
        // The seam keeps a stream's record as the junction left it, up to a
        // second behind history's last stamp (a coarser step, another
        // clock): only a step back beyond that begins the second pass; a
        // smaller one is left to what history says of the block.
        constexpr double Zurueck = AufloesungSekunde + NahtstellenToleranz;
        std::optional<std::int64_t> stromMs;
        if (zweiUhren && stromImBlock)
            stromMs = unixMsAusOle(satzBei(datei, stromAb).Zeitpunkt, stromZweiter ? Faltung::Spaeter : Faltung::Frueher);
        const std::int64_t spielraumMs = std::int64_t{1000} * (versatzBis - versatzVon + 1);
        for (std::int64_t pos = h.dateiVon; pos < h.dateiBis && !gefunden;) {
            const std::int64_t anzahl = std::min((h.dateiBis - pos) / SatzLaenge, Leseblock);
            puffer.assign(static_cast<std::size_t>(anzahl * SatzLaenge), 0);
            datei.SeekAbsolute(pos);
            const auto gelesen = static_cast<std::int64_t>(datei.ReadRaw(puffer.data(), puffer.size())) / SatzLaenge;
            for (std::int64_t i = 0; i < gelesen; ++i) {
                const Tickdatensatz s = Tickdatensatz::ausBytes(puffer.data() + i * SatzLaenge);
                const bool quelle = zweiUhren && inQuellSekunden(s);
                double& vorherDerUhr = quelle ? vorherQuelle : vorher;
                const double vorherDerAnderen = quelle ? vorher : vorherQuelle;
                // (the other clock's lead over this record's, in days)
                const double vorsprung = static_cast<double>(quelle ? pcVorn : quelleVorn) / 86400.0;
                // A record before the live stream's first one in the file
                // happened before it. Where its second-pass reading lies past
                // that record's instant (beyond the seconds the clocks' known
                // offsets leave open, and a record in the source's seconds
                // the source's lead), its stamp stepped back where this PC's
                // clock was set back in the first pass, not where the second
                // began: read there, the records after the step stood an hour
                // late, and history's spans of the first pass left them
                // beside it.
                const bool nachDemStrom =
                    stromMs && pos + i * SatzLaenge < stromAb &&
                    unixMsAusOle(s.Zeitpunkt, Faltung::Spaeter) >
                        *stromMs + spielraumMs + (quelle ? std::int64_t{1000} * quelleVorn : 0);
                if ((s.Zeitpunkt < vorherDerUhr - Zurueck || s.Zeitpunkt < vorherDerAnderen - Zurueck - vorsprung) &&
                    !(stromImBlock && !stromZweiter && pos + i * SatzLaenge == stromAb) && !nachDemStrom) {
                    h.dateiZweiter = pos + i * SatzLaenge;
                    gefunden = true;
                    break;
                }
                vorherDerUhr = std::max(vorherDerUhr, s.Zeitpunkt);
                // A road stamped by another clock (a stream stamped on
                // arrival) may stand a second off history's.
                const std::uint64_t w[3] = {inhalt(s), inhalt({s.Zeitpunkt - 1.0 / 86400, s.Kurs, s.Volumen}),
                                            inhalt({s.Zeitpunkt + 1.0 / 86400, s.Kurs, s.Volumen})};
                const Moment m = momentVon(s.Zeitpunkt);
                std::uint8_t b = 0;
                if (zweiUhren && !quelle) {
                    // The stream's record, read in each pass, at the
                    // instants the source's clock allows it: there history
                    // may hold it (a second off) and cover it. Itself it
                    // holds at its stamp where a stored record goes in again.
                    for (int d = 0; d < 2; ++d) {
                        const std::int64_t ms = unixMsAusOle(s.Zeitpunkt, d == 0 ? Faltung::Frueher : Faltung::Spaeter);
                        bool gehalten = enthaelt(h.inhalt[d], w[0]);
                        bool gedeckt = false;
                        // History in bars of a second sums the trades of
                        // each: a single trade it lacks says nothing of the
                        // pass where a bar at one of those seconds can hold
                        // it; only a second without one says it is not there.
                        bool moeglich = false;
                        for (std::int32_t k = versatzVon - 1; k <= versatzBis + 1; ++k) {
                            double ole = 0;
                            const int p = passVon(ms + std::int64_t{k} * 1000, ole);
                            if (p < 0) continue;
                            gehalten = gehalten || enthaelt(h.inhalt[p], inhalt({ole, s.Kurs, s.Volumen}));
                            moeglich = moeglich || haeltSekunde(h.sekunden[p], sekundeVon(ole), s.Volumen);
                            if (k >= versatzVon && k <= versatzBis) {
                                const Moment q = momentVon(ole);
                                gedeckt = gedeckt || (q.spaet >= h.gedecktVon[p] && q.frueh <= gedecktBis[p]);
                            }
                        }
                        if (gehalten) b |= d == 0 ? InDerErsten : InDerZweiten;
                        if (gedeckt && !gehalten) b |= moeglich ? (d == 0 ? ErsteMoeglich : ZweiteMoeglich)
                                                                : (d == 0 ? NichtErste : NichtZweite);
                    }
                    befund.push_back(b);
                    if (pos + i * SatzLaenge < stromAb && m.frueh > stromSpaet) nachPcSaetzen = befund.size();
                    continue;
                }
                for (int d = 0; d < 2; ++d) {
                    const bool gehalten =
                        enthaelt(h.inhalt[d], w[0]) || enthaelt(h.inhalt[d], w[1]) || enthaelt(h.inhalt[d], w[2]);
                    // Where it may have happened meets what history covers.
                    const bool gedeckt = m.spaet >= h.gedecktVon[d] && m.frueh <= gedecktBis[d];
                    if (gehalten) b |= d == 0 ? InDerErsten : InDerZweiten;
                    if (gedeckt && !gehalten) b |= d == 0 ? NichtErste : NichtZweite;
                }
                if (m.spaet >= h.vorVon && m.frueh <= h.vorBis) {
                    b |= VorDemBeginn;
                    vorGedeckt = true;
                    vorGehalten = vorGehalten || (b & InDerErsten) != 0 || enthaelt(h.vorInhalt, w[0]) ||
                                  enthaelt(h.vorInhalt, w[1]) || enthaelt(h.vorInhalt, w[2]);
                }
                befund.push_back(b);
            }
            if (gelesen < anzahl) break;
            pos += gelesen * SatzLaenge;
        }
        if (gefunden) {
            if (stromNachZweiter && h.dateiZweiter < stromAb) h.dateiWieder = stromAb;
            continue;
        }
        if (befund.empty()) continue;
        // Up to a last record whose instant is known, time order decides:
        // read back from it, none of its pass's records stands behind one of
        // the other (what history holds there says nothing of stored records
        // it never covered).
        if (endeMs != 0 && h.dateiBis == ende) {
            const double letzter = satzBei(datei, ende - SatzLaenge).Zeitpunkt;
            const std::int64_t frueh = unixMsAusOle(letzter, Faltung::Frueher);
            const std::int64_t spaet = unixMsAusOle(letzter, Faltung::Spaeter);
            if (frueh != spaet && (endeMs == frueh || endeMs == spaet)) {
                h.dateiZweiter = endeMs == spaet ? h.dateiVon : h.dateiBis;
                continue;
            }
        }
        // History before the answer's start holds none of the records it
        // covers there: they are no recording of that pass (a run that
        // recorded there holds history's records from there up to the end
        // the answer was asked from; a stray record history lacks beside
        // ones it holds says nothing).
        if (vorGedeckt && !vorGehalten)
            for (auto& b : befund)
                if (b & VorDemBeginn) b |= NichtErste;
        // Where the first pass ends: the fewest records against the
        // reading, then the most history holds in it.
        const std::size_t n = befund.size();
        std::vector<std::size_t> gegenVorne(n + 1, 0), gehaltenVorne(n + 1, 0), gegenHinten(n + 1, 0),
            gehaltenHinten(n + 1, 0), moeglichVorne(n + 1, 0), moeglichHinten(n + 1, 0);
        for (std::size_t i = 0; i < n; ++i) {
            gegenVorne[i + 1] = gegenVorne[i] + ((befund[i] & NichtErste) != 0);
            gehaltenVorne[i + 1] = gehaltenVorne[i] + ((befund[i] & InDerErsten) != 0);
            moeglichVorne[i + 1] = moeglichVorne[i] + ((befund[i] & ErsteMoeglich) != 0);
        }
        for (std::size_t i = n; i-- > 0;) {
            gegenHinten[i] = gegenHinten[i + 1] + ((befund[i] & NichtZweite) != 0);
            gehaltenHinten[i] = gehaltenHinten[i + 1] + ((befund[i] & InDerZweiten) != 0);
            moeglichHinten[i] = moeglichHinten[i + 1] + ((befund[i] & ZweiteMoeglich) != 0);
        }
        // Equal trades by chance weigh against history's word only where
        // history says something of the first pass: where it covers none of
        // the block's first readings and holds every record in the second,
        // the records are the second's.
        const bool ersteOhneBefund = std::none_of(befund.begin(), befund.end(), [](std::uint8_t b) {
            return (b & (InDerErsten | NichtErste)) != 0;
        });
        const bool zweiteHaeltAlle = std::all_of(befund.begin(), befund.end(), [](std::uint8_t b) {
            return (b & InDerZweiten) != 0 && (b & NichtZweite) == 0;
        });
        const std::size_t Vorsprung = ersteOhneBefund && zweiteHaeltAlle ? 0 : 3;
        // The stream's records in the block: the first pass ends at the
        // first of them or after the last.
        std::size_t vonP = 0, bisP = n;
        if (stromAb >= h.dateiVon && stromAb < h.dateiVon + static_cast<std::int64_t>(n) * SatzLaenge) {
            const std::size_t i = static_cast<std::size_t>((stromAb - h.dateiVon) / SatzLaenge);
            if (stromZweiter)
                bisP = i;
            else
                vonP = n;
        }
        vonP = std::max(vonP, std::min(nachPcSaetzen, bisP));
        std::size_t beste = bisP;
        const auto gegen = [&](std::size_t p) { return gegenVorne[p] + gegenHinten[p]; };
        const auto gehalten = [&](std::size_t p) { return gehaltenVorne[p] + gehaltenHinten[p] + (p == n ? Vorsprung : 0); };
        // Last, a pass whose bars can hold the records beats one that says
        // nothing of them.
        const auto moeglich = [&](std::size_t p) { return moeglichVorne[p] + moeglichHinten[p]; };
        for (std::size_t p = bisP; p-- > vonP;)
            if (gegen(p) < gegen(beste) ||
                (gegen(p) == gegen(beste) &&
                 (gehalten(p) > gehalten(beste) || (gehalten(p) == gehalten(beste) && moeglich(p) > moeglich(beste)))))
                beste = p;
        h.dateiZweiter = h.dateiVon + static_cast<std::int64_t>(beste) * SatzLaenge;
        if (stromNachZweiter && beste == n) {
            // The records just before the stream that history covers in the
            // first pass without holding them there are of the second.
            const std::size_t i = static_cast<std::size_t>((stromAb - h.dateiVon) / SatzLaenge);
            std::size_t p = std::min(i, n);
            while (p > 0 && (befund[p - 1] & (NichtErste | InDerErsten | InDerZweiten)) == NichtErste) --p;
            if (p < i && i < n) {
                h.dateiZweiter = h.dateiVon + static_cast<std::int64_t>(p) * SatzLaenge;
                h.dateiWieder = stromAb;
            }
        }
        for (std::size_t i = 0; i < n; ++i)
            unentschieden_ += i < beste ? (befund[i] & (InDerErsten | InDerZweiten)) == InDerZweiten
                                        : (befund[i] & (InDerErsten | InDerZweiten)) == InDerErsten;
    }
    if (ende > KopfLaenge)
        bezug_ = std::max(bezug_, gespeichert(ende - SatzLaenge, satzBei(datei, ende - SatzLaenge)).Zeitpunkt);
}

double Faltlesung::schluesselNachStempel(double ole, std::int64_t versatz) const {
    const auto i = stundeVon(ole);
    if (i < 0) return schluessel(ole, false);
    const auto& h = stunden_[static_cast<std::size_t>(i)];
    return schluessel(ole, versatz >= h.dateiZweiter && versatz < h.dateiWieder);
}

Tickdatensatz Faltlesung::gespeichert(std::int64_t versatz, Tickdatensatz s) const {
    if (stunden_.empty()) return s;
    s.Zeitpunkt = schluesselNachStempel(s.Zeitpunkt, versatz);
    return s;
}

double Faltlesung::nahe(double ole) const {
    if (stunden_.empty()) return ole;
    const double frueher = schluessel(ole, false);
    if (stundeVon(ole) < 0) return frueher;
    const double spaeter = schluessel(ole, true);
    return std::fabs(spaeter - bezug_) < std::fabs(frueher - bezug_) ? spaeter : frueher;
}

double Faltlesung::naheSpaet(const Tickdatensatz& s) const {
    const double naechste = nahe(s.Zeitpunkt);
    const auto i = stundeVon(s.Zeitpunkt);
    if (i < 0) return naechste;
    const auto& h = stunden_[static_cast<std::size_t>(i)];
    const Moment m = momentVon(s.Zeitpunkt);
    const std::uint64_t w[3] = {inhalt(s), inhalt({s.Zeitpunkt - 1.0 / 86400, s.Kurs, s.Volumen}),
                                inhalt({s.Zeitpunkt + 1.0 / 86400, s.Kurs, s.Volumen})};
    const auto widerlegt = [&](int d) {
        if (h.inhalt[d].size() >= HoechsteStundensaetze) return false;  // not all of it kept
        const bool gehalten = enthaelt(h.inhalt[d], w[0]) || enthaelt(h.inhalt[d], w[1]) || enthaelt(h.inhalt[d], w[2]);
        return !gehalten && m.spaet >= h.gedecktVon[d] && m.frueh + 1000 <= h.gedecktBis[d];
    };
    const int d = naechste == schluessel(s.Zeitpunkt, true) ? 1 : 0;
    if (widerlegt(d) && !widerlegt(1 - d)) return schluessel(s.Zeitpunkt, d == 0);
    return naechste;
}

}  // namespace vqx
