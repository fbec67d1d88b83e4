#pragma once
// The market-depth server for the host, without D-Bus: the host's objects
// (Connect, AddSymbol, ..., Deconnect, termination), each with a timer of its
// own, the registered server that every timer serves, the busy flag and the
// pass Updaten that raises NeueMarktTiefe for changed books. What depends on
// the edition (the syntax of a symbol text, its books, the subscription at
// the data source) comes in a Buecher; the transport to the host (signals)
// through Modul::NeueMarktTiefe. Single thread: the timers are Qt timers of
// the program's event loop; tests call ServerTimerProc directly.
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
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
    // A reference more on the symbol's book (made when missing), and the
    // subscription sent again; false when the text cannot be parsed: then
    // nothing is stored or sent.
    virtual bool Hinzufuegen(const std::string& symbol) = 0;
    // A reference less; the book goes below 1.
    virtual void Entfernen(const std::string& symbol) = 0;
    virtual bool Existiert(const std::string& symbol) const = 0;
    // Every book dropped (Deconnect).
    virtual void Leeren() = 0;
    // The books changed since their last event, in collection order, with
    // their data: the change flag is cleared as the data are taken, so a
    // change that comes while the event is on its way is sent with the next pass.
    virtual std::vector<std::pair<std::string, Tiefendaten>> NimmGeaenderte() = 0;
};

class Server;

// What all objects share.
class Modul {
  public:
    explicit Modul(Buecher& buecher) : buecher_(buecher) {}
    Buecher& buecher() { return buecher_; }

    // Raises the event of the registered object (the adaptor sends it).
    std::function<void(Server&, const std::string& symbol, const Tiefendaten&)> NeueMarktTiefe;
    // Pending events run after each pass (the window messages of the original).
    std::function<void()> EreignisseVerarbeiten;

    // Every object's timer calls this; it serves the registered server.
    void ServerTimerProc();
    Server* Registriert() const { return registriert_; }
    bool Beschaeftigt() const { return beschaeftigt_; }

  private:
    friend class Server;
    Buecher& buecher_;
    Server* registriert_ = nullptr;
    bool beschaeftigt_ = false;
};

// One object the host created.
class Server {
  public:
    // An interval of 0 runs the timer at this period (a 0 ms timer would spin).
    static constexpr int KuerzestesIntervallMs = 10;

    explicit Server(Modul& modul);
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
    bool verbunden_ = false;
    std::int32_t intervall_ = 0;
    std::unique_ptr<QTimer> timer_;
};

}  // namespace vqx::marktiefe
