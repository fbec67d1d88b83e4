#include "ib/kern/ibprotokoll.h"

#include "core/programm.h"
#include "platform/dateien.h"

namespace vqx {

namespace IBModul {

Statusprotokoll& Protokoll() {
    static Statusprotokoll protokoll;
    return protokoll;
}

void NeueStatusMeldung(const std::string& text, bool fett) {
    auto& p = Protokoll();
    std::string ordner = Programmordner.empty() ? programmOrdner() : mitTrenner(Programmordner);
    p.setzeDatei(ordner + "IBVQXLog.txt");
    p.NeueStatusMeldung(text, fett);
}

}  // namespace IBModul

}  // namespace vqx
