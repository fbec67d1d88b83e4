#pragma once
// The tick writer: one record appended per tick, the file opened and closed
// again each time; a new file gets its header from the first tick; each file
// is checked once per run (restore after an interrupted merge, a partial last
// record cut and said in bold, a file of another kind reported once, a header
// that was never written, records that were never written at the end).
#include <cstddef>
#include <functional>
#include <string>

#include "core/tickfile/dateiio.h"
#include "core/tickfile/format.h"
#include "core/tickfile/nahtstelle.h"
#include "core/tickfile/zeitfolge.h"

namespace vqx {

// Where status messages go (the edition's status log).
class Meldungsziel {
public:
    virtual ~Meldungsziel() = default;
    virtual void NeueStatusMeldung(const std::string& text, bool fett) = 0;
    // A line that counts records left out, kept, moved or held: each such
    // line is a count of its own, so a log that drops a line equal to the one
    // before keeps it (two writes' equal counts are two). A sink that keeps
    // every line, or only hands lines on, takes it as any plain line; one
    // that hands lines on to a log hands this on as it came.
    virtual void NeueZaehlmeldung(const std::string& text) { NeueStatusMeldung(text, false); }
};

// What the once-per-run check does with the header of a file that has one.
enum class Kopfpruefung {
    Lassen,     // as it is
    Schreiben,  // the header was changed: write it back
    Ablehnen,   // not ours: write nothing into the file
};
// An edition's own check of a stored header (it may change `kopf`).
using KopfPruefer = std::function<Kopfpruefung(Tickdateikopf& kopf)>;

struct TickZiel {
    std::string pfad;
    KopfBauer kopf;  // the header of this title and price kind
    bool* geprueft = nullptr;  // the title's KonsistenzGecheckt flag for this kind
    // Built only when the record is written: stamp, price, volume. Empty:
    // the file is only made, headed and checked (an edition that prepares
    // its file when recording is switched on).
    std::function<Tickdatensatz()> satz;
    // At the once-per-run check, in place of the rule that writes a header
    // whose name fields were never written again. A file it refuses stays
    // unchecked, so it is looked at again with the next tick.
    KopfPruefer pruefeKopf = {};
    // Without a KopfPruefer: false leaves a stored header as it is (editions
    // whose headers are only ever written whole, when the file is new).
    bool kopfErneuern = true;
    // Set when the file was left alone as no tick file of this kind (its
    // length or its header), cleared otherwise.
    bool* abgelehnt = nullptr;
    // The junction of the title's subscription in this file (nahtstelle.h):
    // the live record is noted there, and left out when it is history's copy
    // of a trade a merge wrote just before. nullptr: none.
    Nahtstelle* naht = nullptr;
    // The source's time when the tick comes (editions that keep a running
    // time of their source, core/quellzeit.h): the file's end takes it in
    // time order (zeitfolge.h). Empty: written as it comes.
    Quellzeitrahmen quellzeit = {};
};

// Appends one tick. Failures go to the status sink as "Fehler Nr. <n> beim
// Speichern von <path> (<description>)"; a failed write leaves no partial
// record behind. A tick for a file that a merge is rewriting is handed to
// that merge. True when the tick was written (or handed to a merge), or left
// out as history's copy of a trade a back-fill wrote already (nahtstelle.h;
// counted in one status line) or as a copy the source sent again
// (zeitfolge.h; counted in one status line). A record that is not istSchreibbar is not written (no file
// is made for it): false, and said once per file and run.
bool SchreibeTick(const TickZiel& ziel, Meldungsziel& meldung);

// Where a batch of records goes: the batch form of the writer for editions
// that cache ticks and write them by timer.
struct TickStapelZiel {
    std::string pfad;
    KopfBauer kopf;
    bool* geprueft = nullptr;
    // At the once-per-run check, a header whose name fields were never
    // written is written again (rec_ib's files); off for editions whose
    // headers are only ever written whole.
    bool kopfErneuern = true;
    Nahtstelle* naht = nullptr;  // as TickZiel::naht
    Quellzeitrahmen quellzeit = {};  // as TickZiel::quellzeit
    // A record the source sent again (its clock set back) stamped inside the
    // gap still open before the subscription's first record is held at the
    // junction until the back-fill's merge has written that gap, then
    // decided by the copy check (zeitfolge.h); bounded in count and age. An
    // edition that sets this lets go of what is held at its stop
    // (GibGehalteneFrei).
    bool haltenBisZumNachtrag = false;
    // A record of the source's time behind stored records ahead of it (its
    // clock set back since they were written) goes in at its time, before
    // them (zeitfolge.h): for a source whose clock set back runs its market
    // again from the earlier moment, so that its stamps tell the order the
    // trades happened in. Off: such a record goes with the end's stamp.
    bool anIhrerZeitEinfuegen = false;
};

// Appends the records in order with one open and one write: the same
// once-per-run restore and end repair, the same cut of a partial last record
// and the same rule that leaves a file of another kind alone, the same hand-over to a running merge and the same
// cut-back after a failed write as SchreibeTick. True when the records were
// written (or handed to a merge); false when the file was left alone or the
// write failed (the failure then went to `meldung`). Records that are not
// istSchreibbar are left out, said once per file and run; false when none is
// left. History's copies (nahtstelle.h) are left out as SchreibeTick leaves
// them; true when only such were given.
bool SchreibeTicks(const TickStapelZiel& ziel, const Tickdatensatz* saetze, std::size_t anzahl,
                   Meldungsziel& meldung);

// Writes what `ziel.naht` holds for a gap's merge that has not come (a
// stop): kept and counted in one status line, never lost. True when there
// was nothing or it was written.
bool GibGehalteneFrei(const TickStapelZiel& ziel, Meldungsziel& meldung);

namespace detail {
// Says once per file and run that `anzahl` records for it were left out, the
// first of them `satz`: a stored value that spoils every tick of a title
// would otherwise cost a status line per tick.
void MeldeUngueltigeSaetze(const std::string& pfad, const Tickdatensatz& satz, std::size_t anzahl,
                           Meldungsziel& meldung);
}  // namespace detail

// Cuts records whose time stamp is exactly 0 from the end of the open file.
// True when it cut; it has then closed and reopened the object on `pfad` and
// the caller must fetch the size again.
bool BereinigeTickdatei(clDateiIO& datei, const std::string& pfad);

}  // namespace vqx
