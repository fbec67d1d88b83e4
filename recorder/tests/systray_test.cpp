#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QFont>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <map>

#include "recorder/Hauptfensterbasis.h"
#include "recorder/frmSysTray.h"
#include "platform/meldung.h"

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
    // A separator is a line only: a menu would draw its text beside it.
    EXPECT_EQ(tray.mnuSysTray(2)->text(), QString());
    EXPECT_EQ(tray.MenuItemCaption(2), QStringLiteral("-"));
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

    // A separator moving up stays a bare line, and gives its place back to text.
    frmSysTray t2;
    for (const char* t : {"A", "B", "-", "D"}) t2.AddMenuItem(t, QString());
    t2.RemoveMenuItem(1);
    EXPECT_TRUE(t2.mnuSysTray(1)->isSeparator());
    EXPECT_EQ(t2.mnuSysTray(1)->text(), QString());
    EXPECT_EQ(t2.MenuItemCaption(1), QStringLiteral("-"));
    t2.RemoveMenuItem(1);
    EXPECT_FALSE(t2.mnuSysTray(1)->isSeparator());
    EXPECT_EQ(t2.mnuSysTray(1)->text(), QStringLiteral("D"));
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
    EXPECT_EQ(klick.size(), 0);  // raised once the menu's own handler has returned
    QCoreApplication::processEvents();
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

// The smallest main window: its unload as every edition's (the icon goes,
// then the program ends).
class Fenster : public Hauptfensterbasis {
public:
    explicit Fenster(std::map<std::string, std::string>& werte)
        : Hauptfensterbasis(art(werte), nullptr) {
        setWindowTitle(QStringLiteral("rec_test"));
        BaueInfobereich(QString(), QString(), 30);
        Programmende = [this] { ++enden; };
    }
    void BefehlAusfuehren(int) override {}
    void ZeigeHilfe() override {}
    void AktualisiereBefehlszustand() override {}
    void Form_Unload() override {
        if (entladen_) return;
        entladen_ = true;
        EntferneSysTray();
        hide();
        Programmende();
    }
    using Hauptfensterbasis::BaueSysTray;
    int enden = 0;

private:
    static Hauptfensterart art(std::map<std::string, std::string>& werte) {
        Hauptfensterart a;
        a.Platzsektion = "Testfenster";
        a.Lese = [&werte](const char* s, const char* k, const char* v) {
            auto it = werte.find(std::string(s) + "/" + k);
            return it == werte.end() ? std::string(v) : it->second;
        };
        a.Schreibe = [&werte](const char* s, const char* k, const std::string& w) {
            werte[std::string(s) + "/" + k] = w;
        };
        return a;
    }
};

// The question before quitting, answered "Ja" in a modal loop of its own
// as a message box would.
class ModaleAntwort : public Meldungsanzeige {
public:
    ModaleAntwort() : vorher_(meldungsanzeige()) { setzeMeldungsanzeige(this); }
    ~ModaleAntwort() override { setzeMeldungsanzeige(vorher_); }
    int zeige(const std::string& text, int, int) override {
        fragen.push_back(text);
        QDialog box;
        QTimer::singleShot(20, &box, &QDialog::accept);
        box.exec();
        return meldung::ErgebnisJa;
    }
    int zeigeSystem(const std::string& text, int stil) override { return zeige(text, stil, 0); }
    std::vector<std::string> fragen;

private:
    Meldungsanzeige* vorher_;
};

// "Kelmoran VQX beenden" chosen with the mouse in the open menu: the question
// and the unload, which takes the icon's form and its menu, must not run
// while the menu's own release handler is still on the stack.
TEST(SysTray, BeendenAusDemGeoeffnetenMenue) {
    ModaleAntwort antwort;
    std::map<std::string, std::string> werte;
    Fenster f(werte);
    f.BaueSysTray(QStringLiteral("rec_test"));
    QPointer<frmSysTray> tray = f.SysTray();
    ASSERT_TRUE(tray);
    ASSERT_EQ(tray->MenuItemKey(7), QStringLiteral("Beenden"));
    QPointer<QMenu> menue = tray->mnuPopup();
    menue->popup(QPoint(200, 200));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menue));
    // Through the menu's window, as the platform delivers a click.
    const QPoint mitte = menue->actionGeometry(tray->mnuSysTray(7)).center();
    QWindow* fenster = menue->windowHandle();
    ASSERT_TRUE(fenster);
    QTest::mouseMove(fenster, mitte);
    QTest::mousePress(fenster, Qt::LeftButton, {}, mitte);
    // The release as the platform hands it to the menu's window, without
    // the event processing QTest adds after it.
    QMouseEvent los(QEvent::MouseButtonRelease, mitte, menue->mapToGlobal(mitte), Qt::LeftButton,
                    Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(fenster, &los);
    // Nothing of the quit ran inside the menu's release handler: there the
    // question's own loop and the unload after it corrupted the heap (inside
    // Qt's code, which the sanitizers do not watch; a plain build aborted at
    // the end of this test).
    EXPECT_FALSE(f.IstEntladen());
    EXPECT_TRUE(antwort.fragen.empty());
    QTRY_VERIFY(f.IstEntladen());
    ASSERT_EQ(antwort.fragen.size(), 1u);
    EXPECT_EQ(antwort.fragen[0], "Möchten Sie rec_test beenden?");
    EXPECT_EQ(f.enden, 1);
    EXPECT_EQ(f.SysTray(), nullptr);  // the icon went with the unload
    QTRY_VERIFY(!tray);               // and the form with its menu after it
    EXPECT_FALSE(menue);
}

}  // namespace
}  // namespace vqx
