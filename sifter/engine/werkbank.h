#pragma once
// sifter's work on one tick file, without widgets: reading it, the spike
// filter with its statistics, the time and the volume correction, and the
// rewrite with the conversion mark. The runs over the file list (laeufe.h)
// call these in turn; the window only shows what they report.
//
// Memory: a file whose records fit the budget (default 1 GiB) is read once,
// in blocks of 4 MiB, and every pass works on the records in memory (the
// statistics' first pass already while the blocks arrive). A larger file is
// read again, block by block, by each pass; then only a few blocks are held.
// Both ways give the same results byte for byte. The buffer is kept from file
// to file and goes with the Werkbank.
//
// Arithmetic as the filter always did it: relative changes in 32-bit floats,
// sums, means and gaps in 64-bit floats, the filter's constants in 32-bit
// floats. A reference price of 0 gives no relative change: such a pair is
// left out of the statistics and never makes the filter drop a record.
//
// Saving: every correction that changed something writes through the
// viewer's rewrite (a copy beside the file, renamed over it): the pass runs
// once more and streams its records into the copy, which gets the header as
// on disk at the exchange with the conversion mark; what recorders appended
// since reading is carried over unchanged behind them.
//
// Progress and events: every 10,000 records a pass sets the progress value,
// lets events run (platform/ereignisse.h) and looks at the cancel request;
// reading does so after every block. A cancel request ends the step at once
// (the caller then saves nothing). The writing pass lets events run too but
// goes on to its end: a file whose saving has begun is saved.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/tickfile/format.h"

namespace vqx {
class Satzausgabe;
}

namespace vqx::sifter {

inline constexpr std::uint64_t StandardSpeicherbudget = std::uint64_t{1} << 30;
// Records between two looks at the window (progress, events, cancel).
inline constexpr std::int64_t Taktsaetze = 10000;
// Gaps counted for the mean gap are shorter than 90 seconds.
inline constexpr double NeunzigSekunden = 0.00104166666666666;
// The volume correction joins ticks at most 180 seconds apart.
inline constexpr double Volumenfenster = 0.002083333333333326;

// The window's side of a run: its status box, progress bar, beeps, the row of
// the file being worked on and the cancel request of its run button.
class Laufanzeige {
public:
    virtual ~Laufanzeige() = default;
    // Appends a line break and the text, scrolled to the end.
    virtual void Status(const std::string& text) = 0;
    // Replaces the whole box with the run's banner.
    virtual void Banner(const std::string& titel) = 0;
    virtual void SetzeFortschrittMaximum(std::int64_t maximum) = 0;
    virtual void SetzeFortschritt(std::int64_t wert) = 0;
    virtual void Piep() = 0;
    // Selects the file's row (when it is still there) and scrolls it into view.
    virtual void ZeigeDatei(const std::string& pfad) = 0;
    // Read after events ran: the user asked the run to stop.
    virtual bool AbbruchVerlangt() = 0;
};

// The banner's lines and the line that ends a saved or tested file.
std::string Bannertext(const std::string& titel);
inline const std::string Sternzeile = std::string(42, '*') + "\n";

struct Statistik {
    double mittlereLuecke = 0;      // days
    double mittlereAenderung = 0;   // relative
    double standardabweichung = 0;  // of the relative change
};

// The constants the filter derives from the statistics and the level.
struct Filterkonstanten {
    float nahLuecke = 0;
    float sprungLuecke = 0;
    float schwelle = 0;
    float sprungSchwelle = 0;
};
Filterkonstanten BerechneKonstanten(const Statistik& s, int stufe);

struct Filterzaehler {
    std::int64_t spruenge = 0;
    std::int64_t spitzen = 0;
    std::int64_t spaet = 0;
    std::int64_t behalten = 0;
    friend bool operator==(const Filterzaehler&, const Filterzaehler&) = default;
};

struct Filtereinstellungen {
    int stufe = 5;             // 2 (low tolerance) .. 10 (high)
    bool spaetfilter = false;  // drop ticks from 20:06:00 on
};

struct Zeitkorrektur {
    bool nach = false;        // "nach": records after the boundary; "vor": before it
    double grenze = 0;        // OLE date and time
    double verschiebung = 0;  // days, signed
};

// True for a record's time of day from 20:06:00 on (to the second, rounded).
bool IstSpaeterTick(double zeitpunkt);

class Werkbank {
public:
    explicit Werkbank(Laufanzeige& anzeige, std::uint64_t speicherbudget = StandardSpeicherbudget);
    ~Werkbank();
    Werkbank(const Werkbank&) = delete;
    Werkbank& operator=(const Werkbank&) = delete;

    // Reads the file for the passes that follow (status "Daten lesen...").
    // False when it is missing (never created), shorter than a header and one
    // record, unreadable, when the user declines the mark question (asked
    // only with `markeFragen` and a marked file), or on a cancel request
    // while reading. A trailing part of a record is no record.
    // `statistikVorlauf`: the statistics' first pass runs as the blocks arrive.
    bool LeseTickdatei(const std::string& pfad, bool markeFragen, bool statistikVorlauf = false);
    std::int64_t Anzahl() const { return n_; }
    bool ImSpeicher() const { return speicher_ != nullptr; }
    const std::string& Pfad() const { return pfad_; }

    // Mean gap, mean relative change and its standard deviation. False with
    // its message when the file has too few records, gaps or price changes,
    // or on a cancel request.
    bool BerechneStatistik(Statistik& s);

    // The spike filter's pass: counts and status lines. True when more than
    // one record would stay (the file is then to be saved).
    bool FiltereTicks(const Statistik& s, const Filtereinstellungen& e);
    const Filterzaehler& Zaehler() const { return zaehler_; }

    // The passes of the two corrections: count lines, true when at least
    // one record changes.
    bool KorrigiereZeitstempel(const Zeitkorrektur& k);
    bool KorrigiereVolumina();

    // Saves what the last successful pass above worked out (status "Daten
    // speichern...", then "FERTIG!!!!!!!!"). Messages of its own when the file
    // has gone or changed; false when nothing was saved.
    bool SchreibeTickdatei();

    // Closes the file read last.
    void Schliesse();

    // Test seam: the records a block read takes (4 MiB worth by default).
    void setzeBlocksaetze(std::int64_t saetze) { blocksaetze_ = saetze; }

private:
    class Leser;
    struct Freigabe {
        void operator()(Tickdatensatz* p) const;
    };
    enum class Arbeit { Keine, Filter, Zeit, Volumen };

    // Progress value (none when negative), events, and the cancel request
    // when the step may be cancelled: false ends the step.
    bool takt(std::int64_t wert, bool abbrechbar);
    void setzeMaximum(std::int64_t maximum);
    bool liesInSpeicher(bool statistikVorlauf);
    void liesSaetze(std::int64_t von, std::int64_t bis, Tickdatensatz* ziel) const;
    Tickdatensatz ersterSatz() const;
    template <class Koerper>
    bool bereich(const Tickdatensatz* p, std::int64_t pIndex, std::int64_t von, std::int64_t bis,
                 Koerper& koerper, bool abbrechbar, std::int64_t versatz);
    template <class Koerper>
    bool durchlaufe(std::int64_t von, Koerper&& koerper, bool abbrechbar, std::int64_t versatz);
    template <class Ausgabe>
    bool filterlauf(Ausgabe aus, bool abbrechbar);
    template <class Ausgabe>
    bool volumenlauf(Ausgabe aus, bool abbrechbar);
    void zeitlauf(Satzausgabe& aus);
    bool dateiUnveraendert() const;

    Laufanzeige& anzeige_;
    std::uint64_t budget_;
    std::int64_t blocksaetze_;
    std::string pfad_;
    int fd_ = -1;
    std::int64_t n_ = 0;
    std::int64_t maximum_ = 0;  // of the progress bar
    // The records in memory (nullptr: read by each pass); the allocation is
    // kept from file to file.
    Tickdatensatz* speicher_ = nullptr;
    std::unique_ptr<Tickdatensatz, Freigabe> puffer_;
    std::int64_t kapazitaet_ = 0;
    std::vector<Tickdatensatz> block_;  // the passes' block when reading from the file

    // The statistics' first pass, when it ran while reading.
    bool lueckenFertig_ = false;
    double lueckenSumme_ = 0;
    std::int64_t lueckenAnzahl_ = 0;

    Arbeit arbeit_ = Arbeit::Keine;
    Filterkonstanten konstanten_;
    Filtereinstellungen filter_;
    Filterzaehler zaehler_;
    Zeitkorrektur zeit_;
    std::int64_t geaendert_ = 0;
};

}  // namespace vqx::sifter
