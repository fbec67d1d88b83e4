// The program simvodidaz with the library: a login through SApiInitialize,
// records, and a login of its own after the server was stopped and started
// again on the same port.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "livetest.h"

namespace vqx::feedlink::test {
namespace {

// The program, its first line on standard output, and its end by TERM.
class Simprogramm {
  public:
    // The child takes the pipe's write end as standard output; the parent keeps only the read end.
    // The parent must close its own copy of the write end, or ersteZeile would never see end of
    // file when the program dies. If execl fails, the child exits with 127, so the first line
    // comes back empty and the check in beende fails.
    explicit Simprogramm(int port) {
        int rohr[2];
        if (::pipe(rohr) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(rohr[1], 1);
            ::close(rohr[0]);
            ::close(rohr[1]);
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 2);
            ::setenv("VQX_SIM_RATE", "20", 1);
            const std::string p = std::to_string(port);
            ::execl(SIMVODIDAZ, SIMVODIDAZ, "--port", p.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(rohr[1]);
        ausgabe_ = rohr[0];
    }
    ~Simprogramm() { beende(); }

    // Reads single bytes so that nothing behind the first newline is taken from the pipe. Each
    // poll waits at most 100 ms, which lets the ten second limit be checked while the program is
    // silent. End of file or a read error returns what has arrived so far.
    std::string ersteZeile() {
        std::string z;
        const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < ende) {
            pollfd p{ausgabe_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char c;
            if (::read(ausgabe_, &c, 1) != 1 || c == '\n') break;
            z += c;
        }
        return z;
    }
    // A second call, such as the destructor's after an explicit one, does nothing because pid_ is
    // -1 by then. Death by the signal itself fails the check, since WIFEXITED is then false: the
    // program has to catch TERM and return 0.
    void beende() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ::close(ausgabe_);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int ausgabe_ = -1;
};

// Binding to port 0 lets the kernel choose a number, which getsockname reads back. The socket is
// closed again so that the program can bind the number itself.
int freierPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t l = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), l);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
    ::close(fd);
    return ntohs(a.sin_port);
}

using FeedlinkProgramm = FeedlinkLive;

TEST_F(FeedlinkProgramm, LogsInReadsAndLogsInAgainAfterARestart) {
    // The clock moves 20 ms for each real millisecond the program gets.
    uhr.pumpe = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    const int port = freierPort();
    auto programm = std::make_unique<Simprogramm>(port);
    ASSERT_EQ(programm->ersteZeile(),
              "simvodidaz: 127.0.0.1:" + std::to_string(port) + ", Benutzer demo");

    ASSERT_EQ(SApiInitialize("demo", "demo", "127.0.0.1", port, 16384), 1) << SApiGetLastError();
    auto kurse = [&] {
        TApiSendCommand("symbolrequest /symbol=SAP.xe /mkt=213 /sec=1 /actreal /flt");
        const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::vector<Gelesen> v;
        while (v.empty() && std::chrono::steady_clock::now() < ende) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            uhr.ms += 50;
            for (const Gelesen& g : liesAlles())
                if (g.symbol == "SAP.xe") v.push_back(g);
        }
        return v;
    };
    EXPECT_FALSE(kurse().empty());

    // The old program must be gone before the new one starts. Assigning without this reset would
    // run make_unique first, while the old process still held the port.
    programm.reset();
    programm = std::make_unique<Simprogramm>(port);
    ASSERT_FALSE(programm->ersteZeile().empty());
    // 30 s of the library's clock without a message, then the next poll logs
    // in again.
    for (int i = 0; i < 31'000 / 50; ++i) {
        // 620 rounds of 50 ms add up to 31 s, one second past the limit.
        uhr.ms += 50;
        liesAlles();
    }
    EXPECT_NE(spurtext().find("Network error -104\n"), std::string::npos) << spurtext();
    EXPECT_NE(spurtext().find("Reconnected to server"), std::string::npos) << spurtext();
    EXPECT_FALSE(kurse().empty());
    SApiShutDown();
}

}  // namespace
}  // namespace vqx::feedlink::test
