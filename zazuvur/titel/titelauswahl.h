#pragma once
// The rules of rec_zazuvur's title selection without widgets: what the
// dialog frmTitelauswahl offers (index catalogues, security types, trading
// places, folders), the rows it lists from an index or a search at the API,
// and the switching of marked rows (SetzeAktivierung), which works directly
// on the module's title definitions, title objects and catalogues.
//
// Every trading place offered keeps its own code beside its text, so the
// entry chosen is always the place its rows are subscribed and filed under;
// a place without a code cannot name a file or a subscription and is not
// offered at all.
#include <cstdint>
#include <string>
#include <vector>

#include "zazuvur/api/tradingapi.h"

namespace vqx::zazuvur::titelauswahl {

// The row icons: not recorded, trades only, all price kinds.
inline constexpr int SymbolAus = 1;
inline constexpr int SymbolBezahlt = 2;
inline constexpr int SymbolAlle = 3;

inline constexpr const char* SuchOrdner = "Such-Auswahl";

struct Textpaar {
    const char* schluessel;  // what the API receives
    const char* text;        // what the list shows
};
// The five index catalogues in their order ("Dax30" / "Dax 30", ...).
const std::vector<Textpaar>& Indexkataloge();
// The catalogue (folder) an index's members are filed under when switched on
// from its list: its text as the list shows it ("Dax 30" for "Dax30"); an
// index not in the list keeps its key.
std::string Indexordner(const std::string& indexSchluessel);
// The security types of the search, "Alle" (no restriction) last.
const std::vector<Textpaar>& Wertpapierarten();

// The trading places of the search: the text shown (the name, else the
// code) with the code it stands for; `vorwahl` the first "ETR" entry, else
// 0, and -1 without entries.
struct Platzeintrag {
    std::string text;
    std::string code;
};
struct Platzwahl {
    std::vector<Platzeintrag> eintraege;
    int vorwahl = -1;
};
Platzwahl LeseBoersenplaetze(api::TradingApi& sf);

// The folder choice: "Such-Auswahl" first, then every catalogue but it.
std::vector<std::string> Ordnerwahl();

// The place an index member is listed under: 0 "Standard" (the member's
// own), 1 "Xetra", 2 "Frankfurt".
enum class Katalogplatz { Standard = 0, Xetra = 1, Frankfurt = 2 };

struct Zeile {
    int symbol = SymbolAus;
    std::string Name;
    std::string WKN;           // the id at the API
    std::string Boersenplatz;  // the trading place code
    std::string Tag;           // the title key: WKN + "@" + Boersenplatz
};

// The icon of the title under the key in the title definitions.
int SymbolFuer(const std::string& titelschluessel);
Zeile BaueZeile(const std::string& id, const std::string& name, const std::string& platz);

// The members of one index catalogue. Asking for the members raises; what
// fails after it (the details, a single member) is skipped.
std::vector<Zeile> ListeIndex(api::TradingApi& sf, const std::string& indexSchluessel,
                              Katalogplatz platz);
// A search request; an empty `art` sends no security type. Raises.
std::shared_ptr<api::Liste<api::SearchHit>> Suche(api::TradingApi& sf,
                                                   const std::string& suchbegriff,
                                                   const std::string& art);
// The hits of a search under the chosen place; a failing hit is skipped.
std::vector<Zeile> ListeTreffer(const api::Liste<api::SearchHit>& treffer,
                                const std::string& platz);

// Switches the marked rows: an existing title whose state differs is
// resubscribed (or ends its subscription) and moves to the end of the title
// definitions; a new title is stored with `ordner` as its catalogue. A
// subscription that fails leaves the title stored switched off (icon 1).
// The rows' icons follow; the main window's title line is refreshed and the
// folder joins the catalogues. Errors of single rows are passed over.
void SetzeAktivierung(const std::vector<Zeile*>& markiert, const std::string& ordner,
                      bool Aktivieren, bool AlleKursarten);

}  // namespace vqx::zazuvur::titelauswahl
