#pragma once
// rec_taipan's main window apart from its widgets: the start-up arithmetic
// (restart time, start day after a restart), the restart program, the record
// of the last tick time, the title line with the tick rate, and the handlers
// of TickzaehlerTimer, UhrZeitgeber and DatenpflegeZeitgeber. The window
// (DIVO_Hauptfenster) owns one DIVO_HauptfensterLogik, fills its services and
// forwards its timers to it; tests drive it on a settable clock.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vqx::TaiPanRTModul {

// rec_taipan's restart program beside it in the program folder.
inline constexpr const char* NeustartProgrammName = "restarter.exe";
// Starts it ("/K" passed on with KeineBeendenFrage), or with checkOnly only
// tells whether it is there (with a message when it is not).
bool StarteNeustartProgramm(bool checkOnly);

// Optionen/AutoNeustartUhrzeit read: the time of day of a date or time text;
// false when the text is neither.
bool LeseNeustartUhrzeit(const std::string& text, double& zeit);
// Start-up's restart options into Optionen; true when the stored time is no
// time and restarts are on (the caller shows the message; restarts are off for
// this run).
bool LeseNeustartOptionen();
// The day from which a restarted program back-fills: tomorrow, then `tage`
// working days back (Saturdays and Sundays skipped). Values outside 0 to 20
// count as the nearest bound.
double StarttagNachNeustart(double heute, std::int32_t tage);

// Saves DIVOLastEnd: the server's stamp of the last tick (LetzterLivestempel),
// or the start of the oldest gap an automatic back-fill has still to fill;
// nothing while there is neither.
void SpeichereLetztenEmpfang();

}  // namespace vqx::TaiPanRTModul

namespace vqx {

class DIVO_HauptfensterLogik {
public:
    // What the logic needs of the window and the other rooms; an empty
    // service does nothing (false / 0 where it answers).
    struct Dienste {
        std::function<bool()> IstModalerDialogOffen;
        std::function<bool(bool)> StarteNeustartProgramm;  // default: TaiPanRTModul's
        std::function<void()> Entlade;                     // unload from code, the program ends
        std::function<void(const std::string&)> ZeigeTitelInfo;  // the painted title line
        // The default property of the Tai-Pan RT class probed at 02:00 (0: re-subscribe now).
        std::function<std::int32_t()> Verbindungsstatus;
        // Starts the automatic maintenance from a start point and returns at
        // once; true: `fertig` gets the outcome when the run has ended.
        std::function<bool(double, std::function<void(bool)> fertig)> StarteAutoDatenpflege;
        std::function<void()> EntladeDatenpflege;  // the window's unload: the run ends
        std::function<void()> EntschaerfeDatenpflegeZeitgeber;
        std::function<std::int32_t()> AnzahlTickIndizes;  // tick indices computed
        // Waits with events running until the condition holds or the time is over.
        std::function<bool(std::function<bool()>, int ms)> WarteBis;
    };

    DIVO_HauptfensterLogik();
    Dienste dienste;

    // Window state of the timers.
    double Startzeitpunkt = 0;  // load of the window
    double LetzteSicherung = 0;
    double LetzteUhrzeit = 0;   // time of day, 0 before the first UhrZeitgeber tick
    bool DatenpflegeZeitgeberAktiv = false;
    std::int32_t DatenpflegeZeitgeberZaehler = 0;

    // Title line state.
    double TickzaehlerBeiMessung = 0;
    double Messzeitpunkt = 0;
    float KurseProSekunde = 0;
    std::int32_t AnzahlAktiv = 0;
    std::int32_t AnzahlGeldBrief = 0;

    void TickzaehlerTimer();
    void UhrZeitgeber();
    void DatenpflegeZeitgeber();
    // The title counts (recounted unless nurTickRate) and the tick rate.
    void TitelInfoAktualisieren(bool nurTickRate);
    std::string TitelInfoText() const;
    // Re-subscribes every active title on the realtime object.
    void AbonniereAlleTitelNeu();

    // True while the restart is due but held (modal dialog, maintenance).
    bool NeustartFaellig() const;

private:
    void Neustart();
    // Held by callbacks that may outlive the logic (the run's end).
    std::shared_ptr<int> lebt_ = std::make_shared<int>(0);
};

}  // namespace vqx
