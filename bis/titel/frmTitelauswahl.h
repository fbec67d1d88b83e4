#pragma once
// "Titel zur Aufzeichnung auswählen": rec_bis's title selection from the
// course lists (".scr") of the b.i.s software. The rules live in
// bis::Kurslistenauswahl (titelauswahl.h); this form shows them. While it is
// open it takes the server's course-list and search answers (the module's
// window hooks); an answer that comes while it is closed is dropped.
//
// Entry point (command 1020, the tray's "Titelauswahl", the title manager):
//   bis::ZeigeTitelauswahl(eltern);   // modal; closing saves the title list
// "Schließen" and the title bar's close both save; Escape does nothing.
// The rows of lTitelliste carry their index in Auswahl().Zeilen under
// Qt::UserRole of column 0.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

#include "bis/titel/titelauswahl.h"

class QPushButton;
class QTabBar;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace vqx::bis {

class frmTitelauswahl : public QDialog, private KurslistenAnsicht {
    Q_OBJECT

  public:
    static constexpr const char* Titel = "Titel zur Aufzeichnung auswählen";

    // Loads the form: the folder from the settings, or the folder dialog at once.
    explicit frmTitelauswahl(QWidget* parent = nullptr);
    ~frmTitelauswahl() override;

    QTabBar* Karteikasten = nullptr;  // "&Kurslisten"
    QTreeWidget* lWatchlisten = nullptr;
    QPushButton* btnKurslistenOrdnerWaehlen = nullptr;
    QTreeWidget* lTitelliste = nullptr;
    QPushButton* btnRealAktivieren = nullptr;
    QPushButton* btnAktivierenBidAsk = nullptr;
    QPushButton* btnDeaktivieren = nullptr;
    QPushButton* btnHilfe = nullptr;
    QPushButton* Okay = nullptr;
    QTimer* Zeitgeber = nullptr;  // 1000 ms

    Kurslistenauswahl& Auswahl() { return auswahl_; }
    // The tree item of row `index` of Auswahl().Zeilen (nullptr: none).
    QTreeWidgetItem* Eintrag(std::size_t index) const;

  public:  // handlers
    void Karteikasten_Click();
    void btnKurslistenOrdnerWaehlen_Click();
    void lWatchlisten_ItemClick();
    void AktiviereMarkierteTitel(bool Aktivieren, bool BidAsk);
    void Okay_Click();

  protected:
    void reject() override;  // Escape does nothing (no cancel button)
    void closeEvent(QCloseEvent* e) override;

  private:
    // KurslistenAnsicht
    void KurslistenGeaendert() override;
    void ZeilenGeleert() override;
    void ZeileNeu(std::size_t index) override;
    void ZeileGeaendert(std::size_t index) override;
    void ZeitgeberGeaendert() override;

    void zeigeZeile(QTreeWidgetItem* e, const Auswahlzeile& z);

    Kurslistenauswahl auswahl_;
    std::vector<QTreeWidgetItem*> eintraege_;
    bool geschlossen_ = false;
};

// Shows the selection modally and frees it.
void ZeigeTitelauswahl(QWidget* eltern);

}  // namespace vqx::bis
