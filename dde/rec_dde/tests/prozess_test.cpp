// rec_dde as a program, as the run command starts it: the prepared profile's
// titles record from qbddesim's services, and a quit signal ends the program
// with its title list saved, the titles still active for the next start; a
// quit while the start still loads the titles leaves the list as it was.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dateien.h"
#include "platform/registry.h"
#include "platform/testhilfe.h"
#include "platform/testprozess.h"

using namespace vqx;
using namespace std::chrono_literals;

namespace {

class RecDdeProzess : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // A private socket folder: the services of this test only.
        ::setenv("XDG_RUNTIME_DIR", tmp.pfad().c_str(), 1);
    }
    void TearDown() override {
        for (pid_t p : recDdeKinder) test::beendeHart(p);
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    pid_t recDdeStarte(const std::string& programm, const std::vector<std::string>& argumente) {
        const pid_t p = test::starteProgramm(programm, argumente, tmp / (std::filesystem::path(programm).filename().string() + ".txt"));
        recDdeKinder.push_back(p);
        return p;
    }
    std::uintmax_t recDdeGroesse(const std::string& wkn) const {
        std::error_code f;
        const auto g = std::filesystem::file_size(tmp / ("RealtimeData/" + wkn + ".VQX"), f);
        return f ? 0 : g;
    }

    test::TempOrdner tmp;
    std::vector<pid_t> recDdeKinder;
};

}  // namespace

TEST_F(RecDdeProzess, DasProfilZeichnetVonQbddesimAufUndEndetAufSignal) {
    const pid_t sim = recDdeStarte(QBDDESIM_PROGRAMM, {});
    ASSERT_TRUE(test::warteBis([&] { return std::filesystem::exists(tmp / "vqx-dde/demo.sock"); }, 10s));
    ASSERT_EQ(std::system((std::string(REC_DDE_DEMOPROFIL) + " " + tmp.pfad() + " >/dev/null").c_str()), 0);
    EXPECT_EQ(registry::lese("Kelmoran", "VQXStart", "VersionsHinweis", ""), "1");
    const auto titelliste = leseDatei(tmp / "RealtimeDef.Dat");
    ASSERT_TRUE(titelliste.has_value());

    const pid_t rec = recDdeStarte(REC_DDE_PROGRAMM, {"/A5"});
    // Every service kind: German push, table push, request, the TWS-like service.
    for (const char* wkn : {"SAP", "DAX", "EURUSD", "IBM"})
        EXPECT_TRUE(test::warteBis([&] { return recDdeGroesse(wkn) > 856; }, 20s))
            << wkn << "\n" << leseDatei(tmp / "rec_dde.txt").value_or("");
    ::kill(rec, SIGINT);
    EXPECT_EQ(test::warteAufEnde(rec, 20s), 0) << leseDatei(tmp / "rec_dde.txt").value_or("");
    // Saved again at the end, the same titles and still active: the same length.
    const auto danach = leseDatei(tmp / "RealtimeDef.Dat");
    ASSERT_TRUE(danach.has_value());
    EXPECT_EQ(danach->size(), titelliste->size());
    EXPECT_EQ(registry::lese("rec_dde", "Hauptfenster", "Taskbar", ""), "-1");
    ::kill(sim, SIGTERM);
    EXPECT_NE(test::warteAufEnde(sim, 10s), -1);
}

TEST_F(RecDdeProzess, EinSignalWaehrendDieTitelLadenLaesstDieTitellisteStehen) {
    ASSERT_EQ(std::system((std::string(REC_DDE_DEMOPROFIL) + " " + tmp.pfad() + " >/dev/null 2>&1").c_str()), 0);
    const auto titelliste = leseDatei(tmp / "RealtimeDef.Dat");
    ASSERT_TRUE(titelliste.has_value());
    ASSERT_GT(titelliste->size(), 100u);

    // "DDESIM", the first title's service, takes the connection and never answers.
    const std::filesystem::path ordner = tmp / "vqx-dde";
    std::filesystem::create_directories(ordner);
    std::filesystem::permissions(ordner, std::filesystem::perms::owner_all);
    const int taub = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string pfad = (ordner / "ddesim.sock").string();
    ASSERT_LT(pfad.size(), sizeof a.sun_path);
    std::strcpy(a.sun_path, pfad.c_str());
    ASSERT_EQ(::bind(taub, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(taub, 4), 0);

    const pid_t rec = recDdeStarte(REC_DDE_PROGRAMM, {});
    int client = -1;
    EXPECT_TRUE(test::warteBis([&] { return (client = ::accept4(taub, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; }, 20s))
        << leseDatei(tmp / "rec_dde.txt").value_or("");
    // The load waits for the first title's server: the quit comes now.
    ::kill(rec, SIGINT);
    EXPECT_EQ(test::warteAufEnde(rec, 20s), 0) << leseDatei(tmp / "rec_dde.txt").value_or("");
    const auto danach = leseDatei(tmp / "RealtimeDef.Dat").value_or("");
    EXPECT_TRUE(danach == *titelliste) << danach.size() << " Bytes statt " << titelliste->size();
    if (client >= 0) ::close(client);
    ::close(taub);
}
