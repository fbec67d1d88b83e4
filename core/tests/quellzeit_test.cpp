#include "core/quellzeit.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/oledate.h"
#include "platform/uhr.h"
#include "platform/zeitpunkt.h"

using namespace vqx;

namespace {

constexpr double QzSekunde = 1.0 / 86400;
constexpr double QzT0 = 45302.4;  // a Tuesday, 09:36

struct QzStempel {
    double nachSekunden;  // the PC's clock since the first stamp
    double stempel;       // the source's stamp
    std::uint64_t titel = 1;
    Quellzeit::Herkunft herkunft = Quellzeit::Herkunft::Titel;
    std::int64_t augenblickMs = 0;  // the instant the source sent it as (0: a local stamp alone)
};

struct QzFall {
    const char* name;
    std::vector<QzStempel> strom;
    double stand;         // where a gap begins after the stream
    double laufzeit = 0;  // the source's time now after it (0: not looked at)
    double beginn = QzT0;  // the PC's local time at the first stamp
};

// Local times of the days the clocks changed in the tests' zone
// (Europe/Berlin): back from 03:00 summer time on 29.10.2023, forward from
// 02:00 winter time on 26.03.2023.
double qzHerbst() { return oleDatum(2023, 10, 29); }
double qzFruehling() { return oleDatum(2023, 3, 26); }

}  // namespace

// The stream as a whole says where the source's time stands: one stamp, or
// any number of one title's, that contradicts it moves nothing; the stream
// that moves on together moves it; a stamp it passed already never takes it
// back.
TEST(Quellzeit, OneTitlesOddStampsMoveNothingTheStreamAsAWholeDoes) {
    using H = Quellzeit::Herkunft;
    const double t = QzT0;
    const double s = QzSekunde;
    const QzFall faelle[] = {
        {"the stream runs on", {{0, t}, {5, t + 5 * s}, {9, t + 8 * s}}, t + 8 * s},
        {"a day ahead before a drop", {{0, t}, {5, t + 5 * s}, {6, t + 1 + 6 * s}}, t + 5 * s},
        {"a time of day completed four hours ahead", {{0, t}, {1, t + 4.0 / 24}, {2, t + 2 * s}}, t + 2 * s},
        {"a stale stamp a week old", {{0, t}, {5, t + 5 * s}, {6, t - 7}}, t + 5 * s},
        {"an unknown title", {{0, t}, {1, t + 1, 1, H::UnbekannterTitel}}, t},
        {"completed into the future", {{0, t}, {1, t + 0.5 * s, 1, H::InDieZukunftErgaenzt}}, t},
        {"a title late in its second keeps the stand", {{0, t + 3 * s}, {1, t + 2 * s}}, t + 3 * s},
        // Of a stream of several titles, one title's lines a day ahead are
        // that title's, however many come in a row.
        {"three lines of one title a day ahead",
         {{0, t, 1}, {1, t + s, 2}, {2, t + 2 * s, 3}, {3, t + 1 + 3 * s, 2}, {3, t + 1 + 3 * s, 2},
          {4, t + 1 + 4 * s, 2}, {5, t + 1 + 5 * s, 2}},
         t + 2 * s},
        {"one title a day ahead between the others' lines",
         {{0, t, 1}, {1, t + s, 2}, {2, t + 2 * s, 3}, {3, t + 1 + 3 * s, 2}, {3, t + 3 * s, 1},
          {4, t + 1 + 4 * s, 2}, {4, t + 4 * s, 3}, {5, t + 1 + 5 * s, 2}},
         t + 4 * s},
        // The source's clock set on an hour: the stream keeps to it.
        {"three titles agree an hour ahead",
         {{0, t, 1}, {1, t + s, 2}, {2, t + 2 * s, 3}, {3, t + 1.0 / 24 + 3 * s, 3}, {4, t + 1.0 / 24 + 4 * s, 1},
          {5, t + 1.0 / 24 + 5 * s, 2}},
         t + 1.0 / 24 + 5 * s},
        {"the whole stream of one title jumps",
         {{0, t}, {1, t + 1.0 / 24}, {2, t + 1.0 / 24 + s}, {3, t + 1.0 / 24 + 2 * s}},
         t + 1.0 / 24 + 2 * s},
        // The first stamp was the odd one: the stream takes it back.
        {"the first stamp a day ahead", {{0, t + 1}, {1, t + s}, {2, t + 2 * s}, {3, t + 3 * s}}, t + 3 * s},
        {"the first title's stamp a day ahead, three titles follow",
         {{0, t + 1, 1}, {1, t + s, 2}, {2, t + 2 * s, 3}, {3, t + 3 * s, 4}},
         t + 3 * s},
        // Old snapshots at a subscription do not take a confirmed stand back.
        {"old quotes in a row after the stream kept to its time",
         {{0, t}, {1, t + s}, {2, t - 0.1}, {2, t - 0.1}, {2, t - 0.1}},
         t + s},
        // The source's clock set back an hour: the stream of three titles
        // goes on there for seconds.
        {"the source's clock set back an hour",
         {{0, t, 1}, {1, t + s, 2}, {2, t + 2 * s, 3}, {3, t - 1.0 / 24 + 3 * s, 1}, {3.5, t - 1.0 / 24 + 3.5 * s, 2},
          {4, t - 1.0 / 24 + 4 * s, 3}, {5, t - 1.0 / 24 + 5 * s, 1}},
         t - 1.0 / 24 + 5 * s,
         t - 1.0 / 24 + 5 * s},
        // A night without ticks: the running time went on with the PC.
        {"the next morning", {{0, t}, {1, t + s}, {86400, t + 1 + 3 * s}}, t + 1 + 3 * s},
        // A last trade sent again after 27 quiet minutes, or a title's
        // stale trade newer than the stand: the running time stays where the
        // quiet minutes took it.
        {"a last trade sent again after a quiet spell",
         {{0, t, 1}, {5, t + 5 * s, 2}, {5 + 27 * 60, t + 5 * s, 2}},
         t + 5 * s,
         t + (5 + 27 * 60) * s},
        {"a title's 26-minute-old trade after 27 quiet minutes",
         {{0, t, 1}, {5, t + 5 * s, 2}, {5 + 27 * 60, t + 65 * s, 3}},
         t + 65 * s,
         t + (5 + 27 * 60) * s},
        {"the source's clock set back a minute",
         {{0, t, 1}, {60, t + 60 * s, 2}, {61, t + 1 * s, 1}, {62, t + 2 * s, 2}, {63, t + 3 * s, 3}},
         t + 60 * s,
         t + 63 * s},
        // Neither clock change is a jump of the source's time: the stamps
        // are one second apart as instants.
        {"the clocks go back an hour",
         {{0, qzHerbst() + oleZeit(2, 59, 58), 1}, {1, qzHerbst() + oleZeit(2, 59, 59), 2},
          {2, qzHerbst() + oleZeit(2, 0, 0), 1}, {3, qzHerbst() + oleZeit(2, 0, 1), 2}},
         qzHerbst() + oleZeit(2, 0, 1),
         qzHerbst() + oleZeit(2, 0, 1),
         qzHerbst() + oleZeit(2, 59, 58)},
        {"the clocks go forward an hour",
         {{0, qzFruehling() + oleZeit(1, 59, 58), 1}, {1, qzFruehling() + oleZeit(1, 59, 59), 2},
          {2, qzFruehling() + oleZeit(3, 0, 0), 1}},
         qzFruehling() + oleZeit(3, 0, 0),
         qzFruehling() + oleZeit(3, 0, 0),
         qzFruehling() + oleZeit(1, 59, 58)},
        // The stream's first stamps of the repeated hour read next to this
        // PC's clock (an hour behind the source's) in its first pass: the
        // stamps running on past 03:00 show it was the second.
        {"the repeated hour read in the wrong pass",
         {{0, qzHerbst() + oleZeit(2, 59, 58), 1}, {1, qzHerbst() + oleZeit(2, 59, 59), 2},
          {2, qzHerbst() + oleZeit(3, 0, 0), 1}, {3, qzHerbst() + oleZeit(3, 0, 1), 2}},
         qzHerbst() + oleZeit(3, 0, 1),
         qzHerbst() + oleZeit(3, 0, 1),
         qzHerbst() + oleZeit(2, 59, 58)},
        // Sent as instants, the stamps are those whatever this PC's clock
        // (two hours ahead) says: the first pass's end, then the second's start.
        {"the repeated hour sent as instants, this PC's clock two hours ahead",
         {{0, qzHerbst() + oleZeit(2, 59, 58), 1, Quellzeit::Herkunft::Titel,
           unixMsAusOle(qzHerbst() + oleZeit(2, 59, 58), Faltung::Frueher)},
          {1, qzHerbst() + oleZeit(2, 59, 59), 2, Quellzeit::Herkunft::Titel,
           unixMsAusOle(qzHerbst() + oleZeit(2, 59, 59), Faltung::Frueher)},
          {2, qzHerbst() + oleZeit(2, 0, 0), 1, Quellzeit::Herkunft::Titel,
           unixMsAusOle(qzHerbst() + oleZeit(2, 0, 0), Faltung::Spaeter)},
          {3, qzHerbst() + oleZeit(2, 0, 1), 2, Quellzeit::Herkunft::Titel,
           unixMsAusOle(qzHerbst() + oleZeit(2, 0, 1), Faltung::Spaeter)}},
         qzHerbst() + oleZeit(2, 0, 1),
         qzHerbst() + oleZeit(2, 0, 1),
         qzHerbst() + oleZeit(4, 59, 58)},
    };
    // How often the running time went back (a file quiet meanwhile sees it
    // by that count); none in the others.
    const std::map<std::string, std::uint64_t> zurueck = {
        {"the first stamp a day ahead", 1},
        {"the first title's stamp a day ahead, three titles follow", 1},
        {"the source's clock set back an hour", 1},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        StellbareUhr u(f.beginn);
        // The PC's clock at the earlier reading of a repeated hour.
        u.setze(std::chrono::system_clock::time_point(std::chrono::milliseconds(unixMsAusOle(f.beginn))));
        UhrEinsetzen eingesetzt(u);
        Quellzeit q;
        double bisher = 0;
        for (const auto& st : f.strom) {
            u.vorstellen(std::chrono::milliseconds(static_cast<std::int64_t>((st.nachSekunden - bisher) * 1000)));
            bisher = st.nachSekunden;
            q.nimm(st.stempel, st.titel, st.herkunft,
                   st.augenblickMs != 0 ? std::optional<std::int64_t>(st.augenblickMs) : std::nullopt);
        }
        EXPECT_DOUBLE_EQ(q.stand(), f.stand);
        const auto z = zurueck.find(f.name);
        EXPECT_EQ(q.rahmen().zurueckgestellt, z == zurueck.end() ? 0u : z->second);
        if (f.laufzeit > 0) {
            EXPECT_NEAR(q.laufzeit(), f.laufzeit, 0.002 * s);
        }
    }
}

// An answer for a span after the source's time now closes nothing; the PC
// that slept (its monotonic clock stood) does not make the present future,
// a wall clock set forward does not move the source's time.
TEST(Quellzeit, ASpanAfterTheSourcesTimeIsInTheFuture) {
    StellbareUhr u(QzT0);
    UhrEinsetzen eingesetzt(u);
    Quellzeit q;
    EXPECT_FALSE(q.inDerZukunft(QzT0 + 1));  // nothing known yet
    q.nimm(QzT0, 1);
    EXPECT_TRUE(q.inDerZukunft(QzT0 + 1));
    EXPECT_FALSE(q.inDerZukunft(QzT0 - QzSekunde));
    u.schlafe(std::chrono::hours(1));  // asleep an hour: the monotonic clock stood
    EXPECT_FALSE(q.inDerZukunft(QzT0 + 0.9 / 24));
    EXPECT_TRUE(q.inDerZukunft(QzT0 + 1.1 / 24));
    // This PC's clock set an hour forward (nothing passed): the source's time
    // stays where it was.
    u.setzeLokal(QzT0 + 2.0 / 24);
    EXPECT_TRUE(q.inDerZukunft(QzT0 + 1.1 / 24));
    EXPECT_FALSE(q.inDerZukunft(QzT0 + 0.9 / 24));
}

// Streams of several titles with late stamps, quiet spells, and runs of odd
// stamps from one title at a time (a day or four hours ahead, a week back,
// a last trade sent again): the running time never leads the source's clock
// beyond its tolerance and never goes back, and the stand keeps up with
// every ordinary stamp. VQX_QZ_SAAT and VQX_QZ_FAELLE replay a seed.
TEST(Quellzeit, OneTitlesRunsOfOddStampsNeverMoveTheRunningTime) {
    const char* saatText = std::getenv("VQX_QZ_SAAT");
    const char* fallText = std::getenv("VQX_QZ_FAELLE");
    const std::uint64_t saat = saatText ? std::strtoull(saatText, nullptr, 10) : 84;
    const int faelle = fallText ? std::atoi(fallText) : 300;
    const double toleranz = QuellzeitGrenzen{}.vorlaufSekunden;
    for (int fall = 0; fall < faelle; ++fall) {
        std::mt19937_64 zufall(saat * 1000003 + static_cast<std::uint64_t>(fall));
        auto wuerfel = [&](int n) { return static_cast<int>(zufall() % static_cast<std::uint64_t>(n)); };
        // Some streams cross the night the clocks go back.
        const double beginn = wuerfel(4) == 0 ? qzHerbst() + oleZeit(2, 40, 0) : QzT0;
        StellbareUhr u(beginn);
        UhrEinsetzen eingesetzt(u);
        const std::int64_t beginnMs = unixMsAusOle(beginn);
        std::int64_t pcMs = 0;  // the source's clock runs with the PC's here
        const auto quelle = [&](std::int64_t verzugMs) { return oleAusUnixMs(beginnMs + pcMs - verzugMs); };
        const int titel = 2 + wuerfel(5);
        std::vector<double> letzter(static_cast<std::size_t>(titel), 0);
        std::map<double, std::int64_t> moment;  // the instant of each ordinary stamp
        Quellzeit q;
        std::int64_t laufBisher = 0;
        std::string verlauf;
        bool seltsamZuvor = false;
        for (int schritt = 0; schritt < 120; ++schritt) {
            // Another title's odd run right after one would be two titles
            // agreeing: an ordinary stamp comes between.
            const int art = schritt < titel || seltsamZuvor ? 0 : wuerfel(12);
            seltsamZuvor = art == 9;
            const auto k = static_cast<std::size_t>(schritt < titel ? schritt : wuerfel(titel));
            std::vector<double> stempel;
            bool gewoehnlich = false;
            if (art == 9) {  // one title's run of odd stamps
                const int n = 1 + wuerfel(5);
                const double versatz = std::array{1.0, 4.0 / 24, -7.0}[static_cast<std::size_t>(wuerfel(3))];
                for (int i = 0; i < n; ++i) stempel.push_back(quelle(0) + versatz + i * QzSekunde);
            } else if (art == 10) {  // quiet, then a last trade sent again
                pcMs += (10 + wuerfel(30)) * 60000;
                // One of the repeated hour's first pass sent in its second
                // reads as the second's: nothing tells them apart.
                if (letzter[k] > 0 && wiederholteSekunden(letzter[k]) == 0) stempel.push_back(letzter[k]);
            } else {
                pcMs += wuerfel(3000);
                const std::int64_t verzug = wuerfel(2000);
                stempel.push_back(quelle(verzug));
                moment[stempel.back()] = beginnMs + pcMs - verzug;
                gewoehnlich = true;
                letzter[k] = stempel.back();
            }
            // Time passes (the PC's clock is not set).
            u.vorstellen(std::chrono::milliseconds(beginnMs + pcMs) -
                         std::chrono::duration_cast<std::chrono::milliseconds>(u.jetzt().time_since_epoch()));
            for (const double s : stempel) {
                u.vorstellen(std::chrono::milliseconds(1));
                ++pcMs;
                q.nimm(s, k, Quellzeit::Herkunft::Titel);
                verlauf += " " + std::to_string(k) + ":" + std::to_string(s);
                SCOPED_TRACE("Fall " + std::to_string(fall) + ", Schritt " + std::to_string(schritt) + ":" + verlauf);
                const std::int64_t lauf = unixMsAusOleNahe(q.laufzeit(), beginnMs + pcMs);
                const auto stand = moment.find(q.stand());
                ASSERT_NE(stand, moment.end()) << "the stand is an odd stamp";
                ASSERT_LE(lauf, beginnMs + pcMs + toleranz * 1000) << lauf - beginnMs - pcMs;
                ASSERT_GE(lauf, laufBisher);
                if (gewoehnlich) {
                    ASSERT_GE(stand->second, moment[s]);
                }
                laufBisher = lauf;
            }
        }
    }
}

// Streams of one to four titles whose source clock runs with the PC's and
// may jump as a whole (45 minutes either way, two days on), with odd lines
// among them: a first stamp that is a quiet title's week- or hour-old last
// trade or lies minutes ahead (and quiet after it, or not), bursts of one
// odd line each from up to three titles (a day or five minutes ahead, 100
// minutes or a week back) and quiet spells. Checked after every stamp: an odd
// line never moves the running time (beyond the lead); once the stream has kept to its clock
// for four seconds since the start, its last jump or the last odd line,
// every title with five stamps and more, the running time is the source's
// within the lead. VQX_QZ_SAAT and VQX_QZ_FAELLE replay a seed.
TEST(Quellzeit, OddLinesNeverMoveTheRunningTimeASustainedJumpOfTheStreamDoes) {
    const char* saatText = std::getenv("VQX_QZ_SAAT");
    const char* fallText = std::getenv("VQX_QZ_FAELLE");
    const std::uint64_t saat = saatText ? std::strtoull(saatText, nullptr, 10) : 90;
    const int faelle = fallText ? std::atoi(fallText) : 400;
    const std::int64_t toleranz = std::llround(QuellzeitGrenzen{}.vorlaufSekunden * 1000);
    constexpr std::int64_t Tag = 86400000, Stunde = 3600000, Minute = 60000;
    for (int fall = 0; fall < faelle; ++fall) {
        std::mt19937_64 zufall(saat * 1000003 + static_cast<std::uint64_t>(fall));
        auto wuerfel = [&](std::int64_t von, std::int64_t bis) {
            return std::uniform_int_distribution<std::int64_t>(von, bis)(zufall);
        };
        // Some streams cross the night the clocks go back (without a jump:
        // one into or out of the repeated hour may read as none).
        const bool herbst = wuerfel(0, 3) == 0;
        const double beginn = herbst ? qzHerbst() + oleZeit(2, 40, 0) : QzT0;
        StellbareUhr u(beginn);
        UhrEinsetzen eingesetzt(u);
        const std::int64_t beginnMs = unixMsAusOle(beginn);
        // The PC's clock at the earlier reading of a repeated hour.
        u.setze(std::chrono::system_clock::time_point(std::chrono::milliseconds(beginnMs)));
        std::int64_t pcMs = 0;      // since the start
        std::int64_t versatz = 0;   // the source's clock against the PC's
        const auto quelle = [&] { return beginnMs + pcMs + versatz; };
        const int titel = static_cast<int>(wuerfel(1, 4));  // titles 0.. trade; 10.. only odd lines
        Quellzeit q;
        std::string verlauf;
        // Since the stream's first stamp after the start, the last jump or
        // odd line: the PC's time and each title's stamps.
        std::int64_t ruhigAb = -1;
        std::vector<int> seither(static_cast<std::size_t>(titel), 0);
        const auto unruhe = [&] {
            ruhigAb = -1;
            std::fill(seither.begin(), seither.end(), 0);
        };
        const auto lauf = [&] { return unixMsAusOleNahe(q.laufzeit(), quelle()); };
        // Odd lines of one kind with nothing of the stream between them,
        // however far apart, would be a stream of their own: the stream
        // sends a line between two bursts.
        bool seltsamZuletzt = false;
        const auto gib = [&](std::int64_t ms, std::uint64_t t, bool seltsam, const std::string& wie) {
            seltsamZuletzt = seltsam;
            u.vorstellen(std::chrono::milliseconds(1));
            ++pcMs;
            const std::int64_t vorher = q.stand() > 0 ? lauf() : 0;
            q.nimm(oleAusUnixMs(ms), t);
            verlauf += " " + wie + std::to_string(t) + "@" + std::to_string(pcMs);
            SCOPED_TRACE("Fall " + std::to_string(fall) + ":" + verlauf);
            if (seltsam) {
                if (vorher != 0) {
                    // (One that agrees with it may carry it on within the lead.)
                    ASSERT_LE(std::llabs(lauf() - vorher), toleranz) << "an odd line moved the running time";
                }
                unruhe();
                return;
            }
            ++seither[t];
            if (ruhigAb < 0) ruhigAb = pcMs;
            const bool ruhig = pcMs - ruhigAb >= 4000 &&
                               std::all_of(seither.begin(), seither.end(), [](int n) { return n >= 5; });
            if (ruhig) {
                ASSERT_LE(std::llabs(lauf() - quelle()), toleranz) << lauf() - quelle();
            }
        };
        // The first stamp: the stream's, a quiet title's old last trade, or
        // minutes ahead (of a title of the stream or not), quiet after it
        // or not.
        switch (wuerfel(0, 3)) {
            case 0: break;
            case 1: gib(quelle() - (wuerfel(0, 1) ? 7 * Tag : Stunde) - wuerfel(0, 600000), 10, true, "old"); break;
            default: {
                const std::uint64_t t = wuerfel(0, 1) ? 10 : static_cast<std::uint64_t>(wuerfel(0, titel - 1));
                gib(quelle() + wuerfel(2, 10) * Minute, t, true, "ahead");
                if (wuerfel(0, 1)) {
                    const std::int64_t still = wuerfel(1, 30) * Minute;
                    u.vorstellen(std::chrono::milliseconds(still));
                    pcMs += still;
                }
            }
        }
        for (int schritt = 0; schritt < 150; ++schritt) {
            const int art = seltsamZuletzt ? 5 : static_cast<int>(wuerfel(0, 39));
            if (art == 0 && !herbst) {  // the source's clock jumps, for the whole stream
                versatz += std::array{45 * Minute, -45 * Minute, 2 * Tag}[static_cast<std::size_t>(wuerfel(0, 2))];
                verlauf += " jump" + std::to_string(versatz / Minute) + "m";
                unruhe();
            } else if (art <= 3) {  // a burst of one odd line each from up to three titles
                const std::int64_t weg =
                    std::array{Tag, 5 * Minute, -100 * Minute, -7 * Tag}[static_cast<std::size_t>(wuerfel(0, 3))];
                const int n = static_cast<int>(wuerfel(1, 3));
                const std::uint64_t erster = wuerfel(0, 1) ? 10 : 0;
                for (int i = 0; i < n; ++i) gib(quelle() + weg - wuerfel(0, 500), erster + i, true, "odd");
            } else if (art == 4) {  // quiet
                const std::int64_t still = wuerfel(1, 30) * Minute;
                u.vorstellen(std::chrono::milliseconds(still));
                pcMs += still;
            } else {
                const std::int64_t schrittMs = wuerfel(0, 1500);
                u.vorstellen(std::chrono::milliseconds(schrittMs));
                pcMs += schrittMs;
                gib(quelle() - wuerfel(0, 500), static_cast<std::uint64_t>(wuerfel(0, titel - 1)), false, "");
            }
            if (HasFailure()) return;
        }
    }
}
