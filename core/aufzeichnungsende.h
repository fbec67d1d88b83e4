#pragma once
// The stored end of recording ("IBLastEnd", "BISLastEnd", "DaveLastEnd",
// "DIVOLastEnd"): where the next start's automatic back-fill begins. It
// follows the live ticks only while no gap before them waits for its
// back-fill. A gap (from the stored end to this start, or from the last tick
// before a lost connection to its return) opens where the automatic back-fill
// is to fill it, and closes only when a back-fill over it ran to its end for
// every title it took: an answer of no data, or the source's error for a
// title without history, counts as done; a stop, a time-out, a lost history
// connection or a failed merge does not. Until then the start of the oldest
// open gap is what is stored, so the next start asks for it again (within the
// edition's own bound on how far back a back-fill reaches). With the
// automatic back-fill off no gap opens and the stored end follows the ticks.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vqx {

class Aufzeichnungsende {
public:
    // A gap from `von` opens (0 or less, or no number: none). `vonMs` is the
    // instant it names (ms since 1970 UTC) where the caller knows it; without
    // it a local time of the hour the clocks go back is read in its earlier
    // pass, as a back-fill from it reads it (that covers both). `uhrMs`: the
    // source's clock minus the clock that stamped `von` (ms), where the
    // caller knows it; this PC's clock may be set between two gaps, and a
    // later gap then carries a smaller stamp. Gaps are ordered by their
    // instants on the source's clock where both offsets are known, else as
    // stamped; what is stored stays the local `von`.
    void oeffneLuecke(double von, std::int64_t vonMs = 0, std::optional<std::int64_t> uhrMs = std::nullopt);
    // A back-fill begins over the open gaps that start at or after `ab` (the
    // start it was asked for, before the edition's bound and margin), for
    // the titles named (keys as the edition compares them, without regard to
    // case). It takes them over from an earlier run that did not complete;
    // without titles it completes them at once (nothing to fill). The number
    // names the run for titelFertig (never 0).
    // `abMs` and `abUhrMs` are the instant of `ab` and the offset of the
    // clock that stamped it where the caller knows them (as for oeffneLuecke).
    using Lauf = std::uint64_t;
    Lauf beginneNachtrag(double ab, const std::vector<std::string>& titel, std::int64_t abMs = 0,
                         std::optional<std::int64_t> abUhrMs = std::nullopt);
    // The back-fill `lauf` ran to its end for this title: it closes only the
    // gaps that run took and still holds, never an older gap that another
    // (stopped) run took, nor one that opened again after it began.
    void titelFertig(Lauf lauf, std::string_view titel);
    // The back-fill `lauf` got this title's history only up to `bis` (a
    // bound on one run's work ended it there): the title leaves the gaps that
    // run took and that begin before `bis`, and a gap from `bis` stays open,
    // so the next run goes on from there instead of stopping at the same place.
    // `bisMs`: its instant where the edition knows it (0: read in the earlier
    // pass of a repeated hour).
    void titelBis(Lauf lauf, std::string_view titel, double bis, std::int64_t bisMs = 0);
    // What the edition stores now: the start of the oldest open gap, else
    // the time of its last live tick (0: nothing to store).
    double zuSpeichern(double letzteLive) const;
    // The stored end as its settings text: the OLE date with "." whatever
    // the locale and 17 significant digits, so it reads back as the value
    // stored (with 15 a whole second comes back microseconds after it).
    static std::string alsText(double ole);
    bool lueckeOffen() const { return !luecken_.empty(); }
    // The start of the oldest open gap that still waits for this title (a
    // gap no run took waits for every title); 0: none.
    double offenFuer(std::string_view titel) const;
    // The instant of that gap as stamped (0: none).
    std::int64_t offenFuerMs(std::string_view titel) const;
    // The instant of the open gap that starts at `von`; a time no open gap
    // starts at is read as oeffneLuecke reads it without one.
    std::int64_t lueckeMs(double von) const;

    static constexpr std::size_t HoechsteLuecken = 64;

private:
    struct Luecke {
        double von = 0;
        std::int64_t vonMs = 0;  // the instant of `von`, as stamped
        std::optional<std::int64_t> uhrMs;  // the source's clock minus the one that stamped it
        Lauf genommen = 0;  // the back-fill that took it (0: none): the titles below are its own
        std::vector<std::string> offen;  // titles not yet done
    };
    const Luecke* aeltesteFuer(std::string_view titel) const;
    std::vector<Luecke> luecken_;
    Lauf letzterLauf_ = 0;
};

}  // namespace vqx
