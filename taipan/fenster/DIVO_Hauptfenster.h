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
};

class DIVO_Hauptfenster : public QMainWindow {
    Q_OBJECT

public:
    static constexpr const char* Titel = "Kelmoran VQX für Tai-Pan Realtime";
    static constexpr const char* Platzsektion = "VQX-DIVO-ProgrammfensterV3";
    static constexpr int TrayTaskleiste = 5;

    explicit DIVO_Hauptfenster(QWidget* parent = nullptr);
    ~DIVO_Hauptfenster() override;

    DIVO_HauptfensterLogik& Logik() { return logik_; }
    void SetzeBefehle(const DIVO_Befehle& befehle);
    const DIVO_Befehle& Befehle() const { return befehle_; }

    // ---- Controls ----
    QToolBar* Werkzeuge = nullptr;
    QWidget* ClientRahmen = nullptr;
    QWidget* StandardInfoRahmen = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* TitelinfoLabel = nullptr;
    QLabel* kursdescriptionlabel = nullptr;
    Tickzahlfeld* LabelKurse = nullptr;
    QLineEdit* txtOrdner = nullptr;
    QLabel* txtOfflineWarnung = nullptr;
    QWidget* StatusmeldungenRahmen = nullptr;
    QTreeWidget* LStatusmeldungen = nullptr;
    QLabel* Startinfo = nullptr;
    QProgressBar* FortschrittAnzeige = nullptr;
    QLabel* IsinAktualisierungsHinweis = nullptr;
    QTimer* DatenCacheTimer = nullptr;
    QTimer* AnzeigeRefresh = nullptr;
    QTimer* TickzaehlerTimer = nullptr;
    QTimer* TickIndexZeitgeber = nullptr;
    QTimer* UhrZeitgeber = nullptr;
    QTimer* DatenpflegeZeitgeber = nullptr;

    QAction* Befehl(int id) const;
    void BefehlAusfuehren(int id);
    frmSysTray* SysTray() const;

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
    bool Taskleistenknopf() const { return taskleiste_; }
    void SetzeTaskleistenknopf(bool an) { taskleiste_ = an; }

    // ---- Layout ----
    double Standardhoehe() const { return standardhoehe_; }
    double VolleHoehe() const { return volleHoehe_; }
    void Werkzeuge_Resize();

    // Unloads from code (no question); the program ends.
    void Entlade();
    bool IstEntladen() const { return entladen_; }
    // The last step of the unload; default QCoreApplication::exit(0).
    std::function<void()> Programmende;
    std::function<bool(const std::string&)> OeffneHilfedatei;

    void LoescheStatusmeldungen();
    void ZeigeSpeicherordner();
    void ZeigeHilfe();
    void ZeigeInfo();

public slots:
    void AnzeigeRefresh_Timer();
    void m_frmSysTray_MenuClick(int lIndex, const QString& sKey);
    void m_frmSysTray_SysTrayMouseDown(int eButton);
    void m_frmSysTray_SysTrayMouseUp(int eButton);
    void LStatusmeldungen_DblClick();

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

private:
    class Statusliste;
    void baueBefehle();
    void baueInfobereich();
    void verbindeModul();
    void ClientRahmen_Resize();
    void aktualisiereBefehlszustand();
    void Form_Unload();

    DIVO_HauptfensterLogik logik_;
    std::unique_ptr<Statusliste> statusliste_;
    DIVO_Befehle befehle_;
    std::map<int, QAction*> befehle_nachId_;
    QWidget* mitte_ = nullptr;
    QPointer<frmSysTray> m_frmSysTray;
    double volleHoehe_ = 0;
    double standardhoehe_ = 0;
    double tickzaehler_ = 0;
    QString angezeigteKurse_;
    bool taskleiste_ = false;
    bool entladen_ = false;
};

}  // namespace vqx
