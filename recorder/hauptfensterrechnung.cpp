/*
 * Computes numbers and texts for the main window without touching a widget: the split between info
 * area and status area, the pane's rectangle and height, the start delay's countdown and several
 * captions. The functions keep no state between calls; each result depends on the arguments and
 * fixed constants.
 */
#include "recorder/hauptfensterrechnung.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/deutsch.h"
#include "platform/text.h"
#include "platform/zahlen.h"

namespace vqx {

Hauptlayout berechneHauptlayout(int links, int oben, int rechts, int unten, int infoHoehe) {
    (void)links, (void)rechts;
    Hauptlayout l;
    const int frei = unten - oben;
    l.infoHoehe = infoHoehe > frei ? frei : infoHoehe;
    // A remainder of 5 or less hides the status area: with 400 free, an info height of 395 hides
    // it, 394 leaves it 6. When hidden, its position and height keep their defaults.
    if (l.infoHoehe >= frei - 5) {
        l.statusSichtbar = false;
    } else {
        l.statusSichtbar = true;
        l.statusOben = oben + l.infoHoehe;
        l.statusHoehe = frei - l.infoHoehe;
    }
    return l;
}

int infoHoeheFuerAnsicht(int modus, int designHoehe) {
    return modus != 0 ? designHoehe - KompaktAbzug : designHoehe;
}

std::string tickrateText(float tickrate) {
    char b[64];
    std::snprintf(b, sizeof b, "%.1f", static_cast<double>(tickrate));
    std::string s = b;
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

std::string titelinfoZeile(const std::string& titelText, float tickrate) {
    return titelText + " (" + tickrateText(tickrate) + " Ticks/s)";
}

std::string tickzahlText(double anzahlTicks) {
    return anzahlTicks > 0 ? zahlText(anzahlTicks) : std::string();
}

// Expects four tab-separated numbers; empty text, another count or an unusable value yields the
// default rectangle, never a partly filled one.
PaneRechteck leseDockKoord(const std::string& text) {
    PaneRechteck r;
    if (text.empty()) return r;
    const auto teile = teileText(text, '\t');
    if (teile.size() != 4) return r;
    int werte[4];
    for (int i = 0; i < 4; ++i) {
        const double w = rundeHalbGerade(zahlAmAnfang(teile[i]));
        // Must precede the cast, since converting NaN or an out-of-range double to int is
        // undefined.
        if (!std::isfinite(w) || w < -1e9 || w > 1e9) return PaneRechteck{};
        werte[i] = static_cast<int>(w);
    }
    return {werte[0], werte[1], werte[2], werte[3]};
}

Panehoehe berechnePanehoehe(bool gespeichert, int gespeicherteHoehe, int mitteJetzt,
                            int mitteMindest, int rand) {
    Panehoehe p;
    p.hoehe = gespeichert ? std::max(PaneMindesthoehe, gespeicherteHoehe)
                          : std::max({PaneMindesthoehe, PaneRechteck{}.unten - PaneRechteck{}.oben,
                                      mitteJetzt / 2});
    // Growth needed so the middle keeps its minimum beside pane and margin: 200 + 150 + 4 - 300
    // gives 54; enough room gives 0.
    p.wachsen = std::max(0, mitteMindest + p.hoehe + rand - mitteJetzt);
    return p;
}

int verzoegerungsMaximum(double sekunden) {
    return static_cast<int>(rundeHalbGerade(4 * sekunden));
}

// Remaining time in quarter seconds, rounded down: 10 s with 3.1 s elapsed gives 27. Exactly zero
// still returns 0; only an overrun returns nullopt.
std::optional<int> verzoegerungsWert(double sekunden, double vergangen) {
    const double r = (sekunden - vergangen) * 4;
    if (r < 0) return std::nullopt;
    return static_cast<int>(std::floor(r));
}

std::string verzoegerungsText(double sekunden) {
    return "Kelmoran VQX erhielt mit dem Kommando /W eine Anweisung zur Verzögerung des Starts um " +
           zahlText(sekunden) + " Sekunden. Bitte warten...";
}

std::string versionszeile(int major, int minor, int revision) {
    return "Version " + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(revision);
}

}  // namespace vqx
