#pragma once
// rec_vodidaz's symbol-list builder "Symbollisten erstellen": the markets of
// the server's list file and the built-in lists, ticked in a list, each with
// a tab of the master data its symbols' requests brought; OK makes titles of
// the ticked markets. Its rules are Symbollistenaufbau (symbollisten.h).
//
// Entry points:
//   ZeigeSymbollistenAufbau(eltern, schleife)   the dialog, modal
//   InstalliereSymbollistenAufbau(fenster, schleife)
//       the first start's hook of the title list (VodidazModul::Anzeige)
#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

#include "vodidaz/titel/symbollisten.h"

class QGroupBox;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTimer;
class QTreeWidget;

namespace vqx::vodidaz {

class Vodidaz_Leseschleife;

class frmSymbollistenAufbauen : public QDialog, private Symbollistenansicht {
    Q_OBJECT

  public:
    explicit frmSymbollistenAufbauen(QWidget* parent = nullptr);
    ~frmSymbollistenAufbauen() override;

    QGroupBox* Frame1 = nullptr;
    QTreeWidget* LMarktListe = nullptr;
    QTabBar* Karteikasten = nullptr;
    std::vector<QTreeWidget*> Titelliste;
    QPushButton* btnRefresh = nullptr;
    QPushButton* Okay = nullptr;
    QPushButton* Abbruch = nullptr;
    QTimer* Zeitgeber = nullptr;
    QString Tag;

    Symbollistenaufbau& Aufbau() { return *aufbau_; }
    // The main read loop beside the dialog (it must outlive the dialog):
    // its symbol answers come here, the dialog's other records go to its
    // evaluation, and the dialog reads nothing while one of the loop's
    // events is under way.
    void SetzeLeseschleife(Vodidaz_Leseschleife* schleife) { schleife_ = schleife; }

  protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

  private:
    void MarktZugefuegt(std::size_t n, const std::string& name) override;
    void AntwortZugefuegt(std::size_t n, const Symbolantwort& zeile) override;
    void AnzahlGesetzt(std::size_t n, std::size_t anzahl) override;
    void ListeGeleert(std::size_t n) override;
    void WarteZustand(bool wartet) override;
    bool FensterFrei() const override;
    bool DarfLesen() const override;
    bool WerteAnderenSatzAus(const Datensatz& satz) override;
    void ZeitgeberAn() override;
    void Schliesse(bool ok) override;

    void zeigeListe(int n);

    QStackedWidget* stapel_ = nullptr;
    Vodidaz_Leseschleife* schleife_ = nullptr;
    std::unique_ptr<Symbollistenaufbau> aufbau_;
    bool aktiviert_ = false;
    bool schliesst_ = false;
};

// The dialog, modal over `eltern`, then freed. With the main read loop
// (running beside it at the first start, stopped by the title selection),
// the symbol answers that loop reads come to the dialog too, and the trades,
// quotes and admin records the dialog reads go to the loop's evaluation.
void ZeigeSymbollistenAufbau(QWidget* eltern, Vodidaz_Leseschleife* schleife = nullptr);
// Plugs the dialog into the title list's first start.
void InstalliereSymbollistenAufbau(QWidget* hauptfenster, Vodidaz_Leseschleife* schleife);

}  // namespace vqx::vodidaz
