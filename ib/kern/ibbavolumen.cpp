/*
 * Hands a title's current and previous prices to the classifier, returns the volume and keeps the
 * sign in the title for the next call.
 */
#include "ib/kern/ibbavolumen.h"

#include "ib/kern/titelobjekt.h"



namespace vqx::IBModul {

float ErmittleBAVolumen(clTitelobjekt& t) {
    const BAVolumenEingabe e{t.LastPrice, t.LastVol,   t.BidPrice,  t.AskPrice,
                             t.VorigerLast, t.VorigerBid, t.VorigerAsk, t.VorigesMDVorzeichen};
    const auto r = KlassifiziereBAVolumen(e, {.ohneKursKeinVolumen = true});
    t.VorigesMDVorzeichen = r.vorzeichen;
    return r.volumen;
}

}  // namespace vqx::IBModul
