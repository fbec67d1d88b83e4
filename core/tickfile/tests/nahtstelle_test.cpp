// Where history meets the live stream: the alignment of the two roads as
// sequences, and a seeded ledger over generated markets that runs the real
// merge and writer and checks that every trade stands once, in time order.
#include "core/tickfile/nahtstelle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <iostream>
#include <limits>
#include <random>
#include <span>
#include <sstream>
#include <tuple>
#include <utility>
#include <vector>

#include "core/tickfile/merge.h"
#include "core/tickfile/tests/nahtbuch.h"
#include "core/tickfile/tickschreiber.h"
#include "hilfe.h"
#include "platform/ereignisse.h"
#include "platform/testhilfe.h"
#include "platform/uhr.h"
#include "platform/zeitpunkt.h"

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
    const auto x = handel(0, 0, 10), y = handel(0, 0, 11);  // whole seconds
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
        // The stream missed history's second trade: its two fit as one block
        // further on as well, but it may stand before history's fourth, so
        // its next trade of that second is a copy too.
        {"a stream that missed a trade",
         {a, b, handel(0, 500, 10), handel(0, 600, 10), handel(1, 100, 10)},
         handel(1, 500, 0).Zeitpunkt,
         {a, handel(0, 500, 10)},
         1,
         true,
         2,
         0,
         {{handel(0, 700, 10), Stromabgleich::Urteil::Kopie}, {handel(1, 100, 10), Stromabgleich::Urteil::Kopie}}},
        // History's last step holds two equal trades and a third; the stream
        // (whole seconds) holds two equal ones: history's first two, or its
        // second, the third missed, and one after history's end. Then it may
        // stand past that end: its next trade equal to the third stays too.
        {"a stream that may have missed history's last trade",
         {handel(0, 100, 11), b, handel(0, 600, 12)},
         handel(0, 900, 0).Zeitpunkt,
         {handel(0, 0, 11), handel(0, 0, 11)},
         1,
         true,
         1,
         1,
         {{handel(0, 0, 12), Stromabgleich::Urteil::Unentschieden}, {handel(0, 0, 12), Stromabgleich::Urteil::Neu}}},
        // History's second trade is the next where the stream stands after
        // its first, but the stream misses it: its next two of that second,
        // which history covers whole, are history's last two.
        {"a stream that misses a trade after the answer",
         {a, b, handel(0, 500, 10), handel(0, 600, 10)},
         handel(1, 500, 0).Zeitpunkt,
         {a},
         1,
         true,
         1,
         0,
         {{handel(0, 500, 10), Stromabgleich::Urteil::Kopie}, {handel(0, 600, 10), Stromabgleich::Urteil::Kopie}}},
        {"a stream with a trade history lacks", {a, b, c}, handel(3, 0, 0).Zeitpunkt, {b, handel(1, 0, 99), c}, 0,
         false, 0, 0, {}},
        // The stream's three fit history's first three as one block, or it
        // missed history's last and its third came after history's end: that
        // one stays, counted, and so does an equal of the missed one.
        {"a stream that may have missed history's last trade after three equal ones", {x, x, x, y}, y.Zeitpunkt, {x, x, x}, 2, true, 2, 1,
         {{y, Stromabgleich::Urteil::Unentschieden}}},
        // The stream's first fits several places; where it stands first it
        // missed history's next trade, and its next three are copies.
        {"a stream that missed the trade after its first",
         {x, y, x, x, x, handel(1, 0, 12)},
         handel(1, 400, 0).Zeitpunkt,
         {x},
         1,
         true,
         1,
         0,
         {{x, Stromabgleich::Urteil::Kopie},
          {x, Stromabgleich::Urteil::Kopie},
          {x, Stromabgleich::Urteil::Kopie},
          {handel(1, 0, 12), Stromabgleich::Urteil::Kopie}}},
        // The same in history's last second: the stream's first may be
        // history's last, so its next two may come after history's end.
        {"a stream that missed the trade after its first in history's last second", {x, y, x, x},
         handel(0, 600, 0).Zeitpunkt, {x}, 1, true, 1, 0,
         {{x, Stromabgleich::Urteil::Unentschieden}, {x, Stromabgleich::Urteil::Unentschieden}}},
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

// History reaches past what the stream delivered: its next records are
// checked against the rest. A renewal keeps the check, but the new stream
// may begin at the source's "now" (a dropped connection): its first record
// of history's end step, equal to history's next, may be a trade after
// history's end, so it is kept and counted; one of an earlier step is a copy
// (a title switched off and on goes on where its stream stood).
TEST(Nahtstelle, ARenewedStreamMayStandPastHistorysEnd) {
    const auto s = [](int sekunde, float kurs) { return handel(sekunde, 0, kurs); };
    const std::vector<Tickdatensatz> historie = {s(0, 10), s(1, 11), s(2, 12), s(2, 12)};
    struct Fall {
        const char* name;
        std::size_t geliefert;  // the stream's first records, delivered before the answer was asked
        bool erneuert;
        std::vector<std::pair<Tickdatensatz, bool>> danach;  // the next records, and whether each is written
        std::size_t unentschieden;
    } faelle[] = {
        {"the stream goes on", 2, false, {{s(2, 12), false}, {s(2, 12), false}, {s(3, 13), true}}, 0},
        {"renewed at history's end step", 2, true, {{s(2, 12), true}, {s(3, 13), true}}, 1},
        {"renewed before history's end step", 1, true, {{s(1, 11), false}, {s(2, 12), false}, {s(2, 12), false}}, 0},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Nahtstelle naht(AufloesungSekunde);
        naht.neuesAbo();
        for (std::size_t i = 0; i < f.geliefert; ++i) {
            Tickdatensatz l = historie[i];
            ASSERT_TRUE(naht.nimmLive(l));
            naht.imDateiGeschrieben(l);
        }
        const std::span<const Tickdatensatz> strom(historie.data(), f.geliefert);
        Ausrichtung a = RichteAus(historie, handel(2, 500, 0).Zeitpunkt, strom, f.geliefert, SekundeMs);
        ASSERT_TRUE(a.weiter.aktiv());
        naht.nachMerge(f.geliefert, historie[0], std::numeric_limits<double>::quiet_NaN(), a.weiter);
        if (f.erneuert) naht.neuesAbo();
        for (auto [l, geschrieben] : f.danach) EXPECT_EQ(naht.nimmLive(l), geschrieben);
        naht.neuesAbo();  // what is counted is said
        EXPECT_EQ(naht.nimmZaehler().unentschieden, f.unentschieden);
    }
}

// A stream that has delivered nothing yet is looked for in history's last two
// minutes as instants: in the spring night 03:00:06 follows 01:59:59 by
// seconds, and a stream 20 s late still stands before the change.
TEST(Nahtstelle, AStreamNotYetBegunIsLookedForInHistorysLastMinutesAsInstants) {
    struct Fall {
        const char* name;
        std::int64_t endeMs;  // history's last trade
    } faelle[] = {
        {"spring night, 03:00:06", 1774746006000LL},
        {"an ordinary hour", 1774746006000LL + 3 * 3600000LL},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        std::vector<Tickdatensatz> historie;
        for (int i = 90; i >= 0; --i)
            historie.push_back({oleAusUnixMs(f.endeMs - i * 1000LL), 100.0f + static_cast<float>(i), 1});
        Ausrichtung a = RichteAus(historie, historie.back().Zeitpunkt, {}, 0, SekundeMs);
        ASSERT_TRUE(a.weiter.aktiv());
        // The stream's first record, 20 s before history's end, and the next.
        for (int i : {20, 19}) {
            SCOPED_TRACE(i);
            EXPECT_EQ(a.weiter.pruefe(historie[historie.size() - 1 - static_cast<std::size_t>(i)]),
                      Stromabgleich::Urteil::Kopie);
        }
    }
}

// What the seam keeps of the stream's deliveries to find where it stands in
// history is bounded however fast or long the source sends: the last minute
// of stamps, at most HoechsteGelieferte records; an answer asked before the
// kept ones holds none of them for certain, one asked after all holds all.
TEST(Nahtstelle, TheDeliveriesKeptAreTheLastMinuteAndBounded) {
    struct Fall {
        const char* name;
        int anzahl, abstandMs;
        std::size_t behalten;
    } faelle[] = {
        {"50 a second for two minutes", 6000, 20, Nahtstelle::HoechsteGelieferte},
        {"one a second for three minutes", 180, 1000, 61},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Nahtstelle naht(AufloesungMillisekunde);
        std::vector<Tickdatensatz> geliefert;
        Nahtstelle::Anfragestand frueh, spaet;
        for (int i = 0; i < f.anzahl; ++i) {
            Tickdatensatz s{zeit(12, 0, 0) + static_cast<double>(i) * f.abstandMs * NahtMs, 100.0f + static_cast<float>(i % 5), 1};
            geliefert.push_back(s);
            ASSERT_TRUE(naht.nimmLive(s));
            if (i == 9) frueh = naht.anfrageGesendet();
        }
        spaet = naht.anfrageGesendet();
        const auto gehalten = naht.zuletztGeliefert();
        ASSERT_EQ(gehalten.size(), f.behalten);
        EXPECT_TRUE(std::equal(gehalten.begin(), gehalten.end(), geliefert.end() - static_cast<std::ptrdiff_t>(f.behalten)));
        EXPECT_EQ(naht.geliefertSicherInDerAntwort(frueh), 0u);
        EXPECT_EQ(naht.geliefertSicherInDerAntwort(spaet), f.behalten);
    }
}

TEST(Nahtstelle, EveryTradeStandsOnceWhereHistoryMeetsTheStream) {
    // Rare cases wider sweeps found, kept in the everyday run: a span's last
    // step holding an earlier subscription's first records behind an earlier
    // run's; a user's back-fill whose last step holds the stream's first
    // records; history stamped finer than stored records kept in its step;
    // a whole-second live tick moved up behind history's milliseconds and a
    // later merge over its second; a new subscription's first records behind
    // the file's end; a user's answer merged before an earlier one; a
    // renewal whose stream missed a trade before its first, equal to it; an
    // answer of the first subscription merged after one of the next, with
    // that first stream's record in its span's last step; a renewed fine
    // stream's first trade after history's end, equal to one history holds;
    // a renewed stream's copies of equal trades whose stamps went to the
    // first of history's equal records, then a user's answer over them; a
    // new subscription after a drop and a user's answer ahead of the
    // stream, its first trade equal to the answer's next in its last step;
    // an answer merged late over a step where an earlier merge moved
    // history's trades up to the stream's millisecond stamp; a renewal that
    // lost equal trades of one second, the new stream's copy of the last of
    // them paired with the first, then a user's answer ending in that second;
    // a stream that missed a trade near its start, its copies fitting history
    // as one block past it, and its next trade of that second late to a merge;
    // a renewal's stream beginning with the last one's last trade sent again,
    // the trades before it delivered with milliseconds; the user's answer over
    // later seconds, then an earlier answer ending in the stream's first one;
    // a stream that misses a trade of a second an answer covers whole while
    // it may stand at several of that second's equal trades; a stream that
    // may be past an answer's end, whose check two later answers extend; the
    // user's answer over later seconds, a renewal, then an earlier answer
    // ending in the last stream's first second.
    const auto buch = FuehreNahtbuch({}, 0x5eed0000, 3000,
                                     {0x5eed75ca, 0x70006fd5, 0x100089db, 0x1000b324, 0x10023508, 0x6600f5be, 0x9fe7e44fe74,
                                      0xe6d750d92ff2, 0x82c3fd2f1147, 0x82c3fd2f13a7, 0x74a42e7ec4c2,
                                      0xadd5a85816d8, 0x64b9361bef08, 0xe5f60e69b843,
                                      0xd6bdb15e6528, 0xf4af07844e74, 0x12b7f,
                                      0x7754, 0x12652, 0x2bf4b8c068e4, 0xe8f450e1e3df, 0xd29914bb7703,
                                      0x831f69d1c4d0, 0x831f69d1cc2d, 0xbe131a55595, 0x73675373d03,
                                      0x4899d05969a2, 0xc72712040eb6, 0xc93aa2175ee5, 0xc5a85899d522,
                                      0x9d4f310421bf, 0x7d24a9016b63, 0x9dd032b627a6, 0x75bc91238b6,
                                      0x623e03a5e9b399});
    for (const auto& f : buch.fehler) ADD_FAILURE() << f;
    std::cout << buch.zeile() << "\n";
}


// Answers up to the source's "now", each merged with the stream's state
// when it was asked, close around the seam: runs of equal trades in one
// second, a stream that lags, answers asked between its deliveries and
// merged after more came, a second answer after one asked before the
// stream began, a subscription renewed between an answer's request and
// its merge. After every step the file holds every trade delivered or
// merged so far, in order; at the end, beyond them, no more records than
// were counted undecided. VQX_NAHTMERGE_SAAT / VQX_NAHTMERGE_FAELLE run
// other cases, VQX_NAHTMERGE_ZEIGEN=1 prints one.
std::string nahtMergeFall(std::uint64_t saat, const std::string& pfad, bool zeigen, bool mitErneuerung, bool mitNochmals) {
    std::mt19937_64 rng(saat);
    const auto zufall = [&](std::int64_t von, std::int64_t bis) {
        return std::uniform_int_distribution<std::int64_t>(von, bis)(rng);
    };
    // Conditions added later draw from a stream of their own, so a seed
    // still makes the case it made before.
    std::mt19937_64 rng2(saat ^ 0x6a09e667f3bcc909ULL);
    const bool bisGesagt = std::uniform_int_distribution<int>(0, 1)(rng2) == 1;
    // The market: a few seconds, most trades equal to one another.
    struct Geschaeft {
        std::int64_t ms;
        float kurs, vol;
    };
    std::vector<Geschaeft> markt;
    std::int64_t t = 1000;
    const int anzahl = static_cast<int>(zufall(4, 24));
    for (int i = 0; i < anzahl; ++i) {
        t += zufall(0, 2) == 0 ? zufall(300, 1500) : zufall(0, 120);
        const bool gleich = zufall(0, 3) > 0;
        markt.push_back({t, gleich ? 100.0f : 100.0f + static_cast<float>(zufall(1, 2)), 1});
    }
    const bool historieMs = zufall(0, 1), stromMs = zufall(0, 2) == 0;
    const std::int64_t stufeMs = historieMs && stromMs ? 1 : SekundeMs;
    const double tag = zeit(12, 0, 0);
    const auto stempel = [&](std::int64_t ms, bool fein) {
        return tag + static_cast<double>(fein ? ms : ms / SekundeMs * SekundeMs) / 86400000.0;
    };
    // The events by the source's time: 0 a delivery, 1 a request, 2 a merge, 3 a new subscription.
    struct Ereignis {
        std::int64_t ms;
        int art, index;
    };
    std::vector<Ereignis> ereignisse;
    const std::int64_t verzug = zufall(0, 1) ? zufall(0, 1500) : 0;
    // The stream from trade `ab1`, the trade before it sent again at the
    // subscription.
    const int ab1 = static_cast<int>(zufall(0, anzahl - 1));
    const std::int64_t abo1 = ab1 > 0 ? zufall(markt[ab1 - 1].ms, markt[ab1].ms) : markt[0].ms - 1;
    std::int64_t erster = markt[ab1].ms + verzug;
    if (ab1 > 0 && zufall(0, 1)) {
        erster = std::max(abo1, markt[ab1 - 1].ms) + verzug / 2;
        ereignisse.push_back({erster, 0, ab1 - 1});
    }
    for (int i = ab1; i < anzahl; ++i) ereignisse.push_back({markt[i].ms + verzug, 0, i});
    // One answer, or two. Each holds the market's trades up to its request.
    struct Antwort {
        std::int64_t von, gefragt, gemergt;
        std::vector<Tickdatensatz> saetze;
        std::size_t bis = 0;  // the market's trades it holds: up to here
        std::optional<Nahtstelle::Anfragestand> stand;
    };
    std::vector<Antwort> antworten;
    const auto frage = [&](std::int64_t von, std::int64_t gefragt) {
        // Merged in the order asked.
        const std::int64_t gemergt = std::max(gefragt + zufall(0, 2500), antworten.empty() ? 0 : antworten.back().gemergt + 1);
        Antwort a{von, gefragt, gemergt, {}, 0, std::nullopt};
        for (std::size_t i = 0; i < markt.size() && markt[i].ms <= gefragt; ++i) {
            a.bis = i + 1;
            if (markt[i].ms >= von) a.saetze.push_back({stempel(markt[i].ms, historieMs), markt[i].kurs, markt[i].vol});
        }
        ereignisse.push_back({gefragt, 1, static_cast<int>(antworten.size())});
        ereignisse.push_back({a.gemergt, 2, static_cast<int>(antworten.size())});
        antworten.push_back(std::move(a));
    };
    const std::int64_t gefragt1 = markt[ab1].ms + zufall(-2500, 2500);
    frage(0, gefragt1);
    if (gefragt1 < erster && zufall(0, 3) > 0) {
        // Asked before the stream began: once it has and the answer is
        // merged, what lay between the answer's last trade and it (from the
        // millisecond after that trade, or from its step).
        std::int64_t letzter = -1;
        for (const auto& g : markt)
            if (g.ms <= gefragt1) letzter = g.ms;
        const std::int64_t von2 = historieMs ? letzter + 1 : std::max<std::int64_t>(0, letzter) / stufeMs * stufeMs;
        frage(von2, std::max(erster, antworten[0].gemergt) + zufall(1, 600));
    } else if (zufall(0, 1)) {
        // Asked from a stamp: at the coarser resolution. An edition that
        // says what its history covers (up to the request) may ask from
        // anywhere in it; one that does not, from its last trade's step at
        // the latest (the merge knows no more of the earlier answer).
        std::int64_t von2 = std::max<std::int64_t>(0, gefragt1 - (zufall(0, 1) ? 0 : zufall(0, 3000))) / stufeMs * stufeMs;
        if (!bisGesagt && !antworten[0].saetze.empty()) {
            std::int64_t letzter = 0;
            for (const auto& g : markt)
                if (g.ms <= gefragt1) letzter = g.ms;
            von2 = std::min(von2, letzter / stufeMs * stufeMs);
        }
        frage(von2, gefragt1 + zufall(1, 4000));
    }
    // The subscription renewed between an answer's request and its merge;
    // its stream goes on where it stood (a title switched off and on in one
    // turn), in half the cases beginning with the last trade it delivered
    // sent again. (With two answers unless VQX_NAHTMERGE_ERNEUERT=0; never
    // sent again under VQX_NAHTMERGE_NOCHMALS=0.)
    const bool nochmals = std::uniform_int_distribution<int>(0, 1)(rng2) == 1 && mitNochmals;
    if (zufall(0, 2) == 0 && (antworten.size() == 1 || mitErneuerung)) {
        const auto& a = antworten[static_cast<std::size_t>(zufall(0, static_cast<std::int64_t>(antworten.size()) - 1))];
        if (a.gemergt > a.gefragt) ereignisse.push_back({zufall(a.gefragt, a.gemergt - 1), 3, nochmals ? 1 : 0});
    }
    std::stable_sort(ereignisse.begin(), ereignisse.end(), [](const Ereignis& a, const Ereignis& b) { return a.ms < b.ms; });

    if (zeigen)
        for (int i = 0; i < anzahl; ++i) std::printf("  markt #%d %lld %g\n", i, static_cast<long long>(markt[i].ms), markt[i].kurs);
    schreibe(pfad, tickdatei(kopfBytes(testKopf("NAHT", "Bezahlt")), {}));
    const KopfBauer kopf = testKopf("NAHT", "Bezahlt");
    Statusfaenger status;
    KeineFortschrittsanzeige anzeige;
    Nahtstelle naht(stufeMs == 1 ? AufloesungMillisekunde : AufloesungSekunde);
    bool geprueft = false, schreiberGeprueft = false;
    std::vector<bool> owed(markt.size(), false);
    const auto schluessel = [&](const Tickdatensatz& s) { return std::tuple(NahtStufe(s.Zeitpunkt, stufeMs), s.Kurs, s.Volumen); };
    // Every owed trade in the file, in order; at the end no more beyond them than counted.
    const auto pruefe = [&](const std::string& schritt, bool amEnde) -> std::string {
        std::size_t unentschieden = 0;
        for (const auto& m : status.meldungen)
            for (std::size_t anfang = 0; anfang < m.text.size();) {
                const auto teil = m.text.substr(anfang, m.text.find("; ", anfang) - anfang);
                anfang += teil.size() + 2;
                if (teil.find("behalten") != std::string::npos)
                    unentschieden += teil.rfind("Ein Tick", 0) == 0 ? 1 : std::stoul(teil);
            }
        const auto datei = saetzeAus(lese(pfad));
        if (zeigen) {
            std::printf("  after %s:\n", schritt.c_str());
            for (const auto& s : datei) std::printf("    datei %.0f %g\n", (s.Zeitpunkt - tag) * 86400000.0, s.Kurs);
            for (const auto& m : status.meldungen) std::printf("    meldung %s\n", m.text.c_str());
        }
        for (std::size_t i = 1; i < datei.size(); ++i)
            if (datei[i].Zeitpunkt < datei[i - 1].Zeitpunkt) return schritt + ": out of time order at record " + std::to_string(i);
        std::vector<std::tuple<std::int64_t, float, float>> soll;
        for (std::size_t i = 0; i < markt.size(); ++i)
            if (owed[i]) soll.push_back(schluessel({stempel(markt[i].ms, true), markt[i].kurs, markt[i].vol}));
        std::size_t j = 0;
        for (const auto& s : datei)
            if (j < soll.size() && schluessel(s) == soll[j]) ++j;
        if (j < soll.size()) return schritt + ": trade " + std::to_string(j) + " of " + std::to_string(soll.size()) + " lost";
        if (amEnde && datei.size() > soll.size() + unentschieden)
            return schritt + ": " + std::to_string(datei.size() - soll.size()) + " trades twice, " +
                   std::to_string(unentschieden) + " counted undecided";
        return {};
    };
    int zuletztGeliefert = -1;
    for (const auto& e : ereignisse) {
        if (e.art == 0) {
            const Tickdatensatz s{stempel(markt[e.index].ms, stromMs), markt[e.index].kurs, markt[e.index].vol};
            if (zeigen) std::printf("  at %lld: live #%d\n", static_cast<long long>(e.ms), e.index);
            SchreibeTick({pfad, kopf, &schreiberGeprueft, [s] { return s; }, {}, true, nullptr, &naht}, status);
            owed[static_cast<std::size_t>(e.index)] = true;
            zuletztGeliefert = e.index;
            if (auto f = pruefe("live #" + std::to_string(e.index), false); !f.empty()) return f;
        } else if (e.art == 1) {
            if (zeigen) std::printf("  at %lld: request %d\n", static_cast<long long>(e.ms), e.index);
            antworten[static_cast<std::size_t>(e.index)].stand = naht.anfrageGesendet();
        } else if (e.art == 3) {
            if (zeigen) std::printf("  at %lld: new subscription\n", static_cast<long long>(e.ms));
            naht.neuesAbo();
            // The last trade delivered, sent again: a copy the file holds.
            if (e.index == 1 && zuletztGeliefert >= 0) {
                const auto& g = markt[static_cast<std::size_t>(zuletztGeliefert)];
                const Tickdatensatz s{stempel(g.ms, stromMs), g.kurs, g.vol};
                if (zeigen) std::printf("  at %lld: live #%d again\n", static_cast<long long>(e.ms), zuletztGeliefert);
                SchreibeTick({pfad, kopf, &schreiberGeprueft, [s] { return s; }, {}, true, nullptr, &naht}, status);
                if (auto f = pruefe("live #" + std::to_string(zuletztGeliefert) + " again", false); !f.empty()) return f;
            }
        } else {
            auto& a = antworten[static_cast<std::size_t>(e.index)];
            if (zeigen) std::printf("  at %lld: merge %d (%zu records from %lld)\n", static_cast<long long>(e.ms), e.index, a.saetze.size(), static_cast<long long>(a.von));
            if (a.saetze.empty()) continue;
            const std::vector<Zeitspanne> spannen{{stempel(a.von, historieMs), stempel(a.gefragt, true)}};
            MergeZiel ziel{pfad, kopf, &geprueft, false};
            ziel.spannen = spannen;
            ziel.naht = &naht;
            ziel.anfrage = a.stand;
            if (bisGesagt) ziel.historieBis = stempel(a.gefragt, true);
            ArbeiteDatenEin(anzeige, ziel, a.saetze, status);
            for (std::size_t i = 0; i < a.bis; ++i)
                if (markt[i].ms >= a.von) owed[i] = true;
            if (auto f = pruefe("merge " + std::to_string(e.index), false); !f.empty()) return f;
        }
    }
    naht.neuesAbo();
    if (const auto z = naht.nimmZaehler(); !z.leer()) status.NeueStatusMeldung(NahtMeldung(pfad, z), false);
    return pruefe("the end", true);
}

struct StillePumpe final : Ereignisschleife {
    void einmal() override {}
    bool warteBis(const std::function<bool()>& bedingung, std::chrono::milliseconds) override { return bedingung(); }
};

TEST(Nahtstelle, EveryTradeStandsOnceWhereAnswersAskedAtTheStreamsStateMeetIt) {
    TempOrdner tmp;  // the registry and program folder of the run
    const std::string ordner = Buchordner("vqxnahtmerge");
    ASSERT_FALSE(ordner.empty());
    StillePumpe pumpe;
    EreignisschleifeEinsetzen pumpeEingesetzt{pumpe};
    StellbareUhr uhr{zeit(12, 30, 0)};
    UhrEinsetzen uhrEingesetzt{uhr};
    const std::string pfad = ordner + "/NAHT.VQX";
    const std::uint64_t basis = Umgebungszahl("VQX_NAHTMERGE_SAAT", 0x3e7a0000);
    const std::uint64_t anzahl = Umgebungszahl("VQX_NAHTMERGE_FAELLE", 3000);
    const bool zeigen = Umgebungszahl("VQX_NAHTMERGE_ZEIGEN", 0) != 0;
    const bool mitErneuerung = Umgebungszahl("VQX_NAHTMERGE_ERNEUERT", 1) != 0;
    const bool mitNochmals = Umgebungszahl("VQX_NAHTMERGE_NOCHMALS", 1) != 0;
    // Rare cases wider runs found, kept in the everyday run: a stream that
    // began after both answers were asked; a catch-up from the millisecond
    // after the earlier answer's last trade, the stream a second behind; the
    // same where the earlier answer's last second holds more of the stream.
    std::vector<std::uint64_t> saaten;
    for (std::uint64_t n = 0; n < anzahl; ++n) saaten.push_back(basis + n);
    if (!std::getenv("VQX_NAHTMERGE_SAAT")) saaten.insert(saaten.end(), {0x3e7a21f4, 0x3e7a5db3, 0x3e7a4a2b, 0x3e7aabf8});
    // The renewal between two answers, run with it even where it is off:
    // the earlier subscription's records beside an answer asked in it and
    // merged after the renewal (or after a merge in the new one), their
    // stamps moved up behind history's last, before the later answer's
    // span; a merge in the new subscription before one asked in the earlier,
    // which then took the earlier stream's records for an earlier run's and
    // lost a trade; a renewal right after a merge while the stream lags
    // behind history, its next records history's copies. Then the last
    // trade sent again at the renewal: after history's end (kept, counted);
    // the joint alignment fitting with the copy as a trade missed; an answer
    // asked after it holding it once; every record before history's end
    // step; the stream a second behind, the copy equal to history's next;
    // the copy fitting as history's last and the trade after it as a new one;
    // the data fitting it as the trade sent again and as one of its own, the
    // copies either reading shows beyond those that go kept and counted.
    struct Fall {
        std::uint64_t saat;
        bool erneuert, nochmals;
    };
    std::vector<Fall> faelle;
    for (const std::uint64_t saat : saaten) faelle.push_back({saat, mitErneuerung, mitNochmals});
    if (!std::getenv("VQX_NAHTMERGE_SAAT")) {
        for (const std::uint64_t saat : {0x3e7a008e, 0x3e7a026c, 0x3e7a0292, 0x3e7a04f0, 0x3e7a05ff, 0x3e802f48,
                                         0x3e804827, 0x3e801185, 0x3e8014b6})
            faelle.push_back({saat, true, false});
        for (const std::uint64_t saat : std::initializer_list<std::uint64_t>{
                 0x3e7a0060, 0x3e7a07a6, 0x3e7a1e14, 0x3e7a18bb, 0x3e7a3b0e, 0x3e801185, 0x3e7a3e0f, 0x3e7a07e9,
                 0x3e7a1abb, 0x3e7a3fd1, 0x484ba5311dd7, 0x4491040c816, 0x6b6884a8719, 0xb1a68d3f1bdb})
            faelle.push_back({saat, true, true});
    }
    int fehler = 0;
    for (const auto& [saat, erneuert, nochmals] : faelle)
        if (fehler >= 5) break;
        else if (const auto f = nahtMergeFall(saat, pfad, zeigen, erneuert, nochmals); !f.empty()) {
            ++fehler;
            ADD_FAILURE() << "seed 0x" << std::hex << saat << std::dec << ": " << f << " (again: VQX_NAHTMERGE_SAAT=0x"
                          << std::hex << saat << std::dec << " VQX_NAHTMERGE_FAELLE=1 VQX_NAHTMERGE_ZEIGEN=1"
                          << (erneuert ? "" : " VQX_NAHTMERGE_ERNEUERT=0") << (nochmals ? ")" : " VQX_NAHTMERGE_NOCHMALS=0)");
        }
    std::cout << "[ seam merge ] " << faelle.size() << " cases\n";
    std::filesystem::remove_all(ordner);
}

}  // namespace

// A seam made where a freed one stood (a title removed and added again) is
// another subscription to the writer, which knows a stream by the seam's
// address and its subscription's number.
TEST(Nahtstelle, ASeamWhereAFreedOneStoodIsAnotherSubscription) {
    std::optional<Nahtstelle> naht;
    naht.emplace(AufloesungMillisekunde);
    naht->neuesAbo();
    const Nahtstelle* vorher = &*naht;
    const std::uint64_t abo = naht->anfrageGesendet().abo;
    naht.reset();
    naht.emplace(AufloesungMillisekunde);
    naht->neuesAbo();
    ASSERT_EQ(&*naht, vorher);
    EXPECT_NE(naht->anfrageGesendet().abo, abo);
}
