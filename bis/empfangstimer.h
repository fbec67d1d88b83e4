#pragma once
// The 20 ms receive timer. With an event loop a Qt timer runs it every 20 ms;
// without one (tests) Takt() runs it whenever 20 ms of the monotonic clock
// of uhr() have passed since its last run, so a StellbareUhr drives it.
// Before each run `vorEmpfang` gets its turn (the simulated server delivers
// what happened since its last turn).
#include <cstdint>
#include <functional>
#include <memory>

namespace vqx::bis {

class Empfangstimer {
  public:
    static constexpr std::int64_t IntervallMs = 20;

    Empfangstimer();
    ~Empfangstimer();
    Empfangstimer(const Empfangstimer&) = delete;
    Empfangstimer& operator=(const Empfangstimer&) = delete;

    std::function<void()> vorEmpfang;

    void Starte();
    void Stoppe();
    bool Laeuft() const { return laeuft_; }

    // Runs the timer's procedure when it is due; true when it ran.
    bool Takt();
    // One run now: `vorEmpfang`, then AnfragenUndAuswertungen::EmpfangsTimerProc.
    void Lauf();

  private:
    struct QtTakt;
    bool laeuft_ = false;
    std::int64_t letzterLauf_ = 0;
    std::unique_ptr<QtTakt> qt_;
};

}  // namespace vqx::bis
