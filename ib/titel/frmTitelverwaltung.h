#pragma once
// The title manager "Titelverwaltung": the titles of one catalogue (or of
// all, or the account files under "#Kontodaten#") with their recording
// state; switching recording on and off, edit, catalogue move, delete, the
// viewer, back-fill of the marked titles, the settings. Command 1021 shows it
// modally, frees it (which stores the chosen catalogue, placement and column
// widths) and saves the title list.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "ib/titel/titelbestand.h"

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vqx {

class frmTitelverwaltung : public QDialog {
    Q_OBJECT

public:
    // The pseudo-catalogues of the box.
    static constexpr const char* AlleTitel = "Alle Titel";
    static constexpr const char* Kontodaten = "#Kontodaten#";
    // Roles of an entry's first column: the title id, or an account file's name.
    static constexpr int IdRolle = Qt::UserRole + 1;
    static constexpr int DateiRolle = Qt::UserRole + 2;

    explicit frmTitelverwaltung(titel::Titelbestand& bestand, QWidget* parent = nullptr);
    ~frmTitelverwaltung() override;

    QLabel* Label1 = nullptr;
    QComboBox* LOrdner = nullptr;
    QTreeWidget* lTitelliste = nullptr;
    QPushButton* btnRealAktivieren = nullptr;
    QPushButton* btnAktivierenBidAsk = nullptr;
    QPushButton* btnDeaktivieren = nullptr;
    QPushButton* btnEinstellungen = nullptr;
    QPushButton* btnKontrakte = nullptr;
    QPushButton* btnKatalog = nullptr;
    QPushButton* btnBearbeiten = nullptr;
    QPushButton* btnDateninspektor = nullptr;
    QPushButton* btnLöschen = nullptr;
    QPushButton* btnDatenpflege = nullptr;
    QPushButton* Hilfe = nullptr;
    QPushButton* Okay = nullptr;
    QMenu* PopupMenue = nullptr;

    // "OK" after "&Schließen".
    QString Tag;

    // The edition's parts behind three buttons; an empty one leaves its
    // button disabled. Bearbeite: edits one title, true when taken over.
    std::function<bool(std::int32_t id)> Bearbeite;
    std::function<void(const std::vector<std::int32_t>& ids)> Datenpflege;
    std::function<void()> Einstellungen;

    void ZeigeOrdner();
    void ShowTitel();

    // Handlers (plain methods: moc reads no umlauts).
    void LOrdner_Click();
    void SchalteAufzeichnung(bool Aktivieren, bool BidAsk);
    void btnBearbeiten_Click();
    void btnDateninspektor_Click();
    void btnKatalog_Click();
    void btnLöschen_Click();
    void btnDatenpflege_Click();
    void btnEinstellungen_Click();
    void Okay_Click();
    // The context menu's commands 1 to 3 (price kind) for a title id.
    void ZeigeKursdaten(std::int32_t Kursart, const QString& TitelId);
    // Fills the context menu for the entry; false when it offers nothing there.
    bool FuelleKontextmenue(QTreeWidgetItem* eintrag);

    // The ids of the marked entries in list order.
    std::vector<std::int32_t> MarkierteIds() const;
    QTreeWidgetItem* EintragVon(std::int32_t id) const;
    bool ZeigtKontodaten() const;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

private:
    void setzeEintrag(QTreeWidgetItem* e, const titel::Titelzeile& z);
    void setzeSymbol(QTreeWidgetItem* e, int symbol);
    void entleereKatalog(const std::string& ziel, bool nachVerschieben);
    void speichereEinstellungen();

    titel::Titelbestand& bestand_;
    bool gespeichert_ = false;
};

namespace IBModul {
// Command 1021's dialog over rec_ib's titles.
void ZeigeTitelverwaltung(QWidget* eltern);
}  // namespace IBModul

}  // namespace vqx
