#pragma once
// The Zazuvur trading API as rec_zazuvur calls it: the session object and what
// it hands out (realtime requests and subscriptions with their quote events,
// trading places, index members, instrument details, search, the day's
// trades). Only the members the program uses exist, under the API's own
// names. Lists count from 0; the index member list counts from 1.
//
// Calls are plain in-process calls; a failing call raises vqx::Laufzeitfehler
// with the source "Zazuvur.TradingAPI" (ApiFehler), the one error the edition
// catches where its routines trap errors. Events are never raised inside a
// call: they arrive on a later turn of the event loop, one at a time, on the
// program's one thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vqx::zazuvur::api {

inline constexpr const char* Fehlerquelle = "Zazuvur.TradingAPI";
inline constexpr int Automatisierungsfehler = -2147467259;  // E_FAIL
// Raises the API's error with its description.
[[noreturn]] void ApiFehler(const std::string& beschreibung, int nummer = Automatisierungsfehler);

// An event interface of an API object: one receiver at a time; nullptr
// disconnects it. The object never raises into a receiver that was
// disconnected.
template <class Empfaenger>
class Ereignisquelle {
  public:
    virtual ~Ereignisquelle() = default;
    virtual void Verbinde(Empfaenger* empfaenger) { empfaenger_ = empfaenger; }
    Empfaenger* empfaenger() const { return empfaenger_; }

  private:
    Empfaenger* empfaenger_ = nullptr;
};

// A list of the API; Item raises outside 0 .. Count - 1 (index members:
// 1 .. Count).
template <class T>
class Liste {
  public:
    virtual ~Liste() = default;
    virtual std::int32_t Count() const = 0;
    virtual std::shared_ptr<T> Item(std::int32_t position) const = 0;
};

// A list held in a vector, counting from `basis`.
template <class T>
class Vektorliste : public Liste<T> {
  public:
    explicit Vektorliste(std::vector<std::shared_ptr<T>> elemente = {}, std::int32_t basis = 0)
        : elemente_(std::move(elemente)), basis_(basis) {}
    std::int32_t Count() const override { return static_cast<std::int32_t>(elemente_.size()); }
    std::shared_ptr<T> Item(std::int32_t position) const override {
        const std::int64_t i = static_cast<std::int64_t>(position) - basis_;
        if (i < 0 || i >= static_cast<std::int64_t>(elemente_.size()))
            ApiFehler("Der Index liegt außerhalb der Liste", 9);
        return elemente_[static_cast<std::size_t>(i)];
    }
    void Add(std::shared_ptr<T> element) { elemente_.push_back(std::move(element)); }

  private:
    std::vector<std::shared_ptr<T>> elemente_;
    std::int32_t basis_ = 0;
};

// ---- Time of day --------------------------------------------------------------------

class TimeOfDay {
  public:
    virtual ~TimeOfDay() = default;
    virtual std::int32_t Hours() const = 0;
    virtual std::int32_t Minutes() const = 0;
    virtual std::int32_t Seconds() const = 0;
    virtual std::int32_t Milliseconds() const = 0;
    // "HH:mm:ss", or with the date in front ("dd.MM.yyyy HH:mm:ss"); the
    // caller converts it to a date and time or a time of day.
    virtual std::string Text() const = 0;
};

// ---- Live quotes ----------------------------------------------------------------------

// One update of a subscription: per side (trade, bid, ask) price and size
// with a presence flag each, and the side's time of day.
class Quote {
  public:
    virtual ~Quote() = default;
    virtual double LastPrice() const = 0;
    virtual bool HasLastPrice() const = 0;
    virtual double LastSize() const = 0;
    virtual bool HasLastSize() const = 0;
    virtual std::shared_ptr<const TimeOfDay> LastTime() const = 0;
    virtual double BidPrice() const = 0;
    virtual bool HasBidPrice() const = 0;
    virtual double BidSize() const = 0;
    virtual bool HasBidSize() const = 0;
    virtual std::shared_ptr<const TimeOfDay> BidTime() const = 0;
    virtual double AskPrice() const = 0;
    virtual bool HasAskPrice() const = 0;
    virtual double AskSize() const = 0;
    virtual bool HasAskSize() const = 0;
    virtual std::shared_ptr<const TimeOfDay> AskTime() const = 0;
};

struct RealtimeRequest {
    std::string Id;
    std::string TradingPlace;
};

// The receiver of a subscription's updates. `anfrage` is the request the
// subscription was made from; `text` the API's note on the update.
class RealtimeEvents {
  public:
    virtual ~RealtimeEvents() = default;
    virtual void OnQuoteUpdate(const Quote& quote, const RealtimeRequest& anfrage,
                               const std::string& text) = 0;
};

// Raises OnQuoteUpdate into its receiver until Unsubscribe.
class RealtimeSubscription : public Ereignisquelle<RealtimeEvents> {
  public:
    virtual void Unsubscribe() = 0;
};

// ---- Title selection -----------------------------------------------------------------

struct TradingPlace {
    std::string Code;
    bool HasCode = false;
    std::string Name;
    bool HasName = false;
};

struct IndexRequest {
    std::string IndexName;  // "Dax30", "TecDax30", "EuroStoxx50", "SDax", "MDax"
};

struct Instrument {
    std::string Id;
    std::string TradingPlace;
    std::string Qualifier;
};

struct IndexMember {
    std::shared_ptr<api::Instrument> Instrument;
};

struct InstrumentQuery {
    std::string Id;
    std::string Qualifier;
};

class InstrumentList : public Vektorliste<InstrumentQuery> {};

struct InstrumentDetail {
    std::string Id;
    std::string Name;
};

struct SearchRequest {
    std::string SearchText;
    std::string SecurityType;  // "S", "W", "C", "F", "I", "U", "B", "X"; empty: not set
};

struct SearchHit {
    std::string Id;
    std::string Name;
};

// ---- The day's trades -----------------------------------------------------------------

struct DayTradesRequest {
    std::string Id;
    std::string TradingPlace;
};

struct DayTrade {
    std::shared_ptr<const TimeOfDay> Time;
    double Price = 0;
    std::int32_t Volume = 0;
};

// The current day's trades, ascending by time; the date the list carries
// when HasDate.
class DayTrades : public Vektorliste<DayTrade> {
  public:
    using Vektorliste<DayTrade>::Vektorliste;
    bool HasDate = false;
    std::int32_t Year = 0;
    std::int32_t Month = 0;
    std::int32_t Day = 0;
};

// ---- The session ----------------------------------------------------------------------

class QuotesStatusEmpfaenger {
  public:
    virtual ~QuotesStatusEmpfaenger() = default;
    virtual void OnQuotesStatusChange(std::int32_t status) = 0;
};

class LogoutEmpfaenger {
  public:
    virtual ~LogoutEmpfaenger() = default;
    virtual void OnLogout() = 0;
};

// The API object: one per session.
class TradingApi {
  public:
    virtual ~TradingApi() = default;

    // Returns when the attempt is over; raises when it fails outright.
    virtual void LoginWithAddOnName(const std::string& addOnName) = 0;
    virtual bool IsLoggedIn() const = 0;
    virtual void Logout() = 0;
    virtual std::shared_ptr<Ereignisquelle<QuotesStatusEmpfaenger>> QuotesStatusEvents() = 0;
    virtual std::shared_ptr<Ereignisquelle<LogoutEmpfaenger>> LogoutEvents() = 0;

    virtual std::shared_ptr<RealtimeRequest> NewRealtimeRequest() = 0;
    // No subscription (nullptr) when the API refuses the instrument.
    virtual std::shared_ptr<RealtimeSubscription> SubscribeRealtime(
        const RealtimeRequest& anfrage) = 0;

    virtual std::shared_ptr<Liste<TradingPlace>> TradingPlaces() = 0;
    virtual std::shared_ptr<IndexRequest> NewIndexRequest() = 0;
    virtual std::shared_ptr<Liste<IndexMember>> GetIndexMembers(const IndexRequest& anfrage) = 0;
    virtual std::shared_ptr<InstrumentList> NewInstrumentList() = 0;
    virtual std::shared_ptr<InstrumentQuery> NewInstrumentQuery() = 0;
    // One detail per query, in query order.
    virtual std::shared_ptr<Liste<InstrumentDetail>> GetInstrumentDetails(
        const InstrumentList& liste) = 0;
    virtual std::shared_ptr<SearchRequest> NewSearchRequest() = 0;
    virtual std::shared_ptr<Liste<SearchHit>> Search(const SearchRequest& anfrage) = 0;

    virtual std::shared_ptr<DayTradesRequest> NewDayTradesRequest() = 0;
    virtual std::shared_ptr<DayTrades> GetDayTrades(const DayTradesRequest& anfrage) = 0;
};

}  // namespace vqx::zazuvur::api
