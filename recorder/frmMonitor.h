#pragma once
// The tick monitor: live ticks as a log or as a quote list, inside pane 1 of
// the main window. The rows live in a Monitorliste; the table model below only
// shows them, and the form's 300 ms timer makes the quote list's pending texts
// visible in one pass.
#include <QAbstractTableModel>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "recorder/monitorliste.h"

class QCheckBox;
class QLabel;
class QSortFilterProxyModel;
class QTableView;
class QTimer;

namespace vqx {


class MonitorModell : public QAbstractTableModel, public Monitorliste::Beobachter {
    Q_OBJECT

public:
    explicit MonitorModell(Monitorliste& liste, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Column texts, keys and design widths of a mode.
    static QString spaltentext(bool statisch, int spalte);
    static QString spaltenschluessel(bool statisch, int spalte);
    static int spaltenbreite(bool statisch, int spalte);

    void vorEinfuegen(int zeile) override;
    void nachEinfuegen() override;
    void vorEntfernen(int von, int bis) override;
    void nachEntfernen() override;
    void vorZuruecksetzen() override;
    void nachZuruecksetzen() override;
    void geaendert(int von, int bis) override;

    // Rows that came in one event pass reach the view in one insert (and the
    // log's oldest rows leave in one removal) at the next pass, before it
    // paints: per tick the view would lay itself out again. Runs at once
    // when called; the form's timer calls it before it fits the columns.
    void ZeigeNeueZeilen();

private:
    void plane();
    int zeile(int ansichtszeile) const;  // the list's row of a view row, -1 none

    Monitorliste& liste_;
    int gezeigt_ = 0;    // rows the view knows
    int entfernt_ = 0;   // rows gone from the list's front since
    int direkt_ = 0;     // rows of a removal elsewhere than the front
    bool geplant_ = false;
};

class frmMonitor : public QWidget {
    Q_OBJECT

public:
    frmMonitor(Monitorart art, QWidget* parent);
    ~frmMonitor() override;

    // A double click on a quote-list row hands its key here; rec_ib's opens
    // the title's tick file in the viewer. Empty: nothing happens.
    std::function<void(const std::string& schluessel)> Doppelklick;

    QLabel* Label2 = nullptr;
    QCheckBox* optStatisch = nullptr;  // "&Anzeige als Kursliste"
    QTableView* LMonitor = nullptr;
    QTimer* Zeitgeber = nullptr;

    Monitorliste& liste() { return liste_; }
    MonitorModell& modell() { return *modell_; }
    QSortFilterProxyModel& sortierung() { return *sortierung_; }

    // One tick of any edition, stamped `zeit`.
    void Protokolleintrag(const Monitortitel& titel, std::int16_t kursart, float kurs, float volume, double zeit,
                          bool wirdNichtGespeichert);
    // Empties and rebuilds the list for the current mode.
    void RefreshListe();
    void BaueSpalten();
    // Saves column widths and mode; called before the form goes away.
    void Form_Unload();
    // Widens every column whose width was neither stored nor set by the user
    // to its header and the rows in view; never narrows. Run by the timer.
    void PasseSpaltenAn();

public slots:
    void optStatisch_Click();
    void Zeitgeber_Timer();
    void LMonitor_ColumnClick(int spalte);
    void LMonitor_DblClick();

private:
    Monitorliste liste_;
    MonitorModell* modell_ = nullptr;
    QSortFilterProxyModel* sortierung_ = nullptr;
    void zeigeNeuesteZeile();
    void zeigeModell(bool statisch);

    bool entladen_ = false;
    bool scrollenAusstehend_ = false;
    std::vector<char> fest_;   // per column: stored or set by the user, not fitted
    bool eigeneBreite_ = false;  // the form itself is setting widths
};

}  // namespace vqx
