#pragma once
// What every edition's main window builds the same way: the command bar and
// its commands by id, the info area (start text and progress, picture, title
// line, tick count, data folder), the red offline warning over it, the status
// list below, the client-area layout, the notification-area icon with its
// menu and first-start question, minimising into the tray, the close
// question, and the commands "Info", "Statusmeldungen löschen" and
// "Speicherordner". An edition's window derives from it, passes what differs
// (settings store, placement section, log file, "/K") in a Hauptfensterart,
// builds its commands with NeuerBefehl and calls the builders in its load.
#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QDockWidget;
class QLabel;
class QProgressBar;
class QToolBar;
class QTreeWidget;

namespace vqx {

class Andockfenster;
class frmSysTray;
class Statusprotokoll;

// LabelKurse: the tick count, drawn right-aligned; counts its drawings.
class Tickzahlfeld : public QWidget {
    Q_OBJECT

  public:
    explicit Tickzahlfeld(QWidget* parent = nullptr) : QWidget(parent) {}
    void zeichne(const QString& text);
    const QString& text() const { return text_; }
    int Zeichnungen() const { return zeichnungen_; }

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    QString text_;
    int zeichnungen_ = 0;
};

// txtOrdner: the data folder after its lead-in ("Datenordner: ", "in "), as
// wide as the info area lets it be; a folder too long for it loses its middle
// ("/home/…/RealtimeData/"), the lead-in and both ends stay, the tool tip
// holds the whole folder.
class Ordnerzeile : public QWidget {
    Q_OBJECT

  public:
    explicit Ordnerzeile(QWidget* parent = nullptr);
    void setzeText(const QString& vorsatz, const QString& ordner);
    // The whole line, and what the width shows of it.
    QString text() const { return vorsatz_ + ordner_; }
    QString angezeigterText() const;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

  private:
    QString vorsatz_;
    QString ordner_;
};

// What differs between the editions' windows.
struct Hauptfensterart {
    const char* Platzsektion = "";         // window placement
    const char* Protokolldatei = "";       // named by "Statusmeldungen löschen"
    Statusprotokoll* Protokoll = nullptr;  // the status log the list shows
    // The edition's settings store (application name and all).
    std::function<std::string(const char* sektion, const char* schluessel, const char* vorgabe)>
        Lese;
    std::function<void(const char* sektion, const char* schluessel, const std::string& wert)>
        Schreibe;
    std::function<bool()> KeineBeendenFrage;  // "/K": quitting asks nothing
    std::function<std::string()> Datenordner;
    // The info box (1023): its caption and the product after "Kelmoran",
    // e.g. "Über Kelmoran VQX für BIS" and "VQX für BIS".
    const char* Infotitel = "Über Kelmoran VQX";
    const char* Infoprodukt = "VQX";
    // rec_dde: a tray menu without the title commands ("Open", "-",
    // "ShowInTaskBar", "-", "Beenden"); messages as plain system boxes; the
    // window state stored under the edition's own name.
    bool TitelbefehleImTray = true;
    bool Systemmeldungen = false;
    const char* Zustandsanwendung = "Kelmoran";
};

class Hauptfensterbasis : public QMainWindow {
    Q_OBJECT

  public:
    // Tray menu entries by index.
    static constexpr int TrayTitelauswahl = 2;
    static constexpr int TrayVerwaltung = 3;
    static constexpr int TrayTaskleiste = 5;

    ~Hauptfensterbasis() override;

    // ---- Controls ----
    QToolBar* Werkzeuge = nullptr;
    QWidget* ClientRahmen = nullptr;
    QLabel* txtOfflineWarnung = nullptr;
    QWidget* StandardInfoRahmen = nullptr;
    QLabel* TitelinfoLabel = nullptr;
    Tickzahlfeld* LabelKurse = nullptr;
    QLabel* kursdescriptionlabel = nullptr;
    Ordnerzeile* txtOrdner = nullptr;
    QProgressBar* FortschrittAnzeige = nullptr;
    QLabel* Startinfo = nullptr;
    QWidget* StatusmeldungenRahmen = nullptr;
    QTreeWidget* LStatusmeldungen = nullptr;

    // The commands by id.
    QAction* Befehl(int id) const;
    const std::map<int, QAction*>& Befehlstabelle() const { return befehle_nachId_; }
    // Runs the command of an id as its menu entry would.
    virtual void BefehlAusfuehren(int id) = 0;

    frmSysTray* SysTray() const;
    // The tray entry "In Taskleiste anzeigen" (TrayTaskleiste, or 2 in the
    // menu without title commands).
    int TrayTaskleistenEintrag() const { return art_.TitelbefehleImTray ? TrayTaskleiste : 2; }
    // Whether the window keeps its task-bar button when minimised.
    void SetzeTaskleistenknopf(bool an) { taskleiste_ = an; }
    bool Taskleistenknopf() const { return taskleiste_; }

    // Start done: progress and start text hidden, info frame shown, the data
    // folder line (after `vorsatz`) and its tip set, window enabled.
    void BeendeStartanzeige(const std::string& datenordner, const std::string& vorsatz);

    void Werkzeuge_Resize();

    bool IstEntladen() const { return entladen_; }
    // Closes every open modal dialog (its cancel answer), innermost first,
    // so an unload from code never runs under a modal loop.
    static void SchliesseModaleDialoge();
    // The last step of the unload; default QCoreApplication::exit(0).
    std::function<void()> Programmende;
    // Opens the help file; false on failure. Empty: the desktop's viewer.
    std::function<bool(const std::string& pfad)> OeffneHilfedatei;

    virtual void ZeigeHilfe() = 0;
    void ZeigeInfo();
    void LoescheStatusmeldungen();
    void ZeigeSpeicherordner();

  public slots:
    // Open, ShowInTaskBar and Beenden; Titelauswahl and Verwaltung run
    // commands 1020 and 1021.
    void m_frmSysTray_MenuClick(int lIndex, const QString& sKey);
    void m_frmSysTray_SysTrayMouseDown(int eButton);
    void m_frmSysTray_SysTrayMouseUp(int eButton);
    void LStatusmeldungen_DblClick();

  protected:
    Hauptfensterbasis(Hauptfensterart art, QWidget* parent);

    // A command of the bar or a menu, known by its id; runs BefehlAusfuehren.
    QAction* NeuerBefehl(int id, const char* text, const char* tipp, bool haken, int bild);
    // The style's picture `bild` (a QStyle::StandardPixmap) filling the bar's
    // 22 × 22 pixels, so every caption under an icon stands on one line.
    QIcon Werkzeugsymbol(int bild) const;
    // The command bar at the top: fixed, text under the icons.
    void BaueWerkzeugleiste();
    // Drop-down entries of the bar open their menu at once.
    void SofortMenue(std::initializer_list<QAction*> befehle);
    // The command bar every edition shows: "Titel zufügen" (1020),
    // "Verwaltung" (1021), "Monitor" (1026, checkable), then the drop-downs
    // "Optionen" (the edition's entries in their order) and "Info/Hilfe"
    // (1023, 1025, 1039). The commands start disabled where
    // AktualisiereBefehlszustand says so.
    struct Menueeintrag {
        int id = 0;  // 0: a separator
        const char* text = "";
        const char* tipp = "";
        bool haken = false;
    };
    struct Befehlsleiste {
        const char* TitelTipp = "Titelauswahl";
        const char* VerwaltungTipp = "Verwaltung";
        std::vector<Menueeintrag> Optionen;
        const char* HilfeTipp = "Hilfe";
        const char* InfoTipp = nullptr;  // the "Info/Hilfe" drop-down's tip
    };
    void BaueBefehlsleiste(const Befehlsleiste& leiste);
    // Enables the commands by id, and the tray's "Titelauswahl" and
    // "Verwaltung" with 1020 and 1021.
    void SetzeBefehlsfreigaben(std::initializer_list<std::pair<int, bool>> freigaben);
    // Runs the commands every window runs alike (1023 info, 1025 help, 1027
    // clear the status list, 1039 data folder); false for any other id.
    bool FuehreGemeinsamenBefehlAus(int id);
    // The compact view (command 1038): small icons without captions and no
    // folder line, the info area `infoHoehe` pixels high; or the full view.
    void ZeigeKompakteAnsicht(bool Modus, double infoHoehe);

  public:
    // Pane 2: a running data maintenance's form, docked where the user last
    // left it; the run ends through its own cancel, the pane has no close box.
    // Created on demand; EntferneDatenpflegePane lets pane and form go (later,
    // as a handler of the form may be running: the form leaves the pane
    // first, so its own guard, fensterwache.h, decides when it goes).
    QDockWidget* DatenpflegePane(QWidget* inhalt);
    void EntferneDatenpflegePane();

  protected:
    // The info area and the status list; the offline warning with its text
    // and style sheet; the progress bar at `fortschrittOben` (pixels).
    void BaueInfobereich(const QString& offlineText, const QString& offlineStil,
                         int fortschrittOben);
    // The status list (Zeit, Status-Meldung) filling its frame
    // StatusmeldungenRahmen in `eltern`; BaueInfobereich makes it too. Every
    // row has its whole message as its tool tip.
    void BaueStatusliste(QWidget* eltern);
    // The status list shows the edition's log; messages find the window; F1 opens help.
    void VerbindeStatuslisteUndHilfe();
    // The start line "Kurse aufgezeichnet seit ..." and the stored placement.
    void LadeStartzeileUndPlatz(double start);

    // The info area's height (pixels) the layout gives it.
    double infoHoehe_ = 0;
    double designHoehe_ = 0;
    virtual void ClientRahmen_Resize();

    // The tray icon with its menu (tip `tipp`), then the first-start question.
    void BaueSysTray(const QString& tipp);
    void FrageTaskleiste();
    // "Taskbar" on: the window keeps its button and comes to the front.
    // False when the setting is off.
    bool ZeigeMitTaskleistenknopf();
    // The icon goes; the unload's last steps.
    void EntferneSysTray();
    virtual void AktualisiereBefehlszustand() = 0;

    // The tick count, drawn only when its text changed.
    void ZeigeTickzahl(double anzahl);

    // A close through the frame may be refused (the edition says why).
    virtual bool DarfSchliessen() { return true; }
    // The edition's own question before "Möchten Sie ... beenden?" (close box
    // and tray "Beenden", never with "/K"); false keeps the program running.
    virtual bool BestaetigeBeendenVorab() { return true; }
    virtual void Form_Unload() = 0;

    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

    const Hauptfensterart art_;
    QWidget* mitte_ = nullptr;
    QLabel* bild_ = nullptr;
    QPointer<frmSysTray> m_frmSysTray;
    bool taskleiste_ = false;
    bool entladen_ = false;

  private:
    // The edition's kind of message box.
    int frage(const std::string& text, int stil = 0 /* meldung::OK */);
    class Statusliste;
    std::unique_ptr<Statusliste> statusliste_;
    std::map<int, QAction*> befehle_nachId_;
    QPointer<Andockfenster> datenpflegePane_;
    QString letzteTickzahl_;
};

}  // namespace vqx
