// rec_ib as a program: a second start hands "/Quit" to the running one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "ib/tws/tests/simtwsprozess.h"
#include "platform/dateien.h"
#include "platform/einzelinstanz.h"
#include "platform/registry.h"
#include "platform/testhilfe.h"

using namespace vqx;

namespace {

pid_t starte(const std::vector<std::string>& argumente) {
    pid_t kind = ::fork();
    if (kind == 0) {
        std::vector<char*> argv{const_cast<char*>(REC_IB_PROGRAMM)};
        for (const auto& a : argumente) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(REC_IB_PROGRAMM, argv.data());
        ::_exit(127);
    }
    return kind;
}

// Waits for the process to end; -1 when it did not end in time.
int warteAufEnde(pid_t kind, std::chrono::milliseconds hoechstens) {
    auto ende = std::chrono::steady_clock::now() + hoechstens;
    int status = 0;
    while (std::chrono::steady_clock::now() < ende) {
        if (::waitpid(kind, &status, WNOHANG) == kind) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

bool warteBis(const std::function<bool()>& b, std::chrono::milliseconds hoechstens) {
    auto ende = std::chrono::steady_clock::now() + hoechstens;
    while (!b()) {
        if (std::chrono::steady_clock::now() > ende) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

class Prozess : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The program records from simtws, as with the run command.
        ASSERT_TRUE(simtws.laeuft());
        registry::schreibe("rec_ib", "IBConnect", "IBPort", std::to_string(simtws.port()));
        ASSERT_EQ(std::system((std::string(REC_IB_DEMOPROFIL) + " " + tmp.pfad() + " >/dev/null").c_str()), 0);
    }
    test::TempOrdner tmp;
    test::SimTwsProzess simtws{SIMTWS_PROGRAMM};
};

}  // namespace

TEST_F(Prozess, SecondStartWithQuitEndsTheRunningOne) {
    pid_t erste = starte({});
    ASSERT_TRUE(warteBis([&] { return Einzelinstanz::laeuft("rec_ib", tmp.pfad()); },
                         std::chrono::seconds(20)));
    // Recording has begun when the first tick file appears.
    ASSERT_TRUE(warteBis([&] { return ordnerExistiert(tmp / "RealtimeData/US-Aktien"); },
                         std::chrono::seconds(20)));
    pid_t zweite = starte({"/quit"});
    EXPECT_EQ(warteAufEnde(zweite, std::chrono::seconds(20)), 0);
    // The first ends at its next main-loop pass (every second).
    const int code = warteAufEnde(erste, std::chrono::seconds(10));
    if (code == -1) ::kill(erste, SIGKILL), ::waitpid(erste, nullptr, 0);
    EXPECT_EQ(code, 0);
    auto log = leseDatei(tmp / "IBVQXLog.txt");
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("VQX wird durch Kommand /Quit beendet"), std::string::npos);
}

TEST_F(Prozess, RestartWithNothingRunningStartsNormally) {
    pid_t erste = starte({"/Restart"});
    ASSERT_TRUE(warteBis([&] { return Einzelinstanz::laeuft("rec_ib", tmp.pfad()); },
                         std::chrono::seconds(20)));
    // Started as usual, and the mailbox holds nothing it would obey.
    EXPECT_EQ(registry::lese("rec_ib", "Kommando", "Restart", "leer"), "leer");
    ::kill(erste, SIGTERM);  // ends as "/Quit" does
    EXPECT_EQ(warteAufEnde(erste, std::chrono::seconds(10)), 0);
}
