#include "foldertree/FolderTreeView.h"

#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>

#include "foldertree/ordnerlesen.h"
#include "platform/fehler.h"
#include "platform/meldung.h"

namespace vqx {

using ordnerbaum::Bild;

namespace {

constexpr int RollePfad = Qt::UserRole;
constexpr int RolleBild = Qt::UserRole + 1;

const QString WurzelText = QStringLiteral("Arbeitsplatz");

// Critical-stop icon of the message box.
constexpr int StilStopp = 16;

QString mitSchraegstrich(QString pfad) {
    if (!pfad.endsWith(u'/')) pfad += u'/';
    return pfad;
}

bool istUnterknoten(const QTreeWidgetItem* node, const QTreeWidgetItem* vorfahr) {
    for (auto* p = node ? node->parent() : nullptr; p; p = p->parent())
        if (p == vorfahr) return true;
    return false;
}

}  // namespace

// The tree view itself; a selection moved by the keyboard counts as a click,
// as a mouse click does.
class FolderTreeView::Baumansicht : public QTreeWidget {
public:
    explicit Baumansicht(FolderTreeView* besitzer) : QTreeWidget(besitzer), besitzer_(besitzer) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        QTreeWidgetItem* vorher = currentItem();
        QTreeWidget::keyPressEvent(e);
        if (currentItem() && currentItem() != vorher) besitzer_->geklickt(currentItem());
    }

private:
    FolderTreeView* besitzer_;
};

namespace {

QIcon bildFuer(Bild bild, const QStyle* s) {
    switch (bild) {
        case Bild::Computer: return QIcon::fromTheme("computer", s->standardIcon(QStyle::SP_ComputerIcon));
        case Bild::Floppy: return QIcon::fromTheme("media-floppy", s->standardIcon(QStyle::SP_DriveFDIcon));
        case Bild::Removable:
            return QIcon::fromTheme("drive-removable-media", s->standardIcon(QStyle::SP_DriveFDIcon));
        case Bild::Harddisk: return QIcon::fromTheme("drive-harddisk", s->standardIcon(QStyle::SP_DriveHDIcon));
        case Bild::CDRom: return QIcon::fromTheme("drive-optical", s->standardIcon(QStyle::SP_DriveCDIcon));
        case Bild::ClosedFolder:
        case Bild::OpenFolder: {
            // The open folder is the selected node's picture.
            const QIcon zu = s->standardIcon(QStyle::SP_DirClosedIcon);
            const QIcon auf = s->standardIcon(QStyle::SP_DirOpenIcon);
            QIcon ordner;
            for (int groesse : {16, 24, 32}) {
                ordner.addPixmap(zu.pixmap(groesse), QIcon::Normal);
                ordner.addPixmap(auf.pixmap(groesse), QIcon::Selected);
            }
            return ordner;
        }
    }
    return {};
}

}  // namespace

FolderTreeView::FolderTreeView(QWidget* parent, Fehlermodus modus) : QWidget(parent), modus_(modus) {
    ordnerliste_ = new Baumansicht(this);
    ordnerliste_->setObjectName(QStringLiteral("Ordnerliste"));
    ordnerliste_->setColumnCount(1);
    ordnerliste_->header()->hide();
    // Long folder names scroll sideways rather than being cut off.
    ordnerliste_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ordnerliste_->header()->setStretchLastSection(false);
    ordnerliste_->setSelectionMode(QAbstractItemView::SingleSelection);
    ordnerliste_->setRootIsDecorated(true);
    // The control fills its whole area.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ordnerliste_);

    connect(ordnerliste_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* n) { geoeffnet(n); });
    connect(ordnerliste_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* n) { geschlossen(n); });
    connect(ordnerliste_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* n, int) { geklickt(n); });

    wurzel_ = neuerKnoten(nullptr, WurzelText, WurzelText + u'/', static_cast<int>(Bild::Computer));
    ordnerliste_->expandItem(wurzel_);
    for (const auto& lw : ordnerbaum::laufwerke()) {
        const QString wurzel = QString::fromStdString(lw.wurzel);
        QTreeWidgetItem* n = neuerKnoten(wurzel_, wurzel, mitSchraegstrich(wurzel), static_cast<int>(lw.bild));
        // Removable and optical media are touched only when clicked.
        if (lw.bild == Bild::Harddisk) SetzeSubNodes(n, VollerPfad(n));
    }
}

FolderTreeView::~FolderTreeView() = default;

QTreeWidgetItem* FolderTreeView::neuerKnoten(QTreeWidgetItem* eltern, const QString& text, const QString& pfad,
                                             int bild) {
    auto* n = eltern ? new QTreeWidgetItem(eltern) : new QTreeWidgetItem(ordnerliste_);
    n->setText(0, text);
    n->setData(0, RollePfad, pfad);
    n->setData(0, RolleBild, QString::fromLatin1(ordnerbaum::bildSchluessel(static_cast<Bild>(bild))));
    n->setIcon(0, bildFuer(static_cast<Bild>(bild), style()));
    return n;
}

QTreeWidgetItem* FolderTreeView::Wurzel() const { return wurzel_; }

QTreeWidgetItem* FolderTreeView::SelectedNode() const {
    const auto gewaehlt = ordnerliste_->selectedItems();
    return gewaehlt.isEmpty() ? nullptr : gewaehlt.first();
}

QString FolderTreeView::BildSchluessel(const QTreeWidgetItem* node) {
    return node ? node->data(0, RolleBild).toString() : QString();
}

QString FolderTreeView::VollerPfad(const QTreeWidgetItem* Node) const {
    return Node ? Node->data(0, RollePfad).toString() : QString();
}

QString FolderTreeView::Path() const { return VollerPfad(SelectedNode()); }

QString FolderTreeView::SelectedPath() const { return VollerPfad(SelectedNode()); }

void FolderTreeView::meldeFehler(int nr, const QString& text) {
    if (modus_ == Fehlermodus::Meldung)
        ZeigeSystemMeldung(text.toStdString(), meldung::OK + StilStopp);
    else
        emit FehlerMeldung(nr, text);
}

void FolderTreeView::SetzeSubNodes(QTreeWidgetItem* ActNode, const QString& Pfad) {
    leseUnterknoten(ActNode, Pfad, true);
}

void FolderTreeView::leseUnterknoten(QTreeWidgetItem* ActNode, const QString& Pfad, bool melden) {
    if (!ActNode || ActNode->childCount() > 0 || ActNode == wurzel_) return;
    const auto liste = ordnerbaum::leseUnterordner(Pfad.toStdString());
    if (!liste.ok) {
        if (!melden) return;
        QString text;
        if (liste.fehlerNr == fehlernr::GeraetNichtVerfuegbar)
            text = "Auf Ordner " + Pfad + " kann nicht zugegriffen werden.\r\nDas Laufwerk ist nicht bereit.";
        else if (modus_ == Fehlermodus::Meldung)
            text = "Fehler beim Lesen des Ordners aufgetreten: " + QString::fromStdString(liste.fehlerText);
        else
            text = "Fehler beim Lesen des Ordners " + Pfad + " aufgetreten: " +
                   QString::fromStdString(liste.fehlerText);
        meldeFehler(liste.fehlerNr, text);
        return;
    }
    const QString basis = mitSchraegstrich(Pfad);
    for (const std::string& name : liste.namen) {
        const QString text = QString::fromStdString(name);
        // A name that is not UTF-8 would give a path that leads nowhere.
        if (text.toStdString() != name) {
            if (modus_ == Fehlermodus::Meldung && melden) {
                ZeigeSystemMeldung("Beim Einlesen des Verzeichnisses ist ein Fehler aufgetreten:"
                                   "Ungültiger Ordnername " + text.toStdString(),
                                   meldung::OK);
                return;
            }
            continue;
        }
        neuerKnoten(ActNode, text, basis + text + u'/', static_cast<int>(Bild::ClosedFolder));
    }
}

void FolderTreeView::geoeffnet(QTreeWidgetItem* node) {
    if (!node || node == wurzel_) return;
    // Looking one level ahead stays silent: folders the user has not touched
    // (another user's home, lost+found) must not bring up messages. The
    // folder itself reports when it is clicked or walked into.
    schritt([&] {
        for (int i = 0; i < node->childCount(); ++i) {
            QTreeWidgetItem* kind = node->child(i);
            leseUnterknoten(kind, VollerPfad(kind), false);
        }
    });
}

void FolderTreeView::oeffne(QTreeWidgetItem* node) {
    // An open node is read again below its children: one of them may have
    // got its own folders by a click since.
    if (node->isExpanded())
        geoeffnet(node);
    else
        ordnerliste_->expandItem(node);
}

void FolderTreeView::geklickt(QTreeWidgetItem* node) {
    if (!node) return;
    schritt([&] {
        SetzeSubNodes(node, VollerPfad(node));
        emit PathChanged(VollerPfad(node));
    });
}

void FolderTreeView::geschlossen(QTreeWidgetItem* node) {
    schritt([&] {
        // As the system's tree did: a selection inside the closed branch
        // moves up to the closed node.
        if (istUnterknoten(SelectedNode(), node)) ordnerliste_->setCurrentItem(node);
        if (QTreeWidgetItem* s = SelectedNode()) emit PathChanged(VollerPfad(s));
    });
}

void FolderTreeView::setzePath(const QString& pfad) {
    if (pfad.isEmpty()) return;
    QString p = pfad;
    if (p.size() > 1 && p.endsWith(u'/')) p.chop(1);

    // The volume that holds the path: the longest mount point it begins with.
    QTreeWidgetItem* laufwerk = nullptr;
    qsizetype laenge = -1;
    for (int i = 0; i < wurzel_->childCount(); ++i) {
        QTreeWidgetItem* lw = wurzel_->child(i);
        const QString w = lw->text(0);
        const bool passt = w == QLatin1String("/") ? p.startsWith(u'/') : (p == w || p.startsWith(w + u'/'));
        if (passt && w.size() > laenge) {
            laufwerk = lw;
            laenge = w.size();
        }
    }
    if (laufwerk) {
        ordnerliste_->setCurrentItem(laufwerk);
        SetzeSubNodes(laufwerk, VollerPfad(laufwerk));
        oeffne(laufwerk);
        QTreeWidgetItem* aktuell = laufwerk;
        for (const QString& teil : p.mid(laenge).split(u'/')) {
            if (!teil.isEmpty()) {
                QTreeWidgetItem* naechster = nullptr;
                for (int i = 0; i < aktuell->childCount() && !naechster; ++i)
                    if (aktuell->child(i)->text(0) == teil) naechster = aktuell->child(i);
                // No node for this folder: the walk ends at the deepest one.
                if (!naechster) break;
                aktuell = naechster;
                ordnerliste_->setCurrentItem(aktuell);
                // A folder on the way that could not be read says so now.
                SetzeSubNodes(aktuell, VollerPfad(aktuell));
            }
            oeffne(aktuell);
        }
    }
    QTreeWidgetItem* gewaehlt = SelectedNode();
    if (!gewaehlt) return;
    ordnerliste_->scrollToItem(gewaehlt);
    emit PathChanged(VollerPfad(gewaehlt));
}

}  // namespace vqx
