#pragma once
// The one way every program puts a message or question before the user.
// The routine lives here, below the widgets, so the core can ask questions
// too; the message dialog of the forms library installs itself as the
// display, and tests install an answerer so nothing ever blocks on a window.
#include <string>

namespace vqx {

// Button sets and results numbered like the Windows message box.
namespace meldung {
inline constexpr int OK = 0;
inline constexpr int OKAbbrechen = 1;
inline constexpr int AbbrechenIgnorieren = 2;
inline constexpr int JaNeinAbbrechen = 3;
inline constexpr int JaNein = 4;
inline constexpr int WiederholenAbbrechen = 5;
inline constexpr int ZweiterStandard = 256;  // the second button is the default
inline constexpr int DritterStandard = 512;

inline constexpr int ErgebnisZeitablauf = 0;  // the countdown closed the dialog
inline constexpr int ErgebnisOK = 1;
inline constexpr int ErgebnisAbbrechen = 2;
inline constexpr int ErgebnisAbbruch = 3;
inline constexpr int ErgebnisWiederholen = 4;
inline constexpr int ErgebnisIgnorieren = 5;
inline constexpr int ErgebnisJa = 6;
inline constexpr int ErgebnisNein = 7;
}  // namespace meldung

class Meldungsanzeige {
public:
    virtual ~Meldungsanzeige() = default;
    // The program's message dialog; returns the result code, 0 on time-out.
    virtual int zeige(const std::string& text, int stil, int sekunden) = 0;
    // A plain system message box (title "Kelmoran").
    virtual int zeigeSystem(const std::string& text, int stil) = 0;
};

int ZeigeMeldung(const std::string& text, int stil = meldung::OK, int sekunden = 0);
int ZeigeSystemMeldung(const std::string& text, int stil = meldung::OK);

// The display in use. Without one (a program without widgets) a message is
// written to standard error and answered with the default button.
void setzeMeldungsanzeige(Meldungsanzeige* anzeige);
Meldungsanzeige* meldungsanzeige();

// The result the default button of a style gives (what Enter would press).
int Standardergebnis(int stil);

}  // namespace vqx
