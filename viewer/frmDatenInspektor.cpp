/*
 * Shows the records of a tick file in an editable table and hosts the buttons that export, import,
 * correct, delete, insert and search them. Tickmodell holds only a window of records starting at
 * ab_ and reads them from disk in blocks, while the form keeps the current row and the marks as
 * record indexes, so both survive moves of that window. Two scroll bars work together: the hidden
 * one inside the table counts rows of the window, Rollbalken counts records of the file. While the
 * form itself rebuilds the view it sets umbau_, so that the resulting signals don't overwrite the
 * remembered state. Operations that replace the file run through Umschreibrahmen, which closes it
 * first and loads it again afterwards.
 */
#include "viewer/frmDatenInspektor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <set>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QUrl>

#include "core/tickfile/journal.h"
#include "formulare/fensterplatz.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/registry.h"
#include "viewer/Hauptmodul.h"
#include "viewer/escapewaechter.h"

namespace vqx {
namespace {

// The layout is given in twips and 15 of them make one pixel. The division drops the remainder:
// 7008 becomes 467, 312 becomes 20.
constexpr int px(int twips) { return twips / 15; }

// The check before an edited cell is taken: a text that is no date or number
// beeps and keeps the editor open with what was typed.
class Zelleneditor : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Runs before the base class handles the key, because Enter and Tab make it commit and close
    // the editor. Returning true swallows the key, so the editor stays open with its text. Other
    // keys pass unchecked.
    bool eventFilter(QObject* objekt, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            const int taste = static_cast<QKeyEvent*>(e)->key();
            if (taste == Qt::Key_Return || taste == Qt::Key_Enter || taste == Qt::Key_Tab ||
                taste == Qt::Key_Backtab) {
                auto* editor = qobject_cast<QLineEdit*>(objekt);
                if (editor && !Hauptmodul::PruefeZelle(spalte_, editor->text().toStdString())) {
                    QApplication::beep();
                    return true;
                }
            }
        }
        return QStyledItemDelegate::eventFilter(objekt, e);
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // The event filter is handed only the editor widget, not the cell, so the column is noted
        // here for its check.
        spalte_ = index.column();
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    // The second check catches commits that don't come from one of the four keys, such as the
    // editor losing the focus. Text that fails it is dropped with a beep and the model keeps its
    // value.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        auto* zeile = qobject_cast<QLineEdit*>(editor);
        if (!zeile) return;
        if (!Hauptmodul::PruefeZelle(index.column(), zeile->text().toStdString())) {
            QApplication::beep();
            return;
        }
        model->setData(index, zeile->text(), Qt::EditRole);
    }

private:
    // Mutable because createEditor is const in Qt's interface but has to set it.
    mutable int spalte_ = 0;
};

// Stacked chevrons: 1 to 4, 9 pixels wide, up or down.
QIcon chevrons(int anzahl, bool hoch) {
    // Four rows for each chevron plus one empty row: one gives a height of 5, four give 17. The
    // button icon sizes in the constructor use the same formula and must change with it.
    const int hoehe = 1 + 4 * anzahl;
    QPixmap bild(9, hoehe);
    bild.fill(Qt::transparent);
    QPainter p(&bild);
    p.setPen(Qt::black);
    for (int k = 0; k < anzahl; ++k) {
        const int y0 = k * 4;
        // Each chevron is a filled triangle of four lines, 1, 3, 5 and 7 pixels wide, centred on x
        // = 4.
        for (int z = 0; z < 4; ++z) {
            // The downward form is the upward one mirrored over the whole height. With one chevron
            // the tip lies in row 1 going up and in row 3 going down.
            const int y = hoch ? y0 + z + 1 : hoehe - 1 - (y0 + z + 1);
            p.drawLine(4 - z, y, 4 + z, y);
        }
    }
    return QIcon(bild);
}

}  // namespace

// ---- Tickmodell ------------------------------------------------------------------

Tickmodell::Tickmodell(QObject* parent) : QAbstractTableModel(parent) {}

// Keeps the pointer without opening or closing the file, so the object has to stay alive until
// another one is set. The record count is fixed here: records appended later appear only after the
// next call. The cached block has to go before endResetModel, since the views read again from then
// on.
void Tickmodell::setzeDatei(clDateiIO* datei, std::int64_t anzahl) {
    beginResetModel();
    datei_ = datei;
    anzahl_ = anzahl;
    ab_ = 0;
    vergiss();
    endResetModel();
}

// Moves the window, with its start limited so that the window stays full where the file has enough
// records; a short file gives 0. The cached block may stay, because it is addressed by record
// index and not by window row.
void Tickmodell::setzeFenster(std::int64_t ab) {
    beginResetModel();
    ab_ = std::clamp<std::int64_t>(ab, 0, std::max<std::int64_t>(0, anzahl_ - Fensterzeilen));
    endResetModel();
}

// Only column 1 depends on the format. An empty table sends no signal, as there would be no valid
// index to name.
void Tickmodell::setzeZahlenformat(const std::string& format) {
    format_ = format;
    if (rowCount() > 0) emit dataChanged(index(0, 1), index(rowCount() - 1, 1), {Qt::DisplayRole});
}

// A start of -1 means that no block is cached; satz() then reads from disk at the next request.
void Tickmodell::vergiss() {
    blockAb_ = -1;
    block_.clear();
}

// Takes a record index, not a window row. The new value is stored before the signals go out,
// because the views answer them by asking data() and headerData(). Both the old and the new row
// are repainted, each only if it lies in the window.
void Tickmodell::setzeAktuelle(std::optional<std::int64_t> zeile) {
    if (zeile == aktuell_) return;
    const auto alt = aktuell_;
    aktuell_ = zeile;
    for (const auto& z : {alt, zeile}) {
        if (!z || *z < ab_ || *z >= ab_ + rowCount()) continue;
        const int r = static_cast<int>(*z - ab_);
        emit headerDataChanged(Qt::Vertical, r, r);
        emit dataChanged(index(r, 0), index(r, 2), {Qt::BackgroundRole});
    }
}

int Tickmodell::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // The rows from the window's start to the end of the file, limited to the window's size and
    // never negative, which also makes the narrowing to int harmless.
    return static_cast<int>(std::clamp<std::int64_t>(anzahl_ - ab_, 0, Fensterzeilen));
}

int Tickmodell::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

// Gives the record at a file index, or null when the file is closed, the index lies outside the
// table or the read falls short. The pointer leads into block_ and holds only until another block
// is loaded or vergiss() runs, so callers must not keep it.
const Tickdatensatz* Tickmodell::satz(std::int64_t zeile) const {
    if (!datei_ || !datei_->IsOpen() || zeile < 0 || zeile >= anzahl_) return nullptr;
    if (blockAb_ < 0 || zeile < blockAb_ || zeile >= blockAb_ + static_cast<std::int64_t>(block_.size())) {
        // The block around the row, within the rows the table has.
        const std::int64_t ab = zeile - zeile % Blockzeilen;
        // Blocks start at multiples of Blockzeilen. With a block size of 100, say, row 250 of 270
        // loads rows 200 to 269: 70 records, as the last block ends with the table.
        const std::int64_t anzahl = std::min(Blockzeilen, anzahl_ - ab);
        std::vector<std::uint8_t> roh(static_cast<std::size_t>(anzahl * SatzLaenge));
        ++zugriffe_;
        const ssize_t r = io::lese(datei_->FileHandle(), roh.data(), roh.size(),
                                   static_cast<off_t>(KopfLaenge + ab * SatzLaenge));
        block_.clear();
        blockAb_ = ab;
        // Only whole records are taken; the division drops a partly read one at the end. A failed
        // read leaves the block empty, so the next request for the row tries the disk again.
        for (std::int64_t k = 0; r > 0 && k < r / SatzLaenge; ++k)
            block_.push_back(Tickdatensatz::ausBytes(roh.data() + k * SatzLaenge));
        if (zeile >= blockAb_ + static_cast<std::int64_t>(block_.size())) return nullptr;  // file got shorter
    }
    return &block_[static_cast<std::size_t>(zeile - blockAb_)];
}

QVariant Tickmodell::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::BackgroundRole) {
        // The current row is tinted here because it need not be selected: the form moves it with
        // NoUpdate, which leaves the selection alone. The low alpha keeps the text readable.
        if (!aktuell_ || ab_ + index.row() != *aktuell_) return {};
        QColor farbe = QApplication::palette().color(QPalette::Highlight);
        farbe.setAlpha(70);
        return farbe;
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) {
        if (role == Qt::TextAlignmentRole && index.column() > 0)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    // Display and edit role share the same text, so the editor opens with exactly what the cell
    // shows, in the current number format. A record that can't be read shows empty cells.
    const Tickdatensatz* s = satz(ab_ + index.row());
    if (!s) return {};
    return QString::fromStdString(Hauptmodul::ZellenText(*s, index.column(), format_));
}

QVariant Tickmodell::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (o == Qt::Horizontal) {
        static const char* const titel[] = {"Datum", "Close", "Volume"};
        return section >= 0 && section < 3 ? QString::fromLatin1(titel[section]) : QVariant();
    }
    // Record selectors without numbers; the current row's shows the arrow.
    return aktuell_ && ab_ + section == *aktuell_ ? QStringLiteral("\u25B8") : QString();
}

Qt::ItemFlags Tickmodell::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

bool Tickmodell::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || schreibt_) return false;
    // Pending events run first (a tick waiting to be appended); the window
    // may close meanwhile or an operation take the file away, and a second
    // edit must not start inside this one.
    const std::int64_t zeile = ab_ + index.row();  // the window may move meanwhile
    // Set before the events run, since one of them could commit another edit and enter this method
    // again.
    schreibt_ = true;
    QPointer<Tickmodell> lebt(this);
    ereignisse().einmal();
    // The model was destroyed by an event, so none of its members may be touched any more, not
    // even to reset the flag.
    if (!lebt) return false;
    schreibt_ = false;
    if (!datei_ || !datei_->IsOpen()) return false;
    const bool ok = Hauptmodul::SchreibeZelle(datei_->FileHandle(), anzahl_, zeile, index.column(),
                                              value.toString().toStdString());
    // The cached block still holds the bytes from before the write, so it is dropped whatever the
    // result.
    vergiss();
    // The row is worked out afresh from the record index, as the events may have moved the window.
    // A record no longer inside it needs no repaint.
    if (ok && zeile - ab_ >= 0 && zeile - ab_ < rowCount()) {
        const QModelIndex i = this->index(static_cast<int>(zeile - ab_), index.column());
        emit dataChanged(i, i);
    }
    return ok;
}

// ---- frmDatenInspektor -------------------------------------------------------------

frmDatenInspektor::frmDatenInspektor(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Kelmoran Dateninspektor"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    // The layout is drawn for an 8-point font.
    QFont schrift = font();
    schrift.setPointSize(8);
    setFont(schrift);
    setMinimumSize(MinBreite, MinHoehe);
    setMaximumWidth(MaxBreite);
    resize(px(7008), px(6480));

    Picture1 = new QWidget(this);
    DateiInfo = new QLabel(QStringLiteral("Dateiinformation"), Picture1);
    DateiInfo2 = new QLabel(QStringLiteral("Dateiinformation"), Picture1);
    DateiInfo->setGeometry(px(120), px(60), px(9000), px(252));
    DateiInfo2->setGeometry(px(120), px(300), px(9000), px(252));

    Picture2 = new QWidget(this);
    auto knopf = [&](const char* text, const char* tipp, int oben) {
        auto* b = new QPushButton(QString::fromUtf8(text), Picture2);
        b->setGeometry(px(130), px(oben), px(1512), px(312) + 2);
        if (tipp) b->setToolTip(QString::fromUtf8(tipp));
        b->setAutoDefault(false);
        return b;
    };
    // Index 1 is the minus button and index 0 the plus button; btnNachkommas_Click tells them
    // apart by that index alone.
    btnNachkommas[1] = new QPushButton(QStringLiteral("-"), Picture2);
    btnNachkommas[1]->setGeometry(px(130), px(120), px(312), px(312));
    btnNachkommas[1]->setToolTip(QStringLiteral("Weniger Nachkommastellen"));
    DatenformatLabel = new QLabel(QString::fromStdString(Zahlenformat), Picture2);
    DatenformatLabel->setGeometry(px(490), px(150), px(792), px(312));
    DatenformatLabel->setAlignment(Qt::AlignCenter);
    btnNachkommas[0] = new QPushButton(QStringLiteral("+"), Picture2);
    btnNachkommas[0]->setGeometry(px(1330), px(120), px(312), px(312));
    btnNachkommas[0]->setToolTip(QStringLiteral("Mehr Nachkommastellen"));
    for (int i = 0; i < 2; ++i) {
        btnNachkommas[static_cast<std::size_t>(i)]->setAutoDefault(false);
        connect(btnNachkommas[static_cast<std::size_t>(i)], &QPushButton::clicked, this,
                [this, i] { btnNachkommas_Click(i); });
    }
    btnExport = knopf("&Exportieren...", "Speichert die Daten dieses Titels in eine Textdatei", 780);
    btnImport = knopf("&Importieren...", "Liest Daten aus einer Textdatei für diesen Titel ein", 1200);
    btnZeilenEinfuegen = knopf("&Zeilen einfügen...", "Fügt Zeilen vor oder nach der aktuellen Zeile ein", 2040);
    btnDatenkorrektur = knopf("Daten&korrektur...", "Öffnet Dialog zum Korrigieren/Adjustieren von Daten", 2460);
    btnZeilenLoeschen =
        knopf("Daten &löschen...", "Löscht Daten (markierte Zeilen, Zeitbereich oder bestimmte Anzahl)", 2880);
    btnSuchen = knopf("&Suchen...", "Nach Daten suchen...", 3300);
    btnAktualisieren = knopf("&Aktualisieren",
                             "Aktualisiert die Anzeige der Daten im Dateninspektor (der Datenempfang selbst läuft "
                             "im Hintergrund)",
                             4260);
    btnHilfe = knopf("Hilfe", nullptr, 4920);
    Okay = knopf("Schließen", "Schließt den Dialog", 5340);
    // The one default button: Enter in the dialog reloads the data. The other push buttons have
    // autoDefault switched off so that they don't take this over when they get the focus.
    btnAktualisieren->setDefault(true);
    btnAktualisieren->setAutoDefault(true);

    static const char* const zurueck[] = {"Gehe eine Stunde zurück", "Gehe einen Tag zurück",
                                          "Gehe eine Woche zurück", "Gehe einen Monat zurück"};
    static const char* const weiter[] = {"Gehe eine Stunde weiter", "Gehe einen Tag weiter",
                                         "Gehe eine Woche weiter", "Gehe einen Monat weiter"};
    // The index is the time unit passed on to SpringeZeitraum, from 0 for an hour to 3 for a
    // month, and the number of chevrons is one more.
    for (int i = 0; i < 4; ++i) {
        const auto k = static_cast<std::size_t>(i);
        ScrollDatenUp[k] = new QToolButton(this);
        ScrollDatenUp[k]->setIcon(chevrons(i + 1, true));
        ScrollDatenUp[k]->setIconSize(QSize(9, 1 + 4 * (i + 1)));
        ScrollDatenUp[k]->setToolTip(QString::fromUtf8(zurueck[i]));
        connect(ScrollDatenUp[k], &QToolButton::clicked, this, [this, i] { SpringeZeitraum(false, i); });
        ScrollDatenDown[k] = new QToolButton(this);
        ScrollDatenDown[k]->setIcon(chevrons(i + 1, false));
        ScrollDatenDown[k]->setIconSize(QSize(9, 1 + 4 * (i + 1)));
        ScrollDatenDown[k]->setToolTip(QString::fromUtf8(weiter[i]));
        connect(ScrollDatenDown[k], &QToolButton::clicked, this, [this, i] { SpringeZeitraum(true, i); });
    }
    MittelButton = new QPushButton(this);
    MittelButton->setAutoDefault(false);
    MittelButton->setFocusPolicy(Qt::NoFocus);

    Modell = new Tickmodell(this);
    Tabelle = new QTableView(this);
    // Has to come before the connections to selectionModel() below, because the view creates its
    // selection model when the model is set. Setting another model later would leave those
    // connections on the old one.
    Tabelle->setModel(Modell);
    Tabelle->setItemDelegate(new Zelleneditor(Tabelle));
    Tabelle->setSelectionBehavior(QAbstractItemView::SelectRows);
    Tabelle->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Tabelle->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    Tabelle->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Tabelle->verticalHeader()->setDefaultSectionSize(Tabelle->fontMetrics().height() + 4);
    Tabelle->verticalHeader()->setFixedWidth(14);
    Tabelle->horizontalHeader()->setSectionsMovable(false);
    Tabelle->horizontalHeader()->setStretchLastSection(true);
    const QFontMetrics masse(Tabelle->font());
    Tabelle->setColumnWidth(0, masse.horizontalAdvance(QStringLiteral("00.00.0000 00:00:00")) + 8);
    Tabelle->setColumnWidth(1, masse.horizontalAdvance(QStringLiteral("0000,0000")) + 8);
    Tabelle->setWordWrap(false);
    Tabelle->setCornerButtonEnabled(false);
    // The table's own bar would cover only the window of loaded rows, so it is hidden and
    // Rollbalken beside it stands for the whole file. The hidden bar still does the actual
    // scrolling.
    Tabelle->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Rollbalken = new QScrollBar(Qt::Vertical, this);
    connect(Tabelle->verticalScrollBar(), &QScrollBar::valueChanged, this, &frmDatenInspektor::innenGerollt);
    connect(Rollbalken, &QScrollBar::valueChanged, this, &frmDatenInspektor::aussenGerollt);
    // Current and marked rows as record indexes, across moves of the window.
    connect(Tabelle->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& jetzt) {
                // During a rebuild a change of the current cell doesn't come from the user and
                // must not replace the remembered record.
                if (umbau_) return;
                if (jetzt.isValid())
                    merkeAktuelle(Modell->ab() + jetzt.row());
                else
                    merkeAktuelle(std::nullopt);
            });
    connect(Tabelle->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& dazu, const QItemSelection& weg) {
                if (umbau_) return;
                // Only the differences reported by the view are applied, so marks on records
                // outside the window stay as they are. The set keeps markiert_ ascending and free
                // of duplicates.
                std::set<std::int64_t> m(markiert_.begin(), markiert_.end());
                for (const QItemSelectionRange& r : weg)
                    for (int z = r.top(); z <= r.bottom(); ++z) m.erase(Modell->ab() + z);
                for (const QItemSelectionRange& r : dazu)
                    for (int z = r.top(); z <= r.bottom(); ++z) m.insert(Modell->ab() + z);
                markiert_.assign(m.begin(), m.end());
            });

    // While a cell is edited, Enter belongs to the table, not to Aktualisieren.
    connect(Tabelle->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this] { btnAktualisieren->setDefault(true); });
    connect(Tabelle, &QTableView::doubleClicked, this, [this] { btnAktualisieren->setDefault(false); });

    connect(btnAktualisieren, &QPushButton::clicked, this, &frmDatenInspektor::btnAktualisieren_Click);
    connect(btnHilfe, &QPushButton::clicked, this, &frmDatenInspektor::btnHilfe_Click);
    connect(Okay, &QPushButton::clicked, this, &frmDatenInspektor::Okay_Click);

    // Binds a button to a member of ops_ and not to the function now in it. The member is read at
    // the click, so setzeOperationen can exchange the operations without connecting anything
    // again.
    auto haken = [this](QPushButton* b, std::function<void(frmDatenInspektor&)> Inspektoroperationen::*feld) {
        connect(b, &QPushButton::clicked, this, [this, feld] {
            if (ops_.*feld) schritt([&] { (ops_.*feld)(*this); });
        });
    };
    haken(btnExport, &Inspektoroperationen::Exportieren);
    haken(btnImport, &Inspektoroperationen::Importieren);
    haken(btnZeilenEinfuegen, &Inspektoroperationen::ZeilenEinfuegen);
    haken(btnDatenkorrektur, &Inspektoroperationen::Datenkorrektur);
    haken(btnZeilenLoeschen, &Inspektoroperationen::ZeilenLoeschen);
    haken(btnSuchen, &Inspektoroperationen::Suchen);
    // Starts with no operations, which greys out their six buttons until the owner of the form
    // supplies some.
    setzeOperationen({});
    ordneAn();
}

frmDatenInspektor::~frmDatenInspektor() {
    if (Dateiobjekt.IsOpen()) schritt([&] { Dateiobjekt.CloseFile(); });
}

// An operation left empty disables its button. WeiterSuchen has no button; keyPressEvent checks it
// when F3 is pressed.
void frmDatenInspektor::setzeOperationen(Inspektoroperationen ops) {
    ops_ = std::move(ops);
    btnExport->setEnabled(static_cast<bool>(ops_.Exportieren));
    btnImport->setEnabled(static_cast<bool>(ops_.Importieren));
    btnZeilenEinfuegen->setEnabled(static_cast<bool>(ops_.ZeilenEinfuegen));
    btnDatenkorrektur->setEnabled(static_cast<bool>(ops_.Datenkorrektur));
    btnZeilenLoeschen->setEnabled(static_cast<bool>(ops_.ZeilenLoeschen));
    btnSuchen->setEnabled(static_cast<bool>(ops_.Suchen));
}

// Derives the format from the records in the file and so replaces one chosen with the plus and
// minus buttons. As RefreshData calls it, such a choice lasts until the next reload.
void frmDatenInspektor::BerechneZahlenFormat() {
    schritt([&] {
        if (!Dateiobjekt.IsOpen()) return;
        Zahlenformat = Hauptmodul::BerechneZahlenFormat(Dateiobjekt.FileHandle());
        DatenformatLabel->setText(QString::fromStdString(Zahlenformat));
        Modell->setzeZahlenformat(Zahlenformat);
    });
}

// Opens a tick file and fills the table; false leaves the table empty. The previous file is closed
// and taken from the model first, so nothing of it stays on view when the new one can't be opened.
// Current row and marks are not carried over.
bool frmDatenInspektor::Initialisieren(const std::string& Dateiname, bool DoUseVolume_) {
    DoUseVolume = DoUseVolume_;
    Dateipfad = Dateiname;
    DateiInfo->setText(QString::fromStdString(Hauptmodul::Anzeigepfad(Dateiname)));
    if (Dateiobjekt.IsOpen()) schritt([&] { Dateiobjekt.CloseFile(); });
    Modell->setzeDatei(nullptr, 0);
    // The file is missing (after a rewrite that could not finish, say): it
    // is not created by looking at it.
    if (!dateiExistiert(Dateiname)) return false;
    try {
        StelleTickdateiWiederHer(Dateiname);  // an interrupted merge first
        Dateiobjekt.OpenFile(Dateiname, false);
        // A file too short to hold the header can't be shown as a tick file and is closed again.
        if (Dateiobjekt.FileSize() < KopfLaenge) {
            Dateiobjekt.CloseFile();
            return false;
        }
    } catch (const Laufzeitfehler&) {
        if (Dateiobjekt.IsOpen()) schritt([&] { Dateiobjekt.CloseFile(); });
        return false;
    }
    // The format comes first so that the cells appear in it at once; the info text comes last
    // because it uses the count that ladeTabelle sets.
    BerechneZahlenFormat();
    ladeTabelle();
    schreibeDateiInfo();
    return true;
}

// Takes the record count from the file's present size and resets the model to it. The current row
// and the marks are lost, so a caller that wants to keep them has to save them before, as
// RefreshData does.
void frmDatenInspektor::ladeTabelle() {
    umbau_ = true;
    schritt([&] {
        AnzahlKurse = Dateiobjekt.IsOpen() ? Hauptmodul::AnzahlSaetze(Dateiobjekt.FileSize()) : 0;
        Modell->setzeDatei(&Dateiobjekt, AnzahlKurse);
    });
    umbau_ = false;
    merkeAktuelle(std::nullopt);
    markiert_.clear();
    stelleRollbalken();
}

// Reloads the table and puts the view back. The state is read before ladeTabelle clears it and
// restored from the outside in: window, marks, scroll position, current row.
void frmDatenInspektor::RefreshData() {
    const auto zeile = AktuelleZeile();
    const std::int64_t oben = ErsteSichtbareZeile();
    const std::int64_t ab = Modell->ab();
    auto markiert = markiert_;
    BerechneZahlenFormat();
    ladeTabelle();
    // The view, the current row (limited to the new last row) and the marks stay.
    std::erase_if(markiert, [&](std::int64_t z) { return z >= AnzahlKurse; });
    markiert_ = markiert;
    zeigeFensterAb(ab);
    zeigeAuswahl();  // the reload dropped the view's marks even where the window stayed
    if (oben >= 0) Rollbalken->setValue(static_cast<int>(std::min<std::int64_t>(oben, Rollbalken->maximum())));
    // If the file shrank from 150 to 100 records, a current row of 120 becomes 99. With no records
    // left the result is -1, which SetzeAktuelleZeile takes as no current row.
    if (zeile) SetzeAktuelleZeile(std::min(*zeile, AnzahlKurse - 1));
}

// Counts whole rows only: a viewport of 400 pixels with rows of 18 gives 22. The result is at
// least 1, so it can serve as a page step even before the table has a height.
int frmDatenInspektor::sichtbareZeilen() const {
    const int hoehe = std::max(1, Tabelle->verticalHeader()->defaultSectionSize());
    return std::max(1, Tabelle->viewport()->height() / hoehe);
}

void frmDatenInspektor::stelleRollbalken() {
    if (!Rollbalken) return;
    // Without the blocker, setting range and value would call aussenGerollt and scroll the table
    // while the bar is only being matched to it.
    const QSignalBlocker still(Rollbalken);
    // The highest value is the first visible record when the table stands at its end: 1000 records
    // with 22 visible give 978. QScrollBar works with int, hence the limit below.
    const std::int64_t hoechst = std::max<std::int64_t>(0, AnzahlKurse - sichtbareZeilen());
    Rollbalken->setRange(0, static_cast<int>(std::min<std::int64_t>(hoechst, INT32_MAX)));
    Rollbalken->setPageStep(sichtbareZeilen());
    Rollbalken->setSingleStep(1);
    // Window start plus inner position gives the record at the top. This relies on the table
    // scrolling by rows; a bar that counted pixels would break the sum here and in both scroll
    // handlers.
    Rollbalken->setValue(static_cast<int>(Modell->ab() + std::max(0, Tabelle->verticalScrollBar()->value())));
}

// Moves the model's window to a start within the file. Nothing happens if it already stands there
// with the right number of rows; otherwise the model is reset, which costs the view its current
// cell and selection, so they are set again from the remembered indexes.
void frmDatenInspektor::zeigeFensterAb(std::int64_t ab) {
    ab = std::clamp<std::int64_t>(ab, 0, std::max<std::int64_t>(0, AnzahlKurse - Tickmodell::Fensterzeilen));
    if (ab == Modell->ab() && Modell->rowCount() == std::min<std::int64_t>(AnzahlKurse, Tickmodell::Fensterzeilen))
        return;
    umbau_ = true;
    Modell->setzeFenster(ab);
    umbau_ = false;
    zeigeAuswahl();
}

// Copies the remembered current row and marks into the view, as far as they lie in the window; the
// rest stay in aktuell_ and markiert_ until the window reaches them. umbau_ is a plain flag and is
// off on return, so a caller that needs it afterwards has to set it again.
void frmDatenInspektor::zeigeAuswahl() {
    umbau_ = true;
    const std::int64_t ab = Modell->ab();
    const int spalte = std::max(0, Tabelle->currentIndex().column());
    // Current and marked rows that lie in the model's window are shown again.
    if (aktuell_ && *aktuell_ >= ab && *aktuell_ < ab + Modell->rowCount())
        Tabelle->selectionModel()->setCurrentIndex(Modell->index(static_cast<int>(*aktuell_ - ab), spalte),
                                                   QItemSelectionModel::NoUpdate);
    QItemSelection auswahl;
    for (std::int64_t z : markiert_)
        if (z >= ab && z < ab + Modell->rowCount()) {
            const int r = static_cast<int>(z - ab);
            auswahl.select(Modell->index(r, 0), Modell->index(r, 2));
        }
    if (!auswahl.isEmpty()) Tabelle->selectionModel()->select(auswahl, QItemSelectionModel::Select);
    umbau_ = false;
}

// Form and model each hold the current row, the model for tint and arrow. Changing it through here
// keeps the two equal.
void frmDatenInspektor::merkeAktuelle(std::optional<std::int64_t> zeile) {
    aktuell_ = zeile;
    Modell->setzeAktuelle(zeile);
}

// A row cut off at the lower edge or outside the model's window counts as not visible.
bool frmDatenInspektor::ganzSichtbar(std::int64_t zeile) const {
    const std::int64_t r = zeile - Modell->ab();
    if (r < 0 || r >= Modell->rowCount()) return false;
    const QRect platz = Tabelle->visualRect(Modell->index(static_cast<int>(r), 0));
    return platz.isValid() && platz.top() >= 0 && platz.top() + platz.height() <= Tabelle->viewport()->height();
}

// Makes sure the window holds the record with some room on both sides, and recentres it if not.
// Taking a window of 1000 rows from 2000 on and 20 visible rows, records 2100 to 2879 leave it in
// place, while 2900 moves it to 2400. At the start and the end of the file the margin is waived,
// as there is nothing further to load.
void frmDatenInspektor::haltImFenster(std::int64_t zeile) {
    const std::int64_t rand = Tickmodell::Fensterzeilen / 10;
    const std::int64_t ab = Modell->ab();
    const bool amAnfang = ab == 0, amEnde = ab + Modell->rowCount() >= AnzahlKurse;
    if ((zeile >= ab + rand || (amAnfang && zeile >= 0)) &&
        (zeile < ab + Modell->rowCount() - rand - sichtbareZeilen() || (amEnde && zeile < AnzahlKurse)))
        return;
    zeigeFensterAb(zeile - Tickmodell::Fensterzeilen / 2);
}

// Follows scrolling inside the table, by wheel or keys for example. The value is a row of the
// window, so the window's start is added to get the record for the outer bar.
void frmDatenInspektor::innenGerollt(int wert) {
    if (umbau_) return;
    const std::int64_t oben = Modell->ab() + wert;
    {
        const QSignalBlocker still(Rollbalken);
        Rollbalken->setValue(static_cast<int>(oben));
    }
    const std::int64_t ab = Modell->ab();
    haltImFenster(oben);
    if (Modell->ab() != ab) {
        umbau_ = true;
        // The window has moved, so the same record now has another row. With a start of 2000 and
        // row 900, the top is record 2900; after a move to 2400 the inner bar has to stand at 500,
        // or the view would jump.
        Tabelle->verticalScrollBar()->setValue(static_cast<int>(oben - Modell->ab()));
        umbau_ = false;
    }
}

// The opposite direction: here the value is already a record index. The window is moved first,
// because the row in it depends on its new start, and umbau_ keeps innenGerollt from answering.
void frmDatenInspektor::aussenGerollt(int wert) {
    if (umbau_) return;
    haltImFenster(wert);
    umbau_ = true;
    Tabelle->verticalScrollBar()->setValue(static_cast<int>(wert - Modell->ab()));
    umbau_ = false;
}

void frmDatenInspektor::btnAktualisieren_Click() {
    RefreshData();
    schreibeDateiInfo();
}

void frmDatenInspektor::schreibeDateiInfo() {
    schritt([&] {
        const std::int64_t groesse = Dateiobjekt.IsOpen() ? Dateiobjekt.FileSize() : 0;
        DateiInfo2->setText(QString::fromStdString(Hauptmodul::DateiInfoText(AnzahlKurse, groesse)));
    });
}

void frmDatenInspektor::btnNachkommas_Click(int index) {
    Zahlenformat = Hauptmodul::NaechstesZahlenformat(Zahlenformat, index == 0);
    DatenformatLabel->setText(QString::fromStdString(Zahlenformat));
    Modell->setzeZahlenformat(Zahlenformat);
    Tabelle->viewport()->update();
}

// A remembered row beyond the present count is reported as none, so callers can use the result as
// an index into the records.
std::optional<std::int64_t> frmDatenInspektor::AktuelleZeile() const {
    if (aktuell_ && *aktuell_ >= AnzahlKurse) return std::nullopt;
    return aktuell_;
}

// Makes a record current without changing the marks. No value, or one outside the table, clears
// the current row.
void frmDatenInspektor::SetzeAktuelleZeile(std::optional<std::int64_t> zeile) {
    if (!zeile || *zeile < 0 || *zeile >= AnzahlKurse) {
        Tabelle->setCurrentIndex({});
        merkeAktuelle(std::nullopt);
        return;
    }
    // Comes before the model index is formed, since it may move the window and with it the row of
    // the record.
    haltImFenster(*zeile);
    const int spalte = std::max(0, Tabelle->currentIndex().column());
    Tabelle->selectionModel()->setCurrentIndex(Modell->index(static_cast<int>(*zeile - Modell->ab()), spalte),
                                               QItemSelectionModel::NoUpdate);
    // Recorded explicitly, because currentChanged is not sent when the view's current cell is
    // already this one.
    merkeAktuelle(*zeile);
}

// Includes marked records outside the loaded window, in ascending order.
std::vector<std::int64_t> frmDatenInspektor::MarkierteZeilen() const { return markiert_; }

// Gives a record index, or -1 when the table shows no row at its top.
std::int64_t frmDatenInspektor::ErsteSichtbareZeile() const {
    const int r = Tabelle->rowAt(0);
    return r < 0 ? -1 : Modell->ab() + r;
}

void frmDatenInspektor::GeheZuZeile(std::int64_t Zeile) {
    schritt([&] {
        // A target past the end goes to the last record; in an empty table this gives -1 and the
        // next line ends the jump.
        if (Zeile >= AnzahlKurse) Zeile = AnzahlKurse - 1;
        if (Zeile < 0) return;
        // A row out of view (or cut at the edge) comes in at the top, as in
        // the grid of the original, where the rest of the view cannot cut it
        // (a scroll bar that appears below, a window that settles later).
        // Asked first: making it current scrolls it in at the nearest edge.
        const bool sichtbar = ganzSichtbar(Zeile);
        SetzeAktuelleZeile(Zeile);
        if (!sichtbar)
            Tabelle->scrollTo(Modell->index(static_cast<int>(Zeile - Modell->ab()), 0),
                              QAbstractItemView::PositionAtTop);
        // One earlier record stays visible above the row.
        if (Zeile > 0 && ErsteSichtbareZeile() == Zeile)
            Tabelle->scrollTo(Modell->index(static_cast<int>(Zeile - 1 - Modell->ab()), 0),
                              QAbstractItemView::PositionAtTop);
    });
}

// Jumps from the current row by one unit of time. Having records but no current row brings a hint,
// while an empty table ends quietly. Errors on the way end the jump without a message.
void frmDatenInspektor::SpringeZeitraum(bool vorwaerts, int einheit) {
    try {
        const auto zeile = AktuelleZeile();
        if (AnzahlKurse >= 1 && !zeile) {
            ZeigeMeldung("Legen Sie bitte zunächst die aktuelle Zeile fest (durch Klicken mit der Maus in die "
                         "Datentabelle).",
                         meldung::OK);
            return;
        }
        if (!zeile || !Dateiobjekt.IsOpen()) return;
        const Hauptmodul::Zeitsprungziel ziel = Hauptmodul::Zeitsprung(
            Dateiobjekt.FileHandle(), AnzahlKurse, *zeile, static_cast<Hauptmodul::Zeiteinheit>(einheit), vorwaerts);
        // The reload takes in what was appended meanwhile; the current row
        // and the marks stay where they are unless the step found a row.
        if (ziel.neuLaden) RefreshData();
        // Has to follow the reload: GeheZuZeile limits its target to the known count and would
        // stop short of a row that was appended meanwhile. A negative row means that there is
        // nowhere to go.
        if (ziel.zeile >= 0) GeheZuZeile(ziel.zeile);
    } catch (...) {
    }
}

void frmDatenInspektor::SucheStartDatum(double Suchdatum) {
    bool abgebrochen = false;
    try {
        // The search reads through a file object of its own, which is closed when this block is
        // left, and leaves the one behind the table alone.
        clDateiIO zweite;
        if (!dateiExistiert(Dateipfad)) return;
        zweite.OpenFile(Dateipfad, false);
        // Qt stacks override cursors, so this one needs exactly one restore on each way out: after
        // the search, or in the handler below when something was raised.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Escape pressed before the search started does not count.
        ereignisse().einmal();
        // Between the probes only the keys are looked at: the calling
        // program's events wait until the search ends.
        Escapewaechter escape;
        auto abbruch = [&] {
            schaueNachEingaben();
            return escape.gedrueckt;
        };
        QPointer<frmDatenInspektor> lebt(this);
        const std::int64_t zeile = Hauptmodul::SucheStartZeile(zweite.FileHandle(), Suchdatum, abbruch, abgebrochen);
        QApplication::restoreOverrideCursor();
        if (!lebt) return;
        if (zeile >= 0) GeheZuZeile(zeile);
    } catch (...) {
        if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    }
    // Stands outside the block on purpose: the Escape watch is gone by then. While it is installed
    // it swallows keys and mouse clicks, and the user could not answer the message.
    if (abgebrochen) ZeigeSystemMeldung("Suche wurde abgebrochen!", meldung::OK);
}

// Runs an operation that may replace the tick file. The form closes its own handle first, since
// after a rename it would still lead to the old file, and opens the path afresh afterwards. The
// current row is carried across, limited to the new last record; the marks are dropped, as their
// indexes may now mean other records.
void frmDatenInspektor::Umschreibrahmen(const std::function<void()>& handler) {
    try {
        const auto zeile = AktuelleZeile();
        if (Dateiobjekt.IsOpen()) Dateiobjekt.CloseFile();
        Modell->setzeDatei(nullptr, 0);
        QPointer<frmDatenInspektor> lebt(this);
        ereignisse().einmal();
        // The events just run may have closed and destroyed the form. The operation can do the
        // same, so the check is repeated after it.
        if (!lebt) return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        schritt([&] { handler(); });
        // The cursor belongs to the application and not to the form, so it is restored before
        // asking whether the form still exists.
        QApplication::restoreOverrideCursor();
        if (!lebt) return;
        Initialisieren(Dateipfad, DoUseVolume);
        if (zeile) SetzeAktuelleZeile(std::min(*zeile, AnzahlKurse - 1));
        RefreshData();
    } catch (const std::exception& e) {
        ZeigeMeldung(std::string("Fehler aufgetreten: ") + e.what(), meldung::OK);
    }
}

void frmDatenInspektor::btnHilfe_Click() {
    schritt([&] {
        const std::string pfad = Hauptmodul::Hilfedatei();
        if (dateiExistiert(pfad)) QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(pfad)));
    });
}

// The single way out for the button, Escape and the window's close box. The flag lets only the
// first call through, so the size is saved and Schliessen is sent once.
void frmDatenInspektor::Okay_Click() {
    if (geschlossen_) return;
    geschlossen_ = true;
    schritt([&] {
        const QSize aussen = IBModul::Aussengroesse(this);
        // Stored in twips, the reverse of px(): 467 pixels are written as 7005.
        registry::schreibe("Kelmoran", "Dateninspektor", "Breite", std::to_string(aussen.width() * 15));
        registry::schreibe("Kelmoran", "Dateninspektor", "Hoehe", std::to_string(aussen.height() * 15));
    });
    if (Dateiobjekt.IsOpen()) schritt([&] { Dateiobjekt.CloseFile(); });
    Modell->setzeDatei(nullptr, 0);
    // A receiver of Schliessen may delete the form, so its members are used afterwards only if it
    // still exists.
    QPointer<frmDatenInspektor> lebt(this);
    emit Schliessen();
    if (lebt) {
        hide();
        done(QDialog::Accepted);
    }
}

// QDialog calls this on Escape; going through Okay_Click saves the size and closes the file there
// too.
void frmDatenInspektor::reject() { Okay_Click(); }

void frmDatenInspektor::closeEvent(QCloseEvent* e) {
    // Qt must not close the window by itself; Okay_Click hides it and ends the dialog.
    e->ignore();
    Okay_Click();
}

// F3 repeats the search if that operation is set; otherwise the key goes to the dialog like the
// others.
void frmDatenInspektor::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F3 && ops_.WeiterSuchen) {
        schritt([&] { ops_.WeiterSuchen(*this); });
        return;
    }
    QDialog::keyPressEvent(e);
}

void frmDatenInspektor::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    ordneAn();
}

void frmDatenInspektor::ordneAn() {
    // A resize can arrive while the constructor is still creating the widgets, so nothing is
    // placed before the scroll bar exists. The constructor calls this once more at its end.
    if (!Rollbalken) return;
    const int innenB = width(), innenH = height();
    Picture1->setGeometry(0, 0, innenB, px(552));
    const int p2Breite = px(1788);
    Picture2->setGeometry(innenB - p2Breite, Picture1->height(), p2Breite, innenH - Picture1->height());
    const int links = px(120), oben = px(600), slot = px(312);
    const int gridB = innenB - p2Breite - slot - links;
    // Leaves one and a half times the upper gap free below the table. At a height of 432 the info
    // area takes 36 and the gap is 4, so the grid gets 396 - 10 = 386 pixels, from 40 to 426.
    const int gridH = static_cast<int>((innenH - Picture1->height()) - 2.5 * (oben - Picture1->height()));
    const int balken = Rollbalken->sizeHint().width();
    Tabelle->setGeometry(links, oben, std::max(gridB - balken, 10), std::max(gridH, 10));
    Rollbalken->setGeometry(links + std::max(gridB - balken, 10), oben, balken, std::max(gridH, 10));
    // The new height changes how many rows fit, and with that the bar's range and page step.
    stelleRollbalken();
    // From top to bottom: back by a month down to an hour, the middle button, then forward from an
    // hour up to a month.
    QWidget* faecher[9] = {ScrollDatenUp[3],   ScrollDatenUp[2],   ScrollDatenUp[1],
                         ScrollDatenUp[0],   MittelButton,       ScrollDatenDown[0],
                         ScrollDatenDown[1], ScrollDatenDown[2], ScrollDatenDown[3]};
    for (int k = 0; k < 9; ++k) {
        // Each edge is computed from the full height instead of adding up a rounded slot height.
        // With 386 pixels the slots run 0 to 42, 42 to 85 and so on to 343 to 386, without gaps
        // and flush with the table's end.
        const int y0 = oben + gridH * k / 9, y1 = oben + gridH * (k + 1) / 9;
        faecher[k]->setGeometry(links + gridB, y0, slot, y1 - y0);
    }
}

}  // namespace vqx
