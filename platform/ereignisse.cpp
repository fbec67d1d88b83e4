#include "platform/ereignisse.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <optional>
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
    using std::chrono::milliseconds;
    const auto ende = uhr().monoton() + hoechstens;
    // The system clock's deadline is a timer that wakes the wait; a test's
    // settable clock moves on its own terms (from an event, from the
    // condition), so it is looked at every few milliseconds instead.
    const bool systemuhr = dynamic_cast<Systemuhr*>(&uhr()) != nullptr;
    std::optional<QTimer> wecker;
    while (!bedingung()) {
        const auto jetzt = uhr().monoton();
        if (jetzt >= ende) return bedingung();
        auto rest = std::chrono::ceil<milliseconds>(ende - jetzt);
        rest = std::min(rest, systemuhr ? milliseconds(std::chrono::hours(1)) : milliseconds(10));
        if (!QCoreApplication::instance()) {
            QThread::msleep(static_cast<unsigned long>(std::min(rest, milliseconds(5)).count()));
            continue;
        }
        if (!wecker) {
            wecker.emplace();
            wecker->setSingleShot(true);
            wecker->setTimerType(Qt::PreciseTimer);
        }
        wecker->start(static_cast<int>(rest.count()));
        // Sleeps until at least one event ran: the timer's at the latest.
        // (The overload with a time limit never sleeps.)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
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
