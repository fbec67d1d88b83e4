// datascope as a program without a display: a file that is not there is
// told in a message that waits; Ctrl+C closes it, and the program ends with
// a status that says it showed nothing.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/dateien.h"
#include "platform/testhilfe.h"
#include "platform/testprozess.h"

using namespace vqx;
using namespace std::chrono_literals;

TEST(DatascopeProzess, FehlendeDateiNachStrgCNichtNull) {
    test::TempOrdner tmp;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_RUNTIME_DIR", tmp.pfad().c_str(), 1);
    const pid_t p = test::starteProgramm(DATASCOPE_PROGRAMM, {tmp / "fehlt.VQX"}, tmp / "fehler.txt");
    EXPECT_TRUE(test::warteBis(
        [&] { return leseDatei(tmp / "fehler.txt").value_or("").find("wartet auf eine Antwort") != std::string::npos; },
        20s))
        << leseDatei(tmp / "fehler.txt").value_or("");
    ::kill(p, SIGINT);
    const int code = test::warteAufEnde(p, 20s);
    test::beendeHart(p);
    EXPECT_NE(code, 0);
    EXPECT_NE(code, -1);
    EXPECT_NE(code, 128);  // ended by its quit, not by the signal
}
