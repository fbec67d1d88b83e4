#pragma once
// Window placement and list helpers: every window comes back where the user
// left it (position, size and state of forms, column widths of lists, the
// docking state of the monitor pane), plus small list conveniences.
//
// Stored values, all text through the settings store (LeseEinstellung /
// SchreibeEinstellung, both force flags off):
//   "Kelmoran" / form section: "Links", "Oben", "Breite", "Höhe" in twips
//     (15 twips per pixel, the 96-dpi ratio; outer window edges), "WinState"
//     0 normal, 1 minimised, 2 maximised;
//   "Kelmoran" / list section: per column key the width in pixels × 100
//     (an edition may store twips instead: Spaltenmass);
//   own program / pane section: "DockKoord" left, top, right, bottom (pixels,
//     right and bottom exclusive) joined by tabs, "DockPos" the side
//     (0 left, 1 right, 2 top, 3 bottom), "DockFloat" "1" or "0".
#include <QMargins>
#include <QRect>
#include <QSize>
#include <optional>
#include <string>
#include <vector>

#include "core/programm.h"

class QAbstractItemView;
class QComboBox;
class QDockWidget;
class QHeaderView;
class QWidget;

namespace vqx {

inline constexpr double TwipsProPixel = 15.0;

// ---- Placement arithmetic, in twips ---------------------------------------------

struct Fensterrechteck {
    double links = 0, oben = 0, breite = 0, hoehe = 0;
};

struct Bildschirmgrenzen {
    double links = 0, oben = 0, rechts = 0, unten = 0;
};

// Screens in pixels as QGuiApplication reports them, the primary first.
// One screen: the primary's area; several: the virtual screen around all of
// them (rounded, halves to even).
Bildschirmgrenzen bildschirmGrenzen(const std::vector<QRect>& bildschirme);

// The inner size of a window of that outer size within that frame (pixels).
QSize innengroesse(QSize aussen, const QMargins& rahmen);

// The form centred on the primary screen (size kept).
Fensterrechteck zentriere(Fensterrechteck form, const QRect& primaer);

// At most half the form beyond the right, bottom or left bound; the top edge
// (the title bar) never above the top bound.
Fensterrechteck haltAufBildschirm(Fensterrechteck form, const Bildschirmgrenzen& g);

// A window's outer rectangle moved left and up as far as it reaches past the
// right or bottom edge of the screen area; never past the area's left or top
// edge (a window larger than the area keeps those).
QRect aufDerFlaeche(QRect aussen, const QRect& flaeche);

// Left and top edges at most 90% across the primary screen; negative edges stay.
Fensterrechteck haltInNeunzigProzent(Fensterrechteck form, const QRect& primaer);

// The unit of stored column widths: pixels × `faktor` (1: pixels,
// TwipsProPixel: twips), stored × 100; a stored width of `grenze` units or
// more is ignored.
struct Spaltenmass {
    double faktor = 1;
    double grenze = 1000;
};

// A stored column value: the width in pixels, or false when it is to be
// ignored (empty, no number, negative, or a width of `grenze` or more).
bool spaltenbreiteAusText(const std::string& text, double& breite, const Spaltenmass& mass = {});

// The column-click rule: a new column sorts ascending, the same column again
// flips the order of a sorted list, an unsorted list becomes ascending.
struct Sortierung {
    int schluessel = 0;  // 0-based column
    bool sortiert = false;
    int folge = 0;       // 0 ascending, 1 descending
};
Sortierung naechsteSortierung(Sortierung jetzt, int spaltenIndex /* 1-based */);

// ---- Proportional layout ---------------------------------------------------------

// The inner size (pixels) a scaled form's controls were last laid out for;
// the form sets it to its inner size when it is loaded.
struct Skalierungsmass {
    double breite = 0, hoehe = 0;
};

struct Skalierungsfaktoren {
    double x = 1, y = 1;
};
// The factors from the old inner size to the new one; none while an old size
// is 0 (nothing laid out yet: the controls are left as they are).
std::optional<Skalierungsfaktoren> skalierungsfaktoren(const Skalierungsmass& alt, const QSize& neu);
// A control's rectangle scaled, edges rounded to whole pixels.
QRect skaliere(const QRect& r, const Skalierungsfaktoren& f);

// ---- Forms ----------------------------------------------------------------------

namespace IBModul {

// The resize action of a form that keeps its controls in proportion: the
// form is made at least minBreite × minHoehe pixels (outer size), then every
// control not placed by a layout is moved and sized by the factors of the
// inner size against `alt`, which then takes the inner size.
void SkaliereSteuerelemente(QWidget* form, Skalierungsmass& alt, double minBreite, double minHoehe);

// A window's outer size (pixels, its frame included). Before a window is
// first shown the desktop has not framed it yet: the frame of the windows
// shown stands in, and a size set then is made good once the window
// has its own frame, so a window opened and closed unchanged keeps its size.
QSize Aussengroesse(const QWidget* form);
void SetzeAussengroesse(QWidget* form, QSize aussen);

// A window that has grown keeps on the screen it is on (its available area):
// moved left and up by what reaches past it.
void HalteAufSeinemBildschirm(QWidget* fenster);

// Centres the form, restores edges and size and keeps it on all monitors.
// Without `mitGroesse` only "Links" and "Oben" are read: the form keeps the
// size it was built with (rec_zazuvur's main window).
void LadeFensterposition(QWidget* form, const std::string& sektion, bool mitGroesse = true);
// Centres the form, restores edges and size within 90% of the primary screen,
// and restores the window state.
void LadeFensterzustand(QWidget* form, const std::string& sektion);
// Edges and size only in the normal state; the window state always ("WinState"
// under `zustandAnwendung`, the host's name unless an edition keeps it).
void SpeichereFensterzustand(QWidget* form, const std::string& sektion,
                             const std::string& zustandAnwendung = "Kelmoran");

}  // namespace IBModul

// ---- Lists ----------------------------------------------------------------------

// What the helpers need of a list view.
class Listenansicht {
public:
    virtual ~Listenansicht() = default;
    virtual int spaltenzahl() const = 0;
    virtual std::string spaltenschluessel(int spalte) const = 0;
    virtual double spaltenbreite(int spalte) const = 0;  // pixels
    virtual void setzeSpaltenbreite(int spalte, double breite) = 0;
    virtual int zeilenzahl() const = 0;
    virtual bool ausgewaehlt(int zeile) const = 0;
    virtual Sortierung sortierung() const = 0;
    virtual void setzeSortierung(const Sortierung& s) = 0;  // sorts when s.sortiert
    virtual bool zeigeAuswahl() = 0;  // scrolls the selected row into view; false: none
};

// A QTreeView / QTreeWidget or QTableView. A column's key is its header data
// under SpaltenschluesselRolle. Sorting is driven by SortiereNachSpalte: keep
// the view's own click sorting off and connect the header's sectionClicked.
inline constexpr int SpaltenschluesselRolle = 0x0100;  // Qt::UserRole

class QtListenansicht : public Listenansicht {
public:
    explicit QtListenansicht(QAbstractItemView* ansicht);
    int spaltenzahl() const override;
    std::string spaltenschluessel(int spalte) const override;
    double spaltenbreite(int spalte) const override;
    void setzeSpaltenbreite(int spalte, double breite) override;
    int zeilenzahl() const override;
    bool ausgewaehlt(int zeile) const override;
    Sortierung sortierung() const override;
    void setzeSortierung(const Sortierung& s) override;
    bool zeigeAuswahl() override;

private:
    QAbstractItemView* ansicht_;
    QHeaderView* kopf_;
};

namespace IBModul {

void LeseSpaltenbreiten(Listenansicht& liste, const std::string& sektion, const Spaltenmass& mass = {});
void SpeichereSpaltenbreiten(Listenansicht& liste, const std::string& sektion, const Spaltenmass& mass = {});
int ZaehleAusgewaehlte(Listenansicht& liste);
// The column-click handler; spaltenIndex is the clicked header's 1-based index.
void SortiereNachSpalte(Listenansicht& liste, int spaltenIndex);

void LeseSpaltenbreiten(QAbstractItemView* liste, const std::string& sektion, const Spaltenmass& mass = {});
void SpeichereSpaltenbreiten(QAbstractItemView* liste, const std::string& sektion, const Spaltenmass& mass = {});
int ZaehleAusgewaehlte(QAbstractItemView* liste);
// Connect to QHeaderView::sectionClicked, which gives the 0-based section.
void SortiereNachSpalte(QAbstractItemView* liste, int spaltenIndex);

// "DockPos" numbers the sides 0 left, 1 right, 2 top, 3 bottom (the default
// "3" docks a pane at the bottom).
int DockPositionAusBereich(Qt::DockWidgetArea bereich);
Qt::DockWidgetArea DockBereichAusPosition(int position);

// Rectangle, docking area and floating state of the pane, under the
// program's own application name (another edition passes its own).
void SpeichereDockposition(QDockWidget* pane, const std::string& sektion,
                           const std::string& anwendung = AppName);

// The width a window's title bar needs to show its whole title: the text in
// the bold face title bars use, an icon and `knoepfe` buttons. A dialog whose
// controls need less is widened to it by MindestbreiteFuerTitel (the minimum
// width, never less than the one it had), so its caption is never cut off.
int TitelleistenBreite(const QWidget* fenster, int knoepfe = 3);
void MindestbreiteFuerTitel(QWidget* fenster, int knoepfe = 3);

// Gives the combo box's drop-down list about that total height in pixels
// (edit field included), as many whole rows as fit.
void SetzeDropdownHoehe(QComboBox* kombi, int hoehe);

}  // namespace IBModul
}  // namespace vqx
