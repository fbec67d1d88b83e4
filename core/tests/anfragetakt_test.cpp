// Pacing of bulk requests: a full batch waits until one second after its
// start, and no longer, when nothing else happens meanwhile.
#include <gtest/gtest.h>

#include <chrono>

#include "core/anfragetakt.h"
#include "platform/oledate.h"
#include "platform/testereignisse.h"
#include "platform/uhr.h"

namespace vqx {
namespace {

using namespace std::chrono_literals;

TEST(Anfragetakt, VolleRundeWartetBisZurSekundeNachIhremBeginn) {
    StellbareUhr uhr(oleDatum(2024, 3, 12) + oleZeit(10, 0, 0));
    uhr.vorstellen(250ms);
    UhrEinsetzen mitUhr(uhr);
    test::SchlafendeUhrPumpe pumpe(uhr);
    EreignisschleifeEinsetzen mitPumpe(pumpe);

    Anfragetakt takt;
    takt.zaehle(30);
    takt.vorTitel();  // 30 requests: no wait
    EXPECT_EQ(takt.wartezeiten(), 0);
    takt.zaehle(1);
    uhr.vorstellen(300ms);
    takt.vorTitel();
    EXPECT_EQ(takt.wartezeiten(), 1);
    EXPECT_EQ(takt.anzahl(), 0);
    EXPECT_NEAR(sekundenSeitMitternacht(), 36001.25, 0.005);
}

}  // namespace
}  // namespace vqx
