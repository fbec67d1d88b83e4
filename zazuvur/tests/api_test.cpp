// The simulated Zazuvur API: its lists, its requests, its events on later
// turns only, and the day's trades against what it streamed.
#include <algorithm>
#include <chrono>
#include <tuple>

#include "platform/fehler.h"
#include "testhilfe.h"

using namespace vqx;
using namespace vqx::zazuvur;
using namespace std::chrono_literals;

namespace {

// Logs in on the simulated API directly instead of through clZazuvurSession, so these tests
// exercise the API's own answers and not the session's rules.
class ApiSimulation : public zazuvurtest::ZazuvurTest {
  protected:
    void SetUp() override {
        ZazuvurTest::SetUp();
        sim->LoginWithAddOnName("Kelmoran VQX");
    }
};

// Keeps a copy of each quote in the order of arrival, so a test can look back over the whole
// stream after many turns instead of seeing the latest state alone.
struct ApiEmpfaenger : api::RealtimeEvents {
    std::vector<std::shared_ptr<api::sim::SimQuote>> quotes;
    void OnQuoteUpdate(const api::Quote& q, const api::RealtimeRequest&,
                       const std::string&) override {
        // The cast to a reference throws std::bad_cast if the quote is not a SimQuote; it never
        // yields a null.
        quotes.push_back(std::make_shared<api::sim::SimQuote>(
            dynamic_cast<const api::sim::SimQuote&>(q)));
    }
};

// A trade as both roads give it: time of day in ms, price, volume.
using ApiHandel = std::tuple<std::int32_t, double, std::int32_t>;
// Gives whole milliseconds since midnight: 10:00:00.250 becomes ((10 * 60 + 0) * 60 + 0) * 1000 +
// 250 = 36000250. The largest time of day, 86399999, fits an int32 easily.
std::int32_t apiMs(const api::TimeOfDay& z) {
    return ((z.Hours() * 60 + z.Minutes()) * 60 + z.Seconds()) * 1000 + z.Milliseconds();
}

}  // namespace

// The two kinds of list count differently: trading places run from 0 to Count() - 1, index members
// from 1 to Count(). A loop copied from one to the other raises at one end and misses an entry at
// the other.
TEST_F(ApiSimulation, ListenZaehlenAbNullIndexmitgliederAbEins) {
    auto plaetze = sim->TradingPlaces();
    ASSERT_GE(plaetze->Count(), 4);
    EXPECT_NO_THROW(plaetze->Item(0));
    EXPECT_THROW(plaetze->Item(plaetze->Count()), Laufzeitfehler);
    bool etr = false, fra = false, ohneCode = false, ohneName = false;
    // The flags are gathered over the whole list, so the order of the places does not matter.
    // HasCode is asked before Code, because some places carry no code and some no name.
    for (std::int32_t i = 0; i < plaetze->Count(); ++i) {
        const auto p = plaetze->Item(i);
        etr |= p->HasCode && p->Code == "ETR";
        fra |= p->HasCode && p->Code == "FRA";
        ohneCode |= !p->HasCode;
        ohneName |= !p->HasName;
    }
    EXPECT_TRUE(etr && fra && ohneCode && ohneName);

    for (const char* name : {"Dax30", "TecDax30", "EuroStoxx50", "SDax", "MDax"}) {
        auto anfrage = sim->NewIndexRequest();
        anfrage->IndexName = name;
        auto mitglieder = sim->GetIndexMembers(*anfrage);
        // Ends the test on an empty list, before Item(1) is dereferenced.
        ASSERT_GT(mitglieder->Count(), 0) << name;
        EXPECT_THROW(mitglieder->Item(0), Laufzeitfehler) << name;
        EXPECT_FALSE(mitglieder->Item(1)->Instrument->Id.empty());
        EXPECT_NO_THROW(mitglieder->Item(mitglieder->Count()));
        EXPECT_THROW(mitglieder->Item(mitglieder->Count() + 1), Laufzeitfehler);
    }
    auto dax = sim->NewIndexRequest();
    dax->IndexName = "Dax30";
    EXPECT_EQ(sim->GetIndexMembers(*dax)->Count(), 30);
    EXPECT_EQ(sim->GetIndexMembers(*dax)->Item(1)->Instrument->TradingPlace, "ETR");
}

TEST_F(ApiSimulation, DetailsInDerReihenfolgeDerAnfragenSucheMitArt) {
    const auto& alle = sim->universum().instrumente;
    auto liste = sim->NewInstrumentList();
    // The ids are deliberately out of the universe's order, with an unknown one in between, so an
    // answer sorted by the universe or one that drops the unknown id would fail.
    for (const std::string& id : {alle[3].Id, alle[0].Id, std::string("999999"), alle[1].Id}) {
        auto q = sim->NewInstrumentQuery();
        q->Id = id;
        liste->Add(q);
    }
    auto details = sim->GetInstrumentDetails(*liste);
    // The unknown id keeps its place in the answer, with its Id filled and its Name empty. Callers
    // can therefore match details to queries by position: query 3 is still detail 3.
    ASSERT_EQ(details->Count(), 4);
    EXPECT_EQ(details->Item(0)->Name, alle[3].Name);
    EXPECT_EQ(details->Item(1)->Name, alle[0].Name);
    EXPECT_EQ(details->Item(2)->Id, "999999");
    EXPECT_EQ(details->Item(2)->Name, "");
    EXPECT_EQ(details->Item(3)->Name, alle[1].Name);

    auto suche = sim->NewSearchRequest();
    suche->SearchText = "BANK";
    // Counted before the type is set, because the same request object is narrowed for the second
    // search. The strict comparison below then shows that the type really removed hits.
    const std::int32_t ohneArt = sim->Search(*suche)->Count();
    suche->SecurityType = "W";
    auto scheine = sim->Search(*suche);
    EXPECT_GT(ohneArt, scheine->Count());
    for (std::int32_t i = 0; i < scheine->Count(); ++i)
        EXPECT_EQ(sim->universum().finde(scheine->Item(i)->Id)->SecurityType, "W");
}

TEST_F(ApiSimulation, EreignisseErstInEinerSpaeterenRunde) {
    ApiEmpfaenger empfaenger;
    auto anfrage = sim->NewRealtimeRequest();
    anfrage->Id = sim->universum().instrumente[0].Id;
    anfrage->TradingPlace = "ETR";
    auto abo = sim->SubscribeRealtime(*anfrage);
    ASSERT_TRUE(abo);
    // Connecting delivers nothing by itself. The quote in force arrives with the next Verarbeite,
    // so a receiver may finish its own set-up after connecting.
    abo->Verbinde(&empfaenger);
    EXPECT_TRUE(empfaenger.quotes.empty());
    sim->Verarbeite();
    ASSERT_EQ(empfaenger.quotes.size(), 1u);  // the quote in force
    EXPECT_TRUE(empfaenger.quotes[0]->HasBidPrice());

    struct Abmeldung : api::LogoutEmpfaenger {
        int n = 0;
        void OnLogout() override { ++n; }
    } abmeldung;
    sim->LogoutEvents()->Verbinde(&abmeldung);
    // Only announces the logout: the API still counts as logged in and the receiver hears nothing
    // until the clock has moved on and a turn is processed.
    sim->MeldeLogout();
    EXPECT_TRUE(sim->IsLoggedIn());
    EXPECT_EQ(abmeldung.n, 0);
    uhr.vorstellen(5s);
    sim->Verarbeite();
    EXPECT_EQ(abmeldung.n, 1);
    EXPECT_FALSE(sim->IsLoggedIn());
    EXPECT_EQ(empfaenger.quotes.size(), 1u);  // logged out: nothing streams

    // Unknown or refused instruments get no subscription.
    sim->LoginWithAddOnName("Kelmoran VQX");
    anfrage->Id = "gibt es nicht";
    EXPECT_FALSE(sim->SubscribeRealtime(*anfrage));
    // This instrument exists in the universe, so the missing subscription comes from the refusal
    // list alone and not from an unknown id as above.
    anfrage->Id = sim->universum().instrumente[1].Id;
    sim->stoerungen().abgelehnteIds.insert(anfrage->Id);
    EXPECT_FALSE(sim->SubscribeRealtime(*anfrage));
    // The id is still on the refusal list, so this also shows that a call set to fail raises
    // instead of returning an empty subscription.
    sim->stoerungen().werfendeAufrufe.insert("SubscribeRealtime");
    EXPECT_THROW(sim->SubscribeRealtime(*anfrage), Laufzeitfehler);
}

// Follows one title for ten simulated minutes, then asks for the day's trades and reduces both to
// the same tuples. The two must agree exactly, since the back-fill and the live recording would
// otherwise disagree about the same trades.
TEST_F(ApiSimulation, TageshandelGleichDemGestreamten) {
    ApiEmpfaenger empfaenger;
    auto anfrage = sim->NewRealtimeRequest();
    anfrage->Id = sim->universum().instrumente[2].Id;
    anfrage->TradingPlace = "FRA";
    auto abo = sim->SubscribeRealtime(*anfrage);
    abo->Verbinde(&empfaenger);
    sim->Verarbeite();
    // Marks where the live stream begins: what came with the first turn is the quote in force, not
    // a trade made while the test was listening.
    const std::size_t schnappschuss = empfaenger.quotes.size();
    for (int i = 0; i < 600; ++i) {  // ten minutes in turns of a second
        uhr.vorstellen(1s);
        sim->Verarbeite();
    }
    std::vector<ApiHandel> gestreamt;
    for (std::size_t i = schnappschuss; i < empfaenger.quotes.size(); ++i) {
        const auto& q = *empfaenger.quotes[i];
        // Quotes without a last price are passed over before LastTime() is dereferenced.
        if (!q.HasLastPrice()) continue;
        ApiHandel h{apiMs(*q.LastTime()), q.LastPrice(), static_cast<std::int32_t>(q.LastSize())};
        // Quote changes carry the last trade along, the one before 10:00 too.
        if (std::get<0>(h) <= 10 * 3600000) continue;
        // A change of bid or ask repeats the last trade unchanged, so equal neighbours are folded
        // into one. The comparison thus relies on successive trades differing in time, price or
        // volume.
        if (gestreamt.empty() || gestreamt.back() != h) gestreamt.push_back(h);
    }
    // Makes sure that the comparison below rests on a real number of trades and cannot pass on two
    // empty lists.
    ASSERT_GT(gestreamt.size(), 100u);

    auto tag = sim->NewDayTradesRequest();
    tag->Id = anfrage->Id;
    tag->TradingPlace = "FRA";
    auto liste = sim->GetDayTrades(*tag);
    ASSERT_TRUE(liste->HasDate);
    EXPECT_EQ(std::make_tuple(liste->Year, liste->Month, liste->Day), std::make_tuple(2023, 11, 13));
    std::vector<ApiHandel> tageshandel;
    // Lies below every time of day, so the first trade passes the check; equal times are allowed
    // after that.
    std::int32_t vorher = -1;
    for (std::int32_t i = 0; i < liste->Count(); ++i) {
        const auto t = liste->Item(i);
        const std::int32_t ms = apiMs(*t->Time);
        EXPECT_GE(ms, vorher);  // ascending
        vorher = ms;
        // The same limit as for the stream, 36000000 ms: the day's list also holds trades from
        // before the subscription, and one at exactly 10:00:00.000 is left out on both sides.
        if (ms > 10 * 3600000) tageshandel.emplace_back(ms, t->Price, t->Volume);
    }
    // Compares element by element, so the order must match as well as the trades, and prices must
    // be equal to the last bit.
    EXPECT_EQ(tageshandel, gestreamt);
    EXPECT_EQ(liste->Item(0)->Time->Text().size(), 8u);  // "HH:mm:ss"

    sim->stoerungen().tageslisteUnsortiert = true;
    auto unsortiert = sim->GetDayTrades(*tag);
    bool fallend = false;
    for (std::int32_t i = 1; i < unsortiert->Count(); ++i)
        fallend |= apiMs(*unsortiert->Item(i)->Time) < apiMs(*unsortiert->Item(i - 1)->Time);
    // One neighbouring pair that runs backwards is enough: whoever reads the day's list cannot
    // rely on its being sorted.
    EXPECT_TRUE(fallend);
    sim->stoerungen().werfendeAufrufe.insert("GetDayTrades");
    EXPECT_THROW(sim->GetDayTrades(*tag), Laufzeitfehler);
}
