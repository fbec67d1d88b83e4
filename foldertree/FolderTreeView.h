#pragma once
// FolderTreeView: the folder tree in which the user picks a folder. The tick-
// file choosers of the editions, the title managers, sifter and dirsetter
// place it on their forms, set `Path` to show a folder and list what the
// folder that `PathChanged` reports holds.
//
// Below the root "Arbeitsplatz" stand "/" and the other mounted volumes
// (where Windows had its drives); below them the folders. The tree reads on
// demand: a volume's first level at start (removable and optical media only
// when clicked or walked into), one level below each child when a node is
// opened, a node's own folders when it is clicked or `Path` walks through it.
// Nothing is refreshed later: a new tree sees folders made meanwhile.
//
// Full paths use "/", keep their letter case ("Daten" and "daten" are two
// nodes) and always end with "/"; the root alone gives "Arbeitsplatz/",
// which is no folder. A host listing tick files of a reported folder matches
// their extension without regard to case, never the folders.
//
// A folder that cannot be read when it is clicked, walked into or passed to
// SetzeSubNodes raises `FehlerMeldung` (Fehlermodus::Ereignis, the hosts'
// mode) or shows a message box (Fehlermodus::Meldung, dirsetter's chooser);
// the node stays without children and is read again later. The look one
// level ahead when a node opens stays silent.
#include <QString>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

namespace vqx {

class FolderTreeView : public QWidget {
    Q_OBJECT
public:
    enum class Fehlermodus { Ereignis, Meldung };

    explicit FolderTreeView(QWidget* parent = nullptr, Fehlermodus modus = Fehlermodus::Ereignis);
    ~FolderTreeView() override;

    // Walks the tree down to the folder, opening every level on the way,
    // selects it, scrolls it into view and raises PathChanged once with the
    // selected node. An empty text does nothing; a trailing "/" does not
    // matter; where a folder on the way has no node the deepest node reached
    // stays selected and is reported.
    void setzePath(const QString& pfad);
    // "" when no node is selected, else VollerPfad of the selected node.
    QString Path() const;
    // VollerPfad of the selected node; "" when none is selected.
    QString SelectedPath() const;
    // The node's full path ending with "/"; "" for no node.
    QString VollerPfad(const QTreeWidgetItem* Node) const;
    // Adds the sub-folders of Pfad as children of ActNode, unless it has
    // children already.
    void SetzeSubNodes(QTreeWidgetItem* ActNode, const QString& Pfad);

    QTreeWidgetItem* Wurzel() const;
    QTreeWidgetItem* SelectedNode() const;
    // The image key a node shows ("Computer", "Harddisk", "ClosedFolder", ...).
    static QString BildSchluessel(const QTreeWidgetItem* node);
    QTreeWidget* Ordnerliste() const { return ordnerliste_; }
    Fehlermodus modus() const { return modus_; }

signals:
    void PathChanged(const QString& Pfad);
    void FehlerMeldung(int FehlerNr, const QString& FehlerText);

private:
    class Baumansicht;
    void leseUnterknoten(QTreeWidgetItem* ActNode, const QString& Pfad, bool melden);
    void oeffne(QTreeWidgetItem* node);
    void geoeffnet(QTreeWidgetItem* node);
    void geschlossen(QTreeWidgetItem* node);
    void geklickt(QTreeWidgetItem* node);
    void meldeFehler(int nr, const QString& text);
    QTreeWidgetItem* neuerKnoten(QTreeWidgetItem* eltern, const QString& text, const QString& pfad,
                                 int bild);

    Fehlermodus modus_;
    QTreeWidget* ordnerliste_ = nullptr;
    QTreeWidgetItem* wurzel_ = nullptr;
};

}  // namespace vqx
