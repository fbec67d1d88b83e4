#pragma once
// The sino platform's local text protocol: lines of Windows-1252 text ended
// by a line feed, fields separated by "|", the message type first and then
// KEY=VALUE fields. This is its one framing, field reader and set of line
// builders; the realtime connection, the history and the search connection
// all use them.
//
// Framing: each connection keeps the unfinished rest of the last arrival and
// puts it in front of the next one; a carriage return in received data is
// dropped. A line longer than kMaxZeile bytes is dropped as a whole (a peer
// that never sends a line feed cannot make the carry-over grow without end).
//
// Field reader: a field is KEY=VALUE with the key at the start of the field
// (a key standing later, as "RANK" in "EXCHANGE=FRANKFURT", is no match); a
// key that occurs twice takes the last value; numbers are read with "." as
// the decimal point whatever the locale, from the start of the value.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vqx::dave {

inline constexpr std::size_t kMaxZeile = 1 << 20;

class Zeilenrahmen {
  public:
    // Feeds one arrival (the socket's bytes). Calls zeile(std::string_view)
    // for every complete line, in order, without its line feed and without
    // carriage returns; an empty line is handed on too (it matches no type).
    template <class F>
    void fuettere(std::string_view daten, F&& zeile);

    // The carry-over: bytes of an unfinished line.
    const std::string& rest() const { return rest_; }
    void leere() {
        rest_.clear();
        ueberlang_ = false;
    }

  private:
    void haengeAn(std::string_view stueck);

    std::string rest_;
    std::string zeile_;       // a line that arrived in pieces, put together
    bool ueberlang_ = false;  // the line in hand passed kMaxZeile: dropped up to its line feed
};

// Windows-1252 bytes of the wire as UTF-8 text (a copy only when a byte
// above 127 needs converting).
std::string alsText(std::string_view ansi);

// ---- Reading lines -----------------------------------------------------------

// The value of `schluessel` (with its "=") when the field starts with it.
std::optional<std::string_view> feldwert(std::string_view feld, std::string_view schluessel);
// The same for a key written in the code: its length is known at compile
// time, so the comparison needs no call (the quote lines' hot path).
template <std::size_t N>
std::optional<std::string_view> feldwert(std::string_view feld, const char (&schluessel)[N]) {
    constexpr std::size_t n = N - 1;
    if (feld.size() < n + 1 || feld[n] != '=') return std::nullopt;
    for (std::size_t i = 0; i < n; ++i)
        if (feld[i] != schluessel[i]) return std::nullopt;
    return feld.substr(n + 1);
}

// A quote line's fields read in place: the texts are views into the line
// (its Windows-1252 bytes; alsText() converts), the numbers read directly.
// Nothing is allocated: the hot paths (realtime quotes, history) read this.
struct Kurszeilenfelder {
    std::string_view Exchange;
    std::string_view Symbol;
    std::string_view Type;
    double Time = 0;
    bool TimeGesetzt = false;
    float Price = 0;
    float Size = 0;
    std::int32_t Rank = -1;
};
// False when a value cannot be converted (a number beyond its type); the
// line is then dropped by the caller.
bool leseKurszeile(std::string_view zeile, Kurszeilenfelder& z);
// True when a view holds a byte above 127 (it must be converted to compare
// with a title's text).
bool hatAnsiZeichen(std::string_view text);

// A realtime quote line "T|..." (or a history line "T..."), its values as
// read, texts as UTF-8. `TimeGesetzt` is false when the line has no TIME value.
struct Kurszeile {
    std::string Exchange;
    std::string Symbol;
    std::string Type;
    double Time = 0;
    bool TimeGesetzt = false;
    float Price = 0;
    float Size = 0;
    std::int32_t Rank = -1;
};
// False when a value cannot be converted (a number beyond its type); the
// line is then dropped by the caller.
bool leseKurszeile(std::string_view zeile, Kurszeile& z);

// A net-position line "NP|...". The name falls back to SYMBOLS when empty.
struct Positionszeile {
    std::string Name;
    std::string Account;
    std::string Symbols;
    std::int32_t NetPos = 0;
};
bool lesePositionszeile(std::string_view zeile, Positionszeile& z);

// The text an "E|" line carries: what follows the first "TEXT=", else the
// whole text after "E|".
std::string fehlertext(std::string_view zeile);
// The text of an "SI|" line after its type.
std::string infotext(std::string_view zeile);

bool istKurszeile(std::string_view zeile);       // "T|"
bool istPositionszeile(std::string_view zeile);  // "NP|"
bool istFehlerzeile(std::string_view zeile);     // "E|"
bool istInfozeile(std::string_view zeile);       // "SI|"

// Milliseconds since 1970-01-01 UTC as an OLE date in UTC: whole seconds,
// halves to the even second.
double oleAusMillisekunden(double ms);
// The same instant as a local OLE date, by the local zone's offset at that
// instant (so a history that spans a change of the clock is read line by
// line in the offset each line had).
double ortszeitAusMillisekunden(double ms);
// The instant that stamp names (ms since 1970 UTC, whole seconds): the local
// date alone names two in a repeated hour. Empty where no file takes it.
std::optional<std::int64_t> augenblickAusMillisekunden(double ms);
// One minute as the platform's offsets count it.
inline constexpr double kMinute = 0.000694444444444442;

// ---- Building lines ----------------------------------------------------------

// True when the value can stand in a field: no "|", no carriage return, no
// line feed (the protocol has no escaping).
bool istFeldwertSicher(std::string_view wert);

inline constexpr std::string_view kRevRealtime = "2.24";
inline constexpr std::string_view kNameRealtime = "Kelmoran-VQX";

// Each with its line feed; UTF-8 text (the socket converts to Windows-1252).
std::string ciZeile(std::string_view rev, std::string_view name);
std::string apiformatZeile();
std::string nprZeile(bool an);
// The quote subscription of one title in mode "L2", "ALL", "LTO" or "OFF";
// nullopt when symbol or exchange cannot stand in a field.
std::optional<std::string> qtsZeile(std::string_view symbol, std::string_view exchange,
                                    std::string_view modus);

// ---- History and search ------------------------------------------------------
// The history connection asks with "HQR" and gets history "T" lines and one
// "HQE"; the search connection asks with "S" and gets one "SR|" line.

bool istHistorienzeile(std::string_view zeile);  // "T"
bool istHistorienende(std::string_view zeile);   // "HQE"
bool istHistorienInfo(std::string_view zeile);   // "SI"
bool istSuchantwort(std::string_view zeile);     // "SR|"

inline constexpr std::string_view kRevNebenverbindung = "2.0";
inline constexpr std::string_view kNameBackfill = "Kelmoran-VQX-Backfill";
inline constexpr std::string_view kNameSuche = "Kelmoran-VQX-Search";

// The history request of one title from `start` (a local OLE date, whole
// seconds): STARTDATE YYYYMMDD, STARTTIME HHMMSS, GRANULARITY 0; nullopt
// when symbol or exchange cannot stand in a field.
std::optional<std::string> hqrZeile(std::string_view symbol, std::string_view exchange,
                                    double start);
// Where a request for history from `start` (a local OLE date) is asked
// from: the platform reads the start as local text, and a local time the
// clocks skipped or repeated names two instants it may pick either of. The
// earliest instant `start` can name, as a whole second; where its local time
// lies in the repeated hour, the last second before that hour, so whatever
// reading the platform takes, its answer covers `start`. `ms`: that instant
// (ms since 1970 UTC; 0 for a date no zone rule reaches, asked as it is).
struct Anfragestart {
    double ole = 0;  // the local time asked (whole seconds), one instant only
    std::int64_t ms = 0;
};
Anfragestart AnfragestartFuer(double start);
// A symbol search, with "|EXCHANGES=" when `exchange` is not empty; nullopt
// when a value cannot stand in a field.
std::optional<std::string> suchZeile(std::string_view text, std::string_view exchange);

// An "HQE" line that names a title ends only that title's history; one
// without SYMBOL and EXCHANGE ends whatever is asked for.
bool hqeGehoertZu(std::string_view zeile, std::string_view symbol, std::string_view exchange);

// One search answer "SR|COUNT=n|NAME.i=..|SYMBOL.i=..|EXCHANGE.i=..|SCORE.i=..".
struct Suchergebnis {
    std::string Name;      // at most 200 characters
    std::string Symbol;    // at most 20
    std::string Exchange;  // at most 20
    std::string Score;     // at most 10
};
struct Suchantwort {
    std::int32_t Count = 0;
    // Results 0 to min(Count, hoechstens) - 1, in index order (empty fields
    // where the line has none).
    std::vector<Suchergebnis> Ergebnisse;
};
Suchantwort leseSuchantwort(std::string_view zeile, std::size_t hoechstens);

// ---- Template ----------------------------------------------------------------

template <class F>
void Zeilenrahmen::fuettere(std::string_view daten, F&& zeile) {
    // One look over the whole arrival spares the look per line.
    const bool ankunftMitCr = daten.find('\r') != std::string_view::npos;
    auto liefere = [&](std::string_view z, bool mitCr) {
        if (!mitCr || z.find('\r') == std::string_view::npos) {
            zeile(z);
            return;
        }
        std::string ohne;
        ohne.reserve(z.size());
        for (char c : z)
            if (c != '\r') ohne.push_back(c);
        zeile(std::string_view(ohne));
    };
    while (!daten.empty()) {
        const std::size_t lf = daten.find('\n');
        if (lf == std::string_view::npos) {
            haengeAn(daten);
            return;
        }
        const std::string_view stueck = daten.substr(0, lf);
        daten.remove_prefix(lf + 1);
        if (ueberlang_) {  // the rest of a dropped line
            ueberlang_ = false;
            continue;
        }
        if (rest_.empty()) {
            if (stueck.size() <= kMaxZeile) liefere(stueck, ankunftMitCr);
            continue;
        }
        haengeAn(stueck);
        if (ueberlang_) {
            ueberlang_ = false;
            continue;
        }
        zeile_.swap(rest_);
        rest_.clear();
        liefere(zeile_, true);
        zeile_.clear();
    }
}

}  // namespace vqx::dave
