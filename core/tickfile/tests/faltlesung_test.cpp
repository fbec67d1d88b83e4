// The hour the clocks go back: a seeded ledger over generated trades around
// it. A file holds the runs recorded live in the order they happened, both
// passes of the hour included; answers asked from any moment up to the
// source's "now" are merged into it one after the other, as back-fills at
// later starts are. After each, every trade stands once, in the order it
// happened, each record with its stored value; only where history cannot
// tell a block's pass may a record stand twice, and then the merge says so.
#include "core/tickfile/faltlesung.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <tuple>

#include "core/tickfile/merge.h"
#include "core/tickfile/nahtstelle.h"
#include "core/tickfile/tickschreiber.h"
#include "core/tickfile/tests/nahtbuch.h"
#include "hilfe.h"
#include "platform/deutsch.h"
#include "platform/ereignisse.h"
#include "platform/testhilfe.h"
#include "platform/uhr.h"
#include "platform/zeitpunkt.h"

using namespace vqx;
using namespace vqx::test;

namespace {

// 25.10.2026 in Europe/Berlin: 00:00 UTC is 02:00 summer time, at 01:00 UTC
// the clocks go back from 03:00 summer time to 02:00 winter time.
constexpr std::int64_t Mitternacht = 1792886400000LL;

struct Handel {
    std::int64_t ms;  // the instant
    Tickdatensatz satz;  // stamped with its local time
};

std::string zeitText(std::int64_t ms) {
    const std::int64_t s = (ms - Mitternacht) / 1000;
    std::ostringstream t;
    t << (s < 0 ? "-" : "") << std::llabs(s) / 60 << "m" << std::llabs(s) % 60 << "s UTC";
    return t.str();
}

class NichtsLaeuft : public Ereignisschleife {
public:
    void einmal() override {}
    bool warteBis(const std::function<bool()>& bedingung, std::chrono::milliseconds) override { return bedingung(); }
};

// One case: its description on failure, empty when every check holds.
// `fein`: the source stamps its trades to the millisecond, and answers are
// asked from any millisecond (the stored end's own).
std::string fall(std::uint64_t saat, const std::string& pfad, bool zeigen, bool fein) {
    std::mt19937_64 z(saat);
    const auto wuerfel = [&](std::int64_t von, std::int64_t bis) {
        return std::uniform_int_distribution<std::int64_t>(von, bis)(z);
    };
    // Trades from 01:15 summer time to 03:45 winter time, in whole seconds
    // or milliseconds, some seconds with several; quiet stretches in some
    // cases.
    std::vector<Handel> markt;
    const std::int64_t anfang = Mitternacht - 45 * 60000, ende = Mitternacht + 165 * 60000;
    const std::int64_t dichte = wuerfel(1, 40);  // a trade every so many seconds on average
    float kurs = 100;
    for (std::int64_t s = anfang; s <= ende; s += 1000) {
        if (wuerfel(1, dichte) != 1) continue;
        std::vector<std::int64_t> momente(static_cast<std::size_t>(wuerfel(1, 3)), s);
        if (fein)
            for (auto& m : momente) m += wuerfel(0, 999);
        std::sort(momente.begin(), momente.end());
        for (const std::int64_t m : momente) {
            kurs += 0.01f * static_cast<float>(wuerfel(-2, 2));
            const float vol = static_cast<float>(wuerfel(1, 5) * 100);
            markt.push_back({m, {oleAusUnixMs(m), kurs, vol}});
        }
    }
    if (markt.size() < 2) return "";
    const auto stempel = [](const std::vector<Handel>& v) {
        std::vector<Tickdatensatz> r;
        for (const auto& h : v) r.push_back(h.satz);
        return r;
    };
    // What the file holds, in the order the trades happened.
    std::vector<Handel> datei;
    std::int64_t jetzt = anfang;  // the source's "now"
    const auto bis = [&](std::int64_t ms) {
        return std::upper_bound(markt.begin(), markt.end(), ms, [](std::int64_t t, const Handel& h) { return t < h.ms; });
    };
    std::remove(pfad.c_str());
    std::ostringstream protokoll;
    bool geprueft = false;
    const int schritte = static_cast<int>(wuerfel(2, 6));
    for (int schritt = 0; schritt < schritte; ++schritt) {
        const std::int64_t weiter = wuerfel(0, 3) == 0 ? wuerfel(1, 20) * 1000 : wuerfel(1, 90) * 60000;
        const std::int64_t von = jetzt;
        jetzt = std::min(ende, jetzt + weiter);
        if (wuerfel(0, 2) == 0) {
            // A run recorded live from some moment up to now.
            const std::int64_t ab = std::max(wuerfel(von, jetzt), von + 1);
            std::vector<Handel> lauf(bis(ab - 1), bis(jetzt));
            if (lauf.empty()) continue;
            protokoll << "  live " << zeitText(ab) << " .. " << zeitText(jetzt) << ": " << lauf.size() << "\n";
            datei.insert(datei.end(), lauf.begin(), lauf.end());
            Bytes b = lese(pfad);
            if (b.empty()) b = kopfBytes(testKopf());
            for (const auto& h : lauf) haengeAn(b, h.satz);
            schreibe(pfad, b);
            continue;
        }
        // An answer asked from a moment before now up to now: from that
        // moment, or from its local stamp read in the first pass (a stored
        // end's text does not tell the pass).
        const std::int64_t gefragt = fein ? wuerfel(anfang, jetzt) : wuerfel(anfang, jetzt) / 1000 * 1000;
        const double ab = oleAusUnixMs(gefragt);
        const std::int64_t abMs = wuerfel(0, 1) == 0 ? gefragt : unixMsAusOle(ab, Faltung::Frueher);
        std::vector<Handel> antwort(bis(abMs - 1), bis(jetzt));
        if (antwort.empty()) continue;
        const auto neu = stempel(antwort);
        std::vector<Zeitspanne> spannen;
        switch (wuerfel(0, 2)) {
            case 0: break;  // the answer's first and last record
            case 1: spannen.push_back({neu.front().Zeitpunkt, neu.back().Zeitpunkt}); break;
            default: spannen.push_back({ab, oleAusUnixMs(jetzt)}); break;  // what was asked for
        }
        protokoll << "  answer " << zeitText(abMs) << " .. " << zeitText(jetzt) << ": " << antwort.size()
                  << (spannen.empty() ? "" : " with its span") << "\n";
        MergeZiel ziel{pfad, testKopf(), &geprueft, false};
        ziel.spannen = spannen;
        ziel.historieAbMs = abMs;
        KeineFortschrittsanzeige anzeige;
        Statusfaenger status;
        ArbeiteDatenEin(anzeige, ziel, neu, status);
        std::size_t gezaehlt = 0;  // records the merge said it kept undecided
        for (const auto& m : status.meldungen) {
            if (m.fett) return "the merge failed: " + m.text + "\n" + protokoll.str();
            if (IstNahtMeldung(pfad, m.text)) gezaehlt += m.text.rfind("Ein Tick", 0) == 0 ? 1 : std::stoul(m.text);
        }
        // What the file holds now: the stored trades outside what the answer
        // covers, and the answer's.
        std::vector<Handel> soll;
        for (const auto& h : datei)
            if (h.ms < abMs) soll.push_back(h);
        soll.insert(soll.end(), antwort.begin(), antwort.end());
        for (const auto& h : datei)
            if (h.ms > jetzt) soll.push_back(h);
        datei = soll;
        const Bytes ist = lese(pfad);
        const Bytes erwartet = tickdatei(kopfBytes(testKopf()), stempel(datei));
        // Records of a block whose pass history cannot tell may stand twice
        // where the merge counts them: each a copy of one that stands
        // (the case ends there, its doubles said).
        if (gezaehlt > 0 && ist.size() > erwartet.size() && ist.size() >= KopfLaenge) {
            std::size_t j = 0, doppelt = 0;
            for (std::size_t o = KopfLaenge; o + SatzLaenge <= ist.size(); o += SatzLaenge) {
                const auto x = Tickdatensatz::ausBytes(ist.data() + o);
                if (j < datei.size() && x == datei[j].satz)
                    ++j;
                else if (std::any_of(datei.begin(), datei.end(), [&](const Handel& h) { return h.satz == x; }))
                    ++doppelt;
                else
                    break;
            }
            if (j == datei.size() && doppelt <= gezaehlt && ist.size() == erwartet.size() + doppelt * SatzLaenge) {
                if (zeigen) std::printf("%s  %zu kept twice, said\n", protokoll.str().c_str(), doppelt);
                return "";
            }
        }
        if (ist.size() < KopfLaenge || ist.size() != erwartet.size() ||
            !std::equal(ist.begin() + KopfLaenge, ist.end(), erwartet.begin() + KopfLaenge)) {
            std::ostringstream t;
            t << "after the merge the file holds " << (ist.size() - KopfLaenge) / SatzLaenge << " records, "
              << datei.size() << " expected";
            for (std::size_t i = 0; i < datei.size(); ++i) {
                const auto o = KopfLaenge + static_cast<std::int64_t>(i) * SatzLaenge;
                if (o + SatzLaenge > static_cast<std::int64_t>(ist.size()) ||
                    Tickdatensatz::ausBytes(ist.data() + o) != datei[i].satz) {
                    t << "; the first differing is #" << i << " (" << zeitText(datei[i].ms) << ")";
                    if (zeigen)
                        for (std::size_t j = i >= 3 ? i - 3 : 0; j < i + 5 && j < datei.size(); ++j) {
                            const auto oo = KopfLaenge + static_cast<std::int64_t>(j) * SatzLaenge;
                            const auto x = Tickdatensatz::ausBytes(ist.data() + oo);
                            t << "\n   #" << j << " ist " << (x.Zeitpunkt - std::floor(x.Zeitpunkt)) * 86400.0 << " " << x.Kurs
                              << " soll " << (datei[j].satz.Zeitpunkt - std::floor(datei[j].satz.Zeitpunkt)) * 86400.0 << " "
                              << datei[j].satz.Kurs;
                        }
                    break;
                }
            }
            return t.str() + "\n" + protokoll.str();
        }
    }
    if (zeigen) std::printf("%s", protokoll.str().c_str());
    return "";
}

// A merge's surroundings: the registry and program folder, an event loop
// that runs nothing, this PC's clock at 06:00 of the autumn day.
struct Mergeumgebung {
    TempOrdner tmp;
    NichtsLaeuft schleife;
    EreignisschleifeEinsetzen eingesetzt{schleife};
    StellbareUhr uhr{oleAusUnixMs(Mitternacht + 6 * 3600000LL)};
    UhrEinsetzen uhrEingesetzt{uhr};
};

Tickdatensatz satz(std::int64_t ms, float kurs, float vol) { return Tickdatensatz{oleAusUnixMs(ms), kurs, vol}; }

}  // namespace

TEST(Faltlesung, EveryTradeStandsOnceInTheOrderItHappenedAcrossTheRepeatedHour) {
    TempOrdner tmp;  // the registry and program folder of the run
    const std::string ordner = Buchordner("vqxfalt");  // in memory where there is some
    ASSERT_FALSE(ordner.empty());
    NichtsLaeuft schleife;
    EreignisschleifeEinsetzen eingesetzt{schleife};
    StellbareUhr uhr{oleAusUnixMs(Mitternacht + 6 * 3600000LL)};
    UhrEinsetzen uhrEingesetzt{uhr};
    const std::string pfad = ordner + "/FALT.VQX";
    const std::uint64_t basis = Umgebungszahl("VQX_FALT_SAAT", 0xFA17);
    const std::uint64_t anzahl = Umgebungszahl("VQX_FALT_FAELLE", 400);
    const bool zeigen = Umgebungszahl("VQX_FALT_ZEIGEN", 0) != 0;
    // 1: whole seconds only, 2: milliseconds only, else both.
    const std::uint64_t art = Umgebungszahl("VQX_FALT_ART", 0);
    int fehler = 0;
    for (const bool fein : {false, true}) {
        if ((art == 1 && fein) || (art == 2 && !fein)) continue;
        for (std::uint64_t n = 0; n < anzahl && fehler < 5; ++n) {
            const std::string f = fall(basis + n, pfad, zeigen, fein);
            if (f.empty()) continue;
            ++fehler;
            ADD_FAILURE() << "seed 0x" << std::hex << basis + n << std::dec << (fein ? " in milliseconds" : "")
                          << ": " << f << "(again: VQX_FALT_SAAT=0x" << std::hex << basis + n << std::dec
                          << " VQX_FALT_FAELLE=1 VQX_FALT_ART=" << (fein ? 2 : 1) << " VQX_FALT_ZEIGEN=1)";
        }
    }
    std::filesystem::remove_all(ordner);
}

// Keys run as the instants do and go back to exactly the stamps they came
// from; a stamp known by itself is read next to the latest key.
TEST(Faltlesung, KeysRunAsTheInstantsAndGoBackExactly) {
    const double zwei50 = oleAusUnixMs(Mitternacht + 50 * 60000);  // 02:50 summer time
    const double zwei10 = oleAusUnixMs(Mitternacht + 70 * 60000);  // 02:10 winter time
    const std::vector<Tickdatensatz> neu = {{zwei50, 1, 1}, {zwei10, 2, 1}};
    Faltlesung l(neu, {});
    ASSERT_TRUE(l.aktiv());
    const auto k = l.liesNeue(neu, Mitternacht + 50 * 60000);
    ASSERT_EQ(k.size(), 2u);
    EXPECT_LT(k[0].Zeitpunkt, k[1].Zeitpunkt);
    EXPECT_NEAR((k[1].Zeitpunkt - k[0].Zeitpunkt) * 86400.0, 20 * 60, 1e-3);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(l.alsOle(k[i].Zeitpunkt), neu[i].Zeitpunkt) << i;
    // History asked from 02:55 summer time that begins at 02:10: the second pass.
    const auto spaeter = l.liesNeue({&neu[1], 1}, Mitternacht + 55 * 60000);
    EXPECT_EQ(spaeter[0].Zeitpunkt, k[1].Zeitpunkt);
    // Next to the latest key (02:10 winter time): 02:55 is summer time's,
    // 02:05 winter time's.
    EXPECT_NEAR(l.nahe(oleAusUnixMs(Mitternacht + 55 * 60000)), k[0].Zeitpunkt + 5 / 1440.0, 1e-9);
    EXPECT_NEAR(l.nahe(oleAusUnixMs(Mitternacht + 65 * 60000)), k[1].Zeitpunkt - 5 / 1440.0, 1e-9);
    // A day without a repeated hour reads every stamp as itself.
    const std::vector<Tickdatensatz> sommer = {{oleDatum(2026, 7, 1) + 0.5, 1, 1}};
    EXPECT_FALSE(Faltlesung(sommer, {}).aktiv());
    // A stamp far ahead (a damaged record, an odd line) is a day like any:
    // 31.10.9999 has its repeated hour, 31.12.9999 none.
    const std::vector<Tickdatensatz> fern = {{oleDatum(9999, 10, 31) + 0.1, 1, 1}, {oleDatum(9999, 12, 31) + 0.9, 1, 1}};
    EXPECT_TRUE(Faltlesung(fern, {}).aktiv());
    EXPECT_FALSE(Faltlesung({&fern[1], 1}, {}).aktiv());
}

// A quiet title: the file holds one record of the hour, stamped in the
// second pass; history asked from before the hour holds the first pass's
// trades only after that stamp and that record in the second pass. Read in
// the first pass it would lie in what history covers without being there:
// it is of the second pass and history's copy of it replaces it.
TEST(Faltlesung, AStoredRecordHistoryCoversInOnePassAndHoldsInTheOtherIsOfThatOther) {
    Mergeumgebung u;
    const std::string pfad = u.tmp / "RUHIG.VQX";
    // 02:17:45 winter time (the second pass), 02:18:33 summer time (the
    // first), 02:31:00 winter time.
    const Tickdatensatz gespeichert = satz(Mitternacht + 3600000 + 1065000, 189.51f, 20);
    const std::vector<Tickdatensatz> historie = {satz(Mitternacht + 1113000, 190.47f, 500), gespeichert,
                                                 satz(Mitternacht + 3600000 + 1860000, 189.23f, 290)};
    schreibe(pfad, tickdatei(kopfBytes(testKopf()), {gespeichert}));
    bool geprueft = false;
    MergeZiel ziel{pfad, testKopf(), &geprueft, false};
    ziel.historieAbMs = Mitternacht - 1000;  // 01:59:59 summer time
    ziel.historieGedecktAb = true;
    KeineFortschrittsanzeige anzeige;
    Statusfaenger status;
    ArbeiteDatenEin(anzeige, ziel, historie, status);
    const auto datei = saetzeAus(lese(pfad));
    ASSERT_EQ(datei.size(), historie.size());
    for (std::size_t i = 0; i < datei.size(); ++i)
        EXPECT_TRUE(datei[i] == historie[i]) << i << ": " << datumZeitText(datei[i].Zeitpunkt) << " " << datei[i].Kurs;
    for (const auto& m : status.meldungen) ADD_FAILURE() << m.text;
}

// The same quiet title, its one record the live stream's of now (the second
// pass), history asked from before the hour and cut off (a lost connection)
// after the first pass's trade 48 s after that stamp: nearest to history's
// end the stream's record reads in the first pass, where history covers it
// without holding it. It is of the second pass: history's trade goes before
// it, not after.
TEST(Faltlesung, AStreamRecordACutOffHistoryCoversWithoutHoldingIsOfTheOtherPass) {
    Mergeumgebung u;
    const std::string pfad = u.tmp / "RUHIGLIVE.VQX";
    const Tickdatensatz live = satz(Mitternacht + 3600000 + 1065000, 189.51f, 20);  // 02:17:45 winter time
    const std::vector<Tickdatensatz> historie = {satz(Mitternacht + 1113000, 190.47f, 500)};  // 02:18:33 summer time
    schreibe(pfad, tickdatei(kopfBytes(testKopf()), {}));
    Statusfaenger status;
    Nahtstelle naht(AufloesungSekunde);
    bool schreiberGeprueft = false;
    ASSERT_TRUE(SchreibeTick({pfad, testKopf(), &schreiberGeprueft, [&] { return live; }, {}, true, nullptr, &naht}, status));
    ASSERT_EQ(naht.imDatei(), 1u);
    bool geprueft = false;
    MergeZiel ziel{pfad, testKopf(), &geprueft, false};
    ziel.naht = &naht;
    ziel.historieAbMs = Mitternacht - 1000;  // 01:59:59 summer time
    ziel.historieGedecktAb = true;
    KeineFortschrittsanzeige anzeige;
    ArbeiteDatenEin(anzeige, ziel, historie, status);
    const std::vector<Tickdatensatz> erwartet = {historie[0], live};
    const auto datei = saetzeAus(lese(pfad));
    ASSERT_EQ(datei.size(), erwartet.size());
    for (std::size_t i = 0; i < datei.size(); ++i)
        EXPECT_TRUE(datei[i] == erwartet[i]) << i << ": " << datumZeitText(datei[i].Zeitpunkt) << " " << datei[i].Kurs;
}

// A span of rec_ib's in the stream's seconds (this PC's clock), cut at the
// stream, with history in the source's seconds minutes before it and all of
// history in one pass of the hour: the span holds none of history's records
// and lies in its end's pass, which the stream's first record tells. Read by
// history's records it began in the other pass: after its end (it replaced
// nothing, history stood beside the stream's records) or an hour before it.
// A span in the source's seconds from the first pass into the second, the
// stream (by this PC's clock, minutes behind) still stamping in the first:
// its end is of the second pass, not read before its start.
TEST(Faltlesung, ASpanCutAtTheStreamInAnotherClockLiesInItsEndsPass) {
    const auto um = [](std::int64_t minuten, std::int64_t sekunden) {
        return oleAusUnixMs(Mitternacht + (minuten * 60 + sekunden) * 1000);
    };
    struct Fall {
        const char* was;
        std::vector<Tickdatensatz> historie;
        Zeitspanne spanne;
        std::int64_t sekunden;  // the span's length
        double strom = 0;       // the stream's first stamp; 0: the span's end
    };
    const std::vector<Fall> faelle = {
        // History 02:05:58-02:09:14 summer time, the span 02:15:21-02:18:47
        // summer time (the first pass).
        {"first pass", {{um(5, 58), 1, 1}, {um(7, 1), 2, 1}, {um(9, 14), 3, 1}}, {um(15, 21), um(18, 47)}, 206},
        // History 02:53:49-02:56:39 summer time, the span 02:03:13-02:06:09
        // winter time (the second pass).
        {"second pass", {{um(53, 49), 1, 1}, {um(55, 10), 2, 1}, {um(56, 39), 3, 1}}, {um(63, 13), um(66, 9)}, 176},
        // History 02:52:59 summer time to 02:01:21 winter time, the span to
        // 02:01:27 winter time, the stream from 02:59:10 summer time.
        {"into the second pass",
         {{um(52, 59), 1, 1}, {um(56, 0), 2, 1}, {um(61, 21), 3, 1}},
         {um(52, 59), um(61, 27)},
         508,
         um(59, 10)},
    };
    for (const Fall& f : faelle) {
        Faltlesung l(f.historie, {});
        ASSERT_TRUE(l.aktiv()) << f.was;
        const auto k = l.liesNeue(f.historie, unixMsAusOle(f.historie.front().Zeitpunkt, Faltung::Frueher));
        const double strom = l.nahe(f.strom != 0 ? f.strom : f.spanne.bis);
        const Zeitspanne z = l.spanne(f.spanne, k, strom);
        EXPECT_NEAR((z.bis - z.von) * 86400.0, static_cast<double>(f.sekunden), 1e-3) << f.was;
        if (f.strom == 0) {
            EXPECT_NEAR(z.bis, strom, 1e-9) << f.was;
        }
        EXPECT_EQ(l.alsOle(z.von), f.spanne.von) << f.was;
        EXPECT_EQ(l.alsOle(z.bis), f.spanne.bis) << f.was;
    }
}

// History of the second pass only, asked from there (less a reach back into
// the first), its spans in two clocks: one in its own stamps, one moved
// minutes later into the stream's (the source's clock behind). By its stamps
// the moved span begins after history's first record: read from its first
// reading it reached from the first pass into the second and deleted both
// passes' records between. Its start is before the answer's: the second pass.
TEST(Faltlesung, ASpanInAnotherClockBeginsInThePassTheAnswerBeganIn) {
    Mergeumgebung u;
    const std::string pfad = u.tmp / "ZWEIUHREN.VQX";
    const std::int64_t winter = Mitternacht + 3600000;  // 02:00 winter time
    // 02:10:40 and 02:30:00 summer time, 02:01:00 and 02:05:00 winter time.
    const std::vector<Tickdatensatz> gespeichert = {satz(Mitternacht + 640000, 150.1f, 100),
                                                    satz(Mitternacht + 1800000, 150.2f, 200),
                                                    satz(winter + 60000, 150.3f, 300), satz(winter + 300000, 150.4f, 400)};
    // 02:05:30 and 02:07:00 winter time.
    const std::vector<Tickdatensatz> historie = {satz(winter + 330000, 150.5f, 500), satz(winter + 420000, 150.6f, 600)};
    schreibe(pfad, tickdatei(kopfBytes(testKopf()), gespeichert));
    // 02:10:35 to 02:13:56 winter time (moved by 312 s), 02:05:23 to 02:08:47.
    const std::vector<Zeitspanne> spannen = {{oleAusUnixMs(winter + 635000), oleAusUnixMs(winter + 836000)},
                                             {oleAusUnixMs(winter + 323000), oleAusUnixMs(winter + 527000)}};
    bool geprueft = false;
    MergeZiel ziel{pfad, testKopf(), &geprueft, false};
    ziel.spannen = spannen;
    ziel.spannenWieGegeben = true;
    ziel.historieAbMs = winter + 323000 - 900000;  // 02:50:23 summer time
    KeineFortschrittsanzeige anzeige;
    Statusfaenger status;
    ArbeiteDatenEin(anzeige, ziel, historie, status);
    std::vector<Tickdatensatz> erwartet = gespeichert;
    erwartet.insert(erwartet.end(), historie.begin(), historie.end());
    const auto datei = saetzeAus(lese(pfad));
    ASSERT_EQ(datei.size(), erwartet.size());
    for (std::size_t i = 0; i < datei.size(); ++i)
        EXPECT_TRUE(datei[i] == erwartet[i]) << i << ": " << datumZeitText(datei[i].Zeitpunkt) << " " << datei[i].Kurs;
}

// A record stored in the second pass (02:02:01 winter time), then the
// source's clock set back across the change: the stream's records behind it
// carry first-pass stamps, and history, asked from before the hour up to the
// source's "now" (02:57:52 summer time), covers the first pass and lacks the
// record. It cannot be of that pass and the answer reaches no instant of the
// second: it stays, read there, and the stream's record at the junction is
// history's copy, whether or not first-pass records stand before the stored
// one (a step back in the file).
TEST(Faltlesung, AStoredRecordBeforeAStreamSetBackIsOfTheSecondPassAndStays) {
    const auto sommer = [](std::int64_t m, std::int64_t s) { return Mitternacht + (m * 60 + s) * 1000; };
    const Tickdatensatz zweiter = satz(Mitternacht + 3600000 + 121000, 1.25f, 1900);  // 02:02:01 winter time
    const Tickdatensatz live = satz(sommer(57, 52), 102.5f, 300);
    const std::vector<Tickdatensatz> ersteGespeichert = {satz(sommer(20, 0), 100.5f, 100), satz(sommer(28, 0), 101.5f, 200)};
    std::vector<Tickdatensatz> historie = {satz(sommer(0, 30), 99.5f, 400)};
    historie.insert(historie.end(), ersteGespeichert.begin(), ersteGespeichert.end());
    historie.insert(historie.end(), {satz(sommer(40, 0), 103.5f, 100), satz(sommer(57, 51), 102.25f, 500), live});
    for (const bool mitErsten : {false, true}) {
        SCOPED_TRACE(mitErsten ? "first-pass records before it" : "none before it");
        Mergeumgebung u;
        const std::string pfad = u.tmp / "ZURUECK.VQX";
        std::vector<Tickdatensatz> gespeichert = mitErsten ? ersteGespeichert : std::vector<Tickdatensatz>{};
        gespeichert.push_back(zweiter);
        schreibe(pfad, tickdatei(kopfBytes(testKopf()), gespeichert));
        Statusfaenger status;
        Nahtstelle naht(AufloesungSekunde);
        bool schreiberGeprueft = false;
        ASSERT_TRUE(SchreibeTick({pfad, testKopf(), &schreiberGeprueft, [&] { return live; }, {}, true, nullptr, &naht}, status));
        ASSERT_EQ(naht.imDatei(), 1u);
        bool geprueft = false;
        MergeZiel ziel{pfad, testKopf(), &geprueft, false};
        ziel.naht = &naht;
        ziel.historieAbMs = Mitternacht - 1000;  // 01:59:59 summer time
        ziel.historieGedecktAb = true;
        ziel.anfrage = naht.anfrageGesendet();  // asked once the stream's first trade came
        KeineFortschrittsanzeige anzeige;
        ArbeiteDatenEin(anzeige, ziel, historie, status);
        std::vector<Tickdatensatz> erwartet = historie;
        erwartet.push_back(zweiter);
        const auto datei = saetzeAus(lese(pfad));
        EXPECT_EQ(datei.size(), erwartet.size());
        for (std::size_t i = 0; i < std::min(datei.size(), erwartet.size()); ++i)
            EXPECT_TRUE(datei[i] == erwartet[i]) << i << ": " << datumZeitText(datei[i].Zeitpunkt) << " " << datei[i].Kurs;
        for (const auto& m : status.meldungen) EXPECT_FALSE(m.fett) << m.text;
    }
}

// rec_ib's file in the repeated hour's first pass: an earlier back-fill's
// history in the source's seconds (named as such), an ended stream's records
// and the live stream's, both stamped by this PC's clock. Its stamps step
// back where the TWS runs ahead of this PC's clock and an ended stream
// follows the history before it, and where this PC's clock was set back
// before the live stream began, or while an ended stream recorded (its
// records after the step read in the second pass lay past the live stream's
// first): none is the hour's second pass. Taken
// for it, the live stream's first record was read in the second pass, the
// span in the source's seconds ended there, an hour late, and took the first
// pass's earlier history for none of its own: it stood beside the new one.
TEST(Faltlesung, StampsSteppingBackBetweenTwoClocksOrAtAClockSetBackBeginNoSecondPass) {
    struct Fall {
        const char* was;
        std::int32_t versatz;         // the source's clock minus the live stream's (s)
        std::int64_t buchVon, buchBis;  // the earlier history (seconds after 02:00 summer time, in the source's)
        std::int64_t altVon, altBis;    // the ended stream's records (this PC's)
        std::int64_t strom;             // the live stream's first record (this PC's)
        std::int64_t von, bis;          // the new history (the source's)
        // This PC's clock set back by `zurueck` s while the ended stream
        // recorded, from its record at `ab` on (0: not): history holds its
        // trades, each at the second the source's clock then read.
        std::int64_t ab = 0, zurueck = 0;
    };
    const Fall faelle[] = {
        {"the TWS 70 s ahead, an ended stream after the history before it", 70, 1200, 1260, 1195, 1250, 1315, 1230, 1380},
        {"this PC's clock set back before the live stream began", -35, 120, 220, 290, 465, 385, 150, 350},
        {"this PC's clock set back 12 s while an ended stream recorded", 12, 120, 200, 205, 300, 400, 150, 420, 255, 12},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        Mergeumgebung u;
        const std::string pfad = u.tmp / "ZWEIUHRENSTROM.VQX";
        const auto um = [](std::int64_t s) { return Mitternacht + s * 1000; };
        float nr = 1;
        std::vector<Tickdatensatz> buch, alt, strom, historie;
        for (std::int64_t s = f.buchVon; s <= f.buchBis; s += 5) buch.push_back(satz(um(s), 100, nr++));
        std::vector<Tickdatensatz> gehalten;  // history's copies of the ended stream's trades
        for (std::int64_t s = f.altVon; s <= f.altBis; s += 5) {
            const bool danach = f.zurueck != 0 && s >= f.ab;
            alt.push_back(satz(um(danach ? s - f.zurueck : s), 101, nr++));
            if (f.zurueck != 0) gehalten.push_back(satz(um(s), alt.back().Kurs, alt.back().Volumen));
        }
        for (std::int64_t s = f.strom; s < f.strom + 15; s += 5) strom.push_back(satz(um(s), 102, nr++));
        for (std::int64_t s = f.von; s <= f.bis; s += 5) historie.push_back(satz(um(s), 200, nr++));
        historie.insert(historie.end(), gehalten.begin(), gehalten.end());
        std::stable_sort(historie.begin(), historie.end(),
                         [](const Tickdatensatz& a, const Tickdatensatz& b) { return a.Zeitpunkt < b.Zeitpunkt; });
        std::vector<Tickdatensatz> gespeichert = buch;
        gespeichert.insert(gespeichert.end(), alt.begin(), alt.end());
        schreibe(pfad, tickdatei(kopfBytes(testKopf()), gespeichert));
        Statusfaenger status;
        Nahtstelle naht(AufloesungSekunde);
        naht.neuesAbo();
        bool schreiberGeprueft = false;
        for (const Tickdatensatz& s : strom) {
            u.uhr.setze(systemzeitAusOle(s.Zeitpunkt));
            ASSERT_TRUE(SchreibeTick({pfad, testKopf(), &schreiberGeprueft, [s] { return s; }, {}, true, nullptr, &naht},
                                     status));
        }
        // History moved into this PC's seconds up to the live stream, and as
        // it stands where the earlier history does.
        const std::vector<Zeitspanne> spannen = {
            {oleAusUnixMs(um(f.von - f.versatz)), std::nextafter(strom.front().Zeitpunkt - NahtstellenToleranz, 0.0)},
            {oleAusUnixMs(um(f.von)), oleAusUnixMs(um(f.buchBis + 1))}};
        bool geprueft = false;
        MergeZiel ziel{pfad, testKopf(), &geprueft, false};
        ziel.spannen = spannen;
        ziel.naht = &naht;
        ziel.ganzeAntwort = true;
        ziel.spannenWieGegeben = true;
        ziel.stromBleibt = true;
        ziel.historieAbMs = um(f.von - 180);
        ziel.stromVersatzVon = f.versatz - 1;
        ziel.stromVersatzBis = f.versatz + 1;
        ziel.inQuellSekunden = buch;
        // The earlier history's records before the new one that the span in
        // this PC's seconds holds go in again with it (as the plan keeps
        // them, each in its own clock).
        std::vector<Tickdatensatz> neu;
        for (const auto& s : buch)
            if (s.Zeitpunkt >= spannen[0].von && s.Zeitpunkt < spannen[1].von) neu.push_back(s);
        neu.insert(neu.end(), historie.begin(), historie.end());
        KeineFortschrittsanzeige anzeige;
        ArbeiteDatenEin(anzeige, ziel, neu, status);

        std::map<std::tuple<double, float, float>, int> soll, ist;
        const auto schluessel = [](const Tickdatensatz& s) { return std::tuple{s.Zeitpunkt, s.Kurs, s.Volumen}; };
        for (const auto& s : buch)
            if (s.Zeitpunkt < spannen[1].von) ++soll[schluessel(s)];
        for (const auto& s : alt)
            if (!(s.Zeitpunkt >= spannen[0].von && s.Zeitpunkt <= spannen[0].bis)) ++soll[schluessel(s)];
        for (const auto* liste : {&historie, &strom})
            for (const auto& s : *liste) ++soll[schluessel(s)];
        for (const auto& s : saetzeAus(lese(pfad))) ++ist[schluessel(s)];
        for (const auto& [k, n] : ist)
            EXPECT_EQ(n, soll[k]) << datumZeitText(std::get<0>(k)) << " " << std::get<1>(k) << " x " << std::get<2>(k);
        for (const auto& [k, n] : soll)
            EXPECT_EQ(ist[k], n) << datumZeitText(std::get<0>(k)) << " " << std::get<1>(k) << " x " << std::get<2>(k);
    }
}
