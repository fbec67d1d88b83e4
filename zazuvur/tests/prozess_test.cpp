// rec_zazuvur as a program, as the run command starts it: headless, from the
// simulated API, with the prepared profile; a quit signal ends it.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dateien.h"
#include "platform/einzelinstanz.h"
#include "platform/testhilfe.h"
#include "platform/testprozess.h"

using namespace vqx;
using namespace std::chrono_literals;

namespace {

class ZazuvurProzess : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ASSERT_EQ(std::system((std::string(REC_ZAZUVUR_DEMOPROFIL) + " " + tmp.pfad() +
                               " >/dev/null")
                                  .c_str()),
                  0);
    }
    void TearDown() override {
        for (pid_t p : kinder) test::beendeHart(p);
    }
    pid_t starte(const std::vector<std::string>& argumente, const std::string& fehlerdatei = "") {
        const pid_t p = test::starteProgramm(REC_ZAZUVUR_PROGRAMM, argumente, fehlerdatei);
        kinder.push_back(p);
        return p;
    }
    // A tick file with records somewhere under the data folder.
    bool zeichnetAuf() const {
        std::error_code f;
        for (auto it = std::filesystem::recursive_directory_iterator(tmp / "RealtimeData", f);
             it != std::filesystem::recursive_directory_iterator(); it.increment(f)) {
            if (f) return false;
            if (it->path().extension() == ".VQX" && it->file_size(f) > 856) return true;
        }
        return false;
    }

    test::TempOrdner tmp;
    std::vector<pid_t> kinder;
};

}  // namespace

TEST_F(ZazuvurProzess, ZeichnetOhneBildschirmAufUndEndetAufSignal) {
    const auto beginn = std::chrono::steady_clock::now();
    const pid_t p = starte({});
    ASSERT_TRUE(test::warteBis([&] { return zeichnetAuf(); }, 20s));
    EXPECT_LT(std::chrono::steady_clock::now() - beginn, 10s);

    // A second start says so and ends on its own, refused: no box waits without a display.
    const std::string fehler = tmp / "zweite.txt";
    const pid_t zweite = starte({}, fehler);
    EXPECT_EQ(test::warteAufEnde(zweite, 20s), 1);
    EXPECT_NE(leseDatei(fehler).value_or("").find("rec_zazuvur wurde bereits gestartet!"), std::string::npos);

    ::kill(p, SIGINT);
    EXPECT_EQ(test::warteAufEnde(p, 20s), 0);
    EXPECT_FALSE(Einzelinstanz::laeuft("rec_zazuvur", tmp.pfad()));
}
