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
