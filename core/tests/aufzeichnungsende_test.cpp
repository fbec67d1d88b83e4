#include "core/aufzeichnungsende.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/oledate.h"
#include "platform/zeitpunkt.h"

using namespace vqx;

namespace {

// Days as the stored values count them: the gap since 45300.25, live ticks
// from 45302.5 on.
constexpr double E0 = 45300.25;
constexpr double Start = 45302.5;
constexpr double Live = 45302.6;

// The stored end and the runs begun on it, in order.
struct Stand {
    Aufzeichnungsende e;
    std::vector<Aufzeichnungsende::Lauf> laeufe;
};

struct Schritt {
    std::function<void(Stand&)> tu;
    double soll;  // what is stored after it, with the last live tick at `Live`
};

}  // namespace

TEST(Aufzeichnungsende, TheStoredEndPassesAGapOnlyOnceItsBackfillCompleted) {
    // In the hour the clocks go back (Europe/Berlin): 02:12:36 of its first
    // pass, then 02:01:56 of its second, the later instant with the smaller number.
    const double ErsterDurchgang = oleDatum(2024, 10, 27) + oleZeit(2, 12, 36);
    const double ZweiterDurchgang = oleDatum(2024, 10, 27) + oleZeit(2, 1, 56);
    const auto luecke = [](double von) { return [von](Stand& s) { s.e.oeffneLuecke(von); }; };
    const auto lueckeAm = [](double von, Faltung f) {
        return [von, f](Stand& s) { s.e.oeffneLuecke(von, unixMsAusOle(von, f)); };
    };
    const auto nachtrag = [](double ab, std::vector<std::string> titel) {
        return [ab, titel](Stand& s) { s.laeufe.push_back(s.e.beginneNachtrag(ab, titel)); };
    };
    // Stamped by a clock `uhrMs` behind the source's.
    const auto lueckeMitUhr = [](double von, std::int64_t uhrMs) {
        return [von, uhrMs](Stand& s) { s.e.oeffneLuecke(von, unixMsAusOle(von, Faltung::Frueher), uhrMs); };
    };
    const auto nachtragMitUhr = [](double ab, std::int64_t uhrMs, std::vector<std::string> titel) {
        return [ab, uhrMs, titel](Stand& s) {
            s.laeufe.push_back(s.e.beginneNachtrag(ab, titel, unixMsAusOle(ab, Faltung::Frueher), uhrMs));
        };
    };
    // This PC's clock set back 2:37 between two gaps: the later one's stamp
    // is 100 s lower.
    const double Zurueckgestellt = Start - 100.0 / 86400.0;
    // The title done by the latest run, or by run `lauf` (from 1).
    const auto fertig = [](const char* t, std::size_t lauf = 0) {
        return [t, lauf](Stand& s) {
            s.e.titelFertig(s.laeufe.empty() ? 0 : s.laeufe[lauf ? lauf - 1 : s.laeufe.size() - 1], t);
        };
    };
    struct Fall {
        const char* name;
        std::vector<Schritt> schritte;
    } faelle[] = {
        {"back-fill off: no gap, the live ticks", {{[](Stand&) {}, Live}}},
        {"a stop before the back-fill began", {{luecke(E0), E0}}},
        {"a stop part way", {{luecke(E0), E0}, {nachtrag(E0, {"SAP", "BAYN"}), E0}, {fertig("sap"), E0}}},
        {"every title done",
         {{luecke(E0), E0}, {nachtrag(E0, {"SAP", "BAYN"}), E0}, {fertig("SAP"), E0}, {fertig("BAYN"), Live}}},
        {"a run without titles has nothing to fill", {{luecke(E0), E0}, {nachtrag(E0, {}), Live}}},
        {"a title done twice or one never asked for",
         {{luecke(E0), E0}, {nachtrag(E0, {"SAP", "BAYN"}), E0}, {fertig("IBM"), E0}, {fertig("SAP"), E0},
          {fertig("SAP"), E0}, {fertig("BAYN"), Live}}},
        {"a title done before any run took the gap", {{luecke(E0), E0}, {fertig("SAP"), E0}}},
        // The run after a time-out takes the gap over with its own titles.
        {"a second run completes what the first left",
         {{luecke(E0), E0}, {nachtrag(E0, {"SAP", "BAYN"}), E0}, {fertig("SAP"), E0},
          {nachtrag(E0, {"SAP", "BAYN"}), E0}, {fertig("BAYN"), E0}, {fertig("SAP"), Live}}},
        // A reconnection's back-fill from its own gap leaves the older one.
        {"a later gap's run leaves the older gap",
         {{luecke(E0), E0}, {luecke(Start + 0.01), E0}, {nachtrag(Start + 0.01, {"SAP"}), E0},
          {fertig("SAP"), E0}, {nachtrag(E0, {"SAP"}), E0}, {fertig("SAP"), Live}}},
        {"a run from the older gap fills the later one too",
         {{luecke(E0), E0}, {luecke(Start + 0.01), E0}, {nachtrag(E0, {"SAP"}), E0}, {fertig("SAP"), Live}}},
        {"a gap that opens during a run stays",
         {{luecke(E0), E0}, {nachtrag(E0, {"SAP"}), E0}, {luecke(Start + 0.01), E0}, {fertig("SAP"), Start + 0.01}}},
        // The start's run stopped (timed out), then a lost connection's run
        // from its own gap completed: the older gap waits for the next start.
        {"a later gap's run leaves the gap a stopped run took",
         {{luecke(E0), E0}, {nachtrag(E0, {"SAP", "BAYN"}), E0}, {luecke(Start + 0.01), E0},
          {nachtrag(Start + 0.01, {"SAP", "BAYN"}), E0}, {fertig("SAP"), E0}, {fertig("BAYN"), E0},
          {nachtrag(E0, {"SAP", "BAYN"}), E0}, {fertig("SAP"), E0}, {fertig("BAYN"), Live}}},
        {"a stopped run's title done late closes nothing of a later run's gaps",
         {{luecke(E0), E0}, {nachtrag(E0, {"SAP"}), E0}, {nachtrag(E0, {"SAP"}), E0}, {fertig("SAP", 1), E0},
          {fertig("SAP", 2), Live}}},
        // The connection lost again at the same last tick while the first
        // outage's run was under way: that run began before the new outage.
        {"a gap opened again at its start during a run waits for the next run",
         {{luecke(Start), Start}, {nachtrag(Start, {"SAP"}), Start}, {luecke(Start), Start},
          {fertig("SAP"), Start}, {nachtrag(Start, {"SAP"}), Start}, {fertig("SAP"), Live}}},
        {"the same gap opened twice is one", {{luecke(E0), E0}, {luecke(E0), E0}, {nachtrag(E0, {"SAP"}), E0},
                                              {fertig("SAP"), Live}}},
        // A start in the repeated hour's second pass, its gap from the stored
        // end in the first, then a lost connection at a tick after it.
        {"gaps are ordered as instants, not by their local numbers",
         {{luecke(ErsterDurchgang), ErsterDurchgang},
          {lueckeAm(ZweiterDurchgang, Faltung::Spaeter), ErsterDurchgang},
          {nachtrag(ErsterDurchgang, {"SAP"}), ErsterDurchgang},
          {fertig("SAP"), Live}}},
        {"gaps stamped by clocks apart are ordered on the source's clock",
         {{lueckeMitUhr(Start, 17344), Start},
          {lueckeMitUhr(Zurueckgestellt, 174074), Start},
          {nachtragMitUhr(Start, 17344, {"SAP"}), Start},
          {fertig("SAP"), Live}}},
        {"a gap without its clock is ordered as stamped",
         {{lueckeMitUhr(Start, 17344), Start}, {luecke(Zurueckgestellt), Zurueckgestellt}}},
        {"no stored end: no gap", {{luecke(0), Live}, {luecke(-1), Live}}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Stand stand;
        int nr = 0;
        for (const auto& s : f.schritte) {
            SCOPED_TRACE(++nr);
            s.tu(stand);
            EXPECT_DOUBLE_EQ(stand.e.zuSpeichern(Live), s.soll);
        }
    }
    Aufzeichnungsende leer;
    EXPECT_EQ(leer.zuSpeichern(0), 0);  // no tick, no gap: nothing to store
}

// A source that drops the connection every few seconds for days opens a gap
// each time; the list stays bounded and the stored end never moves past the
// oldest gap that no back-fill completed.
TEST(Aufzeichnungsende, EndlessReconnectionsStayBounded) {
    Aufzeichnungsende e;
    e.oeffneLuecke(E0);
    for (int i = 1; i <= 100000; ++i) e.oeffneLuecke(Start + i / 86400.0);
    EXPECT_DOUBLE_EQ(e.zuSpeichern(Live), E0);
    const auto lauf = e.beginneNachtrag(E0, {"SAP"});
    e.titelFertig(lauf, "SAP");
    EXPECT_FALSE(e.lueckeOffen());
    EXPECT_DOUBLE_EQ(e.zuSpeichern(Live), Live);
}
