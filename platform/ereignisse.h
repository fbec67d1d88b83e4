#pragma once
// "Let pending events run" and "wait while events run", the two ways the
// recorder yields to its one event loop. Production code uses the Qt event
// loop; tests install their own pump, which can advance a StellbareUhr or play
// events (ticks arriving in the middle of a merge, for example).
#include <chrono>
#include <functional>
#include <memory>

namespace vqx {

class Ereignisschleife {
public:
    virtual ~Ereignisschleife() = default;
    // Lets the pending events run once (the original's DoEvents).
    virtual void einmal() = 0;
    // Lets events run until the condition holds or the time on the monotonic
    // clock of uhr() has passed. Returns the condition's last value. The wait
    // sleeps between events: the condition is looked at after each batch of
    // events and at the end, so a condition that only the passing time makes
    // true (a time of day reached) needs that moment as its `hoechstens`.
    virtual bool warteBis(const std::function<bool()>& bedingung,
                          std::chrono::milliseconds hoechstens) = 0;
};

// The Qt event loop (or nothing, when no QCoreApplication exists).
class QtEreignisschleife final : public Ereignisschleife {
public:
    void einmal() override;
    bool warteBis(const std::function<bool()>& bedingung,
                  std::chrono::milliseconds hoechstens) override;
};

// Frees an object once control is back in the event loop that was running
// when this was called (Qt's deferred deletion), so an object a lower frame
// still uses (a control whose event handler is on the stack) is never freed
// under it. Without an application object it is freed at program end.
void spaeterFreigeben(std::shared_ptr<void> objekt);

Ereignisschleife& ereignisse();
void setzeEreignisschleife(Ereignisschleife* e);  // nullptr: back to Qt

class EreignisschleifeEinsetzen {
public:
    explicit EreignisschleifeEinsetzen(Ereignisschleife& e) { setzeEreignisschleife(&e); }
    ~EreignisschleifeEinsetzen() { setzeEreignisschleife(nullptr); }
    EreignisschleifeEinsetzen(const EreignisschleifeEinsetzen&) = delete;
    EreignisschleifeEinsetzen& operator=(const EreignisschleifeEinsetzen&) = delete;
};

}  // namespace vqx
