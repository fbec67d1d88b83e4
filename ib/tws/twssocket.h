#pragma once
// The TWS control over the workstation's socket API: a client of a real
// Trader Workstation or IB Gateway, and of simtws, which speaks the same bytes.
//
// Everything runs on the program's one thread. connect() waits for the
// socket and the handshake (as the control's own connect did) without letting
// other events run, so nothing of the program re-enters meanwhile;
// verbindeImHintergrund() does the same through the event loop and returns at
// once. After that every answer arrives through Qt's event loop. Events of a call (errors of a
// refused connection, "not connected") come later, never inside the call.
//
// A message that cannot be read (an absurd length prefix, fields that do not
// parse) ends the connection: errMsg with a status line, then connectionClosed,
// as after a lost connection.
#include <QObject>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "ib/tws/twscodec.h"
#include "ib/tws/twscontrol.h"

class QTcpSocket;

namespace vqx::tws {

// Codes of the control's own messages (those of the workstation's API where it has one).
namespace fehlercode {
inline constexpr int SchonVerbunden = 501;
inline constexpr int KeineVerbindung = 502;
inline constexpr int VersionZuAlt = 503;
inline constexpr int NichtVerbunden = 504;
inline constexpr int FehlerhafteNachricht = 505;
inline constexpr int FalscheLaenge = 507;
inline constexpr int SocketProblem = -1;
}  // namespace fehlercode

class TwsSocketControl final : public TwsControl {
public:
    TwsSocketControl();
    ~TwsSocketControl() override;
    TwsSocketControl(const TwsSocketControl&) = delete;
    TwsSocketControl& operator=(const TwsSocketControl&) = delete;

    void setzeEreignisse(TwsEreignisse* ereignisse) override { empfaenger_ = ereignisse; }
    // host "" = this computer.
    void connect(const std::string& host, int port, int clientId, bool extraAuth) override;
    void disconnect() override;
    void verbindeImHintergrund(const std::string& host, int port, int clientId, bool extraAuth) override;
    Verbindungsstand verbindungsstand() const override;
    std::string connectionTime() const override { return verbindungszeit_; }
    int serverVersion() const override { return verbindungszeit_.empty() ? 0 : serverVersion_; }
    void reqCurrentTime() override;
    void reqMktData(int tickerId, const std::string& symbol, const std::string& secType,
                    const std::string& expiry, double strike, const std::string& right,
                    const std::string& multiplier, const std::string& exchange,
                    const std::string& primaryExchange, const std::string& currency,
                    const std::string& genericTicks, bool snapshot, bool regulatorySnapshot,
                    const TwsTagList& mktDataOptions) override;
    void reqMktDataByLocalSymbol(int tickerId, const std::string& localSymbol, const std::string& secType,
                                 const std::string& exchange, const std::string& primaryExchange,
                                 const std::string& currency, const std::string& genericTicks, bool snapshot,
                                 bool regulatorySnapshot, const TwsTagList& mktDataOptions) override;
    void reqMktDepth(int tickerId, const std::string& symbol, const std::string& secType,
                     const std::string& expiry, double strike, const std::string& right,
                     const std::string& multiplier, const std::string& exchange, const std::string& currency,
                     int numRows, bool isSmartDepth, const TwsTagList& mktDepthOptions) override;
    void reqMktDepthByLocalSymbol(int tickerId, const std::string& localSymbol, const std::string& secType,
                                  const std::string& exchange, const std::string& currency, int numRows,
                                  bool isSmartDepth, const TwsTagList& mktDepthOptions) override;
    void cancelMktData(int tickerId) override;
    void cancelMktDepth(int tickerId, bool isSmartDepth) override;
    void reqAccountUpdates(bool subscribe, const std::string& accountName) override;
    TwsContract newContract() override { return {}; }
    TwsTagList newTagList() override { return {}; }
    void reqContractDetails(int reqId, const TwsContract& contract) override;
    void reqHistoricalData(int tickerId, const TwsContract& contract, const std::string& endDateTime,
                           const std::string& durationStr, const std::string& barSizeSetting,
                           const std::string& whatToShow, bool useRTH, int formatDate, bool keepUpToDate,
                           const TwsTagList& chartOptions) override;

    // How long connect() waits for the socket and for the handshake's answer.
    static constexpr std::chrono::milliseconds kVerbindenWarten{5000};

    // A server in this same thread (simtws inside a test or benchmark) can only
    // answer the handshake when its events run: it installs this, and connect()
    // calls it while it waits. Empty (the default): nothing else runs.
    using Wartehilfe = std::function<void()>;
    static void setzeWartehilfe(Wartehilfe hilfe);

    // Reads what is in the socket now and delivers its events (tests and the
    // benchmark call it; the event loop does the same on its own).
    void lies();

private:
    void sende(const std::string& rahmen, int id);
    void spaeter(std::function<void(TwsEreignisse&)> ereignis);
    void liefereSpaeter();
    void beende(bool melden, int code, const std::string& text);
    bool wartenAufHandshake(HandshakeAntwort& antwort, std::string& fehler);
    QTcpSocket* oeffneSocket(const std::string& host, int port);
    // The handshake's answer as far as the reader holds it: true when it is
    // complete (`fehler` empty) or unreadable (`fehler` says why).
    bool leseHandshake(HandshakeAntwort& antwort, std::string& fehler);
    // After the handshake: the version check, the API start and the signals.
    void nachHandshake(const HandshakeAntwort& antwort, int clientId);
    void scheitern(int code, const std::string& text);
    // The checks both ways of connecting make first: false when they refused (and said why).
    bool beginneVerbindung(int port);
    void handshakeImHintergrund(int clientId);

    TwsEreignisse* empfaenger_ = nullptr;
    std::shared_ptr<bool> lebt_ = std::make_shared<bool>(true);
    QObject kontext_;
    QTcpSocket* socket_ = nullptr;
    RahmenLeser leser_;
    int serverVersion_ = 0;
    std::string verbindungszeit_;
    std::deque<std::function<void(TwsEreignisse&)>> spaeter_;
    bool spaeterGeplant_ = false;
    int lesend_ = 0;
    bool verbindet_ = false;  // verbindeImHintergrund waits for the socket or the handshake
};

}  // namespace vqx::tws
