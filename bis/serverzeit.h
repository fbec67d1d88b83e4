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

// The server's clock at the local moment `lokal` (an OLE date) as the live
// stamps count it: the local time less the difference (taken within half a
// day, so it never crosses to a neighbouring day), with its fraction of a
// second. The difference is whole seconds from one record's whole second:
// the server's clock runs from half a second behind this to a second and a
// half ahead of it.
double Serverzeit(double lokal, double zeitDifferenz);

// The moment from which a live stream subscribed at the local moment
// `abonniert` owns a title's files, in the stamps of its ticks: the first
// whole second the server's clock cannot yet have reached when it took the
// subscription. History keeps every second before it, so it is asked for
// only once the server's clock has surely passed it (ServerzeitErreicht).
double LiveStromAb(double abonniert, double zeitDifferenz);
// Whether the server's clock has surely reached `moment` at the local moment `lokal`.
bool ServerzeitErreicht(double moment, double lokal, double zeitDifferenz);

}  // namespace vqx::bis
