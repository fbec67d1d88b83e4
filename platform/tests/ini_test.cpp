#include <gtest/gtest.h>

#include <string>

#include "platform/dateien.h"
#include "platform/ini.h"
#include "platform/testhilfe.h"

using namespace vqx;

namespace {

// A profile file as Windows programs and hand edits leave them: CR LF and LF
// lines, blanks around names and values, quotes, a duplicate section, a value
// in Windows-1252 ("Größe") and names that differ from the query in case.
const std::string kProfil =
    "; von Hand\r\n"
    "vorSektion=1\r\n"
    "[optionen]\r\n"
    "  Breite = 17  \r\n"
    "Leer=\r\n"
    "Zitat=\"  mit Blanks  \"\r\n"
    "Einfach='x'\n"
    "Halb=\"x\r\n"
    "ohneGleich\r\n"
    "Breite=doppelt\r\n"
    "\r\n"
    "[ \xC4pfel ]\r\n"
    "Umlaut=Gr\xF6\xDF" "e\r\n"
    "[Optionen]\r\n"
    "NurZweite=1\r\n";

}  // namespace

TEST(Ini, ReadsAsTheProfileFunctionsDo) {
    test::TempOrdner tmp;
    std::string datei = tmp / "p.ini";
    ASSERT_TRUE(schreibeAtomar(datei, kProfil));
    struct Fall {
        const char* sektion;
        const char* schluessel;
        const char* erwartet;
    } faelle[] = {
        {"OPTIONEN", "breite", "17"},             // first key wins, names without case, blanks trimmed
        {"Optionen", "Leer", ""},                 // empty value, not the default
        {"Optionen", "Zitat", "  mit Blanks  "},  // one pair of quotes removed, inside kept
        {"Optionen", "Einfach", "x"},
        {"Optionen", "Halb", "\"x"},              // unmatched quote stays
        {"Optionen", "ohneGleich", "vorgabe"},
        {"Optionen", "NurZweite", "vorgabe"},     // only the first matching section counts
        {"Optionen", "vorSektion", "vorgabe"},    // lines before any section belong to none
        {"äPFEL", "umlaut", "Größe"},            // Windows-1252 in the file, UTF-8 out
        {"Fehlt", "Breite", "vorgabe"},
    };
    for (const auto& f : faelle) {
        auto w = ini::leseProfilText(datei, f.sektion, f.schluessel, "vorgabe", 500);
        EXPECT_EQ(w.text, f.erwartet) << f.sektion << "/" << f.schluessel;
    }
    // A missing file reads the default, without its trailing blanks.
    EXPECT_EQ(ini::leseProfilText(tmp / "fehlt.ini", "a", "b", "vorgabe  ", 500).text, "vorgabe");
}

TEST(Ini, CutsToTheBufferInCodePageCharacters) {
    test::TempOrdner tmp;
    std::string datei = tmp / "p.ini";
    std::string lang;
    for (int i = 0; i < 600; ++i) lang += "ä";
    ASSERT_TRUE(ini::schreibeProfilText(datei, "S", "K", lang));
    auto klein = ini::leseProfilText(datei, "S", "K", "", 500);
    EXPECT_EQ(klein.zeichen, 499u);
    EXPECT_EQ(klein.text, lang.substr(0, 2 * 499));  // 499 characters, two UTF-8 bytes each
    auto gross = ini::leseProfilText(datei, "S", "K", "", 32000);
    EXPECT_EQ(gross.zeichen, 600u);
    EXPECT_EQ(gross.text, lang);
    // The default goes through the same buffer.
    auto vorgabe = ini::leseProfilText(datei, "S", "fehlt", "abcdef", 4);
    EXPECT_EQ(vorgabe.text, "abc");
    EXPECT_EQ(vorgabe.zeichen, 3u);
    EXPECT_EQ(ini::leseProfilText(datei, "S", "K", "x", 0).zeichen, 0u);
}

TEST(Ini, WriteChangesOneLineAndKeepsEveryOther) {
    test::TempOrdner tmp;
    std::string datei = tmp / "p.ini";
    ASSERT_TRUE(schreibeAtomar(datei, kProfil));

    ASSERT_TRUE(ini::schreibeProfilText(datei, "OPTIONEN", "BREITE", "20"));  // existing key
    ASSERT_TRUE(ini::schreibeProfilText(datei, "optionen", "Neu", "Größe"));  // new key, existing section
    ASSERT_TRUE(ini::schreibeProfilText(datei, "Fenster", "Links", "5"));     // new section
    std::string erwartet =
        "; von Hand\r\n"
        "vorSektion=1\r\n"
        "[optionen]\r\n"
        "Breite=20\r\n"
        "Leer=\r\n"
        "Zitat=\"  mit Blanks  \"\r\n"
        "Einfach='x'\n"
        "Halb=\"x\r\n"
        "ohneGleich\r\n"
        "Breite=doppelt\r\n"
        "Neu=Gr\xF6\xDF" "e\r\n"
        "\r\n"
        "[ \xC4pfel ]\r\n"
        "Umlaut=Gr\xF6\xDF" "e\r\n"
        "[Optionen]\r\n"
        "NurZweite=1\r\n"
        "[Fenster]\r\n"
        "Links=5\r\n";
    EXPECT_EQ(leseDatei(datei).value(), erwartet);
    EXPECT_EQ(ini::leseProfilText(datei, "Optionen", "Neu", "", 500).text, "Größe");
}

TEST(Ini, WriteCreatesTheFileAndCompletesALastLineWithoutBreak) {
    test::TempOrdner tmp;
    std::string datei = tmp / "neu.ini";
    ASSERT_TRUE(ini::schreibeProfilText(datei, "VQX_IB", "IBPort", "7497"));
    EXPECT_EQ(leseDatei(datei).value(), "[VQX_IB]\r\nIBPort=7497\r\n");

    ASSERT_TRUE(schreibeAtomar(datei, "[A]\r\nx=1"));
    ASSERT_TRUE(ini::schreibeProfilText(datei, "A", "y", "2"));
    ASSERT_TRUE(ini::schreibeProfilText(datei, "B", "z", "3"));
    EXPECT_EQ(leseDatei(datei).value(), "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");
}

TEST(Ini, FailedWriteReturnsFalseAndLeavesTheFile) {
    test::TempOrdner tmp;
    std::string datei = tmp / "p.ini";
    ASSERT_TRUE(schreibeAtomar(datei, kProfil));
    for (std::int64_t budget : {0, 10, 100}) {
        io::setzeSchreibbudget(budget);
        EXPECT_FALSE(ini::schreibeProfilText(datei, "Optionen", "Breite", "neu"));
        io::setzeSchreibbudget(-1);
        EXPECT_EQ(leseDatei(datei).value(), kProfil);
    }
    // A folder that does not exist.
    EXPECT_FALSE(ini::schreibeProfilText(tmp / "fehlt/p.ini", "S", "K", "1"));
    // A line break would turn the value into lines of its own.
    EXPECT_FALSE(ini::schreibeProfilText(datei, "Optionen", "Breite", "1\r\n[Andere]"));
    EXPECT_EQ(leseDatei(datei).value(), kProfil);
}
