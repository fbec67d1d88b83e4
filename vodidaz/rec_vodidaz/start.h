#pragma once
// rec_vodidaz's start-up VodidazModul::Main: single instance, tables and
// options, start hint, "VQXPfad", data folder, free space, the "/W" delay,
// "/K", the main window (shown disabled), the login to the Vodidaz server
// (feedlink's remote mode) with its offline question, the symbol-list file,
// tray, titles, the finished window. When it returns true the program lives
// on in the window's read timer; false means it has ended (exit code given).
#include <functional>
#include <memory>
#include <string>

namespace vqx {
class Einzelinstanz;
}  // namespace vqx

namespace vqx::vodidaz {
class Vodidaz_Hauptfenster;
}  // namespace vqx::vodidaz

namespace vqx::vodidaz::VodidazModul {

struct Programm {
    std::unique_ptr<Einzelinstanz> instanz;
    Vodidaz_Hauptfenster* hauptfenster = nullptr;  // owned by Qt until the end
    void raeumeAuf();
    ~Programm();
};
Programm& Laufendes();

inline std::string Hilfedatei;

// The host's market-depth server: started once the login step is done
// (whether it succeeded or not), stopped at the unload before the titles
// go. Empty: no server.
inline std::function<void()> StarteMarkttiefenserver;
inline std::function<void()> StoppeMarkttiefenserver;
// The window's commands whose forms live in other rooms (title selection,
// title manager), filled before the window enables them.
inline std::function<void(Vodidaz_Hauptfenster&)> VerdrahteFenster;

// The start delay of "/W" (seconds, 1 to 32000); empty: the shell's window.
inline std::function<void(double sekunden)> Startverzoegerung;

// Runs the start-up with the command line (its switches joined by blanks).
bool Main(const std::string& kommandozeile, int& exitcode);

// Ctrl+C, TERM and a hang-up: the window unloads as a close by the system (no
// question). A login under way ends on the signal within a wait round of
// feedlink, and no further address is tried; the unload follows.
void BeendeVonAussen();

}  // namespace vqx::vodidaz::VodidazModul
