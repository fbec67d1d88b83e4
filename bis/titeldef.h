#pragma once
// rec_bis's title: one b.i.s symbol at a venue (for derivatives with two
// contract codes), its recording options, the live quote state of the quote
// evaluation, the per-level depth state and the writer's header checks; and
// the 22-element parameter array in which "DAZID_Titel.Dat" stores it.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/tickfile/format.h"
#include "core/tickfile/nahtstelle.h"
#include "core/wert.h"

namespace vqx::bis {

class clTitelDef {
  public:
    clTitelDef();

    Wert SymbolNr;    // the symbol text ("Symbol" of the course list)
    std::string WKN;  // the b.i.s symbol number as decimal text
    std::string Name;
    std::string Katalog;
    Wert Handelsplatz;  // venue number, held as text or number
    bool BidAsk = false;
    Wert ExpireDatum;          // first contract code
    Wert ExpirePreis;          // second contract code
    Wert TitelID;              // the title key; its key in the title collection
    Wert WKNID;                // the identity text, base of the tick-file names
    double TimeDiff = 0;       // local minus server seconds of the day
    double VorigeUhrzeit = 0;  // last server time HHMMSS
    float LetzterKurs = -1.0f;
    float LetzterVol = 0;
    float LetzterGesamtUmsatz = 0;
    double LetzteAktualisierung = 0;
    // The last trade a back-fill stored (its server stamp, price, the day's
    // total it carried and the volume it got; zeit 0: none): the live road's
    // next trade follows it when it lies after everything the live road saw,
    // so that trade is not taken for the day's first (memory only).
    struct GespeicherterHandel {
        double zeit = 0;
        float kurs = -1.0f, gesamt = 0, volumen = 0;
    } NachgetragenerHandel;
    // Live trades kept with their own size that may be the last one sent
    // again, not yet in the status log (memory only).
    std::size_t UnentschiedeneHandel = 0;
    float LetztesAngebot = -1.0f;
    float LetzteNachfrage = -1.0f;
    std::string Dateiname;
    bool Format256 = false;
    float VorigerLast = Leerwert;
    float VorigerBid = Leerwert;
    float VorigerAsk = Leerwert;
    std::int16_t VorigesMDVorzeichen = 0;
    std::int16_t BackfillPrioritaet = 0;

    // The members as text (what the requests, keys and headers use).
    std::string TitelIDText() const;
    // The contract codes as requests and headers write them: a whole number
    // as it stands; a strike with decimals as the whole number of the key
    // ("12,5" would split the comma-separated request).
    std::string ExpireDatumText() const;
    std::string ExpirePreisText() const;
    std::string WKNIDText() const;

    bool Aktiv() const { return aktiv_; }
    // False also forgets the previous prices and the last sign, so the
    // bid/ask-volume rule starts afresh on the next activation, and where
    // the stream met the back-fill: the records dropped while the title is
    // off leave the stream with a new beginning.
    void Aktiv(bool wert);

    // Its live subscription was sent (in this run; not stored in the list):
    // the stream starts afresh where it meets the back-fill.
    void NeuesAbo();
    bool Abonniert() const { return abonniert_; }
    // Where the stream of the subscription meets the back-fill in the file of
    // a back-filled kind (1 to 4; core/tickfile/nahtstelle.h), kept with the
    // title so it ends with the subscription; nullptr for the other kinds and
    // while the title is not subscribed or not active.
    Nahtstelle* Naht(std::int32_t kursart);
    // Whether the stream has written a record into a back-filled kind's file.
    bool LiveBegonnen() const;
    // The stream's first asks (2) and bids (3) of size 1, up to
    // HoechsteEinerkurse: the history carries no size of 1, so its copy of
    // such a quote comes without one (tickdateien.cpp). Empty for other kinds.
    static constexpr std::size_t HoechsteEinerkurse = 4096;
    std::vector<Tickdatensatz>* EinerkurseDerNaht(std::int32_t kursart);

    bool UseMarkttiefe() const { return tiefe_ != nullptr; }
    // True makes the four level arrays anew (all 0), False drops them.
    void UseMarkttiefe(bool wert);

    // Levels 1 to 9; raise Laufzeitfehler 9 without depth or outside 1..9.
    void GetAskLevel(std::int32_t level, float& kurs, float& volumen) const;
    void GetBidLevel(std::int32_t level, float& kurs, float& volumen) const;
    // A value of exactly -1.0 keeps the stored one.
    void SetAskLevel(std::int32_t level, float kurs, float volumen);
    void SetBidLevel(std::int32_t level, float kurs, float volumen);

    // Whether the writer still has to check the header of the file: for the
    // kinds 1 to 5 once per run; for depth kinds when the file was last
    // written more than two minute boundaries ago (false for a missing file).
    bool PruefeHeader(std::int32_t kursart, const std::string& dateiname) const;
    void PruefeHeader(std::int32_t kursart, const std::string& dateiname, bool wert);
    // The writer's "checked" flag of the kinds 1 to 5, nullptr for others.
    bool* KopfGeprueft(std::int32_t kursart);
    // The merge's once-per-run flag of the kinds 1 to 5, nullptr for others.
    bool* MergeGeprueft(std::int32_t kursart);

    // The writer's memory of its files: the paths by kind while data folder,
    // catalogue and identity text stay as they were, and the minute each
    // depth file was last written by this program.
    struct Dateispeicher {
        std::string datenordner, katalog;
        Wert wknid;
        std::vector<std::pair<std::int32_t, std::string>> pfade;
        std::array<std::int64_t, 20> tiefeMinute{};  // levels 0-9 ask, then bid; 0: never
    };
    Dateispeicher& Dateien() { return dateien_; }

    // Loads the title from a parameter array; a missing or unconvertible
    // element raises Laufzeitfehler (what was read so far stays).
    void ReadAllPara(const Wert& para);
    Wert WriteAllPara() const;

  private:
    struct Tiefe {
        std::array<float, 9> askKurs{}, askVolumen{}, bidKurs{}, bidVolumen{};
    };
    Tiefe& tiefe(std::int32_t level) const;

    bool aktiv_ = false;
    bool abonniert_ = false;
    // Both roads stamp whole seconds: the history's packed time, the live
    // records' server time of day.
    std::array<Nahtstelle, 4> naehte_{Nahtstelle(AufloesungSekunde), Nahtstelle(AufloesungSekunde),
                                      Nahtstelle(AufloesungSekunde), Nahtstelle(AufloesungSekunde)};
    std::array<std::vector<Tickdatensatz>, 2> einerkurse_;
    bool zweiterSchalter_ = false;  // element 7: only stored and loaded
    std::array<bool, 5> kopfGeprueft_{};
    std::array<bool, 5> mergeGeprueft_{};
    std::unique_ptr<Tiefe> tiefe_;
    Dateispeicher dateien_;
};

// Minutes since 1970: the minute boundaries of the clock (every time zone's
// offset is a whole number of minutes).
std::int64_t Minute(std::chrono::system_clock::time_point t);

}  // namespace vqx::bis
