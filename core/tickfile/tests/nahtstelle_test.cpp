// Where history meets the live stream: the alignment of the two roads as
// sequences, and a seeded ledger over generated markets that runs the real
// merge and writer and checks that every trade stands once, in time order.
#include "core/tickfile/nahtstelle.h"

#include <gtest/gtest.h>

#include <iostream>
#include <utility>
#include <vector>

#include "core/tickfile/tests/nahtbuch.h"
#include "hilfe.h"

using namespace vqx;
using namespace vqx::test;

namespace {

constexpr double NahtMs = AufloesungMillisekunde;
constexpr std::int64_t SekundeMs = 1000;

Tickdatensatz handel(int s, int ms, float kurs, float vol = 1) { return {zeit(12, 0, s) + ms * NahtMs, kurs, vol}; }

// History and stream in order: how many of the stream's first records are
// history's copies, how many more may be, and what the stream's next record
// is checked against.
TEST(Nahtstelle, HistoryAndTheStreamAlignAsSequences) {
    const auto a = handel(0, 100, 10), b = handel(0, 400, 11), b2 = handel(0, 700, 11), c = handel(1, 200, 12);
    struct Fall {
        const char* name;
        std::vector<Tickdatensatz> historie;
        double historieBis;
        std::vector<Tickdatensatz> strom;
        std::size_t sicher;
        bool passt;
        std::size_t kopien, unentschieden;
        // the stream's next record, and whether it is left out
        std::vector<std::pair<Tickdatensatz, Stromabgleich::Urteil>> danach;
    } faelle[] = {
        {"the stream's first two are history's last", {a, b, c}, handel(3, 0, 0).Zeitpunkt, {b, c, handel(4, 0, 13)},
         0, true, 2, 0, {}},
        // A trade before the stream equal to the stream's first is a trade of its own.
        {"an equal trade before the stream stays", {b, b2, c}, handel(3, 0, 0).Zeitpunkt, {b2, c}, 0, true, 2, 0, {}},
        {"history ended before the stream", {a}, a.Zeitpunkt, {b, c}, 0, true, 0, 0, {}},
        // Ending in the stream's first second, history may or may not hold
        // the stream's first trade: it is kept and counted.
        {"undecided at history's end", {a, b}, b.Zeitpunkt, {b2, c}, 0, true, 0, 1, {}},
        {"decided by the answer asked after the stream's first", {a, b}, b.Zeitpunkt, {b2, c}, 1, true, 1, 0, {}},
        // History reaches past what the stream delivered: the rest is checked in order.
        {"history ahead of the stream",
         {a, b, c, handel(2, 0, 14)},
         handel(2, 500, 0).Zeitpunkt,
         {b},
         0,
         true,
         1,
         0,
         {{handel(1, 200, 12), Stromabgleich::Urteil::Kopie},
          {handel(2, 0, 14), Stromabgleich::Urteil::Kopie},
          {handel(2, 0, 14), Stromabgleich::Urteil::Neu}}},
        {"a stream with a trade history lacks", {a, b, c}, handel(3, 0, 0).Zeitpunkt, {b, handel(1, 0, 99), c}, 0,
         false, 0, 0, {}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        auto r = RichteAus(f.historie, f.historieBis, f.strom, f.sicher, SekundeMs);
        EXPECT_EQ(r.passt, f.passt);
        if (f.passt) {
            EXPECT_EQ(r.kopien, f.kopien);
            EXPECT_EQ(r.unentschieden, f.unentschieden);
        }
        for (const auto& [s, urteil] : f.danach) EXPECT_EQ(r.weiter.pruefe(s), urteil);
    }
}

TEST(Nahtstelle, EveryTradeStandsOnceWhereHistoryMeetsTheStream) {
    // Rare cases wider sweeps found, kept in the everyday run: a span's last
    // step holding an earlier subscription's first records behind an earlier
    // run's; a user's back-fill whose last step holds the stream's first
    // records; history stamped finer than stored records kept in its step;
    // a whole-second live tick moved up behind history's milliseconds and a
    // later merge over its second; a new subscription's first records behind
    // the file's end; a user's answer merged before an earlier one.
    const auto buch = FuehreNahtbuch({}, 0x5eed0000, 3000,
                                     {0x5eed75ca, 0x70006fd5, 0x100089db, 0x1000b324, 0x10023508, 0x6600f5be, 0x9fe7e44fe74,
                                      0xe6d750d92ff2, 0x82c3fd2f1147, 0x82c3fd2f13a7, 0x74a42e7ec4c2,
                                      0xadd5a85816d8, 0x64b9361bef08, 0xe5f60e69b843,
                                      0xd6bdb15e6528});
    for (const auto& f : buch.fehler) ADD_FAILURE() << f;
    std::cout << buch.zeile() << "\n";
}

}  // namespace
