/*
 * Shows the rows of a Monitorliste in a table, as a running log or as a sortable quote list.
 * Protokolleintrag feeds the list, the list reports changes to MonitorModell as its observer, and
 * the model passes new rows and dropped oldest rows on to the view in batches. Until a batch is
 * delivered, view rows and list rows may differ, which gezeigt_ and entfernt_ keep track of. A 300
 * ms timer delivers what is pending, refreshes the quote list and widens columns. Changing the
 * mode goes through RefreshListe, which switches list, view model and columns in that order.
 */
#include "recorder/frmMonitor.h"

#include <algorithm>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "core/einstellungen/einstellungen.h"
#include "core/tickfile/dateiio.h"
#include "recorder/anbindung.h"
#include "recorder/frmKursartWahl.h"
#include "formulare/fensterplatz.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/zahlen.h"

namespace vqx {

namespace {
const char* const kKelmoran = "Kelmoran";

// text is the heading, schluessel the name under which a stored width is looked up in the
// settings, breite the starting width in pixels. The two strings may differ: "Vol. Geld" has the
// key "Geld-Vol", and BaueSpalten asks for the key, not the heading.
struct Spalte {
    const char* text;
    const char* schluessel;
    int breite;
};
const Spalte kLog[8] = {{"Name", "Name", 170}, {"WKN", "WKN", 68},       {"Börse", "Börse", 53},
                        {"Zeit", "Zeit", 60},  {"Geld", "Geld", 61},     {"Bezahlt", "Bezahlt", 61},
                        {"Brief", "Brief", 61}, {"Volume", "Volume", 61}};
const Spalte kKursliste[10] = {{"Name", "Name", 170},          {"WKN", "WKN", 68},
                               {"Börse", "Börse", 53},         {"Zeit", "Zeit", 60},
                               {"Geld", "Geld", 61},           {"Vol. Geld", "Geld-Vol", 61},
                               {"Bezahlt", "Bezahlt", 61},     {"Volume", "Volume", 61},
                               {"Brief", "Brief", 61},         {"Vol. Brief", "Brief-Vol", 61}};

// Monitorliste supplies the upper bound, so its column count must stay within the 8 log and 10
// quote-list entries above. Outside it the result is null, which the callers turn into an empty
// text or width 0.
const Spalte* spalte(bool statisch, int i) {
    if (i < 0 || i >= Monitorliste::spaltenzahl(statisch)) return nullptr;
    return statisch ? &kKursliste[i] : &kLog[i];
}
}  // namespace

// ---- Model ------------------------------------------------------------------------

MonitorModell::MonitorModell(Monitorliste& liste, QObject* parent)
    : QAbstractTableModel(parent), liste_(liste), gezeigt_(liste.zeilenzahl()) {
    liste_.setzeBeobachter(this);
}

// This is the count last announced to the view, not the list's own: Qt expects it to change only
// between a begin and an end call, while the list may already be ahead.
int MonitorModell::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : gezeigt_;
}

// Translates a view row into a list row while removals are pending. With entfernt_ = 3, view row 5
// is list row 2, and view row 1 is already gone and gives -1, for which data() returns nothing.
int MonitorModell::zeile(int ansichtszeile) const {
    const int z = ansichtszeile - entfernt_;
    return z >= 0 && z < liste_.zeilenzahl() ? z : -1;
}

int MonitorModell::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Monitorliste::spaltenzahl(liste_.statisch());
}

QVariant MonitorModell::data(const QModelIndex& index, int role) const {
    const int z = index.isValid() ? zeile(index.row()) : -1;
    if (z < 0) return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(index.column() < 3 ? (Qt::AlignLeft | Qt::AlignVCenter)
                                                      : (Qt::AlignRight | Qt::AlignVCenter));
    if (role != Qt::DisplayRole) return {};
    const Monitorzeile& r = liste_.zeilen()[static_cast<std::size_t>(z)];
    if (index.column() == 0) return QString::fromStdString(r.text);
    const auto zelle = static_cast<std::size_t>(index.column() - 1);
    return zelle < r.zellen.size() ? QString::fromStdString(r.zellen[zelle].text) : QString();
}

QVariant MonitorModell::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    const bool statisch = liste_.statisch();
    if (role == Qt::DisplayRole) {
        if (!statisch && section == 3) return QString::fromStdString(liste_.art().logZeitSpalte);
        return spaltentext(statisch, section);
    }
    if (role == SpaltenschluesselRolle) return spaltenschluessel(statisch, section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(section < 3 ? (Qt::AlignLeft | Qt::AlignVCenter)
                                               : (Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

QString MonitorModell::spaltentext(bool statisch, int i) {
    const Spalte* s = spalte(statisch, i);
    return s ? QString::fromUtf8(s->text) : QString();
}

QString MonitorModell::spaltenschluessel(bool statisch, int i) {
    const Spalte* s = spalte(statisch, i);
    return s ? QString::fromUtf8(s->schluessel) : QString();
}

int MonitorModell::spaltenbreite(bool statisch, int i) {
    const Spalte* s = spalte(statisch, i);
    return s ? s->breite : 0;
}

// Many changes in one burst cause a single queued call, which runs once control is back in the
// event loop.
void MonitorModell::plane() {
    if (geplant_) return;
    geplant_ = true;
    QMetaObject::invokeMethod(this, &MonitorModell::ZeigeNeueZeilen, Qt::QueuedConnection);
}

// Removals come first because they count from the top of what the view shows. Example: the view
// has 100 rows, 5 arrive and the 5 oldest go. entfernt_ is 5 and the list again has 100; the view
// drops rows 0 to 4, gezeigt_ falls to 95, and rows 95 to 99 are inserted.
void MonitorModell::ZeigeNeueZeilen() {
    geplant_ = false;
    if (entfernt_ > 0) {
        const int weg = std::min(entfernt_, gezeigt_);
        if (weg > 0) beginRemoveRows({}, 0, weg - 1);
        gezeigt_ -= weg;
        entfernt_ = 0;  // the rest never reached the view
        if (weg > 0) endRemoveRows();
    }
    const int n = liste_.zeilenzahl();
    if (n > gezeigt_) {
        beginInsertRows({}, gezeigt_, n - 1);
        gezeigt_ = n;
        endInsertRows();
    }
}

void MonitorModell::vorEinfuegen(int) { plane(); }
void MonitorModell::nachEinfuegen() {}
void MonitorModell::vorEntfernen(int von, int bis) {
    if (von != 0) {  // only the oldest rows go later; any other at once
        // Pending changes go out first, so that von and bis, which are list rows, are view rows as
        // well.
        ZeigeNeueZeilen();
        direkt_ = bis - von + 1;
        beginRemoveRows({}, von, bis);
        return;
    }
    entfernt_ += bis - von + 1;
    plane();
}
void MonitorModell::nachEntfernen() {
    // Zero means the rows were only counted in entfernt_; no beginRemoveRows is open, so
    // endRemoveRows must not be called.
    if (direkt_ == 0) return;
    gezeigt_ -= direkt_;
    direkt_ = 0;
    endRemoveRows();
}
void MonitorModell::vorZuruecksetzen() { beginResetModel(); }
void MonitorModell::nachZuruecksetzen() {
    // The view reads everything anew, so pending insertions and removals are settled; a call still
    // queued for them finds nothing to do.
    gezeigt_ = liste_.zeilenzahl();
    entfernt_ = 0;
    endResetModel();
}
void MonitorModell::geaendert(int von, int bis) {
    // von and bis are list rows; delivering the pending changes makes them match the view's rows
    // before they are announced.
    ZeigeNeueZeilen();
    emit dataChanged(index(von, 0), index(bis, columnCount() - 1), {Qt::DisplayRole});
}

// ---- Form -------------------------------------------------------------------------

frmMonitor::frmMonitor(Monitorart art, QWidget* parent) : QWidget(parent), liste_(std::move(art)) {
    setWindowTitle(QStringLiteral("Monitor"));

    Label2 = new QLabel(QStringLiteral("Anzeige bitte schließen, wenn nicht benötigt"), this);
    QPalette blau = Label2->palette();
    blau.setColor(QPalette::WindowText, Qt::blue);
    Label2->setPalette(blau);
    optStatisch = new QCheckBox(QStringLiteral("&Anzeige als Kursliste"), this);

    modell_ = new MonitorModell(liste_, this);
    sortierung_ = new QSortFilterProxyModel(this);
    sortierung_->setSourceModel(modell_);
    sortierung_->setSortRole(Qt::DisplayRole);
    sortierung_->setSortLocaleAware(true);

    LMonitor = new QTableView(this);
    zeigeModell(false);
    LMonitor->setSelectionBehavior(QAbstractItemView::SelectRows);
    LMonitor->setSelectionMode(QAbstractItemView::SingleSelection);
    LMonitor->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LMonitor->setSortingEnabled(false);  // column clicks go through SortiereNachSpalte
    LMonitor->verticalHeader()->hide();
    LMonitor->verticalHeader()->setDefaultSectionSize(LMonitor->fontMetrics().height() + 4);
    LMonitor->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    LMonitor->setWordWrap(false);

    auto* oben = new QHBoxLayout;
    oben->addWidget(Label2);
    oben->addStretch();
    oben->addWidget(optStatisch);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(oben);
    layout->addWidget(LMonitor, 1);

    Zeitgeber = new QTimer(this);
    Zeitgeber->setInterval(300);
    connect(Zeitgeber, &QTimer::timeout, this, &frmMonitor::Zeitgeber_Timer);

    connect(optStatisch, &QCheckBox::toggled, this, &frmMonitor::optStatisch_Click);
    connect(LMonitor->horizontalHeader(), &QHeaderView::sectionClicked, this, &frmMonitor::LMonitor_ColumnClick);
    connect(LMonitor->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int spalte, int, int) {
        // sectionResized also fires for the program's own resizing; eigeneBreite_ marks that, so
        // such a change does not fix the column.
        if (eigeneBreite_ || spalte < 0 || spalte >= static_cast<int>(fest_.size())) return;
        fest_[static_cast<std::size_t>(spalte)] = 1;  // the user's width stays
    });
    connect(LMonitor, &QTableView::doubleClicked, this, &frmMonitor::LMonitor_DblClick);

    // Load: the log columns first, then the stored mode (which rebuilds).
    try {
        BaueSpalten();
    } catch (...) {
    }
    try {
        const std::string statisch = IBModul::LeseEinstellung(kKelmoran, liste_.art().sektion, "Statisch", "0");
        // A stored 1 toggles the box and so runs optStatisch_Click, already connected above; with
        // 0 nothing toggles and the columns built before stay.
        optStatisch->setChecked(leseGanzzahl(statisch) == 1);
    } catch (...) {
    }
    Zeitgeber->start();
}

// liste_ is destroyed as a member before QWidget deletes modell_ as its child, so the list lets go
// of its observer first.
frmMonitor::~frmMonitor() { liste_.setzeBeobachter(nullptr); }

// The destructor stores nothing, so this has to run before it for the mode to be kept. A second
// call does nothing, and each setting has its own try so that a failure with the widths does not
// stop the mode from being written.
void frmMonitor::Form_Unload() {
    if (entladen_) return;
    entladen_ = true;
    Zeitgeber->stop();
    try {
        IBModul::SpeichereSpaltenbreiten(LMonitor, liste_.art().listenSektion);
    } catch (...) {
    }
    try {
        IBModul::SchreibeEinstellung(kKelmoran, liste_.art().sektion, "Statisch", optStatisch->isChecked() ? "1" : "0");
    } catch (...) {
    }
}

void frmMonitor::optStatisch_Click() {
    try {
        IBModul::SpeichereSpaltenbreiten(LMonitor, liste_.art().listenSektion);  // widths of the columns about to go
    } catch (...) {
    }
    try {
        RefreshListe();
    } catch (...) {
    }
}

void frmMonitor::BaueSpalten() {
    // The columns follow the list's mode; a reset rebuilds the header.
    modell_->vorZuruecksetzen();
    modell_->nachZuruecksetzen();
    QHeaderView* kopf = LMonitor->horizontalHeader();
    const bool statisch = liste_.statisch();
    const int n = Monitorliste::spaltenzahl(statisch);
    fest_.assign(static_cast<std::size_t>(n), 0);
    eigeneBreite_ = true;
    for (int i = 0; i < n; ++i) {
        kopf->resizeSection(i, MonitorModell::spaltenbreite(statisch, i));
        try {
            const std::string schluessel = MonitorModell::spaltenschluessel(statisch, i).toStdString();
            // A stored width counts like one the user has just dragged: PasseSpaltenAn leaves the
            // column alone.
            if (!IBModul::LeseEinstellung(kKelmoran, liste_.art().listenSektion, schluessel, "").empty())
                fest_[static_cast<std::size_t>(i)] = 1;
        } catch (...) {
        }
    }
    IBModul::LeseSpaltenbreiten(LMonitor, liste_.art().listenSektion);
    eigeneBreite_ = false;
    PasseSpaltenAn();
}

void frmMonitor::PasseSpaltenAn() {
    QHeaderView* kopf = LMonitor->horizontalHeader();
    QAbstractItemModel* angezeigt = LMonitor->model();
    const int zeilen = angezeigt->rowCount();
    int erste = zeilen > 0 ? LMonitor->rowAt(0) : 0;
    int letzte = zeilen > 0 ? LMonitor->rowAt(LMonitor->viewport()->height() - 1) : -1;
    if (erste < 0) erste = 0;
    // rowAt gives -1 below the last row. With 20 rows from row 0 on, letzte becomes 19; with no
    // rows it stays -1 and only the headings are measured.
    if (letzte < 0) letzte = std::min(zeilen, erste + 50) - 1;  // rows end above the bottom edge
    eigeneBreite_ = true;
    for (int spalte = 0; spalte < static_cast<int>(fest_.size()) && spalte < modell_->columnCount(); ++spalte) {
        if (fest_[static_cast<std::size_t>(spalte)]) continue;
        int breite = kopf->sectionSizeHint(spalte);
        for (int z = erste; z <= letzte; ++z)
            breite = std::max(breite, LMonitor->sizeHintForIndex(angezeigt->index(z, spalte)).width() + 1);
        // Columns only grow here, so they do not jump back and forth as values change length.
        if (breite > kopf->sectionSize(spalte)) kopf->resizeSection(spalte, breite);
    }
    eigeneBreite_ = false;
}

void frmMonitor::zeigeModell(bool statisch) {
    // Only the quote list sorts; in the log the sorting layer would cost more
    // per tick than the rest of the table together, so the view shows the
    // rows directly there.
    QAbstractItemModel* soll = statisch ? static_cast<QAbstractItemModel*>(sortierung_) : modell_;
    if (LMonitor->model() == soll) return;
    sortierung_->setSourceModel(statisch ? modell_ : nullptr);
    LMonitor->setModel(soll);
}

void frmMonitor::RefreshListe() {
    const bool statisch = optStatisch->isChecked();
    // The list changes mode first: the model's columns and BaueSpalten ask it for statisch().
    liste_.RefreshListe(statisch);
    zeigeModell(statisch);
    QHeaderView* kopf = LMonitor->horizontalHeader();
    if (statisch) {
        QtListenansicht ansicht(LMonitor);
        Sortierung s = ansicht.sortierung();
        s.sortiert = true;
        ansicht.setzeSortierung(s);
    } else {
        LMonitor->setProperty("vqxSortiert", false);
        kopf->setSortIndicatorShown(false);
        sortierung_->sort(-1);
    }
    BaueSpalten();
}

void frmMonitor::zeigeNeuesteZeile() {
    // Scrolling lays the table out: once per burst of ticks, before the next
    // paint, not once per tick.
    if (liste_.statisch() || scrollenAusstehend_) return;
    scrollenAusstehend_ = true;
    QTimer::singleShot(0, this, [this] {
        scrollenAusstehend_ = false;
        // The mode is asked again because a switch to the quote list can come between scheduling
        // and running.
        if (!liste_.statisch()) LMonitor->scrollToBottom();
    });
}

void frmMonitor::Protokolleintrag(const Monitortitel& titel, std::int16_t kursart, float kurs, float volume,
                                  double zeit, bool wirdNichtGespeichert) {
    liste_.Protokolleintrag(titel, kursart, kurs, volume, zeit, wirdNichtGespeichert);
    zeigeNeuesteZeile();
}

void frmMonitor::Zeitgeber_Timer() {
    modell_->ZeigeNeueZeilen();
    if (liste_.statisch()) {
        LMonitor->setUpdatesEnabled(false);
        liste_.Aktualisiere();
        LMonitor->setUpdatesEnabled(true);
    }
    PasseSpaltenAn();
}

void frmMonitor::LMonitor_ColumnClick(int spalte) {
    if (!liste_.statisch()) return;
    try {
        IBModul::SortiereNachSpalte(LMonitor, spalte);
    } catch (...) {
    }
}

void frmMonitor::LMonitor_DblClick() {
    if (!liste_.statisch()) return;
    const QModelIndexList gewaehlt = LMonitor->selectionModel() ? LMonitor->selectionModel()->selectedRows()
                                                                : QModelIndexList();
    if (gewaehlt.isEmpty()) return;
    // The view is sorted, so its row has to be mapped back; the top view row may be row 7 of the
    // list.
    const int zeile = sortierung_->mapToSource(gewaehlt.front()).row();
    if (zeile < 0 || zeile >= liste_.zeilenzahl()) return;
    // This is a copy, so the key stays valid if the list changes while the handler runs.
    const std::string schluessel = liste_.zeilen()[static_cast<std::size_t>(zeile)].schluessel;
    if (Doppelklick) Doppelklick(schluessel);
}

}  // namespace vqx
