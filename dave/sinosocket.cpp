/*
 * Implements SinoSocket over QTcpSocket by turning Qt's signals into a numeric state and calls on
 * the event receiver. Each Connect builds a fresh QTcpSocket, and the signal handlers compare the
 * pointer they captured with socket_, so a replaced connection can no longer change anything. The
 * state is set before Verbunden, Geschlossen or Fehler is called, so a receiver that asks State()
 * sees the new value. Progress after Connect depends on a running Qt event loop.
 */
#include "dave/sinosocket.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include "platform/ansi.h"
#include "platform/fehler.h"

namespace vqx::dave {

namespace {

struct Fehlerbild {
    int nummer;
    const char* text;
};

// RemoteHostClosedError gets here only if the peer closes while the state is neither 7 nor 8,
// since the error handler returns earlier in those cases.
Fehlerbild fehlerbild(QAbstractSocket::SocketError f) {
    switch (f) {
        case QAbstractSocket::ConnectionRefusedError:
            return {sockfehler::VerbindungAbgelehnt, "Verbindung abgelehnt"};
        case QAbstractSocket::HostNotFoundError:
            return {sockfehler::HostNichtGefunden, "Host nicht gefunden"};
        case QAbstractSocket::SocketTimeoutError:
            return {sockfehler::Zeitueberschreitung, "Zeitüberschreitung der Verbindung"};
        case QAbstractSocket::SocketAccessError:
            return {sockfehler::Zugriff, "Zugriff verweigert"};
        case QAbstractSocket::NetworkError:
            return {sockfehler::Netzwerkfehler, "Netzwerk nicht erreichbar"};
        case QAbstractSocket::RemoteHostClosedError:
            return {sockfehler::VerbindungZurueckgesetzt, "Verbindung vom Server getrennt"};
        default:
            return {sockfehler::Allgemein, "Fehler der Socket-Verbindung"};
    }
}

class TcpSocket final : public SinoSocket {
  public:
    ~TcpSocket() override { verwerfe(); }

    void setzeEreignisse(SinoSocketEreignisse* e) override { ereignisse_ = e; }
    int State() const override { return zustand_; }

    void Connect(const std::string& host, int port) override {
        // Checked before the old connection is dropped, so a bad port leaves it and the state as
        // they were. It also keeps the later cast to quint16 from wrapping, which would turn 65536
        // into 0.
        if (port < 1 || port > 65535)
            throw Laufzeitfehler(sockfehler::UngueltigerWert, "Ungültiger Eigenschaftswert");
        verwerfe();
        socket_ = new QTcpSocket(&kontext_);
        QTcpSocket* s = socket_;
        QObject::connect(s, &QTcpSocket::stateChanged, &kontext_,
                         [this, s](QAbstractSocket::SocketState z) {
                             if (s != socket_) return;
                             if (z == QAbstractSocket::HostLookupState)
                                 zustand_ = sockzustand::Aufloesen;
                             if (z == QAbstractSocket::ConnectingState)
                                 zustand_ = sockzustand::Verbinden;
                         });
        QObject::connect(s, &QTcpSocket::connected, &kontext_, [this, s] {
            if (s != socket_) return;
            s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            zustand_ = sockzustand::Verbunden;
            if (ereignisse_) ereignisse_->Verbunden();
        });
        QObject::connect(s, &QTcpSocket::readyRead, &kontext_, [this, s] {
            if (s == socket_ && ereignisse_) ereignisse_->DatenEingang();
        });
        QObject::connect(s, &QTcpSocket::disconnected, &kontext_, [this, s] {
            // The state must still be 7, so a disconnect that follows a reported error does not
            // bring a close event as well.
            if (s != socket_ || zustand_ != sockzustand::Verbunden) return;
            // What came before the end is still handed over, then the end.
            if (s->bytesAvailable() > 0 && ereignisse_) ereignisse_->DatenEingang();
            // DatenEingang may have called Close or Connect, so the same check is needed again
            // before the state is touched.
            if (s != socket_ || zustand_ != sockzustand::Verbunden) return;
            zustand_ = sockzustand::Schliessend;
            if (ereignisse_) ereignisse_->Geschlossen();
        });
        QObject::connect(s, &QTcpSocket::errorOccurred, &kontext_,
                         [this, s](QAbstractSocket::SocketError f) {
                             if (s != socket_) return;
                             // The peer's close is the close event (disconnected follows).
                             if (f == QAbstractSocket::RemoteHostClosedError &&
                                 zustand_ == sockzustand::Verbunden)
                                 return;
                             if (zustand_ == sockzustand::Schliessend) return;
                             zustand_ = sockzustand::Fehler;
                             const Fehlerbild b = fehlerbild(f);
                             if (ereignisse_) ereignisse_->Fehler(b.nummer, b.text);
                         });
        // Set before connectToHost, which can emit stateChanged during the call; set afterwards,
        // this would overwrite the 4 for resolving.
        zustand_ = sockzustand::Verbinden;
        s->connectToHost(QString::fromStdString(host), static_cast<quint16>(port));
    }

    void SendData(std::string_view text) override {
        if (!socket_ || zustand_ != sockzustand::Verbunden)
            throw Laufzeitfehler(
                sockfehler::FalscherZustand,
                "Falscher Protokoll- oder Verbindungszustand für die angeforderte Transaktion "
                "oder Anforderung");
        // The length is taken after conversion: "ü" is two bytes in UTF-8 but one in Windows-1252.
        const std::string bytes = zuAnsi(text);
        socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    std::string GetData() override {
        if (!socket_) return {};
        const QByteArray d = socket_->readAll();
        return std::string(d.constData(), static_cast<std::size_t>(d.size()));
    }

    void Close() override {
        verwerfe();
        zustand_ = sockzustand::Geschlossen;
    }

  private:
    // The old connection goes without events; inside one of its own signals
    // it is freed once the event loop has it back.
    void verwerfe() {
        if (!socket_) return;
        QTcpSocket* s = socket_;
        socket_ = nullptr;
        // Must come before abort(), which can itself emit disconnected and stateChanged; dropping
        // a connection is to raise no event.
        QObject::disconnect(s, nullptr, &kontext_, nullptr);
        s->abort();
        // Otherwise destroying kontext_ in the destructor would delete the socket at once as its
        // child, before deleteLater takes effect.
        s->setParent(nullptr);
        s->deleteLater();
    }

    // Not owned; while it is null, the state still moves on but no event goes out.
    SinoSocketEreignisse* ereignisse_ = nullptr;
    QObject kontext_;
    QTcpSocket* socket_ = nullptr;
    int zustand_ = sockzustand::Geschlossen;
};

}  // namespace

std::unique_ptr<SinoSocket> NeuerTcpSocket() { return std::make_unique<TcpSocket>(); }

}  // namespace vqx::dave
