/*
 * Checks that a status message creates the log IBVQXLog.txt in the folder that Programmordner
 * names when the message is written.
 */
#include <gtest/gtest.h>

#include "core/programm.h"
#include "ib/kern/ibprotokoll.h"
#include "platform/dateien.h"
#include "platform/testhilfe.h"

using namespace vqx;

TEST(Statusprotokoll, RecIbLogLivesInTheProgramFolder) {
    test::TempOrdner tmp;
    IBModul::Programmordner = tmp.ordner();
    IBModul::NeueStatusMeldung("Start", false);
    EXPECT_TRUE(dateiExistiert(tmp / "IBVQXLog.txt"));
    IBModul::Programmordner.clear();
}
