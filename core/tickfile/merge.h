#pragma once
// The merge of back-filled ticks into a tick file: existing records from the
// first new time stamp to the last are replaced by the new ones, later records
// are kept behind them, the file is cut to its new end and the header gets the
// time of the merge. The rewrite is journalled (journal.h): a merge that fails
// or dies part way leaves the file as it was. Ticks the writer gets for the
// file while the merge lets events run are written after it, in time order.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/tickfile/format.h"
#include "core/tickfile/journal.h"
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

struct MergeZiel {
    std::string pfad;
    KopfBauer kopf;  // for a file that is still empty
    bool* geprueft = nullptr;  // the title's KonsistenzGecheckt flag for this kind
    bool volumenFilter = false;  // leave out new records without volume
    // A first stored record at most this many days earlier than the first
    // new one counts as not earlier: the block then goes in at the start of
    // the file and replaces it (0: exact comparison).
    double toleranzErsterSatz = 0;
};

// Merges `neu` (ascending by time) into the file. Returns how many new records
// were written; 0 when none were, or when the merge failed and was undone.
// When the volume filter leaves no new record, the file is not touched.
// Failures go to the status sink, bold, as "Fehler beim Einarbeiten von Daten
// aufgetreten: <description>".
std::int32_t ArbeiteDatenEin(Fortschrittsanzeige& anzeige, const MergeZiel& ziel,
                             std::span<const Tickdatensatz> neu, Meldungsziel& meldung);

}  // namespace vqx
