#pragma once
// rec_vodidaz's title (clTitelobjekt): one instrument of the Vodidaz feed,
// known by symbol, security-type number and market number; its display name,
// catalogue, file base name and recording options; its live quote state
// between two records and ten levels of market depth a side. It stores
// itself as the 16-element parameter array of "Vodidaz_Titel.Dat".
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/sammlung.h"
#include "core/tickfile/format.h"
#include "core/tickfile/tickschreiber.h"
#include "core/wert.h"

namespace vqx::vodidaz {

// A volume kept as a float back as the whole number it came as, halves to
// even: one near the top of the 32-bit range rounds past it as a float and
// is held at the top.
std::int32_t VolumenAlsGanz(float volumen);

class clTitelobjekt {
  public:
    clTitelobjekt() { LöscheMT(); }

    std::string ID;  // Symbol & "@" & TypNr & "@" & BörsenplatzNr (ErzeugeID)
    std::string FullName;
    std::string Symbol;
    std::string Börsenplatz;  // market name
    std::int32_t BörsenplatzNr = 0;
    std::string Typ;  // security-type name
    std::int32_t TypNr = 0;
    double ZeitKorrektur = 0;  // days added to every tick's stamp
    bool BidAsk = false;
    bool UseMarkttiefe = false;
    std::string Dateiname;  // base name of the tick files, set on first use
    std::string Katalog;
    std::int32_t flags = 0;  // kept in the list file, read by nothing
    float LastPrice = Leerwert;
    float BidPrice = Leerwert;
    float AskPrice = Leerwert;
    float LastVol = 0;
    float BidVol = 0;
    float AskVol = 0;
    float VorigerLast = Leerwert;
    float VorigerBid = Leerwert;
    float VorigerAsk = Leerwert;
    std::int16_t VorigesMDVorzeichen = 0;
    bool NeueLevelIIData = false;  // set by SetMTKurs and SetMTVolume; nothing clears it

    // ---- Market depth: levels 1 to 10; `ask` false is the bid side ----
    // One side's ten prices (volumen false) or volumes, indexes 1 to 10
    // (element 0 unused).
    std::array<float, 11> GetKursFeld(bool volumen, bool ask) const;
    // The volume as a whole number (VolumenAlsGanz); -1 when the level got
    // none since the last LöscheMT. Levels outside 1 to 10 raise
    // Laufzeitfehler 9.
    std::int32_t GetMTVol(bool ask, std::int16_t ebene) const;
    float GetMTKurs(bool ask, std::int16_t ebene) const;
    // Every volume of both sides to -1; the prices stay.
    void LöscheMT();
    void SetMTVolume(bool ask, std::int16_t ebene, std::int32_t volumen);
    void SetMTKurs(bool ask, std::int16_t ebene, float kurs);

    void ErzeugeID();
    // "/symbol=" Symbol " /mkt=" BörsenplatzNr " /sec=" TypNr.
    std::string TitelActivationString() const;

    bool Aktiv() const { return aktiv_; }
    // Switching off forgets the previous prices and the volume sign.
    void Aktiv(bool wert);

    // The parameter array (lower index 0, 16 elements) and back. ReadAllPara
    // stops at the first missing element (what was read stays); a value of
    // the wrong kind raises Laufzeitfehler 13 after the elements before it
    // were taken, a ZeitKorrektur that is no correction of a clock (no
    // number, or more than a day either way) Laufzeitfehler 6 (it stays 0).
    Wert WriteAllPara() const;
    void ReadAllPara(const Wert& para);

    // Per price kind: the tick file of that kind was checked in this run
    // (its address stays valid for the title's life).
    bool* KonsistenzFlag(std::int32_t kursart);

    // The writer's target of a price kind: its path made once and kept while
    // the data folder and the names it was made from stay. Never stored.
    struct Schreibziel {
        std::string datenordner, katalog, basis;
        TickZiel ziel;
    };
    std::unordered_map<std::int32_t, Schreibziel> Schreibziele;

  private:
    static std::size_t stufe(std::int16_t ebene);

    bool aktiv_ = false;
    std::array<float, 10> geldKurs_{}, briefKurs_{}, geldVol_{}, briefVol_{};
    std::array<bool, 21> geprueft_{};        // kinds 0 to 20
    std::array<bool, 121> geprueftTiefe_{};  // kinds -100 to -220
    std::unordered_map<std::int32_t, bool> geprueftWeitere_;
};

// VodidazModul.Titel: the titles under their ID, in load order; keys compare
// without regard to case.
using Titelsammlung = Sammlung<clTitelobjekt>;

}  // namespace vqx::vodidaz
