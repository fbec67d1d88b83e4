#pragma once
// The market-depth server on the session bus: the host calls Erzeuge() on
// the factory object and gets the path of a new object, whose methods are
// those of the core's Server and Freigeben() (release: the object ends). The
// event NeueMarktTiefe(s, (dadadiddidididdddd)) goes out on the path of the
// client's registered object, addressed to that client alone;
// StatusMeldung(i, s) is declared and never sent. An object answers only
// the client that created it (others get AccessDenied); a client that leaves
// the bus releases its objects, and only those, also when it leaves while
// its object is being made. A
// client past its bound of objects gets LimitsExceeded from Erzeuge. Names
// and interface: each edition's (rec_bis: "bis/marktiefe/vqx.rec_bis.xml").
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <map>
#include <memory>

#include "recorder/marktiefe/kern.h"

class QDBusServiceWatcher;

namespace vqx::marktiefe {

struct Dbusnamen {
    QString Dienst;         // "vqx.rec_bis"
    QString Pfad;           // "/clBISServer"; objects below it
    QString Schnittstelle;  // of the objects and their signals
    QString Fabrik;         // of the factory object
};

class Dbusdienst;

// The event's data as they arrive (the struct of NeueMarktTiefe); false when
// the argument has another shape.
bool LeseTiefendaten(const QDBusArgument& a, Tiefendaten& d);

// One host object on its path.
class Dbusobjekt : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "vqx.marktiefe.Server")

  public:
    Dbusobjekt(Dbusdienst& dienst, Modul& modul, QString pfad, QString eigner);
    Server& server() { return server_; }
    const QString& pfad() const { return pfad_; }
    const QString& eigner() const { return eigner_; }

  public slots:
    bool AddSymbol(const QString& Symbol);
    bool Connect(int NewIntervall);
    int GetTimerIntervall();
    bool RemoveSymbol(const QString& Symbol);
    bool ServerIsConnected();
    void SetTimerIntervall(int NewMSIntervall);
    bool SymbolExists(const QString& Symbol);
    void Updaten();
    void Deconnect();
    void Freigeben();

  private:
    // A call from another client than the object's own: refused with an error.
    bool fremd();

    Dbusdienst& dienst_;
    Server server_;
    QString pfad_;
    QString eigner_;
};

class Dbusdienst : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "vqx.marktiefe.Fabrik")

  public:
    Dbusdienst(Modul& modul, Dbusnamen namen, QDBusConnection verbindung);
    ~Dbusdienst() override;
    // Registers the factory's path and takes the bus name; false when the
    // bus cannot be reached or the name is taken.
    bool Starte();
    QDBusConnection& verbindung() { return verbindung_; }
    std::size_t Objekte() const { return objekte_.size(); }
    // Ends an object (its release or its client gone).
    void Gib(const QString& pfad);

  public slots:
    QDBusObjectPath Erzeuge();

  private:
    void sende(Server& server, const std::string& symbol, const Tiefendaten& daten);
    void clientWeg(const QString& name);

    Modul& modul_;
    Dbusnamen namen_;
    QDBusConnection verbindung_;
    QDBusServiceWatcher* waechter_ = nullptr;
    std::map<QString, std::unique_ptr<Dbusobjekt>> objekte_;
    int naechste_ = 1;
};

}  // namespace vqx::marktiefe
