#pragma once
// rec_ib's one top-level window: the info area with start progress, title
// line, tick count and data folder, the offline warning, the status list, the
// command bar, the docking panes (1: tick monitor, 2: back-fill progress) and
// the notification-area icon. Everything that is not a widget lives in the
// IB_HauptfensterLogik it owns; the window shows what the logic reports and
// runs the program's four timers, forwarding three of them to it.
//
// Start-up creates the window (its load runs in the constructor, timers
// included), shows it disabled, feeds Startinfo and the progress bar, then
// calls BeendeStartanzeige, checks 1039 and 1041, KomprimierteAnsichtSetzen
// and InitSysTray. The program ends when the window unloads (Entlade, or the
// user closing it): the unload saves what it must and calls Programmende,
// which by default is QCoreApplication::exit(0).
#include <QDockWidget>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ib/kern/ibprotokoll.h"
#include "ib/feed/hauptfensterlogik.h"
#include "recorder/Hauptfensterbasis.h"
#include "ib/fenster/anbindung.h"
#include "recorder/andockfenster.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QTimer;
class QToolBar;
class QTreeWidget;

namespace vqx {

class frmMonitor;
class IBMonitor;
class frmSysTray;


class IB_Hauptfenster : public Hauptfensterbasis, public IB_HauptfensterAnsicht {
    Q_OBJECT

public:
    // The section of the window's placement.
    static constexpr const char* Platzsektion = "VQX-IB-ProgrammfensterV3";

    explicit IB_Hauptfenster(QWidget* parent = nullptr);
    ~IB_Hauptfenster() override;

    IB_HauptfensterLogik& Logik() { return *logik_; }

    // The hooks into other rooms; a command whose hook is empty stays disabled.
    void SetzeBefehle(const Hauptfensterbefehle& befehle);
    const Hauptfensterbefehle& Befehle() const { return befehle_; }

    // ---- Controls (the shared ones in Hauptfensterbasis) ----
    QLabel* Picture1 = nullptr;
    QTimer* Zeitgeber = nullptr;
    QTimer* AnzeigeRefresh = nullptr;
    QTimer* TickzaehlerTimer = nullptr;
    QTimer* StartDatenpflegeZeitgeber = nullptr;

    // The commands by id (1020 ... 1041, with the drop-downs 1033 and 1035).
    // Runs the command of an id as its menu entry would (check states included).
    void BefehlAusfuehren(int id) override;

    // ---- Start-up ----
    void SetzeStartinfo(const QString& text);
    void SetzeFortschrittMaximum(int maximum);
    void SetzeFortschritt(int wert);
    // Start done: progress and Startinfo hidden, info frame shown, data folder
    // line and tip set, window enabled.
    void BeendeStartanzeige(const std::string& datenordner);
    // Compact (non-zero) or full view (0); saves "Optionen"/"KomprimierteAnsicht".
    void KomprimierteAnsichtSetzen(std::int16_t Modus);
    // The notification-area icon with its menu, the first-start question and
    // "Anzeigen". Called once.
    void InitSysTray();
    void TitelInfoAktualisieren(bool nurTickRate);

    // ---- Docking ----
    QDockWidget* MonitorPane() const;
    frmMonitor* Monitor() const;
    // Pane 2 shows the back-fill progress form: created on the right with the
    // form's size, or only re-titled when it exists. The form stays the
    // caller's: removing the pane hands it back without a parent.
    void ZeigeDatenpflegePane(QWidget* form, const QString& titel);
    void EntferneDatenpflegePane();
    QDockWidget* DatenpflegePane() const;

    // ---- Client-area layout ----
    double Infohoehe() const { return infoHoehe_; }
    double Designhoehe() const { return designHoehe_; }

    // ---- The view the logic drives ----
    void Protokolleintrag(clTitelobjekt& titel, std::int32_t kursart, float kurs, float vol,
                          bool nichtSpeichern) override;
    bool OfflineWarnungSichtbar() const override;
    void ZeigeOfflineWarnung(const std::string& text) override;
    void VersteckeOfflineWarnung() override;
    void HoleNachVorn() override;
    void Signalton() override;
    void ZeigeTitelInfo(const std::string& text, float tickrate) override;
    void AtomZeitAbfrage() override;
    // Unloads the window (program code: no question); the program ends.
    void Entlade() override;
    void SetzeStartDatenpflegeZeitgeber(bool an) override;

    // Programmende: default QCoreApplication::exit(0), so the event loop of
    // main() returns.

    // ---- Command handlers ----
    void OeffneTitelauswahl();
    void OeffneTitelverwaltung();
    void OeffneDateninspektor();
    void OeffneKontrakttabelle();
    void ZeigeVerbindungsoptionen();
    void ZeigeHilfe() override;
    void SchalteMonitor(bool oeffnen);
    void SchalteEinstellungsspeicher();

public slots:
    void AnzeigeRefresh_Timer();

protected:
    void ClientRahmen_Resize() override;
    void Form_Unload() override;
    void AktualisiereBefehlszustand() override;

private:
    void baueBefehle();
    void baueInfobereich();
    void HalteStatuslisteFrei();
    void MonitorPane_Schliesst(Andockfenster* pane);
    std::string programmordner() const;

    std::unique_ptr<IB_HauptfensterLogik> logik_;
    Hauptfensterbefehle befehle_;
    QPointer<IBMonitor> monitor_;
    QPointer<Andockfenster> monitorPane_;
    QPointer<Andockfenster> datenpflegePane_;
    QPointer<QWidget> datenpflegeForm_;
};

}  // namespace vqx
