/*
 * Checks the way of rec_ib's options between stored texts and the global Optionen. Most tests put
 * texts into the store or an INI file, call the reading functions and compare the fields; one
 * saves everything and reads it back. LokalSettings decides whether the options go to
 * VQX_IB_Para.ini, so it must be set before a read or write. These globals outlive a test, so the
 * fixture resets them before and after each one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/einstellungen/einstellungen.h"
#include "ib/kern/optionen.h"
#include "core/programm.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/ini.h"
#include "platform/oledate.h"
#include "platform/registry.h"
#include "platform/testhilfe.h"

using namespace vqx;
using namespace vqx::IBModul;

namespace {

// Google Test builds a new fixture object for each test, so each gets its own temporary program
// folder. TearDown clears Programmordner while that folder still exists.
class OptionenLesen : public ::testing::Test {
protected:
    void SetUp() override {
        LokalSettings = false;
        Programmordner = tmp.ordner();
        Optionen = IBOptionen{};
    }
    void TearDown() override {
        LokalSettings = false;
        Programmordner.clear();
        Optionen = IBOptionen{};
    }
    // When the write fails, ASSERT_TRUE leaves only this helper and not the calling test. SetUp
    // turns LokalSettings off, so the value goes to the registry store, where registry::loesche
    // can delete it.
    void speichere(const char* sektion, const char* schluessel, const std::string& wert) {
        ASSERT_TRUE(SchreibeEinstellung(AppName, sektion, schluessel, wert));
    }

    test::TempOrdner tmp;
};

}  // namespace

TEST_F(OptionenLesen, NothingStoredGivesTheDefaults) {
    // Not the defaults, so a read that left the fields alone would fail: 5 must become 60 and the
    // port 0.
    Optionen.BFTimeOut = 5;
    Optionen.IBPort = 1;
    auto hinweis = LeseOptionen();
    LeseVerbindungswerte();
    EXPECT_EQ(Optionen, IBOptionen{});
    EXPECT_FALSE(hinweis.NeustartUhrzeitUngueltig);
    EXPECT_EQ(Optionen.NeustartUhrzeit, oleZeit(6, 30, 0));
    EXPECT_EQ(Optionen.KeineAufzeichungStart, oleZeit(5, 0, 0));
    EXPECT_EQ(Optionen.KeineAufzeichungEnde, oleZeit(6, 0, 0));
    EXPECT_EQ(Optionen.BFTimeOut, 60);
    EXPECT_EQ(Optionen.NeuStartBeiFehlendenKursenSekunden, 90);
    EXPECT_EQ(Optionen.IBLoginID, 255281497);
}

TEST_F(OptionenLesen, StoredTextsAreConverted) {
    using Pruefung = std::function<void(const IBOptionen&)>;
    struct Fall {
        const char* sektion;
        const char* schluessel;
        const char* text;
        Pruefung pruefe;
    };
    // Halves round to the even number: 90.5 gives 90, 12.5 gives 12 and 91.5 gives 92, its
    // trailing "s" ignored. A stored but empty BFTimeOut ends at the minimum 10, not at 60, which
    // is for a missing value. "wahr", "-1" and "1abc" switch on, "Ja" does not. Times stored with
    // a date are compared within 1e-9 of a day, because removing the day number costs precision.
    const std::vector<Fall> faelle = {
        {"Optionen", "KontenDatenSpeicherOrdner", "/daten/konten",
         [](auto& o) { EXPECT_EQ(o.KontenDatenSpeicherOrdner, "/daten/konten/"); }},
        {"Optionen", "KontenDatenSpeicherOrdner", "/daten/konten/",
         [](auto& o) { EXPECT_EQ(o.KontenDatenSpeicherOrdner, "/daten/konten/"); }},
        {"Optionen", "KontenDatenSpeicherOrdner", "",
         [](auto& o) { EXPECT_EQ(o.KontenDatenSpeicherOrdner, ""); }},
        {"Optionen", "NeustartFehlernummern", " 1100, x,504 ",
         [](auto& o) {
             // The text is trimmed as a whole before it is split, so the blank after the first
             // comma stays in " x".
             EXPECT_EQ(o.NeustartFehlernummernText, "1100, x,504");
             EXPECT_EQ(o.NeustartFehlernummern, (std::vector<std::string>{"1100", " x", "504"}));
         }},
        {"Optionen", "NeustartFehlernummern", "   ",
         [](auto& o) { EXPECT_TRUE(o.NeustartFehlernummern.empty()); }},
        {"Optionen", "NeuStartBeiFehlendenKursenSekunden", "5",
         [](auto& o) { EXPECT_EQ(o.NeuStartBeiFehlendenKursenSekunden, 10); }},
        {"Optionen", "NeuStartBeiFehlendenKursenSekunden", "90.5",
         [](auto& o) { EXPECT_EQ(o.NeuStartBeiFehlendenKursenSekunden, 90); }},
        {"Optionen", "NeuStartBeiFehlendenKursenSekunden", "91.5s",
         [](auto& o) { EXPECT_EQ(o.NeuStartBeiFehlendenKursenSekunden, 92); }},
        {"Optionen", "BFTimeOut", "3", [](auto& o) { EXPECT_EQ(o.BFTimeOut, 10); }},
        {"Optionen", "BFTimeOut", "", [](auto& o) { EXPECT_EQ(o.BFTimeOut, 10); }},
        {"Optionen", "BFTimeOut", "12.5", [](auto& o) { EXPECT_EQ(o.BFTimeOut, 12); }},
        {"Optionen", "AufzeichnungsPauseBoersen", "  SMART,IBIS  ",
         [](auto& o) { EXPECT_EQ(o.AufzeichnungsPauseBoersen, "SMART,IBIS"); }},
        {"Optionen", "KeineAufzeichungStart", "31.12.2024 07:15:00",
         [](auto& o) { EXPECT_NEAR(o.KeineAufzeichungStart, oleZeit(7, 15, 0), 1e-9); }},
        {"Optionen", "KeineAufzeichungEnde", "23:59",
         [](auto& o) { EXPECT_EQ(o.KeineAufzeichungEnde, oleZeit(23, 59, 0)); }},
        {"Optionen", "NeustartUhrzeit", "2.1.1900 04:00:00",
         [](auto& o) { EXPECT_NEAR(o.NeustartUhrzeit, oleZeit(4, 0, 0), 1e-9); }},
        {"Optionen", "UseGesamtvolumen", "True", [](auto& o) { EXPECT_TRUE(o.UseGesamtvolumen); }},
        {"UmsatzFilter", "IBBezahlt", "wahr", [](auto& o) { EXPECT_TRUE(o.IBBezahlt); }},
        {"UmsatzFilter", "IBAndere", "-1", [](auto& o) { EXPECT_TRUE(o.IBAndere); }},
        {"Optionen", "AutoUhrzeitStellen", "1abc", [](auto& o) { EXPECT_TRUE(o.AutoUhrzeitStellen); }},
        {"Optionen", "AutoDatenpflege", "Ja", [](auto& o) { EXPECT_FALSE(o.AutoDatenpflege); }},
        {"Optionen", "KontenDatenKontoName", "DU123,DU456",
         [](auto& o) { EXPECT_EQ(o.KontenDatenKontoName, "DU123,DU456"); }},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(std::string(f.schluessel) + "=\"" + f.text + "\"");
        // Several cases share a key, so the value is deleted before and after each. Deleting one
        // that is not there must succeed too, as in the first round.
        ASSERT_TRUE(registry::loesche(AppName, f.sektion, f.schluessel));
        speichere(f.sektion, f.schluessel, f.text);
        Optionen = IBOptionen{};
        LeseOptionen();
        f.pruefe(Optionen);
        ASSERT_TRUE(registry::loesche(AppName, f.sektion, f.schluessel));
    }
}

TEST_F(OptionenLesen, InvalidRestartTimeBecomesMidnightAndIsReportedWhenUsed) {
    for (bool beiUhrzeit : {false, true}) {
        speichere("Optionen", "NeuStartbeiUhrzeit", beiUhrzeit ? "1" : "0");
        // 25:00 is no clock time, so the result is 0.0 and not the default 06:30. The value is
        // marked invalid in both rounds, but the message is asked for only with the restart
        // switched on.
        speichere("Optionen", "NeustartUhrzeit", "25:00");
        auto hinweis = LeseOptionen();
        EXPECT_EQ(Optionen.NeustartUhrzeit, 0.0);
        EXPECT_TRUE(hinweis.NeustartUhrzeitUngueltig);
        EXPECT_EQ(hinweis.ZeitformatMelden, beiUhrzeit);
    }
}

TEST_F(OptionenLesen, InvalidPauseTimesCountAsUnsetAndAreLogged) {
    for (const char* schluessel : {"KeineAufzeichungStart", "KeineAufzeichungEnde"}) {
        for (const char* text : {"abc", ""}) {  // an empty value is no time either
            speichere("Optionen", schluessel, text);
            OptionenHinweis hinweis;
            ASSERT_NO_THROW(hinweis = LeseOptionen()) << schluessel << "=\"" << text << "\"";
            // One key is bad per round, yet both times are compared: the bad one must fall back to
            // its own default and the other must keep its value.
            EXPECT_EQ(Optionen.KeineAufzeichungStart, oleZeit(5, 0, 0));
            EXPECT_EQ(Optionen.KeineAufzeichungEnde, oleZeit(6, 0, 0));
            ASSERT_EQ(hinweis.Statusmeldungen.size(), 1u);
            EXPECT_EQ(hinweis.Statusmeldungen[0], "Ungültige Uhrzeit '" + std::string(text) +
                                                      "' in der VQX-Einstellung " + schluessel +
                                                      ": sie gilt als nicht gesetzt (" +
                                                      (std::string(schluessel) == "KeineAufzeichungStart"
                                                           ? "05:00:00"
                                                           : "06:00:00") +
                                                      ").");
            // Left in place, a bad start time would add a second message while the end time is
            // tested.
            ASSERT_TRUE(registry::loesche(AppName, "Optionen", schluessel));
        }
    }
    EXPECT_TRUE(LeseOptionen().Statusmeldungen.empty());
}

TEST_F(OptionenLesen, PortFromVqxParaWinsWhenAboveZero) {
    // An INI value of 0 gives way to the stored 7496, and "abc" with nothing stored ends at 0.
    // Leading digits are enough: " 7497x" gives 7497 and wins over the stored 1.
    struct Fall {
        const char* para;      // "IBPort" in VQX_Para.ini; nullptr: no file
        const char* store;     // IBConnect/IBPort; nullptr: none
        std::int32_t port;
    } faelle[] = {
        {"7497", "7496", 7497}, {"0", "7496", 7496},  {nullptr, "7496", 7496},
        {nullptr, nullptr, 0},  {"abc", nullptr, 0},  {" 7497x", "1", 7497},
    };
    std::string para = tmp / "VQX_Para.ini";
    for (const auto& f : faelle) {
        std::filesystem::remove(para);
        ASSERT_TRUE(registry::loesche(AppName, "IBConnect", "IBPort"));
        if (f.para) {
            ASSERT_TRUE(vqx::ini::schreibeProfilText(para, "VQX_IB", "IBPort", f.para));
        }
        if (f.store) speichere("IBConnect", "IBPort", f.store);
        EXPECT_EQ(LeseTWSPort(), f.port) << (f.para ? f.para : "-") << " / " << (f.store ? f.store : "-");
    }
    // The last case left " 7497x" in the INI file and 1 in the store, so the port below is 7497
    // while address and client id come from the store.
    speichere("IBConnect", "IBIPAdr", "192.168.1.5");
    speichere("IBConnect", "IBLoginID", "12345");
    LeseVerbindungswerte();
    EXPECT_EQ(Optionen.IBIPAdr, "192.168.1.5");
    EXPECT_EQ(Optionen.IBPort, 7497);
    EXPECT_EQ(Optionen.IBLoginID, 12345);
}

// Everything goes out in a fixed order and with the stored encodings, and
// reads back to the same options.
TEST_F(OptionenLesen, SaveAllWritesEveryOptionInOrderAndReadsBack) {
    IBOptionen& o = Optionen;
    o.IBIPAdr = "127.0.0.1";
    o.IBPort = 7497;
    o.IBLoginID = 4711;
    o.UseGesamtvolumen = true;
    o.IBAndere = true;
    o.KontenDatenKontoName = "DU1";
    o.KontenDatenSpeicherOrdner = "/konten/";
    o.BFTimeOut = 45;
    o.NeuStartbeiUhrzeit = true;
    o.NeustartUhrzeit = oleZeit(7, 5, 9);
    o.NeustartFehlernummernText = "1100,504";
    // Must match the text above: one key holds both, and LeseOptionen splits the text again, so a
    // different list would fail the final comparison.
    o.NeustartFehlernummern = {"1100", "504"};
    o.NeuStartBeiFehlendenKursenSekunden = 120;
    o.KeineAufzeichungEnde = oleZeit(22, 0, 0);
    o.AufzeichnungsPauseBoersen = "SMART";
    o.AutoUhrzeitStellen = true;
    // Must be on before saving, and stays on so that the reads further down find the values in the
    // INI file.
    LokalSettings = true;
    SpeichereAlleEinstellungen();
    // Compared byte for byte, which fixes the order, the CRLF line ends, 1 or 0 for switches and
    // hh:mm:ss for times. This also covers options left at their defaults, whose absence the
    // reading back could not show.
    EXPECT_EQ(leseDatei(tmp / "VQX_IB_Para.ini").value(),
              "[IBConnect]\r\n"
              "IBIPAdr=127.0.0.1\r\n"
              "IBPort=7497\r\n"
              "IBLoginID=4711\r\n"
              "[Optionen]\r\n"
              "UseGesamtvolumen=1\r\n"
              "AutoDatenpflege=0\r\n"
              "KontenDatenAufzeichnen=0\r\n"
              "KontenDatenUseNoKontoName=0\r\n"
              "KontenDatenKontoName=DU1\r\n"
              "PortfolioAufzeichnen=0\r\n"
              "KontenDatenSpeicherOrdner=/konten/\r\n"
              "BFTimeOut=45\r\n"
              "BidAskWartetLast=0\r\n"
              "NeuStartbeiUhrzeit=1\r\n"
              "NeustartUhrzeit=07:05:09\r\n"
              "NeustartFehlernummern=1100,504\r\n"
              "NeuStartBeiFehlendenKursen=0\r\n"
              "NeuStartBeiFehlendenKursenSekunden=120\r\n"
              "KursAufzeichnungDeaktivieren=0\r\n"
              "KeineAufzeichungStart=05:00:00\r\n"
              "KeineAufzeichungEnde=22:00:00\r\n"
              "AufzeichnungsPauseBoersen=SMART\r\n"
              "AutoUhrzeitStellen=1\r\n"
              "[UmsatzFilter]\r\n"
              "IBBezahlt=0\r\n"
              "IBAndere=1\r\n");
    EXPECT_FALSE(dateiExistiert(tmp / "registry/rec_ib.ini"));

    // Optionen is reset after the copy, so the values must come from the file. Times are compared
    // exactly: 07:05:09 must read back as the same double.
    const IBOptionen gespeichert = Optionen;
    Optionen = IBOptionen{};
    LeseOptionen();
    LeseVerbindungswerte();
    EXPECT_EQ(Optionen, gespeichert);
}

TEST_F(OptionenLesen, LokalSettingsIsAlwaysReadFromTheIniFile) {
    struct Fall {
        const char* ini;  // nullptr: no value
        bool an;
    } faelle[] = {{"1", true}, {"wahr", true}, {"True", true}, {"0", false},
                  {"x", false}, {"falsch", false}, {nullptr, false}};
    // The registry says on; it must not count.
    ASSERT_TRUE(registry::schreibe(AppName, "Optionen", "LokalSettings", "1"));
    for (const auto& f : faelle) {
        if (f.ini) {
            ASSERT_TRUE(vqx::ini::schreibeProfilText(tmp / "VQX_IB_Para.ini", "Optionen", "LokalSettings", f.ini));
        } else {
            std::filesystem::remove(tmp / "VQX_IB_Para.ini");
        }
        // Starts from the opposite value, so the read must assign in each case; with no file it
        // must set False and not take the registry's 1.
        LokalSettings = !f.an;
        LeseLokalSettings();
        EXPECT_EQ(LokalSettings, f.an) << (f.ini ? f.ini : "(fehlt)");
    }
}
