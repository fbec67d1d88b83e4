#pragma once
// The trading venues the b.i.s server names by number (HP_ID): a fixed table
// of 79 lines built into the program, and the contract code of derivatives
// formed from a venue and its two contract codes.
#include <cstdint>
#include <string>
#include <vector>

namespace vqx::bis {

class clHandelsplatz {
  public:
    std::string Symbol;  // the venue's code, shown wherever a venue is named
    std::string Beschreibung;
    std::int32_t LandID = 0;
    std::int32_t HP_ID = 0;
    std::int32_t Typ = 0;  // 3 on derivatives exchanges, else 0

    // One line "code,LandID,HP_ID,Typ,description"; raises Laufzeitfehler for
    // fewer than five fields or a number field that is no number.
    void SetzeDaten(const std::string& Items_T);
};

namespace Hauptmodul {

// The 79 venue lines in table order.
void LegeHandelsplaetzeAn(std::vector<std::string>& zeilen);

// The contract code: "0" without expiry code; two characters for the US
// futures exchanges (CBOT, CME, CEC, NYMEX, COMEX); else "F" (future), "C"
// (call) or "P" (put), the year digit and the month "00".
std::string BildeKontraktkennung(std::int16_t handelsplatz, std::int16_t verfallcode,
                                 std::int16_t preiscode);

// Builds the venue collection from the table (start-up; again replaces it).
void BaueHandelsplatzsammlung();

}  // namespace Hauptmodul

namespace BIS_VQXModul {

// The venue's code, "Unbekannt" for a number the table does not hold.
std::string ErmittleHandelsplatzName(std::int32_t handelsplatz);

// The venue under its key ("00003"), nullptr when there is none.
const clHandelsplatz* FindeHandelsplatz(std::int32_t handelsplatz);
// The venues in table order.
const std::vector<clHandelsplatz>& Handelsplaetze();

}  // namespace BIS_VQXModul

}  // namespace vqx::bis
