#include "recorder/marktiefe/kern.h"

#include "platform/fehler.h"

namespace vqx::marktiefe {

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

Server::Server(Modul& modul) : modul_(modul) {}

Server::~Server() {
    schritt([&] { Deconnect(); });
    // Our objects end when the host releases them, so the registration ends with them.
    if (modul_.registriert_ == this) modul_.registriert_ = nullptr;
}

bool Server::AddSymbol(const std::string& Symbol) {
    if (!verbunden_) return false;
    bool ok = false;
    schritt([&] { ok = modul_.buecher_.Hinzufuegen(Symbol); });
    return ok;
}

bool Server::Connect(std::int32_t NewIntervall) {
    if (NewIntervall > 0) intervall_ = NewIntervall;
    verbunden_ = true;
    modul_.registriert_ = this;
    if (!timer_) starteTimer();
    return verbunden_;
}

bool Server::RemoveSymbol(const std::string& Symbol) {
    schritt([&] { modul_.buecher_.Entfernen(Symbol); });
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

void Server::Deconnect() {
    verbunden_ = false;
    schritt([&] { modul_.buecher_.Leeren(); });
    timer_.reset();
}

int Server::Timerperiode() const { return timer_ && timer_->isActive() ? timer_->interval() : 0; }

void Server::starteTimer() {
    timer_ = std::make_unique<QTimer>();
    Modul* m = &modul_;
    QObject::connect(timer_.get(), &QTimer::timeout, [m] { m->ServerTimerProc(); });
    timer_->start(intervall_ > 0 ? intervall_ : KuerzestesIntervallMs);
}

}  // namespace vqx::marktiefe
