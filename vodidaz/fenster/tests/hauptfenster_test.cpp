// rec_vodidaz's main window without a screen: the monitor's widening, the
// close questions by way of closing, the unload's settings and commands, the
// title commands' guards, a quit during a burst of records and between the
// addresses of a re-login.
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <csignal>
#include <cstring>
#include <deque>
#include <memory>
#include <set>

#include "platform/ereignisse.h"
#include "platform/meldung.h"
#include "platform/registry.h"
#include "recorder/frmMonitor.h"
#include "recorder/frmSysTray.h"
#include "vodidaz/dialoge/fensterplatz.h"
#include "vodidaz/fenster/Vodidaz_Hauptfenster.h"
#include "vodidaz/optionen.h"
#include "vodidaz/tests/vodidaztest.h"

namespace vqx::vodidaz::test {
namespace {

constexpr const char* VodidazLevelIIFrage = "Level-II-Server";
constexpr const char* VodidazBeendenFrage = "Möchten Sie Kelmoran VQX für Vodidaz beenden?";

class VodidazFensterTest : public VodidazTest {
  protected:
    VodidazFensterTest() {
        M::Schreibe("Hauptfenster", "Taskbar", "0");  // no first-start question
        haupt = std::make_unique<Vodidaz_Hauptfenster>();
        haupt->Programmende = [this] { ++beendet; };
    }
    ~VodidazFensterTest() override { haupt.reset(); }

    int fragenMit(const std::string& teil) const {
        int n = 0;
        for (const auto& f : antworten.fragen) n += f.text.find(teil) != std::string::npos;
        return n;
    }

    std::unique_ptr<Vodidaz_Hauptfenster> haupt;
    int beendet = 0;
};

TEST_F(VodidazFensterTest, MonitorTwiceRestoresTheSizeAndEmptiesTheList) {
    const QSize geladen = haupt->size();
    auto t = titel("SAP", 1, 2);
    haupt->Logik().Protokolleintrag(*t, kursart::Bezahlt, 101.5F, 300);
    EXPECT_EQ(haupt->Logik().Monitor().zeilenzahl(), 0);  // collapsed: no rows

    // Shown near the right edge of its screen: the widened window moves left
    // and keeps on it.
    const QRect flaeche = haupt->screen()->availableGeometry();
    haupt->move(flaeche.right() - geladen.width() - 10, flaeche.top() + 20);
    haupt->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(haupt.get()));
    haupt->btnProtokoll_Click();
    EXPECT_TRUE(haupt->MonitorSichtbar());
    EXPECT_GT(haupt->width(), geladen.width());
    if (haupt->frameGeometry().width() <= flaeche.width())
        EXPECT_TRUE(flaeche.contains(haupt->frameGeometry())) << haupt->frameGeometry().x();
    else
        EXPECT_EQ(haupt->frameGeometry().left(), flaeche.left());
    EXPECT_EQ(haupt->btnProtokoll->text(), QStringLiteral("Monitor <<"));
    haupt->Logik().Protokolleintrag(*t, kursart::Bezahlt, 101.5F, 300);
    haupt->MonitorTabelle().ZeigeNeueZeilen();
    EXPECT_EQ(haupt->MonitorTabelle().rowCount(), 1);

    haupt->btnProtokoll_Click();
    EXPECT_FALSE(haupt->MonitorSichtbar());
    EXPECT_EQ(haupt->size(), geladen);
    EXPECT_EQ(haupt->Logik().Monitor().zeilenzahl(), 0);
    EXPECT_EQ(haupt->MonitorTabelle().rowCount(), 0);
    EXPECT_EQ(haupt->btnProtokoll->text(), QStringLiteral("&Monitor >>"));
}

// Closing by the close box and by the tray's "Beenden" asks the same
// questions; "/K" and a close by the system ask none.
TEST_F(VodidazFensterTest, CloseQuestionsByWayOfClosing) {
    struct Fall {
        const char* name;
        bool k;
        bool hostSymbole;
        bool tray;
        std::deque<int> antworten;
        int levelII;
        int beenden;
        bool entladen;
    };
    const Fall faelle[] = {
        {"close box, no host symbols, yes", false, false, false, {meldung::ErgebnisJa}, 0, 1, true},
        {"close box, no", false, false, false, {meldung::ErgebnisNein}, 0, 1, false},
        {"host symbols, yes yes", false, true, false, {meldung::ErgebnisJa, meldung::ErgebnisJa}, 1, 1, true},
        {"host symbols, no", false, true, false, {meldung::ErgebnisNein}, 1, 0, false},
        {"host symbols, yes no", false, true, false, {meldung::ErgebnisJa, meldung::ErgebnisNein}, 1, 1, false},
        {"tray, host symbols, yes yes", false, true, true, {meldung::ErgebnisJa, meldung::ErgebnisJa}, 1, 1, true},
        {"tray, host symbols, no", false, true, true, {meldung::ErgebnisNein}, 1, 0, false},
        {"/K with host symbols", true, true, false, {}, 0, 0, true},
        {"/K tray", true, true, true, {}, 0, 0, true},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        haupt = std::make_unique<Vodidaz_Hauptfenster>();
        haupt->Programmende = [this] { ++beendet; };
        haupt->InitSysTray();
        M::KeineBeendenFrage = f.k;
        M::Markttiefentitel.leere();
        if (f.hostSymbole) M::Markttiefentitel.fuegeAn("ABC@1@213", std::make_shared<clLevelIITitel>());
        antworten.fragen.clear();
        antworten.antworten = f.antworten;
        haupt->show();
        if (f.tray)
            haupt->m_frmSysTray_MenuClick(7, QStringLiteral("Beenden"));
        else
            haupt->close();
        EXPECT_EQ(fragenMit(VodidazLevelIIFrage), f.levelII);
        EXPECT_EQ(fragenMit(VodidazBeendenFrage), f.beenden);
        EXPECT_EQ(haupt->IstEntladen(), f.entladen);
    }

    // The system: a quit signal unloads from code.
    haupt = std::make_unique<Vodidaz_Hauptfenster>();
    haupt->Programmende = [this] { ++beendet; };
    M::KeineBeendenFrage = false;
    antworten.fragen.clear();
    haupt->Entlade();
    EXPECT_TRUE(haupt->IstEntladen());
    EXPECT_TRUE(antworten.fragen.empty());
    M::Markttiefentitel.leere();
}

TEST_F(VodidazFensterTest, UnloadWritesTheEndWithAPointAndLogsOut) {
    haupt->InitSysTray();
    haupt->show();
    M::ZeitLetzteDaten = 45349.5;
    haupt->Entlade();
    EXPECT_EQ(beendet, 1);
    EXPECT_EQ(M::Lese("Datenpflege", "IBLastEnd", ""), "45349.5");
    EXPECT_EQ(M::Lese("Hauptfenster", "Taskbar", ""), "0");
    EXPECT_EQ(M::Lese("Hauptfenster", "Anzeigen", ""), "-1");
    ASSERT_FALSE(kommandos.empty());
    EXPECT_EQ(kommandos.back(), "symbolrequest /deactall");
    EXPECT_FALSE(M::Verbunden);
    EXPECT_EQ(haupt->SysTray(), nullptr);
    EXPECT_NE(leseDatei(M::Protokollpfad()).value_or("").find("Beenden von VQX f"),
              std::string::npos);

    // Without data the end is now.
    haupt = std::make_unique<Vodidaz_Hauptfenster>();
    haupt->Programmende = [] {};
    M::ZeitLetzteDaten = 0;
    haupt->Entlade();
    EXPECT_EQ(M::Lese("Datenpflege", "IBLastEnd", ""), "46083.4166666667");  // 2 March 2026 10:00
}

TEST_F(VodidazFensterTest, TitleCommandsWaitForTheirFormsAndGuardThem) {
    EXPECT_FALSE(haupt->btnTitelauswahl->isEnabled());
    EXPECT_FALSE(haupt->btnVerwaltung->isEnabled());

    int auswahl = 0, verwaltung = 0;
    Vodidaz_Befehle b;
    b.ZeigeTitelauswahl = [&](QWidget*) { ++auswahl; };
    b.ZeigeTitelverwaltung = [&](QWidget*) { ++verwaltung; };
    haupt->SetzeBefehle(b);
    EXPECT_TRUE(haupt->btnTitelauswahl->isEnabled());

    // Without the read loop: no connection, nothing opens.
    haupt->btnTitelauswahl->click();
    EXPECT_EQ(auswahl, 0);
    EXPECT_EQ(fragenMit("Es besteht keine Verbindung zum Server."), 1);
    haupt->feedlinkTimer->start();
    haupt->btnTitelauswahl->click();
    EXPECT_EQ(auswahl, 1);
    EXPECT_TRUE(std::filesystem::exists(M::TitellistenPfad()));
    haupt->feedlinkTimer->stop();

    // No titles: the manager asks first; No opens nothing and saves nothing.
    std::filesystem::remove(M::TitellistenPfad());
    antworten.antworten = {meldung::ErgebnisNein};
    haupt->btnVerwaltung->click();
    EXPECT_EQ(verwaltung, 0);
    EXPECT_TRUE(antworten.fragen.back().system);
    EXPECT_FALSE(std::filesystem::exists(M::TitellistenPfad()));
    antworten.antworten = {meldung::ErgebnisJa};
    haupt->btnVerwaltung->click();
    EXPECT_EQ(verwaltung, 1);
    EXPECT_TRUE(std::filesystem::exists(M::TitellistenPfad()));
}

TEST_F(VodidazFensterTest, OfflineWarningAndCountersFollowTheLogic) {
    haupt->Leseschleife().MeldeVerbindungsabbruch(0);
    EXPECT_FALSE(haupt->txtOfflineWarnung->isHidden());
    EXPECT_TRUE(haupt->txtOfflineWarnung->text().startsWith(QStringLiteral("Achtung: Keine Verbindung zu Vodidaz!")));
    haupt->Leseschleife().MeldeVerbindungsabbruch(1);
    EXPECT_TRUE(haupt->txtOfflineWarnung->isHidden());

    auto t = titel("SAP", 1, 2);
    t->BidAsk = true;
    titel("BAS", 1, 2, false);
    haupt->TitelInfoAktualisieren();
    EXPECT_EQ(haupt->TitelinfoLabel->text(), QStringLiteral("1 Titel aktiviert, 1 mit Geld/Brief"));
    haupt->Logik().ZaehleTick();
    haupt->Logik().ZaehleTick();
    EXPECT_EQ(haupt->LabelKurse->text(), QStringLiteral("2"));
}


class VodidazFensterQuit : public VodidazFensterTest {
  protected:
    VodidazFensterQuit() {
        SApiShutDown();
        feedlink::setzeFernverbindung(std::make_unique<SkriptFern>(server));
        M::LoginName = "demo";
        M::GespeichertesPasswort = M::KodierePasswort("demo");
        M::Serveradressen = {"10.0.0.1", "10.0.0.2", ""};
        server.erreichbar = {"10.0.0.1", "10.0.0.2"};
        SetzeBeendenZurueck();
        installiereBeendeSignale([this] { haupt->Entlade(); });
    }
    ~VodidazFensterQuit() override {
        // The signal's wake-up is read before the next test.
        for (int i = 0; i < 100 && !Beendet(); ++i) QCoreApplication::processEvents();
        installiereBeendeSignale({});
        SetzeBeendenZurueck();
    }
    SkriptServer server;
};

// A quit in the events of a long burst: the unload unsubscribes, logs out
// and writes the end; the read loop stops there, so no record of the burst
// is written after the unload and the timer stays off.
TEST_F(VodidazFensterQuit, AQuitDuringABurstEndsThroughTheUnload) {
    auto t = titel("SAP", 1, 2);
    ASSERT_TRUE(M::VerbindeMitServer());
    for (int i = 0; i < 400; ++i) {
        feedlink::Marktblock m(1, 1, 1, 2);
        m.symbol("SAP");
        m.bruch(2, feedlink::BruchAus(100.0 + i * 0.01, 2)).ganz(3, 100 + i);
        server.bloecke.push_back(m.ende().bytes());
    }
    std::size_t beimEntladen = 0;
    haupt->Programmende = [&] {
        ++beendet;
        beimEntladen = saetze(tickpfad(*t, kursart::Bezahlt)).size();
    };
    // The signal comes in the burst's first turn of events (record 201).
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    const std::int32_t gelesen = haupt->Leseschleife().feedlinkTimer_Timer();
    EXPECT_GT(gelesen, 200);
    EXPECT_LT(gelesen, 400);
    EXPECT_TRUE(haupt->IstEntladen());
    EXPECT_EQ(beendet, 1);
    EXPECT_EQ(saetze(tickpfad(*t, kursart::Bezahlt)).size(), beimEntladen);
    EXPECT_GE(beimEntladen, 200u);
    EXPECT_FALSE(server.bloecke.empty());  // the rest is not read
    EXPECT_FALSE(haupt->feedlinkTimer->isActive());
    EXPECT_EQ(server.kommandos.back(), "symbolrequest /deactall");
    EXPECT_FALSE(M::Verbunden);
    EXPECT_NE(M::Lese("Datenpflege", "IBLastEnd", ""), "");
    EXPECT_EQ(haupt->Leseschleife().feedlinkTimer_Timer(), 0);
}

// The re-login's first address fails, and the events after it unload the
// window on a quit: the second address is not tried, nothing is subscribed.
TEST_F(VodidazFensterQuit, AQuitBetweenTwoAddressesOfAReloginSubscribesNothing) {
    titel("FDAX", 3, 201);
    server.erreichbar = {"10.0.0.2"};
    struct Pumpe final : Ereignisschleife {
        void einmal() override { BeendeWieAufSignal(); }
        bool warteBis(const std::function<bool()>& b, std::chrono::milliseconds) override {
            return b();
        }
    } pumpe;
    EreignisschleifeEinsetzen einsetzen(pumpe);
    haupt->Leseschleife().NeuesLogginVersuchen();
    EXPECT_TRUE(haupt->IstEntladen());
    EXPECT_EQ(server.versuche, std::vector<std::string>{"10.0.0.1"});
    EXPECT_TRUE(server.kommandos.empty());  // logged out: not even the unload's "/deactall"
    EXPECT_FALSE(M::Verbunden);
}

// Column widths in twips × 100: 1500 twips is saved and not restored, 800 is.
TEST_F(VodidazFensterTest, ColumnWidthsInTwipsRestoredBelowAThousand) {
    QTreeWidget liste;
    liste.setColumnCount(3);  // the last one stretches
    for (int i = 0; i < 3; ++i) liste.headerItem()->setData(i, SpaltenschluesselRolle, QStringLiteral("S%1").arg(i));
    liste.setColumnWidth(0, 100);  // 1500 twips
    liste.setColumnWidth(1, 60);   // 900 twips
    M::SpeichereSpaltenbreiten(&liste, "VQXFileSelect");
    EXPECT_EQ(registry::lese("Kelmoran", "VQXFileSelect", "S0", ""), "150000");
    EXPECT_EQ(registry::lese("Kelmoran", "VQXFileSelect", "S1", ""), "90000");
    registry::schreibe("Kelmoran", "VQXFileSelect", "S1", "80000");
    liste.setColumnWidth(0, 30);
    M::LeseSpaltenbreiten(&liste, "VQXFileSelect");
    EXPECT_EQ(liste.columnWidth(0), 30);  // 150000 / 100 is not below 1000
    EXPECT_NEAR(liste.columnWidth(1), 800 / TwipsProPixel, 1);
}

}  // namespace
}  // namespace vqx::vodidaz::test
