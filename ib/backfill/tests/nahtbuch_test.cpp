// A seeded ledger of rec_ib's seam over generated markets: the TWS's trades
// by its clock, its 1-second bars, the live stream stamped with the PC's
// second of arrival, the real search for the seam and the real writer and
// merge as the back-fill uses them. Per second of the market the file holds
// each trade's volume once, in time order. Where the data cannot decide (the
// trades fit more than one place, or none), a second copy is allowed; a loss
// never.
//
// VQX_IBNAHT_SAAT (first seed), VQX_IBNAHT_FAELLE (how many), VQX_IBNAHT_ZEIGEN=1
// (print a case's roads and file).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <tuple>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/tickfile/merge.h"
#include "core/tickfile/nahtstelle.h"
#include "core/tickfile/tests/nahtbuch.h"
#include "core/tickfile/tickschreiber.h"
#include "ib/backfill/handelsnaht.h"
#include "ib/backfill/nahtplan.h"
#include "ib/backfill/tests/nahtlauf.h"
#include "ib/kern/uhrbuch.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/oledate.h"
#include "platform/testhilfe.h"
#include "platform/uhr.h"

namespace vqx::test::nahtbuch {
namespace {

constexpr double Sekunde = 1.0 / 86400.0;


// Seeds of two back-fills that failed with a decision in the other clock, a
// start taken a trade early (also where the stream missed one), one searched
// with an offset a late trade taught, a span's start read in two ways, or
// equal records in two clocks taken for one, or an unproven start that kept
// too few of its first seconds; and whether the first stream missed a trade.
constexpr std::pair<std::uint64_t, bool> Rueckfaelle[] = {
    {0x2b5eed00, false},     {0x2b5eed01, false},     {0x2b5eed04, false},     {0x2b5eed1a, false},
    {0x20018d, false},       {0x4001c3, false},       {0xfe54285cadf8, false}, {0x7ee0c622e93c, false},
    {0x2907618a0e92, true},  {0xc678e9b219e3, true},  {0x2907618a1943, true},  {0xec3b8926ab40, true},
    {0xec3b8926b7bb, true},  {0xec3b8926b451, true},  {0x4e7e01eb0e75, true},  {0xbc23be6e9a15, true},
    {0xbc23be6e9ea9, true},  {0x918170b224c7, true},  {0x31c1a1a5c499, true},  {0x58a50c914449, true},
    {0x6f9f7e17740d, true},  {0x97b2f8ec6a93, true},  {0x97b2f8ec70c1, true},
    // stored trades of a regular market or one of one price and size read in the TWS's seconds as well
    // as in the PC's, each fitting another place; records of two clocks in one second reordered
    {0x21838f10b0f6, false}, {0x424470b4dfcd, true},  {0x8de89013bb6f, true},  {0x406ad3b5d495, true},
    {0x3fa0b950f1cc, false}, {0xc7ebfe195db3, true},  {0x21838f10acb1, true},  {0x27445d1adb23, true},
    {0x68391516d3b3, true},
    // the stream began inside the bar before a place; a trade the stream missed a bar before the way broke off
    {0x7644188ac84d, true},  {0x287f019fb1b1, true},  {0x6a76a5858c63, true},
    // one price and size: stored live trades read in the TWS's seconds fit history where the PC's reading
    // begins inside a bar; the first stored trade read as the bar before's last and as history's first
    {0xe14aae0b95b1, true},  {0xe14aae0b9cfb, true},
    // the first back-fill's answer came after its program stopped and the second stream began: not merged
    {0x384a03f7531a, false},
    // a restart's back-fill began seconds into the first stream: its first record, the trade the TWS sent
    // again, stood in the second of the stream's first trade, which history's start took for the bar before's
    {0x18a0cf6269d, true},
};

struct Handel {
    std::int64_t ms;  // by the TWS's clock, from the case's day on
    float kurs, volumen;
};

struct Ergebnis {
    std::string fehler;  // empty: the case holds
    bool unentschieden = false;
};

// Each second's volume in the file against the market's: none lost, none
// twice unless the seam said it could not decide, none the market has not.
std::string volumenFehler(const std::map<std::int64_t, double>& soll, const std::map<std::int64_t, double>& ist,
                          bool unentschieden) {
    for (const auto& [sek, vol] : soll) {
        const auto it = ist.find(sek);
        const double da = it != ist.end() ? it->second : 0;
        if (da < vol - 1e-3)
            return "second " + std::to_string(sek) + ": " + std::to_string(vol - da) + " of the volume lost";
        if (da > vol + 1e-3 && !unentschieden)
            return "second " + std::to_string(sek) + ": " + std::to_string(da - vol) + " of the volume twice";
    }
    for (const auto& [sek, vol] : ist)
        if (!soll.count(sek) && vol > 0 && !unentschieden)
            return "second " + std::to_string(sek) + ": volume " + std::to_string(vol) + " the market has not";
    return {};
}

Ergebnis buchfall(std::uint64_t saat, const std::string& pfad, bool zeigen) {
    std::mt19937_64 rng(saat);
    const auto zufall = [&](std::int64_t von, std::int64_t bis) {
        return std::uniform_int_distribution<std::int64_t>(von, bis)(rng);
    };
    const double tag = oleDatum(2026, 12, 15) + 10.0 / 24;
    const auto ole = [tag](std::int64_t ms) {
        return tag + static_cast<double>(ms >= 0 ? ms / 1000 : -((999 - ms) / 1000)) * Sekunde;
    };
    const auto sekundeVon = [tag](double o) { return static_cast<std::int64_t>(std::llround((o - tag) * 86400.0)); };

    // The market: runs of equal trades, many in one second, quiet stretches.
    const float kurse[] = {100, 100.5f, 101};
    const float volumina[] = {1, 2, 5, 10};
    std::vector<Handel> markt;
    std::int64_t t = 1'000'000;
    const int anzahl = static_cast<int>(zufall(10, 120));
    for (int i = 0; i < anzahl; ++i) {
        const auto art = zufall(0, 99);
        t += art < 25 ? zufall(0, 30) : art < 60 ? zufall(30, 600) : art < 90 ? zufall(600, 3000) : zufall(3000, 20000);
        const bool gleich = i > 0 && zufall(0, 2) == 0;
        markt.push_back({t, gleich ? markt.back().kurs : kurse[zufall(0, 2)],
                         gleich ? markt.back().volumen : volumina[zufall(0, 3)]});
    }
    // The TWS's clock against the PC's (TWS minus PC), and the reading of
    // it at the connection: the TWS tells whole seconds.
    const std::int64_t versatzMs = zufall(0, 3) == 0 ? zufall(-999, 999) : zufall(-700'000, 700'000);
    const std::int64_t verbindungPc = markt.front().ms - versatzMs - zufall(0, 60'000);
    const std::int64_t twsSekunde = (verbindungPc + versatzMs) / 1000;  // the ms are positive here
    const std::int64_t vonMs = twsSekunde * 1000 - verbindungPc;
    const double v = static_cast<double>(vonMs) / 1000.0;
    const Uhrbereich uhr{static_cast<std::int32_t>(std::floor(v)) - 1, static_cast<std::int32_t>(std::ceil(v)) + 1,
                         static_cast<std::int32_t>(std::llround(static_cast<double>(vonMs + 500) / 1000.0))};

    // The subscription between two trades: the TWS sends its last trade
    // again, then every later one as it comes, a few ms after it, sometimes
    // a second late; the stream keeps their order.
    const int erster = static_cast<int>(zufall(1, anzahl - 1));
    const std::int64_t abo = markt[erster - 1].ms + (markt[erster].ms - markt[erster - 1].ms) / 2;
    struct Live {
        int handel;
        std::int64_t ankunftPc;
    };
    std::vector<Live> strom;
    std::int64_t ankunft = abo - versatzMs + zufall(1, 50);
    strom.push_back({erster - 1, ankunft});
    for (int i = erster; i < anzahl; ++i) {
        const std::int64_t verzug = zufall(0, 7) == 0 ? zufall(200, 1000) : zufall(1, 60);
        ankunft = std::max(ankunft, markt[i].ms - versatzMs + verzug);
        strom.push_back({i, ankunft});
    }
    const auto liveSatz = [&](const Live& l) {
        return Tickdatensatz{ole(l.ankunftPc), markt[l.handel].kurs, markt[l.handel].volumen};
    };

    // The back-fill asks once the stream wrote and two seconds more passed,
    // up to the TWS's "now"; the gap began some seconds before the
    // subscription. Its answer has the bars of the seconds over then.
    const std::int64_t anfragePc = strom.front().ankunftPc + 2000 + zufall(0, 3000);
    const std::int64_t anfrageTws = anfragePc + versatzMs;
    const std::int64_t lueckeTws = (abo - zufall(1000, 60'000)) / 1000 * 1000;
    std::vector<Tickdatensatz> balken;
    for (const auto& h : markt) {
        if (h.ms < lueckeTws) continue;
        if (h.ms / 1000 >= anfrageTws / 1000) break;
        const double s = ole(h.ms);
        if (!balken.empty() && balken.back().Zeitpunkt == s) {
            balken.back().Kurs = h.kurs;
            balken.back().Volumen += h.volumen;
        } else {
            balken.push_back({s, h.kurs, h.volumen});
        }
    }
    // The answer is taken a second after the request at the earliest (the
    // run's least time a window lasts); the merge then waits for this PC's
    // clock to pass history's last second, as long as the TWS's clock runs
    // ahead and two seconds more.
    std::int64_t mergePc = anfragePc + zufall(1000, 3000);

    // The run: the real writer, search and merge.
    StellbareUhr pcUhr{ole(verbindungPc)};
    UhrEinsetzen uhrEingesetzt{pcUhr};
    StillePumpe pumpe;
    EreignisschleifeEinsetzen pumpeEingesetzt{pumpe};
    Faenger status;
    KeineFortschrittsanzeige anzeige;
    const KopfBauer kopf = Testkopf;
    std::filesystem::remove(pfad);
    std::filesystem::remove(Uhrbuchpfad(pfad));
    Nahtstelle naht(AufloesungSekunde);
    naht.neuesAbo();
    bool geprueft = false, schreiberGeprueft = false;
    std::size_t geliefert = 0;
    const auto liefereBis = [&](std::int64_t pcMs) {
        for (; geliefert < strom.size() && strom[geliefert].ankunftPc < pcMs; ++geliefert) {
            const Tickdatensatz s = liveSatz(strom[geliefert]);
            SchreibeTick({pfad, kopf, &schreiberGeprueft, [s] { return s; }, {}, true, nullptr, &naht}, status);
        }
    };
    liefereBis(mergePc);
    std::vector<Tickdatensatz> live;
    for (std::size_t i = 0; i < geliefert; ++i) live.push_back(liveSatz(strom[i]));

    Handelsnaht befund;
    std::vector<Tickdatensatz> historie;
    if (!balken.empty()) {
        befund = SucheHandelsnaht(balken, live, true, true, tag + static_cast<double>(anfragePc) / 86'400'000.0, uhr);
        historie = befund.historie;
    }
    if (!historie.empty()) {
        const std::int32_t versatz = befund.versatz ? *befund.versatz : uhr.mitte;
        const double ab = naht.liveAb();
        const double bis = std::nextafter(ab - NahtstellenToleranz, -HUGE_VAL);
        // The one window reached the TWS's "now", asked after the stream began.
        std::vector<Zeitspanne> spannen = {{balken.front().Zeitpunkt - versatz * Sekunde, bis}};
        if (spannen[0].von > spannen[0].bis) spannen = {{historie.front().Zeitpunkt - 2 * NahtstellenToleranz,
                                                         historie.front().Zeitpunkt - 2 * NahtstellenToleranz}};
        const std::int64_t letzteSekundePc = (sekundeVon(historie.back().Zeitpunkt) + 1) * 1000;
        const std::int64_t warten = (std::max(0, uhr.mitte) + 2) * std::int64_t{1000};
        const std::int64_t bisPc = std::min(std::max(mergePc, letzteSekundePc), mergePc + warten);
        liefereBis(bisPc);
        mergePc = bisPc;
        pcUhr.setze(systemzeitAusOle(ole(mergePc)));
        MergeZiel ziel;
        ziel.pfad = pfad;
        ziel.kopf = kopf;
        ziel.geprueft = &geprueft;
        ziel.volumenFilter = true;
        ziel.spannen = spannen;
        ziel.naht = &naht;
        ziel.ganzeAntwort = true;
        ziel.spannenWieGegeben = true;  // as rec_ib merges: history and live records in two clocks
        ArbeiteDatenEin(anzeige, ziel, historie, status);
    }
    liefereBis(INT64_MAX);

    // The ledger: the stream's records all stand, in order; the others are
    // history's, at the TWS's seconds.
    std::vector<Tickdatensatz> datei;
    if (const auto inhalt = leseDatei(pfad); inhalt && inhalt->size() >= KopfLaenge)
        for (std::size_t p = KopfLaenge; p + SatzLaenge <= inhalt->size(); p += SatzLaenge)
            datei.push_back(Tickdatensatz::ausBytes(reinterpret_cast<const std::uint8_t*>(inhalt->data() + p)));
    if (zeigen) {
        std::printf("  clock %+" PRId64 " ms, range %d..%d (%d), subscription %" PRId64 ", request %" PRId64
                    " (TWS), merge %" PRId64 " (PC)\n",
                    versatzMs, uhr.von, uhr.bis, uhr.mitte, abo, anfrageTws, mergePc);
        for (const auto& h : markt) std::printf("  trade %" PRId64 " %g x %g\n", h.ms, h.kurs, h.volumen);
        for (const auto& l : strom)
            std::printf("  live %" PRId64 " (trade %" PRId64 ") %g x %g\n", l.ankunftPc, markt[l.handel].ms,
                        markt[l.handel].kurs, markt[l.handel].volumen);
        for (const auto& s : historie) std::printf("  history %" PRId64 " %g x %g\n", sekundeVon(s.Zeitpunkt), s.Kurs, s.Volumen);
        for (const auto& s : datei) std::printf("  file %" PRId64 " %g x %g\n", sekundeVon(s.Zeitpunkt), s.Kurs, s.Volumen);
        for (const auto& z : status.zeilen) std::printf("  status %s\n", z.c_str());
        std::printf("  found %d, ambiguous %d, disagreeing %d\n", befund.gefunden, befund.mehrdeutig, befund.widerspruch);
    }
    Ergebnis r;
    r.unentschieden = !befund.gefunden;
    for (std::size_t i = 1; i < datei.size(); ++i)
        if (datei[i].Zeitpunkt < datei[i - 1].Zeitpunkt - NahtstellenToleranz) {
            r.fehler = "out of time order at record " + std::to_string(i);
            return r;
        }
    std::map<std::int64_t, double> soll, ist;  // volume per second of the market, by the TWS's clock
    for (std::size_t i = 0; i < markt.size(); ++i)
        if (markt[i].ms >= lueckeTws || static_cast<int>(i) >= erster - 1) soll[markt[i].ms / 1000] += markt[i].volumen;
    std::size_t j = 0;
    for (const auto& s : datei) {
        if (j < strom.size() && s == liveSatz(strom[j])) {
            ist[markt[strom[j].handel].ms / 1000] += s.Volumen;
            ++j;
        } else {
            ist[sekundeVon(s.Zeitpunkt)] += s.Volumen;
        }
    }
    if (j < strom.size()) {
        r.fehler = "live trade " + std::to_string(j) + " of " + std::to_string(strom.size()) + " lost";
        return r;
    }
    r.fehler = volumenFehler(soll, ist, r.unentschieden);
    return r;
}

// Two back-fills around two subscriptions over one market, as the run does
// them (PlaneNaht, the writer, the merge, the Uhrbuch): the start's back-fill
// next to the first stream, then the TWS's link lost (1101) or its socket
// closed before, during or after it, a second stream and the back-fill of the
// outage three minutes back into the first one's records; or the program
// restarted quickly after a run that recorded only, or began with a
// back-fill, the book read back from its side record. The market is random
// or regular (one equal trade a second), the TWS's clock up to 600 s off
// with a part of a second, the first stream may miss a trade. Per second of
// the market the file holds each trade's volume once; a second copy only
// where a decision said it could not tell; a loss never.
struct Lauf {
    Nahtplan plan;
    bool unentschieden = false;
    bool verworfen = false;  // not merged: the run would not have merged it next to its stream
};

Ergebnis zweiLaeufe(std::uint64_t saat, const std::string& pfad, bool zeigen, bool mitVerpasstem) {
    std::mt19937_64 rng(saat);
    const auto zufall = [&](std::int64_t von, std::int64_t bis) {
        return std::uniform_int_distribution<std::int64_t>(von, bis)(rng);
    };
    const double tag = oleDatum(2026, 12, 15) + 10.0 / 24;
    const auto ole = [tag](std::int64_t ms) {
        return tag + static_cast<double>(ms >= 0 ? ms / 1000 : -((999 - ms) / 1000)) * Sekunde;
    };
    const auto sek = [](std::int64_t ms) { return ms >= 0 ? ms / 1000 : -((999 - ms) / 1000); };
    const auto sekundeVon = [tag](double o) { return static_cast<std::int64_t>(std::llround((o - tag) * 86400.0)); };

    // The TWS's clock against the PC's (TWS minus PC), and its reading at
    // the connection in whole seconds.
    const std::int64_t versatzMs = zufall(0, 3) == 0 ? zufall(-999, 999) : zufall(-600'000, 600'000);
    const std::int64_t verbindungPc = 30'000 - versatzMs;
    const std::int64_t twsSekunde = sek(verbindungPc + versatzMs);
    const std::int64_t vonMs = twsSekunde * 1000 - verbindungPc;
    const double v = static_cast<double>(vonMs) / 1000.0;
    const Uhrbereich uhr{static_cast<std::int32_t>(std::floor(v)) - 1, static_cast<std::int32_t>(std::ceil(v)) + 1,
                         static_cast<std::int32_t>(std::llround(static_cast<double>(vonMs) / 1000.0))};
    const auto pc = [&](std::int64_t twsMs) { return twsMs - versatzMs; };

    // 0: the same program, the TWS away before, during or after the start's
    // back-fill; 1: a restart after a run that recorded only; 2: a restart
    // after a run that began with a back-fill.
    int szenario = static_cast<int>(zufall(0, 2));
    // (one of three of those with clocks far apart: their first run is long)
    if (szenario == 2 && std::llabs(versatzMs) > 30'000 && zufall(0, 2) != 0) szenario = 1;
    const std::int64_t abo1 = 240'000 + zufall(0, 60'000);  // TWS
    const std::int64_t historie1 = (abo1 - zufall(20'000, 60'000)) / 1000 * 1000;
    const bool mitLauf1 = szenario != 1;
    // When the first stream ends (TWS): after few seconds (a quick stop, the
    // TWS away while the back-fill waits) or minutes.
    std::int64_t ende1 = abo1 + (zufall(0, 2) == 0 ? zufall(1'000, 12'000) : zufall(12'000, 300'000));
    // A run before that began with a back-fill stops within the next
    // back-fill's reach (three minutes and the offset) or after it: the
    // restart reads its book back from the side record.
    const bool lang = szenario == 2 && zufall(0, 1) == 0;
    if (lang) ende1 = std::max<std::int64_t>(ende1, abo1 + std::llabs(versatzMs) + 200'000 + zufall(0, 60'000));
    const std::int64_t abo2 = ende1 + zufall(1'000, szenario == 0 ? 60'000 : 90'000);
    // The market from a little before the earliest second a back-fill may
    // ask for to a little after the second stream's first seconds.
    const std::int64_t marktAnfang = std::min(historie1, ende1 - 200'000 + std::min<std::int64_t>(0, versatzMs)) - 10'000;
    const std::int64_t marktEnde = abo2 + 60'000;
    const bool regelmaessig = zufall(0, 7) == 0;
    const float kurse[] = {100, 100.5f, 101, 99.5f};
    const float volumina[] = {1, 2, 5, 10};
    const int kursarten = static_cast<int>(zufall(1, 4)), groessen = static_cast<int>(zufall(1, 4));
    std::vector<Handel> markt;
    if (regelmaessig) {
        const std::int64_t ms = zufall(0, 999);
        for (std::int64_t s = marktAnfang / 1000; s < marktEnde / 1000; ++s) markt.push_back({s * 1000 + ms, 100, 5});
    } else {
        for (std::int64_t t = marktAnfang + zufall(0, 999); t < marktEnde;) {
            markt.push_back({t, kurse[zufall(0, kursarten - 1)], volumina[zufall(0, groessen - 1)]});
            const auto art = zufall(0, 99);
            t += art < 30 ? zufall(0, 60) : art < 60 ? zufall(60, 700) : art < 92 ? zufall(700, 3000) : zufall(3000, 15000);
        }
    }

    // The streams: the TWS sends its last trade again at a subscription,
    // then every later one a few ms after it, sometimes up to a second late.
    struct Live {
        int handel;
        std::int64_t ankunftPc;
        int strom;
    };
    std::vector<Live> strom;
    // The first stream misses a trade where the back-fill after it begins
    // (three minutes before its end), after its own first minute and a half.
    int verpasst = -1;
    const std::int64_t verpasstAb = std::max(ende1 - 180'000, abo1 + 80'000);
    const auto abonniere = [&](std::int64_t abo, std::int64_t ende, int nr) {
        int erster = 0;
        while (erster < static_cast<int>(markt.size()) && markt[erster].ms <= abo) ++erster;
        std::int64_t ankunft = pc(abo) + zufall(1, 50);
        if (erster > 0) strom.push_back({erster - 1, ankunft, nr});
        for (int i = erster; i < static_cast<int>(markt.size()) && markt[i].ms < ende; ++i) {
            const std::int64_t verzug = zufall(0, 7) == 0 ? zufall(200, 1000) : zufall(1, 60);
            ankunft = std::max(ankunft, pc(markt[i].ms) + verzug);
            // Nothing arrives once the stream stopped (the program ended, the
            // TWS went away): a trade still under way is history's.
            if (nr == 1 && ankunft >= pc(ende)) break;
            if (mitVerpasstem && nr == 1 && verpasst < 0 && markt[i].ms >= verpasstAb &&
                markt[i].ms < verpasstAb + 10'000 && zufall(0, 2) == 0) {
                verpasst = i;  // the stream missed it
                continue;
            }
            strom.push_back({i, ankunft, nr});
        }
    };
    abonniere(abo1, ende1, 1);
    const std::size_t ersterZwei = strom.size();
    abonniere(abo2, marktEnde, 2);
    const auto liveSatz = [&](const Live& l) {
        return Tickdatensatz{ole(l.ankunftPc), markt[l.handel].kurs, markt[l.handel].volumen};
    };
    // The bars of the TWS's seconds from `von` up to the one of `anfrageTws`.
    const auto balkenBis = [&](std::int64_t von, std::int64_t anfrageTws) {
        std::vector<Tickdatensatz> b;
        for (const auto& h : markt) {
            if (h.ms < von) continue;
            if (sek(h.ms) >= sek(anfrageTws)) break;
            const double s = ole(h.ms);
            if (!b.empty() && b.back().Zeitpunkt == s) {
                b.back().Kurs = h.kurs;
                b.back().Volumen += h.volumen;
            } else {
                b.push_back({s, h.kurs, h.volumen});
            }
        }
        return b;
    };

    StellbareUhr pcUhr{ole(verbindungPc)};
    UhrEinsetzen uhrEingesetzt{pcUhr};
    StillePumpe pumpe;
    EreignisschleifeEinsetzen pumpeEingesetzt{pumpe};
    Faenger status;
    const KopfBauer kopf = Testkopf;
    std::filesystem::remove(pfad);
    std::filesystem::remove(Uhrbuchpfad(pfad));
    Nahtstelle naht(AufloesungSekunde);
    Uhrbuch buch;
    bool geprueft = false, schreiberGeprueft = false;
    std::size_t geliefert = 0;
    const auto liefereBis = [&](std::int64_t pcMs) {
        for (; geliefert < strom.size() && strom[geliefert].ankunftPc < pcMs; ++geliefert) {
            if (geliefert == ersterZwei) naht.neuesAbo();
            const Tickdatensatz s = liveSatz(strom[geliefert]);
            SchreibeTick({pfad, kopf, &schreiberGeprueft, [s] { return s; }, {}, true, nullptr, &naht}, status);
        }
    };
    // One back-fill next to the stream `nr` (its first record in `ab`),
    // from the TWS's second `von` on.
    std::vector<std::string> protokoll;
    std::multiset<std::tuple<double, float, float>> geschrieben;  // what history wrote
    const auto nachtrag = [&](std::int64_t von, std::size_t ab, std::size_t bis) -> Lauf {
        Lauf lauf;
        // Asked once the stream's next trade is two seconds old, or after
        // ten seconds of waiting; asked again three seconds later where its
        // trades fit two places.
        std::int64_t anfragePc = strom[ab].ankunftPc / 1000 * 1000 + 2000 + zufall(0, 999);
        if (ab + 1 < bis)
            anfragePc = std::max(anfragePc, std::min(strom[ab + 1].ankunftPc / 1000 * 1000 + 2000 + zufall(0, 99),
                                                     strom[ab].ankunftPc + 10'000));
        std::int64_t mergePc = 0;
        for (int versuch = 0; versuch < 2; ++versuch) {
            liefereBis(anfragePc);
            const auto balken = balkenBis(von, anfragePc + versatzMs);
            mergePc = anfragePc + zufall(1000, 3000);
            liefereBis(mergePc);
            if (balken.empty()) return lauf;
            std::vector<Tickdatensatz> live;
            for (std::size_t i = ab; i < std::min(bis, geliefert) && live.size() < 512; ++i)
                live.push_back(liveSatz(strom[i]));
            // The last bars before (as the run keeps them from its last window).
            std::vector<Tickdatensatz> vorBalken = balkenBis(von - 20'000, von);
            if (vorBalken.size() > 8) vorBalken.erase(vorBalken.begin(), vorBalken.end() - 8);
            lauf.plan = PlaneNebenDemStrom(pfad, naht, buch, uhr, balken, vorBalken, live,
                                           tag + static_cast<double>(anfragePc) / 86'400'000.0);
            if (lauf.plan.befund.mehrdeutig && versuch == 0) {
                anfragePc = mergePc + 3000;
                continue;
            }
            break;
        }
        const Nahtplan& plan = lauf.plan;
        lauf.unentschieden = plan.befund.mehrdeutig || plan.befund.widerspruch || !plan.befund.gefunden ||
                             plan.anfangUnsicher || plan.zuViele;
        if (plan.historie.empty()) return lauf;
        // The merge waits for this PC's clock to pass history's last second.
        const std::int64_t letzteSekundePc = (sekundeVon(plan.historie.back().Zeitpunkt) + 1) * 1000;
        const std::int64_t warten = (std::max(0, uhr.mitte) + 2) * std::int64_t{1000};
        const std::int64_t bisPc = std::min(std::max(mergePc, letzteSekundePc), mergePc + warten);
        liefereBis(bisPc);
        // The run merges a plan only next to the subscription it was made
        // for: where the second stream began before the first back-fill's
        // merge, it asks again next to that stream from the start (here the
        // outage's back-fill, from where the first began), and a program
        // stopped with the first stream merges nothing more. (Merged next to
        // the second stream's junction with the first one's trades, history
        // stood among that stream's records, which lost their place at the
        // file's end.)
        if (ab == 0 && (geliefert > ersterZwei || (szenario != 0 && bisPc >= pc(ende1)))) {
            lauf.verworfen = true;
            return lauf;
        }
        pcUhr.setze(systemzeitAusOle(ole(bisPc)));
        MergeNebenDemStrom(pfad, geprueft, naht, buch, plan, status);
        for (const auto& x : plan.historieTws) geschrieben.insert(std::tuple(x.Zeitpunkt, x.Kurs, x.Volumen));
        char zeile[160];
        std::snprintf(zeile, sizeof zeile, "back-fill from %lld: %zu records, found %d ambiguous %d disagreeing %d start unsure %d",
                      static_cast<long long>(sek(von)), plan.historie.size(), plan.befund.gefunden,
                      plan.befund.mehrdeutig, plan.befund.widerspruch, plan.anfangUnsicher);
        protokoll.push_back(zeile);
        for (std::size_t i = plan.historieTws.size() >= 3 ? plan.historieTws.size() - 3 : 0; i < plan.historieTws.size(); ++i) {
            std::snprintf(zeile, sizeof zeile, "  history ends %lld %g x %g",
                          static_cast<long long>(sekundeVon(plan.historieTws[i].Zeitpunkt)), plan.historieTws[i].Kurs,
                          plan.historieTws[i].Volumen);
            protokoll.push_back(zeile);
        }
        for (const auto& z : plan.spannen) {
            std::snprintf(zeile, sizeof zeile, "  span %lld..%lld", static_cast<long long>(sekundeVon(z.von)),
                          static_cast<long long>(sekundeVon(z.bis)));
            protokoll.push_back(zeile);
        }
        for (const auto& x : plan.historie)
            if (!std::binary_search(plan.historieTws.begin(), plan.historieTws.end(), x,
                                    [](const Tickdatensatz& a, const Tickdatensatz& b) { return a.Zeitpunkt < b.Zeitpunkt; })) {
                std::snprintf(zeile, sizeof zeile, "  kept %lld %g x %g", static_cast<long long>(sekundeVon(x.Zeitpunkt)), x.Kurs, x.Volumen);
                protokoll.push_back(zeile);
            }
        for (const auto& x : leseAlle(pfad)) {
            std::snprintf(zeile, sizeof zeile, "  after %lld %g x %g", static_cast<long long>(sekundeVon(x.Zeitpunkt)), x.Kurs, x.Volumen);
            protokoll.push_back(zeile);
        }
        return lauf;
    };

    bool unentschieden = false;
    naht.neuesAbo();
    // The first back-fill: after the stream's first seconds, where it ran
    // before the TWS went away.
    std::int64_t historieAb = -1;
    const std::int64_t lauf1Fertig = pc(abo1) + 9'000 + std::max<std::int64_t>(0, uhr.mitte) * 1000;
    const bool lauf1 = mitLauf1 && pc(ende1) > lauf1Fertig && ersterZwei > 1;
    // What history covers: from a back-fill's start to its stream's subscription.
    std::vector<std::pair<std::int64_t, std::int64_t>> gedeckteSpannen;
    bool lauf1Gemerget = false;
    if (lauf1) {
        const Lauf l = nachtrag(historie1, 0, ersterZwei);
        lauf1Gemerget = !l.verworfen;
        if (lauf1Gemerget) {
            unentschieden = l.unentschieden || unentschieden;
            historieAb = historie1;
            gedeckteSpannen.emplace_back(historie1, abo1);
        }
    }
    liefereBis(pc(ende1) + 1);
    if (szenario != 0) buch = LeseUhrbuch(pfad).buch;  // a new program reads the side record
    // The gap: from the first stream's last record, three minutes back, in
    // the TWS's clock; a start the first back-fill did not complete begins
    // where that one began.
    std::int64_t luecke = (strom[ersterZwei - 1].ankunftPc / 1000 - 180 + uhr.mitte) * 1000;
    if (mitLauf1 && !lauf1Gemerget && szenario == 0) luecke = std::min(luecke, historie1);
    if (ersterZwei < strom.size()) {
        unentschieden = nachtrag(luecke, ersterZwei, strom.size()).unentschieden || unentschieden;
        historieAb = historieAb < 0 ? luecke : std::min(historieAb, luecke);
        gedeckteSpannen.emplace_back(luecke, abo2);
    }
    liefereBis(INT64_MAX);

    const auto datei = leseAlle(pfad);
    if (zeigen) {
        std::printf("  scenario %d, clock %+" PRId64 " ms, range %d..%d (%d), %s market (%d prices, %d sizes), subscriptions %" PRId64
                    " and %" PRId64 " (TWS), first stream ends %" PRId64 ", missed trade %d\n",
                    szenario, versatzMs, uhr.von, uhr.bis, uhr.mitte, regelmaessig ? "regular" : "random", kursarten, groessen, abo1,
                    abo2, ende1, verpasst);
        for (const auto& z : protokoll) std::printf("  %s\n", z.c_str());
        for (const auto& h : markt)
            if (h.ms >= historieAb - 5000) std::printf("  trade %" PRId64 " %g x %g\n", h.ms, h.kurs, h.volumen);
        for (const auto& l : strom)
            std::printf("  live%d %" PRId64 " (trade %" PRId64 ") %g x %g\n", l.strom, l.ankunftPc, markt[l.handel].ms,
                        markt[l.handel].kurs, markt[l.handel].volumen);
        for (const auto& s : datei) std::printf("  file %" PRId64 " %g x %g\n", sekundeVon(s.Zeitpunkt), s.Kurs, s.Volumen);
        for (const auto& z : status.zeilen) std::printf("  status %s\n", z.c_str());
    }
    Ergebnis r;
    r.unentschieden = unentschieden;
    for (std::size_t i = 1; i < datei.size(); ++i)
        if (datei[i].Zeitpunkt < datei[i - 1].Zeitpunkt - NahtstellenToleranz) {
            r.fehler = "out of time order at record " + std::to_string(i);
            return r;
        }
    // Per second of the market (TWS): every trade a stream delivered, and
    // every one history covers.
    std::map<std::int64_t, double> soll, ist;
    std::vector<bool> live(markt.size(), false);
    for (const auto& l : strom) live[static_cast<std::size_t>(l.handel)] = true;
    for (std::size_t i = 0; i < markt.size(); ++i) {
        bool gedeckt = live[i];
        for (const auto& [von, bis] : gedeckteSpannen) gedeckt = gedeckt || (markt[i].ms >= von && markt[i].ms <= bis);
        if (gedeckt) soll[sek(markt[i].ms)] += markt[i].volumen;
    }
    // The second stream's records all stand, in order; the first's may have
    // gone where the back-fill of the outage holds their trades. The others
    // are history's, at the TWS's seconds.
    std::size_t j1 = 0, j2 = ersterZwei;
    for (const auto& s : datei) {
        if (j2 < strom.size() && s == liveSatz(strom[j2])) {
            ist[sek(markt[strom[j2].handel].ms)] += s.Volumen;
            ++j2;
            continue;
        }
        // A record equal to one history wrote is history's (a live record
        // may be equal to it: the same stamp in the other clock).
        if (const auto h = geschrieben.find(std::tuple(s.Zeitpunkt, s.Kurs, s.Volumen)); h != geschrieben.end()) {
            geschrieben.erase(h);
            ist[sekundeVon(s.Zeitpunkt)] += s.Volumen;
            continue;
        }
        std::size_t k = j1;
        while (k < ersterZwei && !(s == liveSatz(strom[k]))) ++k;
        if (k < ersterZwei) {
            ist[sek(markt[strom[k].handel].ms)] += s.Volumen;
            j1 = k + 1;
        } else {
            ist[sekundeVon(s.Zeitpunkt)] += s.Volumen;
        }
    }
    if (j2 < strom.size()) {
        r.fehler = "live trade " + std::to_string(j2) + " of " + std::to_string(strom.size()) + " lost";
        return r;
    }
    r.fehler = volumenFehler(soll, ist, r.unentschieden);
    return r;
}

TEST(IBNahtbuch, ZweiLaeufeJederHandelEinmal) {
    const std::string ordner = vqx::test::Buchordner("vqxibnaht2");
    ASSERT_FALSE(ordner.empty());
    const std::string pfad = ordner + "/IBNAHT2.VQX";
    const std::uint64_t basis = vqx::test::Umgebungszahl("VQX_IBNAHT_SAAT", 0x2b5eed00);
    const std::uint64_t faelle = vqx::test::Umgebungszahl("VQX_IBNAHT_FAELLE", 2000);
    const bool zeigen = vqx::test::Umgebungszahl("VQX_IBNAHT_ZEIGEN", 0) != 0;
    // An odd seed's first stream misses a trade where the back-fill after it
    // begins. Seeds that once failed run every time.
    std::vector<std::pair<std::uint64_t, bool>> saaten;
    for (std::uint64_t n = 0; n < faelle; ++n) saaten.emplace_back(basis + n, (basis + n) % 2 == 1);
    if (std::getenv("VQX_IBNAHT_SAAT") == nullptr) saaten.insert(saaten.end(), std::begin(Rueckfaelle), std::end(Rueckfaelle));
    std::size_t unentschieden = 0, fehler = 0, gelaufen = 0;
    for (std::size_t n = 0; n < saaten.size() && fehler < 5; ++n, ++gelaufen) {
        const auto r = zweiLaeufe(saaten[n].first, pfad, zeigen, saaten[n].second);
        if (r.unentschieden) ++unentschieden;
        if (!r.fehler.empty()) {
            ++fehler;
            ADD_FAILURE() << "seed 0x" << std::hex << saaten[n].first << std::dec << ": " << r.fehler
                          << " (again: VQX_IBNAHT_SAAT=0x" << std::hex << saaten[n].first
                          << " VQX_IBNAHT_FAELLE=1 VQX_IBNAHT_ZEIGEN=1)";
        }
    }
    std::filesystem::remove_all(ordner);
    std::cout << "[ ib seam  ] " << gelaufen << " cases of two back-fills, " << unentschieden
              << " not decided by the data (" << (gelaufen ? 100 * unentschieden / gelaufen : 0) << " %)\n";
}

TEST(IBNahtbuch, JederHandelStehtEinmal) {
    const std::string ordner = vqx::test::Buchordner("vqxibnaht");
    ASSERT_FALSE(ordner.empty());
    TempOrdner tmp;
    const std::string pfad = ordner + "/IBNAHT.VQX";
    const std::uint64_t basis = vqx::test::Umgebungszahl("VQX_IBNAHT_SAAT", 0x1b5eed00);
    const std::uint64_t faelle = vqx::test::Umgebungszahl("VQX_IBNAHT_FAELLE", 15000);
    const bool zeigen = vqx::test::Umgebungszahl("VQX_IBNAHT_ZEIGEN", 0) != 0;
    std::size_t unentschieden = 0, fehler = 0, gelaufen = 0;
    for (std::uint64_t n = 0; n < faelle && fehler < 5; ++n, ++gelaufen) {
        const std::uint64_t saat = basis + n;
        const auto r = buchfall(saat, pfad, zeigen);
        if (r.unentschieden) ++unentschieden;
        if (!r.fehler.empty()) {
            ++fehler;
            ADD_FAILURE() << "seed 0x" << std::hex << saat << std::dec << ": " << r.fehler << " (again: VQX_IBNAHT_SAAT=0x"
                          << std::hex << saat << " VQX_IBNAHT_FAELLE=1 VQX_IBNAHT_ZEIGEN=1)";
        }
    }
    std::filesystem::remove_all(ordner);
    std::cout << "[ ib seam  ] " << gelaufen << " cases, " << unentschieden << " not decided by the trades ("
              << (gelaufen ? 100 * unentschieden / gelaufen : 0) << " %)\n";
}

}  // namespace
}  // namespace vqx::test::nahtbuch
