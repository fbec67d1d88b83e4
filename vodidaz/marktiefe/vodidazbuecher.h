#pragma once
// rec_vodidaz's side of the shell's market-depth server: symbols
// "symbol@type@market" (the titles' keys), the books in
// VodidazModul::Markttiefentitel, the feed requests " /actreal /flt" and
// " /deactreal". A text that makes no safe request is kept and counted like
// any other, but nothing is sent for it.
#include <set>
#include <string>

#include "recorder/marktiefe/kern.h"

namespace vqx::vodidaz {

// What one host (a client on the bus) may hold in rec_vodidaz.
inline constexpr marktiefe::Grenzen VodidazGrenzen{16, 500, 255};
// One timer and interval for all of a client's objects, 250 ms at start.
inline constexpr marktiefe::Zeitgeberart VodidazZeitgeber{true, 250};

class VodidazBuecher final : public marktiefe::Buecher {
  public:
    // The text folded: the collection's keys ignore ASCII case.
    std::optional<std::string> Schluessel(const std::string& symbol) const override;
    // A new book: its request sent; Gespeichert when the text makes no safe
    // request or the feed refused it. A known book (in any case): the request
    // again, in the spelling the book was made with.
    Aufnahme Hinzufuegen(const std::string& symbol) override;
    // The last reference gone by RemoveSymbol: " /deactreal", unless an
    // active title of the recorder has that key (it keeps its subscription).
    void SetzeReferenzen(const std::string& schluessel, int anzahl, bool abbestellen) override;
    bool Existiert(const std::string& symbol) const override;
    std::vector<std::pair<std::string, marktiefe::Tiefendaten>> NimmGeaenderte() override;

  private:
    std::set<std::string> gemeldet_;  // refused texts already in the log
};

}  // namespace vqx::vodidaz
