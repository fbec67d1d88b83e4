#include "dde/link/socketdde.h"

#include <QLocalSocket>
#include <deque>
#include <set>

#include "platform/ansi.h"
#include "platform/ereignisse.h"
#include "platform/text.h"
#include "platform/uhr.h"
#include "quotebridge/ddesocket.h"

namespace vqx::dde {

namespace r = quotebridge::rahmen;

namespace {

// A transaction waiting for its answer; kept by the waiting call, so the
// conversation may go meanwhile.
struct Warten {
    bool fertig = false, verlassen = false;
    std::uint8_t art = r::Abgelehnt;
    std::vector<std::uint8_t> daten;
    // An advise start: its loop counts as started once the answer accepts it.
    std::string schleife;
};

// An advise loop as the conversation knows it: the item (any case) and the
// format's number.
std::string schleifenschluessel(std::string_view itemUtf8, std::uint32_t format) {
    return klein(itemUtf8) + '\0' + std::to_string(format);
}

struct SocketLoescher {
    void operator()(QLocalSocket* s) const {
        if (!s) return;
        s->disconnect();
        s->abort();
        s->deleteLater();  // it may be inside its own signal
    }
};

}  // namespace

struct SocketDDE::Gespraech {
    std::unique_ptr<QLocalSocket, SocketLoescher> socket;
    quotebridge::Rahmenleser leser{BehalteneDaten};
    std::deque<std::shared_ptr<Warten>> warten;
    std::string thema;  // UTF-8
    // The loops this side started and has not stopped: advise data of any
    // other is nobody's.
    std::set<std::string> schleifen;
    bool angenommen = false, tot = false;
};

SocketDDE::SocketDDE() = default;

SocketDDE::~SocketDDE() {
    gespraeche_.clear();
    vergissAlle();
}

std::uint32_t SocketDDE::initialisiere(std::uint32_t& instanz, DDERueckruf rueckruf) {
    instanz = 0;
    if (initialisiert()) return ddeml::DMLERR_DLL_USAGE;
    if (!quotebridge::ddeOrdner()) return ddeml::DMLERR_SYS_ERROR;
    rueckruf_ = std::move(rueckruf);
    instanz_ = instanz = 1;
    fehler_ = ddeml::DMLERR_NO_ERROR;
    return ddeml::DMLERR_NO_ERROR;
}

bool SocketDDE::beende(std::uint32_t instanz) {
    if (!initialisiert() || instanz != instanz_) return false;
    for (auto& [id, g] : gespraeche_) {
        g->tot = true;
        for (auto& w : g->warten) w->verlassen = true;
    }
    gespraeche_.clear();
    vergissAlle();
    rueckruf_ = nullptr;
    instanz_ = 0;
    return true;
}

HCONV SocketDDE::verbinde(std::uint32_t instanz, std::string_view dienst, std::string_view thema) {
    if (!initialisiert() || instanz != instanz_) {
        setzeFehler(ddeml::DMLERR_DLL_NOT_INITIALIZED);
        return 0;
    }
    const std::string dienstAnsi = zuAnsi(dienst), themaAnsi = zuAnsi(thema);
    const auto pfad = quotebridge::ddeSocketpfad(dienstAnsi);
    if (!pfad || themaAnsi.size() > ddeml::LaengsterName || dienstAnsi.size() > ddeml::LaengsterName) {
        setzeFehler(ddeml::DMLERR_NO_CONV_ESTABLISHED);
        return 0;
    }
    HCONV id = naechste_;
    while (id == 0 || gespraeche_.count(id)) ++id;
    naechste_ = id + 1;

    auto g = std::make_shared<Gespraech>();
    g->thema = std::string(thema);
    g->socket.reset(new QLocalSocket);
    QLocalSocket* s = g->socket.get();
    bool fehler = false;
    QObject::connect(s, &QLocalSocket::errorOccurred, s, [&fehler](QLocalSocket::LocalSocketError) { fehler = true; });
    const auto warte = std::make_shared<Warten>();
    g->warten.push_back(warte);
    gespraeche_[id] = g;

    auto dabei = [&] {
        auto it = gespraeche_.find(id);
        return it != gespraeche_.end() && it->second == g && !g->tot;
    };
    auto ablehnen = [&] {
        if (dabei()) gespraeche_.erase(id);
        g->tot = true;
        setzeFehler(ddeml::DMLERR_NO_CONV_ESTABLISHED);
        return HCONV{0};
    };
    const auto start = uhr().monoton();
    s->connectToServer(QString::fromStdString(*pfad));
    ereignisse().warteBis([&] { return fehler || !dabei() || s->state() != QLocalSocket::ConnectingState; },
                          std::chrono::milliseconds(Verbindungszeitlimit));
    if (!dabei() || s->state() != QLocalSocket::ConnectedState ||
        !quotebridge::gleicherBenutzer(int(s->socketDescriptor())))
        return ablehnen();
    QObject::disconnect(s, &QLocalSocket::errorOccurred, s, nullptr);
    QObject::connect(s, &QLocalSocket::readyRead, s, [this, id] { liesVon(id); });
    QObject::connect(s, &QLocalSocket::disconnected, s, [this, id] { endeVomServer(id); });
    QObject::connect(s, &QLocalSocket::errorOccurred, s, [this, id](QLocalSocket::LocalSocketError) { endeVomServer(id); });

    std::string rahmen;
    quotebridge::haengeRahmenAn(rahmen, r::Verbinde, {dienstAnsi, themaAnsi});
    s->write(rahmen.data(), qint64(rahmen.size()));
    s->flush();
    const auto rest = std::chrono::milliseconds(Verbindungszeitlimit) -
                      std::chrono::duration_cast<std::chrono::milliseconds>(uhr().monoton() - start);
    ereignisse().warteBis([&] { return warte->fertig || !dabei(); }, std::max(rest, std::chrono::milliseconds(1)));
    if (!warte->fertig || warte->art != r::Angenommen || !dabei()) {
        warte->verlassen = true;
        return ablehnen();
    }
    g->angenommen = true;
    return id;
}

bool SocketDDE::trenne(HCONV hconv) {
    auto it = gespraeche_.find(hconv);
    if (it == gespraeche_.end() || !it->second->angenommen) {
        setzeFehler(ddeml::DMLERR_INVALIDPARAMETER);
        return false;
    }
    it->second->tot = true;
    gespraeche_.erase(it);
    vergiss(hconv);
    return true;
}

bool SocketDDE::transaktion(HCONV hconv, std::string_view item, std::uint32_t format, std::uint32_t typ,
                            int zeitlimitMs, std::vector<std::uint8_t>* daten) {
    auto it = gespraeche_.find(hconv);
    if (!initialisiert() || it == gespraeche_.end() || !it->second->angenommen || it->second->tot) {
        setzeFehler(ddeml::DMLERR_NO_CONV_ESTABLISHED);
        return false;
    }
    const std::string itemAnsi = zuAnsi(item);
    const std::string name = formatname(format);
    std::uint8_t art = 0;
    std::uint32_t zeitfehler = 0;
    switch (typ) {
        case ddeml::XTYP_ADVSTART: art = r::AdviseStart; zeitfehler = ddeml::DMLERR_ADVACKTIMEOUT; break;
        case ddeml::XTYP_ADVSTOP: art = r::AdviseStopp; zeitfehler = ddeml::DMLERR_UNADVACKTIMEOUT; break;
        case ddeml::XTYP_REQUEST: art = r::Anfrage; zeitfehler = ddeml::DMLERR_DATAACKTIMEOUT; break;
        default: break;
    }
    if (art == 0 || name.empty() || itemAnsi.size() > ddeml::LaengsterName) {
        setzeFehler(ddeml::DMLERR_INVALIDPARAMETER);
        return false;
    }
    const std::shared_ptr<Gespraech> g = it->second;
    QLocalSocket* s = g->socket.get();
    std::string rahmen;
    quotebridge::haengeRahmenAn(rahmen, art, {itemAnsi, name});
    if (s->bytesToWrite() + qint64(rahmen.size()) > qint64(HoechsterAusgang)) {
        // The server takes nothing any more: it is as good as gone.
        endeVomServer(hconv);
        setzeFehler(ddeml::DMLERR_SERVER_DIED);
        return false;
    }
    auto warte = std::make_shared<Warten>();
    if (typ == ddeml::XTYP_ADVSTART) warte->schleife = schleifenschluessel(item, format);
    // Data that comes after the stop was sent is no longer asked for.
    if (typ == ddeml::XTYP_ADVSTOP) g->schleifen.erase(schleifenschluessel(item, format));
    g->warten.push_back(warte);
    s->write(rahmen.data(), qint64(rahmen.size()));
    s->flush();
    auto lebt = [&] {
        auto i = gespraeche_.find(hconv);
        return i != gespraeche_.end() && i->second == g && !g->tot;
    };
    ereignisse().warteBis([&] { return warte->fertig || !lebt(); }, std::chrono::milliseconds(std::max(0, zeitlimitMs)));
    if (!warte->fertig) {
        warte->verlassen = true;  // its answer, should it come, is nobody's
        setzeFehler(lebt() ? zeitfehler : ddeml::DMLERR_SERVER_DIED);
        return false;
    }
    switch (warte->art) {
        case r::Angenommen:
            if (daten) *daten = std::move(warte->daten);
            return true;
        case r::Belegt:
            setzeFehler(ddeml::DMLERR_BUSY);
            return false;
        default:
            setzeFehler(ddeml::DMLERR_NOTPROCESSED);
            return false;
    }
}

void SocketDDE::liesVon(HCONV id) {
    auto it = gespraeche_.find(id);
    if (it == gespraeche_.end()) return;
    const std::shared_ptr<Gespraech> g = it->second;
    QLocalSocket* s = g->socket.get();
    bool gut = true;
    char puffer[16384];
    while (gut && !g->tot && s->bytesAvailable() > 0) {
        const qint64 n = s->read(puffer, sizeof puffer);
        if (n <= 0) break;
        gut = g->leser.nimm(
            std::span(reinterpret_cast<const std::uint8_t*>(puffer), std::size_t(n)),
            [&](std::uint8_t art, std::span<const std::uint8_t> nutzlast, std::uint32_t) {
                if (art == r::Advisedaten) {
                    std::string_view item, format;
                    std::span<const std::uint8_t> daten;
                    if (!quotebridge::teileNutzlast(nutzlast, item, format, daten) || !g->angenommen) return false;
                    // Only the loops this side started: a format or item nobody
                    // asked for is passed over, and nothing of it is kept.
                    const std::uint32_t nummer = formatnummer(format);
                    if (nummer == 0) return true;
                    std::string itemText = ausAnsi(item);
                    if (!g->schleifen.count(schleifenschluessel(itemText, nummer))) return true;
                    stelleZu(ddeml::XTYP_ADVDATA, nummer, id, g->thema, std::move(itemText),
                             std::vector<std::uint8_t>(daten.begin(), daten.end()));
                    return true;
                }
                if (art != r::Angenommen && art != r::Abgelehnt && art != r::Belegt) return false;
                if (g->warten.empty()) return false;  // an answer nobody asked for
                auto w = g->warten.front();
                g->warten.pop_front();
                if (w->verlassen) return true;
                if (art == r::Angenommen && !w->schleife.empty()) g->schleifen.insert(w->schleife);
                w->art = art;
                w->daten.assign(nutzlast.begin(), nutzlast.end());
                w->fertig = true;
                return true;
            });
    }
    if (!gut) endeVomServer(id);
}

void SocketDDE::endeVomServer(HCONV id) {
    auto it = gespraeche_.find(id);
    if (it == gespraeche_.end()) return;
    const std::shared_ptr<Gespraech> g = it->second;
    const bool angenommen = g->angenommen;
    g->tot = true;
    for (auto& w : g->warten) w->verlassen = true;
    std::string thema = g->thema;
    gespraeche_.erase(it);  // the socket goes on the next turn
    vergiss(id);
    if (angenommen) stelleZu(ddeml::XTYP_DISCONNECT, 0, id, std::move(thema), {}, {});
}

}  // namespace vqx::dde
