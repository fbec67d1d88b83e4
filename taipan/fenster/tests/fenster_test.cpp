// rec_taipan's main window offscreen: layout, compact view, tray menu,
// quitting, unload.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>

#include "recorder/frmSysTray.h"
#include "platform/fehler.h"
#include "platform/registry.h"
#include "taipan/fenster/DIVO_Hauptfenster.h"
#include "taipan/tests/testhilfe.h"

using namespace vqx;
using namespace vqx::TaiPanRTModul;

namespace {

// Drives a real DIVO_Hauptfenster per test through its commands, tray handler and unload, then
// checks widgets, registry entries, recorded message boxes and files. The fixture seeds the
// registry, builds the window and replaces the end of the program with a counter. Inputs such as
// RealtimeDaten, Titelsammlung and KeineBeendenFrage lie outside the window, so a test sets them
// before the call that depends on them. The class here ignores its requests; it only makes a
// realtime object present.
class StummesRealtime : public taipan::TPRealtime {
public:
    void Abonniere(std::int32_t, bool) override {}
    void BeendeAbo(std::int32_t) override {}
    void BeendeAlle() override {}
    void Verbinde(taipan::RealtimeEreignisse*) override {}
};

class FensterTest : public test::ModulTest {
protected:
    FensterTest() {
        // Seeded before the window exists; the tray test relies on menu item 5 starting out
        // checked.
        registry::schreibe(AppName, "Hauptfenster", "Taskbar", "1");
        fenster = std::make_unique<DIVO_Hauptfenster>();
        fenster->Programmende = [this] { ++enden; };
    }
    // Destroys the window while enden still exists. The Programmende lambda increments enden,
    // which is declared later and would otherwise be destroyed first.
    ~FensterTest() override { fenster.reset(); }
    std::string lese(const char* s, const char* k) { return registry::lese(AppName, s, k, "fehlt"); }

    std::unique_ptr<DIVO_Hauptfenster> fenster;
    int enden = 0;
};

TEST_F(FensterTest, StatusListHiddenWhenTheInfoAreaTakesTheHeight) {
    fenster->resize(500, 400);
    fenster->show();
    QApplication::processEvents();
    EXPECT_TRUE(fenster->StatusmeldungenRahmen->isVisible());
    EXPECT_EQ(fenster->ClientRahmen->height(), static_cast<int>(fenster->Standardhoehe()));
    // Window height minus central widget height is what lies outside the layout. Adding
    // Standardhoehe and 5 leaves the status list at most about 5 pixels, so it has to disappear.
    fenster->resize(500, fenster->height() - fenster->centralWidget()->height() + static_cast<int>(fenster->Standardhoehe()) + 5);
    QApplication::processEvents();
    EXPECT_FALSE(fenster->StatusmeldungenRahmen->isVisible());
}

TEST_F(FensterTest, CompactViewTwiceReturns) {
    QAction* a = fenster->Befehl(1038);
    const double voll = fenster->VolleHoehe();
    a->trigger();
    EXPECT_TRUE(a->isChecked());
    EXPECT_EQ(fenster->Standardhoehe(), voll - 18);
    // Uses isHidden because this window was never shown: isVisible would be false in either view.
    EXPECT_TRUE(fenster->txtOrdner->isHidden());
    EXPECT_EQ(lese("Optionen", "KomprimierteAnsicht"), "-1");
    a->trigger();
    EXPECT_FALSE(a->isChecked());
    EXPECT_EQ(fenster->Standardhoehe(), voll);
    EXPECT_EQ(lese("Optionen", "KomprimierteAnsicht"), "0");
}

TEST_F(FensterTest, CommandsWithoutTheirFormsStayDisabled) {
    for (int id : {1020, 1021, 1022, 1026, 1028, 1037, 1040, 1041, 1042})
        EXPECT_FALSE(fenster->Befehl(id)->isEnabled()) << id;
    for (int id : {1023, 1025, 1027, 1038, 1039}) EXPECT_TRUE(fenster->Befehl(id)->isEnabled()) << id;
    // Set after the window was built, so the message must pick up the folder when the command
    // runs.
    Datenordner = "/daten/RealtimeData/";
    fenster->BefehlAusfuehren(1039);
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text, "VQX-Dateien werden gespeichert in: \r\n/daten/RealtimeData/");
}

TEST_F(FensterTest, TitleFormsNeedTheServerAndSaveTheListWhenClosed) {
    int geoeffnet = 0;
    DIVO_Befehle b;
    b.ZeigeTitelauswahl = [&] {
        ++geoeffnet;
        auto t = std::make_shared<clTitelDef>();
        t->SymbolNr = 5;
        t->setzeAktiv(true);
        Titelsammlung.fuegeAn(t);
        throw Laufzeitfehler(5, "Fehler im Dialog");  // what was chosen before still counts
    };
    fenster->SetzeBefehle(b);
    // Without RealtimeDaten the callback must not run; one message takes its place.
    fenster->BefehlAusfuehren(1020);
    EXPECT_EQ(geoeffnet, 0);
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text,
              "Es besteht keine Verbindung zu Tai-Pan RT. Starten Sie Kelmoran VQX neu, um eine Verbindung herzustellen.");
    RealtimeDaten = std::make_shared<StummesRealtime>();
    // Now the callback runs and throws. The command has to catch that, write the title list and
    // recount, giving one active title.
    fenster->BefehlAusfuehren(1020);
    EXPECT_EQ(geoeffnet, 1);
    EXPECT_TRUE(std::filesystem::exists(TitellistenPfad()));
    EXPECT_EQ(fenster->Logik().AnzahlAktiv, 1);
}

TEST_F(FensterTest, TrayQuitAndTaskBarEntry) {
    fenster->InitSysTray();
    frmSysTray* tray = fenster->SysTray();
    ASSERT_TRUE(tray);
    EXPECT_EQ(tray->MenuItemKey(5), "ShowInTaskBar");
    EXPECT_TRUE(tray->IsCheckedMenuItem(5));
    antworten_.fragen.clear();
    fenster->m_frmSysTray_MenuClick(5, QStringLiteral("ShowInTaskBar"));
    EXPECT_FALSE(tray->IsCheckedMenuItem(5));
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text,
              "Die Änderung dieser Einstellung wird erst nach Neustart des Programms wirksam.");

    // Without /K, Nein keeps it running; with /K nothing is asked.
    antworten_.antworten = {meldung::ErgebnisNein};
    fenster->m_frmSysTray_MenuClick(7, QStringLiteral("Beenden"));
    EXPECT_FALSE(fenster->IstEntladen());
    antworten_.fragen.clear();
    KeineBeendenFrage = true;
    fenster->m_frmSysTray_MenuClick(7, QStringLiteral("Beenden"));
    EXPECT_TRUE(fenster->IstEntladen());
    EXPECT_TRUE(antworten_.fragen.empty());
    // One, not two: the quit refused with Nein must not have reached Programmende.
    EXPECT_EQ(enden, 1);
    EXPECT_EQ(lese("Hauptfenster", "Taskbar"), "0");
}

TEST_F(FensterTest, CloseBoxWithKAsksNothing) {
    KeineBeendenFrage = true;
    fenster->show();
    // Goes through Qt's close event instead of the tray handler, yet has to end in the same
    // unload.
    fenster->close();
    EXPECT_TRUE(fenster->IstEntladen());
    EXPECT_TRUE(antworten_.fragen.empty());
}

TEST_F(FensterTest, UnloadBeforeAnyTickAndWithoutServer) {
    // No tick arrives in this test, so the unload has no new end time and must leave this earlier
    // value standing.
    registry::schreibe(AppName, "Datenpflege", "DIVOLastEnd", "45000.25");
    ASSERT_FALSE(DIVOAnwendung);
    fenster->show();
    fenster->Entlade();
    EXPECT_EQ(lese("Datenpflege", "DIVOLastEnd"), "45000.25");
    EXPECT_EQ(lese("Hauptfenster", "Anzeigen"), "-1");
    EXPECT_NE(registry::lese("Kelmoran", DIVO_Hauptfenster::Platzsektion, "Breite", ""), "");
    EXPECT_EQ(enden, 1);
}

TEST_F(FensterTest, UnloadWritesTheCachedTicks) {
    auto titel = std::make_shared<clTitelDef>();
    titel->SymbolNr = 7;
    titel->Name = "Test";
    titel->WKN = "123456";
    titel->Katalog = "Aktien";
    titel->setzeAktiv(true);
    Titelsammlung.fuegeAn(titel);
    // One tick in the cache: the unload must both empty the cache and put the tick in the title's
    // file.
    SpeichereTickImCache(titel, kursart::Bezahlt, 10.5f, 3, oleJetzt());
    // This is the value the unload saves as DIVOLastEnd, in contrast to the test above, where none
    // is set.
    LetzterLivestempel = oleJetzt();
    fenster->Entlade();
    EXPECT_TRUE(titel->cKursspeicher.empty());
    const std::string datei = ErmittleTitelordner(*titel) + ErmittleDateiname(*titel, kursart::Bezahlt);
    EXPECT_EQ(std::filesystem::file_size(datei), 856u + 16u);
    EXPECT_EQ(lese("Datenpflege", "DIVOLastEnd"), Aufzeichnungsende::alsText(LetzterLivestempel));
}

}  // namespace
