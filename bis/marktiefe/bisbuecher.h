#pragma once
// rec_bis's side of the market-depth server: symbols "venue,symbol,code 1,
// code 2", the books of the level-II collection, the subscription of the
// instrument's venue line and depth fields at the b.i.s server.
#include "recorder/marktiefe/kern.h"
#include "bis/markttiefe.h"

namespace vqx::bis {

// A book's data as the host gets them.
marktiefe::Tiefendaten AlsTiefendaten(const Level2Daten& d);

// What one host (a client on the bus) may hold in rec_bis.
inline constexpr marktiefe::Grenzen BisGrenzen{16, 500, 255};

class BisBuecher final : public marktiefe::Buecher {
  public:
    std::optional<std::string> Schluessel(const std::string& symbol) const override;
    Aufnahme Hinzufuegen(const std::string& symbol) override;
    void SetzeReferenzen(const std::string& schluessel, int anzahl, bool abbestellen) override;
    bool Existiert(const std::string& symbol) const override;
    std::vector<std::pair<std::string, marktiefe::Tiefendaten>> NimmGeaenderte() override;
};

}  // namespace vqx::bis
