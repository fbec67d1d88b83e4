#pragma once
// Program-wide values of rec_ib that start-up sets and every module reads.
#include <string>

namespace vqx::IBModul {

// The program's own name: its settings live under this application name.
inline std::string AppName = "rec_ib";

// The program folder, ending in "/" (start-up sets it from the platform's
// program folder; tests point it at a temporary folder).
inline std::string Programmordner;

// Root of all tick files, ending in "/" (start-up: "Datenpfad" or
// program folder + "RealtimeData").
inline std::string Datenordner;

// Whether a modal dialog that changes titles or options is open; the main
// loop's restart rules and the automatic back-fill start hold back meanwhile.
// Reads as a flag. A single dialog sets and clears it ("DialogOffen = true /
// false"); a dialog that opens other dialogs holds a Dialogmarke instead, so
// an inner dialog clearing the flag cannot end the outer one's mark.
class Dialogzustand {
public:
    operator bool() const { return flag_ || marken_ > 0; }  // NOLINT: read like the flag
    Dialogzustand& operator=(bool offen) {
        flag_ = offen;
        return *this;
    }
    int Marken() const { return marken_; }

private:
    friend class Dialogmarke;
    bool flag_ = false;
    int marken_ = 0;
};
inline Dialogzustand DialogOffen;

// Marks a dialog open for its lifetime; marks nest.
class Dialogmarke {
public:
    Dialogmarke() { ++DialogOffen.marken_; }
    ~Dialogmarke() { --DialogOffen.marken_; }
    Dialogmarke(const Dialogmarke&) = delete;
    Dialogmarke& operator=(const Dialogmarke&) = delete;
};

// "/K" on the command line: quit without asking, passed on to the restart.
inline bool KFlag = false;

}  // namespace vqx::IBModul
