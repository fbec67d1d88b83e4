#pragma once
// simsino: the sino platform's local API as this suite simulates it, on the
// deterministic market of simfeed. A TCP server on 127.0.0.1 that speaks the
// platform's text protocol: it answers "CI" with an "SI" line, streams "T|"
// lines of every TYPE (LAST, BID, ASK, L2BID, L2ASK) for the titles
// subscribed with "QTS" (modes LTO, ALL, L2; OFF ends one) once the client
// chose its format with "APIFORMAT", and sends "NP|" net positions every
// five seconds while "NPR|UPDATE=ON" holds. The program simsino runs one;
// tests and the benchmark run one in their own event loop.
//
// Scriptable for tests (and on the program's standard input): refuse new
// connections, drop every connection, fall silent, split lines at a byte
// count, end lines with CR LF, send "E|" lines or any line, a clock of its
// own ahead of or behind the PC's, subscriptions taken late, and the login
// dialog the platform shows after its forced disconnection (no connection
// until Return confirms it; loginFenster() is the desktop rec_dave's
// automatic login sees meanwhile).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dave/modul.h"
#include "platform/zeitpunkt.h"
#include "simfeed/markt.h"

class QObject;
class QTcpServer;
class QTimer;

namespace vqx::dave::sim {

struct SimSinoEinstellungen {
    int port = 40411;
    simfeed::MarktEinstellungen markt;
    // VQX_SIM_SINO_PORT and the market's VQX_SIM_SEED, VQX_SIM_RATE.
    static SimSinoEinstellungen ausUmgebung();
};

class SimSino {
  public:
    explicit SimSino(SimSinoEinstellungen e = {});
    ~SimSino();
    SimSino(const SimSino&) = delete;
    SimSino& operator=(const SimSino&) = delete;

    // Listens on 127.0.0.1 at this port (0: any free port, see port()).
    // False with fehler() set when the port is taken.
    bool lausche(int port);
    int port() const { return port_; }
    std::string fehler() const { return fehler_; }

    // Streams what the market did since the last pass.
    void takt();
    void starteTaktgeber(std::chrono::milliseconds intervall = std::chrono::milliseconds(50));

    // Status lines: a client came, left, subscribed.
    void setzeStatus(std::function<void(const std::string&)> status) {
        status_ = std::move(status);
    }

    // ---- Script ----
    // Refuses connections (stops listening); false listens again on the same port.
    void setzeVerweigern(bool an);
    // Drops every connection.
    void trenneAlle();
    // Sends nothing while on; the streams go on from the moment it ends.
    void setzeStumm(bool an) { stumm_ = an; }
    // The platform's clock against the PC's (positive: ahead): its "now",
    // the stamps it gives its trades and what its history reaches.
    void setzeUhrversatz(std::chrono::milliseconds versatz) { uhrversatz_ = versatz; }
    // The platform's clock: milliseconds since 1970.
    std::int64_t jetztMs() const;
    // Streams each trade and quote this long after it happened (its stamp
    // unchanged): a stream running late behind the platform's history.
    void setzeStromVerspaetung(std::chrono::milliseconds dauer) { stromVerspaetung_ = dauer; }
    // Takes each subscription ("QTS") this long after it came, in order,
    // while the market trades on (0: at once).
    void setzeAboVerzoegerung(std::chrono::milliseconds dauer) { aboVerzoegerung_ = dauer; }
    // Writes every line in pieces of this many bytes (0: whole).
    void setzeTeilen(int bytes) { teilen_ = bytes; }
    void setzeCrLf(bool an) { crlf_ = an; }
    // "E|TEXT=" and the text, to every client.
    void sendeFehler(const std::string& text);
    // Any line (its line feed added), to every client.
    void sendeZeile(const std::string& zeile);
    // The platform's login dialog: pending drops every connection and refuses
    // new ones until it is confirmed.
    void setzeLoginAusstehend(bool an);
    bool loginAusstehend() const { return loginAusstehend_; }
    // Return pressed in the login window: confirmed when it was pending.
    void bestaetigeLogin();
    int loginBestaetigungen() const { return loginBestaetigungen_; }
    // The top-level windows of the desktop as rec_dave's automatic login sees
    // them: "Login | sino MX_pro" while the login is pending (Return there
    // confirms it), beside a window of another program. Lives no longer
    // than this server.
    std::unique_ptr<DaveModul::Fensterliste> loginFenster();

    // Interprets one script command ("hilfe" lists them); false when unknown.
    bool befehl(const std::string& zeile);
    static std::string hilfetext();

    // ---- For tests ----
    struct Abo {
        std::string symbol;
        std::string exchange;
        std::string modus;
    };
    int anzahlVerbindungen() const;
    // The latest lines received from clients (at most 1000), oldest first.
    const std::vector<std::string>& empfangen() const { return empfangen_; }
    void leereEmpfangen() { empfangen_.clear(); }
    std::vector<Abo> abos() const;
    bool positionsUpdates() const;
    const simfeed::Markt& markt() const { return markt_; }
    // The instrument behind a symbol and exchange (its kind from the exchange).
    static simfeed::Instrument instrument(const std::string& symbol, const std::string& exchange);

    struct Sitzung;

    // ---- History and search ----
    // "HQR" is answered with the trades of the market from its start up to
    // now as history "T" lines (what the realtime stream sent for that span)
    // and "HQE"; spread evenly over this time when it is not 0 ("langsam").
    void setzeHistoriendauer(std::chrono::milliseconds dauer) { historiendauer_ = dauer; }
    // The answer to "HQR" from `abMs` up to `bisMs` (ms since 1970): its "T"
    // lines and the closing "HQE", each without its line feed.
    std::vector<std::string> historienzeilen(const std::string& symbol, const std::string& exchange,
                                             std::int64_t abMs, std::int64_t bisMs) const;
    // How "HQR" reads a local STARTDATE and STARTTIME that names two instants
    // (the hour the clocks go back) or none (the hour they skip, read as the
    // instant before or after the skip): the earlier or the later; one rule
    // for every request, so a recorder can be tried against either.
    void setzeLesart(Faltung f) { lesart_ = f; }
    Faltung lesart() const { return lesart_; }
    // The next `anzahl` "HQR" are answered with "HQE" alone (history not
    // there yet, a start read where the platform has none).
    void setzeLeereAntworten(int anzahl) { leereAntworten_ = anzahl; }
    // "S" is answered with one "SR|" line of this many results (default 1).
    void setzeSuchergebnisse(int anzahl) { suchergebnisse_ = anzahl; }
    // Lines of history answers not sent yet (slow history).
    std::size_t offeneHistorie() const;

  private:
    bool verarbeiteHistorieUndSuche(Sitzung& s, const std::string& typ, const std::string& zeile);
    void sendeFaelligeHistorie(Sitzung& s, std::int64_t jetztMs);
    void neueVerbindung();
    void lies(Sitzung& s);
    void verarbeite(Sitzung& s, const std::string& zeile);
    void nimmAbo(Sitzung& s, const std::string& zeile);
    void nimmFaelligeAbos(Sitzung& s, std::int64_t jetztMs);
    void schreibe(Sitzung& s, const std::string& zeile);
    void stroeme(Sitzung& s, std::int64_t jetztMs);
    void raeumeAuf();
    void melde(const std::string& text);

    SimSinoEinstellungen einstellungen_;
    simfeed::Markt markt_;
    QObject* kontext_ = nullptr;  // the receiver of every connection: gone with the server
    QTcpServer* lauscher_ = nullptr;
    QTimer* taktgeber_ = nullptr;
    std::vector<std::unique_ptr<Sitzung>> sitzungen_;
    std::function<void(const std::string&)> status_;
    std::string fehler_;
    int port_ = 0;
    bool stumm_ = false;
    std::chrono::milliseconds uhrversatz_{0};
    std::chrono::milliseconds aboVerzoegerung_{0};
    std::chrono::milliseconds stromVerspaetung_{0};
    int teilen_ = 0;
    bool crlf_ = false;
    bool loginAusstehend_ = false;
    int loginBestaetigungen_ = 0;
    std::vector<std::string> empfangen_;
    std::chrono::milliseconds historiendauer_{0};
    // The latest whole history answers as sent (request and end -> bytes):
    // a request repeated at the same moment is answered from here.
    std::vector<std::pair<std::string, std::string>> historienspeicher_;
    int suchergebnisse_ = 1;
    Faltung lesart_ = Faltung::Frueher;
    int leereAntworten_ = 0;
};

}  // namespace vqx::dave::sim
