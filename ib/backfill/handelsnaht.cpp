#include "ib/backfill/handelsnaht.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "platform/oledate.h"
#include "platform/zeitpunkt.h"

namespace vqx {
namespace {

// The stamps of both roads are local times of two clocks; the seam decides on
// how many seconds lie between them, so each is read as an instant: across
// the night the clocks go forward, 01:59:59 and 03:00:00 are a second apart,
// not an hour and a second. The hour the clocks go back is read in one pass
// (its two passes name the same seconds): the bars' order tells them apart
// (letzterDurchgang), and the stamps on either side of it stay a second
// apart from it. So a stamp's second is its instant's, less an hour for every
// night the clocks went back: its wall time's, less an hour for every night
// they went forward (counted per year, the hour of this year's once passed).
std::int64_t vorgestellt(std::int64_t wandsekunde) {
    // The same for every stamp of one wall hour (the clocks change on one).
    thread_local std::int64_t stunde = std::numeric_limits<std::int64_t>::min(), sekunden = 0;
    const std::int64_t h = wandsekunde >= 0 ? wandsekunde / 3600 : -((-wandsekunde + 3599) / 3600);
    if (h == stunde) return sekunden;
    constexpr double Tag = 86400000.0, Unixbeginn = 25569.0;  // 1970-01-01 as an OLE date
    const auto abweichung = [](double o) {
        return std::llround((o - Unixbeginn) * Tag) - unixMsAusOle(o, Faltung::Frueher);
    };
    const double beginn = static_cast<double>(h) / 24.0;
    const Datumsteile t = teileAusOle(beginn);
    const bool sommer = abweichung(beginn) > abweichung(oleDatum(t.jahr, 1, 1));
    stunde = h;
    sekunden = 3600LL * (t.jahr + ((sommer || t.monat >= 7) ? 1 : 0));
    return sekunden;
}

// The whole second of a stamp; stamps of one second made by other arithmetic
// fall into it.
std::int64_t sekunde(double ole) {
    const auto wand = static_cast<std::int64_t>(std::floor(ole * 86400.0 + 1e-4));
    return wand - vorgestellt(wand);
}

// The bars stand in the order they happened: across the hour the clocks go
// back in, a second stepping back begins its second pass. The stream is now,
// so it meets the bars of the last pass only; those before it are history's
// whole, though their stamps name the same seconds.
// Unless the stream began before it: history asked after the TWS's clock went
// back may end in that pass's first seconds, while the stream's first trade
// (at `stromSekunde` by the TWS's clock) was made in the pass before. Its
// stamp then lies after that pass's last bar by the hour less the time from
// the stream's start to the request; in the pass itself it lies at most the
// clocks' uncertainty after it. Ten minutes apart tell the two apart for a
// request within fifty minutes of the stream's start.
std::size_t letzterDurchgang(std::span<const Tickdatensatz> balken,
                             std::optional<std::int64_t> stromSekunde = std::nullopt) {
    std::vector<std::size_t> ab{0};
    for (std::size_t i = 1; i < balken.size(); ++i)
        if (sekunde(balken[i].Zeitpunkt) < sekunde(balken[i - 1].Zeitpunkt) &&
            wiederholteSekunden(balken[i].Zeitpunkt) > 0)
            ab.push_back(i);
    std::size_t p = ab.size() - 1;
    while (p > 0 && stromSekunde && !balken.empty() &&
           *stromSekunde > sekunde(balken[(p + 1 < ab.size() ? ab[p + 1] : balken.size()) - 1].Zeitpunkt) +
                               2 * std::int64_t{HoechsterUhrversatz})
        --p;
    return ab[p];
}

// Volumes are sums of sizes: equal within the rounding of their sums.
double spiel(double v) { return 1e-6 * std::max(1.0, std::fabs(v)); }
bool ueber(double summe, double volumen) { return summe > volumen + spiel(volumen); }
bool unter(double summe, double volumen) { return summe < volumen - spiel(volumen); }

struct Kandidat {
    std::size_t bar = 0;    // index (among the bars with volume) of the bar of the stream's first trade
    double davor = 0;       // its volume traded before the stream
    std::int32_t versatz = 0;
    std::int32_t hoechster = 0;  // the largest bar second minus live second among the trades found
};

std::int32_t haeufigster(const std::vector<std::int64_t>& werte) {
    std::map<std::int64_t, int> zahl;
    std::int64_t bester = 0;
    int meiste = 0;
    for (const auto w : werte)
        if (++zahl[w] > meiste) {
            meiste = zahl[w];
            bester = w;
        }
    return static_cast<std::int32_t>(bester);
}

// The bars after the first bar of the stream, one after the other, each made
// of the next live trades; `versaetze` gets bar second minus live second of
// every trade found. Bars beyond the stream's trades are a fault when the
// stream brought every trade so far. The stream's trades beyond the bars came
// after the history's end: none may have arrived a second before the request.
// Read in one pass, the repeated hour's second pass stands an hour early: the
// bars step into it while the stream's stamps stay in the first (the TWS's
// clock ahead past the change), each stepping back an hour later from there
// on. By their seconds alone, the bars after that step stood an hour before
// the stream's trades, beyond every offset the TWS's clock allows, and the
// place the stream began was not taken.
bool kette(std::span<const Tickdatensatz> balken, const std::vector<std::size_t>& mitVolumen, std::size_t ab,
           std::span<const Tickdatensatz> post, std::size_t i, bool alleLive, std::int64_t angefragt,
           std::vector<std::int64_t>& versaetze) {
    // Seconds a sequence's later stamps lie after their own as read in one
    // pass: an hour for each step back into the repeated hour.
    const auto folgt = [](std::int64_t& vorher, std::int64_t& stunden, const Tickdatensatz& s) {
        const std::int64_t sek = sekunde(s.Zeitpunkt);
        if (vorher - sek > 1800 && wiederholteSekunden(s.Zeitpunkt) > 0) stunden += 3600;
        vorher = sek;
        return sek + stunden;
    };
    std::int64_t barVorher = ab > 0 ? sekunde(balken[mitVolumen[ab - 1]].Zeitpunkt) : 0, barStunden = 0;
    std::int64_t liveVorher = i > 0 ? sekunde(post[i - 1].Zeitpunkt) : 0, liveStunden = 0;
    for (std::size_t b = ab; b < mitVolumen.size(); ++b) {
        const Tickdatensatz& bar = balken[mitVolumen[b]];
        if (i >= post.size()) return !alleLive;
        const std::int64_t barSekunde = folgt(barVorher, barStunden, bar);
        const std::size_t von = i;
        double summe = 0;
        while (i < post.size() && unter(summe, bar.Volumen)) summe += post[i++].Volumen;
        if (ueber(summe, bar.Volumen)) return false;
        if (unter(summe, bar.Volumen)) return !alleLive;
        if (post[i - 1].Kurs != bar.Kurs) return false;
        // A trade that reached the stream more than a second after the
        // request is in no bar (one made before it may reach it a second late).
        if (angefragt != std::numeric_limits<std::int64_t>::max() && sekunde(post[i - 1].Zeitpunkt) > angefragt + 1)
            return false;
        for (std::size_t j = von; j < i; ++j) versaetze.push_back(barSekunde - folgt(liveVorher, liveStunden, post[j]));
    }
    return i >= post.size() || angefragt == std::numeric_limits<std::int64_t>::max() ||
           sekunde(post[i].Zeitpunkt) >= angefragt - 1;
}

// The price of history's part of bar `i`, which starts the bar: its open,
// where the TWS gave it; else `sonst`.
float teilpreis(std::span<const float> eroeffnung, std::size_t i, float sonst) {
    return i < eroeffnung.size() && std::isfinite(eroeffnung[i]) && eroeffnung[i] > 0 ? eroeffnung[i] : sonst;
}

// The record of the second that holds the trade sent again: the trades
// before it, at `kurs` (a price of theirs where the bar tells one); none
// when it was the only one.
void ohneWiederholten(std::vector<Tickdatensatz>& r, double zeit, float kurs, double volumen, const Tickdatensatz& t0) {
    const double rest = volumen - t0.Volumen;
    if (rest > spiel(volumen)) r.push_back({zeit, kurs, static_cast<float>(rest)});
}

// Without the trades found: the first live record's second taken as the
// junction in both clocks.
// `spaetestens`: the TWS told its time, which puts the subscription at this
// second at the latest: the bars up to it are history's whole, so no trade
// made before the subscription is lost (one of the stream's may stand twice).
Handelsnaht nachStempeln(std::span<const Tickdatensatz> balken, std::span<const Tickdatensatz> live,
                         bool ersterWiederholt, std::int32_t versatz, std::span<const float> eroeffnung,
                         std::optional<std::int64_t> spaetestens = std::nullopt) {
    Handelsnaht r;
    const Tickdatensatz* t0 = ersterWiederholt ? &live[0] : nullptr;
    const std::int64_t naht = spaetestens ? *spaetestens + 1 : sekunde(live[0].Zeitpunkt) + versatz;
    double liveDerNaht = 0;
    for (std::size_t i = t0 ? 1 : 0; i < live.size(); ++i)
        if (sekunde(live[i].Zeitpunkt) + versatz == naht) liveDerNaht += live[i].Volumen;
    // The walk stays in the pass the stream began in: past its end the bars
    // step back into the repeated hour's second pass, whose seconds lie
    // before the junction by their numbers however late they were made, and
    // history ran on through them beside the stream's trades.
    const std::size_t pass = letzterDurchgang(balken, sekunde(live[0].Zeitpunkt) + versatz);
    std::size_t davor = pass;
    while (davor < balken.size() && sekunde(balken[davor].Zeitpunkt) < naht &&
           !(davor > pass && sekunde(balken[davor].Zeitpunkt) < sekunde(balken[davor - 1].Zeitpunkt) &&
             wiederholteSekunden(balken[davor].Zeitpunkt) > 0))
        ++davor;
    r.historie.assign(balken.begin(), balken.begin() + static_cast<std::ptrdiff_t>(davor));
    // The trade sent again, where the bar before already carries it.
    if (t0) {
        for (std::size_t i = r.historie.size(); i-- > 0;) {
            if (!(r.historie[i].Volumen > 0)) continue;
            if (r.historie[i].Kurs == t0->Kurs && !ueber(t0->Volumen, r.historie[i].Volumen)) {
                const Tickdatensatz bar = r.historie[i];
                r.historie.erase(r.historie.begin() + static_cast<std::ptrdiff_t>(i));
                std::vector<Tickdatensatz> rest;
                ohneWiederholten(rest, bar.Zeitpunkt, teilpreis(eroeffnung, i, bar.Kurs), bar.Volumen, *t0);
                r.historie.insert(r.historie.begin() + static_cast<std::ptrdiff_t>(i), rest.begin(), rest.end());
                t0 = nullptr;
            }
            break;
        }
    }
    // The bar of the junction's second: what the live trades stamped in it do
    // not hold, and the trade sent again where it is among that.
    if (!spaetestens && davor < balken.size() && sekunde(balken[davor].Zeitpunkt) == naht) {
        const Tickdatensatz& bar = balken[davor];
        double rest = bar.Volumen - liveDerNaht;
        if (t0 && !unter(rest, t0->Volumen)) rest -= t0->Volumen;
        if (rest > spiel(bar.Volumen))
            r.historie.push_back({bar.Zeitpunkt, teilpreis(eroeffnung, davor, bar.Kurs), static_cast<float>(rest)});
    }
    return r;
}

}  // namespace

Handelsnaht SucheHandelsnaht(std::span<const Tickdatensatz> balken, std::span<const Tickdatensatz> live,
                             bool ersterWiederholt, bool alleLive, double historieBis, std::optional<Uhrbereich> uhr,
                             std::span<const float> eroeffnung) {
    const std::int32_t uhrversatz = uhr ? uhr->mitte : 0;
    std::vector<std::size_t> mitVolumen;
    for (std::size_t i = 0; i < balken.size(); ++i)
        if (balken[i].Volumen > 0) mitVolumen.push_back(i);
    if (live.empty() || mitVolumen.empty()) return {{balken.begin(), balken.end()}, false, std::nullopt, std::nullopt};
    if (!ersterWiederholt) return nachStempeln(balken, live, false, uhrversatz, eroeffnung);

    const Tickdatensatz& t0 = live[0];
    const auto post = live.subspan(1);
    const std::size_t letzterPass = letzterDurchgang(balken, sekunde(t0.Zeitpunkt) + uhrversatz);
    const std::int64_t angefragt = historieBis > 0 ? sekunde(historieBis) : std::numeric_limits<std::int64_t>::max();
    // The places where the stream's first trades stand in the bars (two at
    // most: more say no more); `mitUhr`: only where the TWS's clock can put them.
    const auto suche = [&](bool mitUhr) {
        std::vector<Kandidat> kandidaten;
        std::vector<std::int64_t> versaetze;
        if (post.empty()) return kandidaten;
        const std::int64_t erste = sekunde(post[0].Zeitpunkt);
        const bool uhrGilt = uhr && mitUhr;
        // By the TWS's clock a trade stands at most `uhr->bis` seconds after
        // its live stamp. It reaches the stream late, never early: where the
        // stream's first trade stands where the clock puts it, a later one
        // may stand less far (this program was busy, the stream's trades
        // came seconds after they were made).
        const auto uhrLaesstZu = [&](std::int64_t v) { return v <= uhr->bis && v >= uhr->von - HoechsterUhrversatz; };
        for (std::size_t k = 0; k < mitVolumen.size() && kandidaten.size() < 2; ++k) {
            if (mitVolumen[k] < letzterPass) continue;
            const Tickdatensatz& bar = balken[mitVolumen[k]];
            const std::int64_t abstand = sekunde(bar.Zeitpunkt) - erste;
            if (uhrGilt ? abstand < uhr->von || abstand > uhr->bis
                        : std::llabs(abstand - uhrversatz) > HoechsterUhrversatz)
                continue;
            double summe = 0;
            for (std::size_t a = 1; a <= post.size() && kandidaten.size() < 2; ++a) {
                summe += post[a - 1].Volumen;
                if (ueber(summe, bar.Volumen)) break;
                if (post[a - 1].Kurs != bar.Kurs) continue;
                if (angefragt != std::numeric_limits<std::int64_t>::max() && sekunde(post[a - 1].Zeitpunkt) > angefragt + 1)
                    break;
                const double davor = bar.Volumen - summe;
                // The trade sent again is the last one before the stream: in
                // this bar's part before it, or closing the bar before.
                if (davor > spiel(bar.Volumen)) {
                    if (ueber(t0.Volumen, davor)) continue;
                } else if (k > 0) {
                    const Tickdatensatz& vorher = balken[mitVolumen[k - 1]];
                    if (vorher.Kurs != t0.Kurs || ueber(t0.Volumen, vorher.Volumen)) continue;
                }
                versaetze.clear();
                for (std::size_t j = 0; j < a; ++j)
                    versaetze.push_back(sekunde(bar.Zeitpunkt) - sekunde(post[j].Zeitpunkt));
                if (!kette(balken, mitVolumen, k + 1, post, a, alleLive, angefragt, versaetze)) continue;
                // Where the TWS told its time, every trade found stands where its clock can put it.
                if (uhrGilt && std::any_of(versaetze.begin(), versaetze.end(),
                                           [&](std::int64_t v) { return !uhrLaesstZu(v); }))
                    continue;
                kandidaten.push_back({k, davor > spiel(bar.Volumen) ? davor : 0, haeufigster(versaetze),
                                      static_cast<std::int32_t>(*std::max_element(versaetze.begin(), versaetze.end()))});
            }
        }
        return kandidaten;
    };
    std::vector<Kandidat> kandidaten = suche(true);
    // The stream's first trade may also have come after the bars (made in the
    // second of the request or later: stamped no earlier than a second before
    // it), the bars then ending with the trade sent again. A place found in
    // the bars beside that is one of two.
    const Tickdatensatz& letzter = balken[mitVolumen.back()];
    const bool nachDenBalken = !post.empty() && angefragt != std::numeric_limits<std::int64_t>::max() &&
                               sekunde(post[0].Zeitpunkt) >= angefragt - 1 && letzter.Kurs == t0.Kurs &&
                               !ueber(t0.Volumen, letzter.Volumen);
    if (kandidaten.size() == 1 && nachDenBalken) kandidaten.push_back({mitVolumen.size(), 0, 0});

    // History before the trade sent again, where the stream's trades stand at `k`.
    const auto anDerStelle = [&](const Kandidat& k) {
        std::vector<Tickdatensatz> h;
        const std::size_t bar = mitVolumen[k.bar];
        if (k.davor > 0) {
            h.assign(balken.begin(), balken.begin() + static_cast<std::ptrdiff_t>(bar));
            ohneWiederholten(h, balken[bar].Zeitpunkt, teilpreis(eroeffnung, bar, t0.Kurs), k.davor, t0);
        } else if (k.bar > 0) {
            const std::size_t vorher = mitVolumen[k.bar - 1];
            h.assign(balken.begin(), balken.begin() + static_cast<std::ptrdiff_t>(vorher));
            ohneWiederholten(h, balken[vorher].Zeitpunkt, teilpreis(eroeffnung, vorher, balken[vorher].Kurs),
                             balken[vorher].Volumen, t0);
        } else {
            // The trade sent again lies before the history's start.
            h.assign(balken.begin(), balken.begin() + static_cast<std::ptrdiff_t>(bar));
        }
        return h;
    };

    Handelsnaht r;
    if (kandidaten.size() == 1) {
        r.historie = anDerStelle(kandidaten.front());
        r.gefunden = true;
        r.versatz = kandidaten.front().versatz;
        r.hoechsterVersatz = kandidaten.front().hoechster;
        return r;
    }
    // No trade of the stream in the bars: it came after them, so the bars end
    // with the trade sent again.
    if (kandidaten.empty() && (post.empty() || sekunde(post[0].Zeitpunkt) >= angefragt) &&
        letzter.Kurs == t0.Kurs && !ueber(t0.Volumen, letzter.Volumen)) {
        r.historie.assign(balken.begin(), balken.begin() + static_cast<std::ptrdiff_t>(mitVolumen.back()));
        ohneWiederholten(r.historie, letzter.Zeitpunkt, teilpreis(eroeffnung, mitVolumen.back(), letzter.Kurs),
                         letzter.Volumen, t0);
        r.gefunden = true;
        return r;
    }
    // The clock's second of a trade stamped by the PC's is uncertain by a
    // second or so (the TWS tells whole seconds, a trade may arrive late):
    // history reaches to the latest second it allows.
    r = uhr ? nachStempeln(balken, live, true, uhrversatz, eroeffnung, sekunde(live[0].Zeitpunkt) + uhr->bis)
            : nachStempeln(balken, live, true, uhrversatz, eroeffnung);
    r.mehrdeutig = kandidaten.size() > 1;
    if (kandidaten.empty() && uhr) {
        // The trades fit one place only, where the TWS's clock cannot put
        // them: either may be wrong. History goes up to the later of the two
        // places (the one that keeps more of it), so no trade is lost; one
        // between them may stand twice.
        const auto ohneUhr = suche(false);
        if (ohneUhr.size() == 1) {
            auto h = anDerStelle(ohneUhr.front());
            const auto volumen = [](const std::vector<Tickdatensatz>& v) {
                double summe = 0;
                for (const auto& x : v) summe += x.Volumen;
                return summe;
            };
            if (ueber(volumen(h), volumen(r.historie))) r.historie = std::move(h);
            r.widerspruch = true;
        }
    }
    return r;
}

Anfangsnaht SucheAnfangsnaht(std::span<const Tickdatensatz> gespeichert, std::span<const Tickdatensatz> balken,
                             std::int32_t versatz, std::size_t hoechsteBalken,
                             std::span<const Tickdatensatz> vorBalken, std::optional<Uhrbereich> uhr) {
    // The bars with volume: first those before history's, then history's.
    std::vector<const Tickdatensatz*> alle;
    for (const Tickdatensatz& b : vorBalken)
        if (b.Volumen > 0) alle.push_back(&b);
    const std::size_t vorne = alle.size();
    for (std::size_t i = 0; i < balken.size() && alle.size() < vorne + hoechsteBalken; ++i)
        if (balken[i].Volumen > 0) alle.push_back(&balken[i]);
    Anfangsnaht r;
    if (alle.size() == vorne) return r;
    // Bar second minus live second of one trade: the whole offset, the part
    // of a second either way, and a trade that reached the stream a second late.
    const std::int64_t frueh = std::max(versatz + 1, uhr ? uhr->bis : versatz + 1),
                       spaet = std::min(versatz - 2, uhr ? uhr->von : versatz - 2);
    // A way through the bars from bar `b0` on, made of the stored trades from
    // `k` on, one bar after the other, until the stored trades end (the run
    // before stopped), the bars end, or a bar is not made of them (a bar
    // history cut at a later seam, a later run's trades, a trade the stream
    // missed). A way that ran to the end proves its place by as many bars
    // only: another place that runs to the end as well fits as well (a
    // regular market, a place a record early). Only a way that began in a bar
    // before history's pins where history's first bar begins: a way that
    // begins in it could as well have taken the bar before's last trade for
    // a first trade the stream missed. Where the stored trade before its
    // first is within reach of the bar before, that bar must end with it: a
    // way that took the bar before's last trade for its own runs on a trade
    // early where the stream missed one of history's first bars. A way that
    // reached history's first bar and broke off where a trade is missing,
    // running on after it, names a place as well: another one is then not
    // proven.
    struct Weg {
        std::size_t balken = 0;  // history's bars made
        std::size_t erster = 0;  // the stored record history's first bar begins with
        std::size_t beginn = 0;  // the stored record the way begins with
        std::size_t ende = 0;    // the index after the last stored record used
        bool zuEnde = false;
        bool gepinnt = false;
    };
    std::vector<Weg> abgebrochen;
    // How many bars in a row from bar `b` on the stored trades from `i` on
    // make (all there are: as many as Anfangsbeweis).
    const auto folgende = [&](std::size_t b, std::size_t i) {
        std::size_t n = 0;
        for (; b < alle.size(); ++b, ++n) {
            const Tickdatensatz& bar = *alle[b];
            double summe = 0;
            while (unter(summe, bar.Volumen)) {
                if (i >= gespeichert.size()) return Anfangsbeweis;
                const std::int64_t abstand = sekunde(bar.Zeitpunkt) - sekunde(gespeichert[i].Zeitpunkt);
                if (abstand < spaet || abstand > frueh) return n;
                summe += gespeichert[i++].Volumen;
            }
            if (ueber(summe, bar.Volumen) || gespeichert[i - 1].Kurs != bar.Kurs) return n;
        }
        return Anfangsbeweis;
    };
    // A way that broke off at bar `b` (its trades from `i` on) runs on where
    // the stream missed one of that bar's trades: some of them short of the
    // bar, the next bars made of the trades after.
    const auto fehlteEiner = [&](std::size_t b, std::size_t i) {
        const Tickdatensatz& bar = *alle[b];
        double summe = 0;
        for (std::size_t m = i; m <= gespeichert.size(); ++m) {
            if (!unter(summe, bar.Volumen)) return false;
            if (folgende(b + 1, m) >= Anfangsbeweis) return true;
            if (m == gespeichert.size()) return false;
            const std::int64_t abstand = sekunde(bar.Zeitpunkt) - sekunde(gespeichert[m].Zeitpunkt);
            if (abstand < spaet || abstand > frueh) return false;
            summe += gespeichert[m].Volumen;
        }
        return false;
    };
    const auto passt = [&](std::size_t b0, std::size_t k) -> std::optional<Weg> {
        Weg w;
        w.gepinnt = b0 < vorne;
        w.erster = w.beginn = k;
        std::size_t i = k;
        bool inDerHistorie = false;
        // Where each of history's bars it passed began among the stored trades.
        std::vector<std::pair<std::size_t, std::size_t>> anfaenge;
        const auto ende = [&]() -> std::optional<Weg> {
            w.ende = i;
            if (w.balken >= Anfangsbeweis) return w;
            // The trade the stream missed may lie in a bar before the one it
            // broke off at: that bar then took a later trade or two for its
            // own.
            if (w.gepinnt && inDerHistorie &&
                std::any_of(anfaenge.begin(), anfaenge.end(), [&](const auto& a) { return fehlteEiner(a.first, a.second); }))
                abgebrochen.push_back(w);
            return std::nullopt;
        };
        for (std::size_t b = b0; b < alle.size(); ++b) {
            const Tickdatensatz& bar = *alle[b];
            if (b == vorne) {
                w.erster = i;
                inDerHistorie = true;
            }
            if (b >= vorne) anfaenge.emplace_back(b, i);
            const std::size_t vorher = i;
            double summe = 0;
            while (unter(summe, bar.Volumen)) {
                if (i >= gespeichert.size()) {
                    w.zuEnde = true;
                    w.ende = i;
                    return b > vorne || (b == vorne && i > w.erster) ? std::optional<Weg>(w) : std::nullopt;
                }
                const std::int64_t abstand = sekunde(bar.Zeitpunkt) - sekunde(gespeichert[i].Zeitpunkt);
                if (abstand < spaet || abstand > frueh) {
                    i = vorher;
                    return ende();
                }
                summe += gespeichert[i++].Volumen;
            }
            if (ueber(summe, bar.Volumen) || gespeichert[i - 1].Kurs != bar.Kurs) {
                i = vorher;
                return ende();
            }
            if (b >= vorne) ++w.balken;
        }
        w.zuEnde = true;
        w.ende = i;
        return w;
    };
    const auto erreicht = [&](std::size_t b0, std::size_t k) {
        const std::int64_t abstand = sekunde(alle[b0]->Zeitpunkt) - sekunde(gespeichert[k].Zeitpunkt);
        return abstand <= frueh && abstand >= spaet && gespeichert[k].Volumen > 0;
    };
    // The bar before `b0` is made of the stored trades ending before `k`, or
    // the trade before `k` is out of its reach. Where the stored trades begin
    // inside that bar (the stream began there), it ends with them as far as
    // they go: the way the trade before is out of reach for, a trade later,
    // is no better. (A trade before `k` that `b0` reaches and the bar before
    // does not: `laesstAus`.)
    const auto schliesstAn = [&](std::size_t b0, std::size_t k) {
        if (b0 == 0 || k == 0 || !erreicht(b0 - 1, k - 1)) return true;
        const Tickdatensatz& bar = *alle[b0 - 1];
        if (gespeichert[k - 1].Kurs != bar.Kurs) return false;
        double summe = 0;
        std::size_t i = k;
        while (i > 0 && unter(summe, bar.Volumen)) {
            if (!erreicht(b0 - 1, --i)) return false;
            summe += gespeichert[i].Volumen;
        }
        return !ueber(summe, bar.Volumen) && (!unter(summe, bar.Volumen) || i == 0);
    };
    // A trade before `k` that `b0` reaches and the bar before does not, the
    // way from `k` leaves to no bar: mostly it took a later trade for `b0`'s
    // own (an equal one, seconds late) and runs on a trade late, ending no
    // later than the way that takes that trade. One trade stands at a
    // second no bar in reach holds: a stream's first, the TWS's last trade
    // sent again at its subscription, made any time before. Where the way
    // past it makes more of history's bars, the trade is that one, and the
    // way stands beside the one that takes it (of a market of one price and
    // size, a way a trade early may make a few bars by the part of a second
    // the clocks leave open). A way taken only to be compared leaves no
    // broken-off way behind.
    const auto laesstAus = [&](std::size_t b0, std::size_t k) {
        return b0 > 0 && k > 0 && !erreicht(b0 - 1, k - 1) && erreicht(b0, k - 1);
    };
    const auto nurVerglichen = [&](std::size_t b0, std::size_t k) {
        const std::size_t n = abgebrochen.size();
        const auto w = passt(b0, k);
        abgebrochen.resize(n);
        return w;
    };
    std::vector<Weg> wege;
    for (std::size_t b0 = 0; b0 <= vorne && b0 < alle.size(); ++b0) {
        for (std::size_t k = 0; k < gespeichert.size(); ++k) {
            if (!erreicht(b0, k) || (b0 < vorne && !schliesstAn(b0, k))) continue;
            // Where a way from an earlier bar passes through here, it says more.
            std::optional<Weg> weg;
            if (b0 < vorne && laesstAus(b0, k)) {
                weg = nurVerglichen(b0, k);
                const auto mitIhm = nurVerglichen(b0, k - 1);
                if (!weg || (mitIhm && mitIhm->balken >= weg->balken)) continue;
            } else {
                weg = passt(b0, k);
            }
            if (!weg || weg->balken == 0) continue;
            if (weg->zuEnde && weg->balken < Anfangsbeweis && weg->balken < alle.size() - vorne) {
                r.mehrdeutig = true;  // too few bars to prove a place
                continue;
            }
            wege.push_back(*weg);
        }
    }
    // Ways pinned by a bar before history's decide where they are; else the
    // ways that begin in history's first bar, unproven where bars before it
    // were there to pin it.
    const bool mitPin = std::any_of(wege.begin(), wege.end(), [](const Weg& w) { return w.gepinnt; });
    // A way in history's first bar that begins with the very trade a pinned
    // way begins with reads the same trades a bar or more later: the trades
    // before prove nothing there (the first stored trade may be the bar
    // before's last or history's first), so that way stays beside it.
    if (mitPin) {
        std::vector<Weg> gepinnte;
        std::copy_if(wege.begin(), wege.end(), std::back_inserter(gepinnte), [](const Weg& w) { return w.gepinnt; });
        std::erase_if(wege, [&](const Weg& w) {
            return !w.gepinnt && std::none_of(gepinnte.begin(), gepinnte.end(), [&](const Weg& p) {
                       return p.beginn == w.beginn && p.erster != w.erster;
                   });
        });
    }
    if (wege.empty()) return r;
    if (!mitPin && vorne > 0) {
        // No way through the bars before: where history begins is not
        // proven (a trade missing there, or in its first bars).
        r.mehrdeutig = true;
        return r;
    }
    // The place whose trades make the most bars; of equals, and where a way
    // that ran to the end meets another, the latest (it keeps the most of
    // the stored records).
    std::size_t beste = 0;
    bool zuEnde = false;
    for (std::size_t i = 0; i < wege.size(); ++i) {
        zuEnde = zuEnde || wege[i].zuEnde;
        if (wege[i].balken > wege[beste].balken ||
            (wege[i].balken == wege[beste].balken && wege[i].erster > wege[beste].erster))
            beste = i;
    }
    std::size_t spaeteste = beste;
    for (std::size_t i = 0; i < wege.size(); ++i) {
        if (wege[i].erster == wege[beste].erster) continue;
        r.mehrdeutig = true;  // two places each make enough bars: neither is proven
        if (wege[i].erster > wege[spaeteste].erster) spaeteste = i;
    }
    Weg gewaehlt = wege[beste], spaetester = wege[spaeteste];
    for (const Weg& w : abgebrochen) {
        if (w.erster == gewaehlt.erster) continue;
        r.mehrdeutig = true;
        if (w.erster > spaetester.erster) spaetester = w;
    }
    // Where the data do not decide, the latest place: it keeps the most
    // stored trades (one of history's may then stand twice, none is lost).
    if (r.mehrdeutig) gewaehlt = spaetester;
    r.erster = gewaehlt.erster;
    r.ende = gewaehlt.ende;
    r.balken = gewaehlt.balken;
    return r;
}

bool PasstAuchAlsLive(std::span<const Tickdatensatz> gespeichert, std::size_t erster,
                      std::span<const Tickdatensatz> balken, std::int32_t versatz, std::optional<Uhrbereich> uhr) {
    std::vector<const Tickdatensatz*> mitVolumen;
    for (const Tickdatensatz& b : balken)
        if (b.Volumen > 0) mitVolumen.push_back(&b);
    if (erster >= gespeichert.size()) return false;
    // The reach of a live trade from its bar, as the start search allows it.
    const std::int64_t frueh = std::max(versatz + 1, uhr ? uhr->bis : versatz + 1),
                       spaet = std::min(versatz - 2, uhr ? uhr->von : versatz - 2);
    const auto erreicht = [&](const Tickdatensatz& bar, std::size_t i) {
        const std::int64_t abstand = sekunde(bar.Zeitpunkt) - sekunde(gespeichert[i].Zeitpunkt);
        return abstand >= spaet && abstand <= frueh;
    };
    // Whether the bars from `b0` on are made of the stored trades from `i`
    // on: ten in a row, or as many as there are.
    const auto macht = [&](std::size_t b0, std::size_t i) {
        std::size_t gemacht = 0;
        bool passt = true;
        for (std::size_t b = b0; passt && b < mitVolumen.size() && gemacht < Anfangsbeweis; ++b) {
            const Tickdatensatz& bar = *mitVolumen[b];
            double summe = 0;
            while (passt && unter(summe, bar.Volumen)) {
                if (i >= gespeichert.size()) break;
                passt = erreicht(bar, i);
                if (passt) summe += gespeichert[i++].Volumen;
            }
            if (!passt) break;
            if (unter(summe, bar.Volumen)) break;  // the stored trades end: as many bars as there are
            passt = !ueber(summe, bar.Volumen) && gespeichert[i - 1].Kurs == bar.Kurs;
            if (passt) ++gemacht;
        }
        return passt && gemacht > 0;
    };
    for (std::size_t b0 = 1; b0 < mitVolumen.size(); ++b0) {
        if (!erreicht(*mitVolumen[b0], erster)) continue;
        if (macht(b0, erster)) return true;
        // Read in the PC's seconds, `erster` may as well stand inside a bar
        // (the trades before it in its second are the bar's first): its
        // last trades, then the bars after.
        const Tickdatensatz& bar = *mitVolumen[b0];
        double summe = 0;
        for (std::size_t i = erster; i < gespeichert.size() && erreicht(bar, i); ++i) {
            summe += gespeichert[i].Volumen;
            if (!unter(summe, bar.Volumen)) break;
            if (gespeichert[i].Kurs == bar.Kurs && macht(b0 + 1, i + 1)) return true;
        }
    }
    return false;
}

Anfangsnaht SucheGespeicherteHistorie(std::span<const Tickdatensatz> gespeichert,
                                      std::span<const Tickdatensatz> historie) {
    Anfangsnaht r;
    if (historie.empty()) return r;
    const std::int64_t erste = sekunde(historie.front().Zeitpunkt);
    for (std::size_t k = 0; k < gespeichert.size(); ++k) {
        if (sekunde(gespeichert[k].Zeitpunkt) != erste) continue;
        std::size_t j = 0;
        while (j < historie.size() && k + j < gespeichert.size() &&
               sekunde(gespeichert[k + j].Zeitpunkt) == sekunde(historie[j].Zeitpunkt) &&
               gespeichert[k + j].Kurs == historie[j].Kurs && gespeichert[k + j].Volumen == historie[j].Volumen)
            ++j;
        if (j == 0 || (j < Anfangsbeweis && j < historie.size() && k + j < gespeichert.size())) continue;
        r.mehrdeutig = r.erster.has_value();
        r.erster = k;
        r.ende = k + j;
        r.balken = j;
    }
    return r;
}

}  // namespace vqx
