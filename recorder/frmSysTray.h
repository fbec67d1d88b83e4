#pragma once
// The program's icon in the notification area with its popup menu, tip text
// and balloon notifications. The form itself is never shown; the owner fills
// the menu and handles the events. Where the desktop has no notification area
// the form still keeps its menu and tip, and simply shows no icon.
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <vector>

class QAction;
class QMenu;

namespace vqx {

class frmSysTray : public QObject {
    Q_OBJECT

public:
    // The shell's notification codes that Rueckruf decodes.
    enum Code {
        MausBewegt = 512,
        LinksGedrueckt = 513,
        LinksLosgelassen = 514,
        LinksDoppelklick = 515,
        RechtsGedrueckt = 516,
        RechtsLosgelassen = 517,
        RechtsDoppelklick = 518,
        BallonGezeigt = 1026,
        BallonVersteckt = 1027,
        BallonAbgelaufen = 1028,
        BallonGeklickt = 1029,
    };
    static constexpr int TipKapazitaet = 128;  // characters, the terminating NUL included

    explicit frmSysTray(QObject* parent = nullptr);
    ~frmSysTray() override;  // the icon goes with the form

    // The icon goes now and no event is raised any more; the form and its
    // menu go once control is back in the event loop, since one of their
    // handlers may be on the stack.
    void Entlade();

    // Does nothing where there is no notification area.
    void ShowBalloonTip(const QString& sMessage, const QString& sTitle, int eIcon, double lTimeOutMs);

    QString ToolTip() const { return tip_; }
    // At most 127 characters arrive; an empty text keeps the previous tip.
    void setToolTip(const QString& sTip);

    QIcon IconHandle() const { return icon_; }
    void setIconHandle(const QIcon& hIcon);

    // The first call uses element 0, each later one adds an element at the end.
    int AddMenuItem(const QString& sCaption, const QString& sKey, bool bDefault = false);
    bool IsCheckedMenuItem(int lIndex) const;
    void CheckMenuItem(int lIndex, bool bState);
    void EnableMenuItem(int lIndex, bool bState);
    void RemoveMenuItem(int iIndex);
    int DefaultMenuIndex() const { return defaultIndex_; }
    void setDefaultMenuIndex(int lIndex);
    // Opens the popup menu at the mouse, the default entry in bold. A choice
    // raises MenuClick after the menu has closed.
    void ShowMenu();

    // Reading the menu (the owner and tests).
    int MenuItemCount() const { return static_cast<int>(eintraege_.size()); }
    QString MenuItemCaption(int lIndex) const;
    QString MenuItemKey(int lIndex) const;
    bool IsEnabledMenuItem(int lIndex) const;
    bool IsVisibleMenuItem(int lIndex) const;
    QAction* mnuSysTray(int lIndex) const;
    QMenu* mnuPopup() const { return menu_; }

    // Whether an icon is shown (false where the desktop has no tray).
    bool SymbolVorhanden() const { return symbol_ != nullptr; }

    // The shell's notification with its code; raises the matching event.
    void Rueckruf(int code);

signals:
    void SysTrayMouseDown(int eButton);
    void SysTrayMouseUp(int eButton);
    void SysTrayMouseMove();
    void SysTrayDoubleClick(int eButton);
    void MenuClick(int lIndex, const QString& sKey);
    void BalloonShow();
    void BalloonHide();
    void BalloonTimeOut();
    void BalloonClicked();

private:
    bool gueltig(int lIndex) const { return lIndex >= 0 && lIndex < MenuItemCount(); }
    void setzeBeschriftung(int lIndex, const QString& text);
    void zeichneStandard();
    void aktiviert(QSystemTrayIcon::ActivationReason grund);

    QMenu* menu_ = nullptr;
    std::vector<QAction*> eintraege_;
    std::vector<QString> schluessel_;
    std::vector<QString> beschriftungen_;  // as given: "-" for a separator
    bool ersterVergeben_ = false;
    int defaultIndex_ = 0;
    QString tip_;
    QIcon icon_;
    QSystemTrayIcon* symbol_ = nullptr;
};

}  // namespace vqx
