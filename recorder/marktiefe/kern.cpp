/*
 * Keeps the subscriptions of the clients' Server objects and delivers changed books on a timer. A
 * subscription is counted per object, per client and over the whole module, and the module's total
 * goes to buecher_. On a tick Updaten spreads the changed books over the queues of the clients
 * that hold them, then sends its own client's queue through NeueMarktTiefe. Whether object or
 * client owns the timer depends on zeitgeber_.jeKunde. Connect has to come before AddSymbol, which
 * refuses while the object is not connected.
 */
#include "recorder/marktiefe/kern.h"

#include <algorithm>
#include <utility>

#include "platform/fehler.h"

namespace vqx::marktiefe {

namespace {
std::string kundenname(const std::string& kunde) {
    return kunde.empty() ? std::string("im Programm") : kunde;
}
}  // namespace

Modul::~Modul() {
    // The clients' timers call into this module: they go first.
    for (auto& [name, k] : kunden_) k.timer.reset();
}

Modul::Kunde& Modul::kunde(const std::string& name) {
    // Creates the entry of an unknown client. Code that must not leave an entry behind uses
    // kunden_.find instead.
    auto [it, neu] = kunden_.try_emplace(name);
    if (neu) it->second.intervall = zeitgeber_.Startintervall;
    return it->second;
}

void Modul::ServerTimerProc(const std::string& kunde) {
    // The flag covers the whole module: a tick that comes while a pass is running, for example out
    // of EreignisseVerarbeiten, is dropped, and what has changed waits for a later one.
    if (beschaeftigt_) return;
    beschaeftigt_ = true;
    // An exception must not reach Qt's event loop, nor skip the reset of the flag, which would
    // stop every later tick.
    try {
        if (Server* s = RegistriertFuer(kunde)) {
            s->Updaten();
            if (EreignisseVerarbeiten) EreignisseVerarbeiten();
        }
    } catch (...) {
    }
    beschaeftigt_ = false;
}

Server* Modul::RegistriertFuer(const std::string& kunde) const {
    // Connect appends at the end, so the search from the back finds the client's most recently
    // connected object.
    for (auto it = verbundene_.rbegin(); it != verbundene_.rend(); ++it)
        if ((*it)->kunde_ == kunde) return *it;
    return nullptr;
}

bool Modul::NimmtObjektAn(const std::string& kunde) {
    const int n = Objekte(kunde);
    // With a bound of 3, a client with 2 objects may have another and one with 3 is refused. The
    // count itself goes up in the Server's constructor.
    if (n < grenzen_.ObjekteJeKunde) return true;
    melde(kunde, Grenze::Objekte,
          "Markttiefen-Server: der Client " + kundenname(kunde) + " hat schon " +
              std::to_string(n) + " Objekte, weitere werden abgelehnt.");
    return false;
}

int Modul::Objekte(const std::string& kunde) const {
    auto it = kunden_.find(kunde);
    return it == kunden_.end() ? 0 : it->second.objekte;
}

void Modul::melde(const std::string& name, Grenze g, const std::string& text) {
    // insert fails for a kind already noted, so a client's limit is reported once per kind for as
    // long as its entry exists.
    if (!kunde(name).gemeldet.insert(g).second) return;
    if (Statusmeldung) schritt([&] { Statusmeldung(text); });
}

void Modul::setzeReferenzen(const std::string& schluessel, int aenderung, bool abbestellen) {
    int& n = referenzen_[schluessel];
    n += aenderung;
    // A copy, because the erase below ends the reference n. From a count of 1, a change of -1
    // erases the entry and passes 0 on to buecher_.
    const int jetzt = n;
    if (jetzt < 1) referenzen_.erase(schluessel);
    schritt([&] { buecher_.SetzeReferenzen(schluessel, jetzt, abbestellen && jetzt < 1); });
}

// The object leaves the connected ones; the registration passes to the one
// connected before it.
void Modul::trenne(Server& s) {
    verbundene_.erase(std::remove(verbundene_.begin(), verbundene_.end(), &s), verbundene_.end());
    if (registriert_ == &s) registriert_ = verbundene_.empty() ? nullptr : verbundene_.back();
}

void Modul::starteTimer(const std::string& name) {
    Kunde& k = kunde(name);
    // Replaces a timer already running, so a changed interval begins a new period.
    k.timer = std::make_unique<QTimer>();
    // The name is captured by value, since the timer outlasts the reference passed in.
    QObject::connect(k.timer.get(), &QTimer::timeout, [this, name] { ServerTimerProc(name); });
    k.timer->start(k.intervall > 0 ? k.intervall : Server::KuerzestesIntervallMs);
}

// Each client's queue gets the books it holds, under their keys: the text
// is the client's own, looked up when the event goes out.
void Modul::verteileGeaenderte() {
    for (auto& geaendert : buecher_.NimmGeaenderte()) {
        std::optional<std::string> schluessel;
        schritt([&] { schluessel = buecher_.Schluessel(geaendert.first); });
        if (!schluessel) continue;
        for (auto& [name, k] : kunden_) {
            if (!k.schluessel.count(*schluessel)) continue;
            // A key has at most one place in a queue: a newer state replaces the waiting one, so a
            // slow client gets the latest book rather than each step between.
            auto it = std::find_if(k.ausstehend.begin(), k.ausstehend.end(),
                                   [&](const auto& e) { return e.first == *schluessel; });
            if (it != k.ausstehend.end())
                it->second = geaendert.second;
            else
                k.ausstehend.emplace_back(*schluessel, geaendert.second);
        }
    }
}

Server::Server(Modul& modul, std::string kunde) : modul_(modul), kunde_(std::move(kunde)) {
    // Creates the client's entry with its first object. The bound is not tested here; the caller
    // asks NimmtObjektAn beforehand.
    Modul::Kunde& k = modul_.kunde(kunde_);
    k.objekte += 1;
    k.mitglieder.push_back(this);
    intervall_ = modul_.zeitgeber_.Startintervall;
}

Server::~Server() {
    // The references go back while the client's entry still exists, as its counts are needed for
    // that.
    schritt([&] { Deconnect(); });
    modul_.trenne(*this);
    auto it = modul_.kunden_.find(kunde_);
    if (it == modul_.kunden_.end()) return;
    std::erase(it->second.mitglieder, this);
    // The last object takes the entry along, with the interval and the notes on reported limits; a
    // client that returns starts afresh.
    if (--it->second.objekte <= 0) modul_.kunden_.erase(it);
}

bool Server::AddSymbol(const std::string& Symbol) {
    if (!verbunden_) return false;
    const Grenzen& g = modul_.grenzen_;
    if (Symbol.size() > g.Symbollaenge) {
        modul_.melde(kunde_, Modul::Grenze::Symbollaenge,
                     "Markttiefen-Server: ein Symbol des Clients " + kundenname(kunde_) +
                         " ist länger als " + std::to_string(g.Symbollaenge) +
                         " Zeichen und wird abgelehnt.");
        return false;
    }
    std::optional<std::string> schluessel;
    schritt([&] { schluessel = modul_.buecher_.Schluessel(Symbol); });
    if (!schluessel) return false;
    // A symbol this object already holds takes no new place: with a bound of 50 and 50 held,
    // adding one of them again passes, while a 51st is refused. The same symbol in two objects of
    // a client takes two places.
    const bool neu = !symbole_.count(*schluessel);
    if (const int n = modul_.kunde(kunde_).symbole; neu && n >= g.SymboleJeKunde) {
        modul_.melde(kunde_, Modul::Grenze::Symbole,
                     "Markttiefen-Server: der Client " + kundenname(kunde_) + " hat schon " +
                         std::to_string(n) + " Symbole abonniert, weitere werden abgelehnt.");
        return false;
    }
    auto aufnahme = Buecher::Aufnahme::Abgelehnt;
    schritt([&] { aufnahme = modul_.buecher_.Hinzufuegen(Symbol); });
    // Nothing has been counted up to here, so a refusal needs no undoing.
    if (aufnahme == Buecher::Aufnahme::Abgelehnt) return false;
    symbole_[*schluessel] += 1;
    Modul::Kunde& k = modul_.kunde(kunde_);
    if (neu) k.symbole += 1;
    Modul::Abo& abo = k.schluessel[*schluessel];
    // The text of the first subscription stays the one used in events, even if a later one spells
    // the same key differently.
    if (abo.anzahl++ == 0) abo.symbol = Symbol;
    modul_.setzeReferenzen(*schluessel, +1, false);
    return aufnahme == Buecher::Aufnahme::Angenommen;
}

bool Server::Connect(std::int32_t NewIntervall) {
    const bool jeKunde = modul_.zeitgeber_.jeKunde;
    // Zero or less keeps the interval. A timer already running keeps its period too;
    // SetTimerIntervall is what restarts it.
    if (NewIntervall > 0) (jeKunde ? modul_.kunde(kunde_).intervall : intervall_) = NewIntervall;
    if (modul_.Angemeldet) {
        bool angemeldet = false;
        schritt([&] { angemeldet = modul_.Angemeldet(); });
        if (!angemeldet) {
            verbunden_ = false;
            return false;
        }
    }
    verbunden_ = true;
    // Taken out first, so that a repeated Connect moves the object to the end instead of listing
    // it twice.
    modul_.trenne(*this);
    modul_.verbundene_.push_back(this);
    modul_.registriert_ = this;
    if (jeKunde) {
        if (!modul_.kunde(kunde_).timer) modul_.starteTimer(kunde_);
    } else if (!timer_) {
        starteTimer();
    }
    return verbunden_;
}

std::int32_t Server::GetTimerIntervall() const {
    if (!modul_.zeitgeber_.jeKunde) return intervall_;
    auto it = modul_.kunden_.find(kunde_);
    return it == modul_.kunden_.end() ? modul_.zeitgeber_.Startintervall : it->second.intervall;
}

// Only the references this object holds: another client's stay.
bool Server::RemoveSymbol(const std::string& Symbol) {
    std::optional<std::string> schluessel;
    schritt([&] { schluessel = modul_.buecher_.Schluessel(Symbol); });
    if (!schluessel) return false;
    auto it = symbole_.find(*schluessel);
    if (it == symbole_.end()) return false;
    Modul::Kunde& k = modul_.kunde(kunde_);
    // The object gives up the symbol with its last reference: added twice and removed once, it
    // still holds 1, and the client's symbol count stays.
    if (--it->second < 1) {
        symbole_.erase(it);
        k.symbole -= 1;
    }
    if (--k.schluessel[*schluessel].anzahl < 1) k.schluessel.erase(*schluessel);
    modul_.setzeReferenzen(*schluessel, -1, verbunden_);
    return false;
}

void Server::SetTimerIntervall(std::int32_t NewMSIntervall) {
    if (NewMSIntervall <= 0) return;
    if (modul_.zeitgeber_.jeKunde) {
        Modul::Kunde& k = modul_.kunde(kunde_);
        k.intervall = NewMSIntervall;
        // Without a timer the new interval just waits for the next Connect.
        if (k.timer) modul_.starteTimer(kunde_);
        return;
    }
    intervall_ = NewMSIntervall;
    if (timer_) {
        timer_.reset();
        starteTimer();
    }
}

// Only a book this object's client holds: another client's books are not
// its business.
bool Server::SymbolExists(const std::string& Symbol) {
    bool da = false;
    schritt([&] {
        const auto schluessel = modul_.buecher_.Schluessel(Symbol);
        const auto k = modul_.kunden_.find(kunde_);
        da = schluessel && k != modul_.kunden_.end() && k->second.schluessel.count(*schluessel) &&
             modul_.buecher_.Existiert(Symbol);
    });
    return da;
}

// The changes of the books this object's client holds, each under the
// client's own text; other clients' changes wait in their queues.
void Server::Updaten() {
    try {
        modul_.verteileGeaenderte();
        auto k = modul_.kunden_.find(kunde_);
        if (k == modul_.kunden_.end()) return;
        // The queue is emptied before anything is sent, so changes that arrive while the handlers
        // run form a new queue and do not disturb this loop.
        const auto ausstehend = std::exchange(k->second.ausstehend, {});
        for (const auto& [schluessel, daten] : ausstehend) {
            // Looked up for each event: a book released meanwhile is not sent.
            k = modul_.kunden_.find(kunde_);
            if (k == modul_.kunden_.end()) return;
            const auto abo = k->second.schluessel.find(schluessel);
            if (abo == k->second.schluessel.end()) continue;
            // A copy, because the handler may remove the subscription that owns the text.
            const std::string symbol = abo->second.symbol;
            if (modul_.NeueMarktTiefe) modul_.NeueMarktTiefe(*this, symbol, daten);
        }
    } catch (...) {
        // ends this pass; the next tick starts another
    }
}

void Server::gibSymbolefrei() {
    // Moved out first, so the object holds no symbols any more while the counts are lowered; the
    // clear() guarantees the empty state that a move alone does not promise.
    const auto symbole = std::move(symbole_);
    symbole_.clear();
    Modul::Kunde& k = modul_.kunde(kunde_);
    // This count is of symbols, not references: for A held twice and B once it falls by 2, while
    // the reference counts of A fall by 2 and of B by 1.
    k.symbole -= int(symbole.size());
    for (const auto& [schluessel, n] : symbole) {
        if ((k.schluessel[schluessel].anzahl -= n) < 1) k.schluessel.erase(schluessel);
        modul_.setzeReferenzen(schluessel, -n, false);
    }
}

// Drops this object's references only (with a timer per client: those of
// all the client's objects, whose delivery ends with the timer); the books
// of other clients stay.
void Server::Deconnect() {
    verbunden_ = false;
    if (modul_.zeitgeber_.jeKunde) {
        Modul::Kunde& k = modul_.kunde(kunde_);
        // The list includes this object. The loop runs over a copy, so it does not depend on the
        // list staying unchanged.
        for (Server* s : std::vector<Server*>(k.mitglieder)) s->gibSymbolefrei();
        k.timer.reset();
        k.ausstehend.clear();
    } else {
        gibSymbolefrei();
        timer_.reset();
    }
    modul_.trenne(*this);
}

int Server::Timerperiode() const {
    const QTimer* t = timer_.get();
    if (modul_.zeitgeber_.jeKunde) {
        auto it = modul_.kunden_.find(kunde_);
        t = it == modul_.kunden_.end() ? nullptr : it->second.timer.get();
    }
    // 0 means that no timer is running.
    return t && t->isActive() ? t->interval() : 0;
}

void Server::starteTimer() {
    timer_ = std::make_unique<QTimer>();
    QObject::connect(timer_.get(), &QTimer::timeout,
                     [m = &modul_, k = kunde_] { m->ServerTimerProc(k); });
    timer_->start(intervall_ > 0 ? intervall_ : KuerzestesIntervallMs);
}

}  // namespace vqx::marktiefe
