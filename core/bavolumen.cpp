#include "core/bavolumen.h"

namespace vqx {
namespace {

// Products are rounded to a 32-bit float before they are compared.
float mal(float preis, double faktor) { return static_cast<float>(preis * faktor); }

constexpr double kHoch = 1.000001;
constexpr double kTief = 0.999999;

int richtung(float jetzt, float vorher) {
    if (jetzt > mal(vorher, kHoch)) return 1;
    if (jetzt < mal(vorher, kTief)) return -1;
    return 0;
}

float volumenNach(const BAVolumenEingabe& e) {
    if (e.B != Leerwert && e.G != Leerwert && mal(e.G, kHoch) < e.B) {
        if (e.K <= mal(e.G, kHoch)) return -e.V;
        if (e.K >= mal(e.B, kTief)) return e.V;
    }
    if (int tick = richtung(e.K, e.VK); tick != 0) return tick > 0 ? e.V : -e.V;
    int summe = richtung(e.B, e.VB) + richtung(e.G, e.VG);
    if (summe != 0) return summe > 0 ? e.V : -e.V;
    return e.R < 0 ? -e.V : e.V;
}

}  // namespace

BAVolumenErgebnis KlassifiziereBAVolumen(const BAVolumenEingabe& e, BAVolumenPolitik politik) {
    if (politik.ohneKursKeinVolumen && e.K == Leerwert) return {0, e.R};
    float r = volumenNach(e);
    if (r == 0) r = 0;  // no negative zero in the file
    return {r, static_cast<std::int16_t>(r > 0 ? 1 : r < 0 ? -1 : 0)};
}

}  // namespace vqx
