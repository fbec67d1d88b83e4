#pragma once
// The source's running time as the stream as a whole shows it: where the
// stored end of recording and a lost connection's gap begin. One stamp alone
// moves it nowhere the rest of the stream contradicts: a line stamped a day
// ahead, a time of day completed with the wrong date, a stale stamp, a title
// nobody asked for. Between stamps the running time goes on as the PC's
// clocks do (only the rate is taken from the PC, never the moment).
#include <cstdint>

namespace vqx {

struct QuellzeitGrenzen {
    // How far a stamp may lead the running time: the feed's own delay (a
    // stamp that came late makes the next one look early) and a coarse stamp.
    double vorlaufSekunden = 60;
    // Stamps in a row that agree with each other and not with the running
    // time before the running time follows them (the source's clock was set
    // on, the program slept, the first stamp was the odd one): the odd one
    // and its confirmations.
    int bestaetigungen = 3;
};

class Quellzeit {
public:
    enum class Herkunft {
        Titel,               // a stamp of a title the program records
        UnbekannterTitel,    // of a title it does not know: says nothing of the stream
        InDieZukunftErgaenzt // a time of day the PC's date completed into the future
    };
    explicit Quellzeit(QuellzeitGrenzen g = {}) : g_(g) {}

    // A stamp of the stream (local OLE date). True when it was taken: it
    // agrees with the running time or the stream as a whole moved there.
    bool nimm(double stempel, Herkunft h = Herkunft::Titel);
    // The latest stamp taken (0: none yet): where a gap begins.
    double stand() const { return stand_; }
    // The source's time now as the running time carries it on (0: unknown).
    double laufzeit() const;
    // Whether a span from `ab` lies after the source's time now: an answer
    // for it says nothing yet (false while the running time is unknown).
    bool inDerZukunft(double ab) const;
    const QuellzeitGrenzen& grenzen() const { return g_; }

private:
    double vergangeneSekunden(std::int64_t mono, double wand) const;

    QuellzeitGrenzen g_;
    double stand_ = 0;
    std::int64_t standMono_ = 0;  // the PC's clocks when stand_ was last reached
    double standWand_ = 0;
    bool bestaetigt_ = false;  // a second stamp kept to the stand
    double kandidat_ = 0;  // an odd stamp that may be the stream's new time
    std::int64_t kandidatMono_ = 0;
    double kandidatWand_ = 0;
    int kandidatZahl_ = 0;
};

}  // namespace vqx
