/*
 * Lets the title selection run against a simulated Tai-Pan RT that a test can steer. AuswahlTest
 * puts a Server and an AboRealtime into the globals of TaiPanRTModul, where the code under test
 * picks them up. Server hands out a ServerDB that forwards to SimTaiPan, except that searches are
 * counted and may be answered by the `suche` hook. Pumpe replaces the event loop, so a test can
 * step in halfway through a listing or search. Accepted subscriptions and their ends collect in
 * AboRealtime::abos in call order.
 */
#pragma once
// Shared by the title forms' tests: a simulated server with a universe of n
// numbered titles in one catalogue and one watch list, a realtime object that
// records (and can refuse) subscriptions, a pump the test can hook into, and
// search results of any size without a universe behind them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "taipan/server/simtaipan.h"
#include "taipan/tests/testhilfe.h"
#include "taipan/titeldef.h"

namespace vqx::test {

// WKN "W<i>", name "Titel <i>", symbol number 1000 + i (i from 1).
inline taipan::SimUniversum nummerierteTitel(int n, const std::string& katalog = "Aktien Deutschland") {
    taipan::SimUniversum u;
    u.boersen = {{1, "Xetra"}, {2, "Frankfurt"}};
    u.arten = {{1, "Aktien"}, {2, "Anleihen"}};
    taipan::SimListe k{katalog, {}};
    for (int i = 1; i <= n; ++i) {
        const std::string wkn = "W" + std::to_string(i);
        // 1 + i % 2 puts odd titles on exchange 2 (Frankfurt) and even ones on exchange 1 (Xetra):
        // title 1 gets 2, title 4 gets 1.
        u.titel.push_back({{"SYM" + std::to_string(i), simfeed::Art::Aktie}, wkn, "Titel " + std::to_string(i), "EUR",
                           "DE000" + wkn, 1 + i % 2, 1, 1000 + i});
        k.wkns.push_back(wkn);
    }
    // The second catalogue has no titles. The watch list names W2 before W1, so a test can tell
    // the order of the list from the order of the numbers; it needs n of at least 2.
    u.kataloge = {k, {"Leer", {}}};
    u.watchlisten = {{"Favoriten", {"W2", "W1"}}};
    return u;
}

// One recorded call, with the number kept exactly as it was passed, sign included. The defaulted
// comparison lets tests compare whole sequences.
struct Abo {
    std::string art;  // "+" subscribe, "-" end
    std::int32_t nr = 0;
    bool bidAsk = false;
    bool operator==(const Abo&) const = default;
};

class AboRealtime : public taipan::TPRealtime {
public:
    std::vector<Abo> abos;
    std::set<std::int32_t> verweigert;  // by the number without sign
    void Abonniere(std::int32_t nr, bool bidAsk) override {
        // Raised before the entry is made, so a refused subscription leaves no trace in abos. The
        // sign is dropped for the lookup: 1001 in the set refuses both 1001 and -1001.
        if (verweigert.count(nr < 0 ? -nr : nr)) throw Laufzeitfehler(-2147467259, "Automatisierungsfehler");
        abos.push_back({"+", nr, bidAsk});
    }
    void BeendeAbo(std::int32_t nr) override { abos.push_back({"-", nr, false}); }
    void BeendeAlle() override {}
    void Verbinde(taipan::RealtimeEreignisse*) override {}
};

class Pumpe : public Ereignisschleife {
public:
    std::function<void()> bei;
    int aufrufe = 0;
    void einmal() override {
        ++aufrufe;
        if (bei) bei();
    }
    // Checks the condition once and ignores the time limit, so a test never waits here; a
    // condition that is not yet true counts as failed.
    bool warteBis(const std::function<bool()>& b, std::chrono::milliseconds) override { return b(); }
};

// n hits, entries made when asked for.
class Trefferliste : public taipan::TPSuchergebnis {
public:
    explicit Trefferliste(std::int32_t n) : n_(n) {}
    std::shared_ptr<taipan::TPEintrag> Treffer(std::int32_t i) const override;
    std::int32_t Anzahl() const override { return n_; }

private:
    std::int32_t n_;
};

class Treffer : public taipan::TPEintrag {
public:
    explicit Treffer(std::int32_t i) : i_(i) {}
    // Far away from the universe's 1000 + i, so a generated hit does not coincide with a simulated
    // title in these tests: hit 501 is 500501.
    std::int32_t SymbolNr() const override { return 500000 + i_; }
    std::string WKN() const override { return "T" + std::to_string(i_); }
    std::string Name() const override { return "Treffer " + std::to_string(i_); }
    std::string Waehrung() const override { return "EUR"; }
    std::string Boerse() const override { return "Xetra"; }
    double ErsterHistorientag() const override { return 0; }

private:
    std::int32_t i_;
};

inline std::shared_ptr<taipan::TPEintrag> Trefferliste::Treffer(std::int32_t i) const {
    // Inside this method the plain name Treffer means the method itself, so the class needs its
    // namespace in front. The definition stands down here because make_shared needs the complete
    // class.
    return std::make_shared<test::Treffer>(i);
}

// The simulated server, whose search can be replaced by a list of n hits.
class Server : public taipan::TPAnwendung {
public:
    explicit Server(taipan::SimUniversum u) : sim(std::make_shared<taipan::SimTaiPan>(simfeed::MarktEinstellungen{}, std::move(u))) {}
    std::shared_ptr<taipan::SimTaiPan> sim;
    std::function<std::shared_ptr<taipan::TPSuchergebnis>()> suche;  // empty: the simulation's
    int suchen = 0;
    std::shared_ptr<taipan::TPWertpapier> wertpapier;                // empty: the simulation's

    void Beenden() override {}
    std::shared_ptr<taipan::TPWertpapierDB> Wertpapierdatenbank() override;
    std::shared_ptr<taipan::TPRealtime> NeuesRealtime() override { return sim->NeuesRealtime(); }
    std::shared_ptr<taipan::TPNews> NeueNews() override { return sim->NeueNews(); }
    std::shared_ptr<taipan::TPWertpapier> NeuesWertpapier() override {
        // When set, the same object is handed out on each call, so a test can look afterwards at
        // what was bound to it.
        return wertpapier ? wertpapier : sim->NeuesWertpapier();
    }
    std::shared_ptr<taipan::TPVerbindungsstatus> NeuerVerbindungsstatus() override { return sim->NeuerVerbindungsstatus(); }
    std::shared_ptr<taipan::TPHistorie> NeueHistorie() override { return sim->NeueHistorie(); }
    std::shared_ptr<taipan::TPMehrtagesHistorie> NeueMehrtagesHistorie() override { return sim->NeueMehrtagesHistorie(); }
};

class ServerDB : public taipan::TPWertpapierDB {
public:
    // Holds a plain reference to the Server, which must therefore outlive each database object it
    // hands out.
    ServerDB(Server& s, std::shared_ptr<taipan::TPWertpapierDB> db) : s_(s), db_(std::move(db)) {}
    std::shared_ptr<taipan::TPKatalogListe> KatalogListe() override { return db_->KatalogListe(); }
    std::vector<taipan::TPBoerse> Boersen() override { return db_->Boersen(); }
    std::vector<taipan::TPWertpapierArt> WertpapierArten() override { return db_->WertpapierArten(); }
    std::int32_t WatchListenAnzahl() override { return db_->WatchListenAnzahl(); }
    std::shared_ptr<taipan::TPWatchliste> WatchListe(std::int32_t i) override { return db_->WatchListe(i); }
    std::shared_ptr<taipan::TPSuchergebnis> Suchen(std::int16_t art, const std::string& b, std::int32_t boerse,
                                                   std::int32_t wp) override {
        // Counted before the search runs, so one that then raises is counted as well.
        ++s_.suchen;
        return s_.suche ? s_.suche() : db_->Suchen(art, b, boerse, wp);
    }
    std::shared_ptr<taipan::TPIntradayChart> IntradayChart(std::int32_t nr, bool ba, double tag) override {
        return db_->IntradayChart(nr, ba, tag);
    }

private:
    Server& s_;
    std::shared_ptr<taipan::TPWertpapierDB> db_;
};

inline std::shared_ptr<taipan::TPWertpapierDB> Server::Wertpapierdatenbank() {
    // A new wrapper for each call. What has to last between calls, such as the search counter,
    // lives in Server.
    return std::make_shared<ServerDB>(*this, sim->Wertpapierdatenbank());
}

// A title in the module's collection.
inline std::shared_ptr<clTitelDef> titel(std::int32_t nr, bool aktiv, bool bidAsk, const std::string& katalog) {
    auto t = std::make_shared<clTitelDef>();
    t->SymbolNr = nr;
    // Undoes the numbering of nummerierteTitel: 1001 becomes "Titel 1" and "W1" again, so the
    // title matches its row in the universe.
    t->Name = "Titel " + std::to_string(nr - 1000);
    t->WKN = "W" + std::to_string(nr - 1000);
    t->Katalog = katalog;
    t->setzeAktiv(aktiv);
    t->BidAsk = bidAsk;
    // Goes straight into the collection without subscribing, so an active title set up here leaves
    // abos empty.
    TaiPanRTModul::Titelsammlung.fuegeAn(t);
    return t;
}

class AuswahlTest : public ModulTest {
protected:
    explicit AuswahlTest(int titelzahl = 120) : pumpeEinsetzen_(pumpe) {
        server = std::make_shared<Server>(nummerierteTitel(titelzahl));
        TaiPanRTModul::DIVOAnwendung = server;
        TaiPanRTModul::RealtimeDaten = rt;
    }
    std::shared_ptr<Server> server;
    std::shared_ptr<AboRealtime> rt = std::make_shared<AboRealtime>();
    // Must stay above pumpeEinsetzen_, which is built from it. Members are built in the order of
    // declaration and destroyed in reverse, so the pump exists for as long as that member does.
    Pumpe pumpe;
    EreignisschleifeEinsetzen pumpeEinsetzen_;
};

}  // namespace vqx::test
