#pragma once
// rec_vodidaz's title selection ("Titelassistent für Vodidaz") and its
// symbol search ("Titel suchen") apart from their widgets: the search's
// request and its answers (handed over by the main read loop while
// VodidazModul::SymbolsucheAktiv is set), the checks of a new title in
// their order, adding it (activated at once when connected), deleting
// listed titles, and the rows and folders the dialog shows. The dialog
// changes VodidazModul::Titel and ::Kataloge in memory; its caller saves
// the title list afterwards.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vodidaz/datensatz.h"
#include "vodidaz/titelobjekt.h"

namespace vqx::vodidaz {

// ---- Symbol search (frmTitelSuchen) -------------------------------------------------------

// The four result fields; an empty market or type: no list entry chosen.
struct Suchfelder {
    std::string symbol, boersenplatz, typ, name;
};

class Titelsuche {
  public:
    Suchfelder felder;

    // Only while connected (else nothing at all): symbol and name emptied,
    // the search flag set, the request sent. A symbol with a blank or a
    // control character would add parameters of its own to the request:
    // it is refused with a message. False when nothing was sent.
    bool Suchen(std::string_view kuerzel);
    // One answer: every step on its own; a number without a name in the
    // tables leaves that list as it was.
    void WertpapierSymbolAuswerten(const Datensatz& satz);
    // False (after the message) while no symbol was found.
    bool Okay() const;
};

// ---- Title selection (FrmTitelauswahl) ----------------------------------------------------

// What the user typed for a new title.
struct Titeleingabe {
    std::string symbol, boersenplatz, typ, name, ordner;
    bool bidAsk = true;
};

// The checks before adding, in their order; the first that refuses shows
// its message (or was answered "Nein") and gives false. The folder comes
// back trimmed.
bool PruefeEingaben(Titeleingabe& e);

// Adds a checked title: its catalogue registered when new (also when the
// title is then refused, `katalogNeu` tells), duplicates refused with their
// message, then added under its ID and activated when connected (a refused
// activation leaves it inactive). nullptr when refused.
std::shared_ptr<clTitelobjekt> FuegeTitelZu(const Titeleingabe& e, bool& katalogNeu);

// Deletes the titles at these rows (0-based positions in the collection),
// the last first; active ones are switched off at the feed when connected.
// Tick files and catalogues stay.
void LoescheTitel(std::vector<std::size_t> zeilen);

// The list's rows: every title's base file name, in collection order.
std::vector<std::string> Titelzeilen();

// The catalogue to select when the list is filled: the one stored when the
// dialog last closed (without regard to case), else the first; -1 for none.
int GemerkterOrdner(const std::vector<std::string>& namen);
void MerkeOrdner(const std::string& name);

// The fields of the title at a row (double click); false for no title.
bool TitelAnZeile(std::size_t zeile, Titeleingabe& e);

}  // namespace vqx::vodidaz
