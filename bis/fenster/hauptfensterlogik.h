#pragma once
// rec_bis's main window apart from its widgets: the title line with the tick
// rate, the once-a-minute save of BISLastEnd (Zeitgeber, 2000 ms) and the
// save at unload. The window owns one and forwards its timers; tests drive it
// on a settable clock.
#include <cstdint>
#include <string>

namespace vqx::bis {

// At unload: the last tick's time, or the start of a gap still waiting for
// its back-fill (BIS_VQXModul::LastEnd); nothing for 0; older than the
// automatic back-fill reaches (Hauptmodul::AutoStartzeit: three trading
// days) is stored as where it would begin.
void SpeichereLastEndBeimEntladen(double letzteTickzeit);

class BISVQX_HauptfensterLogik {
  public:
    double Kursanzahl = 0;  // ticks recorded since start
    double LetzteSicherung = 0;

    std::int32_t AnzahlAktiv = 0;
    std::int32_t AnzahlGeldBrief = 0;
    double ReferenzKursanzahl = 0;
    double Referenzzeit = 0;
    float Tickrate = 0;

    // Counts (unless nurTickRate) and the rate; returns the line's text.
    std::string TitelInfoAktualisieren(bool nurTickRate);
    std::string TitelInfoText() const;
    // Every 2000 ms: BISLastEnd once a minute when a tick came (or the start
    // of a gap still waiting for its back-fill).
    void Zeitgeber();
};

}  // namespace vqx::bis
