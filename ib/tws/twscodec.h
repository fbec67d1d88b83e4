#pragma once
// The bytes of the workstation's socket protocol, both directions, without
// any socket: the handshake, the length-prefixed messages of NUL-terminated
// fields, and exactly the requests and answers rec_ib uses.
//
// A message on the wire: a 4-byte big-endian length, then that many bytes of
// fields, each ending in a NUL. The first field is the message id.
//
// Field layouts depend on the server version agreed in the handshake. This
// codec speaks the versions kMinServerVersion to kMaxServerVersion; within that
// range the layouts of the messages used here only differ where noted.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ib/tws/twscontrol.h"

namespace vqx::tws {

inline constexpr int kMinServerVersion = 166;  // error messages carry the reject JSON
inline constexpr int kMaxServerVersion = 176;  // last version before the newer contract layouts
inline constexpr int kVersionIssuerId = 176;   // contract-details request carries the issuer id
// No message rec_ib receives comes near this; a larger prefix is a broken peer.
inline constexpr std::uint32_t kMaxNachricht = 16u * 1024 * 1024;

// Message ids, client to workstation.
namespace anfrage {
inline constexpr int ReqMktData = 1;
inline constexpr int CancelMktData = 2;
inline constexpr int ReqAccountUpdates = 6;
inline constexpr int ReqContractDetails = 9;
inline constexpr int ReqMktDepth = 10;
inline constexpr int CancelMktDepth = 11;
inline constexpr int ReqHistoricalData = 20;
inline constexpr int CancelHistoricalData = 25;
inline constexpr int ReqCurrentTime = 49;
inline constexpr int StartApi = 71;
}  // namespace anfrage

// Message ids, workstation to client.
namespace antwort {
inline constexpr int TickPrice = 1;
inline constexpr int TickSize = 2;
inline constexpr int ErrMsg = 4;
inline constexpr int AcctValue = 6;
inline constexpr int PortfolioValue = 7;
inline constexpr int NextValidId = 9;
inline constexpr int ContractData = 10;
inline constexpr int MarketDepth = 12;
inline constexpr int MarketDepthL2 = 13;
inline constexpr int ManagedAccts = 15;
inline constexpr int HistoricalData = 17;
inline constexpr int TickGeneric = 45;
inline constexpr int TickString = 46;
inline constexpr int CurrentTime = 49;
inline constexpr int ContractDataEnd = 52;
}  // namespace antwort

// A message whose fields do not read as their layout says.
class ProtokollFehler : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// --- fields ----------------------------------------------------------------------

// Builds one message: fields appended in order, then framed.
class Nachricht {
public:
    Nachricht& feld(std::string_view text);
    Nachricht& feld(const char* text) { return feld(std::string_view(text)); }
    Nachricht& feld(const std::string& text) { return feld(std::string_view(text)); }
    Nachricht& feld(int zahl);
    Nachricht& feld(std::int64_t zahl);
    Nachricht& feld(double zahl);  // shortest text that reads back to the same value
    Nachricht& feld(bool ja) { return feld(ja ? 1 : 0); }
    // The length prefix and the fields.
    std::string rahmen() const;
    void haengeAn(std::string& ziel) const;
    const std::string& felder() const { return felder_; }

private:
    std::string felder_;
};

// Reads the fields of one message in order.
class FeldLeser {
public:
    explicit FeldLeser(std::string_view nutzlast);
    bool amEnde() const { return pos_ >= text_.size(); }
    std::string_view text();       // the next field
    int ganz();                    // empty = 0
    std::int64_t ganz64();         // empty = 0
    double zahl();                 // empty = 0
    bool wahr() { return ganz() != 0; }
    void ueberspringe(int n = 1);

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Collects bytes as they come from the socket and cuts them into messages.
// A split message waits for its rest; several in one read come one by one.
class RahmenLeser {
public:
    enum class Stand { Nachricht, Unvollstaendig, Fehler };
    void fuettere(const char* daten, std::size_t n);
    // The next whole message (its fields without the prefix) into `nutzlast`;
    // Fehler when the length prefix is absurd (then the connection is done).
    Stand naechste(std::string& nutzlast);
    std::size_t gepuffert() const { return puffer_.size() - anfang_; }
    // Takes `n` raw bytes off the front (the handshake's "API\0").
    bool nimmRoh(std::string_view erwartet);
    // The last bad length prefix, for the status line.
    std::int64_t letzteLaenge() const { return letzteLaenge_; }
    void leere();

private:
    std::string puffer_;
    std::size_t anfang_ = 0;
    std::int64_t letzteLaenge_ = 0;
};

// --- handshake -------------------------------------------------------------------

// What the client sends first: "API\0" and the framed "v<min>..<max>".
std::string handshakeAnfrage(int minVersion = kMinServerVersion, int maxVersion = kMaxServerVersion);
// Reads "v<min>..<max>" (also "v<n>"); false when it is not that form.
bool leseVersionsbereich(std::string_view nutzlast, int& minVersion, int& maxVersion);
// The workstation's answer: server version and connection time.
std::string handshakeAntwort(int serverVersion, const std::string& verbindungszeit);
struct HandshakeAntwort {
    int serverVersion = 0;
    std::string verbindungszeit;
};
HandshakeAntwort leseHandshakeAntwort(std::string_view nutzlast);  // throws ProtokollFehler
std::string startApi(int clientId);

// --- requests (client side builds, server side reads) ------------------------------

std::string reqMktData(int serverVersion, int tickerId, const TwsContract& c, const std::string& genericTicks,
                       bool snapshot, bool regulatorySnapshot, const TwsTagList& optionen);
std::string cancelMktData(int tickerId);
std::string reqMktDepth(int serverVersion, int tickerId, const TwsContract& c, int numRows, bool isSmartDepth,
                        const TwsTagList& optionen);
std::string cancelMktDepth(int tickerId, bool isSmartDepth);
std::string reqAccountUpdates(bool subscribe, const std::string& accountName);
std::string reqContractDetails(int serverVersion, int reqId, const TwsContract& c);
std::string reqHistoricalData(int serverVersion, int tickerId, const TwsContract& c, const std::string& endDateTime,
                              const std::string& durationStr, const std::string& barSizeSetting,
                              const std::string& whatToShow, bool useRTH, int formatDate, bool keepUpToDate,
                              const TwsTagList& chartOptions);
std::string reqCurrentTime();

// Reads one request (after the handshake) and makes the matching call on the
// control. Returns the message id; a start of the API is not a call: its
// client id comes back in `clientId` and nothing is called. Unknown ids are
// returned untouched. Throws ProtokollFehler on fields that do not read.
int dekodiereAnfrage(std::string_view nutzlast, int serverVersion, TwsControl& ziel, int& clientId);

// --- answers (server side builds, client side reads) --------------------------------

// The workstation's side: the events of a control as messages. A price and
// the size right after it travel as one price message with its size, as the
// workstation sends them; the bars of a history answer travel as one message
// when its end comes.
class EreignisKodierer : public TwsEreignisse {
public:
    explicit EreignisKodierer(int serverVersion) : version_(serverVersion) {}
    // Messages ready to send; a price still waiting for its size is not yet among them.
    std::string& ausgang() { return ausgang_; }
    // Sends a price that still waits for its size.
    void leere();

    void connectionClosed() override {}
    void currentTime(std::int64_t time) override;
    void errMsg(int id, int errorCode, const std::string& errorMsg, const std::string& json) override;
    void nextValidId(int id) override;
    void tickPrice(int id, int tickType, double price, bool canAutoExecute, bool pastLimit, bool preOpen) override;
    void tickSize(int id, int tickType, double size) override;
    void tickString(int id, int tickType, const std::string& value) override;
    void updateAccountValue(const std::string& key, const std::string& value, const std::string& currency,
                            const std::string& accountName) override;
    void updateMktDepth(int id, int position, int operation, int side, double price, double size) override;
    void updatePortfolioEx(const TwsContract& contract, double position, double marketPrice, double marketValue,
                           double averageCost, double unrealizedPNL, double realizedPNL,
                           const std::string& accountName) override;
    void contractDetailsEx(int reqId, const TwsContractDetails& d) override;
    void historicalData(int reqId, const std::string& date, double open, double high, double low, double close,
                        double volume, int barCount, double WAP, bool hasGaps) override;
    void historicalDataEnd(int reqId, const std::string& startDate, const std::string& endDate) override;

    // Messages beyond the events (a real workstation sends them unasked).
    void managedAccounts(const std::string& konten);
    void tickGeneric(int id, int tickType, double value);
    void marketDepthL2(int id, int position, const std::string& marketMaker, int operation, int side, double price,
                       double size, bool isSmartDepth);

private:
    struct Balken {
        std::string datum;
        double o, h, l, c, vol, wap;
        int anzahl;
    };
    void preisSenden(bool mitGroesse, double groesse);

    int version_;
    std::string ausgang_;
    bool preisWartet_ = false;
    int preisId_ = 0, preisTyp_ = 0;
    double preis_ = 0;
    int preisMaske_ = 0;
    std::vector<std::pair<int, std::vector<Balken>>> balken_;
};

// The client's side: one message into the events it stands for. A price with
// its size gives tickPrice and then tickSize; a history message gives its bars,
// the "finished-<start>-<end>" row and historicalDataEnd. Unknown ids are
// skipped. The listener may destroy what called this: `lebt` is checked after
// every event and the rest dropped when it turned false. Throws ProtokollFehler.
void dekodiereEreignis(std::string_view nutzlast, int serverVersion, TwsEreignisse& ziel,
                       const bool* lebt = nullptr);

}  // namespace vqx::tws
