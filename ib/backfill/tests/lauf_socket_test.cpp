// The back-fill over the workstation's socket API: its own connection to
// simtws's server side on loopback, with the bar times in every spelling the
// workstation uses.
#include <gmock/gmock.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <cmath>
#include <set>

#include "backfillhilfe.h"
#include "ib/tws/simtwssocket.h"
#include "ib/tws/twssocket.h"

using namespace vqx;
using namespace vqx::test;
using ::testing::ElementsAreArray;

namespace {

struct Form {
    const char* name;
    tws::SimTwsEinstellungen::Balkenzeit form;
    const char* zone;
    bool unbekannt;
};
void PrintTo(const Form& f, std::ostream* os) { *os << f.name; }

class LaufUeberSocket : public BackfillTest, public ::testing::WithParamInterface<Form> {
protected:
    LaufUeberSocket() {
        EXPECT_TRUE(simtws.lausche(0));
        IBModul::Optionen.IBPort = simtws.port();
        tws::TwsSocketControl::setzeWartehilfe([] { QCoreApplication::processEvents(); });
        tws::setzeTwsFabrik([] { return std::make_unique<tws::TwsSocketControl>(); });
        // Each step of the pump: the requests reach simtws, its answers come back.
        pumpe.nebenbei = [this] {
            durch();
            simtws.takt();
            durch();
        };
    }
    ~LaufUeberSocket() override { tws::TwsSocketControl::setzeWartehilfe({}); }
    static void durch() {
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }
    tws::SimTwsSocketServer simtws{server};
};

}  // namespace

TEST_P(LaufUeberSocket, FuelltMitDenBalkenzeitenDerTws) {
    const Form f = GetParam();
    server->setzeBalkenzeit(f.form, f.zone);
    auto t = titel("SIM1");
    auto l = lauf({t}, um(11, 30, 0));
    bisZumEnde(*l);
    EXPECT_THAT(leseSaetze(*t, 1), ElementsAreArray(marktsaetze("SIM1", 1, um(11, 30, 0), um(12, 0, 0))));
    const std::string meldung =
        "Zeitzone '" + std::string(f.zone) + "' der TWS ist unbekannt: Balkenzeiten werden als Ortszeit genommen";
    EXPECT_EQ(status.anzahl(meldung), f.unbekannt ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Formen, LaufUeberSocket,
    ::testing::Values(Form{"EinLeerzeichen", tws::SimTwsEinstellungen::Balkenzeit::EinLeerzeichen, "", false},
                      Form{"ZweiLeerzeichen", tws::SimTwsEinstellungen::Balkenzeit::ZweiLeerzeichen, "", false},
                      Form{"NewYork", tws::SimTwsEinstellungen::Balkenzeit::MitZone, "US/Eastern", false},
                      Form{"Tokio", tws::SimTwsEinstellungen::Balkenzeit::MitZone, "Asia/Tokyo", false},
                      Form{"UnbekannteZone", tws::SimTwsEinstellungen::Balkenzeit::MitZone, "Mars/Olympus", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A workstation that takes the connection and never answers the handshake:
// the run waits for it beside the live stream, which goes on writing ticks
// stamped as they come, and gives up after five seconds with its line.
TEST_F(LaufUeberSocket, EinStummerHandshakeHaeltDenLiveStromNichtAuf) {
    QTcpServer stumm;
    ASSERT_TRUE(stumm.listen(QHostAddress::LocalHost, 0));
    std::vector<std::unique_ptr<QTcpSocket>> angenommen;
    QObject::connect(&stumm, &QTcpServer::newConnection, [&] {
        while (auto* s = stumm.nextPendingConnection()) angenommen.emplace_back(s);
    });
    IBModul::Optionen.IBPort = stumm.serverPort();
    auto t = titel("SIM1");
    auto live = titel("SIM2");
    pumpe.nebenbei = [&] {
        durch();
        IBModul::SchreibeTick(*live, 1, 100.0f, 1.0f, false);
    };
    auto l = lauf({t}, um(11, 30, 0));
    l->IsManuelleDatenpflege = false;
    l->StarteBackfill();
    ASSERT_TRUE(l->Laeuft());
    pumpe.warteBis([&] { return !l->Laeuft(); }, std::chrono::seconds(30));
    ASSERT_FALSE(l->Laeuft());
    EXPECT_EQ(angenommen.size(), 1u);
    EXPECT_EQ(status.anzahl("Es konnte keine Verbindung zu IB hergestellt werden (Datenpflege)"), 1);
    EXPECT_TRUE(anfragen.empty());
    // One tick every 100 ms, each in the second it came.
    const auto saetze = leseSaetze(*live, 1);
    ASSERT_GE(saetze.size(), 45u);
    std::set<std::int64_t> sekunden;
    for (const auto& s : saetze) sekunden.insert(std::llround(std::floor(s.Zeitpunkt * 86400.0 + 1e-4)));
    EXPECT_GE(sekunden.size(), 5u);
    EXPECT_LE(sekunden.size(), 6u);
}
