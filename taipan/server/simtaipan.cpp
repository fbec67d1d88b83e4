/*
 * Plays a market data application inside the process, fed by a simulated market and a universe of
 * titles. SimTaiPan hands out the interface objects; these keep a reference back to it for titles,
 * clock and configured faults, so it must outlive them. Static data, searches and charts are
 * answered at the moment of the call. Realtime and news events wait until the owner calls
 * Verarbeite, which runs the connected handlers on the calling thread. Both streams remember the
 * moment up to which they have read, and a pass covers the span from there to the simulated now.
 */
#include "taipan/server/simtaipan.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "platform/fehler.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "platform/uhr.h"

namespace vqx::taipan {
namespace {

// Local midnight of the day of an OLE date, in market milliseconds.
std::int64_t mitternachtMs(double tag) { return unixAusOle(std::floor(tag)) * 1000; }

std::int32_t sekundenImTag(std::int64_t ms, double tag) {
    return static_cast<std::int32_t>(std::floor((SimTaiPan::oleAusMs(ms) - std::floor(tag)) * 86400.0 + 1e-6));
}

// A snapshot of one title. It copies the title, so an entry already handed out stays valid and
// unchanged when the universe is replaced.
class SimEintrag final : public TPEintrag {
public:
    SimEintrag(const SimTitel& t, const SimUniversum& u, double ersterTag) : t_(t), ersterTag_(ersterTag) {
        // The exchange name is resolved once here; a number missing from the universe leaves it
        // empty rather than failing.
        for (const auto& b : u.boersen)
            if (b.Nummer == t.boerse) boerse_ = b.Name;
    }
    std::int32_t SymbolNr() const override { return t_.symbolNr; }
    std::string WKN() const override { return t_.wkn; }
    std::string Name() const override { return t_.name; }
    std::string Waehrung() const override { return t_.waehrung; }
    std::string Boerse() const override { return boerse_; }
    double ErsterHistorientag() const override { return ersterTag_; }

private:
    SimTitel t_;
    std::string boerse_;
    double ersterTag_;
};

// The same start for every title: 60 calendar days before today, as a whole day number.
double ersterHistorientag() { return std::floor(oleHeute()) - 60; }

// Turns WKNs into entries in the order of the list. A WKN without a title in the universe yields
// no entry, so the result can be shorter than the list, and a WKN listed twice appears twice.
std::vector<std::shared_ptr<TPEintrag>> eintraege(const SimTaiPan& s, const std::vector<std::string>& wkns) {
    std::vector<std::shared_ptr<TPEintrag>> r;
    for (const auto& w : wkns)
        for (const auto& t : s.universum().titel)
            if (t.wkn == w) r.push_back(std::make_shared<SimEintrag>(t, s.universum(), ersterHistorientag()));
    return r;
}

// Shared access for the lists that count from 1: index 1 is v[0], and 0 or size + 1 throws. An
// empty list therefore throws for every index.
std::shared_ptr<TPEintrag> element(const std::vector<std::shared_ptr<TPEintrag>>& v, std::int32_t i) {
    if (i < 1 || i > static_cast<std::int32_t>(v.size()))
        throw Laufzeitfehler(fehlernr::IndexAusserhalb, "Index außerhalb des gültigen Bereichs");
    return v[static_cast<std::size_t>(i - 1)];
}

// Starts out empty: Count stays 0 until Updaten has run, because the constructor stores just the
// name and the WKNs.
class SimKatalog final : public TPKatalog {
public:
    SimKatalog(SimTaiPan& s, const SimListe& l) : s_(s), liste_(l) {}
    std::string Name() const override { return liste_.name; }
    void Updaten() override {
        s_.pruefe("Updaten");
        // Simulates a slow update. The wait goes through the replaceable warte hook and is skipped
        // when the hook is empty; the old entries stay in place while it runs.
        if (s_.stoerungen().updatenDauer.count() > 0 && s_.warte) s_.warte(s_.stoerungen().updatenDauer);
        // The entries are looked up afresh in the current universe, while the WKNs are those
        // copied at construction. Entries a caller still holds survive through their shared
        // pointers.
        eintraege_ = eintraege(s_, liste_.wkns);
    }
    std::int32_t Count() const override { return static_cast<std::int32_t>(eintraege_.size()); }
    std::shared_ptr<TPEintrag> Item(std::int32_t i) const override { return element(eintraege_, i); }

private:
    SimTaiPan& s_;
    SimListe liste_;
    std::vector<std::shared_ptr<TPEintrag>> eintraege_;
};

// The catalogues are created once, so repeated calls of Element return the same object and an
// Updaten on it remains visible. A new list from KatalogListe starts again with catalogues that
// are not loaded.
class SimKatalogListe final : public TPKatalogListe {
public:
    explicit SimKatalogListe(SimTaiPan& s) {
        for (const auto& k : s.universum().kataloge) kataloge_.push_back(std::make_shared<SimKatalog>(s, k));
    }
    std::shared_ptr<TPKatalog> Element(std::int32_t i) const override {
        if (i < 1 || i > Anzahl()) throw Laufzeitfehler(fehlernr::IndexAusserhalb, "Index außerhalb des gültigen Bereichs");
        return kataloge_[static_cast<std::size_t>(i - 1)];
    }
    std::int32_t Anzahl() const override { return static_cast<std::int32_t>(kataloge_.size()); }

private:
    std::vector<std::shared_ptr<SimKatalog>> kataloge_;
};

// Follows the same rule as the catalogue: empty until Aktualisieren has resolved the WKNs, but
// without the simulated wait.
class SimWatchliste final : public TPWatchliste {
public:
    SimWatchliste(SimTaiPan& s, const SimListe& l) : s_(s), liste_(l) {}
    std::shared_ptr<TPEintrag> Element(std::int32_t i) const override { return element(eintraege_, i); }
    std::int32_t Anzahl() const override { return static_cast<std::int32_t>(eintraege_.size()); }
    void Aktualisieren() override {
        s_.pruefe("Aktualisieren");
        eintraege_ = eintraege(s_, liste_.wkns);
    }
    std::string Name() const override { return liste_.name; }

private:
    SimTaiPan& s_;
    SimListe liste_;
    std::vector<std::shared_ptr<TPEintrag>> eintraege_;
};

class SimSuchergebnis final : public TPSuchergebnis {
public:
    explicit SimSuchergebnis(std::vector<std::shared_ptr<TPEintrag>> t) : treffer_(std::move(t)) {}
    std::shared_ptr<TPEintrag> Treffer(std::int32_t i) const override { return element(treffer_, i); }
    std::int32_t Anzahl() const override { return static_cast<std::int32_t>(treffer_.size()); }

private:
    std::vector<std::shared_ptr<TPEintrag>> treffer_;
};

class SimReihe final : public TPReihe {
public:
    SimReihe(std::vector<Intradaysatz> d, double tag) : daten_(std::move(d)), tag_(tag) {}
    std::int32_t Anzahl() const override { return static_cast<std::int32_t>(daten_.size()); }
    // The span looks into daten_, so the caller must keep the series alive while reading it.
    std::span<const Intradaysatz> Daten() const override { return daten_; }
    double Tag() const override { return tag_; }

private:
    std::vector<Intradaysatz> daten_;
    double tag_;
};

// Bundles three series of one day, in the order Chart fills them: 0 trades, 1 ask, 2 bid. None of
// the pointers may be null, since Datenmenge reads all three without a check.
class SimChart final : public TPIntradayChart {
public:
    SimChart(std::array<std::shared_ptr<SimReihe>, 3> r, double tag) : reihen_(std::move(r)), tag_(tag) {}
    std::int32_t Datenmenge() const override {
        std::int32_t n = 0;
        for (const auto& r : reihen_) n += r->Anzahl();
        return n;
    }
    std::shared_ptr<TPReihe> Reihe(std::int32_t k) const override {
        // Counts from 0, unlike the entry lists, because k selects a kind of series and not a
        // position.
        if (k < 0 || k > 2) throw Laufzeitfehler(fehlernr::IndexAusserhalb, "Index außerhalb des gültigen Bereichs");
        return reihen_[static_cast<std::size_t>(k)];
    }
    double Tag() const override { return tag_; }

private:
    std::array<std::shared_ptr<SimReihe>, 3> reihen_;
    double tag_;
};

class SimDB final : public TPWertpapierDB {
public:
    explicit SimDB(SimTaiPan& s) : s_(s) {}
    std::shared_ptr<TPKatalogListe> KatalogListe() override {
        s_.pruefe("KatalogListe");
        return std::make_shared<SimKatalogListe>(s_);
    }
    std::vector<TPBoerse> Boersen() override {
        s_.pruefe("Boersen");
        return s_.universum().boersen;
    }
    std::vector<TPWertpapierArt> WertpapierArten() override {
        s_.pruefe("WertpapierArten");
        return s_.universum().arten;
    }
    // Shares the fault name "WatchListen" with WatchListe, so configuring that one name makes both
    // calls throw.
    std::int32_t WatchListenAnzahl() override {
        s_.pruefe("WatchListen");
        return static_cast<std::int32_t>(s_.universum().watchlisten.size());
    }
    std::shared_ptr<TPWatchliste> WatchListe(std::int32_t i) override {
        s_.pruefe("WatchListen");
        if (i < 1 || i > WatchListenAnzahl())
            throw Laufzeitfehler(fehlernr::IndexAusserhalb, "Index außerhalb des gültigen Bereichs");
        // A fresh object per call: two callers asking for the same list update their copies
        // independently.
        return std::make_shared<SimWatchliste>(s_, s_.universum().watchlisten[static_cast<std::size_t>(i - 1)]);
    }
    // Collects WKNs first and lets eintraege build the hits. Mode 6 looks up a symbol number and
    // ignores the exchange and type filters; the other modes search for part of a name, WKN or
    // ISIN regardless of case.
    std::shared_ptr<TPSuchergebnis> Suchen(std::int16_t art, const std::string& begriff, std::int32_t boerse,
                                           std::int32_t wpArt) override {
        s_.pruefe("Suchen");
        std::vector<std::string> wkns;
        if (art == 6) {
            // "<symbol>,<symbol>": the one title of that number.
            const auto komma = begriff.find(',');
            // "4711,4711" gives "4711". Without a comma find returns npos, and substr then takes
            // the whole term. The comparison is on text, so "04711" would not match.
            const std::string nr = begriff.substr(0, komma);
            for (const auto& t : s_.universum().titel)
                if (std::to_string(t.symbolNr) == nr) wkns.push_back(t.wkn);
        } else {
            const std::string b = klein(begriff);
            for (const auto& t : s_.universum().titel) {
                // A filter of 0 means no restriction, for the exchange here and the type below.
                if (boerse != 0 && t.boerse != boerse) continue;
                if (wpArt != 0 && t.wertpapierArt != wpArt) continue;
                // An empty term matches every title that passed the filters, which makes it the
                // way to list a whole exchange or type.
                if (b.empty() || klein(t.name).find(b) != std::string::npos ||
                    klein(t.wkn).find(b) != std::string::npos || klein(t.isin).find(b) != std::string::npos)
                    wkns.push_back(t.wkn);
            }
        }
        return std::make_shared<SimSuchergebnis>(eintraege(s_, wkns));
    }
    std::shared_ptr<TPIntradayChart> IntradayChart(std::int32_t symbolNr, bool bidAsk, double tag) override {
        // This fault name covers calls through the database only; charts fetched by the multi-day
        // history go straight to Chart and are governed by the name "Charts".
        s_.pruefe("IntradayChart");
        return s_.Chart(symbolNr, bidAsk, tag);
    }

private:
    SimTaiPan& s_;
};

// Holds a pointer into the universe's titles, not a copy. Binde has to be called again after
// setzeUniversum, which replaces the vector behind it.
class SimWertpapier final : public TPWertpapier {
public:
    explicit SimWertpapier(SimTaiPan& s) : s_(s) {}
    void Binde(std::int32_t nr) override {
        s_.pruefe("Binde");
        // The sign of the number is ignored. An unknown number unbinds the object, and Eigenschaft
        // then answers with empty text instead of throwing.
        titel_ = s_.titelZu(nr);
    }
    Wert Eigenschaft(int m) const override {
        s_.pruefe("Eigenschaft");
        if (!titel_ || s_.stoerungen().leereEigenschaften) return Wert::text("");
        const SimTitel& t = *titel_;
        auto artName = [&] {
            for (const auto& a : s_.universum().arten)
                if (a.Nummer == t.wertpapierArt) return a.Name;
            return std::string();
        };
        auto boerse = [&] {
            for (const auto& b : s_.universum().boersen)
                if (b.Nummer == t.boerse) return b.Name;
            return std::string();
        };
        // Codes 3, 7 and 18 all deliver the WKN. A code without a case yields empty text, so a
        // caller can't tell it from a property that is empty.
        switch (m) {
            case 1: return Wert::text(t.name);
            case 3: return Wert::text(t.wkn);
            case 4: return Wert::text(t.isin);
            case 5: return Wert::text(t.waehrung);
            case 6: return Wert::text("Deutschland");
            case 7: return Wert::text(t.wkn);
            case 9: return Wert::text(artName());
            case 16: return Wert::ganz32(1);
            case 18: return Wert::text(t.wkn);
            case 43: return Wert::text(boerse());
            default: return Wert::text("");
        }
    }

private:
    SimTaiPan& s_;
    const SimTitel* titel_ = nullptr;
};

// Keeps a reference to the application's flag, so an object fetched once reports later changes
// without being fetched again.
class SimVerbindungsstatus final : public TPVerbindungsstatus {
public:
    explicit SimVerbindungsstatus(const bool& unterbrochen) : unterbrochen_(unterbrochen) {}
    std::int32_t Unterbrochen() const override { return unterbrochen_ ? 1 : 0; }
    // Counted from the moment of the call, so the announced attempt stays 30 seconds ahead however
    // often it is read.
    double NaechsterVersuch() const override { return oleJetzt() + 30.0 / 86400.0; }

private:
    const bool& unterbrochen_;
};

class SimHistorie final : public TPHistorie {
public:
    explicit SimHistorie(SimTaiPan& s) : s_(s) {}
    // Builds an axis of calendar days ending today, weekends included. With today 45000 and tage 3
    // the loop gives 44998, 44999, 45000; with tage 0 or less it starts at -1 and the axis stays
    // empty.
    void Lade(std::int32_t nr, std::int32_t tage, std::int32_t) override {
        s_.pruefe("Lade");
        // The set is searched by the positive number, so entries must be stored without a sign.
        // Throwing before clear() leaves the previously loaded axis intact.
        if (s_.stoerungen().kaputteHistorie.count(std::abs(nr)))
            throw Laufzeitfehler(1004, "Historie nicht verfügbar", "TaiPanRealtime.Application");
        achse_.clear();
        // Comes after clear(), so an unknown number ends with an empty axis and not with that of
        // the title loaded before.
        if (!s_.titelZu(nr)) return;
        const double heute = std::floor(SimTaiPan::oleAusMs(s_.jetztMs()));
        for (std::int32_t i = std::max(tage, 0) - 1; i >= 0; --i) achse_.push_back(heute - i);
    }
    std::int32_t Anzahl() const override { return static_cast<std::int32_t>(achse_.size()); }
    std::vector<double> Zeitachse(std::int32_t) const override { return achse_; }

private:
    SimTaiPan& s_;
    std::vector<double> achse_;
};

class SimMehrtagesHistorie final : public TPMehrtagesHistorie {
public:
    explicit SimMehrtagesHistorie(SimTaiPan& s) : s_(s) {}
    // One chart per calendar day from erster through today, including days without data, so the
    // index is the distance in days. A start after today gives an empty list. If Chart throws for
    // the title, the whole call fails and no partial list is returned.
    std::vector<std::shared_ptr<TPIntradayChart>> Charts(std::int32_t nr, double erster, bool bidAsk) override {
        s_.pruefe("Charts");
        std::vector<std::shared_ptr<TPIntradayChart>> r;
        const double heute = std::floor(SimTaiPan::oleAusMs(s_.jetztMs()));
        for (double d = std::floor(erster); d <= heute; d += 1) r.push_back(s_.Chart(nr, bidAsk, d));
        return r;
    }

private:
    SimTaiPan& s_;
};

}  // namespace

// --- realtime ---------------------------------------------------------------

class SimTaiPan::Realtime final : public TPRealtime {
public:
    explicit Realtime(SimTaiPan& s) : s_(s) {}

    // Subscribes by the absolute number, with the sign choosing the order book. Nothing is
    // delivered here; the first events come with the next Verarbeite.
    void Abonniere(std::int32_t nr, bool bidAsk) override {
        s_.pruefe("Abonniere");
        // Both signs are looked up, so a refusal entered as 5 or as -5 applies to either form of
        // the subscription.
        if (s_.stoerungen_.verweigerteAbos.count(nr) || s_.stoerungen_.verweigerteAbos.count(-nr))
            throw Laufzeitfehler(1001, "Abonnement abgelehnt", "TaiPanRealtime.Application");
        const SimTitel* t = s_.titelZu(nr);
        if (!t) return;  // an unknown number delivers nothing
        Abo a;
        a.titel = t;
        // A positive number asks for the order book as well, a negative one leaves it out.
        a.tiefe = nr > 0;
        a.bidAsk = bidAsk;
        // A new subscription with the clock set back behind the first stream
        // sends nothing before it either (setzeWiederholungAb).
        a.seitMs = std::max(s_.jetztMs() - s_.verspaetung_.count() - s_.aboWiederholung_.count(), s_.wiederholungAbMs_);
        // Replaces a subscription already held for this title, even one made with the other sign.
        // The remembered book is empty again, so the next depth event sends every level.
        abos_[std::abs(nr)] = a;
    }
    void BeendeAbo(std::int32_t nr) override {
        s_.pruefe("BeendeAbo");
        // Accepts either sign; ending a subscription that doesn't exist does nothing.
        abos_.erase(std::abs(nr));
    }
    void BeendeAlle() override {
        s_.pruefe("BeendeAlle");
        abos_.clear();
        // Status messages still queued are dropped too. The greeting in Verarbeite isn't affected,
        // as it depends on begruesst_.
        skript_.clear();
    }
    // The receiver is not owned. It must be disconnected with a null pointer before it is
    // destroyed.
    void Verbinde(RealtimeEreignisse* e) override { empfaenger_ = e; }

    void SendeStatus(std::int32_t status) { skript_.push_back(status); }

    // Delivers status messages first, then the market events that have become due. Without a
    // receiver it returns before touching any subscription, so the starting moments stay put and
    // the backlog arrives after a later Verbinde.
    void Verarbeite() {
        if (!empfaenger_) return;
        if (!begruesst_) {
            begruesst_ = true;
            // Status 0 is sent once per object, put in front so that it precedes messages queued
            // before the first pass.
            skript_.push_front(0);
        }
        while (!skript_.empty() && empfaenger_) {
            // Copied and removed before the handler runs, because the handler may queue further
            // messages, clear the queue through BeendeAlle or disconnect the receiver.
            const std::int32_t st = skript_.front();
            skript_.pop_front();
            empfaenger_->Status(st);
        }
        // A late stream delivers now what happened that long ago.
        const std::int64_t bis = s_.jetztMs() - s_.verspaetung_.count();
        // Everything due is worked out first, then delivered in time order; a
        // handler that ends a subscription stops its events at once.
        struct Faellig {
            std::int64_t ms;
            std::int32_t nr;
            // Keeps the order in which events of one title were created when they share a
            // millisecond.
            int folge;
            std::function<void(RealtimeEreignisse&, double)> an;
        };
        std::vector<Faellig> faellig;
        // No handler runs inside this loop, so abos_ can't change under the iteration.
        for (auto& [nr, a] : abos_) {
            const std::int32_t symbol = nr;
            int folge = 0;
            // The window excludes seitMs and includes bis. As seitMs moves up to bis afterwards,
            // an event on the boundary is delivered once.
            for (const auto& ev : s_.markt_.ereignisse(a.titel->instrument, a.seitMs, bis)) {
                if (ev.art == simfeed::Ereignisart::Handel) {
                    const float p = static_cast<float>(ev.preis), v = static_cast<float>(ev.groesse);
                    faellig.push_back({ev.zeitMs, symbol, folge++, [symbol, p, v](RealtimeEreignisse& e, double z) {
                                           e.Bezahlt(symbol, p, v, z);
                                       }});
                    // Trades don't touch the quotes or the order book.
                    continue;
                }
                if (a.bidAsk) {
                    const simfeed::Kurs k = ev.kurs;
                    faellig.push_back({ev.zeitMs, symbol, folge++, [symbol, k](RealtimeEreignisse& e, double z) {
                                           e.Brief(symbol, static_cast<float>(k.brief), static_cast<float>(k.briefGroesse), z);
                                       }});
                    faellig.push_back({ev.zeitMs, symbol, folge++, [symbol, k](RealtimeEreignisse& e, double z) {
                                           e.Geld(symbol, static_cast<float>(k.geld), static_cast<float>(k.geldGroesse), z);
                                       }});
                }
                if (a.tiefe) {
                    // Read at the moment of the event and not at bis, so a late pass over many
                    // events still replays the book step by step.
                    const simfeed::Tiefe t = s_.markt_.tiefe(a.titel->instrument, ev.zeitMs, 10);
                    auto zeilen = [&](const std::vector<simfeed::Tiefenzeile>& neu, std::vector<simfeed::Tiefenzeile>& alt,
                                      bool brief) {
                        for (std::size_t i = 0; i < neu.size(); ++i) {
                            // Levels equal to the last sent state are skipped. If only the second
                            // level changed, one message with ebene 2 goes out; after a new
                            // subscription alt is empty and all levels are sent.
                            if (i < alt.size() && alt[i].preis == neu[i].preis && alt[i].groesse == neu[i].groesse) continue;
                            const std::int32_t ebene = static_cast<std::int32_t>(i + 1);
                            const float p = static_cast<float>(neu[i].preis), v = static_cast<float>(neu[i].groesse);
                            faellig.push_back({ev.zeitMs, symbol, folge++,
                                               [=](RealtimeEreignisse& e, double z) {
                                                   if (brief)
                                                       e.BriefMT(ebene, symbol, p, v, z);
                                                   else
                                                       e.GeldMT(ebene, symbol, p, v, z);
                                               }});
                        }
                        alt = neu;
                    };
                    zeilen(t.brief, a.briefBuch, true);
                    zeilen(t.geld, a.geldBuch, false);
                }
            }
            // An indicative price at every whole minute passed.
            for (std::int64_t m = (a.seitMs / 60000 + 1) * 60000; m <= bis; m += 60000) {
                // The first minute lies strictly after seitMs, so one already reported isn't
                // repeated. With seitMs 125000 and bis 250000 the prices are those of 180000 and
                // 240000; with seitMs 120000 the first is again 180000. The price is the middle of
                // bid and ask.
                const simfeed::Kurs k = s_.markt_.kurs(a.titel->instrument, m);
                const float p = static_cast<float>((k.geld + k.brief) / 2);
                faellig.push_back({m, symbol, folge++, [symbol, p](RealtimeEreignisse& e, double z) {
                                       e.IndiKurs(symbol, p, 0, z);
                                   }});
            }
            // The clock set back: the stream goes on from the earlier moment,
            // not before what it sent first (setzeWiederholungAb).
            a.seitMs = bis >= a.seitMs ? bis : std::max(bis, std::min(a.seitMs, s_.wiederholungAbMs_));
        }
        // Merges the titles into one time line. At the same millisecond the lower symbol number
        // goes first, and within a title the order of creation holds: ask, bid, then book levels.
        // The indicative price follows them, as it was added last.
        std::stable_sort(faellig.begin(), faellig.end(), [](const Faellig& x, const Faellig& y) {
            return x.ms != y.ms ? x.ms < y.ms : x.nr != y.nr ? x.nr < y.nr : x.folge < y.folge;
        });
        for (const auto& f : faellig) {
            // Checked for each event, since the handler before it may have disconnected the
            // receiver or ended this subscription.
            if (!empfaenger_ || !abos_.count(f.nr)) continue;
            double z = oleAusMs(f.ms);
            // With this fault the day is cut off: 45000.375 becomes 0.375, which is 09:00 without
            // a date.
            if (s_.stoerungen_.nurUhrzeit) z -= std::floor(z);
            f.an(*empfaenger_, z);
        }
    }

private:
    struct Abo {
        // Points into the universe, so the subscription is usable only as long as the universe
        // isn't replaced.
        const SimTitel* titel = nullptr;
        bool tiefe = false;
        bool bidAsk = false;
        std::int64_t seitMs = 0;
        // The book as last reported, kept for comparing levels in Verarbeite.
        std::vector<simfeed::Tiefenzeile> briefBuch, geldBuch;
    };
    SimTaiPan& s_;
    RealtimeEreignisse* empfaenger_ = nullptr;
    std::map<std::int32_t, Abo> abos_;
    std::deque<std::int32_t> skript_;
    bool begruesst_ = false;
};

// --- news -------------------------------------------------------------------

namespace {

class SimNewsEintrag final : public TPNewsEintrag {
public:
    SimNewsEintrag(double zeit, std::int32_t nr, std::string ueb, std::string zweit, std::string text)
        : zeit_(zeit), nr_(nr), ueb_(std::move(ueb)), zweit_(std::move(zweit)), text_(std::move(text)) {}
    // Day and time of day are split from one value; adding Datum and Uhrzeit gives the full moment
    // back.
    double Datum() const override { return std::floor(zeit_); }
    double Uhrzeit() const override { return zeit_ - std::floor(zeit_); }
    std::int32_t Nummer() const override { return nr_; }
    std::string Ueberschrift() const override { return ueb_; }
    std::string Zweittext() const override { return zweit_; }
    std::string Text() const override { return text_; }

private:
    double zeit_;
    std::int32_t nr_;
    std::string ueb_, zweit_, text_;
};

// Fetching takes two steps: Anfordern just notes the mode, Abrufen runs the source with it. Until
// then Anzahl and Eintrag show the result of the previous fetch, or nothing.
class SimNewsListe final : public TPNewsListe {
public:
    explicit SimNewsListe(std::function<std::vector<std::shared_ptr<TPNewsEintrag>>(std::int32_t)> quelle)
        : quelle_(std::move(quelle)) {}
    void Anfordern(std::int32_t modus, std::int32_t, const std::string&) override { modus_ = modus; }
    void Abrufen() override { eintraege_ = quelle_(modus_); }
    std::int32_t Anzahl() const override { return static_cast<std::int32_t>(eintraege_.size()); }
    std::shared_ptr<TPNewsEintrag> Eintrag(std::int32_t i) const override {
        if (i < 1 || i > Anzahl()) throw Laufzeitfehler(fehlernr::IndexAusserhalb, "Index außerhalb des gültigen Bereichs");
        return eintraege_[static_cast<std::size_t>(i - 1)];
    }

private:
    std::function<std::vector<std::shared_ptr<TPNewsEintrag>>(std::int32_t)> quelle_;
    std::int32_t modus_ = 0;
    std::vector<std::shared_ptr<TPNewsEintrag>> eintraege_;
};

}  // namespace

// Serves news in two ways: lists fetched on request and messages through a subscription. Both draw
// on zwischen, so an item carries the same number either way.
class SimTaiPan::News final : public TPNews {
public:
    explicit News(SimTaiPan& s) : s_(s) {}

    std::shared_ptr<TPNewsListe> NewsListe() override {
        s_.pruefe("NewsListe");
        // The list captures this News object, so Abrufen may be called only while the object is
        // alive. The time range is worked out at each fetch, so a repeated Abrufen picks up newer
        // items.
        return std::make_shared<SimNewsListe>([this](std::int32_t modus) {
            // Mode 8: today's items; any other mode: from yesterday on.
            const double heute = std::floor(oleHeute());
            const double von = modus == 8 ? heute : heute - 1;
            return zwischen(mitternachtMs(von), s_.jetztMs());
        });
    }
    std::shared_ptr<TPNewsEintrag> EintragNr(std::int32_t nr) override {
        s_.pruefe("EintragNr");
        // Finds items that Verarbeite has already reported. Items seen only through a news list
        // aren't in the map and throw.
        auto it = gemeldet_.find(nr);
        if (it == gemeldet_.end())
            throw Laufzeitfehler(fehlernr::IndexAusserhalb, "Index außerhalb des gültigen Bereichs");
        return it->second;
    }
    std::vector<TPNewsKategorie> Kategorien() override {
        s_.pruefe("Kategorien");
        return s_.universum_.newsKategorien;
    }
    void Abonniere(std::int32_t maske, const std::string&) override {
        s_.pruefe("NewsAbonniere");
        abonniert_ = true;
        maske_ = maske;
        // Starts at the present moment: older items are never reported through the subscription,
        // and subscribing again skips whatever was still pending.
        seitMs_ = s_.jetztMs();
    }
    // The items already reported are kept, so EintragNr goes on resolving their numbers.
    void Beende() override { abonniert_ = false; }
    void Verbinde(NewsEreignisse* e) override { empfaenger_ = e; }

    void Verarbeite() {
        if (!abonniert_) return;
        const std::int64_t bis = s_.jetztMs();
        auto neu = zwischen(seitMs_, bis);
        // Moved forward before any handler runs, so a handler that calls Verarbeite again doesn't
        // get the same items twice.
        seitMs_ = bis;
        for (const auto& n : neu) {
            // Stored before the message goes out, because the handler receives just the number and
            // looks the item up through EintragNr.
            gemeldet_[n->Nummer()] = n;
            // Checked anew for each item, as a handler may call Beende or disconnect. The
            // remaining items are still recorded.
            if (empfaenger_ && abonniert_) empfaenger_->News(n->Nummer());
        }
    }

private:
    // The items of all titles in (von, bis], in time order, numbered by their
    // moment so a number always means the same item.
    std::vector<std::shared_ptr<TPNewsEintrag>> zwischen(std::int64_t von, std::int64_t bis) const {
        struct N {
            std::int64_t ms;
            std::size_t titel;
            simfeed::Nachricht n;
        };
        std::vector<N> alle;
        for (std::size_t i = 0; i < s_.universum_.titel.size(); ++i)
            for (auto& n : s_.markt_.nachrichten(s_.universum_.titel[i].instrument, von, bis))
                alle.push_back({n.zeitMs, i, std::move(n)});
        // A stable sort, so items of the same moment stay in the order of the titles in the
        // universe.
        std::stable_sort(alle.begin(), alle.end(), [](const N& a, const N& b) { return a.ms < b.ms; });
        std::vector<std::shared_ptr<TPNewsEintrag>> r;
        for (const auto& a : alle) {
            const SimTitel& t = s_.universum_.titel[a.titel];
            // Seconds modulo 1000000000, combined with the title's index. For 1700000123456 ms and
            // index 2 that is 700000123 ^ 2 = 700000121. The remainder keeps the value within 32
            // bits; reordering the titles changes the numbers.
            const std::int32_t nr = static_cast<std::int32_t>((a.ms / 1000) % 1000000000) ^ static_cast<std::int32_t>(a.titel);
            std::string text = "-- LP Start --\r\n" + a.n.text + "\r\n--> " + t.name + " (WKN " + t.wkn + ")";
            r.push_back(std::make_shared<SimNewsEintrag>(oleAusMs(a.ms), nr, a.n.ueberschrift, t.name, text));
        }
        return r;
    }

    SimTaiPan& s_;
    NewsEreignisse* empfaenger_ = nullptr;
    bool abonniert_ = false;
    std::int32_t maske_ = 0;
    std::int64_t seitMs_ = 0;
    std::map<std::int32_t, std::shared_ptr<TPNewsEintrag>> gemeldet_;
};

// --- the application --------------------------------------------------------

SimUniversum SimUniversum::standard() {
    using simfeed::Art;
    SimUniversum u;
    u.boersen = {{1, "Xetra"}, {2, "Frankfurt"}, {3, "Eurex"}, {4, "Forex"}};
    u.arten = {{1, "Aktien"}, {2, "Indizes"}, {3, "Devisen"}, {4, "Futures"}};
    u.newsKategorien = {{"Ad-hoc-Meldungen", 1}, {"Aktien", 2}, {"Devisen", 4}, {"Indizes", 8}};
    // The trailing 0 leaves the symbol number open; setzeUniversum fills it in.
    auto titel = [&](const char* sym, Art art, const char* wkn, const char* name, const char* waehrung,
                     const char* isin, std::int32_t boerse, std::int32_t wpArt) {
        u.titel.push_back({{sym, art}, wkn, name, waehrung, isin, boerse, wpArt, 0});
    };
    titel("EURUSD", Art::Devisen, "965275", "Euro / US-Dollar", "USD", "EU0009652759", 4, 3);
    titel("EURGBP", Art::Devisen, "965276", "Euro / Britisches Pfund", "GBP", "EU0009653088", 4, 3);
    titel("EURCHF", Art::Devisen, "897789", "Euro / Schweizer Franken", "CHF", "EU0009654078", 4, 3);
    titel("DAX", Art::Index, "846900", "DAX", "EUR", "DE0008469008", 1, 2);
    titel("MDAX", Art::Index, "846741", "MDAX", "EUR", "DE0008467416", 1, 2);
    titel("ESTX50", Art::Index, "965814", "EURO STOXX 50", "EUR", "EU0009658145", 1, 2);
    titel("FDAX", Art::Future, "FDAX", "DAX Future", "EUR", "DE000C1ZVH04", 3, 4);
    titel("FESX", Art::Future, "FESX", "EURO STOXX 50 Future", "EUR", "DE000C1ZVH12", 3, 4);
    titel("SAP", Art::Aktie, "716460", "SAP SE", "EUR", "DE0007164600", 1, 1);
    titel("SIE", Art::Aktie, "723610", "Siemens AG", "EUR", "DE0007236101", 1, 1);
    titel("ALV", Art::Aktie, "840400", "Allianz SE", "EUR", "DE0008404005", 1, 1);
    titel("BAS", Art::Aktie, "BASF11", "BASF SE", "EUR", "DE000BASF111", 1, 1);
    // Catalogues and watchlists name titles by WKN, not by symbol. The strings must match the
    // titles above exactly, or eintraege leaves the entry out.
    u.kataloge = {{"Devisen", {"965275", "965276", "897789"}},
                  {"Indizes", {"846900", "846741", "965814"}},
                  {"Futures", {"FDAX", "FESX"}},
                  {"Aktien Deutschland", {"716460", "723610", "840400", "BASF11"}}};
    u.watchlisten = {{"Favoriten", {"846900", "716460", "965275"}}, {"Depot", {"723610", "840400"}}};
    return u;
}

SimTaiPan::SimTaiPan(simfeed::MarktEinstellungen e, SimUniversum u) : markt_(e) {
    // By default the wait really blocks the thread; replacing the hook lets a caller simulate
    // delays without spending the time.
    warte = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    setzeUniversum(std::move(u));
}

SimTaiPan::~SimTaiPan() = default;

void SimTaiPan::setzeUniversum(SimUniversum u) {
    // The ids of the default seed: titles keep their numbers whatever seed streams.
    static const simfeed::Markt kennungen{simfeed::MarktEinstellungen{}};
    // A number set by the caller is kept; only 0 is replaced. The numbers must be in place before
    // the universe is stored, as titelZu and the subscriptions work with them.
    for (auto& t : u.titel)
        if (t.symbolNr == 0) t.symbolNr = static_cast<std::int32_t>(kennungen.stammdaten(t.instrument).kennung);
    universum_ = std::move(u);
}

// Accepts the signed form used by subscriptions, so 5 and -5 find the same title. Returns null for
// an unknown number; a pointer it returns holds until setzeUniversum runs again.
const SimTitel* SimTaiPan::titelZu(std::int32_t nr) const {
    const std::int32_t n = nr < 0 ? -nr : nr;
    for (const auto& t : universum_.titel)
        if (t.symbolNr == n) return &t;
    return nullptr;
}

// The simulated now: the clock plus versatz_. It can jump backwards when the offset is reduced, so
// callers can't rely on it rising.
std::int64_t SimTaiPan::jetztMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(uhr().jetzt().time_since_epoch() + versatz_).count();
}

double SimTaiPan::oleAusMs(std::int64_t ms) {
    // Rounds down for negative times too, so that the remainder stays between 0 and 999. For -1
    // ms, s is -1 and the remainder 999; plain division would give 0 and a negative remainder.
    const std::int64_t s = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    return oleAusUnix(s) + static_cast<double>(ms - s * 1000) / 86400000.0;
}

// Throws if the call's name is among the configured faults. Callers run it as their first step, so
// a failed call leaves their state unchanged. The names are plain strings and must match exactly.
void SimTaiPan::pruefe(const char* aufruf) const {
    if (stoerungen_.werfendeAufrufe.count(aufruf))
        throw Laufzeitfehler(-2147467259, std::string("Automatisierungsfehler (") + aufruf + ")",
                             "TaiPanRealtime.Application");
}

// Only queues the message in the realtime objects alive now; handlers see it at the next
// Verarbeite. Objects created later don't receive it.
void SimTaiPan::SendeStatus(std::int32_t status) {
    for (auto& w : realtime_)
        if (auto r = w.lock()) r->SendeStatus(status);
}

void SimTaiPan::Verarbeite() {
    // A copy: a handler may create or drop objects meanwhile.
    auto rt = realtime_;
    // The locked pointer keeps the object alive through its own pass, even if a handler gives up
    // the last outside reference.
    for (auto& w : rt)
        if (auto r = w.lock()) r->Verarbeite();
    // Copied after the realtime pass, so a news object created by a realtime handler already takes
    // part in this round.
    auto nw = news_;
    for (auto& w : nw)
        if (auto n = w.lock()) n->Verarbeite();
    // Clears the members and not the copies, so objects that handlers added during the pass stay
    // registered.
    std::erase_if(realtime_, [](const auto& w) { return w.expired(); });
    std::erase_if(news_, [](const auto& w) { return w.expired(); });
}

std::shared_ptr<TPWertpapierDB> SimTaiPan::Wertpapierdatenbank() {
    pruefe("Wertpapierdatenbank");
    return std::make_shared<SimDB>(*this);
}

std::shared_ptr<TPRealtime> SimTaiPan::NeuesRealtime() {
    pruefe("NeuesRealtime");
    auto r = std::make_shared<Realtime>(*this);
    // Registered as a weak reference: the caller owns the object, and dropping it ends its events
    // without signing off.
    realtime_.push_back(r);
    return r;
}

std::shared_ptr<TPNews> SimTaiPan::NeueNews() {
    pruefe("NeueNews");
    auto n = std::make_shared<News>(*this);
    news_.push_back(n);
    return n;
}

// Has no fault check of its own, nor do the two history factories; their objects check when they
// are used.
std::shared_ptr<TPWertpapier> SimTaiPan::NeuesWertpapier() { return std::make_shared<SimWertpapier>(*this); }

std::shared_ptr<TPVerbindungsstatus> SimTaiPan::NeuerVerbindungsstatus() {
    return std::make_shared<SimVerbindungsstatus>(unterbrochen_);
}

std::shared_ptr<TPHistorie> SimTaiPan::NeueHistorie() { return std::make_shared<SimHistorie>(*this); }

std::shared_ptr<TPMehrtagesHistorie> SimTaiPan::NeueMehrtagesHistorie() {
    return std::make_shared<SimMehrtagesHistorie>(*this);
}

// Builds the three series of one local day from the simulated events. A title listed as broken
// throws, while an unknown number gives a chart with three empty series.
std::shared_ptr<TPIntradayChart> SimTaiPan::Chart(std::int32_t nr, bool bidAsk, double tag) const {
    if (stoerungen_.kaputteHistorie.count(std::abs(nr)))
        throw Laufzeitfehler(1004, "Historie nicht verfügbar", "TaiPanRealtime.Application");
    const double t = std::floor(tag);
    std::array<std::vector<Intradaysatz>, 3> reihen;
    if (const SimTitel* titel = titelZu(nr)) {
        // Cuts the start at historieAbMs_, and the line below cuts the end at the simulated now,
        // so today's chart holds nothing from the future.
        const std::int64_t von = std::max(mitternachtMs(t), historieAbMs_);
        const std::int64_t bis = std::min(mitternachtMs(t + 1), jetztMs());
        // Events in (von - 1, bis]: a day holds its own first millisecond.
        for (const auto& ev : markt_.ereignisse(titel->instrument, von - 1, bis)) {
            // The window includes its end, so for a past day it reaches the first millisecond of
            // the next one. Such an event belongs to the next day's chart. Stopping here relies on
            // events arriving in time order.
            if (ev.zeitMs >= mitternachtMs(t + 1)) break;
            const std::int32_t sek = sekundenImTag(ev.zeitMs, t);
            if (ev.art == simfeed::Ereignisart::Handel) {
                // Sizes are rounded to whole units: 2.5 becomes 3.
                reihen[0].push_back({sek, static_cast<float>(ev.preis), static_cast<std::int32_t>(std::llround(ev.groesse))});
            } else if (bidAsk) {
                // Ask and bid are added in pairs, so series 1 and 2 have equal length and matching
                // positions. Without bidAsk both stay empty.
                reihen[1].push_back({sek, static_cast<float>(ev.kurs.brief),
                                     static_cast<std::int32_t>(std::llround(ev.kurs.briefGroesse))});
                reihen[2].push_back({sek, static_cast<float>(ev.kurs.geld),
                                     static_cast<std::int32_t>(std::llround(ev.kurs.geldGroesse))});
            }
        }
    }
    std::array<std::shared_ptr<SimReihe>, 3> r;
    // All three series are created even when empty, as SimChart requires.
    for (std::size_t k = 0; k < 3; ++k) r[k] = std::make_shared<SimReihe>(std::move(reihen[k]), t);
    return std::make_shared<SimChart>(std::move(r), t);
}

}  // namespace vqx::taipan
