// rec_dave as a program, recording from simsino as with the run command: the
// first start records, a second start hands "/Quit" over, a restarted
// platform is found again, and the start-up's edge cases.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ansi.h"
#include "platform/dateien.h"
#include "platform/einzelinstanz.h"
#include "platform/registry.h"
#include "platform/testhilfe.h"
#include "platform/testprozess.h"

using namespace vqx;
using namespace std::chrono_literals;

namespace {

class Prozess : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ASSERT_EQ(
            std::system(
                (std::string(REC_DAVE_DEMOPROFIL) + " " + tmp.pfad() + " >/dev/null").c_str()),
            0);
    }
    void TearDown() override {
        for (pid_t p : kinder) test::beendeHart(p);
    }
    pid_t starte(const std::vector<std::string>& argumente, const std::string& fehlerdatei = "") {
        const pid_t p = test::starteProgramm(REC_DAVE_PROGRAMM, argumente, fehlerdatei);
        kinder.push_back(p);
        return p;
    }
    void setzePort(int port) {
        registry::schreibe("rec_dave", "DaveConnect", "DavePort", std::to_string(port));
    }
    std::string log() const { return ausAnsi(leseDatei(tmp / "DaveVQXLog.txt").value_or("")); }
    bool imLog(const std::string& text, std::chrono::milliseconds hoechstens) const {
        return test::warteBis([&] { return log().find(text) != std::string::npos; }, hoechstens);
    }
    bool laeuft() const { return Einzelinstanz::laeuft("rec_dave", tmp.pfad()); }
    bool zeichnetAuf() const {
        std::error_code f;
        return std::filesystem::exists(tmp / "RealtimeData/Aktien/SAP@ETR.VQX", f) &&
               std::filesystem::file_size(tmp / "RealtimeData/Aktien/SAP@ETR.VQX", f) > 856;
    }

    test::TempOrdner tmp;
    std::vector<pid_t> kinder;
};

}  // namespace

// The run command's port reaches the profile at every run; simsino refuses
// a port that is no number instead of listening on its default.
TEST_F(Prozess, PortBeiJedemLaufUndFalscherPortAbgelehnt) {
    const auto profil = [&](const char* port) {
        if (port)
            ::setenv("VQX_SIM_SINO_PORT", port, 1);
        else
            ::unsetenv("VQX_SIM_SINO_PORT");
        const int rc = std::system((std::string(REC_DAVE_DEMOPROFIL) + " " + tmp.pfad() + " >/dev/null").c_str());
        ::unsetenv("VQX_SIM_SINO_PORT");
        return rc == 0 ? registry::lese("rec_dave", "DaveConnect", "DavePort", "") : "Fehler";
    };
    EXPECT_EQ(profil("40999"), "40999");
    EXPECT_EQ(profil("40998"), "40998");
    EXPECT_EQ(profil(nullptr), "40411");
    for (const std::vector<std::string>& falsch :
         {std::vector<std::string>{"--port", "abc"}, {"--port", "0"}, {"--port"}, {"--hafen", "40412"}}) {
        const pid_t p = test::starteProgramm(SIMSINO_PROGRAMM, falsch, tmp / "simsino.txt");
        kinder.push_back(p);
        EXPECT_EQ(test::warteAufEnde(p, 10s), 2) << falsch.back();
    }
}

TEST_F(Prozess, ZeichnetAufUndEndetAufQuitEinesZweitenStarts) {
    test::Simulatorprozess sino(SIMSINO_PROGRAMM, "VQX_SIM_SINO_PORT");
    ASSERT_TRUE(sino.laeuft());
    setzePort(sino.port());
    const pid_t erste = starte({});
    ASSERT_TRUE(test::warteBis([&] { return zeichnetAuf(); }, 20s)) << log();
    // Depth of the sample future too.
    EXPECT_TRUE(
        test::warteBis([&] { return std::filesystem::exists(tmp / "RealtimeData/Futures"); }, 10s));

    const pid_t zweite = starte({"/quit"});
    EXPECT_EQ(test::warteAufEnde(zweite, 20s), 0);
    // The running one reads its mailbox every second.
    const auto beginn = std::chrono::steady_clock::now();
    EXPECT_EQ(test::warteAufEnde(erste, 10s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - beginn, 5s);
    EXPECT_NE(log().find("VQX wird durch Kommando /Quit beendet"), std::string::npos) << log();
    EXPECT_NE(log().find("VQX beendet"), std::string::npos);
    EXPECT_NE(registry::lese("rec_dave", "Datenpflege", "DaveLastEnd", "").find('.'),
              std::string::npos);
}

TEST_F(Prozess, PlattformNeuGestartet) {
    test::Simulatorprozess sino(SIMSINO_PROGRAMM, "VQX_SIM_SINO_PORT");
    ASSERT_TRUE(sino.laeuft());
    setzePort(sino.port());
    const pid_t p = starte({"/K"});
    ASSERT_TRUE(test::warteBis([&] { return zeichnetAuf(); }, 20s)) << log();
    sino.stoppe();
    sino.starte();
    ASSERT_TRUE(sino.laeuft());
    // Ten seconds after the close the retry connects.
    EXPECT_TRUE(imLog("Verbindung zum Server wieder hergestellt", 25s)) << log();
    const auto groesse = std::filesystem::file_size(tmp / "RealtimeData/Aktien/SAP@ETR.VQX");
    EXPECT_TRUE(test::warteBis(
        [&] {
            return std::filesystem::file_size(tmp / "RealtimeData/Aktien/SAP@ETR.VQX") > groesse;
        },
        20s));
    ::kill(p, SIGTERM);
    EXPECT_EQ(test::warteAufEnde(p, 20s), 0);
}

TEST_F(Prozess, ZweiterStartOhneSchalterMeldetSich) {
    setzePort(1);  // nothing listens there: the first runs unconnected
    const pid_t erste = starte({});
    ASSERT_TRUE(test::warteBis([&] { return laeuft(); }, 20s));
    const std::string fehler = tmp / "zweite.txt";
    const pid_t zweite = starte({}, fehler);
    // Without a display no window waits: the text on standard error, and the
    // start ends by itself.
    EXPECT_EQ(test::warteAufEnde(zweite, 20s), 1);
    EXPECT_NE(leseDatei(fehler).value_or("").find("rec_dave MX-PRO wurde bereits gestartet!\n"),
              std::string::npos);
    EXPECT_EQ(registry::lese("rec_dave", "Kommando", "DoQuit", "leer"), "leer");
    // Without the platform: the status log says so, the titles are there, nothing is asked.
    EXPECT_TRUE(imLog("Es besteht keine Verbindung zu sino MX-PRO!", 20s)) << log();
    ::kill(erste, SIGTERM);
    EXPECT_EQ(test::warteAufEnde(erste, 20s), 0);
}

TEST_F(Prozess, UngueltigeUhrzeitBeendetDenStartNicht) {
    registry::schreibe("rec_dave", "Optionen", "KeineAufzeichungStart", "abc");
    registry::schreibe("rec_dave", "Optionen", "BFTimeOut", "3");
    setzePort(1);
    const pid_t p = starte({"/W0"});
    EXPECT_TRUE(imLog("Ungültige Uhrzeit 'abc' in der VQX-Einstellung KeineAufzeichungStart", 20s))
        << log();
    EXPECT_TRUE(test::warteBis([&] { return laeuft(); }, 20s));
    ::kill(p, SIGTERM);
    EXPECT_EQ(test::warteAufEnde(p, 20s), 0);
}

TEST_F(Prozess, PortNullOeffnetDenVerbindungsdialog) {
    setzePort(0);
    const std::string fehler = tmp / "stderr.txt";
    const pid_t p = starte({}, fehler);
    EXPECT_TRUE(test::warteBis(
        [&] {
            return leseDatei(fehler).value_or("").find("Dave Verbindungseinstellungen") !=
                   std::string::npos;
        },
        20s));
    // A quit signal ends it whatever dialog is open.
    ::kill(p, SIGTERM);
    EXPECT_NE(test::warteAufEnde(p, 20s), -1);
}

TEST_F(Prozess, DatenordnerNichtAnlegbar) {
    registry::schreibe("rec_dave", "Optionen", "Datenpfad", "/proc/vqx-gibt-es-nicht/daten");
    const std::string fehler = tmp / "stderr.txt";
    const pid_t p = starte({}, fehler);
    EXPECT_TRUE(test::warteBis(
        [&] {
            return leseDatei(fehler).value_or("").find("wurde nicht gefunden") != std::string::npos;
        },
        20s));
    ::kill(p, SIGTERM);
    EXPECT_EQ(test::warteAufEnde(p, 20s), 1);
    EXPECT_FALSE(laeuft());
}

// A second start's "/Quit" during the first one's "/W" ends that start at
// once: nothing connected, nothing recorded, the mailbox emptied.
TEST_F(Prozess, QuitWaehrendDerStartverzoegerung) {
    setzePort(1);
    const pid_t erste = starte({"/W60"});
    ASSERT_TRUE(test::warteBis([&] { return laeuft(); }, 20s));
    const pid_t zweite = starte({"/quit"});
    EXPECT_EQ(test::warteAufEnde(zweite, 20s), 0);
    const auto beginn = std::chrono::steady_clock::now();
    EXPECT_EQ(test::warteAufEnde(erste, 20s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - beginn, 5s);
    EXPECT_EQ(registry::lese("rec_dave", "Kommando", "DoQuit", "leer"), "leer");
    EXPECT_EQ(log().find("Es besteht keine Verbindung"), std::string::npos) << log();
}
