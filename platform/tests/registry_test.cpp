/*
 * Checks the text store that keeps one INI-like file per application: writing, reading with a
 * default, deleting, refusing bad names and finding its folder. Each test first creates its own
 * TempOrdner and expects the files under registry/ there. Results are compared both through the
 * read call and with the raw file text, so spelling, blanks and line ends count too. The last test
 * forks two writers to check that simultaneous writes do not overwrite each other.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/dateien.h"
#include "platform/registry.h"
#include "platform/testhilfe.h"

using namespace vqx;

TEST(Registry, StoresExactTextsPerApplicationWithoutRegardToCase) {
    test::TempOrdner tmp;
    std::string dir = tmp / "registry/";
    ASSERT_TRUE(registry::schreibe("rec_ib", "Optionen", "Datenpfad", "/daten/tick"));
    ASSERT_TRUE(registry::schreibe("rec_ib", "Optionen", "Wort", " wahr "));
    ASSERT_TRUE(registry::schreibe("Kelmoran", "Programm", "VQXPfad", "/opt/vqx"));
    // Differs from the first write only in case, so it must replace that value; the file keeps the
    // older spelling "Datenpfad".
    ASSERT_TRUE(registry::schreibe("REC_IB", "OPTIONEN", "datenpfad", "/daten/neu"));
    // One file per application, under the first spelling of its name.
    EXPECT_EQ(leseDatei(dir + "rec_ib.ini").value(),
              "[Optionen]\nDatenpfad=/daten/neu\nWort= wahr \n");
    EXPECT_EQ(leseDatei(dir + "Kelmoran.ini").value(), "[Programm]\nVQXPfad=/opt/vqx\n");

    EXPECT_EQ(registry::lese("Rec_IB", "optionen", "DATENPFAD", "v"), "/daten/neu");
    EXPECT_EQ(registry::lese("rec_ib", "Optionen", "Wort", "v"), " wahr ");  // blanks are kept
    EXPECT_EQ(registry::lese("rec_ib", "Programm", "VQXPfad", "v"), "v");   // applications stay apart
    EXPECT_EQ(registry::lese("gibtsnicht", "a", "b", "v"), "v");
    // A stored empty text is a value of its own: the read below gives "" and not the default "v".
    ASSERT_TRUE(registry::schreibe("rec_ib", "Optionen", "Leer", ""));
    EXPECT_EQ(registry::lese("rec_ib", "Optionen", "Leer", "v"), "");
}

TEST(Registry, DeleteRemovesOneValueAndAMissingOneIsNoError) {
    test::TempOrdner tmp;
    std::string datei = tmp / "registry/rec_ib.ini";
    ASSERT_TRUE(registry::loesche("rec_ib", "Kommando", "DoQuit"));
    EXPECT_FALSE(dateiExistiert(datei));  // nothing was created for it
    ASSERT_TRUE(registry::schreibe("rec_ib", "Kommando", "DoQuit", "1"));
    ASSERT_TRUE(registry::schreibe("rec_ib", "Kommando", "Restart", "1"));
    ASSERT_TRUE(registry::loesche("rec_ib", "kommando", "doquit"));
    EXPECT_EQ(registry::lese("rec_ib", "Kommando", "DoQuit", "0"), "0");
    EXPECT_EQ(registry::lese("rec_ib", "Kommando", "Restart", "0"), "1");
    // The value is already gone by now, and deleting it again still reports success.
    EXPECT_TRUE(registry::loesche("rec_ib", "Kommando", "DoQuit"));
    EXPECT_EQ(leseDatei(datei).value(), "[Kommando]\nRestart=1\n");
}

TEST(Registry, RefusedOrFailedWritesLeaveTheFile) {
    test::TempOrdner tmp;
    std::string datei = tmp / "registry/rec_ib.ini";
    ASSERT_TRUE(registry::schreibe("rec_ib", "Optionen", "A", "1"));
    const std::string vorher = leseDatei(datei).value();
    // The small budget makes this write fail. It is lifted with -1 before the next calls, so that
    // those are refused for their arguments and not for the budget.
    io::setzeSchreibbudget(5);
    EXPECT_FALSE(registry::schreibe("rec_ib", "Optionen", "B", "2"));
    io::setzeSchreibbudget(-1);
    EXPECT_FALSE(registry::schreibe("rec_ib", "Optionen", "A", "1\n[X]"));
    // With "=" allowed in a name, the line "A=B=1" would read back as name "A" with value "B=1".
    // The "../" in the next call would lead out of the store's folder.
    EXPECT_FALSE(registry::schreibe("rec_ib", "Optionen", "A=B", "1"));
    EXPECT_FALSE(registry::schreibe("../rec_ib", "Optionen", "A", "1"));
    EXPECT_EQ(leseDatei(datei).value(), vorher);
}

TEST(Registry, FolderComesFromTheEnvironment) {
    test::TempOrdner tmp;
    EXPECT_EQ(registry::ordner(), tmp / "registry/");
    ::unsetenv("VQX_REGISTRY_DIR");
    const char* xdgAlt = std::getenv("XDG_CONFIG_HOME");
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    std::string xdgSicher = xdgAlt ? xdgAlt : "";
    ::setenv("XDG_CONFIG_HOME", "/x/conf", 1);
    EXPECT_EQ(registry::ordner(), "/x/conf/vqx-registry/");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(registry::ordner(), std::string(std::getenv("HOME")) + "/.config/vqx-registry/");
    // If the variable was not set before, the unsetenv above has already restored that state.
    if (xdgAlt) ::setenv("XDG_CONFIG_HOME", xdgSicher.c_str(), 1);
}

// Two processes writing into one application at once lose nothing: each
// write re-reads the file under the lock before it replaces it.
TEST(Registry, TwoProcessesWritingAtOnceKeepEveryValue) {
    // Created before the fork, so both children inherit the same folder and write to the same
    // file.
    test::TempOrdner tmp;
    // The pipe is the starting gun. Nothing is ever written to it: read returns at end of file,
    // which comes only when every copy of the write end is closed. Each child therefore closes its
    // own copy before it waits.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    pid_t kinder[2];
    for (int k = 0; k < 2; ++k) {
        kinder[k] = ::fork();
        ASSERT_GE(kinder[k], 0);
        // The child must not return into the loop or the test. It leaves through _exit, which
        // skips the destructors and the test framework's own ending, as those belong to the
        // parent.
        if (kinder[k] == 0) {
            ::close(start[1]);
            char c;
            (void)::read(start[0], &c, 1);  // both start when the parent closes the pipe
            // The write stands before "&& ok" in the loop, so a failed one does not stop the later
            // ones. For i = 7 the first child stores "7" under Links, the second "1007" under
            // Rechts.
            bool ok = true;
            for (int i = 0; i < 200; ++i)
                ok = registry::schreibe("rec_ib", k == 0 ? "Links" : "Rechts",
                                        "Schluessel" + std::to_string(i), std::to_string(k * 1000 + i)) && ok;
            ::_exit(ok ? 0 : 1);
        }
    }
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t kind : kinder) {
        int status = 0;
        ASSERT_EQ(::waitpid(kind, &status, 0), kind);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Every expected value is non-empty, so a lost one reads as the default "" and is counted.
    int fehlend = 0;
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 200; ++i)
            if (registry::lese("rec_ib", k == 0 ? "Links" : "Rechts", "Schluessel" + std::to_string(i), "") !=
                std::to_string(k * 1000 + i))
                ++fehlend;
    EXPECT_EQ(fehlend, 0);
}
