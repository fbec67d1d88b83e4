#pragma once
// The simulated TWS as a socket server: the server side of the workstation's
// socket protocol in front of a SimTwsServer. Each client that connects gets
// one SimTws on that server; its requests become calls on it, its events go
// back as messages. The program simtws runs one; tests and the benchmark run
// one in their own event loop.
//
// It listens on 127.0.0.1 only. A client that breaks the protocol (no "API"
// prefix, an absurd length, fields that do not read) is cut off with a status
// line; nothing it sends is buffered beyond one message of at most
// kMaxNachricht bytes.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ib/tws/simtws.h"

class QTcpServer;
class QTimer;

namespace vqx::tws {

class SimTwsSocketServer {
public:
    explicit SimTwsSocketServer(std::shared_ptr<SimTwsServer> tws);
    ~SimTwsSocketServer();
    SimTwsSocketServer(const SimTwsSocketServer&) = delete;
    SimTwsSocketServer& operator=(const SimTwsSocketServer&) = delete;

    // Listens on 127.0.0.1 at this port (0: any free port, see port()).
    // False with fehler() set when the port is taken.
    bool lausche(int port);
    int port() const;
    std::string fehler() const { return fehler_; }

    // Pumps the simulated TWS and sends what it produced.
    void takt();
    // A Qt timer calls takt() at this interval.
    void starteTaktgeber(std::chrono::milliseconds intervall = std::chrono::milliseconds(50));

    // Status lines (a client connected, left, was cut off).
    void setzeStatus(std::function<void(const std::string&)> status) { status_ = std::move(status); }

    SimTwsServer& tws() { return *tws_; }
    // The server side of a connected client, for tests that drive it.
    SimTws* verbindung(int clientId);
    int anzahlVerbindungen() const;

    struct Sitzung;

private:
    void neueVerbindung();
    void lies(Sitzung& s);
    void sendeAus(Sitzung& s);
    void trenne(Sitzung& s, const std::string& grund);
    void raeumeAuf();
    void gibFrei(Sitzung& s);
    void melde(const std::string& text);

    std::shared_ptr<SimTwsServer> tws_;
    QTcpServer* lauscher_ = nullptr;
    QTimer* taktgeber_ = nullptr;
    std::vector<std::unique_ptr<Sitzung>> sitzungen_;
    std::function<void(const std::string&)> status_;
    std::string fehler_;
};

}  // namespace vqx::tws
