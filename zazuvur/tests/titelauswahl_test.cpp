// The title selection's rules: places, index and search rows, switching.
#include <algorithm>
#include <set>

#include "testhilfe.h"
#include "zazuvur/titel/titelauswahl.h"
#include "zazuvur/titelobjekt.h"

using namespace vqx;
using namespace vqx::zazuvur;
namespace A = vqx::zazuvur::titelauswahl;

namespace {

// Runs the title selection's functions without a dialog, against a simulated trading API and the
// program's shared collections. Places, index members and search hits become rows; a row takes its
// symbol from the stored title definition with the same id and place, and switching rows writes
// definitions, subscription objects and folders back. Each test starts logged in, because the API
// is reached through the session. Definitions are filed under "K" plus id@place, subscription
// objects under id@place alone, so the same title has two spellings of its key here.
class Titelauswahl : public zazuvurtest::ZazuvurTest {
  protected:
    void SetUp() override {
        ZazuvurTest::SetUp();
        meldeAn();
    }
    // Asks the current session on every call, so a test that replaces sim and logs in again
    // reaches the new simulation. Needs a login first, as both pointers are dereferenced at once.
    api::TradingApi& sf() { return *M::Sitzung()->SF(); }
    // The keys of the title definitions in their order.
    static std::vector<std::string> auswahlReihe() {
        std::vector<std::string> r;
        for (const auto& e : M::Titeldefinitionen.reihe()) r.push_back(e.schluessel);
        return r;
    }
    // Takes the key without its "K", for example "500000@ETR". An unknown key fails the test but
    // still returns a reference.
    static const Wert& auswahlTitel(const std::string& key) {
        const Wert* t = M::Titeldefinitionen.finde("K" + key);
        EXPECT_NE(t, nullptr) << key;
        // Static, so the reference returned for an unknown key outlives the call.
        static const Wert leer;
        return t ? *t : leer;
    }
    // A stored title of the selection (Katalog "Dax 30").
    void auswahlSpeichere(const std::string& id, bool aktiv, bool bidAsk) {
        // Stores the definition only: no subscription object is made, so a test that needs one has
        // to add it itself. The id also serves as WKN, and the name is "T" plus the id.
        M::Titeldefinitionen.fuegeAn("K" + id + "@ETR",
                                     M::NeuerTitelDef(id, id, "T" + id, "Dax 30", "ETR", aktiv, bidAsk, true));
    }
};

TEST_F(Titelauswahl, BoersenplaetzeBehaltenIhrenCodeUndOhneCodeFehlenSie) {
    A::Platzwahl w = A::LeseBoersenplaetze(sf());
    // The simulation has a place without code between FRA and STU, and STU without a name.
    ASSERT_EQ(w.eintraege.size(), 4u);
    // Shown text and code of each entry. STU has no name, so its code stands in as the text.
    const std::pair<const char*, const char*> erwartet[] = {
        {"Xetra", "ETR"}, {"Frankfurt", "FRA"}, {"STU", "STU"}, {"Berlin", "BER"}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(w.eintraege[i].text, erwartet[i].first);
        EXPECT_EQ(w.eintraege[i].code, erwartet[i].second);
    }
    EXPECT_EQ(w.vorwahl, 0);

    struct Fall {
        std::vector<api::TradingPlace> plaetze;
        int vorwahl;
    };
    // The preselection is an index into the entries that are kept, not into the places as
    // delivered. In the second case "Direkt" is dropped for its missing code, BER becomes 0 and
    // ETR 1; in the third nothing is left, which gives -1.
    const Fall faelle[] = {
        {{{"FRA", true, "Frankfurt", true}, {"BER", true, "Berlin", true}}, 0},  // no ETR: the first
        {{{"", false, "Direkt", true}, {"BER", true, "", false}, {"ETR", true, "Xetra", true}}, 1},
        {{{"", false, "Direkt", true}}, -1},
    };
    for (const Fall& f : faelle) {
        api::sim::SimUniversum u = api::sim::SimUniversum::standard();
        u.plaetze = f.plaetze;
        // The places are fixed when the simulation is built, so each case needs a new one and a
        // new login before sf() sees it.
        sim = std::make_shared<api::sim::SimZazuvur>(simfeed::MarktEinstellungen{}, u);
        meldeAn();
        EXPECT_EQ(A::LeseBoersenplaetze(sf()).vorwahl, f.vorwahl);
    }
}

TEST_F(Titelauswahl, IndexZeilenTragenDenGewaehltenPlatzUndDasSymbolDesTitels) {
    const auto& dax = sim->universum().indizes.front();
    const std::string erster = dax.mitglieder[0].Id, zweiter = dax.mitglieder[1].Id;
    // One member for each symbol: both switches on gives SymbolAlle, active without bid and ask
    // gives SymbolBezahlt, and the third, stored under another place, gives SymbolAus.
    auswahlSpeichere(erster, true, true);
    auswahlSpeichere(zweiter, true, false);
    // Stored under FRA: an ETR row does not count it.
    M::Titeldefinitionen.fuegeAn("K" + dax.mitglieder[2].Id + "@FRA",
                                 M::NeuerTitelDef(dax.mitglieder[2].Id, "x", "x", "Dax 30", "FRA", true,
                                                  true, true));

    // The API's index name has no space, unlike the folder "Dax 30" the titles are stored in. The
    // symbol is found by id and place, so the different spelling does not matter.
    auto zeilen = A::ListeIndex(sf(), "Dax30", A::Katalogplatz::Xetra);
    ASSERT_EQ(zeilen.size(), dax.mitglieder.size());
    for (const auto& z : zeilen) {
        EXPECT_EQ(z.Boersenplatz, "ETR");
        EXPECT_EQ(z.Tag, z.WKN + "@ETR");
        EXPECT_EQ(z.Name, sim->universum().finde(z.WKN)->Name);
    }
    EXPECT_EQ(zeilen[0].WKN, erster);
    EXPECT_EQ(zeilen[0].symbol, A::SymbolAlle);
    EXPECT_EQ(zeilen[1].symbol, A::SymbolBezahlt);
    EXPECT_EQ(zeilen[2].symbol, A::SymbolAus);

    // "Standard" keeps each member's own place; "Frankfurt" is FRA for all.
    const auto& euro = sim->universum().indizes[2];
    // The expected place comes from the member itself, so this would fail if one fixed place were
    // put on all rows.
    auto eigene = A::ListeIndex(sf(), "EuroStoxx50", A::Katalogplatz::Standard);
    ASSERT_EQ(eigene.size(), euro.mitglieder.size());
    for (std::size_t i = 0; i < eigene.size(); ++i) {
        EXPECT_EQ(eigene[i].WKN, euro.mitglieder[i].Id);
        EXPECT_EQ(eigene[i].Boersenplatz, euro.mitglieder[i].TradingPlace);
    }
    for (const auto& z : A::ListeIndex(sf(), "eurostoxx50", A::Katalogplatz::Frankfurt))
        EXPECT_EQ(z.Boersenplatz, "FRA");

    // A failing details request leaves the list empty; a failing members request raises.
    sim->stoerungen().werfendeAufrufe = {"GetInstrumentDetails"};
    EXPECT_TRUE(A::ListeIndex(sf(), "Dax30", A::Katalogplatz::Xetra).empty());
    // The assignment replaces the earlier set, so the details request works again and only the
    // members request raises.
    sim->stoerungen().werfendeAufrufe = {"GetIndexMembers"};
    EXPECT_ANY_THROW(A::ListeIndex(sf(), "Dax30", A::Katalogplatz::Xetra));
}

TEST_F(Titelauswahl, SucheMitArtUndTrefferUnterDemGewaehltenPlatz) {
    // Collects the distinct security types among the hits for "nord", looking each hit up in the
    // simulation because a row carries no type. The rows must bear the place passed in.
    auto typen = [&](const std::string& art) {
        std::set<std::string> r;
        for (const auto& z : A::ListeTreffer(*A::Suche(sf(), "nord", art), "STU")) {
            EXPECT_EQ(z.Tag, z.WKN + "@STU");
            r.insert(sim->universum().finde(z.WKN)->SecurityType);
        }
        return r;
    };
    // "Alle" sends no type: shares and others come back.
    EXPECT_GT(typen("").size(), 1u);
    EXPECT_EQ(typen("S"), std::set<std::string>{"S"});
    EXPECT_EQ(A::Wertpapierarten().back().schluessel, std::string());
    EXPECT_EQ(std::string(A::Wertpapierarten().back().text), "Alle");
}

TEST_F(Titelauswahl, VorhandenerTitelWechseltDieKursartenUndRuecktAnsEnde) {
    auswahlSpeichere("500000", true, false);
    auswahlSpeichere("500173", true, true);
    // The row is built without a symbol argument; it comes from the stored definition, here active
    // without bid and ask.
    ASSERT_TRUE(A::BaueZeile("500000", "", "ETR").symbol == A::SymbolBezahlt);
    // The helper stored only a definition, so the running subscription is added by hand under the
    // object's own key.
    auto bezahlt = std::make_shared<clTitelObjekt>();
    ASSERT_TRUE(bezahlt->InitSubscription("500000", "ETR"));
    M::Titelobjekte.fuegeAn(bezahlt->Key(), bezahlt);

    // Trades only again: nothing changes, not even the order.
    A::Zeile z = A::BaueZeile("500000", "T500000", "ETR");
    // The two switches are active and bid/ask. Rows go in as pointers because their symbol is
    // updated in place.
    A::SetzeAktivierung({&z}, "Such-Auswahl", true, false);
    EXPECT_EQ(auswahlReihe(), (std::vector<std::string>{"K500000@ETR", "K500173@ETR"}));

    // Only a real change moves the title: 500000 leaves the first position and is filed again
    // behind 500173.
    A::SetzeAktivierung({&z}, "Such-Auswahl", true, true);
    EXPECT_EQ(z.symbol, A::SymbolAlle);
    EXPECT_EQ(auswahlReihe(), (std::vector<std::string>{"K500173@ETR", "K500000@ETR"}));
    const Wert& t = auswahlTitel("500000@ETR");
    EXPECT_EQ(t[titeldef::Katalog].alsText(), "Dax 30");  // the folder counts only the first time
    EXPECT_TRUE(M::Schalter(t, titeldef::BidAsk));
    // The one object is reused and now evaluates bid and ask.
    ASSERT_EQ(M::Titelobjekte.Count(), 1u);
    // Compares addresses, since a replacement object with the same key would pass a mere lookup.
    EXPECT_EQ(M::Titelobjekte.finde("500000@ETR")->get(), bezahlt.get());
    EXPECT_TRUE(bezahlt->BidAsk);
    EXPECT_TRUE(bezahlt->Abonniert);

    // Switching off ends the subscription but keeps the definition, now with Aktiv off.
    A::SetzeAktivierung({&z}, "Such-Auswahl", false, false);
    EXPECT_EQ(z.symbol, A::SymbolAus);
    EXPECT_FALSE(bezahlt->Abonniert);
    EXPECT_FALSE(M::Schalter(auswahlTitel("500000@ETR"), titeldef::Aktiv));
}

TEST_F(Titelauswahl, NeueTitelMitOrdnerAbonniertOderAusGespeichert) {
    // The simulation will refuse this id without raising; the raising case follows at the end.
    sim->stoerungen().abgelehnteIds = {"500346"};
    A::Zeile an = A::BaueZeile("500000", "Erster", "ETR");
    A::Zeile aus = A::BaueZeile("500173", "Zweiter", "ETR");
    A::Zeile abgelehnt = A::BaueZeile("500346", "Dritter", "ETR");
    // The refused title shares a call with an accepted one, so the refusal must leave the other
    // title's result untouched.
    A::SetzeAktivierung({&an, &abgelehnt}, "Such-Auswahl", true, false);
    A::SetzeAktivierung({&aus}, "Such-Auswahl", false, false);

    EXPECT_EQ(an.symbol, A::SymbolBezahlt);
    EXPECT_EQ(aus.symbol, A::SymbolAus);
    EXPECT_EQ(abgelehnt.symbol, A::SymbolAus);
    struct Fall {
        const char* key;
        bool aktiv;
        bool objekt;
    };
    // A refused title ends up like one stored as off: the definition exists, Aktiv is false and
    // there is no subscription object.
    for (const Fall f : {Fall{"500000@ETR", true, true}, Fall{"500173@ETR", false, false},
                         Fall{"500346@ETR", false, false}}) {
        const Wert& t = auswahlTitel(f.key);
        EXPECT_EQ(M::Schalter(t, titeldef::Aktiv), f.aktiv) << f.key;
        EXPECT_FALSE(M::Schalter(t, titeldef::BidAsk)) << f.key;
        EXPECT_EQ(t[titeldef::Katalog].alsText(), "Such-Auswahl") << f.key;
        EXPECT_TRUE(M::Schalter(t, titeldef::PlatzImDateinamen)) << f.key;
        EXPECT_EQ(M::Titelobjekte.enthaelt(f.key), f.objekt) << f.key;
    }
    EXPECT_EQ(auswahlTitel("500000@ETR")[titeldef::Name].alsText(), "Erster");
    EXPECT_GE(fenster.titelinfos, 2);

    // The folder joined the catalogues once; the choice shows it first, once.
    EXPECT_EQ(std::count(M::Kataloge.namen().begin(), M::Kataloge.namen().end(), "Such-Auswahl"), 1);
    M::Kataloge.fuegeAn("Aktien");
    EXPECT_EQ(A::Ordnerwahl(), (std::vector<std::string>{"Such-Auswahl", "Aktien"}));

    // A subscription that raises leaves the title off as well.
    sim->stoerungen().werfendeAufrufe = {"SubscribeRealtime"};
    A::Zeile wirft = A::BaueZeile("500519", "Vierter", "ETR");
    A::SetzeAktivierung({&wirft}, "Dax 30", true, true);
    EXPECT_EQ(wirft.symbol, A::SymbolAus);
    EXPECT_FALSE(M::Schalter(auswahlTitel("500519@ETR"), titeldef::Aktiv));
    // The folder is added although the only title in the call could not be subscribed.
    EXPECT_TRUE(M::Kataloge.enthaelt("Dax 30"));
}

}  // namespace
