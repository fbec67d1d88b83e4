#pragma once
// rec_ib's side of the tick monitor: its price kinds, row keys and names, the
// size of its log and its settings (IBMonitorart), and the list and form that
// take rec_ib's title objects, stamped now plus the title's time correction.
#include <cstdint>

#include "recorder/frmMonitor.h"
#include "recorder/monitorliste.h"

namespace vqx {

class clTitelobjekt;

// rec_ib's monitor: kinds 1 Bezahlt, 2 Brief, 3 Geld; rows keyed "#" + id
// and named by the tick-file base name; 1000 rows cut past 2000; "IB-Monitor".
Monitorart IBMonitorart();
Monitortitel IBMonitortitel(clTitelobjekt& titel);

class IBMonitorliste : public Monitorliste {
public:
    IBMonitorliste();
    using Monitorliste::Protokolleintrag;
    // rec_ib's tick (Kursart: 1 Bezahlt, 2 Brief, 3 Geld, 5 BAV, 6 position,
    // depth as in Monitorliste).
    void Protokolleintrag(clTitelobjekt& titel, std::int16_t kursart, float kurs, float volumen,
                          bool wirdNichtGespeichert);
};

// rec_ib's monitor form: a double click opens the title's tick file of a
// chosen price kind in the viewer.
class IBMonitor : public frmMonitor {
public:
    explicit IBMonitor(QWidget* parent = nullptr);
    using frmMonitor::Protokolleintrag;
    // One tick, as the tick dispatch hands it to the main window.
    void Protokolleintrag(clTitelobjekt& titel, std::int16_t kursart, float kurs, float volume,
                          bool wirdNichtGespeichert);
};

}  // namespace vqx
