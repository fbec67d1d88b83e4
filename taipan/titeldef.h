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
#include "core/tickfile/nahtstelle.h"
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
    // Where a back-fill meets the live stream, for each file a back-fill
    // writes (kinds 0 trades, 1 ask, 2 bid; the others are never
    // back-filled): taken from the records the title's subscription wrote,
    // never from a clock. The stamps of both roads are the server's; history
    // holds whole seconds, so one trade is stamped alike only to the second.
    // Not stored.
    std::array<Nahtstelle, 3> Naht{Nahtstelle(AufloesungSekunde), Nahtstelle(AufloesungSekunde),
                                   Nahtstelle(AufloesungSekunde)};
    // Per back-filled kind: how many of the cached ticks came before the
    // current subscription; they are written without its junction.
    std::array<std::size_t, 3> VorAboGecacht{};
    // Per back-filled kind: the instant of the source's running time
    // (its latest stamp taken, ms since 1970 UTC) where the current
    // subscription's first tick came stamped behind it by more than a
    // stamp's lead (0: it did not). That stream began where the other titles'
    // stamps stood, the source's clock set back since: history asked after
    // the step reaches only the step's earlier moment.
    std::array<std::int64_t, 3> LiveBeginnHinterStandMs{};
    // Subscribed on the realtime object; since when (monotonic ms).
    bool Abonniert = false;
    std::int64_t AboSeitMs = 0;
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

    // The junction of a kind's file; nullptr for a kind no back-fill writes.
    Nahtstelle* NahtZu(std::int32_t kursart);
    // A new subscription or connection: nothing of the last one's junction
    // holds, and its ticks still in the cache are written without it.
    void NeuesAbo();
    // The current subscription's stream has brought a tick of the kind
    // (written, or still in the cache).
    bool LiveBegonnen(std::int32_t kursart) const;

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
