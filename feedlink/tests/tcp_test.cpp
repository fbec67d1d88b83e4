// The TCP session against the simulated server in process: the login
// messages byte for byte, login failures and time-outs, keep-alive, idle
// close and re-login on the settable clock, the server's service messages,
// framing of split and joined reads, malformed frames, and what the session
// does with the password.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include "feedlink/kompression.h"
#include "feedlink/tcpprotokoll.h"
#include "feedlink/tcpsitzung.h"
#include "livetest.h"
#include "platform/testnetz.h"

namespace vqx::feedlink::test {
namespace {

using FeedlinkTcp = FeedlinkLive;

// Looks up the account of the effective user id. An id without an entry in the password database
// gives an empty name, so the null pointer is not followed. The expected messages therefore depend
// on the account that runs the tests.
std::string kontoname() {
    passwd* p = ::getpwuid(::geteuid());
    return p ? p->pw_name : "";
}

// Builds the block that every login and keep-alive message here shares: 12 + 2 + 2 + 4 + 48 + 8 =
// 76 bytes. The account name is cut to 47 characters, which leaves at least one byte of its
// 48-byte field after it. The message lengths 84, 96, 125 and 200 below all count on these 76
// bytes.
Bytes clientinfo() {
    return Fixture{}
        .nullen(12)
        .u16(0x4344)
        .u16(0)
        .u32(1)
        .text(kontoname().substr(0, 47), 48)
        .nullen(8)
        .b;
}

// 25 different letters, so a cut shows in the bytes: the first 19 end at "s". The answer's 27-byte
// name field holds the whole name with two bytes left over.
const std::string Name25 = "abcdefghijklmnopqrstuvwxy";

// Both messages are compared whole, and the client that asked by challenge must not have sent the
// plain login, message 1, as well.
TEST_F(FeedlinkTcp, ChallengeLoginMessagesByteForByte) {
    auto e = einstellungen();
    e.benutzer = Name25;
    e.passwort = "";
    starteSim(e);
    ASSERT_EQ(meldeAn(Name25.c_str(), ""), 1) << SApiGetLastError();
    EXPECT_STREQ(SApiGetLastError(), "");
    EXPECT_NE(spurtext().find("Login finished"), std::string::npos);

    // The request carries the first 19 characters, the answer the whole name;
    // an empty password answers with two zero words.
    const Bytes anfrage = Fixture{}
                              .u16(77)
                              .u16(0)
                              .u16(200)
                              .u16(0)
                              .text(Name25.substr(0, 19), 20)
                              .bytes(clientinfo())
                              .nullen(96)
                              .b;
    // The third word of a message is its full length. Here that is 8 bytes of header, 12 for the
    // three double words, 76 of client block, 2 for 0xFFFF and 27 for the name, together 125. The
    // request above adds up the same way: 8 + 20 + 76 + 96 = 200.
    const Bytes antwort = Fixture{}
                              .u16(79)
                              .u16(0)
                              .u16(125)
                              .u16(0)
                              .u32(0x04050000)
                              .u32(0)
                              .u32(0)
                              .bytes(clientinfo())
                              .u16(0xFFFF)
                              .text(Name25, 27)
                              .b;
    // The counts are asserted, not just expected, because the comparisons below index the first
    // element.
    ASSERT_EQ(eingaenge(77).size(), 1u);
    ASSERT_EQ(eingaenge(79).size(), 1u);
    EXPECT_EQ(eingaenge(77)[0].bytes, anfrage);
    EXPECT_EQ(eingaenge(79)[0].bytes, antwort);
    EXPECT_TRUE(eingaenge(1).empty());
}

TEST_F(FeedlinkTcp, PlainLoginByteForByte) {
    // With this setting the server takes the other way in: the client sends message 1 and no
    // challenge answer, message 79. The length is 8 + 4 + 76 + 2 + 6 = 96, where the last field is
    // the four letters and two more bytes.
    auto e = einstellungen();
    e.klartext = true;
    starteSim(e);
    ASSERT_EQ(meldeAn(), 1) << SApiGetLastError();
    const Bytes klartext = Fixture{}
                               .u16(1)
                               .u16(0)
                               .u16(96)
                               .u16(0)
                               .u32(0x04050000)
                               .bytes(clientinfo())
                               .u16(0xFFFF)
                               .text("demo", 6)
                               .b;
    ASSERT_EQ(eingaenge(1).size(), 1u);
    EXPECT_EQ(eingaenge(1)[0].bytes, klartext);
    EXPECT_TRUE(eingaenge(79).empty());
}

TEST_F(FeedlinkTcp, AChallengeIsAnsweredWithThePasswordsSums) {
    starteSim();
    EXPECT_EQ(meldeAn("demo", "falsch"), 0);
    EXPECT_STREQ(SApiGetLastError(), "Login Error: Benutzername oder Passwort falsch");
    SApiShutDown();
    EXPECT_EQ(meldeAn("demo", "demo"), 1);
    // The sums are ours: the answer words are the challenge times them.
    const auto w = tcp::AnswerChallenge(tcp::ComputeChallengeSums(""), 0x12345678);
    // The sums of an empty password are zero, so even a challenge other than zero gives zero
    // words. This is the arithmetic behind the two zero words in the byte-for-byte test above.
    EXPECT_EQ(w.wort1, 0u);
    EXPECT_EQ(w.wort2, 0u);
    const auto s = tcp::ComputeChallengeSums("demo");
    const auto a = tcp::AnswerChallenge(s, 3);
    // The sums cross over: the first answer word takes the second sum and the second word the
    // first. The small factor 3 keeps the relation easy to check by hand.
    EXPECT_EQ(a.wort1, 3 * s.zweite);
    EXPECT_EQ(a.wort2, 3 * s.erste);
}

// The client sends its name and password in Windows-1252, as the recorder
// hands them over; the server holds its own in UTF-8 and answers in
// Windows-1252.
TEST_F(FeedlinkTcp, UmlautsOfNamePasswordAndRefusalTravelInWindows1252) {
    auto e = einstellungen();
    // These settings are the server's own copy and stand in UTF-8; the calls of meldeAn below give
    // the same texts as Windows-1252 bytes, one byte for each umlaut.
    e.benutzer = "Müller";
    e.passwort = "Käse";
    starteSim(e);
    std::vector<std::string> status;
    sim->setzeStatus([&](const std::string& z) { status.push_back(z); });
    EXPECT_EQ(meldeAn("M\xFCller", "K\xE4se"), 1) << SApiGetLastError();
    ASSERT_EQ(eingaenge(79).size(), 1u);
    const Bytes antwort = eingaenge(79)[0].bytes;
    ASSERT_GE(antwort.size(), 105u);
    // The name starts at byte 98, after 8 bytes of header, 12 of double words, 76 of client block
    // and 2 for 0xFFFF. The length 7 is given because a string built from the literal alone would
    // end before its zero byte, and the zero after the name is part of what is checked.
    EXPECT_EQ(std::string(antwort.begin() + 98, antwort.begin() + 105), std::string("M\xFCller\0", 7));
    SApiShutDown();
    EXPECT_EQ(meldeAn("M\xFCller", "K\xC3\xA4se"), 0);  // the password's UTF-8 bytes are another one
    sim->verweigereAnmeldungen(7, "Zugang gesperrt für heute");
    EXPECT_EQ(meldeAn("M\xFCller", "K\xE4se"), 0);
    EXPECT_STREQ(SApiGetLastError(), "Login Error: Zugang gesperrt f\xFCr heute");
    EXPECT_NE(std::find(status.begin(), status.end(), "Anmeldung von Müller angenommen"), status.end());
}

TEST_F(FeedlinkTcp, KeepAliveAndItsAnswerByteForByte) {
    starteSim();
    // With the server's admin messages silenced nothing arrives by itself, so the line goes quiet
    // and the client's own keep-alive comes due.
    sim->setzeAdminStumm(true);
    ASSERT_EQ(meldeAn(), 1);
    sim->sendeLebenszeichen(0xBEEF);
    lauf(100);
    ASSERT_EQ(eingaenge(15).size(), 1u);
    // The answer, message 15, returns the number of the keep-alive in its fourth word, here
    // 0xBEEF. The client's own keep-alive, message 14 below, has zero there. Both are 8 + 76 = 84
    // bytes long.
    EXPECT_EQ(eingaenge(15)[0].bytes,
              Fixture{}.u16(15).u16(1).u16(84).u16(0xBEEF).bytes(clientinfo()).b);

    // More than 15 s of silence brings the first keep-alive. A second would need another 10 s, so
    // exactly one is expected.
    lauf(16'000);
    ASSERT_EQ(eingaenge(14).size(), 1u);
    EXPECT_EQ(eingaenge(14)[0].bytes,
              Fixture{}.u16(14).u16(1).u16(84).u16(0).bytes(clientinfo()).b);
}

TEST_F(FeedlinkTcp, DataMessagesCarryUpTo4087Bytes) {
    starteSim();
    ASSERT_EQ(meldeAn(), 1);
    lauf(50);
    Bytes block(4088);
    // Seven is odd, so the pattern runs through all 256 byte values before it repeats, and a lost
    // or shifted byte shows in the comparison.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = std::uint8_t(i * 7);
    // The session may have sent data messages of its own since the login, so the test counts from
    // here. One more at the end also shows that the two refused calls sent nothing.
    const std::size_t vorher = eingaenge(128).size();
    EXPECT_EQ(fern().sende(block.data(), 4087), 1);
    EXPECT_EQ(fern().sende(block.data(), 4088), 0);
    EXPECT_EQ(fern().sende(block.data(), 0), 0);
    lauf(50);
    const auto daten = eingaenge(128);
    ASSERT_EQ(daten.size(), vorher + 1);
    // The largest message: 8 bytes of header, 4087 of data and one closing byte make 4096. The
    // third word holds this full length and the fourth the length of the data alone. With 4088
    // bytes of data the message would be 4097 long.
    const Bytes erwartet = Fixture{}
                               .u16(128)
                               .u16(1)
                               .u16(4096)
                               .u16(4087)
                               .bytes(Bytes(block.begin(), block.begin() + 4087))
                               .nullen(1)
                               .b;
    EXPECT_EQ(daten.back().bytes, erwartet);
}

TEST_F(FeedlinkTcp, RefusedLoginsAndTheirTexts) {
    starteSim();
    struct Fall {
        int code;
        std::string text, erwartet;
    };
    const std::string lang(300, 'x');
    // An empty server text puts the code itself in the message. In the last case the prefix takes
    // 13 characters, so 242 of the 300 remain.
    const Fall faelle[] = {
        {7, "", "Login Error: 7"},
        {9, "Konto gesperrt", "Login Error: Konto gesperrt"},
        // A server text is cut so that the whole text stays within 255.
        {9, lang, "Login Error: " + lang.substr(0, 255 - 13)},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.erwartet.substr(0, 30));
        sim->verweigereAnmeldungen(f.code, f.text);
        EXPECT_EQ(meldeAn(), 0);
        EXPECT_EQ(SApiGetLastError(), f.erwartet);
        // A refused login must leave the session closed. The shutdown that follows lets the next
        // case start afresh.
        EXPECT_FALSE(sitzung().open);
        SApiShutDown();
    }
}

TEST_F(FeedlinkTcp, InvalidParametersAreRefusedBeforeConnecting) {
    starteSim();
    struct Fall {
        const char *benutzer, *adresse;
        std::int32_t port;
    };
    const std::string lang(256, 'u');
    // The edges of each parameter: an address that is empty or null, ports just outside 1 to
    // 65535, and a name one byte over the limit of 255. Cut to 16 bits, 65536 would become 0 and
    // 70000 would become 4464, which could be another server's port.
    const Fall faelle[] = {
        {"demo", "", 0},
        {"demo", nullptr, 18247},
        {"demo", "", 18247},
        {"demo", "127.0.0.1", 0},
        {"demo", "127.0.0.1", -1},
        {"demo", "127.0.0.1", 65536},
        // 70000 is never cut to a 16-bit port.
        {"demo", "127.0.0.1", 70000},
        {lang.c_str(), "127.0.0.1", 18247},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.port);
        EXPECT_EQ(SApiInitialize(f.benutzer, "demo", f.adresse, f.port, 0), 0);
        EXPECT_STREQ(SApiGetLastError(), "Invalid Parameter");
        SApiShutDown();
    }
    // The server gets a turn first, so a connection waiting to be accepted would be counted.
    // Without it the zero below would prove little.
    sim->takt();
    EXPECT_EQ(sim->verbundeneKunden(), 0);
    EXPECT_TRUE(sim->eingaenge().empty());

    // 255 bytes are a user name.
    const std::string name(255, 'u');
    // The server does not know this name, and that is the point: the refusal comes from the
    // server, so the name passed the parameter check and travelled whole. The answer is 98 + 255 +
    // 2 = 355 bytes long.
    EXPECT_EQ(SApiInitialize(name.c_str(), "demo", "127.0.0.1", sim->port(), 0), 0);
    EXPECT_STREQ(SApiGetLastError(), "Login Error: Benutzername oder Passwort falsch");
    ASSERT_EQ(eingaenge(79).size(), 1u);
    EXPECT_EQ(eingaenge(79)[0].bytes.size(), 355u);
}

TEST_F(FeedlinkTcp, NoServerOnThePort) {
    starteSim();
    // The port is read before the server goes, since afterwards there is no object to ask. With no
    // listener left the loopback refuses the connection at once, which Linux reports as error 111,
    // ECONNREFUSED.
    const int port = sim->port();
    sim.reset();
    EXPECT_EQ(SApiInitialize("demo", "demo", "127.0.0.1", port, 0), 0);
    EXPECT_STREQ(SApiGetLastError(),
                 "Login Error: Unable to connect to QuoteSpeed server. Network error = 111");
}

TEST_F(FeedlinkTcp, LoginTimeOutsAfter20Seconds) {
    starteSim();
    struct Fall {
        std::int64_t herausforderung, bestaetigung;
        const char* text;
    };
    // One case for each of the two waits: first the challenge is held back, then the
    // acknowledgement. Both delays of 25 s lie beyond the limit of 20 s.
    const Fall faelle[] = {
        {25'000, 0, "Login Error: Timeout waiting for server response from QuoteSpeed Server"},
        {0, 25'000, "Login Error: Timeout waiting for login acknowlegdement"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.text);
        sim->verzoegereAnmeldung(f.herausforderung, f.bestaetigung);
        const std::int64_t anfang = uhr.ms;
        EXPECT_EQ(meldeAn(), 0);
        EXPECT_STREQ(SApiGetLastError(), f.text);
        // The limit itself must have passed, and 100 ms are allowed for the round in which the
        // login notices it. The time is the settable clock's, so the test does not really wait.
        EXPECT_GT(uhr.ms - anfang, 20'000);
        EXPECT_LE(uhr.ms - anfang, 20'100);
        SApiShutDown();
        // 20 s have gone by in the login, and these 10 s carry the clock past the 25 s at which
        // the held answer is due. Otherwise it would still be pending in the next case.
        lauf(10'000);  // the held answers go out to a closed connection
    }
    sim->verzoegereAnmeldung(0, 0);
    EXPECT_EQ(meldeAn(), 1);
}


// The caller's cancel check ends a login in any of its waits within one
// round, also the re-login inside a read; without it the login waits.
TEST_F(FeedlinkTcp, TheCallersCancelCheckEndsALoginWithinARound) {
    starteSim();
    std::int64_t ab = 0;  // the clock's time from which the check cancels
    int gefragt = 0;
    struct Kontext {
        std::int64_t* ab;
        int* gefragt;
        Stellbareuhr* uhr;
    } k{&ab, &gefragt, &uhr};
    // The check is a plain function pointer, so the lambda cannot capture and gets its state
    // through the context pointer. That context is a local of this test, which is why the check is
    // taken out again further down. While ab is 0 the check counts the question but does not
    // cancel.
    SApiSetCancelCheck(
        [](void* c) -> int32_t {
            auto& x = *static_cast<Kontext*>(c);
            ++*x.gefragt;
            return *x.ab > 0 && x.uhr->ms >= *x.ab ? 1 : 0;
        },
        &k);
    vqx::test::VollerPort volle;
    ASSERT_GT(volle.port, 0);
    struct Fall {
        const char* name;
        std::int64_t herausforderung, bestaetigung;
        bool annehmen;       // false: the port that never accepts
        std::int64_t nach;   // ms after the login's start the check cancels
        std::int64_t dauer;  // the login's length at most
    };
    // The three waits are cancelled 1000 ms in and have 40 ms to finish their round. In the last
    // case the time to cancel lies 1 ms before the start, so the very first question says yes and
    // the clock must not move at all.
    const Fall faelle[] = {
        {"connecting", 0, 0, false, 1000, 1040},
        {"waiting for the challenge", 25'000, 0, true, 1000, 1040},
        {"waiting for the acknowledgement", 0, 25'000, true, 1000, 1040},
        {"cancelled before", 0, 0, true, -1, 0},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        sim->verzoegereAnmeldung(f.herausforderung, f.bestaetigung);
        const std::int64_t anfang = uhr.ms;
        ab = anfang + f.nach;
        const std::size_t logins = eingaenge(77).size();
        EXPECT_EQ(
            SApiInitialize("demo", "demo", "127.0.0.1", f.annehmen ? sim->port() : volle.port, 0),
            0);
        EXPECT_STREQ(SApiGetLastError(), "Login Error: Cancelled");
        // The case that was cancelled before its start has -1 here; its lower bound is raised to
        // 0.
        EXPECT_GE(uhr.ms - anfang, std::max<std::int64_t>(f.nach, 0));
        EXPECT_LE(uhr.ms - anfang, f.dauer);
        if (f.nach < 0) {
            EXPECT_EQ(eingaenge(77).size(), logins);  // not even connected
        }
        SApiShutDown();
        lauf(30'000);  // the held answers go out to a closed connection
    }

    // The re-login of a read: cancelled, tried again 30 s later.
    ab = 0;
    sim->verzoegereAnmeldung(0, 0);
    ASSERT_EQ(meldeAn(), 1);
    sim->setzeAdminStumm(true);
    // The delay is set after the good login, so it holds back the challenge of the re-login and
    // not that of the first one.
    sim->verzoegereAnmeldung(25'000, 0);
    lauf(30'100);  // idle: closed, marked lost
    ASSERT_NE(spurtext().find("Network timeout"), std::string::npos);
    // The check is armed only after the loss, so it meets the re-login. 500 ms are far below the
    // 20 s time-out, so the line in the trace can only come from the cancelling.
    ab = uhr.ms + 500;
    const std::int64_t anfang = uhr.ms;
    lauf(30'100);
    EXPECT_NE(spurtext().find("Reconnect failed: Login Error: Cancelled"), std::string::npos);
    EXPECT_LT(uhr.ms - anfang, 30'100 + 600);

    // Without a check nothing ends early.
    SApiShutDown();
    // With ab at 1 the check would cancel at once if it were still asked. The login instead runs
    // into its time-out, as the challenge is still held back for 25 s, and the counter stays at 0.
    SApiSetCancelCheck(nullptr, &k);
    gefragt = 0;
    ab = 1;
    const std::int64_t ohne = uhr.ms;
    EXPECT_EQ(meldeAn(), 0);
    EXPECT_STREQ(SApiGetLastError(),
                 "Login Error: Timeout waiting for server response from QuoteSpeed Server");
    EXPECT_GT(uhr.ms - ohne, 20'000);
    EXPECT_EQ(gefragt, 0);
}

TEST_F(FeedlinkTcp, ATruncatedAcknowledgementIsDroppedWithALine) {
    starteSim();
    // The proper acknowledgement is held for 60 s, past the login's limit of 20 s, so the short
    // one sent below is the only one that arrives in time.
    sim->verzoegereAnmeldung(0, 60'000);
    bool gesendet = false;
    // The login blocks, so the test can act in the middle of it only from this callback, which the
    // clock runs at each wait. The short message goes out once, after the challenge answer has
    // reached the server, when the client is waiting for its acknowledgement.
    uhr.pumpe = [&] {
        sim->takt();
        if (!gesendet && !eingaenge(79).empty()) {
            sim->sendeRoh(Fixture{}.u16(2).u16(1).u16(8).u16(0).b);
            gesendet = true;
        }
    };
    EXPECT_EQ(meldeAn(), 0);
    EXPECT_TRUE(gesendet);
    EXPECT_NE(spurtext().find("Nachricht 2 zu kurz (8 Bytes), verworfen\n"), std::string::npos);
    // A dropped acknowledgement counts as none: the login goes on waiting and ends in the ordinary
    // time-out.
    EXPECT_STREQ(SApiGetLastError(), "Login Error: Timeout waiting for login acknowlegdement");
}

TEST_F(FeedlinkTcp, StreamsTheSubscribedInstrumentWithDepthAndAdminTime) {
    starteSim();
    ASSERT_EQ(meldeAn(), 1);
    // The session starts the feed and shakes hands.
    lauf(50);
    EXPECT_TRUE(kommandoGesehen("qsinternal/handshake"));
    EXPECT_EQ(TApiSendCommand("symbolrequest /symbol=SAP.xe /mkt=213 /sec=1 /actreal /flt"), 1);
    const auto v = lauf(10'000);
    int handel = 0, kurse = 0, zeit = 0;
    bool tiefe = false;
    for (const Gelesen& g : v) {
        if (g.nachricht == 4) {
            zeit += g.typ == 2;
            continue;
        }
        ASSERT_TRUE(g.nachricht == 1 || g.nachricht == 2);
        EXPECT_EQ(g.symbol, "SAP.xe");
        EXPECT_EQ(g.markt, 213);
        EXPECT_EQ(g.typ, 1);
        (g.nachricht == 1 ? handel : kurse) += 1;
        const auto* satz = reinterpret_cast<const TApiRecord*>(g.satz.data());
        // Starting from null gives the first field, and null ends the walk. One field with either
        // number in any record is enough.
        for (const TApiField* f = TApiGetNextField(satz, nullptr); f; f = TApiGetNextField(satz, f))
            tiefe |= TApiGetFieldId(f) == 173 || TApiGetFieldId(f) == 241;
    }
    EXPECT_GT(handel, 0);
    EXPECT_GT(kurse, 0);
    EXPECT_TRUE(tiefe);
    EXPECT_EQ(zeit, 2);

    TApiSendCommand("symbolrequest /symbol=SAP.xe /mkt=213 /sec=1 /deactreal");
    // The records read in these 100 ms are ignored, because quotes sent before the server saw the
    // command may still be under way. After that only message 4 may come.
    lauf(100);
    for (const Gelesen& g : lauf(3'000)) EXPECT_EQ(g.nachricht, 4);
}

TEST_F(FeedlinkTcp, TheServerHonoursFilters) {
    starteSim();
    ASSERT_EQ(meldeAn(), 1);
    TApiSendCommand("symbolrequest /symbol=SAP.xe /mkt=213 /sec=1 /actreal /flt");
    TApiSendCommand("symbolrequest /symbol=IBM.ny /mkt=14 /sec=1 /actreal /flt");
    EXPECT_EQ(TApiSetMessageFlag(2, 0), 1);
    EXPECT_EQ(TApiSetMarketFlag(14, 0), 1);
    // Gives the commands and both filters time to reach the server, and reads away what it sent
    // before that. The blocks counted below are then sent under the filters.
    lauf(100);
    // Read without decoding: what arrives is what the server sent.
    int bloecke = 0;
    // 200 steps of 50 ms are 10 s of feed. Clock and server are moved by hand so that each block
    // can be looked at raw right after its read; the inner loop empties what has arrived before
    // the clock moves on.
    for (int i = 0; i < 200; ++i) {
        uhr.ms += 50;
        sim->takt();
        while (TApiReadAndDropRecord() > 0) {
            const std::uint8_t* b = sitzung().rawBlock;
            if (b[0] == Kodierung1) {
                ++bloecke;
                // The message kind is stored as its complement to 255, so kind 1 stands as 254.
                EXPECT_EQ(255 - b[1], 1);
                EXPECT_EQ(b[3], 213);
            }
        }
    }
    // Without at least one block the checks in the loop would have passed by never running.
    EXPECT_GT(bloecke, 0);
}

TEST_F(FeedlinkTcp, MasterDataInAnyCaseAndUnknownSymbols) {
    starteSim();
    ASSERT_EQ(meldeAn(), 1);
    TApiSendCommand("SYMBOLREQUEST /QSYMBOL=sap.XE /REQFUND");
    TApiSendCommand("symbolrequest /qsymbol=GIBTSNICHT.xe /ReqFund");
    TApiSendCommand("symbolrequest /qsymbol=MUV2.xe /ReqFund");
    TApiSendCommand("symbolrequest /symbol=SAP.xe /mkt=200 /sec=1 /actreal /flt");
    const auto v = lauf(200);
    // Four requests give three records: the unknown symbol in the second one is passed over
    // without a record. The first answer has the server's spelling of the symbol, although it was
    // asked for in another case.
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].nachricht, 6);
    EXPECT_EQ(v[0].symbol, "SAP.xe");
    EXPECT_EQ(v[0].typ, 1);
    EXPECT_EQ(v[0].markt, 213);
    EXPECT_EQ(felder(reinterpret_cast<const TApiRecord*>(v[0].satz.data())),
              (std::vector<Feldbild>{{12, TAPI_TYPE_STRING, "SAP SE"}}));
    // The feed's texts are Windows-1252: a name's umlauts are one byte each.
    EXPECT_EQ(v[1].symbol, "MUV2.xe");
    // The literal is split after the second \xFC because the "c" that follows is a hexadecimal
    // digit and would be read as part of the escape.
    EXPECT_EQ(felder(reinterpret_cast<const TApiRecord*>(v[1].satz.data())),
              (std::vector<Feldbild>{{12, TAPI_TYPE_STRING, "M\xFCnchener R\xFC" "ck AG"}}));
    // A subscription with the wrong market is an error record.
    EXPECT_EQ(v[2].nachricht, 4);
    EXPECT_EQ(v[2].typ, 1);
    const auto f = felder(reinterpret_cast<const TApiRecord*>(v[2].satz.data()));
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[1].wert, "Symbol unbekannt: SAP.xe /mkt=200 /sec=1");
}

TEST_F(FeedlinkTcp, ServiceRequestsAreAnswered) {
    starteSim();
    ASSERT_EQ(meldeAn(), 1);
    lauf(50);
    sim->sendeReaktivierung();
    lauf(100);
    EXPECT_TRUE(kommandoGesehen("qsinternal/reactivateall"));
    struct Fall {
        std::uint16_t nummer;
        const char* antwort;
    };
    // 65024 is the last number the session returns in its answer; from 65025 on it answers without
    // one. Zero counts as a number like the others.
    const Fall faelle[] = {{0, "qsinternal/handshake/num=0"},
                           {65024, "qsinternal/handshake/num=65024"},
                           {65025, "qsinternal/handshake"},
                           {65535, "qsinternal/handshake"}};
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.nummer);
        const std::size_t vorher = sim->kommandos().size();
        sim->sendeHandschlag(f.nummer);
        lauf(100);
        // Exactly one command more, so the last one in the list is the answer to this handshake.
        ASSERT_EQ(sim->kommandos().size(), vorher + 1);
        EXPECT_EQ(sim->kommandos().back(), f.antwort);
    }
}

TEST_F(FeedlinkTcp, KeepAliveIdleCloseAndReLogin) {
    starteSim();
    sim->setzeAdminStumm(true);
    ASSERT_EQ(meldeAn(), 1);
    const std::int64_t t0 = uhr.ms;
    // Runs to a point counted from the login and not for a length of time. If one run ends a
    // little late the next is shorter by as much, and the limits below stay exact.
    auto bis = [&](std::int64_t ms) { lauf(t0 + ms - uhr.ms); };

    bis(15'000);
    EXPECT_TRUE(eingaenge(14).empty());
    bis(15'100);
    EXPECT_EQ(eingaenge(14).size(), 1u);  // after more than 15 s of silence
    bis(25'000);
    EXPECT_EQ(eingaenge(14).size(), 1u);  // the next no sooner than 10 s later
    bis(25'150);
    EXPECT_EQ(eingaenge(14).size(), 2u);
    bis(30'000);
    EXPECT_EQ(spurtext().find("Network timeout"), std::string::npos);
    EXPECT_EQ(sim->anmeldungen(), 1);

    // Past 30 s the connection closes, and the next poll logs in again.
    bis(30'150);
    const std::string spur = spurtext();
    const auto zu = spur.find("Network timeout. Connection has been closed\n");
    const auto wieder = spur.find("Reconnected to server");
    ASSERT_NE(zu, std::string::npos);
    ASSERT_NE(wieder, std::string::npos);
    EXPECT_LT(zu, wieder);
    lauf(100);
    EXPECT_EQ(sim->anmeldungen(), 2);
    const auto& k = sim->kommandos();
    // Two commands must be there before the index below reaches back by two. Their order matters
    // too: the subscriptions are reactivated first, then comes the handshake.
    ASSERT_GE(k.size(), 2u);
    EXPECT_EQ(k[k.size() - 2], "qsinternal/reactivateall");
    EXPECT_EQ(k.back(), "qsinternal/handshake");
    EXPECT_TRUE(sitzung().connected);
}

TEST_F(FeedlinkTcp, AFailedReLoginIsRetried30SecondsLater) {
    starteSim();
    ASSERT_EQ(meldeAn(), 1);
    TApiSendCommand("symbolrequest /symbol=SAP.xe /mkt=213 /sec=1 /actreal /flt");
    lauf(1000);
    // The last message comes now.
    sim->sendeBlock(Datumzeitblock(12, 0, 0, 1, 2, 2024));
    liesAlles();
    sim->trenneAlle();
    const std::int64_t t0 = uhr.ms;
    lauf(100);
    // 104 is ECONNRESET on Linux; the trace shows the error with a minus sign.
    EXPECT_NE(spurtext().find("Network error -104\n"), std::string::npos);
    EXPECT_TRUE(sitzung().connected);  // the session stays connected through a loss
    sim->verweigereAnmeldungen(9, "gesperrt");
    // 30 s after the last message the first attempt.
    lauf(t0 + 29'900 - uhr.ms);
    EXPECT_EQ(eingaenge(77).size(), 1u);
    // Goes in small steps so that the time of the failure is known to about 50 ms, and gives up
    // after 32 s if no failure shows.
    while (spurtext().find("Reconnect failed") == std::string::npos && uhr.ms < t0 + 32'000)
        lauf(50);
    EXPECT_NE(spurtext().find("Reconnect failed: Login Error: gesperrt"), std::string::npos);
    EXPECT_EQ(eingaenge(77).size(), 2u);
    const std::int64_t fehlschlag = uhr.ms;

    sim->verweigereAnmeldungen(0, {});
    lauf(fehlschlag + 29'900 - uhr.ms);
    EXPECT_EQ(eingaenge(77).size(), 2u);
    lauf(300);
    EXPECT_EQ(eingaenge(77).size(), 3u);
    EXPECT_NE(spurtext().find("Reconnected to server"), std::string::npos);
    // Three login requests but two logins: the server does not count the refused one.
    EXPECT_EQ(sim->anmeldungen(), 2);
    // The reactivation brings the subscription back.
    bool kurse = false;
    for (const Gelesen& g : lauf(2'000)) kurse |= g.symbol == "SAP.xe";
    EXPECT_TRUE(kurse);
}

TEST_F(FeedlinkTcp, SplitAndJoinedMessages) {
    starteSim();
    ASSERT_EQ(meldeAn(), 1);
    sim->setzeAdminStumm(true);
    lauf(100);
    const Bytes a =
        sim->datennachricht(Marktblock(1, 1, 1, 213).symbol("A.xe").ganz(3, 1).bytes(), 1);
    const Bytes b =
        sim->datennachricht(Marktblock(1, 1, 1, 213).symbol("B.xe").ganz(3, 2).bytes(), 1);

    // A message in three pieces comes out whole once its last byte is there.
    sim->sendeRoh(Bytes(a.begin(), a.begin() + 3));
    EXPECT_TRUE(liesAlles().empty());
    sim->sendeRoh(Bytes(a.begin() + 3, a.end() - 1));
    EXPECT_TRUE(liesAlles().empty());
    sim->sendeRoh(Bytes(a.end() - 1, a.end()));
    auto v = liesAlles();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].symbol, "A.xe");

    // Messages that arrive together come out one per read, in order.
    Bytes zusammen = b;
    zusammen.insert(zusammen.end(), a.begin(), a.end());
    // Only five bytes of the third message, which cuts through its length word. They must outlast
    // the read that returns 0, since the rest is sent without them.
    zusammen.insert(zusammen.end(), b.begin(), b.begin() + 5);
    sim->sendeRoh(zusammen);
    EXPECT_GT(TApiReadRecord(puffer.satz()), 0);
    EXPECT_EQ(puffer.symbol(), "B.xe");
    EXPECT_GT(TApiReadRecord(puffer.satz()), 0);
    EXPECT_EQ(puffer.symbol(), "A.xe");
    EXPECT_EQ(TApiReadRecord(puffer.satz()), 0);
    sim->sendeRoh(Bytes(b.begin() + 5, b.end()));
    EXPECT_GT(TApiReadRecord(puffer.satz()), 0);
    EXPECT_EQ(puffer.symbol(), "B.xe");
}

TEST_F(FeedlinkTcp, CompressedMessagesAreExpanded) {
    auto e = einstellungen();
    e.kompressionAb = 64;
    starteSim(e);
    ASSERT_EQ(meldeAn(), 1);
    sim->setzeAdminStumm(true);
    lauf(100);
    Marktblock m(2, 1, 1, 213);
    m.symbol("SAP.xe");
    // 30 fields of 100 equal letters give over 3000 bytes that compress well and still fit in one
    // expanded message. The letters start again at "a" after 26 fields.
    for (int i = 0; i < 30; ++i)
        m.text(std::uint16_t(300 + i), std::string(100, char('a' + i % 26)));
    const Bytes n = sim->datennachricht(m.bytes(), 1);
    // Makes sure the message really travels compressed; sent plain, it would pass the checks below
    // without touching the expansion.
    ASSERT_TRUE(tcp::lies16(n.data() + 4) & tcp::KomprimiertBit);
    ASSERT_LT(n.size(), 1000u);
    sim->sendeRoh(n);
    const auto v = liesAlles();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(std::memcmp(sitzung().rawBlock, m.bytes().data(), m.bytes().size()), 0);
    EXPECT_EQ(felder(reinterpret_cast<const TApiRecord*>(v[0].satz.data())).size(), 30u);
}

// A compressed message: header with bit 15 and the deflated bytes.
Bytes komprimiert(std::uint16_t art, const Bytes& rest) {
    // The length word counts the compressed bytes and the 6 bytes of header, with bit 15 set on
    // top. An empty result is taken as a failure and ends the program, because the fatal
    // assertions of GoogleTest need a function that returns void.
    Bytes z = komprimiere(rest.data(), rest.size());
    if (z.empty()) std::abort();
    return Fixture{}.u16(art).u16(1).u16(std::uint16_t((z.size() + 6) | 0x8000)).bytes(z).b;
}

TEST_F(FeedlinkTcp, MalformedFramesEndInLinesNotInACrash) {
    struct Fall {
        const char* name;
        Bytes bytes;
        const char* zeile;
        bool bricht;  // the stream cannot be read on
    };
    const Bytes kurz = Fixture{}.u16(128).u16(1).u16(3).b;
    const Bytes lang = Fixture{}.u16(128).u16(1).u16(5000).nullen(4994).b;
    Bytes muell(200);
    for (std::size_t i = 0; i < muell.size(); ++i) muell[i] = std::uint8_t(i * 37 + 11);
    const Bytes schrott =
        Fixture{}.u16(128).u16(1).u16(std::uint16_t((muell.size() + 6) | 0x8000)).bytes(muell).b;
    // A wrong length breaks the stream, as nothing tells where the next message starts; error 71
    // is EPROTO on Linux. The other cases have a true length, so the bad message can be dropped
    // and the next one found. Expanding to 5000 bytes reports that size, while 9000 exceeds 8192
    // and reports 65535 as garbage does. The payload case claims 50 bytes where 4 follow the
    // header.
    const Fall faelle[] = {
        {"Länge unter 6", kurz, "Network error -71\n", true},
        {"Länge über 4096", lang, "Network error -71\n", true},
        {"Kompression kaputt", schrott, "CX Decompression error 65535", false},
        {"ausgepackt über 4096", komprimiert(128, Bytes(5000, 'x')), "CX Decompression error 5000",
         false},
        {"ausgepackt über 8192", komprimiert(128, Bytes(9000, 'x')), "CX Decompression error 65535",
         false},
        {"Nutzlast länger als Nachricht", Fixture{}.u16(128).u16(1).u16(12).u16(50).nullen(4).b,
         "Datennachricht fehlerhaft (12 Bytes), verworfen\n", false},
        {"Handschlag ohne Nummer", Fixture{}.u16(133).u16(1).u16(6).b,
         "Nachricht 133 zu kurz (6 Bytes), verworfen\n", false},
        {"Übertragung ohne Namen", Fixture{}.u16(98).u16(1).u16(12).u32(1).nullen(2).b,
         "Dateiübertragung: Startnachricht zu kurz (12 Bytes), verworfen\n", false},
        {"Bestätigung abgeschnitten", Fixture{}.u16(2).u16(1).u16(7).nullen(1).b, nullptr, false},
    };
    starteSim();
    sim->setzeAdminStumm(true);
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        ASSERT_EQ(meldeAn(), 1);
        lauf(100);
        // Cleared after the login, so that a line from an earlier case cannot satisfy the search
        // below.
        spurtext().clear();
        sim->sendeRoh(f.bytes);
        // A good message behind it arrives unless the stream broke.
        sim->sendeRoh(sim->datennachricht(Marktblock(1, 1, 1, 213).symbol("OK.xe").bytes(), 1));
        const auto v = lauf(200);
        if (f.zeile) {
            EXPECT_NE(spurtext().find(f.zeile), std::string::npos) << spurtext();
        }
        EXPECT_EQ(v.size(), f.bricht ? 0u : 1u);
        SApiShutDown();
        lauf(100);
    }
}

// Messages of every kind the session reads, with random lengths and bytes,
// some marked compressed: lines and dropped messages, never a read outside a
// message (the sanitizer build checks that).
TEST_F(FeedlinkTcp, ARandomStreamOfMessagesIsReadSafely) {
    starteSim();
    sim->setzeAdminStumm(true);
    ASSERT_EQ(meldeAn(), 1);
    // The fixed seed gives the same stream in every run, so a failure can be repeated.
    std::mt19937 z(4711);
    const std::uint16_t arten[] = {2, 14, 78, 98, 99, 100, 114, 128, 133, 255, 7};
    int neu = 0;
    for (int i = 0; i < 400; ++i) {
        const std::uint16_t art = arten[z() % std::size(arten)];
        // Lengths run from 6 to 4096, so the frames themselves are valid and the stream can be
        // read on; what is random is the content. About a quarter may be long, the rest stay below
        // 66 bytes, where the checks for short messages matter.
        const std::size_t laenge = 6 + (z() % 4 == 0 ? z() % 4091 : z() % 60);
        Fixture f;
        f.u16(art).u16(1).u16(std::uint16_t(laenge | (z() % 8 == 0 ? 0x8000 : 0)));
        for (std::size_t k = 6; k < laenge; ++k) f.b.push_back(std::uint8_t(z()));
        // Data, transfer and handshake messages often with a fitting length field.
        if (laenge >= 8 && z() % 2)
            tcp::schreibe16(f.b.data() + 6, std::uint16_t(z() % (laenge - 7)));
        if (art == 99 && laenge >= 14 && z() % 2)
            tcp::schreibe16(f.b.data() + 12, std::uint16_t(laenge - 14));
        sim->sendeRoh(f.b);
        liesAlles();
        // A lost connection is left by a fresh login. The trace is cleared with it, or the old
        // error line would force a new login in each later round.
        if (!sitzung().connected || spurtext().find("Network error") != std::string::npos) {
            SApiShutDown();
            spurtext().clear();
            ASSERT_EQ(meldeAn(), 1);
            ++neu;
        }
    }
    // Still reading after all that.
    sim->sendeRoh(sim->datennachricht(Marktblock(1, 1, 1, 213).symbol("OK.xe").bytes(), 1));
    const auto v = liesAlles();
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v.back().symbol, "OK.xe");
    // Such losses must stay rare among the 400 messages; otherwise the test would mostly exercise
    // the login.
    EXPECT_LT(neu, 10);
}

TEST_F(FeedlinkTcp, OnePollHandlesABoundedNumberOfMessages) {
    starteSim();
    sim->setzeAdminStumm(true);
    ASSERT_EQ(meldeAn(), 1);
    lauf(100);
    for (int i = 0; i < 1000; ++i) sim->sendeLebenszeichen(std::uint16_t(i));
    // Moves all 1000 keep-alives out of the server's queue before the first poll, so that the
    // limit on one poll decides how many are handled and not the sending. The clock stands still
    // here.
    for (int i = 0; i < 100 && sim->wartend() > 0; ++i) sim->takt();
    const std::size_t vorher = eingaenge(15).size();
    // No record comes out, yet the poll has worked: each keep-alive it handled shows as one answer
    // at the server.
    EXPECT_EQ(TApiReadAndDropRecord(), 0);
    sim->takt();
    EXPECT_EQ(eingaenge(15).size() - vorher, std::size_t(TcpSitzung::MaxNachrichtenJeAufruf));
    // The rest with the next polls.
    for (int i = 0; i < 20; ++i) {
        TApiReadAndDropRecord();
        sim->takt();
    }
    EXPECT_EQ(eingaenge(15).size() - vorher, 1000u);
}

// A server that logs every client in (asking for the plain login and
// acknowledging it at once), then floods it with keep-alives and never reads.
class Flutserver {
  public:
    Flutserver() {
        lauscher_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // A small window: the answers pile up in the client, not in the kernel.
        const int klein = 4096;
        ::setsockopt(lauscher_, SOL_SOCKET, SO_RCVBUF, &klein, sizeof klein);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t l = sizeof a;
        // The address was left with port 0, so the system picks a free one and getsockname reads
        // it back. A fixed port could already be in use.
        if (::bind(lauscher_, reinterpret_cast<sockaddr*>(&a), l) != 0 ||
            ::listen(lauscher_, 4) != 0 ||
            ::getsockname(lauscher_, reinterpret_cast<sockaddr*>(&a), &l) != 0)
            std::abort();
        port_ = ntohs(a.sin_port);
    }
    ~Flutserver() {
        if (kunde_ >= 0) ::close(kunde_);
        ::close(lauscher_);
    }
    int port() const { return port_; }
    int anmeldungen = 0;

    void takt() {
        const int fd = ::accept4(lauscher_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            // One client at a time: a new one replaces the old. What was still queued for the old
            // one is dropped, since it may begin in the middle of a message and would spoil the
            // new stream.
            if (kunde_ >= 0) ::close(kunde_);
            kunde_ = fd;
            aus_.clear();
            ++anmeldungen;
            haenge(Fixture{}.u16(tcp::KlartextVerlangt).u16(0).u16(6).b);
            haenge(Fixture{}.u16(tcp::Anmeldebestaetigung).u16(1).u16(10).u16(0).u16(21).b);
        }
        schiebe();
    }
    void flute(int n) {
        for (int i = 0; i < n; ++i)
            haenge(Fixture{}.u16(tcp::Lebenszeichen).u16(1).u16(84).u16(7).nullen(76).b);
        schiebe();
    }

  private:
    void haenge(const Bytes& b) { aus_.insert(aus_.end(), b.begin(), b.end()); }
    void schiebe() {
        if (kunde_ < 0 || aus_.empty()) return;
        // The socket may take only part of the bytes. Just that part is removed, so a cut message
        // goes on where it stopped at the next call. MSG_NOSIGNAL turns a closed connection into
        // an error return, where SIGPIPE would end the test program.
        const ssize_t n = ::send(kunde_, aus_.data(), aus_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) aus_.erase(aus_.begin(), aus_.begin() + n);
    }
    int lauscher_ = -1, kunde_ = -1, port_ = 0;
    Bytes aus_;
};

TEST_F(FeedlinkTcp, AServerThatDoesNotReadBreaksTheConnection) {
    Flutserver server;
    uhr.pumpe = [&] { server.takt(); };
    // A queue of 64 KiB is soon full: 20 keep-alives a round call for 20 * 84 = 1680 bytes of
    // answers, so about 39 rounds fill it once the kernel takes no more. The number of rounds
    // below is just an upper bound.
    setzeFernverbindung(std::make_unique<TcpSitzung>(64 * 1024));
    ASSERT_EQ(SApiInitialize("demo", "demo", "127.0.0.1", server.port(), 16384), 1)
        << SApiGetLastError();
    for (int runde = 0; runde < 5000; ++runde) {
        server.flute(20);
        TApiReadAndDropRecord();
        if (spurtext().find("Network error") != std::string::npos) break;
    }
    // 105 is ENOBUFS on Linux, the error of the full send queue, also checked alone in the next
    // test.
    EXPECT_NE(spurtext().find("Network error -105\n"), std::string::npos) << spurtext();
    // The ordinary re-login follows.
    lauf(31'000);
    EXPECT_NE(spurtext().find("Reconnected to server"), std::string::npos) << spurtext();
    EXPECT_EQ(server.anmeldungen, 2);
}

// The send queue alone: a peer that reads nothing breaks the connection at the
// limit, with nothing more handed out; one that keeps reading, though never
// all it is sent, keeps it for as long as it likes.
TEST(FeedlinkNetz, TheSendQueueIsBounded) {
    constexpr std::size_t Grenze = 64 * 1024;
    int paar[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, paar), 0);
    const int klein = 8192;
    ::setsockopt(paar[0], SOL_SOCKET, SO_SNDBUF, &klein, sizeof klein);
    ::setsockopt(paar[1], SOL_SOCKET, SO_RCVBUF, &klein, sizeof klein);
    Netzverbindung v(paar[0], Grenze);
    const int peer = paar[1];
    const Bytes stueck(1000, 0x5A);
    std::uint8_t puffer[4096];
    // Takes at most n bytes and stops early when nothing is there, so the peer cannot block the
    // single thread of the test.
    auto liesBeimPeer = [&](std::size_t n) {
        while (n > 0) {
            const ssize_t r = ::recv(peer, puffer, std::min(n, sizeof puffer), MSG_DONTWAIT);
            if (r <= 0) break;
            n -= std::size_t(r);
        }
    };

    // Reading: 20 pieces ahead, then as much read as sent, 2000 times over.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(v.sende(stueck.data(), stueck.size()), 1000);
    for (int i = 0; i < 2000; ++i) {
        liesBeimPeer(stueck.size());
        ASSERT_EQ(v.sende(stueck.data(), stueck.size()), 1000) << i;
    }
    EXPECT_GT(v.wartend(), 0u);

    // Not reading: the limit is met, after which nothing is queued or handed out.
    const Bytes nachricht = Fixture{}.u16(tcp::Daten).u16(1).u16(9).u16(0).nullen(1).b;
    // This message is already waiting in the socket when the connection breaks. It could be
    // received, so the last check shows that a broken connection gives its error and not the
    // message.
    ASSERT_EQ(::send(peer, nachricht.data(), nachricht.size(), 0), long(nachricht.size()));
    long r = 0;
    std::size_t gesendet = 0;
    // The second condition ends the loop after four times the limit, should no error come.
    while ((r = v.sende(stueck.data(), stueck.size())) > 0 && gesendet < 4 * Grenze)
        gesendet += stueck.size();
    EXPECT_EQ(r, -ENOBUFS);
    EXPECT_LE(v.wartend(), Grenze);
    std::uint8_t m[tcp::MaxNachricht];
    EXPECT_EQ(v.empfange(m, sizeof m), -ENOBUFS);
    ::close(peer);
}

// Wiping is checked where it matters: in the session object's own bytes.
bool enthaelt(const Fernverbindung& f, std::string_view text) {
    // Searches the object's bytes over the size of TcpSitzung, not of the base class it is passed
    // as. The object must therefore be a TcpSitzung, which the caller asserts first. Text that the
    // object merely points to is not found.
    const auto* p = reinterpret_cast<const char*>(&f);
    return std::string_view(p, sizeof(TcpSitzung)).find(text) != std::string_view::npos;
}

TEST_F(FeedlinkTcp, ThePasswordIsKeptForTheReLoginOnly) {
    auto e = einstellungen();
    e.passwort = "Geheimnis-4711";
    starteSim(e);
    ASSERT_NE(dynamic_cast<TcpSitzung*>(&fern()), nullptr);
    ASSERT_EQ(meldeAn("demo", "Geheimnis-4711"), 1);
    // This also proves the search: only because it finds the password here do the later checks
    // that it is gone mean anything.
    EXPECT_TRUE(enthaelt(fern(), "Geheimnis-4711"));
    SApiShutDown();
    EXPECT_FALSE(enthaelt(fern(), "Geheimnis-4711"));

    // A failed login keeps nothing, also not of an earlier good one.
    ASSERT_EQ(meldeAn("demo", "Geheimnis-4711"), 1);
    SApiShutDown();
    EXPECT_EQ(meldeAn("demo", "Falsch-0815"), 0);
    EXPECT_FALSE(enthaelt(fern(), "Falsch-0815"));
    EXPECT_FALSE(enthaelt(fern(), "Geheimnis-4711"));
    SApiShutDown();

    // Never in a line or an error text.
    ASSERT_EQ(meldeAn("demo", "Geheimnis-4711"), 1);
    sim->trenneAlle();
    // 31 s take the session past the 30 s before a re-login. That login uses the kept password, so
    // it is a moment at which the password could slip into a line.
    lauf(31'000);
    EXPECT_NE(spurtext().find("Reconnected to server"), std::string::npos);
    EXPECT_EQ(spurtext().find("Geheimnis"), std::string::npos);
    EXPECT_EQ(std::string(SApiGetLastError()).find("Geheimnis"), std::string::npos);
}

}  // namespace
}  // namespace vqx::feedlink::test
