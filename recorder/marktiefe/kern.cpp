#include "recorder/marktiefe/kern.h"

#include <algorithm>

#include "platform/fehler.h"

namespace vqx::marktiefe {

namespace {
std::string kundenname(const std::string& kunde) {
    return kunde.empty() ? std::string("im Programm") : kunde;
}
}  // namespace

void Modul::ServerTimerProc() {
    if (beschaeftigt_) return;
    beschaeftigt_ = true;
    try {
        if (registriert_) {
            registriert_->Updaten();
            if (EreignisseVerarbeiten) EreignisseVerarbeiten();
        }
    } catch (...) {
    }
    beschaeftigt_ = false;
}

bool Modul::NimmtObjektAn(const std::string& kunde) {
    const int n = Objekte(kunde);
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

void Modul::melde(const std::string& kunde, Grenze g, const std::string& text) {
    if (!kunden_[kunde].gemeldet.insert(g).second) return;
    if (Statusmeldung) schritt([&] { Statusmeldung(text); });
}

void Modul::setzeReferenzen(const std::string& schluessel, int aenderung) {
    int& n = referenzen_[schluessel];
    n += aenderung;
    const int jetzt = n;
    if (jetzt < 1) referenzen_.erase(schluessel);
    schritt([&] { buecher_.SetzeReferenzen(schluessel, jetzt); });
}

// The object leaves the connected ones; the registration passes to the one
// connected before it.
void Modul::trenne(Server& s) {
    verbundene_.erase(std::remove(verbundene_.begin(), verbundene_.end(), &s), verbundene_.end());
    if (registriert_ == &s) registriert_ = verbundene_.empty() ? nullptr : verbundene_.back();
}

Server::Server(Modul& modul, std::string kunde) : modul_(modul), kunde_(std::move(kunde)) {
    modul_.kunden_[kunde_].objekte += 1;
}

Server::~Server() {
    schritt([&] { Deconnect(); });
    modul_.trenne(*this);
    auto it = modul_.kunden_.find(kunde_);
    if (it != modul_.kunden_.end() && --it->second.objekte <= 0) modul_.kunden_.erase(it);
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
    const bool neu = !symbole_.count(*schluessel);
    if (const int n = modul_.kunden_[kunde_].symbole; neu && n >= g.SymboleJeKunde) {
        modul_.melde(kunde_, Modul::Grenze::Symbole,
                     "Markttiefen-Server: der Client " + kundenname(kunde_) + " hat schon " +
                         std::to_string(n) + " Symbole abonniert, weitere werden abgelehnt.");
        return false;
    }
    bool ok = false;
    schritt([&] { ok = modul_.buecher_.Hinzufuegen(Symbol); });
    if (!ok) return false;
    symbole_[*schluessel] += 1;
    if (neu) modul_.kunden_[kunde_].symbole += 1;
    modul_.setzeReferenzen(*schluessel, +1);
    return true;
}

bool Server::Connect(std::int32_t NewIntervall) {
    if (NewIntervall > 0) intervall_ = NewIntervall;
    verbunden_ = true;
    modul_.trenne(*this);
    modul_.verbundene_.push_back(this);
    modul_.registriert_ = this;
    if (!timer_) starteTimer();
    return verbunden_;
}

// Only the references this object holds: another client's stay.
bool Server::RemoveSymbol(const std::string& Symbol) {
    std::optional<std::string> schluessel;
    schritt([&] { schluessel = modul_.buecher_.Schluessel(Symbol); });
    if (!schluessel) return false;
    auto it = symbole_.find(*schluessel);
    if (it == symbole_.end()) return false;
    if (--it->second < 1) {
        symbole_.erase(it);
        modul_.kunden_[kunde_].symbole -= 1;
    }
    modul_.setzeReferenzen(*schluessel, -1);
    return false;
}

void Server::SetTimerIntervall(std::int32_t NewMSIntervall) {
    if (NewMSIntervall <= 0) return;
    intervall_ = NewMSIntervall;
    if (timer_) {
        timer_.reset();
        starteTimer();
    }
}

bool Server::SymbolExists(const std::string& Symbol) {
    bool da = false;
    schritt([&] { da = modul_.buecher_.Existiert(Symbol); });
    return da;
}

void Server::Updaten() {
    try {
        for (const auto& [symbol, daten] : modul_.buecher_.NimmGeaenderte())
            if (modul_.NeueMarktTiefe) modul_.NeueMarktTiefe(*this, symbol, daten);
    } catch (...) {
        // ends this pass; the next tick starts another
    }
}

// Drops this object's references only: the books of other objects stay.
void Server::Deconnect() {
    verbunden_ = false;
    const auto symbole = std::move(symbole_);
    symbole_.clear();
    modul_.kunden_[kunde_].symbole -= int(symbole.size());
    for (const auto& [schluessel, n] : symbole) modul_.setzeReferenzen(schluessel, -n);
    timer_.reset();
    modul_.trenne(*this);
}

int Server::Timerperiode() const { return timer_ && timer_->isActive() ? timer_->interval() : 0; }

void Server::starteTimer() {
    timer_ = std::make_unique<QTimer>();
    Modul* m = &modul_;
    QObject::connect(timer_.get(), &QTimer::timeout, [m] { m->ServerTimerProc(); });
    timer_->start(intervall_ > 0 ? intervall_ : KuerzestesIntervallMs);
}

}  // namespace vqx::marktiefe
