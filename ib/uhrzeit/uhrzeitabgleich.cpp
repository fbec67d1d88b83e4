/*
 * Asks a time server for the time and corrects the computer's clock by it. AtomZeitAbfrage()
 * starts a query and returns; the socket's signals later lead through TimeSocket_DataArrival() to
 * VerarbeiteAntwort() and SetzeNeueSystemzeit(), which sets the clock or logs why not. laeuft_
 * marks a query in progress, and signals arriving without it are ignored. The time reported by the
 * TWS takes a separate path that logs and does not set anything.
 */
#include "ib/uhrzeit/uhrzeitabgleich.h"

#include <QTcpSocket>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>

#include "ib/kern/optionen.h"
#include "ib/kern/ibprotokoll.h"
#include "ib/feed/hauptfensterlogik.h"
#include "ib/feed/ibzustand.h"
#include "platform/dateien.h"
#include "platform/deutsch.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"

namespace vqx {
namespace {

// Seconds from 1900-01-01 (the Time Protocol's epoch) to 1970-01-01.
constexpr std::int64_t SekundenBis1970 = 2208988800LL;

// The added microsecond catches a product that rounding left just below a whole second: 13:00:00
// might come out as 46799.9999998 within its day and would otherwise lose a second.
std::int64_t ganzeSekunden(double ole) { return static_cast<std::int64_t>(std::floor(ole * 86400.0 + 1e-6)); }

// Division rounding down, where C++ rounds towards zero: -1 / 3600 gives -1 here instead of 0, so
// hours before the OLE epoch are counted evenly too.
std::int64_t abrunden(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

std::string zeitstempel(double ole) { return trimme(datumZeitText(ole)); }

class ClockSettimeUhrsteller final : public Systemuhrsteller {
public:
    bool stelle(double oleLokal, std::string& fehler) override {
        const auto t = systemzeitAusOle(oleLokal);
        timespec ts{};
        // tv_nsec stays zero, so the clock is set to the start of a second.
        ts.tv_sec = static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count());
        if (::clock_settime(CLOCK_REALTIME, &ts) != 0) {
            // errno must be read before another call can change it.
            fehler = systemFehlertext(errno);
            return false;
        }
        return true;
    }
};

}  // namespace

// Created at the first call and kept until the program ends, so the reference can be stored.
Systemuhrsteller& echterUhrsteller() {
    static ClockSettimeUhrsteller steller;
    return steller;
}

// Port 37 is the Time Protocol's port: the server sends four bytes unasked.
Zeitserver ersterZeitserver() { return {"ptbtime1.ptb.de", 37}; }
Zeitserver zweiterZeitserver() { return {"ptbtime2.ptb.de", 37}; }

std::optional<std::uint32_t> leseZeitantwort(const unsigned char* daten, std::size_t anzahl) {
    if (daten == nullptr || anzahl < 4) return std::nullopt;
    // Widened before shifting: an unsigned char would be promoted to int, and 0xE9 << 24 does not
    // fit there.
    return (std::uint32_t{daten[0]} << 24) | (std::uint32_t{daten[1]} << 16) | (std::uint32_t{daten[2]} << 8) |
           std::uint32_t{daten[3]};
}

std::optional<double> ServerzeitLokal(std::uint32_t sekundenSeit1900) {
    if (sekundenSeit1900 < KleinsteZeitantwort) return std::nullopt;
    // Widened to 64 bits so that a time before 1970 becomes negative instead of wrapping.
    // 3913272000 - 2208988800 = 1704283200, which is 2024-01-03 12:00:00 UTC.
    return oleAusUnix(static_cast<std::int64_t>(sekundenSeit1900) - SekundenBis1970);
}

std::int64_t Sekundengrenzen(double a, double b) { return ganzeSekunden(b) - ganzeSekunden(a); }

std::int64_t Stundengrenzen(double a, double b) {
    return abrunden(ganzeSekunden(b), 3600) - abrunden(ganzeSekunden(a), 3600);
}

// steller is kept by reference and must outlive this object; the socket is its child and is
// deleted with it.
Uhrzeitabgleich::Uhrzeitabgleich(Systemuhrsteller& steller, QObject* parent)
    : QObject(parent), steller_(steller), socket_(new QTcpSocket(this)) {
    server_[0] = ersterZeitserver();
    server_[1] = zweiterZeitserver();
    connect(socket_, &QTcpSocket::readyRead, this, &Uhrzeitabgleich::TimeSocket_DataArrival);
    connect(socket_, &QAbstractSocket::errorOccurred, this, &Uhrzeitabgleich::TimeSocket_Error);
    // A server that closes before all four bytes came has given no answer.
    connect(socket_, &QAbstractSocket::disconnected, this, &Uhrzeitabgleich::TimeSocket_Error);
}

Uhrzeitabgleich::~Uhrzeitabgleich() {
    // The handler captures this object and must not be called after its end. The logic bound by
    // verbinde() therefore has to be alive still.
    if (logik_) logik_->CurrentTimeHandler = nullptr;
}

void Uhrzeitabgleich::verbinde(IB_HauptfensterLogik& logik) {
    logik_ = &logik;
    logik.CurrentTimeHandler = [this](std::int64_t time) { IBControl_currentTime(time); };
    // Reads the count at each call and refers to logik, which must exist as long as this is used.
    AnzahlTicks = [&logik] { return logik.AnzahlTicks; };
    UTCVersatz = [] { return IB_HauptfensterLogik::ErmittleUTCVersatz(); };
}

void Uhrzeitabgleich::setzeZeitserver(Zeitserver erster, Zeitserver zweiter) {
    server_[0] = std::move(erster);
    server_[1] = std::move(zweiter);
}

void Uhrzeitabgleich::AtomZeitAbfrage() {
    laeuft_ = false;  // the earlier query is abandoned, not finished
    // Drops the old connection and its unread bytes. Signals sent from here find laeuft_ false and
    // do not end the new query.
    socket_->abort();
    const Zeitserver& ziel = server_[ZweiterZeitserver == 0 ? 0 : 1];
    // Switched at the start, not on success, so a server that does not answer is followed by the
    // other one at the next call.
    ZweiterZeitserver = ZweiterZeitserver == 0 ? 1 : 0;
    laeuft_ = true;
    socket_->connectToHost(QString::fromStdString(ziel.host), ziel.port);
}

// Ends a query with or without an answer: ZeitabfrageBeendet means over, not successful. laeuft_
// is cleared first so that signals from abort() do not come back in here.
void Uhrzeitabgleich::Beende() {
    laeuft_ = false;
    socket_->abort();
    IBModul::ZeitabfrageBeendet = true;
}

void Uhrzeitabgleich::TimeSocket_DataArrival() {
    if (!laeuft_) return;
    // Bytes stay in the socket, so the next readyRead sees the total.
    if (socket_->bytesAvailable() < 4) return;  // the rest is on its way
    // Must come before Beende(), whose abort() discards what is unread.
    const QByteArray daten = socket_->read(4);
    Beende();
    auto wert = leseZeitantwort(reinterpret_cast<const unsigned char*>(daten.constData()),
                                static_cast<std::size_t>(daten.size()));
    if (wert) VerarbeiteAntwort(*wert);
}

// Serves both errorOccurred and disconnected, which can follow each other for one closed
// connection; the first to arrive ends the query and the second is ignored.
void Uhrzeitabgleich::TimeSocket_Error() {
    if (!laeuft_) return;
    // The server may close right behind its answer; what arrived still counts.
    if (socket_->bytesAvailable() >= 4) {
        TimeSocket_DataArrival();
        return;
    }
    Beende();
}

void Uhrzeitabgleich::VerarbeiteAntwort(std::uint32_t sekundenSeit1900) {
    const auto server = ServerzeitLokal(sekundenSeit1900);
    if (!server) return;
    if (!IBModul::Optionen.AutoUhrzeitStellen) return;
    // One boundary is tolerated, since two clocks less than a second apart can still show
    // different seconds.
    if (std::llabs(Sekundengrenzen(*server, oleJetzt())) > 1) SetzeNeueSystemzeit(*server);
}

// Without a bound count the result is 0, and a fast clock is then corrected at once.
double Uhrzeitabgleich::Tickanzahl() const { return AnzahlTicks ? AnzahlTicks() : 0.0; }

// A slow clock is set at any time of day. A fast one would have to go back, so once ticks have
// been counted it waits for the window after midnight, warning once.
void Uhrzeitabgleich::SetzeNeueSystemzeit(double NeueZeit) {
    const double jetzt = oleJetzt();
    const std::string alteZeit = zeitstempel(jetzt);
    const std::string neueZeit = zeitstempel(NeueZeit);
    if (neueZeit == alteZeit) return;

    if (std::llabs(Stundengrenzen(NeueZeit, jetzt)) > 12) {
        IBModul::NeueStatusMeldung(
            "Differenz System-Uhrzeit zu Atomuhr-Zeit (" + neueZeit + ") > 12 Stunden (wird nicht korrigiert)!",
            true);
        return;
    }

    const std::int64_t vorgehen = Sekundengrenzen(NeueZeit, jetzt);
    if (vorgehen > 0) {  // the computer's clock is fast
        // The second modulo keeps the result within 0 to 86399 for negative dates as well. The
        // server's time decides, not the clock that is wrong.
        const std::int64_t tageszeit = ((ganzeSekunden(NeueZeit) % 86400) + 86400) % 86400;
        if (tageszeit > 5 * 60 && tageszeit < 30 * 60) {
            // Allows a new warning after this window, whether or not the setting below succeeds.
            UhrVorWarnungGegeben = false;
        } else if (Tickanzahl() > 0) {
            if (UhrVorWarnungGegeben) return;
            IBModul::NeueStatusMeldung("Die System-Uhrzeit geht gegenüber der Atomuhr-Zeit " +
                                           std::to_string(vorgehen) + " Sekunden vor",
                                       true);
            IBModul::NeueStatusMeldung("Eine automatische Korrektur erfolgt erst ab 0:01 Uhr", true);
            UhrVorWarnungGegeben = true;
            return;
        }
    }

    std::string fehler;
    if (!steller_.stelle(NeueZeit, fehler)) {
        // An account without the right is refused every minute: said once,
        // until a set succeeds.
        if (!stellfehlerGemeldet_)
            IBModul::NeueStatusMeldung("System-Uhrzeit (" + alteZeit + ") konnte nicht nach Atomuhr-Zeit (" +
                                           neueZeit + ") gestellt werden: " + fehler,
                                       true);
        stellfehlerGemeldet_ = true;
        return;
    }
    stellfehlerGemeldet_ = false;
    // Taken after the setting, so the mark follows the corrected clock.
    IBModul::Minutenmarke = static_cast<std::int32_t>(rundeHalbGerade(sekundenSeitMitternacht()));
    IBModul::NeueStatusMeldung("System-Uhrzeit (" + alteZeit + ") wurde nach Atomuhr-Zeit (" + neueZeit + ") gestellt",
                               false);
}

void Uhrzeitabgleich::IBControl_currentTime(std::int64_t time) {
    // Offset from UTC in minutes; without a bound function it comes from the program's clock.
    const std::int32_t versatz =
        UTCVersatz ? UTCVersatz()
                   : static_cast<std::int32_t>(utcAbweichungSekunden(uhr().jetzt()) / 60);
    // In days: 25569 for 1970-01-01, plus 1704283200 / 86400 = 19725.5, plus 60 / 1440 gives
    // 2024-01-03 13:00:00.
    const double twsZeit = oleDatum(1970, 1, 1) + static_cast<double>(time) / 86400.0 + versatz / 1440.0;
    if (std::llabs(Stundengrenzen(twsZeit, oleJetzt())) >= 12)
        IBModul::NeueStatusMeldung("System-Uhrzeit überprüfen - Abweichung>12h zu TWS-Zeit (wird nicht korrigiert!)",
                                   true);
}

}  // namespace vqx
