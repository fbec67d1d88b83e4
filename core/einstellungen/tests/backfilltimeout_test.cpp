// The settings dialogs' back-fill time-out: German numbers, whole values
// with halves to even, each edition's bound in check and message.
#include <gtest/gtest.h>

#include "core/einstellungen/backfilltimeout.h"

namespace {

TEST(BackfillTimeout, BoundsOfEachEdition) {
    struct Fall {
        const char* text;
        int grenze;
        bool gilt;
    };
    for (const Fall& f : {Fall{"10", 600, true}, Fall{"600", 600, true}, Fall{"601", 600, false},
                          Fall{"600,5", 600, true}, Fall{"600,6", 600, false},
                          Fall{"9,5", 600, true}, Fall{"9,4", 600, false}, Fall{"6000", 6000, true},
                          Fall{"6001", 6000, false}, Fall{"abc", 6000, false},
                          Fall{"", 6000, false}, Fall{" 15 ", 6000, true}})
        EXPECT_EQ(vqx::LeseBackfillTimeout(f.text, f.grenze).has_value(), f.gilt)
            << f.text << " / " << f.grenze;
    EXPECT_EQ(vqx::BackfillTimeoutMeldung(600),
              "Geben Sie für das Backfill-Timeout bitte einen Wert zwischen 10 und 600 Sekunden an.");
}

}  // namespace
