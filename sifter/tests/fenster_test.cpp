// sifter's window, offscreen: the start warning, adding files through the
// shell's chooser, the run frame (cancel, rows removed meanwhile, closing),
// the time correction's own checks, a whole session with a recorder
// appending, and the program itself.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>

#include "core/einstellungen/einstellungen.h"
#include "core/tickfile/tickschreiber.h"
#include "formulare/fensterplatz.h"
#include "formulare/tests/modalhilfe.h"
#include "foldertree/FolderTreeView.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"
#include "platform/testprozess.h"
#include "recorder/FrmPNWRealtimeTitel.h"
#include "sifter/Hauptfenster.h"
#include "siebhilfe.h"

namespace vqx::sifter {
namespace {

using test::handelstag;
using test::siebBytes;

// Drives a real main window through its public widgets and checks the status text, the file list
// and the bytes left on disk. Message boxes are answered from a queue the test fills beforehand,
// and each question is recorded so that its text and number can be checked. Where a run has to be
// met half way, the test swaps in its own event pump or a timer and acts between two turns.
class SiebFenster : public ::testing::Test {
protected:
    // A file that cannot be read gives the text "<fehlt>", so a comparison fails with something
    // readable instead of using an empty optional.
    std::string inhalt(const std::string& p) const { return leseDatei(p).value_or("<fehlt>"); }
    std::string status() const { return fenster_.txtstatus->toPlainText().toStdString(); }
    // Looks for the text anywhere in the status box, line breaks included, so one call can check
    // that two status lines follow each other directly.
    bool zeigt(const std::string& text) const { return status().find(text) != std::string::npos; }
    // Puts a file into the list without the chooser. The ASSERT leaves this helper but not the
    // calling test, which goes on with the failure recorded.
    void nimmAuf(const std::string& pfad) {
        ASSERT_EQ(fenster_.NimmDateiAuf(pfad, std::filesystem::path(pfad).filename().string()),
                  Hauptfenster::Aufnahme::Aufgenommen);
    }

    test::TempOrdner ordner_;
    test::Beantworter antwort_;
    // Declared last, so the window is built after the folder and the answerer and destroyed before
    // them.
    Hauptfenster fenster_;
};

// The same window is loaded twice: the first answer, cancel, must make Form_Load report false, the
// second, OK, must let it finish and set up the fields.
TEST_F(SiebFenster, StartwarnungAbbrechenBeendet) {
    IBModul::SchreibeEinstellung("Kelmoran", "sifter", "Dateiordner", ordner_.ordner());
    antwort_.antworten = {meldung::ErgebnisAbbrechen, meldung::ErgebnisOK};
    EXPECT_FALSE(fenster_.Form_Load());
    ASSERT_EQ(antwort_.fragen.size(), 1u);
    EXPECT_EQ(antwort_.fragen[0].stil, meldung::OKAbbrechen);
    EXPECT_TRUE(antwort_.fragen[0].system);
    // A search from the back that may start no later than position 0 is a "begins with" test; the
    // rest of the warning is left open.
    EXPECT_EQ(antwort_.fragen[0].text.rfind("Dieses Programm filtert sogenannte Spikes aus VQX-Dateien", 0), 0u);
    EXPECT_TRUE(fenster_.Form_Load());
    EXPECT_EQ(fenster_.LVorNach->currentText(), QStringLiteral("vor"));
    EXPECT_EQ(fenster_.LetzterOrdner(), ordner_.ordner());
    EXPECT_EQ(fenster_.Karteikasten->currentIndex(), 0);
}

// The chooser lists the files longer than a header without looking at their
// magic; only tick files enter the list, each once; the folder is kept when
// the chooser is confirmed.
TEST_F(SiebFenster, DateienUeberDieAuswahl) {
    const std::string daten = ordner_ / "Daten";
    std::filesystem::create_directories(daten);
    test::schreibeSiebdatei(daten + "/a.VQX", siebBytes(handelstag(3)));
    // The lower-case ending has to be found like the upper-case one.
    test::schreibeSiebdatei(daten + "/b.vqx", siebBytes(handelstag(1)));
    test::schreibeSiebdatei(daten + "/kopf.VQX", siebBytes({}));                    // 856 bytes
    // At 1000 bytes it is longer than the 856-byte header, so the chooser shows it; with no magic
    // in it, the window must refuse it afterwards.
    test::schreibeSiebdatei(daten + "/fremd.VQX", std::string(1000, 'x'));          // another format
    IBModul::SchreibeEinstellung("Kelmoran", "sifter", "Dateiordner", daten);
    antwort_.antworten = {meldung::ErgebnisOK};
    ASSERT_TRUE(fenster_.Form_Load());

    test::Wachhund wachhund;
    // -1 is no possible row count, so the check below also fails if the chooser never opened.
    int gelistet = -1;
    bool hilfe = false;
    QSize groesse;
    // Runs while the chooser is open and is used for two openings. What it reads goes into the
    // locals above, since the dialog is to be judged after it has closed.
    auto alleNehmen = [&](FrmPNWRealtimeTitel& p) {
        gelistet = p.Titelliste->topLevelItemCount();
        hilfe = !p.Hilfe->isHidden();
        groesse = IBModul::Aussengroesse(&p);
        p.Hilfe->click();  // does nothing
        // The question comes up inside the click on the next line, so its answer has to be in the
        // queue before that.
        antwort_.antworten = {meldung::ErgebnisJa};  // no row marked: take them all
        p.Okay->click();
    };
    // Set up before the click, because the click returns only when the chooser has closed again.
    test::imDialog<FrmPNWRealtimeTitel>(alleNehmen);
    fenster_.btnDateiZufügen->click();
    // a.VQX, b.vqx and the foreign file; the bare header is left out.
    EXPECT_EQ(gelistet, 3);
    EXPECT_TRUE(hilfe);
    EXPECT_GE(groesse.width(), 600);  // the picker's smallest window, outer size
    EXPECT_GE(groesse.height(), 420);
    EXPECT_EQ(fenster_.Dateien(), (std::vector<std::string>{daten + "/a.VQX", daten + "/b.vqx"}));
    // Title and short name come from the file's header, where siebKopf put them; the third column
    // holds the full path.
    EXPECT_EQ(fenster_.LDateiAuswahl->topLevelItem(0)->text(0), QStringLiteral("Testtitel"));
    EXPECT_EQ(fenster_.LDateiAuswahl->topLevelItem(0)->text(1), QStringLiteral("TT"));
    EXPECT_EQ(fenster_.LDateiAuswahl->topLevelItem(0)->text(2), QString::fromStdString(daten + "/a.VQX"));
    EXPECT_EQ(antwort_.fragen.back().text, "Möchten Sie alle Titel aus diesem Verzeichnis auswählen?");
    // Stored with a closing slash, although the setting written at the start had none.
    EXPECT_EQ(IBModul::LeseEinstellung("Kelmoran", "sifter", "Dateiordner", ""), daten + "/");

    // The same files again: still one row each.
    test::imDialog<FrmPNWRealtimeTitel>(alleNehmen);
    fenster_.btnDateiZufügen->click();
    EXPECT_EQ(fenster_.Dateien().size(), 2u);

    // Another folder, then "Abbrechen": neither remembered nor stored.
    test::imDialog<FrmPNWRealtimeTitel>([&](FrmPNWRealtimeTitel& p) {
        // The chooser really moves to another folder first; otherwise the cancel would have
        // nothing to discard.
        p.KatalogListe->setzePath(QString::fromStdString(ordner_.pfad()));
        p.Abbruch->click();
    });
    fenster_.btnDateiZufügen->click();
    EXPECT_EQ(fenster_.LetzterOrdner(), daten + "/");
    EXPECT_EQ(IBModul::LeseEinstellung("Kelmoran", "sifter", "Dateiordner", ""), daten + "/");

    // Row 0 is a.VQX, so b.vqx has to be the one that stays.
    fenster_.LDateiAuswahl->topLevelItem(0)->setSelected(true);
    fenster_.btnDateienentfernen->click();
    EXPECT_EQ(fenster_.Dateien(), std::vector<std::string>{daten + "/b.vqx"});
}

// With the shift still at zero the one message is the refusal, so the question whether to start
// was not reached. The second half sets every field and checks how they are combined.
TEST_F(SiebFenster, KorrekturzeitNullWirdVorJederFrageAbgelehnt) {
    fenster_.btnZeitkorrektur->click();
    ASSERT_EQ(antwort_.fragen.size(), 1u);
    EXPECT_EQ(antwort_.fragen[0].text, "Es wurde noch keine Korrekturzeit gewählt.");

    fenster_.Korrekturzeit->setTime(QTime(1, 0, 0));
    // One click turns the sign to minus, so the hour set above becomes a shift of -1/24 day.
    fenster_.btnAddSub->click();
    EXPECT_EQ(fenster_.btnAddSub->text(), QStringLiteral("-"));
    // Index 0 is "vor", the choice after loading; index 1 stands for "nach".
    fenster_.LVorNach->setCurrentIndex(1);
    // The 17:45 is there to be ignored: the boundary has to come out as 12 March 2024, 10:00:00.
    fenster_.Datumsfeld->setDateTime(QDateTime(QDate(2024, 3, 12), QTime(17, 45, 0)));
    fenster_.Zeitfeld->setTime(QTime(10, 0, 0));
    const Zeitkorrektur k = fenster_.EingestellteZeitkorrektur();
    EXPECT_TRUE(k.nach);
    EXPECT_EQ(k.grenze, oleDatum(2024, 3, 12) + oleZeit(10, 0, 0));  // the date's day, the time's time
    EXPECT_EQ(k.verschiebung, -oleZeit(1, 0, 0));

    // Emptied so that the count below covers this click alone.
    antwort_.fragen.clear();
    antwort_.antworten = {meldung::ErgebnisNein};
    fenster_.btnZeitkorrektur->click();
    ASSERT_EQ(antwort_.fragen.size(), 1u);
    EXPECT_EQ(antwort_.fragen[0].text, "Zeitkorrektur wie eingestellt jetzt durchführen?");
    // After a "no" the button keeps its caption, so no run was started.
    EXPECT_EQ(fenster_.btnZeitkorrektur->text(), QStringLiteral("Start!"));
}

// A click on the running button reads as "Abbrechen": the run stops at its
// next look, after the current block; closing the window waits for that too.
TEST_F(SiebFenster, AbbrechenNachDemLaufendenBlock) {
    // Long enough for several turns of events during reading; a short file would be finished
    // before the third turn.
    auto tag = handelstag(60000);
    // One price 1 % too high gives the filter something to remove, so an unchanged file at the end
    // really means that nothing was saved.
    tag[500].Kurs *= 1.01f;
    const std::string pfad = ordner_ / "ABC.VQX";
    const std::string vorher = siebBytes(tag);
    test::schreibeSiebdatei(pfad, vorher);
    nimmAuf(pfad);
    fenster_.show();

    test::SiebPumpe pumpe;
    bool imLauf = false;
    pumpe.beiJedemMal = [&] {
        // Acts in the third turn alone; the turns before it pass without any interference.
        if (pumpe.runden != 3) return;
        // While filtering, this button carries the cancel caption and the other two run buttons
        // are locked, but files may still be added.
        imLauf = fenster_.btnFiltern->text() == QStringLiteral("Abbrechen") && !fenster_.btnTesten->isEnabled() &&
                 !fenster_.btnZeitkorrektur->isEnabled() && fenster_.btnDateiZufügen->isEnabled();
        fenster_.btnFiltern->click();
        // Asked for in the same turn as the cancel, so the window has to remember the wish until
        // the run has unwound.
        fenster_.close();
    };
    // From here to the end of the scope the program's event turns go to the test's pump.
    EreignisschleifeEinsetzen einsetzen(pumpe);
    antwort_.antworten = {meldung::ErgebnisJa};
    fenster_.btnFiltern->click();
    EXPECT_TRUE(imLauf);
    // No further turn after the request: the run gave up at its next look.
    EXPECT_EQ(pumpe.runden, 3);
    // The step after reading was not announced, so the stop came while the file was still being
    // read.
    EXPECT_FALSE(zeigt("Daten analysieren..."));
    EXPECT_EQ(inhalt(pfad), vorher);
    EXPECT_EQ(fenster_.btnFiltern->text(), QStringLiteral("Daten &filtern"));
    EXPECT_TRUE(fenster_.btnTesten->isEnabled());
    EXPECT_FALSE(fenster_.isVisible());  // closed once the run had stopped
}

// Rows removed while a run works: the run goes on with the paths it took.
TEST_F(SiebFenster, ZeilenWaehrendDesLaufsEntfernt) {
    auto tag = handelstag(30000);
    tag[500].Kurs *= 1.01f;
    std::vector<std::string> pfade;
    for (const char* name : {"A.VQX", "B.VQX"}) {
        pfade.push_back(ordner_ / name);
        test::schreibeSiebdatei(pfade.back(), siebBytes(tag));
        nimmAuf(pfade.back());
    }
    test::SiebPumpe pumpe;
    pumpe.beiJedemMal = [&] {
        // Turn 2 falls into the work on the first file, so the second one's row is gone before its
        // turn comes.
        if (pumpe.runden != 2) return;
        fenster_.LDateiAuswahl->selectAll();
        fenster_.btnDateienentfernen->click();
    };
    EreignisschleifeEinsetzen einsetzen(pumpe);
    // Test mode asks nothing before it starts, so no answer is queued.
    fenster_.btnTesten->click();
    EXPECT_TRUE(fenster_.Dateien().empty());
    const std::string s = status();
    for (const auto& p : pfade) EXPECT_NE(s.find("Datei: " + p), std::string::npos) << s;
    std::size_t zaehl = 0;
    // Stepping one character on after each match keeps the search from finding the same place
    // again. Two files with one outlier each must give two such lines.
    for (std::size_t p = 0; (p = s.find("1 Trades gefiltert", p)) != std::string::npos; ++p) ++zaehl;
    EXPECT_EQ(zaehl, 2u);
}

// The whole way: a file picked, tested, then filtered while this program's
// recorder goes on writing to it every millisecond.
TEST_F(SiebFenster, PruefenUndFilternWaehrendAufgezeichnetWird) {
    auto tag = handelstag(300000);
    // The single record the filter is to find, 1 % above its neighbours.
    tag[1234].Kurs *= 1.01f;
    const std::string pfad = ordner_ / "FDAX.VQX";
    const std::string vorher = siebBytes(tag);
    test::schreibeSiebdatei(pfad, vorher);
    antwort_.antworten = {meldung::ErgebnisOK};
    ASSERT_TRUE(fenster_.Form_Load());
    test::Wachhund wachhund;
    test::imDialog<FrmPNWRealtimeTitel>([&](FrmPNWRealtimeTitel& p) {
        p.KatalogListe->setzePath(QString::fromStdString(ordner_.pfad()));
        // With a row marked, Okay takes that row and does not ask about the whole folder.
        p.Titelliste->topLevelItem(0)->setSelected(true);
        p.Okay->click();
    });
    fenster_.btnDateiZufügen->click();
    ASSERT_EQ(fenster_.Dateien(), std::vector<std::string>{pfad});
    fenster_.show();

    fenster_.btnTesten->click();
    // Both lines in one search: the count must be followed directly by the note that nothing is
    // saved.
    EXPECT_TRUE(zeigt("1 Trades gefiltert\nKein Speichern (Testmodus)!!")) << status();
    EXPECT_EQ(inhalt(pfad), vorher);

    // Handed to the tick writer by address, so it has to outlive all the timer's calls.
    bool geprueft = false;
    struct : Meldungsziel {
        // The recorder has nothing to report while the file is being replaced, so any message from
        // it fails the test.
        void NeueStatusMeldung(const std::string& t, bool) override { ADD_FAILURE() << t; }
    } meldungen;
    int geschrieben = 0;
    QTimer rekorder;
    // The timer fires only when the run lets events through, so the ticks land between two pieces
    // of its work.
    rekorder.setInterval(1);
    QObject::connect(&rekorder, &QTimer::timeout, [&] {
        // Day 50000 lies years behind the 2024 trades, and the step of 1e-5 day is 0.864 s, so the
        // ticks are in order and easy to tell apart.
        const double zeit = 50000 + geschrieben * 1e-5;
        ++geschrieben;
        SchreibeTick({pfad, {}, &geprueft, [zeit] { return Tickdatensatz{zeit, 7, 1}; }}, meldungen);
    });
    rekorder.start();
    antwort_.antworten = {meldung::ErgebnisJa};
    fenster_.btnFiltern->click();
    // Stopped before the checks, so the number of ticks and the file's contents belong together.
    rekorder.stop();
    EXPECT_TRUE(zeigt("1 Trades gefiltert\nDaten speichern...")) << status();
    EXPECT_TRUE(zeigt("FERTIG!!!!!!!!"));
    ASSERT_GT(geschrieben, 0);

    const std::string neu = inhalt(pfad);
    EXPECT_EQ(static_cast<unsigned char>(neu[MarkenOffset]), Konvertierungsmarke);
    auto erwartet = tag;
    // Expected are the day without record 1234, then all recorded ticks in the order they were
    // written.
    erwartet.erase(erwartet.begin() + 1234);
    // The times are computed with the same expression as above, because the comparison is for
    // exactly equal doubles.
    for (int i = 0; i < geschrieben; ++i) erwartet.push_back({50000 + i * 1e-5, 7, 1});
    EXPECT_EQ(test::siebSaetzeAus(neu), erwartet);
}

// The program: the start warning waits (written to standard error without a
// display) and TERM ends it.
TEST(SiebProgramm, StartetUndEndetAufTerm) {
    test::TempOrdner ordner;
    const std::string fehler = ordner / "stderr.txt";
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Standard error goes to a file the test can read while the program runs.
    const pid_t kind = test::starteProgramm(SIFTER_PROGRAMM, {}, fehler);
    ASSERT_GT(kind, 0);
    // TERM may be sent only once the warning is out: main installs its signal handling before
    // Form_Load, so from then on the signal ends the program in order instead of killing it.
    const bool gewarnt = test::warteBis(
        [&] {
            return leseDatei(fehler).value_or("").find("Dieses Programm filtert sogenannte Spikes") !=
                   std::string::npos;
        },
        std::chrono::seconds(20));
    ::kill(kind, SIGTERM);
    // main returns 0 when the start warning is not confirmed, so 0 here means an orderly end.
    const int ende = test::warteAufEnde(kind, std::chrono::seconds(20));
    // Clears away a child that has not ended within the 20 seconds.
    test::beendeHart(kind);
    EXPECT_TRUE(gewarnt) << leseDatei(fehler).value_or("");
    EXPECT_EQ(ende, 0);
}

}  // namespace
}  // namespace vqx::sifter
