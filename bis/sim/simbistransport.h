#pragma once
// The simulated b.i.s server behind the transport, on the deterministic
// market of simfeed (seed VQX_SIM_SEED, rate VQX_SIM_RATE).
//
// - It reads the real request bytes and answers with real slot messages.
//   Nothing is delivered inside a call: what a request asks for, and the
//   quotes of the moments since the last turn, are queued on the slot named
//   as answer slot by Verarbeite(), which the program's event loop calls
//   (the receive timer's turn; tests call it directly).
// - Subscribed titles stream type 33: a trade as Letzter, Umsatz, the day's
//   Gesamtumsatz (and open interest for futures), a quote change as Geld,
//   Brief and their volumes; every field not sent is -1.0; Uhrzeit is the
//   server's clock (local time plus a settable lag). A title subscribed on
//   its depth fields gets a record for each level whose side changed.
// - Tick history (type 19) comes in blocks of about 2000 records; a past
//   window holds exactly what was streamed then (whole seconds). A request
//   from the time of the last record of the previous block continues behind it.
// - A turn does bounded work, as a server out of process holds the caller
//   no longer than a call: the first day's volume of a title (summed from
//   midnight) is readied over several turns while its quotes, or a history
//   answer, wait; none is lost.
// - Course lists (39/12) are answered for the titles the server knows;
//   search answers (type 50) and anything else are scripted by tests.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "bis/nachrichten.h"
#include "bis/transport.h"
#include "simfeed/markt.h"

namespace vqx::bis::sim {

struct SimTitel {
    std::int16_t Handelsplatz = 0;
    std::int32_t SymbolNr = 0;
    std::int16_t Kontraktcode1 = 0;
    std::int16_t Kontraktcode2 = 0;
    std::string symbol;  // the short text of the course list (up to 9 characters)
    std::string name;
    simfeed::Art art = simfeed::Art::Aktie;

    simfeed::Instrument instrument() const;
    bool hatOffeneKontrakte() const {
        return art == simfeed::Art::Future || art == simfeed::Art::Option;
    }
};

struct SimUniversum {
    std::vector<SimTitel> titel;
    const SimTitel* finde(std::int16_t handelsplatz, std::int32_t symbolNr,
                          std::int16_t kontraktcode1, std::int16_t kontraktcode2) const;
    // The sample titles; their futures and the option expire in the front
    // quarter and the next one as seen on `heute` (a local OLE date; 0:
    // today), so no sample contract lies in the past.
    static SimUniversum standard(double heute = 0);
};

// The expiry code of a quarterly contract (Kontraktcode1): `quartal` 0 is the
// front quarter on `heute` (0: today), 1 the next. Elsewhere the year's last
// digit times 12 plus the month; on a US futures exchange the month's letter
// (H, M, U, Z) times 256 plus the year's last digit as a character.
std::int16_t Quartalscode(int quartal, bool us = false, double heute = 0);

// What a test can make the server do wrong.
struct SimStoerungen {
    std::map<std::int32_t, std::int32_t> oeffnen;  // the result of Oeffnen per slot
    std::set<std::int32_t> sendenVerweigert;       // Senden gives 0 on these slots
    bool stumm = false;              // nothing is answered or streamed (requests are still logged)
    bool satzanzahlZuGross = false;  // history answers claim 100 records more than they hold
    std::set<std::string>
        werfendeAufrufe;  // "Oeffnen", "Senden", ... fail with an automation error
};

// One message as a test or the server queues it.
struct SimAnfrage {
    std::int32_t slot = 0;
    BISNachrichtenkopf kopf;
    std::string nutzlast;  // the bytes behind the header
    bool angenommen = true;
};

class SimBisTransport final : public BisTransport {
  public:
    explicit SimBisTransport(
        simfeed::MarktEinstellungen e = simfeed::MarktEinstellungen::ausUmgebung(),
        SimUniversum u = SimUniversum::standard());

    // BisTransport
    std::int32_t Oeffnen(std::int32_t slot, std::int32_t zusatz) override;
    std::int32_t Schliessen(std::int32_t slot) override;
    std::int32_t Senden(std::int32_t slot, const std::uint8_t* daten, std::int32_t laenge) override;
    std::int32_t Empfangen(std::int32_t slot, std::uint8_t* puffer,
                           std::int32_t hoechstens) override;

    // A turn of the event loop: answers to the requests sent before it, then
    // the quotes of the moments since the last turn, up to now (platform clock).
    void Verarbeite();

    // Scripts, each delivered at the next turn.
    void Einreihen(std::vector<std::uint8_t> nachricht, std::int16_t slotNr = slot::Eigener);
    void SendeNeuinitialisierung(std::string_view nutzlast = {});
    // Rows of the known titles whose name contains the text (any case).
    void SendeSuchergebnis(std::int32_t untercode, std::string_view text);

    SimStoerungen& stoerungen() { return stoerungen_; }
    const SimUniversum& universum() const { return universum_; }
    const simfeed::Markt& markt() const { return markt_; }
    // The server's clock runs this much ahead of the market's time: its
    // stamps and its day's total, which starts again at its own midnight.
    std::int64_t serverVersatzMs = 0;
    // This PC's clock (the platform clock) runs this much ahead of the
    // market's time, as after a user set it: the market and the server's
    // clock go on as they were.
    std::int64_t pcVorausMs = 0;

    // The messages received, in order: the latest MaxAnfragen at least, the
    // oldest half dropped when twice that many have come.
    static constexpr std::size_t MaxAnfragen = 10'000;
    const std::vector<SimAnfrage>& anfragen() const { return anfragen_; }
    bool offen(std::int32_t slotNr) const { return offen_.count(slotNr) != 0; }
    std::size_t wartend(std::int32_t slotNr) const;

    // Subscriptions: (field, symbol, code 1, code 2) as requested.
    using Abo = std::tuple<std::int16_t, std::int32_t, std::int16_t, std::int16_t>;
    const std::set<Abo>& abos() const { return abos_; }

    // The quote records streamed so far (kept while `protokolliereKurse`).
    bool protokolliereKurse = false;
    const std::vector<std::pair<BISSchluessel, BISKursdaten>>& gesendeteKurse() const {
        return gesendet_;
    }

    // The history of a title from `ab` (inclusive) up to `bisMs`, as the
    // server keeps it.
    std::vector<BISTickhistoriensatz> historie(const SimTitel& titel, std::uint32_t ab,
                                               std::int64_t bisMs) const;

    static constexpr int SaetzeProNachricht = 50;
    static constexpr int SaetzeProHistorienblock = 2000;
    // Events a turn looks at to ready the day's volumes, once for the
    // streams and once for the requests (simfeed::Markt::volumenarbeit).
    static constexpr std::int64_t ArbeitJeRunde = 500'000;

    // A moment <-> the packed time stamp (local time) of the server's clock.
    std::uint32_t packe(std::int64_t ms) const;
    std::int64_t entpacke(std::uint32_t stempel) const;

  private:
    void pruefe(const char* aufruf) const;
    // False: the request waits for a later turn.
    bool bearbeite(const SimAnfrage& a, std::int64_t& arbeit);
    void abonniere(const std::vector<std::vector<std::string>>& eintraege);
    void beantworteKursliste(const SimAnfrage& a,
                             const std::vector<std::vector<std::string>>& eintraege);
    bool beantworteHistorie(const SimAnfrage& a, const Historienanfrage& h, std::int64_t& arbeit);
    void streame(std::int64_t bisMs, std::int64_t arbeit);
    float uhrzeit(std::int64_t ms) const;
    // The history from the moment `vonMs` (the start of a second on the
    // server's clock) up to `bisMs`; `sekunden` gets each record's second.
    std::vector<BISTickhistoriensatz> historieAb(const SimTitel& titel, std::int64_t vonMs, std::int64_t bisMs,
                                                 std::vector<std::int64_t>* sekunden) const;
    // The start of the second on the server's clock that holds `ms`.
    std::int64_t sekundeVon(std::int64_t ms) const;
    float offeneKontrakte(const SimTitel& t, std::int64_t ms) const;

    struct Strom {
        const SimTitel* titel = nullptr;
        std::int64_t abMs = 0;  // streamed up to here
        bool basis = false;     // the venue itself is subscribed
        std::int16_t antwortslot = slot::Eigener;
        std::map<std::int16_t, std::int16_t> tiefenfelder;  // level -> depth field subscribed
        std::map<std::int16_t, std::pair<simfeed::Tiefenzeile, simfeed::Tiefenzeile>> letzteTiefe;
    };

    simfeed::Markt markt_;
    SimUniversum universum_;
    SimStoerungen stoerungen_;
    std::set<std::int32_t> offen_;
    std::vector<SimAnfrage> anfragen_;
    std::vector<SimAnfrage> unbeantwortet_;  // sent since the last turn
    std::vector<std::pair<std::int16_t, std::vector<std::uint8_t>>> skripte_;
    std::map<std::int32_t, std::deque<std::vector<std::uint8_t>>> warteschlangen_;
    std::set<Abo> abos_;
    std::map<std::tuple<std::int16_t, std::int32_t, std::int16_t, std::int16_t>, Strom> stroeme_;
    // Per title the packed stamp of the last record sent and its second.
    std::map<std::tuple<std::int16_t, std::int32_t, std::int16_t, std::int16_t>,
             std::pair<std::uint32_t, std::int64_t>>
        historienende_;
    std::vector<std::pair<BISSchluessel, BISKursdaten>> gesendet_;
    std::int64_t letzteRundeMs_ = 0;
};

}  // namespace vqx::bis::sim
