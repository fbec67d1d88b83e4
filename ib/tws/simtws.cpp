/*
 * Simulates a Trader Workstation inside the process. SimTwsServer holds what the connections
 * share: accounts, unknown symbols, planned disturbances, the online flag and the clock offset;
 * each SimTws is one client connection. Requests don't call the receiver themselves: they queue
 * events, record subscriptions or store answers with a due time. SimTws::takt() then turns due
 * answers and the market's events since the last round into queue entries and delivers them one by
 * one, so nothing arrives unless takt() is called, directly, through the server or by the timer.
 * Live data, depth, history and position prices all come from the server's simfeed market.
 */
#include "ib/tws/simtws.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/fehler.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"
#include "platform/zeitpunkt.h"

namespace vqx::tws {

namespace {

// Where a queued event comes from.
enum Quelle { Allgemein, Marktdaten, Markttiefe, Historie, Details, Konto };

// After a long pause of the pump (a suspended machine, a stopped clock) only
// the last seconds are played; the TWS does not replay missed ticks either.
constexpr std::int64_t kNachholMs = 10000;
// Three minutes between two reports of a subscribed account; the first is due at once, because
// reqAccountUpdates enters 0 as its due time.
constexpr std::int64_t kKontoTaktMs = 180000;

// Shares code 162 with the "query returned no data" text, so a client can tell the two apart only
// by the wording.
const char* const kPacingText = "Historical Market Data Service error message:Historical data request pacing violation";

// The platform clock without any server's offset; SimTwsServer::jetztMs adds that.
std::int64_t pcJetztMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(uhr().jetzt().time_since_epoch()).count();
}

// Rounds down below zero too, where plain division would round towards zero: -1 gives -1 and -1000
// gives -1, while 999 gives 0.
std::int64_t abrundenSek(std::int64_t ms) { return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000); }

// Gives for example "20240516 09:05:00". The date always fills eight places for four-digit years,
// which balkentext relies on when it inserts a second blank at index 8.
std::string datumText(std::int64_t unixS) {
    Datumsteile t = teileAusOle(oleAusUnix(unixS));
    char puffer[32];
    std::snprintf(puffer, sizeof puffer, "%04d%02d%02d %02d:%02d:%02d", t.jahr, t.monat, t.tag, t.stunde, t.minute,
                  t.sekunde);
    return puffer;
}

// The zone name is taken for the given moment, so it follows summer time, and it is left off when
// the system supplies none.
std::string verbindungszeitText(std::int64_t unixS) {
    std::time_t t = static_cast<std::time_t>(unixS);
    std::tm teile{};
    localtime_r(&t, &teile);
    char zone[16] = {};
    std::strftime(zone, sizeof zone, "%Z", &teile);
    std::string s = datumText(unixS);
    if (zone[0]) s += std::string(" ") + zone;
    return s;
}

// Reads exactly n digits from position von. The length is tested first, so callers may ask for
// places beyond the end. On false, wert may already hold a partial number and must not be used.
bool ziffern(const std::string& s, std::size_t von, std::size_t n, int& wert) {
    if (von + n > s.size()) return false;
    wert = 0;
    for (std::size_t i = von; i < von + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        wert = wert * 10 + (s[i] - '0');
    }
    return true;
}

// "yyyymmdd hh:mm:ss" in local time, blanks or a hyphen between date and
// time, a zone name after it ignored. A time of the hour the clocks go back
// is read in the pass `faltung` names; one of the hour they go forward, as if
// they had not gone forward yet.
bool leseEndzeit(const std::string& roh, std::int64_t& unixS, Faltung faltung) {
    std::string s = trimme(roh);
    Datumsteile t;
    if (!ziffern(s, 0, 4, t.jahr) || !ziffern(s, 4, 2, t.monat) || !ziffern(s, 6, 2, t.tag)) return false;
    std::size_t p = 8;
    if (p < s.size() && s[p] == '-') {
        ++p;
    } else {
        std::size_t anfang = p;
        while (p < s.size() && s[p] == ' ') ++p;
        // Without a hyphen at least one blank is required: "20240516 09:00:00" and
        // "20240516-09:00:00" pass, "2024051609:00:00" does not.
        if (p == anfang) return false;
    }
    // Each separator's index is compared with the length before the character is read; the order
    // of the terms keeps short texts such as "20240516 09" from being read past their end.
    if (!ziffern(s, p, 2, t.stunde) || p + 2 >= s.size() || s[p + 2] != ':' || !ziffern(s, p + 3, 2, t.minute) ||
        p + 5 >= s.size() || s[p + 5] != ':' || !ziffern(s, p + 6, 2, t.sekunde))
        return false;
    p += 8;
    // After the seconds comes the end or a blank: "09:00:00 CET" passes, "09:00:005" is refused.
    if (p < s.size() && s[p] != ' ') return false;
    if (t.monat < 1 || t.monat > 12 || t.tag < 1 || t.tag > 31 || t.stunde > 23 || t.minute > 59 || t.sekunde > 59)
        return false;
    unixS = abrundenSek(unixMsAusOle(oleAusTeilen(t), faltung));
    return true;
}

// "2000" or "2000 S": seconds.
bool leseDauer(const std::string& roh, std::int64_t& sekunden) {
    std::string s = trimme(roh);
    std::size_t p = 0;
    // The loop stops once n reaches 10000000, so a long row of digits cannot overflow. Its
    // remaining digits land in rest, which is then no valid unit, and the text is refused.
    std::int64_t n = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9' && n < 10000000) n = n * 10 + (s[p++] - '0');
    if (p == 0) return false;
    std::string rest = trimme(s.substr(p));
    if (!rest.empty() && !gleichOhneFall(rest, "S")) return false;
    // From one second to one day: "86400 S" passes, "0 S" and "86401" fail. Longer units such as
    // "1 D" have already failed on the unit.
    if (n < 1 || n > 86400) return false;
    sekunden = n;
    return true;
}

// Types not listed, "STK" and an empty text among them, count as shares, so an unknown type still
// gets prices instead of an error.
simfeed::Art artAus(const std::string& secType) {
    std::string t = gross(trimme(secType));
    if (t == "CASH") return simfeed::Art::Devisen;
    if (t == "IND") return simfeed::Art::Index;
    if (t == "FUT" || t == "CONTFUT") return simfeed::Art::Future;
    if (t == "OPT" || t == "FOP" || t == "WAR") return simfeed::Art::Option;
    return simfeed::Art::Aktie;
}

bool istDevisen(const std::string& secType) { return gleichOhneFall(trimme(secType), "CASH"); }

// The name of a contract's walk: the same contract fields give the same
// prices live and as history, whichever exchange was asked.
simfeed::Instrument instrumentAus(const std::string& name, const std::string& secType, const std::string& currency,
                                  const std::string& expiry, double strike, const std::string& right) {
    simfeed::Instrument i;
    i.art = artAus(secType);
    char basis[40] = "";
    // A strike of 0 means none and leaves its part empty. "%.10g" writes 50.0 as "50", so equal
    // strikes give equal text.
    if (strike != 0) std::snprintf(basis, sizeof basis, "%.10g", strike);
    // A future might become "DAX|FUT|EUR|202406||". The bars stay even for empty parts, so that
    // neighbouring fields can't run together, and trimming and upper case make different spellings
    // of one contract meet in the same key.
    i.symbol = gross(trimme(name)) + "|" + gross(trimme(secType)) + "|" + gross(trimme(currency)) + "|" +
               trimme(expiry) + "|" + basis + "|" + gross(trimme(right));
    return i;
}

// Prefers the local symbol in the same way as instrumentAus below, so the name tested against the
// unknown titles is the one the prices are built from.
std::string vertragsname(const TwsContract& c) { return trimme(c.localSymbol).empty() ? c.symbol : c.localSymbol; }

simfeed::Instrument instrumentAus(const TwsContract& c) {
    // Expiry, strike and right are left out on purpose: the requests by local symbol subscribe
    // without them too, and only equal keys give the same prices live and in history.
    if (!trimme(c.localSymbol).empty()) return instrumentAus(c.localSymbol, c.secType, c.currency, "", 0, "");
    return instrumentAus(c.symbol, c.secType, c.currency, c.expiry, c.strike, c.right);
}

// Regular trading hours of the simulation: Monday to Friday 09:00 to 17:30
// local time; currencies trade around the clock.
bool inHandelszeit(std::int64_t unixS) {
    double ole = oleAusUnix(unixS);
    int tag = wochentag(ole);
    // 1 and 7 are the two weekend days in this numbering.
    if (tag == 1 || tag == 7) return false;
    Datumsteile t = teileAusOle(ole);
    int s = t.stunde * 3600 + t.minute * 60 + t.sekunde;
    // The start belongs to the session, the end does not: a bar of 09:00:00 is kept, the last one
    // kept is that of 17:29:59.
    return s >= 9 * 3600 && s < 17 * 3600 + 30 * 60;
}

std::int64_t naechsteMitternachtMs(std::int64_t ms) {
    // The whole part of an OLE date is the day, so rounding down and adding one gives the next
    // midnight. A time exactly at midnight gives the following one, which keeps the result later
    // than the input.
    return unixAusOle(std::floor(oleAusUnix(abrundenSek(ms))) + 1) * 1000;
}


}  // namespace

// The standard wording for a code, used wherever a caller gives no text of its own. -1 is the code
// socketFehler sends; a code without an entry gives for example "Error 999".
std::string twsMeldungstext(int code) {
    switch (code) {
        case -1: return "Problem with the socket connection to TWS.";
        case 101: return "Max number of tickers has been reached.";
        case 102: return "Duplicate ticker ID.";
        case 162: return "Historical Market Data Service error message:HMDS query returned no data";
        case 200: return "No security definition has been found for the request";
        case 203: return "The security is not available or allowed for this account.";
        case 321: return "Error validating request.";
        case 326: return "Unable to connect as the client id is already in use. Retry with a unique client id.";
        case 501: return "Already connected.";
        case 502:
            return "Couldn't connect to TWS. Confirm that \"Enable ActiveX and Socket Clients\" is enabled on the "
                   "TWS \"Configure->API\" menu.";
        case 504: return "Not connected";
        case 1100: return "Connectivity between IB and Trader Workstation has been lost.";
        case 1101: return "Connectivity between IB and Trader Workstation has been restored - data lost.";
        case 1102: return "Connectivity between IB and Trader Workstation has been restored - data maintained.";
        case 2104: return "Market data farm connection is OK:eufarm";
        case 2106: return "HMDS data farm connection is OK:euhmds";
        case 2107: return "HMDS data farm connection is inactive but should be available upon demand.:euhmds";
        case 2158: return "Sec-def data farm connection is OK:secdefeu";
        default: return "Error " + std::to_string(code);
    }
}

// Takes the plain clock, whereas the time stored by connect includes the server's offset.
std::string twsVerbindungszeitJetzt() { return verbindungszeitText(abrundenSek(pcJetztMs())); }

SimTwsEinstellungen SimTwsEinstellungen::ausUmgebung() {
    SimTwsEinstellungen e;
    e.markt = simfeed::MarktEinstellungen::ausUmgebung();
    int port = 0;
    // A port outside 1 to 65535 is ignored and the default stays.
    if (leseUmgebungszahl("VQX_SIM_TWS_PORT", port) && port > 0 && port < 65536) e.port = port;
    // Picks the pass of the repeated autumn hour in which reqHistoricalData reads end times; any
    // other text leaves the default.
    if (const char* f = std::getenv("VQX_SIM_TWS_FALTUNG")) {
        if (gleichOhneFall(trimme(f), "spaeter")) e.endzeitFaltung = Faltung::Spaeter;
        if (gleichOhneFall(trimme(f), "frueher")) e.endzeitFaltung = Faltung::Frueher;
    }
    return e;
}

// ---------------------------------------------------------------------------
// The TWS

SimTwsServer::SimTwsServer(SimTwsEinstellungen e) : einstellungen_(std::move(e)), markt_(einstellungen_.markt) {
    // One account exists from the start, so reqAccountUpdates with an empty name, which takes the
    // first account, has something to report.
    SimKonto k;
    k.name = "DU1234567";
    k.werte = {
        {"AccountCode", "DU1234567", ""},  {"AccountType", "INDIVIDUAL", ""},
        {"AvailableFunds", "75000.00", "EUR"}, {"BuyingPower", "300000.00", "EUR"},
        {"CashBalance", "25000.00", "EUR"},    {"NetLiquidation", "100000.00", "EUR"},
    };
    konten_.push_back(std::move(k));
}

SimTwsServer::~SimTwsServer() = default;

std::shared_ptr<SimTwsServer> SimTwsServer::standard() {
    // Built on the first call and then shared, so the environment is read just once; variables
    // changed later have no effect on this server.
    static std::shared_ptr<SimTwsServer> s = std::make_shared<SimTwsServer>(SimTwsEinstellungen::ausUmgebung());
    return s;
}

// Requests and rounds take their time from here. A changed offset therefore moves subscriptions,
// due answers and account reports together.
std::int64_t SimTwsServer::jetztMs() const { return pcJetztMs() + uhrversatz_.count(); }

void SimTwsServer::takt() {
    // A handler may destroy or create connections during the round, hence the copy. Each pointer
    // is looked up again before use, because a destroyed connection has removed itself from
    // clients_.
    auto liste = clients_;
    for (SimTws* c : liste)
        if (std::find(clients_.begin(), clients_.end(), c) != clients_.end()) c->takt();
}

bool SimTwsServer::hostBekannt(const std::string& host) const {
    std::string h = trimme(host);
    for (const auto& k : einstellungen_.hosts)
        if (gleichOhneFall(h, k)) return true;
    return false;
}

// Only open connections hold their number; once verbunden_ is false, another client may take it.
bool SimTwsServer::clientIdBelegt(int id) const {
    for (const SimTws* c : clients_)
        if (c->verbunden_ && c->clientId_ == id) return true;
    return false;
}

bool SimTwsServer::istUnbekannt(const std::string& name) const {
    std::string n = gross(trimme(name));
    // An empty name counts as unknown, so a request without a symbol ends in error 200. The upper
    // case matches the way unbekannterTitel stores names.
    return n.empty() || unbekannt_.count(n) > 0;
}

// Hands out the planned disturbances in the order they were entered, each once; s stays untouched
// when none is waiting.
bool SimTwsServer::naechsteStoerung(HistorienStoerung& s) {
    if (stoerungen_.empty()) return false;
    s = stoerungen_.front();
    stoerungen_.pop_front();
    return true;
}

std::vector<int> SimTwsServer::verbundeneClients() const {
    std::vector<int> ids;
    for (const SimTws* c : clients_)
        if (c->verbunden_) ids.push_back(c->clientId_);
    return ids;
}

void SimTwsServer::gehtOffline() {
    // Subscriptions and outstanding answers are kept. While this flag is off, erzeuge holds the
    // answers back and sends no ticks, depth or account values.
    online_ = false;
    // sendeFehler only queues, so no handler runs inside this loop and clients_ can't change under
    // it.
    for (SimTws* c : clients_)
        if (c->verbunden_) c->sendeFehler(-1, 1100);
}

void SimTwsServer::kommtOnline(bool datenErhalten) {
    online_ = true;
    for (SimTws* c : clients_) {
        if (!c->verbunden_) continue;
        c->sendeFehler(-1, datenErhalten ? 1102 : 1101);
        // After 1101 the client has to subscribe to quotes and depth again; after 1102 its
        // subscriptions simply go on. Account subscriptions and outstanding answers survive in
        // both cases.
        if (!datenErhalten) {
            c->markt_.clear();
            c->tiefe_.clear();
        }
        c->sendeFehler(-1, 2104, "Market data farm connection is OK:usfarm");
        c->sendeFehler(-1, 2104);
        c->sendeFehler(-1, 2106);
    }
}

void SimTwsServer::schliesseVerbindungen() {
    auto liste = clients_;
    // trenne queues its event, so the clients learn of the end in their next round, after whatever
    // was queued before.
    for (SimTws* c : liste) c->trenne();
}

void SimTwsServer::meldeAllen(int id, int code, const std::string& text) {
    for (SimTws* c : clients_)
        if (c->verbunden_) c->sendeFehler(id, code, text);
}

void SimTwsServer::unbekannterTitel(const std::string& symbol) { unbekannt_.insert(gross(trimme(symbol))); }

void SimTwsServer::stoereHistorie(HistorienStoerung s, int anzahl) {
    for (int i = 0; i < anzahl; ++i) stoerungen_.push_back(s);
}

// ---------------------------------------------------------------------------
// One connection

struct SimTws::MarktAbo {
    simfeed::Instrument instrument;
    bool devisen = false;
    bool nurWert = false;    // a value such as the TICK index: last prices only
    std::int64_t stand = 0;  // events up to here are out
    bool ersterTakt = true;  // the current quote and last trade are still to be sent
    // NaN differs from every number, so the first quote sends both sides in full. Comparisons with
    // NaN are also false, which puts the bid first in that quote.
    double geld = std::numeric_limits<double>::quiet_NaN();
    double brief = std::numeric_limits<double>::quiet_NaN();
    double geldGroesse = std::numeric_limits<double>::quiet_NaN();
    double briefGroesse = std::numeric_limits<double>::quiet_NaN();
    double volumen = 0;
    std::int64_t volumenBisMs = 0;  // the day's volume holds until this midnight
    // Cleared whenever events were left out; the next trade then reads the day's total from the
    // market instead of adding to a sum with gaps.
    bool volumenGueltig = false;
};

struct SimTws::TiefenAbo {
    simfeed::Instrument instrument;
    // abonniere limits this to 1 to 10.
    int zeilen = 10;
    std::int64_t stand = 0;
    std::vector<simfeed::Tiefenzeile> geld, brief;  // the rows as sent
};

SimTws::SimTws(std::shared_ptr<SimTwsServer> server) : server_(std::move(server)), lebt_(std::make_shared<bool>(true)) {
    // The server keeps a bare pointer, which the destructor takes out again. The shared server_ in
    // turn keeps the server alive for as long as a connection exists.
    server_->clients_.push_back(this);
}

SimTws::~SimTws() {
    *lebt_ = false;
    // The flag cleared above tells a takt() still running further up the stack that its object is
    // gone; that call holds its own reference to the flag.
    auto& c = server_->clients_;
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
    if (taktgeber_) {
        // The timer may be the very caller of this destructor (a handler that
        // drops the control); it goes when the event loop next runs.
        taktgeber_->stop();
        // Drops the lambda that captured this object, so no timeout can reach it between now and
        // the timer's deletion.
        QObject::disconnect(taktgeber_, nullptr, nullptr, nullptr);
        taktgeber_->deleteLater();
    }
}

void SimTws::pruefeAufruf(const char* operation) {
    // Looks for a planned failure under the operation's own name, then under the empty name, which
    // stands for any operation. One hit uses up one count and throws. The requests call this
    // before they change anything, so a planned failure leaves the connection as it was.
    for (const std::string& name : {std::string(operation), std::string()}) {
        auto it = scheitern_.find(name);
        if (it != scheitern_.end() && it->second > 0) {
            --it->second;
            throw Laufzeitfehler(440, "Automatisierungsfehler", "TWS");
        }
    }
}

// Source and id are stored beside the event so that cancelMktData and cancelMktDepth can pull
// their own entries out of the queue again.
void SimTws::reihe(int quelle, int id, std::function<void(TwsEreignisse&)> f) {
    warteschlange_.push_back(Eintrag{quelle, id, std::move(f)});
}

void SimTws::einreihen(std::function<void(TwsEreignisse&)> ereignis) { reihe(Allgemein, 0, std::move(ereignis)); }

void SimTws::sendeFehler(int id, int code, const std::string& text) {
    std::string t = text.empty() ? twsMeldungstext(code) : text;
    // Queued as Allgemein even when the id is a ticker's, so cancelling that ticker does not
    // swallow the error.
    reihe(Allgemein, id, [id, code, t](TwsEreignisse& e) { e.errMsg(id, code, t, ""); });
}

void SimTws::lasseScheitern(const std::string& operation, int anzahl) { scheitern_[operation] += anzahl; }

// Leaves warteschlange_ alone: trenne and socketFehler still deliver what was queued before and
// then their own event, while disconnect empties the queue itself. Answers not yet due are dropped
// for good.
void SimTws::abbauen() {
    verbunden_ = false;
    verbindungszeit_.clear();
    markt_.clear();
    tiefe_.clear();
    konten_.clear();
    antworten_.clear();
}

void SimTws::trenne() {
    // A second call queues no second connectionClosed.
    if (!verbunden_) return;
    abbauen();
    reihe(Allgemein, 0, [](TwsEreignisse& e) { e.connectionClosed(); });
}

void SimTws::socketFehler() {
    if (!verbunden_) return;
    abbauen();
    // The first -1 is the id of messages that belong to no request, the second is the code for the
    // broken socket.
    sendeFehler(-1, -1);
}

std::vector<int> SimTws::marktdatenAbos() const {
    std::vector<int> ids;
    for (const auto& [id, a] : markt_) ids.push_back(id);
    return ids;
}

std::vector<int> SimTws::tiefenAbos() const {
    std::vector<int> ids;
    for (const auto& [id, a] : tiefe_) ids.push_back(id);
    return ids;
}

// --- connection -------------------------------------------------------------

void SimTws::connect(const std::string& host, int port, int clientId, bool extraAuth) {
    (void)extraAuth;
    pruefeAufruf("connect");
    // Tested in this order: connection already open, address, client number. Each refusal arrives
    // as an event in the next round, not as an exception, and leaves the connection's state
    // unchanged.
    if (verbunden_) {
        sendeFehler(-1, 501);
        return;
    }
    SimTwsServer& s = *server_;
    // A refusing server, a wrong port and an unknown host all end in the same 502.
    if (s.verweigert_ || port != s.einstellungen_.port || !s.hostBekannt(host)) {
        sendeFehler(-1, 502);
        return;
    }
    if (s.clientIdBelegt(clientId)) {
        sendeFehler(-1, 326);
        return;
    }
    verbunden_ = true;
    clientId_ = clientId;
    verbindungszeit_ = verbindungszeitText(abrundenSek(server_->jetztMs()));
    // Queued before the status messages, so a client hears of its valid id first.
    reihe(Allgemein, 0, [](TwsEreignisse& e) { e.nextValidId(1); });
    if (s.online_) {
        sendeFehler(-1, 2104, "Market data farm connection is OK:usfarm");
        sendeFehler(-1, 2104);
        sendeFehler(-1, 2106);
        sendeFehler(-1, 2158);
    } else {
        // Connecting works while the server is offline; the client then gets 1100 in place of the
        // farm messages and hears 1101 or 1102 once kommtOnline is called.
        sendeFehler(-1, 1100);
    }
}

void SimTws::disconnect() {
    pruefeAufruf("disconnect");
    abbauen();
    // In contrast to trenne, nothing more is delivered, not even connectionClosed. A handler may
    // call this in the middle of a round, since takt() takes each entry out of the queue before
    // running it.
    warteschlange_.clear();
}

int SimTws::serverVersion() const { return verbunden_ ? server_->einstellungen_.serverVersion : 0; }

void SimTws::reqCurrentTime() {
    pruefeAufruf("reqCurrentTime");
    if (!verbunden_) return sendeFehler(-1, 504);
    // The time is that of the request, not that of the delivery in a later round.
    std::int64_t t = abrundenSek(server_->jetztMs());
    reihe(Allgemein, 0, [t](TwsEreignisse& e) { e.currentTime(t); });
}

// --- market data ----------------------------------------------------------------

void SimTws::abonniere(int tickerId, const std::string& name, const std::string& secType, const std::string& expiry,
                       double strike, const std::string& right, const std::string& currency, int zeilen, bool tiefe) {
    if (!verbunden_) return sendeFehler(tickerId, 504);
    if (server_->istUnbekannt(name)) return sendeFehler(tickerId, 200);
    auto instrument = instrumentAus(name, secType, currency, expiry, strike, right);
    if (tiefe) {
        // Depth and quotes keep separate maps, so one id may serve both; only a repeat within the
        // same kind is a duplicate.
        if (tiefe_.count(tickerId)) return sendeFehler(tickerId, 102);
        auto a = std::make_unique<TiefenAbo>();
        a->instrument = instrument;
        // 0 becomes 1 and 50 becomes 10.
        a->zeilen = std::clamp(zeilen, 1, 10);
        a->stand = server_->jetztMs();
        tiefe_[tickerId] = std::move(a);
        return;
    }
    if (markt_.count(tickerId)) return sendeFehler(tickerId, 102);
    // Only quote subscriptions count towards the limit, depth does not. With a limit of 100 the
    // hundredth is accepted and the next one gets 101.
    if (static_cast<int>(markt_.size()) >= server_->einstellungen_.maxTicker) return sendeFehler(tickerId, 101);
    auto a = std::make_unique<MarktAbo>();
    a->instrument = instrument;
    a->devisen = istDevisen(secType);
    a->nurWert = server_->markt_.nurWert(instrument);
    // The first round sends the state as of this moment and then the events that followed, however
    // late that round comes.
    a->stand = server_->jetztMs();
    markt_[tickerId] = std::move(a);
}

void SimTws::reqMktData(int tickerId, const std::string& symbol, const std::string& secType,
                        const std::string& expiry, double strike, const std::string& right,
                        const std::string& multiplier, const std::string& exchange,
                        const std::string& primaryExchange, const std::string& currency,
                        const std::string& genericTicks, bool snapshot, bool regulatorySnapshot,
                        const TwsTagList& mktDataOptions) {
    (void)multiplier, (void)exchange, (void)primaryExchange, (void)genericTicks, (void)snapshot,
        (void)regulatorySnapshot, (void)mktDataOptions;
    pruefeAufruf("reqMktData");
    abonniere(tickerId, symbol, secType, expiry, strike, right, currency, 0, false);
}

void SimTws::reqMktDataByLocalSymbol(int tickerId, const std::string& localSymbol, const std::string& secType,
                                     const std::string& exchange, const std::string& primaryExchange,
                                     const std::string& currency, const std::string& genericTicks, bool snapshot,
                                     bool regulatorySnapshot, const TwsTagList& mktDataOptions) {
    (void)exchange, (void)primaryExchange, (void)genericTicks, (void)snapshot, (void)regulatorySnapshot,
        (void)mktDataOptions;
    pruefeAufruf("reqMktDataByLocalSymbol");
    abonniere(tickerId, localSymbol, secType, "", 0, "", currency, 0, false);
}

void SimTws::reqMktDepth(int tickerId, const std::string& symbol, const std::string& secType,
                         const std::string& expiry, double strike, const std::string& right,
                         const std::string& multiplier, const std::string& exchange, const std::string& currency,
                         int numRows, bool isSmartDepth, const TwsTagList& mktDepthOptions) {
    (void)multiplier, (void)exchange, (void)isSmartDepth, (void)mktDepthOptions;
    pruefeAufruf("reqMktDepth");
    abonniere(tickerId, symbol, secType, expiry, strike, right, currency, numRows, true);
}

void SimTws::reqMktDepthByLocalSymbol(int tickerId, const std::string& localSymbol, const std::string& secType,
                                      const std::string& exchange, const std::string& currency, int numRows,
                                      bool isSmartDepth, const TwsTagList& mktDepthOptions) {
    (void)exchange, (void)isSmartDepth, (void)mktDepthOptions;
    pruefeAufruf("reqMktDepthByLocalSymbol");
    abonniere(tickerId, localSymbol, secType, "", 0, "", currency, numRows, true);
}

void SimTws::cancelMktData(int tickerId) {
    pruefeAufruf("cancelMktData");
    if (!verbunden_) return sendeFehler(tickerId, 504);
    markt_.erase(tickerId);
    // Ticks already queued must go as well, otherwise they would still arrive after the
    // cancellation.
    std::erase_if(warteschlange_, [tickerId](const Eintrag& e) { return e.quelle == Marktdaten && e.id == tickerId; });
}

void SimTws::cancelMktDepth(int tickerId, bool isSmartDepth) {
    (void)isSmartDepth;
    pruefeAufruf("cancelMktDepth");
    if (!verbunden_) return sendeFehler(tickerId, 504);
    // The rows sent so far are forgotten with the subscription, so a new one under this id starts
    // with a full set of inserts.
    tiefe_.erase(tickerId);
    std::erase_if(warteschlange_, [tickerId](const Eintrag& e) { return e.quelle == Markttiefe && e.id == tickerId; });
}

// --- accounts -------------------------------------------------------------------

void SimTws::reqAccountUpdates(bool subscribe, const std::string& accountName) {
    pruefeAufruf("reqAccountUpdates");
    if (!verbunden_) return sendeFehler(-1, 504);
    const auto& konten = server_->konten_;
    std::string name = trimme(accountName);
    const SimKonto* gefunden = nullptr;
    for (const SimKonto& k : konten)
        if (name.empty() || gleichOhneFall(k.name, name)) {
            gefunden = &k;
            break;
        }
    if (!gefunden) {
        if (!name.empty()) sendeFehler(-1, 321, "Error validating request: unknown account " + name);
        return;
    }
    // 0 makes the account due in the next round, so subscribing again brings a full report at
    // once. The server's own spelling of the name is the key, because erzeugeKonten compares names
    // exactly.
    if (subscribe)
        konten_[gefunden->name] = 0;
    else
        konten_.erase(gefunden->name);
}

void SimTws::sendeKonto(const SimKonto& k, std::int64_t jetzt) {
    // Value and account name are copied into the event, as the server's account may have changed
    // by the time it is delivered.
    for (const auto& w : k.werte)
        reihe(Konto, 0, [w, name = k.name](TwsEreignisse& e) { e.updateAccountValue(w.key, w.value, w.currency, name); });
    for (const SimPosition& p : k.positionen) {
        simfeed::Instrument i = instrumentAus(p.contract);
        double preis;
        auto h = server_->markt_.letzterHandel(i, jetzt);
        // Currencies, and instruments without a trade yet, are valued at the middle of bid and
        // ask.
        if (h && !istDevisen(p.contract.secType)) {
            preis = h->preis;
        } else {
            simfeed::Kurs q = server_->markt_.kurs(i, jetzt);
            preis = (q.geld + q.brief) / 2;
        }
        double mult = 1;
        if (!p.contract.multiplier.empty()) {
            double m = 0;
            // The whole text has to be a number above 0: "10" gives 10, while "10x" and "0" leave
            // the factor at 1. from_chars ignores the locale, so the decimal separator is the
            // point.
            auto [ende, ec] = std::from_chars(p.contract.multiplier.data(),
                                              p.contract.multiplier.data() + p.contract.multiplier.size(), m);
            if (ec == std::errc() && ende == p.contract.multiplier.data() + p.contract.multiplier.size() && m > 0)
                mult = m;
        }
        TwsContract c = p.contract;
        if (c.localSymbol.empty()) c.localSymbol = c.symbol;
        // Two contracts bought at 100 with multiplier 10 and now at 105: value 2 * 105 * 10 =
        // 2100, cost per contract 1000, open profit 2100 - 2000 = 100.
        double wert = p.anzahl * preis * mult;
        double einstand = p.einstandskurs * mult;
        double offen = wert - p.anzahl * einstand;
        reihe(Konto, 0, [c, anzahl = p.anzahl, preis, wert, einstand, offen, name = k.name](TwsEreignisse& e) {
            e.updatePortfolioEx(c, anzahl, preis, wert, einstand, offen, 0.0, name);
        });
    }
}

// --- contract details and history ------------------------------------------------

TwsContract SimTws::newContract() {
    pruefeAufruf("newContract");
    return {};
}

TwsTagList SimTws::newTagList() {
    pruefeAufruf("newTagList");
    return {};
}

void SimTws::reqContractDetails(int reqId, const TwsContract& contract) {
    pruefeAufruf("reqContractDetails");
    if (!verbunden_) return sendeFehler(reqId, 504);
    Antwort a;
    // The answer waits in antworten_ until this time; erzeuge hands it over once it is due and the
    // server is online. An error for an unknown title waits just as long.
    a.faelligMs = server_->jetztMs() + server_->verzoegerung_.count();
    a.quelle = Details;
    a.id = reqId;
    std::string name = vertragsname(contract);
    if (server_->istUnbekannt(name)) {
        std::string t = twsMeldungstext(200);
        a.eintraege.push_back({Details, reqId, [reqId, t](TwsEreignisse& e) { e.errMsg(reqId, 200, t, ""); }});
    } else {
        // Name and tick from the bare symbol, the id from the whole contract.
        simfeed::Instrument i = instrumentAus(contract);
        simfeed::Stammdaten s = server_->markt_.stammdaten({gross(trimme(name)), i.art});
        TwsContractDetails d;
        d.contract = contract;
        // An empty field is filled from the other one, so a client that asked by one name gets
        // both back.
        if (d.contract.localSymbol.empty()) d.contract.localSymbol = d.contract.symbol;
        if (d.contract.symbol.empty()) d.contract.symbol = d.contract.localSymbol;
        d.conId = server_->markt_.stammdaten(i).kennung;
        d.marketName = gross(d.contract.symbol);
        d.longName = s.name;
        d.minTick = s.tickgroesse;
        d.timeZoneId = QTimeZone::systemTimeZoneId().toStdString();
        a.eintraege.push_back({Details, reqId, [reqId, d](TwsEreignisse& e) { e.contractDetailsEx(reqId, d); }});
    }
    antworten_.push_back(std::move(a));
}

void SimTws::reqHistoricalData(int tickerId, const TwsContract& contract, const std::string& endDateTime,
                               const std::string& durationStr, const std::string& barSizeSetting,
                               const std::string& whatToShow, bool useRTH, int formatDate, bool keepUpToDate,
                               const TwsTagList& chartOptions) {
    (void)keepUpToDate, (void)chartOptions;
    pruefeAufruf("reqHistoricalData");
    if (!verbunden_) return sendeFehler(tickerId, 504);

    const std::int64_t jetzt = server_->jetztMs();
    // A new request under the same id replaces an answer still on its way.
    std::erase_if(antworten_, [tickerId](const Antwort& a) { return a.quelle == Historie && a.id == tickerId; });

    Antwort a;
    a.faelligMs = jetzt + server_->verzoegerung_.count();
    a.quelle = Historie;
    a.id = tickerId;
    // Moves the answer under construction into antworten_, so nothing may touch it afterwards; the
    // callers therefore return straight away. Errors arrive with the same delay as data.
    auto fehlerAntwort = [&](int code, const std::string& text) {
        std::string t = text.empty() ? twsMeldungstext(code) : text;
        a.eintraege.push_back({Historie, tickerId, [tickerId, code, t](TwsEreignisse& e) { e.errMsg(tickerId, code, t, ""); }});
        antworten_.push_back(std::move(a));
    };

    HistorienStoerung stoerung{};
    // Taken before contract, duration and bar size are looked at, so a request that would fail
    // anyway also uses up one disturbance.
    bool gestoert = server_->naechsteStoerung(stoerung);
    if (gestoert) {
        switch (stoerung) {
            case HistorienStoerung::Pacing: return fehlerAntwort(162, kPacingText);
            case HistorienStoerung::KeineDaten: return fehlerAntwort(162, "");
            case HistorienStoerung::KeineDefinition: return fehlerAntwort(200, "");
            case HistorienStoerung::NichtErlaubt: return fehlerAntwort(203, "");
            case HistorienStoerung::MaxTicker: return fehlerAntwort(101, "");
            case HistorienStoerung::DoppelteId: return fehlerAntwort(102, "");
            // No answer is stored, so the client waits in vain; an older answer under this id is
            // already gone too.
            case HistorienStoerung::Stumm: return;
            // Runs on as a normal request and is cut short further down.
            case HistorienStoerung::Abbruch: break;
        }
    }

    if (server_->istUnbekannt(vertragsname(contract))) return fehlerAntwort(200, "");
    std::int64_t endeS = abrundenSek(jetzt);
    if (!trimme(endDateTime).empty()) {
        std::int64_t e = 0;
        if (!leseEndzeit(endDateTime, e, server_->einstellungen_.endzeitFaltung))
            return fehlerAntwort(321, "Error validating request: end date/time '" + endDateTime + "' not understood");
        // An end in the future is pulled back to now, and an empty one means now.
        endeS = std::min(e, endeS);
    }
    std::int64_t dauer = 0;
    if (!leseDauer(durationStr, dauer))
        return fehlerAntwort(321, "Error validating request: duration '" + durationStr + "' not supported");
    std::string balken = klein(trimme(barSizeSetting));
    // Only one-second bars are produced; both spellings are accepted in any case.
    if (balken != "1 secs" && balken != "1 sec")
        return fehlerAntwort(321, "Error validating request: bar size '" + barSizeSetting + "' not supported");
    std::string was = gross(trimme(whatToShow));
    simfeed::Balkenart art;
    if (was == "TRADES")
        art = simfeed::Balkenart::Handel;
    else if (was == "BID")
        art = simfeed::Balkenart::Geld;
    else if (was == "ASK")
        art = simfeed::Balkenart::Brief;
    else
        return fehlerAntwort(321, "Error validating request: '" + whatToShow + "' not supported");
    bool devisen = istDevisen(contract.secType);
    // Live quotes for currencies carry no trades either, so only BID and ASK can be asked for.
    if (devisen && art == simfeed::Balkenart::Handel)
        return fehlerAntwort(162, "Historical Market Data Service error message:No historical market data for " +
                                      gross(vertragsname(contract)) + "/CASH Trades 1 secs");
    const bool nurWert = server_->markt_.nurWert(instrumentAus(contract));
    // The opposite case: an instrument with values only has no bid or ask, so just TRADES is
    // possible.
    if (nurWert && art != simfeed::Balkenart::Handel)
        return fehlerAntwort(162, "Historical Market Data Service error message:No historical market data for " +
                                      gross(vertragsname(contract)) + "/IND " + (art == simfeed::Balkenart::Geld ? "Bid" : "Ask") +
                                      " 1 secs");

    auto text = [formatDate](std::int64_t s) { return formatDate == 2 ? std::to_string(s) : datumText(s); };
    // Writes a bar's time. Format 2 gives bare seconds whatever the setting; otherwise the
    // server's form decides between one blank, two blanks ("20240516  09:05:00") and a zone name
    // at the end.
    auto balkentext = [&, form = server_->einstellungen_.balkenzeit](std::int64_t s) {
        if (formatDate == 2 || form == SimTwsEinstellungen::Balkenzeit::EinLeerzeichen) return text(s);
        if (form == SimTwsEinstellungen::Balkenzeit::ZweiLeerzeichen) return text(s).insert(8, 1, ' ');
        const std::string& zone = server_->einstellungen_.balkenzone;
        // A zone the system does not know (a test's) is written as local time.
        const QTimeZone z(QByteArray::fromStdString(zone));
        const QDateTime t = z.isValid() ? QDateTime::fromSecsSinceEpoch(s, z) : QDateTime::fromSecsSinceEpoch(s);
        // The configured name is appended in either case, also when the time had to be written as
        // local time.
        return t.toString(QStringLiteral("yyyyMMdd HH:mm:ss")).toStdString() + " " + zone;
    };
    const std::int64_t startS = endeS - dauer;
    auto bars = server_->markt_.sekundenbalken(instrumentAus(contract), art, startS, endeS);
    // Filtered by each bar's own time, so a span outside the session can leave no bars at all; the
    // closing messages are still sent then.
    if (useRTH && !devisen)
        std::erase_if(bars, [](const simfeed::Balken& b) { return !inHandelszeit(b.zeit); });

    const bool handel = art == simfeed::Balkenart::Handel;
    std::size_t anzahl = bars.size();
    // Half of the bars, rounded down: 7 become 3.
    if (gestoert && stoerung == HistorienStoerung::Abbruch) anzahl /= 2;
    for (std::size_t n = 0; n < anzahl; ++n) {
        const simfeed::Balken& b = bars[n];
        std::string datum = balkentext(b.zeit);
        // -1 stands for "no value": bid and ask bars carry neither volume, count nor average, and
        // pure values no volume.
        double volumen = handel && !nurWert ? b.volumen : -1;
        int zahl = handel ? b.anzahl : -1;
        double wap = handel ? b.wap : -1;
        a.eintraege.push_back({Historie, tickerId, [tickerId, datum, b, volumen, zahl, wap](TwsEreignisse& e) {
                                   e.historicalData(tickerId, datum, b.eroeffnung, b.hoch, b.tief, b.schluss, volumen,
                                                    zahl, wap, false);
                               }});
    }
    // The end is announced twice, first as a row whose date field begins with "finished-" and
    // whose numbers are all -1, then as historicalDataEnd. After Abbruch neither is sent, so the
    // client sees data that never completes.
    if (!(gestoert && stoerung == HistorienStoerung::Abbruch)) {
        // Start and end use the plain form of text(), whichever form is set for the bars.
        std::string von = text(startS), bis = text(endeS);
        std::string fertig = "finished-" + von + "-" + bis;
        a.eintraege.push_back({Historie, tickerId, [tickerId, fertig](TwsEreignisse& e) {
                                   e.historicalData(tickerId, fertig, -1, -1, -1, -1, -1, -1, -1, false);
                               }});
        a.eintraege.push_back(
            {Historie, tickerId, [tickerId, von, bis](TwsEreignisse& e) { e.historicalDataEnd(tickerId, von, bis); }});
    }
    antworten_.push_back(std::move(a));
}

// --- the pump --------------------------------------------------------------------

void SimTws::starteTaktgeber(std::chrono::milliseconds intervall) {
    // Without a Qt application there is no event loop to fire the timer; takt() then has to be
    // called by hand.
    if (!QCoreApplication::instance()) return;
    if (!taktgeber_) {
        taktgeber_ = new QTimer;
        // An exception must not escape into Qt's event loop, so it is only logged. The failed
        // event has already left the queue, and the rest are delivered in the next round.
        QObject::connect(taktgeber_, &QTimer::timeout, [this] {
            try {
                takt();
            } catch (const std::exception& e) {
                qWarning("TWS-Simulation: Fehler in einem Ereignis: %s", e.what());
            } catch (...) {
                qWarning("TWS-Simulation: Fehler in einem Ereignis");
            }
        });
    }
    // Calling this again while the timer runs restarts it with the new interval.
    taktgeber_->start(static_cast<int>(intervall.count()));
}

void SimTws::stoppeTaktgeber() {
    if (taktgeber_) taktgeber_->stop();
}

void SimTws::takt() {
    // This copy keeps the flag readable even when a handler destroys the object.
    auto lebt = lebt_;
    erzeuge(server_->jetztMs());
    while (!warteschlange_.empty()) {
        // Taken out of the queue before the call, because the handler may cancel, disconnect or
        // send new requests. What it queues meanwhile is delivered in this same round, after the
        // entries already waiting.
        Eintrag e = std::move(warteschlange_.front());
        warteschlange_.pop_front();
        // Without a receiver the event is dropped, not kept for later.
        if (empfaenger_) e.ereignis(*empfaenger_);
        // Tested before the loop looks at the queue again, since no member may be touched once the
        // object is gone.
        if (!*lebt) return;
    }
}

void SimTws::erzeuge(std::int64_t jetzt) {
    // Answers that fall due while offline stay here and come with the first round after the server
    // is back.
    if (server_->online_) {
        for (auto it = antworten_.begin(); it != antworten_.end();) {
            if (it->faelligMs <= jetzt) {
                // All entries of an answer move over together and in order, so its bars and
                // closing messages are not mixed with ticks.
                for (auto& e : it->eintraege) warteschlange_.push_back(std::move(e));
                it = antworten_.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (!verbunden_) return;
    erzeugeMarkt(jetzt);
    erzeugeKonten(jetzt);
}

void SimTws::erzeugeMarkt(std::int64_t jetzt) {
    const simfeed::Markt& m = server_->markt_;
    const bool online = server_->online_;
    const bool echo = server_->einstellungen_.groessenEcho;
    // Collects the events of all subscriptions with their times; only at the end are they sorted
    // and put into the queue.
    std::vector<std::pair<std::int64_t, Eintrag>> neu;

    for (auto& [id, aboZeiger] : markt_) {
        MarktAbo& a = *aboZeiger;
        const int tid = id;
        auto preis = [&](std::int64_t t, int typ, double p) {
            bool auto_ = typ != ticktyp::Last;
            neu.push_back({t, Eintrag{Marktdaten, tid, [tid, typ, p, auto_](TwsEreignisse& e) {
                                          e.tickPrice(tid, typ, p, auto_, false, false);
                                      }}});
        };
        auto groesse = [&](std::int64_t t, int typ, double g) {
            neu.push_back({t, Eintrag{Marktdaten, tid, [tid, typ, g](TwsEreignisse& e) { e.tickSize(tid, typ, g); }}});
        };
        // The price always goes before its size. With the echo setting the same size follows a
        // second time.
        auto paar = [&](std::int64_t t, int typPreis, double p, int typGroesse, double g) {
            preis(t, typPreis, p);
            groesse(t, typGroesse, g);
            if (echo) groesse(t, typGroesse, g);
        };
        auto kurs = [&](std::int64_t t, const simfeed::Kurs& k) {
            // A changed price sends price and size, a changed size alone only the size, and an
            // unchanged side nothing.
            auto geldseite = [&] {
                if (k.geld != a.geld)
                    paar(t, ticktyp::Bid, k.geld, ticktyp::BidSize, k.geldGroesse);
                else if (k.geldGroesse != a.geldGroesse)
                    groesse(t, ticktyp::BidSize, k.geldGroesse);
            };
            auto briefseite = [&] {
                if (k.brief != a.brief)
                    paar(t, ticktyp::Ask, k.brief, ticktyp::AskSize, k.briefGroesse);
                else if (k.briefGroesse != a.briefGroesse)
                    groesse(t, ticktyp::AskSize, k.briefGroesse);
            };
            // The side that makes room goes first, so bid and ask never cross
            // between the two events.
            if (k.geld >= a.brief) {
                // From 100/101 to 102/103 the new bid is above the old ask: sent first, it would
                // show 102/101 for a moment.
                briefseite();
                geldseite();
            } else {
                geldseite();
                briefseite();
            }
            a.geld = k.geld;
            a.brief = k.brief;
            a.geldGroesse = k.geldGroesse;
            a.briefGroesse = k.briefGroesse;
        };
        auto tagesvolumen = [&](std::int64_t t, double zuwachs) {
            // On the first trade, after a gap and past midnight the total is read from the market
            // as of t, and zuwachs is not added; in between it is summed up here.
            if (!a.volumenGueltig || t >= a.volumenBisMs) {
                a.volumen = m.tagesvolumen(a.instrument, t);
                a.volumenBisMs = naechsteMitternachtMs(t);
                a.volumenGueltig = true;
            } else {
                a.volumen += zuwachs;
            }
            groesse(t, ticktyp::Volume, a.volumen);
        };

        if (jetzt < a.stand || !online) {  // clock turned back, or no data from the servers
            // What happened in this span is never sent. An opening quote still outstanding is not
            // lost: ersterTakt stays set, and it is sent later as of the new stand.
            a.stand = jetzt;
            a.volumenGueltig = false;
            continue;
        }
        if (a.nurWert) {
            // No quote, size or volume: the value alone, as a last price.
            if (a.ersterTakt) {
                a.ersterTakt = false;
                // The latest trade serves as the starting value, so the client need not wait for
                // the next one.
                if (auto h = m.letzterHandel(a.instrument, a.stand)) preis(a.stand, ticktyp::Last, h->preis);
            }
            for (const simfeed::Ereignis& ev : m.ereignisse(a.instrument, std::max(a.stand, jetzt - kNachholMs), jetzt))
                preis(ev.zeitMs, ticktyp::Last, ev.preis);
            a.stand = jetzt;
            continue;
        }
        if (a.ersterTakt) {
            a.ersterTakt = false;
            // The opening quote is the one valid when the subscription was made; the events since
            // then follow below.
            kurs(a.stand, m.kurs(a.instrument, a.stand));
            if (!a.devisen) {
                if (auto h = m.letzterHandel(a.instrument, a.stand)) {
                    paar(a.stand, ticktyp::Last, h->preis, ticktyp::LastSize, h->groesse);
                    tagesvolumen(a.stand, 0);
                }
            }
        }
        std::int64_t von = std::max(a.stand, jetzt - kNachholMs);
        // After a pause of 60 seconds von lies 50 seconds past stand. The trades in between are
        // missing from the running sum, so the volume has to be read anew.
        if (von > a.stand) a.volumenGueltig = false;
        for (const simfeed::Ereignis& ev : m.ereignisse(a.instrument, von, jetzt)) {
            if (ev.art == simfeed::Ereignisart::Kurs) {
                kurs(ev.zeitMs, ev.kurs);
            } else if (!a.devisen) {
                paar(ev.zeitMs, ticktyp::Last, ev.preis, ticktyp::LastSize, ev.groesse);
                tagesvolumen(ev.zeitMs, ev.groesse);
            }
        }
        a.stand = jetzt;
    }

    for (auto& [id, aboZeiger] : tiefe_) {
        TiefenAbo& a = *aboZeiger;
        const int tid = id;
        auto zeile = [&](std::int64_t t, int pos, int op, int seite, const simfeed::Tiefenzeile& z) {
            neu.push_back({t, Eintrag{Markttiefe, tid, [tid, pos, op, seite, z](TwsEreignisse& e) {
                                          e.updateMktDepth(tid, pos, op, seite, z.preis, z.groesse);
                                      }}});
        };
        auto abgleich = [&](std::int64_t t, const simfeed::Tiefe& buch) {
            for (int seite : {tiefe::SeiteBrief, tiefe::SeiteGeld}) {
                auto& alt = seite == tiefe::SeiteBrief ? a.brief : a.geld;
                const auto& jetztZeilen = seite == tiefe::SeiteBrief ? buch.brief : buch.geld;
                // Compares the rows by position with those last sent: differing ones are changed,
                // surplus ones deleted, missing ones inserted.
                int na = static_cast<int>(alt.size()), nn = static_cast<int>(jetztZeilen.size());
                for (int p = 0; p < std::min(na, nn); ++p)
                    if (alt[p].preis != jetztZeilen[p].preis || alt[p].groesse != jetztZeilen[p].groesse)
                        zeile(t, p, tiefe::Aendern, seite, jetztZeilen[p]);
                // From the bottom up, so each position is still right when its deletion arrives:
                // from five rows to three, 4 goes first, then 3.
                for (int p = na - 1; p >= nn; --p) zeile(t, p, tiefe::Loeschen, seite, alt[p]);
                // From the top down, so each new row joins directly below the existing ones: from
                // three rows to five, 3 comes first, then 4.
                for (int p = na; p < nn; ++p) zeile(t, p, tiefe::Einfuegen, seite, jetztZeilen[p]);
                // The client's book now matches, which makes these rows the basis of the next
                // comparison.
                alt = jetztZeilen;
            }
        };
        if (jetzt < a.stand || !online) {
            a.stand = jetzt;
            continue;
        }
        // Two empty sides mean that the client has no rows yet, so the whole book as of stand goes
        // out as inserts.
        if (a.geld.empty() && a.brief.empty()) abgleich(a.stand, m.tiefe(a.instrument, a.stand, a.zeilen));
        std::int64_t von = std::max(a.stand, jetzt - kNachholMs);
        // Trades are passed over; the book is rebuilt for each change of the quote, at that
        // event's own time.
        for (const simfeed::Ereignis& ev : m.ereignisse(a.instrument, von, jetzt))
            if (ev.art == simfeed::Ereignisart::Kurs) abgleich(ev.zeitMs, m.tiefe(a.instrument, ev.zeitMs, a.zeilen));
        a.stand = jetzt;
    }

    // Puts the events of different subscriptions into the order of their times. It must be stable:
    // events of equal time keep their order, on which price before size and the side that makes
    // room depend.
    std::stable_sort(neu.begin(), neu.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (auto& [t, e] : neu) warteschlange_.push_back(std::move(e));
}

void SimTws::erzeugeKonten(std::int64_t jetzt) {
    // The due times stay as they are while offline, so a report that came due meanwhile is sent as
    // soon as the server is back.
    if (!server_->online_) return;
    for (auto& [name, naechste] : konten_) {
        if (naechste > jetzt) continue;
        for (const SimKonto& k : server_->konten_)
            if (k.name == name) sendeKonto(k, jetzt);
        // Counted from now and not from the missed time, so a long pause brings one report instead
        // of several in a row.
        naechste = jetzt + kKontoTaktMs;
    }
}

}  // namespace vqx::tws
