#pragma once
// A merge's stamps read as the instants they were recorded at, where they
// meet the hour the clocks go back in autumn (platform/zeitpunkt.h). A local
// stamp of that hour names two instants, the first pass's and the second's.
// A tick file holds its records in the order they happened, and an edition
// hands history over in the order its source gave it: in either, the hour's
// second pass begins where its stamps step back (in a file, by more than the
// second a seam may leave a stream's record behind history's last stamp, and
// where the file holds two clocks not at a record whose second-pass reading
// lies past the live stream's first record after it: this PC's clock was set
// back there; history holds nothing before the moment it was asked from). The merge orders, places and deletes
// by keys that run as the instants do: a stamp after the last such hour the
// merge touches is its own key; before an hour's second pass, a stamp is
// moved back by the hour's length. A key goes back to exactly the stamp it
// came from, so every record keeps its stored value.
//
// A file's records of the hour that do not step back may still hold both
// passes (a run that stopped in the first and one that began later in the
// second by the clock's reading): history tells them apart. A record is of
// a pass history covers (from the first record of that pass to the last, to
// the millisecond where their stamps carry it) only where history holds it there (the same second, price and
// volume; a second off, as a stream stamped on arrival by another clock
// stands); the first pass ends where the fewest records break that, and
// where several places do, where history holds the most of the records on
// either side in their pass (the second pass needs three more than the
// first, so that equal trades by chance do not take records out of the
// first pass, unless history covers none of the block's first readings and
// holds every record of it in the second). The live stream's records at the file's end came now: their
// pass is the one their stamp reads nearest to history's end in, unless
// history (of the stream's clock) covers that reading without holding the
// first of them while the other reading meets no such contradiction (history
// cut off may end an hour from the stream); read in the second, the first
// pass ends at their first at the latest. Read in the first, where history
// holds their first record there and reaches no instant of the second (the
// source's clock set back across the change behind stored records), the
// stored records before them after a step back, or just before them where
// history covers the first pass without holding them, are of the second
// pass: the stream's records stay in the first behind them. Of such a
// block, records history holds in the pass not taken only are counted: they
// may stand twice.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "core/tickfile/format.h"
#include "core/tickfile/nahtstelle.h"

namespace vqx {

class clDateiIO;

// The clocks of a file's stored records where they are two (rec_ib).
struct FaltUhren {
    // The seconds history's stamp of a trade may stand after the stream's
    // (none: one clock; at most `HoechsteBreite` apart are read).
    std::int32_t von = 0, bis = 0;
    std::span<const Tickdatensatz> inQuellSekunden = {};  // stored records in the source's seconds, ascending
    static constexpr std::int32_t HoechsteBreite = 10;
};

class Faltlesung {
public:
    // Reads every stamp as itself (no repeated hour met).
    Faltlesung() = default;
    // The repeated hours on the days of `neu` and of the `weitere` stamps
    // (0 and stamps that are no date are left out).
    Faltlesung(std::span<const Tickdatensatz> neu, std::span<const double> weitere);

    bool aktiv() const { return !stunden_.empty(); }

    // History in the order given, as keys (not sorted): within a repeated
    // hour a record whose first reading lies before a record ahead of it, or
    // before the second of `abMs` (the instant the answer began at, ms since
    // 1970 UTC; 0: not known), is of the second pass. Remembered for the
    // file's reading: what each pass of history covers, from its first
    // record to its last, and where history was asked from `abMs` itself
    // (`gedecktAb`: it holds every trade after that second) all of a pass
    // between that second and history's last record. `davor`: what the
    // answer held of a repeated hour's first pass before `abMs` (cut at its
    // start, not written): where it holds none of a file's block of that
    // hour between its first record there and its last, those records are
    // not of that pass.
    std::vector<Tickdatensatz> liesNeue(std::span<const Tickdatensatz> neu, std::int64_t abMs,
                                        bool gedecktAb = false, std::span<const Tickdatensatz> davor = {});

    // A span's ends as keys, by history's keyed records (`neu`, sorted): its
    // start at the latest reading before history's first record in it, its
    // end at the earliest reading after history's last; a span without
    // records of its own is the narrowest. `stromAb`: the key of the live
    // stream's first record in the file where history was cut at the
    // stream: the span ended before it, so its end is not read after it
    // where the other reading is not (history's last stamp may lie a
    // second past it by the other clock).
    Zeitspanne spanne(Zeitspanne z, std::span<const Tickdatensatz> neu,
                      double stromAb = std::numeric_limits<double>::infinity()) const;
    double spannenEnde(double bis, std::span<const Tickdatensatz> neu,
                       double stromAb = std::numeric_limits<double>::infinity()) const;

    // Where each repeated hour's records stand in the file (a well-formed
    // tick file of `groesse` bytes) and where their second pass begins.
    // Sets the reference of `nahe` to the latest key of the file and history.
    // The live stream's records from `stromAb` to the end (`groesse`: none)
    // came now: a block they end is read in the pass their first record's
    // stamp reads nearest to history's end in (as `naheSpaet` reads it where
    // the stream and history share a clock). `bisZumStrom`: history was
    // cut at that record, asked past it: it covers that pass up to there.
    // `uhren`: where the stream stamps by this PC's clock and history by its
    // source's, a stored record of the stream is held against history at its
    // instant by the source's clock (read by the wrong clock, a first pass's
    // record may meet history's bar of the other pass).
    // `endeMs`: the instant of the file's last record where it is known (0:
    // not): an hour's records that run up to it without stepping back are of
    // its pass (each read back from the one after it, as the writer reads its
    // stored records, zeitfolge.h).
    void lerneDatei(clDateiIO& datei, std::int64_t groesse, std::span<const Tickdatensatz> neu,
                    std::int64_t stromAb, bool bisZumStrom = false, FaltUhren uhren = {}, std::int64_t endeMs = 0);

    // A stored record at file offset `versatz`, as a key.
    Tickdatensatz gespeichert(std::int64_t versatz, Tickdatensatz s) const;
    // A stamp known by itself only (the live stream's, a late tick's): the
    // reading nearest to the latest key the file and history hold.
    double nahe(double ole) const;
    Tickdatensatz nahe(Tickdatensatz s) const {
        s.Zeitpunkt = nahe(s.Zeitpunkt);
        return s;
    }

    // A tick of the stream that came during the merge, from one clock with
    // history: the reading `nahe` gives, unless history covers that second
    // of its pass (its last second aside) without holding the tick while
    // the other reading meets no such contradiction. History cut off before
    // "now" may end an hour from the stream in the repeated hour.
    double naheSpaet(const Tickdatensatz& s) const;

    // A key back as the stamp it came from.
    double alsOle(double schluessel) const;
    Tickdatensatz alsOle(Tickdatensatz s) const {
        s.Zeitpunkt = alsOle(s.Zeitpunkt);
        return s;
    }

    // Stored records of a block read in one pass that history holds in the
    // other.
    std::size_t unentschieden() const { return unentschieden_; }

private:
    struct Stunde {
        // Its bounds as stamps (a stamp within the seam's tolerance below a
        // bound counts as at it: stamps made by other arithmetic).
        double von = 0, bis = 0;
        double verschub = 0;   // what the stamps before its second pass move back by
        double schluesselAb = 0;  // the key of its second pass's first moment
        // Its records in the file: from `dateiVon` up to `dateiBis`, the
        // second pass from `dateiZweiter`; the stream's records from
        // `dateiWieder` in the first again (the source's clock set back
        // behind stored records of the second).
        std::int64_t dateiVon = 0, dateiZweiter = 0, dateiBis = 0;
        std::int64_t dateiWieder = std::numeric_limits<std::int64_t>::max();
        // History's records of the hour (second, price, volume) by pass,
        // and the wall time each pass of history covers, in milliseconds to
        // its records' own precision (none: from the largest to the least).
        std::vector<std::uint64_t> inhalt[2];
        // Per pass, history's records as (second, volume), sorted: a record
        // may sum a second's trades (a bar).
        std::vector<std::pair<std::int64_t, float>> sekunden[2];
        std::int64_t gedecktVon[2] = {0, 0}, gedecktBis[2] = {-1, -1};
        // The same of the first pass before the answer's start (liesNeue's
        // `davor`): from its first record there to its last.
        std::vector<std::uint64_t> vorInhalt;
        std::int64_t vorVon = 0, vorBis = -1;
    };
    // The hour a stamp lies in, or -1.
    std::ptrdiff_t stundeVon(double ole) const;
    double schluessel(double ole, bool zweiter) const;
    double schluesselNachStempel(double ole, std::int64_t versatz) const;

    std::vector<Stunde> stunden_;
    double bezug_ = 0;
    // The key of the second the answer began at (liesNeue's `abMs`; none: -inf).
    double abSchluessel_ = -std::numeric_limits<double>::infinity();
    std::size_t unentschieden_ = 0;
};

// The first record from file offset `von` to `bis` whose stamp, as
// `lies(offset)` reads it, is not before `grenze`, by halving (the records
// between run in that reading's order).
template <class Lies>
std::int64_t ErsterNichtVor(std::int64_t von, std::int64_t bis, double grenze, Lies lies) {
    std::int64_t unten = 0, oben = (bis - von) / SatzLaenge;
    while (unten < oben) {
        const std::int64_t mitte = unten + (oben - unten) / 2;
        if (!(lies(von + mitte * SatzLaenge).Zeitpunkt >= grenze))
            unten = mitte + 1;
        else
            oben = mitte;
    }
    return von + unten * SatzLaenge;
}

}  // namespace vqx
