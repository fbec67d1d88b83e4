#include "ib/tws/simtwssocket.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

#include "ib/tws/twscodec.h"

namespace vqx::tws {

namespace {

// The events of one client's SimTws as messages; the end of the connection
// and a broken socket become the socket's close.
class SitzungsKodierer final : public EreignisKodierer {
public:
    using EreignisKodierer::EreignisKodierer;
    bool schliessen = false;
    bool abbrechen = false;
    void connectionClosed() override { schliessen = true; }
    void errMsg(int id, int code, const std::string& text, const std::string& json) override {
        if (code == -1) {  // the simulated socket breaks: the client sees the connection end
            abbrechen = true;
            return;
        }
        EreignisKodierer::errMsg(id, code, text, json);
    }
};

}  // namespace

struct SimTwsSocketServer::Sitzung {
    QTcpSocket* socket = nullptr;
    std::string name;  // peer address for the status lines
    RahmenLeser leser;
    std::string nutzlast;
    int version = 0;  // 0 until the handshake is answered
    bool gestartet = false;
    bool ende = false;
    std::unique_ptr<SimTws> sim;
    std::unique_ptr<SitzungsKodierer> kodierer;
};

// The client is gone: its client id is free again at the TWS.
void SimTwsSocketServer::gibFrei(Sitzung& s) {
    if (!s.sim) return;
    try {
        s.sim->disconnect();
    } catch (const std::exception&) {
    }
}

SimTwsSocketServer::SimTwsSocketServer(std::shared_ptr<SimTwsServer> tws) : tws_(std::move(tws)) {}

SimTwsSocketServer::~SimTwsSocketServer() {
    for (auto& s : sitzungen_) {
        if (s->socket) {
            QObject::disconnect(s->socket, nullptr, nullptr, nullptr);
            s->socket->abort();
            delete s->socket;
        }
    }
    sitzungen_.clear();
    delete taktgeber_;
    delete lauscher_;
}

bool SimTwsSocketServer::lausche(int port) {
    if (!lauscher_) {
        lauscher_ = new QTcpServer;
        QObject::connect(lauscher_, &QTcpServer::newConnection, [this] { neueVerbindung(); });
    }
    // Loopback only: the simulator is no service for other machines.
    if (!lauscher_->listen(QHostAddress::LocalHost, static_cast<quint16>(port))) {
        fehler_ = lauscher_->errorString().toStdString();
        return false;
    }
    return true;
}

int SimTwsSocketServer::port() const { return lauscher_ ? lauscher_->serverPort() : 0; }

void SimTwsSocketServer::starteTaktgeber(std::chrono::milliseconds intervall) {
    if (!taktgeber_) {
        taktgeber_ = new QTimer;
        QObject::connect(taktgeber_, &QTimer::timeout, [this] { takt(); });
    }
    taktgeber_->start(static_cast<int>(intervall.count()));
}

void SimTwsSocketServer::melde(const std::string& text) {
    if (status_) status_(text);
}

SimTws* SimTwsSocketServer::verbindung(int clientId) {
    for (auto& s : sitzungen_)
        if (!s->ende && s->sim && s->sim->verbunden() && s->sim->clientId() == clientId) return s->sim.get();
    return nullptr;
}

int SimTwsSocketServer::anzahlVerbindungen() const {
    return static_cast<int>(std::count_if(sitzungen_.begin(), sitzungen_.end(), [](const auto& s) { return !s->ende; }));
}

void SimTwsSocketServer::neueVerbindung() {
    raeumeAuf();
    while (QTcpSocket* sock = lauscher_->nextPendingConnection()) {
        if (tws_->verweigert()) {  // as a TWS that does not take API clients
            sock->abort();
            sock->deleteLater();
            continue;
        }
        auto s = std::make_unique<Sitzung>();
        s->socket = sock;
        // Ticks go out as they come: no waiting for the peer's acknowledgement.
        sock->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        s->name = sock->peerAddress().toString().toStdString() + ":" + std::to_string(sock->peerPort());
        Sitzung* roh = s.get();
        QObject::connect(sock, &QTcpSocket::readyRead, [this, roh] { lies(*roh); });
        QObject::connect(sock, &QTcpSocket::disconnected, [this, roh] {
            if (roh->ende) return;
            roh->ende = true;
            gibFrei(*roh);
            melde("Client " + roh->name + " hat die Verbindung beendet");
        });
        sitzungen_.push_back(std::move(s));
    }
}

void SimTwsSocketServer::trenne(Sitzung& s, const std::string& grund) {
    if (s.ende) return;
    s.ende = true;
    gibFrei(s);
    melde("Verbindung zu " + s.name + " getrennt: " + grund);
    s.socket->abort();
}

void SimTwsSocketServer::lies(Sitzung& s) {
    if (s.ende) return;
    QByteArray d = s.socket->readAll();
    s.leser.fuettere(d.constData(), static_cast<std::size_t>(d.size()));
    if (s.version == 0) {
        if (s.leser.gepuffert() < 4) return;
        if (!s.leser.nimmRoh(std::string_view("API\0", 4))) return trenne(s, "kein Handshake der API");
    }
    for (;;) {
        RahmenLeser::Stand st = s.leser.naechste(s.nutzlast);
        if (st == RahmenLeser::Stand::Unvollstaendig) return;
        if (st == RahmenLeser::Stand::Fehler)
            return trenne(s, "unzulässige Nachrichtenlänge " + std::to_string(s.leser.letzteLaenge()));
        if (s.version == 0) {
            int von = 0, bis = 0;
            if (!leseVersionsbereich(s.nutzlast, von, bis)) return trenne(s, "unlesbarer Versionsbereich");
            // The TWS answers with the highest version both sides know; the
            // client decides whether it can live with it.
            s.version = std::min(tws_->einstellungen().serverVersion, bis);
            std::string antwort = handshakeAntwort(s.version, twsVerbindungszeitJetzt());
            s.socket->write(antwort.data(), static_cast<qint64>(antwort.size()));
            continue;
        }
        try {
            if (!s.gestartet) {
                FeldLeser f(s.nutzlast);
                if (f.ganz() != anfrage::StartApi) return trenne(s, "Anfrage vor dem Start der API");
                f.ganz();  // version
                const int clientId = f.ganz();
                s.gestartet = true;
                s.kodierer = std::make_unique<SitzungsKodierer>(s.version);
                s.sim = std::make_unique<SimTws>(tws_);
                s.sim->setzeEreignisse(s.kodierer.get());
                s.sim->connect("127.0.0.1", tws_->einstellungen().port, clientId, false);
                melde("Client " + s.name + " verbunden, Client-ID " + std::to_string(clientId));
                if (!s.sim->verbunden()) {
                    // Refused (client id in use): the reason goes out, then the end.
                    s.sim->takt();
                    s.kodierer->schliessen = true;
                    sendeAus(s);
                    return;
                }
                continue;
            }
            int clientId = 0;
            dekodiereAnfrage(s.nutzlast, s.version, *s.sim, clientId);
        } catch (const ProtokollFehler& e) {
            return trenne(s, std::string("fehlerhafte Nachricht (") + e.what() + ")");
        } catch (const std::exception& e) {
            melde(std::string("Anfrage von ") + s.name + " gescheitert: " + e.what());
        }
    }
}

void SimTwsSocketServer::sendeAus(Sitzung& s) {
    if (s.ende || !s.kodierer) return;
    SitzungsKodierer& k = *s.kodierer;
    k.leere();
    if (!k.ausgang().empty()) {
        s.socket->write(k.ausgang().data(), static_cast<qint64>(k.ausgang().size()));
        s.socket->flush();  // into the kernel now, not at the next turn of the loop
        k.ausgang().clear();
    }
    if (k.abbrechen) return trenne(s, "Socket-Fehler simuliert");
    if (k.schliessen) {
        s.ende = true;
        gibFrei(s);
        melde("Verbindung zu " + s.name + " von der TWS beendet");
        s.socket->disconnectFromHost();  // after what is still to be written
    }
}

void SimTwsSocketServer::raeumeAuf() {
    for (auto it = sitzungen_.begin(); it != sitzungen_.end();) {
        Sitzung& s = **it;
        if (s.ende && s.socket->state() == QAbstractSocket::UnconnectedState) {
            QObject::disconnect(s.socket, nullptr, nullptr, nullptr);
            s.socket->deleteLater();
            it = sitzungen_.erase(it);
        } else {
            ++it;
        }
    }
}

void SimTwsSocketServer::takt() {
    raeumeAuf();
    tws_->takt();
    for (auto& s : sitzungen_) sendeAus(*s);
}

}  // namespace vqx::tws
