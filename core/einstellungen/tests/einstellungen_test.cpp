#include <gtest/gtest.h>

#include <string>

#include "core/einstellungen/einstellungen.h"
#include "core/programm.h"
#include "platform/dateien.h"
#include "platform/ini.h"
#include "platform/registry.h"
#include "platform/testhilfe.h"

using namespace vqx;
using namespace vqx::IBModul;

namespace {

// A private program folder and settings area, LokalSettings off, the program
// folder as start-up sets it.
class Speicher : public ::testing::Test {
protected:
    void SetUp() override {
        LokalSettings = false;
        Programmordner = tmp.ordner();
    }
    void TearDown() override {
        LokalSettings = false;
        Programmordner.clear();
        io::setzeSchreibbudget(-1);
    }
    std::string ini() const { return tmp / "VQX_IB_Para.ini"; }
    std::string ausIni(const char* sektion, const char* schluessel) const {
        return vqx::ini::leseProfilText(ini(), sektion, schluessel, "<fehlt>", 32000).text;
    }

    test::TempOrdner tmp;
};

}  // namespace

TEST_F(Speicher, BackendFollowsLokalSettingsAndTheForceFlags) {
    ASSERT_TRUE(registry::schreibe("rec_ib", "Optionen", "Wert", "Registry"));
    ASSERT_TRUE(vqx::ini::schreibeProfilText(ini(), "Optionen", "Wert", "INI"));
    struct Fall {
        bool lokal, erzwingeRegistry, erzwingeIni;
        bool ini;
    } faelle[] = {
        {false, false, false, false}, {false, true, false, false}, {false, false, true, true},
        {false, true, true, true},    {true, false, false, true},  {true, true, false, false},
        {true, false, true, true},    {true, true, true, true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(testing::Message() << "lokal=" << f.lokal << " reg=" << f.erzwingeRegistry
                                        << " ini=" << f.erzwingeIni);
        LokalSettings = f.lokal;
        EXPECT_EQ(LeseEinstellung("rec_ib", "Optionen", "Wert", "", f.erzwingeRegistry, f.erzwingeIni),
                  f.ini ? "INI" : "Registry");
        // A write reaches that backend only.
        ASSERT_TRUE(SchreibeEinstellung("rec_ib", "Optionen", "Geschrieben", "ja", f.erzwingeRegistry,
                                        f.erzwingeIni));
        EXPECT_EQ(ausIni("Optionen", "Geschrieben"), f.ini ? "ja" : "<fehlt>");
        EXPECT_EQ(registry::lese("rec_ib", "Optionen", "Geschrieben", "<fehlt>"), f.ini ? "<fehlt>" : "ja");
        ASSERT_TRUE(vqx::ini::schreibeProfilText(ini(), "Optionen", "Geschrieben", "<fehlt>"));
        ASSERT_TRUE(registry::loesche("rec_ib", "Optionen", "Geschrieben"));
    }
}

TEST_F(Speicher, WahrAndFalschReadAsTrueAndFalse) {
    struct Fall {
        const char* gespeichert;
        const char* registry;  // read back from the registry
        const char* ini;       // read back from the INI file, which trims blanks
    } faelle[] = {
        {"wahr", "True", "True"},     {"WaHr", "True", "True"},   {"FALSCH", "False", "False"},
        {"wahr ", "wahr ", "True"},   {"wahrlich", "wahrlich", "wahrlich"},
        {"True", "True", "True"},     {"Ja", "Ja", "Ja"},
    };
    for (const auto& f : faelle) {
        ASSERT_TRUE(SchreibeRegistry("rec_ib", "Optionen", "Schalter", f.gespeichert));
        ASSERT_TRUE(SchreibeEinstellung("rec_ib", "Optionen", "Schalter", f.gespeichert, false, true));
        EXPECT_EQ(LeseEinstellung("rec_ib", "Optionen", "Schalter", "0"), f.registry) << f.gespeichert;
        EXPECT_EQ(LeseEinstellung("rec_ib", "Optionen", "Schalter", "0", false, true), f.ini) << f.gespeichert;
    }
    // The default goes through the same rule.
    EXPECT_EQ(LeseEinstellung("rec_ib", "Optionen", "Fehlt", "wahr"), "True");
}

TEST_F(Speicher, LongIniValuesComeBackWholeUpToTheLargeBuffer) {
    LokalSettings = true;
    std::string w600(600, 'x'), w40000(40000, 'y');
    ASSERT_TRUE(SchreibeEinstellung("rec_ib", "Titelauswahl", "Kurz", w600));
    ASSERT_TRUE(SchreibeEinstellung("rec_ib", "Titelauswahl", "Lang", w40000));
    EXPECT_EQ(LeseEinstellung("rec_ib", "Titelauswahl", "Kurz", ""), w600);
    EXPECT_EQ(LeseEinstellung("rec_ib", "Titelauswahl", "Lang", ""), std::string(31999, 'y'));
    // Exactly at the first buffer's edge.
    std::string w499(499, 'z');
    ASSERT_TRUE(SchreibeEinstellung("rec_ib", "Titelauswahl", "Rand", w499));
    EXPECT_EQ(LeseEinstellung("rec_ib", "Titelauswahl", "Rand", ""), w499);
    // The registry holds every character.
    EXPECT_TRUE(SchreibeRegistry("rec_ib", "Titelauswahl", "Lang", w40000));
    EXPECT_EQ(LeseRegistry("rec_ib", "Titelauswahl", "Lang", ""), w40000);
}

TEST_F(Speicher, EmptyValueIsNotAMissingKeyInEitherBackend) {
    for (bool lokal : {false, true}) {
        LokalSettings = lokal;
        ASSERT_TRUE(SchreibeEinstellung("rec_ib", "Optionen", "KontenDatenKontoName", ""));
        EXPECT_EQ(LeseEinstellung("rec_ib", "Optionen", "KontenDatenKontoName", "vorgabe"), "") << lokal;
        EXPECT_EQ(LeseEinstellung("rec_ib", "Optionen", "GibtEsNicht", "vorgabe"), "vorgabe") << lokal;
    }
}

TEST_F(Speicher, MissingIniFileReadsDefaultsAndTheFirstWriteCreatesIt) {
    LokalSettings = true;
    EXPECT_EQ(LeseEinstellung("rec_ib", "IBConnect", "IBLoginID", "255281497"), "255281497");
    EXPECT_FALSE(dateiExistiert(ini()));
    ASSERT_TRUE(SchreibeEinstellung("rec_ib", "IBConnect", "IBPort", "7496"));
    EXPECT_EQ(leseDatei(ini()).value(), "[IBConnect]\r\nIBPort=7496\r\n");
}

TEST_F(Speicher, ApplicationsShareTheIniSectionsButNotTheRegistry) {
    for (bool lokal : {true, false}) {
        LokalSettings = lokal;
        ASSERT_TRUE(SchreibeEinstellung("rec_ib", "frmHaupt", "Breite", "100"));
        ASSERT_TRUE(SchreibeEinstellung("Kelmoran", "frmHaupt", "Breite", "200"));
        EXPECT_EQ(LeseEinstellung("rec_ib", "frmHaupt", "Breite", ""), lokal ? "200" : "100");
        EXPECT_EQ(LeseEinstellung("Kelmoran", "frmHaupt", "Breite", ""), "200");
    }
    // The registry operations ignore LokalSettings.
    LokalSettings = true;
    ASSERT_TRUE(SchreibeRegistry("Kelmoran", "Programm", "VQXPfad", "/opt/vqx"));
    EXPECT_EQ(registry::lese("Kelmoran", "Programm", "VQXPfad", ""), "/opt/vqx");
    EXPECT_EQ(ausIni("Programm", "VQXPfad"), "<fehlt>");
    EXPECT_EQ(LeseRegistry("Kelmoran", "Programm", "VQXPfad", ""), "/opt/vqx");
    EXPECT_TRUE(LoescheRegistry("Kelmoran", "Programm", "VQXPfad"));
    EXPECT_TRUE(LoescheRegistry("Kelmoran", "Programm", "VQXPfad"));
    EXPECT_EQ(LeseRegistry("Kelmoran", "Programm", "VQXPfad", "weg"), "weg");
}

TEST_F(Speicher, FailingIniWriteReportsFalse) {
    LokalSettings = true;
    ASSERT_TRUE(SchreibeEinstellung("rec_ib", "Optionen", "BFTimeOut", "60"));
    const std::string vorher = leseDatei(ini()).value();
    io::setzeSchreibbudget(3);
    EXPECT_FALSE(SchreibeEinstellung("rec_ib", "Optionen", "BFTimeOut", "120"));
    io::setzeSchreibbudget(-1);
    EXPECT_EQ(leseDatei(ini()).value(), vorher);
    // A program folder that cannot hold the file.
    Programmordner = tmp / "gibtsnicht/";
    EXPECT_FALSE(SchreibeEinstellung("rec_ib", "Optionen", "BFTimeOut", "120"));
}

TEST_F(Speicher, EmptyProgramFolderMeansThePlatformsFolder) {
    Programmordner.clear();
    EXPECT_EQ(IniDatei(), tmp.ordner() + "VQX_IB_Para.ini");  // $VQX_PROGRAM_DIR
}

TEST(IstAn, TrueFalseAndNumbers) {
    struct Fall {
        const char* text;
        bool an;
    } faelle[] = {
        {"True", true},  {"TRUE", true},   {"wahr", true},  {"False", false}, {"falsch", false},
        {"1", true},     {"-1", true},     {"0", false},    {"", false},      {" 1 ", true},
        {"2,5", true},   {"0,0", false},   {"Ja", false},   {"1abc", true},  {"True ", true},
    };
    for (const auto& f : faelle) EXPECT_EQ(IstAn(f.text), f.an) << '"' << f.text << '"';
}
