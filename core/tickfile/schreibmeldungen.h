#pragma once
// What the tick writer says about one tick, held until the tick's outcome is
// known: a file whose write failed says so once, until a write to it succeeds
// again, so a full disk or a foreign file costs one status line per file,
// not one per tick. Lines of a write that succeeded (a cut partial record)
// always pass on.
#include <string>
#include <unordered_set>
#include <vector>

#include "core/tickfile/tickschreiber.h"

namespace vqx {

class Schreibmeldungen final : public Meldungsziel {
public:
    explicit Schreibmeldungen(Meldungsziel& protokoll) : protokoll_(&protokoll) {}

    // Holds the line until Abschluss.
    void NeueStatusMeldung(const std::string& text, bool fett) override;
    void NeueZaehlmeldung(const std::string& text) override;
    // Drops the held lines: the tick is tried once more.
    void Verwerfen() { gehalten_.clear(); }
    // The outcome of the tick for the file `pfad` (or any other name the
    // caller reports under): the held lines pass on after a success, and
    // after a failure only when the file had no failure said yet.
    void Abschluss(const std::string& pfad, bool geschrieben);
    // Every failure forgotten (a fresh run).
    void Vergiss() {
        gescheitert_.clear();
        gehalten_.clear();
    }

private:
    Meldungsziel* protokoll_;
    struct Zeile {
        std::string text;
        bool fett;
        bool zaehlt;  // a count line, handed on as one
    };
    std::vector<Zeile> gehalten_;
    // At most one entry per file of the run's titles.
    std::unordered_set<std::string> gescheitert_;
};

}  // namespace vqx
