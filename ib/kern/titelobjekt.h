#pragma once
// One instrument that rec_ib records: its contract and recording options
// (saved in the title list), flags derived from the options, and the live
// quote state the tick dispatch keeps between two events.
#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "core/tickfile/format.h"
#include "core/wert.h"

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
    // Not saved: from this moment on (in the stamps of the title's files) the
    // live stream owns its files, a back-fill merges history only before it;
    // 0 while not subscribed. The subscription sets the second after its own
    // (Abonniert), the first back-fill of the subscription may move it to a
    // later one, once (WaehleLiveAb).
    double LiveAb = 0;
    bool LiveAbGewaehlt = false;
    // Not saved: the subscription's whole second (seconds since 1970) and, for
    // each of the seconds from it on, the millisecond within it of the last
    // tick that arrived for the title, plus 1 (0: none).
    std::int64_t AboSekunde = 0;
    std::array<std::uint16_t, 32> LetzterEingang{};
    std::int32_t LastGesamtVolume = 0;
    bool UseGesamtVol = false;  // saved, never loaded
    bool DontUseGesamtVol = false;

    // Per price kind: the tick file was checked in this run. Kinds 0..20 and
    // -220..-100; any other kind raises Laufzeitfehler 9 and changes nothing.
    bool KonsistenzGecheckt(std::int32_t kursart) const;
    void setzeKonsistenzGecheckt(std::int32_t kursart, bool wert);
    // The flag itself, for the tick-file library; nullptr outside the range.
    bool* KonsistenzFlag(std::int32_t kursart);

    // The live subscription began now: LiveAb at the next second, no tick
    // arrived yet.
    void Abonniert();
    // A tick of the title arrived at `jetzt`; on every tick, so one store.
    void MerkeEingang(std::chrono::system_clock::time_point jetzt) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(jetzt.time_since_epoch()).count();
        const auto i = static_cast<std::uint64_t>(ms / 1000 - AboSekunde);
        if (i < LetzterEingang.size()) LetzterEingang[i] = static_cast<std::uint16_t>(ms % 1000 + 1);
    }

    bool Aktiv() const { return aktiv_; }
    // Switching off resets the previous prices and the volume sign, so a title
    // switched on again starts its tick tests afresh.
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
    std::array<bool, 21> geprueft_{};       // kinds 0..20
    std::array<bool, 121> geprueftTiefe_{};  // kinds -220..-100
};

// Where the live stream of a subscribed title takes over, chosen at its first
// back-fill: sets and returns t.LiveAb (unchanged when the title is not
// subscribed or the choice was made).
double WaehleLiveAb(clTitelobjekt& t);

}  // namespace vqx
