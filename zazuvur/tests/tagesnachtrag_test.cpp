// The back-fill of the day's trades without widgets: the trade list into
// records, and the merge into the trade file, byte for byte.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <tuple>
#include <utility>

#include "core/tickfile/journal.h"
#include "core/tickfile/nahtstelle.h"
#include "core/tickfile/tests/nahtbuch.h"
#include "platform/deutsch.h"
#include "platform/zeitpunkt.h"
#include "testhilfe.h"
#include "platform/ereignisse.h"
#include "zazuvur/datenpflege/nachtrag.h"
#include "zazuvur/datenpflege/tagesnachtrag.h"
#include "zazuvur/titelobjekt.h"

using namespace vqx;
using namespace vqx::zazuvur;

namespace {

using NachtragBytes = std::string;

// Records what the run shows; cancel on demand.
struct NachtragAnzeige final : Pflegeanzeige {
    std::vector<std::string> titel, datum, status, kursart;
    int versteckt = 0;
    std::function<void(std::string_view)> beiStatus;
    std::function<void(bool)> beiAbbruchAktiv;
    std::vector<float> werte;
    std::vector<bool> abbruchAktiv;
    float maximum = -1;
    bool abbruch = false;
    void setzeMaximum(float m) override { maximum = m; }
    void setzeWert(float w) override { werte.push_back(w); }
    void setzeAbbruchAktiv(bool a) override {
        abbruchAktiv.push_back(a);
        if (beiAbbruchAktiv) beiAbbruchAktiv(a);
    }
    void setzeTitel(std::string_view t) override { titel.emplace_back(t); }
    void setzeDatum(std::string_view t) override { datum.emplace_back(t); }
    void setzeStatus(std::string_view t) override {
        status.emplace_back(t);
        if (beiStatus) beiStatus(t);
    }
    void verstecke() override { ++versteckt; }
    void setzeKursart(std::string_view t) override { kursart.emplace_back(t); }
    bool abbruchGewuenscht() const override { return abbruch; }
};

struct NachtragHandel {
    int h, m, s, ms;
    double kurs;
    std::int32_t volumen;
};

std::shared_ptr<api::DayTrades> nachtragListe(const std::vector<NachtragHandel>& handel) {
    auto liste = std::make_shared<api::DayTrades>();
    for (const auto& x : handel)
        liste->Add(std::make_shared<api::DayTrade>(api::DayTrade{
            std::make_shared<api::sim::SimZeit>(x.h, x.m, x.s, x.ms, ""), x.kurs, x.volumen}));
    return liste;
}

double nachtragSek(int h, int m, int s, int ms = 0) {
    return ((((ms * 0.001) + s) / 60 + m) / 60 + h) / 24;
}

NachtragBytes nachtragDatei(const Tickdateikopf& kopf, const std::vector<Tickdatensatz>& saetze) {
    const auto k = kopf.alsBytes();
    NachtragBytes b(k.begin(), k.end());
    for (const auto& s : saetze) {
        const auto r = s.alsBytes();
        b.append(r.begin(), r.end());
    }
    return b;
}

class Tagesnachtrag : public zazuvurtest::ZazuvurTest {
  protected:
    void SetUp() override {
        ZazuvurTest::SetUp();
        t = &titel("999999", "DAX");
        pfad = M::ErmittleTitelordner(*t) + M::ErmittleDateiname(*t, M::kursart::Bezahlt);
        M::BaueTickdateikopf(kopf, *t, M::kursart::Bezahlt);
    }
    // The header as the merge leaves it: only the bytes at 666 to 673 change.
    NachtragBytes gestempelt(const NachtragBytes& datei) const {
        NachtragBytes b = datei;
        const std::string stempel = datumZeitText(oleJetzt()).substr(0, 8);
        EXPECT_EQ(stempel, "13.11.20");
        std::memcpy(b.data() + 666, stempel.data(), 8);
        return b;
    }
    static std::vector<Tickdatensatz> reihe(double von, int n, double schritt, float kurs) {
        std::vector<Tickdatensatz> r;
        for (int i = 0; i < n; ++i) r.push_back({von + i * schritt, kurs + i, float(i % 3)});
        return r;
    }
    std::int32_t einarbeiten(const std::vector<Tickdatensatz>& neu) {
        return M::ArbeiteDatenEin(anzeige, *t, neu);
    }

    Wert* t = nullptr;
    std::string pfad;
    Tickdateikopf kopf;
    NachtragAnzeige anzeige;
    const double heute = oleDatum(2023, 11, 13);
};

TEST_F(Tagesnachtrag, TradesFromTheStartTimeBecomeRecordsOfTheListsDay) {
    const auto liste = nachtragListe({{9, 0, 0, 0, 10.5, 100},
                                      {9, 59, 59, 990, 11, 0},
                                      {9, 59, 59, 995, 12, 7},
                                      {10, 0, 0, 0, 13, -1},
                                      {17, 30, 0, 250, 14, 5}});
    const struct {
        double ab;
        std::vector<float> kurse;
    } faelle[] = {
        {0, {10.5f, 11, 12, 13, 14}},
        {nachtragSek(10, 0, 0), {12, 13, 14}},  // 8.64 ms before still counts, 10 ms not
        {nachtragSek(17, 30, 1), {}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.ab);
        std::vector<Tickdatensatz> saetze{{1, 1, 1}};  // whatever was there goes
        EXPECT_EQ(BaueTickdatensaetze(*liste, saetze, f.ab, anzeige), !f.kurse.empty());
        ASSERT_EQ(saetze.size(), f.kurse.size());
        for (std::size_t i = 0; i < saetze.size(); ++i) EXPECT_EQ(saetze[i].Kurs, f.kurse[i]);
    }
    std::vector<Tickdatensatz> saetze;
    ASSERT_TRUE(BaueTickdatensaetze(*liste, saetze, 0, anzeige));
    EXPECT_EQ(saetze[0], (Tickdatensatz{heute + nachtragSek(9, 0, 0), 10.5f, 100}));
    EXPECT_EQ(saetze[3].Volumen, -1);
    EXPECT_EQ(anzeige.status.back(), "Status: Daten abfragen");
    EXPECT_EQ(anzeige.kursart.back(), "Kursart: Bezahlt");
    EXPECT_EQ(anzeige.maximum, 5);
    EXPECT_EQ(anzeige.werte.back(), 0);

    // A list with its own date files the trades under it.
    liste->HasDate = true;
    liste->Year = 2023, liste->Month = 11, liste->Day = 10;
    ASSERT_TRUE(BaueTickdatensaetze(*liste, saetze, 0, anzeige));
    EXPECT_DOUBLE_EQ(saetze[0].Zeitpunkt, oleDatum(2023, 11, 10) + nachtragSek(9, 0, 0));
}

// The seam's ledger with history through the list's conversion: the list's
// trades carry milliseconds, the stream's whole seconds; the automatic run
// asks for the day's list and replaces the day.
TEST(TagesnachtragNaht, EveryTradeStandsOnceWhereTheListMeetsTheStream) {
    test::Nahtstrasse strasse;
    strasse.historieMs = true;
    strasse.stromMs = false;
    strasse.ueberMitternacht = false;
    strasse.nutzerNachtrag = false;  // the user's run holds the stream meanwhile: its own tests
    strasse.bisJetzt = true;         // a day's list runs up to the server's now
    strasse.nacheinander = true;     // one run at a time
    strasse.historie = [](const std::vector<test::NahtGeschaeft>& markt, std::int64_t, std::int64_t, double tag,
                          bool) {
        const double tagesanfang = std::floor(tag);
        const std::int64_t basisMs = std::llround((tag - tagesanfang) * 86400000.0);
        std::vector<NachtragHandel> handel;
        for (const auto& g : markt) {
            const std::int64_t ms = basisMs + g.ms;
            handel.push_back({static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
                              static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000), g.kurs,
                              static_cast<std::int32_t>(g.vol)});
        }
        auto liste = nachtragListe(handel);
        liste->HasDate = true;
        liste->Year = 2024, liste->Month = 4, liste->Day = 15;
        EXPECT_DOUBLE_EQ(tagesanfang, oleDatum(2024, 4, 15));
        NachtragAnzeige anzeige;
        test::Nahtstrasse::Antwort antwort;
        BaueTickdatensaetze(*liste, antwort.saetze, 0, anzeige);
        // The run's span: the day, from 8.64 ms before its start; no end of history told.
        antwort.spannen = {{tagesanfang - 0.0000001, tagesanfang + 1}};
        antwort.historieBis = 0;
        return antwort;
    };
    const auto buch = test::FuehreNahtbuch(strasse, 0x2a2a0000, 2000,
                                           {0x4000f424, 0x9a40080c48cf, 0xbd98e17114d3, 0x837f36142786, 0x5daede882962});
    for (const auto& f : buch.fehler) ADD_FAILURE() << f;
    std::cout << buch.zeile() << "\n";
}

// The list's local times read as instants where the clocks change: the
// repeated hour's passes in the order the list gives them (and back in it
// where the API swapped neighbours), a start time the clocks name twice
// counted from its first reading, one they skip from the change.
TEST_F(Tagesnachtrag, TimesWhereTheClocksChangeAreReadAsTheInstantsTheListGivesThem) {
    const std::int64_t herbst = unixAusOle(oleDatum(2026, 10, 25)) * 1000;  // 00:00 CEST
    const std::int64_t fruehling = unixAusOle(oleDatum(2026, 3, 29)) * 1000;  // 00:00 CET
    constexpr std::int64_t h = 3600000;
    const struct {
        const char* name;
        int jahr, monat, tag;
        std::vector<NachtragHandel> liste;
        double ab;
        std::vector<float> kurse;             // the records in order
        std::vector<std::int64_t> augenblicke;  // theirs
    } faelle[] = {
        {"autumn, in order", 2026, 10, 25,
         {{1, 59, 59, 500, 1, 1}, {2, 10, 0, 0, 2, 1}, {2, 59, 59, 900, 3, 1}, {2, 0, 0, 100, 4, 1},
          {2, 10, 0, 0, 5, 1}, {3, 0, 0, 0, 6, 1}},
         0,
         {1, 2, 3, 4, 5, 6},
         {herbst + 2 * h - 500, herbst + 2 * h + 600000, herbst + 3 * h - 100, herbst + 3 * h + 100,
          herbst + 3 * h + 600000, herbst + 4 * h}},
        {"autumn, neighbours swapped by the API", 2026, 10, 25,
         {{2, 10, 0, 0, 2, 1}, {1, 59, 59, 500, 1, 1}, {2, 0, 0, 100, 4, 1}, {2, 59, 59, 900, 3, 1},
          {3, 0, 0, 0, 6, 1}, {2, 10, 0, 0, 5, 1}},
         0,
         {1, 2, 3, 4, 5, 6},
         {herbst + 2 * h - 500, herbst + 2 * h + 600000, herbst + 3 * h - 100, herbst + 3 * h + 100,
          herbst + 3 * h + 600000, herbst + 4 * h}},
        {"autumn, from 02:30: both passes from the first on", 2026, 10, 25,
         {{1, 59, 59, 500, 1, 1}, {2, 10, 0, 0, 2, 1}, {2, 59, 59, 900, 3, 1}, {2, 0, 0, 100, 4, 1},
          {2, 10, 0, 0, 5, 1}, {3, 0, 0, 0, 6, 1}},
         nachtragSek(2, 30, 0),
         {3, 4, 5, 6},
         {herbst + 3 * h - 100, herbst + 3 * h + 100, herbst + 3 * h + 600000, herbst + 4 * h}},
        {"spring, from the skipped 02:30: from the change on", 2026, 3, 29,
         {{1, 20, 0, 0, 1, 1}, {1, 40, 0, 0, 2, 1}, {3, 0, 0, 0, 3, 1}, {3, 40, 0, 0, 4, 1}},
         nachtragSek(2, 30, 0),
         {3, 4},
         {fruehling + 2 * h, fruehling + 2 * h + 2400000}},
        {"an ordinary day, from 10:00: within the start's millisecond its local time decides", 2023, 11, 13,
         {{9, 59, 59, 991, 1, 1}, {9, 59, 59, 992, 2, 1}},
         nachtragSek(10, 0, 0),
         {2},
         {unixAusOle(oleDatum(2023, 11, 13) + oleZeit(10, 0, 0)) * 1000 - 8}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        auto liste = nachtragListe(f.liste);
        liste->HasDate = true;
        liste->Year = f.jahr, liste->Month = f.monat, liste->Day = f.tag;
        std::vector<Tickdatensatz> saetze;
        std::vector<std::int64_t> augenblicke;
        ASSERT_TRUE(BaueTickdatensaetze(*liste, saetze, f.ab, anzeige, &augenblicke));
        std::vector<float> kurse;
        for (const auto& x : saetze) kurse.push_back(x.Kurs);
        EXPECT_EQ(kurse, f.kurse);
        EXPECT_EQ(augenblicke, f.augenblicke);
        // The records keep the list's local stamps.
        for (const auto& x : saetze) {
            const auto& g = *std::find_if(f.liste.begin(), f.liste.end(), [&](const auto& n) { return n.kurs == x.Kurs; });
            EXPECT_DOUBLE_EQ(x.Zeitpunkt, oleDatum(f.jahr, f.monat, f.tag) + nachtragSek(g.h, g.m, g.s, g.ms));
        }
    }
}

TEST_F(Tagesnachtrag, ListsOutOfOrderEmptyOrCancelledGiveSortedOrNoRecords) {
    // Out of order: sorted by time, equal times keep the list's order; a
    // trade without a time is passed over.
    auto liste = nachtragListe({{11, 0, 0, 0, 3, 1}, {10, 0, 0, 0, 1, 1}, {11, 0, 0, 0, 4, 1},
                                {10, 30, 0, 0, 2, 1}});
    liste->Add(std::make_shared<api::DayTrade>(api::DayTrade{nullptr, 99, 1}));
    std::vector<Tickdatensatz> saetze;
    ASSERT_TRUE(BaueTickdatensaetze(*liste, saetze, 0, anzeige));
    ASSERT_EQ(saetze.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(saetze[i].Kurs, float(i + 1));

    EXPECT_FALSE(BaueTickdatensaetze(*nachtragListe({}), saetze, 0, anzeige));
    EXPECT_TRUE(saetze.empty());
    anzeige.abbruch = true;
    EXPECT_FALSE(BaueTickdatensaetze(*liste, saetze, 0, anzeige));
    EXPECT_TRUE(saetze.empty());
}

TEST_F(Tagesnachtrag, TradesNoRecordCanHoldAreLeftOut) {
    const double inf = std::numeric_limits<double>::infinity();
    auto liste = nachtragListe({{9, 0, 0, 0, 10, 1},
                                {9, 0, 1, 0, std::numeric_limits<double>::quiet_NaN(), 1},
                                {9, 0, 2, 0, inf, 1},
                                {9, 0, 3, 0, -inf, 1},
                                {9, 0, 4, 0, 1e300, 1},  // no float holds it
                                {9, 0, 5, 0, 11, 2}});
    // An hour beyond the calendar.
    liste->Add(std::make_shared<api::DayTrade>(api::DayTrade{
        std::make_shared<api::sim::SimZeit>(std::numeric_limits<std::int32_t>::max(), 0, 0, 0, ""), 12, 3}));
    std::vector<Tickdatensatz> saetze;
    ASSERT_TRUE(BaueTickdatensaetze(*liste, saetze, 0, anzeige));
    EXPECT_EQ(saetze, (std::vector<Tickdatensatz>{{heute + nachtragSek(9, 0, 0), 10, 1},
                                                  {heute + nachtragSek(9, 0, 5), 11, 2}}));
}

// A list that claims more trades than a day has is read up to the bound.
TEST_F(Tagesnachtrag, AListIsReadUpToTwoMillionTrades) {
    struct RiesigeListe final : api::DayTrades {
        std::shared_ptr<api::DayTrade> handel = std::make_shared<api::DayTrade>(
            api::DayTrade{std::make_shared<api::sim::SimZeit>(9, 0, 0, 0, "09:00:00"), 10, 1});
        mutable std::int32_t hoechste = -1;
        std::int32_t Count() const override { return std::numeric_limits<std::int32_t>::max(); }
        std::shared_ptr<api::DayTrade> Item(std::int32_t i) const override {
            hoechste = std::max(hoechste, i);
            return handel;
        }
    } liste;
    std::vector<Tickdatensatz> saetze;
    ASSERT_TRUE(BaueTickdatensaetze(liste, saetze, 0, anzeige));
    EXPECT_EQ(saetze.size(), 2'000'000u);
    EXPECT_EQ(liste.hoechste, 1'999'999);
    EXPECT_EQ(anzeige.maximum, 2'000'000);
}

TEST_F(Tagesnachtrag, MergeReplacesTheFetchedSpanAndKeepsWhatLiesAround) {
    const auto alt = reihe(heute + nachtragSek(9, 0, 0), 3000, nachtragSek(0, 0, 5), 100);
    const auto neu = reihe(heute + nachtragSek(9, 10, 0, 500), 50, nachtragSek(0, 0, 1), 500);
    const auto davor = [&](double zeit) {
        std::vector<Tickdatensatz> r;
        for (const auto& s : alt)
            if (s.Zeitpunkt < zeit) r.push_back(s);
        return r;
    };
    const auto danach = [&](double zeit) {
        std::vector<Tickdatensatz> r;
        for (const auto& s : alt)
            if (s.Zeitpunkt > zeit) r.push_back(s);
        return r;
    };
    auto verbunden = [](std::vector<Tickdatensatz> a, const std::vector<Tickdatensatz>& b,
                        const std::vector<Tickdatensatz>& c = {}) {
        a.insert(a.end(), b.begin(), b.end());
        a.insert(a.end(), c.begin(), c.end());
        return a;
    };
    std::vector<Tickdatensatz> ohneNull;
    for (const auto& s : neu)
        if (s.Volumen > 0) ohneNull.push_back(s);
    // Other header bytes stay as they are, also foreign ones.
    Tickdateikopf fremd = kopf;
    setzeFeld(fremd.Beschreibung, "von Hand");
    setzeFeld(fremd.Pflegestempel, "bleibt");

    const struct {
        const char* fall;
        std::vector<Tickdatensatz> vorher;
        bool filter;
        std::vector<Tickdatensatz> nachher;
    } faelle[] = {
        // More than 1000 records behind the span stay in their order; the file is cut.
        {"spanning", alt, false,
         verbunden(davor(neu.front().Zeitpunkt), neu, danach(neu.back().Zeitpunkt))},
        {"filter", alt, true,
         verbunden(davor(neu.front().Zeitpunkt), ohneNull, danach(neu.back().Zeitpunkt))},
        {"all older", davor(neu.front().Zeitpunkt), false, verbunden(davor(neu.front().Zeitpunkt), neu)},
        {"all later", danach(neu.back().Zeitpunkt), false, verbunden(neu, danach(neu.back().Zeitpunkt))},
        {"header only", {}, false, neu},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.fall);
        M::Optionen.ZazuvurBezahlt = f.filter;
        ASSERT_TRUE(schreibeAtomar(pfad, nachtragDatei(fremd, f.vorher)));
        anzeige.abbruchAktiv.clear();
        EXPECT_EQ(einarbeiten(neu), std::int32_t(f.filter ? ohneNull.size() : neu.size()));
        EXPECT_EQ(leseDatei(pfad), gestempelt(nachtragDatei(fremd, f.nachher)));
        EXPECT_EQ(anzeige.abbruchAktiv, (std::vector<bool>{false, true}));  // no cancel while merging
    }
    M::Optionen.ZazuvurBezahlt = false;

    // A missing or empty file gets the title's trade header first.
    for (bool leer : {false, true}) {
        std::filesystem::remove(pfad);
        if (leer) {
            ASSERT_TRUE(schreibeAtomar(pfad, ""));
        }
        EXPECT_EQ(einarbeiten(neu), 50);
        EXPECT_EQ(leseDatei(pfad), gestempelt(nachtragDatei(kopf, neu)));
    }
}

TEST_F(Tagesnachtrag, MergeLeavesFilesItMustNotTouchByteForByte) {
    const auto neu = reihe(heute + nachtragSek(10, 0, 0), 20, nachtragSek(0, 0, 1), 500);
    Tickdateikopf anders = kopf;
    anders.Kennung[0] = 'X';
    const NachtragBytes voll = nachtragDatei(kopf, reihe(heute, 5, 0.01, 1));
    const NachtragBytes faelle[] = {
        NachtragBytes(1, 'a'), voll.substr(0, 855), nachtragDatei(anders, reihe(heute, 5, 0.01, 1)),
    };
    for (const auto& vorher : faelle) {
        SCOPED_TRACE(vorher.size());
        ASSERT_TRUE(schreibeAtomar(pfad, vorher));
        EXPECT_EQ(einarbeiten(neu), 0);
        EXPECT_EQ(leseDatei(pfad), vorher);
    }
    // No records, or only trades without volume under the filter: nothing at all.
    ASSERT_TRUE(schreibeAtomar(pfad, voll));
    EXPECT_EQ(einarbeiten({}), 0);
    M::Optionen.ZazuvurBezahlt = true;
    EXPECT_EQ(einarbeiten({{heute + 0.5, 1, 0}}), 0);
    M::Optionen.ZazuvurBezahlt = false;
    EXPECT_EQ(leseDatei(pfad), voll);
    EXPECT_TRUE(antworten.fragen.empty());

    // A write failing part way: shown, the file as it was.
    for (std::int64_t budget : {0, 900, 1200}) {
        SCOPED_TRACE(budget);
        antworten.fragen.clear();
        io::setzeSchreibbudget(budget);
        EXPECT_EQ(einarbeiten(neu), 0);
        io::setzeSchreibbudget(-1);
        StelleTickdateiWiederHer(pfad);
        EXPECT_EQ(leseDatei(pfad), voll);
        ASSERT_EQ(antworten.fragen.size(), 1u);
        EXPECT_EQ(antworten.fragen[0].text.rfind("Fehler beim Einarbeiten von Daten aufgetreten: ", 0), 0u);
    }
}

TEST_F(Tagesnachtrag, ATitleWithoutAHeaderOrAFolderThatWent) {
    const auto neu = reihe(heute + nachtragSek(10, 0, 0), 20, nachtragSek(0, 0, 1), 500);
    // Its name cannot fill a header: no file, and the run's message says which title.
    std::vector<std::string> meldungen;
    const auto melde = [&](const std::string& text) { meldungen.push_back(text); };
    (*t)[titeldef::Name] = Wert::null();
    EXPECT_EQ(M::ArbeiteDatenEin(anzeige, *t, neu, melde), 0);
    EXPECT_FALSE(std::filesystem::exists(pfad));
    ASSERT_EQ(meldungen.size(), 1u);
    EXPECT_EQ(meldungen[0],
              "Der Titel 999999@ETR kann nicht aufgezeichnet werden: Unzulässige Verwendung von Null");

    // The catalogue folder was made by a live tick and then removed: the
    // merge makes it again (a merge that cannot open its file would try
    // again and again; here the waits between the tries pass at once).
    struct OhneWarten final : Ereignisschleife {
        void einmal() override {}
        bool warteBis(const std::function<bool()>& b, std::chrono::milliseconds) override { return b(); }
    } pumpe;
    EreignisschleifeEinsetzen einsetzen(pumpe);
    (*t)[titeldef::Name] = Wert::text("Titel DAX");
    M::SchreibeTick(*t, M::kursart::Bezahlt, "999999@ETR", 1, 1, oleZeit(9, 0, 0));
    ASSERT_TRUE(dateiExistiert(pfad));
    std::filesystem::remove_all(M::Datenordner + "Aktien");
    meldungen.clear();
    EXPECT_EQ(M::ArbeiteDatenEin(anzeige, *t, neu, melde), 20);
    EXPECT_EQ(leseDatei(pfad), gestempelt(nachtragDatei(kopf, neu)));
    EXPECT_TRUE(meldungen.empty());
}

TEST_F(Tagesnachtrag, TicksRecordedDuringTheMergeFollowItInTimeOrder) {
    const auto alt = reihe(heute + nachtragSek(9, 0, 0), 10, nachtragSek(0, 0, 1), 100);
    const auto neu = reihe(heute + nachtragSek(9, 0, 5), 20, nachtragSek(0, 0, 1), 500);
    ASSERT_TRUE(schreibeAtomar(pfad, nachtragDatei(kopf, alt)));
    const Tickdatensatz spaet{heute + nachtragSek(12, 0, 0), 77, 3}, frueher{heute + nachtragSek(11, 0, 0), 76, 2};
    // They come at the merge's event turn (its first).
    struct Pumpe final : Ereignisschleife {
        std::function<void()> ereignis;
        void einmal() override {
            if (auto e = std::exchange(ereignis, {})) e();
        }
        bool warteBis(const std::function<bool()>& b, std::chrono::milliseconds) override {
            einmal();
            return b();
        }
    } pumpe;
    EreignisschleifeEinsetzen einsetzen(pumpe);
    pumpe.ereignis = [&] {
        for (const auto& s : {spaet, frueher})
            M::SchreibeTick(*t, M::kursart::Bezahlt, "K999999@ETR", s.Kurs, s.Volumen, s.Zeitpunkt);
    };
    EXPECT_EQ(einarbeiten(neu), 20);
    EXPECT_FALSE(pumpe.ereignis);
    std::vector<Tickdatensatz> soll(alt.begin(), alt.begin() + 5);
    soll.insert(soll.end(), neu.begin(), neu.end());
    soll.push_back(frueher);
    soll.push_back(spaet);
    EXPECT_EQ(leseDatei(pfad), gestempelt(nachtragDatei(kopf, soll)));
}

class TagesnachtragLauf : public Tagesnachtrag {
  protected:
    void SetUp() override {
        Tagesnachtrag::SetUp();
        zweiter = &titel("500000", "WKN1");
        zweiterPfad = M::ErmittleTitelordner(*zweiter) + M::ErmittleDateiname(*zweiter, M::kursart::Bezahlt);
        lauf.Pflegetitel = {"K999999@ETR", "K500000@ETR"};
    }
    // The file a title's whole day makes, from the simulation's own list (a
    // title that does not record: no stream meets it).
    NachtragBytes erwartet(const std::string& id, double ab) {
        const auto liste = sim->GetDayTrades(api::DayTradesRequest{id, "ETR"});
        std::vector<Tickdatensatz> saetze;
        NachtragAnzeige stumm;
        EXPECT_TRUE(BaueTickdatensaetze(*liste, saetze, ab, stumm));
        Tickdateikopf k;
        M::BaueTickdateikopf(k, *M::Titeldefinitionen.finde("K" + id + "@ETR"), M::kursart::Bezahlt);
        return gestempelt(nachtragDatei(k, saetze));
    }
    Wert* zweiter = nullptr;
    std::string zweiterPfad;
    Tagesnachtraglauf lauf{anzeige};
};

TEST_F(TagesnachtragLauf, FetchesEachTitleSkipsOnesTheApiRefusesAndEndsOnce) {
    meldeAn();
    // The first title is unknown to the API: skipped without a word.
    lauf.AktualisierungAb = oleZeit(9, 30, 0);
    lauf.Aktivierung();
    EXPECT_FALSE(dateiExistiert(pfad));
    EXPECT_EQ(leseDatei(zweiterPfad), erwartet("500000", oleZeit(9, 30, 0)));
    EXPECT_TRUE(antworten.fragen.empty());
    EXPECT_EQ(anzeige.titel, (std::vector<std::string>{"Titel: Titel DAX", "Titel: Titel WKN1"}));
    EXPECT_EQ(anzeige.datum.back(), "Datum: 13.11.2023 09:30:00");
    EXPECT_EQ(anzeige.status.back(), "Status: Daten speichern");
    EXPECT_EQ(anzeige.versteckt, 1);
    EXPECT_FALSE(lauf.Laeuft());

    // From midnight: the date alone, the whole day replaces the file's span.
    lauf.AktualisierungAb = 0;
    lauf.Aktivierung();
    EXPECT_EQ(anzeige.datum.back(), "Datum: 13.11.2023");
    EXPECT_EQ(leseDatei(zweiterPfad), erwartet("500000", 0));
    EXPECT_EQ(anzeige.versteckt, 2);
}

TEST_F(TagesnachtragLauf, CancelStopsBeforeTheNextTitleButNeverInsideAMerge) {
    meldeAn();
    lauf.Pflegetitel = {"K500000@ETR", "K999999@ETR"};
    titel("710000", "WKN3");
    lauf.Pflegetitel.push_back("K710000@ETR");
    const std::string dritterPfad = datei(M::ErmittleDateiname(*M::Titeldefinitionen.finde("K710000@ETR"), 0));

    // Asked while the first list is converted: nothing is merged.
    anzeige.beiStatus = [&](std::string_view t) {
        if (t == "Status: Daten abfragen") anzeige.abbruch = true;
    };
    lauf.Aktivierung();
    EXPECT_FALSE(dateiExistiert(zweiterPfad));
    EXPECT_EQ(anzeige.titel.size(), 1u);
    EXPECT_EQ(anzeige.versteckt, 1);
    // A cancelled window does not run again.
    lauf.Aktivierung();
    EXPECT_EQ(anzeige.versteckt, 1);

    // Asked during the first merge: that merge completes, the next title never starts.
    NachtragAnzeige zweite;
    Tagesnachtraglauf lauf2{zweite};
    lauf2.Pflegetitel = lauf.Pflegetitel;
    zweite.beiAbbruchAktiv = [&](bool aktiv) {
        if (!aktiv) zweite.abbruch = true;
        lauf2.Aktivierung();  // a second activation meanwhile starts nothing
    };
    lauf2.Aktivierung();
    EXPECT_EQ(leseDatei(zweiterPfad), erwartet("500000", 0));
    EXPECT_FALSE(dateiExistiert(dritterPfad));
    EXPECT_EQ(zweite.titel.size(), 1u);
    EXPECT_EQ(zweite.versteckt, 1);

    // The next start's run (every active title from midnight) fills what the
    // stopped one left, and the title it did fill stays as it was.
    uhr.vorstellen(std::chrono::seconds(30));
    NachtragAnzeige dritte;
    Tagesnachtraglauf lauf3{dritte};
    lauf3.Pflegetitel = lauf.Pflegetitel;
    lauf3.Aktivierung();
    EXPECT_EQ(leseDatei(dritterPfad), erwartet("710000", 0));
    EXPECT_EQ(leseDatei(zweiterPfad), erwartet("500000", 0));
}

TEST_F(TagesnachtragLauf, TitlesGoneMeanwhileAreSkippedAndNoSessionEndsTheRun) {
    meldeAn();
    // Removed while its list is converted: not merged, no crash.
    lauf.Pflegetitel = {"K500000@ETR", "K999999@ETR"};
    anzeige.beiStatus = [&](std::string_view t) {
        if (t == "Status: Daten abfragen") M::Titeldefinitionen.entferne("K500000@ETR");
    };
    lauf.Aktivierung();
    EXPECT_FALSE(dateiExistiert(zweiterPfad));
    EXPECT_EQ(anzeige.versteckt, 1);

    NachtragAnzeige ohne;
    Tagesnachtraglauf ohneSitzung{ohne};
    ohneSitzung.Pflegetitel = {"K999999@ETR"};
    M::SetzeSitzung(nullptr);
    ohneSitzung.Aktivierung();
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text.rfind("Fehler bei Kurspflege aufgetreten: ", 0), 0u);
    EXPECT_EQ(ohne.versteckt, 1);
    EXPECT_FALSE(ohneSitzung.Laeuft());
}

// After a merge, live trades that the list brought already (a stream behind
// its source) are left out, and said on the status line once the stream has
// passed the list's end.
TEST_F(TagesnachtragLauf, ALiveTradeTheListBroughtIsLeftOutAndSaid) {
    meldeAn();
    ASSERT_TRUE(M::AbonniereTitel(*zweiter, false));
    Nahtstelle* naht = &(*M::Titelobjekte.finde("500000@ETR"))->NahtBezahlt;
    const auto liste = reihe(heute + nachtragSek(9, 0, 0), 5, nachtragSek(0, 0, 1), 100);
    ASSERT_EQ(M::ArbeiteDatenEin(anzeige, *zweiter, liste, {}, {}, naht), 5);
    const Tickdatensatz spaeter{liste.back().Zeitpunkt + nachtragSek(0, 0, 1), 7, 7};
    for (const auto& s : {liste[3], liste[4], spaeter})
        M::VerarbeiteTickBezahlt("500000@ETR", "500000", s.Kurs, s.Volumen, s.Zeitpunkt);
    auto soll = liste;
    soll.push_back(spaeter);
    EXPECT_EQ(saetze(zweiterPfad), soll);
    EXPECT_EQ(fenster.status, (std::vector<std::string>{"2 Ticks für " + zweiterPfad +
                                                        " nicht geschrieben: der Nachtrag hatte sie schon gespeichert"}));
}

TEST_F(TagesnachtragLauf, OnlyActiveTitlesInTheirOrder) {
    titel("710000", "WKN3");
    (*M::Titeldefinitionen.finde("K500000@ETR"))[titeldef::Aktiv] = Wert::boolesch(false);
    EXPECT_EQ(M::AktiveTitelschluessel(), (std::vector<std::string>{"K999999@ETR", "K710000@ETR"}));
}

// The progress window as the back-fill sees it: what it shows, and a hook
// on the step it shows.
struct NachtragFenster final : Pflegeansicht {
    std::vector<std::string> status;
    int versteckt = 0;
    std::function<void(std::string_view)> beiStatus;
    void ZeigeTitel(std::string_view) override {}
    void ZeigeDatum(std::string_view) override {}
    void ZeigeStatus(std::string_view t) override {
        status.emplace_back(t);
        if (beiStatus) beiStatus(t);
    }
    void ZeigeKursart(std::string_view) override {}
    void Verstecke() override { ++versteckt; }
    void setzeMaximum(float) override {}
    void setzeWert(float) override {}
    void setzeAbbruchAktiv(bool) override {}
};

// Plays one event at the next turn of the event loop (a timer that fires).
struct NachtragPumpe final : Ereignisschleife {
    std::function<void()> ereignis;
    void einmal() override {
        if (!ereignis) return;
        auto e = std::move(ereignis);
        ereignis = {};
        e();
    }
    bool warteBis(const std::function<bool()>& b, std::chrono::milliseconds) override {
        einmal();
        return b();
    }
};

// Notes, at every message, whether the run was still under way.
struct NachtragMeldungPruefer final : Meldungsanzeige {
    const Tagesnachtraglauf* lauf = nullptr;
    std::vector<std::pair<std::string, bool>> meldungen;
    Meldungsanzeige* vorher = meldungsanzeige();
    NachtragMeldungPruefer() { setzeMeldungsanzeige(this); }
    ~NachtragMeldungPruefer() override { setzeMeldungsanzeige(vorher); }
    int zeige(const std::string& text, int, int) override {
        meldungen.emplace_back(text, lauf && lauf->Laeuft());
        return meldung::ErgebnisOK;
    }
    int zeigeSystem(const std::string& text, int s) override { return zeige(text, s, 0); }
};

TEST_F(TagesnachtragLauf, AutomaticRunsSayTheirErrorsOnceEndedAndAManualRunHasEndedBeforeItsBox) {
    std::vector<std::string> protokoll;
    const Tagesnachtraglauf* lauf = nullptr;
    M::Nachtragsprotokoll = [&](const std::string& t) {
        EXPECT_FALSE(lauf && lauf->Laeuft());
        protokoll.push_back(t);
    };
    NachtragMeldungPruefer pruefer;

    // No session: the run ends with its error.
    auto autom = std::make_shared<Nachtrag>(std::vector<std::string>{"K500000@ETR"}, 0.0, true);
    lauf = &autom->Lauf;
    FuehreNachtragAus(autom, [&] { autom->Aktivierung(); });
    ASSERT_EQ(protokoll.size(), 1u);
    EXPECT_EQ(protokoll[0].rfind("Datenpflege beim Programmstart: Fehler bei Kurspflege aufgetreten: ", 0), 0u);
    EXPECT_TRUE(pruefer.meldungen.empty());

    auto manuell = std::make_shared<Nachtrag>(std::vector<std::string>{"K500000@ETR"}, 0.0, false);
    pruefer.lauf = &manuell->Lauf;
    FuehreNachtragAus(manuell, [&] { manuell->Aktivierung(); });
    ASSERT_EQ(pruefer.meldungen.size(), 1u);
    EXPECT_EQ("Datenpflege beim Programmstart: " + pruefer.meldungen[0].first, protokoll[0]);
    EXPECT_FALSE(pruefer.meldungen[0].second);

    // Merges whose writes fail (a full disk): said together once the run has
    // ended, the files as they were.
    meldeAn();
    titel("710000", "WKN3");
    const std::string dritterPfad = datei(M::ErmittleDateiname(*M::Titeldefinitionen.finde("K710000@ETR"), 0));
    ASSERT_TRUE(schreibeAtomar(zweiterPfad, nachtragDatei(kopf, {})));
    const auto vorher = leseDatei(zweiterPfad);
    auto zweite = std::make_shared<Nachtrag>(std::vector<std::string>{"K500000@ETR", "K710000@ETR"}, 0.0, true);
    lauf = &zweite->Lauf;
    io::setzeSchreibbudget(4000);
    FuehreNachtragAus(zweite, [&] { zweite->Aktivierung(); });
    io::setzeSchreibbudget(-1);
    ASSERT_EQ(protokoll.size(), 2u);
    EXPECT_EQ(protokoll[1].rfind("Datenpflege beim Programmstart (2 Meldungen): Fehler beim Einarbeiten", 0), 0u)
        << protokoll[1];
    EXPECT_NE(protokoll[1].find("\r\nFehler beim Einarbeiten"), std::string::npos) << protokoll[1];
    EXPECT_EQ(leseDatei(zweiterPfad), vorher);
    EXPECT_TRUE(saetze(dritterPfad).empty());
    EXPECT_EQ(pruefer.meldungen.size(), 1u);

    // Without a hook: the main window's status line (and the error output).
    M::Nachtragsprotokoll = nullptr;
    M::SetzeSitzung(nullptr);
    auto dritte = std::make_shared<Nachtrag>(std::vector<std::string>{"K500000@ETR"}, 0.0, true);
    FuehreNachtragAus(dritte, [&] { dritte->Aktivierung(); });
    ASSERT_EQ(fenster.status.size(), 1u);
    EXPECT_EQ(fenster.status[0], protokoll[0]);
    EXPECT_EQ(pruefer.meldungen.size(), 1u);
}

// Without a log of its own the automatic run's lines go to standard error,
// one line each whatever the text holds (an API's or the file layer's).
TEST_F(TagesnachtragLauf, AnAutomaticRunsLineOnStandardErrorIsOneLine) {
    ASSERT_FALSE(M::Nachtragsprotokoll);
    testing::internal::CaptureStderr();
    const char text[] = "Fehler\r\nrec_zazuvur: gef\xc3\xa4lscht\0\x1b[2J";
    M::ProtokolliereNachtrag({std::string(text, sizeof text - 1), "zweiter"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "rec_zazuvur: Datenpflege beim Programmstart (2 Meldungen): Fehler rec_zazuvur: "
              "gef\xc3\xa4lscht??[2J zweiter\n");
}

TEST_F(TagesnachtragLauf, AQuitDuringTheMergeLetsItCompleteStopsTheRunThenUnloads) {
    meldeAn();
    titel("710000", "WKN3");
    const std::string dritterPfad = datei(M::ErmittleDateiname(*M::Titeldefinitionen.finde("K710000@ETR"), 0));
    const NachtragBytes soll = erwartet("500000", 0);

    auto n = std::make_shared<Nachtrag>(std::vector<std::string>{"K500000@ETR", "K710000@ETR"}, 0.0, false);
    auto fenster = std::make_unique<NachtragFenster>();
    n->Ansicht = fenster.get();
    NachtragPumpe pumpe;
    EreignisschleifeEinsetzen einsetzen(pumpe);
    bool entladen = false, zeigeZurueck = false, wartete = false;
    fenster->beiStatus = [&](std::string_view t) {
        if (t != "Status: Daten speichern") return;
        // Fires at the merge's first event turn: the quit, which frees the
        // window and the module's collections.
        pumpe.ereignis = [&] {
            wartete = M::BeendeNachtragVorEntladen([&] {
                EXPECT_TRUE(zeigeZurueck);
                entladen = true;
                M::GibAllesFrei();
            });
            n->Ansicht = nullptr;
            fenster.reset();
        };
    };
    FuehreNachtragAus(n, [&] {
        n->Aktivierung();
        EXPECT_FALSE(entladen);
        zeigeZurueck = true;
    });
    EXPECT_TRUE(wartete);
    EXPECT_TRUE(entladen);
    EXPECT_FALSE(fenster);
    EXPECT_EQ(leseDatei(zweiterPfad), soll);
    EXPECT_FALSE(dateiExistiert(dritterPfad));
    EXPECT_FALSE(n->Lauf.Laeuft());
    EXPECT_EQ(M::LaufenderNachtrag(), nullptr);
    // Without a run the unload goes on at once.
    EXPECT_FALSE(M::BeendeNachtragVorEntladen([] {}));
}

// ---- Where the day's list meets the stream of a recording title, checked
// against the simulated market's own trades.

// A turn of the event loop: a tenth of a second on the clock and a turn of
// the simulated API.
struct Strompumpe final : Ereignisschleife {
    StellbareUhr& uhr;
    api::sim::SimZazuvur& sim;
    Strompumpe(StellbareUhr& u, api::sim::SimZazuvur& s) : uhr(u), sim(s) {}
    void einmal() override {
        uhr.vorstellen(std::chrono::milliseconds(100));
        sim.Verarbeite();
        if (nachZug) nachZug();
    }
    std::function<void()> nachZug;  // what happens after a turn (a test's own)
    bool warteBis(const std::function<bool()>& b, std::chrono::milliseconds hoechstens) override {
        const auto ende = uhr.monoton() + hoechstens;
        while (!b()) {
            if (uhr.monoton() >= ende) return b();
            einmal();
        }
        return true;
    }
};

class NachtragAmStrom : public zazuvurtest::ZazuvurTest {
  protected:
    // A trade as both roads tell it: its second of the day, price and volume.
    using Handel = std::tuple<std::int64_t, float, float>;

    void SetUp() override {
        ZazuvurTest::SetUp();
        // Half an hour after midnight, a fast market: 20 events a second.
        uhr.setzeLokal(heute + oleZeit(0, 30, 0));
        sim = std::make_shared<api::sim::SimZazuvur>(simfeed::MarktEinstellungen{3, 20.0, 0.0});
        pumpe = std::make_unique<Strompumpe>(uhr, *sim);
        setzeEreignisschleife(pumpe.get());
        meldeAn();
        for (const auto& id : ids) titel(id, "W" + id);
        // As the program does, once the quote event is over (see strom).
        M::StarteAnschlussnachtrag = [this] { anschlussFaellig = true; };
    }
    void TearDown() override {
        setzeEreignisschleife(nullptr);
        ZazuvurTest::TearDown();
    }
    std::string pfad(const std::string& id) {
        Wert& t = *M::Titeldefinitionen.finde("K" + id + "@ETR");
        return M::ErmittleTitelordner(t) + M::ErmittleDateiname(t, M::kursart::Bezahlt);
    }
    // The titles subscribed afresh, their files gone (a program started
    // anew); `mitKursen`: the second also records its bid and ask.
    void abonniere(bool mitKursen = false) {
        M::Titelobjekte.leere();
        M::Quellzeitlauf = Quellzeit{};
        for (const auto& id : ids) {
            Wert& t = *M::Titeldefinitionen.finde("K" + id + "@ETR");
            for (const auto art : {M::kursart::Bezahlt, M::kursart::Geld, M::kursart::Brief})
                std::filesystem::remove(M::ErmittleTitelordner(t) + M::ErmittleDateiname(t, art));
            ASSERT_TRUE(M::AbonniereTitel(t, mitKursen && id == ids[1]));
        }
    }
    // The back-fill of both titles from midnight; what it says (while it
    // runs, what it said so far is in `nachtragGesagt`).
    std::vector<std::string> nachtrag(bool ganzeAntwort = false) {
        NachtragAnzeige a;
        Tagesnachtraglauf lauf{a};
        lauf.Pflegetitel = {"K500000@ETR", "K500173@ETR"};
        lauf.GanzeAntwort = ganzeAntwort;
        nachtragGesagt.clear();
        lauf.Melde = [&](const std::string& t) { nachtragGesagt.push_back(t); };
        lauf.Aktivierung();
        return std::exchange(nachtragGesagt, {});
    }
    // Turns of the stream; a stream that begins after its run's list starts
    // the run of what lies between, after its event, as the program does.
    void strom(int turns) {
        for (int i = 0; i < turns; ++i) {
            // The streams that wait for their first trade, a span before it open.
            const auto wartend = [] {
                std::size_t n = 0;
                for (const auto& [schluessel, o] : M::Titelobjekte.reihe())
                    if (o && o->ListeBis > 0 && o->Abonniert && !o->NahtBezahlt.liveBegonnen()) ++n;
                return n;
            };
            const std::size_t vorher = wartend();
            pumpe->einmal();
            const std::size_t danach = wartend();
            if (danach < vorher) ++anfaenge;
            if (!std::exchange(anschlussFaellig, false)) continue;
            NachtragAnzeige a;
            Tagesnachtraglauf lauf{a};
            lauf.Pflegetitel = M::Anschlusstitel();
            lauf.NurAnschluesse = true;
            lauf.Melde = [&](const std::string& t) { anschlussMeldungen.push_back(t); };
            lauf.Aktivierung();
            ++anschluesse;
            // The run lets events run: a stream that began meanwhile.
            if (wartend() < danach) ++anfaenge;
        }
    }
    std::int64_t quellzeitMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(uhr.jetzt().time_since_epoch()).count() +
               sim->stoerungen().uhrVorsprungMs;
    }
    // The market's trades of a title after `vonMs` up to the source's now,
    // in time order, stamped `versatzS` seconds back.
    std::vector<Handel> markt(const std::string& id, std::int64_t vonMs = -1, int versatzS = 0) {
        if (vonMs < 0) vonMs = unixAusOle(heute) * 1000 - 1;
        std::vector<Handel> r;
        const auto walk = api::sim::SimZazuvur::instrument(*sim->universum().finde(id), "ETR");
        for (const auto& e : sim->markt().ereignisse(walk, vonMs, quellzeitMs()))
            if (e.art == simfeed::Ereignisart::Handel) {
                const auto z = api::sim::SimZeit::ausMs(e.zeitMs, false);
                r.emplace_back(z->Hours() * 3600 + z->Minutes() * 60 + z->Seconds() - versatzS,
                               static_cast<float>(e.preis), static_cast<float>(std::llround(e.groesse)));
            }
        return r;
    }
    // What was said, but for the lines counting the stream's records that
    // history's copies replaced (the ledger shows those stand once).
    static std::vector<std::string> ohneKopien(std::vector<std::string> meldungen) {
        std::erase_if(meldungen, [](const std::string& t) {
            return t.find(" nicht geschrieben: der Nachtrag hatte ") != std::string::npos &&
                   t.find("an der Nahtstelle behalten") == std::string::npos;
        });
        return meldungen;
    }
    std::vector<Handel> datei(const std::string& id) {
        std::vector<Handel> r;
        for (const auto& s : saetze(pfad(id)))
            r.emplace_back(std::llround(std::floor((s.Zeitpunkt - heute) * 86400 + 1e-6)), s.Kurs, s.Volumen);
        return r;
    }
    // What the file lacks of the market's trades and what it holds beyond
    // them (a trade twice, or one the market never made).
    struct Abgleich {
        std::size_t fehlen = 0, zuviel = 0;
        bool inZeitfolge = true;
    };
    Abgleich gleicheAb(const std::string& id) {
        const auto d = datei(id);
        Abgleich a;
        for (std::size_t i = 1; i < d.size(); ++i)
            if (std::get<0>(d[i]) < std::get<0>(d[i - 1])) a.inZeitfolge = false;
        std::map<Handel, long> rest;
        for (const auto& h : markt(id)) ++rest[h];
        for (const auto& h : d) --rest[h];
        for (const auto& [h, n] : rest) (n > 0 ? a.fehlen : a.zuviel) += static_cast<std::size_t>(std::abs(n));
        return a;
    }
    void pruefeVollstaendig() {
        for (const auto& id : ids) {
            SCOPED_TRACE(id);
            const Abgleich a = gleicheAb(id);
            EXPECT_EQ(a.fehlen, 0u);
            EXPECT_EQ(a.zuviel, 0u);
            EXPECT_TRUE(a.inZeitfolge);
            EXPECT_GT(datei(id).size(), 10000u);
        }
    }

    const double heute = oleDatum(2023, 11, 13);
    const std::vector<std::string> ids{"500000", "500173"};
    std::unique_ptr<Strompumpe> pumpe;
    bool anschlussFaellig = false;
    int anschluesse = 0;  // runs of the spans up to a late stream
    int anfaenge = 0;     // turns in which a stream whose span waited began
    std::vector<std::string> anschlussMeldungen;
    std::vector<std::string> nachtragGesagt;
};

// The program subscribes its titles and starts the back-fill before the
// event loop has turned; the stream's first update may come well after the
// fetch. Every trade of the day stands in the file once: the run asks for
// the list once the stream wrote its first trade, or asks again for what lay
// between. A stream that brings nothing by the end of the run (it waits 10 s)
// is named, and what lies between its list and its first trade is asked for
// once it begins.
TEST_F(NachtragAmStrom, AStreamThatBeginsAfterTheFetchLeavesNoTradeOutAndNoneTwice) {
    const struct {
        const char* name;
        int abS;  // the start, seconds after 00:30:00
        std::int64_t lieferbeginnMs;
        bool nachDemLauf;  // the stream begins after the run
    } faelle[] = {
        {"the stream at the next turn", 0, 0, false},
        {"the stream 3 s after the subscription", 10, 3000, false},
        {"the stream after the run's wait: asked again", 21, 10500, false},
        // The first title's list ended in the second of its stream's first
        // trade, before that trade.
        {"the stream during the next title: asked again at the run's end", 159, 14000, false},
        {"the stream half a minute late, after the run", 41, 30000, true},
        {"the stream a minute late", 77, 60000, true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        uhr.setzeLokal(heute + oleZeit(0, 30, f.abS));
        sim->stoerungen().lieferbeginnMs = f.lieferbeginnMs;
        abonniere();
        anschluesse = 0;
        anfaenge = 0;
        anschlussMeldungen.clear();
        const auto meldungen = nachtrag();
        if (f.nachDemLauf) {
            EXPECT_EQ(ohneKopien(meldungen), (std::vector<std::string>{
                                     "Der Datenstrom von 500000@ETR, 500173@ETR lieferte in 10 Sekunden keinen "
                                     "Kurs: Handel zwischen dem Abruf der Tageskurse und dem ersten Kurs wird "
                                     "abgerufen, sobald der Datenstrom beginnt."}));
            for (const auto& id : ids) EXPECT_EQ(gleicheAb(id).zuviel, 0u);
        } else {
            EXPECT_EQ(ohneKopien(meldungen), std::vector<std::string>{});
        }
        strom(static_cast<int>(f.lieferbeginnMs / 100) + 30);
        pruefeVollstaendig();
        EXPECT_EQ(ohneKopien(anschlussMeldungen), std::vector<std::string>{});
        // One run for the streams that began in a turn: both spans when
        // both began in it, none twice.
        EXPECT_EQ(anschluesse, anfaenge);
        EXPECT_EQ(anfaenge > 0, f.nachDemLauf);
        EXPECT_TRUE(M::Anschlusstitel().empty());
    }
}

// A catch-up up to a late stream's first trade that cannot fetch the list
// leaves that span open and says so; a later catch-up fills it.
TEST_F(NachtragAmStrom, ACatchUpThatCannotFetchLeavesTheSpanOpenAndSaysSo) {
    sim->stoerungen().lieferbeginnMs = 30000;
    abonniere();
    nachtrag();
    sim->stoerungen().werfendeAufrufe = {"GetDayTrades"};
    strom(330);
    EXPECT_EQ(anschluesse, 1);
    EXPECT_EQ(ohneKopien(anschlussMeldungen),
              (std::vector<std::string>{"Der Handel von 500000@ETR, 500173@ETR zwischen dem Abruf der Tageskurse und "
                                        "dem ersten Kurs des Datenstroms konnte nicht abgerufen werden: die Lücke "
                                        "bleibt offen."}));
    for (const auto& id : ids) EXPECT_GT(gleicheAb(id).fehlen, 100u);
    EXPECT_EQ(M::Anschlusstitel().size(), 2u);

    sim->stoerungen().werfendeAufrufe.clear();
    anschlussFaellig = true;
    anschlussMeldungen.clear();
    strom(1);
    EXPECT_EQ(ohneKopien(anschlussMeldungen), std::vector<std::string>{});
    pruefeVollstaendig();
    EXPECT_TRUE(M::Anschlusstitel().empty());
}

// The source stamps its trades, live and in its list, with its own clock,
// never the PC's.
TEST_F(NachtragAmStrom, TheSourcesClockAheadOrBehindThePcsLosesNoTrade) {
    for (const std::int64_t vorsprungMs : {20000, -20000, 3000, -3000}) {
        SCOPED_TRACE(vorsprungMs);
        sim->stoerungen().uhrVorsprungMs = vorsprungMs;
        abonniere();
        EXPECT_EQ(ohneKopien(nachtrag()), std::vector<std::string>{});
        strom(30);
        pruefeVollstaendig();
    }
}

// After a merge the clock steps back (the source's with the PC's, as at the
// end of daylight saving): the stream's trades come stamped five minutes
// back, and every one of them is recorded: until the stream as a whole shows
// the step, with the file's last stamp (its readers need time order), then as
// they come. Only one equal to a stored trade of its second (the source may
// have sent it again) is left out, and that is said.
TEST_F(NachtragAmStrom, RecordingGoesOnWhenTheClockStepsBackAfterAMerge) {
    abonniere();
    EXPECT_EQ(ohneKopien(nachtrag()), std::vector<std::string>{});
    strom(20);
    pruefeVollstaendig();
    std::map<std::string, std::vector<Handel>> vorher;
    for (const auto& id : ids) vorher[id] = datei(id);

    uhr.setze(uhr.jetzt() - std::chrono::minutes(5));
    sim->stoerungen().uhrVorsprungMs += 300000;  // the market goes on
    sim->stoerungen().zeitversatzMs += 300000;   // its stamps five minutes back
    const std::int64_t ab = quellzeitMs();
    strom(50);
    for (const auto& id : ids) {
        SCOPED_TRACE(id);
        const auto nachher = datei(id);
        const auto neu = markt(id, ab, 300);
        ASSERT_GT(neu.size(), 20u);
        ASSERT_GE(nachher.size(), vorher[id].size());
        EXPECT_TRUE(std::equal(vorher[id].begin(), vorher[id].end(), nachher.begin()));
        const std::int64_t ende = std::get<0>(vorher[id].back());
        std::multiset<Handel> gespeichert(vorher[id].begin(), vorher[id].end());
        std::size_t n = vorher[id].size(), aufsEnde = 0, ausgelassen = 0;
        bool wieGekommen = false;
        for (const Handel& h : neu) {
            const auto& [sek, kurs, volumen] = h;
            if (n < nachher.size() && nachher[n] == h) {
                wieGekommen = true;
                ++n;
            } else if (n < nachher.size() && !wieGekommen && sek < ende &&
                       nachher[n] == Handel{ende, kurs, volumen}) {
                ++aufsEnde;
                ++n;
            } else {
                // Left out as sent again: only one the file held.
                const auto g = gespeichert.find(h);
                ASSERT_NE(g, gespeichert.end()) << "lost: " << sek << " " << kurs << " " << volumen;
                gespeichert.erase(g);
                ++ausgelassen;
            }
        }
        EXPECT_EQ(n, nachher.size());
        EXPECT_GT(aufsEnde, 0u);
        EXPECT_LT(ausgelassen, 3u);
        const std::string zeile = "Ticks für " + pfad(id) + " in Zeitfolge gehalten: ";
        const bool gesagt = std::any_of(fenster.status.begin(), fenster.status.end(),
                                        [&](const std::string& t) { return t.rfind(zeile, 0) == 0; });
        EXPECT_TRUE(gesagt);
    }
}

// The user's back-fill fills a hole in a recording title's file after its
// subscription (the event loop stood still for 40 s, the stream caught up
// only its last ten), and the trades that come while it runs stay.
TEST_F(NachtragAmStrom, TheUsersBackFillFillsAHoleAfterTheSubscription) {
    abonniere();
    EXPECT_EQ(ohneKopien(nachtrag()), std::vector<std::string>{});
    strom(20);
    uhr.vorstellen(std::chrono::seconds(40));
    strom(20);
    for (const auto& id : ids) ASSERT_GT(gleicheAb(id).fehlen, 100u);

    EXPECT_TRUE(nachtrag(true).empty());
    strom(20);
    pruefeVollstaendig();
}


// The title switched off and on while its day's list is turned into records
// (the conversion lets events run): the merge meets the earlier
// subscription's stream, which began seconds before the list's last second
// and ran on past the request, and the new one's. The trades of that second
// are decided by the data: each stands once, nothing is kept undecided.
TEST_F(NachtragAmStrom, ASubscriptionRenewedBetweenTheListsRequestAndItsMergeLeavesEveryTradeOnce) {
    const struct {
        int vorlaufTurns;  // the stream's turns before the back-fill
        std::size_t titel;  // whose list the renewal falls in
        int nachTurns;      // turns after the list's request
    } faelle[] = {{0, 0, 1}, {0, 1, 1}, {15, 0, 1}, {15, 0, 3}, {25, 1, 2}, {40, 0, 2}, {40, 1, 4}, {8, 0, 5}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(testing::Message() << "stream " << f.vorlaufTurns << " turns before, renewed in list "
                                        << f.titel << " " << f.nachTurns << " turns after its request");
        abonniere();
        strom(f.vorlaufTurns);
        std::size_t listen = 0, erneuert = 0;
        int turns = -1;
        std::size_t gesehen = sim->aufrufe().size();
        pumpe->nachZug = [&] {
            for (; gesehen < sim->aufrufe().size(); ++gesehen)
                if (sim->aufrufe()[gesehen] == "GetDayTrades" && listen++ == f.titel) turns = 0;
            if (turns < 0 || ++turns != f.nachTurns) return;
            for (const auto& id : ids) {
                const Wert& t = *M::Titeldefinitionen.finde("K" + id + "@ETR");
                M::StoppeAufzeichnung(t);
                ASSERT_TRUE(M::AbonniereTitel(t, false));
            }
            ++erneuert;
        };
        const auto meldungen = nachtrag();
        pumpe->nachZug = nullptr;
        ASSERT_EQ(erneuert, 1u);
        strom(30);
        EXPECT_EQ(ohneKopien(meldungen), std::vector<std::string>{});
        std::vector<std::string> zeilen = fenster.status;
        fenster.status.clear();
        for (const auto& z : zeilen) EXPECT_EQ(z.find("an der Nahtstelle behalten"), std::string::npos) << z;
        pruefeVollstaendig();
        if (HasFailure()) break;
    }
}

// The day's list and the stream across both changes of time and midnight,
// checked against the market's own trades in the order they happened. Each
// case draws the moment of change (autumn, spring, midnight), a run that
// stopped near it and a later start, a stream up to a minute late, and at
// times the user's back-fill from a start time near the change. In a share
// of the cases it draws more: the source's clock up to ten minutes (with
// fractions) ahead of or behind this PC's, set apart anew while the program
// was off; this PC's clock stepped while the stream runs and while a
// back-fill waits for it; the event loop standing still (the stream catches
// up ten seconds only); a subscription made anew (its first quote re-sends
// the last trade) or a title switched off and on, also between a list's
// request and its merge; the earlier run killed inside its merge or right
// after it; a third start; a market of 20 to 50 events a second after
// midnight; a quiet title beside the busy one (a trade every few minutes,
// or none for an hour). After every merge, stop and start each trade file holds each
// market trade at most once (but those the seam kept and counted), in the
// order the trades happened, and the second title's bid and ask files only
// quotes the market had, in its order; once a start's back-fill and stream ran, every
// trade of the day is there but those the stream could not bring after that
// start's list. VQX_ZAZ_ZEIT_SAAT and VQX_ZAZ_ZEIT_FAELLE run other cases.
TEST_F(NachtragAmStrom, EveryTradeStandsOnceInTheOrderItHappenedAcrossTheChangesOfTime) {
    // Two events a second: the list of a whole day is some tens of
    // thousands of trades.
    double rate = 2.0;
    // A quiet title beside the busy one: its own rate (0: none).
    std::string ruhigId;
    double ruhigRate = 0;
    // The program ended: its title objects and the source's running time go with it.
    const auto beende = [] {
        M::Titelobjekte.leere();
        M::Quellzeitlauf = Quellzeit{};
    };
    const auto neueQuelle = [&](double r, const std::string& id, double ruhig) {
        beende();
        simfeed::MarktEinstellungen e{7, r, 0.0};
        if (ruhig > 0) e.eigeneRaten = {{api::sim::SimZazuvur::instrument(*sim->universum().finde(id), "ETR").symbol, ruhig}};
        sim = std::make_shared<api::sim::SimZazuvur>(e);
        pumpe = std::make_unique<Strompumpe>(uhr, *sim);
        setzeEreignisschleife(pumpe.get());
        meldeAn();
        rate = r;
        ruhigId = id;
        ruhigRate = ruhig;
    };
    neueQuelle(rate, "", 0);
    using Zeit = std::chrono::system_clock::time_point;
    const auto alsZeit = [](std::int64_t ms) { return Zeit(std::chrono::milliseconds(ms)); };
    // The moments of change (ms since 1970 UTC): the clocks go back at
    // 03:00 CEST, forward at 02:00 CET; midnight on an ordinary day.
    const struct {
        const char* name;
        std::int64_t ms;
    } wechsel[] = {
        {"Herbst", unixAusOle(oleDatum(2026, 10, 25)) * 1000 + 3 * 3600000LL},  // 01:00 UTC
        {"Frühling", unixAusOle(oleDatum(2026, 3, 29)) * 1000 + 2 * 3600000LL},  // 01:00 UTC
        {"Mitternacht", unixAusOle(oleDatum(2023, 11, 14)) * 1000},
    };
    ASSERT_EQ(oleAusUnixMs(wechsel[0].ms), oleDatum(2026, 10, 25) + oleZeit(2, 0, 0));
    ASSERT_EQ(oleAusUnixMs(wechsel[1].ms), oleDatum(2026, 3, 29) + oleZeit(3, 0, 0));
    // VQX_ZAZ_ZEIT_ZEIGEN=1 prints each case's draws; VQX_ZAZ_ZEIT_MASKE
    // picks the kinds of stream events (bits of Art, all by default);
    // VQX_ZAZ_ZEIT_ERNEUERN=0 leaves out the renewal between a list's
    // request and its merge (drawn in a share of the cases).
    const std::uint64_t maske = test::Umgebungszahl("VQX_ZAZ_ZEIT_MASKE", 15);
    const bool zeigen = test::Umgebungszahl("VQX_ZAZ_ZEIT_ZEIGEN", 0) != 0;
    const bool erneuernZiehen = test::Umgebungszahl("VQX_ZAZ_ZEIT_ERNEUERN", 1) != 0;

    // A trade as the file and the market tell it: its local second (date
    // included), price and volume.
    using Marke = std::tuple<std::int64_t, float, float>;
    const auto lokaleSekunde = [](double ole) { return static_cast<std::int64_t>(std::floor(ole * 86400 + 1e-6)); };
    // The market's trades from `vonMs` to the source's now, in the order they
    // happened, with the trade in force at `vonMs`: a start's first quotes,
    // before any stream showed the source's time, are read against this PC's
    // clock, so a quiet title's quote in force whose trade (before midnight)
    // lies in that clock's second is recorded at its own stamp.
    const auto marktfolge = [&](const std::string& id, std::int64_t vonMs) {
        std::vector<std::pair<std::int64_t, Marke>> r;
        const auto walk = api::sim::SimZazuvur::instrument(*sim->universum().finde(id), "ETR");
        if (const auto h = sim->markt().letzterHandel(walk, vonMs - 1)) vonMs = h->zeitMs;
        for (const auto& e : sim->markt().ereignisse(walk, vonMs - 1, quellzeitMs()))
            if (e.art == simfeed::Ereignisart::Handel)
                r.emplace_back(e.zeitMs, Marke{lokaleSekunde(oleAusUnixMs(e.zeitMs)), static_cast<float>(e.preis),
                                               static_cast<float>(std::llround(e.groesse))});
        return r;
    };
    // What the case's runs said (their lines, the status line): the seam
    // keeps a trade it cannot place and counts it ("an der Nahtstelle
    // behalten"), so a file may hold that many twice. A check inside a run
    // reads what that run said of its merges so far: a merge counts what it
    // kept in its own line, right after it wrote. Each line counts once:
    // a catch-up's lines wait in `anschlussMeldungen` until they are taken
    // over into `gesagt`.
    std::vector<std::string> gesagt;
    const auto uebernimmAnschluesse = [&] {
        gesagt.insert(gesagt.end(), anschlussMeldungen.begin(), anschlussMeldungen.end());
        anschlussMeldungen.clear();
    };
    const auto behalten = [&](const std::string& id) {
        std::size_t n = 0;
        std::vector<std::string> zeilen = fenster.status;
        for (const auto* liste : {&gesagt, &nachtragGesagt, &anschlussMeldungen})
            for (const auto& t : *liste)
                for (std::size_t a = 0; a <= t.size();) {
                    const std::size_t e = std::min(t.find("\r\n", a), t.size());
                    zeilen.push_back(t.substr(a, e - a));
                    a = e + 2;
                }
        for (const auto& z : zeilen)
            if (z.find(pfad(id) + " an der Nahtstelle behalten") != std::string::npos)
                n += z.rfind("Ein Tick ", 0) == 0 ? 1 : std::stoul(z);
        return n;
    };
    // Spans of the source's time whose trades the stream could not bring
    // (the event loop stood still, a new subscription's first quote had not
    // come): only a later start's list fills them.
    std::vector<std::pair<std::int64_t, std::int64_t>> loecher;
    const auto imLoch = [&](std::int64_t ms) {
        return std::any_of(loecher.begin(), loecher.end(),
                           [&](const auto& l) { return l.first <= ms && ms <= l.second; });
    };
    // The file against the market since `vonMs`: each record one trade of it,
    // in the order the trades happened, none twice but those the seam
    // counted; with `ganzAb` every trade from that instant on is there but
    // those in a span the stream could not bring.
    const auto pruefe = [&](const std::string& schritt, std::int64_t vonMs, std::int64_t ganzAb) {
        for (const auto& id : ids) {
            SCOPED_TRACE(schritt + ", " + id);
            const auto folge = marktfolge(id, vonMs);
            std::vector<bool> belegt(folge.size(), false);
            std::size_t p = 0, ausserFolge = 0, fremd = 0, doppelt = 0;
            std::string erster, zweimal;
            for (const auto& s : saetze(pfad(id))) {
                const Marke m{lokaleSekunde(s.Zeitpunkt), s.Kurs, s.Volumen};
                std::size_t q = p;
                while (q < folge.size() && folge[q].second != m) ++q;
                if (q < folge.size()) {
                    belegt[q] = true;
                    p = q + 1;
                    continue;
                }
                // Not ahead: a trade written already (twice), one earlier in
                // the market's order (out of order), or none.
                if (p > 0 && belegt[p - 1] && folge[p - 1].second == m) {
                    if (!doppelt++) zweimal = datumZeitText(s.Zeitpunkt) + " " + std::to_string(s.Kurs);
                    continue;
                }
                const bool frueher = std::find_if(folge.begin(), folge.end(),
                                                  [&](const auto& f) { return f.second == m; }) != folge.end();
                (frueher ? ausserFolge : fremd) += 1;
                if (erster.empty()) erster = datumZeitText(s.Zeitpunkt) + " " + std::to_string(s.Kurs);
            }
            EXPECT_LE(doppelt, behalten(id)) << "first twice: " << zweimal;
            EXPECT_EQ(ausserFolge, 0u) << "first: " << erster;
            EXPECT_EQ(fremd, 0u) << "first: " << erster;
            // The bid and ask files the stream wrote: each record a quote the
            // market had in force in its second, in the order the market had them.
            if (id == ids[1]) {
                Wert& t = *M::Titeldefinitionen.finde("K" + id + "@ETR");
                const auto kursdatei = [&](std::int32_t art) {
                    return saetze(M::ErmittleTitelordner(t) + M::ErmittleDateiname(t, art));
                };
                // The market's quotes from the files' first record on (an
                // hour before it: a local stamp of the repeated hour; the
                // quote in force at a subscription may be a minute old).
                std::int64_t abMs = INT64_MAX;
                for (const auto art : {M::kursart::Geld, M::kursart::Brief})
                    if (const auto d = kursdatei(art); !d.empty())
                        abMs = std::min(abMs, unixMsAusOle(d.front().Zeitpunkt) - 3600000 - 120000);
                const auto walk = api::sim::SimZazuvur::instrument(*sim->universum().finde(id), "ETR");
                std::vector<Marke> geld, brief;
                std::vector<std::int64_t> kursMs;
                for (const auto& e : sim->markt().ereignisse(walk, std::max(abMs, vonMs - 120000), quellzeitMs())) {
                    const std::int64_t sek = lokaleSekunde(oleAusUnixMs(e.zeitMs));
                    geld.emplace_back(sek, static_cast<float>(e.kurs.geld), static_cast<float>(e.kurs.geldGroesse));
                    brief.emplace_back(sek, static_cast<float>(e.kurs.brief), static_cast<float>(e.kurs.briefGroesse));
                    kursMs.push_back(e.zeitMs);
                }
                // A subscription's quote in force, set more than a minute
                // before, comes stamped with the source's time at the
                // subscription: a record of a second without an event stands
                // for the quote in force at that second's end, no earlier in
                // the market's order than what the file holds before it. The
                // second is read as each instant it may be (the repeated
                // hour reads two).
                const auto inKraft = [&](std::int32_t art, const Marke& m, std::size_t k) -> std::optional<std::size_t> {
                    const std::int64_t mitte = unixMsAusOle((static_cast<double>(std::get<0>(m)) + 0.5) / 86400);
                    const std::int64_t u = mitte - (mitte % 1000 + 1000) % 1000;
                    for (const std::int64_t c : {u, u - 3600000, u + 3600000}) {
                        if (lokaleSekunde(oleAusUnixMs(c + 500)) != std::get<0>(m) || c > quellzeitMs()) continue;
                        const auto kurs = sim->markt().kurs(walk, c + 999);
                        const Marke am = art == M::kursart::Geld
                                             ? Marke{std::get<0>(m), static_cast<float>(kurs.geld), static_cast<float>(kurs.geldGroesse)}
                                             : Marke{std::get<0>(m), static_cast<float>(kurs.brief), static_cast<float>(kurs.briefGroesse)};
                        if (am != m) continue;
                        // The quote of the last event up to the second's end.
                        const auto n = static_cast<std::size_t>(
                            std::upper_bound(kursMs.begin(), kursMs.end(), c + 999) - kursMs.begin());
                        if (n == 0 && k == 0) return 0;
                        if (n > 0 && n - 1 >= k) return n - 1;
                    }
                    return std::nullopt;
                };
                for (const auto& [art, kurse] : {std::pair{M::kursart::Geld, &geld}, std::pair{M::kursart::Brief, &brief}}) {
                    std::size_t k = 0, zurueck = 0, ohneKurs = 0;
                    std::string erster;
                    for (const auto& s : kursdatei(art)) {
                        const Marke m{lokaleSekunde(s.Zeitpunkt), s.Kurs, s.Volumen};
                        const auto q = std::find(kurse->begin() + static_cast<std::ptrdiff_t>(k), kurse->end(), m);
                        if (q != kurse->end()) {
                            k = static_cast<std::size_t>(q - kurse->begin());
                            continue;
                        }
                        if (const auto p = inKraft(art, m, k)) {
                            k = *p;
                            continue;
                        }
                        const bool frueher = std::find(kurse->begin(), kurse->end(), m) != kurse->end();
                        (frueher ? zurueck : ohneKurs) += 1;
                        if (erster.empty()) erster = datumZeitText(s.Zeitpunkt) + " " + std::to_string(s.Kurs);
                    }
                    EXPECT_EQ(zurueck, 0u) << "kind " << art << ", first: " << erster;
                    EXPECT_EQ(ohneKurs, 0u) << "kind " << art << ", first: " << erster;
                }
            }
            if (ganzAb == 0) continue;
            std::size_t fehlen = 0;
            std::string fehltErster;
            // Trades equal in second, price and volume cannot be told apart:
            // a record taken for one the stream could not bring stands for
            // an equal one it brought.
            std::map<Marke, std::size_t> vertreten;
            for (std::size_t i = 0; i < folge.size(); ++i)
                if (belegt[i] && imLoch(folge[i].first)) ++vertreten[folge[i].second];
            // A stream that has brought no trade yet (a quiet title): the
            // span from its list's end waits for it, the program knows it.
            std::int64_t wartetAb = INT64_MAX;
            if (const auto* o = M::Titelobjekte.finde(M::BildeTitelschluessel(*M::Titeldefinitionen.finde("K" + id + "@ETR")));
                o && *o && (*o)->ListeBisMs > 0 && (*o)->Abonniert && !(*o)->NahtBezahlt.liveBegonnen())
                wartetAb = (*o)->ListeBisMs;
            for (std::size_t i = 0; i < folge.size(); ++i)
                if (folge[i].first >= ganzAb && folge[i].first <= wartetAb && !belegt[i] && !imLoch(folge[i].first)) {
                    if (auto v = vertreten.find(folge[i].second); v != vertreten.end() && v->second > 0) {
                        --v->second;
                        continue;
                    }
                    if (!fehlen)
                        fehltErster = datumZeitText(oleAusUnixMs(folge[i].first)) + " (" +
                                      std::to_string(folge[i].first) + ")";
                    ++fehlen;
                }
            std::string loecherText;
            for (const auto& [a, b] : loecher)
                loecherText += " " + datumZeitText(oleAusUnixMs(a)) + "-" + datumZeitText(oleAusUnixMs(b)) + " (" +
                               std::to_string(a) + "-" + std::to_string(b) + ")";
            EXPECT_EQ(fehlen, 0u) << "first missing: " << fehltErster << "; not brought:" << loecherText;
        }
    };

    std::mt19937_64 zufall;
    const auto zahl = [&](std::int64_t von, std::int64_t bis) {
        return std::uniform_int_distribution<std::int64_t>(von, bis)(zufall);
    };
    // The source's clock at `ms`: this PC's set to it less the source's lead.
    const auto quelleBei = [&](std::int64_t ms) { uhr.setze(alsZeit(ms - sim->stoerungen().uhrVorsprungMs)); };
    // This PC's clock stepped; the source's goes on.
    const auto pcSchritt = [&](std::int64_t ms) {
        uhr.setze(uhr.jetzt() + std::chrono::milliseconds(ms));
        sim->stoerungen().uhrVorsprungMs -= ms;
    };
    const auto definition = [&](const std::string& id) -> const Wert& {
        return *M::Titeldefinitionen.finde("K" + id + "@ETR");
    };
    // What a stream turn may meet.
    enum Art { PcSchritt, Stillstand, Wiederverbunden, AusUndAn };
    struct Ereignis {
        int turn;
        Art art;
        std::int64_t ms;
    };
    const auto zieheEreignisse = [&](int turns) {
        std::vector<Ereignis> e;
        if (zahl(0, 1) == 0) return e;
        for (int n = static_cast<int>(zahl(1, 3)); n > 0; --n) {
            const auto art = static_cast<Art>(zahl(0, 3));
            const std::int64_t ms = art == PcSchritt ? zahl(-600000, 600000) : art == AusUndAn ? 0 : zahl(500, 60000);
            e.push_back({static_cast<int>(zahl(0, turns - 1)), art, ms});
        }
        std::sort(e.begin(), e.end(), [](const Ereignis& a, const Ereignis& b) { return a.turn < b.turn; });
        return e;
    };
    // A turn after the event loop stood still (since `stillAb`, the
    // source's time) catches up the last ten seconds only; the turn comes a
    // tenth of a second later.
    std::optional<std::int64_t> stillAb;
    const auto dreh = [&] {
        if (stillAb && quellzeitMs() + 100 - 10000 > *stillAb)
            loecher.emplace_back(*stillAb, quellzeitMs() + 100 - 10000);
        stillAb.reset();
        strom(1);
    };
    // Turns of the stream with what the case drew at them.
    const auto stroeme = [&](int turns, const std::vector<Ereignis>& ereignisse) {
        auto e = ereignisse.begin();
        for (int t = 0; t < turns; ++t) {
            for (; e != ereignisse.end() && e->turn == t; ++e) {
                if (!(maske >> e->art & 1)) continue;
                switch (e->art) {
                    case PcSchritt:
                        pcSchritt(e->ms);
                        break;
                    case Stillstand:
                        if (!stillAb) stillAb = quellzeitMs();
                        uhr.vorstellen(std::chrono::milliseconds(e->ms));
                        break;
                    case Wiederverbunden: {
                        // The connection lost for a while: when it is back
                        // the API sends the quote in force again, after
                        // what the stream caught up.
                        if (!stillAb) stillAb = quellzeitMs();
                        uhr.vorstellen(std::chrono::milliseconds(e->ms));
                        dreh();
                        for (const auto& id : ids) {
                            const auto walk = api::sim::SimZazuvur::instrument(*sim->universum().finde(id), "ETR");
                            const auto h = sim->markt().letzterHandel(walk, quellzeitMs());
                            if (!h) continue;
                            auto q = std::make_shared<api::sim::SimQuote>();
                            q->last = {h->preis, h->groesse, true, true, api::sim::SimZeit::ausMs(h->zeitMs, false)};
                            sim->SendeQuote(id, "ETR", q);
                        }
                        break;
                    }
                    case AusUndAn:
                        for (const auto& id : ids) {
                            M::StoppeAufzeichnung(definition(id));
                            ASSERT_TRUE(M::AbonniereTitel(definition(id), id == ids[1]));
                        }
                        break;
                }
            }
            dreh();
        }
    };

    // At every event turn: after a merge the files are checked; a kill
    // takes the files as they stand at a turn inside a merge; a case's own
    // step comes last.
    std::int64_t ersterTagMs = 0;
    bool journalVorher = false;
    int journalTurns = 0, totBei = 0;
    using Abbild = std::map<std::string, std::optional<std::string>>;
    std::optional<Abbild> abbild;
    std::function<void()> beiTurn;
    const auto nimmAbbild = [&] {
        Abbild a;
        for (const auto& id : ids) {
            for (const auto& p : {pfad(id), Journalpfad(pfad(id))}) a[p] = leseDatei(p);
            Wert& t = *M::Titeldefinitionen.finde("K" + id + "@ETR");
            for (const auto art : {M::kursart::Geld, M::kursart::Brief}) {
                const std::string p = M::ErmittleTitelordner(t) + M::ErmittleDateiname(t, art);
                a[p] = leseDatei(p);
            }
        }
        return a;
    };
    const auto haken = [&] {
        bool journal = false;
        for (const auto& id : ids) journal = journal || std::filesystem::exists(Journalpfad(pfad(id)));
        if (journal && totBei > 0 && ++journalTurns == totBei && !abbild) abbild = nimmAbbild();
        if (journalVorher && !journal && !abbild) pruefe("after a merge", ersterTagMs, 0);
        journalVorher = journal;
        if (beiTurn) beiTurn();
    };

    const std::uint64_t saat = test::Umgebungszahl("VQX_ZAZ_ZEIT_SAAT", 0x5a5a0000);
    const std::uint64_t anzahl = test::Umgebungszahl("VQX_ZAZ_ZEIT_FAELLE", 9);
    std::vector<std::uint64_t> faelle;
    for (std::uint64_t fall = saat; fall < saat + anzahl; ++fall) faelle.push_back(fall);
    // Seeds that found faults: a renewal after a catch-up whose list was of
    // the day after midnight; a stream 12 s late that began while the second
    // title's list was turned into records (the list's last trade stood twice
    // until the catch-up merged); a renewal between a list's request and its
    // merge; a start whose stream's first update sent the file's last trade
    // again; a renewal while the second title's list was turned into records,
    // the earlier stream 12 s late delivering the list's last trade just
    // before it (kept undecided where a list asked after it decides); a
    // renewal between a list's request and its merge, the stream 12 s late
    // sending the list's last trade again as its first (kept undecided by the
    // merge, which the check inside the run must read).
    const std::uint64_t gefunden[] = {1016,   5043,   5164,   9249,           30021,         5307,
                                      100868, 400230, 500103, 0xce650de94f74, 0x7cbe3f03e89a, 0x5461f976b756};
    // Found once the quiet title was drawn (they draw it too): a quiet
    // title's stream, after a lost connection whose quote in force was sent
    // again, sending its trade before that one again behind the file's end;
    // a start whose quiet title's quote in force, set minutes before, came
    // stamped with the source's time at the subscription (its last trade,
    // half a minute old on the source's clock, stood at this PC's second);
    // a start whose quiet title's quote in force, minutes old, lay within a
    // second of this PC's clock (the source's ahead of it) and came first, so
    // the busy title's first trades were taken for ahead of the source's time;
    // the user's back-fill whose list reached past the quiet title's first
    // stream trade, the catch-up after it asking again from the start's list;
    // a start in the autumn hour's first pass whose stream kept a trade a
    // fraction of a second behind the list's last stamp, its records read as
    // the second pass by the next start's merge in it (left behind its stream);
    // the user's back-fill after the titles were switched off and on twice,
    // the last subscription's two trades in the list's last second kept
    // beside the list's (asked in the next subscription, it holds them);
    // the user's back-fill from a whole second whose list began with a trade
    // of the second before (the start time's tolerance), the stream's record
    // of it stamped at that second's start left before the span beside it;
    // a start after midnight whose quiet title's quote in force, its trade of
    // the day before, lay in this PC's second (its clock as far behind the
    // source's): a record of the market the check's ledger, from midnight on,
    // did not hold.
    const std::uint64_t gefundenRuhig[] = {0x5e87afd7dab2, 0x1689419d0349, 0xd2efcdf46018, 0xb5d3bb9e1a49,
                                           0xfc99575cfde7, 0x137dd9060ec6, 0x1998c8e23916, 0x98658550ed3d};
    if (!std::getenv("VQX_ZAZ_ZEIT_SAAT")) {
        faelle.insert(faelle.end(), std::begin(gefunden), std::end(gefunden));
        faelle.insert(faelle.end(), std::begin(gefundenRuhig), std::end(gefundenRuhig));
    }
    for (const std::uint64_t fall : faelle) {
        zufall.seed(fall);
        const auto& w = wechsel[fall % 3];
        // Every other round of three: a start just before the change whose
        // stream, 40 to 60 s late, begins after it. Else the stop up to 40
        // minutes before or after the change, the next start up to 50
        // minutes later.
        const bool ueberDenWechsel = fall / 3 % 2 == 0;
        std::int64_t spaetMs = ueberDenWechsel ? zahl(40000, 60000)
                                               : std::vector<std::int64_t>{0, 3000, 12000, 60000, -1}[zahl(0, 4)];
        if (spaetMs < 0) spaetMs = zahl(15000, 60000);
        std::int64_t pauseMs = zahl(20000, 3000000);
        std::int64_t startMs =
            ueberDenWechsel ? w.ms - zahl(1000, spaetMs - 1000) : w.ms + zahl(-2400000, 2400000) + pauseMs;
        const std::int64_t laufS = zahl(5, 60);
        const bool nutzer = zahl(0, 2) == 0;
        const double nutzerAb = std::fmod(oleAusUnixMs(w.ms + zahl(-1800, 1800) * 1000), 1.0);
        // Drawn in a share of the cases. A fast market, its runs within a
        // quarter of an hour after midnight.
        const bool schnell = std::string(w.name) == "Mitternacht" && !ueberDenWechsel && zahl(0, 2) == 0;
        if (schnell) {
            pauseMs = zahl(20000, 600000);
            startMs = w.ms + laufS * 1000 + zahl(60000, 300000) + pauseMs;
        }
        const std::int64_t stopMs = startMs - pauseMs;
        const double caseRate = schnell ? static_cast<double>(zahl(20, 50)) : 2.0;
        // The source's clock against this PC's, and set apart anew while
        // the program was off.
        const std::int64_t vorsprung = zahl(0, 1) ? zahl(-600000, 600000) : 0;
        const std::int64_t vorsprungDanach = zahl(0, 2) == 0 ? zahl(-600000, 600000) : vorsprung;
        // The earlier run's stream meets events; the earlier run killed
        // inside its back-fill's merge (at its nth turn with a journal) or
        // right after it.
        const auto ereignisseVorher = zieheEreignisse(static_cast<int>(laufS * 10));
        const int tot = zahl(0, 3) == 0 ? static_cast<int>(zahl(1, 2)) : 0;
        const int totTurn = static_cast<int>(zahl(1, 8));
        // The next start: this PC's clock stepped while its back-fill waits
        // or merges; its titles switched off and on after a list's request.
        const int schrittTurn = zahl(0, 3) == 0 ? static_cast<int>(zahl(1, 120)) : -1;
        const std::int64_t schrittMs = zahl(-600000, 600000);
        const bool erneuern = zahl(0, 3) == 0 && erneuernZiehen;
        const std::size_t erneuertListe = static_cast<std::size_t>(zahl(0, 1));
        const int erneuertNach = static_cast<int>(zahl(1, 5));
        const auto ereignisseDanach = zieheEreignisse(100);
        // A third start after a stop up to ten minutes later.
        const bool dritter = zahl(0, 2) == 0;
        const std::int64_t pause3Ms = zahl(0, 1) ? zahl(100, 3000) : zahl(1000, 600000);
        const std::int64_t spaet3Ms = zahl(0, 1) ? 0 : zahl(15000, 60000);
        // Drawn last, so the draws above stay each seed's: in a third of the
        // cases one title is quiet (an event every 100 s to every 40
        // minutes: a trade every few minutes, or none for an hour), beside
        // the other at the case's rate. The seeds found before stay as they were.
        const bool festeSaat = std::find(std::begin(gefunden), std::end(gefunden), fall) != std::end(gefunden);
        std::string ruhig;
        double ruhigeRate = 0;
        if (zahl(0, 2) == 0 && !festeSaat) {
            ruhig = ids[static_cast<std::size_t>(zahl(0, 1))];
            ruhigeRate = std::vector<double>{0.01, 0.003, 0.0004}[static_cast<std::size_t>(zahl(0, 2))];
        }

        const std::string zeile = std::string("VQX_ZAZ_ZEIT_SAAT=") + std::to_string(fall) + " VQX_ZAZ_ZEIT_FAELLE=1";
        SCOPED_TRACE(zeile + " (" + w.name + ": stop " + datumZeitText(oleAusUnixMs(stopMs)) + ", start " +
                     datumZeitText(oleAusUnixMs(startMs)) + ", stream " + std::to_string(spaetMs) +
                     " ms late, source " + std::to_string(vorsprung) + "/" + std::to_string(vorsprungDanach) +
                     " ms ahead, rate " + std::to_string(caseRate) + ", kill " + std::to_string(tot) +
                     (ruhig.empty() ? std::string() : ", quiet " + ruhig + " at " + std::to_string(ruhigeRate)) + ")");
        if (zeigen) {
            for (const auto* liste : {&ereignisseVorher, &ereignisseDanach})
                for (const auto& e : *liste)
                    std::printf("%s run, turn %d: event %d, %lld ms\n", liste == &ereignisseVorher ? "earlier" : "next",
                                e.turn, static_cast<int>(e.art), static_cast<long long>(e.ms));
            std::printf("user's back-fill %d from %s; PC stepped at turn %d by %lld ms; renewed %d (list %zu, turn %d); "
                        "third start %d after %lld ms, %lld ms late; killed at the journal's turn %d\n",
                        nutzer, datumZeitText(nutzerAb).c_str(), schrittTurn, static_cast<long long>(schrittMs),
                        erneuern, erneuertListe, erneuertNach, dritter, static_cast<long long>(pause3Ms),
                        static_cast<long long>(spaet3Ms), totTurn);
        }
        if (caseRate != rate || ruhig != ruhigId || ruhigeRate != ruhigRate) neueQuelle(caseRate, ruhig, ruhigeRate);
        pumpe->nachZug = haken;
        loecher.clear();
        abbild.reset();
        journalTurns = 0;
        journalVorher = false;
        beiTurn = nullptr;
        sim->stoerungen().uhrVorsprungMs = vorsprung;
        ersterTagMs = unixAusOle(std::floor(oleAusUnixMs(stopMs - laufS * 1000))) * 1000;
        // A list holds the source's day when it is asked: complete from the
        // midnight before the source's now on.
        const auto tagMs = [&] { return unixAusOle(std::floor(oleAusUnixMs(quellzeitMs()))) * 1000; };

        // The earlier run: a minute at most, its list from midnight, then
        // stopped or killed.
        quelleBei(stopMs - laufS * 1000);
        sim->stoerungen().lieferbeginnMs = 0;
        fenster.status.clear();
        gesagt.clear();
        anschlussMeldungen.clear();
        abonniere(true);
        totBei = tot == 1 ? totTurn : 0;
        gesagt = nachtrag();
        totBei = 0;
        if (tot == 2) abbild = nimmAbbild();
        if (abbild) {
            if (zeigen) std::printf("killed %s\n", tot == 1 ? "inside a merge" : "right after the merge");
            // Killed: the files as they stood, nothing of the program left.
            beende();
            for (const auto& [p, inhalt] : *abbild) {
                if (inhalt)
                    ASSERT_TRUE(schreibeAtomar(p, *inhalt));
                else
                    std::filesystem::remove(p);
            }
            abbild.reset();
        } else {
            pruefe("the earlier run's list", ersterTagMs, 0);
            stroeme(static_cast<int>(laufS * 10), ereignisseVorher);
            pruefe("the earlier run's stream", ersterTagMs, tagMs());
            beende();
            pruefe("the earlier run's stop", ersterTagMs, 0);
        }

        // The next start: subscribed, its list asked once the stream wrote a
        // trade or after the wait, what lay between asked once it began.
        // The earlier run's stream may have run past the drawn stop (the
        // event loop stood still): the source's clock goes on from there.
        const std::int64_t gestopptMs = quellzeitMs();
        sim->stoerungen().uhrVorsprungMs = vorsprungDanach;
        const std::int64_t gestartetMs = std::max(startMs, gestopptMs + 1000);
        quelleBei(gestartetMs);
        sim->stoerungen().lieferbeginnMs = spaetMs;
        for (const auto& id : ids) ASSERT_TRUE(M::AbonniereTitel(definition(id), id == ids[1]));
        uebernimmAnschluesse();
        const std::size_t seitDemStart = gesagt.size();
        loecher.clear();
        int turns = 0, erneuertTurns = -1;
        std::size_t listen = 0, gesehen = sim->aufrufe().size();
        beiTurn = [&] {
            if (++turns == schrittTurn) pcSchritt(schrittMs);
            if (!erneuern) return;
            for (; gesehen < sim->aufrufe().size(); ++gesehen)
                if (sim->aufrufe()[gesehen] == "GetDayTrades" && listen++ == erneuertListe) erneuertTurns = 0;
            if (erneuertTurns < 0 || ++erneuertTurns != erneuertNach) return;
            for (const auto& id : ids) {
                M::StoppeAufzeichnung(definition(id));
                ASSERT_TRUE(M::AbonniereTitel(definition(id), id == ids[1]));
            }
        };
        for (const auto& t : nachtrag()) gesagt.push_back(t);
        pruefe("the next start's list", ersterTagMs, 0);
        strom(static_cast<int>(spaetMs / 100) + 30);
        beiTurn = nullptr;
        uebernimmAnschluesse();
        pruefe("the stream and the catch-up", ersterTagMs, tagMs());
        // Only a span the day's list no longer holds (it began before
        // midnight) is left, and that is said; nothing waits unsaid.
        // (the lines since this start: the earlier run's were of the program that ended)
        const bool offenGesagt =
            std::any_of(gesagt.begin() + static_cast<std::ptrdiff_t>(seitDemStart), gesagt.end(),
                        [](const std::string& t) { return t.find("die Lücke bleibt offen") != std::string::npos; });
        if (!offenGesagt) {
            EXPECT_TRUE(M::Anschlusstitel().empty());
        }
        if (offenGesagt) {
            EXPECT_STREQ(w.name, "Mitternacht");
        }
        // Lists asked before midnight, a stream that began after it (the
        // start as it came: after the earlier run's stream, which may have
        // run on past the drawn stop).
        if (ueberDenWechsel && std::string(w.name) == "Mitternacht" && gestartetMs + 12000 < w.ms) {
            EXPECT_TRUE(offenGesagt);
        }
        stroeme(100, ereignisseDanach);
        pruefe("the stream's events", ersterTagMs, tagMs());

        if (nutzer && !HasFailure()) {
            // The user's back-fill from a start time near the change.
            NachtragAnzeige a;
            Tagesnachtraglauf lauf{a};
            lauf.Pflegetitel = {"K500000@ETR", "K500173@ETR"};
            lauf.GanzeAntwort = true;
            lauf.AktualisierungAb = nutzerAb;
            lauf.Melde = [&](const std::string& t) { gesagt.push_back(t); };
            lauf.Aktivierung();
            pruefe("the user's back-fill", ersterTagMs, 0);
            strom(30);
            pruefe("the stream after the user's back-fill", ersterTagMs, tagMs());
        }
        if (dritter && !HasFailure()) {
            // Stopped, and started again minutes later.
            beende();
            pruefe("the second stop", ersterTagMs, 0);
            quelleBei(quellzeitMs() + pause3Ms);
            sim->stoerungen().lieferbeginnMs = spaet3Ms;
            for (const auto& id : ids) ASSERT_TRUE(M::AbonniereTitel(definition(id), id == ids[1]));
            uebernimmAnschluesse();
            loecher.clear();
            for (const auto& t : nachtrag()) gesagt.push_back(t);
            pruefe("the third start's list", ersterTagMs, 0);
            strom(static_cast<int>(spaet3Ms / 100) + 30);
            const bool offen = std::any_of(anschlussMeldungen.begin(), anschlussMeldungen.end(), [](const std::string& t) {
                return t.find("die Lücke bleibt offen") != std::string::npos;
            });
            uebernimmAnschluesse();
            pruefe("the third start's stream", ersterTagMs, offen ? 0 : tagMs());
        }
        pumpe->nachZug = nullptr;
        beiTurn = nullptr;
        if (HasFailure()) {
            std::printf("[ zazuvur run ] seed 0x%llx: %s failed; again: %s\n", static_cast<unsigned long long>(fall),
                        w.name, zeile.c_str());
            break;  // one case's story is enough to read
        }
    }
}

}  // namespace
