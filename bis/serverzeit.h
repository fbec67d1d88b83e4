#pragma once
// The b.i.s server's clock time of a quote record (HHMMSS as a float) and
// the time stamp of its ticks: the record's time on the local date. A
// record without a valid time gets the previous time, or the server time
// estimated from the last known difference to the local clock. A server
// time more than 12 hours away from the local time of day lies on the
// neighbouring day (around midnight the two clocks fall on different dates).
namespace vqx::bis {

bool GueltigeUhrzeit(float uhrzeit);

// `uhrzeit` is filled in when it holds no valid time (with `vorige` when that
// is a valid time above 0, else the estimate); `zeitDifferenz` (local minus
// server seconds of the day) follows every valid time. Returns the stamp.
double Serverzeitstempel(float& uhrzeit, double& zeitDifferenz, double vorige);

}  // namespace vqx::bis
