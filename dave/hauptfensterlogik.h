#pragma once
// The logic of rec_dave's main window Dave_Hauptfenster, apart from its
// widgets: it holds the realtime socket daveSock and handles its events
// (connect, data, close, error), evaluates the quote and position lines,
// counts ticks and the tick rate, retries a connection the server closed,
// renews the subscriptions when it is back, saves the end of recording, reads
// the command mailbox and does the logic part of the unload. The window
// implements Dave_HauptfensterAnsicht and forwards its timers; tests use a
// plain view and a socket of their own.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dave/protokoll.h"
#include "dave/sinosocket.h"
#include "dave/titelobjekt.h"

namespace vqx::dave {

// What the logic asks of the window.
class Dave_HauptfensterAnsicht {
  public:
    virtual ~Dave_HauptfensterAnsicht() = default;
    // One tick for the live monitor (only while it is open).
    virtual void Protokolleintrag(const clTitelobjekt& titel, std::int32_t kursart, double zeit,
                                  float kurs, float vol, bool nichtSpeichern) {
        (void)titel, (void)kursart, (void)zeit, (void)kurs, (void)vol, (void)nichtSpeichern;
    }
    virtual bool OfflineWarnungSichtbar() const { return false; }
    virtual void ZeigeOfflineWarnung(const std::string& text) { (void)text; }
    virtual void VersteckeOfflineWarnung() {}
    // Normal state, foreground, top of the z-order.
    virtual void HoleNachVorn() {}
    virtual void Signalton() {}
    // The status line was recomputed.
    virtual void ZeigeTitelInfo(const std::string& text) { (void)text; }
    // The retry timer: armed by a close, disarmed once connected again.
    virtual void SetzeEchoZeitgeber(bool an) { (void)an; }
    // Unloads the window from code, without a question; the program ends.
    virtual void Entlade() {}
};

// True when the time of day `uhrzeit` lies outside the platform's forced
// disconnection from `start` to `ende` (times of day; a window whose end is
// not later than its start runs across midnight). Equal times mean there is
// no window.
bool AusserhalbZwangstrennung(double uhrzeit, double start, double ende);

class Dave_HauptfensterLogik : public SinoSocketEreignisse {
  public:
    // Without a socket the logic makes one over QTcpSocket.
    explicit Dave_HauptfensterLogik(Dave_HauptfensterAnsicht& ansicht,
                                    std::unique_ptr<SinoSocket> socket = nullptr);
    ~Dave_HauptfensterLogik() override;
    Dave_HauptfensterLogik(const Dave_HauptfensterLogik&) = delete;
    Dave_HauptfensterLogik& operator=(const Dave_HauptfensterLogik&) = delete;

    SinoSocket& daveSock() { return *sock_; }

    // Loading: the position titles emptied, the start time noted.
    void Lade();
    double Startzeitpunkt = 0;

    // ---- Window state ----
    // The time passed (gelaufenMs) at the loss or the last attempt since;
    // empty while no retry is pending. Running time, so a clock set while
    // the connection is down neither holds nor hastens the next attempt.
    std::optional<std::int64_t> VerbindungVerlorenUm;
    double Kurszaehler = 0;
    float TickRate = 0;
    double ZaehlerBasis = 0;  // counter and time of the last rate computation
    double ZeitBasis = 0;
    std::int32_t AnzahlAktiv = 0;
    std::int32_t AnzahlBidAsk = 0;
    double LetzteSicherung = 0;  // DaveLastEnd's last save

    // ---- Events of daveSock ----
    void Verbunden() override;
    void DatenEingang() override;
    void Geschlossen() override;
    void Fehler(int nummer, const std::string& beschreibung) override;

    // One received line of the realtime connection (wire bytes, no line feed).
    void VerarbeiteZeile(std::string_view zeile);
    void WerteKurszeileAus(std::string_view zeile);
    void WertePositionszeileAus(std::string_view zeile);
    void VerarbeiteTickBezahlt(clTitelobjekt& titel, double zeit,
                               std::optional<std::int64_t> augenblick = std::nullopt);
    void VerarbeiteTickBrief(clTitelobjekt& titel, double zeit,
                             std::optional<std::int64_t> augenblick = std::nullopt);
    void VerarbeiteTickGeld(clTitelobjekt& titel, double zeit,
                            std::optional<std::int64_t> augenblick = std::nullopt);
    // True while the daily recording pause holds the title.
    bool PruefeAufzeichnungspause(const clTitelobjekt& titel) const;

    // ---- Timers ----
    // The one-second timer: every ten seconds of the clock it refreshes the
    // UTC offset and, with DaveReconnect, tries to connect again outside the
    // platform's forced disconnection (at most 700 attempts until a run
    // inside that window resets the count); once a day after the window it
    // confirms the platform's login dialog again. Its busy flag keeps it
    // from running inside itself while the connection wait lets events run.
    void Zeitgeber_Timer();
    bool ZeitgeberBeschaeftigt = false;
    std::int32_t Verbindungsversuche = 0;
    static constexpr std::int32_t MaxVerbindungsversuche = 700;
    // Date and time of the last login confirmation (0: not yet set).
    double LetzterLogin = 0;

    void EchoZeitgeber_Timer();
    void TickzaehlerTimer_Timer();
    void TitelInfoAktualisieren(bool nurTickRate);
    std::string TitelInfoText() const;

    // The connection came back after the server had closed it.
    void VerarbeiteNeuverbindung();

    // Unload: subscriptions ended, socket closed, titles released,
    // DaveLastEnd saved.
    void Entlade();

    // Starts the restart program; default: "VQXIBAutoNeustart.exe" of the
    // program folder. False when it could not be started.
    std::function<bool()> StarteNeustartProgramm;

  private:
    // Local "now" for the tick path, worked out once a second: the local
    // time's conversion asks the system for its time zone every time.
    double jetzt() const;
    // `augenblick`: the instant the platform sent the stamp as (empty: an
    // arrival stamp).
    void tick(clTitelobjekt& t, std::int32_t kursart, double zeit, float kurs, float vol,
              bool filter, std::optional<std::int64_t> augenblick);
    void leseBriefkasten();

    Dave_HauptfensterAnsicht& ansicht_;
    std::unique_ptr<SinoSocket> sock_;
    Zeilenrahmen rahmen_;
    bool ohneZeitGemeldet_ = false;
    bool tiefeGemeldet_ = false;        // a depth rank too deep, once per run
    bool positionenGemeldet_ = false;   // more positions than recorded, once per run
    bool beendenAngefordert_ = false;
    bool neustartFehltGemeldet_ = false;
    // The connection was lost before this run's first live tick: since
    // when the titles were subscribed (monotonic ms).
    bool ohneKurs_ = false;
    std::int64_t ohneKursSeitMonotonMs_ = 0;
    mutable long long jetztSekunde_ = -1;
    mutable double jetztOle_ = 0;
};

}  // namespace vqx::dave
