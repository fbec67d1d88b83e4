#pragma once
// The back-fill of the day's trades without widgets: the API's trade list
// becomes tick records, and the records go into the title's trade file
// through the core merge (journalled, live ticks handed over), stamped with
// the date of the merge at header offset 666.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/tickfile/merge.h"
#include "zazuvur/api/tradingapi.h"
#include "zazuvur/modul.h"

namespace vqx::zazuvur {

// What the progress window shows and asks while a run converts and merges.
// It outlives the run; a window gone meanwhile shows nothing and asks for
// the cancel.
class Pflegeanzeige : public Fortschrittsanzeige {
  public:
    virtual void setzeTitel(std::string_view) {}
    virtual void setzeDatum(std::string_view) {}
    virtual void setzeStatus(std::string_view text) = 0;
    virtual void setzeKursart(std::string_view text) = 0;
    virtual bool abbruchGewuenscht() const = 0;
    // The run has ended: the window hides (which ends its modal show).
    virtual void verstecke() {}
};

// A day of one title has far fewer trades; a list that claims more is read
// only up to here.
inline constexpr std::int32_t HoechsteHandelszahl = 2'000'000;

// The trades from `AktualisierungAb` (a time of day, less 8.64 ms) on, as
// records of the list's day (today when it carries none), in the order they
// happened. The API gives local times of day in that order: each is read
// once as an instant (NachtragAugenblick), a list out of order is sorted by
// instant, trades of one instant keep their order, and the records keep the
// local stamps. A start time the clocks name twice counts from its first
// reading, one they skip from the change. A trade without a time is passed
// over. The progress
// moves every 50 trades, events run every 1000. True when at least one
// record was built; `augenblicke`, when given, gets each record's instant
// (ms since 1970 UTC).
bool BaueTickdatensaetze(const api::DayTrades& Handelsliste, std::vector<Tickdatensatz>& Datensaetze,
                         double AktualisierungAb, Pflegeanzeige& anzeige,
                         std::vector<std::int64_t>* augenblicke = nullptr);

// The instant (ms since 1970 UTC) of a local stamp of the list: of its
// readings (two in the hour the clocks go back) the earliest not before
// `nichtVorMs`, else the latest. The list comes in the order the trades
// happened; where the API strays from it, it strays by moments, not by the
// hour.
std::int64_t NachtragAugenblick(double ole, std::int64_t nichtVorMs);
// The earliest instant a local start time can mean (to the millisecond):
// its first reading, and for a time the clocks skip the change itself.
std::int64_t NachtragAbMs(double ole);

// How long a run waits, all its titles together, for the streams of its
// recording titles to deliver their first trades.
inline constexpr std::chrono::milliseconds WarteAufDenStrom{10000};

class clTitelObjekt;

// One back-fill run, the progress window's activation: each title in turn
// is fetched, converted and merged; the cancel counts before the next title
// and before a fetched list is converted, never inside a merge. A title whose
// request fails is skipped; any other failure ends the run with "Fehler bei
// Kurspflege aufgetreten: ...", said once the run has ended and its window is
// hidden. Titles are held by key and looked up again after every event turn,
// so one removed meanwhile is skipped.
//
// Where a recording title's list meets its live stream (nahtstelle.h): the
// automatic run asks for the list once the stream has written its first
// trade (waiting, events running, WarteAufDenStrom at most for the run), so
// the list reaches the junction and goes in before it. A list asked before
// that is asked again, once the first trade came, for what lies between
// its last trade and the junction (also at the run's end, for a title whose
// stream began during a later title). A stream that had not even delivered
// the quote in force when its list was asked and brought no trade by the
// run's end is named in one line, and the title keeps where its list ended
// (clTitelObjekt::ListeBis): that span is never counted as done, a run with
// NurAnschluesse asks for it once the stream begins. A run the user asked for (GanzeAntwort)
// does not wait: its list replaces the span it covers, the stream's records
// too, and the title's live trades are held meanwhile and written after it;
// a span from ListeBis that its list holds from its start is done up to the
// list's end.
class Tagesnachtraglauf {
  public:
    explicit Tagesnachtraglauf(Pflegeanzeige& anzeige) : anzeige_(anzeige) {}
    ~Tagesnachtraglauf();

    std::vector<std::string> Pflegetitel;  // keys of the title definitions, in run order
    double AktualisierungAb = 0;           // time of day; 0 takes the whole day
    bool GanzeAntwort = false;             // the user asked for it (not the start's run)
    // Only the spans from a list's end (ListeBis) to the first trade of a
    // stream that began after its run; titles whose stream has not begun
    // keep waiting.
    bool NurAnschluesse = false;
    // Where the run's errors go; empty: a message box.
    std::function<void(const std::string&)> Melde;

    // Runs to the end; a call while the run is under way returns at once.
    void Aktivierung();
    bool Laeuft() const { return laeuft_; }

    // The spoken line of an automatic run for titles whose stream brought
    // no trade while it waited.
    static std::string OhneStromText(const std::vector<std::string>& titel);
    // The line for titles whose span up to their stream's first trade could
    // not be fetched: it stays open.
    static std::string LueckeOffenText(const std::vector<std::string>& titel);

  private:
    // Where a list reached: its last record's stamp and instant; and the
    // instant it holds trades from (its day's start or the start time).
    struct Stand {
        double ole = 0;
        std::int64_t ms = 0;
        std::int64_t abMs = 0;
    };
    // A title whose list was asked before its stream's first trade.
    struct Offen {
        std::string schluessel;
        std::shared_ptr<clTitelObjekt> objekt;
        Stand abgedeckt;         // the list's last trade (or the span's start)
        bool stromLief = false;  // its stream had delivered when the list was asked
    };
    // What a catch-up asks for: the span in the file's stamps and the
    // instant it begins at.
    struct Nachfrage {
        Zeitspanne spanne;
        std::int64_t abMs = 0;
    };
    void nachtrag(const std::string& schluessel);
    // Fetches, converts and merges the title's list: the whole span from the
    // start time, or only `nur`. nullopt when nothing was merged or tried
    // (the API refused, a cancel, the title gone); else how far the list
    // reached (its last record, the span's start when it had none).
    std::optional<Stand> holeUndArbeiteEin(const std::string& schluessel, Nahtstelle* naht,
                                           std::optional<Nachfrage> nur = std::nullopt);
    // A fetched list as records (only `nur`'s span of it), the stream's
    // state when it was asked, its day and where it holds trades from.
    struct Abruf {
        std::vector<Tickdatensatz> saetze;
        std::vector<std::int64_t> ms;
        std::optional<Nahtstelle::Anfragestand> stand;
        double tag = 0;
        double von = 0;
        std::int64_t vonMs = 0;
    };
    // The two halves of holeUndArbeiteEin: nullopt from `hole` when the API
    // refused or the run was cancelled.
    std::optional<Abruf> hole(const std::string& schluessel, Nahtstelle* naht, const std::optional<Nachfrage>& nur = std::nullopt);
    std::optional<Stand> arbeiteEin(const std::string& schluessel, Nahtstelle* naht, const Abruf& abruf,
                                    const std::optional<Nachfrage>& nur = std::nullopt);
    // True when the title needs nothing more: its stream began (what lay
    // between was asked for again, or left open and said) or it stopped
    // recording.
    bool schliesseLuecke(const Offen& offen);
    // The span a title kept from an earlier run, now that its stream began.
    void anschluss(const std::string& schluessel);
    void meldeText(const std::string& text);
    // Writes the held live trades in their order (the writer leaves out
    // those a merge brought already).
    void gibFrei(const ZazuvurModul::Handelshalt& halt, const std::string& schluessel);
    Pflegeanzeige& anzeige_;
    bool laeuft_ = false;
    std::int64_t stromBis_ = 0;  // monotonic ms: the end of the run's wait for streams
    std::vector<Offen> offen_;
    // Titles whose catch-up did not reach their stream's first trade.
    std::vector<std::string> nichtGeschlossen_;
};

namespace ZazuvurModul {
// The keys of the active titles, in the definitions' order.
std::vector<std::string> AktiveTitelschluessel();
// The keys of the titles whose stream began after the run that asked for
// their list (ListeBis), in the definitions' order.
std::vector<std::string> Anschlusstitel();

// Merges the records (ascending) into the title's trade file: the span from
// the first to the last record is replaced, later records stay behind it,
// trades without volume are left out under `ZazuvurBezahlt`; with `spannen`
// the stored records inside those spans (the fetched span) rather than the
// records' own. `naht`: the junction of the title's stream
// (core/tickfile/nahtstelle.h), aligned with history there, unless
// `ganzeAntwort` (the user asked: the spans are replaced whole); `anfrage`:
// the stream's state when the list was asked (it runs up to the source's
// "now"); `historieAbMs`: the instant the list was asked from
// (MergeZiel::historieAbMs; 0: not known). A failure goes to `melde`
// (empty: a message box) and the file stays as it was. Returns how many
// records were written.
std::int32_t ArbeiteDatenEin(Fortschrittsanzeige& Fortschrittsfenster, Wert& TitelDef,
                             const std::vector<Tickdatensatz>& Datensaetze,
                             const std::function<void(const std::string&)>& melde = {},
                             std::span<const Zeitspanne> spannen = {}, Nahtstelle* naht = nullptr,
                             bool ganzeAntwort = false,
                             std::optional<Nahtstelle::Anfragestand> anfrage = {},
                             std::int64_t historieAbMs = 0);
// The stamp: the first eight characters of the German date-time text.
void SetzePflegedatum(Tickdateikopf& kopf, double jetzt);
}  // namespace ZazuvurModul

}  // namespace vqx::zazuvur
