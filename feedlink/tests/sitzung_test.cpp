// The session frame: which initialisation is refused in which state, the
// presence checks and the replay waiver, the record size, the start and
// stop blocks, commands and requests.
#include <cstring>
#include <fstream>

#include "feedlinktest.h"

namespace vqx::feedlink::test {
namespace {

// The start and stop blocks differ only in their middle byte.
const Bytes Start = bytesAus({0x0A, 0x01, 0x00});
const Bytes Stop = bytesAus({0x0A, 0x02, 0x00});

using FeedlinkSession = FeedlinkTest;

enum class Modus { Lokal, Datenprogramm, Fern };

// Opens the given mode with a record size of 0, which selects the default of 4096. The default
// branch is the remote login.
std::int32_t oeffne(Modus m) {
    switch (m) {
        case Modus::Lokal:
            return TApiInitialize(0);
        case Modus::Datenprogramm:
            return CApiInitialize(0);
        default:
            return SApiInitialize("nutzer", "geheim", "127.0.0.1", 18000, 0);
    }
}

TEST_F(FeedlinkSession, InitialisationsAreRefusedWhileAnotherModeIsOpen) {
    struct Fall {
        Modus offen, versucht;
        std::int32_t erwartet;
    };
    // Only the same local mode may be opened twice. A second login is refused even over a remote
    // session, although the mode is the same.
    const Fall faelle[] = {
        {Modus::Lokal, Modus::Datenprogramm, 0}, {Modus::Fern, Modus::Lokal, 0},
        {Modus::Datenprogramm, Modus::Lokal, 0}, {Modus::Lokal, Modus::Fern, 0},
        {Modus::Datenprogramm, Modus::Fern, 0},  {Modus::Fern, Modus::Fern, 0},
        {Modus::Lokal, Modus::Lokal, 1},         {Modus::Datenprogramm, Modus::Datenprogramm, 1},
    };
    // Both programs are present, so a refusal can come only from the mode already open and not
    // from the presence check.
    lokal->feedServer = lokal->datenprogramm = true;
    for (const Fall& f : faelle) {
        // The tens digit is the open mode and the units digit the one tried: 20 is a local attempt
        // during a remote session.
        SCOPED_TRACE(int(f.offen) * 10 + int(f.versucht));
        ASSERT_EQ(oeffne(f.offen), 1);
        int anmeldungen = fern->anmeldungen, verbindungen = kanal.verbindungen;
        EXPECT_EQ(oeffne(f.versucht), f.erwartet);
        EXPECT_TRUE(sitzung().open);  // the session opened first stays open
        EXPECT_EQ(sitzung().remoteMode, f.offen == Modus::Fern);
        if (f.versucht == Modus::Fern) {
            EXPECT_EQ(fern->anmeldungen, anmeldungen);  // no login
        }
        if (f.erwartet == 0) {
            // Looked at for refusals only, since an accepted repeat is free to connect again.
            EXPECT_EQ(kanal.verbindungen, verbindungen);
        }
        // This one call ends a session of any of the three modes.
        SApiShutDown();
        EXPECT_FALSE(sitzung().open);
        EXPECT_FALSE(sitzung().remoteMode);
    }
}

TEST_F(FeedlinkSession, LocalModesNeedTheirProgramOrAReplayFile) {
    // The fixture starts with neither program present, so both local modes fail here.
    EXPECT_EQ(TApiInitialize(0), 0);
    EXPECT_EQ(CApiInitialize(0), 0);
    EXPECT_FALSE(sitzung().open);
    EXPECT_FALSE(sitzung().dataProgramMode);

    { std::ofstream(pfad("leer.dat")); }
    // The file only has to exist; an empty one is enough for the waiver.
    ASSERT_EQ(TApiEmulateFeedServer(pfad("leer.dat").c_str()), 1);
    EXPECT_EQ(TApiInitialize(0), 1);
    TApiShutDown();
    EXPECT_FALSE(sitzung().replayWaiver);  // the waiver ends with the session...
    EXPECT_EQ(TApiInitialize(0), 0);       // ...so the next needs the program again
    // The switch outlives the session, unlike the waiver, and is cleared further down by
    // TApiRealtimeFeedServer.
    EXPECT_TRUE(sitzung().replaySwitch);
    // An empty path is accepted and grants a new waiver, which serves the data program mode just
    // as well.
    EXPECT_EQ(TApiEmulateFeedServer(""), 1);
    EXPECT_EQ(CApiInitialize(0), 1);
    EXPECT_TRUE(sitzung().dataProgramMode);
    TApiShutDown();
    EXPECT_EQ(TApiRealtimeFeedServer(), 1);
    EXPECT_FALSE(sitzung().replaySwitch);

    // A path that cannot be found is refused and grants no waiver, so the next initialisation
    // fails as if it had not been called.
    EXPECT_EQ(TApiEmulateFeedServer(pfad("fehlt.dat").c_str()), 0);
    EXPECT_FALSE(sitzung().replayWaiver);
    EXPECT_EQ(TApiInitialize(0), 0);
}

TEST_F(FeedlinkSession, ARefusedConnectionLeavesTheSessionClosed) {
    lokal->feedServer = lokal->datenprogramm = true;
    // The presence check passes, and only the connection itself fails.
    lokal->verbindbar = false;
    EXPECT_EQ(TApiInitialize(2000), 0);
    EXPECT_EQ(CApiInitialize(2000), 0);
    EXPECT_FALSE(sitzung().open);
    EXPECT_FALSE(sitzung().dataProgramMode);
    // The 2000 asked for must not survive a failed attempt.
    EXPECT_EQ(sitzung().recordLimit, 4096);
    EXPECT_TRUE(kanal.gesendet.empty());
}

TEST_F(FeedlinkSession, ConnectingDrainsTheServerThenSendsTheStartBlock) {
    lokal->datenprogramm = true;
    // Blocks waiting from before the connection. They are thrown away, so the read at the end
    // finds nothing.
    kanal.eingang = {bytesAus({1, 2, 3}), bytesAus({4})};
    ASSERT_EQ(CApiInitialize(0), 1);
    EXPECT_TRUE(lokal->letzteVerbindungDatenprogramm);
    EXPECT_TRUE(kanal.eingang.empty());
    ASSERT_EQ(kanal.gesendet.size(), 1u);
    EXPECT_EQ(kanal.gesendet[0], Start);
    Bytes satz(4096);
    EXPECT_EQ(TApiReadRecord(reinterpret_cast<TApiRecord*>(satz.data())), 0);
}

// A feed that never runs dry: the drain gives up after a bounded number of
// blocks or a bounded time, and the session opens all the same.
TEST_F(FeedlinkSession, DrainingABusyServerEnds) {
    struct Fall {
        const char* name;
        std::int64_t msJeBlock;
        std::size_t verworfen;
    };
    // In the first case the clock stands still and only the block count can end the drain, at
    // 4096. In the second each block takes 1 ms, and block 2001 is the first to bring the time
    // above 2000 ms.
    const Fall faelle[] = {{"schnell", 0, 4096}, {"langsam", 1, 2001}};
    lokal->datenprogramm = true;
    TApiSetPrintf(fangeSpur);
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        std::size_t geliefert = 0;
        // Runs ahead of each delivery and refills the empty queue, so the channel never looks
        // drained.
        kanal.vorLieferung = [&] {
            uhr.ms += f.msJeBlock;
            if (kanal.eingang.empty() && geliefert < 100'000) {  // a failing run still ends
                kanal.eingang.push_back(bytesAus({1, 2, 3}));
                ++geliefert;
            }
        };
        spurtext().clear();
        kanal.gesendet.clear();
        ASSERT_EQ(CApiInitialize(0), 1);
        // Blocks made less blocks still queued are those the drain took, even if the last one made
        // was never fetched.
        EXPECT_EQ(geliefert - kanal.eingang.size(), f.verworfen);
        EXPECT_EQ(spurtext(), "Verbindungsaufbau: nach " + std::to_string(f.verworfen) +
                                  " verworfenen Blöcken wird nicht weiter geleert\n");
        ASSERT_EQ(kanal.gesendet.size(), 1u);
        EXPECT_EQ(kanal.gesendet[0], Start);
        // The hook refers to variables of this round and must be removed before they go out of
        // scope.
        kanal.vorLieferung = nullptr;
        kanal.eingang.clear();
        TApiShutDown();
    }
}

TEST_F(FeedlinkSession, TwoShutDownsSendOneStopBlock) {
    oeffneLokal();
    EXPECT_EQ(TApiShutDown(), 0);
    EXPECT_EQ(CApiShutDown(), 0);
    // The whole list can be compared because oeffneLokal leaves nothing in it, not even the start
    // block.
    EXPECT_EQ(kanal.gesendet, std::vector<Bytes>{Stop});
    EXPECT_EQ(kanal.trennungen, 1);
    EXPECT_FALSE(sitzung().connected);
}

TEST_F(FeedlinkSession, ShutDownWithoutSessionDoesNoHarm) {
    EXPECT_EQ(TApiShutDown(), 0);
    // The two shutdown calls answer differently: the remote one gives 1 even when there was
    // nothing to close.
    EXPECT_EQ(SApiShutDown(), 1);
    EXPECT_TRUE(kanal.gesendet.empty());
}

TEST_F(FeedlinkSession, RecordSize) {
    lokal->feedServer = true;
    // 43 is one byte short of a record with a single entry, 37 + 7 = 44, which is the smallest
    // size accepted.
    for (std::int32_t groesse : {1, 20, 43, -1, -4096}) {
        SCOPED_TRACE(groesse);
        EXPECT_EQ(TApiInitialize(groesse), 0);
        EXPECT_EQ(CApiInitialize(groesse), 0);
        EXPECT_EQ(SApiInitialize("u", "p", "127.0.0.1", 18000, groesse), 0);
        EXPECT_FALSE(sitzung().open);
        EXPECT_FALSE(sitzung().remoteMode);
    }
    ASSERT_EQ(TApiInitialize(44), 1);
    EXPECT_EQ(sitzung().recordLimit, 44);
    // No shutdown in between: initialising an open session again replaces its limit.
    ASSERT_EQ(TApiInitialize(2000), 1);
    EXPECT_EQ(sitzung().recordLimit, 2000);
    TApiShutDown();
    EXPECT_EQ(sitzung().recordLimit, 4096);
    // Shows that 2000 is forgotten at shutdown, as the following 0 leads to 4096 and not to the
    // last size used.
    ASSERT_EQ(TApiInitialize(2000), 1);
    TApiShutDown();
    ASSERT_EQ(TApiInitialize(0), 1);
    EXPECT_EQ(sitzung().recordLimit, 4096);
}

TEST_F(FeedlinkSession, RemoteSessionLogsInThenStartsAndShakesHands) {
    ASSERT_EQ(SApiInitialize("nutzer", "geheim", "127.0.0.1", 18000, 16384), 1);
    EXPECT_TRUE(sitzung().open && sitzung().dataProgramMode && sitzung().remoteMode);
    EXPECT_EQ(sitzung().recordLimit, 16384);
    ASSERT_EQ(kanal.gesendet.size(), 2u);
    // The order counts: the start block goes out before the handshake. Blocks of the remote
    // session land in the same list as those of the local channel.
    EXPECT_EQ(kanal.gesendet[0], Start);
    EXPECT_EQ(kanal.gesendet[1], Kommandoblock("qsinternal/handshake"));
    EXPECT_EQ(kanal.verbindungen, 0);  // the local channel is not touched

    EXPECT_EQ(SApiShutDown(), 1);
    EXPECT_EQ(kanal.gesendet.back(), Stop);
    EXPECT_EQ(fern->schliessungen, 1);
    EXPECT_FALSE(sitzung().remoteMode);
}

// After a failed login a local initialisation reaches the local channel,
// not the closed TCP session.
TEST_F(FeedlinkSession, AFailedLoginLeavesTheRemoteMode) {
    // The login is turned down by the server, so the mode flags set for it have to be taken back.
    fern->annehmen = false;
    EXPECT_EQ(SApiInitialize("nutzer", "falsch", "127.0.0.1", 18000, 0), 0);
    EXPECT_STREQ(SApiGetLastError(), "Login Error: 3");
    EXPECT_FALSE(sitzung().open);
    EXPECT_FALSE(sitzung().dataProgramMode);
    EXPECT_FALSE(sitzung().remoteMode);

    lokal->feedServer = true;
    ASSERT_EQ(TApiInitialize(0), 1);
    EXPECT_EQ(kanal.verbindungen, 1);
    // Reading a record back proves that the session really uses the local channel, which the flags
    // alone would not.
    kanal.eingang.push_back(Marktblock(0, 1, 1, 1).symbol("ABC").bytes());
    Satzpuffer p;
    EXPECT_GT(TApiReadRecord(p.satz()), 0);
    EXPECT_EQ(p.symbol(), "ABC");
    TApiShutDown();
    EXPECT_EQ(kanal.trennungen, 1);
    EXPECT_STREQ(SApiGetLastError(), "Login Error: 3");  // the reason stays readable
}

TEST_F(FeedlinkSession, WithoutAServerALoginFailsLikeARefusedConnection) {
    // With no connection object at all, the caller gets the same kind of message as for a refused
    // connection.
    setzeFernverbindung(nullptr);
    EXPECT_EQ(SApiInitialize("nutzer", "geheim", "127.0.0.1", 18000, 0), 0);
    EXPECT_STREQ(SApiGetLastError(),
                 "Login Error: Unable to connect to QuoteSpeed server. Network error = 111");
    // An empty host is reported as a bad parameter and not as a network error.
    EXPECT_EQ(SApiInitialize("nutzer", "geheim", "", 18000, 0), 0);
    EXPECT_STREQ(SApiGetLastError(), "Invalid Parameter");
    SApiShutDown();
    setzeLokalverbindung(nullptr);
    EXPECT_EQ(TApiInitialize(0), 0);
    EXPECT_EQ(CApiInitialize(0), 0);
}

TEST_F(FeedlinkSession, CommandsUpTo255Characters) {
    oeffneLokal();
    const std::string lang(255, 'x');
    EXPECT_EQ(TApiSendCommand(lang.c_str()), 1);
    ASSERT_EQ(kanal.gesendet.size(), 1u);
    // 255 characters and 4 bytes around them. One character more is refused outright and not cut.
    EXPECT_EQ(kanal.gesendet[0].size(), 259u);
    EXPECT_EQ(kanal.gesendet[0], Kommandoblock(lang));

    EXPECT_EQ(TApiSendCommand((lang + "x").c_str()), 0);
    EXPECT_EQ(TApiSendCommand(""), 0);
    EXPECT_EQ(TApiSendCommand(nullptr), 0);
    EXPECT_EQ(kanal.gesendet.size(), 1u);

    // Handed on whether or not the transport takes it.
    TApiShutDown();
    EXPECT_EQ(TApiSendCommand("symbolrequest /deactall"), 1);
    EXPECT_EQ(kanal.gesendet.size(), 2u);  // the stop block only
}

TEST_F(FeedlinkSession, RequestBlocksAndTheirPreconditions) {
    std::uint8_t symbolanfrage[28], datenbankanfrage[26];
    // Different values in every position, and other ranges for the two requests, make a shifted or
    // swapped copy visible.
    for (int i = 0; i < 28; ++i) symbolanfrage[i] = std::uint8_t(i + 1);
    for (int i = 0; i < 26; ++i) datenbankanfrage[i] = std::uint8_t(0x80 + i);

    EXPECT_EQ(CApiSymbolRequest(symbolanfrage), 0);  // no session
    oeffneLokal();
    EXPECT_EQ(CApiSymbolRequest(symbolanfrage), 0);  // not the data program mode
    EXPECT_EQ(CApiDbaseRequest(datenbankanfrage), 0);
    EXPECT_TRUE(kanal.gesendet.empty());
    TApiShutDown();

    lokal->datenprogramm = true;
    ASSERT_EQ(CApiInitialize(0), 1);
    // Removes the start block, so the comparison at the end sees requests only.
    kanal.gesendet.clear();
    EXPECT_EQ(CApiSymbolRequest(symbolanfrage), 1);
    EXPECT_EQ(CApiDbaseRequest(datenbankanfrage), 1);
    EXPECT_EQ(CApiSymbolRequest(nullptr), 0);
    TApiLoadFeedFile("C:\\feeds\\tag.dat");
    // Neither the empty nor the null path sends anything; the final list holds one load block.
    TApiLoadFeedFile("");
    TApiLoadFeedFile(nullptr);

    // A head of three bytes, then the caller's bytes unchanged. The calls take no length, so the
    // caller must supply 28 bytes for a symbol request and 26 for a database request.
    Bytes symbol = bytesAus({0xFF, 0xFA, 0x06});
    symbol.insert(symbol.end(), symbolanfrage, symbolanfrage + 28);
    Bytes datenbank = bytesAus({0xFF, 0xFA, 0x07});
    datenbank.insert(datenbank.end(), datenbankanfrage, datenbankanfrage + 26);
    Bytes laden = bytesAus({0x3C, 0x07});
    const std::string pfadtext = "C:\\feeds\\tag.dat";
    laden.insert(laden.end(), pfadtext.begin(), pfadtext.end());
    // The path goes out with its closing zero.
    laden.push_back(0);
    EXPECT_EQ(kanal.gesendet, (std::vector<Bytes>{symbol, datenbank, laden}));
    EXPECT_EQ(symbol.size(), 31u);
    EXPECT_EQ(datenbank.size(), 29u);
}

TEST_F(FeedlinkSession, ABrokenLocalChannelEndsTheConnection) {
    oeffneLokal();
    // The failure shows up at the next read, which gives no record and disconnects.
    kanal.kaputt = true;
    Bytes satz(4096);
    EXPECT_EQ(TApiReadRecord(reinterpret_cast<TApiRecord*>(satz.data())), 0);
    EXPECT_FALSE(sitzung().connected);
    EXPECT_EQ(kanal.trennungen, 1);
    // The channel works again from here, so the silence that follows comes from the lost
    // connection and not from the broken channel.
    kanal.kaputt = false;
    EXPECT_EQ(TApiSendCommand("x"), 1);
    EXPECT_TRUE(kanal.gesendet.empty());  // not connected: nothing goes out
    TApiShutDown();
    EXPECT_TRUE(kanal.gesendet.empty());  // and no stop block
}

TEST_F(FeedlinkSession, VersionsAndCallback) {
    EXPECT_STREQ(TApiGetVersion(), "1.17/31.03.04");
    EXPECT_STREQ(TApiGetEag2TfVersion(), "1.50/03.07.03");
    EXPECT_STREQ(TApiGetRpcVersion(), "1.30/12.05.00");
    EXPECT_STREQ(TApiGetFeedServerVersion(), "N/A");
    // The return value is the callback now in force, not the one before: setting null below
    // returns null although a callback was in place.
    EXPECT_EQ(TApiSetPrintf(fangeSpur), &fangeSpur);
    EXPECT_EQ(sitzung().printCallback, &fangeSpur);
    EXPECT_EQ(TApiSetPrintf(nullptr), nullptr);
    EXPECT_EQ(sitzung().printCallback, nullptr);
}

TEST_F(FeedlinkSession, SessionlessExportsGiveZero) {
    Bytes satz(4096);
    auto* r = reinterpret_cast<TApiRecord*>(satz.data());
    // A valid block, so the zero from converting it can only come from the missing session.
    const Bytes block = Marktblock(0, 1, 1, 1).symbol("ABC").bytes();
    EXPECT_EQ(TApiReadRecord(r), 0);
    EXPECT_EQ(TApiReadAndDropRecord(), 0);
    EXPECT_EQ(TApiConvertRecord(r, block.data(), std::int32_t(block.size())), 0);
    EXPECT_EQ(TApiSetMarketFlag(5, 0), 0);
    EXPECT_EQ(TApiSetNewsFlag(95, 0), 0);
    EXPECT_EQ(TApiSetMessageFlag(1, 0), 0);
    EXPECT_EQ(TApiSetSecurityFlag(1, 0), 0);
    EXPECT_EQ(TApiSetFieldFlag(1, 0), 0);
    // The flag call asked for 0, but without a session the filter keeps its 1.
    EXPECT_EQ(sitzung().marketFilter[5], 1);
    EXPECT_EQ(sitzung().bloecke, 0u);
}

}  // namespace
}  // namespace vqx::feedlink::test
