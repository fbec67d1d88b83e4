#pragma once
// rec_bis's one top-level window "rec_bis": info area with start text, title
// line, tick count and data folder, status list, command bar, tray icon, the
// tick monitor in pane 1 and the timers Zeitgeber (2000 ms), AnzeigeRefresh
// (300 ms) and TickzaehlerTimer (1000 ms). What is not a widget lives in the
// BISVQX_HauptfensterLogik it owns; the recording is BIS_VQXModul's, whose
// window hooks the constructor fills.
//
// Start-up creates the window (its load runs in the constructor), then calls
// BeendeStartanzeige, KomprimierteAnsichtSetzen and InitSysTray. The program
// ends with the unload (Entlade, or the close box after the question): title
// list saved, slots closed, receive timer stopped, BISLastEnd, task-bar flags
// and placement saved, then Programmende.
#include <QPointer>
#include <functional>
#include <string>

#include "bis/fenster/hauptfensterlogik.h"
#include "recorder/Hauptfensterbasis.h"
#include "recorder/andockfenster.h"
#include "recorder/frmMonitor.h"

class QTimer;

namespace vqx::bis {

// The commands whose forms live in other rooms; an empty one stays disabled.
struct BIS_Befehle {
    std::function<void()> ZeigeTitelauswahl;       // 1020
    std::function<void()> ZeigeTitelverwaltung;    // 1021
    std::function<void()> ZeigeEinstellungen;      // 1028
    std::function<void()> DatenpflegeAktiveTitel;  // 1037
    // The monitor's double click on a row of its course list (the row's key).
    std::function<void(const std::string& schluessel, QWidget* fenster)> MonitorDoppelklick;
    // The unload: slots closed, receive timer stopped (start-up fills it).
    std::function<void()> SchliesseVerbindung;
    // The unload: a running maintenance ends where it stands.
    std::function<void()> EntladeDatenpflege;
};

class BISVQX_Hauptfenster : public Hauptfensterbasis {
    Q_OBJECT

  public:
    static constexpr const char* Titel = "rec_bis";
    static constexpr const char* Platzsektion = "VQX-BIS-ProgrammfensterV3";

    explicit BISVQX_Hauptfenster(QWidget* parent = nullptr);
    ~BISVQX_Hauptfenster() override;

    BISVQX_HauptfensterLogik& Logik() { return logik_; }
    void SetzeBefehle(const BIS_Befehle& befehle);
    const BIS_Befehle& Befehle() const { return befehle_; }

    QTimer* Zeitgeber = nullptr;
    QTimer* AnzeigeRefresh = nullptr;
    QTimer* TickzaehlerTimer = nullptr;

    void BefehlAusfuehren(int id) override;

    void SetzeStartinfo(const QString& text);
    void BeendeStartanzeige(const std::string& datenordner);
    void KomprimierteAnsichtSetzen(bool Modus);
    void InitSysTray();
    void TitelInfoAktualisieren(bool NurTickRate);
    void ErhoeheKursanzahl();

    // Command 1021: the title manager, after the questions of an empty
    // venue table and title collection; the monitor's course list afterwards.
    void ZeigeTitelverwaltung();
    // The monitor's course list anew (when it shows one).
    void AktualisiereKursliste();
    // Command 1026: the monitor pane opens (true) or closes (false).
    void ZeigeMonitor(bool oeffnen);
    frmMonitor* Monitor() const { return monitor_; }
    // A docking pane for the maintenance run (pane 2), created on demand.

    // Folder the tick-file chooser shows next (the data folder at start).
    std::string LetzterOrdner;

    void Entlade();
    void ZeigeHilfe() override;

  protected:
    void Form_Unload() override;
    void AktualisiereBefehlszustand() override;

  private:
    void baueBefehle();
    void verbindeModul();
    void schliesseMonitor(bool ueberBefehl);

    BISVQX_HauptfensterLogik logik_;
    BIS_Befehle befehle_;
    QPointer<Andockfenster> monitorPane_;
    QPointer<frmMonitor> monitor_;
};

}  // namespace vqx::bis
