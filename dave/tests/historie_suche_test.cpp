// The history and search lines of the sino protocol: the requests byte for
// byte, the end line of a title, the search answer with its limits, and
// malformed answers that must neither crash nor list anything wrong.
#include <gtest/gtest.h>

#include <random>

#include "dave/protokoll.h"
#include "platform/oledate.h"

using namespace vqx;
using namespace vqx::dave;

TEST(HistorieUndSuche, AnfragenBytegenau) {
    // Single digits must be padded: 3 November at 9:05:07 becomes 20231103 and 090507.
    EXPECT_EQ(hqrZeile("SAP", "ETR", oleDatum(2023, 11, 3) + oleZeit(9, 5, 7)),
              "HQR|SYMBOL=SAP|EXCHANGE=ETR|STARTDATE=20231103|STARTTIME=090507|GRANULARITY=0\n");
    EXPECT_EQ(hqrZeile("EUR/USD", "FX", oleDatum(2024, 1, 31)),
              "HQR|SYMBOL=EUR/USD|EXCHANGE=FX|STARTDATE=20240131|STARTTIME=000000|GRANULARITY=0\n");
    // A bar or line break inside a name would start a new field or a second request, so no line is
    // built at all.
    EXPECT_FALSE(hqrZeile("SA|P", "ETR", 45000));
    EXPECT_FALSE(hqrZeile("SAP", "ET\nR", 45000));
    EXPECT_EQ(suchZeile("Siemens", ""), "S|SEARCH=Siemens\n");
    EXPECT_EQ(suchZeile("Siemens", "ETR"), "S|SEARCH=Siemens|EXCHANGES=ETR\n");
    EXPECT_FALSE(suchZeile("a|b", ""));
    EXPECT_EQ(ciZeile(kRevNebenverbindung, kNameBackfill),
              "CI|REV=2.0|NAME=Kelmoran-VQX-Backfill\n");
    EXPECT_EQ(ciZeile(kRevNebenverbindung, kNameSuche), "CI|REV=2.0|NAME=Kelmoran-VQX-Search\n");
}

TEST(HistorieUndSuche, ZeilenartenUndEnde) {
    EXPECT_TRUE(istHistorienzeile("T|SYMBOL=X"));
    EXPECT_TRUE(istHistorienende("HQE"));
    EXPECT_TRUE(istHistorienende("HQE|SYMBOL=SAP"));
    EXPECT_TRUE(istHistorienInfo("SI|NAME=x"));
    EXPECT_TRUE(istSuchantwort("SR|COUNT=0"));
    // Unlike HQE, SR needs its bar to be recognised.
    EXPECT_FALSE(istSuchantwort("SR"));
    // An end without names ends any request; one with names only its own.
    EXPECT_TRUE(hqeGehoertZu("HQE", "SAP", "ETR"));
    EXPECT_TRUE(hqeGehoertZu("HQE|SYMBOL=sap|EXCHANGE=Etr", "SAP", "ETR"));
    EXPECT_FALSE(hqeGehoertZu("HQE|SYMBOL=BAS|EXCHANGE=ETR", "SAP", "ETR"));
    // One matching name is not enough: the exchange is missing, so this end does not count.
    EXPECT_FALSE(hqeGehoertZu("HQE|SYMBOL=SAP", "SAP", "ETR"));
    // A history tick without TYPE is read; the caller counts it a trade.
    Kurszeile k;
    ASSERT_TRUE(leseKurszeile("T|EXCHANGE=ETR|SYMBOL=SAP|TIME=1500|PRICE=12.5|SIZE=3", k));
    EXPECT_TRUE(k.Type.empty());
    EXPECT_FLOAT_EQ(k.Price, 12.5f);
}

TEST(HistorieUndSuche, Suchantwort) {
    // COUNT announces three entries but only 0 and 2 follow, with values beyond the length limits
    // and a second COUNT.
    const auto a =
        leseSuchantwort("SR|COUNT=3|NAME.0=SAP SE|SYMBOL.0=SAP|EXCHANGE.0=ETR|SCORE.0=100|NAME.2=" +
                            std::string(250, 'n') + "|SYMBOL.2=" + std::string(30, 's') +
                            "|EXCHANGE.2=NYSE|SCORE.2=12345678901|COUNT=99|XNAME.1=falsch",
                        1000);
    EXPECT_EQ(a.Count, 3);  // the first COUNT
    // The list is sized by COUNT, not by the entries seen, so entry 1 exists and stays blank.
    ASSERT_EQ(a.Ergebnisse.size(), 3u);
    EXPECT_EQ(a.Ergebnisse[0].Name, "SAP SE");
    EXPECT_TRUE(a.Ergebnisse[1].Name.empty());  // a key only at a field's start
    // Overlong values are cut, not refused: 250 characters to 200, 30 to 20, and the score
    // 12345678901 to its first ten digits.
    EXPECT_EQ(a.Ergebnisse[2].Name.size(), 200u);
    EXPECT_EQ(a.Ergebnisse[2].Symbol.size(), 20u);
    EXPECT_EQ(a.Ergebnisse[2].Score, "1234567890");
    EXPECT_EQ(leseSuchantwort("SR|COUNT=0", 1000).Ergebnisse.size(), 0u);
    // The second argument caps the list: 1500 announced, 1000 made.
    EXPECT_EQ(leseSuchantwort("SR|COUNT=1500", 1000).Ergebnisse.size(), 1000u);
    EXPECT_EQ(leseSuchantwort("SR|COUNT=-4", 1000).Count, 0);
}

TEST(HistorieUndSuche, KaputteAntwortenOhneAbsturz) {
    // Counts and indexes that are empty, negative, no number or too large; 18446744073709551616 is
    // 2^64 and would wrap to index 0 in unchecked 64-bit arithmetic.
    const char* faelle[] = {"SR|",
                            "SR|COUNT=",
                            "SR|COUNT=abc|NAME.0=x",
                            "SR|COUNT=99999999999999999999",
                            "SR|COUNT=2|NAME.=x|NAME.-1=y|NAME.1x=z|NAME.18446744073709551616=q",
                            "SR|||||COUNT=1|NAME.0",
                            "SR|COUNT=1e9|NAME.0=a"};
    for (const char* f : faelle) {
        const auto a = leseSuchantwort(f, 1000);
        EXPECT_LE(a.Ergebnisse.size(), 1000u) << f;
    }
    // The fixed seed makes each run try the same 2000 lines, so a failure can be repeated.
    std::mt19937 zufall(7);
    for (int i = 0; i < 2000; ++i) {
        std::string z = "SR|";
        const int n = static_cast<int>(zufall() % 200);
        // The 23 characters include the letters of NAME, SYMBOL and EXCHANGE, so random lines can
        // come close to real keys; the last two are no valid UTF-8. The modulus must match the
        // literal's length.
        for (int j = 0; j < n; ++j) z.push_back("|=.0123NAMESYBOLCUXHG\xff\x80"[zufall() % 23]);
        const auto a = leseSuchantwort(z, 1000);
        EXPECT_LE(a.Ergebnisse.size(), 1000u);
        EXPECT_GE(a.Count, 0);
        (void)hqeGehoertZu("HQE" + z, "SAP", "ETR");
    }
}
