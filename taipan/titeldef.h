#pragma once
// One security that rec_taipan records (clTitelDef): its Tai-Pan RT symbol
// number, names, catalogue, recording options, the live state the realtime
// handlers keep between two ticks, and its tick cache.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/tickfile/format.h"
#include "core/wert.h"

namespace vqx {

class clTitelDef {
public:
    std::int32_t SymbolNr = 0;
    std::string WKN;
    std::string ISIN;
    std::string Name;
    std::string Katalog;
    std::string Börsenplatz;
    bool BidAsk = false;
    bool MarktTiefeSpeichern = false;
    bool NewHeaderFormat = false;
    bool NullVolTicksZusammenfassen = false;
    // File names by price kind 0..4; empty until the first name is worked out.
    std::vector<std::string> Dateipfad;
    double ZugefuegtAm = 36526.5;  // 2000-01-01 12:00:00
    float LastPrice = 0;
    float LastVol = 0;
    float BidPrice = 0;
    float AskPrice = 0;
    float VorigerLast = Leerwert;
    float VorigerBid = Leerwert;
    float VorigerAsk = Leerwert;
    std::int16_t VorigesMDVorzeichen = 0;
    bool NoWeekEnds = false;
    // Per side: the moment from which a back-fill that merged into the file
    // left it to the live stream; a live tick stamped before it is in the
    // file already (0: no such merge in this run).
    double LetztesDatenpflegeDatumBezahlt = 0;
    double LetztesDatenpflegeDatumBrief = 0;
    double LetztesDatenpflegeDatumGeld = 0;
    // The moment from which the live stream owns the title's files (the
    // first whole second after its subscription began, in the stamps of its
    // ticks); 0 while it is not subscribed. Not stored.
    double LiveAb = 0;
    double LetztesDatumBezahlt = 0;
    double LetztesDatumGeld = 0;
    double LetztesDatumBrief = 0;
    std::int16_t BackfillPrioritaet = 0;

    // The tick cache: per price kind the ticks in arrival order, the kinds in
    // the order they were first cached since the last write.
    std::vector<std::pair<std::int32_t, std::vector<Tickdatensatz>>> cKursspeicher;

    // True when the volume is 0 and zero-volume ticks are merged (the option
    // TicksZusammenfassen or the title's own flag).
    bool DoNullVolTicksZusammenfassen(float volumen) const;

    // Per price kind: the tick file was checked in this run. Kinds 0..20 and
    // -220..-100; any other kind raises Laufzeitfehler 9.
    bool KonsistenzGecheckt(std::int32_t kursart) const;
    void setzeKonsistenzGecheckt(std::int32_t kursart, bool wert);
    bool* KonsistenzFlag(std::int32_t kursart);  // nullptr outside the range

    bool Aktiv() const { return aktiv_; }
    // Switching off resets the previous prices and the volume sign.
    void setzeAktiv(bool wert);

    // The 14-element Titelparameter array (lower index 0) and back. Reading
    // stops at the first element the array does not have (Laufzeitfehler 9);
    // the members not reached keep their values.
    Wert WriteAllPara() const;
    void ReadAllPara(const Wert& para);

private:
    bool aktiv_ = false;
    std::array<bool, 21> geprueft_{};
    std::array<bool, 121> geprueftTiefe_{};
};

namespace TaiPanRTModul {

// The titles in order, keyed "K" & SymbolNr. Shared: a title removed while a
// lower frame still works with it stays alive.
class Titelsammlung_t {
public:
    using Zeiger = std::shared_ptr<clTitelDef>;
    // False (and nothing added) when the symbol number is already present.
    bool fuegeAn(Zeiger titel);
    Zeiger finde(std::int32_t symbolNr) const;
    bool entferne(std::int32_t symbolNr);
    void leere();
    std::size_t Count() const { return reihe_.size(); }
    bool leer() const { return reihe_.empty(); }
    const std::vector<Zeiger>& reihe() const { return reihe_; }
    std::vector<Zeiger> alle() const { return reihe_; }
    static std::string Schluessel(std::int32_t symbolNr) { return "K" + std::to_string(symbolNr); }

private:
    std::vector<Zeiger> reihe_;
    std::unordered_map<std::int32_t, Zeiger> nachNr_;
};

}  // namespace TaiPanRTModul
}  // namespace vqx
