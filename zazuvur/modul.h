#pragma once
// ZazuvurModul: rec_zazuvur's main module without widgets. One tick's road:
// the API raises a quote update for a title's subscription -> the title
// object clTitelObjekt turns it into up to three ticks (trade, bid, ask) ->
// the handler of the side (VerarbeiteTickBezahlt/-Geld/-Brief) filters,
// counts and shows it on the main window and calls SchreibeTick, which
// appends one record to the title's tick file of that price kind before the
// event returns.
//
// The module owns three collections for the life of the program: the title
// definitions (TitelDef arrays under "K" + title key), the catalogue names
// and the title objects (under the title key). The start-up creates them and
// the session; the title list file "Zazuvur_Titel.Dat" fills them
// (LadeTitelliste) and keeps them (SpeichereTitelliste).
//
// Entry points for the forms of other rooms (title selection, title
// manager, back-fill): the collections, Sitzung, BildeTitelschluessel,
// NeuerTitelDef, ErmittleTitelordner/ErmittleDateiname/BaueTickdateikopf,
// StarteAutoDatenpflege (a hook the back-fill fills).
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/quellzeit.h"
#include "core/tickfile/format.h"
#include "core/titelliste.h"
#include "core/wert.h"
#include "platform/meldung.h"
#include "zazuvur/api/tradingapi.h"
#include "zazuvur/sammlung.h"

namespace vqx::zazuvur {

class clTitelObjekt;
class clZazuvurSession;

// A title's parameter array (TitelDef): a Wert array, indices 0 to 8.
namespace titeldef {
inline constexpr std::int32_t SymbolNr = 0;      // the instrument's id at the API
inline constexpr std::int32_t WKN = 1;           // base of the file names
inline constexpr std::int32_t Name = 2;
inline constexpr std::int32_t Katalog = 3;       // the subfolder of the tick files
inline constexpr std::int32_t Handelsplatz = 4;  // the trading place at the API
inline constexpr std::int32_t Aktiv = 5;
inline constexpr std::int32_t BidAsk = 6;
inline constexpr std::int32_t Dateinamen = 7;    // run-time cache of the file names, kinds 0-2
inline constexpr std::int32_t PlatzImDateinamen = 8;
inline constexpr std::int32_t Anzahl = 9;
}  // namespace titeldef

// What the module asks of the main window (Zazuvur_Hauptfenster); every
// member does nothing unless the window overrides it.
class Hauptfensteranzeige {
  public:
    virtual ~Hauptfensteranzeige() = default;
    // One tick handed to the writer: Kurszaehler + 1, shown in labelkurse.
    virtual void ZaehleKurs() {}
    // One monitor row (only while the monitor is expanded).
    virtual void Protokolleintrag(const Wert& TitelDef, std::int32_t Kursart,
                                  const std::string& SymbolNr, float Kurs, float Volume,
                                  double Zeit) {
        (void)TitelDef, (void)Kursart, (void)SymbolNr, (void)Kurs, (void)Volume, (void)Zeit;
    }
    // TitelinfoLabel from the title definitions.
    virtual void TitelInfoAktualisieren() {}
    // The start-up's text and progress bar, the hourglass.
    virtual void SetzeStartinfo(const std::string& text) { (void)text; }
    virtual void SetzeFortschrittMaximum(int maximum) { (void)maximum; }
    virtual void SetzeFortschritt(int wert) { (void)wert; }
    virtual void Sanduhr(bool an) { (void)an; }
    // The status line below the data folder: one line, and the whole text.
    virtual void ZeigeStatus(const std::string& zeile, const std::string& einzelheiten) {
        (void)zeile, (void)einzelheiten;
    }
};

namespace ZazuvurModul {

// The program's application name (settings, lock): the executable's file name.
inline std::string AppName = "rec_zazuvur";

// ---- Options (read at start, changed by the settings dialog) -----------------------

struct Optionen_t {
    bool ZazuvurBezahlt = false;   // trades without volume are not recorded
    bool ZazuvurAndere = false;    // bids and asks without volume are not recorded
    bool AutoDatenpflege = false;  // the back-fill of the active titles at start
};
inline Optionen_t Optionen;
// "UmsatzFilter"/"ZazuvurBezahlt", "ZazuvurAndere", "Optionen"/"AutoDatenpflege".
void LeseOptionen();
// The three keys as the settings dialog writes them ("1" or "0").
void SchreibeOptionen();

// The settings store of rec_zazuvur: the per-user settings area, under AppName.
std::string Lese(const std::string& sektion, const std::string& schluessel,
                 const std::string& vorgabe);
bool Schreibe(const std::string& sektion, const std::string& schluessel, const std::string& wert);

// ---- Module state ----------------------------------------------------------------------

inline std::string Programmordner;     // ending in "/"; empty: the platform's program folder
inline std::string Datenordner;        // ending in "/", as start-up resolved it
inline std::string Tickdateiordner;    // where the tick-file picker starts
inline std::string Hilfedatei;         // the program folder's "KelmoranVQX.CHM"
inline bool KeineBeendenFrage = false;  // "/K"

// Title definitions ("K" + title key), catalogues, title objects (title key).
inline Sammlung<Wert> Titeldefinitionen;
inline KatalogRegister Kataloge;
inline Sammlung<std::shared_ptr<clTitelObjekt>> Titelobjekte;
// The source's running time as the stream's stamps show it: the writer keeps
// a recording title's files in time order by it (core/tickfile/zeitfolge.h).
// It lives as long as the program runs.
inline Quellzeit Quellzeitlauf;
// True while a subscription's first update is handed on: the quote in force,
// whose trade may be minutes old however near this PC's clock it lies, says
// nothing of the source's time now.
inline bool KursBeimAbo = false;
// The one API session (start-up creates it); nullptr before.
clZazuvurSession* Sitzung();
void SetzeSitzung(std::unique_ptr<clZazuvurSession> sitzung);
// The API object a new session logs in with: the simulation unless a test
// (or a real adapter) installs another.
inline std::function<std::shared_ptr<api::TradingApi>()> ErzeugeApi;
std::shared_ptr<api::TradingApi> NeueApi();
// True when the API a session logs in with is the simulation.
bool DatenquelleSimuliert();

// The main window's side while it exists (nullptr: nothing is shown).
Hauptfensteranzeige* Hauptfenster();
void SetzeHauptfenster(Hauptfensteranzeige* anzeige);

// The back-fill of the active titles at the end of start-up (set by the
// back-fill's room; empty: there is none).
inline std::function<void()> StarteAutoDatenpflege;
// The back-fill of what lies between a title's day list and its stream's
// first trade, when the stream began after the run that asked for the list
// (set by the back-fill's room; called inside the quote event, so it must
// defer the run; empty: the span waits for the next start).
inline std::function<void()> StarteAnschlussnachtrag;

// rec_zazuvur keeps no status log: what the user must learn goes to the
// main window's status line and to the error output. The line shows `zeile`
// (empty: the text's first line), the whole text is at hand beside it.
void MeldeStatus(const std::string& text, const std::string& zeile = {});

// The data source, said at every start: the vendor's library has no
// counterpart on this platform, only the simulation stands behind the API.
inline constexpr const char* Datenquellenzeile =
    "Datenquelle: die simulierte Zazuvur-API in diesem Programm";
inline constexpr const char* Datenquellentext =
    "Datenquelle: die simulierte Zazuvur-API in diesem Programm (Beispielkurse, keine "
    "Marktdaten; die Trading-API von Cortal Zazuvur gibt es unter Linux nicht)";

// Releases the title objects (each ends its subscription), closes the
// session, then releases catalogues and title definitions: the unload's order.
void GibAllesFrei();
// Everything back to a fresh start (tests).
void NeuerLauf();

using vqx::ZeigeMeldung;

// ---- Titles --------------------------------------------------------------------------

// SymbolNr & "@" & Handelsplatz.
std::string BildeTitelschluessel(const Wert& TitelDef);
// Element `i` as text (raises for an array or Null).
std::string Element(const Wert& TitelDef, std::int32_t i);
// Element `i` as a switch: Empty and Null count as False.
bool Schalter(const Wert& TitelDef, std::int32_t i);
// A new parameter array; Dateinamen empty.
Wert NeuerTitelDef(const std::string& SymbolNr, const std::string& WKN, const std::string& Name,
                   const std::string& Katalog, const std::string& Handelsplatz, bool Aktiv,
                   bool BidAsk, bool PlatzImDateinamen);
// Counts of the title line: active titles, and those of them with bid/ask.
struct Titelzahlen {
    int aktiv = 0;
    int mitBidAsk = 0;
};
Titelzahlen ZaehleTitel();
// n + " Titel aktiviert, " + m + " mit Geld/Brief".
std::string TitelInfoText();

// ---- Price kinds, ticks and tick files ---------------------------------------------------

namespace kursart {
inline constexpr std::int32_t Bezahlt = 0;
inline constexpr std::int32_t Geld = 1;
inline constexpr std::int32_t Brief = 2;
}  // namespace kursart

// The tick handlers of the three sides, called inside the quote event.
void VerarbeiteTickBezahlt(const std::string& Key, const std::string& SymbolNr, float Kurs,
                           float Volume, double Zeit);
void VerarbeiteTickGeld(const std::string& Key, const std::string& SymbolNr, float Kurs,
                        float Volume, double Zeit);
void VerarbeiteTickBrief(const std::string& Key, const std::string& SymbolNr, float Kurs,
                         float Volume, double Zeit);

// Appends one record to the title's file of the kind (a new file gets its
// header; a file of another kind, or shorter than a header, takes nothing; a
// partial last record is cut). `TitelDef` is the collection's entry: its name
// cache is filled in place. A record the file cannot hold (SatzSchreibbar)
// is dropped; a title whose fields cannot name its file or fill its header
// makes no file and says so once (`Key` names it). A trade of a title whose
// day is being back-filled goes to the back-fill's hold. Never raises; a
// tick that cannot be written is lost.
void SchreibeTick(Wert& TitelDef, std::int32_t Kursart, const std::string& Key, float Kurs,
                  float Volume, double Zeit);
// Appends records already stamped, in their order, as SchreibeTick does.
// True when they were written.
bool SchreibeSaetze(Wert& TitelDef, std::int32_t Kursart, const std::string& Key,
                    std::span<const Tickdatensatz> saetze);

// A record the tick file can hold: price and volume finite, the stamp a
// date of the calendar's range.
bool SatzSchreibbar(const Tickdatensatz& satz);

// Once per title key and run: "Der Titel <Key> kann nicht aufgezeichnet
// werden: <description>" to the status line.
void MeldeTitelfehler(const std::string& Key, const std::exception& fehler);

// Live trades of a title whose day's trades are being back-filled: from the
// fetch to the end of the merge they are held here instead of written (in
// the file the merge would erase them, or they would land behind its last
// record). Stamped as the writer stamps them, in their order of arrival.
struct Handelshalt {
    std::string Key;  // the title key
    std::vector<Tickdatensatz> Saetze;
    std::size_t Verworfen = 0;  // beyond HoechsteGehalteneHandel
};
// What one hold keeps at most (16 MB of records).
inline constexpr std::size_t HoechsteGehalteneHandel = 1'000'000;
// The hold of a title key (any case), or nullptr.
Handelshalt* FindeHandelshalt(const std::string& Key);
// Holds the title's live trades for its lifetime.
class HalteHandel {
  public:
    explicit HalteHandel(const std::string& Key);
    ~HalteHandel();
    HalteHandel(const HalteHandel&) = delete;
    HalteHandel& operator=(const HalteHandel&) = delete;
    Handelshalt& Halt() { return halt_; }

  private:
    Handelshalt halt_;
};

// A stamp without a date gets the computer's date, or the day before or
// after when the tick and the clock lie on either side of midnight.
double WendeMitternachtsregelAn(double stempel, double jetzt);

std::string BereinigeDateiname(std::string_view text);
// Catalogue and folder names from titles and the API: also brackets, braces
// and the apostrophe, and never "." or "..".
std::string BereinigeOrdnername(std::string_view text);
// The file name without folder; for kinds 0 to 2 it is kept in the cache.
std::string ErmittleDateiname(Wert& TitelDef, std::int32_t Kursart);
// The catalogue's folder under the data folder, ending in "/"; created (one
// level) when missing.
std::string ErmittleTitelordner(const Wert& TitelDef);
void BaueTickdateikopf(Tickdateikopf& kopf, const Wert& TitelDef, std::int32_t Kursart);
void SetzeKontraktfelder(Tickdateikopf& kopf, std::int16_t Kursart, const Wert& TitelDef);

// ---- Title list ----------------------------------------------------------------------

inline constexpr std::string_view TitellistenKennung = "Kelmoran VQX ZazuvurDefs 01.00";
inline constexpr const char* TitellistenName = "Zazuvur_Titel.Dat";
std::string TitellistenPfad();
// Set when the list file held something that could not be loaded; a save
// then asks before it replaces the file.
inline bool TitellisteNichtGeladen = false;
void LadeTitelliste();
void SpeichereTitelliste();

}  // namespace ZazuvurModul
}  // namespace vqx::zazuvur
