#pragma once
// rec_ib's start-up: program folder, settings store, single instance and the
// command mailbox, options, start hint, data folder, start delay, main window,
// connection, clock, titles, tray, first-start sample titles, automatic
// back-fill. When it returns true the program lives on in the main window's
// timers and events; false means it has ended (exit code given).
#include <memory>
#include <string>

namespace vqx {
class IB_Hauptfenster;
class Einzelinstanz;
class Uhrzeitabgleich;
}  // namespace vqx

namespace vqx::IBModul {

// The program-wide parts that start-up creates and the program keeps.
struct Programm {
    std::unique_ptr<Einzelinstanz> instanz;
    IB_Hauptfenster* hauptfenster = nullptr;  // owned by Qt until the end
    std::unique_ptr<Uhrzeitabgleich> uhrzeit;
    // Frees what start-up made, in the order they depend on each other: the
    // clock synchronisation is bound to the window's logic.
    void raeumeAuf();
    ~Programm();
};
Programm& Laufendes();

// The help file "KelmoranVQX.CHM" in the program folder.
inline std::string Hilfedatei;

// Runs the start-up with the command line (its switches joined by blanks).
bool Main(const std::string& kommandozeile, int& exitcode);

// Start-up's wait for the clock query: events run until the query has
// finished, for at most 3 seconds; it ends at once when midnight passes (the
// time of day reads earlier than at its start). The finished flag is cleared.
void WarteAufZeitabfrage();

// Ends the program through the main window, as "/Quit" does (Ctrl+C, TERM).
void BeendeVonAussen();

// AppName (settings, mailbox, lock) from the executable's name; its own path
// when `programmpfad` is empty.
void SetzeAnwendungsname(const std::string& programmpfad);

}  // namespace vqx::IBModul
