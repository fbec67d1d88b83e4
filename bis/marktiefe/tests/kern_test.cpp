// The host's objects on rec_bis's books, without the bus: symbols and
// references, subscriptions sent, intervals and timers, the registered
// server, Updaten and Deconnect, several clients and their bounds.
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

}

// Two hosts on one book and one each: every object drops only what it
// subscribed, the registration passes back to the object connected before,
// and the other host's books keep sending.
TEST_F(KernTest, JederClientGibtNurSeineBuecherFrei) {
    const std::string gemeinsam = "3,846959,0,0", nurA = "3,716460,0,0", nurB = "1,965264,0,0";
    const std::string schluesselB = BildeTitelschluessel(965264, 1, 0, 0);
    auto a = std::make_unique<Server>(modul_, ":1.7");
    Server b(modul_, ":1.8");
    a->Connect(100);
    b.Connect(100);
    ASSERT_TRUE(a->AddSymbol(gemeinsam) && a->AddSymbol(nurA));
    ASSERT_TRUE(b.AddSymbol(gemeinsam) && b.AddSymbol(nurB));
    EXPECT_EQ(Level2Sammlung.finde(BildeTitelschluessel(846959, 3, 0, 0))->Referenzen, 2);

    // A cannot remove what only B holds.
    a->RemoveSymbol(nurB);
    EXPECT_TRUE(b.SymbolExists(nurB));

    // The registered object disconnects: the one before it takes over.
    b.Deconnect();
    EXPECT_EQ(modul_.Registriert(), a.get());
    EXPECT_FALSE(b.SymbolExists(nurB));
    EXPECT_TRUE(a->SymbolExists(gemeinsam));
    EXPECT_EQ(Level2Sammlung.finde(BildeTitelschluessel(846959, 3, 0, 0))->Referenzen, 1);

    // B again; then A's host goes: B's books stay and their events reach B.
    b.Connect(100);
    ASSERT_TRUE(b.AddSymbol(nurB));
    a.reset();
    EXPECT_EQ(modul_.Registriert(), &b);
    EXPECT_FALSE(b.SymbolExists(gemeinsam));
    EXPECT_FALSE(b.SymbolExists(nurA));
    ASSERT_TRUE(b.SymbolExists(nurB));
    auto buch = Level2Sammlung.finde(schluesselB);
    buch->SetKurs(9, 12.5f);
    buch->HasChanged = true;
    modul_.ServerTimerProc(":1.8");
    ASSERT_EQ(ereignisse_.size(), 1u);
    EXPECT_EQ(ereignisse_[0].server, &b);
    EXPECT_EQ(ereignisse_[0].symbol, nurB);

    // The books emptied behind the objects' backs (a title list loaded): a
    // reference held from before never takes a later book with it.
    Server c(modul_, ":1.9");
    c.Connect(100);
    Level2Sammlung.leere();
    ASSERT_TRUE(c.AddSymbol(nurB));
    b.Deconnect();
    EXPECT_TRUE(c.SymbolExists(nurB));
    c.RemoveSymbol(nurB);
    EXPECT_TRUE(Level2Sammlung.leer());
}

// Two hosts, one book shared under two texts and one book each: every
// client's timer brings that client's books alone, under the text it
// subscribed them with, to its own last connected object; neither learns
// of the other's books.
TEST_F(KernTest, JederClientHoertNurSeineBuecherUnterSeinemText) {
    const std::string gemeinsamA = "3,846959,0,0", gemeinsamB = "03,+846959,0,0";
    const std::string nurA = "3,716460,0,0", nurB = "1,965264,0,0";
    Server a1(modul_, ":1.7"), a2(modul_, ":1.7"), b(modul_, ":1.8");
    ASSERT_TRUE(a1.Connect(100) && a2.Connect(100) && b.Connect(100));
    ASSERT_TRUE(a1.AddSymbol(gemeinsamA) && a1.AddSymbol(nurA));
    ASSERT_TRUE(b.AddSymbol(gemeinsamB) && b.AddSymbol(nurB));
    ASSERT_EQ(Level2Sammlung.Count(), 3);
    for (auto& buch : Level2Sammlung.reihe()) buch->HasChanged = true;

    using Gehoert = std::vector<std::pair<Server*, std::string>>;
    auto gehoert = [&] {
        Gehoert r;
        for (const auto& e : ereignisse_) r.emplace_back(e.server, e.symbol);
        ereignisse_.clear();
        return r;
    };
    modul_.ServerTimerProc(":1.7");
    EXPECT_EQ(gehoert(), (Gehoert{{&a2, gemeinsamA}, {&a2, nurA}}));
    modul_.ServerTimerProc(":1.8");
    EXPECT_EQ(gehoert(), (Gehoert{{&b, gemeinsamB}, {&b, nurB}}));
    modul_.ServerTimerProc(":1.8");
    EXPECT_TRUE(gehoert().empty());

    // Asking after a book: only what the client holds itself.
    EXPECT_TRUE(a1.SymbolExists(gemeinsamB));
    EXPECT_TRUE(a2.SymbolExists(nurA));
    EXPECT_FALSE(a1.SymbolExists(nurB));
    EXPECT_FALSE(b.SymbolExists(nurA));

    // B lets the shared book go: A still hears of it, B no more.
    b.RemoveSymbol(gemeinsamB);
    Level2Sammlung.finde(BildeTitelschluessel(846959, 3, 0, 0))->HasChanged = true;
    modul_.ServerTimerProc(":1.8");
    EXPECT_TRUE(gehoert().empty());
    EXPECT_FALSE(b.SymbolExists(gemeinsamA));
    modul_.ServerTimerProc(":1.7");
    EXPECT_EQ(gehoert(), (Gehoert{{&a2, gemeinsamA}}));
}

TEST_F(KernTest, GrenzenJeClientMitEinerStatuszeile) {
    marktiefe::Modul modul(buecher_, {2, 3, 20});
    std::vector<std::string> zeilen;
    modul.Statusmeldung = [&](const std::string& z) { zeilen.push_back(z); };

    // Objects: two per client; the refusal is said once.
    std::vector<std::unique_ptr<Server>> a;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(modul.NimmtObjektAn(":1.7"));
        a.push_back(std::make_unique<Server>(modul, ":1.7"));
    }
    EXPECT_FALSE(modul.NimmtObjektAn(":1.7"));
    EXPECT_FALSE(modul.NimmtObjektAn(":1.7"));
    EXPECT_TRUE(modul.NimmtObjektAn(":1.8"));
    EXPECT_EQ(zeilen, std::vector<std::string>{
                          "Markttiefen-Server: der Client :1.7 hat schon 2 Objekte, weitere "
                          "werden abgelehnt."});
    a.pop_back();
    EXPECT_TRUE(modul.NimmtObjektAn(":1.7"));

    // Symbols: three per client over all its objects; one it holds already
    // may be added again.
    Server b(modul, ":1.7");
    a[0]->Connect(100);
    b.Connect(100);
    zeilen.clear();
    EXPECT_TRUE(a[0]->AddSymbol("3,1,0,0"));
    EXPECT_TRUE(a[0]->AddSymbol("3,2,0,0"));
    EXPECT_TRUE(b.AddSymbol("3,1,0,0"));
    EXPECT_FALSE(b.AddSymbol("3,3,0,0"));
    EXPECT_FALSE(a[0]->AddSymbol("3,4,0,0"));
    EXPECT_TRUE(a[0]->AddSymbol("3,2,0,0"));
    EXPECT_FALSE(b.SymbolExists("3,3,0,0"));
    // A text longer than the bound is not even parsed.
    EXPECT_FALSE(b.AddSymbol("3,846959,0,0" + std::string(9, ' ')));
    EXPECT_EQ(zeilen, (std::vector<std::string>{
                          "Markttiefen-Server: der Client :1.7 hat schon 3 Symbole abonniert, "
                          "weitere werden abgelehnt.",
                          "Markttiefen-Server: ein Symbol des Clients :1.7 ist länger als 20 "
                          "Zeichen und wird abgelehnt."}));
    // Another client has its own count; a freed symbol makes room.
    Server c(modul, ":1.8");
    c.Connect(100);
    EXPECT_TRUE(c.AddSymbol("3,3,0,0"));
    b.RemoveSymbol("3,1,0,0");
    EXPECT_TRUE(b.AddSymbol("3,4,0,0"));
}

}  // namespace
}  // namespace vqx::bis
