// rec_taipan as a program on its simulated server, headless: it records the
// sample titles, Ctrl+C (or a hang-up) ends it with the cache written and
// DIVOLastEnd saved, the maintenance at start closes the gap of a pause in
// recording, and the timed restart hands over to restarter.exe, which starts
// it again with "/AutoNeustart" once the old process has ended, also with the
// profile elsewhere.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dateien.h"
#include "platform/einzelinstanz.h"
#include "platform/registry.h"
#include "platform/testhilfe.h"
#include "platform/zahlen.h"

using namespace vqx;
namespace fs = std::filesystem;

namespace {

pid_t starte(const char* programm, const std::vector<std::string>& argumente) {
    pid_t kind = ::fork();
    if (kind == 0) {
        std::vector<char*> argv{const_cast<char*>(programm)};
        for (const auto& a : argumente) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(programm, argv.data());
        ::_exit(127);
    }
    return kind;
}

int warteAufEnde(pid_t kind, std::chrono::milliseconds hoechstens) {
    auto ende = std::chrono::steady_clock::now() + hoechstens;
    int status = 0;
    while (std::chrono::steady_clock::now() < ende) {
        if (::waitpid(kind, &status, WNOHANG) == kind) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(kind, SIGKILL);
    ::waitpid(kind, nullptr, 0);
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

std::vector<fs::path> tickdateien(const std::string& ordner) {
    std::vector<fs::path> d;
    if (!fs::exists(ordner)) return d;
    for (const auto& e : fs::recursive_directory_iterator(ordner))
        if (e.is_regular_file() && e.path().extension() == ".VQX") d.push_back(e.path());
    return d;
}

// The time of the last record of a tick file (0 when it has none).
double letzteZeit(const fs::path& datei) {
    std::ifstream f(datei, std::ios::binary);
    const auto groesse = fs::file_size(datei);
    if (groesse < 856 + 16) return 0;
    f.seekg(static_cast<std::streamoff>(groesse - 16));
    double z = 0;
    f.read(reinterpret_cast<char*>(&z), 8);
    return z;
}

class Prozess : public ::testing::Test {
protected:
    Prozess() {
        pid_t profil = starte(REC_TAIPAN_DEMOPROFIL, {tmp.ordner()});
        EXPECT_EQ(warteAufEnde(profil, std::chrono::seconds(20)), 0);
    }
    test::TempOrdner tmp;
};

TEST_F(Prozess, RecordsTheSampleTitlesAndEndsOnCtrlC) {
    pid_t p = starte(REC_TAIPAN_PROGRAMM, {});
    const auto beginn = std::chrono::steady_clock::now();
    ASSERT_TRUE(warteBis([&] { return tickdateien(tmp / "RealtimeData").size() >= 12; }, std::chrono::seconds(10)));
    EXPECT_LT(std::chrono::steady_clock::now() - beginn, std::chrono::seconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::kill(p, SIGINT);
    EXPECT_EQ(warteAufEnde(p, std::chrono::seconds(10)), 0);

    const std::string ende = registry::lese("rec_taipan", "Datenpflege", "DIVOLastEnd", "");
    ASSERT_FALSE(ende.empty());
    EXPECT_EQ(ende.find(','), std::string::npos);
    // The ticks received up to the end reached the files: the newest record
    // is no older than the last tick the program saw minus the cache's interval.
    double neueste = 0;
    for (const auto& d : tickdateien(tmp / "RealtimeData")) neueste = std::max(neueste, letzteZeit(d));
    EXPECT_GT(neueste, 0);
    EXPECT_LT(zahlAmAnfang(ende) - neueste, 0.3 / 86400.0);
    const auto log = leseDatei(tmp / "TaiPanRTLog.txt");
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("VQX beendet"), std::string::npos);
}

// Closing the terminal it was started from ends it as Ctrl+C does: through
// its unload, which writes the cached ticks and the end of recording. The
// hang-up comes twice (the shell passes it on, the kernel sends it again
// 1 to 10 ms later as the shell ends): still one quit.
TEST_F(Prozess, EndsThroughItsUnloadOnAHangUp) {
    pid_t p = starte(REC_TAIPAN_PROGRAMM, {});
    ASSERT_TRUE(warteBis([&] { return tickdateien(tmp / "RealtimeData").size() >= 12; }, std::chrono::seconds(10)));
    ::kill(p, SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(p, SIGHUP);
    EXPECT_EQ(warteAufEnde(p, std::chrono::seconds(10)), 0);
    const std::string ende = registry::lese("rec_taipan", "Datenpflege", "DIVOLastEnd", "0");
    EXPECT_GT(zahlAmAnfang(ende), 0);
    double neueste = 0;
    for (const auto& d : tickdateien(tmp / "RealtimeData")) neueste = std::max(neueste, letzteZeit(d));
    EXPECT_LT(zahlAmAnfang(ende) - neueste, 0.3 / 86400.0);
    const auto log = leseDatei(tmp / "TaiPanRTLog.txt");
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("VQX beendet"), std::string::npos);
}

TEST_F(Prozess, MaintenanceAtStartClosesTheGapOfAPause) {
    pid_t p = starte(REC_TAIPAN_PROGRAMM, {});
    ASSERT_TRUE(warteBis([&] { return tickdateien(tmp / "RealtimeData").size() >= 12; }, std::chrono::seconds(10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::kill(p, SIGINT);
    ASSERT_EQ(warteAufEnde(p, std::chrono::seconds(10)), 0);
    ASSERT_GT(zahlAmAnfang(registry::lese("rec_taipan", "Datenpflege", "DIVOLastEnd", "0")), 0);
    // The pause starts after the newest record of the first run.
    double ende = 0;
    for (const auto& d : tickdateien(tmp / "RealtimeData")) ende = std::max(ende, letzteZeit(d));
    ASSERT_GT(ende, 0);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    registry::schreibe("rec_taipan", "Optionen", "AutoDatenpflege", "1");
    p = starte(REC_TAIPAN_PROGRAMM, {});
    auto log = [&] { return leseDatei(tmp / "TaiPanRTLog.txt").value_or(""); };
    // Trades from between the two runs, in any file.
    auto inDerPause = [&] {
        std::size_t n = 0;
        for (const auto& d : tickdateien(tmp / "RealtimeData")) {
            const auto bytes = leseDatei(d.string()).value_or("");
            for (std::size_t pos = 856; pos + 16 <= bytes.size(); pos += 16) {
                double z = 0;
                std::memcpy(&z, bytes.data() + pos, 8);
                if (z > ende + 0.1 / 86400.0 && z < ende + 2.5 / 86400.0) ++n;
            }
        }
        return n;
    };
    // The maintenance at start fills the pause from the stored end on.
    EXPECT_TRUE(warteBis(
        [&] { return log().find("Datenpflege beim Programmstart beendet") != std::string::npos && inDerPause() > 0; },
        std::chrono::seconds(60)))
        << log();
    ::kill(p, SIGINT);
    EXPECT_EQ(warteAufEnde(p, std::chrono::seconds(10)), 0);
}

// The rec_taipan this profile's restart started (not a child of the test):
// the program with VQX_PROGRAM_DIR set to the profile; 0 when none runs.
pid_t neustartInstanz(const std::string& profil) {
    const fs::path programm = fs::canonical(REC_TAIPAN_PROGRAMM);
    const std::string eintrag = "VQX_PROGRAM_DIR=" + profil;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code f;
        if (fs::read_symlink(e.path() / "exe", f) != programm || f) continue;
        const std::string umgebung = leseDatei((e.path() / "environ").string()).value_or("");
        if (umgebung.find(eintrag + '\0') != std::string::npos) return static_cast<pid_t>(std::stoi(name));
    }
    return 0;
}

// The profile lies elsewhere (VQX_PROGRAM_DIR, the test's folder), the
// program and restarter.exe in the build: the timed restart hands over to
// the restarter beside the program, which starts that program again with
// "/K /AutoNeustart" once the old process has ended.
TEST_F(Prozess, TimedRestartGoesThroughTheRestarter) {
    ASSERT_FALSE(fs::exists(tmp / "restarter.exe"));
    ASSERT_TRUE(fs::exists(fs::path(REC_TAIPAN_PROGRAMM).parent_path() / "restarter.exe"));
    // Whatever happens, the restarted program does not outlive the test.
    struct Aufraeumer {
        std::string profil;
        ~Aufraeumer() {
            for (pid_t p = neustartInstanz(profil); p > 0; p = neustartInstanz(profil)) {
                ::kill(p, SIGKILL);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    } aufraeumer{tmp.pfad()};

    // Far enough ahead that a slow start on a loaded machine (a sanitizer
    // build beside other tests) is through before it: a time already past
    // at start is tomorrow's.
    const std::time_t jetzt = std::time(nullptr) + 12;
    std::tm t{};
    ::localtime_r(&jetzt, &t);
    char zeit[16];
    std::strftime(zeit, sizeof zeit, "%H:%M:%S", &t);
    registry::schreibe("rec_taipan", "Optionen", "DoAutoNeustart", "1");
    registry::schreibe("rec_taipan", "Optionen", "AutoNeustartUhrzeit", zeit);

    pid_t p = starte(REC_TAIPAN_PROGRAMM, {"/k"});
    // It unloads itself at the restart time and hands over.
    EXPECT_EQ(warteAufEnde(p, std::chrono::seconds(40)), 0);
    pid_t neu = 0;
    ASSERT_TRUE(warteBis([&] { return (neu = neustartInstanz(tmp.pfad())) > 0; }, std::chrono::seconds(20)))
        << leseDatei(tmp / "TaiPanRTLog.txt").value_or("");
    std::string kommandozeile = leseDatei("/proc/" + std::to_string(neu) + "/cmdline").value_or("");
    std::replace(kommandozeile.begin(), kommandozeile.end(), '\0', ' ');
    EXPECT_EQ(kommandozeile, std::string(REC_TAIPAN_PROGRAMM) + " /K /AutoNeustart ");
    // It records again, and ends on TERM.
    EXPECT_TRUE(warteBis([&] { return Einzelinstanz::laeuft("rec_taipan", tmp.ordner()); }, std::chrono::seconds(20)));
    ::kill(neu, SIGTERM);
    EXPECT_TRUE(warteBis([&] { return neustartInstanz(tmp.pfad()) == 0; }, std::chrono::seconds(20)));
    const auto log = leseDatei(tmp / "TaiPanRTLog.txt");
    ASSERT_TRUE(log);
    EXPECT_NE(log->find(std::string("VQX wird zeitbedingt neu gestartet (") + zeit + ")"), std::string::npos);
}

}  // namespace
