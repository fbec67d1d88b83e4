#pragma once
// rec_zazuvur's one top-level window "rec_zazuvur" on the shell's main-window
// base: the data folder, the title line, the tick count and, on demand, the
// monitor list lProtokoll of the latest ticks (the shell's log rows with this
// edition's Monitorart), which grows the window while it is expanded; the
// buttons for the title selection, the title manager, the data inspector,
// the monitor, the info box and the help; the tray icon with its menu.
//
// Start-up creates it (its load runs in the constructor), shows it disabled,
// logs in, loads the titles, then calls BeendeStartanzeige and InitSysTray.
// The program ends with its unload: Entlade from code (a quit signal), the
// close box or the tray's "Beenden" after the question unless "/K" is set.
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "recorder/Hauptfensterbasis.h"
#include "recorder/monitorliste.h"
#include "zazuvur/modul.h"

class QLabel;
class QPushButton;
class QTableView;

namespace vqx {
class MonitorModell;
}  // namespace vqx

namespace vqx::zazuvur {

// The commands whose forms live in the next rooms (title selection, title
// manager, tick-file picker); an empty one leaves its button and tray entry
// disabled.
struct Zazuvur_Befehle {
    std::function<void()> ZeigeTitelauswahl;     // frmTitelauswahl, modal
    std::function<void()> ZeigeTitelverwaltung;  // frmTitelverwaltung, modal
    std::function<void()> OeffneDateninspektor;  // the picker, then datascope
    std::function<void()> Entladen;              // runs of other rooms end first
    // A run of another room under way at the unload (the back-fill): it is
    // asked to end, and `danach` unloads once it has; false when none runs.
    std::function<bool(std::function<void()> danach)> VorEntladen;
};

// The monitor's rows in this edition: the log with the columns "Name", "WKN",
// "Börse", "Uhrzeit", "Geld", "Bezahlt", "Brief", "Volume", at most 1000 rows
// (past them the oldest 100 go); a depth kind shows " -MT" and its level
// after the name.
Monitorart ZazuvurMonitorart();

class Zazuvur_Hauptfenster : public Hauptfensterbasis, public Hauptfensteranzeige {
    Q_OBJECT

  public:
    static constexpr const char* Titel = "rec_zazuvur";
    static constexpr const char* Platzsektion = "VQX-Zazuvur-Programmfenster";

    explicit Zazuvur_Hauptfenster(QWidget* parent = nullptr);
    ~Zazuvur_Hauptfenster() override;

    // ---- Controls (the base holds TitelinfoLabel, LabelKurse as labelkurse,
    // kursdescriptionlabel, txtOrdner, Startinfo, FortschrittAnzeige) ----
    QLabel* Label1 = nullptr;
    QLabel* Image1 = nullptr;
    // Below the data folder: the data source, said at every start, and what
    // the user must learn later (the whole text as its tool tip).
    QLabel* Statuszeile = nullptr;
    QPushButton* btnTitelauswahl = nullptr;
    QPushButton* btnVerwaltung = nullptr;
    QPushButton* btnDateninspektor = nullptr;
    QPushButton* btnProtokoll = nullptr;
    QPushButton* btnInfo = nullptr;
    QPushButton* btnHilfe = nullptr;
    QTableView* lProtokoll = nullptr;

    // Ticks handed to the writer since start.
    double Kurszaehler = 0;
    // The designed (collapsed) size.
    int KompaktBreite = 0;
    int KompaktHoehe = 0;

    void SetzeBefehle(const Zazuvur_Befehle& befehle);
    const Zazuvur_Befehle& Befehle() const { return befehle_; }

    // ---- Start-up ----
    void BeendeStartanzeige(const std::string& datenordner);
    // The tray icon (tip "rec_zazuvur"), the task-bar question, and the
    // window shown or left in the tray as "Hauptfenster"/"Anzeigen" says.
    void InitSysTray();

    // ---- What the module asks ----
    void ZaehleKurs() override;
    void Protokolleintrag(const Wert& TitelDef, std::int32_t Kursart, const std::string& SymbolNr,
                          float Kurs, float Volume, double Zeit) override;
    void TitelInfoAktualisieren() override;
    void SetzeStartinfo(const std::string& text) override;
    void SetzeFortschrittMaximum(int maximum) override;
    void SetzeFortschritt(int wert) override;
    void Sanduhr(bool an) override;
    void ZeigeStatus(const std::string& zeile, const std::string& einzelheiten) override;

    // ---- Handlers ----
    void btnProtokoll_Click();
    bool MonitorAusgeklappt() const;
    Monitorliste& Monitor() { return monitor_; }
    MonitorModell& MonitorTabelle() { return *modell_; }
    void BefehlAusfuehren(int id) override;
    void ZeigeHilfe() override;
    // Unloads from code (no question): open dialogs close first; the program ends.
    void Entlade();

  protected:
    void Form_Unload() override;
    void AktualisiereBefehlszustand() override;

  private:
    void titelauswahl();
    void verwaltung();

    Monitorliste monitor_;
    MonitorModell* modell_ = nullptr;
    bool ausgeklappt_ = false;
    Zazuvur_Befehle befehle_;
};

}  // namespace vqx::zazuvur
