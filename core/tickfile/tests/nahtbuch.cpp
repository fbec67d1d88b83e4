// The seeded ledger of where history meets the live stream (nahtbuch.h).
#include "core/tickfile/tests/nahtbuch.h"

#include <stdlib.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/aufzeichnungsende.h"
#include "core/quellzeit.h"
#include "core/tickfile/merge.h"
#include "core/tickfile/nahtstelle.h"
#include "core/tickfile/tests/hilfe.h"
#include "core/tickfile/tickschreiber.h"
#include "platform/ereignisse.h"
#include "platform/testhilfe.h"
#include "platform/uhr.h"

namespace vqx::test {

namespace {

constexpr std::int64_t SekundeMs = 1000;

class NahtPumpe : public Ereignisschleife {
public:
    void einmal() override {
        if (beiEinmal) std::exchange(beiEinmal, nullptr)();
    }
    bool warteBis(const std::function<bool()>& bedingung, std::chrono::milliseconds) override { return bedingung(); }
    std::function<void()> beiEinmal;
};


struct Ergebnis {
    std::string fehler;  // empty: the case holds
    bool unentschieden = false;
};

// One generated case: a market, the roads that deliver it, the real writer
// and merge; the file must hold every trade once, in order.
Ergebnis buchfall(std::uint64_t saat, const std::string& pfad, bool zeigen, const Nahtstrasse& strasse) {
    std::mt19937_64 rng(saat);
    const auto zufall = [&](std::int64_t von, std::int64_t bis) {
        return std::uniform_int_distribution<std::int64_t>(von, bis)(rng);
    };
    // The conditions added later draw from a stream of their own, so a seed
    // still makes the market and roads it made before.
    std::mt19937_64 rng2(saat ^ 0x6a09e667f3bcc909ULL);
    const auto zufall2 = [&](std::int64_t von, std::int64_t bis) {
        return std::uniform_int_distribution<std::int64_t>(von, bis)(rng2);
    };
    std::mt19937_64 rng3(saat ^ 0xbb67ae8584caa73bULL);
    const auto zufall3 = [&](std::int64_t von, std::int64_t bis) {
        return std::uniform_int_distribution<std::int64_t>(von, bis)(rng3);
    };
    // The market: runs of equal trades, many in one second, quiet stretches,
    // sometimes across midnight.
    const bool mitternacht = zufall(0, 4) == 0 && strasse.ueberMitternacht;
    const double tag = oleDatum(2024, 4, 15) + (mitternacht ? 23.0 / 24 + 59.0 / 1440 : 10.0 / 24);
    const float kurse[] = {100, 100.5f, 101}, volumina[] = {1, 2, 5};
    std::vector<NahtGeschaeft> markt;
    std::int64_t t = 1000;
    const int anzahl = static_cast<int>(zufall(15, 90));
    for (int i = 0; i < anzahl; ++i) {
        const auto art = zufall(0, 99);
        t += art < 20 ? 0 : art < 55 ? zufall(1, 400) : art < 85 ? zufall(400, 2500) : art < 96 ? zufall(2500, 9000)
                                                                                               : zufall(10000, 60000);
        const bool gleich = i > 0 && zufall(0, 1) == 0;
        markt.push_back({t, gleich ? markt.back().kurs : kurse[zufall(0, 2)],
                         gleich ? markt.back().vol : volumina[zufall(0, 2)]});
    }
    const bool historieMsGezogen = zufall(0, 1), stromMsGezogen = zufall(0, 1);
    const bool historieMs = strasse.historieMs.value_or(historieMsGezogen);
    const bool stromMs = strasse.stromMs.value_or(stromMsGezogen);
    const std::int64_t stufeMs = historieMs && stromMs ? 1 : SekundeMs;
    // Stamps as the roads make them: the day and the time of day, whole
    // seconds over a day's seconds, milliseconds over a day's.
    const double tagesanfang = std::floor(tag);
    const std::int64_t basisMs = std::llround((tag - tagesanfang) * 86400000.0);
    const auto stempel = [&](std::int64_t ms, bool fein) {
        const std::int64_t imTag = basisMs + ms;
        return fein ? tagesanfang + static_cast<double>(imTag) / 86400000.0
                    : tagesanfang + static_cast<double>(imTag / SekundeMs) / 86400.0;
    };
    const auto satz = [&](int i, bool fein) {
        return Tickdatensatz{stempel(markt[i].ms, fein), markt[i].kurs, markt[i].vol};
    };
    std::vector<bool> bedeckt(markt.size(), false);
    // Trades a road delivered with their milliseconds: the file keeps that
    // stamp (or one moved up within its step to keep the order).
    std::vector<bool> fein(markt.size(), false);

    // What an earlier run recorded.
    const int frueher = static_cast<int>(zufall(0, anzahl / 3));
    std::vector<Tickdatensatz> gespeichert;
    for (int i = 0; i < frueher; ++i) {
        gespeichert.push_back(satz(i, stromMs));
        bedeckt[i] = true;
    }
    // What a road has brought so far (the earlier run, the stream, a merged
    // answer): it stands in the file from then on, not only once the next
    // start asked again; that start may find the source without the history
    // or never come.
    std::vector<bool> gebracht(markt.size(), false);
    std::fill(gebracht.begin(), gebracht.begin() + frueher, true);
    schreibe(pfad, tickdatei(kopfBytes(testKopf("NAHT", "Bezahlt")), gespeichert));
    // Its stored end, as the edition keeps it: the source's running time as
    // its stream showed it. Another title's lines came with it, in step or,
    // at the end, a few stamped minutes or a day ahead; they must not move it
    // past this title's last trade (else the next start asks too late).
    double frueheresEnde = 0;
    if (frueher > 0) {
        Quellzeit q;
        Aufzeichnungsende e;
        const bool andere = zufall3(0, 1) == 0;
        for (int i = 0; i < frueher; ++i) {
            q.nimm(stempel(markt[i].ms, stromMs), 0);
            if (andere && zufall3(0, 2) == 0)
                q.nimm(stempel(zufall3(markt[0].ms, markt[i].ms), stromMs), 1);
        }
        if (andere && zufall3(0, 1) == 0) {
            const std::int64_t vor = zufall3(0, 3) == 0 ? 86400000 : zufall3(120, 36000) * SekundeMs;
            for (std::int64_t n = zufall3(1, 4); n > 0; --n)
                q.nimm(stempel(markt[frueher - 1].ms + vor + zufall3(0, 2000), stromMs), 1);
        }
        frueheresEnde = e.zuSpeichern(q.stand());
    }

    // The events by the source's time: deliveries of the streams, a drop, the answers' merges.
    struct Ereignis {
        std::int64_t ms;
        int art;  // 0 delivery, 1 new subscription, 2 merge
        int index = 0;  // delivery: the trade; merge: the answer
    };
    std::vector<Ereignis> ereignisse;
    struct Antwort {
        std::int64_t von, bis, gefragt;
        bool ganz, bisJetzt;
        std::vector<Tickdatensatz> saetze;
        std::int64_t dauer;
        std::optional<std::vector<Zeitspanne>> spannen;  // the edition's spans, else from `von` to `bis`
        std::optional<double> historieBis;  // what the edition says history covers, else `bis`
        int lauf = -1;  // the automatic back-fill it belongs to (-1: the user's)
        std::size_t handelAb = 0, handelBis = 0;  // the market's trades it holds
    };
    std::vector<Antwort> antworten;
    // Answers merged late: another may be asked and merged meanwhile.
    const std::int64_t spaeterGemergt = zufall2(0, 3) == 0 ? zufall2(2000, 15000) : 0;
    const auto frage = [&](std::int64_t von, std::int64_t bis, std::int64_t gefragt, bool ganz) {
        Antwort a{von, bis, gefragt, ganz, bis == gefragt, {}, zufall(0, 1200), std::nullopt, std::nullopt};
        // The source's trades up to the answer's end; history's road makes
        // records of their last ones.
        std::size_t n = 0;
        while (n < markt.size() && markt[n].ms <= bis) ++n;
        const std::vector<NahtGeschaeft> liste(markt.begin(), markt.begin() + static_cast<std::ptrdiff_t>(n));
        if (strasse.historie) {
            auto antwort = strasse.historie(liste, von, bis, tag, ganz);
            a.saetze = std::move(antwort.saetze);
            a.spannen = std::move(antwort.spannen);
            a.historieBis = antwort.historieBis;
        } else {
            for (std::size_t i = 0; i < n; ++i)
                if (markt[i].ms >= von) a.saetze.push_back(satz(static_cast<int>(i), historieMs));
        }
        a.handelAb = n - std::min(n, a.saetze.size());
        a.handelBis = n;
        for (std::size_t i = a.handelAb; i < n; ++i) {
            bedeckt[i] = true;
            if (historieMs && !ganz) fein[i] = true;
        }
        ereignisse.push_back({std::max(gefragt, bis) + zufall(0, 3000) + (antworten.empty() ? spaeterGemergt : 0), 2,
                              static_cast<int>(antworten.size())});
        antworten.push_back(std::move(a));
    };
    // A back-fill asks from a stored stamp: at the coarser of the two resolutions.
    const auto abSekunde = [&](std::int64_t ms) { return ms / stufeMs * stufeMs; };
    // A stream from trade `ab`, the trade before it sent again at the
    // subscription; delivered `verzug` ms late, until `bis` (exclusive).
    int verpasst = -1;  // a trade the stream missed (history has it)
    bool stromNie = false;  // a subscription whose stream never comes
    const auto strom = [&](int ab, std::int64_t abo, std::int64_t verzug, std::int64_t bis) {
        if (ab > 0 && zufall(0, 2) > 0 && abo + verzug < bis && !stromNie) {
            ereignisse.push_back({abo + verzug, 0, ab - 1});
            bedeckt[ab - 1] = true;
            fein[ab - 1] = fein[ab - 1] || stromMs;
        }
        for (int i = ab; i < anzahl && markt[i].ms + verzug < bis && !stromNie; ++i) {
            if (i == verpasst) continue;
            ereignisse.push_back({markt[i].ms + verzug, 0, i});
            bedeckt[i] = true;
            fein[i] = fein[i] || stromMs;
        }
    };
    const int ab1 = static_cast<int>(zufall(frueher, anzahl - 1));
    // A quiet title: minutes without a trade before the stream's first.
    if (ab1 > frueher && zufall2(0, 7) == 0) {
        const std::int64_t still = zufall2(60000, 1200000);
        for (int i = ab1; i < anzahl; ++i) markt[static_cast<std::size_t>(i)].ms += still;
    }
    // A trade the stream misses near its start, where history meets it. (One
    // equal to another of its second the stream delivers cannot be told
    // from that one: the stream is taken to miss nothing there.)
    if (ab1 + 1 < anzahl && zufall2(0, 5) == 0) {
        const int v = static_cast<int>(zufall2(ab1, std::min(anzahl - 1, ab1 + 4)));
        verpasst = v;
        for (int i = 0; i < anzahl; ++i)
            if (i != v && markt[i].ms / SekundeMs == markt[v].ms / SekundeMs && markt[i].kurs == markt[v].kurs &&
                markt[i].vol == markt[v].vol)
                verpasst = -1;
    }
    stromNie = zufall2(0, 15) == 0;
    const std::int64_t abo1 = ab1 > 0 ? (markt[ab1 - 1].ms + markt[ab1].ms) / 2 : markt[0].ms - 1;
    const std::int64_t verzug = zufall(0, 1500);
    const bool abbruch = zufall(0, 3) == 0 && ab1 + 2 < anzahl;
    const std::int64_t ende = markt.back().ms + 5000;
    std::int64_t weg = ende;
    if (abbruch) weg = markt[zufall(ab1 + 1, anzahl - 1)].ms + verzug - 1;
    strom(ab1, abo1, verzug, weg);
    // The start's back-fill from the stored end, asked about the stream's start.
    const auto msVon = [&](double ole) { return static_cast<std::int64_t>(std::floor((ole - tag) * 86400000.0 + 0.5)); };
    const std::int64_t von1 = frueher > 0 ? abSekunde(msVon(frueheresEnde)) : 0;
    // Asked after the earlier run's last trade, before or after the stream's first.
    const std::int64_t gespeichertBis = frueher > 0 ? markt[frueher - 1].ms : 0;
    const std::int64_t gefragt1 = std::max<std::int64_t>(gespeichertBis + 1, markt[ab1].ms + zufall(-4000, 6000));
    const bool frueherAlsGefragt = zufall(0, 2) == 0 && !strasse.bisJetzt;
    frage(von1, frueherAlsGefragt ? std::max(gespeichertBis, gefragt1 - zufall(0, 3000)) : gefragt1, gefragt1, false);
    const std::int64_t gemerged1 = ereignisse.back().ms + antworten.back().dauer;
    int antwortWieder = -1;  // the reconnection's answer
    if (abbruch) {
        // The connection dropped; a new subscription some seconds later, and
        // the back-fill of the gap from the last tick.
        const std::int64_t wieder = weg + zufall(0, 8000);
        ereignisse.push_back({wieder, 1, 0});
        int ab2 = 0;
        while (ab2 < anzahl && markt[ab2].ms < wieder - verzug) ++ab2;
        // The gap begins at the last trade the stream delivered (its last
        // tick), else where the start's back-fill began.
        int letzter = -1;
        for (const auto& e : ereignisse)
            if (e.art == 0 && e.ms < weg) letzter = std::max(letzter, e.index);
        if (ab2 < anzahl) {
            strom(ab2, wieder - verzug, verzug, ende + 100000);
            std::int64_t gefragt2 = std::max(wieder, markt[ab2].ms + zufall(-3000, 5000));
            // An edition that runs one back-fill at a time asks after the first has merged.
            if (strasse.nacheinander) gefragt2 = std::max(gefragt2, gemerged1 + 1);
            antwortWieder = static_cast<int>(antworten.size());
            frage(letzter >= 0 ? abSekunde(markt[letzter].ms) : von1, gefragt2, gefragt2, false);
        }
    }
    // The user's back-fill over the last stretch.
    bool nutzerAntwort = false;
    if (zufall(0, 4) == 0 && strasse.nutzerNachtrag) {
        nutzerAntwort = true;
        const std::int64_t jetzt = markt[zufall(ab1, anzahl - 1)].ms + zufall(0, 3000);
        frage(abSekunde(std::max<std::int64_t>(0, jetzt - zufall(1000, 60000))), jetzt, jetzt, true);
    }
    std::stable_sort(ereignisse.begin(), ereignisse.end(), [](const Ereignis& a, const Ereignis& b) {
        return a.ms < b.ms;
    });

    // The run: the real writer and merge.
    StellbareUhr uhr{tag + (zufall(-600, 600) / 86400.0)};  // the PC's clock, anywhere against the source's
    UhrEinsetzen uhrEingesetzt{uhr};
    // It runs on with the source's time and may be set once, back or on.
    const std::int64_t uhrSchrittBei = zufall2(0, 3) == 0 ? zufall2(0, ende) : -1;
    const std::int64_t uhrSchritt = zufall2(-180000, 180000);
    std::int64_t uhrBei = 0;
    const auto uhrBis = [&](std::int64_t ms) {
        if (ms <= uhrBei) return;
        if (uhrSchrittBei > uhrBei && uhrSchrittBei <= ms) uhr.setze(uhr.jetzt() + std::chrono::milliseconds(uhrSchritt));
        uhr.vorstellen(std::chrono::milliseconds(ms - uhrBei));
        uhrBei = ms;
    };
    if (zeigen)
        for (int i = 0; i < anzahl; ++i)
            std::printf("  markt #%d %" PRId64 " %g %g%s%s\n", i, markt[i].ms, markt[i].kurs, markt[i].vol,
                        i < frueher ? " (an earlier run's)" : "", i == verpasst ? " (the stream misses it)" : "");
    NahtPumpe pumpe;
    EreignisschleifeEinsetzen pumpeEingesetzt{pumpe};
    Statusfaenger status;
    KeineFortschrittsanzeige anzeige;
    const KopfBauer kopf = testKopf("NAHT", "Bezahlt");
    const double aufloesung = stufeMs == 1 ? AufloesungMillisekunde : AufloesungSekunde;
    Nahtstelle naht(aufloesung);
    bool geprueft = false, schreiberGeprueft = false;
    // The gaps as every back-filling edition keeps them: from the earlier
    // run's stored end, and from the last tick before a drop; each closes
    // only once an answer over it reached the stream.
    Aufzeichnungsende luecken;
    Quellzeit quellzeit;
    const double gespeichertesEnde = frueher > 0 ? frueheresEnde : stempel(0, true);
    luecken.oeffneLuecke(gespeichertesEnde);
    std::vector<Aufzeichnungsende::Lauf> laeufe;
    const auto neuerLauf = [&](double ab) {
        laeufe.push_back(luecken.beginneNachtrag(ab, {"T"}));
        return static_cast<int>(laeufe.size()) - 1;
    };
    // A trade the stream delivers once an answer that holds it was merged
    // is checked against history's record, which stands with its own stamp.
    std::vector<std::int64_t> gemergtBei(markt.size(), INT64_MAX);
    std::vector<bool> nachDemMerge(markt.size(), false);
    std::int64_t lieferzeit = 0;
    const auto liefere = [&](int i) {
        if (lieferzeit >= gemergtBei[static_cast<std::size_t>(i)]) nachDemMerge[static_cast<std::size_t>(i)] = true;
        gebracht[static_cast<std::size_t>(i)] = true;
        const Tickdatensatz s = satz(i, stromMs);
        if (zeigen) std::printf("  live #%d %" PRId64 " %g %g (%s)\n", i, markt[i].ms, s.Kurs, s.Volumen, stromMs ? "ms" : "s");
        quellzeit.nimm(s.Zeitpunkt, 0);  // one title
        SchreibeTick({pfad, kopf, &schreiberGeprueft, [s] { return s; }, {}, true, nullptr, &naht}, status);
    };
    // Scheduled after the pre-drawn events, in time order.
    const auto plane = [&](const Ereignis& e, std::size_t nach) {
        auto it = std::upper_bound(ereignisse.begin() + static_cast<std::ptrdiff_t>(nach + 1), ereignisse.end(), e.ms,
                                   [](std::int64_t ms, const Ereignis& x) { return ms < x.ms; });
        ereignisse.insert(it, e);
    };
    // Answers that wait for the stream's first record to ask what lies
    // between their end and it.
    std::vector<std::pair<int, double>> warten;  // the run, history's end
    std::vector<int> nachfragen;  // per answer: how often its run asked again
    std::size_t k = 0;
    std::vector<bool> gefragt(antworten.size(), false);
    std::vector<std::optional<Nahtstelle::Anfragestand>> stand(antworten.size());
    // An automatic answer asked again from `vonMs` up to now.
    const auto frageNach = [&](int lauf, std::int64_t vonMs, std::int64_t jetzt, std::size_t nach) {
        frage(abSekunde(std::max<std::int64_t>(0, vonMs)), jetzt, jetzt, false);
        antworten.back().lauf = lauf;
        gefragt.push_back(false);
        stand.emplace_back();
        const Ereignis e = ereignisse.back();
        ereignisse.pop_back();
        plane(e, nach);
    };
    const auto schluessel = [&](const Tickdatensatz& s) {
        return std::tuple(NahtStufe(s.Zeitpunkt, stufeMs), s.Kurs, s.Volumen);
    };
    // The file as it stands: in time order, every trade brought so far once
    // in the order it happened (equal trades of one step are one key).
    const auto pruefeStand = [&](const std::string& wann) -> std::string {
        const auto datei = saetzeAus(lese(pfad));
        for (std::size_t i = 1; i < datei.size(); ++i)
            if (datei[i].Zeitpunkt < datei[i - 1].Zeitpunkt)
                return wann + ": out of time order at record " + std::to_string(i);
        std::size_t j = 0;
        for (std::size_t i = 0; i < markt.size(); ++i) {
            if (!gebracht[i]) continue;
            const auto soll = schluessel(satz(static_cast<int>(i), true));
            while (j < datei.size() && schluessel(datei[j]) != soll) ++j;
            if (j == datei.size()) return wann + ": trade #" + std::to_string(i) + " lost";
            ++j;
        }
        return {};
    };
    int laufStart = neuerLauf(gespeichertesEnde);
    antworten[0].lauf = laufStart;
    std::int64_t letzteLieferung = -1;
    for (; k < ereignisse.size(); ++k) {
        const Ereignis e = ereignisse[k];
        uhrBis(e.ms);
        // An answer's request goes out at its time: what the stream delivered so far is in it.
        for (std::size_t a = 0; a < antworten.size(); ++a)
            if (!gefragt[a] && antworten[a].gefragt <= e.ms) {
                gefragt[a] = true;
                if (antworten[a].bisJetzt) stand[a] = naht.anfrageGesendet();
            }
        if (e.art == 0) {
            if (zeigen) std::printf("  at %" PRId64 ":", e.ms);
            lieferzeit = e.ms;
            liefere(e.index);
            letzteLieferung = e.ms;
            // The stream began: what an answer before it left is asked for.
            for (const auto& [lauf, bis] : std::exchange(warten, {})) frageNach(lauf, msVon(bis), e.ms + 1, k);
        } else if (e.art == 1) {
            if (zeigen) std::printf("  new subscription at %" PRId64 "\n", e.ms);
            // The gap of the drop, from the last tick; the reconnection's
            // answer belongs to it.
            if (quellzeit.stand() > 0) luecken.oeffneLuecke(quellzeit.stand());
            naht.neuesAbo();
            const int lauf = neuerLauf(quellzeit.stand() > 0 ? quellzeit.stand() : gespeichertesEnde);
            if (antwortWieder >= 0) antworten[static_cast<std::size_t>(antwortWieder)].lauf = lauf;
        } else {
            auto& a = antworten[static_cast<std::size_t>(e.index)];
            if (zeigen)
                std::printf("  merge %d at %" PRId64 ": %" PRId64 "..%" PRId64 " (%zu)%s, asked %" PRId64 "%s\n", e.index,
                            e.ms, a.von, a.bis, a.saetze.size(), a.ganz ? " by the user" : "", a.gefragt,
                            stand[static_cast<std::size_t>(e.index)] ? " (up to now)" : "");
            const double historieBis = a.historieBis.value_or(stempel(a.bis, true));
            if (!a.saetze.empty()) {
                // The stream delivers on while the merge lets events run.
                // (up to a request that goes out meanwhile)
                std::int64_t bis = e.ms + a.dauer;
                for (std::size_t b = 0; b < antworten.size(); ++b)
                    if (!gefragt[b]) bis = std::min(bis, antworten[b].gefragt - 1);
                std::vector<int> spaet;
                std::int64_t spaetBis = -1;
                for (std::size_t m = k + 1; m < ereignisse.size() && ereignisse[m].ms <= bis && ereignisse[m].art == 0; ++m) {
                    spaet.push_back(ereignisse[m].index);
                    spaetBis = ereignisse[m].ms;
                }
                pumpe.beiEinmal = [&] {
                    uhrBis(spaetBis);
                    lieferzeit = e.ms;
                    for (const int i : spaet) liefere(i);
                };
                for (std::size_t i = a.handelAb; i < a.handelBis; ++i) gemergtBei[i] = std::min(gemergtBei[i], e.ms);
                const std::vector<Zeitspanne> spannen =
                    a.spannen.value_or(std::vector<Zeitspanne>{{stempel(a.von, historieMs), stempel(a.bis, true)}});
                if (zeigen)
                    std::printf("  span %.3f..%.3f, history %.3f..%.3f\n", (spannen[0].von - tag) * 86400000.0,
                                (spannen[0].bis - tag) * 86400000.0, (a.saetze.front().Zeitpunkt - tag) * 86400000.0,
                                (a.saetze.back().Zeitpunkt - tag) * 86400000.0);
                MergeZiel ziel{pfad, kopf, &geprueft, false};
                ziel.spannen = spannen;
                ziel.naht = &naht;
                ziel.historieBis = historieBis;
                ziel.ganzeAntwort = a.ganz;
                ziel.anfrage = stand[static_cast<std::size_t>(e.index)];
                ArbeiteDatenEin(anzeige, ziel, a.saetze, status);
                if (!pumpe.beiEinmal) {
                    k += spaet.size();
                    if (!spaet.empty()) letzteLieferung = spaetBis;
                }
                pumpe.beiEinmal = nullptr;
                if (zeigen) {
                    for (const auto& s : saetzeAus(lese(pfad)))
                        std::printf("    nach dem merge %.0f %g %g\n", (s.Zeitpunkt - tag) * 86400000.0, s.Kurs, s.Volumen);
                }
                for (std::size_t i = a.handelAb; i < a.handelBis; ++i) gebracht[i] = true;
                if (auto f = pruefeStand("after merge " + std::to_string(e.index)); !f.empty()) return {f, false};
            }
            // What the automatic answer's run still owes its gap (where the
            // edition tells the merge no end, its history reaches its last record).
            if (a.lauf >= 0) {
                const double abgedeckt = historieBis > 0          ? historieBis
                                         : !a.saetze.empty()      ? a.saetze.back().Zeitpunkt
                                                                  : stempel(a.von, historieMs);
                const auto anschluss = naht.anschluss(abgedeckt);
                const std::size_t lauf = static_cast<std::size_t>(a.lauf);
                if (nachfragen.size() <= lauf) nachfragen.resize(lauf + 1, 0);
                if (anschluss.art == Nahtstelle::Anschluss::Art::Fertig) {
                    luecken.titelFertig(laeufe[lauf], "T");
                } else if (anschluss.art == Nahtstelle::Anschluss::Art::AufDenStromWarten) {
                    warten.emplace_back(a.lauf, abgedeckt);
                } else if (nachfragen[lauf]++ < 3) {
                    frageNach(a.lauf, msVon(anschluss.spanne.von), std::max(e.ms, letzteLieferung) + 1, k);
                }
            }
        }
    }
    naht.neuesAbo();  // what is still counted is said with the next tick
    if (const auto z = naht.nimmZaehler(); !z.leer()) status.NeueStatusMeldung(NahtMeldung(pfad, z), false);

    // The program ends. Before the next start: what the run brought stands,
    // and the stored end lies before every trade no road brought (the next
    // start asks from its second on, and only from there).
    if (auto f = pruefeStand("at the stop"); !f.empty()) return {f, false};
    const double gespeichert2 = luecken.zuSpeichern(quellzeit.stand());
    if (gespeichert2 > 0) {
        const std::int64_t abMs = abSekunde(std::max<std::int64_t>(0, msVon(gespeichert2)));
        for (std::size_t i = 0; i < markt.size(); ++i)
            if (!gebracht[i] && markt[i].ms < abMs && static_cast<int>(i) != verpasst)
                return {"the stored end " + std::to_string(abMs) + " ms lies past trade #" + std::to_string(i) +
                            ", which no road brought",
                        false};
    }

    // The next start's back-fill from the stored end fills what is still
    // open (no stream: the market has closed).
    if (gespeichert2 > 0) {
        const std::int64_t jetzt = std::max(ende, ereignisse.empty() ? 0 : ereignisse.back().ms) + 10000;
        uhrBis(jetzt);
        frage(abSekunde(std::max<std::int64_t>(0, msVon(gespeichert2))), jetzt, jetzt, false);
        const auto& a = antworten.back();
        if (zeigen) std::printf("  the next start asks from %" PRId64 " (%zu)\n", a.von, a.saetze.size());
        if (!a.saetze.empty()) {
            Nahtstelle naechste(aufloesung);
            MergeZiel ziel{pfad, kopf, &geprueft, false};
            const std::vector<Zeitspanne> spannen =
                a.spannen.value_or(std::vector<Zeitspanne>{{stempel(a.von, historieMs), stempel(a.bis, true)}});
            ziel.spannen = spannen;
            ziel.naht = &naechste;
            ziel.historieBis = a.historieBis.value_or(stempel(a.bis, true));
            ArbeiteDatenEin(anzeige, ziel, a.saetze, status);
            naechste.neuesAbo();
            if (const auto z = naechste.nimmZaehler(); !z.leer()) status.NeueStatusMeldung(NahtMeldung(pfad, z), false);
        }
    }
    // Every trade is owed: each road the edition takes, its gaps kept open
    // until filled and the next start, covers the market whole; but a trade
    // the stream missed where no answer reached (no road brought it).
    const bool verpasstGeliefert = verpasst >= 0 && bedeckt[static_cast<std::size_t>(verpasst)];
    std::fill(bedeckt.begin(), bedeckt.end(), true);
    if (verpasst >= 0 && !verpasstGeliefert) bedeckt[static_cast<std::size_t>(verpasst)] = false;

    // The ledger.
    std::size_t unentschieden = 0;
    for (const auto& m : status.meldungen) {
        std::size_t anfang = 0;
        while (anfang < m.text.size()) {
            auto teil = m.text.substr(anfang, m.text.find("; ", anfang) - anfang);
            anfang += teil.size() + 2;
            const std::size_t n = teil.rfind("Ein Tick", 0) == 0 ? 1 : std::strtoull(teil.c_str(), nullptr, 10);
            if (teil.find("behalten") != std::string::npos) unentschieden += n;
        }
    }
    const auto datei = saetzeAus(lese(pfad));
    std::vector<std::tuple<std::int64_t, float, float>> soll, ist;
    for (std::size_t i = 0; i < markt.size(); ++i)
        if (bedeckt[i]) soll.push_back(schluessel(satz(static_cast<int>(i), true)));
    for (const auto& s : datei) ist.push_back(schluessel(s));
    if (zeigen) {
        std::printf("  history in %s; %zu trades owed, %zu records\n", historieMs ? "ms" : "s", soll.size(), ist.size());
        for (const auto& s : datei)
            std::printf("  datei %.0f %g %g\n", (s.Zeitpunkt - tag) * 86400000.0, s.Kurs, s.Volumen);
        for (const auto& m : status.meldungen) std::printf("  meldung %s\n", m.text.c_str());
    }
    Ergebnis r;
    r.unentschieden = unentschieden > 0;
    for (std::size_t i = 1; i < datei.size(); ++i)
        if (datei[i].Zeitpunkt < datei[i - 1].Zeitpunkt) {
            r.fehler = "out of time order at record " + std::to_string(i);
            return r;
        }
    // Every trade once: the market's trades in order within the file, and
    // beyond them only as many records as were counted undecided.
    std::size_t j = 0;
    for (const auto& s : ist)
        if (j < soll.size() && s == soll[j]) ++j;
    if (j < soll.size()) {
        r.fehler = "trade " + std::to_string(j) + " of " + std::to_string(soll.size()) + " lost";
        return r;
    }
    if (ist.size() > soll.size() + unentschieden) {
        r.fehler = std::to_string(ist.size() - soll.size()) + " trades twice, " + std::to_string(unentschieden) +
                   " counted undecided";
        return r;
    }
    // A trade a road delivered with its milliseconds keeps them (or a stamp
    // moved up within its step for the order), not the coarser road's
    // second. Checked where each record is one trade (the user's answer
    // replaces the stream's records with history's as they are; the
    // stream's copies that come after history was merged are left out and
    // history's record keeps its stamp).
    // Equal trades of one step cannot be told apart: among them the file
    // must hold as many stamps at least as fine as there are fine ones.
    if (ist.size() == soll.size() && unentschieden == 0 && !nutzerAntwort) {
        std::map<std::tuple<std::int64_t, float, float>, std::pair<std::vector<double>, std::vector<double>>> gruppen;
        for (std::size_t i = 0, d = 0; i < markt.size(); ++i) {
            if (!bedeckt[i]) continue;
            auto& g = gruppen[soll[d]];
            g.first.push_back(datei[d].Zeitpunkt);
            if (fein[i] && !nachDemMerge[i]) g.second.push_back(stempel(markt[i].ms, true));
            ++d;
        }
        for (auto& [key, g] : gruppen) {
            std::sort(g.first.rbegin(), g.first.rend());
            std::sort(g.second.rbegin(), g.second.rend());
            for (std::size_t q = 0; q < g.second.size(); ++q)
                if (g.first[q] < g.second[q] - NahtstellenToleranz) {
                    r.fehler = "a trade of " + std::to_string((g.second[q] - tag) * 86400000.0) + " ms keeps the coarser stamp";
                    return r;
                }
        }
    }
    return r;
}


}  // namespace

std::uint64_t Umgebungszahl(const char* name, std::uint64_t vorgabe) {
    const char* w = std::getenv(name);
    return w && *w ? std::strtoull(w, nullptr, 0) : vorgabe;
}

std::string Buchordner(const std::string& name) {
    std::string muster = std::filesystem::exists("/dev/shm")
                             ? "/dev/shm/" + name + "-XXXXXX"
                             : (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (!::mkdtemp(muster.data())) return {};
    return muster;
}

Nahtbuch FuehreNahtbuch(const Nahtstrasse& strasse, std::uint64_t basis, std::uint64_t anzahl,
                        std::vector<std::uint64_t> weitere) {
    Nahtbuch buch;
    const std::string ordner = Buchordner("vqxbuch");
    if (ordner.empty()) {
        buch.fehler.push_back("no folder for the ledger's files");
        return buch;
    }
    TempOrdner tmp;  // the registry and program folder of the run
    const std::string pfad = ordner + "/NAHT.VQX";
    const bool eigeneSaat = std::getenv("VQX_NAHT_SAAT") && *std::getenv("VQX_NAHT_SAAT");
    basis = Umgebungszahl("VQX_NAHT_SAAT", basis);
    anzahl = Umgebungszahl("VQX_NAHT_FAELLE", anzahl);
    const bool zeigen = Umgebungszahl("VQX_NAHT_ZEIGEN", 0) != 0;
    std::vector<std::uint64_t> saaten;
    for (std::uint64_t n = 0; n < anzahl; ++n) saaten.push_back(basis + n);
    if (!eigeneSaat) saaten.insert(saaten.end(), weitere.begin(), weitere.end());
    for (std::size_t n = 0; n < saaten.size() && buch.fehler.size() < 5; ++n, ++buch.faelle) {
        const std::uint64_t saat = saaten[n];
        const auto r = buchfall(saat, pfad, zeigen, strasse);
        if (r.unentschieden) ++buch.unentschieden;
        if (!r.fehler.empty()) {
            std::ostringstream text;
            text << "seed 0x" << std::hex << saat << std::dec << ": " << r.fehler << " (again: VQX_NAHT_SAAT=0x"
                 << std::hex << saat << " VQX_NAHT_FAELLE=1 VQX_NAHT_ZEIGEN=1)";
            buch.fehler.push_back(text.str());
        }
    }
    std::filesystem::remove_all(ordner);
    return buch;
}

std::string Nahtbuch::zeile() const {
    return "[ seam     ] " + std::to_string(faelle) + " cases, " + std::to_string(unentschieden) +
           " with a trade kept undecided (" + std::to_string(faelle ? 100 * unentschieden / faelle : 0) + " %)";
}

}  // namespace vqx::test
