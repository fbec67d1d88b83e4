#pragma once
// What an automatic back-fill of a subscribed title merges into one of its
// files, and which stored records it replaces (datenpflegelauf.h tells the
// run; handelsnaht.h the seam with the stream; ib/kern/uhrbuch.h the two
// clocks of a file). Without state, so the ledger of generated markets runs
// it as the run does.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/tickfile/format.h"
#include "core/tickfile/nahtstelle.h"
#include "ib/backfill/handelsnaht.h"
#include "ib/kern/uhrbuch.h"

namespace vqx {

struct Nahtlage {
    std::span<const Tickdatensatz> historie;  // the answer's records, ascending, in the file's stamps (TWS's clock)
    std::span<const float> eroeffnungen;      // their bars' opening prices (trades)
    std::span<const Zeitspanne> spannen;      // the spans answered with bars, in history's stamps
    std::span<const Tickdatensatz> vorBalken; // the last bars before history's first (trades), ascending
    bool handel = true;                       // a trade file (not quotes, not an index's values)
    bool index = false;                       // an index's values
    // The stream's first record (of an index: the value the TWS sent again at
    // the subscription), where known.
    std::optional<Tickdatensatz> ersterLive;
    bool bisZurNaht = false;                  // an automatic run, the stream has written into the file
    double liveAb = 0;                        // the stream's first record (0: none)
    double fruehesterLive = 0;                // the earliest stamp of the stream's records (0: none)
    bool bisZumStrom = false;                 // the newest span was answered up to the TWS's "now" after the stream began
    // History ends in the autumn change's repeated hour's first pass and the
    // stream began in its second: as instants the stream follows history,
    // though by the numbers its first stamp lies before history's last.
    bool stromNachDerHistorie = false;
    // The instant history was asked from (ms since 1970 UTC; 0: not known):
    // it holds nothing before that second, so a stamp of the repeated hour
    // whose first reading lies before it is of the second pass.
    std::int64_t historieAbMs = 0;
    // The seam with the stream's trades (SucheHandelsnaht).
    std::span<const Tickdatensatz> live;
    bool ersterWiederholt = true;
    bool alleLive = true;
    double historieBis = 0;
    std::optional<Uhrbereich> uhr;
    // The stored records before the gap were stamped by another clock than
    // the stream's (this PC's clock set while the program did not run): the
    // offset that clock had, as `uhr` (its `mitte` the seconds it told). The
    // first span's start and where history begins among those records go by
    // it; none: by the stream's.
    std::optional<Uhrbereich> uhrDavor;
    // Where `uhrDavor` is the clock before a step back while the run before
    // recorded, after the gap's margin: the stored end's clock, which stamped
    // its later records from the step on, up to the step's length lower.
    std::optional<Uhrbereich> uhrNachDemRand;
    // A clock before a step back while the run before recorded that stamped
    // records above the gap's margin only, behind the stored end's clock.
    std::optional<Uhrbereich> uhrDarueber;
    // The gap's start as stamped, the stored end of a run before (0: not known).
    double lueckenEnde = 0;
    // Seconds the bars stand after the live stamps as known before: the
    // title's, else the TWS's own time's (0: none known).
    std::int32_t uhrversatz = 0;
    // Seconds `uhrversatz` and `uhr` hold beyond the clocks' own offset for
    // the seam's reading of the autumn night's repeated hour (the stream begun
    // before the change by one clock, after it by the other); the spans move
    // by the clocks' own offset, as instants.
    std::int32_t durchgang = 0;
    // The stored records of the file from `von` to before `bis`, at most `hoechstens`.
    std::function<std::vector<Tickdatensatz>(double von, double bis, std::size_t hoechstens)> lies;
    // The same, a `von` in the hour the clocks go back read in its second
    // pass where the file holds one (`lies` begins with the first pass's).
    std::function<std::vector<Tickdatensatz>(double von, double bis, std::size_t hoechstens)> liesImZweiten;
    // The same, where the stretch `lies` lands in holds none from `von` (this
    // PC's clock set back since by more), from the last stretch before that
    // holds one (IBModul::LeseGespeicherte, `vorDemSprung`).
    std::function<std::vector<Tickdatensatz>(double von, double bis, std::size_t hoechstens)> liesVorDemSprung;
    const Uhrbuch* buch = nullptr;  // which stored records stand in the TWS's seconds
    // The merge keeps the stream's records wherever they stand, and `lies`
    // does not read them (MergeZiel::stromBleibt): the spans in other clocks
    // than the stream's need not end at its first stamp.
    bool stromBleibt = false;
};

struct Nahtplan {
    std::vector<Tickdatensatz> historie;     // what the merge writes: history and stored records that go in again
    std::vector<Tickdatensatz> historieTws;  // history alone, as cut at the seam (for the Uhrbuch)
    std::vector<Zeitspanne> spannen;         // the stored records the merge replaces
    std::vector<Tickdatensatz> bleibenTws;   // the stored records in the TWS's seconds that go in again
    Handelsnaht befund;                      // the seam with the stream's trades (trades)
    std::int32_t versatz = 0;                // the offset the spans were moved by
    // The offsets a stored live record may stand at: from the one known
    // before to the one the spans were moved by (either way round).
    std::int32_t versatzVon = 0, versatzBis = 0;
    bool anfangUnsicher = false;             // the stored records where history begins did not decide its start
    std::size_t anfangZweifel = 0;           // of those, how many stay beside history (each may stand twice)
    bool zuViele = false;                    // too many stored records to read each in its clock
};

Nahtplan PlaneNaht(const Nahtlage& lage);

}  // namespace vqx
