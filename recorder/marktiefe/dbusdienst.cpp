/*
 * Carries bus calls into the core and the core's events back out as signals. Starte puts the
 * factory on the bus; Erzeuge then wraps a core Server in a Dbusobjekt, registers it under a
 * numbered path and keeps it in objekte_. The object's slots check the caller before they pass a
 * call on. On the way out the module's NeueMarktTiefe hook leads to sende, which looks up the
 * object of the Server and signals its owner. A release and a vanished client both end in Gib,
 * which destroys the object and its Server with it.
 */
#include "recorder/marktiefe/dbusdienst.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QTimer>

namespace vqx::marktiefe {

bool LeseTiefendaten(const QDBusArgument& a, Tiefendaten& d) {
    // Checked before any value is read, because the reads below rely on this order: a double, two
    // arrays of doubles, then 13 single values.
    if (a.currentSignature() != QLatin1String("(dadadiddidididdddd)")) return false;
    QList<double> kurse, vol;
    a.beginStructure();
    a >> d.LastDatum >> kurse >> vol;
    a >> d.MaxVol >> d.MinDiff >> d.LBezahlt >> d.LBezahltVol >> d.LGeld >> d.LGeldVol >>
        d.LBrief >> d.LBriefVol >> d.MaxKurs >> d.MinKurs >> d.MaxVolBid >> d.MaxVolAsk >>
        d.MaxKumVol;
    a.endStructure();
    // The signature says nothing about the length of an array. `d` is partly filled by now, so a
    // caller must not use it after false.
    if (kurse.size() != 20 || vol.size() != 20) return false;
    for (std::size_t i = 0; i < 20; ++i) {
        d.L2Kurse[i] = kurse[static_cast<qsizetype>(i)];
        d.L2Vol[i] = vol[static_cast<qsizetype>(i)];
    }
    return true;
}

// server_ is declared before eigner_ and so initialised first; it copies the name before the move
// empties the parameter.
Dbusobjekt::Dbusobjekt(Dbusdienst& dienst, Modul& modul, QString pfad, QString eigner)
    : dienst_(dienst),
      server_(modul, eigner.toStdString()),
      pfad_(std::move(pfad)),
      eigner_(std::move(eigner)) {}

bool Dbusobjekt::fremd() {
    // service() is the sender's unique bus name. A call from within the program has no sender and
    // passes.
    if (!calledFromDBus() || message().service() == eigner_) return false;
    sendErrorReply(QDBusError::AccessDenied,
                   QStringLiteral("Das Objekt gehört einem anderen Client."));
    return true;
}

bool Dbusobjekt::AddSymbol(const QString& Symbol) {
    // After the error reply Qt sends no second answer, so the false of a refused call does not
    // reach the caller.
    return !fremd() && server_.AddSymbol(Symbol.toStdString());
}
bool Dbusobjekt::Connect(int NewIntervall) { return !fremd() && server_.Connect(NewIntervall); }
int Dbusobjekt::GetTimerIntervall() { return fremd() ? 0 : server_.GetTimerIntervall(); }
bool Dbusobjekt::RemoveSymbol(const QString& Symbol) {
    return !fremd() && server_.RemoveSymbol(Symbol.toStdString());
}
bool Dbusobjekt::ServerIsConnected() { return !fremd() && server_.ServerIsConnected(); }
void Dbusobjekt::SetTimerIntervall(int NewMSIntervall) {
    if (!fremd()) server_.SetTimerIntervall(NewMSIntervall);
}
bool Dbusobjekt::SymbolExists(const QString& Symbol) {
    return !fremd() && server_.SymbolExists(Symbol.toStdString());
}
void Dbusobjekt::Updaten() {
    if (!fremd()) server_.Updaten();
}
void Dbusobjekt::Deconnect() {
    if (!fremd()) server_.Deconnect();
}

void Dbusobjekt::Freigeben() {
    if (fremd()) return;
    // After the answer has gone: the object must outlive its own call.
    const QString pfad = pfad_;
    // The timer's context is the service, not this object: if the object is gone before the timer
    // fires, Gib finds no entry and does nothing.
    Dbusdienst* d = &dienst_;
    QTimer::singleShot(0, d, [d, pfad] { d->Gib(pfad); });
}

Dbusdienst::Dbusdienst(Modul& modul, Dbusnamen namen, QDBusConnection verbindung)
    : modul_(modul), namen_(std::move(namen)), verbindung_(std::move(verbindung)) {
    // The module has one such hook, so a second service on the same module would take over the
    // events.
    modul_.NeueMarktTiefe = [this](Server& s, const std::string& symbol, const Tiefendaten& d) {
        sende(s, symbol, d);
    };
}

Dbusdienst::~Dbusdienst() {
    // The hook captures this service and must go first. Destroying the objects afterwards still
    // calls into the module, which therefore has to outlive the service.
    modul_.NeueMarktTiefe = nullptr;
    for (auto& [pfad, o] : objekte_) verbindung_.unregisterObject(pfad);
    objekte_.clear();
    if (verbindung_.isConnected()) {
        verbindung_.unregisterObject(namen_.Pfad);
        verbindung_.unregisterService(namen_.Dienst);
    }
}

bool Dbusdienst::Starte() {
    if (!verbindung_.isConnected()) return false;
    // The path comes before the name, so a client that sees the name appear finds the factory in
    // place. If the name cannot be had, the path is given back.
    if (!verbindung_.registerObject(namen_.Pfad, namen_.Fabrik, this,
                                    QDBusConnection::ExportAllSlots))
        return false;
    if (!verbindung_.registerService(namen_.Dienst)) {
        verbindung_.unregisterObject(namen_.Pfad);
        return false;
    }
    waechter_ = new QDBusServiceWatcher(this);
    waechter_->setConnection(verbindung_);
    waechter_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(waechter_, &QDBusServiceWatcher::serviceUnregistered, this,
            [this](const QString& n) { clientWeg(n); });
    return true;
}

QDBusObjectPath Dbusdienst::Erzeuge() {
    // Empty for a call from within the program; such an object gets no watch and no signals.
    const QString eigner = calledFromDBus() ? message().service() : QString();
    if (!modul_.NimmtObjektAn(eigner.toStdString())) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::LimitsExceeded,
                           QStringLiteral("Dieser Client hat schon %1 Objekte.")
                               .arg(modul_.Objekte(eigner.toStdString())));
        return {};
    }
    // The watch first, then the question whether the client is still there:
    // the bus answers in order, so a client that leaves before the watch
    // holds is reported by the answer, one that leaves after it by the watch.
    if (!eigner.isEmpty() && waechter_) waechter_->addWatchedService(eigner);
    // Numbers go up and are not reused, so an old path does not come to mean a newer object:
    // "/clBISServer/1" is followed by "/clBISServer/2" even after a release.
    const QString pfad = namen_.Pfad + "/" + QString::number(naechste_++);
    auto objekt = std::make_unique<Dbusobjekt>(*this, modul_, pfad, eigner);
    verbindung_.registerObject(pfad, namen_.Schnittstelle, objekt.get(),
                               QDBusConnection::ExportAllSlots);
    objekte_[pfad] = std::move(objekt);
    if (!eigner.isEmpty() && verbindung_.interface()) {
        auto* frage = new QDBusPendingCallWatcher(
            verbindung_.interface()->asyncCall(QStringLiteral("NameHasOwner"), eigner), this);
        connect(frage, &QDBusPendingCallWatcher::finished, this,
                [this, eigner](QDBusPendingCallWatcher* w) {
                    const QDBusPendingReply<bool> da = *w;
                    // A failed query says nothing about the client, so it releases nothing. If the
                    // watch was faster, clientWeg finds no objects left.
                    if (da.isValid() && !da.value()) clientWeg(eigner);
                    w->deleteLater();
                });
    }
    return QDBusObjectPath(pfad);
}

void Dbusdienst::Gib(const QString& pfad) {
    auto it = objekte_.find(pfad);
    if (it == objekte_.end()) return;
    // Off the bus before it is destroyed, so that no call can reach a dead object.
    verbindung_.unregisterObject(pfad);
    objekte_.erase(it);  // termination: Deconnect
}

void Dbusdienst::clientWeg(const QString& name) {
    // The paths are collected first, because Gib erases from objekte_ and would invalidate the
    // iterator of this loop.
    std::vector<QString> weg;
    for (const auto& [pfad, o] : objekte_)
        if (o->eigner() == name) weg.push_back(pfad);
    for (const QString& p : weg) Gib(p);
    if (waechter_) waechter_->removeWatchedService(name);
}

// To the object's client alone: a signal without a destination would reach
// every client on the bus that listens for it.
void Dbusdienst::sende(Server& server, const std::string& symbol, const Tiefendaten& d) {
    const Dbusobjekt* objekt = nullptr;
    for (const auto& [p, o] : objekte_)
        if (&o->server() == &server) objekt = o.get();
    if (!objekt || objekt->eigner().isEmpty()) return;
    QDBusMessage signal = QDBusMessage::createTargetedSignal(
        objekt->eigner(), objekt->pfad(), namen_.Schnittstelle, QStringLiteral("NeueMarktTiefe"));
    QDBusArgument a;
    // The order and types must match the signature LeseTiefendaten expects; a change here needs
    // the same change there.
    a.beginStructure();
    a << d.LastDatum;
    a << QList<double>(d.L2Kurse.begin(), d.L2Kurse.end());
    a << QList<double>(d.L2Vol.begin(), d.L2Vol.end());
    a << d.MaxVol << d.MinDiff << d.LBezahlt << d.LBezahltVol << d.LGeld << d.LGeldVol << d.LBrief
      << d.LBriefVol << d.MaxKurs << d.MinKurs << d.MaxVolBid << d.MaxVolAsk << d.MaxKumVol;
    a.endStructure();
    signal << QString::fromStdString(symbol) << QVariant::fromValue(a);
    verbindung_.send(signal);
}

}  // namespace vqx::marktiefe
