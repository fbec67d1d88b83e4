#pragma once
// The sample instruments the simulated market knows by name, with levels a
// trader would believe: shares at their company's price, indices at their
// points, futures on their underlying's walk plus carry up to a quarterly
// expiry computed from the day, currencies as values in US dollars (pegged
// ones inside their band, crosses always equal to the product of their
// legs), the NYSE TICK index around zero without quotes or volume.
//
// How an instrument finds its entry: Instrument::muster when set, else the
// root of its symbol (letters, digits and "-" up to the first other
// character, without regard to case: "SAP@ETR", "DAX|FUT|EUR|202603||" and
// "FDAX 202603" give "SAP", "DAX" and "FDAX"). A currency pair is read from
// the symbol's first two currency codes ("EUR.JPY", "USD|CASH|HKD",
// "EURUSDCOMP"). Anything else walks at its kind's level.
//
// A new edition's simulator adds the names of its sample titles here (one
// line each); a future whose root is an index or share of the table follows
// it without a line of its own.
#include <cstdint>
#include <span>
#include <string_view>

#include "simfeed/markt.h"

namespace vqx::simfeed {

struct Musterwert {
    const char* name;             // root, upper case: "SAP", "FDAX", "TICK-NYSE"
    Art art;                      // the kind the entry itself is
    double niveau;                // level in its own currency or points
    double tick = 0;              // 0: the kind's tick
    const char* basis = nullptr;  // a future's underlying (an entry): its walk
    const char* langname = nullptr;
    double futureTick = 0;  // an index's or share's futures trade on this tick (0: the kind's)
    bool nurWert = false;   // a value only (TICK): no bid, ask, sizes or volume; it moves around 0
};

struct Waehrung {
    const char* code;
    double kurs;        // value in the anchor currency
    const char* anker;  // "USD", or "EUR" for the Danish krone; nullptr: USD itself
    double sigma;       // volatility against the anchor (a peg's is tiny)
    double streuung;    // how far the seed moves its level (0 for a peg)
};

std::span<const Musterwert> Musterwerte();
std::span<const Waehrung> Waehrungen();
// The entry of a root (any letter case); nullptr when none.
const Musterwert* FindeMusterwert(std::string_view name);
const Waehrung* FindeWaehrung(std::string_view code);

// The expiry of a quarterly contract: the third Friday of March, June,
// September or December. Quartal 0 is the first not yet past on the given
// day, 1 the one after, and so on.
struct Verfall {
    int jahr = 0;
    int monat = 0;
    int tag = 0;
};
Verfall Quartalsverfall(int jahr, int monat, int tag, int quartal = 0);
// The same for a local OLE date (the day part counts).
Verfall Quartalsverfall(double oleDatum, int quartal = 0);
// Years (of 365 days) from a moment (ms since 1970, UTC) to the end of the
// front quarterly expiry's day: a future's remaining carry.
double JahreBisVerfall(std::int64_t zeitMs);

}  // namespace vqx::simfeed
