#pragma once
// The TWS control: the operations rec_ib calls on its link to the Trader
// Workstation and the events it gets back. Two instances run side by side,
// the main window's for live data and the back-fill form's for history.
//
// Calls return at once; answers arrive later as events on the listener bound
// with setzeEreignisse, on the program's one thread. A call that fails throws
// vqx::Laufzeitfehler in the caller. Errors and notices of the TWS itself
// (not connected, unknown contract, pacing, lost link) come as errMsg events.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vqx::tws {

// The contract fields rec_ib fills and reads.
struct TwsContract {
    std::string symbol;
    std::string secType;  // STK, CASH, IND, FUT, OPT, FOP ...
    std::string expiry;   // yyyymm or yyyymmdd
    double strike = 0;
    std::string right;    // C, P or empty
    std::string multiplier;
    std::string exchange;
    std::string primaryExchange;
    std::string currency;
    std::string localSymbol;
};

struct TwsTagValue {
    std::string tag;
    std::string value;
};
using TwsTagList = std::vector<TwsTagValue>;

struct TwsContractDetails {
    TwsContract contract;  // as the TWS knows it (symbol and local symbol both filled)
    std::int64_t conId = 0;
    std::string marketName;
    std::string longName;
    double minTick = 0;
    std::string timeZoneId;
};

// Tick types of tickPrice and tickSize.
namespace ticktyp {
inline constexpr int BidSize = 0;
inline constexpr int Bid = 1;
inline constexpr int Ask = 2;
inline constexpr int AskSize = 3;
inline constexpr int Last = 4;
inline constexpr int LastSize = 5;
inline constexpr int Volume = 8;
}  // namespace ticktyp

// Operations and sides of updateMktDepth.
namespace tiefe {
inline constexpr int Einfuegen = 0;
inline constexpr int Aendern = 1;
inline constexpr int Loeschen = 2;
inline constexpr int SeiteBrief = 0;  // ask
inline constexpr int SeiteGeld = 1;   // bid
}  // namespace tiefe

// The events. Every handler does nothing unless overridden, so a listener
// overrides only what it handles (the back-fill form: four events).
class TwsEreignisse {
public:
    virtual ~TwsEreignisse() = default;

    virtual void connectionClosed() {}
    // Seconds since 1970-01-01 00:00:00 UTC.
    virtual void currentTime(std::int64_t time) { (void)time; }
    virtual void errMsg(int id, int errorCode, const std::string& errorMsg,
                        const std::string& advancedOrderRejectJson) {
        (void)id, (void)errorCode, (void)errorMsg, (void)advancedOrderRejectJson;
    }
    virtual void nextValidId(int id) { (void)id; }
    virtual void tickPrice(int id, int tickType, double price, bool canAutoExecute, bool pastLimit,
                           bool preOpen) {
        (void)id, (void)tickType, (void)price, (void)canAutoExecute, (void)pastLimit, (void)preOpen;
    }
    virtual void tickSize(int id, int tickType, double size) { (void)id, (void)tickType, (void)size; }
    virtual void tickString(int id, int tickType, const std::string& value) {
        (void)id, (void)tickType, (void)value;
    }
    virtual void updateAccountValue(const std::string& key, const std::string& value,
                                    const std::string& currency, const std::string& accountName) {
        (void)key, (void)value, (void)currency, (void)accountName;
    }
    // position 0-9; operation 0 insert, 1 update, 2 delete; side 0 ask, 1 bid.
    virtual void updateMktDepth(int id, int position, int operation, int side, double price, double size) {
        (void)id, (void)position, (void)operation, (void)side, (void)price, (void)size;
    }
    virtual void updatePortfolioEx(const TwsContract& contract, double position, double marketPrice,
                                   double marketValue, double averageCost, double unrealizedPNL,
                                   double realizedPNL, const std::string& accountName) {
        (void)contract, (void)position, (void)marketPrice, (void)marketValue, (void)averageCost,
            (void)unrealizedPNL, (void)realizedPNL, (void)accountName;
    }
    virtual void contractDetailsEx(int reqId, const TwsContractDetails& contractDetails) {
        (void)reqId, (void)contractDetails;
    }
    // One bar; a row whose date begins with "finished" closes the answer.
    virtual void historicalData(int reqId, const std::string& date, double open, double high, double low,
                                double close, double volume, int barCount, double WAP, bool hasGaps) {
        (void)reqId, (void)date, (void)open, (void)high, (void)low, (void)close, (void)volume, (void)barCount,
            (void)WAP, (void)hasGaps;
    }
    virtual void historicalDataEnd(int reqId, const std::string& startDate, const std::string& endDate) {
        (void)reqId, (void)startDate, (void)endDate;
    }
};

class TwsControl {
public:
    virtual ~TwsControl() = default;

    // Binds the listener that gets every event of this control (nullptr: none).
    virtual void setzeEreignisse(TwsEreignisse* ereignisse) = 0;

    virtual void connect(const std::string& host, int port, int clientId, bool extraAuth) = 0;
    virtual void disconnect() = 0;

    // For a caller that must not wait on the server (the back-fill beside the
    // live stream): begins the connection and returns at once; the state
    // tells how far it came. The caller bounds the wait and ends it with
    // disconnect(). A control that connects without waiting does it here.
    enum class Verbindungsstand { Getrennt, Verbindet, Verbunden };
    virtual void verbindeImHintergrund(const std::string& host, int port, int clientId, bool extraAuth) {
        connect(host, port, clientId, extraAuth);
    }
    virtual Verbindungsstand verbindungsstand() const {
        return connectionTime().empty() ? Verbindungsstand::Getrennt : Verbindungsstand::Verbunden;
    }
    // "yyyymmdd hh:mm:ss zone" of the connection; empty = not connected.
    virtual std::string connectionTime() const = 0;
    // 0 when not connected.
    virtual int serverVersion() const = 0;

    virtual void reqCurrentTime() = 0;

    virtual void reqMktData(int tickerId, const std::string& symbol, const std::string& secType,
                            const std::string& expiry, double strike, const std::string& right,
                            const std::string& multiplier, const std::string& exchange,
                            const std::string& primaryExchange, const std::string& currency,
                            const std::string& genericTicks, bool snapshot, bool regulatorySnapshot,
                            const TwsTagList& mktDataOptions) = 0;
    virtual void reqMktDataByLocalSymbol(int tickerId, const std::string& localSymbol,
                                         const std::string& secType, const std::string& exchange,
                                         const std::string& primaryExchange, const std::string& currency,
                                         const std::string& genericTicks, bool snapshot,
                                         bool regulatorySnapshot, const TwsTagList& mktDataOptions) = 0;
    virtual void reqMktDepth(int tickerId, const std::string& symbol, const std::string& secType,
                             const std::string& expiry, double strike, const std::string& right,
                             const std::string& multiplier, const std::string& exchange,
                             const std::string& currency, int numRows, bool isSmartDepth,
                             const TwsTagList& mktDepthOptions) = 0;
    virtual void reqMktDepthByLocalSymbol(int tickerId, const std::string& localSymbol,
                                          const std::string& secType, const std::string& exchange,
                                          const std::string& currency, int numRows, bool isSmartDepth,
                                          const TwsTagList& mktDepthOptions) = 0;
    virtual void cancelMktData(int tickerId) = 0;
    virtual void cancelMktDepth(int tickerId, bool isSmartDepth) = 0;

    // accountName "" = the default account.
    virtual void reqAccountUpdates(bool subscribe, const std::string& accountName) = 0;

    virtual TwsContract newContract() = 0;
    virtual TwsTagList newTagList() = 0;
    virtual void reqContractDetails(int reqId, const TwsContract& contract) = 0;
    // endDateTime "yyyymmdd hh:mm:ss" local time or "" for now; durationStr in
    // seconds ("2000" or "2000 S"); barSizeSetting "1 secs"; whatToShow TRADES,
    // BID or ASK; formatDate 1 (date text) or 2 (seconds since 1970).
    virtual void reqHistoricalData(int tickerId, const TwsContract& contract, const std::string& endDateTime,
                                   const std::string& durationStr, const std::string& barSizeSetting,
                                   const std::string& whatToShow, bool useRTH, int formatDate,
                                   bool keepUpToDate, const TwsTagList& chartOptions) = 0;
};

// A new TWS control as the program uses it: by default a client of the
// workstation's socket API (TwsSocketControl), which simtws also speaks.
std::unique_ptr<TwsControl> erzeugeTwsControl();

// Tests put their own maker in place; an empty function restores the default.
using TwsFabrik = std::function<std::unique_ptr<TwsControl>()>;
void setzeTwsFabrik(TwsFabrik fabrik);

}  // namespace vqx::tws
