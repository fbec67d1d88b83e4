// The side record that keeps a tick file's clock book over a restart.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "ib/kern/uhrbuch.h"
#include "platform/dateien.h"
#include "platform/oledate.h"
#include "platform/testhilfe.h"

namespace vqx {
namespace {

constexpr double Sek = 1.0 / 86400.0;

Uhrbuch buchMit(int anzahl) {
    const double t0 = oleDatum(2026, 12, 15) + oleZeit(10, 0, 0);
    std::vector<Tickdatensatz> historie;
    for (int i = 0; i < anzahl; ++i) historie.push_back({t0 + (i / 3) * Sek, 100.5f + static_cast<float>(i % 3), 5});
    Uhrbuch b;
    b.nachMerge({}, {}, historie);
    return b;
}

// What a merge noted comes back as it was; an empty book leaves no side
// record. One that is damaged, cut short, too long, of another tick file or
// no side record at all gives an empty book and says it is of no use; none
// there is no fault.
TEST(Uhrbuch, DerSeitensatzBringtDasBuchZurueckOderNichts) {
    test::TempOrdner tmp;
    const std::string tick = tmp / "SIM1@SMART_STK_USD.VQX";
    const std::string seite = Uhrbuchpfad(tick);
    EXPECT_EQ(seite, tick + ".vqxuhrbuch");

    const Uhrbuch buch = buchMit(40);
    ASSERT_TRUE(SchreibeUhrbuch(tick, buch));
    auto gelesen = LeseUhrbuch(tick);
    EXPECT_FALSE(gelesen.unbrauchbar);
    ASSERT_EQ(gelesen.buch.saetze().size(), 40u);
    EXPECT_TRUE(std::equal(buch.saetze().begin(), buch.saetze().end(), gelesen.buch.saetze().begin()));
    const auto bytes = *leseDatei(seite);

    struct Fall {
        const char* name;
        std::function<std::string(std::string)> aendere;
    } faelle[] = {
        {"a bit flipped in a record", [](std::string b) { b[b.size() / 2] ^= 0x01; return b; }},
        {"cut short", [](std::string b) { return b.substr(0, b.size() - 20); }},
        {"empty", [](std::string) { return std::string(); }},
        {"another file's", [](std::string) { return UhrbuchBytes(buchMit(40), "SIM2@SMART_STK_USD.VQX"); }},
        {"something else", [](std::string b) { b[0] = 'X'; return b; }},
        {"longer than any side record", [](std::string b) { return b + std::string(HoechsteUhrbuchBytes(), '\0'); }},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(schreibeAtomar(seite, f.aendere(bytes)));
        gelesen = LeseUhrbuch(tick);
        EXPECT_TRUE(gelesen.unbrauchbar);
        EXPECT_TRUE(gelesen.buch.leer());
    }

    // More records than a book keeps, or out of order, are no book.
    EXPECT_FALSE(Uhrbuch::aus(std::vector<Tickdatensatz>(Uhrbuch::HoechsteSaetze + 1, Tickdatensatz{1, 1, 1})));
    EXPECT_FALSE(Uhrbuch::aus({{2, 1, 1}, {1, 1, 1}}));

    // No file in its place: a FIFO (which must not hold the start in open()
    // for a writer that never comes), a folder, a link loop.
    struct Ding {
        const char* name;
        std::function<bool()> lege;
    } dinge[] = {
        {"a FIFO", [&] { return ::mkfifo(seite.c_str(), 0600) == 0; }},
        {"a folder", [&] { return ::mkdir(seite.c_str(), 0700) == 0; }},
        {"a link loop", [&] { return ::symlink(seite.c_str(), seite.c_str()) == 0; }},
    };
    for (const auto& d : dinge) {
        SCOPED_TRACE(d.name);
        std::filesystem::remove(seite);
        ASSERT_TRUE(d.lege());
        gelesen = LeseUhrbuch(tick);
        EXPECT_TRUE(gelesen.unbrauchbar);
        EXPECT_TRUE(gelesen.buch.leer());
    }
    std::filesystem::remove(seite);

    ASSERT_TRUE(SchreibeUhrbuch(tick, Uhrbuch{}));
    EXPECT_FALSE(dateiExistiert(seite));
    gelesen = LeseUhrbuch(tick);
    EXPECT_FALSE(gelesen.unbrauchbar);
    EXPECT_TRUE(gelesen.buch.leer());
}

// A start's back-fill merged a title's history and was stopped before the
// title was done, so its gap stays open; an outage's back-fill merged the
// same file later in that run. The next start's back-fill begins at that gap
// again, the TWS five minutes behind this PC: the first history's first bars
// must still read as the TWS's, replaced by the new history in its seconds,
// not taken as live records outside the spans moved into this PC's seconds
// and written again beside it.
TEST(Uhrbuch, EinSpaetererMergeLaesstDenAnfangEinerOffenenHistorieImBuch) {
    const double t0 = oleDatum(2026, 12, 15) + oleZeit(10, 0, 0);
    const auto balken = [&](int von, int bis) {
        std::vector<Tickdatensatz> r;
        for (int i = von; i < bis; ++i) r.push_back({t0 + i * Sek, 100.25f + static_cast<float>(i % 7), 10});
        return r;
    };
    const auto erste = balken(0, 2400);     // 10:00:00 to 10:40:00
    const auto ausfall = balken(3600, 3720);  // 11:00:00 to 11:02:00
    Uhrbuch b;
    b.nachMerge({}, {}, erste);
    const std::vector<Zeitspanne> ausfallSpanne = {{t0 + 3420 * Sek, t0 + 3720 * Sek}};
    b.nachMerge(ausfallSpanne, {}, ausfall);
    auto gespeichert = erste;
    gespeichert.insert(gespeichert.end(), ausfall.begin(), ausfall.end());
    const auto tws = b.inTwsSekunden(gespeichert);
    EXPECT_EQ(std::count(tws.begin(), tws.begin() + 900, false), 0) << "of the first history's first 900 bars read as live";

    const double versatz = 300 * Sek;  // this PC ahead
    const std::vector<Zeitspanne> twsSpannen = {{t0 - 180 * Sek, t0 + 3900 * Sek}};
    const std::vector<Zeitspanne> pcSpannen = {{t0 - 180 * Sek + versatz, t0 + 3900 * Sek + versatz}};
    const auto teilung = TeileNachUhren(gespeichert, tws, pcSpannen, twsSpannen);
    EXPECT_TRUE(teilung.bleiben.empty()) << teilung.bleiben.size() << " of the first history's bars written twice";
}

}  // namespace
}  // namespace vqx
