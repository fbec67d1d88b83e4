// Quit signals to a program as every program of the suite starts one
// (beendeprobe): a hang-up that repeats, a TERM from two senders and a signal
// in the first moments each end it through its quit; a second Ctrl+C ends it
// at once, a first one after a TERM or hang-up does not. A write past the file-size limit fails instead of ending it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/dateien.h"
#include "platform/testhilfe.h"
#include "platform/testprozess.h"

using namespace vqx;
using namespace std::chrono_literals;

namespace {

// The exit code, or 1000 + the signal that ended it, or -1 after the time.
int ende(pid_t kind) {
    int status = 0;
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(kind, &status, WNOHANG) == kind)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        std::this_thread::sleep_for(50ms);
    }
    test::beendeHart(kind);
    return -1;
}

TEST(Beendesignale, ZweitesSignalBeendetNurAufStrgCSofort) {
    struct Fall {
        const char* name;
        std::vector<int> signale;
        int exitcode;
        bool entladen;
    } faelle[] = {
        // The shell passes the hang-up on to its job, the kernel sends it
        // again 1 to 10 ms later as the shell ends, while the quit runs.
        {"Hangup zweimal", {SIGHUP, SIGHUP}, 0, true},
        {"Hangup nach Strg+C", {SIGINT, SIGHUP}, 0, true},
        {"TERM zweimal", {SIGTERM, SIGTERM}, 0, true},
        {"Strg+C zweimal", {SIGINT, SIGINT}, 128 + SIGINT, false},
        // The user's first Ctrl+C, while a terminal closed or a TERM unloads.
        {"Strg+C nach TERM", {SIGTERM, SIGINT}, 0, true},
        {"Strg+C nach Hangup", {SIGHUP, SIGINT}, 0, true},
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        test::TempOrdner tmp;
        const pid_t p = test::starteProgramm(BEENDEPROBE, {tmp.pfad()});
        ASSERT_TRUE(test::warteBis([&] { return dateiExistiert(tmp / "bereit"); }, 10s));
        // The second once the first was taken (two pending at once are one
        // to the kernel), while the quit still unloads.
        ::kill(p, fall.signale[0]);
        ASSERT_TRUE(test::warteBis([&] { return dateiExistiert(tmp / "entlaedt"); }, 10s));
        ::kill(p, fall.signale[1]);
        EXPECT_EQ(ende(p), fall.exitcode);
        EXPECT_EQ(dateiExistiert(tmp / "entladen"), fall.entladen);
    }
}

// A service manager that stops a program just started: the signal comes
// before the application object exists and waits for the event loop.
TEST(Beendesignale, SignalVorDemAnwendungsobjektEndetUeberDasProgrammende) {
    for (const int s : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(::strsignal(s));
        test::TempOrdner tmp;
        const pid_t p = test::starteProgramm(BEENDEPROBE, {tmp.pfad(), "frueh=" + std::to_string(s)});
        EXPECT_EQ(ende(p), 0);
        EXPECT_TRUE(dateiExistiert(tmp / "entladen"));
    }
}

TEST(Beendesignale, SchreibenUeberDieDateigrenzeScheitertMitEFBIG) {
    test::TempOrdner tmp;
    EXPECT_EQ(ende(test::starteProgramm(BEENDEPROBE, {tmp.pfad(), "dateigrenze"})), 0);
}

}  // namespace
