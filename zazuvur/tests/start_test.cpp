// ZazuvurModul::Main without a screen: its switches, the data folder, the
// start hint, the offline choice and the single instance.
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <chrono>

#include "core/einstellungen/einstellungen.h"
#include "formulare/tests/modalhilfe.h"
#include "platform/einzelinstanz.h"
#include "platform/ereignisse.h"
#include "platform/meldung.h"
#include "platform/testmeldung.h"
#include "recorder/frmStartHinweis.h"
#include "testhilfe.h"
#include "zazuvur/fenster/Zazuvur_Hauptfenster.h"
#include "zazuvur/rec_zazuvur/start.h"

using namespace vqx;
using namespace vqx::zazuvur;
using namespace std::chrono_literals;

namespace {

// Lets Qt's events run and moves the settable clock on by a quarter second
// per pass, so a start delay passes in a few milliseconds.
class StartUhrPumpe final : public Ereignisschleife {
  public:
    // Keeps a reference only: the clock has to outlive the pump.
    explicit StartUhrPumpe(StellbareUhr& uhr) : uhr_(uhr) {}
    // A single turn leaves the clock alone; time passes only inside warteBis.
    void einmal() override { QCoreApplication::processEvents(); }
    bool warteBis(const std::function<bool()>& bedingung,
                  std::chrono::milliseconds hoechstens) override {
        // The end is measured on the settable clock, which nothing but this loop moves on while it
        // waits. A 10 s wait whose condition stays false takes 40 steps of 250 ms and returns at
        // exactly 10 s. The condition is tested before the end, so one that comes true on the last
        // pass still counts.
        const auto ende = uhr_.monoton() + hoechstens;
        for (;;) {
            QCoreApplication::processEvents();
            if (bedingung()) return true;
            if (uhr_.monoton() >= ende) return false;
            uhr_.vorstellen(250ms);
        }
    }

  private:
    StellbareUhr& uhr_;
};

class Start : public zazuvurtest::ZazuvurTest {
  protected:
    void SetUp() override {
        ZazuvurTest::SetUp();
        // Window and data folder are static state of the module and would carry over from an
        // earlier test; emptied, they show what this start itself sets.
        M::SetzeHauptfenster(nullptr);
        M::Datenordner.clear();
        // "1" keeps the start hint from opening, which would hold Main in a modal dialog. The test
        // of the hint sets it back to "0".
        IBModul::SchreibeRegistry("Kelmoran", "VQXStart", "VersionsHinweis", "1");
        M::Schreibe("Hauptfenster", "Taskbar", "0");
    }
    void TearDown() override {
        if (auto* f = M::Laufendes().hauptfenster) {
            // The end callback is replaced before the unload, so that unloading here does not run
            // the program's own. The running state is cleared only after the window has unloaded.
            f->Programmende = [] {};
            f->Entlade();
        }
        M::Laufendes().raeumeAuf();
        // A start that ended asked the application to quit, which would end
        // every later modal loop of this process at once: one short run of
        // the application's loop clears that request.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        ZazuvurTest::TearDown();
    }
    bool main(const std::string& zeile) {
        // No test expects -1, so a start that returns without setting its exit code stands out
        // from one that ended with 0 or 1.
        exitcode = -1;
        return M::Main(zeile, exitcode);
    }
    // Compares the beginning only: rfind with position 0 matches nowhere else, so the rest of a
    // long question may vary.
    bool gefragt(const std::string& anfang) const {
        for (const auto& f : antworten.fragen)
            if (f.text.rfind(anfang, 0) == 0) return true;
        return false;
    }
    int exitcode = -1;
};

}  // namespace

TEST_F(Start, VerzoegerungUndLeiseBeenden) {
    StartUhrPumpe pumpe(uhr);
    // In place before Main, whose "/w10" wait then runs on the settable clock instead of holding
    // the test up for ten real seconds.
    EreignisschleifeEinsetzen einsetzen(pumpe);
    const auto vorher = uhr.monoton();
    ASSERT_TRUE(main("/w10 /K"));
    EXPECT_GE(uhr.monoton() - vorher, 10s);
    // The wait advances in quarter seconds, so the upper bound leaves room for a few steps more
    // than the 40 that ten seconds take, but not for a second delay.
    EXPECT_LT(uhr.monoton() - vorher, 12s);
    EXPECT_TRUE(M::KeineBeendenFrage);
    EXPECT_EQ(M::Datenordner, tmp.ordner() + "RealtimeData/");
    EXPECT_TRUE(dateiExistiert(M::TitellistenPfad()));
    EXPECT_EQ(IBModul::LeseRegistry("Kelmoran", "Programm", "VQXPfad", ""), tmp.pfad());
    auto* f = M::Laufendes().hauptfenster;
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->isEnabled());
    EXPECT_TRUE(f->Startinfo->isHidden());
    EXPECT_EQ(M::Sitzung()->Status(), 1);
    EXPECT_TRUE(antworten.fragen.empty());
}

TEST_F(Start, FehlenderElternordnerBeendetMitMeldung) {
    // Only the parent's absence matters: the data folder would lie below this path, and the start
    // ends with exit code 1 before a main window exists.
    M::Schreibe("Optionen", "Datenpfad", tmp.pfad() + "/gibt/es/nicht");
    EXPECT_FALSE(main(""));
    EXPECT_EQ(exitcode, 1);
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text,
              "Fehler beim Starten aufgetreten: Pfad nicht gefunden: " + tmp.pfad() +
                  "/gibt/es/nicht (Fehler 76)");  // no advice on a vendor's installation
    EXPECT_EQ(M::Laufendes().hauptfenster, nullptr);
}

TEST_F(Start, StarthinweisAbgebrochenBeendetOhneMeldung) {
    IBModul::SchreibeRegistry("Kelmoran", "VQXStart", "VersionsHinweis", "0");
    vqx::test::Wachhund wachhund;
    // The handler is set up before Main, because Main does not return while the hint is open; the
    // click on cancel is what lets it go on.
    vqx::test::imDialog<frmStartHinweis>([](frmStartHinweis& h) {
        // The hint names this edition's source, not another's.
        EXPECT_NE(h.Text->text().indexOf(QStringLiteral("der Zazuvur-API")), -1);
        EXPECT_EQ(h.Text->text().indexOf(QStringLiteral("TWS")), -1);
        h.btnAbbrechen->click();
    });
    EXPECT_FALSE(main(""));
    EXPECT_EQ(exitcode, 0);
    EXPECT_TRUE(antworten.fragen.empty());
    EXPECT_EQ(M::Laufendes().hauptfenster, nullptr);
    // Cancelling must not store the hint as accepted, or the next start would pass over it.
    EXPECT_EQ(IBModul::LeseRegistry("Kelmoran", "VQXStart", "VersionsHinweis", ""), "0");
}

TEST_F(Start, LoginAbgelehntUndJaStartetOhneAbos) {
    // One active title in the list.
    M::Titeldefinitionen.fuegeAn(
        "K1@ETR", M::NeuerTitelDef("1", "A", "Eins", "Aktien", "ETR", true, false, true));
    // The title is saved to the list file and then dropped from memory, so the count of 1 after
    // the start proves that Main read it from disk.
    M::Programmordner = tmp.ordner();
    M::SpeichereTitelliste();
    M::Titeldefinitionen.leere();

    sim->stoerungen().loginVerweigert = true;
    antworten.antworten = {meldung::ErgebnisJa};
    ASSERT_TRUE(main(""));
    EXPECT_TRUE(gefragt("Soll Kelmoran VQX jetzt dennoch ohne Datenverbindung gestartet werden"));
    EXPECT_EQ(M::Titeldefinitionen.Count(), 1u);
    // The title is loaded and active but has no title object, which is what a subscription would
    // have made.
    EXPECT_TRUE(M::Titelobjekte.leer());
    EXPECT_EQ(M::Laufendes().hauptfenster->TitelinfoLabel->text(),
              QStringLiteral("1 Titel aktiviert, 0 mit Geld/Brief"));
}

// Only the simulation stands behind the API: every start says so where the
// user looks, with or without a login.
TEST_F(Start, JederStartNenntDieSimulierteDatenquelle) {
    for (const bool verweigert : {false, true}) {
        SCOPED_TRACE(verweigert);
        sim->stoerungen().loginVerweigert = verweigert;
        // Used only in the refused round, where the start asks whether to go on without a
        // connection; the accepted login asks nothing there.
        antworten.antworten = {meldung::ErgebnisJa};
        ASSERT_TRUE(main(""));
        auto* f = M::Laufendes().hauptfenster;
        EXPECT_TRUE(f->Statuszeile->isVisibleTo(f));
        EXPECT_EQ(f->Statuszeile->text(),
                  QStringLiteral("Datenquelle: die simulierte Zazuvur-API in diesem Programm"));
        EXPECT_EQ(f->Statuszeile->toolTip(),
                  QStringLiteral("Datenquelle: die simulierte Zazuvur-API in diesem Programm "
                                 "(Beispielkurse, keine Marktdaten; die Trading-API von Cortal "
                                 "Zazuvur gibt es unter Linux nicht)"));
        // Each round starts the program anew in the same process, so the window is unloaded and
        // the running state cleared before Main is called again.
        f->Programmende = [] {};
        f->Entlade();
        M::Laufendes().raeumeAuf();
    }
}

TEST_F(Start, LoginAbgelehntUndNeinBeendet) {
    sim->stoerungen().loginVerweigert = true;
    antworten.antworten = {meldung::ErgebnisNein};
    EXPECT_FALSE(main(""));
    EXPECT_EQ(exitcode, 0);
    // The login comes after the window was made, so a "no" leaves an unloaded window behind, not a
    // null pointer as when the data folder fails. The exit code is 0, since the user chose to end.
    EXPECT_TRUE(M::Laufendes().hauptfenster->IstEntladen());
}

TEST_F(Start, ZweiteInstanzMeldetSich) {
    // Holds the instance for this name and folder until the test ends, so every Main below is
    // refused.
    Einzelinstanz erste(M::AppName, tmp.ordner());
    ASSERT_TRUE(erste.erworben());
    EXPECT_FALSE(main(""));
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text, "rec_zazuvur wurde bereits gestartet!");
    EXPECT_NE(exitcode, 0);
    // Without a display no window waits: the text goes to standard error.
    for (const char* zeile : {"", "/Quit"}) {
        SCOPED_TRACE(zeile);
        test::OhneBildschirm ohne;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(main(zeile));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "rec_zazuvur wurde bereits gestartet!\n");
        EXPECT_NE(exitcode, 0);
    }
    // Still the one question from the start with a display: neither round without one went through
    // the message box.
    EXPECT_EQ(antworten.fragen.size(), 1u);
}

TEST_F(Start, AutomatischeDatenpflegeAmEnde) {
    int gestartet = 0;
    M::StarteAutoDatenpflege = [&] {
        ++gestartet;
        // Checked inside the hook, at the moment of the call: the maintenance may begin only once
        // the window is usable.
        EXPECT_TRUE(M::Laufendes().hauptfenster->isEnabled());
    };
    ASSERT_TRUE(main(""));
    EXPECT_EQ(gestartet, 0);
    // The title commands have their forms.
    EXPECT_TRUE(M::Laufendes().hauptfenster->btnTitelauswahl->isEnabled());
    EXPECT_TRUE(M::Laufendes().hauptfenster->btnVerwaltung->isEnabled());
    M::Laufendes().hauptfenster->Programmende = [] {};
    M::Laufendes().hauptfenster->Entlade();
    M::Laufendes().raeumeAuf();
    // Written between the two starts, so the same hook sees one start without the option and one
    // with it: the counter stays 0, then becomes 1.
    M::Schreibe("Optionen", "AutoDatenpflege", "1");
    ASSERT_TRUE(main(""));
    EXPECT_EQ(gestartet, 1);
}

// A quit signal unloads as "/K" does: no question.
TEST_F(Start, BeendenVonAussenFragtNicht) {
    ASSERT_TRUE(main(""));
    auto* f = M::Laufendes().hauptfenster;
    int ende = 0;
    // Counts how often the program's end is called. TearDown puts an empty callback in its place
    // before it unloads again, so the reference to the local counter is not used after the test
    // body.
    f->Programmende = [&] { ++ende; };
    // Whatever the start asked is dropped, so the empty list at the end speaks for the quit alone.
    antworten.fragen.clear();
    M::BeendeVonAussen();
    EXPECT_EQ(ende, 1);
    EXPECT_TRUE(f->IstEntladen());
    EXPECT_TRUE(antworten.fragen.empty());
}
