#pragma once
// The one way every program puts a message or question before the user.
// The routine lives here, below the widgets, so the core can ask questions
// too; the message dialog of the forms library installs itself as the
// display, and tests install an answerer so nothing ever blocks on a window.
#include <functional>
#include <string>
#include <vector>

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

// A start that is refused (another instance of the program runs): its text
// through the message dialog (`systemmeldung`: the plain system box), or
// without a display on standard error at once, as no one could close a
// window nobody sees. Returns the exit status such a start ends with.
inline constexpr int ExitcodeStartAbgewiesen = 1;
int WeiseStartAb(const std::string& text, int sekunden = 0, bool systemmeldung = false);

// The display in use. Without one (a program without widgets) a message is
// written to standard error and answered with the default button.
void setzeMeldungsanzeige(Meldungsanzeige* anzeige);
Meldungsanzeige* meldungsanzeige();

// The result the default button of a style gives (what Enter would press).
int Standardergebnis(int stil);
// The result of the set's cancel answer: "Abbrechen" where the set has it,
// else "Nein", else "OK".
int Abbruchergebnis(int stil);
// The captions of a button set, in order.
std::vector<std::string> Knopftexte(int stil);

// ---- Quit signals and windows nobody sees (every program) --------------------
//
// A program's main() calls PruefeBildschirm() first, before it creates its
// application object, and installiereBeendeSignale() after. From the first
// call on, a quit signal (INT, TERM, HUP) no longer ends the process at once;
// one that comes before the application object exists waits for the event
// loop. It then ends the program within seconds whatever window is open:
// every open dialog is closed with its cancel answer, every message asked
// from then on gets its cancel answer without showing, and the program's
// ordinary quit runs. A second Ctrl+C (INT), or no end within the grace
// time, ends the process at once; a repeated hang-up or TERM belongs to the
// same quit, and a Ctrl+C after one of them is the first. Without a display
// every window that waits for an answer is written to standard error as well.

// True when no display is there (no DISPLAY or WAYLAND_DISPLAY, or none
// that answers, also under QT_QPA_PLATFORM "xcb" or "wayland"; or the Qt
// platform "offscreen" or "minimal"); selects the offscreen platform then,
// with one line when a display was named.
// Catches the quit signals (FangeBeendeSignale).
bool PruefeBildschirm();
bool OhneBildschirm();
void setzeOhneBildschirm(bool ohne);

// A starter that wants to hear when the program's start is through (run.sh,
// which says then that the edition records) names a pipe's file descriptor
// in VQX_BEREIT_FD. PruefeBildschirm() takes it over (no program the program
// starts inherits it); MeldeStartFertig() writes a line to it and closes it.
// A start that ends early closes it unsaid.
void MeldeStartFertig();

// Writes a window that waits for an answer to standard error when there is
// no display: its title, its text and its buttons.
void MeldeWartendesFenster(const std::string& titel, const std::string& text,
                           const std::vector<std::string>& knoepfe);

// Catches INT, TERM and HUP (HUP not when ignored: "nohup") for the event
// loop, and ignores SIGXFSZ, so a write past the file-size limit fails with
// EFBIG instead of ending the process. Works before the application object
// exists; a second call changes nothing.
void FangeBeendeSignale();
// `beenden`: the program's ordinary quit, called on the event loop. Catches
// the quit signals too when PruefeBildschirm() has not.
void installiereBeendeSignale(std::function<void()> beenden, unsigned gnadenfristSekunden = 15);
// What the first quit signal does (the signal handler's event; tests call it).
void BeendeWieAufSignal();
// A quit signal came: the program is ending.
bool Beendet();
// A quit signal came, also when the event loop has not handled it yet: a
// call that blocks without letting events run (a login) ends early on it.
bool BeendenSignalisiert();
// Closes every open dialog with its cancel answer; the forms library installs it.
void setzeDialogSchliesser(std::function<void()> schliesser);
// For tests: as before any signal.
void SetzeBeendenZurueck();

}  // namespace vqx
