// dirsetter as a program without a display: a quit signal ends it through
// its quit, not by the signal's default action, and a DISPLAY at which no X
// server answers (ssh without forwarding) is told in one line, after which
// it runs without one.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dateien.h"
#include "platform/testhilfe.h"
#include "platform/testprozess.h"

using namespace vqx;
using namespace std::chrono_literals;

namespace {

class DirsetterProzess : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            const char* wert = std::getenv(name);
            vorher_.emplace_back(name, wert ? std::optional<std::string>(wert) : std::nullopt);
            ::unsetenv(name);
        }
        ::setenv("XDG_RUNTIME_DIR", tmp.pfad().c_str(), 1);
    }
    void TearDown() override {
        test::beendeHart(kind_);
        for (const auto& [name, wert] : vorher_)
            wert ? (void)::setenv(name.c_str(), wert->c_str(), 1) : (void)::unsetenv(name.c_str());
    }
    // Starts dirsetter, waits until it catches the quit signals and ends it with `signal`.
    int beendeMit(int signal) {
        kind_ = test::starteProgramm(DIRSETTER_PROGRAMM, {}, tmp / "fehler.txt");
        EXPECT_TRUE(test::warteBis([&] { return test::faengtSignal(kind_, SIGTERM); }, 20s));
        ::kill(kind_, signal);
        const int code = test::warteAufEnde(kind_, 20s);
        kind_ = -1;
        return code;
    }
    std::string fehler() const { return leseDatei(tmp / "fehler.txt").value_or(""); }

    test::TempOrdner tmp;
    pid_t kind_ = -1;
    std::vector<std::pair<std::string, std::optional<std::string>>> vorher_;
};

TEST_F(DirsetterProzess, QuitSignaleBeendenUeberDasProgrammende) {
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(s));
        EXPECT_EQ(beendeMit(s), 0);
    }
}

TEST_F(DirsetterProzess, DisplayOhneXServerLaeuftOhneBildschirm) {
    for (const char* display : {":97", "localhost:97", "127.0.0.1:97.0"}) {
        SCOPED_TRACE(display);
        ASSERT_FALSE(dateiExistiert("/tmp/.X11-unix/X97"));
        ::setenv("DISPLAY", display, 1);
        EXPECT_EQ(beendeMit(SIGTERM), 0);
        EXPECT_EQ(fehler(), "Kelmoran VQX: unter DISPLAY=" + std::string(display) +
                                " antwortet kein Bildschirm, weiter ohne Bildschirm.\n");
    }
}

}  // namespace
