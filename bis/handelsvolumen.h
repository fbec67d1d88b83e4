#pragma once
// The volume of one trade of a b.i.s title, the same on every road a trade
// takes: the live evaluation, the back-fill's conversion of the server's
// history and the market-depth server's book. Each road keeps the last trade
// as it knows it and asks here; a trade sequence thus gets the same volumes
// whichever road carried it.
namespace vqx::bis {

// What a road knows of the title's trades before this one.
struct LetzterHandel {
    float kurs = -1.0f;     // the last trade's price (-1: none yet)
    float gesamt = 0;       // the last day's total seen (0: none yet)
    float volumen = 0;      // the volume given to the last trade
    bool neuerTag = false;  // this trade falls on a later day than the road's last record
};

// `umsatz`: the trade's size (below 0: none); `gesamt`: the day's total so
// far (0 or below: none sent). Afterwards the road stores: the price, the
// result as the last volume, and `gesamt` when it is above 0.
// `unentschieden` (when given) is set where the record may be the last trade
// sent again as well as a new one of the same size: the float total is too
// coarse to tell. The record then keeps its own size, so no trade loses its
// volume, and the road counts it as a possible copy.
float Handelsvolumen(const LetzterHandel& vorher, float kurs, float umsatz, float gesamt,
                     bool* unentschieden = nullptr);

}  // namespace vqx::bis
