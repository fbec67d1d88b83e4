#pragma once
// What the tick writer says, held until the caller knows what becomes of the
// write: a write tried once more (its folder vanished) or a failure said
// only once.
#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/tickfile/tickschreiber.h"

namespace vqx {

// The held lines, each handed on as it came: a count as a count, a plain
// line with its weight.
class GehalteneMeldungen final : public Meldungsziel {
public:
    void NeueStatusMeldung(const std::string& text, bool fett) override { zeilen_.push_back({text, fett, false}); }
    void NeueZaehlmeldung(const std::string& text) override { zeilen_.push_back({text, false, true}); }
    bool leer() const { return zeilen_.empty(); }
    std::size_t anzahl() const { return zeilen_.size(); }
    // The last line from the `ab`th on, which tells how that write went;
    // empty when none.
    const std::string& letzte(std::size_t ab = 0) const;
    // Drops every line.
    void verwerfen() { zeilen_.clear(); }
    // The write whose lines begin at the `ab`th is tried once more (its
    // folder vanished): its plain lines go, the next try says its own. Its
    // counts stay: what it counted before the file would not open the
    // writer counts once (the seam's count, a file's unwritable records),
    // and the next try does not count it again.
    void nochmalVersuchen(std::size_t ab = 0);
    // Hands every line on to `ziel` and forgets them.
    void weiterAn(Meldungsziel& ziel);

private:
    struct Zeile {
        std::string text;
        bool fett;
        bool zaehlt;
    };
    std::vector<Zeile> zeilen_;
};

// A file whose write failed says so once, until a write to it succeeds
// again, so a full disk or a foreign file costs one status line per file,
// not one per tick. Lines of a write that succeeded (a cut partial record)
// always pass on.
class Schreibmeldungen final : public Meldungsziel {
public:
    explicit Schreibmeldungen(Meldungsziel& protokoll) : protokoll_(&protokoll) {}

    // Holds the line until Abschluss.
    void NeueStatusMeldung(const std::string& text, bool fett) override { gehalten_.NeueStatusMeldung(text, fett); }
    void NeueZaehlmeldung(const std::string& text) override { gehalten_.NeueZaehlmeldung(text); }
    // The tick is tried once more: its held lines go, its counts stay
    // (GehalteneMeldungen::nochmalVersuchen).
    void Verwerfen() { gehalten_.nochmalVersuchen(); }
    // The outcome of the tick for the file `pfad` (or any other name the
    // caller reports under): the held lines pass on after a success, and
    // after a failure only when the file had no failure said yet.
    void Abschluss(const std::string& pfad, bool geschrieben);
    // Every failure forgotten (a fresh run).
    void Vergiss() {
        gescheitert_.clear();
        gehalten_.verwerfen();
    }

private:
    Meldungsziel* protokoll_;
    GehalteneMeldungen gehalten_;
    // At most one entry per file of the run's titles.
    std::unordered_set<std::string> gescheitert_;
};

}  // namespace vqx
