#pragma once
// The choices of the IB contract fields that the wizard and the title edit
// offer, and the help of the title dialogs.
#include <initializer_list>

namespace vqx::titel {

inline constexpr std::initializer_list<const char*> Boersenplaetze = {
    "ACE",      "AMEX",   "ARCA",   "BRUT",      "BTRADE", "CBOE",         "CBOT",   "CME",    "DTB",
    "EBS",      "ECBOT",  "EUREX",  "GLOBEX",    "IBIS",   "IBSX",         "IDEAL",  "IDEALPRO", "IDEM",
    "INSTINET", "ISE",    "ISLAND", "LIFFE",     "LSE",    "MATIF",        "MONEP",  "NASDAQ", "NQLX",
    "NYMEX",    "NYSE",   "ONE",    "PHLX",      "PRIMEX", "PSE",          "SELECTNET", "SMART",
    "SMART\\NASDAQ", "SNFE", "SOFFEX", "SUPERSOES", "VIRTX", "VWAP"};
inline constexpr std::initializer_list<const char*> Typen = {"FUT", "STK", "IND", "OPT", "CASH", "FOP"};
inline constexpr std::initializer_list<const char*> Rechte = {"Call", "Put"};
inline constexpr std::initializer_list<const char*> Waehrungen = {"USD", "EUR", "HKD", "CHF", "JPY", "GBP", "AUD"};

// Opens the help file "KelmoranVQX.CHM" of the program folder with the
// desktop's viewer (no topics on this platform); a missing file is noted in
// rec_ib's status log with its topic number.
void ZeigeHilfethema(int thema);

}  // namespace vqx::titel
