#pragma once
// The simulated Zazuvur trading API on the deterministic market of simfeed
// (seed VQX_SIM_SEED, rate VQX_SIM_RATE): rec_zazuvur's default source.
//
// - Instruments with ids, names and security types; the five indices with
//   their members; trading places (ETR and FRA among them, one place without
//   a code and one without a name). Every instrument trades at every place:
//   its walk is named by id and place.
// - Nothing is delivered inside a call. Verarbeite() is one turn of the event
//   loop (the program's timer from StarteTakt, or the test): a new
//   subscription gets the quote in force, later turns one update per market
//   event since the last turn (trade, or quote change), each carrying the
//   whole quote; at most the last ten seconds are caught up.
// - The day's trades are the trades streamed since local midnight, up to now
//   (both on the source's clock, which a test may set apart from the PC's),
//   in the order they happened, each with its local time of day. A request
//   carries no time, so the simulation reads no local time the clocks repeat
//   or skip.
// - A test scripts failures through stoerungen() and quotes through
//   SendeQuote, each delivered at the next turn.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "simfeed/markt.h"
#include "zazuvur/api/tradingapi.h"

class QTimer;

namespace vqx::zazuvur::api::sim {

// A time of day with its text, as the simulation gives it.
class SimZeit final : public TimeOfDay {
  public:
    SimZeit(std::int32_t h, std::int32_t m, std::int32_t s, std::int32_t ms, std::string text)
        : h_(h), m_(m), s_(s), ms_(ms), text_(std::move(text)) {}
    // The local time of a moment (milliseconds since 1970 UTC); the text
    // with the date in front when `mitDatum`.
    static std::shared_ptr<SimZeit> ausMs(std::int64_t ms, bool mitDatum);

    std::int32_t Hours() const override { return h_; }
    std::int32_t Minutes() const override { return m_; }
    std::int32_t Seconds() const override { return s_; }
    std::int32_t Milliseconds() const override { return ms_; }
    std::string Text() const override { return text_; }

  private:
    std::int32_t h_, m_, s_, ms_;
    std::string text_;
};

struct SimSeite {
    double preis = 0;
    double groesse = 0;
    bool hatPreis = false;
    bool hatGroesse = false;
    std::shared_ptr<const TimeOfDay> zeit;
};

// A quote as the simulation or a test builds it.
class SimQuote final : public Quote {
  public:
    SimSeite last, bid, ask;

    double LastPrice() const override { return last.preis; }
    bool HasLastPrice() const override { return last.hatPreis; }
    double LastSize() const override { return last.groesse; }
    bool HasLastSize() const override { return last.hatGroesse; }
    std::shared_ptr<const TimeOfDay> LastTime() const override { return zeitVon(last); }
    double BidPrice() const override { return bid.preis; }
    bool HasBidPrice() const override { return bid.hatPreis; }
    double BidSize() const override { return bid.groesse; }
    bool HasBidSize() const override { return bid.hatGroesse; }
    std::shared_ptr<const TimeOfDay> BidTime() const override { return zeitVon(bid); }
    double AskPrice() const override { return ask.preis; }
    bool HasAskPrice() const override { return ask.hatPreis; }
    double AskSize() const override { return ask.groesse; }
    bool HasAskSize() const override { return ask.hatGroesse; }
    std::shared_ptr<const TimeOfDay> AskTime() const override { return zeitVon(ask); }

  private:
    // A side without a time raises, as the API does for a missing member.
    static std::shared_ptr<const TimeOfDay> zeitVon(const SimSeite& s);
};

struct SimInstrument {
    std::string Id;
    std::string Name;
    std::string SecurityType;  // "S", "W", "C", "F", "I", "U", "B", "X"
    simfeed::Art art = simfeed::Art::Aktie;
};

struct SimIndex {
    std::string name;
    std::vector<Instrument> mitglieder;
};

struct SimUniversum {
    std::vector<TradingPlace> plaetze;
    std::vector<SimInstrument> instrumente;
    std::vector<SimIndex> indizes;
    // The instrument of an id (any case); nullptr when unknown.
    const SimInstrument* finde(std::string_view id) const;
    static SimUniversum standard();
};

// What a test can make the API do wrong.
struct SimStoerungen {
    bool loginVerweigert = false;  // the login ends with IsLoggedIn False
    bool loginWirft = false;       // LoginWithAddOnName raises
    bool logoutWirkungslos = false;  // Logout leaves IsLoggedIn True
    // Members that raise: "SubscribeRealtime", "GetDayTrades", "Search",
    // "QuotesStatusEvents", "Logout", ...
    std::set<std::string> werfendeAufrufe;
    std::set<std::string> abgelehnteIds;  // SubscribeRealtime gives no subscription
    // Quote times this far behind the clock (stale updates), for what is
    // made from then on: a trade keeps the stamp it got when it was made.
    std::int64_t zeitversatzMs = 0;
    // The source's own clock this far ahead of the computer's (negative:
    // behind): its stream, its stamps and its day's trades run on it.
    std::int64_t uhrVorsprungMs = 0;
    // A new subscription's first update (the quote in force) comes only at a
    // turn this long after the subscription was made (monotonic clock): a
    // stream that begins late.
    std::int64_t lieferbeginnMs = 0;
    bool ohneGroessen = false;       // no side carries a size
    std::set<std::string> ohneSeiten;  // "Last", "Bid", "Ask": sides without a price
    bool tageslisteUnsortiert = false;
    bool tageslisteOhneDatum = false;
    bool zeittextMitDatum = false;  // the times' texts carry the date
};

class SimZazuvur final : public TradingApi {
  public:
    explicit SimZazuvur(
        simfeed::MarktEinstellungen e = simfeed::MarktEinstellungen::ausUmgebung(),
        SimUniversum u = SimUniversum::standard());
    ~SimZazuvur() override;

    // TradingApi
    void LoginWithAddOnName(const std::string& addOnName) override;
    bool IsLoggedIn() const override;
    void Logout() override;
    std::shared_ptr<Ereignisquelle<QuotesStatusEmpfaenger>> QuotesStatusEvents() override;
    std::shared_ptr<Ereignisquelle<LogoutEmpfaenger>> LogoutEvents() override;
    std::shared_ptr<RealtimeRequest> NewRealtimeRequest() override;
    std::shared_ptr<RealtimeSubscription> SubscribeRealtime(const RealtimeRequest& anfrage) override;
    std::shared_ptr<Liste<TradingPlace>> TradingPlaces() override;
    std::shared_ptr<IndexRequest> NewIndexRequest() override;
    std::shared_ptr<Liste<IndexMember>> GetIndexMembers(const IndexRequest& anfrage) override;
    std::shared_ptr<InstrumentList> NewInstrumentList() override;
    std::shared_ptr<InstrumentQuery> NewInstrumentQuery() override;
    std::shared_ptr<Liste<InstrumentDetail>> GetInstrumentDetails(
        const InstrumentList& liste) override;
    std::shared_ptr<SearchRequest> NewSearchRequest() override;
    std::shared_ptr<Liste<SearchHit>> Search(const SearchRequest& anfrage) override;
    std::shared_ptr<DayTradesRequest> NewDayTradesRequest() override;
    std::shared_ptr<DayTrades> GetDayTrades(const DayTradesRequest& anfrage) override;

    // A turn of the event loop: scripted events, then the updates of the
    // moments since the last turn up to now (platform clock).
    void Verarbeite();
    // Verarbeite every `ms` milliseconds on the Qt event loop (the program).
    void StarteTakt(int ms);

    // Scripts, each delivered at the next turn.
    void MeldeLogout();  // IsLoggedIn turns False, OnLogout
    void MeldeQuotesStatus(std::int32_t status);
    // An update for the subscriptions of that id and place (any case).
    void SendeQuote(const std::string& id, const std::string& platz,
                    std::shared_ptr<const Quote> quote);

    SimStoerungen& stoerungen();
    const SimUniversum& universum() const;
    const simfeed::Markt& markt() const;
    // The walk of an instrument at a place.
    static simfeed::Instrument instrument(const SimInstrument& i, std::string_view platz);
    // Every call in order (member names), for tests.
    const std::vector<std::string>& aufrufe() const;
    // Subscriptions that still stream.
    int aktiveAbos() const;

    struct Kern;

  private:
    std::shared_ptr<Kern> kern_;
    std::unique_ptr<QTimer> takt_;
};

}  // namespace vqx::zazuvur::api::sim
