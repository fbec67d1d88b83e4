// clZazuvurSession: login, its failures and the logout.
#include <algorithm>

#include "testhilfe.h"

using namespace vqx;
using namespace vqx::zazuvur;

namespace {

class Sitzung : public zazuvurtest::ZazuvurTest {
  protected:
    int erzeugt = 0;
    void SetUp() override {
        ZazuvurTest::SetUp();
        // The factory hook returns the fixture's one simulation on every call, so a second
        // creation would leave SF() the same and show only in the counter.
        M::ErzeugeApi = [this] {
            ++erzeugt;
            return sim;
        };
    }
    // Counts exact names in the simulation's call log, so "Logout" does not match a longer call
    // name.
    long sitzungsAufrufe(const std::string& name) const {
        return std::count(sim->aufrufe().begin(), sim->aufrufe().end(), name);
    }
};

}  // namespace

TEST_F(Sitzung, ZweitesInitSessionErzeugtNichts) {
    clZazuvurSession s;
    EXPECT_EQ(s.Status(), 0);
    EXPECT_TRUE(s.InitSession());
    EXPECT_TRUE(s.InitSession());
    EXPECT_EQ(erzeugt, 1);
    EXPECT_EQ(s.Status(), 1);
    EXPECT_EQ(s.SF(), sim);
    EXPECT_TRUE(antworten.fragen.empty());

    // The API's own logout changes nothing here.
    sim->MeldeLogout();
    sim->Verarbeite();
    EXPECT_EQ(s.Status(), 1);
    EXPECT_TRUE(antworten.fragen.empty());

    s.CloseSession();
    EXPECT_EQ(s.Status(), 0);
    EXPECT_EQ(s.SF(), nullptr);
}

TEST_F(Sitzung, AbgelehnterLoginBehaeltDasObjektOhneSF) {
    sim->stoerungen().loginVerweigert = true;
    clZazuvurSession s;
    EXPECT_FALSE(s.InitSession());
    EXPECT_EQ(s.SF(), nullptr);
    EXPECT_TRUE(antworten.fragen.empty());  // the caller asks, not the session
    // SF() is null by now, yet the refused object is still held: closing has to log it out, hence
    // the one Logout in the log.
    s.CloseSession();
    EXPECT_EQ(sitzungsAufrufe("Logout"), 1);
    EXPECT_EQ(s.Status(), 0);
}

// With no InitSession before it, closing must not create an API object just to log it out: the
// counter stays 0 and the call log empty.
TEST_F(Sitzung, CloseSessionOhneInitSetztNurStatus) {
    clZazuvurSession s;
    s.CloseSession();
    EXPECT_EQ(s.Status(), 0);
    EXPECT_EQ(erzeugt, 0);
    EXPECT_TRUE(sim->aufrufe().empty());
}

TEST_F(Sitzung, FehlerBeimLoginWirdGemeldet) {
    struct Fall {
        const char* stoerung;
        bool angemeldet;  // an error after the login itself keeps the session
    } faelle[] = {{"LoginWithAddOnName", false}, {"QuotesStatusEvents", true}};
    for (const Fall& f : faelle) {
        // The assignment replaces the list, so in the second round only QuotesStatusEvents throws
        // and LoginWithAddOnName goes through. The questions are emptied too, because each round
        // expects exactly one.
        sim->stoerungen().werfendeAufrufe = {f.stoerung};
        antworten.fragen.clear();
        clZazuvurSession s;
        EXPECT_EQ(s.InitSession(), f.angemeldet) << f.stoerung;
        ASSERT_EQ(antworten.fragen.size(), 1u) << f.stoerung;
        EXPECT_EQ(antworten.fragen[0].text,
                  "Fehler beim Login aufgetreten: Die Anfrage " + std::string(f.stoerung) +
                      " ist fehlgeschlagen");
        EXPECT_EQ(s.SF() != nullptr, f.angemeldet);
    }
}

TEST_F(Sitzung, AbmeldungDieNichtGelingtSagtEsEinmal) {
    clZazuvurSession s;
    ASSERT_TRUE(s.InitSession());
    // Both faults are set after the login, so only the closing meets them. They must yield a
    // single message, and the session lets go of its object all the same: status 0 and a null
    // SF().
    sim->stoerungen().werfendeAufrufe = {"Logout"};
    sim->stoerungen().logoutWirkungslos = true;
    s.CloseSession();
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text,
              "Hinweis: Die Verbindung mit Zazuvur konnte nicht ordnungsgemäß beendet werden. "
              "Fehler: Die Anfrage Logout ist fehlgeschlagen");
    EXPECT_EQ(s.Status(), 0);
    EXPECT_EQ(s.SF(), nullptr);
}
