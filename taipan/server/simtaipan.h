#pragma once
// The simulated Tai-Pan RT server: every object of taipanserver.h on the
// deterministic market of simfeed (seed VQX_SIM_SEED, rate VQX_SIM_RATE).
//
// - Symbol numbers are the market's ids of the instruments (taken from the
//   market of the default seed, so they stay the same whatever seed streams).
// - Events of the moments since the last turn are delivered by Verarbeite(),
//   which the program calls from its event loop (and tests call directly);
//   nothing is raised inside a call. A new realtime object reports status 0
//   at its first turn.
// - Quotes of a subscription with the Brief/Geld flag arrive as one Brief and
//   one Geld per quote change; depth (positive symbol number) as the levels
//   1 to 10 of the book that changed; an indicative price (the mid) at every
//   whole minute; news about one an hour per title.
// - A past day's intraday chart holds exactly the trades and quotes that were
//   streamed that day (whole seconds, whole volumes).
// - The server keeps its own clock: the platform clock plus a settable offset
//   (a real server's clock is never the PC's). Its events, its history and
//   the start of a subscription follow that clock.
// - A built-in universe of titles, catalogues, watch lists, exchanges and
//   security types; tests replace it.
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "simfeed/markt.h"
#include "taipan/server/taipanserver.h"

namespace vqx::taipan {

struct SimTitel {
    simfeed::Instrument instrument;
    std::string wkn;
    std::string name;
    std::string waehrung;
    std::string isin;
    std::int32_t boerse = 0;        // number of one of the exchanges
    std::int32_t wertpapierArt = 0;  // number of one of the security types
    std::int32_t symbolNr = 0;      // 0: the market's id of the instrument
};

struct SimListe {
    std::string name;
    std::vector<std::string> wkns;  // the titles in it, by WKN
};

struct SimUniversum {
    std::vector<SimTitel> titel;
    std::vector<SimListe> kataloge;
    std::vector<SimListe> watchlisten;
    std::vector<TPBoerse> boersen;
    std::vector<TPWertpapierArt> arten;
    std::vector<TPNewsKategorie> newsKategorien;

    static SimUniversum standard();
};

// What a test can make the server do wrong.
struct SimStoerungen {
    std::set<std::int32_t> verweigerteAbos;      // Abonniere raises for these symbol numbers (±)
    std::set<std::string> werfendeAufrufe;        // member names that raise ("Abonniere", "Suchen", ...)
    bool leereEigenschaften = false;              // every security has empty properties
    std::chrono::milliseconds updatenDauer{0};    // a catalogue's Updaten takes this long
    std::set<std::int32_t> kaputteHistorie;       // history requests raise for these symbols
    bool nurUhrzeit = false;                      // event times without their date
};

class SimTaiPan final : public TPAnwendung {
public:
    explicit SimTaiPan(simfeed::MarktEinstellungen e = simfeed::MarktEinstellungen::ausUmgebung(),
                       SimUniversum u = SimUniversum::standard());
    ~SimTaiPan() override;

    // Delivers what happened since the last turn, up to the server's now.
    void Verarbeite();

    // The server's clock against the platform's (positive: ahead).
    void setzeUhrversatz(std::chrono::milliseconds versatz) { versatz_ = versatz; }
    // The server's now, in market milliseconds.
    std::int64_t jetztMs() const;
    // The stream delivers each event this long after it happened (a feed
    // that lags the server's own clock; history is not late).
    void setzeVerspaetung(std::chrono::milliseconds v) { verspaetung_ = v; }
    // A subscription's stream begins with what happened this long before it
    // (sent again), then goes on as it comes.
    void setzeAboWiederholung(std::chrono::milliseconds w) { aboWiederholung_ = w; }
    // History holds nothing before this instant (market ms; 0: the whole day).
    void setzeHistorieAb(std::int64_t ms) { historieAbMs_ = ms; }
    // The server's clock set back runs its market again from the earlier
    // moment, but a stream sends again only what it already sent: nothing
    // before this instant (market ms; 0: no bound), where the receiving
    // program's first stream began. A real server repeats what it sent on
    // this day's subscription; it has no trades to send that its client
    // never got, stamped before the client's file begins.
    void setzeWiederholungAb(std::int64_t ms) { wiederholungAbMs_ = ms; }

    // Scripts: each is delivered at the next turn, before the market's events.
    void SendeStatus(std::int32_t status);
    void SetzeUnterbrochen(bool unterbrochen) { unterbrochen_ = unterbrochen; }
    SimStoerungen& stoerungen() { return stoerungen_; }
    // Waiting inside a slow call; the default sleeps, tests advance their clock.
    std::function<void(std::chrono::milliseconds)> warte;

    const SimUniversum& universum() const { return universum_; }
    void setzeUniversum(SimUniversum u);
    const simfeed::Markt& markt() const { return markt_; }
    const SimTitel* titelZu(std::int32_t symbolNr) const;  // by the number, sign ignored
    bool beendet() const { return beendet_; }

    // The OLE date (local time) of a market moment, as the events carry it.
    static double oleAusMs(std::int64_t ms);

    // The objects' own calls check the injected failures here.
    void pruefe(const char* aufruf) const;

    // TPAnwendung
    void Beenden() override { beendet_ = true; }
    std::shared_ptr<TPWertpapierDB> Wertpapierdatenbank() override;
    std::shared_ptr<TPRealtime> NeuesRealtime() override;
    std::shared_ptr<TPNews> NeueNews() override;
    std::shared_ptr<TPWertpapier> NeuesWertpapier() override;
    std::shared_ptr<TPVerbindungsstatus> NeuerVerbindungsstatus() override;
    std::shared_ptr<TPHistorie> NeueHistorie() override;
    std::shared_ptr<TPMehrtagesHistorie> NeueMehrtagesHistorie() override;

    // The chart of a day as the history gives it (also for the tests).
    std::shared_ptr<TPIntradayChart> Chart(std::int32_t symbolNr, bool bidAsk, double tag) const;

    class Realtime;
    class News;

private:
    friend class Realtime;
    friend class News;
    simfeed::Markt markt_;
    SimUniversum universum_;
    SimStoerungen stoerungen_;
    bool unterbrochen_ = false;
    bool beendet_ = false;
    std::chrono::milliseconds versatz_{0};
    std::chrono::milliseconds verspaetung_{0};
    std::chrono::milliseconds aboWiederholung_{0};
    std::int64_t historieAbMs_ = 0;
    std::int64_t wiederholungAbMs_ = 0;
    std::vector<std::weak_ptr<Realtime>> realtime_;
    std::vector<std::weak_ptr<News>> news_;
};

}  // namespace vqx::taipan
