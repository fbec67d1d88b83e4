#pragma once
// Date arithmetic of rec_dde on OLE dates, in whole seconds, so a stamp less
// a delay of 3600 s is exactly an hour earlier.
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/oledate.h"

namespace vqx::dde {

// Seconds since 30.12.1899 of a date of the years 100 to 9999; 0 for any
// other value (NaN, infinity, 1e300), which no caller takes for a date.
inline std::int64_t linearSekunden(double ole) { return oleGueltig(ole) ? std::llround(ole * 86400.0) : 0; }

inline double oleAusSekunden(std::int64_t sekunden) {
    const std::int64_t tage = sekunden >= 0 ? sekunden / 86400 : -((-sekunden + 86399) / 86400);
    return double(tage) + double(sekunden - tage * 86400) / 86400.0;
}

// NaN when `ole` is no date of that range: no stamp can come of it.
inline double zieheSekundenAb(double ole, std::int64_t sekunden) {
    if (!oleGueltig(ole)) return std::numeric_limits<double>::quiet_NaN();
    return oleAusSekunden(linearSekunden(ole) - sekunden);
}

// Whole days and the day's fraction, truncated towards zero.
inline double ganzeTage(double ole) { return std::trunc(ole); }
inline double tagesbruchteil(double ole) { return ole - std::trunc(ole); }

// Second (minute) boundaries between two moments, as DateDiff counts them.
inline std::int64_t sekundenwechsel(double von, double bis) {
    return static_cast<std::int64_t>(std::floor(bis * 86400.0 + 1e-6)) -
           static_cast<std::int64_t>(std::floor(von * 86400.0 + 1e-6));
}
inline std::int64_t minutenwechsel(double von, double bis) {
    return static_cast<std::int64_t>(std::floor(bis * 1440.0 + 1e-8)) -
           static_cast<std::int64_t>(std::floor(von * 1440.0 + 1e-8));
}

}  // namespace vqx::dde
