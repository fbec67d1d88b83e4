#pragma once
// The simulated market behind every edition's stand-in data source.
//
// Everything here is a pure function of (seed, rate, instrument, time): the
// quotes, trades, depth rows, news and bars of a moment come out the same
// whether they are asked for while streaming or later as history. Nothing is
// stored except hourly trade volumes and a few running day's volumes, so the
// market costs nothing for symbols nobody asks about.
//
// Time is milliseconds since 1970-01-01 UTC; bars and history use whole
// seconds. Not thread-safe (the programs have one thread).
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vqx::simfeed {

// The kind of an instrument sets its tick size and lot sizes, and the level
// of a name the market does not know. The sample instruments of every
// edition are known by name (simfeed/musterwerte.h): shares, indices,
// futures on their underlying, currency pairs as the quotient of their
// currencies' values, the NYSE TICK index around zero.
enum class Art { Aktie, Devisen, Index, Future, Option };

// An instrument is any text plus its kind; the two together name its events.
// Its price follows the walk of its sample entry: `muster` names one where the
// symbol's root does not (a simulator's own keys such as "BIS-3-846959-0-0").
struct Instrument {
    Instrument(std::string s = {}, Art a = Art::Aktie, std::string m = {})
        : symbol(std::move(s)), art(a), muster(std::move(m)) {}
    std::string symbol;
    Art art = Art::Aktie;
    std::string muster;
};

struct MarktEinstellungen {
    std::uint64_t seed = 1;
    // Market events (trades and quote changes) per second and instrument,
    // held between 0.01 and 1000. It belongs to the market's identity: another rate
    // is another market, history included.
    double rate = 2.0;
    // News items per hour and instrument, held between 0 (none) and 3600.
    // The default lets a user with a dozen titles see news within a minute.
    double nachrichtenProStunde = 30.0;
    // Instruments with a rate of their own, by symbol (whatever the kind): a
    // quiet title beside busy ones, one event every few minutes or hours.
    // Held between 0.0001 and 1000; the others keep `rate`.
    std::vector<std::pair<std::string, double>> eigeneRaten = {};

    // VQX_SIM_SEED (whole number), VQX_SIM_RATE and VQX_SIM_NEWS_RATE
    // (numbers with a decimal point); a missing or unreadable value keeps the
    // default.
    static MarktEinstellungen ausUmgebung();
};

struct Kurs {
    double geld = 0;          // bid
    double brief = 0;         // ask, always above the bid
    double geldGroesse = 0;   // bid size
    double briefGroesse = 0;  // ask size
};

enum class Ereignisart { Handel, Kurs };

struct Ereignis {
    std::int64_t zeitMs = 0;
    Ereignisart art = Ereignisart::Kurs;
    double preis = 0;    // trade price (trades only)
    double groesse = 0;  // trade size (trades only)
    Kurs kurs;           // the quote in force after the event
};

struct Tiefenzeile {
    double preis = 0;
    double groesse = 0;
};

// Order book, best row first: bids falling, asks rising; 8 to 10 rows a side
// (fewer when asked for fewer). Row 0 is the quote of the moment.
struct Tiefe {
    std::vector<Tiefenzeile> geld;
    std::vector<Tiefenzeile> brief;
};

enum class Balkenart { Handel, Geld, Brief };

// One-second bar. Trade bars exist only for seconds with trades. Quote bars
// exist for every second: open is the quote in force when the second starts,
// high and low run over it and every quote event inside the second, close is
// the last; their volume is 0, the count the number of quote events and the
// average price is the close.
struct Balken {
    std::int64_t zeit = 0;  // start of the second, seconds since 1970 UTC
    double eroeffnung = 0;
    double hoch = 0;
    double tief = 0;
    double schluss = 0;
    double volumen = 0;
    int anzahl = 0;
    double wap = 0;
};

struct Nachricht {
    std::int64_t zeitMs = 0;
    std::string ueberschrift;
    std::string text;
};

struct Stammdaten {
    std::string name;          // long name
    double tickgroesse = 0;    // minimum price step
    std::int64_t kennung = 0;  // stable numeric id of the instrument
};

class Markt {
  public:
    explicit Markt(MarktEinstellungen e = {});

    const MarktEinstellungen& einstellungen() const { return einstellungen_; }

    // Events with vonMs < time <= bisMs, in time order (no two share a millisecond).
    std::vector<Ereignis> ereignisse(const Instrument& i, std::int64_t vonMs,
                                     std::int64_t bisMs) const;

    // The quote in force at a moment (events at that very millisecond included).
    Kurs kurs(const Instrument& i, std::int64_t zeitMs) const;
    // The latest trade at or before a moment, looked for up to an hour back.
    std::optional<Ereignis> letzterHandel(const Instrument& i, std::int64_t zeitMs) const;
    // The order book in force at a moment, at most `zeilen` rows a side.
    Tiefe tiefe(const Instrument& i, std::int64_t zeitMs, int zeilen = 10) const;
    // Sum of the trade sizes from midnight up to and including the moment.
    // A running sum: asked in time order, as a stream or a history asks, each
    // call costs only the seconds since the one before. The midnight is the
    // local one of a clock that runs `uhrVersatzMs` ahead of the system's (a
    // simulated server's own clock; 0: the PC's).
    double tagesvolumen(const Instrument& i, std::int64_t zeitMs,
                        std::int64_t uhrVersatzMs = 0) const;
    // Readies tagesvolumen for the moment and those after it on its day,
    // looking at no more events than `arbeit` (what it looks at is taken
    // from it). True when ready; false to be called again, with new work.
    // A simulated server thus spreads the first sum of a long day over its
    // turns.
    bool bereiteTagesvolumen(const Instrument& i, std::int64_t zeitMs, std::int64_t& arbeit,
                             std::int64_t uhrVersatzMs = 0) const;
    // The events looked at for day's volumes so far: their whole cost.
    std::uint64_t volumenarbeit() const { return volumenarbeit_; }

    // One-second bars for the seconds vonS <= s < bisS.
    std::vector<Balken> sekundenbalken(const Instrument& i, Balkenart art, std::int64_t vonS,
                                       std::int64_t bisS) const;

    // News items with vonMs < time <= bisMs, nachrichtenProStunde an hour on average.
    std::vector<Nachricht> nachrichten(const Instrument& i, std::int64_t vonMs,
                                       std::int64_t bisMs) const;

    Stammdaten stammdaten(const Instrument& i) const;
    // A value only (the NYSE TICK index): its events are trades of size 0 at
    // the value, it has no quote (all 0), no book and no volume.
    bool nurWert(const Instrument& i) const;
    // The tick size of a kind; a known pair or future may have its own (stammdaten).
    static double tickgroesse(Art art);

    struct Profil;
    struct Roh;

  private:
    Profil profil(const Instrument& i) const;
    void sekunde(const Profil& p, std::int64_t s, std::vector<Roh>& aus) const;
    double mitte(const Profil& p, std::int64_t zeitMs) const;
    Kurs kursAus(const Profil& p, const Roh& r) const;
    Ereignis handelAus(const Profil& p, const Roh& r, const Kurs& k) const;
    std::optional<Roh> letzterRoh(const Profil& p, std::int64_t zeitMs, bool handel) const;
    Tiefe tiefeAus(const Profil& p, const Roh& r, int zeilen) const;
    // The trades of a day's seconds before sek (from its midnight on); the
    // hour being summed second by second goes into the hourly cache once whole.
    // A day of a clock off by a part of a second begins inside a second: the
    // sum starts below 0 by that second's trades before the midnight.
    struct Tageslauf {
        std::int64_t sek = 0;
        std::int64_t versatzMs = 0;             // the clock whose day it is
        std::int64_t anfangMs = 0, endeMs = 0;  // its midnights, system time
        double summe = 0;
        double stunde = 0;     // the seconds of sek's hour summed so far
        bool stundeGanz = false;  // ... all of them, from its start
        bool unfertig = false;    // readied in pieces, not yet up to its moment
        std::uint64_t benutzt = 0;
        // The trades of the second last asked within (time, size): a stream
        // asks many times a second.
        std::int64_t handelssekunde = INT64_MIN;
        std::vector<std::pair<std::int64_t, double>> handel;
    };
    double sekundenvolumen(const Profil& p, std::int64_t s, std::vector<Roh>& puffer) const;
    Tageslauf& tageslauf(const Profil& p, std::int64_t zeitMs, std::int64_t versatzMs) const;
    bool fuehreFort(const Profil& p, Tageslauf& l, std::int64_t bisS,
                    std::int64_t* arbeit) const;

    std::shared_ptr<const Profil> profilZu(const Instrument& i) const;
    Kurs kursVor(const Profil& p, std::int64_t zeitMs) const;

    MarktEinstellungen einstellungen_;
    // The profiles asked for, by symbol, kind and sample name (a few hundred
    // at most; emptied beyond that).
    mutable std::unordered_map<std::string, std::shared_ptr<const Profil>> profile_;
    // Trade volume per instrument and whole UTC hour.
    mutable std::unordered_map<std::string, std::unordered_map<std::int64_t, double>> stunden_;
    // Running day's volumes per instrument, a few each (a stream and a
    // history walk at once), the least recently used replaced.
    mutable std::unordered_map<std::string, std::vector<Tageslauf>> laeufe_;
    mutable std::uint64_t laufzaehler_ = 0;
    mutable std::uint64_t volumenarbeit_ = 0;
};

}  // namespace vqx::simfeed
