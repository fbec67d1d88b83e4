#pragma once
// Keeping the computer's clock in step: every tick record is stamped with it.
// With AutoUhrzeitStellen on, the main window asks a public time server (Time
// Protocol, RFC 868: connect to TCP port 37, the server sends 4 bytes, the
// seconds since 1900-01-01 UTC, and closes) once at start and once a minute,
// and sets the clock from a plausible answer; a fast clock is not turned back
// while ticks are being recorded, except shortly after midnight. Independently
// the TWS's own time is compared with the clock and a gap of 12 hours or more
// is logged.
//
// The main window owns one Uhrzeitabgleich, forwards its view's
// AtomZeitAbfrage() to it and binds it to its logic with verbinde(), which
// installs the TWS time handler.
#include <QObject>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QTcpSocket;

namespace vqx {

class IB_HauptfensterLogik;

namespace IBModul {
// The current time query has been answered or has failed. Start-up waits on
// it for at most 3 seconds and clears it afterwards.
inline bool ZeitabfrageBeendet = false;
}  // namespace IBModul

// Sets the computer's clock.
class Systemuhrsteller {
public:
    virtual ~Systemuhrsteller() = default;
    // Sets the clock to the local date and time `oleLokal` (whole seconds).
    // False, with the system's reason in `fehler`, when the system refused.
    virtual bool stelle(double oleLokal, std::string& fehler) = 0;
};

// The real clock: clock_settime(CLOCK_REALTIME); needs the right to set the
// time (CAP_SYS_TIME), otherwise it is refused.
Systemuhrsteller& echterUhrsteller();

struct Zeitserver {
    std::string host;
    std::uint16_t port = 37;
};

// Two public time servers of the Physikalisch-Technische Bundesanstalt.
Zeitserver ersterZeitserver();
Zeitserver zweiterZeitserver();

// ---- The answer's rules, without a socket --------------------------------------

// The 4-byte answer: an unsigned 32-bit number, most significant byte first,
// of seconds since 1900-01-01 00:00:00 UTC. nullopt when fewer than 4 bytes
// arrived; bytes beyond the fourth are not read.
std::optional<std::uint32_t> leseZeitantwort(const unsigned char* daten, std::size_t anzahl);

// Answers below this carry no time.
inline constexpr std::uint32_t KleinsteZeitantwort = 100000;

// The server's time as a local date (OLE), by the local time zone's rule at
// that moment; nullopt for an answer below KleinsteZeitantwort.
std::optional<double> ServerzeitLokal(std::uint32_t sekundenSeit1900);

// Second and hour boundaries from a to b (local dates), with sign.
std::int64_t Sekundengrenzen(double a, double b);
std::int64_t Stundengrenzen(double a, double b);

class Uhrzeitabgleich : public QObject {
    Q_OBJECT

public:
    explicit Uhrzeitabgleich(Systemuhrsteller& steller, QObject* parent = nullptr);
    ~Uhrzeitabgleich() override;

    // The two servers queried in turn (default: ersterZeitserver and
    // zweiterZeitserver).
    void setzeZeitserver(Zeitserver erster, Zeitserver zweiter);

    // What the main window provides (verbinde sets both): ticks written since
    // start (none when empty) and the minutes to add to UTC for local time
    // (the local zone now when empty).
    std::function<double()> AnzahlTicks;
    std::function<std::int32_t()> UTCVersatz;

    // Binds to the main window's logic: its TWS time answers come here, and
    // its tick count and zone offset are used. The logic must outlive this
    // object, whose end unbinds it again.
    void verbinde(IB_HauptfensterLogik& logik);

    // Starts one query; an unfinished earlier one is abandoned.
    void AtomZeitAbfrage();

    // Sets the clock to the local date `NeueZeit` under the rules for a fast
    // clock and a gap of more than 12 hours, and logs what it did.
    void SetzeNeueSystemzeit(double NeueZeit);

    // The TWS's time (seconds since 1970-01-01 UTC): logs a gap of 12 hours or
    // more; never sets the clock.
    void IBControl_currentTime(std::int64_t time);

    // An answer of the time server, as it arrived.
    void VerarbeiteAntwort(std::uint32_t sekundenSeit1900);

    // 0: the next query goes to the first server, 1: to the second.
    std::int32_t ZweiterZeitserver = 0;
    // The fast-clock warning has been logged and no correction happened since.
    bool UhrVorWarnungGegeben = false;

private:
    void TimeSocket_DataArrival();
    void TimeSocket_Error();
    void Beende();
    double Tickanzahl() const;

    Systemuhrsteller& steller_;
    IB_HauptfensterLogik* logik_ = nullptr;
    QTcpSocket* socket_ = nullptr;
    Zeitserver server_[2];
    bool laeuft_ = false;
    bool stellfehlerGemeldet_ = false;
};

}  // namespace vqx
