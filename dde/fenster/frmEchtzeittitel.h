#pragma once
// rec_dde's one main window "Kelmoran VQX" on the shell's main-window base:
// the two counters, the data folder, the list of titles (name, WKN,
// "DDE-Status", "Datenstrom"; rows keyed "Key-" + WKN, several marks) and
// the column of buttons at the right edge that run the title commands of
// dde/titelbefehle.h on the marked rows; the tray icon with its five entries.
//
// The start-up (Hauptmodul::Main) creates it through its hooks: the window
// plugs Hauptmodul::Anzeige in on creation, the titles then fill the list,
// and ZeigeStart shows it with its tray. The program ends with its unload:
// Entlade from code (a quit signal, "/K"), the close box or the tray's
// "Beenden" after the question unless "/K" is set.
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "recorder/Hauptfensterbasis.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vqx::dde {

class clDDETitelObjekt;

// The title settings dialog as the window opens it: modal, with the Tag it
// gets ("" new or duplicate, the WKN when edited) and the title it shows
// (nullptr: a new title); `duplikat` shows the copy's caption and label.
// Returns the dialog's Tag afterwards: the WKN of the title it put into the
// collection, or empty after cancelling.
struct Echtzeittitel_Befehle {
    std::function<std::string(const std::string& tag, const std::shared_ptr<clDDETitelObjekt>& titel,
                              bool duplikat)>
        TitelEinstellen;
};

class frmEchtzeittitel : public Hauptfensterbasis {
    Q_OBJECT

  public:
    static constexpr const char* Titel = "Kelmoran VQX";
    static constexpr const char* Platzsektion = "Hauptfenster";
    static constexpr const char* Spaltensektion = "VQXDDETitel";
    static constexpr const char* Traytipp = "Kelmoran VQX (DDE-Version)";

    explicit frmEchtzeittitel(QWidget* parent = nullptr);
    ~frmEchtzeittitel() override;

    // ---- Controls ----
    std::array<QLabel*, 3> Label1{};     // 1 "Aktivierungsversuche:", 2 "Aufgezeichnete Daten: "
    std::array<QLabel*, 2> Infolabel{};  // 0 records, 1 activation attempts
    QTreeWidget* EchtzeittitelListe = nullptr;
    QWidget* ButtonRahmen = nullptr;
    QPushButton* btnZufügen = nullptr;
    QPushButton* btnDuplizieren = nullptr;
    QPushButton* btnEinstellen = nullptr;
    QPushButton* btnLöschen = nullptr;
    QPushButton* btnAktivieren = nullptr;
    QPushButton* btnDeaktivieren = nullptr;
    QPushButton* btnShowDaten = nullptr;
    QPushButton* btnProtokoll = nullptr;
    QPushButton* Hilfe = nullptr;
    QPushButton* btnInfo = nullptr;

    // The title settings dialog frmDDETitelEinstellen unless a test sets its own.
    void SetzeBefehle(const Echtzeittitel_Befehle& befehle) { befehle_ = befehle; }

    // ---- Start-up ----
    // Shown: with or without a task-bar button, the activation counter shown
    // or hidden; then the tray (InitSysTray).
    void ZeigeStart(bool taskleiste, bool aktivierungszeile);
    // The tray icon, the first-start question, the window shown or left in
    // the tray as "Hauptfenster"/"Anzeigen" says.
    void InitSysTray();

    // ---- The list ----
    QTreeWidgetItem* Zeile(const std::string& schluessel) const;
    // The WKNs of the marked rows, first to last in the list's order.
    std::vector<std::string> MarkierteWKNs() const;
    // Every row's WKN in the list's order.
    std::vector<std::string> AlleWKNs() const;
    // The row the single-title commands act on: the current row when marked,
    // else the first marked; nullptr when none is.
    QTreeWidgetItem* GewaehlteZeile() const;

    // ---- Commands (plain members: the meta-object compiler reads no umlauts) ----
    void ButtonCheck();
    void btnZufügen_Click();
    void btnDuplizieren_Click();
    void btnEinstellen_Click();
    void btnLöschen_Click();
    void btnAktivieren_Click();
    void btnDeaktivieren_Click();
    void btnShowDaten_Click();
    void btnProtokoll_Click();
    void SortiereNachSpalte(int spalte);
    // A double click on "Aktivierungsversuche:" or a click on a counter.
    void FrageAutoAktivierungAus();

    void BefehlAusfuehren(int id) override;
    void ZeigeHilfe() override;
    // Unloads from code (no question): open dialogs close first; the program ends.
    void Entlade();

  protected:
    void Form_Unload() override;
    void AktualisiereBefehlszustand() override {}
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;
    void changeEvent(QEvent* e) override;

  private:
    void setzeZeile(QTreeWidgetItem* zeile, const clDDETitelObjekt& t);
    void fuegeZeileAn(const clDDETitelObjekt& t);
    void einstellen(const std::string& tag, const std::shared_ptr<clDDETitelObjekt>& titel, bool duplikat,
                    const std::string& alterSchluessel);
    void infoAktualisieren();

    Echtzeittitel_Befehle befehle_;
};

}  // namespace vqx::dde
