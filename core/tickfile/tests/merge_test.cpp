#include "core/tickfile/merge.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <variant>

#include "core/tickfile/laufend.h"
#include "core/tickfile/nahtstelle.h"
#include "hilfe.h"
#include "platform/ereignisse.h"
#include "platform/testhilfe.h"
#include "platform/uhr.h"

using namespace vqx;
using namespace vqx::test;

namespace {

const std::string Praefix = "Fehler beim Einarbeiten von Daten aufgetreten: ";

// Plays what happens while the merge lets events run.
class Pumpe : public Ereignisschleife {
public:
    void einmal() override {
        ++einmalZahl;
        if (beiEinmal) beiEinmal(einmalZahl);
    }
    bool warteBis(const std::function<bool()>& bedingung, std::chrono::milliseconds) override {
        ++warteZahl;
        return bedingung();
    }
    std::function<void(int)> beiEinmal;
    int einmalZahl = 0;
    int warteZahl = 0;
};

class Anzeigeprotokoll : public Fortschrittsanzeige {
public:
    void setzeMaximum(float m) override { log.push_back("max " + std::to_string(int(m))); }
    void setzeWert(float w) override { log.push_back("wert " + std::to_string(int(w))); }
    void setzeAbbruchAktiv(bool a) override { log.push_back(a ? "abbruch an" : "abbruch aus"); }
    std::vector<std::string> log;
};

// What a merge must leave: old records before the first new one, the new ones
// (filtered), old records after the last new one.
std::vector<Tickdatensatz> erwartet(const std::vector<Tickdatensatz>& alt,
                                    const std::vector<Tickdatensatz>& neu, bool filter) {
    const double f = neu.front().Zeitpunkt, l = neu.back().Zeitpunkt;
    std::vector<Tickdatensatz> v;
    for (const auto& s : alt)
        if (s.Zeitpunkt < f) v.push_back(s);
    for (const auto& s : neu)
        if (!filter || s.Volumen > 0) v.push_back(s);
    for (const auto& s : alt)
        if (s.Zeitpunkt > l) v.push_back(s);
    return v;
}

int sek(int h, int m, int s) { return h * 3600 + m * 60 + s; }

// What a merge with spans must leave: the stored records outside every span
// and the new ones, by time (a new one first where both have one time).
std::vector<Tickdatensatz> erwartet(const std::vector<Tickdatensatz>& alt,
                                    const std::vector<Tickdatensatz>& neu,
                                    const std::vector<Zeitspanne>& spannen) {
    std::vector<Tickdatensatz> bleiben;
    for (const auto& s : alt)
        if (std::none_of(spannen.begin(), spannen.end(), [&](const Zeitspanne& z) {
                return z.von <= s.Zeitpunkt && s.Zeitpunkt <= z.bis;
            }))
            bleiben.push_back(s);
    std::vector<Tickdatensatz> v;
    std::merge(neu.begin(), neu.end(), bleiben.begin(), bleiben.end(), std::back_inserter(v),
               [](const auto& a, const auto& b) { return a.Zeitpunkt < b.Zeitpunkt; });
    return v;
}

std::vector<Tickdatensatz> zusammen(std::vector<Tickdatensatz> a,
                                    const std::vector<Tickdatensatz>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Zeitspanne spanne(int von, int bis) {
    return {zeit(0, 0, 0) + von / 86400.0, zeit(0, 0, 0) + bis / 86400.0};
}

#ifndef __has_feature
#define __has_feature(x) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
constexpr bool AdressraumBegrenzbar = false;
#else
constexpr bool AdressraumBegrenzbar = true;
#endif

std::int64_t adressraum() {
    long seiten = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &seiten) != 1) seiten = 0;
        std::fclose(f);
    }
    return static_cast<std::int64_t>(seiten) * ::sysconf(_SC_PAGESIZE);
}

class Merge : public ::testing::Test {
protected:
    // `misslungen` keeps what the merge told of a failure.
    std::int32_t merge(const std::vector<Tickdatensatz>& neu, bool filter = false) {
        return ArbeiteDatenEin(anzeige, {pfad, kopf, &geprueft, filter}, neu, status, &misslungen);
    }
    // The header as the merge leaves it: the time of the merge in Pflegestempel.
    static Bytes gestempelt(Bytes kopfUndMehr) {
        const std::string stempel = "2024#04#15#18#30#00 ";
        std::copy(stempel.begin(), stempel.end(), kopfUndMehr.begin() + 686);
        return kopfUndMehr;
    }

    TempOrdner tmp;
    std::string pfad = tmp / "ES@GLOBEX_FUT_202406.VQX";
    KopfBauer kopf = testKopf("ES@GLOBEX_FUT_202406", "Bezahlt");
    bool geprueft = false;
    bool misslungen = false;
    Statusfaenger status;
    KeineFortschrittsanzeige anzeige;
    StellbareUhr uhr{zeit(18, 30, 0)};
    UhrEinsetzen uhrEingesetzt{uhr};
    Pumpe pumpe;
    EreignisschleifeEinsetzen pumpeEingesetzt{pumpe};
};

}  // namespace

TEST_F(Merge, ReplacesTheSpanOfTheNewRecordsAndKeepsTheRest) {
    // Dense records around a block start just after the last new one: the
    // backward search stops there and the forward scan sorts them out.
    std::vector<Tickdatensatz> dicht;
    for (int i = 0; i < 3000; ++i) dicht.push_back({zeit(10, 0, 0) + i * 0.02 / 86400, 5, 1});
    const double l = dicht[2000].Zeitpunkt - 0.5e-6;
    std::vector<Tickdatensatz> neuDicht;
    for (int i = 0; i < 500; ++i) neuDicht.push_back({zeit(10, 0, 10) + i * (l - zeit(10, 0, 10)) / 499, 6, 2});

    struct Fall {
        const char* name;
        std::vector<Tickdatensatz> alt;  // empty: no file yet
        std::vector<Tickdatensatz> neu;
        bool filter;
    } faelle[] = {
        {"middle of a short file", reihe(sek(9, 0, 0), sek(17, 0, 0), 60, 100),
         reihe(sek(10, 0, 0), sek(11, 0, 0), 7, 200), false},
        {"middle of a long file", reihe(sek(9, 0, 0), sek(17, 0, 0), 2, 100),
         reihe(sek(10, 0, 0), sek(11, 0, 0), 3, 200), false},
        {"last minutes", reihe(sek(9, 0, 0), sek(17, 0, 0), 2, 100),
         reihe(sek(16, 50, 1), sek(16, 59, 0), 1, 200), false},
        {"last new record equals an old one", reihe(sek(9, 0, 0), sek(17, 0, 0), 2, 100),
         reihe(sek(12, 0, 0), sek(12, 30, 0), 5, 200), false},
        {"all old records before", reihe(sek(9, 0, 0), sek(10, 0, 0), 5, 100),
         reihe(sek(11, 0, 0), sek(12, 0, 0), 5, 200), false},
        {"all old records after", reihe(sek(12, 0, 0), sek(13, 0, 0), 5, 100),
         reihe(sek(9, 0, 0), sek(10, 0, 0), 5, 200), false},
        {"new file", {}, reihe(sek(9, 0, 0), sek(10, 0, 0), 5, 200), false},
        {"block start just after the last new record", dicht, neuDicht, false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        ::unlink(pfad.c_str());
        if (!f.alt.empty()) schreibe(pfad, tickdatei(kopfBytes(kopf), f.alt));
        geprueft = false;
        const auto soll = erwartet(f.alt, f.neu, f.filter);
        const auto n = merge(f.neu, f.filter);
        EXPECT_EQ(n, static_cast<std::int32_t>(f.filter ? 0 : f.neu.size()));
        EXPECT_EQ(lese(pfad), gestempelt(tickdatei(kopfBytes(kopf), soll)));
        EXPECT_EQ(geprueft, !f.alt.empty());
        EXPECT_FALSE(dateiExistiert(Journalpfad(pfad)));
    }
    EXPECT_TRUE(status.meldungen.empty());
}

TEST_F(Merge, OnlyTheSpansThatReturnedDataAreReplaced) {
    // A stored record every minute; a back-fill that got 10:00-10:30 and
    // 14:00-14:30 but nothing for the hours between.
    const auto alt = reihe(sek(9, 0, 0), sek(17, 0, 0), 60, 100);
    const auto morgens = reihe(sek(10, 0, 0), sek(10, 30, 0), 7, 200);
    const auto mittags = reihe(sek(14, 0, 0), sek(14, 30, 0), 7, 300);
    const auto zwei = zusammen(morgens, mittags);
    const Zeitspanne m = spanne(sek(10, 0, 0), sek(10, 30, 0)),
                     n = spanne(sek(14, 0, 0), sek(14, 30, 0));
    const Zeitspanne breit = spanne(sek(9, 30, 0), sek(11, 0, 0));

    struct Fall {
        const char* name;
        std::vector<Tickdatensatz> alt;  // empty: no file yet
        std::vector<Tickdatensatz> neu;
        std::vector<Zeitspanne> spannen;
        std::vector<Zeitspanne> soll;  // the spans as the merge must read them
    } faelle[] = {
        {"two spans: the hours between stay", alt, zwei, {m, n}, {m, n}},
        {"out of order and overlapping",
         alt,
         zwei,
         {n, spanne(sek(10, 10, 0), sek(10, 30, 0)), spanne(sek(10, 0, 0), sek(10, 20, 0))},
         {m, n}},
        {"a span wider than its records", alt, morgens, {breit}, {breit}},
        {"a new record outside the spans is written all the same",
         alt,
         zusammen(morgens, {{zeit(14, 0, 3), 7, 7}}),
         {m},
         {m}},
        {"the spans reach past the file's end",
         reihe(sek(9, 0, 0), sek(12, 0, 0), 60, 100),
         zwei,
         {m, n},
         {m, n}},
        {"a file that is still empty", {}, zwei, {m, n}, {m, n}},
        // The first new record to the last: 10:00:00 to 10:29:59.
        {"a reversed span counts as none",
         alt,
         morgens,
         {spanne(sek(11, 0, 0), sek(10, 0, 0))},
         {spanne(sek(10, 0, 0), sek(10, 29, 59))}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        ::unlink(pfad.c_str());
        if (!f.alt.empty()) schreibe(pfad, tickdatei(kopfBytes(kopf), f.alt));
        MergeZiel ziel{pfad, kopf, &geprueft, false};
        ziel.spannen = f.spannen;
        EXPECT_EQ(ArbeiteDatenEin(anzeige, ziel, f.neu, status),
                  static_cast<std::int32_t>(f.neu.size()));
        EXPECT_EQ(lese(pfad),
                  gestempelt(tickdatei(kopfBytes(kopf), erwartet(f.alt, f.neu, f.soll))));
        EXPECT_FALSE(dateiExistiert(Journalpfad(pfad)));
    }
    EXPECT_TRUE(status.meldungen.empty());
}

TEST_F(Merge, RecordsOutOfTimeOrderGoInSortedRecordsOfOneMomentInTheirOrder) {
    const auto alt = reihe(sek(9, 0, 0), sek(17, 0, 0), 60, 100);
    // A history whose stamps step back: twice within the block, once before
    // its first record; two records of one moment with different prices.
    const std::vector<Tickdatensatz> neu = {
        {zeit(10, 0, 0), 1, 1},  {zeit(10, 10, 0), 2, 1}, {zeit(10, 5, 0), 3, 1},
        {zeit(10, 5, 0), 4, 1},  {zeit(9, 30, 0), 5, 1},  {zeit(11, 0, 0), 6, 1},
        {zeit(10, 59, 0), 7, 1},
    };
    std::vector<Tickdatensatz> sortiert = neu;
    std::stable_sort(sortiert.begin(), sortiert.end(),
                     [](const auto& a, const auto& b) { return a.Zeitpunkt < b.Zeitpunkt; });
    ASSERT_FLOAT_EQ(sortiert[2].Kurs, 3);  // the pair of 10:05 as it came
    schreibe(pfad, tickdatei(kopfBytes(kopf), alt));
    EXPECT_EQ(merge(neu), static_cast<std::int32_t>(neu.size()));
    EXPECT_EQ(lese(pfad), gestempelt(tickdatei(kopfBytes(kopf), erwartet(alt, sortiert, false))));
    EXPECT_TRUE(status.meldungen.empty());
}

// New records no reader could take (a time that is no date, a price that is
// no number) stay out, and so do such ticks arriving during the merge; the
// rest is merged. Said once per file and run. Nothing usable: the file stays.
TEST_F(Merge, RecordsWithoutAUsableTimeOrPriceStayOut) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto alt = reihe(sek(9, 0, 0), sek(17, 0, 0), 60, 100);
    schreibe(pfad, tickdatei(kopfBytes(kopf), alt));
    const auto gut = reihe(sek(10, 0, 0), sek(11, 0, 0), 7, 200);
    std::vector<Tickdatensatz> neu = gut;
    neu.insert(neu.begin(), {nan, 1, 1});
    neu.insert(neu.begin() + 100, {1e300, 1, 1});
    neu.push_back({zeit(12, 0, 0), std::numeric_limits<float>::infinity(), 1});
    const Tickdatensatz schlechtLive{zeit(18, 0, 0), std::numeric_limits<float>::quiet_NaN(), 1};
    bool schreiberGeprueft = false;
    pumpe.beiEinmal = [&](int) {
        SchreibeTick({pfad, kopf, &schreiberGeprueft, [&] { return schlechtLive; }}, status);
    };
    EXPECT_EQ(merge(neu), static_cast<std::int32_t>(gut.size()));
    EXPECT_EQ(lese(pfad), gestempelt(tickdatei(kopfBytes(kopf), erwartet(alt, gut, false))));
    ASSERT_EQ(status.meldungen.size(), 1u);
    EXPECT_NE(status.meldungen[0].text.find("3 Ticks"), std::string::npos);
    EXPECT_NE(status.meldungen[0].text.find(pfad), std::string::npos);

    const Bytes vorher = lese(pfad);
    EXPECT_EQ(merge({{nan, 1, 1}, {zeit(12, 0, 0), std::numeric_limits<float>::quiet_NaN(), 1}}), 0);
    EXPECT_EQ(lese(pfad), vorher);
    EXPECT_EQ(status.meldungen.size(), 1u);
}

TEST_F(Merge, AFileLargerThanTheMemoryAtHandIsMergedAndRestored) {
    if (!AdressraumBegrenzbar) GTEST_SKIP() << "the sanitizer reserves address space of its own";
    // A million records (16 MB), one every 50 ms from midnight, handled by a
    // process with 8 MB of memory to spare: the exit code of `f`, or 3 when
    // it threw.
    auto knapp = [](const std::function<int()>& f) {
        pid_t kind = ::fork();
        if (kind == 0) {
            const auto grenze = static_cast<rlim_t>(adressraum() + (std::int64_t{8} << 20));
            const rlimit r{grenze, grenze};
            if (::setrlimit(RLIMIT_AS, &r) != 0) ::_exit(4);
            try {
                ::_exit(f());
            } catch (...) {
                ::_exit(3);
            }
        }
        int st = 0;
        ::waitpid(kind, &st, 0);
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    };
    constexpr std::size_t n = 1'000'000;
    Bytes original = kopfBytes(kopf);
    original.resize(KopfLaenge + n * SatzLaenge);
    for (std::size_t i = 0; i < n; ++i)
        Tickdatensatz{zeit(0, 0, 0) + static_cast<double>(i) * 0.05 / 86400, 100, 1}.schreibeNach(
            original.data() + KopfLaenge + i * SatzLaenge);
    schreibe(pfad, original);
    auto ganz = [&] {  // the file in one read
        Bytes b(original.size() + 2 * SatzLaenge);
        const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t r = io::lese(fd, b.data(), b.size(), 0);
        ::close(fd);
        b.resize(r > 0 ? static_cast<std::size_t>(r) : 0);
        return b;
    };

    // A record of the day before goes in front of all of them.
    const Tickdatensatz davor{zeit(0, 0, 0) - 0.5, 99, 2};
    EXPECT_EQ(knapp([&] {
                  bool g = true;
                  Statusfaenger s;
                  return ArbeiteDatenEin(anzeige, {pfad, kopf, &g, false}, {&davor, 1}, s) == 1 &&
                                 s.meldungen.empty()
                             ? 0
                             : 2;
              }),
              0);
    Bytes soll = kopfBytes(kopf);
    haengeAn(soll, davor);
    soll.insert(soll.end(), original.begin() + KopfLaenge, original.end());
    EXPECT_TRUE(ganz() == gestempelt(soll));  // not printed: 16 MB
    EXPECT_FALSE(dateiExistiert(Journalpfad(pfad)));

    // The journal of a merge that died after overwriting all of them.
    schreibe(pfad, original);
    {
        detail::Rueckrolljournal journal;
        int fd = ::open(pfad.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        journal.anlegen(pfad, static_cast<std::int64_t>(original.size()), KopfLaenge,
                        kopfBytes(kopf), fd);
        const Bytes muell(original.size() - KopfLaenge, 0xEE);
        ASSERT_TRUE(io::schreibeAlles(fd, muell.data(), muell.size(), KopfLaenge));
        ::close(fd);
    }  // left behind, as by a killed merge
    EXPECT_EQ(knapp([&] { return StelleTickdateiWiederHer(pfad) ? 0 : 2; }), 0);
    EXPECT_TRUE(ganz() == original);
    EXPECT_FALSE(dateiExistiert(Journalpfad(pfad)));
}

TEST_F(Merge, TicksLeftWithAnEndedRewriteGoInWithTheNextTick) {
    const auto alt = reihe(sek(9, 0, 0), sek(10, 0, 0), 60, 100);
    schreibe(pfad, tickdatei(kopfBytes(kopf), alt));
    const Tickdatensatz a{zeit(10, 0, 1), 1, 1}, b{zeit(10, 0, 2), 2, 2};
    bool schreiberGeprueft = true;
    {
        // A rewrite that an error ends before it takes the ticks handed to it.
        clDateiIO datei;
        datei.OpenFile(pfad, false);
        detail::MergeAnmeldung rewrite(datei.Zustand().schluessel, pfad);
        datei.CloseFile();
        SchreibeTick({pfad, kopf, &schreiberGeprueft, [a] { return a; }}, status);
        EXPECT_EQ(rewrite.nachzuegler(), std::vector<Tickdatensatz>{a});
    }
    EXPECT_EQ(lese(pfad), tickdatei(kopfBytes(kopf), alt));
    SchreibeTick({pfad, kopf, &schreiberGeprueft, [b] { return b; }}, status);
    EXPECT_EQ(lese(pfad), tickdatei(kopfBytes(kopf), zusammen(alt, {a, b})));
    EXPECT_FALSE(detail::findeZurueckgehaltene(pfad));
    EXPECT_TRUE(status.meldungen.empty());
}

TEST_F(Merge, LeavesAloneWhatItMustNotTouch) {
    const auto neu = reihe(sek(10, 0, 0), sek(11, 0, 0), 7, 200);
    const Bytes gut = tickdatei(kopfBytes(kopf), reihe(sek(9, 0, 0), sek(12, 0, 0), 60, 100));
    Bytes fremd = gut;
    fremd[35] = '1';  // "... Version 01.01"
    Bytes halb = gut;
    halb.resize(halb.size() + 5);
    // Bid/ask bars carry no volume: with the filter on nothing passes.
    const auto ohneVolumen = reihe(sek(10, 0, 0), sek(11, 0, 0), 7, 200, 0);

    struct Fall {
        const char* name;
        Bytes inhalt;
        std::vector<Tickdatensatz> neu;
        bool meldung;
        bool filter = false;
    } faelle[] = {
        {"no new records", gut, {}, false},
        {"the volume filter lets no new record pass", gut, ohneVolumen, false, true},
        {"too short for a header", Bytes(500, 'x'), neu, false},
        {"another magic", fremd, neu, false},
        // Nothing is cut from a file that ends in part of a record: it is
        // left for the user to look at, and the log says why nothing came.
        {"partial record at the end", halb, neu, true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        schreibe(pfad, f.inhalt);
        status.meldungen.clear();
        misslungen = !f.meldung;
        EXPECT_EQ(merge(f.neu, f.filter), 0);
        EXPECT_EQ(lese(pfad), f.inhalt);
        EXPECT_EQ(misslungen, f.meldung);  // only a file left alone for a fault is a failure
        ASSERT_EQ(status.meldungen.size(), f.meldung ? 1u : 0u);
        if (f.meldung) {
            EXPECT_EQ(status.meldungen[0].text,
                      Praefix + "Die Datei '" + pfad +
                          "' endet mit einem unvollständigen Datensatz und bleibt unverändert.");
            EXPECT_TRUE(status.meldungen[0].fett);
        }
    }
}

TEST_F(Merge, AFolderThatWentIsMadeAgainOneLevel) {
    const auto neu = reihe(sek(10, 0, 0), sek(11, 0, 0), 7, 200);
    pfad = tmp / "Katalog/x.VQX";
    EXPECT_EQ(merge(neu), static_cast<std::int32_t>(neu.size()));
    EXPECT_EQ(lese(pfad), gestempelt(tickdatei(kopfBytes(kopf), neu)));
    EXPECT_TRUE(status.meldungen.empty());
    EXPECT_EQ(pumpe.warteZahl, 0);
}

TEST_F(Merge, OpeningIsTriedFifteenTimesHalfASecondApart) {
    pfad = tmp / "fehlt/auch/x.VQX";  // two levels: only one is made
    EXPECT_EQ(merge(reihe(sek(10, 0, 0), sek(11, 0, 0), 7, 200)), 0);
    EXPECT_EQ(pumpe.warteZahl, 14);
    ASSERT_EQ(status.meldungen.size(), 1u);
    EXPECT_EQ(status.meldungen[0].text, Praefix + "Error opening '" + pfad + "'.\r\nError 2\r\n" +
                                            systemFehlertext(ENOENT));
    EXPECT_TRUE(status.meldungen[0].fett);
}

TEST_F(Merge, TicksArrivingDuringTheMergeAreWrittenAfterItInTimeOrder) {
    const auto alt = reihe(sek(9, 0, 0), sek(17, 0, 0), 2, 100);
    schreibe(pfad, tickdatei(kopfBytes(kopf), alt));
    const auto neu = reihe(sek(15, 0, 0), sek(16, 0, 0), 1, 200);  // 3601: four event runs

    // The live ticks fall between the kept records (16:00:03, :05, ...).
    bool schreiberGeprueft = false;  // its first tick tries a restore
    bool andereGeprueft = false;
    const std::string andere = tmp / "NQ.VQX";
    std::vector<Tickdatensatz> live;
    pumpe.beiEinmal = [&](int n) {
        const Tickdatensatz t{zeit(16, 0, 2 * n + 1), 300.0f + n, 1};
        live.push_back(t);
        EXPECT_TRUE(dateiExistiert(Journalpfad(pfad)));
        EXPECT_FALSE(StelleTickdateiWiederHer(pfad));  // a running merge is left alone
        SchreibeTick({pfad, kopf, &schreiberGeprueft, [t] { return t; }}, status);
        SchreibeTick({andere, kopf, &andereGeprueft, [t] { return t; }}, status);
    };
    Anzeigeprotokoll protokoll;
    EXPECT_EQ(ArbeiteDatenEin(protokoll, {pfad, kopf, &geprueft, false}, neu, status), 3601);
    ASSERT_EQ(live.size(), 4u);

    auto soll = erwartet(alt, neu, false);
    soll.insert(soll.end(), live.begin(), live.end());
    std::stable_sort(soll.begin(), soll.end(),
                     [](const auto& a, const auto& b) { return a.Zeitpunkt < b.Zeitpunkt; });
    EXPECT_EQ(lese(pfad), gestempelt(tickdatei(kopfBytes(kopf), soll)));
    EXPECT_EQ(lese(andere), tickdatei(kopfBytes(kopf), live));
    EXPECT_FALSE(dateiExistiert(Journalpfad(pfad)));
    EXPECT_TRUE(status.meldungen.empty());
    EXPECT_EQ(protokoll.log,
              (std::vector<std::string>{"wert 0", "abbruch aus", "max 3601", "wert 1000", "wert 2000",
                                        "wert 3000", "abbruch an"}));

    // Afterwards the writer appends as usual.
    const Tickdatensatz spaeter{zeit(17, 30, 0), 1, 1};
    SchreibeTick({pfad, kopf, &schreiberGeprueft, [&] { return spaeter; }}, status);
    soll.push_back(spaeter);
    EXPECT_EQ(lese(pfad), gestempelt(tickdatei(kopfBytes(kopf), soll)));
}

class MergeMitFehler : public Merge {
protected:
    MergeMitFehler() { schreibe(pfad, original); }
    ~MergeMitFehler() override { io::setzeSchreibbudget(-1); }

    // Bytes a whole merge of `neu` into `original` writes, journal included.
    std::int64_t geschriebeneBytes() {
        const std::int64_t viel = std::int64_t{1} << 40;
        io::setzeSchreibbudget(viel);
        merge(neu);
        const auto n = viel - io::schreibbudget();
        io::setzeSchreibbudget(-1);
        schreibe(pfad, original);
        status.meldungen.clear();
        return n;
    }

    const std::vector<Tickdatensatz> alt = reihe(sek(9, 0, 0), sek(17, 0, 0), 2, 100);
    const Bytes original = tickdatei(kopfBytes(kopf), alt);
    const std::vector<Tickdatensatz> neu = reihe(sek(16, 0, 0), sek(16, 30, 0), 1, 200);
};

TEST_F(MergeMitFehler, FailureAtAnyPointLeavesTheFileAsItWas) {
    const std::int64_t gesamt = geschriebeneBytes();
    // In the journal, in the new records, in the kept tail, in the header after the cut.
    for (std::int64_t budget : {std::int64_t{0}, std::int64_t{100}, gesamt / 4, gesamt / 2,
                                3 * gesamt / 4, gesamt - 900, gesamt - 1}) {
        SCOPED_TRACE(budget);
        schreibe(pfad, original);
        geprueft = true;
        status.meldungen.clear();
        io::setzeSchreibbudget(budget);
        misslungen = false;
        EXPECT_EQ(merge(neu), 0);
        io::setzeSchreibbudget(-1);
        EXPECT_TRUE(misslungen);
        ASSERT_FALSE(status.meldungen.empty());
        EXPECT_EQ(status.meldungen[0].text,
                  Praefix + "Write Error.\r\nError 28\r\n" + systemFehlertext(ENOSPC));
        EXPECT_TRUE(status.meldungen[0].fett);

        // The disk stayed full for the undo too: the journal waits for the
        // next look at the file, which the writer's check will take.
        const bool journal = dateiExistiert(Journalpfad(pfad));
        EXPECT_EQ(geprueft, !journal);
        EXPECT_EQ(StelleTickdateiWiederHer(pfad), journal);
        EXPECT_EQ(lese(pfad), original);
        EXPECT_FALSE(dateiExistiert(Journalpfad(pfad)));
    }
}

TEST_F(MergeMitFehler, FailureIsUndoneAtOnceAndLiveTicksFollow) {
    const std::int64_t gesamt = geschriebeneBytes();
    // Space comes back by the time the failure is handled.
    class GibtPlatz : public Statusfaenger {
        void NeueStatusMeldung(const std::string& text, bool fett) override {
            io::setzeSchreibbudget(-1);
            Statusfaenger::NeueStatusMeldung(text, fett);
        }
    } gibtPlatz;
    std::vector<Tickdatensatz> live;
    bool schreiberGeprueft = true;
    pumpe.beiEinmal = [&](int n) {
        const Tickdatensatz t{zeit(18, 0, n), 1, 1};
        live.push_back(t);
        SchreibeTick({pfad, kopf, &schreiberGeprueft, [t] { return t; }}, status);
    };
    geprueft = true;
    io::setzeSchreibbudget(gesamt / 2);
    EXPECT_EQ(ArbeiteDatenEin(anzeige, {pfad, kopf, &geprueft, false}, neu, gibtPlatz), 0);
    ASSERT_EQ(gibtPlatz.meldungen.size(), 1u);
    ASSERT_FALSE(live.empty());
    EXPECT_EQ(lese(pfad), tickdatei(original, live));
    EXPECT_FALSE(dateiExistiert(Journalpfad(pfad)));
    EXPECT_TRUE(geprueft);
}

TEST_F(MergeMitFehler, AnyErrorIsUndoneAtOnceAndLiveTicksFollow) {
    struct Fall {
        const char* name;
        int beiLauf;  // the event run that throws: 1 before the first new record, 2 after 1000
        std::function<void()> wirf;
        std::string text;
    } faelle[] = {
        {"out of memory", 2, [] { throw std::bad_alloc(); }, "std::bad_alloc"},
        {"a length gone wrong", 1, [] { throw std::length_error("vector::_M_default_append"); },
         "vector::_M_default_append"},
        {"not a standard error", 2, [] { throw 7; }, "Unbekannter Fehler."},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        schreibe(pfad, original);
        geprueft = true;
        status.meldungen.clear();
        std::vector<Tickdatensatz> live;
        bool schreiberGeprueft = true;
        pumpe.einmalZahl = 0;
        pumpe.beiEinmal = [&](int n) {
            const Tickdatensatz t{zeit(18, 0, n), 1, 1};
            live.push_back(t);
            SchreibeTick({pfad, kopf, &schreiberGeprueft, [t] { return t; }}, status);
            if (n == f.beiLauf) f.wirf();
        };
        std::int32_t n = -1;
        EXPECT_NO_THROW(n = merge(neu));
        EXPECT_EQ(n, 0);
        ASSERT_EQ(status.meldungen.size(), 1u);
        EXPECT_EQ(status.meldungen[0].text, Praefix + f.text);
        EXPECT_TRUE(status.meldungen[0].fett);
        EXPECT_EQ(lese(pfad), tickdatei(original, live));
        EXPECT_FALSE(dateiExistiert(Journalpfad(pfad)));
        EXPECT_FALSE(detail::findeZurueckgehaltene(pfad));
    }
}

TEST_F(MergeMitFehler, LateTicksThatCannotBeAppendedWaitForTheNextTick) {
    const std::int64_t gesamt = geschriebeneBytes();
    // Space for the undo alone once the failure is reported: the stored
    // records from the first one at 16:00 on, and the header.
    const std::int64_t ab = KopfLaenge + SatzLaenge * ((sek(16, 0, 0) - sek(9, 0, 0)) / 2);
    class GibtPlatzFuerDasZurueckspielen : public Statusfaenger {
      public:
        explicit GibtPlatzFuerDasZurueckspielen(std::int64_t n) : n_(n) {}
        void NeueStatusMeldung(const std::string& text, bool fett) override {
            if (meldungen.empty()) io::setzeSchreibbudget(n_);
            Statusfaenger::NeueStatusMeldung(text, fett);
        }

      private:
        std::int64_t n_;
    } meldung(static_cast<std::int64_t>(original.size()) - ab + KopfLaenge);
    std::vector<Tickdatensatz> live;
    bool schreiberGeprueft = true;
    auto tick = [&](const Tickdatensatz& t) {
        live.push_back(t);
        SchreibeTick({pfad, kopf, &schreiberGeprueft, [t] { return t; }}, status);
    };
    pumpe.beiEinmal = [&](int n) { tick({zeit(18, 0, n), 1, 1}); };
    geprueft = true;
    io::setzeSchreibbudget(gesamt / 2);
    EXPECT_EQ(ArbeiteDatenEin(anzeige, {pfad, kopf, &geprueft, false}, neu, meldung), 0);
    pumpe.beiEinmal = nullptr;
    ASSERT_FALSE(live.empty());
    EXPECT_FALSE(dateiExistiert(Journalpfad(pfad)));  // undone at once
    EXPECT_EQ(lese(pfad), original);
    ASSERT_EQ(meldung.meldungen.size(), 3u);
    EXPECT_EQ(meldung.meldungen[1].text,
              Praefix + "Write Error.\r\nError 28\r\n" + systemFehlertext(ENOSPC));
    EXPECT_EQ(meldung.meldungen[2].text,
              std::to_string(live.size()) + " Ticks für " + pfad +
                  " werden mit dem nächsten Tick der Datei geschrieben.");

    io::setzeSchreibbudget(-1);
    tick({zeit(18, 1, 0), 2, 2});
    EXPECT_EQ(lese(pfad), tickdatei(original, live));
    EXPECT_FALSE(detail::findeZurueckgehaltene(pfad));
}

TEST_F(MergeMitFehler, LateTicksOfAFailedUndoWaitForTheRestore) {
    const std::int64_t gesamt = geschriebeneBytes();
    std::vector<Tickdatensatz> live;
    bool schreiberGeprueft = true;  // the writer would not look for a journal by itself
    auto tick = [&](const Tickdatensatz& t) {
        live.push_back(t);
        SchreibeTick({pfad, kopf, &schreiberGeprueft, [t] { return t; }}, status);
    };
    pumpe.beiEinmal = [&](int n) { tick({zeit(18, 0, n), 1, 1}); };
    geprueft = true;
    io::setzeSchreibbudget(gesamt / 2);  // full for the merge and for its undo
    EXPECT_EQ(merge(neu), 0);
    pumpe.beiEinmal = nullptr;
    ASSERT_FALSE(live.empty());
    ASSERT_TRUE(dateiExistiert(Journalpfad(pfad)));
    ASSERT_EQ(status.meldungen.size(), 3u);
    EXPECT_EQ(status.meldungen[2].text, std::to_string(live.size()) + " Ticks für " + pfad +
                                            " werden geschrieben, sobald die Datei wiederhergestellt ist.");

    // Still full: appended now, the ticks would be cut by the restore.
    tick({zeit(18, 1, 0), 2, 2});
    EXPECT_TRUE(dateiExistiert(Journalpfad(pfad)));
    EXPECT_NE(lese(pfad), original);

    // Space again: the next tick restores the file and follows the held ones.
    io::setzeSchreibbudget(-1);
    tick({zeit(18, 2, 0), 3, 3});
    EXPECT_FALSE(dateiExistiert(Journalpfad(pfad)));
    EXPECT_EQ(lese(pfad), tickdatei(original, live));
    tick({zeit(18, 3, 0), 4, 4});
    EXPECT_EQ(lese(pfad), tickdatei(original, live));  // written once

    // Held ticks that the next merge finds go in with its own late ticks.
    schreibe(pfad, original);
    live.clear();
    pumpe.beiEinmal = [&](int n) { tick({zeit(18, 0, n), 1, 1}); };
    io::setzeSchreibbudget(gesamt / 2);
    EXPECT_EQ(merge(neu), 0);
    pumpe.beiEinmal = nullptr;
    io::setzeSchreibbudget(-1);
    const auto gehalten = live;
    live.clear();
    pumpe.beiEinmal = [&](int n) { tick({zeit(18, 5, n), 5, 5}); };
    EXPECT_EQ(merge(neu), static_cast<std::int32_t>(neu.size()));
    auto soll = erwartet(alt, neu, false);
    soll.insert(soll.end(), gehalten.begin(), gehalten.end());
    soll.insert(soll.end(), live.begin(), live.end());
    EXPECT_EQ(lese(pfad), gestempelt(tickdatei(kopfBytes(kopf), soll)));
    EXPECT_FALSE(dateiExistiert(Journalpfad(pfad)));
}

TEST_F(MergeMitFehler, KilledMergeIsUndoneByTheNextLookAtTheFile) {
    const auto neuLang = reihe(sek(15, 0, 0), sek(16, 0, 0), 1, 200);
    // The child dies at its third event run, after 2000 new records.
    auto stirbtImMerge = [&] {
        schreibe(pfad, original);
        pid_t kind = ::fork();
        if (kind == 0) {
            Pumpe todesPumpe;
            todesPumpe.beiEinmal = [](int n) {
                if (n == 3) ::raise(SIGKILL);
            };
            EreignisschleifeEinsetzen e(todesPumpe);
            bool g = true;
            ArbeiteDatenEin(anzeige, {pfad, kopf, &g, false}, neuLang, status);
            ::_exit(0);
        }
        int st = 0;
        ::waitpid(kind, &st, 0);
        ASSERT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL);
        ASSERT_NE(lese(pfad), original);
        ASSERT_TRUE(dateiExistiert(Journalpfad(pfad)));
    };

    stirbtImMerge();
    EXPECT_TRUE(StelleTickdateiWiederHer(pfad));
    EXPECT_EQ(lese(pfad), original);
    EXPECT_FALSE(dateiExistiert(Journalpfad(pfad)));

    // The writer's once-per-run check restores before it appends.
    stirbtImMerge();
    const Tickdatensatz t{zeit(18, 0, 0), 1, 1};
    geprueft = false;
    SchreibeTick({pfad, kopf, &geprueft, [t] { return t; }}, status);
    EXPECT_EQ(lese(pfad), tickdatei(original, {t}));

    // So does the next merge.
    stirbtImMerge();
    EXPECT_EQ(merge(neuLang), static_cast<std::int32_t>(neuLang.size()));
    EXPECT_EQ(lese(pfad), gestempelt(tickdatei(kopfBytes(kopf), erwartet(alt, neuLang, false))));
    EXPECT_TRUE(status.meldungen.empty());
}

TEST_F(MergeMitFehler, IncompleteJournalIsThrownAway) {
    // Killed at its first event run: the journal is complete, nothing written yet.
    pid_t kind = ::fork();
    if (kind == 0) {
        Pumpe todesPumpe;
        todesPumpe.beiEinmal = [](int) { ::raise(SIGKILL); };
        EreignisschleifeEinsetzen e(todesPumpe);
        bool g = true;
        ArbeiteDatenEin(anzeige, {pfad, kopf, &g, false}, neu, status);
        ::_exit(0);
    }
    int st = 0;
    ::waitpid(kind, &st, 0);
    ASSERT_TRUE(WIFSIGNALED(st));
    const std::string journal = Journalpfad(pfad);
    const Bytes voll = lese(journal);
    ASSERT_GT(voll.size(), 900u);

    Bytes kaputt = voll;
    kaputt[kaputt.size() / 2] ^= 0x01;
    for (const Bytes& unvollstaendig : {Bytes(voll.begin(), voll.end() - 8), kaputt, Bytes{}}) {
        schreibe(journal, unvollstaendig);
        EXPECT_FALSE(StelleTickdateiWiederHer(pfad));
        EXPECT_FALSE(dateiExistiert(journal));
        EXPECT_EQ(lese(pfad), original);
    }
}

namespace {

void le(Bytes& b, std::uint64_t w, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
}

}  // namespace

TEST_F(MergeMitFehler, JournalOfAnOlderBuildIsStillRestored) {
    // "VQXJRNL1": file length, start of the saved bytes, no header, the saved
    // tail, byte-wise FNV-1a 64 of all before it. The file was cut to `start`
    // and overwritten there when the merge died.
    const std::size_t start = original.size() - 32;
    Bytes j = {'V', 'Q', 'X', 'J', 'R', 'N', 'L', '1'};
    le(j, original.size(), 8);
    le(j, start, 8);
    le(j, 0, 8);
    j.insert(j.end(), original.begin() + static_cast<long>(start), original.end());
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint8_t c : j) h = (h ^ c) * 1099511628211ull;
    le(j, h, 8);

    Bytes beschaedigt(original.begin(), original.begin() + static_cast<long>(start));
    beschaedigt.insert(beschaedigt.end(), 48, 0xEE);
    const std::string journal = Journalpfad(pfad);

    schreibe(pfad, beschaedigt);
    schreibe(journal, j);
    EXPECT_TRUE(StelleTickdateiWiederHer(pfad));
    EXPECT_EQ(lese(pfad), original);
    EXPECT_FALSE(dateiExistiert(journal));

    // The same bytes under the current magic do not check: thrown away, file untouched.
    j[7] = '2';
    schreibe(pfad, beschaedigt);
    schreibe(journal, j);
    EXPECT_FALSE(StelleTickdateiWiederHer(pfad));
    EXPECT_EQ(lese(pfad), beschaedigt);
    EXPECT_FALSE(dateiExistiert(journal));
}

// A back-fill for the gap since 10:00 meets the live stream of a subscription
// whose first trade the file took at 12:00:00.500. History stamps whole
// seconds, the stream milliseconds; both come from the source's clock, which
// may be anywhere against the PC's. Trades made before the subscription look
// like the stream's first (same second, price and size): history's trades
// are written in full, the stream's copies of its last two go, and every
// trade stands once; the PC's clock changes nothing.
TEST_F(Merge, HistoryMeetsTheStreamAtItsFirstLiveRecord) {
    const double ms = AufloesungMillisekunde;
    const auto vorher = reihe(sek(9, 0, 0), sek(10, 0, 0), 60, 100);
    // Made before the subscription: history's alone.
    const std::vector<Tickdatensatz> vorAbo = {{zeit(11, 59, 59), 6, 2}, {zeit(12, 0, 0), 8, 1}, {zeit(12, 0, 0), 8, 1}};
    const std::vector<Tickdatensatz> live = {
        {zeit(12, 0, 0) + 500 * ms, 8, 1}, {zeit(12, 0, 1) + 200 * ms, 9, 2}, {zeit(12, 0, 9), 10, 4}};
    auto historie = zusammen(reihe(sek(10, 0, 30), sek(11, 59, 0), 30, 200), vorAbo);
    historie.push_back({zeit(12, 0, 0), 8, 1});  // the stream's first trade
    historie.push_back({zeit(12, 0, 1), 9, 2});  // the stream's
    const Tickdatensatz spaetNeu{zeit(12, 0, 10) + 100 * ms, 12, 1};
    const Tickdatensatz nachher{zeit(12, 0, 12), 13, 1};

    for (const int pcVersatz : {-20, -3, 0, 3, 20}) {  // the PC's clock against the source's
        SCOPED_TRACE(pcVersatz);
        uhr.setzeLokal(zeit(12, 0, 10) + pcVersatz * AufloesungSekunde);
        status.meldungen.clear();
        schreibe(pfad, tickdatei(kopfBytes(kopf), vorher));
        geprueft = false;
        bool schreiberGeprueft = false;
        Nahtstelle naht(AufloesungSekunde);
        const auto liveTick = [&](const Tickdatensatz& t) {
            return SchreibeTick({pfad, kopf, &schreiberGeprueft, [t] { return t; }, {}, true, nullptr, &naht}, status);
        };
        for (const auto& t : live) ASSERT_TRUE(liveTick(t));
        EXPECT_DOUBLE_EQ(naht.liveAb(), live[0].Zeitpunkt);

        // During the merge a new trade comes.
        pumpe.einmalZahl = 0;
        pumpe.beiEinmal = [&](int n) {
            if (n == 1) {
                EXPECT_TRUE(liveTick(spaetNeu));
            }
        };
        MergeZiel ziel{pfad, kopf, &geprueft, false};
        ziel.naht = &naht;
        ziel.historieBis = zeit(12, 0, 5);
        EXPECT_EQ(ArbeiteDatenEin(anzeige, ziel, historie, status), static_cast<std::int32_t>(historie.size()));
        // After it the stream goes on, alone and in a batch.
        EXPECT_TRUE(liveTick(nachher));
        const std::vector<Tickdatensatz> stapel = {{zeit(12, 0, 13), 14, 1}};
        EXPECT_TRUE(SchreibeTicks({pfad, kopf, &schreiberGeprueft, true, &naht}, stapel.data(), stapel.size(), status));

        // The two trades both roads hold keep the stream's finer stamps.
        auto gestempelt = historie;
        gestempelt[gestempelt.size() - 2].Zeitpunkt = live[0].Zeitpunkt;
        gestempelt.back().Zeitpunkt = live[1].Zeitpunkt;
        auto soll = zusammen(vorher, gestempelt);
        soll.push_back(live[2]);
        soll.push_back(spaetNeu);
        soll.push_back(nachher);
        soll.push_back(stapel[0]);
        EXPECT_EQ(saetzeAus(lese(pfad)), soll);
        ASSERT_EQ(status.meldungen.size(), 1u);
        EXPECT_EQ(status.meldungen[0].text, "2 Ticks für " + pfad +
                                                " nicht geschrieben: der Nachtrag hatte sie schon gespeichert");
    }
}

// The connection came back at 12:05: the new subscription's stream begins
// with the last trade again (12:00:10), which the earlier stream wrote
// already, and the back-fill over the outage meets it there. Each trade once.
TEST_F(Merge, ALastTradeSentAgainByANewSubscriptionStandsOnce) {
    const auto frueher = reihe(sek(11, 59, 0), sek(12, 0, 10), 5, 100);  // the earlier stream
    const Tickdatensatz wieder = frueher.back();
    const Tickdatensatz neuer{zeit(12, 5, 1), 3, 1};
    // An earlier stream's trade of the junction's second that history lacks
    // (its answer ended before): it stays, and so does the trade sent again,
    // which history did not reach.
    const Tickdatensatz ohneHistorie{zeit(12, 0, 10), 4, 2};
    struct Fall {
        const char* name;
        std::vector<Tickdatensatz> gespeichert, historie;
        double historieBis;
        std::vector<Tickdatensatz> soll;
    } faelle[] = {
        {"history from before the outage", frueher, frueher, zeit(12, 5, 0), zusammen(frueher, {neuer})},
        {"history of the junction's second alone", frueher, {wieder}, zeit(12, 5, 0), zusammen(frueher, {neuer})},
        {"an answer that ended before", zusammen(frueher, {ohneHistorie}), {frueher.front()}, frueher.front().Zeitpunkt,
         zusammen(frueher, {ohneHistorie, wieder, neuer})},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        schreibe(pfad, tickdatei(kopfBytes(kopf), f.gespeichert));
        bool g = false;
        Nahtstelle naht(AufloesungSekunde);  // the new subscription's
        for (const auto& t : {wieder, neuer})
            ASSERT_TRUE(SchreibeTick({pfad, kopf, &g, [t] { return t; }, {}, true, nullptr, &naht}, status));
        MergeZiel ziel{pfad, kopf, &geprueft, false};
        ziel.naht = &naht;
        ziel.historieBis = f.historieBis;
        ArbeiteDatenEin(anzeige, ziel, f.historie, status);
        EXPECT_EQ(saetzeAus(lese(pfad)), f.soll);
    }
}

// After a merge written before the stream began, the writer leaves out only
// history's copies, in order. A clock stepped back, the fall-back of daylight
// saving or a lowered time correction stamp live ticks that are no next
// trade of history: every one of them is written.
TEST_F(Merge, NoClockStepSilencesAFileAfterAMerge) {
    const double ms = AufloesungMillisekunde;
    const auto historie = reihe(sek(11, 0, 0), sek(11, 59, 59), 1, 200);
    const Tickdatensatz letzter = historie.back();
    struct Fall {
        const char* name;
        Tickdatensatz tick;
        bool geschrieben;
    } faelle[] = {
        {"the clock stepped back 300 s", {zeit(11, 55, 0) + 300 * ms, 5, 1}, true},
        {"an hour back (daylight saving)", {zeit(11, 0, 30), 6, 1}, true},
        {"the time correction lowered by 2 s", {zeit(11, 59, 58) + 700 * ms, 7, 1}, true},
        {"history's last trade at another price", {letzter.Zeitpunkt, letzter.Kurs + 1, letzter.Volumen}, true},
        {"history's last trade with another volume", {letzter.Zeitpunkt, letzter.Kurs, letzter.Volumen + 1}, true},
        {"history's trade of an older second (the stream begins there)", historie[historie.size() - 5], false},
        {"history's last trade again", letzter, false},
        {"history's last trade again at the stream's milliseconds", {letzter.Zeitpunkt + 400 * ms, letzter.Kurs, letzter.Volumen}, false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        status.meldungen.clear();
        schreibe(pfad, tickdatei(kopfBytes(kopf), {}));
        Nahtstelle naht(AufloesungSekunde);
        naht.setzeQuellzeit(zeit(12, 0, 0));
        MergeZiel ziel{pfad, kopf, &geprueft, false};
        ziel.naht = &naht;
        ziel.historieBis = zeit(12, 0, 0);
        ASSERT_EQ(ArbeiteDatenEin(anzeige, ziel, historie, status), static_cast<std::int32_t>(historie.size()));
        bool g = true;
        EXPECT_TRUE(SchreibeTick({pfad, kopf, &g, [&] { return f.tick; }, {}, true, nullptr, &naht}, status));
        auto soll = historie;
        if (f.geschrieben) soll.push_back(f.tick);
        EXPECT_EQ(saetzeAus(lese(pfad)), soll);
    }
}

// A back-fill of a subscribed title over a hole in its stream (a lost farm
// between 12:05 and 12:35): the user's answer replaces what its span holds,
// the automatic one finds the stream's trades in history with the ones it
// missed between them; either way the hole is filled, and the live ticks that
// come meanwhile stay.
TEST_F(Merge, AManualBackfillFillsAHoleAfterTheSubscription) {
    const auto liveVorher = reihe(sek(12, 0, 0), sek(12, 5, 0), 5, 100);
    // The last one made after the source answered, in the answer's last second (the source stamps whole seconds).
    const auto liveNachher = zusammen(reihe(sek(12, 35, 0), sek(12, 40, 0), 5, 100),
                                      {{zeit(12, 40, 0), 7, 1}});
    const auto historie = reihe(sek(12, 0, 0), sek(12, 40, 0), 5, 100);  // every trade, in whole seconds
    const Tickdatensatz waehrend{zeit(12, 40, 2), 1, 1};
    for (const bool ganz : {false, true}) {
        SCOPED_TRACE(ganz ? "asked by the user" : "automatic");
        status.meldungen.clear();
        schreibe(pfad, tickdatei(kopfBytes(kopf), {}));
        Nahtstelle naht(AufloesungSekunde);
        bool g = true;
        for (const auto& t : zusammen(liveVorher, liveNachher))
            ASSERT_TRUE(SchreibeTick({pfad, kopf, &g, [t] { return t; }, {}, true, nullptr, &naht}, status));
        pumpe.einmalZahl = 0;
        pumpe.beiEinmal = [&](int n) {
            if (n == 1) {
                EXPECT_TRUE(SchreibeTick({pfad, kopf, &g, [&] { return waehrend; }, {}, true, nullptr, &naht}, status));
            }
        };
        MergeZiel ziel{pfad, kopf, &geprueft, false};
        ziel.naht = &naht;
        ziel.ganzeAntwort = ganz;
        const std::int32_t n = ArbeiteDatenEin(anzeige, ziel, historie, status);
        EXPECT_EQ(n, static_cast<std::int32_t>(historie.size()));
        EXPECT_EQ(saetzeAus(lese(pfad)), zusammen(historie, {liveNachher.back(), waehrend}));
    }
}

// A merge without a junction: a tick stamped before the merged history that
// comes while it runs (the first turn, the last turn) still goes in by time.
TEST_F(Merge, ALateTickStampedBeforeTheHistoryGoesInByTime) {
    const auto alt = reihe(sek(9, 0, 0), sek(17, 0, 0), 2, 100);
    const auto neu = reihe(sek(15, 0, 0), sek(16, 0, 0), 1, 200);  // four event runs
    struct Fall {
        const char* name;
        int beiLauf;
        Tickdatensatz tick;
    } faelle[] = {
        {"before the history, at the first turn", 1, {zeit(14, 30, 1), 1, 1}},
        {"before the history, at the last turn", 4, {zeit(14, 30, 1), 1, 1}},
        {"inside the history, at the last turn", 4, {zeit(15, 10, 0), 2, 1}},
        {"after the history", 2, {zeit(16, 30, 1), 3, 1}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        schreibe(pfad, tickdatei(kopfBytes(kopf), alt));
        geprueft = false;
        bool g = true;
        pumpe.einmalZahl = 0;
        pumpe.beiEinmal = [&](int n) {
            if (n == f.beiLauf) {
                EXPECT_TRUE(SchreibeTick({pfad, kopf, &g, [&] { return f.tick; }}, status));
            }
        };
        EXPECT_EQ(merge(neu), static_cast<std::int32_t>(neu.size()));
        auto soll = erwartet(alt, neu, false);
        soll.insert(std::upper_bound(soll.begin(), soll.end(), f.tick,
                                     [](const auto& a, const auto& b) { return a.Zeitpunkt < b.Zeitpunkt; }),
                    f.tick);
        const auto ist = saetzeAus(lese(pfad));
        ASSERT_EQ(ist.size(), soll.size());
        for (std::size_t i = 0; i < ist.size(); ++i)
            ASSERT_EQ(ist[i], soll[i]) << i << " " << (ist[i].Zeitpunkt - zeit(0,0,0))*86400 << " " << (soll[i].Zeitpunkt - zeit(0,0,0))*86400;
        EXPECT_TRUE(status.meldungen.empty());
    }
}

// A stream stamped on arrival by this PC's clock, the clock set back while
// it ran: its stored stamps step back. A trade that comes during the merge
// came after all of them, so it follows them; placed by its stamp it went in
// among the earlier clock's records of its second, and a later back-fill
// read it as one of those (made before the step). Where the stream is
// stamped by its source, a late tick still goes in by its stamp.
TEST_F(Merge, ALateTickOfAStreamStampedOnArrivalFollowsItsStoredRecords) {
    const auto vorher = reihe(sek(9, 0, 0), sek(10, 0, 0), 60, 100);
    const auto historie = reihe(sek(10, 0, 30), sek(11, 59, 0), 30, 200);
    // Stamped from 12:00:00 on, then the clock set back 5 s at 12:00:04.
    const std::vector<Tickdatensatz> live = {{zeit(12, 0, 0), 8, 1}, {zeit(12, 0, 2), 9, 2}, {zeit(12, 0, 3), 10, 3},
                                             {zeit(12, 0, 4), 11, 4}, {zeit(11, 59, 59), 12, 5},
                                             {zeit(12, 0, 1), 13, 6}};
    const Tickdatensatz spaet{zeit(12, 0, 2), 14, 7};
    for (const bool ankunft : {true, false}) {
        SCOPED_TRACE(ankunft ? "stamped on arrival" : "stamped by its source");
        uhr.setzeLokal(zeit(12, 0, 2));
        status.meldungen.clear();
        schreibe(pfad, tickdatei(kopfBytes(kopf), vorher));
        geprueft = false;
        bool schreiberGeprueft = false;
        Nahtstelle naht(AufloesungSekunde);
        if (ankunft) naht.stempeltBeiAnkunft();
        const auto liveTick = [&](const Tickdatensatz& t) {
            return SchreibeTick({pfad, kopf, &schreiberGeprueft, [t] { return t; }, {}, true, nullptr, &naht}, status);
        };
        for (const auto& t : live) ASSERT_TRUE(liveTick(t));
        pumpe.einmalZahl = 0;
        pumpe.beiEinmal = [&](int n) {
            if (n == 1) {
                EXPECT_TRUE(liveTick(spaet));
            }
        };
        MergeZiel ziel{pfad, kopf, &geprueft, false};
        ziel.naht = &naht;
        ziel.historieBis = zeit(11, 59, 30);
        EXPECT_EQ(ArbeiteDatenEin(anzeige, ziel, historie, status), static_cast<std::int32_t>(historie.size()));
        pumpe.beiEinmal = nullptr;
        auto soll = zusammen(zusammen(vorher, historie), live);
        if (ankunft)
            soll.push_back(spaet);
        else
            soll.insert(soll.end() - 4, spaet);  // before the first stored record of a later second
        EXPECT_EQ(saetzeAus(lese(pfad)), soll);
    }
}

// A progress view that lets events run: the ticks that come through it go
// in as those of the merge's own turns do, none lost.
TEST_F(Merge, TicksThatComeThroughTheProgressViewAreKept) {
    const auto alt = reihe(sek(9, 0, 0), sek(17, 0, 0), 2, 100);
    struct Schreibende : Fortschrittsanzeige {
        std::function<void()> tick;
        void setzeMaximum(float) override { tick(); }
        void setzeWert(float) override { tick(); }
        void setzeAbbruchAktiv(bool) override { tick(); }
    } ansicht;
    for (const int bis : {sek(15, 5, 0), sek(16, 0, 0)}) {  // without an event turn, with four
        SCOPED_TRACE(bis);
        schreibe(pfad, tickdatei(kopfBytes(kopf), alt));
        const auto neu = reihe(sek(15, 0, 0), bis, 1, 200);
        std::vector<Tickdatensatz> live;
        bool g = true;
        ansicht.tick = [&] {
            const Tickdatensatz t{zeit(17, 0, 1) + live.size() * AufloesungSekunde, 1, 1};
            live.push_back(t);
            EXPECT_TRUE(SchreibeTick({pfad, kopf, &g, [t] { return t; }}, status));
        };
        EXPECT_EQ(ArbeiteDatenEin(ansicht, {pfad, kopf, &geprueft, false}, neu, status),
                  static_cast<std::int32_t>(neu.size()));
        ansicht.tick = [] {};
        const Tickdatensatz spaeter{zeit(18, 0, 0), 2, 1};  // those held go in ahead of it
        EXPECT_TRUE(SchreibeTick({pfad, kopf, &g, [&] { return spaeter; }}, status));
        EXPECT_EQ(saetzeAus(lese(pfad)), zusammen(zusammen(erwartet(alt, neu, false), live), {spaeter}));
    }
}

// A merge that fails is undone and claims nothing: a live tick equal to one
// of its records is still written, since history did not reach the file.
TEST_F(MergeMitFehler, AnUndoneMergeLeavesEveryLiveTick) {
    Nahtstelle naht(AufloesungSekunde);
    io::setzeSchreibbudget(SatzLaenge * 10);
    MergeZiel ziel{pfad, kopf, &geprueft, false};
    ziel.naht = &naht;
    EXPECT_EQ(ArbeiteDatenEin(anzeige, ziel, neu, status), 0);
    io::setzeSchreibbudget(-1);
    EXPECT_EQ(lese(pfad), original);
    bool g = true;
    EXPECT_TRUE(SchreibeTick({pfad, kopf, &g, [&] { return neu.back(); }, {}, true, nullptr, &naht}, status));
    EXPECT_EQ(saetzeAus(lese(pfad)).back(), neu.back());
}

TEST(Nahtstelle, TheJunctionComesFromTheData) {
    const double ms = AufloesungMillisekunde;
    Tickdatensatz erster{zeit(12, 0, 5) + 300 * ms, 10, 1};
    struct Fall {
        const char* name;
        double quellzeit;
        bool live;
        double liveAb;
    } faelle[] = {
        {"nothing known", 0, false, 0},
        {"the source's time", zeit(12, 0, 5) + 100 * ms, false, zeit(12, 0, 5) + 100 * ms},
        {"the first live record, over the source's time", zeit(12, 0, 2), true, erster.Zeitpunkt},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Nahtstelle naht(AufloesungSekunde);
        naht.setzeQuellzeit(f.quellzeit);
        if (f.live) {
            auto s = erster;
            EXPECT_TRUE(naht.nimmLive(s));
        }
        EXPECT_DOUBLE_EQ(naht.liveAb(), f.liveAb);
        naht.neuesAbo();
        EXPECT_EQ(naht.liveAb(), 0);
    }

    // History asked before the stream that ended before the first live
    // record, or inside its second (the stream began somewhere in it),
    // leaves a span to ask for.
    Nahtstelle naht(AufloesungSekunde);
    EXPECT_FALSE(naht.fehlt(zeit(12, 0, 0)));
    naht.nimmLive(erster);
    EXPECT_FALSE(naht.fehlt(zeit(12, 0, 6)));
    EXPECT_EQ(naht.fehlt(zeit(12, 0, 5)), (Zeitspanne{zeit(12, 0, 5), erster.Zeitpunkt}));
    EXPECT_EQ(naht.fehlt(zeit(12, 0, 5) + 500 * ms), (Zeitspanne{zeit(12, 0, 5) + 500 * ms, zeit(12, 0, 5) + 500 * ms}));
    const auto luecke = naht.fehlt(zeit(12, 0, 1) + 800 * ms);
    ASSERT_TRUE(luecke);
    EXPECT_EQ(*luecke, (Zeitspanne{zeit(12, 0, 1) + 800 * ms, erster.Zeitpunkt}));
}

TEST(Nahtstelle, WholeSecondsOfAMoment) {
    const double tag = oleDatum(2024, 4, 15);
    const double sekunde = 1.0 / 86400.0;
    struct Fall {
        const char* name;
        double ole;
        double von;  // seconds of the day
    } faelle[] = {
        {"a whole second", tag + 43200 * sekunde, 43200},
        {"500 ms into it", tag + 43200.5 * sekunde, 43200},
        {"1 ms into it", tag + 43200.001 * sekunde, 43200},
        {"1 ms before the next", tag + 43200.999 * sekunde, 43200},
        // The same second made by other arithmetic.
        {"a whole second from its parts", oleDatum(2024, 4, 15) + oleZeit(12, 0, 0), 43200},
        {"a whole second a hair below", tag + 43200 * sekunde - 1e-11, 43200},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_NEAR((GanzeSekundeVon(f.ole) - tag) * 86400.0, f.von, 1e-6);
    }
    EXPECT_FALSE(VorNahtstelle(tag + 43200 * sekunde - 1e-11, tag + 43200 * sekunde));
    EXPECT_TRUE(VorNahtstelle(tag + 43199.999 * sekunde, tag + 43200 * sekunde));
    EXPECT_FALSE(VorNahtstelle(tag, 0));
}

namespace {

// A scripted seam: live ticks, a request's stream state, merges. What the
// file holds and what the one status line counts.
struct Naht {
    struct Antwort {
        std::vector<Tickdatensatz> historie;
        double historieBis = 0;
        int gefragt = -1;  // which request's state goes with it (-1: none)
        bool ganz = false;
        std::vector<Zeitspanne> spannen = {};  // none: from its first record to its last
    };
    std::vector<std::variant<Tickdatensatz, int, Antwort>> schritte;  // int: 0 a request, 1 a new subscription
    std::vector<Tickdatensatz> soll;
    std::size_t ausgelassen = 0, unentschieden = 0;
};

}  // namespace

// Where the data decide, the seam decides; where they cannot, the trade is
// kept and counted, never lost.
TEST_F(Merge, TheSeamDecidesWhatTheDataDecideAndCountsTheRest) {
    const double s = AufloesungSekunde;
    const Tickdatensatz t{zeit(12, 0, 5), 100, 1};  // five equal trades of one second
    const Tickdatensatz davor{zeit(12, 0, 4), 99, 3}, danach{zeit(12, 0, 6), 101, 2};
    const Tickdatensatz still{zeit(11, 40, 0), 98, 7};  // a quiet title's last trade
    // The stream stamps milliseconds, history whole seconds; asked at 12:00:05.500.
    const double halb = zeit(12, 0, 5) + 500 * AufloesungMillisekunde;
    const Tickdatensatz t1{zeit(12, 0, 5) + 100 * AufloesungMillisekunde, 100, 1},
        t4{zeit(12, 0, 5) + 400 * AufloesungMillisekunde, 100, 1};
    const auto mal = [](const Tickdatensatz& x, int n) { return std::vector<Tickdatensatz>(n, x); };
    const auto und = [](std::vector<Tickdatensatz> a, const std::vector<Tickdatensatz>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<std::pair<const char*, Naht>> faelle;
    // Asked after the stream's third of five equal trades, the fourth came
    // before the merge: history's five and the stream's fourth and fifth may
    // be the same trades or later ones of the second.
    // The stream delivers in order: history asked after its third holds its
    // fourth and fifth where it holds five.
    faelle.push_back({"five equal trades, history of five", {{davor, t, t, t, 0, t, Naht::Antwort{und({davor}, mal(t, 5)), 0, 0}, t},
                                                             und({davor}, mal(t, 5)), 6, 0}});
    faelle.push_back({"five equal trades, history of four", {{davor, t, t, t, 0, t, Naht::Antwort{und({davor}, mal(t, 4)), 0, 0}, t, danach},
                                                             und(und({davor}, mal(t, 5)), {danach}), 5, 0}});
    // Begun inside the second, the stream's first trades may be any of
    // history's of that second.
    faelle.push_back({"five equal trades, the stream begun in their second", {{t, t, t, 0, t, Naht::Antwort{und({davor}, mal(t, 5)), 0, 0}, t},
                                                             und({davor}, mal(t, 7)), 3, 2}});
    // History up to the source's now, minutes after a quiet title's last
    // trade, merged before the new subscription sends that trade again.
    faelle.push_back({"a quiet title's last trade sent again", {{1, Naht::Antwort{{still}, zeit(11, 45, 0)}, still, danach},
                                                                {still, danach}, 1, 0}});
    // The user's answer asked after the stream's three trades of its last
    // second holds them.
    faelle.push_back({"the user's answer asked after the stream's trades", {{t, t, t, 0, Naht::Antwort{und({davor}, mal(t, 3)), 0, 0, true}, danach},
                                                                             und(und({davor}, mal(t, 3)), {danach}), 0, 0}});
    // A stream's trade stamped finer than the second, before history's end,
    // was made while history ran: history holds it, though the second holds
    // an equal trade before the stream began. So for an automatic answer
    // asked without the stream's state, and for the user's answer over the
    // stream's first second.
    faelle.push_back({"finer stamps before history's end", {{t1, t4, Naht::Antwort{und({davor}, mal(t, 3)), halb}, danach},
                                                            {davor, t, t1, t4, danach}, 2, 0}});
    faelle.push_back({"finer stamps before the user's answer's end",
                      {{t1, t4, Naht::Antwort{und({davor}, mal(t, 3)), halb, -1, true, {{davor.Zeitpunkt, halb}}}, danach},
                       {davor, t1, t4, t4, danach}, 0, 0}});
    // An answer for what lay after an earlier one (asked from the millisecond
    // after its end), merged while the stream still lags inside the earlier
    // one: the stream's next trades are the earlier answer's, then this one's.
    {
        const Tickdatensatz a{zeit(12, 0, 1), 100, 1}, b{zeit(12, 0, 2), 101, 1}, c{zeit(12, 0, 3), 102, 1},
            d{zeit(12, 0, 4), 103, 1};
        faelle.push_back({"a later answer while the stream lags inside an earlier one",
                          {{a, 0, Naht::Antwort{{a, b, c}, c.Zeitpunkt, 0},
                            Naht::Antwort{{d}, zeit(12, 0, 5), -1, false, {{c.Zeitpunkt + AufloesungMillisekunde, zeit(12, 0, 5)}}},
                            b, c, d},
                           {a, b, c, d}, 4, 0}});
    }
    // The user's span reaches past what its history holds (asked up to this
    // PC's clock, ahead of the source's): of history's last second the
    // stream's trade history lacks stays, and what lies after it.
    {
        const Tickdatensatz a{zeit(12, 0, 4), 100, 1}, b{zeit(12, 0, 5), 101, 1}, c{zeit(12, 0, 5), 102, 1},
            d{zeit(12, 0, 6), 103, 1};
        faelle.push_back({"the user's span past its history's end",
                          {{a, b, c, Naht::Antwort{{a, b}, halb, -1, true, {{a.Zeitpunkt, zeit(12, 0, 7)}}}, d},
                           {a, b, c, d}, 0, 0}});
    }
    // The user's answer asked after the title was switched off and on twice:
    // the last subscription began in history's last second, and all it
    // delivered came before the request, so history holds it.
    {
        const Tickdatensatz a{zeit(12, 0, 5), 100, 1}, b{zeit(12, 0, 5), 102, 4};
        const Tickdatensatz a3{a.Zeitpunkt + 370 * AufloesungMillisekunde, 100, 1},
            b8{b.Zeitpunkt + 814 * AufloesungMillisekunde, 102, 4};
        faelle.push_back({"the user's answer asked after a subscription renewed twice",
                          {{davor, 1, a, b, 1, 0, Naht::Antwort{{davor, a3, b8}, 0, 0, true}, danach},
                           {davor, a3, b8, danach}, 0, 0}});
    }
    // The user's span begins a few milliseconds before a whole second (its
    // start time's tolerance), history's first trade in the second before,
    // which the stream holds at that second's start: a stream that went on
    // past that second holds its last trades, so its record is history's
    // copy; one that ends in it may hold an earlier trade (kept, counted).
    {
        const Tickdatensatz tH{zeit(12, 0, 5) + 994 * AufloesungMillisekunde, 100, 1},
            dH{zeit(12, 0, 6) + 100 * AufloesungMillisekunde, 101, 2};
        const std::vector<Zeitspanne> ab{{zeit(12, 0, 5) + 991 * AufloesungMillisekunde, zeit(12, 0, 7)}};
        faelle.push_back({"the user's span begun inside a second the stream went past",
                          {{davor, t, danach, Naht::Antwort{{tH, dH}, 0, -1, true, ab}}, {davor, tH, dH}, 0, 0}});
        faelle.push_back({"the user's span begun inside the second the stream ends in",
                          {{davor, t, Naht::Antwort{{tH, dH}, 0, -1, true, ab}}, {davor, t, tH, dH}, 0, 1}});
        // Two subscriptions later those records are the file's older ones,
        // which may have had an outage inside that second: kept, counted.
        const Tickdatensatz spaeter{zeit(12, 0, 8), 104, 1};
        faelle.push_back({"the user's span begun inside a second of the file's older records",
                          {{davor, t, danach, 1, spaeter, 1, Naht::Antwort{{tH, dH}, 0, -1, true, ab}},
                           {davor, t, tH, dH, spaeter}, 0, 1}});
    }
    // A renewal lost three of four equal trades of one second; the new
    // stream's one is history's last of them (history holds what the stream
    // had delivered), not its first, so only it takes the stream's stamp: the
    // three keep their whole second, and a user's answer ending inside that
    // second after them finds them in its span.
    {
        const Tickdatensatz t8{zeit(12, 0, 5) + 794 * AufloesungMillisekunde, 100, 1};
        const double bis = zeit(12, 0, 5) + 639 * AufloesungMillisekunde;
        const std::vector<std::variant<Tickdatensatz, int, Naht::Antwort>> erneuert{
            davor, 1, t8, 0, Naht::Antwort{und({davor}, mal(t, 4)), 0, 0}};
        faelle.push_back({"equal trades lost at a renewal", {erneuert, {davor, t, t, t, t8}, 2, 0}});
        auto mitDemNutzer = erneuert;
        mitDemNutzer.push_back(Naht::Antwort{und({davor}, mal(t, 3)), bis, -1, true, {{davor.Zeitpunkt, bis}}});
        faelle.push_back({"equal trades lost at a renewal, then the user's answer over them", {mitDemNutzer, {davor, t, t, t, t8}, 2, 0}});
    }
    // A renewal whose stream begins with the last one's last trade sent
    // again, then an answer asked after both that holds all of them: each
    // trade keeps its stream's finer stamp, those before the one sent again too.
    {
        const auto ms = [](int n) { return zeit(12, 0, 5) + n * AufloesungMillisekunde; };
        const Tickdatensatz a{ms(100), 101, 1}, b{ms(300), 100, 1}, c{ms(400), 102, 1};
        const Tickdatensatz a5{zeit(12, 0, 5), 101, 1}, b5{zeit(12, 0, 5), 100, 1}, c5{zeit(12, 0, 5), 102, 1};
        faelle.push_back({"the trade sent again at a renewal between the copies",
                          {{a, b, 1, b, c, 0, Naht::Antwort{{a5, b5, c5}, 0, 0}}, {a, b, c}, 4, 0}});
    }
    // The user's answer over a later second writes history after the
    // stream's records of its first second; an answer asked before the
    // stream began, merged after, ends in that second. Its trade there may
    // be the stream's first or one before it: the stream's stay, counted.
    faelle.push_back({"an earlier answer over the stream's first second after the user's answer over a later one",
                      {{0, t, t, danach, Naht::Antwort{{danach}, 0, -1, true, {{danach.Zeitpunkt, danach.Zeitpunkt}}},
                        Naht::Antwort{{davor, t}, 0, 0, false, {{davor.Zeitpunkt, t.Zeitpunkt}}}},
                       {davor, t, t, t, danach}, 0, 1}});
    // So after a renewal, where the stream delivered one trade there and
    // history holds two equal ones: it may be history's last or one after it.
    faelle.push_back({"an earlier answer over the stream's first second after the user's answer and a renewal",
                      {{0, t, danach, Naht::Antwort{{danach}, 0, -1, true, {{danach.Zeitpunkt, danach.Zeitpunkt}}}, 1,
                        Naht::Antwort{{davor, t, t}, 0, 0, false, {{davor.Zeitpunkt, t.Zeitpunkt}}}},
                       {davor, t, t, t, danach}, 0, 1}});
    // Asked after the stream delivered its records of that second, the
    // answer holds them: the stored ones there are history's in order, as
    // far as they agree (the stream missed a trade after the earlier run's).
    {
        const Tickdatensatz a{zeit(12, 0, 5), 100, 1}, m{zeit(12, 0, 5), 101, 5}, b{zeit(12, 0, 5), 102, 2};
        faelle.push_back({"an answer asked after the stream's first second, after the user's answer over a later one",
                          {{davor, a, 1, b, 0, danach, 0, Naht::Antwort{{danach}, 0, 1, true, {{danach.Zeitpunkt, danach.Zeitpunkt}}},
                            Naht::Antwort{{davor, a, m, b}, 0, 0, false, {{davor.Zeitpunkt, b.Zeitpunkt}}}},
                           {davor, a, m, b, b, danach}, 0, 1}});
    }
    // An earlier run's trades of a second, then a subscription that began in
    // it, its record losing its place to the user's answer over a later
    // second: an answer asked in that subscription ends in the second and
    // holds a trade between the two. The earlier run's are the second's
    // first trades; the stream's one may be any of history's there.
    {
        const Tickdatensatz a1{zeit(12, 0, 5), 100, 1}, a2{zeit(12, 0, 5), 100, 2}, b{zeit(12, 0, 5), 102, 2},
            c{zeit(12, 0, 8), 103, 1};
        faelle.push_back({"an earlier run's trades and a lost subscription's first in a second",
                          {{a1, a2, 1, b, 0, 1, c, 0, Naht::Antwort{{c}, 0, 1, true, {{c.Zeitpunkt, c.Zeitpunkt}}},
                            Naht::Antwort{{a1, a2, a1, b}, 0, 0, false, {{davor.Zeitpunkt, b.Zeitpunkt}}}},
                           {a1, a2, a1, b, b, c}, 0, 1}});
    }
    // The stream's trade may be history's first of three equal ones or one
    // after its end; two answers for later seconds extend that check, then
    // a renewal: the new stream may begin anywhere, also past history's
    // end. Its trades of history's last second are kept, each counted.
    {
        const Tickdatensatz u{zeit(12, 0, 7), 102, 1};
        const double ende7 = zeit(12, 0, 7) + 800 * AufloesungMillisekunde;
        faelle.push_back({"a stream past an answer's end, two answers for later seconds, then a renewal",
                          {{t, Naht::Antwort{und({davor}, mal(t, 2)), halb, -1, false, {{davor.Zeitpunkt, halb}}},
                            Naht::Antwort{und(und({davor}, mal(t, 3)), mal(u, 2)), ende7 - 300 * AufloesungMillisekunde, -1,
                                          false, {{davor.Zeitpunkt, ende7 - 300 * AufloesungMillisekunde}}},
                            1, Naht::Antwort{und(mal(t, 3), mal(u, 3)), ende7, -1, false, {{t.Zeitpunkt, ende7}}}, u, u, u},
                           und(und({davor}, mal(t, 3)), mal(u, 6)), 1, 4}});
    }
    for (const auto& [name, f] : faelle) {
        SCOPED_TRACE(name);
        schreibe(pfad, tickdatei(kopfBytes(kopf), {}));
        status.meldungen.clear();
        geprueft = false;
        bool schreiberGeprueft = false;
        Nahtstelle naht(s);
        std::vector<Nahtstelle::Anfragestand> staende;
        for (const auto& schritt : f.schritte) {
            if (const auto* live = std::get_if<Tickdatensatz>(&schritt)) {
                const Tickdatensatz x = *live;
                ASSERT_TRUE(SchreibeTick({pfad, kopf, &schreiberGeprueft, [x] { return x; }, {}, true, nullptr, &naht}, status));
            } else if (const auto* art = std::get_if<int>(&schritt)) {
                if (*art == 0) staende.push_back(naht.anfrageGesendet());
                else naht.neuesAbo();
            } else {
                const auto& a = std::get<Naht::Antwort>(schritt);
                MergeZiel ziel{pfad, kopf, &geprueft, false};
                ziel.naht = &naht;
                ziel.historieBis = a.historieBis;
                ziel.ganzeAntwort = a.ganz;
                ziel.spannen = a.spannen;
                if (a.gefragt >= 0) ziel.anfrage = staende[static_cast<std::size_t>(a.gefragt)];
                ArbeiteDatenEin(anzeige, ziel, a.historie, status);
            }
        }
        naht.neuesAbo();
        if (const auto z = naht.nimmZaehler(); !z.leer()) status.NeueStatusMeldung(NahtMeldung(pfad, z), false);
        EXPECT_EQ(saetzeAus(lese(pfad)), f.soll);
        // What the lines count (the merge's and the check's after it).
        NahtZaehler ist;
        for (const auto& m : status.meldungen) {
            ASSERT_TRUE(IstNahtMeldung(pfad, m.text)) << m.text;
            for (std::size_t anfang = 0; anfang < m.text.size();) {
                const auto teil = m.text.substr(anfang, m.text.find("; ", anfang) - anfang);
                anfang += teil.size() + 2;
                const std::size_t n = teil.rfind("Ein Tick", 0) == 0 ? 1 : std::stoul(teil);
                (teil.find("behalten") != std::string::npos ? ist.unentschieden : ist.ausgelassen) += n;
            }
        }
        EXPECT_EQ(ist.ausgelassen, f.ausgelassen);
        EXPECT_EQ(ist.unentschieden, f.unentschieden);
    }
}

// An automatic answer hours into a long subscription: every one of the
// stream's records is aligned, not only the first 65,536.
TEST_F(Merge, AStreamLongerThanAnyBoundIsAlignedWhole) {
    std::vector<Tickdatensatz> strom;
    for (int i = 0; i < 70000; ++i) strom.push_back({zeit(9, 0, 0) + i / 10 * AufloesungSekunde, 100.0f + i % 7, 1.0f + i % 3});
    schreibe(pfad, tickdatei(kopfBytes(kopf), {}));
    bool schreiberGeprueft = false;
    Nahtstelle naht(AufloesungSekunde);
    ASSERT_TRUE(SchreibeTicks({pfad, kopf, &schreiberGeprueft, true, &naht}, strom.data(), strom.size(), status));
    auto historie = strom;
    historie.insert(historie.begin(), {zeit(8, 59, 0), 90, 1});
    MergeZiel ziel{pfad, kopf, &geprueft, false};
    ziel.naht = &naht;
    ziel.historieBis = zeit(11, 0, 0);
    ArbeiteDatenEin(anzeige, ziel, historie, status);
    EXPECT_EQ(saetzeAus(lese(pfad)), historie);
    ASSERT_EQ(status.meldungen.size(), 1u);
    EXPECT_EQ(status.meldungen[0].text, AusgelasseneKopien(pfad, strom.size()));
}
