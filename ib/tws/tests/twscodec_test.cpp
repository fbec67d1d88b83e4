// The workstation's socket protocol byte for byte: fixtures are built here
// from the protocol's field lists, independently of the codec.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ib/tws/stilletws.h"
#include "ib/tws/tests/ereignistext.h"
#include "ib/tws/twscodec.h"

using namespace vqx;
using namespace vqx::tws;

namespace {

std::string laenge(std::size_t n) {
    return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
}

// One message: the fields, each ending in NUL, after a big-endian length.
std::string rahmen(const std::vector<std::string>& felder) {
    std::string nutz;
    for (const auto& f : felder) nutz += f + std::string(1, '\0');
    return laenge(nutz.size()) + nutz;
}

std::string nutzlast(const std::string& r) { return r.substr(4); }

std::vector<std::string> dekodiere(const std::string& r, int version = kMaxServerVersion) {
    test::Ereignistext e;
    dekodiereEreignis(nutzlast(r), version, e);
    return e.zeilen;
}

TwsContract aapl() {
    TwsContract c;
    c.symbol = "AAPL";
    c.secType = "STK";
    c.exchange = "SMART";
    c.primaryExchange = "ISLAND";
    c.currency = "USD";
    return c;
}

}  // namespace

TEST(TwsCodec, HandshakeAndStartOfTheApi) {
    EXPECT_EQ(handshakeAnfrage(), std::string("API\0", 4) + laenge(9) + "v166..176");
    EXPECT_EQ(handshakeAntwort(176, "20261215 12:00:00 CET"), rahmen({"176", "20261215 12:00:00 CET"}));
    HandshakeAntwort a = leseHandshakeAntwort(nutzlast(rahmen({"176", "20261215 12:00:00 CET"})));
    EXPECT_EQ(a.serverVersion, 176);
    EXPECT_EQ(a.verbindungszeit, "20261215 12:00:00 CET");
    EXPECT_EQ(startApi(12345), rahmen({"71", "2", "12345", ""}));

    int von = 0, bis = 0;
    EXPECT_TRUE(leseVersionsbereich("v100..187", von, bis));
    EXPECT_EQ(von, 100);
    EXPECT_EQ(bis, 187);
    EXPECT_TRUE(leseVersionsbereich("v176", von, bis));
    EXPECT_EQ(bis, 176);
    for (const char* falsch : {"", "v", "176", "v1..", "v..9", "v9..1", "vx..9"})
        EXPECT_FALSE(leseVersionsbereich(falsch, von, bis)) << falsch;
}

TEST(TwsCodec, RequestsAsTheirFieldLists) {
    TwsContract lokal;
    lokal.localSymbol = "ESZ6";
    lokal.secType = "FUT";
    lokal.exchange = "CME";
    lokal.currency = "USD";
    TwsContract opt = aapl();
    opt.secType = "OPT";
    opt.expiry = "20261218";
    opt.strike = 187.5;
    opt.right = "C";
    opt.multiplier = "100";
    struct Fall {
        std::string bytes, erwartet;
    };
    const Fall faelle[] = {
        {reqMktData(176, 7, aapl(), "", false, false, {}),
         rahmen({"1", "11", "7", "0", "AAPL", "STK", "", "0", "", "", "SMART", "ISLAND", "USD", "", "", "0", "",
                 "0", "0", ""})},
        {reqMktData(176, 8, opt, "", false, false, {{"a", "b"}}),
         rahmen({"1", "11", "8", "0", "AAPL", "OPT", "20261218", "187.5", "C", "100", "SMART", "ISLAND", "USD", "",
                 "", "0", "", "0", "0", "a=b;"})},
        {cancelMktData(7), rahmen({"2", "2", "7"})},
        {reqMktDepth(176, 9, lokal, 10, false, {}),
         rahmen({"10", "5", "9", "0", "", "FUT", "", "0", "", "", "CME", "", "USD", "ESZ6", "", "10", "0", ""})},
        {cancelMktDepth(9, false), rahmen({"11", "1", "9", "0"})},
        {reqAccountUpdates(true, "DU123"), rahmen({"6", "2", "1", "DU123"})},
        {reqContractDetails(176, 3, aapl()),
         rahmen({"9", "8", "3", "0", "AAPL", "STK", "", "0", "", "", "SMART", "ISLAND", "USD", "", "", "0", "", "",
                 ""})},
        {reqContractDetails(175, 3, aapl()),
         rahmen({"9", "8", "3", "0", "AAPL", "STK", "", "0", "", "", "SMART", "ISLAND", "USD", "", "", "0", "",
                 ""})},
        {reqHistoricalData(176, 1, aapl(), "20261215 12:00:00", "2000", "1 secs", "TRADES", true, 1, false, {}),
         rahmen({"20", "1", "0", "AAPL", "STK", "", "0", "", "", "SMART", "ISLAND", "USD", "", "", "0",
                 "20261215 12:00:00", "1 secs", "2000", "1", "TRADES", "1", "0", ""})},
        {reqCurrentTime(), rahmen({"49", "1"})},
    };
    for (const Fall& f : faelle) EXPECT_EQ(f.bytes, f.erwartet);
}

// The server side reads each request back into the call the client made.
TEST(TwsCodec, RequestsReadBackIntoTheirCalls) {
    struct Aufrufe : StilleTws {
        std::vector<std::string> liste;
        void reqMktData(int id, const std::string& s, const std::string& t, const std::string& exp, double k,
                        const std::string& r, const std::string& m, const std::string& ex, const std::string& p,
                        const std::string& w, const std::string&, bool, bool, const TwsTagList& o) override {
            liste.push_back("mkt " + std::to_string(id) + " " + s + t + exp + test::Ereignistext::zahl(k) + r + m +
                            ex + p + w + std::to_string(o.size()));
        }
        void reqMktDataByLocalSymbol(int id, const std::string& l, const std::string&, const std::string& ex,
                                     const std::string&, const std::string&, const std::string&, bool, bool,
                                     const TwsTagList&) override {
            liste.push_back("mktLokal " + std::to_string(id) + " " + l + ex);
        }
        void reqMktDepthByLocalSymbol(int id, const std::string& l, const std::string&, const std::string&,
                                      const std::string&, int zeilen, bool, const TwsTagList&) override {
            liste.push_back("tiefeLokal " + std::to_string(id) + " " + l + " " + std::to_string(zeilen));
        }
        void cancelMktDepth(int id, bool) override { liste.push_back("cancelTiefe " + std::to_string(id)); }
        void reqAccountUpdates(bool an, const std::string& k) override {
            liste.push_back("konto " + std::to_string(an) + " " + k);
        }
        void reqHistoricalData(int id, const TwsContract& c, const std::string& ende, const std::string& dauer,
                               const std::string& balken, const std::string& was, bool rth, int format, bool,
                               const TwsTagList&) override {
            liste.push_back("hist " + std::to_string(id) + " " + c.symbol + "|" + ende + "|" + dauer + "|" + balken +
                            "|" + was + "|" + std::to_string(rth) + std::to_string(format));
        }
        void reqContractDetails(int id, const TwsContract& c) override {
            liste.push_back("details " + std::to_string(id) + " " + c.symbol);
        }
    } ziel;
    TwsContract opt = aapl();
    opt.strike = 187.5;
    opt.right = "C";
    TwsContract lokal;
    lokal.localSymbol = "ESZ6";
    lokal.exchange = "CME";
    int client = 0;
    for (const std::string& r :
         {reqMktData(176, 8, opt, "", false, false, {{"a", "b"}}), reqMktData(176, 9, lokal, "", false, false, {}),
          reqMktDepth(176, 9, lokal, 10, false, {}), cancelMktDepth(9, false), reqAccountUpdates(true, ""),
          reqHistoricalData(176, 1, aapl(), "", "2000", "1 secs", "BID", false, 1, false, {}),
          reqContractDetails(176, 4, aapl()), reqContractDetails(170, 5, aapl())})
        dekodiereAnfrage(nutzlast(r), r == reqContractDetails(170, 5, aapl()) ? 170 : 176, ziel, client);
    EXPECT_EQ(dekodiereAnfrage(nutzlast(startApi(77)), 176, ziel, client), anfrage::StartApi);
    EXPECT_EQ(client, 77);
    const std::vector<std::string> erwartet = {
        "mkt 8 AAPLSTK187.5CSMARTISLANDUSD1", "mktLokal 9 ESZ6CME", "tiefeLokal 9 ESZ6 10", "cancelTiefe 9",
        "konto 1 ", "hist 1 AAPL||2000|1 secs|BID|01", "details 4 AAPL", "details 5 AAPL"};
    EXPECT_EQ(ziel.liste, erwartet);
}

TEST(TwsCodec, OneMessageOfEachKindGivesItsEvents) {
    struct Fall {
        std::string bytes;
        std::vector<std::string> erwartet;
    };
    const Fall faelle[] = {
        // A price with its size is the price and then the size; attributes as bits.
        {rahmen({"1", "6", "7", "1", "99.5", "300", "1"}), {"tickPrice 7 1 99.5 1 0 0", "tickSize 7 0 300"}},
        {rahmen({"1", "6", "7", "4", "100.25", "0.5", "6"}), {"tickPrice 7 4 100.25 0 1 1", "tickSize 7 5 0.5"}},
        // No size that belongs to the price (the close, an empty size): the price alone.
        {rahmen({"1", "6", "7", "9", "98", "0", "0"}), {"tickPrice 7 9 98 0 0 0"}},
        {rahmen({"1", "6", "7", "2", "100", "", "0"}), {"tickPrice 7 2 100 0 0 0"}},
        {rahmen({"2", "6", "7", "8", "123456"}), {"tickSize 7 8 123456"}},
        {rahmen({"46", "6", "7", "45", "1765800000"}), {"tickString 7 45 1765800000"}},
        {rahmen({"45", "6", "7", "49", "0"}), {}},
        {rahmen({"4", "2", "-1", "2104", "Market data farm connection is OK:usfarm", ""}),
         {"errMsg -1 2104 Market data farm connection is OK:usfarm"}},
        {rahmen({"4", "2", "7", "200", "No security definition", "{\"x\":1}"}),
         {"errMsg 7 200 No security definition json={\"x\":1}"}},
        {rahmen({"6", "2", "NetLiquidation", "123456.78", "EUR", "DU123"}),
         {"updateAccountValue NetLiquidation|123456.78|EUR|DU123"}},
        {rahmen({"7", "8", "265598", "AAPL", "OPT", "20261218", "187.5", "C", "100", "NASDAQ", "USD",
                 "AAPL  261218C00187500", "AAPL", "3", "4.5", "1350", "400", "-12.5", "7", "DU123"}),
         {"updatePortfolioEx AAPL|OPT|20261218|187.5|C|100|NASDAQ|USD|AAPL  261218C00187500 3 4.5 1350 400 -12.5 7 "
          "DU123"}},
        {rahmen({"9", "1", "42"}), {"nextValidId 42"}},
        {rahmen({"49", "1", "1765800000"}), {"currentTime 1765800000"}},
        {rahmen({"12", "1", "7", "2", "0", "0", "100.75", "400"}), {"updateMktDepth 7 2 0 0 100.75 400"}},
        {rahmen({"13", "1", "7", "0", "NSDQ", "1", "1", "99.25", "100", "1"}), {"updateMktDepth 7 0 1 1 99.25 100"}},
        {rahmen({"15", "1", "DU123,DU456"}), {}},
        {rahmen({"10", "3", "SIE", "STK", "", "0", "", "IBIS", "EUR", "SIE", "SIE", "SIE", "14094", "0.01", "",
                 "LMT", "IBIS", "1", "0", "Siemens AG", "IBIS", "", "", "", "", "Europe/Berlin", "", "", "", "0",
                 "0", "0", "", "", "", "", "COMMON", "1", "1", "1"}),
         {"contractDetailsEx 3 SIE|STK|IBIS|IBIS|EUR|SIE|SIE|Siemens AG|Europe/Berlin 14094 0.01"}},
        {rahmen({"52", "1", "3"}), {}},
        // A history answer: its bars, the end row the control adds, and the end.
        {rahmen({"17", "1", "20261215 11:00:00", "20261215 11:33:20", "2", "20261215  11:00:00", "10", "11", "9",
                 "10.5", "300", "10.25", "4", "20261215  11:00:01", "10.5", "10.5", "10.5", "10.5", "0", "10.5",
                 "0"}),
         {"historicalData 1 20261215  11:00:00 10 11 9 10.5 300 4 10.25 0",
          "historicalData 1 20261215  11:00:01 10.5 10.5 10.5 10.5 0 0 10.5 0",
          "historicalData 1 finished-20261215 11:00:00-20261215 11:33:20 -1 -1 -1 -1 -1 -1 -1 0",
          "historicalDataEnd 1 20261215 11:00:00 20261215 11:33:20"}},
        // Messages rec_ib has no use for are read over.
        {rahmen({"58", "1", "7", "1"}), {}},
    };
    for (const Fall& f : faelle) EXPECT_EQ(dekodiere(f.bytes), f.erwartet) << nutzlast(f.bytes);
}

// The simulated TWS's events, written by the server side and read by the
// client, arrive as the same events.
TEST(TwsCodec, EventsRoundTripThroughTheWire) {
    test::Ereignistext direkt;
    EreignisKodierer k(176);
    auto beide = [&](auto f) {
        f(static_cast<TwsEreignisse&>(direkt));
        f(static_cast<TwsEreignisse&>(k));
    };
    beide([](TwsEreignisse& e) {
        e.nextValidId(1);
        e.errMsg(-1, 2104, "Market data farm connection is OK:usfarm", "");
        e.tickPrice(7, ticktyp::Bid, 99.5, true, false, false);
        e.tickSize(7, ticktyp::BidSize, 300);
        e.tickSize(7, ticktyp::BidSize, 300);  // the echo
        e.tickPrice(7, ticktyp::Ask, 100.1, true, false, false);  // no size follows
        e.tickPrice(8, ticktyp::Last, 0.1 + 0.2, false, false, false);
        e.tickSize(7, ticktyp::LastSize, 5);  // another title's size: not the price's
        e.tickSize(8, ticktyp::Volume, 1e9 + 0.25);
        e.updateMktDepth(7, 12, tiefe::Einfuegen, tiefe::SeiteGeld, 99.0, 100);
        e.updateAccountValue("AccountType", "INDIVIDUAL", "", "DU123");
        TwsContract c = aapl();
        c.localSymbol = "AAPL";
        e.updatePortfolioEx(c, 10, 101.5, 1015, 95.25, 62.5, 0, "DU123");
        e.currentTime(1765800000);
        e.historicalData(1, "20261215 11:00:00", 10, 11, 9, 10.5, 300, 4, 10.25, false);
        e.historicalData(1, "finished-20261215 11:00:00-20261215 11:33:20", -1, -1, -1, -1, -1, -1, -1, false);
        e.historicalDataEnd(1, "20261215 11:00:00", "20261215 11:33:20");
        e.historicalData(2, "1765796400", 5, 5, 5, 5, -1, -1, -1, false);
        e.historicalData(2, "finished-a-b", -1, -1, -1, -1, -1, -1, -1, false);
        e.historicalDataEnd(2, "a", "b");
    });
    k.leere();
    test::Ereignistext gelesen;
    RahmenLeser leser;
    leser.fuettere(k.ausgang().data(), k.ausgang().size());
    std::string n;
    while (leser.naechste(n) == RahmenLeser::Stand::Nachricht) dekodiereEreignis(n, 176, gelesen);
    EXPECT_EQ(gelesen.zeilen, direkt.zeilen);
}

TEST(TwsCodec, SplitAndJoinedReadsGiveEachMessageOnceInOrder) {
    const std::string strom = rahmen({"9", "1", "1"}) + rahmen({"1", "6", "7", "1", "99.5", "300", "1"}) +
                              rahmen({"2", "6", "7", "8", "5"}) + rahmen({"49", "1", "1765800000"});
    const std::vector<std::string> erwartet = {"nextValidId 1", "tickPrice 7 1 99.5 1 0 0", "tickSize 7 0 300",
                                               "tickSize 7 8 5", "currentTime 1765800000"};
    // Every way of cutting the stream in pieces of one size.
    for (std::size_t stueck : {std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{7}, strom.size()}) {
        RahmenLeser leser;
        test::Ereignistext e;
        std::string n;
        for (std::size_t p = 0; p < strom.size(); p += stueck) {
            leser.fuettere(strom.data() + p, std::min(stueck, strom.size() - p));
            while (leser.naechste(n) == RahmenLeser::Stand::Nachricht) dekodiereEreignis(n, 176, e);
        }
        EXPECT_EQ(e.zeilen, erwartet) << "Stücke zu " << stueck;
        EXPECT_EQ(leser.gepuffert(), 0u);
    }
}

TEST(TwsCodec, AbsurdLengthsAndBrokenFieldsAreRefused) {
    // Length prefixes: negative and beyond the limit end the stream at once,
    // before a byte of the message is awaited.
    for (std::uint32_t n : {0xFFFFFFFFu, 0x80000000u, kMaxNachricht + 1}) {
        RahmenLeser leser;
        std::string prefix = laenge(n);
        leser.fuettere(prefix.data(), prefix.size());
        std::string nutz;
        EXPECT_EQ(leser.naechste(nutz), RahmenLeser::Stand::Fehler) << n;
    }
    RahmenLeser grenze;
    std::string prefix = laenge(kMaxNachricht);
    grenze.fuettere(prefix.data(), prefix.size());
    std::string nutz;
    EXPECT_EQ(grenze.naechste(nutz), RahmenLeser::Stand::Unvollstaendig);

    // Fields that do not read as their layout says.
    auto felder = [](const std::vector<std::string>& f) { return nutzlast(rahmen(f)); };
    const std::string kaputt[] = {
        felder({"1", "6", "7", "1", "99.5", "300", "1"}).substr(0, 15),  // last field without its NUL
        felder({"1", "6", "7", "1"}),                                   // too few fields
        felder({"1", "6", "x", "1", "99.5", "300", "1"}),               // ticker id not a number
        felder({"1", "6", "7", "1", "9.9.9", "300", "1"}),              // price not a number
        felder({"9", "1", "99999999999"}),                              // beyond 32 bits
        felder({"17", "1", "a", "b", "-1"}),                            // negative bar count
        felder({"17", "1", "a", "b", "2000000000"}),                    // bars the message cannot hold
        felder({"17", "1", "a", "b", "2", "d", "1", "1", "1", "1", "1", "1", "1", "d", "1"}),  // second bar cut off
        felder({"x"}),                                                  // no message id
        std::string(),                                                  // nothing at all
    };
    for (const std::string& k : kaputt) {
        test::Ereignistext e;
        EXPECT_THROW(dekodiereEreignis(k, 176, e), ProtokollFehler) << k;
        EXPECT_TRUE(e.zeilen.empty()) << k;
    }
}
