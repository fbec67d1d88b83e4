#pragma once
// Market depth of the b.i.s server: each depth level of a venue is a field
// number of its own. The depth field table lists, per base venue, the fields
// to subscribe; the field mapping turns an incoming field back into its base
// venue and level 1 to 9. The order books that the host's market-depth server
// serves live in clLevelIITitel objects of the level-II collection.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bis/nachrichten.h"
#include "core/sammlung.h"

namespace vqx::bis {

class clTitelDef;

// What the host gets of a book (index = eLevel2DataStruct).
struct Level2Daten {
    double LastDatum = 0;
    std::array<float, 20> L2Kurse{};
    std::array<float, 20> L2Vol{};
    std::int32_t MaxVol = 0;
    float MinDiff = 0;
    float LBezahlt = 0;
    std::int32_t LBezahltVol = 0;
    float LGeld = 0;
    std::int32_t LGeldVol = 0;
    float LBrief = 0;
    std::int32_t LBriefVol = 0;
    float MaxKurs = 0;
    float MinKurs = 0;
    float MaxVolBid = 0;
    float MaxVolAsk = 0;
    float MaxKumVol = 0;
};

// One instrument's ten-level book: slots 0 to 9 the bid side from level 9 to
// the best bid, slots 10 to 19 the ask side from the best ask to level 9.
class clLevelIITitel {
  public:
    std::string Symbol;  // as the host passed it
    float LastBezahlt = 0;
    std::int32_t LastBezahltVol = 0;
    float LastGeld = 0;
    std::int32_t LastGeldVol = 0;
    float LastBrief = 0;
    std::int32_t LastBriefVol = 0;
    double LetzteAktualisierung = 0;
    double LastDate = 0;
    bool HasChanged = false;
    std::int32_t Referenzen = 0;
    std::string TitelID;
    double TimeDiff = 0;
    float LetzterGesamtUmsatz = 0;
    // The last trade's volume as the trade rule gave it (LastBezahltVol is
    // its whole number for the host).
    float LetzterBezahltVol = 0;

    Level2Daten GetData() const;

    // Takes "venue,symbol,code1,code2" apart into `AktTitel` (WKN, venue and
    // codes as text, UseMarkttiefe on) and this object (Symbol, TitelID).
    // Raises Laufzeitfehler for fewer than four parts or parts that are no
    // numbers of their width; then neither object is changed.
    std::string ParseSymbol(clTitelDef& AktTitel, const std::string& SymbolDef);

    // One side at once: element k (1 to 10) of each array is level k - 1
    // from the middle; True the ask side. A value below 0 keeps its slot.
    void SetAllData(bool WhichData, const std::array<float, 11>& KursData,
                    const std::array<float, 11>& VolData);
    void SetKurs(std::int32_t Pos, float AktKurs);
    void SetVolume(std::int32_t Pos, float AktVol);

    const std::array<float, 20>& L2Kurse() const { return kurse_; }
    const std::array<float, 20>& L2Vol() const { return volumen_; }

  private:
    std::array<float, 20> volumen_{};
    std::array<float, 20> kurse_{};
};

namespace BIS_VQXModul {

// Builds the depth field table (a call replaces an earlier one).
void LegeMarkttiefeFelderAn();
// The depth fields of a base venue in table order; nullptr when the venue
// has no entry (or the table was not built).
const std::vector<std::int16_t>* Markttiefefelder(std::int32_t handelsplatz);

// The books the host subscribed, keyed by title key.
inline Sammlung<clLevelIITitel> Level2Sammlung;

// Applies one quote record to a book (the dispatch's fresh copy of the data
// part, whose missing time it may fill in).
void WerteMarkttiefeAus(clLevelIITitel& Titel, BISKursdaten& Daten, std::int16_t Ebene);

}  // namespace BIS_VQXModul

namespace AnfragenUndAuswertungen {

// A depth field becomes its base venue (in place) and the result its level
// 1 to 9; any other number stays and gives 0.
std::int16_t OrdneMarkttiefeFeldZu(std::int16_t& Feldnummer);

}  // namespace AnfragenUndAuswertungen

}  // namespace vqx::bis
