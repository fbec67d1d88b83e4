#pragma once
// One TCP connection to the sino platform's API, as rec_dave's windows hold
// it: a numeric state, connect, send, take what arrived, close, and four
// events that arrive through the one event loop (connection established,
// data arrived, closed by the peer, error with number and description).
//
// States: 0 closed, 4 resolving, 6 connecting, 7 connected, 8 closing (the
// peer closed), 9 error; any value but 7 counts as not connected.
#include <memory>
#include <string>
#include <string_view>

namespace vqx::dave {

namespace sockzustand {
inline constexpr int Geschlossen = 0;
inline constexpr int Aufloesen = 4;
inline constexpr int Verbinden = 6;
inline constexpr int Verbunden = 7;
inline constexpr int Schliessend = 8;
inline constexpr int Fehler = 9;
}  // namespace sockzustand

// Error numbers of the socket (those of the Windows socket control the
// platform's documentation names).
namespace sockfehler {
inline constexpr int UngueltigerWert = 380;    // a port outside 1 to 65535
inline constexpr int FalscherZustand = 40006;  // send while not connected
inline constexpr int VerbindungAbgelehnt = 10061;
inline constexpr int Zeitueberschreitung = 10060;
inline constexpr int HostNichtGefunden = 11001;
inline constexpr int Netzwerkfehler = 10050;
inline constexpr int VerbindungZurueckgesetzt = 10054;
inline constexpr int Zugriff = 10013;
inline constexpr int Allgemein = 10000;
}  // namespace sockfehler

class SinoSocketEreignisse {
  public:
    virtual ~SinoSocketEreignisse() = default;
    virtual void Verbunden() {}
    virtual void DatenEingang() {}
    virtual void Geschlossen() {}
    virtual void Fehler(int nummer, const std::string& beschreibung) {
        (void)nummer, (void)beschreibung;
    }
};

class SinoSocket {
  public:
    virtual ~SinoSocket() = default;
    virtual void setzeEreignisse(SinoSocketEreignisse* e) = 0;
    virtual int State() const = 0;
    // Starts a connection and returns at once; the events report the outcome.
    // Raises Laufzeitfehler 380 for a port outside 1 to 65535.
    virtual void Connect(const std::string& host, int port) = 0;
    // UTF-8 text, sent as Windows-1252 bytes. Raises Laufzeitfehler 40006
    // while not connected.
    virtual void SendData(std::string_view text) = 0;
    // Every byte received and not yet taken.
    virtual std::string GetData() = 0;
    virtual void Close() = 0;
};

// The socket over QTcpSocket.
std::unique_ptr<SinoSocket> NeuerTcpSocket();

}  // namespace vqx::dave
