#pragma once
// The rec_dde program around Hauptmodul::Main: the shell's start hint and
// start-delay window as its hooks, the main window frmEchtzeittitel with the
// title settings dialog and the viewer wired in. When Starte returns true the
// program lives on in the window, its main timer and the DDE callbacks.
#include <string>

namespace vqx::dde {
class frmEchtzeittitel;
}  // namespace vqx::dde

namespace vqx::dde::Programm {

// Runs the start with the command line (its switches joined by blanks);
// false: the program ends with `exitcode`.
bool Starte(const std::string& kommandozeile, int& exitcode);

// The main window while it lives; nullptr before the start made it.
frmEchtzeittitel* Hauptfenster();

// A quit signal: the window unloads as with "/K" (no question).
void BeendeVonAussen();

// After the event loop: the window goes, the single-instance lock is let go.
void RaeumeAuf();

}  // namespace vqx::dde::Programm
