#pragma once
// The back-fill of the day's trades without widgets: the API's trade list
// becomes tick records, and the records go into the title's trade file
// through the core merge (journalled, live ticks handed over), stamped with
// the date of the merge at header offset 666.
#include <cstdint>
#include <functional>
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
// records of the list's day (today when it carries none), ascending by time:
// a list out of order is sorted, trades of equal time keep their order. A
// trade without a time is passed over. The progress moves every 50 trades,
// events run every 1000. True when at least one record was built.
bool BaueTickdatensaetze(const api::DayTrades& Handelsliste, std::vector<Tickdatensatz>& Datensaetze,
                         double AktualisierungAb, Pflegeanzeige& anzeige);

// One back-fill run, the progress window's activation: each title in turn
// is fetched, converted and merged; the cancel counts before the next title
// and before a fetched list is converted, never inside a merge. A title whose
// request fails is skipped; any other failure ends the run with "Fehler bei
// Kurspflege aufgetreten: ...", said once the run has ended and its window is
// hidden. Titles are held by key and looked up again after every event turn,
// so one removed meanwhile is skipped.
class Tagesnachtraglauf {
  public:
    explicit Tagesnachtraglauf(Pflegeanzeige& anzeige) : anzeige_(anzeige) {}

    std::vector<std::string> Pflegetitel;  // keys of the title definitions, in run order
    double AktualisierungAb = 0;           // time of day; 0 takes the whole day
    // Where the run's errors go; empty: a message box.
    std::function<void(const std::string&)> Melde;

    // Runs to the end; a call while the run is under way returns at once.
    void Aktivierung();
    bool Laeuft() const { return laeuft_; }

  private:
    void nachtrag(const std::string& schluessel);
    // Writes the held live trades in their order (the writer leaves out
    // those a merge brought already).
    void gibFrei(const ZazuvurModul::Handelshalt& halt, const std::string& schluessel);
    Pflegeanzeige& anzeige_;
    bool laeuft_ = false;
};

namespace ZazuvurModul {
// The keys of the active titles, in the definitions' order.
std::vector<std::string> AktiveTitelschluessel();

// Merges the records (ascending) into the title's trade file: the span from
// the first to the last record is replaced, later records stay behind it,
// trades without volume are left out under `ZazuvurBezahlt`; with `liveAb`
// (the moment the live stream owns the file from, core/tickfile/nahtstelle.h)
// only the records before it, with `spannen` the stored records inside those
// spans (the fetched span) rather than the records' own. A failure goes to
// `melde` (empty: a message box) and the file stays as it was. Returns how
// many records were written.
std::int32_t ArbeiteDatenEin(Fortschrittsanzeige& Fortschrittsfenster, Wert& TitelDef,
                             const std::vector<Tickdatensatz>& Datensaetze,
                             const std::function<void(const std::string&)>& melde = {},
                             double liveAb = 0, std::span<const Zeitspanne> spannen = {});
// The stamp: the first eight characters of the German date-time text.
void SetzePflegedatum(Tickdateikopf& kopf, double jetzt);
}  // namespace ZazuvurModul

}  // namespace vqx::zazuvur
