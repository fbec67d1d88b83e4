// What the simulated server offers: its list file read the way the recorder's
// symbol-list builder reads it, and an answer for every symbol listed there
// and in the builder's own lists, with numbers the feed's tables name.
#include <map>
#include <set>

#include "livetest.h"

namespace vqx::feedlink::test {
namespace {

// The builder's reading: lines at CR LF, line 0 never looked at, markets after
// "[MultiTableList]" up to an empty line or "[", then each market's section.
std::map<std::string, std::vector<std::string>> leseListe(const std::string& datei) {
    std::vector<std::string> zeilen;
    for (std::size_t a = 0;;) {
        const std::size_t e = datei.find("\r\n", a);
        zeilen.push_back(datei.substr(a, e == std::string::npos ? e : e - a));
        if (e == std::string::npos) break;
        a = e + 2;
    }
    auto wert = [](const std::string& z) {
        std::string v = z.substr(z.find('=') == std::string::npos ? 0 : z.find('=') + 1);
        v.erase(0, v.find_first_not_of(' '));
        v.erase(v.find_last_not_of(' ') + 1);
        return v;
    };
    auto abschnitt = [&](const std::string& kopf) {
        std::vector<std::string> v;
        for (std::size_t i = 1; i < zeilen.size(); ++i) {
            if (zeilen[i] != kopf) continue;
            for (std::size_t k = i + 1;
                 k < zeilen.size() && !zeilen[k].empty() && zeilen[k][0] != '['; ++k)
                v.push_back(wert(zeilen[k]));
        }
        return v;
    };
    std::map<std::string, std::vector<std::string>> maerkte;
    for (const std::string& markt : abschnitt("[MultiTableList]")) {
        for (const std::string& s : abschnitt("[" + markt + "]")) {
            const auto p = std::find_if(s.begin(), s.end(), [](char c) { return c >= 97; });
            if (p == s.end()) continue;
            maerkte[markt].push_back(std::string(s.begin(), p) + "." + std::string(p, s.end()));
        }
    }
    return maerkte;
}

// The numbers the server uses, with their names in the feed's tables.
const std::map<int, std::string> Maerkte = {
    {213, "XETRA"}, {200, "Frankfurter Börse"},          {222, "German Indices"},
    {14, "NYSE"},   {240, "FOREX Crossrates"},           {201, "EUREX"},
    {64, "CBOT"},   {75, "Chicago Mercantile Exchange"}, {67, "NY Mercantile Exchange"},
};
const std::set<int> Typen = {1, 3, 10, 20};

TEST(FeedlinkSimulator, TheListFileReadsAsTheBuilderReadsIt) {
    const auto maerkte = leseListe(sim::symbollistendatei());
    ASSERT_EQ(maerkte.size(), 4u);
    EXPECT_EQ(maerkte.at("XETRA").size(), 23u);
    EXPECT_EQ(maerkte.at("XETRA")[0], "ADS.xe");
    EXPECT_EQ(maerkte.at("Indizes Deutschland").back(), "TECDAX.ix");
    for (const auto& [markt, symbole] : maerkte)
        for (const std::string& s : symbole) EXPECT_NE(sim::findeWertpapier(s), nullptr) << s;
}

TEST(FeedlinkSimulator, EveryInstrumentFitsTheFeedsTables) {
    std::set<std::string> gesehen;
    for (const sim::Wertpapier& w : sim::universum()) {
        SCOPED_TRACE(w.symbol);
        EXPECT_TRUE(Maerkte.count(w.markt));
        EXPECT_TRUE(Typen.count(w.typ));
        EXPECT_LT(w.symbol.size(), 20u);
        EXPECT_FALSE(w.name.empty());
        EXPECT_TRUE(gesehen.insert(w.symbol).second);
    }
    // What the builder's own lists ask for, in any case.
    for (const char* s :
         {"EURUSDCOMP.fx", "CADJPYCOMP.fx", "F2MX0Y.ex", "W0Y.cb", "@NQC0Y.cm", "fj0y.NM"})
        EXPECT_NE(sim::findeWertpapier(s), nullptr) << s;
    EXPECT_EQ(sim::findeWertpapier("EUREUR"
                                   "COMP.fx"),
              nullptr);
    EXPECT_EQ(gesehen.size(), 41u + 30u + 11u + 13u + 20u + 9u);
}

}  // namespace
}  // namespace vqx::feedlink::test
