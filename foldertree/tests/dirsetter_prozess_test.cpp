// dirsetter as a program without a display: a quit signal ends it through
// its quit, not by the signal's default action, and a DISPLAY at which no X
// server answers (ssh without forwarding) is told in one line, after which
// it runs without one.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <thread>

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

// A stand-in display server on a local socket: one that takes each
// connection and closes it at once (an ssh forwarding with no X server behind
// it), or one that takes connections and never answers.
class Attrappe {
public:
    Attrappe(const std::string& pfad, bool schliesst) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, pfad.c_str(), sizeof a.sun_path - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd_, 16), 0);
        if (!schliesst) return;  // the kernel takes connections into the backlog
        faden_ = std::thread([this] {
            while (!ende_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) == 1) {
                    const int k = ::accept(fd_, nullptr, nullptr);
                    if (k >= 0) ::close(k);
                }
            }
        });
    }
    ~Attrappe() {
        ende_ = true;
        if (faden_.joinable()) faden_.join();
        ::close(fd_);
    }

private:
    int fd_ = -1;
    std::atomic<bool> ende_{false};
    std::thread faden_;
};

// Displays that take the connection and fail, and platform lists Qt would
// end the program on, run without a display after one line.
TEST_F(DirsetterProzess, BildschirmDerAnnimmtUndNichtAntwortet) {
    const std::string x = tmp / "x.sock", w = tmp / "w.sock";
    struct Fall {
        const char* name;
        const char* plattform;
        std::string display, wayland, zeile;
    } faelle[] = {
        {"X closes", "", x + ":0", "", "DISPLAY=" + x + ":0"},
        {"X never answers", "xcb", "", "", ""},
        {"Wayland closes", "wayland", "", w, "WAYLAND_DISPLAY=" + w},
        {"upper case", "XCB", ":97", "", "DISPLAY=:97"},
        {"then offscreen", "xcb;offscreen", ":97", "", "DISPLAY=:97"},
    };
    faelle[1].display = tmp / "still.sock:0";
    faelle[1].zeile = "DISPLAY=" + faelle[1].display;
    Attrappe schliesst(x, true), schliesstAuch(w, true), schweigt(tmp / "still.sock", false);
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        f.plattform[0] ? (void)::setenv("QT_QPA_PLATFORM", f.plattform, 1) : (void)::unsetenv("QT_QPA_PLATFORM");
        f.display.empty() ? (void)::unsetenv("DISPLAY") : (void)::setenv("DISPLAY", f.display.c_str(), 1);
        f.wayland.empty() ? (void)::unsetenv("WAYLAND_DISPLAY") : (void)::setenv("WAYLAND_DISPLAY", f.wayland.c_str(), 1);
        EXPECT_EQ(beendeMit(SIGTERM), 0);
        EXPECT_EQ(fehler(), "Kelmoran VQX: unter " + f.zeile + " antwortet kein Bildschirm, weiter ohne Bildschirm.\n");
    }
}

}  // namespace
