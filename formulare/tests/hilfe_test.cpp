/*
 * Runs the help-file call in a temporary folder, with two recording lambdas standing in for the
 * log and the viewer. Whether the user has already been told is remembered outside the single
 * call, so the fixture clears that memory before and after each test; otherwise the order of the
 * tests would change their results.
 */
#include "formulare/hilfe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testhilfe.h"
#include "platform/testmeldung.h"

namespace vqx {
namespace {

class Hilfe : public ::testing::Test {
  protected:
    void SetUp() override { VergissHilfehinweis(); }
    void TearDown() override { VergissHilfehinweis(); }

    bool rufe(bool oeffnetSich = true) {
        return ZeigeHilfedatei(
            tmp_.ordner(), [this](const std::string& text) { log_.push_back(text); },
            [this, oeffnetSich](const std::string& pfad) {
                geoeffnet_.push_back(pfad);
                return oeffnetSich;
            });
    }

    test::TempOrdner tmp_;
    test::Beantworter antworten_;
    std::vector<std::string> log_;
    std::vector<std::string> geoeffnet_;
};

// Without the file the log says so every time and the user hears it once a
// run, however many dialogs ask.
TEST_F(Hilfe, OhneDateiSagtEsDemBenutzerEinmalJeLauf) {
    const std::string text =
        "Die Hilfedatei " + tmp_.ordner() + "KelmoranVQX.CHM ist nicht vorhanden.";
    EXPECT_FALSE(rufe());
    EXPECT_FALSE(rufe());
    EXPECT_TRUE(geoeffnet_.empty());
    EXPECT_EQ(log_, (std::vector<std::string>{text, text}));
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text, text);
}

TEST_F(Hilfe, DieDateiOeffnetSichInJederSchreibweise) {
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // call looks for it.
    std::ofstream(tmp_ / "kelmoranvqx.chm") << "x";
    EXPECT_TRUE(rufe());
    EXPECT_EQ(geoeffnet_, std::vector<std::string>{tmp_.ordner() + "kelmoranvqx.chm"});
    EXPECT_TRUE(log_.empty());
    EXPECT_TRUE(antworten_.fragen.empty());
}

TEST_F(Hilfe, OhneBetrachterZaehltZumSelbenHinweis) {
    std::ofstream(tmp_ / "KelmoranVQX.CHM") << "x";
    EXPECT_FALSE(rufe(false));
    // Removing the file makes the second call fail for another reason. Both failures are logged,
    // yet only the first reaches the user.
    std::remove((tmp_ / "KelmoranVQX.CHM").c_str());
    EXPECT_FALSE(rufe());
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_EQ(log_[0],
              "Die Hilfedatei " + tmp_.ordner() + "KelmoranVQX.CHM konnte nicht geöffnet werden.");
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text, log_[0]);
}

}  // namespace
}  // namespace vqx
