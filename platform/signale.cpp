#include "platform/signale.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace vqx {

namespace {
int g_rohr[2] = {-1, -1};

void aufSignal(int) {
    char c = 1;
    (void)!::write(g_rohr[1], &c, 1);
}
}  // namespace

bool BeendeBeiSignal(std::function<void()> beenden) {
    if (g_rohr[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_rohr) != 0) return false;
    auto* melder = new QSocketNotifier(g_rohr[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(melder, &QSocketNotifier::activated, [beenden] {
        char c;
        (void)!::read(g_rohr[0], &c, 1);
        if (beenden) beenden();
    });
    std::signal(SIGINT, aufSignal);
    std::signal(SIGTERM, aufSignal);
    return true;
}

}  // namespace vqx
