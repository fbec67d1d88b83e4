#include "platform/ereignisse.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>

#include <vector>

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

namespace {
class Halter final : public QObject {
public:
    explicit Halter(std::shared_ptr<void> o) : objekt_(std::move(o)) {}

private:
    std::shared_ptr<void> objekt_;
};
}  // namespace

void spaeterFreigeben(std::shared_ptr<void> objekt) {
    if (!objekt) return;
    if (QCoreApplication::instance()) {
        (new Halter(std::move(objekt)))->deleteLater();
    } else {
        static std::vector<std::shared_ptr<void>> bisEnde;
        bisEnde.push_back(std::move(objekt));
    }
}

Ereignisschleife& ereignisse() { return *g_schleife; }
void setzeEreignisschleife(Ereignisschleife* e) { g_schleife = e ? e : &g_qt; }

}  // namespace vqx
