#pragma once
// rec_dave's start-up: the command mailbox cleared, single instance (a second
// start hands "/Quit" or "/Restart" over), options, start hint, UTC offset,
// data folder, free space, start delay, main window, the connection to the
// sino platform (with its offline choice), the titles, the finished window,
// the tray and the automatic data maintenance. When it returns true the
// program lives on in the window's timers and the socket's events; false
// means it has ended (exit code given).
#include <memory>
#include <string>

namespace vqx {
class Einzelinstanz;
}  // namespace vqx

namespace vqx::dave {
class Dave_Hauptfenster;
}  // namespace vqx::dave

namespace vqx::dave::DaveModul {

struct Programm {
    std::unique_ptr<Einzelinstanz> instanz;
    Dave_Hauptfenster* hauptfenster = nullptr;  // owned by Qt until the end
    void raeumeAuf();
    ~Programm();
};
Programm& Laufendes();

// Runs the start-up with the command line (its switches joined by blanks).
bool Main(const std::string& kommandozeile, int& exitcode);

// Ctrl+C, TERM and a hang-up: the main window unloads as a close from code.
void BeendeVonAussen();

// AppName (settings, mailbox, lock) from the executable's name.
void SetzeAnwendungsname(const std::string& programmpfad);

}  // namespace vqx::dave::DaveModul
