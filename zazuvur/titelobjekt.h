#pragma once
// clTitelObjekt: one title that records live data. It holds the title's
// realtime subscription at the Zazuvur API and turns every quote update into
// up to three ticks (trade, bid, ask), handed to the module's tick handlers
// inside the event. The first update after its creation only stores what it
// carries, unless its trade lies within a second of the source's time now as
// the stream's running time shows it (this PC's clock only before any stream
// has shown the source's time), so a stale quote in force is not written as a
// new tick.
#include <cstdint>
#include <memory>
#include <string>

#include "core/tickfile/nahtstelle.h"
#include "core/wert.h"
#include "zazuvur/api/tradingapi.h"

namespace vqx::zazuvur {

class clTitelObjekt : public api::RealtimeEvents {
  public:
    clTitelObjekt() = default;
    // A held subscription is ended (Unsubscribe) and released; errors pass.
    ~clTitelObjekt() override;
    clTitelObjekt(const clTitelObjekt&) = delete;
    clTitelObjekt& operator=(const clTitelObjekt&) = delete;

    // SymbolNr & "@" & Handelsplatz.
    std::string Key() const;
    // Subscribes the title once (the open subscription is reused); true when
    // a subscription exists afterwards. Raises when there is no session or
    // an API call fails. A title that was not recording starts its junction
    // afresh.
    bool InitSubscription(const std::string& id, const std::string& platz);
    // Later updates are ignored; the subscription itself stays open. The
    // junction of the stream that ends here is forgotten.
    void ClearSubscription();

    // Also evaluate bid and ask; read at every update.
    bool BidAsk = false;

    // The evaluation of one update; an error inside ends it (the sides not
    // yet evaluated are skipped).
    void RealtimeSubscription_OnQuoteUpdate(const api::Quote& quote);

    // State, read by tests and the forms of other rooms.
    std::string SymbolNr;
    std::string Handelsplatz;
    std::shared_ptr<api::RealtimeSubscription> RealtimeSubscription;
    bool Abonniert = false;
    bool IstLive = false;
    // Where the back-fill meets this stream's trades in the trade file (the
    // back-fill writes no bid or ask). The stream stamps whole seconds, the
    // day's list milliseconds. It belongs to the stream from the title's
    // switching on to its switching off.
    Nahtstelle NahtBezahlt{AufloesungSekunde};
    // The stream has delivered since then (at least the quote in force).
    bool Geliefert = false;
    // Where the day's list of a back-fill ended that was asked before this
    // title's stream began and left the span up to the stream's first trade
    // open (0: none). That span is asked for once the stream begins
    // (StarteAnschlussnachtrag); it outlives a new subscription, since
    // nothing filled it.
    double ListeBis = 0;
    std::int64_t ListeBisMs = 0;  // that trade's instant (ms since 1970 UTC)
    double ZeitBezahlt = 0, ZeitGeld = 0, ZeitBrief = 0;
    float UmsatzBezahlt = 0, UmsatzGeld = 0, UmsatzBrief = 0;

  private:
    void OnQuoteUpdate(const api::Quote& quote, const api::RealtimeRequest& anfrage,
                       const std::string& text) override;
};

namespace ZazuvurModul {
// Subscribes the title of the array through its object in the title objects
// (or a new one, added once it holds a subscription; one already there
// stays), evaluating bid and ask with `AlleKursarten`. True when it holds a
// subscription afterwards; failures give false.
bool AbonniereTitel(const Wert& TitelDef, bool AlleKursarten);
// The title's object (if any) records no more; its subscription stays open.
void StoppeAufzeichnung(const Wert& TitelDef);

// The API's time of day as a fraction of a day:
// (((Milliseconds × 0.001 + Seconds) / 60 + Minutes) / 60 + Hours) / 24.
double WandleUhrzeitUm(const api::TimeOfDay& zeit);
// The time-of-day object's Text as a date and time (or a time alone);
// raises 13 for a text that is neither.
double WandleZeittextUm(const api::TimeOfDay& zeit);
}  // namespace ZazuvurModul

}  // namespace vqx::zazuvur
