/*
 * Serves a line-based text protocol on a localhost TCP socket and streams simulated market data to
 * its clients. Received bytes pass through lies() and verarbeite(), which answers at once or
 * stores work in the session. takt() does the timed work for each session: first due
 * subscriptions, then due history, then the market events since its last pass. The script switches
 * are plain members shared by all sessions and read when a line is written or a request handled. A
 * lost session is only marked with weg and erased later by raeumeAuf() from the event loop, so
 * running loops and callbacks keep a valid reference. There is no locking: calls belong on the
 * thread of that event loop.
 */
#include "dave/simsino/simsino.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <charconv>
#include <chrono>
#include <deque>
#include <optional>

#include "dave/protokoll.h"
#include "platform/ansi.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"

namespace vqx::dave::sim {

namespace {

// The value of a key of a received line (the last one wins).
std::string wertVon(const std::string& zeile, std::string_view schluessel) {
    // In "Q|A=1|B=2" the first pass has p = 1 and q = 5 and cuts the 3 characters "A=1"; the text
    // before the first '|' is the type and is not searched. A missing key gives an empty string,
    // so callers cannot tell it from an empty value.
    std::string wert;
    std::size_t p = zeile.find('|');
    while (p != std::string::npos) {
        const std::size_t q = zeile.find('|', p + 1);
        // After a trailing '|', p + 1 equals the length of the line, which substr allows: the
        // field is then empty.
        const std::string_view f = std::string_view(zeile).substr(
            p + 1, q == std::string::npos ? std::string::npos : q - p - 1);
        if (auto w = feldwert(f, schluessel)) wert = std::string(*w);
        p = q;
    }
    return wert;
}

// Bounds the log of received lines, which all sessions share.
constexpr std::size_t kEmpfangenMax = 1000;
// The least time between two rounds of "NP" lines; the real moment is the next stream pass after
// it.
constexpr std::int64_t kPositionenAlleMs = 5000;
constexpr const char* kKonto = "DEMO1";

// Numbers with "." and no more digits than they need.
std::string zahl(double x) {
    // Without a precision, to_chars writes the shortest text that reads back as the same double
    // and ignores the locale: 10.5 becomes "10.5", 100.0 becomes "100". It adds no terminating
    // NUL, so the string is built from the two pointers.
    char puffer[64];
    auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, x);
    if (fehler != std::errc()) return "0";
    return std::string(puffer, ende);
}

// Stream and history both build their price lines here, so the same trade reads the same in both.
// Rank 0 is a real book level, so a negative rang is what leaves RANK out.
std::string kurszeile(const SimSino::Abo& abo, std::int64_t zeitMs, double preis, double groesse,
                      const char* typ, int rang = -1) {
    std::string z = "T|EXCHANGE=" + abo.exchange + "|SYMBOL=" + abo.symbol +
                    "|TIME=" + std::to_string(zeitMs) + "|PRICE=" + zahl(preis) +
                    "|SIZE=" + zahl(groesse);
    if (rang >= 0) z += "|RANK=" + std::to_string(rang);
    z += "|TYPE=";
    z += typ;
    return z;
}

}  // namespace

// The state of one client connection. sitzungen_ holds it by unique_ptr, so its address stays the
// same when the vector grows or shrinks; the signal handlers rely on that for their raw pointer.
struct SimSino::Sitzung {
    // Has no Qt parent once accepted; raeumeAuf() or the destructor releases it.
    QTcpSocket* sock = nullptr;
    Zeilenrahmen rahmen;
    // Gates stroeme(), and with it the net positions; history and search are answered without it.
    bool apiformat = false;
    bool npr = false;
    // Time of the last "NP" round on the stream's clock; 0 makes the next round due at once.
    std::int64_t letzteNp = 0;
    // Set once the connection has ended or been dropped. From then on schreibe() ignores the
    // session and the public counts leave it out, though it may still be in sitzungen_.
    bool weg = false;
    // One subscription and what its client was last told, against which stroeme() finds the
    // changes.
    struct Stand {
        Abo abo;
        simfeed::Instrument instrument;
        // End of the market span already streamed. The next span starts here, and since a span
        // leaves out its lower end no event comes twice.
        std::int64_t bisMs = 0;
        // The start value of -1 differs from any ordinary price or size, so the first event sends
        // both BID and ASK.
        double geld = -1, geldGroesse = -1, brief = -1, briefGroesse = -1;
        std::vector<simfeed::Tiefenzeile> tiefeGeld, tiefeBrief;
    };
    std::vector<Stand> abos;
    // History lines waiting for their moment (slow history).
    std::deque<std::pair<std::int64_t, std::string>> historie;
    // Subscriptions not taken yet, with their moment.
    std::deque<std::pair<std::int64_t, std::string>> wartendeAbos;
    // Limits what one client can pile up while subscriptions are delayed; a "QTS" beyond it gets
    // an error line and is dropped.
    static constexpr std::size_t HoechsteWartendeAbos = 4096;
};

SimSinoEinstellungen SimSinoEinstellungen::ausUmgebung() {
    SimSinoEinstellungen e;
    e.markt = simfeed::MarktEinstellungen::ausUmgebung();
    int port = 0;
    // Text that is no number, or a port outside 1 to 65535, leaves the default port. 0 is ignored
    // here too, although lausche() accepts it as "any free port".
    if (leseUmgebungszahl("VQX_SIM_SINO_PORT", port) && port > 0 && port <= 65535) e.port = port;
    return e;
}

// Subscriptions, history and stream all take their time from here, so a shift of uhrversatz_ moves
// them together.
std::int64_t SimSino::jetztMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               (uhr().jetzt() + uhrversatz_).time_since_epoch())
        .count();
}

// Opens no port and starts no timer: the owner calls lausche() and then either starteTaktgeber()
// or takt() itself.
SimSino::SimSino(SimSinoEinstellungen e)
    : einstellungen_(e), markt_(e.markt), kontext_(new QObject) {}

SimSino::~SimSino() {
    // Has to come first: abort() below can emit disconnected, whose handler would use this
    // half-destroyed object. Removing the receiver also cancels the pending raeumeAuf() timers.
    delete kontext_;  // no signal reaches this object any more
    for (auto& s : sitzungen_)
        if (s->sock) {
            // The sockets were detached from the server, so deleting lauscher_ would not free
            // them.
            s->sock->abort();
            s->sock->deleteLater();
        }
    delete lauscher_;
    delete taktgeber_;
}

// The kind is chosen by exchange, and any exchange not listed counts as a share: "EURUSD" on "FX"
// gives the name "EURUSD@FX" with Art::Devisen. The name keeps the caller's spelling of the
// exchange, not the form used for the comparison.
simfeed::Instrument SimSino::instrument(const std::string& symbol, const std::string& exchange) {
    const std::string b = gross(exchange);
    simfeed::Art art = simfeed::Art::Aktie;
    if (b == "FOREX" || b == "FX" || b == "IDEALPRO")
        art = simfeed::Art::Devisen;
    else if (b == "EUREX" || b == "CME" || b == "GLOBEX" || b == "CBOT")
        art = simfeed::Art::Future;
    else if (b == "INDEX" || b == "IND")
        art = simfeed::Art::Index;
    return {symbol + "@" + exchange, art};
}

bool SimSino::lausche(int port) {
    // Server and connection are made once and reused when listening starts again; a second connect
    // would call neueVerbindung() twice for each signal.
    if (!lauscher_) {
        lauscher_ = new QTcpServer;
        QObject::connect(lauscher_, &QTcpServer::newConnection, kontext_,
                         [this] { neueVerbindung(); });
    }
    if (!lauscher_->listen(QHostAddress::LocalHost, static_cast<quint16>(port))) {
        fehler_ = lauscher_->errorString().toStdString();
        return false;
    }
    // With port 0 the system picks one. The real number is kept so that setzeVerweigern(false) can
    // return to the same port.
    port_ = lauscher_->serverPort();
    return true;
}

void SimSino::starteTaktgeber(std::chrono::milliseconds intervall) {
    // A later call restarts the same timer with the new interval, so takt() is not connected
    // twice.
    if (!taktgeber_) {
        taktgeber_ = new QTimer;
        QObject::connect(taktgeber_, &QTimer::timeout, kontext_, [this] { takt(); });
    }
    taktgeber_->start(static_cast<int>(intervall.count()));
}

void SimSino::melde(const std::string& text) {
    if (status_) status_(text);
}

void SimSino::neueVerbindung() {
    // One newConnection signal can stand for several waiting clients, so the queue is emptied.
    while (QTcpSocket* sock = lauscher_->nextPendingConnection()) {
        // Qt makes the socket a child of the server; detached, it lives until the session is
        // cleared away.
        sock->setParent(nullptr);
        // Turns off the gathering of small packets, so short lines and the pieces made by teilen_
        // leave without waiting for more data.
        sock->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto s = std::make_unique<Sitzung>();
        s->sock = sock;
        Sitzung* roh = s.get();
        QObject::connect(sock, &QTcpSocket::readyRead, kontext_, [this, roh] { lies(*roh); });
        // Only marks the session, because the signal can fire inside a call on this very socket or
        // during a loop over sitzungen_. The zero timer erases it on a later turn of the event
        // loop; a second timer for the same session finds nothing left to do.
        QObject::connect(sock, &QTcpSocket::disconnected, kontext_, [this, roh] {
            roh->weg = true;
            melde("Verbindung beendet");
            QTimer::singleShot(0, kontext_, [this] { raeumeAuf(); });
        });
        sitzungen_.push_back(std::move(s));
        melde("Client verbunden");
    }
}

void SimSino::raeumeAuf() {
    for (auto it = sitzungen_.begin(); it != sitzungen_.end();) {
        if ((*it)->weg) {
            // Cut the handlers before abort(): it may emit disconnected, and the handler holds a
            // raw pointer to the session erased below.
            QObject::disconnect((*it)->sock, nullptr, kontext_, nullptr);
            (*it)->sock->abort();
            (*it)->sock->deleteLater();
            // erase() returns the next element, so the iterator advances only in the other branch.
            it = sitzungen_.erase(it);
        } else {
            ++it;
        }
    }
}

void SimSino::lies(Sitzung& s) {
    // A read can end in the middle of a line, which is why the framing object belongs to the
    // session and not to this call.
    const QByteArray d = s.sock->readAll();
    s.rahmen.fuettere(std::string_view(d.constData(), static_cast<std::size_t>(d.size())),
                      [&](std::string_view zeile) { verarbeite(s, alsText(zeile)); });
}

void SimSino::verarbeite(Sitzung& s, const std::string& zeile) {
    // The oldest line goes before the new one is added, so the log never exceeds kEmpfangenMax.
    if (empfangen_.size() >= kEmpfangenMax) empfangen_.erase(empfangen_.begin());
    empfangen_.push_back(zeile);
    // Without a '|' find() gives npos and the whole line is the type, so a bare "CI" works. Types
    // that match no branch are logged and get no answer.
    const std::string typ = zeile.substr(0, zeile.find('|'));
    auto feld = [&](std::string_view schluessel) { return wertVon(zeile, schluessel); };
    if (verarbeiteHistorieUndSuche(s, typ, zeile)) return;
    if (typ == "CI") {
        schreibe(s, "SI|NAME=simsino|REV=2.24|TEXT=simulierte sino MX-PRO Plattform");
    } else if (typ == "APIFORMAT") {
        s.apiformat = true;
    } else if (typ == "NPR") {
        s.npr = feld("UPDATE") == "ON";
        // Makes the first positions due on the next stream pass instead of up to five seconds
        // later.
        s.letzteNp = 0;
    } else if (typ == "QTS") {
        // The queue is also used when the delay is back to 0 but older requests still wait;
        // otherwise an "OFF" could overtake the subscription it is meant to end.
        if (aboVerzoegerung_.count() > 0 || !s.wartendeAbos.empty()) {
            if (s.wartendeAbos.size() >= Sitzung::HoechsteWartendeAbos) {
                schreibe(s, "E|TEXT=Zu viele Abos in Arbeit");
                return;
            }
            s.wartendeAbos.emplace_back(jetztMs() + aboVerzoegerung_.count(), zeile);
            return;
        }
        nimmAbo(s, zeile);
    }
}

void SimSino::nimmFaelligeAbos(Sitzung& s, std::int64_t jetzt) {
    // Only the front is tested, so requests are taken in order of arrival even if a shorter delay
    // gave a later one an earlier moment.
    while (!s.wartendeAbos.empty() && s.wartendeAbos.front().first <= jetzt && !s.weg) {
        // Taken out before pop_front(), which destroys the queue's own string.
        const std::string zeile = std::move(s.wartendeAbos.front().second);
        s.wartendeAbos.pop_front();
        nimmAbo(s, zeile);
    }
}

void SimSino::nimmAbo(Sitzung& s, const std::string& zeile) {
    auto feld = [&](std::string_view schluessel) { return wertVon(zeile, schluessel); };
    Abo abo{feld("SYMBOL"), feld("EXCHANGE"), feld("MODE")};
    auto gleich = [&](const Sitzung::Stand& st) {
        return gleichOhneFall(st.abo.symbol, abo.symbol) &&
               gleichOhneFall(st.abo.exchange, abo.exchange);
    };
    // The old entry goes before the new request is checked. A repeated "QTS" therefore replaces
    // the mode and starts with fresh state, and "OFF" or an unknown mode leaves the title
    // unsubscribed.
    std::erase_if(s.abos, gleich);
    if (abo.symbol.empty() || abo.exchange.empty()) return;
    if (abo.modus == "OFF") {
        melde("Abo beendet: " + abo.symbol + " " + abo.exchange);
        return;
    }
    if (abo.modus != "L2" && abo.modus != "ALL" && abo.modus != "LTO") {
        schreibe(s, "E|TEXT=Unbekannter Modus " + abo.modus);
        return;
    }
    Sitzung::Stand st;
    st.abo = abo;
    st.instrument = instrument(abo.symbol, abo.exchange);
    // Streaming begins at the moment of taking; what happened before is available only through
    // "HQR".
    st.bisMs = jetztMs();
    s.abos.push_back(std::move(st));
    melde("Abo: " + abo.symbol + " " + abo.exchange + " " + abo.modus);
}

void SimSino::schreibe(Sitzung& s, const std::string& zeile) {
    // Lines written while stumm_ is on are dropped, not kept for later.
    if (stumm_ || !s.sock || s.weg) return;
    // Converted before it is split, so teilen_ counts bytes as sent, line ending included.
    const std::string bytes = zuAnsi(zeile) + (crlf_ ? "\r\n" : "\n");
    if (teilen_ <= 0) {
        s.sock->write(bytes.data(), static_cast<qint64>(bytes.size()));
        return;
    }
    // Ten bytes with teilen_ = 4 go out as 4, 4 and 2. The flush hands each piece to the system;
    // otherwise Qt would collect them in its write buffer.
    for (std::size_t p = 0; p < bytes.size(); p += static_cast<std::size_t>(teilen_)) {
        const std::size_t n = std::min(bytes.size() - p, static_cast<std::size_t>(teilen_));
        s.sock->write(bytes.data() + p, static_cast<qint64>(n));
        s.sock->flush();
    }
}

void SimSino::stroeme(Sitzung& s, std::int64_t jetzt) {
    for (auto& st : s.abos) {
        // True after the clock was set back or while the stream is delayed. bisMs stays as it is,
        // so nothing is repeated once time has passed it again.
        if (jetzt <= st.bisMs) continue;
        // Trades go out in each mode; "ALL" and "L2" add the best bid and ask, and only "L2" adds
        // the book.
        const bool kurse = st.abo.modus != "LTO";
        const bool tiefe = st.abo.modus == "L2";
        for (const simfeed::Ereignis& e : markt_.ereignisse(st.instrument, st.bisMs, jetzt)) {
            if (e.art == simfeed::Ereignisart::Handel)
                schreibe(s, kurszeile(st.abo, e.zeitMs, e.preis, e.groesse, "LAST"));
            if (kurse) {
                // A change of price or size is enough: a bid going from 5 to 7 pieces at the same
                // price writes one BID line and no ASK.
                if (e.kurs.geld != st.geld || e.kurs.geldGroesse != st.geldGroesse)
                    schreibe(s,
                             kurszeile(st.abo, e.zeitMs, e.kurs.geld, e.kurs.geldGroesse, "BID"));
                if (e.kurs.brief != st.brief || e.kurs.briefGroesse != st.briefGroesse)
                    schreibe(s,
                             kurszeile(st.abo, e.zeitMs, e.kurs.brief, e.kurs.briefGroesse, "ASK"));
                // Remembered even when schreibe() dropped the line, so after a silence the client
                // gets only new changes, not the missed ones.
                st.geld = e.kurs.geld;
                st.geldGroesse = e.kurs.geldGroesse;
                st.brief = e.kurs.brief;
                st.briefGroesse = e.kurs.briefGroesse;
            }
            if (tiefe && e.art == simfeed::Ereignisart::Kurs) {
                const simfeed::Tiefe buch = markt_.tiefe(st.instrument, e.zeitMs, 10);
                // Compares the book rank by rank and writes only what differs. Old prices 100, 99
                // against new 100, 98, 97 with equal sizes give lines for ranks 1 and 2.
                auto seite = [&](const std::vector<simfeed::Tiefenzeile>& neu,
                                 std::vector<simfeed::Tiefenzeile>& alt, const char* typ) {
                    for (std::size_t r = 0; r < neu.size(); ++r)
                        if (r >= alt.size() || alt[r].preis != neu[r].preis ||
                            alt[r].groesse != neu[r].groesse)
                            schreibe(s, kurszeile(st.abo, e.zeitMs, neu[r].preis, neu[r].groesse,
                                                  typ, static_cast<int>(r)));
                    alt = neu;
                };
                seite(buch.geld, st.tiefeGeld, "L2BID");
                seite(buch.brief, st.tiefeBrief, "L2ASK");
            }
        }
        // Moves on even when the span held no event, so each pass asks only for the time since the
        // previous one.
        st.bisMs = jetzt;
    }
    if (s.npr && jetzt - s.letzteNp >= kPositionenAlleMs) {
        s.letzteNp = jetzt;
        // The remainder is 0 to 20, so the position runs from -10 to 10. It rises by one each
        // minute and falls from 10 back to -10. The cast comes before the subtraction because the
        // hash is unsigned and could not go negative.
        for (const auto& st : s.abos) {
            // A position that moves every minute, the same for every run.
            const auto n = static_cast<long long>(
                               (std::hash<std::string>{}(st.abo.symbol) + jetzt / 60000) % 21) -
                           10;
            schreibe(s, "NP|NAME=" + st.abo.symbol + "|NETPOS=" + std::to_string(n) +
                            "|ACCOUNT=" + kKonto + "|SYMBOLS=" + st.abo.symbol);
        }
    }
}

void SimSino::takt() {
    // One time for all sessions, so a pass ends at the same moment for each client.
    const std::int64_t jetzt = jetztMs();
    for (auto& s : sitzungen_) {
        // weg is tested before each step because writing in one step can end the connection. A
        // subscription taken here starts at a time not before jetzt, so it streams nothing until a
        // later pass.
        if (!s->weg) nimmFaelligeAbos(*s, jetzt);
        if (!s->weg) sendeFaelligeHistorie(*s, jetzt);
        // The delay applies to the stream alone; history already reaches up to the undelayed now.
        if (!s->weg && s->apiformat) stroeme(*s, jetzt - stromVerspaetung_.count());
    }
}

void SimSino::setzeVerweigern(bool an) {
    if (an) {
        // Stops new connections only; existing ones stay up until trenneAlle().
        if (lauscher_) lauscher_->close();
        return;
    }
    // Does nothing if lausche() was never called or the server is listening already.
    if (lauscher_ && !lauscher_->isListening()) lausche(port_);
}

void SimSino::setzeLoginAusstehend(bool an) {
    loginAusstehend_ = an;
    if (an) {
        melde("Login-Dialog offen: keine Verbindungen");
        trenneAlle();
    }
    // The dialog and "verweigern" share one listening state, so ending the dialog also lifts a
    // refusal set by hand.
    setzeVerweigern(an);
}

void SimSino::bestaetigeLogin() {
    // Counts each press, including those made while no login was pending.
    ++loginBestaetigungen_;
    if (!loginAusstehend_) return;
    melde("Login bestätigt");
    setzeLoginAusstehend(false);
}

namespace {

class LoginFenster final : public DaveModul::Fensterliste {
  public:
    explicit LoginFenster(SimSino& sim) : sim_(sim) {}
    bool verfuegbar() override { return true; }
    // Window 1 is present at all times with a similar title, so a search must match the title
    // exactly. The length 23 is 19 characters of title, the NUL and 3 characters behind it;
    // without it the string would end at the NUL.
    std::vector<Fenster> fenster() override {
        std::vector<Fenster> f{{1, std::string("Login | sino MX_pro - Hinweis")}};
        // The title as the window system hands it: a buffer with its NUL.
        if (sim_.loginAusstehend()) f.push_back({2, std::string("Login | sino MX_pro\0xyz", 23)});
        return f;
    }
    void nachOben(std::uint64_t) override {}
    void aktiviere(std::uint64_t) override {}
    void drueckeEingabe(std::uint64_t kennung) override {
        // Return in any other window changes nothing.
        if (kennung == 2) sim_.bestaetigeLogin();
    }

  private:
    SimSino& sim_;
};

}  // namespace

std::unique_ptr<DaveModul::Fensterliste> SimSino::loginFenster() {
    return std::make_unique<LoginFenster>(*this);
}

void SimSino::trenneAlle() {
    for (auto& s : sitzungen_)
        if (s->sock && !s->weg) {
            // Set before the disconnect, so writes stop and the counts drop at once, without
            // waiting for the signal.
            s->weg = true;
            s->sock->disconnectFromHost();
        }
    // Deferred because callers may be inside a handler of one of these sessions.
    QTimer::singleShot(0, kontext_, [this] { raeumeAuf(); });
}

void SimSino::sendeFehler(const std::string& text) { sendeZeile("E|TEXT=" + text); }

void SimSino::sendeZeile(const std::string& zeile) {
    // Goes to each client, whether or not it sent "APIFORMAT"; stumm_, teilen_ and crlf_ still
    // apply.
    for (auto& s : sitzungen_) schreibe(*s, zeile);
}

int SimSino::anzahlVerbindungen() const {
    int n = 0;
    for (const auto& s : sitzungen_) n += s->weg ? 0 : 1;
    return n;
}

std::vector<SimSino::Abo> SimSino::abos() const {
    std::vector<Abo> r;
    for (const auto& s : sitzungen_)
        if (!s->weg)
            for (const auto& st : s->abos) r.push_back(st.abo);
    return r;
}

bool SimSino::positionsUpdates() const {
    for (const auto& s : sitzungen_)
        if (!s->weg && s->npr) return true;
    return false;
}

std::string SimSino::hilfetext() {
    // Written by hand beside befehl(): a command added or changed there needs its line here.
    return "Befehle (eine Zeile je Befehl):\n"
           "  verweigern an|aus   neue Verbindungen ablehnen (Port schließen) oder wieder "
           "annehmen\n"
           "  trennen             alle Verbindungen trennen\n"
           "  stumm an|aus        nichts mehr senden / wieder senden\n"
           "  teilen <n>          jede Zeile in Stücken zu n Bytes senden (0: ganz)\n"
           "  crlf an|aus         Zeilen mit CR LF beenden\n"
           "  fehler <text>       eine Zeile \"E|TEXT=<text>\" an alle Clients\n"
           "  zeile <text>        eine beliebige Zeile an alle Clients\n"
           "  login an|ok         Login-Dialog offen (trennt, keine Verbindungen) / bestätigen\n"
           "  langsam <sekunden>  Historie (HQR) über so viele Sekunden verteilt senden (0: "
           "sofort)\n"
           "  uhr <sekunden>      Uhr der Plattform so viele Sekunden vor (negativ: nach) der "
           "des PCs\n"
           "  abo <sekunden>      Abos (QTS) erst so viele Sekunden später annehmen (0: "
           "sofort)\n"
           "  treffer <n>         Suchantworten (S) mit n Ergebnissen\n"
           "  lesart früher|später  eine Startzeit der doppelten (oder ausgelassenen) Stunde\n"
           "                      der Zeitumstellung als den früheren oder späteren Zeitpunkt "
           "lesen\n"
           "  leer <n>            die nächsten n Historienanfragen ohne Kurse beantworten\n"
           "  hilfe               diese Liste\n";
}

bool SimSino::befehl(const std::string& eingabe) {
    // Splits at the first space only, so the text of "fehler" and "zeile" keeps its inner spaces.
    // A known word with an unfit argument matches no branch and returns false, like an unknown
    // word. Seconds become milliseconds: "uhr -1.5" sets -1500. "abo" and "leer" raise negative
    // numbers to 0, while "uhr" needs the sign.
    const std::string zeile(trimmeLeer(eingabe));
    const std::size_t p = zeile.find(' ');
    const std::string wort = zeile.substr(0, p);
    const std::string rest =
        p == std::string::npos ? std::string() : std::string(trimmeLeer(zeile.substr(p + 1)));
    if (wort == "verweigern" && (rest == "an" || rest == "aus"))
        setzeVerweigern(rest == "an");
    else if (wort == "trennen")
        trenneAlle();
    else if (wort == "stumm" && (rest == "an" || rest == "aus"))
        setzeStumm(rest == "an");
    else if (wort == "teilen" && !rest.empty())
        setzeTeilen(static_cast<int>(zahlAmAnfang(rest)));
    else if (wort == "crlf" && (rest == "an" || rest == "aus"))
        setzeCrLf(rest == "an");
    else if (wort == "fehler")
        sendeFehler(rest);
    else if (wort == "zeile")
        sendeZeile(rest);
    else if (wort == "login" && rest == "an")
        setzeLoginAusstehend(true);
    else if (wort == "login" && rest == "ok")
        bestaetigeLogin();
    else if (wort == "langsam" && !rest.empty())
        setzeHistoriendauer(
            std::chrono::milliseconds(static_cast<std::int64_t>(zahlAmAnfang(rest) * 1000.0)));
    else if (wort == "uhr" && !rest.empty())
        setzeUhrversatz(
            std::chrono::milliseconds(static_cast<std::int64_t>(zahlAmAnfang(rest) * 1000.0)));
    else if (wort == "abo" && !rest.empty())
        setzeAboVerzoegerung(std::chrono::milliseconds(
            static_cast<std::int64_t>(std::max(0.0, zahlAmAnfang(rest)) * 1000.0)));
    else if (wort == "lesart" && (rest == "früher" || rest == "frueher"))
        setzeLesart(Faltung::Frueher);
    else if (wort == "lesart" && (rest == "später" || rest == "spaeter"))
        setzeLesart(Faltung::Spaeter);
    else if (wort == "leer" && !rest.empty())
        setzeLeereAntworten(static_cast<int>(std::max(0.0, zahlAmAnfang(rest))));
    else if (wort == "treffer" && !rest.empty())
        setzeSuchergebnisse(static_cast<int>(zahlAmAnfang(rest)));
    else
        return false;
    return true;
}

// ---- History and search ----------------------------------------------------------

namespace {

// STARTDATE YYYYMMDD and STARTTIME HHMMSS (local) as milliseconds since 1970
// UTC, read by `lesart` where the local time names two instants or none.
std::optional<std::int64_t> startMs(const std::string& datum, const std::string& zeit,
                                    Faltung lesart) {
    auto ziffern = [](const std::string& t, std::size_t n) {
        return t.size() == n && t.find_first_not_of("0123456789") == std::string::npos;
    };
    // Only digits of the exact length pass, so the stoi calls below cannot throw.
    if (!ziffern(datum, 8) || !ziffern(zeit, 6)) return std::nullopt;
    const int j = std::stoi(datum.substr(0, 4)), mo = std::stoi(datum.substr(4, 2)),
              t = std::stoi(datum.substr(6, 2));
    const int h = std::stoi(zeit.substr(0, 2)), mi = std::stoi(zeit.substr(2, 2)),
              se = std::stoi(zeit.substr(4, 2));
    // Years the clock conversion carries.
    if (j < 1970 || j > 2200 || mo < 1 || mo > 12 || t < 1 || t > 31 || h > 23 || mi > 59 ||
        se > 59)
        return std::nullopt;
    const double ole = oleDatum(j, mo, t) + oleZeit(h, mi, se);
    std::int64_t ms = unixMsAusOle(ole, lesart);
    // Converts the result back to local time. If hour or minute differ, the requested time did not
    // exist on that day.
    const Datumsteile gelesen = teileAusOle(oleAusUnixMs(ms));
    if (gelesen.stunde != h || gelesen.minute != mi) {
        // A time the clocks skipped, read with the offset before the skip:
        // the later instant. The earlier has the offset after it.
        const auto abweichung = [](std::int64_t m) {
            return utcAbweichungSekunden(
                std::chrono::system_clock::time_point(std::chrono::milliseconds(m)));
        };
        // Example with an offset of 3600 s before the skip and 7200 s after: 02:30 was read as
        // 01:30 UTC. The offset a day earlier gives a difference of 3600 s, and taking it off
        // yields 00:30 UTC.
        if (lesart == Faltung::Frueher) ms -= (abweichung(ms) - abweichung(ms - 86400000)) * 1000;
    }
    return ms;
}

}  // namespace

std::vector<std::string> SimSino::historienzeilen(const std::string& symbol, const std::string& exchange,
                                                  std::int64_t abMs, std::int64_t bisMs) const {
    const Abo abo{symbol, exchange, "HQR"};
    // With abMs = 10000 the span opens after 9499, so a trade at 9500 is still examined. One at
    // 9600 rounds to second 10 and is kept, one at 9501 to 9999 likewise.
    std::vector<std::string> zeilen;
    // Every trade whose second (as the client rounds it) is not before the
    // start: what the stream sent for those seconds. The earliest such trade
    // lies half a second before the start, so the market's span (which
    // leaves out its lower end) opens a millisecond earlier.
    if (abMs < bisMs)
        for (const simfeed::Ereignis& e :
             markt_.ereignisse(instrument(symbol, exchange), abMs - 501, bisMs))
            if (e.art == simfeed::Ereignisart::Handel &&
                rundeHalbGerade(static_cast<double>(e.zeitMs) / 1000.0) * 1000.0 >= static_cast<double>(abMs))
                zeilen.push_back(kurszeile(abo, e.zeitMs, e.preis, e.groesse, "LAST"));
    // Added even when there are no trades, so the result is never empty. The status count (size -
    // 1) and the division by n in verarbeiteHistorieUndSuche() depend on that.
    zeilen.push_back("HQE|SYMBOL=" + symbol + "|EXCHANGE=" + exchange);
    return zeilen;
}

// Returns true when the line was an "HQR" or "S", even a faulty one, so that verarbeite() stops
// there.
bool SimSino::verarbeiteHistorieUndSuche(Sitzung& s, const std::string& typ,
                                         const std::string& zeile) {
    if (typ == "HQR") {
        const Abo abo{wertVon(zeile, "SYMBOL"), wertVon(zeile, "EXCHANGE"), "HQR"};
        const auto ab =
            startMs(wertVon(zeile, "STARTDATE"), wertVon(zeile, "STARTTIME"), lesart_);
        // Checked before leereAntworten_, so an invalid request does not use up one of the empty
        // answers.
        if (abo.symbol.empty() || abo.exchange.empty() || !ab) {
            schreibe(s, "E|TEXT=Ungültige Historienanfrage");
            return true;
        }
        if (leereAntworten_ > 0) {
            --leereAntworten_;
            melde("Historie: " + abo.symbol + " " + abo.exchange + ", leer beantwortet");
            schreibe(s, "HQE|SYMBOL=" + abo.symbol + "|EXCHANGE=" + abo.exchange);
            return true;
        }
        const std::int64_t jetzt = jetztMs();
        // Only then can the answer go out as one block of plain lines; a delay, pieces, CR LF or
        // silence need each line handled by itself.
        const bool ganz = historiendauer_.count() <= 0 && teilen_ <= 0 && !crlf_ && !stumm_;
        // Contains the current millisecond, so a stored answer serves only requests handled at the
        // same clock value. The start is already resolved to an instant, so a change of lesart_
        // cannot hit a wrong entry.
        const std::string schluessel = abo.symbol + "|" + abo.exchange + "|" + std::to_string(*ab) +
                                       "|" + std::to_string(jetzt);
        if (ganz)
            for (const auto& [k, bytes] : historienspeicher_)
                if (k == schluessel) {
                    if (s.sock && !s.weg)
                        s.sock->write(bytes.data(), static_cast<qint64>(bytes.size()));
                    return true;
                }
        std::vector<std::string> zeilen = historienzeilen(abo.symbol, abo.exchange, *ab, jetzt);
        melde("Historie: " + abo.symbol + " " + abo.exchange + ", " +
              std::to_string(zeilen.size() - 1) + " Zeilen");
        if (ganz) {
            std::string bytes;
            for (const auto& z : zeilen) {
                bytes += z;
                bytes += '\n';
            }
            // Converted once and stored in that form, so a repeat is written without further work.
            bytes = zuAnsi(bytes);
            if (s.sock && !s.weg) s.sock->write(bytes.data(), static_cast<qint64>(bytes.size()));
            // Keeps at most 32 answers; the oldest goes first.
            if (historienspeicher_.size() >= 32)
                historienspeicher_.erase(historienspeicher_.begin());
            historienspeicher_.emplace_back(schluessel, std::move(bytes));
            return true;
        }
        const std::int64_t dauer = historiendauer_.count();
        const auto n = static_cast<std::int64_t>(zeilen.size());
        // Spreads the lines evenly: with dauer = 10000 and n = 4 they are due after 2500, 5000,
        // 7500 and 10000 ms, so "HQE" arrives at the full duration.
        for (std::int64_t k = 0; k < n; ++k)
            s.historie.emplace_back(dauer > 0 ? jetzt + dauer * (k + 1) / n : jetzt,
                                    std::move(zeilen[static_cast<std::size_t>(k)]));
        // Without a duration the lines are due now and need not wait for takt(), but they still
        // queue behind slow lines of an earlier request.
        if (dauer <= 0) sendeFaelligeHistorie(s, jetzt);
        return true;
    }
    if (typ == "S") {
        const std::string text = wertVon(zeile, "SEARCH");
        const std::string boerse = wertVon(zeile, "EXCHANGES");
        // A negative setting counts as 0 and gives "SR|COUNT=0" without results.
        const int n = std::max(0, suchergebnisse_);
        std::string antwort = "SR|COUNT=" + std::to_string(n);
        for (int i = 0; i < n; ++i) {
            const std::string nr = std::to_string(i);
            // A single result carries the search text itself; several get their index appended, so
            // "ABC" with n = 2 gives ABC0 and ABC1. SCORE falls from 100 to 1 and starts again at
            // the 101st result.
            const std::string symbol = n == 1 ? text : text + nr;
            antwort += "|NAME." + nr + "=" + symbol + " Simulierte AG|SYMBOL." + nr + "=" + symbol +
                       "|EXCHANGE." + nr + "=" + (boerse.empty() ? "ETR" : boerse) + "|SCORE." +
                       nr + "=" + std::to_string(100 - (i % 100));
        }
        schreibe(s, antwort);
        return true;
    }
    return false;
}

void SimSino::sendeFaelligeHistorie(Sitzung& s, std::int64_t jetzt) {
    // These switches take effect in schreibe(), so the lines pass through it singly. During
    // silence due lines leave the queue unsent.
    if (teilen_ > 0 || crlf_ || stumm_) {
        while (!s.historie.empty() && s.historie.front().first <= jetzt) {
            schreibe(s, s.historie.front().second);
            s.historie.pop_front();
        }
        return;
    }
    // What is due goes out in one write, as a server sends a stored answer.
    std::string bytes;
    // Stops at the first line not yet due, which keeps answers in the order they were queued.
    while (!s.historie.empty() && s.historie.front().first <= jetzt) {
        bytes += s.historie.front().second;
        bytes += '\n';
        s.historie.pop_front();
    }
    if (!bytes.empty() && s.sock && !s.weg) {
        const std::string ansi = zuAnsi(bytes);
        s.sock->write(ansi.data(), static_cast<qint64>(ansi.size()));
    }
}

std::size_t SimSino::offeneHistorie() const {
    // Includes sessions marked weg until raeumeAuf() erases them.
    std::size_t n = 0;
    for (const auto& s : sitzungen_) n += s->historie.size();
    return n;
}

}  // namespace vqx::dave::sim
