// Feed dump files: recording byte for byte, replay with and without header,
// end of file and rewinding, the read delay, truncated and oversized blocks,
// long paths.
#include <fstream>
#include <iterator>

#include "feedlinktest.h"

namespace vqx::feedlink::test {
namespace {

Bytes block(std::size_t laenge, std::uint8_t fuellung) {
    Bytes b(laenge, fuellung);
    b[0] = 77;  // a kind that decodes to nothing but is recorded
    return b;
}

Bytes lies(const std::string& pfad) {
    std::ifstream f(pfad, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

void schreibe(const std::string& pfad, const Bytes& b) {
    std::ofstream(pfad, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// header + 10, 20 and 30 bytes, as the library records them.
Bytes dreiBloecke(std::uint32_t flags = 1) {
    Bytes d = bytesAus(
        {0xFE, 0xFD, 0x01, 0x00, 0x10, 0, 0, 0, int(flags), 0, 0, 0, 0x00, 0xF1, 0x53, 0x65});
    for (auto [n, f] : {std::pair{10, 0xA1}, {20, 0xB2}, {30, 0xC3}}) {
        d.push_back(std::uint8_t(n));
        d.push_back(0);
        Bytes b = block(std::size_t(n), std::uint8_t(f));
        d.insert(d.end(), b.begin(), b.end());
    }
    return d;
}

class FeedlinkDump : public FeedlinkTest {
  protected:
    // The lengths of the next reads, and what they printed.
    std::vector<int> lese(int anzahl, std::string* ausgabe = nullptr) {
        std::vector<int> r;
        ::testing::internal::CaptureStdout();
        for (int i = 0; i < anzahl; ++i) r.push_back(TApiReadAndDropRecord());
        std::string aus = ::testing::internal::GetCapturedStdout();
        if (ausgabe) *ausgabe = aus;
        return r;
    }
    // Decodes (and so records) what the replay gives, up to its end.
    void dekodiereAlles() {
        ::testing::internal::CaptureStdout();
        Satzpuffer p;
        for (int i = 0; i < 4; ++i) TApiReadRecord(p.satz());
        ::testing::internal::GetCapturedStdout();
    }
    void spieleAb(const std::string& datei) {
        ASSERT_EQ(TApiEmulateFeedServer(datei.c_str()), 1);
        ASSERT_EQ(TApiInitialize(0), 1);
    }
};

TEST_F(FeedlinkDump, RecordingByteForByte) {
    oeffneLokal();
    ASSERT_EQ(TApiSaveDataToFile(1, "aufnahme.dat"), 0);
    Satzpuffer p;
    for (auto [n, f] : {std::pair{10, 0xA1}, {20, 0xB2}, {30, 0xC3}})
        p.dekodiere(block(std::size_t(n), std::uint8_t(f)));
    EXPECT_EQ(TApiSaveDataToFile(0, nullptr), 0);
    const Bytes d = lies(pfad("aufnahme.dat"));
    EXPECT_EQ(d.size(), 82u);
    EXPECT_EQ(d, dreiBloecke());
    EXPECT_FALSE(sitzung().aufzeichnung.ein);
}

TEST_F(FeedlinkDump, ReplayThenEndOfFile) {
    schreibe(pfad("feedin.dat"), dreiBloecke());
    spieleAb("");  // the default name, in the current folder
    std::string aus;
    EXPECT_EQ(lese(3), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(Bytes(sitzung().rawBlock, sitzung().rawBlock + 30), block(30, 0xC3));
    EXPECT_EQ(lese(3, &aus), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(aus, "EOF dump file feedin.dat reached\n");
    EXPECT_TRUE(sitzung().connected);
    TApiShutDown();
    EXPECT_FALSE(sitzung().connected);
    EXPECT_TRUE(sitzung().replaySwitch);  // until the live feed is chosen again
    TApiRealtimeFeedServer();
    EXPECT_FALSE(sitzung().replaySwitch);
}

TEST_F(FeedlinkDump, RewindFlag) {
    schreibe(pfad("ring.dat"), dreiBloecke(0x41));
    spieleAb(pfad("ring.dat"));
    std::string aus;
    EXPECT_EQ(lese(5, &aus), (std::vector<int>{10, 20, 30, 0, 10}));
    EXPECT_EQ(aus, "Rewinding dump file " + pfad("ring.dat") + "\n");
}

TEST_F(FeedlinkDump, HeaderlessFileAndTickCounts) {
    schreibe(pfad("roh.dat"), bytesAus({3, 0, 77, 'b', 'c', 1, 0, 77}));
    spieleAb(pfad("roh.dat"));
    std::string aus;
    EXPECT_EQ(lese(3, &aus), (std::vector<int>{3, 1, 0}));
    EXPECT_EQ(aus, "EOF dump file " + pfad("roh.dat") + " reached\n");
    TApiShutDown();

    // Flag 20 hex: a tick count after each length, ignored; offset 20.
    Bytes d = bytesAus({0xFE, 0xFD, 1, 0, 20, 0, 0, 0, 0x21, 0, 0, 0, 0,  0,
                        0,    0,    9, 9, 9,  9, 2, 0, 1,    2, 3, 4, 77, 5});
    schreibe(pfad("ticks.dat"), d);
    spieleAb(pfad("ticks.dat"));
    EXPECT_EQ(lese(1), std::vector<int>{2});
    EXPECT_EQ(sitzung().rawBlock[0], 77);
    EXPECT_EQ(sitzung().rawBlock[1], 5);
}

TEST_F(FeedlinkDump, ReadDelayOnTheSettableClock) {
    schreibe(pfad("feedin.dat"), dreiBloecke());
    EXPECT_EQ(TApiSetReadDelay(500), 500);
    spieleAb("");
    EXPECT_EQ(lese(1), std::vector<int>{0});  // right after opening
    uhr.ms += 499;
    EXPECT_EQ(lese(1), std::vector<int>{0});
    uhr.ms += 1;
    EXPECT_EQ(lese(2), (std::vector<int>{10, 0}));  // the position waits with the clock
    uhr.ms += 500;
    EXPECT_EQ(lese(1), std::vector<int>{20});
}

TEST_F(FeedlinkDump, ReplayedBlocksAreRecordedAgain) {
    schreibe(pfad("feedin.dat"), dreiBloecke());
    TApiSaveDataToFile(1, "nochmal.dat");
    uhr.sekunden = 1'700'000'000;
    spieleAb("");
    Satzpuffer p;
    for (int i = 0; i < 4; ++i) TApiReadRecord(p.satz());
    TApiShutDown();  // closes the recording, which stays on
    EXPECT_EQ(lies(pfad("nochmal.dat")), dreiBloecke());
    EXPECT_TRUE(sitzung().aufzeichnung.ein);

    // The next session's first block starts the file anew.
    ASSERT_EQ(TApiEmulateFeedServer(""), 1);
    ASSERT_EQ(TApiInitialize(0), 1);
    TApiReadRecord(p.satz());
    TApiSaveDataToFile(0, nullptr);
    EXPECT_EQ(lies(pfad("nochmal.dat")).size(), 16u + 12);
}

// Recording into the file being replayed, under any name of it, would empty
// it after the first block: refused, the replay goes on undisturbed.
TEST_F(FeedlinkDump, RecordingIntoTheReplayedFileIsRefused) {
    schreibe(pfad("feedin.dat"), dreiBloecke());
    uhr.sekunden = 1'600'000'000;  // a recording would differ from the file in its header
    std::filesystem::create_hard_link(pfad("feedin.dat"), pfad("verweis.dat"));
    TApiSetPrintf(fangeSpur);
    for (const std::string ziel : {"feedin.dat", "./feedin.dat", "verweis.dat"}) {
        SCOPED_TRACE(ziel);
        spurtext().clear();
        ASSERT_EQ(TApiSaveDataToFile(1, ziel.c_str()), 0);
        spieleAb("");
        dekodiereAlles();
        TApiShutDown();
        EXPECT_EQ(lies(pfad("feedin.dat")), dreiBloecke());
        EXPECT_EQ(spurtext(), "Aufzeichnung in \"" + ziel +
                                  "\" abgelehnt: die Datei wird wiedergegeben\n");
        EXPECT_FALSE(sitzung().aufzeichnung.ein);
    }
    // Another file records as before while the replay runs.
    TApiSaveDataToFile(1, "andere.dat");
    spieleAb("");
    dekodiereAlles();
    TApiShutDown();
    EXPECT_EQ(lies(pfad("andere.dat")).size(), 82u);
}

TEST_F(FeedlinkDump, SecondSwitchOnKeepsTheOpenFile) {
    oeffneLokal();
    Satzpuffer p;
    EXPECT_EQ(TApiSaveDataToFile(1, "erste.dat"), 0);
    EXPECT_EQ(TApiSaveDataToFile(1, "zweite.dat"), 0);  // no file open yet: the path changes
    p.dekodiere(block(5, 1));
    EXPECT_NE(TApiSaveDataToFile(1, "dritte.dat"), 0);
    p.dekodiere(block(6, 2));
    EXPECT_FALSE(std::filesystem::exists(pfad("erste.dat")));
    EXPECT_FALSE(std::filesystem::exists(pfad("dritte.dat")));
    TApiShutDown();
    EXPECT_EQ(lies(pfad("zweite.dat")).size(), 16u + 7 + 8);
    oeffneLokal();
    p.dekodiere(block(7, 3));
    TApiSaveDataToFile(0, nullptr);
    EXPECT_EQ(lies(pfad("dritte.dat")).size(), 16u + 9);
}

TEST_F(FeedlinkDump, TruncatedLastBlockIsTheEndOfTheFile) {
    Bytes d = dreiBloecke();
    d.resize(d.size() - 1);  // the 30-byte block lacks its last byte
    schreibe(pfad("kurz.dat"), d);
    spieleAb(pfad("kurz.dat"));
    std::string aus;
    EXPECT_EQ(lese(4, &aus), (std::vector<int>{10, 20, 0, 0}));
    EXPECT_EQ(aus, "EOF dump file " + pfad("kurz.dat") + " reached\n");
    TApiShutDown();

    d.resize(16 + 12 + 1);  // a length prefix cut in half
    schreibe(pfad("kurz.dat"), d);
    spieleAb(pfad("kurz.dat"));
    EXPECT_EQ(lese(2), (std::vector<int>{10, 0}));
}

TEST_F(FeedlinkDump, OversizedBlocksAreSkipped) {
    Bytes d = bytesAus({0x88, 0x13});  // 5000
    d.resize(d.size() + 5000, 0x55);
    d.insert(d.end(), {3, 0, 77, 1, 2});
    schreibe(pfad("gross.dat"), d);
    TApiSetPrintf(fangeSpur);
    spieleAb(pfad("gross.dat"));
    EXPECT_EQ(lese(3), (std::vector<int>{0, 3, 0}));
    EXPECT_EQ(spurtext(), "Block mit 5000 Bytes im Mitschnitt ist zu lang und wird verworfen\n");
}

TEST_F(FeedlinkDump, FilesThatCannotBeReplayed) {
    EXPECT_EQ(TApiEmulateFeedServer(pfad("fehlt.dat").c_str()), 0);
    EXPECT_EQ(TApiInitialize(0), 0);
    // Reads give nothing and sends count as sent until the live feed is chosen.
    lokal->feedServer = true;
    ASSERT_EQ(TApiInitialize(0), 1);
    EXPECT_EQ(lese(2), (std::vector<int>{0, 0}));
    EXPECT_EQ(TApiSetMarketFlag(5, 0), 5);
    EXPECT_EQ(kanal.verbindungen, 0);
    EXPECT_TRUE(kanal.gesendet.empty());
    TApiShutDown();
    TApiRealtimeFeedServer();
    ASSERT_EQ(TApiInitialize(0), 1);  // live again
    EXPECT_EQ(kanal.verbindungen, 1);
    TApiShutDown();

    Bytes d = dreiBloecke();
    d[2] = 2;  // version 2
    schreibe(pfad("v2.dat"), d);
    lokal->feedServer = false;
    ASSERT_EQ(TApiEmulateFeedServer(pfad("v2.dat").c_str()), 1);
    EXPECT_EQ(TApiInitialize(0), 0);
    EXPECT_FALSE(sitzung().connected);

    schreibe(pfad("halb.dat"), bytesAus({0xFE, 0xFD, 1, 0, 16}));  // header cut short
    ASSERT_EQ(TApiEmulateFeedServer(pfad("halb.dat").c_str()), 1);
    EXPECT_EQ(TApiInitialize(0), 0);
}

TEST_F(FeedlinkDump, SendsDuringReplayAreDroppedAndCountAsSent) {
    schreibe(pfad("feedin.dat"), dreiBloecke());
    spieleAb("");
    EXPECT_EQ(TApiSetMarketFlag(5, 0), 5);
    EXPECT_EQ(TApiSetFieldFlag(300, 0), 6);
    EXPECT_EQ(TApiSendCommand("symbolrequest /deactall"), 1);
    EXPECT_TRUE(kanal.gesendet.empty());
    TApiShutDown();
    EXPECT_TRUE(kanal.gesendet.empty());  // no stop block to a replay file
}

TEST_F(FeedlinkDump, PathsLongerThan99Characters) {
    const std::string ordner = pfad(std::string(60, 'o')) + "/" + std::string(60, 'p');
    std::filesystem::create_directories(ordner);
    const std::string aufnahme = ordner + "/" + std::string(50, 'a') + ".dat";
    ASSERT_GT(aufnahme.size(), 99u + 60);
    oeffneLokal();
    TApiSaveDataToFile(1, aufnahme.c_str());
    Satzpuffer p;
    p.dekodiere(block(10, 0xA1));
    p.dekodiere(block(20, 0xB2));
    p.dekodiere(block(30, 0xC3));
    TApiShutDown();
    TApiSaveDataToFile(0, nullptr);
    EXPECT_EQ(lies(aufnahme), dreiBloecke());
    spieleAb(aufnahme);
    std::string aus;
    EXPECT_EQ(lese(4, &aus), (std::vector<int>{10, 20, 30, 0}));
    EXPECT_EQ(aus, "EOF dump file " + aufnahme + " reached\n");
}

}  // namespace
}  // namespace vqx::feedlink::test
