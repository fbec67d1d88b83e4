#pragma once
// The source's running time as the stream as a whole shows it: where the
// stored end of recording and a lost connection's gap begin, and how far a
// live record may be stamped ahead. Titles are independent of each other: one
// title's stamps move it nowhere the rest of the stream does not follow (lines
// stamped a day ahead, however many of one title; a time of day completed with
// the wrong date; a stale stamp; a title nobody asked for). It never goes back
// for a stamp it passed already (a last trade sent again after a quiet spell,
// old quotes at a subscription): only when the stream as a whole goes on
// behind it (the source's clock was set back). A new time, and the first
// stamp, count only once the stream keeps pace with them for a second and
// more: odd lines, a burst of them from several titles too, never move it.
// Between stamps the running time goes on as the PC's clocks do (only the rate
// is taken from the PC, never the moment). Local stamps are compared as
// instants, so neither hour of a clock change moves it.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/tickfile/zeitfolge.h"

namespace vqx {

struct QuellzeitGrenzen {
    // How far a stamp may lead the running time: the feed's own delay (a
    // stamp that came late makes the next one look early) and a coarse stamp.
    double vorlaufSekunden = 60;
    // Stamps in a row that agree with each other and not with the running
    // time before the running time follows them (the source's clock was set
    // on, the program slept, the first stamp was the odd one), from as many
    // titles as the running time took stamps of, up to this many.
    int bestaetigungen = 3;
    // And for how long they must keep to the new time, by the PC's clock and
    // by their stamps: a burst of odd lines, however many titles send one,
    // is over before.
    double bestaetigungsSekunden = 1;
};

class Quellzeit {
public:
    enum class Herkunft {
        Titel,               // a stamp of a title the program records
        UnbekannterTitel,    // of a title it does not know: says nothing of the stream
        InDieZukunftErgaenzt // a time of day the PC's date completed into the future
    };
    explicit Quellzeit(QuellzeitGrenzen g = {});

    // A stamp (local OLE date) of the title `titel` (any number that tells the
    // stream's titles apart). True when it was taken: it agrees with the
    // running time or the stream as a whole moved there.
    // `augenblick`: the stamp's instant (ms since 1970 UTC) where the source
    // sends it as one; a local stamp alone is read as one of its readings.
    bool nimm(double stempel, std::uint64_t titel, Herkunft h = Herkunft::Titel,
              std::optional<std::int64_t> augenblick = std::nullopt);
    // The latest stamp taken (0: none yet): where a gap begins, once the
    // stream confirmed it (bestaetigt()).
    double stand() const { return stand_; }
    // The stream kept pace with the running time: false from the first stamp
    // until a stamp a second later by both clocks keeps to it, or the stream
    // goes on elsewhere (the first stamp was a quiet title's old trade).
    bool bestaetigt() const { return bestaetigt_; }
    // The source's time now as the running time carries it (0: unknown).
    double laufzeit() const;
    // Whether a span from `ab` lies after the source's time now: an answer
    // for it says nothing yet (false while the running time is unknown).
    bool inDerZukunft(double ab) const;
    // What the tick writer holds live records to (core/tickfile/zeitfolge.h)
    // in a file whose stamps lie `verschiebung` days after the source's (a
    // title's time correction); empty while nothing is known, unconfirmed
    // (`bestaetigt`) until the stream confirmed its time.
    Quellzeitrahmen rahmen(double verschiebung = 0) const;
    const QuellzeitGrenzen& grenzen() const { return g_; }

private:
    std::int64_t vergangeneMs(std::int64_t seit) const;
    std::int64_t laufzeitMs() const;
    void verankere(std::int64_t ms);
    void erreicht(double stempel, std::int64_t ms);
    std::size_t noetigeTitel() const;

    QuellzeitGrenzen g_;
    // This running time among the process's, and how often it went back.
    std::uint64_t lauf_ = 0;
    std::uint64_t zurueckgestellt_ = 0;
    double stand_ = 0;
    std::int64_t standMs_ = 0;
    // The running time: an instant and the time passed (gelaufenMs) when it was reached.
    std::int64_t ankerMs_ = 0;
    std::int64_t ankerLauf_ = 0;
    bool bestaetigt_ = false;  // stamps kept pace with the running time
    // While the first stamp is unconfirmed: the titles that kept to it, and
    // the first stamp that did since it or since the last stamp against it
    // (one a second later by both clocks confirms).
    std::vector<std::uint64_t> ersteTitel_;
    bool ersterGehalten_ = false;
    std::int64_t ersterMs_ = 0;
    std::int64_t ersterLauf_ = 0;
    // An odd stamp that may be the stream's new time, and the titles that
    // kept to it.
    double kandidat_ = 0;
    std::int64_t kandidatMs_ = 0;
    std::int64_t kandidatLauf_ = 0;
    int kandidatZahl_ = 0;
    std::vector<std::uint64_t> kandidatTitel_;
    // Titles whose stamps kept to the running time, up to `bestaetigungen`
    // of them.
    std::vector<std::uint64_t> gesehen_;
};

}  // namespace vqx
