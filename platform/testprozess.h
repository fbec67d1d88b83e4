#pragma once
// For tests that run programs: start one as a child (its standard error into
// a file when asked), wait for its end or for a condition, and a simulated
// data source as a child on a free loopback port (its port handed over in an
// environment variable), stopped (TERM, then waited for) when the object goes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vqx::test {

inline pid_t starteProgramm(const std::string& programm, const std::vector<std::string>& argumente,
                            const std::string& fehlerdatei = "") {
    const pid_t kind = ::fork();
    if (kind == 0) {
        if (!fehlerdatei.empty()) {
            const int fd = ::open(fehlerdatei.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) ::dup2(fd, 2);
        }
        std::vector<char*> argv{const_cast<char*>(programm.c_str())};
        for (const auto& a : argumente) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(programm.c_str(), argv.data());
        ::_exit(127);
    }
    return kind;
}

// The exit code; 128 for a process ended by a signal, -1 when it did not end in time.
inline int warteAufEnde(pid_t kind, std::chrono::milliseconds hoechstens) {
    const auto ende = std::chrono::steady_clock::now() + hoechstens;
    int status = 0;
    while (std::chrono::steady_clock::now() < ende) {
        if (::waitpid(kind, &status, WNOHANG) == kind) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

// Ends a child that is still there, whatever it does.
inline void beendeHart(pid_t kind) {
    if (kind > 0 && ::waitpid(kind, nullptr, WNOHANG) == 0) ::kill(kind, SIGKILL), ::waitpid(kind, nullptr, 0);
}

// Whether the process catches `signal` (its handler is installed).
inline bool faengtSignal(pid_t p, int signal) {
    std::ifstream status("/proc/" + std::to_string(p) + "/status");
    std::string zeile;
    while (std::getline(status, zeile))
        if (zeile.rfind("SigCgt:", 0) == 0) return (std::stoull(zeile.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

inline bool warteBis(const std::function<bool()>& b, std::chrono::milliseconds hoechstens) {
    const auto ende = std::chrono::steady_clock::now() + hoechstens;
    while (!b()) {
        if (std::chrono::steady_clock::now() > ende) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

class Simulatorprozess {
public:
    // `port` 0: the kernel's next free one.
    Simulatorprozess(const char* programm, const char* portVariable, int port = 0)
        : programm_(programm), variable_(portVariable) {
        port_ = port > 0 ? port : freierPort();
        starte();
    }
    ~Simulatorprozess() { stoppe(); }
    Simulatorprozess(const Simulatorprozess&) = delete;
    Simulatorprozess& operator=(const Simulatorprozess&) = delete;

    int port() const { return port_; }
    bool laeuft() const { return pid_ > 0 && lauscht(); }

    // Stops it (TERM, waited for) and starts it again on the same port.
    void stoppe() {
        if (pid_ > 0) ::kill(pid_, SIGTERM), ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    void starte() {
        if (port_ <= 0 || pid_ > 0) return;
        const std::string port = std::to_string(port_);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv(variable_, port.c_str(), 1);
            const int still = ::open("/dev/null", O_WRONLY);
            if (still >= 0) ::dup2(still, 2);
            ::execl(programm_, programm_, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!lauscht() && std::chrono::steady_clock::now() < ende)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

private:
    static sockaddr_in adresse(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        return a;
    }
    // The kernel's next free port (free now; the simulator takes it a moment later).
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

    const char* programm_;
    const char* variable_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace vqx::test
