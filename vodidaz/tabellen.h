#pragma once
// The Vodidaz feed's market and security-type tables: a name for each number
// and a number for each name, in the order the title dialogs list them.
// Start-up fills them once (FuelleMarkttabelle, FuelleWertpapiertypen);
// a second fill replaces them.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vqx::vodidaz {

struct Tabelleneintrag {
    std::int32_t nummer = 0;
    std::string name;
};

// VodidazModul.Marktliste / Wertpapiertypliste: the entries in list order,
// keyed by name without regard to case (umlauts included).
class Namensliste {
  public:
    void leere();
    // False (nothing added) when the name is there already.
    bool fuegeAn(std::int32_t nummer, std::string name);
    std::size_t Count() const { return eintraege_.size(); }
    // Entry i of the list, counted from 1 as the dialogs walk it.
    const Tabelleneintrag& Item(std::size_t i) const { return eintraege_.at(i - 1); }
    // The entry of a name; nullptr: "not found".
    const Tabelleneintrag* finde(std::string_view name) const;
    const std::vector<Tabelleneintrag>& eintraege() const { return eintraege_; }

  private:
    std::vector<Tabelleneintrag> eintraege_;
    std::unordered_map<std::string, std::size_t> nachName_;
};

// VodidazModul.Marktnamen / Wertpapiertypnamen: the name under "#" and the
// number.
class Nummernnamen {
  public:
    void leere() { namen_.clear(); }
    bool fuegeAn(std::int32_t nummer, std::string name);
    std::size_t Count() const { return namen_.size(); }
    // The name of a number; nullptr: "not found".
    const std::string* finde(std::int32_t nummer) const;
    // By the collection's own key, "#" and the number in decimal.
    const std::string* finde(std::string_view schluessel) const;

  private:
    std::unordered_map<std::int32_t, std::string> namen_;
};

namespace VodidazModul {

inline Namensliste Marktliste;
inline Nummernnamen Marktnamen;
inline Namensliste Wertpapiertypliste;
inline Nummernnamen Wertpapiertypnamen;

// The 183 named markets, then "Exchange #" n for every other number from
// 1 to 300.
void FuelleMarkttabelle();
// The 18 security types.
void FuelleWertpapiertypen();

}  // namespace VodidazModul

}  // namespace vqx::vodidaz
