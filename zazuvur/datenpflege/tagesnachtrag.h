#pragma once
// The back-fill of the day's trades without widgets: the API's trade list
// becomes tick records, and the records go into the title's trade file
// through the core merge (journalled, live ticks handed over), stamped with
// the date of the merge at header offset 666.
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/tickfile/merge.h"
#include "zazuvur/api/tradingapi.h"
#include "zazuvur/modul.h"

namespace vqx::zazuvur {

// What the progress window shows and asks while a run converts and merges.
class Pflegeanzeige : public Fortschrittsanzeige {
  public:
    virtual void setzeStatus(std::string_view text) = 0;
    virtual void setzeKursart(std::string_view text) = 0;
    virtual bool abbruchGewuenscht() const = 0;
};

// A day of one title has far fewer trades; a list that claims more is read
// only up to here.
inline constexpr std::int32_t HoechsteHandelszahl = 2'000'000;

// The trades from `AktualisierungAb` (a time of day, less 8.64 ms) on, as
// records of the list's day (today when it carries none), ascending by time:
// a list out of order is sorted, trades of equal time keep their order. A
// trade without a time is passed over. Events run every 50 trades. True when
// at least one record was built.
bool BaueTickdatensaetze(const api::DayTrades& Handelsliste, std::vector<Tickdatensatz>& Datensaetze,
                         double AktualisierungAb, Pflegeanzeige& anzeige);

namespace ZazuvurModul {
// Merges the records (ascending) into the title's trade file: the span from
// the first to the last record is replaced, later records stay behind it,
// trades without volume are left out under `ZazuvurBezahlt`. A failure is
// shown ("Fehler beim Einarbeiten von Daten aufgetreten: ...") and the file
// stays as it was. Returns how many records were written.
std::int32_t ArbeiteDatenEin(Fortschrittsanzeige& Fortschrittsfenster, Wert& TitelDef,
                             const std::vector<Tickdatensatz>& Datensaetze);
// The stamp: the first eight characters of the German date-time text.
void SetzePflegedatum(Tickdateikopf& kopf, double jetzt);
}  // namespace ZazuvurModul

}  // namespace vqx::zazuvur
