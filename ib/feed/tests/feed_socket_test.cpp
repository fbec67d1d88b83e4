// The feed over the workstation's socket API: rec_ib's socket client against
// simtws's server side on loopback, with the tick files of the in-process runs.
#include <QCoreApplication>

#include "feedhilfe.h"

using namespace vqx;

namespace {

class FeedUeberSocket : public test::FeedTest {
protected:
    FeedUeberSocket() : FeedTest(true) {}
};

}  // namespace

TEST_F(FeedUeberSocket, EventScriptGivesByteExactTickFiles) { pruefeEreignisskript(); }

TEST_F(FeedUeberSocket, ConnectionIsReadyAndALostConnectionIsReported) {
    verbinde();
    EXPECT_TRUE(logik.Verbunden);
    EXPECT_TRUE(status.enthaelt("TWS Server Version 176"));
    EXPECT_TRUE(logik.MarktdatenFarmBereit);
    server->schliesseVerbindungen();
    pumpe.einmal();
    EXPECT_FALSE(logik.Verbunden);
    EXPECT_TRUE(status.enthaelt("Verbindung zur TWS ist unterbrochen!"));
    EXPECT_TRUE(logik.IBControl().connectionTime().empty());
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", "Europe/Berlin");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
