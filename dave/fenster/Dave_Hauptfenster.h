#pragma once
// rec_dave's one top-level window "Kelmoran VQX für sino MX-PRO" on the
// shell's main-window base: info area with start progress, status line, tick
// count and data folder, the offline warning, the status list, command bar,
// tray icon and the timers. What is not a widget lives in the
// Dave_HauptfensterLogik it owns (the realtime socket among it).
//
// Start-up creates the window (its load runs in the constructor, timers
// included), shows it disabled, connects, loads the titles, then calls
// BeendeStartanzeige, KomprimierteAnsichtSetzen and InitSysTray. The program
// ends with the window's unload (Entlade from code, the mailbox's "/Quit", a
// quit signal, or the close box after the question).
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dave/hauptfensterlogik.h"
#include "recorder/Hauptfensterbasis.h"
#include "recorder/monitorpane.h"

namespace vqx {
class Andockfenster;
class frmMonitor;
}  // namespace vqx

class QDockWidget;
class QTimer;

namespace vqx::dave {

// The commands whose forms live in other rooms; an empty one stays disabled.
struct Dave_Befehle {
    std::function<void()> ZeigeTitelauswahl;       // 1020 (FrmTitelauswahl)
    std::function<void()> ZeigeTitelverwaltung;    // 1021 (frmTitelverwaltung)
    std::function<void()> OeffneDateninspektor;    // 1022
    std::function<void()> ZeigeEinstellungen;      // 1028
    std::function<void()> DatenpflegeAktiveTitel;  // 1037
    std::function<void()> Entladen;                // the unload: panes and runs of other rooms end
};

class Dave_Hauptfenster : public Hauptfensterbasis, public Dave_HauptfensterAnsicht {
    Q_OBJECT

  public:
    static constexpr const char* Titel = "Kelmoran VQX für sino MX-PRO";
    static constexpr const char* Platzsektion = "VQX-Dave-ProgrammfensterV3";
    // The retry timer runs only while a connection the server closed is
    // pending; it looks this often whether the ten seconds have passed.
    static constexpr int EchoIntervallMs = 250;

    // `socket`: the realtime connection (tests); none: over QTcpSocket.
    explicit Dave_Hauptfenster(QWidget* parent = nullptr,
                               std::unique_ptr<SinoSocket> socket = nullptr);
    ~Dave_Hauptfenster() override;

    Dave_HauptfensterLogik& Logik() { return logik_; }
    void SetzeBefehle(const Dave_Befehle& befehle);
    const Dave_Befehle& Befehle() const { return befehle_; }
    // The live monitor's entry (pane 1); empty while it is closed.
    std::function<void(const clTitelobjekt&, std::int16_t, double, float, float, bool)> Monitor;

    // Every second from the end of start-up on (the connection wait of the
    // start-up must not meet a second attempt of its own).
    QTimer* Zeitgeber = nullptr;
    QTimer* EchoZeitgeber = nullptr;
    QTimer* TickzaehlerTimer = nullptr;
    QTimer* AnzeigeRefresh = nullptr;

    void BefehlAusfuehren(int id) override;
    void ZeigeHilfe() override;

    // ---- Start-up ----
    void SetzeStartinfo(const QString& text);
    void BeendeStartanzeige(const std::string& datenordner);
    void KomprimierteAnsichtSetzen(bool Modus);
    void InitSysTray();
    void TitelInfoAktualisieren(bool nurTickRate);

    // ---- Panes ----
    // Command 1026: the monitor in pane 1 (its place saved under "Monitor").
    void ZeigeMonitor(bool oeffnen);
    frmMonitor* MonitorForm() const;
    QDockWidget* MonitorPane() const;
    // After the title dialogs: an open quote list is rebuilt.
    void AktualisiereMonitor();
    // Pane 2 ("Datenpflege"), made when missing, showing `inhalt`; and gone.

    // ---- Commands ----
    void ZeigeTitelauswahl();
    void ZeigeTitelverwaltung();
    void ZeigeVerbindungseinstellungen();

    // ---- What the logic asks ----
    void Protokolleintrag(const clTitelobjekt& titel, std::int32_t kursart, double zeit, float kurs,
                          float vol, bool nichtSpeichern) override;
    bool OfflineWarnungSichtbar() const override;
    void ZeigeOfflineWarnung(const std::string& text) override;
    void VersteckeOfflineWarnung() override;
    void HoleNachVorn() override;
    void Signalton() override;
    void ZeigeTitelInfo(const std::string& text) override;
    void SetzeEchoZeitgeber(bool an) override;
    // Unloads from code (no question): open dialogs close first; the program ends.
    void Entlade() override;

  protected:
    void Form_Unload() override;
    void AktualisiereBefehlszustand() override;

  private:
    void baueBefehle();

    Dave_HauptfensterLogik logik_;
    Dave_Befehle befehle_;
    Monitorpane monitor_;
};

}  // namespace vqx::dave
