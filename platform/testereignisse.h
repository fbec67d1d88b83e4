#pragma once
// For tests: Qt's event loop with a look in at every turn a routine lets
// events have (the merge's turns, for example), so a test can make something
// happen right there: an unload, a timer, a connection that closes.
#include <QCoreApplication>
#include <chrono>
#include <functional>

#include "platform/ereignisse.h"
#include "platform/uhr.h"

namespace vqx::test {

class QtEreignisseMitHaken final : public Ereignisschleife {
public:
    // Called before the events of each turn run.
    std::function<void()> beiEinmal;
    void einmal() override {
        if (beiEinmal) beiEinmal();
        QCoreApplication::processEvents();
    }
    bool warteBis(const std::function<bool()>& bedingung,
                  std::chrono::milliseconds hoechstens) override {
        return QtEreignisschleife().warteBis(bedingung, hoechstens);
    }
};

// A wait on a settable clock as Qt's wait goes when nothing else happens:
// the pending events run once; while the condition does not hold, the clock
// moves straight on to the end of the wait.
class SchlafendeUhrPumpe final : public Ereignisschleife {
public:
    explicit SchlafendeUhrPumpe(StellbareUhr& uhr) : uhr_(uhr) {}
    // Called as each wait begins: what comes while the program waits (a
    // quit signal at a moment of the clock).
    std::function<void()> beimWarten;
    void einmal() override { QCoreApplication::processEvents(); }
    bool warteBis(const std::function<bool()>& bedingung,
                  std::chrono::milliseconds hoechstens) override {
        if (beimWarten) beimWarten();
        QCoreApplication::processEvents();
        if (bedingung()) return true;
        if (hoechstens.count() > 0) uhr_.vorstellen(hoechstens);
        return bedingung();
    }

private:
    StellbareUhr& uhr_;
};

}  // namespace vqx::test
