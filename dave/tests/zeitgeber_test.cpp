// The main window's one-second timer: the forced-disconnection window, the
// attempt cap and its reset, the ten-second step, the daily confirmation of
// the platform's login dialog; and the whole road of a forced disconnection
// against simsino with its login dialog.
#include <gtest/gtest.h>

#include "dave/simsino/simsino.h"
#include "dave/tests/testhilfe.h"
#include "platform/deutsch.h"

using namespace vqx;
using namespace vqx::dave;
using namespace vqx::dave::test;
namespace M = vqx::dave::DaveModul;

namespace {

double uhrzeit(int h, int m, int s) { return oleZeit(h, m, s); }

// A desktop whose login window counts the presses of Return.
class Schreibtisch final : public M::Fensterliste {
  public:
    explicit Schreibtisch(int& druecke) : druecke_(druecke) {}
    bool verfuegbar() override { return true; }
    std::vector<Fenster> fenster() override { return {{7, std::string(M::LoginFenstertitel)}}; }
    void nachOben(std::uint64_t) override {}
    void aktiviere(std::uint64_t) override {}
    void drueckeEingabe(std::uint64_t) override { ++druecke_; }

  private:
    int& druecke_;
};

class Zeitgeber : public DaveTest {
  protected:
    void SetUp() override {
        DaveTest::SetUp();
        // A refused attempt ends the connection wait at once.
        hand.z->nachConnect = sockzustand::Fehler;
        M::Optionen.DaveAutoLogin = false;
        M::SetzeFensterliste(std::make_unique<Schreibtisch>(druecke));
    }
    void um(double tag, double zeit) { uhr.setzeLokal(tag + zeit); }
    int versuche() const {
        int n = 0;
        for (const auto& z : hand.z->protokoll) n += z.rfind("connect ", 0) == 0;
        return n;
    }
    const double heute = oleDatum(2023, 11, 13);
    int druecke = 0;
    Sockethand hand;
    TestAnsicht ansicht;
    Dave_HauptfensterLogik logik{ansicht, hand.neu()};
};

}  // namespace

TEST(Zwangstrennung, Fenster) {
    struct Fall {
        double start, ende, t;
        bool ausserhalb;
    };
    const double s0230 = uhrzeit(2, 30, 0), e0300 = uhrzeit(3, 0, 0);
    const double s2300 = uhrzeit(23, 0, 0), e0100 = uhrzeit(1, 0, 0);
    const std::vector<Fall> faelle = {
        {s0230, e0300, uhrzeit(2, 29, 50), true},
        {s0230, e0300, uhrzeit(2, 30, 0), false},
        {s0230, e0300, uhrzeit(2, 45, 0), false},
        {s0230, e0300, uhrzeit(3, 0, 0), false},
        {s0230, e0300, uhrzeit(3, 0, 10), true},
        {s2300, e0100, uhrzeit(22, 59, 50), true},
        {s2300, e0100, uhrzeit(23, 0, 0), false},
        {s2300, e0100, uhrzeit(0, 0, 0), false},
        {s2300, e0100, uhrzeit(1, 0, 0), false},
        {s2300, e0100, uhrzeit(1, 0, 10), true},
        // Equal times: no window at all (not one that covers the whole day).
        {uhrzeit(5, 0, 0), uhrzeit(5, 0, 0), uhrzeit(5, 0, 0), true},
        {uhrzeit(5, 0, 0), uhrzeit(5, 0, 0), uhrzeit(12, 0, 0), true},
        // A stored time with a date counts by its time of day.
        {45000 + s0230, 45000 + e0300, 45243 + uhrzeit(2, 40, 0), false},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(AusserhalbZwangstrennung(f.t, f.start, f.ende), f.ausserhalb)
            << zeitText(f.start) << "-" << zeitText(f.ende) << " um " << zeitText(f.t);
}

TEST_F(Zeitgeber, VersucheNurAusserhalbDesFensters) {
    const std::vector<std::pair<double, bool>> laeufe = {
        {uhrzeit(2, 29, 50), true}, {uhrzeit(2, 30, 0), false}, {uhrzeit(2, 45, 0), false},
        {uhrzeit(3, 0, 0), false},  {uhrzeit(3, 0, 10), true},  {uhrzeit(3, 0, 20), true},
    };
    for (const auto& [zeit, versuch] : laeufe) {
        const int vorher = versuche();
        um(heute, zeit);
        logik.Zeitgeber_Timer();
        EXPECT_EQ(versuche() - vorher, versuch ? 1 : 0) << zeitText(zeit);
        EXPECT_FALSE(logik.ZeitgeberBeschaeftigt);
    }
    // Equal start and end: attempts all day.
    M::Optionen.DaveTrennStart = M::Optionen.DaveTrennEnde = uhrzeit(2, 30, 0);
    um(heute, uhrzeit(2, 30, 0));
    const int vorher = versuche();
    logik.Zeitgeber_Timer();
    EXPECT_EQ(versuche(), vorher + 1);
    // Without DaveReconnect: none.
    M::Optionen.DaveReconnect = false;
    um(heute, uhrzeit(12, 0, 0));
    logik.Zeitgeber_Timer();
    EXPECT_EQ(versuche(), vorher + 1);
}

TEST_F(Zeitgeber, NachSiebenhundertVersuchenSchlussBisZumFenster) {
    um(heute, uhrzeit(12, 0, 0));
    for (int i = 0; i < 701; ++i) logik.Zeitgeber_Timer();
    EXPECT_EQ(versuche(), 700);
    EXPECT_EQ(logik.Verbindungsversuche, 700);
    um(heute + 1, uhrzeit(2, 40, 0));  // inside the next window: the count starts again
    logik.Zeitgeber_Timer();
    EXPECT_EQ(logik.Verbindungsversuche, 0);
    EXPECT_EQ(versuche(), 700);
    um(heute + 1, uhrzeit(3, 0, 10));
    logik.Zeitgeber_Timer();
    EXPECT_EQ(versuche(), 701);
}

TEST_F(Zeitgeber, NurJedeZehnteSekundeUndNieInSichSelbst) {
    M::UTCVersatz = 12345;
    um(heute, uhrzeit(12, 0, 7));
    logik.Zeitgeber_Timer();
    EXPECT_EQ(M::UTCVersatz, 12345);
    EXPECT_EQ(versuche(), 0);
    EXPECT_FALSE(logik.ZeitgeberBeschaeftigt);
    logik.ZeitgeberBeschaeftigt = true;  // a run under way (its wait lets events run)
    um(heute, uhrzeit(12, 0, 10));
    logik.Zeitgeber_Timer();
    EXPECT_EQ(versuche(), 0);
    logik.ZeitgeberBeschaeftigt = false;
    logik.Zeitgeber_Timer();
    EXPECT_EQ(M::UTCVersatz, M::ErmittleUTCVersatz());
    EXPECT_EQ(versuche(), 1);
}

TEST_F(Zeitgeber, AnmeldungEinmalAmTagNachDemFenster) {
    M::Optionen.DaveAutoLogin = true;
    hand.verbinde();
    struct Lauf {
        double tag, zeit;
        int druecke;
    };
    auto pruefe = [&](const char* name, std::vector<Lauf> laeufe) {
        logik.LetzterLogin = 0;
        druecke = 0;
        for (const auto& l : laeufe) {
            um(l.tag, l.zeit);
            logik.Zeitgeber_Timer();
            EXPECT_EQ(druecke, l.druecke) << name << " " << datumZeitText(l.tag + l.zeit);
        }
    };
    pruefe("Start um 01:00", {{heute, uhrzeit(1, 0, 0), 0},
                              {heute, uhrzeit(2, 59, 50), 0},
                              {heute, uhrzeit(3, 0, 0), 0},
                              {heute, uhrzeit(3, 0, 10), 1},
                              {heute, uhrzeit(3, 0, 20), 1},
                              {heute, uhrzeit(23, 59, 50), 1},
                              {heute + 1, uhrzeit(3, 0, 10), 2},
                              {heute + 1, uhrzeit(10, 0, 0), 2}});
    // Started after the window: nothing that day, once on the next.
    pruefe("Start um 10:00", {{heute, uhrzeit(10, 0, 0), 0},
                              {heute, uhrzeit(10, 0, 10), 0},
                              {heute, uhrzeit(23, 0, 0), 0},
                              {heute + 1, uhrzeit(3, 0, 10), 1},
                              {heute + 1, uhrzeit(3, 0, 20), 1},
                              {heute + 2, uhrzeit(3, 0, 10), 2}});
    // Without a window there is no forced disconnection to log in after.
    M::Optionen.DaveTrennStart = M::Optionen.DaveTrennEnde = uhrzeit(3, 0, 0);
    pruefe("ohne Fenster", {{heute, uhrzeit(1, 0, 0), 0}, {heute, uhrzeit(3, 0, 10), 0}});
}

// The platform's forced disconnection against simsino: it drops the
// connection and shows its login dialog; inside the window nothing is tried;
// after it the timer confirms the dialog, connects again and the titles are
// subscribed anew.
TEST_F(DaveTest, ZwangstrennungMitLoginDialogDerPlattform) {
    sim::SimSino sim;
    ASSERT_TRUE(sim.lausche(0)) << sim.fehler();
    M::DavePort = sim.port();
    M::SetzeFensterliste(sim.loginFenster());
    UhrPumpe pumpe{uhr, std::chrono::milliseconds(1)};
    EreignisschleifeEinsetzen pumpeEinsetzen{pumpe};
    TestAnsicht ansicht;
    Dave_HauptfensterLogik logik{ansicht};
    titel("SAP", "ETR");
    auto warte = [&](const std::function<bool()>& b) {
        return ereignisse().warteBis(
            [&] {
                sim.takt();
                return b();
            },
            std::chrono::milliseconds(5000));
    };
    const double heute = oleDatum(2023, 11, 13);

    uhr.setzeLokal(heute + oleZeit(2, 20, 0));
    M::VerbindeMitServer();
    M::AktiviereAlleTitel();
    ASSERT_TRUE(warte([&] { return sim.abos().size() == 1; }));

    uhr.setzeLokal(heute + oleZeit(2, 30, 0));
    sim.setzeLoginAusstehend(true);
    ASSERT_TRUE(warte([&] { return ansicht.warnung; }));
    uhr.setzeLokal(heute + oleZeit(2, 40, 0));
    logik.Zeitgeber_Timer();
    EXPECT_EQ(logik.daveSock().State(), sockzustand::Geschlossen);
    EXPECT_TRUE(sim.loginAusstehend());

    uhr.setzeLokal(heute + oleZeit(3, 0, 10));
    logik.Zeitgeber_Timer();
    EXPECT_EQ(sim.loginBestaetigungen(), 1);
    EXPECT_FALSE(sim.loginAusstehend());
    EXPECT_EQ(logik.daveSock().State(), sockzustand::Verbunden);
    EXPECT_EQ(logik.Verbindungsversuche, 1);
    EXPECT_FALSE(ansicht.warnung);
    ASSERT_TRUE(warte([&] { return sim.abos().size() == 1; }));
    EXPECT_EQ(sim.abos()[0].modus, "LTO");
    EXPECT_NE(log().find("Verbindung zum Server wieder hergestellt"), std::string::npos);
}
