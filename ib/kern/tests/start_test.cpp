/*
 * Checks the decisions taken at program start: the switches read from the command line, the data
 * folder, the application name and the place of the restart program. The folder cases work on
 * temporary folders. Two tests point the global Programmordner at such a folder and clear it at
 * their end, so that later tests do not see a path that is gone.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/einstellungen/einstellungen.h"
#include "core/programm.h"
#include "ib/kern/ibstart.h"
#include "platform/testhilfe.h"

using namespace vqx;
using namespace vqx::IBModul;

// The expected delays show how the number is read: it stops at the first character that does not
// belong to it, and the first switch wins, so "/w10x /W20" gives 10. Large values end at 32000,
// while -5 is passed on unchanged.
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
        // Nothing ends the program: bytes that are no UTF-8 before the
        // switch, letters whose upper case is longer, numbers beyond a double.
        {"\xff/W5", false, false, false, 5},
        {"\xff\xfe\xfd/w7 /k", false, false, true, 7},
        {"\xc3\x9f\xc3\x9f /W9", false, false, false, 9},
        {"/W1E999", false, false, false, 32000},
        {"/W-1E999", false, false, false, 0},
        {"\xff/W", false, false, false, 0},
    };
    for (const auto& f : faelle) {
        Kommandozeile k = LeseKommandozeile(f.zeile);
        EXPECT_EQ(k.Quit, f.quit) << f.zeile;
        EXPECT_EQ(k.Restart, f.restart) << f.zeile;
        EXPECT_EQ(k.K, f.k) << f.zeile;
        // Exact comparison works because every expected delay, such as 0.5 or 2.5, has an exact
        // binary form.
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
    // The stored path now takes precedence over the folder beside the program and gets the closing
    // slash it was stored without.
    EXPECT_EQ(ErmittleDatenordner(), tmp / "fehlt/daten/");
    EXPECT_FALSE(LegeDatenordnerAn(ErmittleDatenordner()));  // one level only
    EXPECT_FALSE(std::filesystem::exists(tmp / "fehlt"));
    Programmordner.clear();
}

TEST(Start, ApplicationNameFromExecutable) {
    EXPECT_EQ(Anwendungsname("/opt/vqx/rec_ib"), "rec_ib");
    EXPECT_EQ(Anwendungsname("/opt/vqx/rec_ib_zweit"), "rec_ib_zweit");
    EXPECT_EQ(Anwendungsname("C.EXE"), "C");
    // An empty path falls back to the standard name instead of giving an empty one.
    EXPECT_EQ(Anwendungsname(""), "rec_ib");
}

TEST(Start, RestartProgramBesideTheExecutable) {
    // A profile elsewhere: the program folder has no restart program, the
    // executable's folder has.
    test::TempOrdner profil, programm;
    const std::string name = NeustartProgrammName;
    EXPECT_EQ(start::NeustartProgrammPfad(profil.ordner(), name, programm.ordner()), "");
    const std::string daneben = mitTrenner(programm.ordner()) + name;
    // An empty file is enough, since the lookup only needs the program to be there.
    ASSERT_TRUE(schreibeAtomar(daneben, ""));
    EXPECT_EQ(start::NeustartProgrammPfad(profil.ordner(), name, programm.ordner()), daneben);
    const std::string imProfil = mitTrenner(profil.ordner()) + name;
    ASSERT_TRUE(schreibeAtomar(imProfil, ""));
    // With the program in both folders, the first argument's folder wins.
    EXPECT_EQ(start::NeustartProgrammPfad(profil.ordner(), name, programm.ordner()), imProfil);
}

TEST(Start, RestartProgramMissing) {
    test::TempOrdner tmp;
    Programmordner = tmp.ordner();
    EXPECT_FALSE(StarteNeustartProgramm(false));
    EXPECT_TRUE(start::PruefeFreienSpeicher(Programmordner, 1));
    // This holds only while the disk has less free space than the amount asked for.
    EXPECT_FALSE(start::PruefeFreienSpeicher(Programmordner, 2000000000));
    Programmordner.clear();
}
