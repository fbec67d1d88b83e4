// datascope as a program without a display: a file that is not there (or is
// hidden) is told on standard error, and the program ends at once with a
// status that says it showed nothing, no message waiting for an answer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/dateien.h"
#include "platform/testhilfe.h"
#include "platform/testprozess.h"

using namespace vqx;
using namespace std::chrono_literals;

TEST(DatascopeProzess, FehlendeDateiEndetOhneZuWarten) {
    test::TempOrdner tmp;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_RUNTIME_DIR", tmp.pfad().c_str(), 1);
    ASSERT_TRUE(schreibeAtomar(tmp / ".versteckt.VQX", std::string(100, 'x')));
    for (const std::string name : {"fehlt.VQX", ".versteckt.VQX"}) {
        SCOPED_TRACE(name);
        const pid_t p = test::starteProgramm(DATASCOPE_PROGRAMM, {tmp / name}, tmp / "fehler.txt");
        const int code = test::warteAufEnde(p, 20s);
        test::beendeHart(p);
        EXPECT_EQ(code, 1);
        EXPECT_EQ(leseDatei(tmp / "fehler.txt").value_or(""),
                  "Die gesuchte Datei wurde vom Dateninspektor nicht gefunden! (" + tmp / name + ")\n");
    }
}

// A file that is there but no tick file (empty, or cut inside its header)
// is said, and the status is not the one of a window the user closed.
TEST(DatascopeProzess, KurzeDateiWirdGesagt) {
    test::TempOrdner tmp;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_RUNTIME_DIR", tmp.pfad().c_str(), 1);
    for (const std::size_t laenge : {std::size_t{0}, std::size_t{855}}) {
        SCOPED_TRACE(laenge);
        const std::string datei = tmp / ("kurz" + std::to_string(laenge) + ".VQX");
        ASSERT_TRUE(schreibeAtomar(datei, std::string(laenge, '\0')));
        const pid_t p = test::starteProgramm(DATASCOPE_PROGRAMM, {datei}, tmp / "fehler.txt");
        const int code = test::warteAufEnde(p, 20s);
        test::beendeHart(p);
        EXPECT_EQ(code, 1);
        EXPECT_NE(leseDatei(tmp / "fehler.txt").value_or("").find("nicht als Tickdatei gelesen werden"),
                  std::string::npos)
            << leseDatei(tmp / "fehler.txt").value_or("");
    }
}
