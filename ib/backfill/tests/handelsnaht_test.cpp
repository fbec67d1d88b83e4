// Where the live stream's first trades stand in the TWS's bars, on small
// fixtures of whole seconds.
#include <gtest/gtest.h>

#include "ib/backfill/handelsnaht.h"
#include "ib/backfill/tests/backfillhilfe.h"
#include "platform/oledate.h"

namespace vqx::test {
namespace {

// A record at second `s` of a day.
Tickdatensatz bei(int s, float kurs, float volumen) {
    return {oleDatum(2026, 12, 15) + s / 86400.0, kurs, volumen};
}

// The TWS sends its last trade again at the subscription (t0), then every
// trade comes once. History keeps what came before t0; the record of t0's
// second holds the trades before it, at its price. Where the stream's trades
// are not in the bars, the first live record's second is taken in both
// clocks, and a bar before it that already carries t0 (its close, its size
// within the volume) gives it up.
TEST(Handelsnaht, HistorieEndetVorDemErneutGesandtenHandel) {
    struct Fall {
        const char* name;
        std::vector<Tickdatensatz> balken, live;
        std::vector<Tickdatensatz> historie;
        bool gefunden;
        std::optional<std::int32_t> versatz;
    } faelle[] = {
        {"t0 closes the bar before; a trade of 11 arrives in 12",
         {bei(10, 100, 30), bei(11, 101, 50), bei(12, 102, 40)},
         {bei(11, 100, 10), bei(11, 100.5f, 20), bei(12, 101, 30), bei(12, 102, 40)},
         {bei(10, 100, 20)},
         true,
         0},
        {"the TWS's clock 3 s ahead, the subscription inside a second",
         {bei(12, 99, 15), bei(13, 101, 60), bei(14, 102, 40)},
         {bei(10, 100, 10), bei(10, 100.5f, 20), bei(10, 101, 25), bei(11, 102, 40)},
         {bei(12, 99, 15), bei(13, 100, 5)},
         true,
         3},
        {"the recording pause left the stream's first trades out",
         {bei(10, 100, 30), bei(11, 101, 50), bei(12, 102, 40)},
         {bei(11, 100, 10), bei(12, 102, 40)},
         {bei(10, 100, 20), bei(11, 101, 50)},
         false,
         std::nullopt},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto r = SucheHandelsnaht(f.balken, f.live, true, true, bei(13, 0, 0).Zeitpunkt);
        EXPECT_TRUE(GleicheSaetze(r.historie, f.historie));
        EXPECT_EQ(r.gefunden, f.gefunden);
        EXPECT_EQ(r.versatz, f.versatz);
    }
}

}  // namespace
}  // namespace vqx::test
