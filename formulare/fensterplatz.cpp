#include "formulare/fensterplatz.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QEvent>
#include <QLayout>
#include <QMargins>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QFontMetrics>
#include <QTableView>
#include <QTreeView>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "core/einstellungen/einstellungen.h"
#include "platform/deutsch.h"
#include "platform/zahlen.h"

namespace vqx {
namespace {

const std::string kKelmoran = "Kelmoran";
const char* const kKanten[4] = {"Links", "Oben", "Breite", "Höhe"};

double twips(int pixel) { return pixel * TwipsProPixel; }
int pixel(double twips) { return static_cast<int>(rundeHalbGerade(twips / TwipsProPixel)); }

// The frame the desktop gives the windows shown now (pixels); none while no
// framed window is shown.
QMargins rahmen(const QWidget* w) {
    const QRect a = w->frameGeometry();
    const QRect i = w->geometry();
    return {i.left() - a.left(), i.top() - a.top(), a.right() - i.right(), a.bottom() - i.bottom()};
}

QMargins gesehenerRahmen() {
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType art = w->windowType();
        if ((art != Qt::Window && art != Qt::Dialog) || !w->isVisible()) continue;
        const QMargins m = rahmen(w);
        if (!m.isNull()) return m;
    }
    return {};
}

// The frame of a window whose frame the desktop has told, else nothing.
std::optional<QMargins> eigenerRahmen(const QWidget* form) {
    const QMargins m = rahmen(form);
    if (m.isNull() && !form->isVisible()) return std::nullopt;  // not shown yet
    return m;
}

// Until a window shown for the first time has its frame, its size stands on
// the frame the other windows have; once it has its own, the inner size follows
// from the outer size it was given. The desktop may add the frame only
// after the window appeared (X11), so the first move or resize of a shown
// window with a frame decides; a window hidden before that keeps its size.
class Rahmenausgleich : public QObject {
public:
    static constexpr const char* Name = "vqxRahmenausgleich";
    Rahmenausgleich(QWidget* form, QSize aussen, QMargins angenommen)
        : QObject(form), aussen_(aussen), angenommen_(angenommen) {
        setObjectName(QString::fromLatin1(Name));
        form->installEventFilter(this);
    }
    QSize aussen_;
    QMargins angenommen_;

protected:
    bool eventFilter(QObject* objekt, QEvent* e) override {
        auto* form = static_cast<QWidget*>(objekt);
        if (e->type() == QEvent::Hide) {
            ende(form);
        } else if ((e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show) &&
                   form->isVisible()) {
            const std::optional<QMargins> m = eigenerRahmen(form);
            if (m && !m->isNull()) {
                ende(form);
                if (*m != angenommen_ && form->windowState() == Qt::WindowNoState)
                    form->resize(innengroesse(aussen_, *m));
            }
        }
        return false;
    }

private:
    void ende(QWidget* form) {
        form->removeEventFilter(this);
        deleteLater();
    }
};

// Screens as the placement rules see them: the primary first.
std::vector<QRect> bildschirme() {
    std::vector<QRect> r;
    QScreen* primaer = QGuiApplication::primaryScreen();
    if (primaer) r.push_back(primaer->geometry());
    for (QScreen* s : QGuiApplication::screens())
        if (s != primaer) r.push_back(s->geometry());
    return r;
}

QRect primaerBildschirm() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect();
}

// The form's outer rectangle in twips. Before its first showing a window
// has no frame yet: its outer size is its inner size and the frame its
// windows have on this desktop.
Fensterrechteck lage(const QWidget* form) {
    QRect r = form->frameGeometry();
    r.setSize(IBModul::Aussengroesse(form));
    return {twips(r.x()), twips(r.y()), twips(r.width()), twips(r.height())};
}

void setzeLage(QWidget* form, const Fensterrechteck& f) {
    form->move(pixel(f.links), pixel(f.oben));  // a window's position is its frame's
    IBModul::SetzeAussengroesse(form, QSize(pixel(f.breite), pixel(f.hoehe)));
}

// Step "centre, then restore the stored values" (the four edges, or left and
// top alone); any value that is no number leaves the centred place and size.
Fensterrechteck zentriereUndLies(QWidget* form, const std::string& sektion, bool mitGroesse = true) {
    Fensterrechteck f = lage(form);
    try {
        f = zentriere(f, primaerBildschirm());
        form->move(pixel(f.links), pixel(f.oben));  // the size it was built with stays
    } catch (...) {
    }
    try {
        const double jetzt[4] = {f.links, f.oben, f.breite, f.hoehe};
        double wert[4] = {f.links, f.oben, f.breite, f.hoehe};
        const int n = mitGroesse ? 4 : 2;
        bool alle = true;
        // A value beyond any screen (1e300) is no place either: in pixels it
        // would fit no int.
        constexpr double HoechsteTwips = 1e6 * TwipsProPixel;
        for (int i = 0; i < n; ++i) {
            const std::string text = IBModul::LeseEinstellung(kKelmoran, sektion, kKanten[i], zahlText(jetzt[i]));
            alle = leseZahl(text, wert[i]) && std::fabs(wert[i]) <= HoechsteTwips && alle;
        }
        if (alle) {
            // Nothing stored for the size: the window keeps the inner size it
            // was built with, whatever frame the desktop gives it.
            const bool neueGroesse = wert[2] != f.breite || wert[3] != f.hoehe;
            f = {wert[0], wert[1], wert[2], wert[3]};
            if (neueGroesse)
                setzeLage(form, f);
            else
                form->move(pixel(f.links), pixel(f.oben));
        }
    } catch (...) {
    }
    return f;
}

}  // namespace

// ---- Arithmetic -------------------------------------------------------------------

Bildschirmgrenzen bildschirmGrenzen(const std::vector<QRect>& b) {
    if (b.empty()) return {};
    if (b.size() < 2) {
        const QRect& p = b.front();
        return {twips(p.x()), twips(p.y()), twips(p.x() + p.width()), twips(p.y() + p.height())};
    }
    int l = b.front().x(), o = b.front().y();
    int r = l + b.front().width(), u = o + b.front().height();
    for (const QRect& s : b) {
        l = std::min(l, s.x());
        o = std::min(o, s.y());
        r = std::max(r, s.x() + s.width());
        u = std::max(u, s.y() + s.height());
    }
    const double links = rundeHalbGerade(twips(l));
    const double oben = rundeHalbGerade(twips(o));
    return {links, oben, rundeHalbGerade(links + twips(r - l)), rundeHalbGerade(oben + twips(u - o))};
}

QSize innengroesse(QSize aussen, const QMargins& rahmen) {
    return {std::max(0, aussen.width() - rahmen.left() - rahmen.right()),
            std::max(0, aussen.height() - rahmen.top() - rahmen.bottom())};
}

Fensterrechteck zentriere(Fensterrechteck form, const QRect& primaer) {
    form.links = twips(primaer.x()) + (twips(primaer.width()) - form.breite) / 2;
    form.oben = twips(primaer.y()) + (twips(primaer.height()) - form.hoehe) / 2;
    return form;
}

Fensterrechteck haltAufBildschirm(Fensterrechteck f, const Bildschirmgrenzen& g) {
    if (f.links + f.breite / 2 > g.rechts) f.links = g.rechts - f.breite / 2;
    if (f.oben + f.hoehe / 2 > g.unten) f.oben = g.unten - f.hoehe / 2;
    if (g.links - f.breite / 2 > f.links) f.links = g.links - f.breite / 2;
    if (f.oben < g.oben) f.oben = g.oben;
    return f;
}

QRect aufDerFlaeche(QRect aussen, const QRect& flaeche) {
    if (aussen.right() > flaeche.right()) aussen.moveRight(flaeche.right());
    if (aussen.bottom() > flaeche.bottom()) aussen.moveBottom(flaeche.bottom());
    if (aussen.left() < flaeche.left()) aussen.moveLeft(flaeche.left());
    if (aussen.top() < flaeche.top()) aussen.moveTop(flaeche.top());
    return aussen;
}

Fensterrechteck haltInNeunzigProzent(Fensterrechteck f, const QRect& primaer) {
    const double maxLinks = twips(primaer.x()) + 0.9 * twips(primaer.width());
    const double maxOben = twips(primaer.y()) + 0.9 * twips(primaer.height());
    if (f.links > maxLinks) f.links = maxLinks;
    if (f.oben > maxOben) f.oben = maxOben;
    return f;
}

bool spaltenbreiteAusText(const std::string& text, double& breite, const Spaltenmass& mass) {
    double wert = 0;
    if (text.empty() || !leseZahl(text, wert)) return false;
    const double w = rundeHalbGerade(wert) / 100.0;
    if (w >= mass.grenze || w < 0) return false;
    breite = w / mass.faktor;
    return true;
}

Sortierung naechsteSortierung(Sortierung s, int spaltenIndex) {
    if (s.schluessel != spaltenIndex - 1) {
        s.schluessel = spaltenIndex - 1;
        s.folge = 0;
        s.sortiert = true;
    } else if (s.sortiert) {
        if (s.folge == 0)
            s.folge = 1;
        else if (s.folge == 1)
            s.folge = 0;
    } else {
        s.folge = 0;
        s.sortiert = true;
    }
    return s;
}

// ---- Forms --------------------------------------------------------------------------

namespace IBModul {

QSize Aussengroesse(const QWidget* form) {
    if (!form) return {};
    const QMargins m = eigenerRahmen(form).value_or(gesehenerRahmen());
    return form->size().grownBy(m);
}

void SetzeAussengroesse(QWidget* form, QSize aussen) {
    if (!form) return;
    for (QObject* alt : form->findChildren<QObject*>(QString::fromLatin1(Rahmenausgleich::Name),
                                                    Qt::FindDirectChildrenOnly)) {
        form->removeEventFilter(alt);
        delete alt;
    }
    const std::optional<QMargins> eigen = eigenerRahmen(form);
    const QMargins m = eigen.value_or(gesehenerRahmen());
    form->resize(innengroesse(aussen, m));
    if (!eigen || (eigen->isNull() && form->isVisible())) new Rahmenausgleich(form, aussen, m);
}

void HalteAufSeinemBildschirm(QWidget* fenster) {
    if (!fenster || (fenster->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    const QScreen* bildschirm = fenster->screen();
    if (!bildschirm) bildschirm = QGuiApplication::primaryScreen();
    if (!bildschirm) return;
    QRect aussen = fenster->frameGeometry();
    aussen.setSize(Aussengroesse(fenster));
    const QRect neu = aufDerFlaeche(aussen, bildschirm->availableGeometry());
    if (neu.topLeft() != aussen.topLeft()) fenster->move(neu.topLeft());  // the frame's position
}

void LadeFensterposition(QWidget* form, const std::string& sektion, bool mitGroesse) {
    if (!form) return;
    try {
        Fensterrechteck f = zentriereUndLies(form, sektion, mitGroesse);
        f = haltAufBildschirm(f, bildschirmGrenzen(bildschirme()));
        form->move(pixel(f.links), pixel(f.oben));
    } catch (...) {
    }
}

void LadeFensterzustand(QWidget* form, const std::string& sektion) {
    if (!form) return;
    try {
        Fensterrechteck f = zentriereUndLies(form, sektion);
        f = haltInNeunzigProzent(f, primaerBildschirm());
        form->move(pixel(f.links), pixel(f.oben));
    } catch (...) {
    }
    try {
        double zustand = 0;
        if (leseZahl(LeseEinstellung(kKelmoran, sektion, "WinState", "0"), zustand)) {
            const long z = std::lround(zustand);
            Qt::WindowStates s = form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
            if (z == 1) form->setWindowState(s | Qt::WindowMinimized);
            else if (z == 2) form->setWindowState(s | Qt::WindowMaximized);
            else if (z == 0) form->setWindowState(s);
        }
    } catch (...) {
    }
}

void SpeichereFensterzustand(QWidget* form, const std::string& sektion, const std::string& zustandAnwendung) {
    if (!form) return;
    int zustand = 0;
    if (form->isMinimized())
        zustand = 1;
    else if (form->isMaximized() || form->isFullScreen())
        zustand = 2;
    if (zustand == 0) {
        const Fensterrechteck f = lage(form);
        const double werte[4] = {f.links, f.oben, f.breite, f.hoehe};
        for (int i = 0; i < 4; ++i) {
            try {
                SchreibeEinstellung(kKelmoran, sektion, kKanten[i], zahlText(werte[i]));
            } catch (...) {
            }
        }
    }
    try {
        SchreibeEinstellung(zustandAnwendung, sektion, "WinState", std::to_string(zustand));
    } catch (...) {
    }
}

void SkaliereSteuerelemente(QWidget* form, Skalierungsmass& alt, double minBreite, double minHoehe) {
    if (!form) return;
    try {
        // The smallest outer size; the frame around the inner area stays.
        const QSize rahmen = Aussengroesse(form) - form->size();
        const int breite = static_cast<int>(std::ceil(minBreite)) - rahmen.width();
        const int hoehe = static_cast<int>(std::ceil(minHoehe)) - rahmen.height();
        if (form->width() < breite || form->height() < hoehe)
            form->resize(std::max(form->width(), breite), std::max(form->height(), hoehe));
    } catch (...) {
    }
    const QSize innen = form->size();
    const std::optional<Skalierungsfaktoren> f = skalierungsfaktoren(alt, innen);
    alt = {static_cast<double>(innen.width()), static_cast<double>(innen.height())};
    if (!f) return;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (w->isWindow()) continue;
        const QWidget* eltern = w->parentWidget();
        if (eltern && eltern->layout() && eltern->layout()->indexOf(w) >= 0) continue;
        w->setGeometry(skaliere(w->geometry(), *f));
    }
}

}  // namespace IBModul

std::optional<Skalierungsfaktoren> skalierungsfaktoren(const Skalierungsmass& alt, const QSize& neu) {
    if (!(alt.breite > 0) || !(alt.hoehe > 0)) return std::nullopt;
    return Skalierungsfaktoren{neu.width() / alt.breite, neu.height() / alt.hoehe};
}

QRect skaliere(const QRect& r, const Skalierungsfaktoren& f) {
    const auto rund = [](double v) { return static_cast<int>(std::lround(v)); };
    return QRect(rund(r.x() * f.x), rund(r.y() * f.y), rund(r.width() * f.x), rund(r.height() * f.y));
}

// ---- Lists --------------------------------------------------------------------------

namespace {
QHeaderView* kopfVon(QAbstractItemView* a) {
    if (auto* t = qobject_cast<QTreeView*>(a)) return t->header();
    if (auto* t = qobject_cast<QTableView*>(a)) return t->horizontalHeader();
    return nullptr;
}
const char* const kSortiert = "vqxSortiert";
}  // namespace

QtListenansicht::QtListenansicht(QAbstractItemView* ansicht) : ansicht_(ansicht), kopf_(kopfVon(ansicht)) {}

int QtListenansicht::spaltenzahl() const { return kopf_ ? kopf_->count() : 0; }

std::string QtListenansicht::spaltenschluessel(int spalte) const {
    if (!ansicht_->model()) return {};
    return ansicht_->model()->headerData(spalte, Qt::Horizontal, SpaltenschluesselRolle).toString().toStdString();
}

double QtListenansicht::spaltenbreite(int spalte) const { return kopf_ ? kopf_->sectionSize(spalte) : 0; }

void QtListenansicht::setzeSpaltenbreite(int spalte, double breite) {
    if (kopf_) kopf_->resizeSection(spalte, static_cast<int>(rundeHalbGerade(breite)));
}

int QtListenansicht::zeilenzahl() const {
    return ansicht_->model() ? ansicht_->model()->rowCount(ansicht_->rootIndex()) : 0;
}

bool QtListenansicht::ausgewaehlt(int zeile) const {
    QItemSelectionModel* s = ansicht_->selectionModel();
    return s && s->isRowSelected(zeile, ansicht_->rootIndex());
}

Sortierung QtListenansicht::sortierung() const {
    Sortierung s;
    if (!kopf_) return s;
    s.schluessel = std::max(0, kopf_->sortIndicatorSection());
    s.folge = kopf_->sortIndicatorOrder() == Qt::DescendingOrder ? 1 : 0;
    s.sortiert = ansicht_->property(kSortiert).toBool();
    return s;
}

void QtListenansicht::setzeSortierung(const Sortierung& s) {
    if (!kopf_) return;
    const Qt::SortOrder folge = s.folge == 1 ? Qt::DescendingOrder : Qt::AscendingOrder;
    kopf_->setSortIndicator(s.schluessel, folge);
    ansicht_->setProperty(kSortiert, s.sortiert);
    if (s.sortiert) {
        kopf_->setSortIndicatorShown(true);
        if (ansicht_->model()) ansicht_->model()->sort(s.schluessel, folge);
    }
}

bool QtListenansicht::zeigeAuswahl() {
    QItemSelectionModel* s = ansicht_->selectionModel();
    if (!s) return false;
    const QModelIndexList gewaehlt = s->selectedRows();
    if (gewaehlt.isEmpty()) return false;
    ansicht_->scrollTo(gewaehlt.front());
    return true;
}

namespace IBModul {

void LeseSpaltenbreiten(Listenansicht& liste, const std::string& sektion, const Spaltenmass& mass) {
    for (int i = 0; i < liste.spaltenzahl(); ++i) {
        try {
            const std::string schluessel = liste.spaltenschluessel(i);
            if (schluessel.empty()) continue;  // nothing to find it by
            double breite = 0;
            if (spaltenbreiteAusText(LeseEinstellung(kKelmoran, sektion, schluessel, ""), breite, mass))
                liste.setzeSpaltenbreite(i, breite);
        } catch (...) {
        }
    }
}

void SpeichereSpaltenbreiten(Listenansicht& liste, const std::string& sektion, const Spaltenmass& mass) {
    for (int i = 0; i < liste.spaltenzahl(); ++i) {
        try {
            const std::string schluessel = liste.spaltenschluessel(i);
            if (schluessel.empty()) continue;
            const long long wert = static_cast<long long>(std::trunc(liste.spaltenbreite(i) * mass.faktor * 100));
            SchreibeEinstellung(kKelmoran, sektion, schluessel, std::to_string(wert));
        } catch (...) {
        }
    }
}

int ZaehleAusgewaehlte(Listenansicht& liste) {
    try {
        int n = 0;
        for (int i = 0; i < liste.zeilenzahl(); ++i)
            if (liste.ausgewaehlt(i)) ++n;
        return n;
    } catch (...) {
        return 0;
    }
}

void SortiereNachSpalte(Listenansicht& liste, int spaltenIndex) {
    try {
        liste.setzeSortierung(naechsteSortierung(liste.sortierung(), spaltenIndex));
        liste.zeigeAuswahl();
    } catch (...) {
    }
}

void LeseSpaltenbreiten(QAbstractItemView* liste, const std::string& sektion, const Spaltenmass& mass) {
    if (!liste) return;
    QtListenansicht l(liste);
    LeseSpaltenbreiten(l, sektion, mass);
}

void SpeichereSpaltenbreiten(QAbstractItemView* liste, const std::string& sektion, const Spaltenmass& mass) {
    if (!liste) return;
    QtListenansicht l(liste);
    SpeichereSpaltenbreiten(l, sektion, mass);
}

int ZaehleAusgewaehlte(QAbstractItemView* liste) {
    if (!liste) return 0;
    QtListenansicht l(liste);
    return ZaehleAusgewaehlte(l);
}

void SortiereNachSpalte(QAbstractItemView* liste, int spaltenIndex) {
    if (!liste) return;
    QtListenansicht l(liste);
    SortiereNachSpalte(l, spaltenIndex + 1);
}

int DockPositionAusBereich(Qt::DockWidgetArea bereich) {
    switch (bereich) {
        case Qt::LeftDockWidgetArea: return 0;
        case Qt::RightDockWidgetArea: return 1;
        case Qt::TopDockWidgetArea: return 2;
        default: return 3;
    }
}

Qt::DockWidgetArea DockBereichAusPosition(int position) {
    switch (position) {
        case 0: return Qt::LeftDockWidgetArea;
        case 1: return Qt::RightDockWidgetArea;
        case 2: return Qt::TopDockWidgetArea;
        default: return Qt::BottomDockWidgetArea;
    }
}

void SpeichereDockposition(QDockWidget* pane, const std::string& sektion, const std::string& anwendung) {
    if (!pane) return;
    const bool schwebt = pane->isFloating();
    QRect r;
    int position = 0;
    auto* hauptfenster = qobject_cast<QMainWindow*>(pane->parentWidget());
    try {
        if (schwebt)
            r = pane->frameGeometry();  // screen coordinates of the floating frame
        else if (hauptfenster)
            r = pane->geometry();  // within the main window
        if (hauptfenster) position = DockPositionAusBereich(hauptfenster->dockWidgetArea(pane));
    } catch (...) {
        r = QRect();
    }
    try {
        const std::string koord = std::to_string(r.x()) + "\t" + std::to_string(r.y()) + "\t" +
                                  std::to_string(r.isNull() ? 0 : r.x() + r.width()) + "\t" +
                                  std::to_string(r.isNull() ? 0 : r.y() + r.height());
        SchreibeEinstellung(anwendung, sektion, "DockKoord", koord);
    } catch (...) {
    }
    try {
        SchreibeEinstellung(anwendung, sektion, "DockPos", std::to_string(position));
    } catch (...) {
    }
    try {
        SchreibeEinstellung(anwendung, sektion, "DockFloat", schwebt ? "1" : "0");
    } catch (...) {
    }
}

void SetzeDropdownHoehe(QComboBox* kombi, int hoehe) {
    if (!kombi) return;
    try {
        int zeile = kombi->count() > 0 && kombi->view() ? kombi->view()->sizeHintForRow(0) : 0;
        if (zeile <= 0) zeile = kombi->fontMetrics().height();
        const int listenHoehe = hoehe - kombi->sizeHint().height();
        kombi->setMaxVisibleItems(std::max(1, listenHoehe / std::max(1, zeile)));
    } catch (...) {
    }
}

int TitelleistenBreite(const QWidget* fenster, int knoepfe) {
    QFont fett = fenster->font();
    fett.setBold(true);
    const QStyle* stil = fenster->style();
    const int knopf = stil->pixelMetric(QStyle::PM_TitleBarButtonSize, nullptr, fenster) + 4;
    const int symbol = stil->pixelMetric(QStyle::PM_SmallIconSize, nullptr, fenster);
    // Window managers draw titles a little larger than the dialog's text and
    // keep a margin at both ends: a quarter more than the text needs.
    const int text = QFontMetrics(fett).horizontalAdvance(fenster->windowTitle()) * 5 / 4;
    return text + symbol + knoepfe * knopf + 2 * 12;
}

void MindestbreiteFuerTitel(QWidget* fenster, int knoepfe) {
    // An explicit minimum width replaces the layout's: keep the larger.
    int noetig = std::max(TitelleistenBreite(fenster, knoepfe), fenster->minimumWidth());
    if (const QLayout* l = fenster->layout()) noetig = std::max(noetig, l->totalMinimumSize().width());
    fenster->setMinimumWidth(noetig);
}

}  // namespace IBModul
}  // namespace vqx
