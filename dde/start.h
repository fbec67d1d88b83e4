#pragma once
// rec_dde's start-up without its windows: single instance, start hint, the
// DDE client, "VQXPfad", the data folder and its free space, the collections,
// the separators, the switches "/W", "/K" and "/A", the titles, then the main
// window. Every window is a hook (Startfenster), so tests run the whole order
// headless; the program passes the shell's forms.
#include <cstdint>
#include <functional>
#include <string>

namespace vqx::dde::Hauptmodul {

// "/A": rounded half to even; 0 or less gives 0 (no attempts), 1 to 4 give 5,
// above 999 gives 999.
std::int32_t Aktivierungsintervall(double sekunden);

// The message that ends the start for the DDE client's initialisation result
// and instance; empty: the start goes on.
std::string DDEStartfehler(std::uint32_t ergebnis, std::uint32_t instanz);

// "Taskbar" gives the window a task-bar button when it holds a value at all
// and that value's number is not 0.
bool TaskleisteGesetzt(const std::string& wert);

struct Startfenster {
    // The start hint shown modally: true when confirmed with OK;
    // `nichtMehrAnzeigen` the state of its box.
    std::function<bool(bool& nichtMehrAnzeigen)> StartHinweis;
    // The start delay of "/W" (at least one second), with its cancel button.
    std::function<void(double sekunden)> Warte;
    // The main window loaded (its list ready for the titles: the hooks of
    // Hauptmodul::Anzeige set).
    std::function<void()> LadeHauptfenster;
    // The main window shown: with a task-bar button or not, the activation
    // labels shown or hidden; then its tray. The main timer is enabled by the
    // start-up before this.
    std::function<void(bool taskleiste, bool aktivierungszeile)> ZeigeHauptfenster;
};

// Runs the start; false when the program ends (exit code set), true when it
// lives on in the main window. Each step that fails is skipped; the last
// failure still recorded is told at the end.
bool Main(const std::string& kommandozeile, const Startfenster& fenster, int& exitcode);

// Lets the single-instance lock go (the program's end, tests).
void GibInstanzFrei();

}  // namespace vqx::dde::Hauptmodul
