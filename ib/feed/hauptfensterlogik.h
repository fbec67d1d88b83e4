#pragma once
// The logic of rec_ib's main window IB_Hauptfenster, apart from its widgets:
// it owns the TWS control IBControl and handles its events (tick dispatch,
// connection and error events), keeps the connection state, counts ticks and
// the tick rate, runs the main loop timer and the back-fill start countdown,
// and carries out the unload. The window implements IB_HauptfensterAnsicht
// and forwards its timers here; tests use a plain view.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ib/kern/ibtitelliste.h"
#include "ib/tws/twscontrol.h"

namespace vqx {

// What the logic asks of the window.
class IB_HauptfensterAnsicht {
  public:
    virtual ~IB_HauptfensterAnsicht() = default;
    // The tick monitor entry of every dispatched tick (only while it is open).
    virtual void Protokolleintrag(clTitelobjekt& titel, std::int32_t kursart, float kurs, float vol,
                                  bool nichtSpeichern) {
        (void)titel, (void)kursart, (void)kurs, (void)vol, (void)nichtSpeichern;
    }
    // The red offline warning over the info frame; an empty text shows it
    // with the text it has.
    virtual bool OfflineWarnungSichtbar() const { return false; }
    virtual void ZeigeOfflineWarnung(const std::string& text) { (void)text; }
    virtual void VersteckeOfflineWarnung() {}
    // Restore the window, activate the application, bring it to the front.
    virtual void HoleNachVorn() {}
    virtual void Signalton() {}
    // The title info line was recomputed (text without the rate, and the rate).
    virtual void ZeigeTitelInfo(const std::string& text, float tickrate) {
        (void)text, (void)tickrate;
    }
    // Clock synchronisation: the time-server query.
    virtual void AtomZeitAbfrage() {}
    // Unloads the main window; its unload ends the program.
    virtual void Entlade() {}
    // The back-fill start countdown timer.
    virtual void SetzeStartDatenpflegeZeitgeber(bool an) { (void)an; }
};

class IB_HauptfensterLogik : public tws::TwsEreignisse {
  public:
    explicit IB_HauptfensterLogik(IB_HauptfensterAnsicht& ansicht);
    ~IB_HauptfensterLogik() override;

    // Loading (window load steps 1, 2 and 4): the control, the account
    // pseudo-titles, the program start time.
    void Lade();

    // The current TWS control (it is replaced after a socket problem).
    tws::TwsControl& IBControl() { return *control_; }
    bool HatControl() const { return static_cast<bool>(control_); }

    // --- connection state ---
    bool Verbunden = false;
    bool OfflineGemeldet = false;
    bool MarktdatenFarmBereit = false;
    double WiederverbundenUm = 0;
    // Where the gap of the restored connection begins (0: none waits).
    double LueckeSeit = 0;
    std::int64_t LueckeSeitMs = 0;  // the instant it names
    // The connection was closed or its socket broke with the automatic
    // back-fill on: its gap waits for the connection to come back.
    bool VerbindungslueckeWartet = false;
    double LetzterKursEingang = 0;
    double AnzahlTicks = 0;
    std::int32_t AnzahlAktiveTitel = 0;
    std::int32_t AnzahlBidAskTitel = 0;
    bool ZeitgeberLaeuft = false;
    std::int32_t Verbindungsversuche = 0;
    bool StartDatenpflegeZeitgeberAn = false;
    // Account pseudo-titles, keyed "#" + key + "-" + currency + "-" + account.
    std::map<std::string, std::shared_ptr<clTitelobjekt>> Kontotitel;

    // --- events of the control ---
    void connectionClosed() override;
    void currentTime(std::int64_t time) override;
    void errMsg(int id, int errorCode, const std::string& errorMsg,
                const std::string& advancedOrderRejectJson) override;
    void nextValidId(int id) override;
    void tickPrice(int id, int tickType, double price, bool canAutoExecute, bool pastLimit,
                   bool preOpen) override;
    void tickSize(int id, int tickType, double size) override;
    void tickString(int id, int tickType, const std::string& value) override;
    void updateAccountValue(const std::string& key, const std::string& value,
                            const std::string& currency, const std::string& accountName) override;
    void updateMktDepth(int id, int position, int operation, int side, double price,
                        double size) override;
    void updatePortfolioEx(const tws::TwsContract& contract, double position, double marketPrice,
                           double marketValue, double averageCost, double unrealizedPNL,
                           double realizedPNL, const std::string& accountName) override;

    // The clock synchronisation's handler of the TWS time (set by its room).
    std::function<void(std::int64_t)> CurrentTimeHandler;

    // --- dispatch helpers ---
    bool PruefeAufzeichnungspause(const clTitelobjekt& titel) const;
    bool PruefeKursfreieZeit() const;
    // Minutes to add to UTC to get local time, now.
    static std::int32_t ErmittleUTCVersatz();

    // --- timers ---
    void Zeitgeber_Timer();
    void StartDatenpflegeZeitgeber_Timer();
    void TickzaehlerTimer_Timer() { TitelInfoAktualisieren(true); }
    // Recounts the active titles (unless nurTickRate), the tick rate, and
    // hands the line to the view.
    void TitelInfoAktualisieren(bool nurTickRate);
    std::string TitelInfoText() const;
    float Tickrate() const { return tickrate_; }

    // --- unload (window unload steps 1 to 6) ---
    // From here on a closed connection is our own doing: no alarm.
    void BeendeVerbindung();

  private:
    void VerarbeiteBezahlt(clTitelobjekt& t);
    void VerarbeiteBrief(clTitelobjekt& t);
    void VerarbeiteGeld(clTitelobjekt& t);
    void Verarbeite(clTitelobjekt& t, std::int32_t k, float kurs, float vol, bool filter);
    void SocketProblem();
    void OeffneVerbindungsluecke();
    void PruefeNeustartnummer(int code);
    bool StartzeitErreicht(const clTitelobjekt& t) const;

    IB_HauptfensterAnsicht& ansicht_;
    std::unique_ptr<tws::TwsControl> control_;
    double vorigeTickzahl_ = 0;
    double vorigeZeit_ = 0;
    float tickrate_ = 0;
    bool neustartFehltGemeldet_ = false;
    bool wirdBeendet_ = false;
    // When the connection came back (monotonic); whether the main loop makes
    // the subscriptions anew (after 1101/1102; a new connection made them)
    // and whether it fills the gap (not after a 1101 without a back-fill).
    std::int64_t wiederverbundenMs_ = 0;
    bool aboErneuern_ = true;
    bool nachtragen_ = true;
};

namespace IBModul {

// The main window's logic while it exists (the module routines below use its
// control).
IB_HauptfensterLogik* Hauptfenster();
void SetzeHauptfenster(IB_HauptfensterLogik* logik);

void VerbindeMitTWS();
std::int16_t AbonniereKurse(clTitelobjekt& titel);
void DeaktiviereAlleTitel(std::int32_t& anzahl);
void AktiviereAlleTitel(std::int32_t anzahl);
void FordereKontodatenAn();
// The flags a title derives from the options (recording pause, bid/ask waits
// for the last price); set at subscription and after the settings dialog.
void SetzeAbgeleiteteFlags(clTitelobjekt& titel);
// Exchange and primary exchange of a Börsenplatz "SMART\ISLAND".
std::pair<std::string, std::string> TeileBoersenplatz(const std::string& boersenplatz);

}  // namespace IBModul
}  // namespace vqx
