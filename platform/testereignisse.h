#pragma once
// For tests: Qt's event loop with a look in at every turn a routine lets
// events have (the merge's turns, for example), so a test can make something
// happen right there: an unload, a timer, a connection that closes.
#include <QCoreApplication>
#include <chrono>
#include <functional>

#include "platform/ereignisse.h"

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

}  // namespace vqx::test
