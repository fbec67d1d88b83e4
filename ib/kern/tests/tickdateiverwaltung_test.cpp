/*
 * Checks how a title's tick files are deleted and moved between catalogue folders, using real
 * files in a temporary data folder. The tests write files under the names that ErmittleDateiname
 * gives, call LoescheTickdateien or VerschiebeTickdatei, then compare the files left behind and
 * the questions put to the user. Scripted answers are used up in order, and the questions asked
 * are recorded beside them. A derived fixture turns the target folder into a link to another file
 * system, so that a move has to copy, and limits the bytes written to imitate a full disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ib/kern/ibdateinamen.h"
#include "core/programm.h"
#include "ib/kern/ibtickdateiverwaltung.h"
#include "core/tickfile/format.h"
#include "core/tickfile/journal.h"
#include "ib/kern/uhrbuch.h"
#include "ib/kern/titelobjekt.h"
#include "platform/dateien.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"

using namespace vqx;
using namespace vqx::IBModul;
namespace fs = std::filesystem;

namespace {

// These texts are compared in full, so a change of wording in the messages fails the tests. The
// file name in them is the one the fixture's title gives for kursart::Bezahlt.
const std::string kUeberschreiben =
    "Die Datei 'DAX@EUREX_FUT_202603.VQX' existiert bereits im neuen Ordner. Soll die Datei überschrieben "
    "werden? Wenn Sie 'Nein' klicken, wird die bestehende Datei weiter verwendet.";
const std::string kNichtVerschoben =
    "Die Datei 'DAX@EUREX_FUT_202603.VQX' konnte nicht verschoben werden. Stellen Sie bitte sicher, dass die "
    "Datei jetzt nicht von Kelmoran verwendet wird (alle Kelmoran-Instanzen schließen).";
const std::string kGesamtAbbrechen =
    "Soll der gesamte Vorgang wirklich abgebrochen werden? Es wurden noch nicht alle Titeldateien verschoben!";

// A file of the header and `saetze` records, each byte telling where it is.
std::string tickbytes(int saetze, char muster = 'a') {
    // The header takes 856 bytes and a record 16, so two records give 888 bytes.
    std::string b(static_cast<std::size_t>(KopfLaenge + SatzLaenge * saetze), '\0');
    // The pattern repeats every 23 bytes, which is out of step with the 16-byte records, so
    // shifted or swapped records show up. Starting at 'a' it ends at 'w'; a file starting at 'x'
    // therefore differs from it in every byte.
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(muster + i % 23);
    return b;
}

// A failed assertion here leaves only this helper; the calling test is marked as failed but runs
// on.
void schreibe(const std::string& pfad, const std::string& inhalt) {
    ASSERT_TRUE(schreibeAtomar(pfad, inhalt)) << pfad;
}

// A file that cannot be read gives a marker text, so a comparison reports a plain difference
// instead of reading an empty optional.
std::string inhalt(const std::string& pfad) { return leseDatei(pfad).value_or("<fehlt>"); }

// Gives each test its own data folder and a title in the catalogue Alt. The catalogue folders are
// left to the tests, because some of them check that a missing folder is created.
class Tickdateiverwaltung : public ::testing::Test {
protected:
    void SetUp() override {
        // The closing slash is needed, since alt() and neu() append the catalogue by plain
        // concatenation.
        Datenordner = tmp.ordner() + "RealtimeData/";
        fs::create_directories(Datenordner);
        titel.Symbol = "DAX";
        titel.Börsenplatz = "EUREX";
        titel.Typ = "FUT";
        titel.Laufzeit = "202603";
        titel.Katalog = "Alt";
        titel.AccountName = "DU123";
    }
    // Datenordner is global and would otherwise go on naming a folder that disappears with tmp.
    void TearDown() override { Datenordner.clear(); }

    std::string alt(const std::string& name) { return Datenordner + "Alt/" + name; }
    std::string neu(const std::string& name) { return Datenordner + "Neu/" + name; }
    std::string datei(std::int32_t art) { return ErmittleDateiname(titel, art); }

    test::TempOrdner tmp;
    test::Beantworter antworten;
    clTitelobjekt titel;
};

TEST_F(Tickdateiverwaltung, DeletesTheTitlesFilesButNotItsPositionsOrOthers) {
    fs::create_directories(Datenordner + "Alt");
    schreibe(alt(datei(kursart::Bezahlt)), tickbytes(3));
    // A file copied in from elsewhere with its extension in lower case.
    const std::string tiefe = alt("DAX@EUREX_FUT_202603-BIDMT2.vqx");
    schreibe(tiefe, tickbytes(1));
    schreibe(alt(datei(kursart::Position)), tickbytes(1));
    // This name contains the title's whole file name after its first letter, so a search for a
    // mere part of the name would delete it too.
    schreibe(alt("ODAX@EUREX_FUT_202603.VQX"), tickbytes(1));
    // The journal of an interrupted merge goes with its file.
    schreibe(Journalpfad(alt(datei(kursart::Bezahlt))), "VQXJRNL1 unvollständig");
    // So does its clock book.
    schreibe(Uhrbuchpfad(alt(datei(kursart::Bezahlt))), "VQXUHRBUCH1");

    EXPECT_EQ(LoescheTickdateien(titel), 0);
    EXPECT_FALSE(fs::exists(Uhrbuchpfad(alt(datei(kursart::Bezahlt)))));

    EXPECT_FALSE(fs::exists(alt(datei(kursart::Bezahlt))));
    EXPECT_FALSE(fs::exists(tiefe));
    EXPECT_FALSE(fs::exists(Journalpfad(alt(datei(kursart::Bezahlt)))));
    EXPECT_TRUE(fs::exists(alt("DAX@EUREX_FUT_202603-POS-DU123.VQX")));
    EXPECT_TRUE(fs::exists(alt("ODAX@EUREX_FUT_202603.VQX")));
    EXPECT_TRUE(antworten.fragen.empty());
}

TEST_F(Tickdateiverwaltung, DeletingWithoutAFolderCreatesItEmpty) {
    EXPECT_EQ(LoescheTickdateien(titel), 0);
    EXPECT_TRUE(fs::is_directory(Datenordner + "Alt"));
    EXPECT_TRUE(fs::is_empty(Datenordner + "Alt"));
}

TEST_F(Tickdateiverwaltung, MovesAndReplacesAHeaderOnlyTargetSilently) {
    fs::create_directories(Datenordner + "Alt");
    fs::create_directories(Datenordner + "Neu");
    const std::string daten = tickbytes(5);
    schreibe(alt(datei(kursart::Bezahlt)), daten);
    // The different pattern makes it visible whether the target was really replaced.
    schreibe(neu(datei(kursart::Bezahlt)), tickbytes(0, 'x'));  // exactly 856 bytes
    schreibe(Uhrbuchpfad(alt(datei(kursart::Bezahlt))), "VQXUHRBUCH1");

    EXPECT_TRUE(VerschiebeTickdatei(titel, kursart::Bezahlt, "Neu"));
    // The clock book goes with the file.
    EXPECT_FALSE(fs::exists(Uhrbuchpfad(alt(datei(kursart::Bezahlt)))));
    EXPECT_EQ(inhalt(Uhrbuchpfad(neu(datei(kursart::Bezahlt)))), "VQXUHRBUCH1");

    EXPECT_TRUE(antworten.fragen.empty());
    EXPECT_FALSE(fs::exists(alt(datei(kursart::Bezahlt))));
    EXPECT_EQ(inhalt(neu(datei(kursart::Bezahlt))), daten);
    EXPECT_EQ(titel.Katalog, "Alt");  // the caller sets it
    // Kind 4 names the trade file, which has gone already.
    EXPECT_TRUE(VerschiebeTickdatei(titel, 4, "Neu"));
    EXPECT_TRUE(antworten.fragen.empty());
}

TEST_F(Tickdateiverwaltung, RecordedTargetIsReplacedOnlyOnYes) {
    fs::create_directories(Datenordner + "Alt");
    fs::create_directories(Datenordner + "Neu");
    const std::string quelle = tickbytes(2, 'a'), vorhanden = tickbytes(1, 'x');  // 872 bytes
    schreibe(alt(datei(kursart::Bezahlt)), quelle);
    schreibe(neu(datei(kursart::Bezahlt)), vorhanden);
    schreibe(alt(datei(kursart::Brief)), quelle);

    // No: both files stay where they are, and the next kind moves on.
    antworten.antworten = {meldung::ErgebnisNein};
    // A No still returns true: the caller is to go on with the next file, and only a cancelled
    // operation gives false.
    EXPECT_TRUE(VerschiebeTickdatei(titel, kursart::Bezahlt, "Neu"));
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text, kUeberschreiben);
    EXPECT_EQ(antworten.fragen[0].stil, meldung::JaNein);
    EXPECT_EQ(inhalt(alt(datei(kursart::Bezahlt))), quelle);
    EXPECT_EQ(inhalt(neu(datei(kursart::Bezahlt))), vorhanden);
    EXPECT_TRUE(VerschiebeTickdatei(titel, kursart::Brief, "Neu"));
    EXPECT_EQ(inhalt(neu(datei(kursart::Brief))), quelle);

    // Yes: the moved file takes its place.
    antworten.antworten = {meldung::ErgebnisJa};
    // The same move can be repeated because the No above left the source in place.
    EXPECT_TRUE(VerschiebeTickdatei(titel, kursart::Bezahlt, "Neu"));
    EXPECT_FALSE(fs::exists(alt(datei(kursart::Bezahlt))));
    EXPECT_EQ(inhalt(neu(datei(kursart::Bezahlt))), quelle);
}

TEST_F(Tickdateiverwaltung, TargetWithLowerCaseExtensionIsFoundAndReplaced) {
    fs::create_directories(Datenordner + "Alt");
    fs::create_directories(Datenordner + "Neu");
    const std::string quelle = tickbytes(2);
    schreibe(alt(datei(kursart::Bezahlt)), quelle);
    schreibe(neu("DAX@EUREX_FUT_202603.vqx"), tickbytes(3, 'x'));

    antworten.antworten = {meldung::ErgebnisJa};
    EXPECT_TRUE(VerschiebeTickdatei(titel, kursart::Bezahlt, "Neu"));
    EXPECT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(inhalt(neu(datei(kursart::Bezahlt))), quelle);
    // If the old spelling stayed, the folder would hold two files for the same title and kind on a
    // file system that distinguishes case.
    EXPECT_FALSE(fs::exists(neu("DAX@EUREX_FUT_202603.vqx")));
}

TEST_F(Tickdateiverwaltung, MissingSourceAsksNothingButCreatesTheTargetFolder) {
    // A title need not have a file of each kind, so a missing source counts as success.
    EXPECT_TRUE(VerschiebeTickdatei(titel, kursart::Geld, "Neu"));
    EXPECT_TRUE(antworten.fragen.empty());
    EXPECT_TRUE(fs::is_directory(Datenordner + "Neu"));
}

TEST_F(Tickdateiverwaltung, MovingIntoTheSameCatalogueKeepsTheFile) {
    fs::create_directories(Datenordner + "Alt");
    const std::string daten = tickbytes(4);
    schreibe(alt(datei(kursart::Bezahlt)), daten);
    // Source and target are the same file here; removing the target first would lose the data.
    EXPECT_TRUE(VerschiebeTickdatei(titel, kursart::Bezahlt, "Alt"));
    EXPECT_TRUE(VerschiebeTickdatei(titel, kursart::Bezahlt, "ALT"));  // the folder found under its spelling
    EXPECT_TRUE(antworten.fragen.empty());
    EXPECT_EQ(inhalt(alt(datei(kursart::Bezahlt))), daten);
}

TEST_F(Tickdateiverwaltung, FailedMoveOffersRetryUntilTheUserCancels) {
    fs::create_directories(Datenordner + "Alt");
    // A folder in the way of the target name: every rename fails.
    fs::create_directories(neu(datei(kursart::Bezahlt)));
    const std::string daten = tickbytes(2);
    schreibe(alt(datei(kursart::Bezahlt)), daten);

    // Retry fails again and brings the second message. Cancel asks for confirmation, No leads back
    // to the failure message, and the second Cancel with Yes ends the move, which makes five
    // questions.
    antworten.antworten = {meldung::ErgebnisWiederholen, meldung::ErgebnisAbbrechen, meldung::ErgebnisNein,
                           meldung::ErgebnisAbbrechen, meldung::ErgebnisJa};
    EXPECT_FALSE(VerschiebeTickdatei(titel, kursart::Bezahlt, "Neu"));

    // This has to be a fatal check, because the lines below index the questions.
    ASSERT_EQ(antworten.fragen.size(), 5u);
    EXPECT_EQ(antworten.fragen[0].text, kNichtVerschoben);
    EXPECT_EQ(antworten.fragen[0].stil, meldung::WiederholenAbbrechen);
    EXPECT_EQ(antworten.fragen[1].text, kNichtVerschoben);
    EXPECT_EQ(antworten.fragen[2].text, kGesamtAbbrechen);
    EXPECT_EQ(antworten.fragen[2].stil, meldung::JaNein);
    EXPECT_EQ(antworten.fragen[3].text, kNichtVerschoben);
    EXPECT_EQ(antworten.fragen[4].text, kGesamtAbbrechen);
    EXPECT_EQ(inhalt(alt(datei(kursart::Bezahlt))), daten);
}

TEST_F(Tickdateiverwaltung, InterruptedMergeIsUndoneBeforeTheFileMoves) {
    fs::create_directories(Datenordner + "Alt");
    const std::string pfad = alt(datei(kursart::Bezahlt));
    const std::string vorher = tickbytes(2);
    schreibe(pfad, vorher);
    {
        // A merge saved the records it is about to overwrite, wrote half of
        // its new data and died.
        detail::Rueckrolljournal journal;
        std::vector<std::uint8_t> kopf(vorher.begin(), vorher.begin() + KopfLaenge);
        std::vector<std::uint8_t> saetze(vorher.begin() + KopfLaenge, vorher.end());
        // The journal gets the old size, 888 bytes, along with the old header and the 32 bytes of
        // records.
        journal.anlegen(pfad, static_cast<std::int64_t>(vorher.size()), KopfLaenge, kopf, saetze);
        // The damaged file has 856 + 40 = 896 bytes, so undoing the merge must cut off 8 bytes as
        // well as restore the old contents.
        schreibe(pfad, vorher.substr(0, KopfLaenge) + std::string(40, 'Z'));
    }
    // The journal file must outlive its object, otherwise the move below would find nothing to
    // undo.
    ASSERT_TRUE(fs::exists(Journalpfad(pfad)));

    EXPECT_TRUE(VerschiebeTickdatei(titel, kursart::Bezahlt, "Neu"));

    EXPECT_EQ(inhalt(neu(datei(kursart::Bezahlt))), vorher);
    EXPECT_FALSE(fs::exists(pfad));
    EXPECT_FALSE(fs::exists(Journalpfad(pfad)));
    EXPECT_FALSE(fs::exists(Journalpfad(neu(datei(kursart::Bezahlt)))));
}

// A catalogue folder on another file system (a link into /dev/shm).
class AndereDateisystem : public Tickdateiverwaltung {
protected:
    void SetUp() override {
        Tickdateiverwaltung::SetUp();
        struct stat a, b;
        // On the same device a plain rename would succeed and the copying would go untested, so
        // the test is skipped.
        if (::stat("/dev/shm", &b) != 0 || ::stat(tmp.pfad().c_str(), &a) != 0 || a.st_dev == b.st_dev)
            GTEST_SKIP() << "no second file system at /dev/shm";
        std::string muster = "/dev/shm/vqxziel-XXXXXX";
        // mkdtemp replaces the X characters in place and therefore needs the writable buffer of
        // the string.
        ASSERT_NE(::mkdtemp(muster.data()), nullptr);
        // Set only once the folder exists, so that TearDown, which also runs after a skip, knows
        // whether there is something to remove.
        fremd = muster;
        fs::create_directories(Datenordner + "Alt");
        fs::create_directory_symlink(fremd, Datenordner + "Neu");
    }
    void TearDown() override {
        // The write limit outlasts a test, so it is lifted here even if a test ended early.
        io::setzeSchreibbudget(-1);
        // The folder lies outside tmp, which holds only a link to it, and has to be removed
        // separately.
        if (!fremd.empty()) fs::remove_all(fremd);
        Tickdateiverwaltung::TearDown();
    }
    std::string fremd;
};

// A rename cannot cross file systems, so the move has to copy the file and delete the source
// afterwards.
TEST_F(AndereDateisystem, CopiesThenDeletesTheSource) {
    const std::string daten = tickbytes(100);
    schreibe(alt(datei(kursart::Bezahlt)), daten);
    schreibe(neu(datei(kursart::Bezahlt)), tickbytes(0, 'x'));

    EXPECT_TRUE(VerschiebeTickdatei(titel, kursart::Bezahlt, "Neu"));

    EXPECT_TRUE(antworten.fragen.empty());
    // Read through the real folder rather than the link, which proves that the data reached the
    // other file system.
    EXPECT_EQ(inhalt(fremd + "/" + datei(kursart::Bezahlt)), daten);
    EXPECT_FALSE(fs::exists(alt(datei(kursart::Bezahlt))));
    // A single entry means that no temporary file of the copy was left beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(fremd), fs::directory_iterator()), 1);
}

TEST_F(AndereDateisystem, FullDiskDuringTheCopyKeepsTheSourceWhole) {
    const std::string daten = tickbytes(100);
    schreibe(alt(datei(kursart::Bezahlt)), daten);

    // The file has 856 + 100 * 16 = 2456 bytes, so the limit is reached in the middle of the copy.
    io::setzeSchreibbudget(1000);
    antworten.antworten = {meldung::ErgebnisAbbrechen, meldung::ErgebnisJa};
    EXPECT_FALSE(VerschiebeTickdatei(titel, kursart::Bezahlt, "Neu"));
    io::setzeSchreibbudget(-1);

    EXPECT_EQ(antworten.fragen.size(), 2u);
    EXPECT_EQ(inhalt(alt(datei(kursart::Bezahlt))), daten);
    EXPECT_TRUE(fs::is_empty(fremd));  // no half copy, no temporary file

    // The questions pile up over the whole test and are cleared to show that the second attempt
    // asks nothing.
    antworten.fragen.clear();
    EXPECT_TRUE(VerschiebeTickdatei(titel, kursart::Bezahlt, "Neu"));
    EXPECT_TRUE(antworten.fragen.empty());
    EXPECT_EQ(inhalt(fremd + "/" + datei(kursart::Bezahlt)), daten);
    EXPECT_FALSE(fs::exists(alt(datei(kursart::Bezahlt))));
}

}  // namespace
