/*
 * Puts an icon into the notification area and turns what happens there into signals for the owner.
 * Qt's activations are translated into shell codes and go through Rueckruf, which emits the
 * matching signal. The menu lives in three parallel vectors for actions, keys and captions, which
 * must keep the same length and order because one index serves them all. Without a notification
 * area symbol_ stays null, and the menu, tip and icon are still kept.
 */
#include "recorder/frmSysTray.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>
#include <QCursor>
#include <QMenu>
#include <QStyle>
#include <cmath>

namespace vqx {

frmSysTray::frmSysTray(QObject* parent) : QObject(parent) {
    // The menu gets no parent, since this form is no widget. The destructor has to delete it.
    menu_ = new QMenu(QStringLiteral("&Popup"));
    connect(menu_, &QMenu::triggered, this, [this](QAction* a) {
        for (int i = 0; i < MenuItemCount(); ++i)
            if (eintraege_[static_cast<std::size_t>(i)] == a) {
                // Raised once the menu has closed and its mouse handler has
                // returned: a choice may end the program and take this form
                // and its menu with it. Queued on the application, so no
                // event of this form is on the stack either.
                QPointer<frmSysTray> selbst(this);
                // Copied now, because the entry may be renumbered or removed before the queued
                // call runs.
                const QString schluessel = schluessel_[static_cast<std::size_t>(i)];
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [selbst, i, schluessel] {
                        if (selbst) emit selbst->MenuClick(i, schluessel);
                    },
                    Qt::QueuedConnection);
                return;
            }
    });
    // Element 0 exists from the start, empty and hidden until it is handed out.
    QAction* null = menu_->addAction(QString());
    null->setVisible(false);
    eintraege_.push_back(null);
    schluessel_.emplace_back();
    beschriftungen_.emplace_back();

    icon_ = QApplication::windowIcon();
    if (icon_.isNull() && qApp) icon_ = qApp->style()->standardIcon(QStyle::SP_ComputerIcon);
    // TipKapazitaet counts the terminating NUL, so 127 characters remain for the text.
    tip_ = QApplication::applicationDisplayName().left(TipKapazitaet - 1);

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        symbol_ = new QSystemTrayIcon(icon_, this);
        symbol_->setToolTip(tip_);
        connect(symbol_, &QSystemTrayIcon::activated, this, &frmSysTray::aktiviert);
        connect(symbol_, &QSystemTrayIcon::messageClicked, this, [this] { Rueckruf(BallonGeklickt); });
        symbol_->show();
    }
}

frmSysTray::~frmSysTray() {
    if (symbol_) symbol_->hide();
    delete menu_;
}

// Blocking the signals also silences a MenuClick that is already queued: should it run before the
// deletion, its emit reaches nobody.
void frmSysTray::Entlade() {
    if (symbol_) symbol_->hide();
    menu_->hide();
    blockSignals(true);
    deleteLater();
}

// Qt reports a click as one event, whereas the owner expects press and release. A left click thus
// raises SysTrayMouseDown(1) and then SysTrayMouseUp(1).
void frmSysTray::aktiviert(QSystemTrayIcon::ActivationReason grund) {
    switch (grund) {
        case QSystemTrayIcon::Trigger:
            Rueckruf(LinksGedrueckt);
            Rueckruf(LinksLosgelassen);
            break;
        case QSystemTrayIcon::Context:
            Rueckruf(RechtsGedrueckt);
            Rueckruf(RechtsLosgelassen);
            break;
        case QSystemTrayIcon::DoubleClick:
            Rueckruf(LinksDoppelklick);
            break;
        default:
            break;  // the middle button raises nothing
    }
}

// In the mouse signals 1 stands for the left button and 2 for the right one. Unknown codes are
// ignored.
void frmSysTray::Rueckruf(int code) {
    switch (code) {
        case MausBewegt: emit SysTrayMouseMove(); break;
        case LinksGedrueckt: emit SysTrayMouseDown(1); break;
        case LinksLosgelassen: emit SysTrayMouseUp(1); break;
        case LinksDoppelklick: emit SysTrayDoubleClick(1); break;
        case RechtsGedrueckt: emit SysTrayMouseDown(2); break;
        case RechtsLosgelassen: emit SysTrayMouseUp(2); break;
        case RechtsDoppelklick: emit SysTrayDoubleClick(2); break;
        case BallonGezeigt: emit BalloonShow(); break;
        case BallonVersteckt: emit BalloonHide(); break;
        case BallonAbgelaufen: emit BalloonTimeOut(); break;
        case BallonGeklickt: emit BalloonClicked(); break;
        default: break;
    }
}

// Only the low four bits of eIcon choose the picture, so 0x12 gives 2, the warning. A timeout that
// is negative, not finite or beyond the int range becomes 10000 ms. BalloonShow is raised as soon
// as the message is handed over, without waiting for the desktop to show it.
void frmSysTray::ShowBalloonTip(const QString& sMessage, const QString& sTitle, int eIcon, double lTimeOutMs) {
    if (!symbol_) return;
    QSystemTrayIcon::MessageIcon bild = QSystemTrayIcon::NoIcon;
    switch (eIcon & 0x0F) {
        case 1: bild = QSystemTrayIcon::Information; break;
        case 2: bild = QSystemTrayIcon::Warning; break;
        case 3: bild = QSystemTrayIcon::Critical; break;
        default: break;
    }
    int ms = 10000;
    if (std::isfinite(lTimeOutMs) && lTimeOutMs >= 0 && lTimeOutMs <= 2147483647.0)
        ms = static_cast<int>(std::nearbyint(lTimeOutMs));
    symbol_->showMessage(sTitle.left(63), sMessage.left(255), bild, ms);
    Rueckruf(BallonGezeigt);
}

void frmSysTray::setToolTip(const QString& sTip) {
    if (sTip.isEmpty()) return;
    tip_ = sTip.left(TipKapazitaet - 1);
    if (symbol_) symbol_->setToolTip(tip_);
}

void frmSysTray::setIconHandle(const QIcon& hIcon) {
    // cacheKey tells whether both share the same icon data, not whether they look alike. Two icons
    // loaded separately from one picture count as different.
    if (hIcon.cacheKey() == icon_.cacheKey()) return;
    icon_ = hIcon;
    if (symbol_) symbol_->setIcon(icon_);
}

// Does no range check, so callers must pass a valid index. The caption is stored as given, because
// RemoveMenuItem needs the "-" to move a separator up.
void frmSysTray::setzeBeschriftung(int lIndex, const QString& text) {
    const auto i = static_cast<std::size_t>(lIndex);
    beschriftungen_[i] = text;
    // A separator is a line only: a menu would show its text beside it.
    const bool trenner = text == QLatin1String("-");
    eintraege_[i]->setSeparator(trenner);
    eintraege_[i]->setText(trenner ? QString() : text);
}

// Returns the index of the new entry: three calls on a fresh menu give 0, 1 and 2. The first call
// only takes over the hidden element 0, while later ones extend all three vectors together.
int frmSysTray::AddMenuItem(const QString& sCaption, const QString& sKey, bool bDefault) {
    int index;
    if (!ersterVergeben_) {
        ersterVergeben_ = true;
        index = 0;
    } else {
        eintraege_.push_back(menu_->addAction(QString()));
        schluessel_.emplace_back();
        beschriftungen_.emplace_back();
        index = MenuItemCount() - 1;
    }
    eintraege_[static_cast<std::size_t>(index)]->setVisible(true);
    schluessel_[static_cast<std::size_t>(index)] = sKey;
    setzeBeschriftung(index, sCaption);
    if (bDefault) defaultIndex_ = index;
    zeichneStandard();
    return index;
}

bool frmSysTray::IsCheckedMenuItem(int lIndex) const {
    return gueltig(lIndex) && eintraege_[static_cast<std::size_t>(lIndex)]->isChecked();
}

void frmSysTray::CheckMenuItem(int lIndex, bool bState) {
    if (!gueltig(lIndex)) return;
    QAction* a = eintraege_[static_cast<std::size_t>(lIndex)];
    // An action shows a check mark only if it is checkable. It becomes so with the first check,
    // and an entry that was never checked stays plain.
    if (bState) a->setCheckable(true);
    a->setChecked(bState);
}

void frmSysTray::EnableMenuItem(int lIndex, bool bState) {
    if (gueltig(lIndex)) eintraege_[static_cast<std::size_t>(lIndex)]->setEnabled(bState);
}

// Element 0 is never taken out: its caption is emptied and its key stays. For a later index the
// contents move up and the last action goes. Removing 1 from A, B, C, D leaves A, C, D.
void frmSysTray::RemoveMenuItem(int iIndex) {
    if (!gueltig(iIndex)) return;
    if (iIndex == 0) {
        setzeBeschriftung(0, QString());
        return;
    }
    // Captions and keys move up one place; checks and enabled states stay.
    for (int i = iIndex; i < MenuItemCount() - 1; ++i) {
        setzeBeschriftung(i, beschriftungen_[static_cast<std::size_t>(i) + 1]);
        schluessel_[static_cast<std::size_t>(i)] = schluessel_[static_cast<std::size_t>(i) + 1];
    }
    QAction* letzte = eintraege_.back();
    menu_->removeAction(letzte);
    // removeAction only detaches the action from the menu and does not delete it.
    delete letzte;
    eintraege_.pop_back();
    schluessel_.pop_back();
    beschriftungen_.pop_back();
    zeichneStandard();
}

void frmSysTray::setDefaultMenuIndex(int lIndex) {
    defaultIndex_ = gueltig(lIndex) ? lIndex : 0;
    zeichneStandard();
}

// Bold follows the position in defaultIndex_, not a particular entry. If that index has fallen off
// the end, no entry is bold and the menu has no default action.
void frmSysTray::zeichneStandard() {
    for (int i = 0; i < MenuItemCount(); ++i) {
        QAction* a = eintraege_[static_cast<std::size_t>(i)];
        QFont f = a->font();
        f.setBold(i == defaultIndex_);
        a->setFont(f);
    }
    menu_->setDefaultAction(gueltig(defaultIndex_) ? eintraege_[static_cast<std::size_t>(defaultIndex_)] : nullptr);
}

void frmSysTray::ShowMenu() {
    zeichneStandard();
    // popup() returns at once. The choice arrives later through the triggered connection made in
    // the constructor.
    menu_->popup(QCursor::pos());
}

QString frmSysTray::MenuItemCaption(int lIndex) const {
    return gueltig(lIndex) ? beschriftungen_[static_cast<std::size_t>(lIndex)] : QString();
}

QString frmSysTray::MenuItemKey(int lIndex) const {
    return gueltig(lIndex) ? schluessel_[static_cast<std::size_t>(lIndex)] : QString();
}

bool frmSysTray::IsEnabledMenuItem(int lIndex) const {
    return gueltig(lIndex) && eintraege_[static_cast<std::size_t>(lIndex)]->isEnabled();
}

// Tells whether the entry is set visible, not whether the menu is open. Element 0 is false here
// until the first AddMenuItem.
bool frmSysTray::IsVisibleMenuItem(int lIndex) const {
    return gueltig(lIndex) && eintraege_[static_cast<std::size_t>(lIndex)]->isVisible();
}

QAction* frmSysTray::mnuSysTray(int lIndex) const {
    return gueltig(lIndex) ? eintraege_[static_cast<std::size_t>(lIndex)] : nullptr;
}

}  // namespace vqx
