// The host's objects on rec_bis's books, without the bus: symbols and
// references, subscriptions sent, intervals and timers, the registered
// server, Updaten and Deconnect.
#include "recorder/marktiefe/kern.h"

#include <gtest/gtest.h>

#include "bis/marktiefe/bisbuecher.h"
#include "bis/nachrichten.h"
#include "bis/tests/bistest.h"

namespace vqx::bis {
namespace {

using namespace BIS_VQXModul;
using marktiefe::Server;
using marktiefe::Tiefendaten;

class KernTest : public test::BisUmgebung {
  protected:
    KernTest() {
        modul_.NeueMarktTiefe = [this](Server& s, const std::string& symbol, const Tiefendaten& d) {
            ereignisse_.push_back({&s, symbol, d});
        };
    }
    struct Ereignis {
        Server* server;
        std::string symbol;
        Tiefendaten daten;
    };
    std::size_t abos() const { return gesendet_->gesendet.size(); }

    BisBuecher buecher_;
    marktiefe::Modul modul_{buecher_};
    std::vector<Ereignis> ereignisse_;
};

TEST_F(KernTest, SymboleUndReferenzen) {
    Server s(modul_);
    // Not connected: nothing is stored or sent.
    EXPECT_FALSE(s.AddSymbol("3,846959,0,0"));
    EXPECT_EQ(abos(), 0u);
    EXPECT_TRUE(Level2Sammlung.leer());

    ASSERT_TRUE(s.Connect());
    // A text that cannot be parsed: False, nothing stored or sent.
    for (const char* falsch : {"3,846959,0", "", "x,846959,0,0", "3,846959,0,99999"}) {
        EXPECT_FALSE(s.AddSymbol(falsch)) << falsch;
        EXPECT_FALSE(s.SymbolExists(falsch)) << falsch;
    }
    EXPECT_EQ(abos(), 0u);
    EXPECT_TRUE(Level2Sammlung.leer());

    // Twice the same book (two texts, one key): references 2, two requests.
    EXPECT_TRUE(s.AddSymbol("3,846959,0,0"));
    EXPECT_TRUE(s.AddSymbol("3,846959,0,0"));
    ASSERT_EQ(Level2Sammlung.Count(), 1);
    EXPECT_EQ(Level2Sammlung.reihe()[0]->Referenzen, 2);
    EXPECT_EQ(abos(), 2u);
    EXPECT_TRUE(s.SymbolExists("3,846959,0,0"));
    // The instrument is no title of the list.
    EXPECT_TRUE(Titelsammlung.leer());

    EXPECT_FALSE(s.RemoveSymbol("3,846959,0,0"));
    EXPECT_EQ(Level2Sammlung.reihe()[0]->Referenzen, 1);
    EXPECT_TRUE(s.SymbolExists("3,846959,0,0"));
    EXPECT_FALSE(s.RemoveSymbol("3,846959,0,0"));
    EXPECT_TRUE(Level2Sammlung.leer());
    EXPECT_FALSE(s.SymbolExists("3,846959,0,0"));
}

TEST_F(KernTest, IntervalleUndTimer) {
    {
        Server s(modul_);
        EXPECT_TRUE(s.Connect(0));
        EXPECT_EQ(s.GetTimerIntervall(), 0);
        EXPECT_EQ(s.Timerperiode(), Server::KuerzestesIntervallMs);
    }
    {
        Server s(modul_);
        s.Connect(500);
        s.Connect(0);
        EXPECT_EQ(s.GetTimerIntervall(), 500);
        EXPECT_EQ(s.Timerperiode(), 500);
        s.Connect(1000);
        EXPECT_EQ(s.GetTimerIntervall(), 1000);
        EXPECT_EQ(s.Timerperiode(), 500);  // until SetTimerIntervall restarts it
        s.SetTimerIntervall(0);
        EXPECT_EQ(s.Timerperiode(), 500);
        s.SetTimerIntervall(750);
        EXPECT_EQ(s.Timerperiode(), 750);
        s.Deconnect();
        EXPECT_EQ(s.Timerperiode(), 0);
        EXPECT_FALSE(s.ServerIsConnected());
    }
    {
        Server s(modul_);
        s.SetTimerIntervall(250);
        EXPECT_EQ(s.GetTimerIntervall(), 250);
        EXPECT_EQ(s.Timerperiode(), 0);
        s.Connect();
        EXPECT_EQ(s.Timerperiode(), 250);
    }
}

TEST_F(KernTest, NurDerZuletztVerbundeneErhaeltEreignisse) {
    Server a(modul_), b(modul_);
    a.Connect(100);
    a.AddSymbol("3,846959,0,0");
    b.Connect(100);
    EXPECT_EQ(modul_.Registriert(), &b);
    auto buch = Level2Sammlung.reihe()[0];

    // No change: nothing is raised.
    modul_.ServerTimerProc();
    EXPECT_TRUE(ereignisse_.empty());

    buch->SetKurs(9, 99.5f);
    buch->SetVolume(9, 300);
    buch->HasChanged = true;
    modul_.ServerTimerProc();
    ASSERT_EQ(ereignisse_.size(), 1u);
    EXPECT_EQ(ereignisse_[0].server, &b);
    EXPECT_EQ(ereignisse_[0].symbol, "3,846959,0,0");
    EXPECT_EQ(ereignisse_[0].daten, AlsTiefendaten(buch->GetData()));
    EXPECT_EQ(ereignisse_[0].daten.L2Kurse[9], 99.5);
    EXPECT_FALSE(buch->HasChanged);

    // A change while the event is delivered goes out with the next pass.
    modul_.NeueMarktTiefe = [&](Server& s, const std::string& sym, const Tiefendaten& d) {
        ereignisse_.push_back({&s, sym, d});
        if (ereignisse_.size() == 2) {
            buch->SetKurs(10, 99.6f);
            buch->HasChanged = true;
        }
    };
    buch->HasChanged = true;
    modul_.ServerTimerProc();
    modul_.ServerTimerProc();
    ASSERT_EQ(ereignisse_.size(), 3u);
    EXPECT_EQ(ereignisse_[2].daten.L2Kurse[10], static_cast<double>(99.6f));

    // Deconnect on either empties the books of both.
    a.Deconnect();
    EXPECT_TRUE(Level2Sammlung.leer());
    EXPECT_TRUE(b.ServerIsConnected());
}

}  // namespace
}  // namespace vqx::bis
