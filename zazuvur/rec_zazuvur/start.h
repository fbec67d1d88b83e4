#pragma once
// rec_zazuvur's start-up ZazuvurModul::Main: single instance, help file,
// options, start hint, program folder for the host, data folder, free space,
// start delay "/W", quiet exit "/K", the collections, the main window shown
// disabled, the login (with its offline choice), the titles loaded and
// subscribed, the finished window with its tray icon, and the automatic
// back-fill. When it returns true the program lives on in the window and the
// API's quote events; false means it has ended (exit code given).
#include <memory>
#include <string>

namespace vqx {
class Einzelinstanz;
}  // namespace vqx

namespace vqx::zazuvur {
class Zazuvur_Hauptfenster;
}  // namespace vqx::zazuvur

namespace vqx::zazuvur::ZazuvurModul {

struct Programm {
    std::unique_ptr<Einzelinstanz> instanz;
    Zazuvur_Hauptfenster* hauptfenster = nullptr;  // owned by Qt until the end
    void raeumeAuf();
    ~Programm();
};
Programm& Laufendes();

// Runs the start-up with the command line (its switches joined by blanks).
bool Main(const std::string& kommandozeile, int& exitcode);

// Ctrl+C, TERM and a hang-up: the main window unloads without a question, as with "/K".
void BeendeVonAussen();

// AppName (settings, lock) from the executable's name.
void SetzeAnwendungsname(const std::string& programmpfad);

}  // namespace vqx::zazuvur::ZazuvurModul
