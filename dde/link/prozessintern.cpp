/*
 * Plays both ends of a DDE link inside one process: client calls are answered by asking registered
 * service objects directly, with no socket between. A conversation keeps the lower-case key of its
 * service rather than a pointer, so the service is looked up again whenever it is asked.
 * Synchronous transactions return their answer from the call; asynchronous requests wait in offen_
 * until due. Advise loops are polled, with a timer comparing each service answer with the last one
 * sent. Whatever goes back to the client passes through stelleZu or stelleFertig, which deliver a
 * loop turn later, so callbacks do not run inside these methods.
 */
#include "dde/link/prozessintern.h"

#include "platform/ansi.h"
#include "platform/ereignisse.h"
#include "platform/text.h"
#include "platform/uhr.h"
#include "quotebridge/ddetransport.h"

namespace vqx::dde {

ProzessinterneDDE::ProzessinterneDDE()
    : zeitgeber_(std::make_unique<QTimer>()), nachzuegler_(std::make_unique<QTimer>()) {
    QObject::connect(zeitgeber_.get(), &QTimer::timeout, [this] { pruefeAdvise(); });
    // An interval of 0 fires once per loop turn, so the timer runs only while requests are
    // waiting.
    nachzuegler_->setInterval(0);
    QObject::connect(nachzuegler_.get(), &QTimer::timeout, [this] { beantworteFaellige(); });
}

ProzessinterneDDE::~ProzessinterneDDE() { vergissAlle(); }

void ProzessinterneDDE::melde(const std::string& name, quotebridge::DDEDienst& dienst) {
    // Registering a name again replaces the entry and clears its stopped state; open conversations
    // under that key then reach the new service.
    dienste_[klein(name)] = Dienst{&dienst, false};
}

void ProzessinterneDDE::nimmZurueck(const std::string& name) {
    // Ends the conversations first, while the entry still exists: stoppe does nothing for a name
    // it cannot find.
    stoppe(name);
    dienste_.erase(klein(name));
}

ProzessinterneDDE::Dienst* ProzessinterneDDE::finde(std::string_view name) {
    auto it = dienste_.find(klein(name));
    // The pointer goes into the map and holds until that entry is erased; other insertions do not
    // move it.
    return it == dienste_.end() ? nullptr : &it->second;
}

void ProzessinterneDDE::stoppe(const std::string& name) {
    Dienst* d = finde(name);
    if (!d) return;
    d->gestoppt = true;
    const std::string schluessel = klein(name);
    for (auto it = gespraeche_.begin(); it != gespraeche_.end();) {
        if (it->second.dienstname == schluessel) {
            sendeTrennung(it->first);
            it = gespraeche_.begin();  // sendeTrennung took it out
        } else {
            ++it;
        }
    }
}

void ProzessinterneDDE::starte(const std::string& name) {
    if (Dienst* d = finde(name)) d->gestoppt = false;
}

std::size_t ProzessinterneDDE::schleifen() const {
    std::size_t n = 0;
    for (const auto& [id, g] : gespraeche_) n += g.schleifen.size();
    return n;
}

std::uint32_t ProzessinterneDDE::initialisiere(std::uint32_t& instanz, DDERueckruf rueckruf) {
    instanz = 0;
    if (initialisiert()) return ddeml::DMLERR_DLL_USAGE;
    if (initialisierungsfehler != ddeml::DMLERR_NO_ERROR) return initialisierungsfehler;
    rueckruf_ = std::move(rueckruf);
    instanz_ = instanzkennung;
    instanz = instanzkennung;
    return ddeml::DMLERR_NO_ERROR;
}

bool ProzessinterneDDE::beende(std::uint32_t instanz) {
    if (beendenScheitert || instanz != instanz_) return false;
    // Clears conversations, waiting requests and pending deliveries before the callback goes. A
    // transaction still waiting in its event loop notices the missing conversation and fails with
    // DMLERR_SERVER_DIED.
    gespraeche_.clear();
    offen_.clear();
    zeitgeber_->stop();
    nachzuegler_->stop();
    vergissAlle();
    rueckruf_ = nullptr;
    instanz_ = 0;
    return true;
}

HCONV ProzessinterneDDE::verbinde(std::uint32_t instanz, std::string_view dienst, std::string_view thema) {
    if (instanz == 0 || instanz != instanz_) {
        setzeFehler(ddeml::DMLERR_DLL_NOT_INITIALIZED);
        return 0;
    }
    Dienst* d = finde(dienst);
    const std::string themaAnsi = zuAnsi(thema);
    if (!d || d->gestoppt || !d->dienst->nimmtThemaAn(themaAnsi)) {
        setzeFehler(ddeml::DMLERR_NO_CONV_ESTABLISHED);
        return 0;
    }
    // Numbers count upwards and skip 0, which means no conversation. After 1 and 2 the next is 3,
    // even if 1 was closed, so an old handle is not soon mistaken for a new conversation.
    HCONV id = naechste_;
    while (id == 0 || gespraeche_.count(id)) ++id;
    naechste_ = id + 1;
    gespraeche_[id] = Gespraech{klein(dienst), std::string(dienst), std::string(thema), themaAnsi, {}};
    ++zaehler.verbunden;
    return id;
}

// The client's own disconnect: waiting requests vanish without a call of their completion, and no
// XTYP_DISCONNECT is sent. Only this way of ending counts in zaehler.getrennt; sendeTrennung does
// not.
bool ProzessinterneDDE::trenne(HCONV hconv) {
    if (!gespraeche_.erase(hconv)) {
        setzeFehler(ddeml::DMLERR_INVALIDPARAMETER);
        return false;
    }
    ++zaehler.getrennt;
    std::erase_if(offen_, [&](const Offen& o) { return o.hconv == hconv; });
    vergiss(hconv);
    return true;
}

bool ProzessinterneDDE::transaktion(HCONV hconv, std::string_view item, std::uint32_t format, std::uint32_t typ,
                                    int zeitlimitMs, std::vector<std::uint8_t>* daten) {
    auto it = gespraeche_.find(hconv);
    if (instanz_ == 0 || it == gespraeche_.end()) {
        setzeFehler(ddeml::DMLERR_NO_CONV_ESTABLISHED);
        return false;
    }
    const std::string name = formatname(format);
    const std::string itemAnsi = zuAnsi(item);
    // Logged and counted before the service is consulted, so a transaction that then times out, is
    // refused or meets a busy service still appears in the protocol. One with invalid parameters
    // does not.
    if (!zaehle(hconv, item, typ, name)) return false;

    Dienst* d = finde(it->second.dienstname);
    if (!d || d->gestoppt) {
        setzeFehler(ddeml::DMLERR_SERVER_DIED);
        return false;
    }
    quotebridge::DDEDienst* dienst = d->dienst;
    const int verzoegerung = dienst->antwortVerzoegerungMs();
    if (verzoegerung > 0) {
        // As the socket client: the wait ends when the client or the conversation does.
        ereignisse().warteBis([&] { return instanz_ == 0 || !gespraeche_.count(hconv); },
                              std::chrono::milliseconds(std::min(verzoegerung, zeitlimitMs)));
        if (!gespraeche_.count(hconv)) {
            setzeFehler(ddeml::DMLERR_SERVER_DIED);
            return false;
        }
        // A delay equal to the limit already counts as a time-out. With a delay of 50 and a limit
        // of 30 the call waits 30 ms and fails; with 20 and 30 it waits 20 ms and goes on.
        if (verzoegerung >= zeitlimitMs) {
            setzeFehler(typ == ddeml::XTYP_ADVSTART  ? ddeml::DMLERR_ADVACKTIMEOUT
                        : typ == ddeml::XTYP_ADVSTOP ? ddeml::DMLERR_UNADVACKTIMEOUT
                                                     : ddeml::DMLERR_DATAACKTIMEOUT);
            return false;
        }
    }
    // Looked up afresh, because events during the wait may have changed the conversations.
    Gespraech& g = gespraeche_.at(hconv);
    auto gleich = [&](const Schleife& s) { return gleichOhneFall(s.item, itemAnsi) && gleichOhneFall(s.format, name); };
    // Handled ahead of the busy check, so a loop can be stopped while its service is busy.
    // Stopping one that does not run is DMLERR_NOTPROCESSED.
    if (typ == ddeml::XTYP_ADVSTOP) {
        const auto vorher = g.schleifen.size();
        std::erase_if(g.schleifen, gleich);
        if (g.schleifen.size() == vorher) {
            setzeFehler(ddeml::DMLERR_NOTPROCESSED);
            return false;
        }
        return true;
    }
    if (dienst->belegt()) {
        setzeFehler(ddeml::DMLERR_BUSY);
        return false;
    }
    if (typ == ddeml::XTYP_REQUEST) {
        std::vector<std::uint8_t> antwort;
        if (!dienst->beantworte(g.themaAnsi, itemAnsi, name, antwort)) {
            setzeFehler(ddeml::DMLERR_NOTPROCESSED);
            return false;
        }
        if (daten) *daten = std::move(antwort);
        return true;
    }
    // A repeated start succeeds without a second loop: two starts count 2 in advStart but leave
    // one loop, which a single stop ends.
    if (std::any_of(g.schleifen.begin(), g.schleifen.end(), gleich)) return true;
    if (!dienst->nimmtAdviseAn(g.themaAnsi, itemAnsi, name)) {
        setzeFehler(ddeml::DMLERR_NOTPROCESSED);
        return false;
    }
    Schleife schleife{itemAnsi, name, {}, false};
    // Without a first value, the current answer is only remembered as the baseline, and later
    // polls send what differs from it. If the service has no answer yet, gesendet stays false and
    // the first one it gives goes out.
    if (!ersterWert) schleife.gesendet = dienst->beantworte(g.themaAnsi, itemAnsi, name, schleife.letzte);
    g.schleifen.push_back(std::move(schleife));
    // takt is read only here, so a new value takes effect when the timer next starts, not while it
    // runs.
    if (!zeitgeber_->isActive()) zeitgeber_->start(takt);
    QTimer::singleShot(0, zeitgeber_.get(), [this] { pruefeAdvise(); });  // the loop's first value
    return true;
}

void ProzessinterneDDE::pruefeAdvise() {
    if (instanz_ == 0) return;
    std::vector<std::uint8_t> d;
    bool schleifen = false;
    for (auto& [id, g] : gespraeche_) {
        Dienst* dienst = finde(g.dienstname);
        if (!dienst || dienst->gestoppt) continue;
        for (auto& s : g.schleifen) {
            // Set before the service is asked, so a loop whose item gives no answer at present
            // still keeps the timer alive.
            schleifen = true;
            d.clear();
            if (!dienst->dienst->beantworte(g.themaAnsi, s.item, s.format, d)) continue;
            // gesendet tells "nothing sent yet" from "last value was empty", so an empty first
            // answer still goes out. Answers 5, 5, 6 send 5 and 6.
            if (s.gesendet && d == s.letzte) continue;
            s.letzte = d;
            s.gesendet = true;
            stelleZu(ddeml::XTYP_ADVDATA, formatnummer(s.format), id, g.thema, ausAnsi(s.item), d);
        }
    }
    // Stopping a loop or closing a conversation leaves the timer running; the next poll that finds
    // no loops ends it here.
    if (!schleifen) zeitgeber_->stop();
}

void ProzessinterneDDE::sendeAdvise(HCONV hconv, const std::string& item, std::uint32_t format,
                                    std::vector<std::uint8_t> daten) {
    // Neither the handle nor a running loop is required: an unknown handle is delivered with an
    // empty topic. The loop's remembered value stays as it was, so the next poll compares with
    // that and not with this data.
    auto it = gespraeche_.find(hconv);
    stelleZu(ddeml::XTYP_ADVDATA, format, hconv, it == gespraeche_.end() ? std::string() : it->second.thema, item,
             std::move(daten));
}

void ProzessinterneDDE::sendeTrennung(HCONV hconv) {
    auto it = gespraeche_.find(hconv);
    if (it == gespraeche_.end()) return;
    std::string thema = it->second.thema;
    gespraeche_.erase(it);
    std::erase_if(offen_, [&](const Offen& o) { return o.hconv == hconv; });
    // Pending deliveries for the handle are dropped before the disconnect is queued; the other way
    // round would drop the disconnect too.
    vergiss(hconv);
    stelleZu(ddeml::XTYP_DISCONNECT, 0, hconv, std::move(thema), {}, {});
}

bool ProzessinterneDDE::zaehle(HCONV hconv, std::string_view item, std::uint32_t typ, const std::string& format) {
    const Gespraech& g = gespraeche_.at(hconv);
    const char* wort = typ == ddeml::XTYP_ADVSTART  ? "ADVSTART"
                       : typ == ddeml::XTYP_ADVSTOP ? "ADVSTOP"
                       : typ == ddeml::XTYP_REQUEST ? "REQUEST"
                                                    : nullptr;
    // The length is measured after conversion to Windows-1252: 200 letters "ü" are 400 bytes in
    // UTF-8 but 200 here, and pass the limit of 255.
    if (!wort || format.empty() || zuAnsi(item).size() > ddeml::LaengsterName) {
        setzeFehler(ddeml::DMLERR_INVALIDPARAMETER);
        return false;
    }
    protokoll.push_back(std::string(wort) + " " + g.dienst + " " + g.thema + " " + std::string(item) + " " + format);
    if (typ == ddeml::XTYP_ADVSTART) ++zaehler.advStart;
    if (typ == ddeml::XTYP_ADVSTOP) ++zaehler.advStopp;
    if (typ == ddeml::XTYP_REQUEST) ++zaehler.anfragen;
    return true;
}

std::uint32_t ProzessinterneDDE::frageAsynchron(HCONV hconv, std::string_view item, std::uint32_t format,
                                                DDEAbschluss fertig) {
    auto it = gespraeche_.find(hconv);
    if (instanz_ == 0 || it == gespraeche_.end()) {
        setzeFehler(ddeml::DMLERR_NO_CONV_ESTABLISHED);
        return 0;
    }
    const std::string name = formatname(format);
    if (!fertig || !zaehle(hconv, item, ddeml::XTYP_REQUEST, name)) {
        setzeFehler(ddeml::DMLERR_INVALIDPARAMETER);
        return 0;
    }
    Dienst* d = finde(it->second.dienstname);
    // The delay is fixed when the request is made; whether the service is busy or refuses is
    // decided only when it falls due.
    const int verzoegerung = d && !d->gestoppt ? std::max(0, d->dienst->antwortVerzoegerungMs()) : 0;
    const std::uint32_t nummer = neueTransaktion();
    offen_.push_back({nummer, hconv, zuAnsi(item), name, uhr().monoton() + std::chrono::milliseconds(verzoegerung),
                      std::move(fertig)});
    if (!nachzuegler_->isActive()) nachzuegler_->start();
    return nummer;
}

bool ProzessinterneDDE::gibAuf(HCONV, std::uint32_t transaktion) {
    // A request is either still in offen_ or already answered with its completion pending; both
    // can be given up. The number alone identifies it, the handle is not used.
    if (std::erase_if(offen_, [&](const Offen& o) { return o.transaktion == transaktion; }) > 0) return true;
    if (vergissTransaktion(transaktion)) return true;
    setzeFehler(ddeml::DMLERR_UNFOUNDQUEUE_ID);
    return false;
}

void ProzessinterneDDE::beantworteFaellige() {
    const auto jetzt = uhr().monoton();
    // Due requests are taken out before any is answered, in the order they were asked. One with a
    // delay of 50 does not hold up a later one with 0.
    std::vector<Offen> faellige;
    for (auto it = offen_.begin(); it != offen_.end();) {
        if (it->faellig <= jetzt) {
            faellige.push_back(std::move(*it));
            it = offen_.erase(it);
        } else {
            ++it;
        }
    }
    if (offen_.empty()) nachzuegler_->stop();
    for (auto& o : faellige) {
        auto g = gespraeche_.find(o.hconv);
        if (g == gespraeche_.end()) continue;  // ended: its requests went with it
        Dienst* d = finde(g->second.dienstname);
        std::vector<std::uint8_t> antwort;
        std::uint32_t fehler = ddeml::DMLERR_NO_ERROR;
        if (!d || d->gestoppt)
            fehler = ddeml::DMLERR_SERVER_DIED;
        else if (d->dienst->belegt())
            fehler = ddeml::DMLERR_BUSY;
        else if (!d->dienst->beantworte(g->second.themaAnsi, o.item, o.format, antwort))
            fehler = ddeml::DMLERR_NOTPROCESSED;
        // A service may have written part of an answer before refusing; a failed request hands
        // over no data.
        if (fehler != ddeml::DMLERR_NO_ERROR) antwort.clear();
        stelleFertig(o.hconv, o.transaktion, std::move(o.fertig), fehler, std::move(antwort));
    }
}

}  // namespace vqx::dde
