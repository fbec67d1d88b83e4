#pragma once
// The simulated Trader Workstation: one SimTwsServer stands for the running
// TWS (its port, its market, its connections, its link to the IB servers);
// each SimTws is one control connected to it. The live connection and the
// back-fill connection are two SimTws on one server.
//
// Nothing happens on its own: takt() produces the events of the time that has
// passed on vqx::uhr() since the last call and hands them to the listener, in
// order, on the caller's thread. The program lets a Qt timer call it
// (starteTaktgeber); tests advance a StellbareUhr and call it themselves.
//
// Events of a call (errors, answers, the first quotes of a subscription) are
// never delivered inside the call, always by a later takt().
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ib/tws/twscontrol.h"
#include "platform/zeitpunkt.h"
#include "simfeed/markt.h"

class QTimer;

namespace vqx::tws {

// The message the TWS sends with an error code (English, as the TWS does).
std::string twsMeldungstext(int code);
// The connection time as the TWS gives it: "yyyymmdd hh:mm:ss zone", now.
std::string twsVerbindungszeitJetzt();

struct SimTwsEinstellungen {
    simfeed::MarktEinstellungen markt;
    int port = 7496;
    // Host names under which the TWS is reached; compared without regard to case.
    std::vector<std::string> hosts{"", "127.0.0.1", "localhost", "::1"};
    int serverVersion = 176;
    // The TWS sends a size once with its price and once more on its own.
    bool groessenEcho = true;
    // Market-data lines; one more request is refused with 101.
    int maxTicker = 100;
    // How bar times (format 1) are written: "yyyymmdd hh:mm:ss" local, with
    // two blanks, or in the zone `balkenzone` with its name after the time.
    enum class Balkenzeit { EinLeerzeichen, ZweiLeerzeichen, MitZone };
    Balkenzeit balkenzeit = Balkenzeit::EinLeerzeichen;
    std::string balkenzone = "US/Eastern";
    // How a request's end time in the hour the clocks go back (a local time
    // that names two instants) is read: in its first pass or its second. A
    // real TWS's choice is not known, so the recorder is tested against both.
    Faltung endzeitFaltung = Faltung::Frueher;

    // The market from VQX_SIM_SEED and VQX_SIM_RATE, the port from
    // VQX_SIM_TWS_PORT, the reading of an ambiguous end time from
    // VQX_SIM_TWS_FALTUNG ("frueher" or "spaeter"); a missing or unreadable
    // value keeps the default.
    static SimTwsEinstellungen ausUmgebung();
};

// Ways a history request can go wrong; each disturbance set with
// SimTwsServer::stoereHistorie hits one request.
enum class HistorienStoerung {
    Pacing,           // 162 "... pacing violation"
    KeineDaten,       // 162 "... query returned no data"
    KeineDefinition,  // 200
    NichtErlaubt,     // 203
    MaxTicker,        // 101
    DoppelteId,       // 102
    Abbruch,          // half the bars, then nothing
    Stumm,            // no answer at all
};

struct SimPosition {
    TwsContract contract;
    double anzahl = 0;
    double einstandskurs = 0;
};

struct SimKonto {
    std::string name;
    struct Wert {
        std::string key, value, currency;
    };
    std::vector<Wert> werte;
    std::vector<SimPosition> positionen;
};

class SimTws;

class SimTwsServer : public std::enable_shared_from_this<SimTwsServer> {
public:
    explicit SimTwsServer(SimTwsEinstellungen e = {});
    ~SimTwsServer();
    SimTwsServer(const SimTwsServer&) = delete;
    SimTwsServer& operator=(const SimTwsServer&) = delete;

    // The process-wide simulated TWS, set up from the environment at first use.
    static std::shared_ptr<SimTwsServer> standard();

    const SimTwsEinstellungen& einstellungen() const { return einstellungen_; }
    const simfeed::Markt& markt() const { return markt_; }

    // Pumps every control connected to this TWS, in the order they were made.
    void takt();

    // --- driving the TWS from a test ---
    // Refuse every connection as a TWS that is not running (502).
    void verweigereVerbindungen(bool ja) { verweigert_ = ja; }
    bool verweigert() const { return verweigert_; }
    // The TWS loses its link to the IB servers: 1100 to every connection;
    // no market data and no answers from the servers until it is back.
    void gehtOffline();
    // The link is back: 1102 (subscriptions kept) or 1101 (subscriptions
    // lost, to be renewed), then the farm notices 2104 and 2106.
    void kommtOnline(bool datenErhalten);
    bool online() const { return online_; }
    // The TWS closes every connection: connectionClosed on each.
    void schliesseVerbindungen();
    // Sends an error or notice to every connection (text "" = the TWS's own text).
    void meldeAllen(int id, int code, const std::string& text = {});
    // Requests for this symbol or local symbol answer 200.
    void unbekannterTitel(const std::string& symbol);
    // The next history request answers with this disturbance (queued, one each).
    void stoereHistorie(HistorienStoerung s, int anzahl = 1);
    // How the following history answers write their bar times.
    void setzeBalkenzeit(SimTwsEinstellungen::Balkenzeit form, std::string zone = "US/Eastern") {
        einstellungen_.balkenzeit = form;
        einstellungen_.balkenzone = std::move(zone);
    }
    // How the following history requests read an end time that names two instants.
    void setzeEndzeitFaltung(Faltung f) { einstellungen_.endzeitFaltung = f; }
    // The TWS's own clock against this PC's (vqx::uhr()): its market, its
    // bars, its answers and its "now" run this much ahead (negative: behind).
    void setzeUhrversatz(std::chrono::milliseconds v) { uhrversatz_ = v; }
    std::chrono::milliseconds uhrversatz() const { return uhrversatz_; }
    // The TWS's clock now, milliseconds since 1970.
    std::int64_t jetztMs() const;
    // History and contract details answer this long after the request.
    void setzeAntwortVerzoegerung(std::chrono::milliseconds d) { verzoegerung_ = d; }
    std::chrono::milliseconds antwortVerzoegerung() const { return verzoegerung_; }
    // Accounts of the TWS; the first answers for the default account "".
    std::vector<SimKonto>& konten() { return konten_; }
    // Client ids of the open connections.
    std::vector<int> verbundeneClients() const;

private:
    friend class SimTws;
    bool hostBekannt(const std::string& host) const;
    bool clientIdBelegt(int id) const;
    bool istUnbekannt(const std::string& name) const;
    bool naechsteStoerung(HistorienStoerung& s);

    SimTwsEinstellungen einstellungen_;
    simfeed::Markt markt_;
    std::vector<SimTws*> clients_;
    bool verweigert_ = false;
    bool online_ = true;
    std::set<std::string> unbekannt_;
    std::deque<HistorienStoerung> stoerungen_;
    std::chrono::milliseconds verzoegerung_{0};
    std::chrono::milliseconds uhrversatz_{0};
    std::vector<SimKonto> konten_;
};

class SimTws final : public TwsControl {
public:
    explicit SimTws(std::shared_ptr<SimTwsServer> server = SimTwsServer::standard());
    ~SimTws() override;
    SimTws(const SimTws&) = delete;
    SimTws& operator=(const SimTws&) = delete;

    // --- the control ---
    void setzeEreignisse(TwsEreignisse* ereignisse) override { empfaenger_ = ereignisse; }
    void connect(const std::string& host, int port, int clientId, bool extraAuth) override;
    void disconnect() override;
    std::string connectionTime() const override { return verbindungszeit_; }
    int serverVersion() const override;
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
    TwsContract newContract() override;
    TwsTagList newTagList() override;
    void reqContractDetails(int reqId, const TwsContract& contract) override;
    void reqHistoricalData(int tickerId, const TwsContract& contract, const std::string& endDateTime,
                           const std::string& durationStr, const std::string& barSizeSetting,
                           const std::string& whatToShow, bool useRTH, int formatDate, bool keepUpToDate,
                           const TwsTagList& chartOptions) override;

    // --- the pump ---
    // Delivers the events of the time passed since the last call. A handler
    // may call the control, pump again or destroy the control; the rest of
    // the events then waits for the next call or is dropped with the control.
    void takt();
    // A Qt timer calls takt() at this interval (needs a QCoreApplication).
    void starteTaktgeber(std::chrono::milliseconds intervall = std::chrono::milliseconds(50));
    void stoppeTaktgeber();

    // --- driving this connection from a test ---
    // Queues any event for the next takt().
    void einreihen(std::function<void(TwsEreignisse&)> ereignis);
    // Queues an error or notice (text "" = the TWS's own text).
    void sendeFehler(int id, int code, const std::string& text = {});
    // The TWS drops this connection: connectionClosed, the client id is free.
    void trenne();
    // The socket breaks: errMsg(-1, -1, ...); the connection is gone.
    void socketFehler();
    // The next `anzahl` calls of the named operation ("reqMktData",
    // "connect", ...; "" = any operation) throw vqx::Laufzeitfehler 440.
    void lasseScheitern(const std::string& operation, int anzahl = 1);

    int clientId() const { return clientId_; }
    bool verbunden() const { return verbunden_; }
    std::vector<int> marktdatenAbos() const;
    std::vector<int> tiefenAbos() const;
    SimTwsServer& server() { return *server_; }

    struct MarktAbo;
    struct TiefenAbo;
    // One queued event: where it comes from (to drop the rest of a cancelled
    // subscription), its id, and the call on the listener.
    struct Eintrag {
        int quelle = 0;
        int id = 0;
        std::function<void(TwsEreignisse&)> ereignis;
    };
    // An answer of the IB servers (history, contract details), due at a time.
    struct Antwort {
        std::int64_t faelligMs = 0;
        int quelle = 0;
        int id = 0;
        std::vector<Eintrag> eintraege;
    };

private:
    friend class SimTwsServer;
    void pruefeAufruf(const char* operation);
    void reihe(int quelle, int id, std::function<void(TwsEreignisse&)> f);
    void abbauen();
    void abonniere(int tickerId, const std::string& name, const std::string& secType,
                   const std::string& expiry, double strike, const std::string& right,
                   const std::string& currency, int zeilen, bool tiefe);
    void erzeuge(std::int64_t jetztMs);
    void erzeugeMarkt(std::int64_t jetztMs);
    void erzeugeKonten(std::int64_t jetztMs);
    void sendeKonto(const SimKonto& k, std::int64_t jetztMs);

    std::shared_ptr<SimTwsServer> server_;
    TwsEreignisse* empfaenger_ = nullptr;
    std::shared_ptr<bool> lebt_;
    bool verbunden_ = false;
    int clientId_ = 0;
    std::string verbindungszeit_;
    std::map<int, std::unique_ptr<MarktAbo>> markt_;
    std::map<int, std::unique_ptr<TiefenAbo>> tiefe_;
    std::map<std::string, std::int64_t> konten_;  // account -> next sending
    std::vector<Antwort> antworten_;
    std::deque<Eintrag> warteschlange_;
    std::map<std::string, int> scheitern_;
    QTimer* taktgeber_ = nullptr;
};

}  // namespace vqx::tws
