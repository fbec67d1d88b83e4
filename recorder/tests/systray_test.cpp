#include <QAction>
#include <QFont>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "recorder/frmSysTray.h"

namespace vqx {
namespace {

TEST(SysTray, MenueeintraegeNachIndex) {
    frmSysTray tray;
    EXPECT_EQ(tray.MenuItemCount(), 1);  // element 0 exists from the start
    EXPECT_FALSE(tray.IsVisibleMenuItem(0));
    EXPECT_EQ(tray.AddMenuItem("A", "a"), 0);
    EXPECT_EQ(tray.AddMenuItem("B", "b", true), 1);
    EXPECT_EQ(tray.AddMenuItem("-", ""), 2);
    EXPECT_EQ(tray.AddMenuItem("D", "d"), 3);
    EXPECT_TRUE(tray.IsVisibleMenuItem(0));
    EXPECT_TRUE(tray.mnuSysTray(2)->isSeparator());
    EXPECT_EQ(tray.DefaultMenuIndex(), 1);
    EXPECT_TRUE(tray.mnuSysTray(1)->font().bold());
    EXPECT_FALSE(tray.mnuSysTray(0)->font().bold());

    tray.setDefaultMenuIndex(9);  // beyond the last entry
    EXPECT_EQ(tray.DefaultMenuIndex(), 0);
    EXPECT_TRUE(tray.mnuSysTray(0)->font().bold());

    EXPECT_FALSE(tray.IsCheckedMenuItem(-1));
    tray.CheckMenuItem(-1, true);
    tray.CheckMenuItem(4, true);
    tray.EnableMenuItem(99, false);
    for (int i = 0; i < tray.MenuItemCount(); ++i) EXPECT_FALSE(tray.IsCheckedMenuItem(i));
    tray.CheckMenuItem(3, true);
    EXPECT_TRUE(tray.IsCheckedMenuItem(3));
    tray.CheckMenuItem(3, false);
    EXPECT_FALSE(tray.IsCheckedMenuItem(3));
}

TEST(SysTray, EntfernenRuecktNach) {
    frmSysTray tray;
    for (const char* t : {"A", "B", "C", "D"}) tray.AddMenuItem(t, QString(t).toLower());
    tray.CheckMenuItem(2, true);
    tray.EnableMenuItem(3, false);
    tray.RemoveMenuItem(2);
    ASSERT_EQ(tray.MenuItemCount(), 3);
    EXPECT_EQ(tray.MenuItemCaption(2), QStringLiteral("D"));
    EXPECT_EQ(tray.MenuItemKey(2), QStringLiteral("d"));
    EXPECT_TRUE(tray.IsCheckedMenuItem(2));  // checks and states stay with their places
    EXPECT_TRUE(tray.IsEnabledMenuItem(2));
    tray.RemoveMenuItem(0);
    EXPECT_EQ(tray.MenuItemCount(), 3);
    EXPECT_EQ(tray.MenuItemCaption(0), QString());
    tray.RemoveMenuItem(7);  // outside: ignored
    EXPECT_EQ(tray.MenuItemCount(), 3);
}

TEST(SysTray, EreignisseAusDenRueckrufcodes) {
    frmSysTray tray;
    QSignalSpy runter(&tray, &frmSysTray::SysTrayMouseDown);
    QSignalSpy hoch(&tray, &frmSysTray::SysTrayMouseUp);
    QSignalSpy doppelt(&tray, &frmSysTray::SysTrayDoubleClick);
    QSignalSpy ballon(&tray, &frmSysTray::BalloonClicked);
    for (int code : {513, 514, 515, 516, 517, 518, 519, 520, 521, 1029, 77}) tray.Rueckruf(code);
    ASSERT_EQ(runter.size(), 2);
    EXPECT_EQ(runter[0][0].toInt(), 1);
    EXPECT_EQ(runter[1][0].toInt(), 2);
    ASSERT_EQ(hoch.size(), 2);
    EXPECT_EQ(hoch[1][0].toInt(), 2);
    EXPECT_EQ(doppelt.size(), 2);  // the middle button (519-521) raised nothing
    EXPECT_EQ(ballon.size(), 1);

    QSignalSpy klick(&tray, &frmSysTray::MenuClick);
    tray.AddMenuItem("&Kelmoran VQX anzeigen", "Open", true);
    tray.AddMenuItem("&Kelmoran VQX beenden", "Beenden");
    tray.mnuSysTray(1)->trigger();
    ASSERT_EQ(klick.size(), 1);
    EXPECT_EQ(klick[0][0].toInt(), 1);
    EXPECT_EQ(klick[0][1].toString(), QStringLiteral("Beenden"));
}

TEST(SysTray, TipUndBallon) {
    frmSysTray tray;
    tray.setToolTip(QString(200, QLatin1Char('x')));
    EXPECT_EQ(tray.ToolTip().size(), 127);
    tray.setToolTip(QStringLiteral("rec_ib (/opt/vqx/)"));
    tray.setToolTip(QString());  // keeps the previous tip
    EXPECT_EQ(tray.ToolTip(), QStringLiteral("rec_ib (/opt/vqx/)"));
    // Without a notification area nothing shows and nothing fails.
    tray.ShowBalloonTip(QStringLiteral("Text"), QStringLiteral("Titel"), 1, 5000);
    tray.ShowMenu();
}

}  // namespace
}  // namespace vqx
