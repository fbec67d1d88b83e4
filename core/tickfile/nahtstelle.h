#pragma once
// Where a back-fill meets the live stream of a tick file. History runs up to
// the source's "now", while the live stream records from the moment its
// subscription (or the back-fill's fetch) began, and both can deliver the
// trades around that moment: a source sends its last trades again, or a
// trade made before the fetch arrives live after it. The live stream owns
// everything from that moment on. A merge takes history only before it
// (`MergeZiel::liveAb`: later records stay out and no replaced span reaches
// it), and once a merge with a moment has written into a file, a live tick
// stamped before that moment, which history brought already, is not written
// again, whether it comes during the merge or after it. One rule for every
// edition and for every file a back-fill writes (trades, bid, ask, their
// volumes, open interest); the edition names the moment in the stamps of its
// files, at the resolution both sides share (ErsteGanzeSekundeAb,
// GanzeSekundeVon).
#include <string>

namespace vqx {

// A stamp within this distance of the moment counts as at it: stamps made
// by different arithmetic (a whole second from a server's text, the same
// second from the clock) differ by far less, a millisecond by far more.
inline constexpr double NahtstellenToleranz = 0.0001 / 86400.0;

// True when a record stamped `zeitpunkt` lies before the moment `liveAb`
// (0: there is none, nothing lies before it).
inline bool VorNahtstelle(double zeitpunkt, double liveAb) {
    return liveAb > 0 && zeitpunkt < liveAb - NahtstellenToleranz;
}

// The moment from which live ticks of `pfad` are written again after a
// merge into it; 0 when no merge with a moment has written into the file in
// this run.
double LiveAbNahtstelle(const std::string& pfad);

// The first whole second at or after `ole`: the moment for a source whose
// history comes in whole seconds beside live stamps in milliseconds.
// History's record of the current second holds trades from both sides of
// the subscription, so history keeps that second and the live stream owns
// from the next (history is asked for after it).
double ErsteGanzeSekundeAb(double ole);
// The whole second that holds `ole`: the moment for a source whose live
// stamps are whole seconds beside history in milliseconds. The live stream
// delivers that second whole, so it owns all of it.
double GanzeSekundeVon(double ole);

namespace detail {
// Set by the merge once it has written into the file; a later moment
// replaces an earlier one, never the reverse.
void SetzeNahtstelle(const std::string& pfad, double liveAb);
// For tests: every file's moment forgotten.
void VergissNahtstellen();
}  // namespace detail

}  // namespace vqx
