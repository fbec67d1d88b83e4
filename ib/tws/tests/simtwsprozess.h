#pragma once
// simtws as a child process on a free loopback port, for tests that run
// rec_ib as a program: it records from simtws as with the run command.
// Stopped (TERM, then waited for) when the object goes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

namespace vqx::test {

class SimTwsProzess {
public:
    explicit SimTwsProzess(const char* programm) {
        port_ = freierPort();
        if (port_ <= 0) return;
        const std::string port = std::to_string(port_);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("VQX_SIM_TWS_PORT", port.c_str(), 1);
            ::execl(programm, programm, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!lauscht() && std::chrono::steady_clock::now() < ende)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~SimTwsProzess() {
        if (pid_ > 0) ::kill(pid_, SIGTERM), ::waitpid(pid_, nullptr, 0);
    }
    SimTwsProzess(const SimTwsProzess&) = delete;
    SimTwsProzess& operator=(const SimTwsProzess&) = delete;

    int port() const { return port_; }
    bool laeuft() const { return pid_ > 0 && lauscht(); }

private:
    static sockaddr_in adresse(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        return a;
    }
    // The kernel's next free port (free now; simtws takes it a moment later).
    static int freierPort() {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = adresse(0);
        socklen_t n = sizeof a;
        int port = 0;
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            port = ntohs(a.sin_port);
        ::close(s);
        return port;
    }
    bool lauscht() const {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = adresse(port_);
        const bool ja = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        return ja;
    }

    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace vqx::test
