/*
 * Converts the back-fill's start time between a fraction of a day and its stored text.
 */
#include "zazuvur/datenpflege/optionen.h"

#include <cmath>
#include <cstdio>

#include "platform/zahlen.h"
#include "zazuvur/modul.h"

namespace vqx::zazuvur {

double ZazuvurModul::LeseDatenpflegeUhrzeit(std::string_view text) {
    std::string punkt(text.substr(0, 64));  // a time needs no more
    for (char& c : punkt)
        if (c == ',') c = '.';
    const double wert = zahlAmAnfang(punkt);
    // "0,375" reads as 0.375, while "1,5" lies outside the day and falls back to 0.
    if (!std::isfinite(wert) || wert < 0 || wert >= 1) return 0;
    return wert;
}

std::string ZazuvurModul::DatenpflegeUhrzeitText(double uhrzeit) {
    char puffer[40];
    // Seventeen significant digits bring the same double back when read; 0.375 is stored as
    // "0,375".
    std::snprintf(puffer, sizeof puffer, "%.17g", uhrzeit);
    std::string r = puffer;
    for (char& c : r)
        if (c == '.') c = ',';
    return r;
}

double ZazuvurModul::GespeicherteDatenpflegeUhrzeit() {
    return LeseDatenpflegeUhrzeit(Lese("Datenpflege", "ZazuvurUhrzeit", "0"));
}

void ZazuvurModul::SpeichereDatenpflegeUhrzeit(double uhrzeit) {
    Schreibe("Datenpflege", "ZazuvurUhrzeit", DatenpflegeUhrzeitText(uhrzeit));
}

}  // namespace vqx::zazuvur
