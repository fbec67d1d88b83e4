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

// The help of a dialog (formulare/hilfe.h), reported in rec_ib's status log;
// the dialog's topic number has no counterpart on this platform.
void ZeigeHilfethema(int thema);

}  // namespace vqx::titel
