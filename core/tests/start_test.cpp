#include <gtest/gtest.h>

#include <filesystem>

#include "core/einstellungen/einstellungen.h"
#include "core/programm.h"
#include "core/start.h"
#include "platform/testhilfe.h"

using namespace vqx;
using namespace vqx::IBModul;

TEST(Start, CommandLineSwitches) {
    struct Fall {
        const char* zeile;
        bool quit, restart, k;
        double w;
        bool autoNeustart = false;
    } faelle[] = {
        {"", false, false, false, 0},
        {"/quit", true, false, false, 0},
        {"/Restart /K", false, true, true, 0},
        {"/W40000", false, false, false, 32000},
        {"/W0.5", false, false, false, 0.5},
        {"/W 10", false, false, false, 10},
        {"/w10x /W20", false, false, false, 10},
        {"/Wabc", false, false, false, 0},
        {"/W30", false, false, false, 30},
        {"/W2.5", false, false, false, 2.5},
        {"/W", false, false, false, 0},
        {"/W-5", false, false, false, -5},  // below 1: no delay
        {"/k /autoneustart", false, false, true, 0, true},
        {"/AutoNeustart", false, false, false, 0, true},
    };
    for (const auto& f : faelle) {
        Kommandozeile k = LeseKommandozeile(f.zeile);
        EXPECT_EQ(k.Quit, f.quit) << f.zeile;
        EXPECT_EQ(k.Restart, f.restart) << f.zeile;
        EXPECT_EQ(k.K, f.k) << f.zeile;
        EXPECT_EQ(k.WSekunden, f.w) << f.zeile;
        EXPECT_EQ(k.AutoNeustart, f.autoNeustart) << f.zeile;
    }
}

TEST(Start, DataFolderFromTheRegistryOrBesideTheProgram) {
    test::TempOrdner tmp;
    Programmordner = tmp.ordner();
    EXPECT_EQ(ErmittleDatenordner(), tmp / "RealtimeData/");
    EXPECT_TRUE(LegeDatenordnerAn(ErmittleDatenordner()));
    ASSERT_TRUE(SchreibeRegistry(AppName, "Optionen", "Datenpfad", tmp / "fehlt/daten"));
    EXPECT_EQ(ErmittleDatenordner(), tmp / "fehlt/daten/");
    EXPECT_FALSE(LegeDatenordnerAn(ErmittleDatenordner()));  // one level only
    EXPECT_FALSE(std::filesystem::exists(tmp / "fehlt"));
    Programmordner.clear();
}

TEST(Start, RestartProgramMissing) {
    test::TempOrdner tmp;
    Programmordner = tmp.ordner();
    EXPECT_FALSE(StarteNeustartProgramm(false));
    EXPECT_TRUE(PruefeFreienSpeicher(1));
    EXPECT_FALSE(PruefeFreienSpeicher(2000000000));
    Programmordner.clear();
}
