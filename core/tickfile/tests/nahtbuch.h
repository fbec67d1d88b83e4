#pragma once
// A seeded ledger of where history meets the live stream, for the tick-file
// library and for every edition whose history takes a road of its own. Each
// case generates a market (runs of equal trades, many in one second, quiet
// stretches, sometimes midnight), derives both roads from it (an earlier
// run's records, a stream starting anywhere and sending the last trade again,
// a drop and a new subscription, answers asked before or after the stream
// and ending anywhere, a user's back-fill, the PC's clock off the source's),
// runs the real writer and merge, and checks that the file holds every trade
// once, in time order, with no more doubles than were counted undecided.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/tickfile/format.h"
#include "core/tickfile/nahtstelle.h"

namespace vqx::test {

struct NahtGeschaeft {
    std::int64_t ms;  // since the case's start
    float kurs, vol;
};

// An edition's own road for history.
struct Nahtstrasse {
    // The records the edition makes of an answer: `liste` holds the
    // source's trades up to the answer's end (`bisMs`), asked from `vonMs`
    // (`ganz`: by the user); `tag` is the case's start (OLE date). The
    // records must be of the list's last trades, in order. `spannen`: the
    // spans the edition has the merge replace, `historieBis` what it says its
    // history covers (0: nothing); empty: from `vonMs` to `bisMs`. Empty
    // function: the trades from `vonMs` on, stamped at history's resolution.
    struct Antwort {
        std::vector<Tickdatensatz> saetze;
        std::optional<std::vector<Zeitspanne>> spannen;
        std::optional<double> historieBis;
    };
    std::function<Antwort(const std::vector<NahtGeschaeft>& liste, std::int64_t vonMs, std::int64_t bisMs, double tag,
                          bool ganz)>
        historie;
    // The roads' resolutions (milliseconds, else whole seconds); empty: drawn.
    std::optional<bool> historieMs, stromMs;
    bool ueberMitternacht = true;  // a market may run across midnight
    // The user's back-fill over the last stretch while the stream records
    // (an edition that holds the stream meanwhile tests that road itself).
    bool nutzerNachtrag = true;
    // Every answer reaches the source's "now" when it was asked.
    bool bisJetzt = false;
    // One back-fill at a time: a later one is asked once the earlier merged.
    bool nacheinander = false;
};

struct Nahtbuch {
    std::size_t faelle = 0, unentschieden = 0;
    std::vector<std::string> fehler;  // each with its seed and how to run it again
    // The line that shows how many cases the data left undecided.
    std::string zeile() const;
};

// A number from the environment (decimal or 0x...), else `vorgabe`.
std::uint64_t Umgebungszahl(const char* name, std::uint64_t vorgabe);
// A new folder in memory where there is one (thousands of small files),
// else in the temporary folder; empty when none could be made.
std::string Buchordner(const std::string& name);

// Cases `basis` to `basis + anzahl - 1`, then `weitere`; ends after five
// failures. VQX_NAHT_SAAT, VQX_NAHT_FAELLE and VQX_NAHT_ZEIGEN=1 (print the
// case) override the range; with VQX_NAHT_SAAT the `weitere` are not run.
Nahtbuch FuehreNahtbuch(const Nahtstrasse& strasse, std::uint64_t basis, std::uint64_t anzahl,
                        std::vector<std::uint64_t> weitere = {});

}  // namespace vqx::test
