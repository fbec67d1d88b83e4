#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/einstellungen/einstellungen.h"
#include "ib/kern/optionen.h"
#include "ib/fenster/IB_Hauptfenster.h"
#include "recorder/frmMonitor.h"
#include "recorder/frmSysTray.h"
#include "recorder/hauptfensterrechnung.h"
#include "ib/fenster/tests/fensterhilfe.h"
#include "ib/dialoge/frmIBBrokerOptionen.h"
#include "formulare/hilfe.h"
#include "formulare/tests/modalhilfe.h"

namespace vqx {
namespace {

using IBModul::AppName;
using IBModul::LeseEinstellung;
using IBModul::SchreibeEinstellung;

class HauptfensterTest : public ::testing::Test {
protected:
    void SetUp() override {
        fenster_ = std::make_unique<IB_Hauptfenster>();
        fenster_->Programmende = [this] { ++programmende_; };
    }
    void TearDown() override {
        fenster_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    IB_Hauptfenster& f() { return *fenster_; }
    static void abarbeiten() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    int paneAnzahl() {
        int n = 0;
        for (QDockWidget* d : f().findChildren<QDockWidget*>())
            if (d->objectName() == QLatin1String("Pane1")) ++n;
        return n;
    }
    std::string letzteStatuszeile() {
        const int n = f().LStatusmeldungen->topLevelItemCount();
        return n ? f().LStatusmeldungen->topLevelItem(n - 1)->text(1).toStdString() : std::string();
    }

    test::Umgebung umgebung_;
    test::Beantworter antworten_;
    std::unique_ptr<IB_Hauptfenster> fenster_;
    int programmende_ = 0;
};

TEST_F(HauptfensterTest, BefehlstabelleMitTextenHinweisenUndZustand) {
    struct Befehl {
        int id;
        const char* text;
        const char* tip;
        const char* beschreibung;
        bool aktiv;
        bool haken;
    };
    const Befehl tabelle[] = {
        {1020, "Titel zufügen", "Titel zur Aufzeichnung auswählen", nullptr, false, false},
        {1021, "Verwaltung", "Titel, Daten und Einstellungen verwalten", nullptr, false, false},
        {1026, "Monitor", "Monitor", nullptr, true, true},
        {1033, "Optionen", "Werkzeuge", nullptr, true, false},
        {1022, "Dateninspektor", "Dateninspektor", nullptr, false, false},
        {1037, "Daten aller aktiven Titel nachladen", "Daten der aktiven Titel nachladen", nullptr, false, false},
        {1028, "Allgemeine Einstellungen...", "Einstellungen", "VQX für IB einstellen", false, false},
        {1038, "Kontrakte verwalten...", "Kontrakte verwalten...", nullptr, false, false},
        {1024, "Verbindung zu IB einstellen...", "Verbindungs-Einstellungen zu IB", nullptr, true, false},
        {1041, "Einstellungen lokal speichern", "Einstellungen lokal speichern", nullptr, true, true},
        {1039, "Platzsparende Oberfläche", "Platzsparende Oberfläche", nullptr, true, true},
        {1027, "Statusmeldungen löschen", "Statusmeldungen löschen", nullptr, true, false},
        {1035, "Info/Hilfe", "Menu Hilfe", nullptr, true, false},
        {1023, "Info über VQX", "Info", nullptr, true, false},
        {1025, "Hilfe zu Kelmoran VQX öffnen", "Hilfe anzeigen", nullptr, true, false},
        {1040, "Speicherordner", "Speicherordner", nullptr, true, false},
    };
    EXPECT_EQ(f().Befehlstabelle().size(), std::size(tabelle));
    for (const Befehl& b : tabelle) {
        QAction* a = f().Befehl(b.id);
        ASSERT_NE(a, nullptr) << b.id;
        EXPECT_EQ(a->text().toStdString(), b.text) << b.id;
        EXPECT_EQ(a->toolTip().toStdString(), b.tip) << b.id;
        EXPECT_EQ(a->statusTip().toStdString(), b.beschreibung ? b.beschreibung : b.tip) << b.id;
        EXPECT_EQ(a->isEnabled(), b.aktiv) << b.id;
        EXPECT_EQ(a->isCheckable(), b.haken) << b.id;
    }

    // Order and groups: a separator before each entry that begins a group.
    auto folge = [](const QList<QAction*>& aktionen) {
        std::vector<int> ids;
        for (QAction* a : aktionen) ids.push_back(a->isSeparator() ? 0 : a->data().toInt());
        return ids;
    };
    EXPECT_EQ(folge(f().Werkzeuge->actions()), (std::vector<int>{1020, 1021, 0, 1026, 1033, 0, 1035}));
    EXPECT_EQ(folge(f().Befehl(1033)->menu()->actions()),
              (std::vector<int>{1022, 1037, 0, 1028, 1038, 1024, 0, 1041, 0, 1039, 0, 1027}));
    EXPECT_EQ(folge(f().Befehl(1035)->menu()->actions()), (std::vector<int>{1023, 1025, 0, 1040}));

    // A waiting command does nothing; a hook enables its command.
    f().BefehlAusfuehren(1028);
    int einstellungen = 0, nachladen = 0;
    Hauptfensterbefehle b;
    b.ZeigeEinstellungen = [&] { ++einstellungen; };
    b.DatenpflegeAktiveTitel = [&] { ++nachladen; };
    f().SetzeBefehle(b);
    EXPECT_TRUE(f().Befehl(1028)->isEnabled());
    EXPECT_TRUE(f().Befehl(1037)->isEnabled());
    EXPECT_FALSE(f().Befehl(1020)->isEnabled());
    f().Befehl(1028)->trigger();
    f().Befehl(1037)->trigger();
    EXPECT_EQ(einstellungen, 1);
    EXPECT_EQ(nachladen, 1);
}

TEST_F(HauptfensterTest, InfobereichUndStatuslisteTeilenDenPlatz) {
    f().show();
    f().resize(500, 400);
    abarbeiten();
    const int rest = f().height() - f().centralWidget()->height();
    struct Fall {
        int mitte;
        int info;
        bool status;
    };
    const Fall faelle[] = {{300, 70, true}, {60, 60, false}, {75, 70, false}, {76, 70, true}, {200, 70, true}};
    for (const Fall& fall : faelle) {
        f().resize(500, rest + fall.mitte);
        abarbeiten();
        ASSERT_EQ(f().centralWidget()->height(), fall.mitte);
        EXPECT_EQ(f().ClientRahmen->height(), fall.info) << fall.mitte;
        EXPECT_EQ(!f().StatusmeldungenRahmen->isHidden(), fall.status) << fall.mitte;
        if (fall.status) {
            EXPECT_EQ(f().StatusmeldungenRahmen->y(), fall.info);
            EXPECT_EQ(f().StatusmeldungenRahmen->height(), fall.mitte - fall.info);
        }
    }
}

// Every picture of the bar fills its 22 × 22 pixels, so the captions under
// them stand on one line ("Monitor" sat higher with a smaller picture).
TEST_F(HauptfensterTest, BildchenDerLeisteHabenEineGroesse) {
    int bildchen = 0;
    for (QAction* a : f().Werkzeuge->actions()) {
        if (a->isSeparator()) continue;
        ++bildchen;
        EXPECT_EQ(a->icon().pixmap(QSize(22, 22)).size(), QSize(22, 22)) << a->text().toStdString();
    }
    EXPECT_EQ(bildchen, 5);
}

// The monitor opens at a useful height, the design-size window growing for
// it, and comes back at the height the user gave it.
TEST_F(HauptfensterTest, MonitorOeffnetHochGenugUndBehaeltSeineHoehe) {
    f().show();
    abarbeiten();
    const int vorher = f().height();
    f().SchalteMonitor(true);
    abarbeiten();
    QDockWidget* pane = f().MonitorPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_GT(f().height(), vorher);
    EXPECT_GE(pane->height(), 300);
    EXPECT_GE(f().centralWidget()->height(), InfoDesignHoehe + StatusMindesthoehe);
    EXPECT_GE(pane->height() * 10,
              (pane->height() + f().centralWidget()->height()) * 4);  // about half

    f().resizeDocks({pane}, {250}, Qt::Vertical);  // the user drags the separator
    abarbeiten();
    const int gewaehlt = pane->height();
    f().SchalteMonitor(false);
    abarbeiten();
    f().SchalteMonitor(true);
    abarbeiten();
    ASSERT_NE(f().MonitorPane(), nullptr);
    EXPECT_NEAR(f().MonitorPane()->height(), gewaehlt, 2);
}

TEST_F(HauptfensterTest, KompakteAnsichtUndZurueck) {
    f().show();
    f().resize(500, 400);
    abarbeiten();
    const double design = f().Designhoehe();
    EXPECT_EQ(f().ClientRahmen->height(), design);

    f().KomprimierteAnsichtSetzen(1);
    EXPECT_EQ(f().Infohoehe(), design - 16);
    EXPECT_EQ(f().ClientRahmen->height(), design - 16);
    EXPECT_TRUE(f().txtOrdner->isHidden());
    EXPECT_EQ(f().Werkzeuge->toolButtonStyle(), Qt::ToolButtonTextOnly);
    EXPECT_EQ(LeseEinstellung(AppName, "Optionen", "KomprimierteAnsicht", ""), "1");

    f().KomprimierteAnsichtSetzen(0);
    EXPECT_EQ(f().Infohoehe(), design);
    EXPECT_EQ(f().ClientRahmen->height(), design);
    EXPECT_FALSE(f().txtOrdner->isHidden());
    EXPECT_EQ(f().Werkzeuge->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(f().Werkzeuge->iconSize(), QSize(22, 22));
    EXPECT_EQ(LeseEinstellung(AppName, "Optionen", "KomprimierteAnsicht", ""), "0");

    f().KomprimierteAnsichtSetzen(-1);  // start-up's value
    EXPECT_EQ(LeseEinstellung(AppName, "Optionen", "KomprimierteAnsicht", ""), "-1");

    // The command flips its check and switches the view.
    f().Befehl(1039)->setChecked(false);
    f().Befehl(1039)->trigger();
    EXPECT_TRUE(f().Befehl(1039)->isChecked());
    EXPECT_EQ(LeseEinstellung(AppName, "Optionen", "KomprimierteAnsicht", ""), "1");
}

TEST_F(HauptfensterTest, TitelzeileMitZaehlungUndRate) {
    test::neuerTitel("ES", "GLOBEX", true, true);
    test::neuerTitel("NQ", "GLOBEX", true, false);
    test::neuerTitel("YM", "ECBOT", false, true);
    f().TitelInfoAktualisieren(false);
    EXPECT_EQ(f().TitelinfoLabel->text().toStdString(), "2 Titel aktiviert, 1 mit Geld/Brief (0,0 Ticks/s)");
    f().ZeigeTitelInfo("12 Titel aktiviert, 5 mit Geld/Brief", 3.4f);
    EXPECT_EQ(f().TitelinfoLabel->text().toStdString(), "12 Titel aktiviert, 5 mit Geld/Brief (3,4 Ticks/s)");
}

TEST_F(HauptfensterTest, TickzahlNurBeiAenderungGezeichnet) {
    f().AnzeigeRefresh_Timer();
    EXPECT_EQ(f().LabelKurse->Zeichnungen(), 0);  // no tick yet: nothing to draw
    f().Logik().AnzahlTicks = 5;
    f().AnzeigeRefresh_Timer();
    f().AnzeigeRefresh_Timer();
    f().AnzeigeRefresh_Timer();
    EXPECT_EQ(f().LabelKurse->Zeichnungen(), 1);
    EXPECT_EQ(f().LabelKurse->text(), QStringLiteral("5"));
    f().Logik().AnzahlTicks = 6;
    f().AnzeigeRefresh_Timer();
    EXPECT_EQ(f().LabelKurse->Zeichnungen(), 2);
    EXPECT_EQ(f().LabelKurse->text(), QStringLiteral("6"));
}

TEST_F(HauptfensterTest, EinstellungsspeicherWechselAbgebrochen) {
    const std::string ordner = IBModul::Programmordner;
    // Registry -> local, cancelled.
    IBModul::LokalSettings = false;
    f().Befehl(1041)->setChecked(false);
    antworten_.antworten = {meldung::ErgebnisAbbrechen, meldung::ErgebnisOK};
    f().Befehl(1041)->trigger();
    EXPECT_FALSE(IBModul::LokalSettings);
    EXPECT_FALSE(f().Befehl(1041)->isChecked());
    EXPECT_EQ(LeseEinstellung(AppName, "Optionen", "LokalSettings", "", false, true), "0");
    ASSERT_EQ(antworten_.fragen.size(), 2u);
    EXPECT_EQ(antworten_.fragen[0].text,
              "Die Einstellungen von VQX für IB werden nun lokal im Verzeichnis '" + ordner +
                  "' in der Datei 'VQX_IB_Para.ini' gespeichert. Dies kann sinnvoll sein, wenn Sie mehrere "
                  "Instanzen von VQX für IB auf dem selben Rechner einsetzen.");
    EXPECT_EQ(antworten_.fragen[0].stil, meldung::OKAbbrechen);
    EXPECT_EQ(antworten_.fragen[1].text,
              "Sie haben gewählt, dass die Einstellungen doch weiterhin in der Registry gespeichert werden.");

    // Local -> registry, cancelled.
    antworten_.fragen.clear();
    IBModul::LokalSettings = true;
    f().Befehl(1041)->setChecked(true);
    antworten_.antworten = {meldung::ErgebnisAbbrechen, meldung::ErgebnisOK};
    f().Befehl(1041)->trigger();
    EXPECT_TRUE(IBModul::LokalSettings);
    EXPECT_TRUE(f().Befehl(1041)->isChecked());
    EXPECT_EQ(LeseEinstellung(AppName, "Optionen", "LokalSettings", "", false, true), "1");
    ASSERT_EQ(antworten_.fragen.size(), 2u);
    EXPECT_EQ(antworten_.fragen[0].text, "Die Einstellungen von VQX für IB werden wieder in der Registry gespeichert.");
    EXPECT_EQ(antworten_.fragen[1].text,
              "Sie haben gewählt, dass die Einstellungen doch weiterhin lokal gespeichert werden.");
}

TEST_F(HauptfensterTest, EinstellungsspeicherWechselBestaetigt) {
    IBModul::Optionen.BFTimeOut = 77;
    antworten_.antworten = {meldung::ErgebnisOK};
    f().Befehl(1041)->trigger();  // to the INI file
    EXPECT_TRUE(IBModul::LokalSettings);
    EXPECT_EQ(LeseEinstellung(AppName, "Optionen", "LokalSettings", "", false, true), "1");
    EXPECT_EQ(LeseEinstellung(AppName, "Optionen", "BFTimeOut", "", false, true), "77");  // all options written

    IBModul::Optionen.BFTimeOut = 88;
    antworten_.antworten = {meldung::ErgebnisOK, meldung::ErgebnisJa};
    f().Befehl(1041)->trigger();  // back to the registry, saving there
    EXPECT_FALSE(IBModul::LokalSettings);
    EXPECT_EQ(LeseEinstellung(AppName, "Optionen", "LokalSettings", "", false, true), "0");
    EXPECT_EQ(IBModul::LeseRegistry(AppName, "Optionen", "BFTimeOut", ""), "88");
    IBModul::Optionen = {};
}

TEST_F(HauptfensterTest, MonitorpaneZweimalGeoeffnetBleibtEines) {
    f().SchalteMonitor(true);
    frmMonitor* erster = f().Monitor();
    ASSERT_NE(erster, nullptr);
    f().SchalteMonitor(true);
    abarbeiten();
    EXPECT_EQ(paneAnzahl(), 1);
    EXPECT_EQ(f().Monitor(), erster);
    EXPECT_EQ(f().findChildren<frmMonitor*>().size(), 1);
    EXPECT_TRUE(f().Befehl(1026)->isChecked());
    EXPECT_EQ(f().dockWidgetArea(f().MonitorPane()), Qt::BottomDockWidgetArea);  // "DockPos" default 3

    // The command closes it and saves its place.
    f().Befehl(1026)->trigger();
    abarbeiten();
    EXPECT_EQ(paneAnzahl(), 0);
    EXPECT_EQ(f().Monitor(), nullptr);
    EXPECT_FALSE(f().Befehl(1026)->isChecked());
    EXPECT_EQ(LeseEinstellung(AppName, "Monitor", "DockPos", ""), "3");
    EXPECT_EQ(LeseEinstellung(AppName, "Monitor", "DockFloat", ""), "0");

    // The pane's own close button: unchecked, form gone, place saved.
    IBModul::LoescheRegistry(AppName, "Monitor", "DockPos");
    f().Befehl(1026)->trigger();
    ASSERT_NE(f().MonitorPane(), nullptr);
    f().MonitorPane()->close();
    abarbeiten();
    EXPECT_EQ(paneAnzahl(), 0);
    EXPECT_EQ(f().Monitor(), nullptr);
    EXPECT_FALSE(f().Befehl(1026)->isChecked());
    EXPECT_EQ(LeseEinstellung(AppName, "Monitor", "DockPos", ""), "3");
}

TEST_F(HauptfensterTest, MonitorpaneAnGespeicherterStelle) {
    SchreibeEinstellung(AppName, "Monitor", "DockPos", "1");
    f().SchalteMonitor(true);
    EXPECT_EQ(f().dockWidgetArea(f().MonitorPane()), Qt::RightDockWidgetArea);
    f().SchalteMonitor(false);
    abarbeiten();

    SchreibeEinstellung(AppName, "Monitor", "DockKoord", "30\t40\t530\t440");
    SchreibeEinstellung(AppName, "Monitor", "DockFloat", "1");
    f().SchalteMonitor(true);
    ASSERT_NE(f().MonitorPane(), nullptr);
    EXPECT_TRUE(f().MonitorPane()->isFloating());
    EXPECT_EQ(f().MonitorPane()->size(), QSize(500, 400));
}

TEST_F(HauptfensterTest, MonitorpaneLaesstInfobereichUndStatuslisteStehen) {
    // The default pane height, then one taller than the whole window.
    for (const char* koord : {"", "0\t0\t480\t2000"}) {
        SCOPED_TRACE(koord);
        SchreibeEinstellung(AppName, "Monitor", "DockKoord", koord);
        f().show();
        f().SchalteMonitor(true);
        abarbeiten();
        ASSERT_NE(f().MonitorPane(), nullptr);
        EXPECT_TRUE(f().MonitorPane()->isVisible());
        // The client area stays inside the window, beside the pane.
        const QRect mitte = f().centralWidget()->geometry();
        EXPECT_TRUE(f().rect().contains(mitte)) << mitte.y() << " " << mitte.height();
        EXPECT_FALSE(mitte.intersects(f().MonitorPane()->geometry()));
        EXPECT_EQ(f().ClientRahmen->height(), InfoDesignHoehe);
        EXPECT_TRUE(f().StatusmeldungenRahmen->isVisible());
        EXPECT_GE(f().StatusmeldungenRahmen->height(), StatusMindesthoehe);
        EXPECT_GE(f().MonitorPane()->height(), 60);
        f().SchalteMonitor(false);
        abarbeiten();
    }
}

TEST_F(HauptfensterTest, TicksErreichenDenMonitorNurWennErOffenIst) {
    auto es = test::neuerTitel("ES");
    f().Protokolleintrag(*es, 1, 100, 1, false);  // no monitor: nothing
    f().SchalteMonitor(true);
    f().Protokolleintrag(*es, 1, 100.5f, 2, false);
    ASSERT_NE(f().Monitor(), nullptr);
    EXPECT_GE(f().Monitor()->liste().zeilenzahl(), 1);
    EXPECT_EQ(f().Monitor()->liste().zeilen().back().zellen[4].text, "100,5");
}

TEST_F(HauptfensterTest, TraymenueUndErsterStart) {
    antworten_.antworten = {meldung::ErgebnisNein};
    f().InitSysTray();
    frmSysTray* tray = f().SysTray();
    ASSERT_NE(tray, nullptr);
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text,
              "Das Symbol von Kelmoran VQX wird im Infobereich der Taskleiste angezeigt. Mit rechtem Mausklick "
              "auf das Symbol öffnen Sie dort das Auswahlmenü.\r\nSoll Kelmoran VQX auch als Programm in der "
              "Taskleiste erscheinen?");
    EXPECT_EQ(antworten_.fragen[0].stil, meldung::JaNein);
    EXPECT_EQ(LeseEinstellung(AppName, "Hauptfenster", "Taskbar", ""), "0");
    EXPECT_FALSE(tray->IsCheckedMenuItem(5));

    const std::pair<const char*, const char*> eintraege[] = {
        {"&Kelmoran VQX anzeigen", "Open"}, {"-", ""},   {"&Titelauswahl...", "Titelauswahl"},
        {"&Verwaltung...", "Verwaltung"},   {"-", ""},   {"In Taskleiste &anzeigen", "ShowInTaskBar"},
        {"-", ""},                          {"&Kelmoran VQX beenden", "Beenden"}};
    ASSERT_EQ(tray->MenuItemCount(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(tray->MenuItemCaption(i).toStdString(), eintraege[i].first) << i;
        EXPECT_EQ(tray->MenuItemKey(i).toStdString(), eintraege[i].second) << i;
    }
    EXPECT_EQ(tray->DefaultMenuIndex(), 0);
    EXPECT_FALSE(tray->IsEnabledMenuItem(2));  // the title dialogs do not exist yet
    EXPECT_FALSE(tray->IsEnabledMenuItem(3));
    EXPECT_EQ(tray->ToolTip().toStdString(), "rec_ib (" + IBModul::Programmordner + ")");

    // "Taskbar" is known now: no second question.
    antworten_.fragen.clear();
    f().InitSysTray();
    EXPECT_TRUE(antworten_.fragen.empty());
}

TEST_F(HauptfensterTest, TrayMitTaskleistenknopf) {
    f().InitSysTray();  // first start answered Yes
    EXPECT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(LeseEinstellung(AppName, "Hauptfenster", "Taskbar", ""), "1");
    ASSERT_NE(f().SysTray(), nullptr);
    EXPECT_TRUE(f().SysTray()->IsCheckedMenuItem(5));
    EXPECT_TRUE(f().Taskleistenknopf());
    EXPECT_TRUE(f().isVisible());

    // "ShowInTaskBar" off takes effect at the next start; on again at once.
    antworten_.fragen.clear();
    f().m_frmSysTray_MenuClick(5, QStringLiteral("ShowInTaskBar"));
    EXPECT_FALSE(f().SysTray()->IsCheckedMenuItem(5));
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text,
              "Die Änderung dieser Einstellung wird erst nach Neustart des Programms wirksam.");
    f().m_frmSysTray_MenuClick(5, QStringLiteral("ShowInTaskBar"));
    EXPECT_TRUE(f().SysTray()->IsCheckedMenuItem(5));
    EXPECT_EQ(antworten_.fragen.size(), 1u);
}

TEST_F(HauptfensterTest, AnzeigenNullStartetMinimiert) {
    SchreibeEinstellung(AppName, "Hauptfenster", "Taskbar", "0");
    SchreibeEinstellung(AppName, "Hauptfenster", "Anzeigen", "0");
    f().InitSysTray();
    abarbeiten();
    EXPECT_TRUE(f().isMinimized());
    if (!f().SysTray()->SymbolVorhanden()) {
        EXPECT_FALSE(f().isHidden());  // no tray to come back from
    }
}

TEST_F(HauptfensterTest, SchliessenFragtAusserMitK) {
    f().show();
    antworten_.antworten = {meldung::ErgebnisNein};
    f().close();
    EXPECT_FALSE(f().IstEntladen());
    EXPECT_EQ(programmende_, 0);
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text, "Möchten Sie rec_ib beenden?");
    EXPECT_EQ(antworten_.fragen[0].stil, meldung::JaNein);

    test::neuerTitel("ES");
    antworten_.antworten = {meldung::ErgebnisJa};
    f().close();
    EXPECT_TRUE(f().IstEntladen());
    EXPECT_EQ(programmende_, 1);
    EXPECT_TRUE(IBModul::Titelsammlung.leer());  // the logic's unload steps ran
    EXPECT_EQ(LeseEinstellung(AppName, "Hauptfenster", "Anzeigen", ""), "-1");
    EXPECT_FALSE(LeseEinstellung("Kelmoran", IB_Hauptfenster::Platzsektion, "WinState", "").empty());
    f().Entlade();  // a second unload does nothing
    EXPECT_EQ(programmende_, 1);
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());  // only the unload ends the program
}

TEST_F(HauptfensterTest, SchliessenMitKFragtNicht) {
    IBModul::KFlag = true;
    f().close();
    EXPECT_TRUE(antworten_.fragen.empty());
    EXPECT_EQ(programmende_, 1);
}

TEST_F(HauptfensterTest, BeendenAusDemTrayFragtEinmal) {
    f().InitSysTray();
    antworten_.fragen.clear();
    antworten_.antworten = {meldung::ErgebnisNein};
    f().m_frmSysTray_MenuClick(7, QStringLiteral("Beenden"));
    EXPECT_EQ(programmende_, 0);
    antworten_.antworten = {meldung::ErgebnisJa};
    f().m_frmSysTray_MenuClick(7, QStringLiteral("Beenden"));
    EXPECT_EQ(programmende_, 1);
    EXPECT_EQ(antworten_.fragen.size(), 2u);  // the unload asks no second time
    EXPECT_EQ(f().SysTray(), nullptr);        // the icon went with the unload
    EXPECT_EQ(LeseEinstellung(AppName, "Hauptfenster", "Taskbar", ""), "-1");
}

TEST_F(HauptfensterTest, StatuslisteZeigtFettUndNeuesteAmEnde) {
    IBModul::NeueStatusMeldung("Erste Meldung des Fenstertests", false);
    IBModul::NeueStatusMeldung("Zweite Meldung des Fenstertests", true);
    ASSERT_EQ(f().LStatusmeldungen->topLevelItemCount(), 2);
    QTreeWidgetItem* neueste = f().LStatusmeldungen->topLevelItem(1);
    EXPECT_TRUE(neueste->font(1).bold());
    EXPECT_FALSE(f().LStatusmeldungen->topLevelItem(0)->font(1).bold());
    EXPECT_EQ(f().LStatusmeldungen->currentItem(), neueste);
    EXPECT_TRUE(neueste->isSelected());

    f().LStatusmeldungen_DblClick();
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text, (neueste->text(0) + ": Zweite Meldung des Fenstertests").toStdString());
    EXPECT_EQ(antworten_.fragen[0].stil, meldung::OK);

    antworten_.antworten = {meldung::ErgebnisNein};
    f().Befehl(1027)->trigger();
    EXPECT_EQ(f().LStatusmeldungen->topLevelItemCount(), 2);
    EXPECT_EQ(antworten_.fragen.back().text,
              "Sollen alle Status-Meldungen aus der Liste gelöscht werden? Sie finden die Meldungen danach "
              "weiterhin in der Protokolldatei 'IBVQXLog.txt'.");
    antworten_.antworten = {meldung::ErgebnisJa};
    f().Befehl(1027)->trigger();
    EXPECT_EQ(f().LStatusmeldungen->topLevelItemCount(), 0);
}

TEST_F(HauptfensterTest, HilfeOeffnetDieDateiOderSagtEsFehlt) {
    VergissHilfehinweis();
    std::vector<std::string> geoeffnet;
    f().OeffneHilfedatei = [&](const std::string& pfad) {
        geoeffnet.push_back(pfad);
        return true;
    };
    const auto fragenVorher = antworten_.fragen.size();
    f().Befehl(1025)->trigger();
    f().Befehl(1025)->trigger();
    EXPECT_TRUE(geoeffnet.empty());
    const std::string fehlt = "Die Hilfedatei " + IBModul::Programmordner + "KelmoranVQX.CHM ist nicht vorhanden.";
    EXPECT_NE(letzteStatuszeile().find(fehlt), std::string::npos);
    ASSERT_EQ(antworten_.fragen.size(), fragenVorher + 1);  // the user hears it once
    EXPECT_EQ(antworten_.fragen.back().text, fehlt);

    std::ofstream(IBModul::Programmordner + "KelmoranVQX.CHM") << "x";
    f().Befehl(1025)->trigger();
    ASSERT_EQ(geoeffnet.size(), 1u);
    EXPECT_EQ(geoeffnet[0], IBModul::Programmordner + "KelmoranVQX.CHM");
}

TEST_F(HauptfensterTest, SpeicherordnerUndVerbindung) {
    f().Befehl(1040)->trigger();
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text, "VQX-Dateien werden gespeichert in: \r\n" + IBModul::Datenordner);

    test::Wachhund wachhund;
    test::imModalenFenster([](QWidget* w) {
        auto* dialog = qobject_cast<frmIBBrokerOptionen*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->Okay_Click();
    });
    f().Befehl(1024)->trigger();
    ASSERT_EQ(antworten_.fragen.size(), 2u);
    EXPECT_EQ(antworten_.fragen[1].text, "Die neuen Einstellungen werden erst nach einem Neustart von VQX wirksam!");
    IBModul::Optionen = {};
}

TEST_F(HauptfensterTest, TitelauswahlSpeichertUndZaehltDanach) {
    bool dialogOffen = false;
    Hauptfensterbefehle b;
    b.ZeigeTitelauswahl = [&] {
        dialogOffen = IBModul::DialogOffen;
        test::neuerTitel("CL", "NYMEX", true, true);
    };
    int verwaltung = 0;
    b.ZeigeTitelverwaltung = [&] { ++verwaltung; };
    f().SetzeBefehle(b);
    f().InitSysTray();
    EXPECT_TRUE(f().SysTray()->IsEnabledMenuItem(2));

    // The title manager on an empty list asks first; No leaves it closed.
    antworten_.fragen.clear();
    antworten_.antworten = {meldung::ErgebnisNein};
    f().m_frmSysTray_MenuClick(3, QStringLiteral("Verwaltung"));
    EXPECT_EQ(verwaltung, 0);
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_TRUE(antworten_.fragen[0].system);

    f().Befehl(1020)->trigger();
    EXPECT_TRUE(dialogOffen);
    EXPECT_FALSE(IBModul::DialogOffen);
    EXPECT_TRUE(std::filesystem::exists(IBModul::Programmordner + "IB_Titel.Dat"));
    EXPECT_EQ(f().TitelinfoLabel->text().toStdString(), "1 Titel aktiviert, 1 mit Geld/Brief (0,0 Ticks/s)");

    f().Befehl(1021)->trigger();  // titles exist now: no question
    EXPECT_EQ(verwaltung, 1);
    EXPECT_EQ(antworten_.fragen.size(), 1u);
}

TEST_F(HauptfensterTest, DatenpflegePaneZeigtUndGibtDasFormularZurueck) {
    auto form = std::make_unique<QWidget>();
    form->resize(439, 198);
    f().ZeigeDatenpflegePane(form.get(), QStringLiteral("Datenpflege (gestartet 1)"));
    QDockWidget* pane = f().DatenpflegePane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->widget(), form.get());
    EXPECT_EQ(f().dockWidgetArea(pane), Qt::RightDockWidgetArea);

    f().ZeigeDatenpflegePane(form.get(), QStringLiteral("Datenpflege (gestartet 2)"));
    EXPECT_EQ(f().DatenpflegePane(), pane);
    EXPECT_EQ(pane->windowTitle(), QStringLiteral("Datenpflege (gestartet 2)"));

    f().EntferneDatenpflegePane();
    abarbeiten();
    EXPECT_EQ(f().DatenpflegePane(), nullptr);
    EXPECT_EQ(form->parent(), nullptr);  // still alive, the caller's again
    f().EntferneDatenpflegePane();       // nothing left: no error
}

// The data folder takes the width the info area has; a narrow window cuts
// the folder's middle, never the lead-in or the folder's own name.
TEST_F(HauptfensterTest, DatenordnerNimmtDieBreiteUndKuerztDieMitte) {
    const std::string ordner = "/home/benutzer/Dokumente/Kelmoran/vqx-suite/build/bin/RealtimeData/";
    f().BeendeStartanzeige(ordner);
    f().show();
    struct Fall {
        int breite;
        bool ganz;
    };
    for (const Fall fall : {Fall{1000, true}, Fall{360, false}, Fall{1000, true}}) {
        f().resize(fall.breite, 400);
        abarbeiten();
        const QString gezeigt = f().txtOrdner->angezeigterText();
        EXPECT_EQ(f().txtOrdner->width(), f().StandardInfoRahmen->width() - f().txtOrdner->x() - 7) << fall.breite;
        EXPECT_TRUE(gezeigt.startsWith(QStringLiteral("Datenordner: /home/"))) << gezeigt.toStdString();
        EXPECT_TRUE(gezeigt.endsWith(QStringLiteral("/RealtimeData/"))) << gezeigt.toStdString();
        EXPECT_EQ(gezeigt == f().txtOrdner->text(), fall.ganz) << gezeigt.toStdString();
        EXPECT_LE(f().txtOrdner->fontMetrics().horizontalAdvance(gezeigt), f().txtOrdner->width());
    }
    EXPECT_EQ(f().txtOrdner->toolTip(), QString::fromStdString(ordner));

    // A font larger than the window was laid out for: the line stays as
    // high as the font, so the underscores of a folder's name are not cut.
    QFont gross = f().font();
    gross.setPointSize(gross.pointSize() * 2);
    f().setFont(gross);
    f().resize(1000, 400);
    abarbeiten();
    EXPECT_GE(f().txtOrdner->height(), f().txtOrdner->fontMetrics().height());
}

TEST_F(HauptfensterTest, StartanzeigeUndOfflinewarnung) {
    f().SetzeStartinfo(QStringLiteral("Titel werden geladen"));
    f().SetzeFortschrittMaximum(10);
    f().SetzeFortschritt(4);
    EXPECT_EQ(f().FortschrittAnzeige->value(), 4);
    f().setEnabled(false);
    f().BeendeStartanzeige("/daten/RealtimeData/");
    EXPECT_TRUE(f().isEnabled());
    EXPECT_TRUE(f().FortschrittAnzeige->isHidden());
    EXPECT_TRUE(f().Startinfo->isHidden());
    EXPECT_FALSE(f().StandardInfoRahmen->isHidden());
    EXPECT_EQ(f().txtOrdner->text(), QStringLiteral("Datenordner: /daten/RealtimeData/"));
    EXPECT_EQ(f().txtOrdner->toolTip(), QStringLiteral("/daten/RealtimeData/"));

    EXPECT_FALSE(f().OfflineWarnungSichtbar());
    f().ZeigeOfflineWarnung("");
    EXPECT_TRUE(f().OfflineWarnungSichtbar());
    EXPECT_EQ(f().txtOfflineWarnung->text(),
              QStringLiteral("Achtung: Die TWS ist offline!\nEs werden keine Daten aufgezeichnet\n"));
    f().ZeigeOfflineWarnung("Achtung: anders\r\n");
    EXPECT_EQ(f().txtOfflineWarnung->text(), QStringLiteral("Achtung: anders\n"));
    f().VersteckeOfflineWarnung();
    EXPECT_FALSE(f().OfflineWarnungSichtbar());
}

}  // namespace
}  // namespace vqx
