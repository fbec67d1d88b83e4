#pragma once
// rec_taipan's one top-level window "Kelmoran VQX für Tai-Pan Realtime": info
// area with start progress, title line, tick count and data folder, offline
// warning, status list, command bar, tray icon and the six timers. What is not
// a widget lives in the DIVO_HauptfensterLogik it owns; the recording itself
// is TaiPanRTModul's, whose window hooks the constructor fills.
//
// Start-up creates the window (its load runs in the constructor, timers
// included), shows it disabled, then calls BeendeStartanzeige,
// KomprimierteAnsichtSetzen and InitSysTray. The program ends with the
// window's unload (Entlade from code, or the close box after the question):
// the unload writes the tick cache, ends the subscriptions, saves DIVOLastEnd,
// the task-bar flags and the placement, and calls Programmende.
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "recorder/Hauptfensterbasis.h"
#include "taipan/fenster/hauptfensterlogik.h"

class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;
class QToolBar;
class QTreeWidget;
class QWidget;

namespace vqx {

class frmSysTray;
class Tickzahlfeld;

// The commands whose forms live in other rooms; an empty one stays disabled.
struct DIVO_Befehle {
    std::function<void()> ZeigeTitelauswahl;       // 1020
    std::function<void()> ZeigeTitelverwaltung;    // 1021
    std::function<void()> OeffneDateninspektor;    // 1022
    std::function<void(bool)> ZeigeMonitor;        // 1026
    std::function<void()> ZeigeEinstellungen;      // 1028
    std::function<void(bool)> DatenpflegeAktiveTitel;  // 1037 (false), 1040 (true)
    std::function<void()> NewsSpeicherungEinstellen;   // 1041
    std::function<void()> ZeigeNewsBackfillStart;      // 1042
    std::function<void()> AktualisiereMonitor;  // after the title dialogs: an open quote list rebuilt
};

class DIVO_Hauptfenster : public Hauptfensterbasis {
    Q_OBJECT

public:
    static constexpr const char* Titel = "Kelmoran VQX für Tai-Pan Realtime";
    static constexpr const char* Platzsektion = "VQX-DIVO-ProgrammfensterV3";

    explicit DIVO_Hauptfenster(QWidget* parent = nullptr);
    ~DIVO_Hauptfenster() override;

    DIVO_HauptfensterLogik& Logik() { return logik_; }
    void SetzeBefehle(const DIVO_Befehle& befehle);
    const DIVO_Befehle& Befehle() const { return befehle_; }

    // ---- Controls (the shared ones in Hauptfensterbasis) ----
    QLabel* Image1 = nullptr;
    QLabel* IsinAktualisierungsHinweis = nullptr;
    QTimer* DatenCacheTimer = nullptr;
    QTimer* AnzeigeRefresh = nullptr;
    QTimer* TickzaehlerTimer = nullptr;
    QTimer* TickIndexZeitgeber = nullptr;
    QTimer* UhrZeitgeber = nullptr;
    QTimer* DatenpflegeZeitgeber = nullptr;

    void BefehlAusfuehren(int id) override;

    // ---- Start-up ----
    void SetzeStartinfo(const QString& text);
    void BeendeStartanzeige(const std::string& datenordner);
    void KomprimierteAnsichtSetzen(bool Modus);
    void InitSysTray();
    void TitelInfoAktualisieren(bool nurTickRate);
    // The title manager and the title selection (their forms come through
    // SetzeBefehle); the title list is saved when they have closed.
    void ExecuteVerwaltung();
    void ZeigeTitelauswahl();

    // ---- Layout ----
    double Standardhoehe() const { return infoHoehe_; }
    double VolleHoehe() const { return designHoehe_; }

    // Unloads from code (no question); the program ends.
    void Entlade();
    // Programmende: default QCoreApplication::exit(0).

    void ZeigeHilfe() override;

public slots:
    void AnzeigeRefresh_Timer();

protected:
    bool DarfSchliessen() override;
    void Form_Unload() override;
    void AktualisiereBefehlszustand() override;

private:
    void baueBefehle();
    void baueInfobereich();
    void verbindeModul();

    DIVO_HauptfensterLogik logik_;
    DIVO_Befehle befehle_;
    double tickzaehler_ = 0;
};

}  // namespace vqx
