#pragma once
// Live records and the file's end. Where an edition knows its source's
// running time (core/quellzeit.h), the tick writer keeps each file in time
// order and free of what the source sent twice:
//
// - A record stamped behind the file's end that equals a stored record (stamp
//   at the junction's resolution, price, volume) is not written again: the
//   source sent it again (its clock set back, it sends its last seconds once
//   more with their stamps). Stored
//   records are matched in order, each once in a run of records sent again,
//   so of equal trades of one second each stands once. Only a record behind
//   the end begins such a run; while one runs, records at the end's own stamp
//   are checked too (the last second sent again). At or after the end no run
//   begins: equal trades in one second are trades of their own.
//   Each stored record is the copy of one live record at most: history's
//   records of a step the junction saw the stream go through in order
//   (each delivered, left out as its copy, or missed) are none of the
//   stream's next ones in that step.
// - Where the edition asks for it (a source whose clock set back runs its
//   market again from the earlier moment), a record stamped behind the
//   file's end, not after the source's time now, where that end lies after
//   it by minutes (the source's clock set back since the stored records
//   ahead were written) is a trade the source had not reached then: it goes
//   in at its time, before them, unless it is one of them sent again. So
//   does one held for a gap's merge and let go without one (the bounds).
//   After the first one's step (handed on or held), up to the first stored
//   record after it, the stream's next ones are its own and are not checked,
//   until the stream passes that stored record (a back-fill's merge since:
//   from after its end on). A run of records sent again
//   goes on over what went in at its time after its stamp's stored records.
// - Any other record stamped behind the file's end is written with the end's
//   stamp: kept, and the file stays in time order.
// - A record stamped after the source's time now and its lead (a day ahead, a
//   time of day completed with the wrong date) is written with the latest
//   stamp the stream as a whole confirmed (as it came while the stream has
//   confirmed none yet), never behind the end: stamped as it
//   came, every later record would lie behind it. This happens before a
//   back-fill's junction sees the record, so it decides on the stamp the file
//   will hold (no history holds a trade after the source's now).
// - A file whose end already lies hours after the source's time (an odd stamp
//   of a run before) takes other records as they come.
// - A record in a back-fill seam's region is the seam's to decide
//   (nahtstelle.h): it goes in as the junction left it, neither moved nor
//   left out here. That region is a subscription's stream until it delivers a
//   record after what the file held when the stream began, or after the
//   source's time then where that lies before it (a subscription sends the
//   last trade again; a stream's first records come late, behind what a
//   back-fill up to now wrote; no history holds a trade after the source's
//   time, so a record behind an end after it is checked as one sent again),
//   and any record while the junction still checks the stream against a
//   merged back-fill, but for one behind an end after the source's time and
//   past that back-fill's end step (an earlier run's stream stored it before
//   the source's clock was set back; the check knows history only) and,
//   outside such a check, for one behind the end a step before the open
//   gap's start (no answer asked from that start reaches it; the source's
//   clock set back). Past it, the stream is the writer's as any other. The
//   stream's first records behind the end that the file holds (up to the
//   first one it lacks) are left out as sent again even in the region: an
//   answer asked from the file's end reaches none of them.
//
// Local stamps are compared as instants: a live record read next to the
// source's time now, the file's end once, as this writer or a merge left it
// or else as the latest reading not after now (a run before wrote it before
// now; the second pass where the stored records ran back as numbers before
// it further than that reading sets the source's clock back: the source's
// clock set back across the change; its second pass within a stamp's lead after now where the stream's
// first record is a stored one's copy there: a back-fill wrote up to the
// source's now, ahead of a late stream), the stored records back from the end's instant. The repeated autumn
// hour's second pass is not behind its first, a first pass's end is not
// ahead of a second pass's stream, and a first pass sent again after the
// second began is behind the end and a copy where the file holds it. Editions
// without a running time write records as they come: without it an odd end
// cannot be told from an odd record. What one file's run of odd records did
// is said in one status line once a record goes in as it came again; a
// record kept though it may stand twice is said with the batch it came in
// (a quiet title's may be the last before a stop), after the file's first
// such line with the total since the start: a log drops a line equal to the
// one before it, and its count with it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/tickfile/dateiio.h"
#include "core/tickfile/format.h"

namespace vqx {

class Meldungsziel;
class Nahtstelle;

// The source's time as the edition's running time carries it when the
// records are written (Quellzeit::rahmen()).
struct Quellzeitrahmen {
    double stand = 0;          // the latest stamp the stream confirmed (local date; 0: none)
    std::int64_t jetztMs = 0;  // the source's time now (ms since 1970 UTC)
    std::int64_t bisMs = 0;    // the latest a record may be stamped: now and the stamps' lead
    double bis = 0;            // the same as a local date
    // Which running time this is and how often its time went back (the
    // source's clock set back): a file quiet meanwhile sees it by these.
    std::uint64_t lauf = 0;
    std::uint64_t zurueckgestellt = 0;
    // The stream kept pace with the stand. Until it does (a first stamp may
    // be a quiet title's old trade sent again) no record is moved to it.
    bool bestaetigt = true;
    bool bekannt() const { return stand > 0; }
};
// The frame of a stand, the source's time now and how far a stamp may lead it.
Quellzeitrahmen QuellzeitrahmenZu(double stand, std::int64_t jetztMs, std::int64_t vorlaufMs);

namespace detail {

// A record on its way through the writer.
struct Zeitfolgesatz {
    Tickdatensatz satz;
    bool voraus = false;   // stamped after the source's time: moved to the stream's stamp
    bool abgleich = false;  // the junction checked it against a merged back-fill (nahtstelle.h)
    double gesendet = 0;   // a moved record's stamp as it came (for the status line)
    std::int64_t gehaltenSeit = -1;  // held for the gap's merge since (the PC's monotonic ms; -1: not held)
    bool ohneNachtrag = false;  // let go without a merge having written (a stop, the bounds): not held again
    // The junction saw the stream pass history's records of its step before
    // it (Nahtstelle::nachDerHistorie): none of those is its copy.
    bool nachDerHistorie = false;
};

// Before the junction sees it: a record stamped after the source's time and
// its lead gets the stream's latest confirmed stamp. True when it moved.
bool NachDerQuellzeit(Zeitfolgesatz& z, const Quellzeitrahmen& r);

// With the file open at `stand` (a well-formed tick file): the records as the
// file takes them, in order (copies left out, stamps moved up to the end).
// `naht`: the junction of the records' stream (nullptr: none); the copy
// check compares stamps at its step (the stream and history stamp one trade
// alike in it), without one the stamps themselves. `halteIn`: the junction
// that holds a record sent again into the gap still open before its stream
// until that gap's merge (nullptr: the edition lets go of no held records at
// its stop, so none are held). `anIhrerZeit`: takes the records that go in at
// their time, before stored ones (nullptr: none do, they go as any other).
void OrdneEin(const std::string& pfad, clDateiIO& datei, const Dateistand& stand, const Quellzeitrahmen& r,
              const Nahtstelle* naht, std::vector<Zeitfolgesatz>& saetze, Meldungsziel& meldung,
              Nahtstelle* halteIn = nullptr, std::vector<Zeitfolgesatz>* anIhrerZeit = nullptr);
// The writer appended to the file: its length now, so a later call sees
// whether anyone else changed it meanwhile.
void ZeitfolgeGeschrieben(const std::string& pfad, const Dateistand& stand);
// A merge rewrote the file to `stand`, its last record `stempel` at the
// instant `ms`: the writer reads that end as that instant.
void ZeitfolgeEnde(const std::string& pfad, const Dateistand& stand, double stempel, std::int64_t ms);

// The records OrdneEin handed on to go in at their time (at these instants)
// were merged in: a pass of records sent again goes on over them where they
// lie after its stamp's stored records (the stream's next ones in that step
// are still matched among those, each once).
void ZeitfolgeAnIhrerZeitEingefuegt(const std::string& pfad, const std::vector<std::int64_t>& ms);

// A merge other than the writer's own wrote into the file (history), up to
// the instant `bisMs` (its last record or span's end; 0: not known): up to
// that step the records put in at their time are no longer the only ones
// behind the stored records ahead, so the stream's next records there are
// checked against what the file holds again. After it they still are: the
// stream's next records there are its own, as before the merge.
void ZeitfolgeNachtragGeschrieben(const std::string& pfad, std::int64_t bisMs);

// The instant the writer or a merge left the file's last record `stempel`
// at, while the file is as it was left (`stand`); 0: not known.
std::int64_t ZeitfolgeBekanntesEnde(const std::string& pfad, const Dateistand& stand, double stempel);

// Stored records a copy is looked for among, back from the end: a source
// sends seconds again, not hours.
inline constexpr std::int64_t ZeitfolgeRueckschau = 16384;

}  // namespace detail
}  // namespace vqx
