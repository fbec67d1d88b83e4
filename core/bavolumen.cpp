#include "core/bavolumen.h"

namespace vqx::IBModul {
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

}  // namespace

float ErmittleBAVolumen(clTitelobjekt& t) {
    if (t.LastPrice == Leerwert) return 0;
    float ergebnis;
    bool entschieden = false;
    if (t.AskPrice != Leerwert && t.BidPrice != Leerwert && mal(t.BidPrice, kHoch) < t.AskPrice) {
        if (t.LastPrice <= mal(t.BidPrice, kHoch)) {
            ergebnis = -t.LastVol;
            entschieden = true;
        } else if (t.LastPrice >= mal(t.AskPrice, kTief)) {
            ergebnis = t.LastVol;
            entschieden = true;
        }
    }
    if (!entschieden) {
        int tick = richtung(t.LastPrice, t.VorigerLast);
        if (tick > 0) {
            ergebnis = t.LastVol;
        } else if (tick < 0) {
            ergebnis = -t.LastVol;
        } else {
            int summe = richtung(t.AskPrice, t.VorigerAsk) + richtung(t.BidPrice, t.VorigerBid);
            if (summe > 0)
                ergebnis = t.LastVol;
            else if (summe < 0)
                ergebnis = -t.LastVol;
            else
                ergebnis = t.VorigesMDVorzeichen < 0 ? -t.LastVol : t.LastVol;
        }
    }
    if (ergebnis == 0) ergebnis = 0;  // no negative zero in the file
    t.VorigesMDVorzeichen = static_cast<std::int16_t>(ergebnis > 0 ? 1 : ergebnis < 0 ? -1 : 0);
    return ergebnis;
}

}  // namespace vqx::IBModul
