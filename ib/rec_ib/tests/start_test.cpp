// The start-up of rec_ib, run in this process against the simulated TWS.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <csignal>
#include <filesystem>

#include "core/einstellungen/einstellungen.h"
#include "ib/kern/optionen.h"
#include "core/programm.h"
#include "ib/kern/ibtitelliste.h"
#include "ib/fenster/IB_Hauptfenster.h"
#include "ib/feed/ibzustand.h"
#include "ib/rec_ib/start.h"
#include "ib/tws/simtwssocket.h"
#include "ib/tws/twssocket.h"
#include "ib/uhrzeit/uhrzeitabgleich.h"
#include "platform/dateien.h"
#include "platform/einzelinstanz.h"
#include "platform/ereignisse.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/registry.h"
#include "platform/testhilfe.h"
#include "platform/testereignisse.h"
#include "platform/testmeldung.h"
#include "platform/uhr.h"

using namespace vqx;
using namespace vqx::IBModul;

namespace {

class Start : public ::testing::Test {
protected:
    void SetUp() override {
        registry::schreibe("Kelmoran", "VQXStart", "VersionsHinweis", "1");
        // simtws's server side in this thread, on a free port.
        ASSERT_TRUE(tws.lausche(0));
        tws::TwsSocketControl::setzeWartehilfe([] { QCoreApplication::processEvents(); });
        registry::schreibe(AppName, "IBConnect", "IBPort", std::to_string(tws.port()));
        registry::schreibe(AppName, "Hauptfenster", "Taskbar", "1");
        registry::schreibe(AppName, "Optionen", "DontShowStartUpTitel", "1");
        Optionen = {};
        SetzeZustandZurueck();
        Titelsammlung.leere();
    }
    void TearDown() override {
        tws::TwsSocketControl::setzeWartehilfe({});
        auto& p = Laufendes();
        if (p.hauptfenster && !p.hauptfenster->IstEntladen()) p.hauptfenster->Entlade();
        p.raeumeAuf();
        Titelsammlung.leere();
        Programmordner.clear();
        Datenordner.clear();
    }
    test::TempOrdner tmp;
    test::Beantworter antworten;
    tws::SimTwsSocketServer tws{std::make_shared<tws::SimTwsServer>()};
};

}  // namespace

TEST_F(Start, RecordsAfterAFullStart) {
    FuegeBeispieltitelHinzu(false, false, false, true);
    Programmordner = tmp.ordner();
    SpeichereTitelliste();
    Titelsammlung.leere();
    int code = -1;
    ASSERT_TRUE(Main("", code));
    auto* f = Laufendes().hauptfenster;
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->isEnabled());
    EXPECT_EQ(Datenordner, tmp / "RealtimeData/");
    EXPECT_EQ(Titelsammlung.Count(), 8u);
    EXPECT_FALSE(f->Logik().IBControl().connectionTime().empty());
    EXPECT_EQ(registry::lese("Kelmoran", "Programm", "VQXPfad", ""), tmp.pfad());
    EXPECT_TRUE(antworten.fragen.empty());
}

// With the automatic back-fill on, the gap since the stored end waits for its
// back-fill from the start on: whatever stores the end before that back-fill
// completed stores the gap's start.
TEST_F(Start, TheGapSinceTheStoredEndWaitsFromTheStart) {
    registry::schreibe(AppName, "Datenpflege", "IBLastEnd", "46000.5");
    registry::schreibe(AppName, "Optionen", "AutoDatenpflege", "1");
    int code = -1;
    ASSERT_TRUE(Main("", code));
    EXPECT_TRUE(Aufzeichnung.lueckeOffen());
    EXPECT_DOUBLE_EQ(Aufzeichnung.zuSpeichern(46001.25), 46000.5);
}

TEST_F(Start, ASecondStartTalksToTheFirstAndEnds) {
    Einzelinstanz erste(AppName, tmp.ordner());
    ASSERT_TRUE(erste.erworben());
    int code = -1;
    EXPECT_FALSE(Main("", code));
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text, "rec_ib wurde bereits aus dem Ordner " + tmp.pfad() + " gestartet!");
    EXPECT_EQ(antworten.fragen[0].sekunden, 5);
    EXPECT_NE(code, 0);

    EXPECT_FALSE(Main("/QUIT", code));
    EXPECT_EQ(registry::lese(AppName, "Kommando", "DoQuit", ""), "1");
    EXPECT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(code, 0);

    // Without a display no window waits: the text goes to standard error.
    test::OhneBildschirm ohne;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Main("", code));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "rec_ib wurde bereits aus dem Ordner " + tmp.pfad() + " gestartet!\n");
    EXPECT_EQ(antworten.fragen.size(), 1u);
    EXPECT_NE(code, 0);
}

// Ctrl+C, TERM or a hang-up during the start delay ends the start there,
// with status 0: the TWS is never connected, no window loads, and the title
// list and IBLastEnd stay as they were.
TEST_F(Start, AQuitDuringTheStartDelayEndsTheStart) {
    FuegeBeispieltitelHinzu(false, false, false, true);
    Programmordner = tmp.ordner();
    SpeichereTitelliste();
    Titelsammlung.leere();
    const auto liste = leseDatei(tmp / TitellistenName);
    ASSERT_TRUE(liste);
    registry::schreibe(AppName, "Datenpflege", "IBLastEnd", "46000.5");
    registry::schreibe(AppName, "Optionen", "AutoDatenpflege", "1");
    std::vector<std::string> twsZeilen;
    tws.setzeStatus([&](const std::string& zeile) { twsZeilen.push_back(zeile); });
    StellbareUhr uhr(46001.5);
    UhrEinsetzen uhrEinsetzen(uhr);
    installiereBeendeSignale([] { BeendeVonAussen(); });
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        SetzeBeendenZurueck();
        // The delay's waits on the settable clock; the signal comes a second in.
        test::SchlafendeUhrPumpe pumpe(uhr);
        const auto beginn = uhr.monoton();
        pumpe.beimWarten = [&] {
            if (uhr.monoton() - beginn >= std::chrono::seconds(1) && !BeendenSignalisiert()) std::raise(signal);
        };
        EreignisschleifeEinsetzen einsetzen(pumpe);
        int code = -1;
        EXPECT_FALSE(Main("/W 30", code));
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(Beendet());
        EXPECT_LT(uhr.monoton() - beginn, std::chrono::seconds(30));
        QCoreApplication::processEvents();
        EXPECT_EQ(twsZeilen, std::vector<std::string>{});
        EXPECT_EQ(Laufendes().hauptfenster, nullptr);
        EXPECT_TRUE(antworten.fragen.empty());
        EXPECT_EQ(leseDatei(tmp / TitellistenName), liste);
        EXPECT_EQ(registry::lese(AppName, "Datenpflege", "IBLastEnd", ""), "46000.5");
        Laufendes().raeumeAuf();
        SetzeZustandZurueck();
    }
    installiereBeendeSignale({});
    SetzeBeendenZurueck();
}

TEST_F(Start, DataFolderThatCannotBeMadeEndsTheStart) {
    registry::schreibe(AppName, "Optionen", "Datenpfad", tmp / "fehlt/daten");
    int code = -1;
    EXPECT_FALSE(Main("", code));
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text.rfind("Der Ordner " + tmp / "fehlt/daten" + " wurde nicht gefunden.", 0),
              0u);
    EXPECT_EQ(Laufendes().hauptfenster, nullptr);
}

TEST_F(Start, APauseTimeThatIsNoTimeIsLoggedAndTheStartGoesOn) {
    registry::schreibe(AppName, "Optionen", "KeineAufzeichungStart", "25:99");
    int code = -1;
    EXPECT_TRUE(Main("", code));
    for (const auto& f : antworten.fragen) EXPECT_EQ(f.text.rfind("Fehler beim Starten", 0), std::string::npos);
    EXPECT_EQ(Optionen.KeineAufzeichungStart, oleZeit(5, 0, 0));
    auto log = leseDatei(tmp / "IBVQXLog.txt");
    ASSERT_TRUE(log);
    // The log is Windows-1252: the part without umlauts.
    EXPECT_NE(log->find("ltige Uhrzeit '25:99' in der VQX-Einstellung KeineAufzeichungStart"), std::string::npos);
}

TEST_F(Start, NoConnectionLetsTheUserChoose) {
    registry::schreibe(AppName, "IBConnect", "IBLoginID", "99999999999");  // no 32-bit number
    antworten.antworten = {meldung::ErgebnisJa};
    int code = -1;
    EXPECT_TRUE(Main("", code));
    ASSERT_GE(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text.rfind("Es konnte keine Verbindung zur TWS hergestellt werden (Fehler Nr. 6)", 0),
              0u);
}

// The clock query's wait at start-up, on a wait that sleeps while nothing
// happens: three seconds at most, over at midnight, at once when the query
// has finished; the finished flag is cleared.
TEST(Zeitabfrage, DreiSekundenHoechstensUndMitternachtBeendet) {
    struct Fall {
        const char* name;
        double beginn;  // time of day
        bool fertig;
        std::chrono::milliseconds gewartet;
    };
    const double halbeSekunde = 0.5 / 86400.0;
    const Fall faelle[] = {
        {"mittags", oleZeit(12, 0, 0), false, std::chrono::milliseconds(3000)},
        {"Mitternacht nach 1,5 s", oleZeit(23, 59, 58) + halbeSekunde, false, std::chrono::milliseconds(1500)},
        {"Abfrage schon fertig", oleZeit(12, 0, 0), true, std::chrono::milliseconds(0)},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        StellbareUhr uhr(oleDatum(2024, 3, 12) + f.beginn);
        UhrEinsetzen mitUhr(uhr);
        test::SchlafendeUhrPumpe pumpe(uhr);
        EreignisschleifeEinsetzen mitPumpe(pumpe);
        ZeitabfrageBeendet = f.fertig;
        const auto vorher = uhr.monoton();
        WarteAufZeitabfrage();
        const auto gewartet = uhr.monoton() - vorher;
        EXPECT_GE(gewartet, f.gewartet);
        EXPECT_LE(gewartet, f.gewartet + std::chrono::milliseconds(1));  // rounded to the millisecond
        EXPECT_FALSE(ZeitabfrageBeendet);
    }
}
