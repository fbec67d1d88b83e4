#include "core/quellzeit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/uhr.h"

using namespace vqx;

namespace {

constexpr double QzSekunde = 1.0 / 86400;
constexpr double QzT0 = 45302.4;  // a Tuesday, 09:36

struct QzStempel {
    double nachSekunden;  // the PC's clock since the first stamp
    double stempel;       // the source's stamp
    Quellzeit::Herkunft herkunft = Quellzeit::Herkunft::Titel;
};

struct QzFall {
    const char* name;
    std::vector<QzStempel> strom;
    double stand;  // where a gap begins after the stream
};

}  // namespace

// The stream as a whole says where the source's time stands: one stamp that
// contradicts it moves nothing, the stream that moves on together moves it.
TEST(Quellzeit, OneOddStampMovesNothingTheStreamAsAWholeDoes) {
    using H = Quellzeit::Herkunft;
    const double t = QzT0;
    const QzFall faelle[] = {
        {"the stream runs on", {{0, t}, {5, t + 5 * QzSekunde}, {9, t + 8 * QzSekunde}}, t + 8 * QzSekunde},
        {"a day ahead before a drop", {{0, t}, {5, t + 5 * QzSekunde}, {6, t + 1 + 6 * QzSekunde}}, t + 5 * QzSekunde},
        {"a time of day completed four hours ahead",
         {{0, t}, {1, t + 4.0 / 24}, {2, t + 2 * QzSekunde}},
         t + 2 * QzSekunde},
        {"a stale stamp a week old", {{0, t}, {5, t + 5 * QzSekunde}, {6, t - 7}}, t + 5 * QzSekunde},
        {"an unknown title", {{0, t}, {1, t + 1, H::UnbekannterTitel}}, t},
        {"completed into the future", {{0, t}, {1, t + 0.5 * QzSekunde, H::InDieZukunftErgaenzt}}, t},
        {"a title late in its second keeps the stand", {{0, t + 3 * QzSekunde}, {1, t + 2 * QzSekunde}}, t + 3 * QzSekunde},
        // The source's clock set on an hour: the stream keeps to it.
        {"the whole stream jumps",
         {{0, t}, {1, t + 1.0 / 24}, {2, t + 1.0 / 24 + QzSekunde}, {3, t + 1.0 / 24 + 2 * QzSekunde}},
         t + 1.0 / 24 + 2 * QzSekunde},
        // The first stamp was the odd one: the stream takes it back.
        {"the first stamp a day ahead",
         {{0, t + 1}, {1, t + QzSekunde}, {2, t + 2 * QzSekunde}, {3, t + 3 * QzSekunde}},
         t + 3 * QzSekunde},
        // Old snapshots at a subscription do not take a confirmed stand back.
        {"old quotes in a row after the stream kept to its time",
         {{0, t}, {1, t + QzSekunde}, {2, t - 0.1}, {2, t - 0.1}, {2, t - 0.1}},
         t + QzSekunde},
        // A night without ticks: the running time went on with the PC.
        {"the next morning", {{0, t}, {1, t + QzSekunde}, {86400, t + 1 + 3 * QzSekunde}}, t + 1 + 3 * QzSekunde},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        StellbareUhr u(QzT0);
        UhrEinsetzen eingesetzt(u);
        Quellzeit q;
        double bisher = 0;
        for (const auto& s : f.strom) {
            u.vorstellen(std::chrono::milliseconds(static_cast<std::int64_t>((s.nachSekunden - bisher) * 1000)));
            bisher = s.nachSekunden;
            q.nimm(s.stempel, s.herkunft);
        }
        EXPECT_DOUBLE_EQ(q.stand(), f.stand);
    }
}

// An answer for a span after the source's time now closes nothing; the PC
// that slept (its monotonic clock stood) does not make the present future.
TEST(Quellzeit, ASpanAfterTheSourcesTimeIsInTheFuture) {
    StellbareUhr u(QzT0);
    UhrEinsetzen eingesetzt(u);
    Quellzeit q;
    EXPECT_FALSE(q.inDerZukunft(QzT0 + 1));  // nothing known yet
    q.nimm(QzT0);
    EXPECT_TRUE(q.inDerZukunft(QzT0 + 1));
    EXPECT_FALSE(q.inDerZukunft(QzT0 - QzSekunde));
    u.setzeLokal(QzT0 + 1.0 / 24);  // asleep an hour: only the wall clock moved
    EXPECT_FALSE(q.inDerZukunft(QzT0 + 0.9 / 24));
    EXPECT_TRUE(q.inDerZukunft(QzT0 + 1.1 / 24));
}
