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
// another's books. The registration passes back to the object connected
// before when the registered one disconnects or ends. What one client may
// hold is bounded (Grenzen, set by the edition); what passes a bound is
// refused with a status line.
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

namespace vqx::marktiefe {

// The 16 values of eLevel2DataStruct in their order; the Singles of the
// books widened to double (exact).
struct Tiefendaten {
    double LastDatum = 0;
    std::array<double, 20> L2Kurse{};
    std::array<double, 20> L2Vol{};
    std::int32_t MaxVol = 0;
    double MinDiff = 0;
    double LBezahlt = 0;
    std::int32_t LBezahltVol = 0;
    double LGeld = 0;
    std::int32_t LGeldVol = 0;
    double LBrief = 0;
    std::int32_t LBriefVol = 0;
    double MaxKurs = 0;
    double MinKurs = 0;
    double MaxVolBid = 0;
    double MaxVolAsk = 0;
    double MaxKumVol = 0;
    bool operator==(const Tiefendaten&) const = default;
};

// The edition's books.
class Buecher {
  public:
    virtual ~Buecher() = default;
    // The key of the book a symbol text names (two texts may name one book);
    // nothing when the text cannot be parsed.
    virtual std::optional<std::string> Schluessel(const std::string& symbol) const = 0;
    // The symbol's book, made when missing (its events carry this text), and
    // the subscription sent again; false when the text cannot be parsed: then
    // nothing is stored or sent.
    virtual bool Hinzufuegen(const std::string& symbol) = 0;
    // The references all objects now hold on the book with this key; below 1
    // the book goes.
    virtual void SetzeReferenzen(const std::string& schluessel, int anzahl) = 0;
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

// What all objects share.
class Modul {
  public:
    explicit Modul(Buecher& buecher, Grenzen grenzen = {}) : buecher_(buecher), grenzen_(grenzen) {}
    Buecher& buecher() { return buecher_; }

    // Raises the event of the registered object (the adaptor sends it).
    std::function<void(Server&, const std::string& symbol, const Tiefendaten&)> NeueMarktTiefe;
    // Pending events run after each pass (the window messages of the original).
    std::function<void()> EreignisseVerarbeiten;
    // The edition's status line (a bound passed).
    std::function<void(const std::string&)> Statusmeldung;

    // Every object's timer calls this; it serves the registered server.
    void ServerTimerProc();
    Server* Registriert() const { return registriert_; }
    bool Beschaeftigt() const { return beschaeftigt_; }

    // Whether the client may have one object more (before it is made); a
    // refusal gets its status line (once per client and bound).
    bool NimmtObjektAn(const std::string& kunde);
    // The objects a client has.
    int Objekte(const std::string& kunde) const;

  private:
    friend class Server;
    enum class Grenze { Objekte, Symbole, Symbollaenge };
    struct Kunde {
        int objekte = 0;
        int symbole = 0;
        std::set<Grenze> gemeldet;
    };
    void melde(const std::string& kunde, Grenze g, const std::string& text);
    void setzeReferenzen(const std::string& schluessel, int aenderung);
    void trenne(Server& s);

    Buecher& buecher_;
    Grenzen grenzen_;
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
    std::int32_t GetTimerIntervall() const { return intervall_; }
    bool RemoveSymbol(const std::string& Symbol);
    bool ServerIsConnected() const { return verbunden_; }
    void SetTimerIntervall(std::int32_t NewMSIntervall);
    bool SymbolExists(const std::string& Symbol);
    void Updaten();
    void Deconnect();

    // The running timer's period (ms), 0 when none runs.
    int Timerperiode() const;

  private:
    void starteTimer();
    Modul& modul_;
    std::string kunde_;
    std::map<std::string, int> symbole_;  // book key: this object's references
    bool verbunden_ = false;
    std::int32_t intervall_ = 0;
    std::unique_ptr<QTimer> timer_;
};

}  // namespace vqx::marktiefe
