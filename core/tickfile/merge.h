#pragma once
// The merge of back-filled ticks into a tick file: existing records from the
// first new time stamp to the last are replaced by the new ones, later records
// are kept behind them, the file is cut to its new end and the header gets the
// time of the merge. A caller whose history came in pieces (days, request
// windows) names the spans that returned data: only stored records inside
// them are replaced, those in the gaps stay between the new ones. The rewrite
// is journalled (journal.h) and streamed through the journal a block at a
// time, so its memory does not grow with the file: a merge that fails or dies
// part way, for whatever reason, leaves the file as it was. Ticks the writer
// gets for the file while the merge lets events run go in with the merged
// records, in time order (one stamped before what is written already makes
// the rewrite start over from the journal).
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/tickfile/format.h"
#include "core/tickfile/journal.h"
#include "core/tickfile/nahtstelle.h"
#include "core/tickfile/tickschreiber.h"

namespace vqx {

// The progress bar and cancel button of the back-fill's progress dialog.
class Fortschrittsanzeige {
public:
    virtual ~Fortschrittsanzeige() = default;
    virtual void setzeMaximum(float maximum) = 0;
    virtual void setzeWert(float wert) = 0;
    virtual void setzeAbbruchAktiv(bool aktiv) = 0;
};

class KeineFortschrittsanzeige final : public Fortschrittsanzeige {
public:
    void setzeMaximum(float) override {}
    void setzeWert(float) override {}
    void setzeAbbruchAktiv(bool) override {}
};

// The progress passed on to a view that its owner keeps in `ansicht` and sets
// to nullptr as the view goes. The pointer is read anew at every call, so a
// view freed while the merge lets events run is never touched.
template <class Ansicht>
class Fortschrittsweiterleitung final : public Fortschrittsanzeige {
public:
    explicit Fortschrittsweiterleitung(Ansicht* const& ansicht) : ansicht_(ansicht) {}
    void setzeMaximum(float maximum) override {
        if (ansicht_) ansicht_->setzeMaximum(maximum);
    }
    void setzeWert(float wert) override {
        if (ansicht_) ansicht_->setzeWert(wert);
    }
    void setzeAbbruchAktiv(bool aktiv) override {
        if (ansicht_) ansicht_->setzeAbbruchAktiv(aktiv);
    }

private:
    Ansicht* const& ansicht_;
};

struct MergeZiel {
    std::string pfad;
    KopfBauer kopf;  // for a file that is still empty
    bool* geprueft = nullptr;  // the title's KonsistenzGecheckt flag for this kind
    bool volumenFilter = false;  // leave out new records without volume
    // A first stored record at most this many days earlier than the first
    // new one counts as not earlier: the block then goes in at the start of
    // the file and replaces it (0: exact comparison).
    double toleranzErsterSatz = 0;
    // The spans whose stored records the new ones replace; empty: the one
    // span from the first new record to the last. Every new record should lie
    // in one of them (a new record outside them is still written).
    std::span<const Zeitspanne> spannen = {};
    // Stamps the header with the time of the merge; empty: `Pflegestempel`.
    std::function<void(Tickdateikopf&, double jetzt)> stempel = {};
    // The junction of the title's subscription in this file (nahtstelle.h;
    // nullptr for a title that is not subscribed). All of history is
    // written; where its last trades and the stream's first are the same
    // trades in order, the stream's copies go (they and those kept because
    // the data could not decide are counted in one status line), and where
    // history reaches past what the stream has delivered, the writer checks
    // the stream's next ticks against the rest.
    Nahtstelle* naht = nullptr;
    // What the answer covered, in the file's stamps (0: up to its last
    // record): the stream's records of a step before it are in history.
    double historieBis = 0;
    // Where the answer's source has history up to its own "now": the state
    // of the stream when it was asked (Nahtstelle::anfrageGesendet).
    std::optional<Nahtstelle::Anfragestand> anfrage = {};
    // The instant the answer began at (ms since 1970 UTC; 0: not known):
    // history holds nothing before it, so a record of an hour the clocks go
    // back in whose first reading lies before it is of the second pass.
    // (Within history, given in the order it happened, a stamp of that hour
    // stepping back begins the second pass.)
    std::int64_t historieAbMs = 0;
    // History was asked from `historieAbMs` itself (not a bound before it)
    // and holds every trade after its second up to its last record: a
    // stored record of that hour that history lacks is not of a pass read
    // there.
    bool historieGedecktAb = false;
    // What the answer held of a repeated hour's first pass before
    // `historieAbMs` (its start cut them; none is written): where it holds
    // none of the stored records of that hour it covers, they are not of
    // that pass.
    std::span<const Tickdatensatz> historieVorAb = {};
    // The writer's own records merged at their time (no span): the file's
    // last record is read at the instant the writer knows it at, where it
    // does (zeitfolge.h), and a repeated hour's stored records that run up
    // to it without stepping back are of its pass.
    bool endeDesSchreibers = false;
    // A back-fill the user asked for: its spans replace what they hold, the
    // live stream's records too (a hole after the subscription is filled);
    // of a span's last step the stored records history does not hold stay;
    // of a first step it begins inside, a stored piece that went on past the
    // step loses its last records of it that are history's there, in order.
    bool ganzeAntwort = false;
    // The spans stand as given: history and the stored records they cover
    // are in two clocks (rec_ib: history in the TWS's seconds, live records
    // in the PC's), so no span is cut at history's end and no stored
    // record's stamp is carried over to history's by its step.
    bool spannenWieGegeben = false;
    // History was cut where the stream began, by the stream's own trades
    // (rec_ib's automatic back-fill): the stream's records at the file's end
    // stay whatever their stamps, so a span in another clock than the
    // stream's may reach past its first stamp.
    bool stromBleibt = false;
    // Where the stream stamps by this PC's clock and history by its source's
    // (rec_ib): the seconds history's stamp of a trade may stand after the
    // stream's (from, to: the source's clock against this PC's, as known),
    // and the stored records that stand in the source's seconds (ascending;
    // every other stored record is taken as the stream's). Where a repeated
    // hour's stored records are told by history, a record of the stream is
    // read at its instant by the source's clock.
    std::int32_t stromVersatzVon = 0, stromVersatzBis = 0;
    std::span<const Tickdatensatz> inQuellSekunden = {};
    // Where the caller read beforehand what the merge rewrites (rec_ib's
    // seam plan), the number of records the file held then: the first record
    // not earlier than a stamp is looked for back from there, as that reader
    // looked. Where the stamps step back (this PC's clock set back), looked
    // for back from the end of the file the stream has grown since, it may
    // lie elsewhere, and the spans replace records the plan never saw.
    // 0: from the file's end.
    std::int64_t suchendeSaetze = 0;
};

// Merges `neu` into the file, sorted by time first where it is not (stable:
// records of one moment keep their order; the records of an hour the clocks
// go back in by the instants they happened at, faltlesung.h). Returns how many new records
// were written; 0 when none were, or when the merge failed and was undone.
// When the volume filter leaves no new record, the file is not touched.
// Failures go to the status sink, bold, as "Fehler beim Einarbeiten von Daten
// aufgetreten: <description>"; any error, a file error or another, undoes
// the merge at once where it can (else the journal waits for the next look
// at the file), and the ticks that came meanwhile are written or held.
// `misslungen`, when given, tells whether such a failure was said.
std::int32_t ArbeiteDatenEin(Fortschrittsanzeige& anzeige, const MergeZiel& ziel,
                             std::span<const Tickdatensatz> neu, Meldungsziel& meldung,
                             bool* misslungen = nullptr);

// The merge finds where it rewrites the file (the first record not earlier
// than a stamp) back from the file's end this many records at a time, then
// forward record by record. Where the stamps step back (a clock set back),
// that is not where halving lands: a reader of what a merge will rewrite
// looks the same way.
constexpr std::int64_t MergeSuchschrittSaetze = 1000;

}  // namespace vqx
