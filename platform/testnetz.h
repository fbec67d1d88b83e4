#pragma once
// For tests only: a loopback port whose listener never accepts. Its one place
// in the queue is taken at once, so a further connection stays under way (a
// server that hangs before the handshake).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace vqx::test {

struct VollerPort {
    int lauscher = ::socket(AF_INET, SOCK_STREAM, 0);
    int erster = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int port = 0;  // 0: the port could not be made
    VollerPort() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t l = sizeof a;
        if (::bind(lauscher, reinterpret_cast<sockaddr*>(&a), l) != 0 || ::listen(lauscher, 0) != 0 ||
            ::getsockname(lauscher, reinterpret_cast<sockaddr*>(&a), &l) != 0)
            return;
        port = ntohs(a.sin_port);
        ::connect(erster, reinterpret_cast<sockaddr*>(&a), sizeof a);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~VollerPort() {
        ::close(erster);
        ::close(lauscher);
    }
    VollerPort(const VollerPort&) = delete;
    VollerPort& operator=(const VollerPort&) = delete;
};

}  // namespace vqx::test
