// restarter.exe as a program at a DISPLAY where no X server answers (ssh
// without forwarding, also with QT_QPA_PLATFORM=xcb): it says so in one line
// and runs without a display, and a quit signal ends it through its quit.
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

namespace {

// A DISPLAY where nothing answers, with no platform named and with the one a
// desktop profile exports: the program runs without a display, one line says so.
TEST(RestarterProzess, DisplayOhneXServerLaeuftOhneBildschirm) {
    ASSERT_FALSE(dateiExistiert("/tmp/.X11-unix/X97"));
    for (const char* plattform : {"", "xcb"}) {
        SCOPED_TRACE(plattform);
        test::TempOrdner tmp;
        ::unsetenv("WAYLAND_DISPLAY");
        if (*plattform)
            ::setenv("QT_QPA_PLATFORM", plattform, 1);
        else
            ::unsetenv("QT_QPA_PLATFORM");
        ::setenv("DISPLAY", ":97", 1);
        ::setenv("XDG_RUNTIME_DIR", tmp.pfad().c_str(), 1);
        ::setenv("VQX_PROGRAM_DIR", tmp.pfad().c_str(), 1);
        // Should its countdown run out first on a slow machine: nothing of note is started.
        ::setenv("VQX_NEUSTART_PROGRAMM", "/bin/true", 1);
        const pid_t kind = test::starteProgramm(RESTARTER_PROGRAMM, {}, tmp / "fehler.txt");
        EXPECT_TRUE(test::warteBis([&] { return test::faengtSignal(kind, SIGTERM); }, 20s));
        ::kill(kind, SIGTERM);
        const int code = test::warteAufEnde(kind, 20s);
        test::beendeHart(kind);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(leseDatei(tmp / "fehler.txt").value_or(""),
                  "Kelmoran VQX: unter DISPLAY=:97 antwortet kein Bildschirm, weiter ohne Bildschirm.\n");
    }
}

}  // namespace
