#pragma once
// The back-fill time-out of the editions' settings dialogs: each accepts a
// number (German form) whose whole value (halves to even) lies from 10 up to
// its own bound (rec_ib and rec_dave 6000 seconds, rec_vodidaz 600), and
// says so in its message.
#include <optional>
#include <string>
#include <string_view>

namespace vqx {

// The number as read, or nothing for a text that is no number or out of range.
std::optional<double> LeseBackfillTimeout(std::string_view text, int obergrenze);
// "Geben Sie für das Backfill-Timeout bitte einen Wert zwischen 10 und <obergrenze> Sekunden an."
std::string BackfillTimeoutMeldung(int obergrenze);

}  // namespace vqx
