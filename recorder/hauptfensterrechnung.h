#pragma once
// The arithmetic of rec_ib's main window and its start windows, without
// widgets: how the client area is split between the info area and the status
// list, the heights of the two views, the title line, the tick count text,
// the monitor pane's stored rectangle, the start-delay bar and the version line.
#include <optional>
#include <string>

namespace vqx {

// ---- Layout of the client area (pixels) ----------------------------------------

// The info area's height at design time (the picture box's 1044 twips).
inline constexpr int InfoDesignHoehe = 70;
// The compact view takes this much off the design height.
inline constexpr int KompaktAbzug = 16;
// The status list keeps at least this height when a pane docks beside it:
// the client area never gets less than the info area and this.
inline constexpr int StatusMindesthoehe = 90;

struct Hauptlayout {
    int infoHoehe = 0;         // height of ClientRahmen
    bool statusSichtbar = false;
    int statusOben = 0;        // top of StatusmeldungenRahmen
    int statusHoehe = 0;
};

// The rectangle left free by the bars (left, top, right, bottom) and the info
// height: the info area takes its height, or the whole height when that is
// less; the status list gets the rest, and is hidden when 5 pixels or fewer
// would remain for it.
Hauptlayout berechneHauptlayout(int links, int oben, int rechts, int unten, int infoHoehe);

// The info area's height in the compact (modus non-zero) or the full view.
int infoHoeheFuerAnsicht(int modus, int designHoehe);

// ---- Texts ---------------------------------------------------------------------

// "12 Titel aktiviert, 5 mit Geld/Brief" + " (3,4 Ticks/s)": the rate with one
// decimal and a decimal comma.
std::string titelinfoZeile(const std::string& titelText, float tickrate);
// The rate alone as the line shows it ("3,4").
std::string tickrateText(float tickrate);

// What the tick dispatch leaves for LabelKurse: empty before the first tick,
// then the count as a plain number.
std::string tickzahlText(double anzahlTicks);

// ---- The monitor pane's stored place ------------------------------------------

struct PaneRechteck {
    int links = 0, oben = 0, rechts = 480, unten = 350;
};
// "DockKoord": four numbers separated by tabs, each rounded; any other text
// gives the default rectangle 0, 0, 480, 350.
PaneRechteck leseDockKoord(const std::string& text);

// A monitor pane docked at the top or bottom: its stored height, or, the
// first time, half the client area and at least the 350 pixels of the default
// rectangle; never less than PaneMindesthoehe. The window grows by `wachsen`
// pixels when its client area cannot hold the pane (plus `rand` for the
// pane's title and separator) and still keep `mitteMindest` for the info
// area and the status list.
inline constexpr int PaneMindesthoehe = 150;
struct Panehoehe {
    int hoehe = 0;
    int wachsen = 0;
};
Panehoehe berechnePanehoehe(bool gespeichert, int gespeicherteHoehe, int mitteJetzt, int mitteMindest, int rand);

// ---- Start delay ---------------------------------------------------------------

// The delay bar counts quarter seconds.
int verzoegerungsMaximum(double sekunden);
// The value the bar shows after `vergangen` of `sekunden` seconds; nothing
// once the time is over (the bar then keeps its value).
std::optional<int> verzoegerungsWert(double sekunden, double vergangen);
std::string verzoegerungsText(double sekunden);

// ---- Info box ------------------------------------------------------------------

// "Version 3.5.7": each part as a plain number, no leading zeros.
std::string versionszeile(int major, int minor, int revision);

}  // namespace vqx
