// The TWS link assistant's rules: the checks of OK, the three links built
// from a contract, and the ticker id's question with its stored last id.
#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "core/einstellungen/einstellungen.h"
#include "dde/ibassistent.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"

namespace {

using namespace vqx;
using namespace vqx::dde::IBAssistent;

// Checks the three steps from a typed contract to its DDE links, without a form. Okay tests the
// entries in a fixed order, returns a message or an empty string, and remembers the user name only
// when it accepts. BildeLinks turns accepted entries and a ticker id into three links. ErfrageID
// gets its input box as a function, so a queue of answers can play the user; it asks until a
// number from 1 to 32000 or an empty answer comes, and keeps the last id in the settings. The user
// name is global and the id is stored, so tests set or clear them.
const char* const ibAssistentFehlMeldung = "Geben Sie bitte eine ID-Nummer zwischen 1 und 32.000 ein.";

// Fills only the four entries that OK insists on. The rest keep their defaults, and the default
// price kind gives the links "last" and "lastsize".
Angaben ibAssistentAngaben(std::string user, std::string symbol, std::string boerse, std::string typ) {
    Angaben a;
    a.UserName = std::move(user);
    a.Symbol = std::move(symbol);
    a.Boersenplatz = std::move(boerse);
    a.Typ = std::move(typ);
    return a;
}

TEST(DDEIBAssistent, LinksFromTheContract) {
    // Mixed case and a one-digit month on purpose: symbol, type, exchange and currency come out in
    // capitals, and year 2005 with month "3" becomes 200503.
    auto fut = ibAssistentAngaben("TwsUser", "es", "Globex", "fut");
    fut.Jahr = "2005";
    fut.Monat = "3";
    fut.Waehrung = "usd";
    fut.Art = Kursart::Bid;
    auto futOhneJahr = ibAssistentAngaben("u", "es", "GLOBEX", "FUT");
    futOhneJahr.Monat = "3";  // a month without a year adds nothing
    futOhneJahr.Art = Kursart::Ask;
    // A year without a month stands alone as 2006, followed by strike, right, exchange and
    // currency.
    auto opt = ibAssistentAngaben("u", "msft", "cboe", "Opt");
    opt.Jahr = "2006";
    opt.Basispreis = "27.5";
    opt.Recht = "Call";
    opt.Waehrung = "USD";
    auto stkMitJahr = ibAssistentAngaben("u", "sap", "IBIS", "STK");
    stkMitJahr.Monat = "12";
    stkMitJahr.Jahr = "2007";
    auto umlaut = ibAssistentAngaben("ä", "bäh", "IBIS", "ind");  // the user name keeps its case

    // The request word depends on type and expiry: a future or option without a year gets "req2",
    // with a year "req". A stock gets "req" either way, and its expiry is still written if given,
    // as 200712 shows.
    const struct {
        Angaben angaben;
        int id;
        Links links;
    } faelle[] = {
        {ibAssistentAngaben("tws1", "ibm", "NYSE", "stk"), 5,
         {"tws1|tik!id5?req?IBM_STK_NYSE", "tws1|tik!id5?last", "tws1|tik!id5?lastsize"}},
        {fut, 12, {"TwsUser|tik!id12?req?ES_FUT_200503_GLOBEX_USD", "TwsUser|tik!id12?bid", "TwsUser|tik!id12?bidsize"}},
        {futOhneJahr, 32000, {"u|tik!id32000?req2?ES_FUT_GLOBEX", "u|tik!id32000?ask", "u|tik!id32000?asksize"}},
        {opt, 1, {"u|tik!id1?req?MSFT_OPT_2006_27.5_CALL_CBOE_USD", "u|tik!id1?last", "u|tik!id1?lastsize"}},
        {ibAssistentAngaben("u", "x", "CBOE", "opt"), 7, {"u|tik!id7?req2?X_OPT_CBOE", "u|tik!id7?last", "u|tik!id7?lastsize"}},
        {stkMitJahr, 2, {"u|tik!id2?req?SAP_STK_200712_IBIS", "u|tik!id2?last", "u|tik!id2?lastsize"}},
        {umlaut, 3, {"ä|tik!id3?req?BÄH_IND_IBIS", "ä|tik!id3?last", "ä|tik!id3?lastsize"}},
    };
    for (const auto& f : faelle) {
        // Each contract must also pass the check made on OK, so the table holds only entries that
        // a user could really get through.
        EXPECT_EQ(PruefeAngaben(f.angaben), "") << f.links.Init;
        EXPECT_EQ(BildeLinks(f.angaben, f.id), f.links);
    }
}

TEST(DDEIBAssistent, OkChecksInOrderAndRemembersTheUser) {
    const auto gut = ibAssistentAngaben("tws1", "ibm", "NYSE", "STK");
    // Changes a copy of the valid entries, so a case fails only for what its lambda touches.
    const auto mit = [&](auto aendern) {
        Angaben a = gut;
        aendern(a);
        return a;
    };
    const std::string angaben = "Machen Sie bitte mindestens Angaben";
    const std::string jahr = "Geben Sie das Jahr der Laufzeit bitte 4-stellig an.";
    const std::string monat = "Ungültige Monatsangabe der Laufzeit.";
    // Cases with two mistakes fix the order of the checks: user name, then symbol, exchange and
    // type, then year, then month. Year "05" with month "13" therefore reports the year. A month
    // is checked even without a year, and its leading number counts: "12x" passes as 12, while
    // "abc" and the overflowing "1e999" are refused.
    const struct {
        Angaben a;
        std::string meldungsanfang;  // empty: taken
    } faelle[] = {
        {gut, ""},
        {mit([](Angaben& a) { a.UserName.clear(); a.Symbol.clear(); }), "Geben Sie bitte Ihren User-Name"},
        {mit([](Angaben& a) { a.Symbol.clear(); }), angaben},
        {mit([](Angaben& a) { a.Boersenplatz.clear(); }), angaben},
        {mit([](Angaben& a) { a.Typ.clear(); a.Jahr = "05"; }), angaben},
        {mit([](Angaben& a) { a.Jahr = "05"; a.Monat = "13"; }), jahr},
        {mit([](Angaben& a) { a.Jahr = "20055"; }), jahr},
        {mit([](Angaben& a) { a.Jahr = "2005"; a.Monat = "0"; }), monat},
        {mit([](Angaben& a) { a.Monat = "13"; }), monat},
        {mit([](Angaben& a) { a.Monat = "abc"; }), monat},
        {mit([](Angaben& a) { a.Monat = "1e999"; }), monat},
        {mit([](Angaben& a) { a.Monat = "12x"; }), ""},
        {mit([](Angaben& a) { a.Jahr = "2005"; a.Monat = " 1"; }), ""},
    };
    for (const auto& f : faelle) {
        // Set anew for each case; otherwise a name accepted earlier could hide that a refused
        // entry had overwritten it.
        TWSBenutzername = "vorher";
        const std::string m = Okay(f.a);
        EXPECT_EQ(m.substr(0, f.meldungsanfang.size()), f.meldungsanfang) << f.a.Jahr << "/" << f.a.Monat;
        // The comparison of beginnings proves nothing when an empty text is expected, since a
        // prefix of length 0 always matches. This line is what separates accepted from refused.
        EXPECT_EQ(m.empty(), f.meldungsanfang.empty()) << m;
        EXPECT_EQ(TWSBenutzername, m.empty() ? f.a.UserName : "vorher");
    }
    TWSBenutzername.clear();
}

class IBAssistentIDTest : public ::testing::Test {
protected:
    struct Frage {
        std::string titel, text, vorschlag;
    };
    // Plays one run of the question. Both logs are emptied first, so counts belong to this call
    // alone. Once the answers run out the box returns an empty string, which counts as Cancel and
    // so ends the loop.
    std::optional<int> frage(std::deque<std::string> antworten) {
        fragen.clear();
        antwortenDerBox.fragen.clear();
        return ErfrageID([&](const std::string& t, const std::string& x, const std::string& v) {
            fragen.push_back({t, x, v});
            if (antworten.empty()) return std::string();
            std::string a = antworten.front();
            antworten.pop_front();
            return a;
        });
    }
    // The fallback "(keine)" cannot be mistaken for a stored id.
    static std::string gespeichert() {
        return IBModul::LeseEinstellung("rec_dde", "Einstellungen", "IBIDNummer", "(keine)");
    }
    vqx::test::TempOrdner tmp;
    vqx::test::Beantworter antwortenDerBox;
    std::vector<Frage> fragen;
};

TEST_F(IBAssistentIDTest, AskedAgainUntilValidThenStored) {
    // First use: "1" proposed; wrong answers bring the message and the same question.
    EXPECT_EQ(frage({"0", "abc", "32001", "1e999", "  42"}), 42);
    ASSERT_EQ(fragen.size(), 5u);
    EXPECT_EQ(fragen[0].titel, "ID für Titel angeben");
    EXPECT_EQ(fragen[0].vorschlag, "1");
    EXPECT_NE(fragen[0].text.find("Als erste ID-Nummer schlagen wir '1' vor."), std::string::npos);
    // A wrong answer changes neither the wording nor the number proposed in it.
    for (const auto& f : fragen) EXPECT_EQ(f.text, fragen[0].text);
    ASSERT_EQ(antwortenDerBox.fragen.size(), 4u);
    for (const auto& m : antwortenDerBox.fragen) EXPECT_EQ(m.text, ibAssistentFehlMeldung);
    EXPECT_EQ(gespeichert(), "42");

    // Later uses propose the last id plus 1; 7.6 is rounded.
    EXPECT_EQ(frage({"7.6"}), 8);
    ASSERT_EQ(fragen.size(), 1u);
    EXPECT_EQ(fragen[0].vorschlag, "43");
    EXPECT_NE(fragen[0].text.find("Die letzte von Ihnen vergebene ID-Nummer war '42'. Als nächste ID-Nummer "
                                  "schlagen wir '43' vor."),
              std::string::npos);
    EXPECT_EQ(gespeichert(), "8");

    // An empty answer (also Cancel) ends without a change, also after a wrong one.
    EXPECT_EQ(frage({"0"}), std::nullopt);
    EXPECT_EQ(fragen.size(), 2u);
    EXPECT_EQ(gespeichert(), "8");
}

TEST_F(IBAssistentIDTest, StoredLastId) {
    // Any negative value counts as never asked and brings the first-use wording, so "-7" proposes
    // 1 and not -6. A stored 0 also leads to 1, but with the wording for later uses.
    const struct {
        const char* gespeichert;
        const char* vorschlag;
        bool ersteFrage;
    } faelle[] = {
        {"-1", "1", true}, {"-7", "1", true}, {"xyz", "1", false},  // no number counts as 0
        {"0", "1", false}, {"31999", "32000", false}, {"1e999", "1", false},  // too large: none
    };
    for (const auto& f : faelle) {
        IBModul::SchreibeEinstellung("rec_dde", "Einstellungen", "IBIDNummer", f.gespeichert);
        // Cancelling at once shows the proposal without storing anything, so the odd value must
        // still be there unchanged at the end of the round.
        EXPECT_EQ(frage({}), std::nullopt);
        ASSERT_EQ(fragen.size(), 1u);
        EXPECT_EQ(fragen[0].vorschlag, f.vorschlag) << f.gespeichert;
        EXPECT_EQ(fragen[0].text.find("Als erste ID-Nummer") != std::string::npos, f.ersteFrage) << f.gespeichert;
        EXPECT_EQ(gespeichert(), f.gespeichert);
    }
}

TEST_F(IBAssistentIDTest, AnswersNobodyPlannedStayInRange) {
    // The fixed seed gives the same answers in every run, so a failure can be repeated.
    std::mt19937 ibAssistentZufall(11);
    const std::string zeichen = " \t0123456789.-+eE&HOabc";
    for (int i = 0; i < 300; ++i) {
        std::deque<std::string> antworten;
        for (int j = 0; j < 5; ++j) {
            // Lengths run from 1 to 12, so no answer is an empty string. The stored id is not
            // reset between rounds, so proposals build on earlier results.
            std::string a(ibAssistentZufall() % 12 + 1, ' ');
            for (auto& c : a) c = zeichen[ibAssistentZufall() % zeichen.size()];
            antworten.push_back(a);
        }
        const auto id = frage(antworten);
        if (id) {
            EXPECT_GE(*id, 1);
            EXPECT_LE(*id, 32000);
            // The number itself is stored, not the text typed: an answer like "7.6" leaves "8".
            EXPECT_EQ(gespeichert(), std::to_string(*id));
        }
        // Every question but the last one brought the message.
        EXPECT_EQ(fragen.size(), antwortenDerBox.fragen.size() + 1);
    }
}

}  // namespace
