#pragma once
// Hauptzeitgeber, the main window's 100 ms timer without the window: every
// run lets each active title write its pending tick, every tenth run poll its
// links, every five to six minutes check the free space (3000 KB), and with
// "/A" try to activate the inactive titles every that many seconds. Time
// comes from platform's clock, so tests call Lauf() on a StellbareUhr.
#include <QTimer>
#include <memory>

namespace vqx::dde {

class Hauptzeitgeber {
public:
    Hauptzeitgeber();
    ~Hauptzeitgeber();
    Hauptzeitgeber(const Hauptzeitgeber&) = delete;
    Hauptzeitgeber& operator=(const Hauptzeitgeber&) = delete;

    void starte();  // every IntervallMs from now
    void stoppe();
    bool laeuft() const;
    // One run.
    void Lauf();

    int Ticknummer = 0;  // runs with 0 do the once-a-second work
    double LetztePlattenpruefung = 0;
    static constexpr int IntervallMs = 100;
    static constexpr std::int32_t Mindestplatz = 3000;  // KB; below it every title is disconnected

private:
    std::unique_ptr<QTimer> timer_;
};

}  // namespace vqx::dde
