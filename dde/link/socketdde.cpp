#include "dde/link/socketdde.h"

#include <QLocalSocket>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <set>
#include <utility>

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
    bool verbindung = false;  // the answer to a connection's connect frame
    std::uint8_t art = r::Abgelehnt;
    std::vector<std::uint8_t> daten;
    // An advise start: its loop counts as started once the answer accepts it.
    std::string schleife;
};

// An asynchronous request: its frame, its item (as a loop's key) and whom
// its end goes to.
struct Anfrage {
    std::uint32_t transaktion = 0;
    std::string rahmen;
    std::string schluessel;
    DDEAbschluss fertig;
    bool schleife = false;  // an advise start asked of the server: its loop must not stay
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

// A connection of the conversation for its own frames (connect, advise
// start and stop, requests that wait): one frame on its way at a time, and
// the advise loops started on it.
struct SocketDDE::Leitung {
    std::unique_ptr<QLocalSocket, SocketLoescher> socket;
    quotebridge::Rahmenleser leser{BehalteneDaten};
    std::deque<std::shared_ptr<Warten>> warten;
    std::string ausstehend;  // written once the socket is connected
    // The loops this side started here and has not stopped: advise data of
    // any other is nobody's.
    std::set<std::string> schleifen;
};

// A side connection of a conversation for asynchronous requests: its own
// conversation on the server, one request on its way at a time. Requests of
// the same item that come meanwhile take its answer too.
struct SocketDDE::Kanal {
    std::unique_ptr<QLocalSocket, SocketLoescher> socket;
    quotebridge::Rahmenleser leser{BehalteneDaten};
    std::string ausstehend;  // written once the socket is connected
    bool verbindungBeantwortet = false;
    std::string schluessel;         // the item on its way
    std::vector<Anfrage> laufend;   // empty: idle
    bool schleife = false;          // an advise start went on it: it goes once answered
};

struct SocketDDE::Gespraech {
    std::shared_ptr<Leitung> haupt;  // none: the next frame opens one
    // Out of step, they carry the loops started on them until the last stops.
    std::vector<std::shared_ptr<Leitung>> abgeloest;
    std::string thema;  // UTF-8
    std::string dienst;  // UTF-8, for a status line
    std::string pfad, verbindeRahmen;  // what a connection is opened with
    std::deque<Anfrage> anfragen;  // asynchronous requests not yet sent
    std::vector<std::shared_ptr<Kanal>> kanaele;
    bool angenommen = false, tot = false;
    bool grenzeGemeldet = false;  // HoechsteKanaele reached was told (once)
    // Every waiting transaction of every connection gives up.
    // It ends: every waiting call gives up, every connection goes.
    void leere() {
        tot = true;
        if (haupt) abgeloest.push_back(std::move(haupt));
        for (auto& l : abgeloest)
            for (auto& w : l->warten) w->verlassen = true;
        abgeloest.clear();
        kanaele.clear();
        anfragen.clear();
    }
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
    for (auto& [id, g] : gespraeche_) g->leere();
    gespraeche_.clear();
    vergissAlle();
    rueckruf_ = nullptr;
    instanz_ = 0;
    return true;
}

std::shared_ptr<SocketDDE::Leitung> SocketDDE::neueLeitung(HCONV id, Gespraech& g) {
    auto l = std::make_shared<Leitung>();
    l->socket.reset(new QLocalSocket);
    QLocalSocket* s = l->socket.get();
    const std::weak_ptr<Leitung> schwach = l;
    QObject::connect(s, &QLocalSocket::readyRead, s, [this, id, schwach] {
        if (auto l = schwach.lock()) liesVon(id, l);
    });
    QObject::connect(s, &QLocalSocket::connected, s, [this, id, schwach] {
        if (auto l = schwach.lock()) schreibe(id, l);
    });
    // Any of its connections that ends takes the conversation: its loops go with it.
    QObject::connect(s, &QLocalSocket::disconnected, s, [this, id] { endeVomServer(id); });
    QObject::connect(s, &QLocalSocket::errorOccurred, s, [this, id](QLocalSocket::LocalSocketError) { endeVomServer(id); });
    l->ausstehend = g.verbindeRahmen;
    auto warte = std::make_shared<Warten>();
    warte->verbindung = true;
    l->warten.push_back(warte);
    s->connectToServer(QString::fromStdString(g.pfad));
    return l;
}

bool SocketDDE::schreibe(HCONV id, const std::shared_ptr<Leitung>& l) {
    QLocalSocket* s = l->socket.get();
    if (l->ausstehend.empty() || s->state() != QLocalSocket::ConnectedState) return true;  // its signal comes
    if (!quotebridge::gleicherBenutzer(int(s->socketDescriptor()))) {
        endeVomServer(id);
        return false;
    }
    s->write(l->ausstehend.data(), qint64(l->ausstehend.size()));
    s->flush();
    l->ausstehend.clear();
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
    quotebridge::haengeRahmenAn(g->verbindeRahmen, r::Verbinde, {dienstAnsi, themaAnsi});
    gespraeche_[id] = g;
    const auto l = g->haupt = neueLeitung(id, *g);
    const auto warte = l->warten.front();

    auto dabei = [&] {
        auto it = gespraeche_.find(id);
        return it != gespraeche_.end() && it->second == g && !g->tot;
    };
    // A refusal, a failed connect or another user's peer ends it meanwhile.
    schreibe(id, l);
    ereignisse().warteBis([&] { return warte->fertig || !dabei(); },
                          std::chrono::milliseconds(Verbindungszeitlimit));
    if (!warte->fertig || !dabei()) {
        if (dabei()) gespraeche_.erase(id);
        g->leere();
        setzeFehler(ddeml::DMLERR_NO_CONV_ESTABLISHED);
        return 0;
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
    it->second->leere();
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
    std::string rahmen;
    quotebridge::haengeRahmenAn(rahmen, art, {itemAnsi, name});
    const auto start = uhr().monoton();
    const auto grenze = std::chrono::milliseconds(std::max(0, zeitlimitMs));
    if (g->haupt && std::any_of(g->haupt->warten.begin(), g->haupt->warten.end(),
                                [](const auto& w) { return w->verlassen; })) {
        // An answer given up on is still out: the connection is out of step.
        // It keeps its loops; the next frames take a new one.
        if (!g->haupt->schleifen.empty()) g->abgeloest.push_back(g->haupt);
        g->haupt.reset();
    }
    const std::string schluessel = schleifenschluessel(item, format);
    if (typ == ddeml::XTYP_ADVSTOP) {
        // A loop on a connection out of step: its stop is answered there
        // unseen, and the connection goes with its last loop.
        for (auto a = g->abgeloest.begin(); a != g->abgeloest.end(); ++a) {
            const auto l = *a;
            if (!l->schleifen.erase(schluessel)) continue;
            if (l->schleifen.empty()) {
                g->abgeloest.erase(a);
            } else if (l->socket->bytesToWrite() + qint64(rahmen.size()) <= qint64(HoechsterAusgang)) {
                auto w = std::make_shared<Warten>();
                w->verlassen = true;
                l->warten.push_back(w);
                l->ausstehend += rahmen;
                schreibe(hconv, l);
            }
            return true;
        }
    }
    if (g->haupt && !g->haupt->warten.empty()) {
        // The frame of a call this one came inside of waits for its answer.
        const auto l = g->haupt;
        ereignisse().warteBis([&] { return l->warten.empty() || !lebt(); }, grenze);
        if (!lebt()) {
            setzeFehler(ddeml::DMLERR_SERVER_DIED);
            return false;
        }
        if (!l->warten.empty() || g->haupt != l) {
            setzeFehler(zeitfehler);  // never sent
            return false;
        }
    }
    if (!g->haupt) {
        if (g->abgeloest.size() >= HoechsteAbgeloeste) {
            std::fprintf(stderr,
                         "DDE: %s|%s beantwortet auf %zu Verbindungen eine Anfrage nicht; die Konversation wird "
                         "beendet\n",
                         g->dienst.c_str(), g->thema.c_str(), g->abgeloest.size() + 1);
            endeVomServer(hconv);
            setzeFehler(ddeml::DMLERR_SERVER_DIED);
            return false;
        }
        g->haupt = neueLeitung(hconv, *g);
        if (!lebt()) {
            setzeFehler(ddeml::DMLERR_SERVER_DIED);
            return false;
        }
    }
    const std::shared_ptr<Leitung> l = g->haupt;
    QLocalSocket* s = l->socket.get();
    if (s->bytesToWrite() + qint64(l->ausstehend.size() + rahmen.size()) > qint64(HoechsterAusgang)) {
        // The server takes nothing any more: it is as good as gone.
        endeVomServer(hconv);
        setzeFehler(ddeml::DMLERR_SERVER_DIED);
        return false;
    }
    auto warte = std::make_shared<Warten>();
    if (typ == ddeml::XTYP_ADVSTART) warte->schleife = schluessel;
    // Data that comes after the stop was sent is no longer asked for.
    if (typ == ddeml::XTYP_ADVSTOP) l->schleifen.erase(schluessel);
    l->warten.push_back(warte);
    l->ausstehend += rahmen;
    if (!schreibe(hconv, l)) {
        setzeFehler(ddeml::DMLERR_SERVER_DIED);
        return false;
    }
    const auto gewartet = std::chrono::duration_cast<std::chrono::milliseconds>(uhr().monoton() - start);
    ereignisse().warteBis([&] { return warte->fertig || !lebt(); },
                          std::max(grenze - gewartet, std::chrono::milliseconds(0)));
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

void SocketDDE::liesVon(HCONV id, const std::shared_ptr<Leitung>& l) {
    auto it = gespraeche_.find(id);
    if (it == gespraeche_.end()) return;
    const std::shared_ptr<Gespraech> g = it->second;
    if (g->haupt != l && std::find(g->abgeloest.begin(), g->abgeloest.end(), l) == g->abgeloest.end()) return;
    QLocalSocket* s = l->socket.get();
    bool gut = true;
    char puffer[16384];
    while (gut && !g->tot && s->bytesAvailable() > 0) {
        const qint64 n = s->read(puffer, sizeof puffer);
        if (n <= 0) break;
        gut = l->leser.nimm(
            std::span(reinterpret_cast<const std::uint8_t*>(puffer), std::size_t(n)),
            [&](std::uint8_t art, std::span<const std::uint8_t> nutzlast, std::uint32_t) {
                if (art == r::Advisedaten) {
                    std::string_view item, format;
                    std::span<const std::uint8_t> daten;
                    if (!quotebridge::teileNutzlast(nutzlast, item, format, daten) || !g->angenommen) return false;
                    // Only the loops this side started here: a format or item
                    // nobody asked for is passed over, and nothing of it is kept.
                    const std::uint32_t nummer = formatnummer(format);
                    if (nummer == 0) return true;
                    std::string itemText = ausAnsi(item);
                    if (!l->schleifen.count(schleifenschluessel(itemText, nummer))) return true;
                    stelleZu(ddeml::XTYP_ADVDATA, nummer, id, g->thema, std::move(itemText),
                             std::vector<std::uint8_t>(daten.begin(), daten.end()));
                    return true;
                }
                if (art != r::Angenommen && art != r::Abgelehnt && art != r::Belegt) return false;
                if (l->warten.empty()) return false;  // an answer nobody asked for
                auto w = l->warten.front();
                l->warten.pop_front();
                // A connection the server will not take is a conversation gone.
                if (w->verbindung && art != r::Angenommen) return false;
                if (w->verlassen) return true;
                if (art == r::Angenommen && !w->schleife.empty()) l->schleifen.insert(w->schleife);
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
    g->leere();
    std::string thema = g->thema;
    gespraeche_.erase(it);  // the sockets go on the next turn
    vergiss(id);
    if (angenommen) stelleZu(ddeml::XTYP_DISCONNECT, 0, id, std::move(thema), {}, {});
}

// ---- Asynchronous requests -------------------------------------------------------------

std::uint32_t SocketDDE::frageAsynchron(HCONV hconv, std::string_view item, std::uint32_t format,
                                        DDEAbschluss fertig) {
    return reiheAsynchronEin(hconv, item, format, std::move(fertig), r::Anfrage);
}

std::uint32_t SocketDDE::pruefeAdviseAsynchron(HCONV hconv, std::string_view item, std::uint32_t format,
                                               DDEAbschluss fertig) {
    return reiheAsynchronEin(hconv, item, format, std::move(fertig), r::AdviseStart);
}

std::uint32_t SocketDDE::reiheAsynchronEin(HCONV hconv, std::string_view item, std::uint32_t format,
                                           DDEAbschluss fertig, std::uint8_t art) {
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
    // An advise start is shared with advise starts of the item only.
    const bool schleife = art == r::AdviseStart;
    Anfrage a{neueTransaktion(), {}, (schleife ? "+" : "") + schleifenschluessel(item, format), std::move(fertig),
              schleife};
    quotebridge::haengeRahmenAn(a.rahmen, art, {itemAnsi, name});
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
            if (!std::erase_if(k->laufend, [&](const Anfrage& a) { return a.transaktion == transaktion; })) continue;
            // Asked by nobody else, its answer may still come on this
            // connection: it goes with it.
            if (k->laufend.empty()) schliesseKanal(hconv, k, 0);
            return true;
        }
    }
    if (vergissTransaktion(transaktion)) return true;  // answered, not yet handed over
    setzeFehler(ddeml::DMLERR_UNFOUNDQUEUE_ID);
    return false;
}

bool SocketDDE::wartetAufVersand(HCONV hconv, std::uint32_t transaktion) {
    auto it = gespraeche_.find(hconv);
    if (it == gespraeche_.end()) return false;
    const auto& a = it->second->anfragen;
    return std::any_of(a.begin(), a.end(), [&](const Anfrage& x) { return x.transaktion == transaktion; });
}

void SocketDDE::verteile(HCONV id) {
    auto it = gespraeche_.find(id);
    if (it == gespraeche_.end() || it->second->tot) return;
    const std::shared_ptr<Gespraech> g = it->second;
    // One request on its way per item, which later ones of the item join: an
    // item that does not answer holds its own side connection, no other's.
    std::map<std::string, std::shared_ptr<Kanal>> unterwegs;
    for (const auto& k : g->kanaele)
        if (!k->laufend.empty()) unterwegs[k->schluessel] = k;
    for (auto a = g->anfragen.begin(); a != g->anfragen.end() && !g->tot;) {
        if (auto k = unterwegs.find(a->schluessel); k != unterwegs.end()) {
            k->second->laufend.push_back(std::move(*a));
            a = g->anfragen.erase(a);
            continue;
        }
        if (unterwegs.size() >= hoechsteKanaele) {
            if (!g->grenzeGemeldet)
                std::fprintf(stderr,
                             "DDE: %s|%s: %zu Anfragen sind unterwegs; weitere warten ungesendet, bis eine "
                             "beantwortet oder aufgegeben ist\n",
                             g->dienst.c_str(), g->thema.c_str(), hoechsteKanaele);
            g->grenzeGemeldet = true;
            ++a;  // one of an item on its way may still join it
            continue;
        }
        std::shared_ptr<Kanal> frei;
        for (const auto& k : g->kanaele)
            if (k->laufend.empty()) {
                frei = k;
                break;
            }
        if (!frei) {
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
        unterwegs[a->schluessel] = frei;
        frei->schluessel = a->schluessel;
        frei->schleife = a->schleife;
        frei->ausstehend += a->rahmen;
        frei->laufend.push_back(std::move(*a));
        a = g->anfragen.erase(a);
        if (!schreibeKanal(id, frei)) return;  // it went, and with it this turn
    }
    // What waits now waits for its item: one idle side connection stays.
    bool eine = false;
    std::erase_if(g->kanaele, [&](const std::shared_ptr<Kanal>& k) {
        if (!k->laufend.empty()) return false;
        const bool zuviel = eine;
        eine = true;
        return zuviel;
    });
}

bool SocketDDE::schreibeKanal(HCONV id, const std::shared_ptr<Kanal>& k) {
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
    if (s->state() == QLocalSocket::ConnectedState && !schreibeKanal(id, k)) return;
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
                if (k->laufend.empty()) return false;  // an answer nobody asked for
                const std::vector<Anfrage> alle = std::exchange(k->laufend, {});
                beantwortet = true;
                for (const Anfrage& a : alle)
                    stelleFertig(id, a.transaktion, a.fertig, fehlerZurAntwort(art),
                                 art == r::Angenommen ? std::vector<std::uint8_t>(nutzlast.begin(), nutzlast.end())
                                                      : std::vector<std::uint8_t>{});
                return true;
            });
    }
    if (!gut) {
        schliesseKanal(id, k, abgelehnt ? ddeml::DMLERR_NO_CONV_ESTABLISHED : ddeml::DMLERR_SERVER_DIED);
        return;
    }
    // An advise start answered: the loop the server may have taken ends with
    // the connection.
    if (beantwortet && k->schleife) {
        schliesseKanal(id, k, 0);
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
    for (Anfrage& a : std::exchange(k->laufend, {})) stelleFertig(id, a.transaktion, std::move(a.fertig), fehler, {});
    k->socket.reset();  // let go on the next turn
    verteile(id);
}

}  // namespace vqx::dde
