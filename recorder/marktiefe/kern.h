#pragma once
// The market-depth server for the host, without D-Bus: the host's objects
// (Connect, AddSymbol, ..., Deconnect, termination), each with a timer of its
// own, the registered server that every timer serves, the busy flag and the
// pass Updaten that raises NeueMarktTiefe for changed books. What depends on
// the edition (the syntax of a symbol text, its books, the subscription at
// the data source) comes in a Buecher; the transport to the host (signals)
// through Modul::NeueMarktTiefe. Single thread: the timers are Qt timers of
// the program's event loop; tests call ServerTimerProc directly.
//
// Several hosts may use the server at once, each a client of its own (its
// bus name). The books are shared, but every object holds references only to
// what it subscribed: its RemoveSymbol, Deconnect and end drop those, and a
// book goes when no object holds it any more, so one client never empties
// another's books. A client hears only of the books it holds, under the text
// it subscribed them with (two texts, from two clients, may name one book),
// and SymbolExists answers for its own books only. The registration passes
// back to the object connected before when the registered one disconnects
// or ends. What one client may hold is bounded (Grenzen, set by the
// edition); what passes a bound is refused with a status line.
//
// The timers differ by edition (Zeitgeberart): in rec_bis every object has
// its own timer and interval, in rec_vodidaz a client's objects share one
// timer and one interval (250 ms at start). Either way a timer serves its
// own client: the last connected of that client's objects gets the changes
// of the books the client holds. In rec_vodidaz one object's Deconnect,
// which stops the client's timer and drops its subscriptions, ends the
// delivery to all of that client's objects and to no other client's. Where
// the edition says so (Modul::Angemeldet), Connect succeeds only while it is
// logged in to its data source.
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "recorder/marktiefe/tiefendaten.h"

namespace vqx::marktiefe {

// The edition's books.
class Buecher {
  public:
    virtual ~Buecher() = default;
    // The key of the book a symbol text names (two texts may name one book);
    // nothing when the text cannot be parsed.
    virtual std::optional<std::string> Schluessel(const std::string& symbol) const = 0;
    // What Hinzufuegen did: nothing stored (AddSymbol answers false); the
    // book stored and counted, though its subscription was not sent (false);
    // stored and subscribed (true).
    enum class Aufnahme { Abgelehnt, Gespeichert, Angenommen };
    // The symbol's book, made when missing (its events carry this text), and
    // the subscription sent again.
    virtual Aufnahme Hinzufuegen(const std::string& symbol) = 0;
    // The references all objects now hold on the book with this key; below 1
    // the book goes. abbestellen: the last reference went with a connected
    // object's RemoveSymbol (not with a Deconnect or an object's end), so
    // the data source's subscription may end too.
    virtual void SetzeReferenzen(const std::string& schluessel, int anzahl, bool abbestellen) = 0;
    virtual bool Existiert(const std::string& symbol) const = 0;
    // The books changed since their last event, in collection order, with
    // their data: the change flag is cleared as the data are taken, so a
    // change that comes while the event is on its way is sent with the next pass.
    virtual std::vector<std::pair<std::string, Tiefendaten>> NimmGeaenderte() = 0;
};

class Server;

// What one client may hold; each edition sets its own.
struct Grenzen {
    int ObjekteJeKunde = 16;
    // Books subscribed, counted per object (two objects of a client holding
    // one book count twice).
    int SymboleJeKunde = 500;
    std::size_t Symbollaenge = 255;  // bytes of a symbol text (UTF-8)
};

// How the objects' timers run; each edition sets its own.
struct Zeitgeberart {
    // false: a timer and an interval per object (rec_bis); true: one per
    // client for all its objects (rec_vodidaz).
    bool jeKunde = false;
    // The interval before a Connect or SetTimerIntervall sets one (0: the
    // shortest period).
    std::int32_t Startintervall = 0;
};

// What all objects share.
class Modul {
  public:
    explicit Modul(Buecher& buecher, Grenzen grenzen = {}, Zeitgeberart zeitgeber = {})
        : buecher_(buecher), grenzen_(grenzen), zeitgeber_(zeitgeber) {}
    ~Modul();
    Buecher& buecher() { return buecher_; }

    // Raises the event of the registered object (the adaptor sends it).
    std::function<void(Server&, const std::string& symbol, const Tiefendaten&)> NeueMarktTiefe;
    // Pending events run after each pass (the window messages of the original).
    std::function<void()> EreignisseVerarbeiten;
    // The edition's status line (a bound passed).
    std::function<void(const std::string&)> Statusmeldung;
    // Whether an object may connect now (rec_vodidaz: logged in to the
    // feed); unset: always.
    std::function<bool()> Angemeldet;

    // Every timer calls this with its client; it serves that client's
    // registered object, the last connected of its objects.
    void ServerTimerProc(const std::string& kunde = {});
    Server* Registriert() const { return registriert_; }
    Server* RegistriertFuer(const std::string& kunde) const;
    bool Beschaeftigt() const { return beschaeftigt_; }

    // Whether the client may have one object more (before it is made); a
    // refusal gets its status line (once per client and bound).
    bool NimmtObjektAn(const std::string& kunde);
    // The objects a client has.
    int Objekte(const std::string& kunde) const;

  private:
    friend class Server;
    enum class Grenze { Objekte, Symbole, Symbollaenge };
    // A book as one client holds it: the references of its objects and the
    // text its events carry (the first the client subscribed it with).
    struct Abo {
        int anzahl = 0;
        std::string symbol;
    };
    struct Kunde {
        int objekte = 0;
        int symbole = 0;
        std::set<Grenze> gemeldet;
        // With a timer per client: its interval and timer.
        std::int32_t intervall = 0;
        std::unique_ptr<QTimer> timer;
        // The books its objects hold (book key: subscription) and the changes
        // not yet delivered, in the order they came (one entry per book key,
        // the newest data).
        std::map<std::string, Abo> schluessel;
        std::vector<std::pair<std::string, Tiefendaten>> ausstehend;
        std::vector<Server*> mitglieder;  // its objects
    };
    Kunde& kunde(const std::string& name);
    void melde(const std::string& kunde, Grenze g, const std::string& text);
    void setzeReferenzen(const std::string& schluessel, int aenderung, bool abbestellen);
    void trenne(Server& s);
    void starteTimer(const std::string& kunde);
    // Hands the books changed since the last pass to the clients that hold them.
    void verteileGeaenderte();

    Buecher& buecher_;
    Grenzen grenzen_;
    Zeitgeberart zeitgeber_;
    Server* registriert_ = nullptr;
    std::vector<Server*> verbundene_;       // in the order of their Connect
    std::map<std::string, int> referenzen_;  // book key: references of all objects
    std::map<std::string, Kunde> kunden_;
    bool beschaeftigt_ = false;
};

// One object the host created.
class Server {
  public:
    // An interval of 0 runs the timer at this period (a 0 ms timer would spin).
    static constexpr int KuerzestesIntervallMs = 10;

    // kunde: the client the object belongs to (its bus name).
    explicit Server(Modul& modul, std::string kunde = {});
    ~Server();  // termination: Deconnect
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool AddSymbol(const std::string& Symbol);
    bool Connect(std::int32_t NewIntervall = 0);  // 0: omitted
    std::int32_t GetTimerIntervall() const;
    bool RemoveSymbol(const std::string& Symbol);
    bool ServerIsConnected() const { return verbunden_; }
    void SetTimerIntervall(std::int32_t NewMSIntervall);
    bool SymbolExists(const std::string& Symbol);
    void Updaten();
    void Deconnect();

    // The running timer's period (ms), 0 when none runs.
    int Timerperiode() const;

  private:
    friend class Modul;
    void starteTimer();
    // This object's references dropped.
    void gibSymbolefrei();
    Modul& modul_;
    std::string kunde_;
    std::map<std::string, int> symbole_;  // book key: this object's references
    bool verbunden_ = false;
    std::int32_t intervall_ = 0;
    std::unique_ptr<QTimer> timer_;
};

}  // namespace vqx::marktiefe
