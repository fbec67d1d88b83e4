#pragma once
// rec_ib's status log: "IBVQXLog.txt" in the program folder.
#include <string>

#include "core/statusprotokoll.h"

namespace vqx {

namespace IBModul {
// rec_ib's status log: "IBVQXLog.txt" in the program folder.
Statusprotokoll& Protokoll();
void NeueStatusMeldung(const std::string& text, bool fett = false);
// A line that counts records: never dropped as a repeat (Meldungsziel).
void NeueZaehlmeldung(const std::string& text);
}  // namespace IBModul

}  // namespace vqx
