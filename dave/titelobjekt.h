#pragma once
// rec_dave's title (clTitelobjekt): one instrument of the sino platform, known
// by symbol and exchange; its display name, catalogue, file base name and
// recording options; and the live quote state the line evaluation keeps
// between two ticks. It stores itself as the 16-element parameter array of
// "Dave_Titel.Dat".
//
// Live members the evaluation does not use (the original's NewLast..,
// Last..Timer, LastGesamtVolume, LastZeitstempel..) are left out; the
// parameter array keeps its layout.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/aufzeichnungsende.h"
#include "core/tickfile/format.h"
#include "core/tickfile/nahtstelle.h"
#include "core/tickfile/tickschreiber.h"
#include "core/wert.h"

namespace vqx::dave {

class clTitelobjekt {
  public:
    std::string id;  // Symbol & "#" & Börsenplatz, the collection key
    std::string TitelName;
    std::string Symbol;
    std::string Börsenplatz;
    double StartZeit = 0;  // time of day from which ticks are recorded; 0 = all day
    std::string AccountName;
    bool TitelBidAskWartetaufLast = false;
    bool AufzeichnungspauseVerwenden = false;
    bool BidAsk = false;
    bool UseMarkttiefe = false;
    bool NegativeWerteErlaubt = false;
    bool KeinNullVolumen = false;
    std::string Dateiname;
    std::string Katalog;
    std::int32_t Flags = 0;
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
    double ZeitKorrektur = 0;  // days, added to every recorded tick's stamp
    bool UseGesamtVol = false;
    std::int16_t BackfillPrioritaet = 0;  // -5 to 5

    bool Aktiv() const { return aktiv_; }
    // Switching off forgets the previous prices and the volume sign, so the
    // next recording starts without them; either way no junction of the
    // stream before holds (the title is not subscribed while it is off).
    void setzeAktiv(bool wert);

    // Its live subscription ("QTS" sent) and when (the monotonic clock's
    // milliseconds), or none: the connection lost, the subscription ended.
    // Both start every junction afresh. Never stored.
    void AboGesendet();
    void AboBeendet();
    bool Abonniert() const { return aktiv_ && abonniert_; }
    std::int64_t AboSeitMonotonMs() const { return aboSeitMs_; }

    // An automatic back-fill's history of this title ended before its
    // stream began: the start of what lies between (the platform's local
    // time, as history is asked for) and the run whose gap waits for it.
    // Asked for once the stream begins (DaveModul::StarteAnschlussdatenpflege);
    // it outlives a new subscription, since nothing filled it. Never stored.
    struct Anschluss {
        double ab = 0;
        Aufzeichnungsende::Lauf lauf = 0;
    };
    std::optional<Anschluss> HistorieVorDemStrom;

    // Where a back-fill meets the live stream of this subscription in the
    // file of a price kind (core/tickfile/nahtstelle.h): made on first use,
    // at the same address for the title's life. Never stored.
    Nahtstelle& Naht(std::int32_t kursart);

    // Per price kind: the tick file of that kind was checked in this run.
    // Every kind has its flag (a bid depth rank of 20 or more too).
    bool KonsistenzGecheckt(std::int32_t kursart) const;
    void setzeKonsistenzGecheckt(std::int32_t kursart, bool wert);
    bool* KonsistenzFlag(std::int32_t kursart);

    // The parameter array (lower index 0, 16 elements) and back. ReadAllPara
    // raises Laufzeitfehler 9 for an array with fewer than 16 elements, 13
    // for a value of the wrong kind; what was read before stays.
    Wert WriteAllPara() const;
    void ReadAllPara(const Wert& para);

    static std::string Schluessel(std::string_view symbol, std::string_view boerse);

    // The tick writer's target of one price kind, worked out from the data
    // folder and the names it was made from; made again when one changed.
    // Never stored.
    struct Schreibziel {
        std::string datenordner, katalog, basis, konto;
        TickStapelZiel ziel;
    };
    std::unordered_map<std::int32_t, Schreibziel> Schreibziele;

  private:
    void neueNahtstellen();

    bool aktiv_ = false;
    bool abonniert_ = false;
    std::int64_t aboSeitMs_ = 0;
    // Node-based: a writer's or merge's pointer stays valid.
    std::unordered_map<std::int32_t, Nahtstelle> nahtstellen_;
    std::array<bool, 21> geprueft_{};        // kinds 0 to 20
    std::array<bool, 121> geprueftTiefe_{};  // kinds -100 to -220
    std::unordered_map<std::int32_t, bool> geprueftWeitere_;
};

// The titles in load order under their key Symbol & "#" & Börsenplatz,
// compared without regard to case. Shared: a title removed while a lower
// frame still works with it stays alive.
class Titelsammlung_t {
  public:
    using Zeiger = std::shared_ptr<clTitelobjekt>;
    // False (and nothing added) when the key is there already.
    bool fuegeAn(Zeiger titel);
    Zeiger finde(std::string_view schluessel) const;
    Zeiger finde(std::string_view symbol, std::string_view boerse) const;
    bool entferne(std::string_view schluessel);
    // The title under `alt` gets the key `neu` (its id too) and keeps its
    // place; false (nothing changed) when `neu` names another title.
    bool benenneUm(std::string_view alt, const std::string& neu);
    void leere();
    std::size_t Count() const { return reihe_.size(); }
    bool leer() const { return reihe_.empty(); }
    const std::vector<Zeiger>& reihe() const { return reihe_; }

    // The form keys are compared in: lower case (ASCII without a detour).
    static std::string Vergleichsform(std::string_view schluessel);

  private:
    std::vector<Zeiger> reihe_;
    std::unordered_map<std::string, Zeiger> nachSchluessel_;
};

}  // namespace vqx::dave
