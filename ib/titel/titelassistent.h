#pragma once
// The title wizard's work apart from its window: the checks of a new
// contract, the expiry text, adding the title, deleting listed titles.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ib/kern/titelobjekt.h"

namespace vqx::titel {

class Titelbestand;

// What the user typed for a new title.
struct Titeleingabe {
    bool lokalesSymbol = false;
    std::string symbol, boerse, typ, monat, jahr, multiplikator, basispreis, recht, waehrung, katalog;
    bool bidAsk = true;
};

// The checks before adding, in their order; the first that fails shows its
// message (or the FUT question was answered No) and returns false. The
// catalogue name comes back trimmed.
bool PruefeEingaben(Titeleingabe& e);

// A catalogue name that can be a folder of its own below the data folder:
// none of / \ : * ? " < > |, not "." or "..", not ending in a dot or blank.
// Empty when it can; else the message.
std::string PruefeKatalogname(const std::string& name);

// `Laufzeit` from year and month: the year as four digits, the month as two
// digits when it has at most two characters, else as four (MMDD); text that
// is no number stays as it is, empty parts stay empty.
std::string BaueLaufzeit(const std::string& jahr, const std::string& monat);

// Steps 2 to 10 of adding: builds the title, adds a new catalogue (even when
// the title is then refused), refuses duplicates with their message, registers
// it (subscribed at once when connected). nullptr when refused; `katalogNeu`
// tells whether the catalogue was added.
std::shared_ptr<clTitelobjekt> FuegeTitelZu(const Titeleingabe& e, bool& katalogNeu);

// Deletes the titles at the given 0-based list positions (the list shows the
// titles in their order): cancels the data of active ones when connected and
// removes them, from the last position to the first. Files and catalogues stay.
void LoescheTitelAnPositionen(Titelbestand& bestand, std::vector<int> positionen);

}  // namespace vqx::titel
