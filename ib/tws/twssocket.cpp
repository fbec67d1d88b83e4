#include "ib/tws/twssocket.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTimer>

#include "ib/tws/simtws.h"

namespace vqx::tws {

namespace {

TwsSocketControl::Wartehilfe& wartehilfe() {
    static TwsSocketControl::Wartehilfe h;
    return h;
}

// The listener when none is bound: messages are still read (and checked).
TwsEreignisse& niemand() {
    static TwsEreignisse e;
    return e;
}

}  // namespace

void TwsSocketControl::setzeWartehilfe(Wartehilfe hilfe) { wartehilfe() = std::move(hilfe); }

TwsSocketControl::TwsSocketControl() = default;

TwsSocketControl::~TwsSocketControl() {
    *lebt_ = false;
    if (socket_) {
        QObject::disconnect(socket_, nullptr, &kontext_, nullptr);
        socket_->abort();
        // Inside one of the socket's own signals it may only go later.
        if (lesend_ > 0) {
            socket_->setParent(nullptr);
            socket_->deleteLater();
        } else {
            delete socket_;
        }
        socket_ = nullptr;
    }
}

// --- connection -------------------------------------------------------------------

QTcpSocket* TwsSocketControl::oeffneSocket(const std::string& host, int port) {
    socket_ = new QTcpSocket(&kontext_);
    socket_->connectToHost(QString::fromStdString(host.empty() ? std::string("127.0.0.1") : host),
                           static_cast<quint16>(port));
    return socket_;
}

void TwsSocketControl::scheitern(int code, const std::string& text) {
    disconnect();
    spaeter([code, text](TwsEreignisse& e) { e.errMsg(-1, code, text, ""); });
}

bool TwsSocketControl::beginneVerbindung(int port) {
    if (socket_ && (!verbindungszeit_.empty() || verbindet_)) {
        spaeter([](TwsEreignisse& e) { e.errMsg(-1, fehlercode::SchonVerbunden, twsMeldungstext(501), ""); });
        return false;
    }
    disconnect();
    if (port <= 0 || port > 65535) {
        scheitern(fehlercode::KeineVerbindung, twsMeldungstext(502));
        return false;
    }
    return true;
}

void TwsSocketControl::connect(const std::string& host, int port, int clientId, bool extraAuth) {
    (void)extraAuth;
    if (!beginneVerbindung(port)) return;

    oeffneSocket(host, port);
    if (!socket_->waitForConnected(static_cast<int>(kVerbindenWarten.count())))
        return scheitern(fehlercode::KeineVerbindung, twsMeldungstext(502));
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket_->write(handshakeAnfrage().data(), static_cast<qint64>(handshakeAnfrage().size()));

    HandshakeAntwort antwort;
    std::string fehler;
    if (!wartenAufHandshake(antwort, fehler)) return scheitern(fehlercode::KeineVerbindung, fehler);
    nachHandshake(antwort, clientId);
}

void TwsSocketControl::verbindeImHintergrund(const std::string& host, int port, int clientId, bool extraAuth) {
    (void)extraAuth;
    if (!beginneVerbindung(port)) return;
    verbindet_ = true;
    oeffneSocket(host, port);
    QObject::connect(socket_, &QTcpSocket::connected, &kontext_, [this] {
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket_->write(handshakeAnfrage().data(), static_cast<qint64>(handshakeAnfrage().size()));
    });
    QObject::connect(socket_, &QTcpSocket::readyRead, &kontext_, [this, clientId] {
        ++lesend_;
        handshakeImHintergrund(clientId);
        --lesend_;
    });
    // Inside the socket's own signal it may only go later (lesend_).
    const auto weg = [this] {
        if (!verbindet_) return;
        ++lesend_;
        scheitern(fehlercode::KeineVerbindung, twsMeldungstext(502));
        --lesend_;
    };
    QObject::connect(socket_, &QTcpSocket::disconnected, &kontext_, weg);
    QObject::connect(socket_, &QTcpSocket::errorOccurred, &kontext_, weg);
}

void TwsSocketControl::handshakeImHintergrund(int clientId) {
    if (!verbindet_ || !socket_) return;
    QByteArray d = socket_->readAll();
    leser_.fuettere(d.constData(), static_cast<std::size_t>(d.size()));
    HandshakeAntwort antwort;
    std::string fehler;
    if (!leseHandshake(antwort, fehler)) return;
    if (!fehler.empty()) return scheitern(fehlercode::KeineVerbindung, fehler);
    QObject::disconnect(socket_, nullptr, &kontext_, nullptr);
    nachHandshake(antwort, clientId);
}

TwsControl::Verbindungsstand TwsSocketControl::verbindungsstand() const {
    if (verbindet_) return Verbindungsstand::Verbindet;
    return verbindungszeit_.empty() ? Verbindungsstand::Getrennt : Verbindungsstand::Verbunden;
}

void TwsSocketControl::nachHandshake(const HandshakeAntwort& antwort, int clientId) {
    verbindet_ = false;
    if (antwort.serverVersion < kMinServerVersion || antwort.serverVersion > kMaxServerVersion)
        return scheitern(fehlercode::VersionZuAlt,
                         "Die TWS meldet die Server-Version " + std::to_string(antwort.serverVersion) +
                             "; unterstützt werden die Versionen " + std::to_string(kMinServerVersion) + " bis " +
                             std::to_string(kMaxServerVersion) +
                             ". Bitte eine aktuelle TWS oder ein aktuelles IB Gateway verwenden.");

    serverVersion_ = antwort.serverVersion;
    verbindungszeit_ = antwort.verbindungszeit.empty() ? std::string("-") : antwort.verbindungszeit;
    socket_->write(startApi(clientId).data(), static_cast<qint64>(startApi(clientId).size()));

    QObject::connect(socket_, &QTcpSocket::readyRead, &kontext_, [this] { lies(); });
    QObject::connect(socket_, &QTcpSocket::disconnected, &kontext_, [this] {
        // Whatever came before the end is still delivered, then the end.
        auto lebt = lebt_;
        lies();
        if (*lebt && socket_) beende(true, 0, {});
    });
    QObject::connect(socket_, &QTcpSocket::errorOccurred, &kontext_, [this](QAbstractSocket::SocketError f) {
        if (f == QAbstractSocket::RemoteHostClosedError || !socket_) return;  // disconnected follows
        beende(false, fehlercode::SocketProblem,
               "Problem mit der Socket-Verbindung zur TWS: " + socket_->errorString().toStdString());
    });
    // Messages that came with the handshake's answer.
    if (leser_.gepuffert() > 0) QTimer::singleShot(0, &kontext_, [this] { lies(); });
}

bool TwsSocketControl::leseHandshake(HandshakeAntwort& antwort, std::string& fehler) {
    std::string nutzlast;
    switch (leser_.naechste(nutzlast)) {
        case RahmenLeser::Stand::Nachricht:
            try {
                antwort = leseHandshakeAntwort(nutzlast);
            } catch (const ProtokollFehler& e) {
                fehler = std::string("Unlesbare Antwort der TWS beim Verbinden: ") + e.what();
            }
            return true;
        case RahmenLeser::Stand::Fehler:
            fehler = "Unzulässige Nachrichtenlänge " + std::to_string(leser_.letzteLaenge()) +
                     " von der TWS beim Verbinden";
            return true;
        case RahmenLeser::Stand::Unvollstaendig: break;
    }
    return false;
}

bool TwsSocketControl::wartenAufHandshake(HandshakeAntwort& antwort, std::string& fehler) {
    QDeadlineTimer frist(kVerbindenWarten);
    for (;;) {
        QByteArray d = socket_->readAll();
        leser_.fuettere(d.constData(), static_cast<std::size_t>(d.size()));
        if (leseHandshake(antwort, fehler)) return fehler.empty();
        if (frist.hasExpired() || socket_->state() != QAbstractSocket::ConnectedState) {
            fehler = twsMeldungstext(502);
            return false;
        }
        if (auto& hilfe = wartehilfe()) {
            hilfe();
            socket_->waitForReadyRead(1);
        } else {
            socket_->waitForReadyRead(static_cast<int>(std::max<qint64>(1, frist.remainingTime())));
        }
    }
}

void TwsSocketControl::disconnect() {
    verbindet_ = false;
    if (socket_) {
        QObject::disconnect(socket_, nullptr, &kontext_, nullptr);
        socket_->abort();
        if (lesend_ > 0)
            socket_->deleteLater();
        else
            delete socket_;
        socket_ = nullptr;
    }
    leser_.leere();
    verbindungszeit_.clear();
    serverVersion_ = 0;
    spaeter_.clear();
}

void TwsSocketControl::beende(bool melden, int code, const std::string& text) {
    verbindet_ = false;
    if (socket_) {
        QObject::disconnect(socket_, nullptr, &kontext_, nullptr);
        socket_->abort();
        socket_->deleteLater();  // possibly inside its own signal
        socket_ = nullptr;
    }
    leser_.leere();
    verbindungszeit_.clear();
    serverVersion_ = 0;
    if (code != 0) spaeter([code, text](TwsEreignisse& e) { e.errMsg(-1, code, text, ""); });
    if (melden) spaeter([](TwsEreignisse& e) { e.connectionClosed(); });
}

// --- reading ------------------------------------------------------------------------

void TwsSocketControl::lies() {
    if (!socket_) return;
    auto lebt = lebt_;
    ++lesend_;
    // A handler may let events run (a paced wait): a nested call goes on with
    // the following messages, as the control's events did. The socket does not
    // signal again for bytes that came meanwhile, so every turn looks itself.
    std::string nutzlast;
    const int version = serverVersion_;
    for (;;) {
        if (socket_->bytesAvailable() > 0) {
            QByteArray d = socket_->readAll();
            leser_.fuettere(d.constData(), static_cast<std::size_t>(d.size()));
        }
        RahmenLeser::Stand s = leser_.naechste(nutzlast);
        if (s == RahmenLeser::Stand::Unvollstaendig) {
            if (socket_->bytesAvailable() > 0) continue;
            break;
        }
        if (s == RahmenLeser::Stand::Fehler) {
            beende(true, fehlercode::FalscheLaenge,
                   "Unzulässige Nachrichtenlänge " + std::to_string(leser_.letzteLaenge()) +
                       " von der TWS: Verbindung getrennt");
            break;
        }
        try {
            dekodiereEreignis(nutzlast, version, empfaenger_ ? *empfaenger_ : niemand(), lebt.get());
        } catch (const ProtokollFehler& e) {
            if (!*lebt) return;
            if (!socket_) break;
            beende(true, fehlercode::FehlerhafteNachricht,
                   std::string("Fehlerhafte Nachricht der TWS (") + e.what() + "): Verbindung getrennt");
            break;
        }
        if (!*lebt) return;
        if (!socket_) break;  // a handler disconnected
    }
    --lesend_;
}

// --- deferred events ------------------------------------------------------------------

void TwsSocketControl::spaeter(std::function<void(TwsEreignisse&)> ereignis) {
    spaeter_.push_back(std::move(ereignis));
    if (spaeterGeplant_) return;
    spaeterGeplant_ = true;
    QTimer::singleShot(0, &kontext_, [this] { liefereSpaeter(); });
}

void TwsSocketControl::liefereSpaeter() {
    spaeterGeplant_ = false;
    auto lebt = lebt_;
    while (!spaeter_.empty()) {
        auto e = std::move(spaeter_.front());
        spaeter_.pop_front();
        if (empfaenger_) e(*empfaenger_);
        if (!*lebt) return;
    }
}

// --- requests -------------------------------------------------------------------------

void TwsSocketControl::sende(const std::string& rahmen, int id) {
    if (!socket_ || verbindungszeit_.empty()) {
        spaeter([id](TwsEreignisse& e) { e.errMsg(id, fehlercode::NichtVerbunden, twsMeldungstext(504), ""); });
        return;
    }
    socket_->write(rahmen.data(), static_cast<qint64>(rahmen.size()));
    socket_->flush();  // requests go out in the order they were made, at once
}

void TwsSocketControl::reqCurrentTime() { sende(tws::reqCurrentTime(), -1); }

void TwsSocketControl::reqMktData(int tickerId, const std::string& symbol, const std::string& secType,
                                  const std::string& expiry, double strike, const std::string& right,
                                  const std::string& multiplier, const std::string& exchange,
                                  const std::string& primaryExchange, const std::string& currency,
                                  const std::string& genericTicks, bool snapshot, bool regulatorySnapshot,
                                  const TwsTagList& mktDataOptions) {
    TwsContract c;
    c.symbol = symbol;
    c.secType = secType;
    c.expiry = expiry;
    c.strike = strike;
    c.right = right;
    c.multiplier = multiplier;
    c.exchange = exchange;
    c.primaryExchange = primaryExchange;
    c.currency = currency;
    sende(tws::reqMktData(serverVersion_, tickerId, c, genericTicks, snapshot, regulatorySnapshot, mktDataOptions),
          tickerId);
}

void TwsSocketControl::reqMktDataByLocalSymbol(int tickerId, const std::string& localSymbol,
                                               const std::string& secType, const std::string& exchange,
                                               const std::string& primaryExchange, const std::string& currency,
                                               const std::string& genericTicks, bool snapshot,
                                               bool regulatorySnapshot, const TwsTagList& mktDataOptions) {
    TwsContract c;
    c.localSymbol = localSymbol;
    c.secType = secType;
    c.exchange = exchange;
    c.primaryExchange = primaryExchange;
    c.currency = currency;
    sende(tws::reqMktData(serverVersion_, tickerId, c, genericTicks, snapshot, regulatorySnapshot, mktDataOptions),
          tickerId);
}

void TwsSocketControl::reqMktDepth(int tickerId, const std::string& symbol, const std::string& secType,
                                   const std::string& expiry, double strike, const std::string& right,
                                   const std::string& multiplier, const std::string& exchange,
                                   const std::string& currency, int numRows, bool isSmartDepth,
                                   const TwsTagList& mktDepthOptions) {
    TwsContract c;
    c.symbol = symbol;
    c.secType = secType;
    c.expiry = expiry;
    c.strike = strike;
    c.right = right;
    c.multiplier = multiplier;
    c.exchange = exchange;
    c.currency = currency;
    sende(tws::reqMktDepth(serverVersion_, tickerId, c, numRows, isSmartDepth, mktDepthOptions), tickerId);
}

void TwsSocketControl::reqMktDepthByLocalSymbol(int tickerId, const std::string& localSymbol,
                                                const std::string& secType, const std::string& exchange,
                                                const std::string& currency, int numRows, bool isSmartDepth,
                                                const TwsTagList& mktDepthOptions) {
    TwsContract c;
    c.localSymbol = localSymbol;
    c.secType = secType;
    c.exchange = exchange;
    c.currency = currency;
    sende(tws::reqMktDepth(serverVersion_, tickerId, c, numRows, isSmartDepth, mktDepthOptions), tickerId);
}

void TwsSocketControl::cancelMktData(int tickerId) { sende(tws::cancelMktData(tickerId), tickerId); }

void TwsSocketControl::cancelMktDepth(int tickerId, bool isSmartDepth) {
    sende(tws::cancelMktDepth(tickerId, isSmartDepth), tickerId);
}

void TwsSocketControl::reqAccountUpdates(bool subscribe, const std::string& accountName) {
    sende(tws::reqAccountUpdates(subscribe, accountName), -1);
}

void TwsSocketControl::reqContractDetails(int reqId, const TwsContract& contract) {
    sende(tws::reqContractDetails(serverVersion_, reqId, contract), reqId);
}

void TwsSocketControl::reqHistoricalData(int tickerId, const TwsContract& contract, const std::string& endDateTime,
                                         const std::string& durationStr, const std::string& barSizeSetting,
                                         const std::string& whatToShow, bool useRTH, int formatDate,
                                         bool keepUpToDate, const TwsTagList& chartOptions) {
    sende(tws::reqHistoricalData(serverVersion_, tickerId, contract, endDateTime, durationStr, barSizeSetting,
                                 whatToShow, useRTH, formatDate, keepUpToDate, chartOptions),
          tickerId);
}

}  // namespace vqx::tws
