#pragma once
// rec_vodidaz's one top-level window "Kelmoran VQX für Vodidaz" on the
// shell's main-window base: the info area (start text and progress, title
// line, tick count, data folder) with the red offline warning over it, the
// status list, the buttons (title selection, title manager, server options,
// data inspector, monitor, info, help), and on demand the monitor list
// lProtokoll of the latest ticks, which widens the window while it is shown.
// It owns the read loop's timer feedlinkTimer (50 ms) and the tray icon.
//
// What is not a widget lives in the Vodidaz_HauptfensterLogik (records) and
// the Vodidaz_Leseschleife (read loop, watchdog) it owns.
//
// Start-up creates it (its load runs in the constructor), shows it disabled,
// logs in, calls InitSysTray, loads the titles, then BeendeStartanzeige.
// The program ends with its unload: Entlade from code (a quit signal), the
// close box or the tray's "Beenden" after the questions unless "/K" is set.
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "recorder/Hauptfensterbasis.h"
#include "vodidaz/hauptfensterlogik.h"
#include "vodidaz/leseschleife.h"

class QLabel;
class QPushButton;
class QTableView;
class QTimer;

namespace vqx {
class MonitorModell;
}  // namespace vqx

namespace vqx::vodidaz {

// The commands whose forms live in other rooms; an empty one leaves its
// button (and tray entry) disabled.
struct Vodidaz_Befehle {
    std::function<void(QWidget* eltern)> ZeigeTitelauswahl;     // FrmTitelauswahl, modal
    std::function<void(QWidget* eltern)> ZeigeTitelverwaltung;  // frmTitelverwaltung, modal
    // The viewer's chooser on the last folder (it keeps the chosen one).
    // Empty: the shell's chooser with its defaults.
    std::function<void(QWidget* eltern, std::string& ordner)> ZeigeTickdateiwahl;
    // The server options; true when confirmed. Empty: the options dialog of
    // vodidaz/dialoge.
    std::function<bool()> ZeigeBrokerOptionen;
    // At unload, before the titles are dropped (the host's market-depth
    // server stops there).
    std::function<void()> Entladen;
};

class Vodidaz_Hauptfenster : public Hauptfensterbasis,
                             public Vodidaz_HauptfensterAnsicht,
                             public Vodidaz_LeseschleifenAnsicht {
    Q_OBJECT

  public:
    static constexpr const char* Titel = "Kelmoran VQX für Vodidaz";
    static constexpr const char* Platzsektion = "VQX-Vodidaz-Programmfenster";
    static constexpr const char* Traytipp = "rec_vodidaz";
    static constexpr int LeseintervallMs = 50;

    explicit Vodidaz_Hauptfenster(QWidget* parent = nullptr);
    ~Vodidaz_Hauptfenster() override;

    // ---- Controls (the base holds the info area's labels, the offline
    // warning and LStatusmeldungen) ----
    QPushButton* btnTitelauswahl = nullptr;
    QPushButton* btnVerwaltung = nullptr;
    QPushButton* btnVodidazEdit = nullptr;
    QPushButton* btnDateninspektor = nullptr;
    QPushButton* btnProtokoll = nullptr;
    QPushButton* btnInfo = nullptr;
    QPushButton* btnHilfe = nullptr;
    QTableView* lProtokoll = nullptr;
    QTimer* feedlinkTimer = nullptr;

    // The size at load, restored when the monitor is hidden.
    QSize KompaktGroesse;

    Vodidaz_HauptfensterLogik& Logik() { return logik_; }
    Vodidaz_Leseschleife& Leseschleife() { return schleife_; }
    MonitorModell& MonitorTabelle() { return *modell_; }

    void SetzeBefehle(const Vodidaz_Befehle& befehle);
    const Vodidaz_Befehle& Befehle() const { return befehle_; }
    // The start folder of the tick-file picker: first the data folder, then
    // the folder last confirmed there.
    std::string Viewerordner;

    // ---- Start-up ----
    void SetzeStartinfo(const QString& text);
    // Progress and start text hidden, the folder line "in " + data folder,
    // the window enabled.
    void BeendeStartanzeige(const std::string& datenordner);
    // The tray icon (tip "rec_vodidaz"), the task-bar question.
    void InitSysTray();
    void TitelInfoAktualisieren();

    // ---- Handlers ----
    void btnProtokoll_Click();
    void btnTitelauswahl_Click();
    void btnVerwaltung_Click();
    void btnVodidazEdit_Click();
    void btnDateninspektor_Click();
    bool MonitorSichtbar() const;
    void BefehlAusfuehren(int id) override;
    void ZeigeHilfe() override;
    // Unloads from code (no question, as a close by the system): open
    // dialogs close first; the program ends.
    void Entlade();

    // ---- What the logic and the read loop ask ----
    void ZeigeTickzahl(double tickzaehler) override;
    void ZeigeTitelInfo(const std::string& text) override;
    void SchalteKnoepfe(bool an) override;
    void SchalteLesetimer(bool an) override;
    void Signalton() override;
    void HoleNachVorn() override;
    void ZeigeOfflineWarnung(bool sichtbar, const std::string& text) override;

  protected:
    bool BestaetigeBeendenVorab() override;
    void Form_Unload() override;
    void AktualisiereBefehlszustand() override;

  private:
    // Logic first: the read loop fills its hooks and must go before it.
    Vodidaz_HauptfensterLogik logik_;
    Vodidaz_Leseschleife schleife_;
    MonitorModell* modell_ = nullptr;
    Vodidaz_Befehle befehle_;
    bool knoepfeAn_ = true;
};

}  // namespace vqx::vodidaz
