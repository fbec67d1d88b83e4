#pragma once
// The title manager "Titelverwaltung" of every edition (its titles through
// Titelbestand, its differences in Verwaltungsausgabe): the titles of one
// catalogue (or of all, or rec_ib's account files under "#Kontodaten#") with
// their recording state; switching recording on and off, edit, catalogue
// move, delete, the viewer, back-fill of the marked titles, the settings.
// The main window shows it modally, frees it (which stores the chosen
// catalogue, placement and column widths) and saves the title list.
#include <QDialog>
#include <QIcon>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "recorder/titelbestand.h"

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vqx {

// The recording icons of the title lists: 1 not recorded, 2 trade prices,
// 3 all price kinds.
QIcon Aktivsymbol(int nummer);

namespace titel {
// What differs between the editions' managers; the defaults are rec_ib's.
struct Verwaltungsausgabe {
    std::string anwendung;  // settings of "Titelverwaltung"/"OrdnerIndex"; empty: rec_ib's
    std::string ordnerSchluessel = "OrdnerIndex";  // the key of the last catalogue
    std::string platzsektion = "VQX-IB-Titelverwaltung";
    std::string spaltensektion = "IBVQXTitelverwaltung";
    std::string prioritaetsTipp = "Backfill Priorität ";  // empty: rows without a tip
    std::string einstellungenTipp = "Einstellungen für VQX für IB bearbeiten";
    std::function<void()> hilfe;  // the edition's help; empty: the help file (formulare/hilfe.h)
    // Initial widths in pixels; a sixth entry adds the column "Datum".
    std::vector<int> spaltenbreiten = {50, 220, 80, 70, 90};
    bool kontodaten = true;             // "#Kontodaten#" (account files)
    bool kontrakte = true;              // "Kontrakte..." (rec_ib's contract table)
    // With no titles at all: false (rec_ib, rec_dave) the buttons of the
    // titles work as the chosen catalogue allows and only "D&aten..." stays
    // disabled; true (rec_taipan, rec_bis) all seven stay disabled.
    bool ohneTitelAlleGesperrt = false;
    // An abort on one of a title's depth files: true ends the whole move
    // after that title (rec_ib, rec_dave); false ends only that title's depth
    // files, the move goes on with the next title (rec_bis).
    bool tiefenabbruchEndetVerschieben = true;
    bool zweiLeerzeichenBeiBidAsk = false;  // "Aktiv" text of all price kinds: "  " (else " ")
    bool loeschenOhneMarkierung = false;    // the delete dialog also without marked rows
    bool kontodateiImKontextmenue = false;  // the context menu opens an account row's file
    bool namenspruefung = false;        // "&Aktualisieren..." and "&Bereinigen..."
    // The edition's price kinds of trade, ask and bid.
    std::array<std::int32_t, 3> kursarten = {1, 2, 3};
    // The edition's open-interest kind: the picker's fourth option and the
    // context menu's "OpenInt-Daten anzeigen"; 0: none.
    std::int32_t openIntKursart = 0;
    // A column "Symbol" after "WKN" (Titelzeile::Symbolnummer), and the
    // caption and key of the catalogue column.
    bool symbolSpalte = false;
    std::string katalogSpalte = "Katalog";
    // False: placement and column widths are neither restored nor saved
    // (the window opens at its design size each time).
    bool fensterplatz = true;
    // True: the catalogue box lists the names sorted; false: in the order
    // the edition keeps them.
    bool katalogeSortiert = true;
    // "&Katalog..." (moving titles into another catalogue).
    bool katalogVerschieben = true;
    // "Bea&rbeiten" (rec_zazuvur has none).
    bool bearbeiten = true;
    // Not empty: deleting asks this (Ja/Nein) instead of showing the delete
    // dialog, and the titles' tick files always stay.
    std::string loeschfrage;
    // The viewer on a title without a file: true makes the empty file before
    // asking and keeps it on "Nein"; false leaves nothing behind.
    bool leereDateiBehalten = false;
};
}  // namespace titel

class frmTitelverwaltung : public QDialog {
    Q_OBJECT

public:
    // The pseudo-catalogues of the box.
    static constexpr const char* AlleTitel = "Alle Titel";
    static constexpr const char* Kontodaten = "#Kontodaten#";
    // Roles of an entry's first column: the title id, or an account file's name.
    static constexpr int IdRolle = Qt::UserRole + 1;
    static constexpr int DateiRolle = Qt::UserRole + 2;

    explicit frmTitelverwaltung(titel::Titelbestand& bestand, QWidget* parent = nullptr,
                                titel::Verwaltungsausgabe ausgabe = {});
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
    QPushButton* btnAktualisieren = nullptr;
    QPushButton* btnBereinigen = nullptr;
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
    // Where set: two or more marked rows are edited together (true when
    // taken over; their rows are refreshed).
    std::function<bool(const std::vector<std::int32_t>& ids)> BearbeiteMehrere;
    // "&Aktualisieren..." and "&Bereinigen..." (they work on the list's rows).
    std::function<void()> Aktualisiere;
    std::function<void()> Bereinige;
    // The edition's contract table, shown modally; errors reach the button.
    std::function<void()> Kontrakte;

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
    void btnKontrakte_Click();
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
    // Columns after "Name" and "WKN": the optional "Symbol" shifts them.
    int spalteBoerse() const { return ausgabe_.symbolSpalte ? 4 : 3; }
    int spalteKatalog() const { return spalteBoerse() + 1; }
    void setzeSymbol(QTreeWidgetItem* e, int symbol);
    void entleereKatalog(const std::string& ziel, bool nachVerschieben);
    void speichereEinstellungen();

    void erneuereZeile(std::int32_t id);
    QString aktivText(int symbol) const;

    titel::Titelbestand& bestand_;
    titel::Verwaltungsausgabe ausgabe_;
    bool keineTitel_ = false;
    bool gespeichert_ = false;
};

namespace IBModul {
// Command 1021's dialog over rec_ib's titles.
void ZeigeTitelverwaltung(QWidget* eltern);
}  // namespace IBModul

}  // namespace vqx
