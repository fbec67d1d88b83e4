#pragma once
// The message dialog as the display behind vqx::ZeigeMeldung
// (platform/meldung.h). Every program with windows calls
// installiereMeldungsdialog() at start-up; from then on a message shows on
// frmMessageDialog with German buttons and an optional countdown, and while
// the main window is minimised (the program lives in the notification area)
// and no countdown is asked for, the system box stands in, so a message never
// hides behind a minimised program.
//
// Tests install vqx::test::Beantworter (platform/testmeldung.h) over it: then
// nothing is shown at all.
#include <array>
#include <functional>
#include <string>

#include "platform/meldung.h"

class QWidget;

namespace vqx {

class Meldungsdialog : public Meldungsanzeige {
public:
    // systemTitel: the title of the plain system boxes (ZeigeSystemMeldung).
    explicit Meldungsdialog(std::string systemTitel = "Kelmoran") : systemTitel_(std::move(systemTitel)) {}

    int zeige(const std::string& text, int stil, int sekunden) override;
    int zeigeSystem(const std::string& text, int stil) override;

protected:
    // The two ways of showing; tests override them to see which one is taken.
    virtual int zeigeDialog(const std::string& text, int stil, int sekunden);
    virtual int zeigeSystembox(const std::string& text, int stil, const std::string& titel);

private:
    std::string systemTitel_;
};

// Makes the message dialog the display of ZeigeMeldung for the rest of the run,
// and gives the quit signals and the run without a display (platform/meldung.h)
// their forms: open dialogs close with their cancel answer, and without a
// display every dialog that waits is written to standard error.
void installiereMeldungsdialog(const std::string& systemTitel = "Kelmoran");

// A modal window that closes by itself when its work is done (a run's
// progress) waits for no answer: without a display it is not announced as
// one that waits. A quit signal still closes it.
void SchliesstSelbst(QWidget& fenster);

// The main window installs how messages find it (no hook, or nullptr: there is
// no main window yet, so the dialog is used).
void setzeHauptfensterAbfrage(std::function<QWidget*()> abfrage);

// Style bits the system box gets on the minimised path.
inline constexpr int StilAusrufezeichen = 48;
inline constexpr int StilVordergrund = 65536;

// ---- The dialog's rules, without widgets ------------------------------------

struct Knopfsatz {
    int anzahl = 1;                           // buttons shown, from btn(0)
    std::array<const char*, 3> beschriftung;  // nullptr: the initial caption stays
    int abbruch = -1;                         // index of the Esc button, -1 none
};
// The buttons of a set (stil & 15).
Knopfsatz knopfsatz(int satz);
// The code that button `index` returns in set `satz`.
int knopfErgebnis(int index, int satz);

// Inputs of the size arithmetic, all in pixels.
struct MeldungsMasse {
    int textBreite = 0;    // width of the text in the dialog's font
    int knopfBreite = 0;   // width of btn(0)
    int knopfHoehe = 0;
    int anzahlKnoepfe = 1;
    int meldungOben = 0;   // top of the text label
    int meldungHoehe = 0;  // height of the label at meldungsBreite(textBreite)
    int rahmenBreite = 0;  // outer minus inner width (borders)
    int rahmenHoehe = 0;   // outer minus inner height (title bar, borders)
    bool countdown = false;
};

struct MeldungsLayout {
    int knopfBlock = 0;
    int textBlock = 0;
    int meldungBreite = 0;
    int aussenBreite = 0;
    int innenBreite = 0;
    int aussenHoehe = 0;
    int innenHoehe = 0;
    int knopfOben = 0;
    std::array<int, 3> knopfLinks{};  // only the first anzahlKnoepfe are set
};

// Texts wider than 500 pixels wrap at 500.
int meldungsBreite(int textBreite);
MeldungsLayout berechneMeldungsLayout(const MeldungsMasse& m);

// The countdown line for the remaining whole seconds.
std::string countdownText(long long sekunden);

namespace IBModul {
using vqx::ZeigeMeldung;
using vqx::ZeigeSystemMeldung;
}  // namespace IBModul

}  // namespace vqx
