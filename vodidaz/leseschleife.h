#pragma once
// rec_vodidaz's read loop apart from its widgets: the main window's timer
// feedlinkTimer (every 50 ms) drains feedlink into the record buffer and
// hands every record to its evaluation, then the watchdog looks at the
// admin time records. More than 20 seconds without one: the loss is
// reported (beep, window to the front, status line, offline warning), and
// from 30 seconds after the report on the program logs out and in again
// every 30 seconds until they come back, when every active title is
// subscribed anew. A start whose login failed is tried again every 30
// seconds (status lines only) until a login succeeds.
//
// The window implements Vodidaz_LeseschleifenAnsicht and calls
// feedlinkTimer_Timer from its timer; the loop fills the logic's watchdog
// hook, so the logic must outlive it (the window declares it first). The
// loop may be destroyed while it lets events run: it then stops at once. A timer event that comes while one runs (a login or a burst lets
// events run) returns at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "vodidaz/datensatz.h"
#include "vodidaz/hauptfensterlogik.h"

namespace vqx::vodidaz {

class Vodidaz_LeseschleifenAnsicht {
  public:
    virtual ~Vodidaz_LeseschleifenAnsicht() = default;
    // btnVerwaltung, btnTitelauswahl, btnDateninspektor, btnVodidazEdit and
    // btnInfo, off during a long burst of records.
    virtual void SchalteKnoepfe(bool an) { (void)an; }
    // feedlinkTimer.
    virtual void SchalteLesetimer(bool an) { (void)an; }
    // The system beep.
    virtual void Signalton() {}
    // Window state normal, the application active, the window in front.
    virtual void HoleNachVorn() {}
    // txtOfflineWarnung: its text, shown or hidden.
    virtual void ZeigeOfflineWarnung(bool sichtbar, const std::string& text) {
        (void)sichtbar;
        (void)text;
    }
};

class Vodidaz_Leseschleife {
  public:
    // Records read in one event before the buttons go off; from the next one
    // on events run once per record.
    static constexpr std::int32_t Knopfgrenze = 200;
    static constexpr const char* Offlinewarnung =
        "\r\nAchtung: Keine Verbindung zu Vodidaz!\r\nEs werden keine Daten aufgezeichnet!";

    Vodidaz_Leseschleife(Vodidaz_HauptfensterLogik& logik, Vodidaz_LeseschleifenAnsicht& ansicht);
    ~Vodidaz_Leseschleife();
    Vodidaz_Leseschleife(const Vodidaz_Leseschleife&) = delete;
    Vodidaz_Leseschleife& operator=(const Vodidaz_Leseschleife&) = delete;

    // The symbol search's answers (message type 6 while
    // VodidazModul::SymbolsucheAktiv); without it they are dropped.
    std::function<void(const Datensatz&)> WertpapierSymbolAuswerten;

    // One event of feedlinkTimer: the records read (0 for an event that came
    // while one runs).
    std::int32_t feedlinkTimer_Timer();
    // One record to its evaluation by message type: 1 and 2 trades and
    // quotes, 4 admin records, 6 the symbol search's answers; the rest is
    // dropped. The symbol-list builder's drain hands its other records here.
    void WerteSatzAus(const Datensatz& satz);
    // An event of the timer is under way (a burst lets events run in it):
    // whoever reads the record buffer itself waits until it has ended.
    bool LiestGerade() const { return laeuft_; }
    // 0: the data stream is lost; 1: it is back; others nothing.
    void MeldeVerbindungsabbruch(std::int16_t zustand);
    // Logout, login, every active title subscribed again.
    void NeuesLogginVersuchen();

    // A loss was reported since the stream last came back.
    bool AbbruchSeitDatenpflege = false;

  private:
    // False when the loop was destroyed while events ran.
    bool liesSaetze(std::int32_t& anzahl);
    void Wachhund();

    Vodidaz_HauptfensterLogik& logik_;
    Vodidaz_LeseschleifenAnsicht& ansicht_;
    bool laeuft_ = false;
    std::shared_ptr<bool> lebt_ = std::make_shared<bool>(true);
};

}  // namespace vqx::vodidaz
