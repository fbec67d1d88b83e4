#include "core/einstellungen/backfilltimeout.h"

#include "platform/deutsch.h"
#include "platform/zahlen.h"

namespace vqx {

std::optional<double> LeseBackfillTimeout(std::string_view text, int obergrenze) {
    double wert = 0;
    if (!leseZahl(text, wert)) return std::nullopt;
    const double ganz = rundeHalbGerade(wert);
    if (!(ganz >= 10 && ganz <= obergrenze)) return std::nullopt;
    return wert;
}

std::string BackfillTimeoutMeldung(int obergrenze) {
    return "Geben Sie für das Backfill-Timeout bitte einen Wert zwischen 10 und " +
           std::to_string(obergrenze) + " Sekunden an.";
}

}  // namespace vqx
