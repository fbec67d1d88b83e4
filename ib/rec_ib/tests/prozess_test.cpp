// rec_ib as a program: a second start hands "/Quit" to the running one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "ib/tws/tests/simtwsprozess.h"
#include "platform/dateien.h"
#include "platform/einzelinstanz.h"
#include "platform/registry.h"
#include "platform/testhilfe.h"

using namespace vqx;

namespace {

// Starts the program; its standard error into `fehlerdatei` when given.
pid_t starte(const std::vector<std::string>& argumente,
             const std::string& programm = REC_IB_PROGRAMM, const std::string& fehlerdatei = "") {
    pid_t kind = ::fork();
    if (kind == 0) {
        if (!fehlerdatei.empty()) {
            const int fd = ::open(fehlerdatei.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) ::dup2(fd, 2);
        }
        std::vector<char*> argv{const_cast<char*>(programm.c_str())};
        for (const auto& a : argumente) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(programm.c_str(), argv.data());
        ::_exit(127);
    }
    return kind;
}

// Waits for the process to end; -1 when it did not end in time.
int warteAufEnde(pid_t kind, std::chrono::milliseconds hoechstens) {
    auto ende = std::chrono::steady_clock::now() + hoechstens;
    int status = 0;
    while (std::chrono::steady_clock::now() < ende) {
        if (::waitpid(kind, &status, WNOHANG) == kind)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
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
        ASSERT_EQ(std::system(("VQX_SIM_TWS_PORT=" + std::to_string(simtws.port()) + " " +
                               REC_IB_DEMOPROFIL + " " + tmp.pfad() + " >/dev/null")
                                  .c_str()),
                  0);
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
    // Its own disconnect at the end is no lost connection.
    EXPECT_EQ(log->find("Verbindung zur TWS ist unterbrochen!"), std::string::npos) << *log;
}

// The run command's profile takes the port simtws listens on, also when an
// earlier run prepared another.
TEST(ProzessFrisch, DemoprofilNimmtDenPortDesSimuliertenTws) {
    test::TempOrdner tmp;
    for (const char* port : {"7497", "7596"}) {
        ASSERT_EQ(std::system((std::string("VQX_SIM_TWS_PORT=") + port + " " + REC_IB_DEMOPROFIL +
                               " " + tmp.pfad() + " >/dev/null")
                                  .c_str()),
                  0);
        EXPECT_EQ(registry::lese("rec_ib", "IBConnect", "IBPort", ""), port);
    }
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

// A first start on a fresh profile without a display: the start hint waits
// for an answer nobody can give. It says so on standard error, and TERM ends
// the program all the same.
TEST(ProzessFrisch, OhneBildschirmMeldetWartendesFensterUndEndetAufTerm) {
    test::TempOrdner tmp;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string fehler = tmp / "stderr.txt";
    pid_t kind = starte({}, REC_IB_PROGRAMM, fehler);
    const bool gemeldet = warteBis(
        [&] {
            auto t = leseDatei(fehler);
            return t && t->find("[Abbrechen] [OK]") != std::string::npos;
        },
        std::chrono::seconds(20));
    ::kill(kind, SIGTERM);
    const int code = warteAufEnde(kind, std::chrono::seconds(10));
    if (code == -1) ::kill(kind, SIGKILL), ::waitpid(kind, nullptr, 0);
    EXPECT_NE(code, -1);
    auto text = leseDatei(fehler);
    ASSERT_TRUE(text);
    EXPECT_TRUE(gemeldet) << *text;
    EXPECT_NE(text->find("wartet auf eine Antwort"), std::string::npos) << *text;
    EXPECT_NE(text->find("Hinweis"), std::string::npos) << *text;
}

// A renamed copy is a program of its own: its own settings, lock and mailbox.
TEST_F(Prozess, UmbenannteKopieHatEigenenNamen) {
    const std::string kopie = tmp / "rec_ib_zwei";
    std::filesystem::copy_file(REC_IB_PROGRAMM, kopie);
    pid_t kind = starte({}, kopie, tmp / "stderr.txt");
    EXPECT_TRUE(warteBis([&] { return Einzelinstanz::laeuft("rec_ib_zwei", tmp.pfad()); },
                         std::chrono::seconds(20)));
    EXPECT_FALSE(Einzelinstanz::laeuft("rec_ib", tmp.pfad()));
    ::kill(kind, SIGTERM);
    const int code = warteAufEnde(kind, std::chrono::seconds(10));
    if (code == -1) ::kill(kind, SIGKILL), ::waitpid(kind, nullptr, 0);
    EXPECT_NE(code, -1);
}
