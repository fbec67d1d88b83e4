#pragma once
// Program-wide state of rec_ib's feed, main loop and back-fill, each value
// under one name for every part of the program.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/aufzeichnungsende.h"
#include "core/programm.h"  // AppName, Programmordner, Datenordner, DialogOffen, KFlag

namespace vqx::IBModul {

// Time (OLE date) of the latest trade or quote that reached a dispatcher;
// saved as "Datenpflege"/"IBLastEnd" and the start of the gap back-fill.
inline double LetzteTickzeit = 0;
// The instant (ms since 1970 UTC) this PC's clock stamped LetzteTickzeit
// with: it tells the two passes of the hour the clocks go back apart.
inline std::int64_t LetzteTickzeitMs = 0;
// The TWS's clock minus this PC's (ms, as TwsUhrabstand::vonMs) as it stood
// when this PC's clock stamped LetzteTickzeitMs; none: not known then.
inline std::optional<std::int64_t> LetzteTickUhrMs;
// The margin a gap's back-fill begins before its start (three minutes, so
// history's start meets stored trades), at most.
inline constexpr std::int64_t LueckenrandMs = 180000;
// The margin before a gap that starts at the instant `ms` (none in the
// night's first two hours).
std::int64_t LueckenrandVor(std::int64_t ms);
// The offsets (as LetzteTickUhrMs) of the clocks that stamped the ticks of
// the margin's reach before the last tick, each from the monotonic moment it
// first stamped one. This PC's clock set forward meanwhile, the ticks before
// the step stand by their stamps before the gap's margin though they came
// after it; set back, those at the margin stand by their stamps after the
// TWS's seconds the later clock reads them in. The clock that stamped them
// is known here alone.
class TickUhren {
public:
    void merke(std::int64_t monotonMs, std::int64_t vonMs) {
        // (a second's difference is the TWS's whole seconds told anew)
        if (uhren_.empty() || std::llabs(vonMs - uhren_.back().vonMs) > 1000) uhren_.push_back({monotonMs, vonMs});
        // A clock is forgotten once it stamped nothing the margin before this
        // tick reaches: ended that long ago, and where this PC's clock was set
        // back since, the step's length longer (its readings stand that much
        // above this clock's).
        while (uhren_.size() > 1 &&
               uhren_[1].abMonotonMs + std::max<std::int64_t>(0, vonMs - uhren_.front().vonMs) <=
                   monotonMs - LueckenrandMs)
            uhren_.pop_front();
        // A TWS telling its time anew by more than a second at every tick
        // keeps the latest clocks only.
        while (uhren_.size() > HoechsteUhren) uhren_.pop_front();
    }
    // The largest offset of a clock in force at `abMonotonMs` or after.
    std::optional<std::int64_t> groesster(std::int64_t abMonotonMs) const {
        std::optional<std::int64_t> r;
        for (std::size_t i = 0; i < uhren_.size(); ++i)
            if (i + 1 == uhren_.size() || uhren_[i + 1].abMonotonMs > abMonotonMs)
                r = std::max(r.value_or(uhren_[i].vonMs), uhren_[i].vonMs);
        return r;
    }
    // Set back after `abMonotonMs`: the offset of the clock before the step
    // where it stamped the reading the clock of `vonMs` gave at that moment
    // (ahead by the step, it read it that much earlier, and stamped it where
    // it was in force then). None: no such clock is known.
    std::optional<std::int64_t> zurueckgestellt(std::int64_t abMonotonMs, std::int64_t vonMs) const {
        for (std::size_t i = 0; i < uhren_.size(); ++i) {
            if (uhren_[i].vonMs >= vonMs - 1000) continue;
            const std::int64_t gelesenMs = abMonotonMs - (vonMs - uhren_[i].vonMs);
            const bool inKraft = uhren_[i].abMonotonMs <= gelesenMs &&
                                 (i + 1 == uhren_.size() || uhren_[i + 1].abMonotonMs > gelesenMs);
            if (inKraft) return uhren_[i].vonMs;
        }
        return std::nullopt;
    }
    // Set back after `abMonotonMs`: the smallest offset of a clock before the
    // step that stamped a reading at or after the one the clock of `vonMs`
    // gave at that moment (it read it that much earlier), also one that began
    // only after it read that one. None: no such clock is known.
    std::optional<std::int64_t> kleinsterDarueber(std::int64_t abMonotonMs, std::int64_t vonMs) const {
        std::optional<std::int64_t> r;
        for (std::size_t i = 0; i < uhren_.size(); ++i) {
            if (uhren_[i].vonMs >= vonMs - 1000) continue;
            const std::int64_t gelesenMs = abMonotonMs - (vonMs - uhren_[i].vonMs);
            if (i + 1 == uhren_.size() || uhren_[i + 1].abMonotonMs > gelesenMs)
                r = std::min(r.value_or(uhren_[i].vonMs), uhren_[i].vonMs);
        }
        return r;
    }
    // Whether every known clock began stamping only after it would have read
    // the reading the clock of `vonMs` gave at `abMonotonMs` (this run's
    // stream began after it; a clock before the step, ahead by the step,
    // read it that much earlier). False where none is known.
    bool begannDanach(std::int64_t abMonotonMs, std::int64_t vonMs) const {
        if (uhren_.empty()) return false;
        for (const Uhr& u : uhren_)
            if (u.abMonotonMs <= abMonotonMs - (vonMs - u.vonMs)) return false;
        return true;
    }
    void leeren() { uhren_.clear(); }

    static constexpr std::size_t HoechsteUhren = 64;

private:
    struct Uhr {
        std::int64_t abMonotonMs;
        std::int64_t vonMs;
    };
    std::deque<Uhr> uhren_;
};
inline TickUhren LetzteTickUhren;
// The monotonic moment of the last tick (0: none).
inline std::int64_t LetzteTickMonotonMs = 0;
// When the main window was loaded, and the time passed then (gelaufenMs).
inline double Programmstart = 0;
inline std::int64_t ProgrammstartGelaufenMs = 0;
inline bool NeustartAngefordert = false;
inline bool BeendenAngefordert = false;
// Seconds after midnight at which the once-a-minute work last ran.
inline std::int32_t Minutenmarke = 0;
// The folder last chosen for the tick-file viewer.
inline std::string Inspektorordner;
// Seconds left before the automatic back-fill after start.
inline std::int16_t StartDatenpflegeZaehler = 0;
// A back-fill run is in progress.
inline bool BackfillLaeuft = false;
// Back-fill windows waiting for their turn: [0] start, [1] end (OLE dates),
// [2] the end's moment on the monotonic clock (ms; 0: not known).
inline std::deque<std::array<double, 3>> Datenpflegewarteschlange;
// The gaps the automatic back-fill has still to fill (from "IBLastEnd" at
// start, after a restored connection): every write of "IBLastEnd" stores
// Aufzeichnung.zuSpeichern(LetzteTickzeit), so a gap stays stored until its
// back-fill completed.
inline Aufzeichnungsende Aufzeichnung;

// How far the TWS's clock runs ahead of this PC's (negative: behind), from the
// TWS's answer to reqCurrentTime at every connection and once a minute. The
// TWS tells whole seconds, so the offset lies from `vonMs` to `vonMs` + 1000.
struct TwsUhrabstand {
    bool bekannt = false;
    std::int64_t vonMs = 0;
    // The offset in whole seconds nearest to the middle of that span.
    std::int32_t sekunden() const { return static_cast<std::int32_t>(std::llround(static_cast<double>(vonMs + 500) / 1000.0)); }
    // This PC's clock minus the monotonic clock when the offset was learned
    // (0: not known). The TWS's clock minus the monotonic one does not change
    // when this PC's clock is set: the offset of a moment this PC's clock
    // stamped at a known monotonic time follows from it.
    std::int64_t pcMinusMonotonMs = 0;
    // The offset as it stood when this PC's clock read `pcMs` at the
    // monotonic `monotonMs`; as learned where that is not known.
    TwsUhrabstand als(std::int64_t pcMs, std::int64_t monotonMs) const {
        TwsUhrabstand r = *this;
        if (pcMinusMonotonMs != 0 && monotonMs != 0) {
            r.vonMs = vonMs + pcMinusMonotonMs - (pcMs - monotonMs);
            r.pcMinusMonotonMs = pcMs - monotonMs;
        }
        return r;
    }
};
inline TwsUhrabstand TwsUhr;

// "IBLastEnd" is a stamp of this PC's clock as it stood when the program
// stored it; the clock may be set before the next start (the program not
// running), and the offset the TWS tells then is not the one of the stored
// records before the gap. Saved beside it as "IBLastEndUhr": the stored end's
// text, a space and the TWS's clock minus that clock in ms (as
// TwsUhrabstand::vonMs). A value naming another end (an older program, or
// one stopped between the two writes) tells nothing.
// In the hour the clocks go back its local time names two instants: saved
// beside it as "IBLastEndZeitpunkt", the stored end's text, a space and the
// instant it names (ms since 1970 UTC, of the clock that stamped it), so the
// next start reads it in the pass it was stored in. Without it (an older
// program) the stored end is read as before.
struct UhrDesEndes {
    double ende = 0;                    // "IBLastEnd" as read at this start (0: none)
    std::optional<std::int64_t> vonMs;  // the offset of the clock that stamped it, where saved
    std::optional<std::int64_t> ms;     // the instant it names, where saved
    // Saved beside it as "IBLastEndUhrVorher" (as "IBLastEndUhr"), where
    // this PC's clock was set forward or back after the margin before the
    // end (by the monotonic clock): the offset of the clock before the step,
    // which stamped the stored records at the gap's margin. None (an older
    // program, no step): those were stamped by the clock of `vonMs`.
    std::optional<std::int64_t> vorherMs;
    // Saved beside it as "IBLastEndUhrDarueber" (as "IBLastEndUhr"), where
    // this PC's clock was set back after a clock before the step stamped
    // records at or above the margin's reading: the smallest offset of such
    // a clock. Its records there came before the margin by the end's clock,
    // so the gap's start moves by it; where it began after that reading
    // (a stream begun later), the first span still goes by `vonMs`.
    std::optional<std::int64_t> darueberMs;
    // Saved beside it as "IBLastEndUhrDanach" (as "IBLastEndUhr") while its
    // gap waits, as soon as a later run's stream stamps a tick by a clock
    // ahead of the end's by more than a second (this PC's clock set back
    // since): the largest offset of such a clock. That run may be killed,
    // or stop, before the end moves; its records then stand after the
    // stored end in the file, up to the step's length below it.
    std::optional<std::int64_t> danachMs;
};
inline UhrDesEndes GespeicherteEndeUhr;
// The largest offset this run saved as "IBLastEndUhrDanach" (none: none yet).
inline std::optional<std::int64_t> UhrNachDemEnde;
// A lost connection's gap begins at the last tick before it, a stamp of this
// PC's clock as it stood then; the clock may be set before the gap's
// back-fill runs, and the offset the TWS tells then is not the one of the
// stored records before the gap. Per gap start (as opened): the TWS's clock
// minus the clock that stamped it (ms, as TwsUhrabstand::vonMs).
inline std::map<double, std::int64_t> UhrDerVerbindungsluecke;
// This PC's clock set after the margin before such a gap's start: as
// UhrDesEndes::vorherMs and darueberMs, per gap start (as opened).
struct UhrenVorDerLuecke {
    std::optional<std::int64_t> vorherMs;
    std::optional<std::int64_t> darueberMs;
};
inline std::map<double, UhrenVorDerLuecke> UhrenVorDerVerbindungsluecke;
std::string UhrDesEndesText(double ende, std::int64_t vonMs);
std::optional<std::int64_t> UhrDesEndesAus(std::string_view text, double ende);

// What the main loop needs of the back-fill; the back-fill room fills these.
// StarteAutoDatenpflege(start): one automatic back-fill, returns when it has
// ended; False when one is already prepared or running, no start is known,
// or after an error.
inline std::function<bool(double start)> StarteAutoDatenpflege;
// True while the back-fill form exists (IBModul.DatenpflegeFenster).
inline std::function<bool()> DatenpflegeFensterOffen;
// Sets the form's Abbruch, lets events run 100 times, unloads the form.
inline std::function<void()> SchliesseDatenpflegeFenster;

// Resets everything above (tests, and the start of a run).
void SetzeZustandZurueck();

}  // namespace vqx::IBModul
