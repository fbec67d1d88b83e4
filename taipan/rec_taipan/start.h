#pragma once
// rec_taipan's start-up: single instance, options, restart time, start hint,
// data folder, free space, start delay, main window, the Tai-Pan RT server
// (with its offline choice), titles, tick-index timer, compact view, tray, and
// the maintenance at start; the title manager after a new template opens when
// that maintenance has ended. When it
// returns true the program lives on in the window's timers and the server's
// events; false means it has ended (exit code given).
#include <functional>
#include <memory>
#include <string>

#include "taipan/server/taipanserver.h"

namespace vqx {
class DIVO_Hauptfenster;
class Einzelinstanz;
}  // namespace vqx

namespace vqx::TaiPanRTModul {

struct Programm {
    std::unique_ptr<Einzelinstanz> instanz;
    DIVO_Hauptfenster* hauptfenster = nullptr;  // owned by Qt until the end
    void raeumeAuf();
    ~Programm();
};
Programm& Laufendes();

inline std::string Hilfedatei;

// Creates the application object of the server ("TaiPanRealtime.Application");
// raises Laufzeitfehler when it cannot. Default: the simulated server, pumped
// by the event loop.
inline std::function<std::shared_ptr<taipan::TPAnwendung>()> ErzeugeAnwendung;
bool Main(const std::string& kommandozeile, int& exitcode);

// Ctrl+C, TERM and a hang-up: the main window unloads as a close from code.
void BeendeVonAussen();

}  // namespace vqx::TaiPanRTModul
