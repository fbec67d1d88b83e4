#include "dde/link/socketdde.h"

#include <QLocalSocket>
#include <cstdio>
#include <deque>
#include <optional>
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
    std::chrono::steady_clock::time_point verlassenSeit;  // given up at (its answer is still out)
};

// An asynchronous request: its frame and whom its end goes to.
struct Anfrage {
    std::uint32_t transaktion = 0;
    std::string rahmen;
    DDEAbschluss fertig;
};

std::uint32_t fehlerZurAntwort(std::uint8_t art) {
    switch (art) {
        case r::Angenommen: return ddeml::DMLERR_NO_ERROR;
        case r::Belegt: return ddeml::DMLERR_BUSY;
        default: return ddeml::DMLERR_NOTPROCESSED;
    }
}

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

// A side connection of a conversation for asynchronous requests: its own
// conversation on the server, one request on its way at a time.
struct SocketDDE::Kanal {
    std::unique_ptr<QLocalSocket, SocketLoescher> socket;
    quotebridge::Rahmenleser leser{BehalteneDaten};
    std::string ausstehend;  // written once the socket is connected
    bool verbindungBeantwortet = false;
    std::optional<Anfrage> laufend;
};

struct SocketDDE::Gespraech {
    std::unique_ptr<QLocalSocket, SocketLoescher> socket;
    quotebridge::Rahmenleser leser{BehalteneDaten};
    std::deque<std::shared_ptr<Warten>> warten;
    std::string thema;  // UTF-8
    std::string dienst;  // UTF-8, for a status line
    std::string pfad, verbindeRahmen;  // what a side connection is opened with
    std::deque<Anfrage> anfragen;  // asynchronous requests waiting for a side connection
    std::vector<std::shared_ptr<Kanal>> kanaele;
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
        g->kanaele.clear();
        g->anfragen.clear();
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
    g->dienst = std::string(dienst);
    g->pfad = *pfad;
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
    g->verbindeRahmen = rahmen;
    s->write(rahmen.data(), qint64(rahmen.size()));
    s->flush();
    const auto rest = std::chrono::milliseconds(Verbindungszeitlimit) -
                      std::chrono::duration_cast<std::chrono::milliseconds>(uhr().monoton() - start);
    ereignisse().warteBis([&] { return warte->fertig || !dabei(); }, std::max(rest, std::chrono::milliseconds(1)));
    if (!warte->fertig || warte->art != r::Angenommen || !dabei()) {
        warte->verlassen = true;
        warte->verlassenSeit = uhr().monoton();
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
    it->second->kanaele.clear();
    it->second->anfragen.clear();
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
    auto lebt = [&] {
        auto i = gespraeche_.find(hconv);
        return i != gespraeche_.end() && i->second == g && !g->tot;
    };
    const auto start = uhr().monoton();
    const auto grenze = std::chrono::milliseconds(std::max(0, zeitlimitMs));
    if (!g->warten.empty()) {
        // An answer is still out, maybe of a transaction that gave up: the
        // next one that comes is its, so this frame waits for it. One left
        // out that long is never coming; the server is out of step.
        const auto& erste = *g->warten.front();
        if (erste.verlassen && start - erste.verlassenSeit >= std::chrono::milliseconds(NachzueglerfristMs)) {
            std::fprintf(stderr, "DDE: %s|%s beantwortet eine Anfrage seit %d s nicht; die Konversation wird beendet\n",
                         g->dienst.c_str(), g->thema.c_str(), NachzueglerfristMs / 1000);
            endeVomServer(hconv);
            setzeFehler(ddeml::DMLERR_SERVER_DIED);
            return false;
        }
        ereignisse().warteBis([&] { return g->warten.empty() || !lebt(); }, grenze);
        if (!lebt()) {
            setzeFehler(ddeml::DMLERR_SERVER_DIED);
            return false;
        }
        if (!g->warten.empty()) {
            setzeFehler(zeitfehler);  // never sent
            return false;
        }
    }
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
    const auto gewartet = std::chrono::duration_cast<std::chrono::milliseconds>(uhr().monoton() - start);
    ereignisse().warteBis([&] { return warte->fertig || !lebt(); },
                          std::max(grenze - gewartet, std::chrono::milliseconds(0)));
    if (!warte->fertig) {
        warte->verlassen = true;  // its answer, should it come, is nobody's
        warte->verlassenSeit = uhr().monoton();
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
    g->kanaele.clear();
    g->anfragen.clear();
    std::string thema = g->thema;
    gespraeche_.erase(it);  // the socket goes on the next turn
    vergiss(id);
    if (angenommen) stelleZu(ddeml::XTYP_DISCONNECT, 0, id, std::move(thema), {}, {});
}

// ---- Asynchronous requests -------------------------------------------------------------

std::uint32_t SocketDDE::frageAsynchron(HCONV hconv, std::string_view item, std::uint32_t format,
                                        DDEAbschluss fertig) {
    auto it = gespraeche_.find(hconv);
    if (!initialisiert() || it == gespraeche_.end() || !it->second->angenommen || it->second->tot) {
        setzeFehler(ddeml::DMLERR_NO_CONV_ESTABLISHED);
        return 0;
    }
    const std::string itemAnsi = zuAnsi(item);
    const std::string name = formatname(format);
    if (name.empty() || itemAnsi.size() > ddeml::LaengsterName || !fertig) {
        setzeFehler(ddeml::DMLERR_INVALIDPARAMETER);
        return 0;
    }
    Gespraech& g = *it->second;
    if (g.anfragen.size() >= HoechsteWartendeAnfragen) {
        setzeFehler(ddeml::DMLERR_BUSY);
        return 0;
    }
    Anfrage a{neueTransaktion(), {}, std::move(fertig)};
    quotebridge::haengeRahmenAn(a.rahmen, r::Anfrage, {itemAnsi, name});
    const std::uint32_t nummer = a.transaktion;
    g.anfragen.push_back(std::move(a));
    verteile(hconv);
    return nummer;
}

bool SocketDDE::gibAuf(HCONV hconv, std::uint32_t transaktion) {
    auto it = gespraeche_.find(hconv);
    if (it != gespraeche_.end()) {
        const std::shared_ptr<Gespraech> g = it->second;
        const auto n = std::erase_if(g->anfragen, [&](const Anfrage& a) { return a.transaktion == transaktion; });
        if (n > 0) return true;
        for (const auto& k : g->kanaele) {
            if (k->laufend && k->laufend->transaktion == transaktion) {
                // Its answer may still come on this connection: it goes with it.
                k->laufend.reset();
                schliesseKanal(hconv, k, 0);
                return true;
            }
        }
    }
    if (vergissTransaktion(transaktion)) return true;  // answered, not yet handed over
    setzeFehler(ddeml::DMLERR_UNFOUNDQUEUE_ID);
    return false;
}

void SocketDDE::verteile(HCONV id) {
    auto it = gespraeche_.find(id);
    if (it == gespraeche_.end() || it->second->tot) return;
    const std::shared_ptr<Gespraech> g = it->second;
    while (!g->anfragen.empty() && !g->tot) {
        std::shared_ptr<Kanal> frei;
        for (const auto& k : g->kanaele)
            if (!k->laufend) {
                frei = k;
                break;
            }
        if (!frei) {
            if (g->kanaele.size() >= HoechsteKanaele) break;
            frei = std::make_shared<Kanal>();
            frei->socket.reset(new QLocalSocket);
            QLocalSocket* s = frei->socket.get();
            const std::weak_ptr<Kanal> schwach = frei;
            // Queued, but for the data: a socket's signal never comes inside a
            // call of this client, and what it read is taken before it closes.
            QObject::connect(s, &QLocalSocket::readyRead, s, [this, id, schwach] {
                if (auto k = schwach.lock()) liesKanal(id, k);
            });
            auto ende = [this, id, schwach] {
                if (auto k = schwach.lock())
                    schliesseKanal(id, k, k->verbindungBeantwortet ? ddeml::DMLERR_SERVER_DIED
                                                                   : ddeml::DMLERR_NO_CONV_ESTABLISHED);
            };
            QObject::connect(s, &QLocalSocket::disconnected, s, ende, Qt::QueuedConnection);
            QObject::connect(s, &QLocalSocket::errorOccurred, s, ende, Qt::QueuedConnection);
            QObject::connect(s, &QLocalSocket::connected, s, [this, id, schwach] {
                if (auto k = schwach.lock()) liesKanal(id, k);  // writes what waited
            }, Qt::QueuedConnection);
            frei->ausstehend = g->verbindeRahmen;
            g->kanaele.push_back(frei);
            s->connectToServer(QString::fromStdString(g->pfad));
        }
        frei->laufend = std::move(g->anfragen.front());
        g->anfragen.pop_front();
        frei->ausstehend += frei->laufend->rahmen;
        if (!schreibe(id, frei)) return;  // it went, and with it this turn
    }
    // Nothing waits: one idle side connection stays for the next request.
    if (g->anfragen.empty()) {
        bool eine = false;
        std::erase_if(g->kanaele, [&](const std::shared_ptr<Kanal>& k) {
            if (k->laufend) return false;
            const bool zuviel = eine;
            eine = true;
            return zuviel;
        });
    }
}

bool SocketDDE::schreibe(HCONV id, const std::shared_ptr<Kanal>& k) {
    QLocalSocket* s = k->socket.get();
    if (k->ausstehend.empty() || s->state() != QLocalSocket::ConnectedState) return true;  // its signal comes
    if (!quotebridge::gleicherBenutzer(int(s->socketDescriptor()))) {
        schliesseKanal(id, k, ddeml::DMLERR_NO_CONV_ESTABLISHED);
        return false;
    }
    s->write(k->ausstehend.data(), qint64(k->ausstehend.size()));
    s->flush();
    k->ausstehend.clear();
    return true;
}

void SocketDDE::liesKanal(HCONV id, const std::shared_ptr<Kanal>& k) {
    auto it = gespraeche_.find(id);
    if (it == gespraeche_.end()) return;
    const std::shared_ptr<Gespraech> g = it->second;
    if (std::find(g->kanaele.begin(), g->kanaele.end(), k) == g->kanaele.end()) return;
    QLocalSocket* s = k->socket.get();
    if (s->state() == QLocalSocket::ConnectedState && !schreibe(id, k)) return;
    bool gut = true, abgelehnt = false, beantwortet = false;
    char puffer[16384];
    while (gut && s->bytesAvailable() > 0) {
        const qint64 n = s->read(puffer, sizeof puffer);
        if (n <= 0) break;
        gut = k->leser.nimm(
            std::span(reinterpret_cast<const std::uint8_t*>(puffer), std::size_t(n)),
            [&](std::uint8_t art, std::span<const std::uint8_t> nutzlast, std::uint32_t) {
                if (art == r::Advisedaten) return true;  // no loop runs here
                if (art != r::Angenommen && art != r::Abgelehnt && art != r::Belegt) return false;
                if (!k->verbindungBeantwortet) {
                    k->verbindungBeantwortet = true;
                    abgelehnt = art != r::Angenommen;
                    return !abgelehnt;
                }
                if (!k->laufend) return false;  // an answer nobody asked for
                Anfrage a = std::move(*k->laufend);
                k->laufend.reset();
                beantwortet = true;
                stelleFertig(id, a.transaktion, std::move(a.fertig), fehlerZurAntwort(art),
                             art == r::Angenommen ? std::vector<std::uint8_t>(nutzlast.begin(), nutzlast.end())
                                                  : std::vector<std::uint8_t>{});
                return true;
            });
    }
    if (!gut) {
        schliesseKanal(id, k, abgelehnt ? ddeml::DMLERR_NO_CONV_ESTABLISHED : ddeml::DMLERR_SERVER_DIED);
        return;
    }
    if (beantwortet) verteile(id);
}

void SocketDDE::schliesseKanal(HCONV id, std::shared_ptr<Kanal> k, std::uint32_t fehler) {
    auto it = gespraeche_.find(id);
    if (it == gespraeche_.end()) return;
    const std::shared_ptr<Gespraech> g = it->second;
    const auto stelle = std::find(g->kanaele.begin(), g->kanaele.end(), k);
    if (stelle == g->kanaele.end()) return;
    g->kanaele.erase(stelle);
    if (k->laufend) {
        Anfrage a = std::move(*k->laufend);
        k->laufend.reset();
        stelleFertig(id, a.transaktion, std::move(a.fertig), fehler, {});
    }
    k->socket.reset();  // let go on the next turn
    verteile(id);
}

}  // namespace vqx::dde
