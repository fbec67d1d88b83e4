// The local channel against the simulated server's two sockets: presence
// probes, which socket a mode uses, the procedure frames byte for byte, the
// status texts, and what a broken or lying server does to the session.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "feedlink/lokalkanal.h"
#include "feedlink/tcpprotokoll.h"
#include "livetest.h"

namespace vqx::feedlink::test {
namespace {

// Runs the library's real local channel against a simulated server that offers its two local
// sockets and no TCP. Server and library share one thread: the server works only when a test calls
// takt() or the settable clock pumps it while the library waits. A test therefore calls takt()
// before it looks at what the server has received.
class FeedlinkLokal : public FeedlinkLive {
  protected:
    // Inside the fixture this name hides the library's free function lokal(), which is why the
    // tests write feedlink::lokal() for the channel itself.
    static sim::Einstellungen lokal() {
        auto e = einstellungen();
        e.tcp = false;
        e.lokal = true;
        return e;
    }
};

TEST_F(FeedlinkLokal, ProbesFindTheSocketsOfARunningServer) {
    EXPECT_FALSE(feedlink::lokal().feedServerVorhanden());
    EXPECT_FALSE(feedlink::lokal().datenprogrammVorhanden());
    EXPECT_EQ(TApiInitialize(0), 0);
    EXPECT_EQ(CApiInitialize(0), 0);
    starteSim(lokal());
    EXPECT_TRUE(std::filesystem::exists(ordner_ / "FeedServerInterface"));
    EXPECT_TRUE(feedlink::lokal().feedServerVorhanden());
    EXPECT_TRUE(feedlink::lokal().datenprogrammVorhanden());
    sim.reset();
    EXPECT_FALSE(feedlink::lokal().feedServerVorhanden());
    EXPECT_FALSE(std::filesystem::exists(ordner_ / "FeedServerInterface"));
}

TEST_F(FeedlinkLokal, TheModePicksTheSocket) {
    starteSim(lokal());
    ASSERT_EQ(TApiInitialize(0), 1);
    // The server has to run once more before its client counts show a connect; the same holds
    // after the shutdown below.
    sim->takt();
    EXPECT_EQ(sim->lokaleKunden(false), 1);
    EXPECT_EQ(sim->lokaleKunden(true), 0);
    TApiShutDown();
    sim->takt();
    EXPECT_EQ(sim->lokaleKunden(false), 0);

    ASSERT_EQ(CApiInitialize(0), 1);
    sim->takt();
    EXPECT_EQ(sim->lokaleKunden(false), 0);
    EXPECT_EQ(sim->lokaleKunden(true), 1);
}

TEST_F(FeedlinkLokal, AShortBlockGoesZeroFilledWithItsLength) {
    starteSim(lokal());
    ASSERT_EQ(TApiInitialize(0), 1);
    sim->takt();
    ASSERT_EQ(sim->lokaleAufrufe().size(), 1u);  // the start block
    // A frame has 4 + 512 + 4 + 4 = 524 bytes. The start block is 0A 01 00: its third byte comes
    // from the zero fill, and only the length 3 says that it belongs to the block.
    EXPECT_EQ(sim->lokaleAufrufe()[0], Fixture{}.u32(1).text("\x0A\x01", 512).u32(3).u32(0).b);

    // The five bytes of a filter block, from a buffer no longer than that.
    EXPECT_EQ(TApiSetNewsFlag(90, 0), 1);
    sim->takt();
    ASSERT_EQ(sim->lokaleAufrufe().size(), 2u);
    // 5 bytes and 507 zeros fill the 512. The zeros also show that nothing lying behind the
    // caller's five bytes was sent along.
    EXPECT_EQ(sim->lokaleAufrufe()[1], Fixture{}
                                           .u32(1)
                                           .bytes(bytesAus({0xFF, 0xFA, 0x05, 0x00, 0x00}))
                                           .nullen(507)
                                           .u32(5)
                                           .u32(0)
                                           .b);

    // A block the 512 bytes cannot carry is not sent.
    const std::string pfad(600, 'p');
    // The path alone has 600 bytes. The block is dropped without counting as a broken channel, so
    // the call count stays at 2 and the session stays connected.
    TApiLoadFeedFile(pfad.c_str());
    sim->takt();
    EXPECT_EQ(sim->lokaleAufrufe().size(), 2u);
    EXPECT_TRUE(sitzung().connected);
}

TEST_F(FeedlinkLokal, RecordsComeThroughProcedure0) {
    starteSim(lokal());
    ASSERT_EQ(CApiInitialize(16384), 1);
    TApiSendCommand("symbolrequest /symbol=BAYN.xe /mkt=213 /sec=1 /actreal /flt");
    TApiSendCommand("symbolrequest /qsymbol=bayn.xe /reqfund");
    // 6000 ms in steps of 50 are 120 polls. How many trades and quotes arrive is left open, but
    // the answer to /reqfund must come exactly once.
    const auto v = lauf(6'000);
    int handel = 0, kurse = 0, stamm = 0, zeit = 0;
    for (const Gelesen& g : v) {
        handel += g.nachricht == 1;
        kurse += g.nachricht == 2;
        stamm += g.nachricht == 6;
        zeit += g.nachricht == 4 && g.typ == 2;
        // Messages of kind 4 are left out of the symbol check. The second command asks in lower
        // case, yet its record must carry the symbol as BAYN.xe.
        if (g.nachricht != 4) {
            EXPECT_EQ(g.symbol, "BAYN.xe");
        }
    }
    EXPECT_GT(handel, 0);
    EXPECT_GT(kurse, 0);
    EXPECT_EQ(stamm, 1);
    EXPECT_EQ(zeit, 1);
}

TEST_F(FeedlinkLokal, AServerThatGoesAwayEndsTheSession) {
    starteSim(lokal());
    ASSERT_EQ(TApiInitialize(0), 1);
    lauf(100);
    sim.reset();
    testing::internal::CaptureStdout();
    // The first read after the loss prints the error and ends the session; later reads and sends
    // just return 0.
    EXPECT_EQ(TApiReadRecord(puffer.satz()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error RpcReceive : 1722 - Server unavailable\n");
    EXPECT_FALSE(sitzung().connected);
    EXPECT_EQ(TApiReadRecord(puffer.satz()), 0);
    EXPECT_EQ(TApiSetMarketFlag(1, 0), 0);

    // Sends find it gone as well.
    starteSim(lokal());
    TApiShutDown();
    ASSERT_EQ(TApiInitialize(0), 1);
    // No read comes between the loss and the send, so this time the send is the first to notice
    // it.
    sim.reset();
    testing::internal::CaptureStdout();
    EXPECT_EQ(TApiSetMarketFlag(1, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error RpcSend : 1722 - Server unavailable\n");
    EXPECT_FALSE(sitzung().connected);
}

TEST_F(FeedlinkLokal, StatusTexts) {
    struct Fall {
        long status;
        const char* text;
    };
    // 5 stands for any status without a text of its own; it gets the same words as 1705.
    const Fall faelle[] = {
        {0, "Status Ok"},
        {14, "Out of Memory"},
        {1338, "Invalid Security Desc."},
        {1701, "Wrong kind of Binding"},
        {1702, "Invalid Binding"},
        {1703, "Protocol Seq. not supported"},
        {1704, "Invalid Prot Seq."},
        {1705, "Unknown Error"},
        {1706, "Invalid endpoint format"},
        {1722, "Server unavailable"},
        {1723, "FeedServer too busy"},
        {1740, "Dublicate Endpoint"},
        {1753, "FeedServer not found"},
        {5, "Unknown Error"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.status);
        testing::internal::CaptureStdout();
        lokalkanal::PrintRpcError("RpcClient", f.status);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Error RpcClient : " + std::to_string(f.status) + " - " + f.text + "\n");
    }
    // Without a server the client cannot be made.
    testing::internal::CaptureStdout();
    // Calls the channel directly, without TApiInitialize, so that the message comes from the
    // failed connect itself.
    EXPECT_FALSE(feedlink::lokal().verbinde(false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error RpcClient : 1753 - FeedServer not found\n");
}

// A server on the feed server's socket that answers as a test says.
class Rohserver {
  public:
    // The destructor leaves the socket file behind, and bind fails on an existing path, so the
    // file is removed first. That lets a second server take the same path within one test.
    explicit Rohserver(const std::string& pfad) {
        // Non-blocking, because takt() runs on the library's own thread: an accept that waited for
        // a client would never return.
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, pfad.c_str());
        ::unlink(pfad.c_str());
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0)
            std::abort();
    }
    ~Rohserver() {
        if (kunde_ >= 0) ::close(kunde_);
        ::close(fd_);
    }
    // The one-byte answer to the 40-byte greeting: 0 lets the client in, 1 makes it give up with
    // status 1753.
    std::uint8_t gruss = 0;
    std::uint32_t laenge = 0;  // what procedure 0 reports

    // Handles at most one message per call and tells them apart by size alone: 40 bytes are the
    // greeting, 4 a request for a record, any other size a sent block.
    void takt() {
        if (kunde_ < 0) kunde_ = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK);
        if (kunde_ < 0) return;
        std::uint8_t b[1024];
        const ssize_t n = ::recv(kunde_, b, sizeof b, MSG_DONTWAIT);
        if (n == 0) {  // the presence probe
            ::close(kunde_);
            kunde_ = -1;
            // The real connection may already be queued behind the probe, so it is taken in the
            // same call. The recursion ends when no client is waiting.
            takt();
        } else if (n == 40) {
            ::send(kunde_, &gruss, 1, MSG_NOSIGNAL);
        } else if (n == 4) {
            // The answer has 408 bytes whatever length it claims, so a test can report a length
            // that does not fit the data.
            std::uint8_t antwort[408] = {};
            tcp::schreibe32(antwort, laenge);
            ::send(kunde_, antwort, sizeof antwort, MSG_NOSIGNAL);
        } else if (n > 0) {
            const std::uint8_t ok = 0;
            ::send(kunde_, &ok, 1, MSG_NOSIGNAL);
        }
    }

  private:
    int fd_ = -1, kunde_ = -1;
};

TEST_F(FeedlinkLokal, ALengthOver400IsNotTrusted) {
    Rohserver server(ordner_ / "FeedServerInterface");
    // Replaces the fixture's pump, which serves only the simulator.
    uhr.pumpe = [&] { server.takt(); };
    ASSERT_EQ(TApiInitialize(0), 1);
    // 401 is the smallest length over the limit. It must end the session and leave the guard bytes
    // behind the record buffer untouched.
    server.laenge = 401;
    testing::internal::CaptureStdout();
    EXPECT_EQ(TApiReadRecord(puffer.satz()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error RpcReceive : 1783 - Unknown Error\n");
    EXPECT_FALSE(sitzung().connected);
    EXPECT_TRUE(puffer.waechterHeil());
}

TEST_F(FeedlinkLokal, AServerOfAnotherInterfaceOrNoneIsNotTaken) {
    {
        Rohserver server(ordner_ / "FeedServerInterface");
        server.gruss = 1;
        uhr.pumpe = [&] { server.takt(); };
        testing::internal::CaptureStdout();
        EXPECT_EQ(TApiInitialize(0), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Error RpcClient : 1753 - FeedServer not found\n");
    }
    // A server that never answers: the wait ends.
    Rohserver stumm(ordner_ / "FeedServerInterface");
    // The old pump refers to the server of the block above, which is gone. Without a pump nobody
    // accepts, but the listen queue still takes the connection, so the client waits for a greeting
    // and reports 1723, not 1753.
    uhr.pumpe = nullptr;
    const std::int64_t anfang = uhr.ms;
    testing::internal::CaptureStdout();
    EXPECT_EQ(TApiInitialize(0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error RpcClient : 1723 - FeedServer too busy\n");
    // Measured on the settable clock, which the library's own waiting has to move forward by at
    // least the whole time limit.
    EXPECT_GE(uhr.ms - anfang, lokalkanal::AntwortfristMs);
}

}  // namespace
}  // namespace vqx::feedlink::test
