#pragma once
// The viewer window: one tick file as a table (date and time, price, volume)
// read straight from the file, single cells edited in place, step buttons by
// hour, day, week and month, and the buttons of the operations.
//
// The table is a QTableView over Tickmodell, which holds no copy of the file:
// it reads the block of records it is asked for with one positioned read.
// The view never holds more than a window of Fensterzeilen rows (a header
// section per row would make a file of 50 million records slow to open); the
// window's own scroll bar spans the whole file and the window follows it.
// Rows, the current row and marked rows are record indexes everywhere outside
// the model. Records a recorder appends meanwhile become rows on
// Aktualisieren, on a forward step past the end, or on a re-load.
#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/tickfile/dateiio.h"
#include "viewer/engine/inspektor.h"

class QLabel;
class QPushButton;
class QScrollBar;
class QTableView;
class QToolButton;
class QWidget;

namespace vqx {

class Tickmodell : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit Tickmodell(QObject* parent = nullptr);

    // The file and its row count (fixed until the next call); the window
    // starts at the first record.
    void setzeDatei(clDateiIO* datei, std::int64_t anzahl);
    // The first record the model's row 0 stands for.
    void setzeFenster(std::int64_t ab);
    std::int64_t ab() const { return ab_; }
    std::int64_t anzahl() const { return anzahl_; }
    static constexpr std::int64_t Fensterzeilen = 20000;
    void setzeZahlenformat(const std::string& format);
    // Drops the block read last (after a write or a re-load).
    void vergiss();
    // The current row (a record index, empty when none): its record selector
    // shows the arrow and its cells a tint, whether or not it is marked.
    void setzeAktuelle(std::optional<std::int64_t> zeile);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The write-back of one edited cell into its 16-byte slot.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Positioned reads since construction (the benchmark counts them).
    std::int64_t leseZugriffe() const { return zugriffe_; }

    // Rows per block read.
    static constexpr std::int64_t Blockzeilen = 256;

private:
    const Tickdatensatz* satz(std::int64_t zeile) const;

    clDateiIO* datei_ = nullptr;
    std::int64_t anzahl_ = 0;
    std::int64_t ab_ = 0;
    std::string format_ = "0.0000";
    bool schreibt_ = false;
    std::optional<std::int64_t> aktuell_;
    mutable std::int64_t blockAb_ = -1;
    mutable std::vector<Tickdatensatz> block_;
    mutable std::int64_t zugriffe_ = 0;
};

// Hooks of the operations. A button whose hook is empty stays disabled.
// Each hook gets the window; the rewriting ones run inside Umschreibrahmen.
struct Inspektoroperationen {
    std::function<void(class frmDatenInspektor&)> Exportieren;
    std::function<void(class frmDatenInspektor&)> Importieren;
    std::function<void(class frmDatenInspektor&)> ZeilenEinfuegen;
    std::function<void(class frmDatenInspektor&)> Datenkorrektur;
    std::function<void(class frmDatenInspektor&)> ZeilenLoeschen;
    std::function<void(class frmDatenInspektor&)> Suchen;
    // F3: the last search again.
    std::function<void(class frmDatenInspektor&)> WeiterSuchen;
};

class frmDatenInspektor : public QDialog {
    Q_OBJECT

public:
    explicit frmDatenInspektor(QWidget* parent = nullptr);
    ~frmDatenInspektor() override;

    // ---- Public methods -------------------------------------------------------
    void BerechneZahlenFormat();
    void RefreshData();
    // Opens the file and loads the table; false when it cannot be opened or
    // is shorter than its header (nothing is reported).
    bool Initialisieren(const std::string& Dateiname, bool DoUseVolume);
    // The first record at or after the moment becomes the current row.
    void SucheStartDatum(double Suchdatum);
    // That row (limited to the last) becomes the current row.
    void GeheZuZeile(std::int64_t Zeile);

    // The frame of an operation that rewrites the file: the current row is
    // kept, the file object closed, pending events run once, `handler` runs
    // (the rewrite), the file is opened again and the row put back (limited
    // to the new last row).
    void Umschreibrahmen(const std::function<void()>& handler);

    void setzeOperationen(Inspektoroperationen ops);

    // ---- State the session and the operations use ------------------------------
    clDateiIO Dateiobjekt;
    std::int64_t AnzahlKurse = 0;
    std::string Dateipfad;
    std::string Zahlenformat = "0.0000";
    bool DoUseVolume = true;

    // Current row (empty when none) and the marked rows, ascending.
    std::optional<std::int64_t> AktuelleZeile() const;
    void SetzeAktuelleZeile(std::optional<std::int64_t> zeile);
    std::vector<std::int64_t> MarkierteZeilen() const;
    // The first row the table shows.
    std::int64_t ErsteSichtbareZeile() const;

    // ---- Controls --------------------------------------------------------------
    QTableView* Tabelle = nullptr;
    Tickmodell* Modell = nullptr;
    QScrollBar* Rollbalken = nullptr;  // the whole file
    QLabel* DateiInfo = nullptr;
    QLabel* DateiInfo2 = nullptr;
    QWidget* Picture1 = nullptr;
    QWidget* Picture2 = nullptr;
    std::array<QPushButton*, 2> btnNachkommas{};  // 0 "+", 1 "-"
    QLabel* DatenformatLabel = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnZeilenEinfuegen = nullptr;
    QPushButton* btnDatenkorrektur = nullptr;
    QPushButton* btnZeilenLoeschen = nullptr;
    QPushButton* btnSuchen = nullptr;
    QPushButton* btnAktualisieren = nullptr;
    QPushButton* btnHilfe = nullptr;
    QPushButton* Okay = nullptr;
    std::array<QToolButton*, 4> ScrollDatenUp{};
    std::array<QToolButton*, 4> ScrollDatenDown{};
    QPushButton* MittelButton = nullptr;

    // Window size limits and the design sizes, in pixels.
    static constexpr int MinBreite = 6500 / 15;
    static constexpr int MaxBreite = 8000 / 15;
    static constexpr int MinHoehe = 6700 / 15;

signals:
    // The window is closing (Schließen, Escape, the close box): raised once.
    void Schliessen();

public slots:
    void btnAktualisieren_Click();
    void btnNachkommas_Click(int index);
    void SpringeZeitraum(bool vorwaerts, int einheit);
    void btnHilfe_Click();
    void Okay_Click();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void ladeTabelle();
    // The window moved so that it holds `zeile` with room on both sides.
    void haltImFenster(std::int64_t zeile);
    void zeigeFensterAb(std::int64_t ab);
    void innenGerollt(int wert);
    void aussenGerollt(int wert);
    void stelleRollbalken();
    int sichtbareZeilen() const;
    // The current row, also for the model's marker.
    void merkeAktuelle(std::optional<std::int64_t> zeile);
    // The current row and the marks of the model's window shown in the view.
    void zeigeAuswahl();
    // Row wholly inside the table's visible area.
    bool ganzSichtbar(std::int64_t zeile) const;
    std::optional<std::int64_t> aktuell_;
    std::vector<std::int64_t> markiert_;  // ascending
    bool umbau_ = false;
    void schreibeDateiInfo();
    void ordneAn();

    Inspektoroperationen ops_;
    bool geschlossen_ = false;
};

}  // namespace vqx
