#include "ib/kern/ibprotokoll.h"

#include "core/programm.h"
#include "platform/dateien.h"

namespace vqx {

namespace IBModul {

Statusprotokoll& Protokoll() {
    static Statusprotokoll protokoll;
    return protokoll;
}

namespace {
// The log at its file in the program folder as that stands now.
Statusprotokoll& protokollMitDatei() {
    auto& p = Protokoll();
    std::string ordner = Programmordner.empty() ? programmOrdner() : mitTrenner(Programmordner);
    p.setzeDatei(ordner + "IBVQXLog.txt");
    return p;
}
}  // namespace

void NeueStatusMeldung(const std::string& text, bool fett) { protokollMitDatei().NeueStatusMeldung(text, fett); }

void NeueZaehlmeldung(const std::string& text) { protokollMitDatei().NeueZaehlmeldung(text); }

}  // namespace IBModul

}  // namespace vqx
