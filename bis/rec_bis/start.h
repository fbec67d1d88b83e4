#pragma once
// rec_bis's start-up Hauptmodul.Main: single instance, options, start hint,
// data folder, free space, start delay, the link (slots 0, 2, 26 and the
// start-up request), venues, main window, titles, compact view, receive
// timer, tray and the maintenance at start. When it returns true the program
// lives on in the window's timers and the receive timer; false means it has
// ended (exit code given).
#include <QDBusConnection>
#include <functional>
#include <memory>
#include <string>

#include "bis/empfangstimer.h"
#include "bis/transport.h"

namespace vqx {
class Einzelinstanz;
namespace marktiefe {
class Modul;
class Dbusdienst;
}  // namespace marktiefe
}  // namespace vqx

namespace vqx::bis {

class BISVQX_Hauptfenster;
class BisBuecher;

namespace Hauptmodul {

struct Programm {
    std::unique_ptr<Einzelinstanz> instanz;
    BISVQX_Hauptfenster* hauptfenster = nullptr;  // owned by Qt until the end
    std::unique_ptr<Empfangstimer> empfang;
    // The host's market-depth server (on the session bus when there is one).
    std::unique_ptr<BisBuecher> buecher;
    std::unique_ptr<marktiefe::Modul> tiefe;
    std::unique_ptr<marktiefe::Dbusdienst> dienst;
    void raeumeAuf();
    ~Programm();
};
Programm& Laufendes();

inline std::string Hilfedatei;

// Creates the link object; a failure is a Laufzeitfehler (the start-up
// message). Default: the simulated b.i.s server, turned by the receive timer.
inline std::function<std::shared_ptr<BisTransport>()> ErzeugeTransport;
// Run before each turn of the receive timer (a server in process takes its
// turn there); empty: the simulated server's turn when the link is one.
inline std::function<void()> VorEmpfang;
// The bus of the market-depth server; empty: the session bus.
inline std::function<QDBusConnection()> Busverbindung;
// Called after steps 1 to 22 of the start-up (tests inject what happens
// between them).
inline std::function<void(int schritt)> NachSchritt;

bool Main(const std::string& kommandozeile, int& exitcode);

// Ctrl+C, TERM and a hang-up: the window unloads as by the tray's "Beenden" with /K.
void BeendeVonAussen();

}  // namespace Hauptmodul
}  // namespace vqx::bis
