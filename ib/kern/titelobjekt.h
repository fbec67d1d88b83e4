#pragma once
// One instrument that rec_ib records: its contract and recording options
// (saved in the title list), flags derived from the options, and the live
// quote state the tick dispatch keeps between two events.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/tickfile/format.h"
#include "core/tickfile/nahtstelle.h"
#include "core/wert.h"
#include "ib/kern/uhrbuch.h"

namespace vqx {

class clTitelobjekt {
public:
    // Contract and recording options (saved unless noted).
    std::int32_t id = 0;  // not saved; key "#" + id, and the ticker id at the TWS
    std::string Symbol;
    std::string Börsenplatz;  // may hold "exchange\primary exchange"
    std::string Typ;
    std::string Laufzeit;
    double Basispreis = 0;
    std::string Ausübungsrecht;
    std::string Währung;
    double StartZeit = 0;  // fraction of a day
    std::string Multiplikator;
    bool IstLokalesSymbol = false;
    std::string AccountName;  // not saved
    std::int16_t BackfillPrioritaet = 0;
    bool TitelBidAskWartetaufLast = false;     // derived, not saved
    bool AufzeichnungspauseVerwenden = false;  // derived, not saved
    bool BidAsk = false;
    bool UseMarkttiefe = false;
    bool NegativeWerteErlaubt = false;
    std::string Dateiname;
    std::string Katalog;
    std::int32_t Flags = 0;

    // Live quote state.
    bool NewLast = false;
    bool NewBid = false;
    bool NewAsk = false;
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
    double LastPriceTimer = 0;
    double LastAskTimer = 0;
    double LastBidTimer = 0;
    double LastPriceVolTimer = 0;
    double LastBidVolTimer = 0;
    double LastAskVolTimer = 0;
    double LastPriceDate = 0;
    double ZeitKorrektur = 0;  // days, saved
    std::int32_t LastGesamtVolume = 0;
    bool UseGesamtVol = false;  // saved, never loaded
    bool DontUseGesamtVol = false;

    // Per price kind: the tick file was checked in this run. Kinds 0..20 and
    // -220..-100; any other kind raises Laufzeitfehler 9 and changes nothing.
    bool KonsistenzGecheckt(std::int32_t kursart) const;
    void setzeKonsistenzGecheckt(std::int32_t kursart, bool wert);
    // The flag itself, for the tick-file library; nullptr outside the range.
    bool* KonsistenzFlag(std::int32_t kursart);

    // ---- The live subscription (not saved). It lasts from Abonniert() to
    // EndeAbo() (a cancel, a closed connection, the title switched off); each
    // new one starts afresh. For each file a back-fill merges into (trades,
    // ask, bid) it keeps where that file's live records begin (Naht), and the
    // first trades its stream wrote, which the back-fill looks for in the
    // TWS's bars: the live road stamps the second a tick arrives in by this
    // PC's clock, the bars the second of the trade by the TWS's.
    void Abonniert();
    void EndeAbo();
    bool AboLaeuft() const { return aboLaeuft_; }
    // How many subscriptions the title had in this program's run.
    std::uint64_t Abonnements() const { return abonnements_; }
    // The junction of the file of a price kind; nullptr for kinds no
    // back-fill merges into.
    Nahtstelle* Naht(std::int32_t kursart);
    // A trade the live stream wrote into the trade file (the first ones of
    // the subscription are kept).
    void MerkeLiveHandel(const Tickdatensatz& satz);
    const std::vector<Tickdatensatz>& LiveHandel() const { return liveHandel_; }
    // This PC's clock minus the monotonic one as each of LiveHandel()'s
    // trades was written (ms): where it changes, the clock was set, and the
    // trades from there on stand in another clock's seconds.
    const std::vector<std::int64_t>& LiveHandelUhr() const { return liveHandelUhr_; }
    // Every live record of this subscription in the file of a price kind
    // (Naht): the earliest stamp among them, 0 while none came. A clock set
    // back stamps later records before the first one.
    void MerkeLiveStempel(std::int32_t kursart, double zeitpunkt);
    double FruehesterLiveStempel(std::int32_t kursart) const;
    // The first live record of this subscription in the file of a price kind:
    // its stamp and when it was written by this PC's and the monotonic clock
    // (0: none yet).
    // A wait for this PC's clock to pass a moment counted from it holds also
    // where that clock was set back since.
    struct ErsterLive {
        double stempel = 0;
        std::int64_t pcMs = 0;  // this PC's clock then, ms since 1970 UTC
        std::int64_t monotonMs = 0;
    };
    ErsterLive ErsterLiveSatz(std::int32_t kursart) const;
    static constexpr std::size_t HoechsteLiveHandel = 512;
    // Seconds by which the TWS's bars stand after the live stamps of the same
    // trades, as a back-fill found them for this subscription (nullopt: not
    // found).
    std::optional<std::int32_t> Uhrversatz;
    // An automatic back-fill ran to the title's end with its history up to
    // the stream that began here (this PC's time, 0: none): a gap that opened
    // before is filled for the title.
    double NachgetragenBis = 0;
    // That stream's first record on the monotonic clock (0: not known): this
    // PC's clock may be set between it and a window's end.
    std::int64_t NachgetragenBisMonotonMs = 0;
    // Per price kind (trades, ask, bid): an automatic back-fill merged history
    // from `abMs` (the walk's start, ms since 1970 UTC) up to the stream that
    // began at `strom` (the file's stamps; 0: none), the title's subscription
    // `abo` (Abonnements()). A queued window's run leaves out a kind filled
    // that way past its end, and begins a kind filled up to the stream the
    // window's outage ended at the window's start: the same span merged again
    // would add history a second time where the clocks differ.
    struct Nachtrag {
        double strom = 0;
        std::int64_t abMs = 0;
        std::uint64_t abo = 0;
    };
    std::array<Nachtrag, 3> NachtragJeKursart{};
    // Which records of the file of a price kind (trades, ask, bid) stand in
    // the TWS's seconds (ib/kern/uhrbuch.h); kept over subscriptions for the
    // program's run. nullptr for other kinds. IBModul::UhrbuchDerDatei reads
    // it from its side record first.
    Uhrbuch* Uhrbuecher(std::int32_t kursart);
    // The tick file whose side record the book of the price kind was read
    // from (empty: none yet).
    std::string* UhrbuchGelesenAus(std::int32_t kursart);

    bool Aktiv() const { return aktiv_; }
    // Switching off resets the previous prices and the volume sign, so a title
    // switched on again starts its tick tests afresh; its subscription ends.
    void setzeAktiv(bool wert);

    // Short description of the contract for log lines.
    std::string GetTitelInfo() const;

    // The 18-element parameter array (lower index 0) and back.
    Wert WriteAllPara() const;
    // Loads the saved fields; the first element that is missing or cannot be
    // converted ends it with Laufzeitfehler, the fields not reached keep
    // their values.
    void ReadAllPara(const Wert& para);

private:
    bool aktiv_ = false;
    bool aboLaeuft_ = false;
    std::uint64_t abonnements_ = 0;
    std::array<Nahtstelle, 3> naht_;  // Bezahlt, Brief, Geld
    std::array<Uhrbuch, 3> uhrbuch_;
    std::array<std::string, 3> uhrbuchDatei_;
    std::vector<Tickdatensatz> liveHandel_;
    std::vector<std::int64_t> liveHandelUhr_;
    std::array<double, 3> fruehesterLive_{};
    std::array<ErsterLive, 3> ersterLive_{};
    std::array<bool, 21> geprueft_{};       // kinds 0..20
    std::array<bool, 121> geprueftTiefe_{};  // kinds -220..-100
};

}  // namespace vqx
