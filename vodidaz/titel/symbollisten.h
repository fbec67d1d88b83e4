#pragma once
// The symbol-list builder of rec_vodidaz apart from its widgets: the
// server's list file "satdata.ini" read into markets, the five built-in
// lists, the master-data requests of a market, the dialog's own drain of the
// feed (every 5 ms, through the read loop's record buffer: symbol answers
// into the market in view, every other record to the main window's
// evaluation), the
// waiting state, and OK's and cancel's questions with the titles they make.
//
// The window (frmSymbollistenAufbauen.h) implements Symbollistenansicht and
// mirrors this state; one market n is the n-th row of the market list, the
// n-th tab and the n-th answer list (counted from 0 here).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vodidaz/datensatz.h"

namespace vqx::vodidaz {

// A market of the list file or a built-in list: its name once, its symbols
// as the request names them.
struct Symbolmarkt {
    std::string name;  // also the tab's caption and the titles' catalogue
    std::vector<std::string> symbole;
};

// What the list file may make us spend: a larger file is not read, a longer
// line is skipped, an entry with a longer market name (a catalogue folder's
// name) is left out, no market keeps more symbols (each costs a request),
// and all markets together keep no more than `symbole`.
struct Symbollistengrenzen {
    std::uint64_t dateigroesse = 16u << 20;
    std::size_t zeilenlaenge = 1024;
    std::size_t namenslaenge = 100;
    std::size_t symboleJeMarkt = 5000;
    std::size_t symbole = 100000;
    std::size_t maerkte = 500;
};

// What reading the file left out, for one status line each.
struct Symbollistenbericht {
    std::size_t langeZeilen = 0;        // lines past the bound, skipped
    std::size_t langeNamen = 0;         // entries whose market name passes the bound
    std::size_t gekappteMaerkte = 0;    // markets cut at symboleJeMarkt
    std::size_t unsichereSymbole = 0;   // names with a blank or control character
    bool zuvieleMaerkte = false;        // more entries in the list than `maerkte`
    bool zuvieleSymbole = false;        // symbols left out once all markets held `symbole`
    bool doppelterMarkt = false;        // the listing ended at a name given twice
};

// The file's lines as the reader is handed them; a line's view stays valid
// as long as the lines do.
class Symbollistenzeilen {
  public:
    virtual ~Symbollistenzeilen() = default;
    virtual std::size_t anzahl() const = 0;
    virtual std::string_view zeile(std::size_t i) const = 0;
};

// The lines of a text (which must outlive them), cut at every CR LF (a line
// feed alone stays in its line); four bytes a line.
class Symbollistentext final : public Symbollistenzeilen {
  public:
    explicit Symbollistentext(std::string_view text);
    std::size_t anzahl() const override { return anfaenge_.size() - 1; }
    std::string_view zeile(std::size_t i) const override {
        return text_.substr(anfaenge_[i], anfaenge_[i + 1] - 2 - anfaenge_[i]);
    }

  private:
    std::string_view text_;
    std::vector<std::uint32_t> anfaenge_;  // of each line, then the end + 2
};

namespace VodidazModul {

// The name of the file as the server sends it; found in the program folder
// without regard to case.
inline constexpr const char* Symbollistendatei = "satdata.ini";

// The request's form of a file's symbol: a point before the first character
// whose code is 97 or more ("ABCex" -> "ABC.ex"); empty when there is none.
std::string ErmittleQuoteSpeedSymbol(std::string_view name);

// The lines (from line 1 on) that head a section "[name]" of one of the
// names, under the name, each run in file order; made once for a file.
using Symbolabschnitte = std::unordered_map<std::string_view, std::vector<std::size_t>>;
Symbolabschnitte SymbollistenAbschnitte(const Symbollistenzeilen& zeilen,
                                        const std::unordered_set<std::string_view>& namen);

// Appends every symbol of every section headed "[<abschnitt>]" (from line 1
// on, all such sections in file order), at most symboleJeMarkt of them and
// no more than `frei`.
void LeseSymbolabschnitt(std::vector<std::string>& ziel, const Symbollistenzeilen& zeilen,
                         const Symbolabschnitte& abschnitte, std::string_view abschnitt,
                         const Symbollistengrenzen& grenzen = {}, Symbollistenbericht* bericht = nullptr,
                         std::size_t frei = SIZE_MAX);

// The file's markets (Windows-1252 text) in the order of "[MultiTableList]";
// markets without a symbol are left out. A name given twice ends the
// listing there (what came before it stays). Every entry of the list (but
// an over-long line) counts against `maerkte`, whether its section holds
// symbols or not or its name is too long; only the sections of the listed
// names are looked for, and each is read once: the cost grows with the file,
// not with its square, and what is kept with the bounds.
std::vector<Symbolmarkt> SatDataIniAuswerten(std::string_view datei,
                                             const Symbollistengrenzen& grenzen = {},
                                             Symbollistenbericht* bericht = nullptr);
// The same on the file's lines (already cut and in UTF-8).
std::vector<Symbolmarkt> SatDataIniAuswerten(const Symbollistenzeilen& zeilen,
                                             const Symbollistengrenzen& grenzen = {},
                                             Symbollistenbericht* bericht = nullptr);

// "Cross Rates", "EUREX Futures", "CBOT Futures", "CME Futures", "NYMEX Futures".
std::vector<Symbolmarkt> EingebauteSymbollisten();

}  // namespace VodidazModul

// An answer row: "Name", "Symbol", "Typ-ID" and "Börsen-ID" (the last two
// hold the names of the type and market numbers).
struct Symbolantwort {
    std::string name, symbol, typ, markt;
};

// What the builder asks of its window.
class Symbollistenansicht {
  public:
    virtual ~Symbollistenansicht() = default;
    // A row of the market list, a tab and an answer list for market `n`.
    virtual void MarktZugefuegt(std::size_t n, const std::string& name) {
        (void)n;
        (void)name;
    }
    virtual void AntwortZugefuegt(std::size_t n, const Symbolantwort& zeile) {
        (void)n;
        (void)zeile;
    }
    virtual void AnzahlGesetzt(std::size_t n, std::size_t anzahl) {
        (void)n;
        (void)anzahl;
    }
    virtual void ListeGeleert(std::size_t n) { (void)n; }
    // Tabs, market list, OK and cancel off while waiting for answers.
    virtual void WarteZustand(bool wartet) { (void)wartet; }
    // False while a message box is open over the dialog.
    virtual bool FensterFrei() const { return true; }
    // False while the main read loop is inside one of its events: the record
    // it hands over still lies in the shared buffer.
    virtual bool DarfLesen() const { return true; }
    // A record the drain read that is no symbol answer, to the main window's
    // evaluation (so trades and quotes are recorded while the dialog drains
    // the feed); false without one, and the drain looks only at admin time
    // records itself.
    virtual bool WerteAnderenSatzAus(const Datensatz& satz) {
        (void)satz;
        return false;
    }
    // The 5-ms drain switched on.
    virtual void ZeitgeberAn() {}
    // OK or a confirmed cancel: the tag, then hidden.
    virtual void Schliesse(bool ok) { (void)ok; }
};

class Symbollistenaufbau {
  public:
    static constexpr std::int64_t Wartezeit = 3000;           // ms without all answers
    static constexpr std::int32_t SaetzeJeTakt = 10000;      // the rest waits for the next tick

    explicit Symbollistenaufbau(Symbollistenansicht& ansicht) : ansicht_(ansicht) {}
    ~Symbollistenaufbau() { *lebt_ = false; }
    Symbollistenaufbau(const Symbollistenaufbau&) = delete;
    Symbollistenaufbau& operator=(const Symbollistenaufbau&) = delete;

    // The build on the first activation (later ones do nothing): the file's
    // markets, the built-in lists, market 0 requested, the hint. False when
    // the file offered no market (said, and the dialog closed).
    bool Starten();
    // The master data of every symbol of market n, with events let run
    // between two requests; then waiting.
    void FuelleMarkt(std::size_t n);
    // One tick of the drain: the records read (none while the main read
    // loop is inside an event).
    std::int32_t Zeitgeber_Timer();
    // A symbol answer (message type 6) into the list of the market in view.
    void WerteSymbolantwortAus(const Datensatz& satz);

    // A tab (or a row of the market list) chosen: its answers requested when
    // it has none yet.
    void WaehleMarkt(std::size_t n);
    void Erneuern();
    void SetzeAngehakt(std::size_t n, bool an);

    // OK's questions and the titles of the ticked markets; true when closed.
    bool Okay();
    // The cancel question (also the window's close box); true when closed.
    bool Abbruch();
    // Closed by OK or cancel: nothing more is sent, read or shown, also by a
    // batch of requests under way.
    bool Geschlossen() const { return geschlossen_; }

    const std::vector<Symbolmarkt>& Maerkte() const { return maerkte_; }
    const std::vector<Symbolantwort>& Antworten(std::size_t n) const { return antworten_.at(n); }
    std::size_t GewaehlterMarkt() const { return gewaehlt_; }
    bool Wartet() const { return wartet_; }
    bool Angehakt(std::size_t n) const { return angehakt_.at(n); }

  private:
    bool fuegeMarktAn(Symbolmarkt markt);

    Symbollistenansicht& ansicht_;
    std::vector<Symbolmarkt> maerkte_;
    std::vector<std::vector<Symbolantwort>> antworten_;
    std::vector<bool> angehakt_;
    std::size_t gewaehlt_ = 0;
    bool gestartet_ = false;
    bool wartet_ = false;
    bool sendet_ = false;
    bool zeitgeberAn_ = false;
    bool geschlossen_ = false;
    bool ueberlaufGemeldet_ = false;
    std::int64_t anfragezeit_ = 0;  // monotonic ms of the last batch
    std::shared_ptr<bool> lebt_ = std::make_shared<bool>(true);
};

}  // namespace vqx::vodidaz
