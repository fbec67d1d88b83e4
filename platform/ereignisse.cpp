#include "platform/ereignisse.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include "platform/uhr.h"

namespace vqx {
namespace {
QtEreignisschleife g_qt;
Ereignisschleife* g_schleife = &g_qt;
}  // namespace

void QtEreignisschleife::einmal() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

bool QtEreignisschleife::warteBis(const std::function<bool()>& bedingung,
                                  std::chrono::milliseconds hoechstens) {
    const auto ende = uhr().monoton() + hoechstens;
    while (!bedingung()) {
        if (uhr().monoton() >= ende) return bedingung();
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        else
            QThread::msleep(5);
    }
    return true;
}

Ereignisschleife& ereignisse() { return *g_schleife; }
void setzeEreignisschleife(Ereignisschleife* e) { g_schleife = e ? e : &g_qt; }

}  // namespace vqx
