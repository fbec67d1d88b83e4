/*
 * Puts a Qt table view over a headless parameter grid that holds the cells, the cursor and the
 * selection. The model keeps no cell data: it asks the grid for text, colours, icons and flags
 * when the view wants them, and hands edits and check box clicks back. The widget's constructor
 * wires the rest: keys, focus, selection, column widths and button clicks go to the grid, which
 * answers through its Neuaufbau and Zeichnen callbacks. View rows count the defaults row and grid
 * rows do not, so positions are translated by ort() and zeileVon(). A rebuild requested during an
 * edit waits until that edit has returned.
 */
#include "ib/titel/PNWTitelParaEditListe.h"

#include <QAbstractTableModel>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

namespace vqx {

namespace titel {

namespace {
// The packed value holds red in its lowest byte, the reverse of QRgb: 0x0000FF gives red and
// 0xFF0000 gives blue.
QColor farbe(std::uint32_t rgb) { return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF); }

// Icons 0 (not edited), 1 (edited, a diskette), 3 and 4 (recording off, on)
// and the filter button's two images.
QIcon bild(int nummer) {
    // Nothing is cached: each decoration query that reaches this from data() paints a fresh
    // pixmap.
    QPixmap p(14, 14);
    p.fill(Qt::transparent);
    QPainter m(&p);
    m.setRenderHint(QPainter::Antialiasing);
    switch (nummer) {
        case 1:
            m.setBrush(QColor(40, 70, 160));
            m.setPen(Qt::NoPen);
            m.drawRect(2, 2, 10, 10);
            m.setBrush(Qt::white);
            m.drawRect(4, 2, 6, 4);
            break;
        case 3:
        case 4:
            m.setBrush(nummer == 4 ? QColor(0, 160, 0) : QColor(170, 170, 170));
            m.setPen(Qt::NoPen);
            m.drawEllipse(2, 2, 10, 10);
            break;
        case 10:  // filter active
        case 11:  // plain
            m.setPen(nummer == 10 ? QColor(200, 0, 0) : QColor(150, 150, 150));
            m.setBrush(Qt::NoBrush);
            m.drawPolygon(QPolygon({QPoint(1, 2), QPoint(12, 2), QPoint(8, 7), QPoint(8, 12), QPoint(5, 12), QPoint(5, 7)}));
            break;
        default:
            // Number 0 and unlisted numbers give a null icon, so the cell shows no picture.
            return {};
    }
    return QIcon(p);
}
}  // namespace

class ParameterlistenModell : public QAbstractTableModel {
public:
    explicit ParameterlistenModell(Parameterliste& l, QObject* eltern) : QAbstractTableModel(eltern), l_(l) {}

    // A row in the grid's terms: zeile counts the displayed title rows from 0 and is -1 for the
    // defaults row and the filter row.
    struct Ort {
        Bereich b;
        int zeile;
    };
    // With a defaults row and 3 displayed titles, view row 0 is Kopf, row 2 is title 1 and row 4
    // is Fuss. A row behind the titles counts as Fuss without asking HatFusszeile(), so the caller
    // must stay within rowCount().
    Ort ort(int ansichtszeile) const {
        int r = ansichtszeile;
        if (l_.HatKopfzeile()) {
            if (r == 0) return {Bereich::Kopf, -1};
            --r;
        }
        const int n = static_cast<int>(l_.Angezeigt().size());
        if (r < n) return {Bereich::Titel, r};
        return {Bereich::Fuss, -1};
    }
    // The inverse of ort(): with a defaults row, title 1 becomes view row 2. A missing defaults or
    // filter row gives -1, but a title row is not checked against the displayed count; the caller
    // has to do that.
    int zeileVon(Bereich b, int anzeigeZeile) const {
        const int kopf = l_.HatKopfzeile() ? 1 : 0;
        switch (b) {
            case Bereich::Kopf: return l_.HatKopfzeile() ? 0 : -1;
            case Bereich::Titel: return anzeigeZeile + kopf;
            case Bereich::Fuss: return l_.HatFusszeile() ? kopf + static_cast<int>(l_.Angezeigt().size()) : -1;
        }
        return -1;
    }

    int rowCount(const QModelIndex& p) const override {
        // Cells have no children, so a valid parent must report 0 rows, as it must report 0
        // columns below.
        if (p.isValid()) return 0;
        return static_cast<int>(l_.Angezeigt().size()) + (l_.HatKopfzeile() ? 1 : 0) + (l_.HatFusszeile() ? 1 : 0);
    }
    int columnCount(const QModelIndex& p) const override { return p.isValid() ? 0 : l_.ColCount(); }

    QVariant headerData(int s, Qt::Orientation o, int rolle) const override {
        // Qt counts sections from 0 and SpalteNr from 1. The range check comes first because the
        // column pointer is dereferenced at once.
        if (o != Qt::Horizontal || s < 0 || s >= l_.ColCount()) return {};
        if (rolle == Qt::DisplayRole) return l_.SpalteNr(s + 1)->titel;
        if (rolle == Qt::ToolTipRole) return l_.SpalteNr(s + 1)->tooltip;
        return {};
    }

    QVariant data(const QModelIndex& i, int rolle) const override {
        if (!i.isValid()) return {};
        const Ort o = ort(i.row());
        const Zelle* c = l_.ZelleBei(o.b, o.zeile, i.column());
        if (!c) return {};
        switch (rolle) {
            case Qt::DisplayRole: {
                const Zellbild z = l_.Aussehen(o.b, o.zeile, i.column());
                return z.textVerborgen ? QVariant() : QVariant(l_.Anzeigetext(o.b, o.zeile, i.column()));
            }
            case Qt::EditRole: {
                const Auswahlliste* liste = l_.Liste(o.b, o.zeile, i.column());
                // A restricted list hands out the raw value, because the delegate reads it as an
                // index into the list; other cells give their value as text.
                if (liste && liste->beschraenkt) return c->wert;
                return Werttext(c->wert);
            }
            case Qt::BackgroundRole:
                if (auto h = l_.Aussehen(o.b, o.zeile, i.column()).hintergrund) return QBrush(farbe(*h));
                return {};
            case Qt::ForegroundRole:
                if (auto s = l_.Aussehen(o.b, o.zeile, i.column()).schrift) return QBrush(farbe(*s));
                return {};
            case Qt::DecorationRole:
                // A button takes the place of the state icon. It is drawn as active (10) only if
                // it is enabled and its image number is 1.
                if (c->hatKnopf) return bild(c->knopfAktiv && c->knopfBild == 1 ? 10 : 11);
                return bild(l_.Aussehen(o.b, o.zeile, i.column()).icon);
            case Qt::FontRole:
                if (c->fett) {
                    QFont f;
                    f.setBold(true);
                    return f;
                }
                return {};
            case Qt::ToolTipRole: return l_.Tooltip(o.b, o.zeile, i.column());
            case Qt::CheckStateRole:
                if (c->hatCheckbox) return c->checked ? Qt::Checked : Qt::Unchecked;
                return {};
            default: return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& i) const override {
        if (!i.isValid()) return Qt::NoItemFlags;
        const Ort o = ort(i.row());
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (l_.Editierbar(o.b, o.zeile, i.column())) f |= Qt::ItemIsEditable;
        if (const Zelle* c = l_.ZelleBei(o.b, o.zeile, i.column()); c && c->hatCheckbox) f |= Qt::ItemIsUserCheckable;
        return f;
    }

    bool setData(const QModelIndex& i, const QVariant& wert, int rolle) override {
        if (!i.isValid()) return false;
        const Ort o = ort(i.row());
        // The grid may request a rebuild while it handles the edit. With this flag set,
        // neuaufbau() only notes the request, since a model reset here would discard the editor
        // that is still committing its value. No dataChanged is emitted either; repainting relies
        // on the grid's callbacks.
        imSetzen_ = true;
        if (rolle == Qt::EditRole)
            l_.BenutzerAenderung(o.b, o.zeile, i.column(), wert);
        else if (rolle == Qt::CheckStateRole)
            l_.CheckboxGeklickt(o.b, o.zeile, i.column(), wert.toInt() == Qt::Checked);
        imSetzen_ = false;
        if (neuaufbauFaellig_) {
            // The editor that called is still open: rebuild after it closed.
            neuaufbauFaellig_ = false;
            // Several requests during one edit end in a single rebuild. The model is the timer's
            // context, so the call is dropped if the model is deleted first.
            QTimer::singleShot(0, this, [this] { neuaufbau(); });
        }
        return true;
    }

    void neuaufbau() {
        if (imSetzen_) {
            neuaufbauFaellig_ = true;
            return;
        }
        // The grid has already changed by now, so nothing stands between the two calls. The reset
        // makes the view forget its cursor and selection, which nachAufbau then restores from the
        // grid.
        beginResetModel();
        endResetModel();
        if (nachAufbau) nachAufbau();
    }
    // The view's part after a rebuild: widths, cursor, selection.
    std::function<void()> nachAufbau;
    void zeichne() {
        // An empty table has no valid corner cells: rowCount - 1 would be -1. Otherwise the whole
        // table is reported as changed.
        if (rowCount({}) > 0 && columnCount({}) > 0)
            emit dataChanged(index(0, 0), index(rowCount({}) - 1, columnCount({}) - 1));
    }

private:
    Parameterliste& l_;
    bool imSetzen_ = false;
    bool neuaufbauFaellig_ = false;
};

namespace {

// Gives cells with a choice list a combo box and the others Qt's standard editor. A restricted
// list exchanges an index with the model, a free one exchanges text; createEditor, setEditorData
// and setModelData tell them apart by isEditable() and must agree on it.
class Auswahldelegat : public QStyledItemDelegate {
public:
    Auswahldelegat(Parameterliste& l, ParameterlistenModell& m, QObject* eltern)
        : QStyledItemDelegate(eltern), l_(l), m_(m) {}

    QWidget* createEditor(QWidget* eltern, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        const auto ort = m_.ort(i.row());
        const Auswahlliste* liste = l_.Liste(ort.b, ort.zeile, i.column());
        if (!liste) return QStyledItemDelegate::createEditor(eltern, o, i);
        auto* k = new QComboBox(eltern);
        k->setEditable(!liste->beschraenkt);
        // Typed text goes into the cell, not into the combo box's entries.
        k->setInsertPolicy(QComboBox::NoInsert);
        for (const auto& t : liste->texte) k->addItem(t);
        return k;
    }
    void setEditorData(QWidget* editor, const QModelIndex& i) const override {
        auto* k = qobject_cast<QComboBox*>(editor);
        if (!k) return QStyledItemDelegate::setEditorData(editor, i);
        const QVariant w = i.data(Qt::EditRole);
        if (k->isEditable()) {
            // findText gives -1 for a value that is not in the list. The text is set afterwards,
            // so such a value still appears in the editor and is not lost on commit.
            k->setCurrentIndex(k->findText(w.toString()));
            k->setEditText(w.toString());
        } else {
            bool ok = false;
            const int n = w.toInt(&ok);
            // The value 2 selects the third entry; a value that is no number leaves nothing
            // selected.
            k->setCurrentIndex(ok ? n : -1);
        }
    }
    void setModelData(QWidget* editor, QAbstractItemModel* modell, const QModelIndex& i) const override {
        auto* k = qobject_cast<QComboBox*>(editor);
        if (!k) return QStyledItemDelegate::setModelData(editor, modell, i);
        // With nothing selected in a restricted list nothing is written, so the cell keeps its old
        // value.
        if (k->isEditable())
            modell->setData(i, k->currentText(), Qt::EditRole);
        else if (k->currentIndex() >= 0)
            modell->setData(i, k->currentIndex(), Qt::EditRole);
    }

private:
    Parameterliste& l_;
    ParameterlistenModell& m_;
};

class Tabelle : public QTableView {
public:
    Tabelle(Parameterliste& l, QWidget* eltern) : QTableView(eltern), l_(l) {}
    QString leertext;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        const Qt::KeyboardModifiers mod = e->modifiers();
        const Umschalt u{(mod & Qt::ShiftModifier) != 0, (mod & Qt::ControlModifier) != 0, (mod & Qt::AltModifier) != 0};
        // While a cell editor is open these keys take Qt's normal path and do not reach the grid.
        if (state() != QAbstractItemView::EditingState) {
            if (e->key() == Qt::Key_Left) {
                // The grid decides first. If it returns true, the view follows to the grid's
                // CurrentCol, which counts from 1: 3 becomes view column 2. Qt's own handling of
                // the key is skipped in both cases.
                if (l_.Tastendruck(Taste::Links, u)) setCurrentIndex(currentIndex().siblingAtColumn(l_.CurrentCol() - 1));
                return;
            }
            if (e->key() == Qt::Key_Insert) {
                l_.Tastendruck(Taste::Einfuegen, u);
                return;
            }
            if (e->key() == Qt::Key_Delete) {
                l_.Tastendruck(Taste::Entfernen, u);
                return;
            }
        }
        QTableView::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent* e) override {
        // The cells are painted first and the text goes on top. The test looks at displayed titles
        // only, so the text also appears when just the defaults or filter row is there. The
        // painter must open on the viewport, which is what this event paints.
        QTableView::paintEvent(e);
        if (!l_.Angezeigt().empty() || leertext.isEmpty()) return;
        QPainter p(viewport());
        p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        p.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextWordWrap, leertext);
    }

private:
    Parameterliste& l_;
};

}  // namespace
}  // namespace titel

PNWTitelParaEditListe::PNWTitelParaEditListe(QWidget* parent) : QWidget(parent) {
    using namespace titel;
    modell_ = new ParameterlistenModell(liste_, this);
    auto* t = new Tabelle(liste_, this);
    tabelle_ = t;
    // setModel creates the selection model that the connections below use, so it has to come
    // before them.
    t->setModel(modell_);
    t->setItemDelegate(new Auswahldelegat(liste_, *modell_, t));
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::ExtendedSelection);
    t->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                       QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    t->verticalHeader()->hide();
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
    t->horizontalHeader()->setStretchLastSection(false);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(t);

    // The grid itself touches no clipboard or keyboard; it reaches them through these functions.
    liste_.LeseZwischenablage = [] { return QGuiApplication::clipboard()->text(); };
    liste_.SchreibeZwischenablage = [](const QString& s) { QGuiApplication::clipboard()->setText(s); };
    liste_.UmschaltStrgAltGehalten = [] {
        // Asks for the keys held at this moment, not for those of the last event delivered.
        const auto m = QGuiApplication::queryKeyboardModifiers();
        return (m & Qt::ShiftModifier) && (m & Qt::ControlModifier) && (m & Qt::AltModifier);
    };
    liste_.Neuaufbau = [this] { modell_->neuaufbau(); };
    // Runs after each model reset and brings widths, cursor and selection back from the grid. The
    // grid counts columns and CurrentRow from 1: CurrentRow 2 is displayed title 1, which is view
    // row 2 below a defaults row.
    modell_->nachAufbau = [this] {
        for (int i = 0; i < liste_.ColCount(); ++i) {
            tabelle_->setColumnWidth(i, liste_.SpalteNr(i + 1)->breite);
            tabelle_->horizontalHeader()->setSectionResizeMode(
                i, liste_.SpalteNr(i + 1)->breiteEinstellbar ? QHeaderView::Interactive : QHeaderView::Fixed);
        }
        // The cursor the grid keeps (after SetzeCursor or a removal).
        const int zeile = liste_.AktuellerBereich() == Bereich::Titel
                              ? Ansichtszeile(Bereich::Titel, liste_.CurrentRow() - 1)
                              : Ansichtszeile(liste_.AktuellerBereich(), -1);
        // Catches the -1 of a missing row and a cursor behind the last row. NoUpdate moves the
        // cursor without touching the selection.
        if (zeile >= 0 && zeile < modell_->rowCount({}))
            tabelle_->selectionModel()->setCurrentIndex(modell_->index(zeile, liste_.CurrentCol() - 1),
                                                        QItemSelectionModel::NoUpdate);
        QItemSelection auswahl;
        for (std::size_t i = 0; i < liste_.Angezeigt().size(); ++i)
            if (liste_.Datensatz(liste_.Angezeigt()[i])->ausgewaehlt) {
                // One cell per marked title is enough, because the Rows flag below widens it to
                // the full row.
                const QModelIndex z = modell_->index(Ansichtszeile(Bereich::Titel, static_cast<int>(i)), 0);
                auswahl.select(z, z);
            }
        // Keeps the selectionChanged handler from writing this selection back and raising
        // AuswahlGeaendert for a change that came from the grid.
        imAufbau_ = true;
        tabelle_->selectionModel()->select(auswahl, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        imAufbau_ = false;
    };
    liste_.Zeichnen = [this] { modell_->zeichne(); };

    connect(t->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int s, int, int neu) { liste_.SetzeBreite(s, neu); });
    connect(t->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
        // Without a current cell the grid is not told, so it keeps its own cursor position.
        if (!i.isValid()) return;
        const auto o = modell_->ort(i.row());
        liste_.Fokus(o.b, o.zeile, i.column());
    });
    connect(t->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (imAufbau_) return;
        std::vector<int> zeilen;
        for (const QModelIndex& i : tabelle_->selectionModel()->selectedRows()) {
            const auto o = modell_->ort(i.row());
            // The defaults and filter rows do not count as selected titles; selecting only those
            // passes an empty list. The grid gets the new selection before AuswahlGeaendert is
            // raised, so its listeners see the new state.
            if (o.b == Bereich::Titel) zeilen.push_back(o.zeile);
        }
        liste_.SetzeAuswahl(zeilen);
        liste_.AuswahlGeaendert();
    });
    connect(t, &QTableView::clicked, this, [this](const QModelIndex& i) {
        const auto o = modell_->ort(i.row());
        if (const Zelle* c = liste_.ZelleBei(o.b, o.zeile, i.column()); c && c->hatKnopf && c->knopfAktiv)
            liste_.ZellknopfGeklickt(i.column());
    });
}

// The model and the table are child objects, deleted by the QWidget base only after this body has
// run and the members are gone. The callbacks capture this and use both, so they are cut here
// first.
PNWTitelParaEditListe::~PNWTitelParaEditListe() {
    // The grid outlives nothing that calls back into the view.
    liste_.Neuaufbau = nullptr;
    liste_.Zeichnen = nullptr;
    modell_->nachAufbau = nullptr;
}

int PNWTitelParaEditListe::Ansichtszeile(titel::Bereich b, int anzeigeZeile) const {
    return modell_->zeileVon(b, anzeigeZeile);
}

void PNWTitelParaEditListe::SetzeLeertext(const QString& text) {
    // The cast holds because the constructor puts nothing but a Tabelle into tabelle_. Setting the
    // text triggers no repaint, hence the update of the viewport.
    static_cast<titel::Tabelle*>(tabelle_)->leertext = text;
    tabelle_->viewport()->update();
}

}  // namespace vqx
