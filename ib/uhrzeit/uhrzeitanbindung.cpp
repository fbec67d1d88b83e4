#include "ib/feed/hauptfensterlogik.h"
#include "ib/uhrzeit/uhrzeitabgleich.h"

namespace vqx {

void Uhrzeitabgleich::verbinde(IB_HauptfensterLogik& logik) {
    logik.CurrentTimeHandler = [this](std::int64_t time) { IBControl_currentTime(time); };
    AnzahlTicks = [&logik] { return logik.AnzahlTicks; };
    UTCVersatz = [] { return IB_HauptfensterLogik::ErmittleUTCVersatz(); };
}

}  // namespace vqx
