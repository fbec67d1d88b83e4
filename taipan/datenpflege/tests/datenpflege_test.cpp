// rec_taipan's data maintenance: conversion of intraday history, the merge
// into the tick files, the run on a scripted server and the automatic starts.
#include "taipan/datenpflege/datenpflege.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>

#include "core/tickfile/journal.h"
#include "core/tickfile/tests/nahtbuch.h"
#include "core/tickfile/tickschreiber.h"
#include "platform/ereignisse.h"
#include "platform/registry.h"
#include "taipan/datenpflege/datenpflegeoptionen.h"
#include "taipan/server/simtaipan.h"
#include "taipan/tests/testhilfe.h"

namespace vqx {
namespace {

using taipan::Intradaysatz;
using taipan::DatenpflegeLauf;
namespace M = TaiPanRTModul;

// ---- A scripted server --------------------------------------------------------------

struct Tagesdaten {
    std::vector<Intradaysatz> reihe[3];
};

class Reihe final : public taipan::TPReihe {
public:
  // `anzahl` >= 0: the count the series claims, whatever it holds.
  Reihe(std::vector<Intradaysatz> d, double tag, std::int32_t anzahl = -1)
      : d_(std::move(d)), tag_(tag), anzahl_(anzahl) {}
  std::int32_t Anzahl() const override {
      return anzahl_ >= 0 ? anzahl_ : static_cast<std::int32_t>(d_.size());
  }
    std::span<const Intradaysatz> Daten() const override { return d_; }
    double Tag() const override { return tag_; }

private:
    std::vector<Intradaysatz> d_;
    double tag_;
    std::int32_t anzahl_;
};

class Chart final : public taipan::TPIntradayChart {
public:
  Chart(const Tagesdaten& d, double tag, std::int32_t anzahl = -1)
      : d_(d), tag_(tag), anzahl_(anzahl) {}
  std::int32_t Datenmenge() const override {
      return static_cast<std::int32_t>(d_.reihe[0].size() + d_.reihe[1].size() +
                                       d_.reihe[2].size());
    }
    std::shared_ptr<taipan::TPReihe> Reihe(std::int32_t k) const override {
        return std::make_shared<class Reihe>(d_.reihe[k], tag_, anzahl_);
    }
    double Tag() const override { return tag_; }

private:
    Tagesdaten d_;
    double tag_;
    std::int32_t anzahl_;
};

struct Server;

class Status final : public taipan::TPVerbindungsstatus {
public:
    explicit Status(const bool& b) : b_(b) {}
    std::int32_t Unterbrochen() const override { return b_ ? 1 : 0; }
    double NaechsterVersuch() const override { return 0; }

private:
    const bool& b_;
};

// The first day of a title's history as the securities database gives it.
class Eintrag final : public taipan::TPEintrag {
public:
    explicit Eintrag(double erster) : erster_(erster) {}
    std::int32_t SymbolNr() const override { return 1; }
    std::string WKN() const override { return {}; }
    std::string Name() const override { return {}; }
    std::string Waehrung() const override { return {}; }
    std::string Boerse() const override { return {}; }
    double ErsterHistorientag() const override { return erster_; }

private:
    double erster_;
};

class Suchergebnis final : public taipan::TPSuchergebnis {
public:
    explicit Suchergebnis(double erster) : erster_(erster) {}
    std::shared_ptr<taipan::TPEintrag> Treffer(std::int32_t) const override {
        return std::make_shared<Eintrag>(erster_);
    }
    std::int32_t Anzahl() const override { return 1; }

private:
    double erster_;
};

class Historie final : public taipan::TPHistorie {
public:
    explicit Historie(std::vector<double> achse) : achse_(std::move(achse)) {}
    void Lade(std::int32_t, std::int32_t, std::int32_t) override {}
    std::int32_t Anzahl() const override { return static_cast<std::int32_t>(achse_.size()); }
    std::vector<double> Zeitachse(std::int32_t) const override { return achse_; }

private:
    std::vector<double> achse_;
};

struct Server final : taipan::TPAnwendung, taipan::TPWertpapierDB {
    std::map<std::pair<std::int32_t, double>, Tagesdaten> tage;
    // The search's first day of history (0: no search result) and the
    // history's time axis (empty: no history), for the whole history.
    double ersterTag = 0;
    std::vector<double> zeitachse;
    // Days whose request fails, and days whose series claim one record more
    // than they hold.
    std::set<std::pair<std::int32_t, double>> fehlschlag, zuViel;
    std::vector<std::pair<std::int32_t, double>> anfragen;
    bool unterbrochen = false;
    std::function<void(std::int32_t, double)> beiAnfrage;

    std::shared_ptr<taipan::TPIntradayChart> IntradayChart(std::int32_t nr, bool, double tag) override {
        anfragen.emplace_back(nr, tag);
        if (beiAnfrage) beiAnfrage(nr, tag);
        const std::pair<std::int32_t, double> schluessel{nr, std::floor(tag)};
        if (fehlschlag.count(schluessel)) throw std::runtime_error("Der Server antwortet nicht.");
        auto it = tage.find(schluessel);
        const Tagesdaten d = it == tage.end() ? Tagesdaten{} : it->second;
        return std::make_shared<Chart>(
            d, std::floor(tag),
            zuViel.count(schluessel) ? static_cast<std::int32_t>(d.reihe[0].size() + 1) : -1);
    }
    std::shared_ptr<taipan::TPVerbindungsstatus> NeuerVerbindungsstatus() override {
        return std::make_shared<Status>(unterbrochen);
    }
    std::shared_ptr<taipan::TPWertpapierDB> Wertpapierdatenbank() override {
        return std::shared_ptr<taipan::TPWertpapierDB>(std::shared_ptr<void>{}, this);
    }
    void Beenden() override {}
    std::shared_ptr<taipan::TPRealtime> NeuesRealtime() override { return nullptr; }
    std::shared_ptr<taipan::TPNews> NeueNews() override { return nullptr; }
    std::shared_ptr<taipan::TPWertpapier> NeuesWertpapier() override { return nullptr; }
    std::shared_ptr<taipan::TPHistorie> NeueHistorie() override {
        return zeitachse.empty() ? nullptr : std::make_shared<Historie>(zeitachse);
    }
    std::shared_ptr<taipan::TPMehrtagesHistorie> NeueMehrtagesHistorie() override { return nullptr; }
    std::shared_ptr<taipan::TPKatalogListe> KatalogListe() override { return nullptr; }
    std::vector<taipan::TPBoerse> Boersen() override { return {}; }
    std::vector<taipan::TPWertpapierArt> WertpapierArten() override { return {}; }
    std::int32_t WatchListenAnzahl() override { return 0; }
    std::shared_ptr<taipan::TPWatchliste> WatchListe(std::int32_t) override { return nullptr; }
    std::shared_ptr<taipan::TPSuchergebnis> Suchen(std::int16_t, const std::string&, std::int32_t,
                                                   std::int32_t) override {
        return ersterTag == 0 ? nullptr : std::make_shared<Suchergebnis>(ersterTag);
    }
};

// Counts its turns; `bei` runs at each.
struct Pumpe final : Ereignisschleife {
    int n = 0;
    std::function<void(int)> bei;
    void einmal() override {
        ++n;
        if (bei) bei(n);
    }
    bool warteBis(const std::function<bool()>& b, std::chrono::milliseconds) override {
        einmal();
        return b();
    }
};

double tag(int d) { return oleDatum(2026, 3, d); }  // March 2026: 6 Fri, 9 Mon, 10 Tue, 11 Wed
double uhrzeit(int h, int m = 0, int s = 0) { return oleZeit(h, m, s); }
Intradaysatz satz(int h, int m, int s, float kurs, std::int32_t vol) { return {h * 3600 + m * 60 + s, kurs, vol}; }

using Bytes = std::vector<std::uint8_t>;

Bytes lese(const std::string& pfad) {
    std::ifstream f(pfad, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}
void schreibe(const std::string& pfad, const Bytes& b) {
    std::ofstream f(pfad, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

class TaiPanDatenpflege : public test::ModulTest {
protected:
    TaiPanDatenpflege() {
        M::DIVOAnwendung = std::shared_ptr<taipan::TPAnwendung>(std::shared_ptr<void>{}, &server);
        M::DatenpflegeEigenerTakt = false;
    }
    ~TaiPanDatenpflege() override {
        M::EntladeDatenpflege();
        M::DIVOAnwendung.reset();
        M::DatenpflegeEigenerTakt = true;
        M::Optionen = {};
    }

    std::shared_ptr<clTitelDef> titel(int nr, bool bidAsk = false, std::int16_t prio = 0) {
        auto t = std::make_shared<clTitelDef>();
        t->SymbolNr = nr;
        t->Name = "Titel " + std::to_string(nr);
        t->WKN = "W" + std::to_string(nr);
        t->Katalog = "Aktien";
        t->Börsenplatz = "XETRA";
        t->BidAsk = bidAsk;
        t->BackfillPrioritaet = prio;
        t->setzeAktiv(true);
        M::Titelsammlung.fuegeAn(t);
        return t;
    }
    std::string pfad(clTitelDef& t, int k = 0) { return M::ErmittleTitelordner(t) + M::ErmittleDateiname(t, k); }
    Bytes kopf(clTitelDef& t, int k = 0, bool stempel = false) {
        Tickdateikopf h;
        M::BaueTickdateikopf(h, t, k);
        if (stempel) setzePflegestempel(h, oleJetzt());
        const auto b = h.alsBytes();
        return Bytes(b.begin(), b.end());
    }
    static Bytes mit(Bytes b, const std::vector<Tickdatensatz>& s) {
        for (const auto& x : s) {
            const auto r = x.alsBytes();
            b.insert(b.end(), r.begin(), r.end());
        }
        return b;
    }
    static void fahre(DatenpflegeLauf& l, StellbareUhr* uhr = nullptr, int hoechstens = 100000) {
        for (int i = 0; l.Laeuft() && i < hoechstens; ++i) {
            l.Schritt();
            if (uhr) uhr->vorstellen(std::chrono::milliseconds(500));
        }
    }
    std::shared_ptr<DatenpflegeLauf> lauf(std::vector<std::shared_ptr<clTitelDef>> titel) {
        auto l = DatenpflegeLauf::Erzeuge(false);
        l->cAktualTitel = std::move(titel);
        return l;
    }
    // A connection lost for five minutes and back, the PC's clock at `beginn`
    // (0: the fixture's), the server's `versatz` against it; the file then
    // holds what the server traded (below).
    void fuelleAusfall(double beginn, std::chrono::milliseconds versatz);

    Server server;
};

// ---- Conversion -----------------------------------------------------------------------

TEST_F(TaiPanDatenpflege, ConversionFiltersMergesAndTimesRecords) {
    auto t = titel(1);
    struct Fall {
        const char* name;
        bool filter;
        bool zusammenfassen;
        double startZeit;
        std::vector<Intradaysatz> roh;
        std::vector<Tickdatensatz> erwartet;
    };
    const double d = tag(10);
    const std::vector<Fall> faelle = {
        {"zero-volume repeat within a millionth", false, true, 0,
         {satz(10, 0, 0, 10.0f, 0), satz(10, 0, 0, 10.000005f, 0)},
         {{d + uhrzeit(10), 10.0f, 0}}},
        {"zero-volume change above a millionth", false, true, 0,
         {satz(10, 0, 0, 10.0f, 0), satz(10, 0, 0, 10.0002f, 0)},
         {{d + uhrzeit(10), 10.0f, 0}, {d + uhrzeit(10), 10.0002f, 0}}},
        {"filtered record is not the previous one", true, true, 0,
         {satz(10, 0, 0, 10.0f, 5), satz(10, 0, 0, 11.0f, 0), satz(10, 0, 0, 10.0f, 5)},
         {{d + uhrzeit(10), 10.0f, 5}, {d + uhrzeit(10), 10.0f, 5}}},
        {"start time cuts the earlier second", false, false, uhrzeit(10),
         {satz(9, 59, 59, 1.0f, 1), satz(10, 0, 0, 2.0f, 1)},
         {{d + uhrzeit(10), 2.0f, 1}}},
        // History stamps whole seconds: the second a start names is taken whole.
        {"start time 4 microseconds into its second", false, false, uhrzeit(10) + 0.000004 / 86400,
         {satz(9, 59, 59, 1.0f, 1), satz(10, 0, 0, 2.0f, 1)},
         {{d + uhrzeit(10), 2.0f, 1}}},
        {"start time in the middle of its second", false, false, uhrzeit(10) + 0.6 / 86400,
         {satz(9, 59, 59, 1.0f, 1), satz(10, 0, 0, 2.0f, 1), satz(10, 0, 1, 3.0f, 1)},
         {{d + uhrzeit(10), 2.0f, 1}, {d + uhrzeit(10, 0, 1), 3.0f, 1}}},
        {"last second of the day", false, false, 0, {{86399, 3.0f, 7}}, {{d + uhrzeit(23, 59, 59), 3.0f, 7}}},
        {"negative volume kept with the filter off", false, false, 0, {satz(12, 0, 0, 4.0f, -3)},
         {{d + uhrzeit(12), 4.0f, -3}}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        M::Optionen.DIVOBezahlt = f.filter;
        t->NullVolTicksZusammenfassen = f.zusammenfassen;
        Tagesdaten daten;
        daten.reihe[0] = f.roh;
        Chart chart(daten, d);
        Tickpuffer p;
        WandleIntradaydatenUm(chart, *t, p, 0, 0, f.startZeit, {});
        ASSERT_EQ(p.anzahl, f.erwartet.size());
        for (std::size_t i = 0; i < p.anzahl; ++i) {
            EXPECT_NEAR(p.saetze[i].Zeitpunkt, f.erwartet[i].Zeitpunkt, 1e-9);
            EXPECT_EQ(p.saetze[i].Kurs, f.erwartet[i].Kurs);
            EXPECT_EQ(p.saetze[i].Volumen, f.erwartet[i].Volumen);
        }
    }
}

// The seam's ledger with history through the intraday conversion: the
// server's series and the stream carry whole seconds, an answer runs up to
// the server's now, a day's series at a time (the first from the start's
// second, a later one whole), the merge replaces each converted day's span.
TEST_F(TaiPanDatenpflege, EveryTradeStandsOnceWhereTheSeriesMeetsTheStream) {
    auto t = titel(1);
    test::Nahtstrasse strasse;
    strasse.historieMs = false;
    strasse.stromMs = false;
    strasse.bisJetzt = true;
    strasse.nacheinander = true;
    Tickpuffer p;  // kept from answer to answer: the conversion grows it a million records at a time
    strasse.historie = [&](const std::vector<test::NahtGeschaeft>& markt, std::int64_t vonMs, std::int64_t,
                           double tag, bool) {
        const double tagesanfang = std::floor(tag);
        const std::int64_t basisMs = std::llround((tag - tagesanfang) * 86400000.0);
        const std::int64_t abSekunde = (basisMs + vonMs) / 1000;
        std::map<std::int64_t, Tagesdaten> tage;  // by the day's seconds since the case's day
        for (const auto& g : markt) {
            const std::int64_t sekunde = (basisMs + g.ms) / 1000;
            if (sekunde / 86400 < abSekunde / 86400) continue;
            tage[sekunde / 86400].reihe[0].push_back(
                {static_cast<std::int32_t>(sekunde % 86400), g.kurs, static_cast<std::int32_t>(g.vol)});
        }
        p.anzahl = 0;
        p.spannen.clear();
        for (const auto& [n, daten] : tage) {
            Chart chart(daten, tagesanfang + static_cast<double>(n));
            const double start = n == abSekunde / 86400 ? static_cast<double>(abSekunde % 86400) / 86400.0 : 0;
            WandleIntradaydatenUm(chart, *t, p, 0, tagesanfang + static_cast<double>(n), start, {});
        }
        test::Nahtstrasse::Antwort antwort;
        antwort.saetze.assign(p.saetze.begin(), p.saetze.begin() + static_cast<std::ptrdiff_t>(p.anzahl));
        if (!p.spannen.empty()) antwort.spannen = p.spannen;
        antwort.historieBis = 0;  // the run tells the merge no end of history
        return antwort;
    };
    // Fixed seeds: rare cases sweeps found (among them the user's answer over
    // later seconds, then an earlier answer ending in the stream's first one,
    // or in the last subscription's first one after an earlier run's trades;
    // a stream that missed a trade where history ends).
    const auto buch = test::FuehreNahtbuch(strasse, 0x7a170000, 2000, {0x300001f5, 0x2001239f, 0x6600f5be, 0x805268032de6,
                                                                        0xcbba621da2a8, 0xc61c4f7b38f7, 0xc61c4f7b3f77,
                                                                        0x6db45b4c6d27, 0x33446c44244c, 0x704859bf3d87,
                                                                        0xb327cdb11e10, 0xf3acb94843ac, 0x5b71d5018649,
                                                                        0x5b71d50394b7, 0x33446c43f30d, 0x9d504402d407,
                                                                        0xc657bf345206, 0x9d5044029a41, 0x9d51540410b2});
    for (const auto& f : buch.fehler) ADD_FAILURE() << f;
    std::cout << buch.zeile() << "\n";
}

TEST_F(TaiPanDatenpflege, ConversionGrowsTheBufferUntilTheBlockFits) {
    auto t = titel(1);
    Tagesdaten daten;
    const std::size_t n = PufferSchritt + 11;
    daten.reihe[0].reserve(n);
    for (std::size_t i = 0; i < n; ++i) daten.reihe[0].push_back({static_cast<std::int32_t>(i % 86400), 1.0f, 1});
    Chart chart(daten, tag(10));
    Tickpuffer p;
    p.saetze.resize(10);
    p.anzahl = 10;
    int runden = 0;
    Wandelbegleitung b;
    b.zwischendurch = [&] {
        ++runden;
        return false;
    };
    WandleIntradaydatenUm(chart, *t, p, 0, 0, 0, b);
    EXPECT_EQ(p.anzahl, 10 + n);
    EXPECT_GE(p.saetze.size(), p.anzahl);
    const int letzte = static_cast<int>((n - 1) % 86400);
    EXPECT_EQ(p.saetze[p.anzahl - 1].Zeitpunkt, tag(10) + uhrzeit(letzte / 3600, letzte % 3600 / 60, letzte % 60));
    EXPECT_EQ(runden, 10);  // every 100,000 raw records
}

TEST_F(TaiPanDatenpflege, ConversionTakesNoCountBeyondTheSeries) {
    auto t = titel(1);
    const std::vector<Intradaysatz> zwei = {satz(10, 0, 0, 1, 1), satz(10, 0, 1, 2, 1)};
    for (std::int32_t anzahl : {3, 0x7fffffff}) {
        SCOPED_TRACE(anzahl);
        class Einzelchart final : public taipan::TPIntradayChart {
          public:
            explicit Einzelchart(std::shared_ptr<taipan::TPReihe> r) : r_(std::move(r)) {}
            std::int32_t Datenmenge() const override { return 1; }
            std::shared_ptr<taipan::TPReihe> Reihe(std::int32_t) const override { return r_; }
            double Tag() const override { return tag(10); }

          private:
            std::shared_ptr<taipan::TPReihe> r_;
        } chart(std::make_shared<Reihe>(zwei, tag(10), anzahl));
        Tickpuffer p;
        WandleIntradaydatenUm(chart, *t, p, 0, 0, 0, {});
        EXPECT_EQ(p.anzahl, 0u);
        EXPECT_TRUE(p.block.empty());  // nothing sized from the claimed count
        EXPECT_TRUE(p.saetze.empty());
        EXPECT_TRUE(p.spannen.empty());
    }
}

// ---- Merge --------------------------------------------------------------------------------

TEST_F(TaiPanDatenpflege, MergeByteForByte) {
    auto t = titel(1);
    const std::string p = pfad(*t);
    const Tickdatensatz mo{tag(9) + uhrzeit(10), 1, 1}, di1{tag(10) + uhrzeit(10), 2, 2},
        di2{tag(10) + uhrzeit(11), 3, 3}, mi{tag(11) + uhrzeit(10), 4, 4};
    const std::vector<Tickdatensatz> neu = {{tag(10) + uhrzeit(10, 30), 5, 5}, {tag(10) + uhrzeit(12), 6, 6}};
    struct Fall {
        const char* name;
        std::vector<Tickdatensatz> vorher;
        std::vector<Tickdatensatz> nachher;
    };
    const std::vector<Fall> faelle = {
        {"all later: block at 856, later records kept", {mi}, {neu[0], neu[1], mi}},
        {"all earlier: appended", {mo}, {mo, neu[0], neu[1]}},
        {"Tuesday block between Monday and Wednesday", {mo, di1, di2, mi}, {mo, di1, neu[0], neu[1], mi}},
        // The tolerance covers a stamp's rounding, not a trade of the second
        // before: history does not hold that one, so it stays.
        {"first record 0.0000005 day earlier, an earlier second: kept",
         {{neu[0].Zeitpunkt - 0.0000005, 9, 9}, mi},
         {{neu[0].Zeitpunkt - 0.0000005, 9, 9}, neu[0], neu[1], mi}},
        {"first record a rounding earlier, the same second: at 856",
         {{neu[0].Zeitpunkt - 1e-11, 9, 9}, mi},
         {neu[0], neu[1], mi}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        schreibe(p, mit(kopf(*t), f.vorher));
        M::ArbeiteDatenEin(*t, neu, 0);
        EXPECT_EQ(lese(p), mit(kopf(*t, 0, true), f.nachher));
    }
    // A new file gets header, records and the stamp at offset 686.
    std::filesystem::remove(p);
    M::ArbeiteDatenEin(*t, neu, 0);
    const Bytes neuDatei = lese(p);
    EXPECT_EQ(neuDatei, mit(kopf(*t, 0, true), neu));
    EXPECT_EQ(std::string(neuDatei.begin() + 686, neuDatei.begin() + 706), "2026#03#10#10#00#00 ");

    // A file shorter than a header stays; an empty buffer opens nothing.
    const Bytes kurz(500, 'x');
    schreibe(p, kurz);
    M::ArbeiteDatenEin(*t, neu, 0);
    EXPECT_EQ(lese(p), kurz);
    const std::string brief = pfad(*t, 1);
    M::ArbeiteDatenEin(*t, {}, 1);
    EXPECT_FALSE(std::filesystem::exists(brief));
}

TEST_F(TaiPanDatenpflege, TicksCachedBeforeAndDuringTheMergeEndInTimeOrder) {
    auto t = titel(1);
    const std::string p = pfad(*t);
    const Tickdatensatz alt{tag(10) + uhrzeit(9), 1, 1};
    schreibe(p, mit(kopf(*t), {alt}));
    // Cached before the merge, later than the block: it must survive it.
    const Tickdatensatz vorher{tag(10) + uhrzeit(13), 7, 7};
    M::SpeichereTickImCache(t, 0, vorher.Kurs, vorher.Volumen, vorher.Zeitpunkt);
    const std::vector<Tickdatensatz> neu = {{tag(10) + uhrzeit(10), 5, 5}, {tag(10) + uhrzeit(12), 6, 6}};
    const Tickdatensatz spaet1{tag(10) + uhrzeit(14), 8, 8}, spaet2{tag(10) + uhrzeit(13, 30), 9, 9};
    Pumpe pumpe;
    pumpe.bei = [&](int n) {
        if (n != 1) return;
        M::SpeichereTickImCache(t, 0, spaet1.Kurs, spaet1.Volumen, spaet1.Zeitpunkt);
        M::SpeichereTickImCache(t, 0, spaet2.Kurs, spaet2.Volumen, spaet2.Zeitpunkt);
        M::DatenCacheTimer();
    };
    EreignisschleifeEinsetzen e(pumpe);
    M::ArbeiteDatenEin(*t, neu, 0);
    EXPECT_GE(pumpe.n, 1);
    EXPECT_EQ(lese(p), mit(kopf(*t, 0, true), {alt, neu[0], neu[1], vorher, spaet2, spaet1}));
}

TEST_F(TaiPanDatenpflege, MergeKilledHalfWayLeavesTheFileUnchanged) {
    auto t = titel(1);
    const std::string p = pfad(*t);
    std::vector<Tickdatensatz> alt;
    for (int i = 0; i < 3000; ++i) alt.push_back({tag(10) + uhrzeit(9) + i / 86400.0, 1, 1});
    const Bytes original = mit(kopf(*t), alt);
    schreibe(p, original);
    std::vector<Tickdatensatz> neu;
    for (int i = 0; i < 5000; ++i) neu.push_back({tag(10) + uhrzeit(9, 10) + i / 86400.0, 2, 2});
    pid_t kind = ::fork();
    if (kind == 0) {
        Pumpe tod;
        tod.bei = [](int n) {
            if (n == 3) ::raise(SIGKILL);
        };
        EreignisschleifeEinsetzen e(tod);
        M::ArbeiteDatenEin(*t, neu, 0);
        ::_exit(0);
    }
    int st = 0;
    ::waitpid(kind, &st, 0);
    ASSERT_TRUE(WIFSIGNALED(st));
    ASSERT_NE(lese(p), original);
    EXPECT_TRUE(StelleTickdateiWiederHer(p));
    EXPECT_EQ(lese(p), original);
}

// ---- The run ------------------------------------------------------------------------------

// Every title of an automatic run starts where its own gap starts: the run's
// start instant, or without one the last record of the title's own trade
// file. No title takes the day of the one before it from midnight.
TEST_F(TaiPanDatenpflege, AutomaticStartEveryTitleFromItsOwnStart) {
    const std::vector<Intradaysatz> historie = {satz(14, 0, 0, 1, 1), satz(14, 30, 0, 2, 1), satz(15, 0, 0, 3, 1)};
    const Tickdatensatz h1430{tag(10) + uhrzeit(14, 30), 2, 1}, h15{tag(10) + uhrzeit(15), 3, 1};
    struct Fall {
        const char* name;
        double autoStart;
        // The last record of each title's trade file before the run (0: no file).
        double letzterA, letzterB;
        std::vector<Tickdatensatz> sollA, sollB;
    };
    // B's earlier run recorded the trade of 15:00 that history holds too.
    const Tickdatensatz a1430{tag(10) + uhrzeit(14, 30), 9, 9}, b15 = h15;
    const Fall faelle[] = {
        {"the run's start instant", tag(10) + uhrzeit(14, 30), 0, 0, {h1430, h15}, {h1430, h15}},
        {"each file's last record", 0, a1430.Zeitpunkt, b15.Zeitpunkt, {h1430, h15}, {h15}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        uhr_.setzeLokal(tag(10) + uhrzeit(16));
        M::Titelsammlung.leere();
        auto a = titel(1), b = titel(2);
        for (auto* t : {a.get(), b.get()}) std::filesystem::remove(pfad(*t));
        if (f.letzterA > 0) schreibe(pfad(*a), mit(kopf(*a), {a1430}));
        if (f.letzterB > 0) schreibe(pfad(*b), mit(kopf(*b), {b15}));
        for (int nr : {1, 2}) server.tage[{nr, tag(10)}].reihe[0] = historie;
        auto l = lauf({a, b});
        l->AutoDatenPflegeStart = f.autoStart;
        l->AlleAktivenTitelAktualisieren = true;
        l->StarteBackfill();
        EXPECT_TRUE(M::DatenpflegeLaeuft);
        fahre(*l);
        EXPECT_FALSE(M::DatenpflegeLaeuft);
        EXPECT_EQ(lese(pfad(*a)), mit(kopf(*a, 0, true), f.sollA));
        EXPECT_EQ(lese(pfad(*b)), mit(kopf(*b, 0, true), f.sollB));
    }
}

TEST_F(TaiPanDatenpflege, AutomaticStartOlderThanTwentyDaysLoadsNothing) {
    auto a = titel(1);
    for (int alter : {20, 21}) {
        SCOPED_TRACE(alter);
        server.anfragen.clear();
        auto l = lauf({a});
        l->AutoDatenPflegeStart = oleHeute() - alter + uhrzeit(9);
        l->StarteBackfill();
        fahre(*l);
        EXPECT_EQ(server.anfragen.size(), alter == 20 ? 21u : 0u);
    }
}

TEST_F(TaiPanDatenpflege, NoWeekEndsSkipsSaturdayAndSunday) {
    uhr_.setzeLokal(tag(9) + uhrzeit(18));
    for (bool ohne : {true, false}) {
        SCOPED_TRACE(ohne);
        M::Titelsammlung.leere();
        auto a = titel(1);
        a->NoWeekEnds = ohne;
        server.anfragen.clear();
        auto l = lauf({a});
        l->Startdatum = tag(6);
        l->EndDatum = tag(9);
        l->KursBezahlt = true;
        l->StarteBackfill();
        fahre(*l);
        std::vector<std::pair<std::int32_t, double>> erwartet = {{1, tag(6)}, {1, tag(9)}};
        if (!ohne) erwartet = {{1, tag(6)}, {1, tag(7)}, {1, tag(8)}, {1, tag(9)}};
        EXPECT_EQ(server.anfragen, erwartet);
    }
}

TEST_F(TaiPanDatenpflege, ABreakOnWednesdayResumesOnWednesday) {
    uhr_.setzeLokal(tag(12) + uhrzeit(18));
    auto a = titel(1);
    server.tage[{1, tag(10)}].reihe[0] = {satz(10, 0, 0, 1, 1)};
    server.tage[{1, tag(11)}].reihe[0] = {satz(10, 0, 0, 2, 1)};
    bool einmal = true;
    server.beiAnfrage = [&](std::int32_t, double d) {
        if (d == tag(11) && einmal) {
            einmal = false;
            server.unterbrochen = true;
        }
    };
    auto l = lauf({a});
    l->Startdatum = tag(10);
    l->EndDatum = tag(11);
    l->KursBezahlt = true;
    l->StarteBackfill();
    for (int i = 0; i < 5; ++i) l->Schritt();
    EXPECT_TRUE(l->Laeuft());
    server.unterbrochen = false;
    l->Schritt();  // sees the connection back
    const auto vorher = server.anfragen.size();
    uhr_.vorstellen(std::chrono::milliseconds(3999));
    l->Schritt();
    EXPECT_EQ(server.anfragen.size(), vorher);  // still within the 4 seconds
    uhr_.vorstellen(std::chrono::milliseconds(1));
    fahre(*l);
    std::vector<std::pair<std::int32_t, double>> erwartet = {{1, tag(10)}, {1, tag(11)}, {1, tag(11)}};
    EXPECT_EQ(server.anfragen, erwartet);
    EXPECT_EQ(lese(pfad(*a)), mit(kopf(*a, 0, true), {{tag(10) + uhrzeit(10), 1, 1}, {tag(11) + uhrzeit(10), 2, 1}}));
}

TEST_F(TaiPanDatenpflege, CancelDuringTheThirdTitleKeepsTheFirstTwo) {
    std::vector<std::shared_ptr<clTitelDef>> t = {titel(1), titel(2), titel(3)};
    for (int nr : {1, 2, 3}) server.tage[{nr, tag(10)}].reihe[0] = {satz(10, 0, 0, 1, 1)};
    const Bytes dritte = mit(kopf(*t[2]), {{tag(9) + uhrzeit(10), 9, 9}});
    schreibe(pfad(*t[2]), dritte);
    auto l = lauf(t);
    l->Startdatum = tag(10);
    l->EndDatum = tag(10);
    l->KursBezahlt = true;
    bool abgebrochen = false;
    l->setzeBeiEnde([&](bool a) { abgebrochen = a; });
    server.beiAnfrage = [&](std::int32_t nr, double) {
        if (nr == 3) l->DatenpflegeAbbrechen();
    };
    l->StarteBackfill();
    fahre(*l);
    EXPECT_TRUE(abgebrochen);
    EXPECT_FALSE(M::DatenpflegeLaeuft);
    EXPECT_TRUE(std::filesystem::exists(pfad(*t[0])));
    EXPECT_TRUE(std::filesystem::exists(pfad(*t[1])));
    EXPECT_EQ(lese(pfad(*t[2])), dritte);
}

TEST_F(TaiPanDatenpflege, UnloadAtAnyPointEndsTheRunAndClearsTheFlag) {
    auto a = titel(1);
    server.tage[{1, tag(10)}].reihe[0] = {satz(10, 0, 0, 1, 1)};
    for (int nach = 0; nach < 4; ++nach) {
        SCOPED_TRACE(nach);
        auto l = lauf({a});
        l->Startdatum = tag(9);
        l->EndDatum = tag(10);
        l->KursBezahlt = true;
        int enden = 0;
        l->setzeBeiEnde([&](bool) { ++enden; });
        l->StarteBackfill();
        for (int i = 0; i < nach; ++i) l->Schritt();
        l->Entlade();
        l->Schritt();
        EXPECT_FALSE(l->Laeuft());
        EXPECT_FALSE(M::DatenpflegeLaeuft);
        EXPECT_EQ(enden, 1);
    }
}

TEST_F(TaiPanDatenpflege, SplitThresholdMergesTwice) {
    auto a = titel(1);
    server.tage[{1, tag(9)}].reihe[0] = {satz(10, 0, 0, 1, 1), satz(11, 0, 0, 2, 1)};
    server.tage[{1, tag(10)}].reihe[0] = {satz(10, 0, 0, 3, 1)};
    int merges = 0;
    auto l = lauf({a});
    l->Startdatum = tag(9);
    l->EndDatum = tag(10);
    l->KursBezahlt = true;
    l->Teilungsschwelle = 1;
    Pumpe pumpe;  // the merge lets events run once per merge before writing
    pumpe.bei = [&](int) { ++merges; };
    EreignisschleifeEinsetzen e(pumpe);
    l->StarteBackfill();
    fahre(*l);
    EXPECT_EQ(merges, 2);
    EXPECT_EQ(lese(pfad(*a)), mit(kopf(*a, 0, true), {{tag(9) + uhrzeit(10), 1, 1},
                                                      {tag(9) + uhrzeit(11), 2, 1},
                                                      {tag(10) + uhrzeit(10), 3, 1}}));
}

TEST_F(TaiPanDatenpflege, AskAndBidOnlyNeverTouchTheTradeFile) {
    auto a = titel(1, true);
    auto& d = server.tage[{1, tag(10)}];
    d.reihe[0] = {satz(10, 0, 0, 1, 1)};
    d.reihe[1] = {satz(10, 0, 0, 2, 1)};
    d.reihe[2] = {satz(10, 0, 0, 3, 1)};
    auto l = lauf({a});
    l->Startdatum = tag(10);
    l->EndDatum = tag(10);
    l->KursBrief = l->KursGeld = true;
    l->StarteBackfill();
    fahre(*l);
    EXPECT_FALSE(std::filesystem::exists(pfad(*a, 0)));
    EXPECT_EQ(lese(pfad(*a, 1)), mit(kopf(*a, 1, true), {{tag(10) + uhrzeit(10), 2, 1}}));
    EXPECT_EQ(lese(pfad(*a, 2)), mit(kopf(*a, 2, true), {{tag(10) + uhrzeit(10), 3, 1}}));
}

TEST_F(TaiPanDatenpflege, ADayWithoutHistoryKeepsItsLiveTicks) {
    uhr_.setzeLokal(tag(12) + uhrzeit(18));
    const std::vector<Intradaysatz> historie = {satz(9, 30, 0, 10, 1), satz(11, 0, 0, 11, 1)};
    const std::vector<Tickdatensatz> live = {
        {tag(9) + uhrzeit(9), 1, 1},   {tag(9) + uhrzeit(10), 2, 1},  {tag(9) + uhrzeit(12), 3, 1},
        {tag(10) + uhrzeit(10), 4, 1}, {tag(10) + uhrzeit(12), 5, 1}, {tag(11) + uhrzeit(10), 6, 1},
        {tag(11) + uhrzeit(12), 7, 1}};
    auto aus = [](double d, const std::vector<Intradaysatz>& h) {
        std::vector<Tickdatensatz> v;
        for (const auto& r : h)
            v.push_back({d + r.sekunden / 86400.0, r.kurs, static_cast<float>(r.volumen)});
        return v;
    };
    // Monday and Wednesday replace 09:30 to 11:00; what Tuesday keeps.
    const auto mo = aus(tag(9), historie), mi = aus(tag(11), historie);
    const std::vector<Tickdatensatz> ohne = {live[0], mo[0], mo[1], live[2], live[3],
                                             live[4], mi[0], mi[1], live[6]};
    const std::vector<Intradaysatz> dienstag = {satz(10, 30, 0, 20, 1)};
    std::vector<Tickdatensatz> eigene = ohne;
    eigene.insert(eigene.begin() + 5,
                  aus(tag(10), dienstag)[0]);  // between 10:00 and 12:00, which stay

    struct Fall {
        const char* name;
        std::function<void()> dienstagsServer;
        std::vector<Tickdatensatz> soll;
    } faelle[] = {
        {"no history that day", [] {}, ohne},
        {"the request fails",
         [this] {
             server.fehlschlag.insert({1, tag(10)});
         },
         ohne},
        {"the series holds less than it claims",
         [&] {
             server.tage[{1, tag(10)}].reihe[0] = dienstag;
             server.zuViel.insert({1, tag(10)});
         },
         ohne},
        {"history of its own",
         [&] {
             server.tage[{1, tag(10)}].reihe[0] = dienstag;
         },
         eigene},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        M::Titelsammlung.leere();
        server.tage.clear();
        server.fehlschlag.clear();
        server.zuViel.clear();
        server.tage[{1, tag(9)}].reihe[0] = historie;
        server.tage[{1, tag(11)}].reihe[0] = historie;
        f.dienstagsServer();
        auto a = titel(1);
        schreibe(pfad(*a), mit(kopf(*a), live));
        auto l = lauf({a});
        l->Startdatum = tag(9);
        l->EndDatum = tag(11);
        l->KursBezahlt = true;
        l->StarteBackfill();
        fahre(*l);
        EXPECT_EQ(lese(pfad(*a)), mit(kopf(*a, 0, true), f.soll));
    }
}

TEST_F(TaiPanDatenpflege, WithoutAServerTheRunSaysSoAndEnds) {
    titel(1);
    M::DIVOAnwendung.reset();  // the start went on without a data connection
    const std::string meldung =
        "Fehler bei Datenpflege aufgetreten: Objektvariable oder With-Blockvariable nicht "
        "festgelegt";
    auto befehl = [](bool schnell) {
        M::DatenpflegeAktiveTitel(false, [schnell](const M::DatenpflegeDialogVorbereitung&) {
            M::DatenpflegeWahl w;
            w.startTag = std::floor(oleJetzt());
            w.schnell = schnell;
            return std::optional<M::DatenpflegeWahl>(w);
        });
    };
    // The user's command shows the failure; an automatic run, which nobody
    // may be watching, writes it to the status log instead of waiting on a box.
    struct Fall {
        const char* name;
        std::function<void()> starte;
        bool box;
    } faelle[] = {
        {"automatic", [] { M::StarteAutoDatenpflege(oleJetzt() - 0.01); }, false},
        {"automatic, fast",
         [] {
             registry::schreibe(M::AppName, "Datenpflege", "Schnell", "1");
             M::StarteAutoDatenpflege(oleJetzt() - 0.01);
             registry::schreibe(M::AppName, "Datenpflege", "Schnell", "0");
         },
         false},
        {"command 1037", [&] { befehl(false); }, true},
        {"command 1037, fast", [&] { befehl(true); }, true},
    };
    const auto logPfad = std::filesystem::path(M::Programmordner) / "TaiPanRTLog.txt";
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        antworten_.fragen.clear();
        std::filesystem::remove(logPfad);
        f.starte();
        if (auto l = M::Datenpflege) fahre(*l);
        EXPECT_FALSE(M::Datenpflege);
        EXPECT_FALSE(M::DatenpflegeLaeuft);
        EXPECT_FALSE(M::ManuelleDatenpflegeLaeuft);
        std::ifstream log(logPfad, std::ios::binary);
        const std::string inhalt{std::istreambuf_iterator<char>(log), {}};
        if (f.box) {
            ASSERT_EQ(antworten_.fragen.size(), 1u);
            EXPECT_EQ(antworten_.fragen[0].text, meldung);
        } else {
            EXPECT_TRUE(antworten_.fragen.empty());
            EXPECT_NE(inhalt.find(meldung), std::string::npos) << inhalt;
        }
    }
}

TEST_F(TaiPanDatenpflege, AGapInAFileClosesWithExactlyTheHistorysRecords) {
    taipan::SimTaiPan sim(simfeed::MarktEinstellungen{7, 0.05});
    M::DIVOAnwendung = std::shared_ptr<taipan::TPAnwendung>(std::shared_ptr<void>{}, &sim);
    auto t = titel(sim.universum().titel.front().symbolNr);
    Tickpuffer tag9;
    WandleIntradaydatenUm(*sim.Chart(t->SymbolNr, false, tag(9)), *t, tag9, 0, 0, 0, {});
    ASSERT_GT(tag9.anzahl, 30u);
    const std::vector<Tickdatensatz> alle(tag9.saetze.begin(), tag9.saetze.begin() + static_cast<long>(tag9.anzahl));
    std::vector<Tickdatensatz> luecke(alle.begin(), alle.begin() + static_cast<long>(alle.size() / 3));
    luecke.insert(luecke.end(), alle.end() - static_cast<long>(alle.size() / 3), alle.end());
    schreibe(pfad(*t), mit(kopf(*t), luecke));
    auto l = lauf({t});
    l->Startdatum = tag(9);
    l->EndDatum = tag(9);
    l->KursBezahlt = true;
    l->StarteBackfill();
    fahre(*l);
    EXPECT_EQ(lese(pfad(*t)), mit(kopf(*t, 0, true), alle));
}

// ---- Where the back-fill meets the live stream ---------------------------------------------------

// A title subscribed in the middle of a second S, on a server whose clock is
// ahead of the PC's, the same or behind it: the trades and quotes of S up to
// the subscription are history's alone, those after it the stream's. The
// automatic back-fill asks for history once the stream has brought its first
// trade and quote. Each stands once in every file the run writes, in time
// order, nothing lost: history up to the subscription, then the live ticks.
TEST_F(TaiPanDatenpflege, WhereHistoryMeetsTheLiveStreamEachTickStandsOnce) {
    using namespace std::chrono;
    using simfeed::Ereignisart;
    for (const int versatz : {20, 0, -20}) {  // the server's clock against the PC's, in seconds
        SCOPED_TRACE(versatz);
        M::NeuerLauf();
        M::DatenpflegeEigenerTakt = false;
        uhr_.setzeLokal(test::dienstag(10));
        taipan::SimTaiPan sim(simfeed::MarktEinstellungen{7, 8.0});
        sim.setzeUhrversatz(seconds(versatz));
        M::DIVOAnwendung = std::shared_ptr<taipan::TPAnwendung>(std::shared_ptr<void>{}, &sim);
        const taipan::SimTitel& st = sim.universum().titel.front();
        const auto versatzMs = static_cast<std::int64_t>(versatz) * 1000;
        auto stelle = [&](std::int64_t serverMs) {
            uhr_.setze(system_clock::time_point(milliseconds(serverMs - versatzMs)));
        };

        // A second S after now with a trade and a quote before the moment of
        // the subscription and after it.
        std::int64_t abo = 0;
        for (std::int64_t sek = sim.jetztMs() / 1000; abo == 0 && sek < sim.jetztMs() / 1000 + 3600; ++sek) {
            const auto inS = sim.markt().ereignisse(st.instrument, sek * 1000 - 1, sek * 1000 + 999);
            for (std::size_t i = 0; i + 1 < inS.size() && abo == 0; ++i) {
                auto hat = [](auto von, auto bis, Ereignisart art) {
                    return std::any_of(von, bis, [&](const auto& e) { return e.art == art; });
                };
                const auto mitte = inS.begin() + static_cast<std::ptrdiff_t>(i) + 1;
                if (inS[i].zeitMs == inS[i + 1].zeitMs || !hat(inS.begin(), mitte, Ereignisart::Handel) ||
                    !hat(inS.begin(), mitte, Ereignisart::Kurs) || !hat(mitte, inS.end(), Ereignisart::Handel) ||
                    !hat(mitte, inS.end(), Ereignisart::Kurs))
                    continue;
                abo = inS[i].zeitMs;
            }
        }
        ASSERT_NE(abo, 0);

        stelle(abo);
        auto t = titel(st.symbolNr, true);
        for (int k = 0; k < 5; ++k) std::filesystem::remove(pfad(*t, k));
        M::StarteRealtime();
        M::AbonniereKurse(*t);
        auto live = [&](std::int64_t bisMs) {
            while (sim.jetztMs() < bisMs) {
                stelle(std::min(sim.jetztMs() + 100, bisMs));
                sim.Verarbeite();
                M::DatenCacheTimer();
            }
        };
        live(abo + 200);

        // The last recording ended half an hour before.
        const double ende = oleJetzt() - 1800.0 / 86400;
        ASSERT_TRUE(M::StarteAutoDatenpflege(ende));
        auto l = M::Datenpflege;
        for (int i = 0; i < 200 && l->Laeuft(); ++i) {
            l->Schritt();
            live(sim.jetztMs() + 100);
        }
        ASSERT_FALSE(l->Laeuft());
        live(sim.jetztMs() + 2000);

        // The ledger, in the server's stamps: history's records (whole seconds
        // of the day) from the run's start (an hour before the stored end) up
        // to the subscription, the live ticks after it.
        const double ab = ende - 1.0 / 24;
        const double tag0 = std::floor(ab);
        const std::int64_t mitternacht = unixAusOle(tag0) * 1000;
        const std::int64_t abMs = mitternacht + static_cast<std::int64_t>(std::llround((ab - tag0) * 86400)) * 1000;
        std::string soll[3];
        auto an = [](std::string& b, double z, double kurs, double volumen) {
            b += test::satz(z, static_cast<float>(kurs), static_cast<float>(volumen));
        };
        for (const auto& e : sim.markt().ereignisse(st.instrument, abMs - 1, sim.jetztMs())) {
            const bool historie = e.zeitMs <= abo;
            const double z = historie ? tag0 + static_cast<double>((e.zeitMs - mitternacht) / 1000) / 86400.0
                                      : taipan::SimTaiPan::oleAusMs(e.zeitMs);
            auto v = [&](double groesse) { return historie ? static_cast<double>(std::llround(groesse)) : groesse; };
            if (e.art == Ereignisart::Handel) {
                an(soll[0], z, e.preis, v(e.groesse));
            } else {
                an(soll[1], z, e.kurs.brief, v(e.kurs.briefGroesse));
                an(soll[2], z, e.kurs.geld, v(e.kurs.geldGroesse));
            }
        }
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            const Bytes datei = lese(pfad(*t, k));
            ASSERT_GT(datei.size(), 856u);
            EXPECT_EQ(test::ersteAbweichung(std::string(datei.begin() + 856, datei.end()), soll[k]), "");
        }
        M::EntladeDatenpflege();
    }
}

// The connection is lost for five minutes: nothing arrives meanwhile, then
// the live stream resumes. The reconnection's back-fill fills the outage
// from history up to the stream's first trade after the return, the live
// ticks stand from it; until the back-fill has run to its end the stored end
// of recording stays at the outage's start: the server's stamp of its last
// trade.
void TaiPanDatenpflege::fuelleAusfall(double beginn, std::chrono::milliseconds versatz) {
    using namespace std::chrono;
    if (beginn > 0) uhr_.setzeLokal(beginn);
    taipan::SimTaiPan sim(simfeed::MarktEinstellungen{11, 1.0});
    sim.setzeUhrversatz(versatz);
    M::DIVOAnwendung = std::shared_ptr<taipan::TPAnwendung>(std::shared_ptr<void>{}, &sim);
    M::Optionen.AutoDatenpflege = true;
    const taipan::SimTitel& st = sim.universum().titel.front();
    // The server's clock, and the PC's set so that the server's reads `ms`.
    auto msJetzt = [&] { return sim.jetztMs(); };
    auto stelle = [&](std::int64_t ms) { uhr_.setze(system_clock::time_point(milliseconds(ms) - versatz)); };
    std::int64_t letzterHandel = 0;
    // The source's trades of (now, bis], each at its moment.
    auto live = [&](std::int64_t bis) {
        for (const auto& e : sim.markt().ereignisse(st.instrument, msJetzt(), bis)) {
            if (e.art != simfeed::Ereignisart::Handel) continue;
            stelle(e.zeitMs);
            M::Empfang.Bezahlt(st.symbolNr, static_cast<float>(e.preis), static_cast<float>(e.groesse),
                               taipan::SimTaiPan::oleAusMs(e.zeitMs));
            M::DatenCacheTimer();
            letzterHandel = e.zeitMs;
        }
        stelle(bis);
    };
    auto t = titel(st.symbolNr);
    M::StarteRealtime();  // subscribes; its events are scripted here
    M::AbonniereKurse(*t);
    M::Empfang.Status(0);
    const std::int64_t liveAb = msJetzt();
    live(msJetzt() + 60'000);
    M::Empfang.Status(-1);
    const double luecke = taipan::SimTaiPan::oleAusMs(letzterHandel);
    EXPECT_EQ(M::LetzterLivestempel, luecke);
    uhr_.vorstellen(minutes(5));
    const std::int64_t zurueck = msJetzt();
    M::Empfang.Status(0);
    live(msJetzt() + 2000);
    EXPECT_EQ(M::Aufzeichnungsluecken.zuSpeichern(M::LetzterLivestempel), luecke);

    ASSERT_GT(M::DatenpflegeStartpunkt, 0);
    ASSERT_TRUE(M::StarteAutoDatenpflege(M::DatenpflegeStartpunkt));
    auto l = M::Datenpflege;
    for (int i = 0; i < 200 && l->Laeuft(); ++i) {
        l->Schritt();
        live(msJetzt() + 100);
    }
    ASSERT_FALSE(l->Laeuft());
    EXPECT_EQ(M::Aufzeichnungsluecken.zuSpeichern(M::LetzterLivestempel), M::LetzterLivestempel);

    // The ledger: history from the run's start (ten minutes before the last
    // tick, from 03:00 on less the hour) up to the return, then live. A trade
    // recorded live before the outage that history holds too keeps its
    // milliseconds where it was in the file when history came, else history's
    // second (the tick cache writes it after): compared at the second.
    double ab = luecke - 10.0 / 1440;
    if (teileAusOle(ab).stunde > 2) ab -= 1.0 / 24;
    const double tag0 = std::floor(ab);
    const std::int64_t mitternacht = unixAusOle(tag0) * 1000;
    const std::int64_t abMs = mitternacht + std::llround((ab - tag0) * 86400) * 1000;
    std::string soll;
    for (const auto& e : sim.markt().ereignisse(st.instrument, abMs - 1, msJetzt())) {
        if (e.art != simfeed::Ereignisart::Handel) continue;
        const bool historie = e.zeitMs <= zurueck;
        const double z = historie ? tag0 + static_cast<double>((e.zeitMs - mitternacht) / 1000) / 86400.0
                                  : taipan::SimTaiPan::oleAusMs(e.zeitMs);
        soll += test::satz(z, static_cast<float>(e.preis),
                           static_cast<float>(historie ? std::llround(e.groesse) : e.groesse));
    }
    Bytes datei = lese(pfad(*t));
    ASSERT_GT(datei.size(), 856u);
    const double liveVon = taipan::SimTaiPan::oleAusMs(liveAb), liveBis = luecke;
    for (std::size_t p = 856; p + 16 <= datei.size(); p += 16) {
        auto s = Tickdatensatz::ausBytes(reinterpret_cast<const std::uint8_t*>(datei.data()) + p);
        if (s.Zeitpunkt > liveVon && s.Zeitpunkt <= liveBis + 1e-9) {
            s.Zeitpunkt = GanzeSekundeVon(s.Zeitpunkt);
            s.schreibeNach(reinterpret_cast<std::uint8_t*>(datei.data()) + p);
        }
    }
    EXPECT_EQ(test::ersteAbweichung(std::string(datei.begin() + 856, datei.end()), soll), "");
}

TEST_F(TaiPanDatenpflege, AReconnectionsBackFillFillsTheOutage) { fuelleAusfall(0, std::chrono::milliseconds(0)); }

// The server's clock 15 minutes behind the PC's, after midnight: the ten
// minutes the back-fill asks for before the gap do not cover that, the gap
// begins at the server's stamp all the same.
TEST_F(TaiPanDatenpflege, AReconnectionsGapBeginsAtTheServersStamp) {
    fuelleAusfall(test::dienstag(1), std::chrono::minutes(-15));
}

// Runs that recorded live and ended, then the next run's back-fill over
// what they recorded: of a quiet title (an event every minute or so), history's
// copy of a trade or quote recorded live may be the last record of its
// answer; with the server's clock 120 s ahead of the PC's, the run before
// recorded up to the last second of the server's day, and the next starts
// when the server's day has turned, the PC's not. History stamps whole
// seconds, the stream milliseconds: each trade and quote stands once in its
// file, in the order it happened.
TEST_F(TaiPanDatenpflege, WhatARunRecordedLiveStandsOnceAfterTheNextBackFill) {
    using namespace std::chrono;
    const struct Fall {
        const char* name;
        double rate;                // events per second
        double beginn;              // the server's time as the first run starts
        std::int64_t versatzS;      // the server's clock against the PC's
        std::int64_t liveS, pauseS;  // how long the first run records, the pause before the next
    } faelle[] = {
        {"a quiet title", 0.02, test::dienstag(10), 0, 1800, 300},
        {"the server 120 s ahead over its midnight", 2.0, test::dienstag(23, 50), 120, 600, 60},
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        M::NeuerLauf();
        M::DatenpflegeEigenerTakt = false;
        taipan::SimTaiPan sim(simfeed::MarktEinstellungen{5, fall.rate});
        sim.setzeUhrversatz(seconds(fall.versatzS));
        M::DIVOAnwendung = std::shared_ptr<taipan::TPAnwendung>(std::shared_ptr<void>{}, &sim);
        const taipan::SimTitel& st = sim.universum().titel.front();
        uhr_.setze(system_clock::time_point(milliseconds(unixAusOle(fall.beginn) * 1000 - fall.versatzS * 1000)));
        auto live = [&](std::int64_t ms) {
            for (std::int64_t bis = sim.jetztMs() + ms; sim.jetztMs() < bis;) {
                uhr_.vorstellen(milliseconds(std::min<std::int64_t>(250, bis - sim.jetztMs())));
                sim.Verarbeite();
                M::DatenCacheTimer();
            }
        };
        auto t = titel(st.symbolNr, true);
        for (int k = 0; k < 3; ++k) std::filesystem::remove(pfad(*t, k));
        const std::int64_t vonMs = sim.jetztMs();
        M::StarteRealtime();
        M::AbonniereKurse(*t);
        live(fall.liveS * 1000 - 100);
        const double ende = M::LetzterLivestempel;
        ASSERT_GT(ende, 0);
        // The program ends; the next one starts after the pause and
        // back-fills from the stored end.
        M::NeuerLauf();
        M::DatenpflegeEigenerTakt = false;
        M::DIVOAnwendung = std::shared_ptr<taipan::TPAnwendung>(std::shared_ptr<void>{}, &sim);
        uhr_.vorstellen(seconds(fall.pauseS));
        t = titel(st.symbolNr, true);
        M::StarteRealtime();
        M::AbonniereKurse(*t);
        live(1000);
        ASSERT_TRUE(M::StarteAutoDatenpflege(ende));
        auto l = M::Datenpflege;
        for (int i = 0; i < 200 && l->Laeuft(); ++i) {
            l->Schritt();
            live(100);
        }
        ASSERT_FALSE(l->Laeuft());
        live(5000);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(test::jederSatzEinmal(sim.markt(), st.instrument, pfad(*t, k), vonMs, sim.jetztMs() - 2000, k), "")
                << k;
        M::EntladeDatenpflege();
    }
}

// After a back-fill merged history into the files, the server's clock (and
// the PC's) steps back: by five minutes, by an hour (the fall-back of
// daylight saving), by three hours. The server sends what it traded then
// again (its market is the same at the same moment): what the files hold
// (history whole seconds, the stream milliseconds) is not written twice;
// what they do not hold (three hours back lies before the back-fill) is
// written in full, each tick once, no file silenced: once the stream as a
// whole shows the server's clock went back, as it comes, the ticks before
// that with the file's last stamp.
TEST_F(TaiPanDatenpflege, AClockSteppedBackAfterAMergeSilencesNoFile) {
    using namespace std::chrono;
    for (const int zurueck : {300, 3600, 3 * 3600}) {
        SCOPED_TRACE(zurueck);
        M::NeuerLauf();
        M::DatenpflegeEigenerTakt = false;
        uhr_.setzeLokal(test::dienstag(10));
        taipan::SimTaiPan sim(simfeed::MarktEinstellungen{7, 3.0});
        M::DIVOAnwendung = std::shared_ptr<taipan::TPAnwendung>(std::shared_ptr<void>{}, &sim);
        const taipan::SimTitel& st = sim.universum().titel.front();
        auto t = titel(st.symbolNr, true);
        for (int k = 0; k < 5; ++k) std::filesystem::remove(pfad(*t, k));
        M::StarteRealtime();
        M::AbonniereKurse(*t);
        auto live = [&](int ms) {
            for (int i = 0; i < ms / 100; ++i) {
                uhr_.vorstellen(milliseconds(100));
                sim.Verarbeite();
                M::DatenCacheTimer();
            }
        };
        live(1000);
        ASSERT_TRUE(M::StarteAutoDatenpflege(oleJetzt() - 600.0 / 86400));
        auto l = M::Datenpflege;
        for (int i = 0; i < 200 && l->Laeuft(); ++i) {
            l->Schritt();
            live(100);
        }
        ASSERT_FALSE(l->Laeuft());
        live(2000);

        std::size_t vorher[3];
        // What each file holds, by second, price and volume.
        std::multiset<std::tuple<std::int64_t, float, float>> gespeichert[3];
        for (int k = 0; k < 3; ++k) {
            const Bytes datei = lese(pfad(*t, k));
            vorher[k] = datei.size();
            for (std::size_t p = 856; p + 16 <= datei.size(); p += 16) {
                const Tickdatensatz s = Tickdatensatz::ausBytes(datei.data() + p);
                gespeichert[k].insert({NahtStufe(s.Zeitpunkt, 1000), s.Kurs, s.Volumen});
            }
        }
        uhr_.setze(uhr_.jetzt() - seconds(zurueck));
        sim.Verarbeite();
        const std::int64_t von = sim.jetztMs();
        live(5000);
        std::vector<Tickdatensatz> soll[3];
        std::size_t nochmal = 0;
        const auto gesendet = [&](int k, const Tickdatensatz& s) {
            const auto it = gespeichert[k].find({NahtStufe(s.Zeitpunkt, 1000), s.Kurs, s.Volumen});
            if (it == gespeichert[k].end()) {
                soll[k].push_back(s);
            } else {
                gespeichert[k].erase(it);
                ++nochmal;
            }
        };
        for (const auto& e : sim.markt().ereignisse(st.instrument, von, sim.jetztMs())) {
            const double z = taipan::SimTaiPan::oleAusMs(e.zeitMs);
            if (e.art == simfeed::Ereignisart::Handel) {
                gesendet(0, {z, static_cast<float>(e.preis), static_cast<float>(e.groesse)});
            } else {
                gesendet(1, {z, static_cast<float>(e.kurs.brief), static_cast<float>(e.kurs.briefGroesse)});
                gesendet(2, {z, static_cast<float>(e.kurs.geld), static_cast<float>(e.kurs.geldGroesse)});
            }
        }
        EXPECT_EQ(nochmal > 0, zurueck < 3 * 3600);
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            const Bytes datei = lese(pfad(*t, k));
            std::vector<Tickdatensatz> neu;
            for (std::size_t p = vorher[k]; p + 16 <= datei.size(); p += 16)
                neu.push_back(Tickdatensatz::ausBytes(datei.data() + p));
            ASSERT_EQ(neu.size(), soll[k].size());
            if (neu.empty()) continue;
            const Tickdatensatz ende = Tickdatensatz::ausBytes(datei.data() + vorher[k] - 16);
            std::size_t verschoben = 0;
            while (verschoben < neu.size() && neu[verschoben].Zeitpunkt == ende.Zeitpunkt) ++verschoben;
            EXPECT_LT(verschoben, neu.size());
            for (std::size_t i = 0; i < neu.size(); ++i) {
                EXPECT_EQ(neu[i].Kurs, soll[k][i].Kurs) << i;
                EXPECT_EQ(neu[i].Volumen, soll[k][i].Volumen) << i;
                if (i >= verschoben) {
                    EXPECT_EQ(neu[i].Zeitpunkt, soll[k][i].Zeitpunkt) << i;
                }
            }
        }
        M::EntladeDatenpflege();
    }
}

// A realtime object that takes every subscription and delivers nothing: the
// tests script the stream.
struct StillesRealtime final : taipan::TPRealtime {
    void Abonniere(std::int32_t, bool) override {}
    void BeendeAbo(std::int32_t) override {}
    void BeendeAlle() override {}
    void Verbinde(taipan::RealtimeEreignisse*) override {}
};

// The user's back-fill of a subscribed title whose stream missed half an
// hour after the subscription: its answer replaces what it covers, the live
// records too, so the hole is filled; a tick the stream brings while the
// merge runs stays.
TEST_F(TaiPanDatenpflege, TheUsersBackFillFillsAHoleAfterTheSubscription) {
    uhr_.setzeLokal(tag(10) + uhrzeit(11, 59, 59));
    auto t = titel(1);
    StillesRealtime rt;
    M::AbonniereTitel(rt, *t);
    auto handel = [](int h, int m, int s) { return satz(h, m, s, static_cast<float>(100 + m * 60 + s), 1 + s % 3); };
    std::vector<Intradaysatz> historie;
    for (int i = 0; i <= 40 * 12; ++i) historie.push_back(handel(12, i / 12, i % 12 * 5));
    server.tage[{1, tag(10)}].reihe[0] = historie;
    // The stream brings every other trade of history a few hundred
    // milliseconds into its second, and nothing from 12:05 to 12:35; the
    // PC's clock runs with it.
    for (const auto& h : historie) {
        if (h.sekunden % 10 != 0 || (h.sekunden > 12 * 3600 + 300 && h.sekunden < 12 * 3600 + 2100)) continue;
        uhr_.laufeBisLokal(tag(10) + (h.sekunden + 0.5) / 86400.0);
        M::Empfang.Bezahlt(1, h.kurs, static_cast<float>(h.volumen), tag(10) + (h.sekunden + 0.3) / 86400.0);
    }
    M::DatenCacheTimer();
    uhr_.laufeBisLokal(tag(10) + uhrzeit(12, 40, 1));
    const Tickdatensatz waehrend{tag(10) + uhrzeit(12, 40, 1) + 0.2 / 86400, 7, 1};
    Pumpe pumpe;
    pumpe.bei = [&](int) {
        if (pumpe.n != 1 || !M::Datenpflege) return;
        M::Empfang.Bezahlt(1, waehrend.Kurs, waehrend.Volumen, waehrend.Zeitpunkt);
        M::DatenCacheTimer();
    };
    EreignisschleifeEinsetzen e(pumpe);
    M::DatenpflegeAktiveTitel(false, [](const M::DatenpflegeDialogVorbereitung&) {
        M::DatenpflegeWahl w;
        w.startTag = tag(10);
        w.bisAktuell = true;
        w.bezahlt = true;
        return std::optional<M::DatenpflegeWahl>(w);
    });
    auto l = M::Datenpflege;
    ASSERT_TRUE(l);
    fahre(*l);
    EXPECT_FALSE(M::Datenpflege);
    // The trades the stream brought keep its finer stamps.
    std::vector<Tickdatensatz> soll;
    for (const auto& h : historie) {
        const bool live = h.sekunden % 10 == 0 && !(h.sekunden > 12 * 3600 + 300 && h.sekunden < 12 * 3600 + 2100);
        soll.push_back({tag(10) + (h.sekunden + (live ? 0.3 : 0)) / 86400.0, h.kurs, static_cast<float>(h.volumen)});
    }
    soll.push_back(waehrend);
    const Bytes ist = lese(pfad(*t)), erwartet = mit(kopf(*t, 0, true), soll);
    EXPECT_EQ(test::ersteAbweichung(std::string(ist.begin() + 856, ist.end()), std::string(erwartet.begin() + 856, erwartet.end())), "");
    EXPECT_EQ(ist, erwartet);
}

// The stream's first trade comes only after its history was asked for: the
// answer ends seconds before it. The back-fill asks again for what lies
// between, so no trade of those seconds is lost and the stream's first
// trade, which the new answer holds too, stands once.
TEST_F(TaiPanDatenpflege, AnAnswerThatEndsBeforeTheStreamIsAskedForAgain) {
    uhr_.setzeLokal(tag(10) + uhrzeit(12, 0, 6));
    auto t = titel(1);
    StillesRealtime rt;
    M::AbonniereTitel(rt, *t);
    const std::vector<Intradaysatz> bisher = {satz(11, 59, 50, 1, 1), satz(11, 59, 55, 2, 1), satz(12, 0, 0, 3, 1)};
    const std::vector<Intradaysatz> danach = {satz(12, 0, 1, 4, 2), satz(12, 0, 3, 5, 2), satz(12, 0, 5, 6, 3)};
    server.tage[{1, tag(10)}].reihe[0] = bisher;
    const Tickdatensatz erster{tag(10) + uhrzeit(12, 0, 5) + 0.3 / 86400, 6, 3};
    server.beiAnfrage = [&](std::int32_t, double) {
        if (server.anfragen.size() == 1) {
            // Asked before the stream began; its first trade comes right after.
            M::Empfang.Bezahlt(1, erster.Kurs, erster.Volumen, erster.Zeitpunkt);
        } else {
            auto& reihe = server.tage[{1, tag(10)}].reihe[0];
            reihe = bisher;
            reihe.insert(reihe.end(), danach.begin(), danach.end());
        }
    };
    ASSERT_TRUE(M::StarteAutoDatenpflege(tag(10) + uhrzeit(12, 59, 40)));
    auto l = M::Datenpflege;
    l->NahtWarteMs = 0;
    fahre(*l);
    EXPECT_FALSE(M::Datenpflege);
    EXPECT_EQ(server.anfragen, (std::vector<std::pair<std::int32_t, double>>{{1, tag(10)}, {1, tag(10)}}));
    M::DatenCacheTimer();
    std::vector<Tickdatensatz> soll;
    for (const auto& h : bisher) soll.push_back({tag(10) + h.sekunden / 86400.0, h.kurs, static_cast<float>(h.volumen)});
    for (const auto& h : {danach[0], danach[1]})
        soll.push_back({tag(10) + h.sekunden / 86400.0, h.kurs, static_cast<float>(h.volumen)});
    soll.push_back(erster);
    EXPECT_EQ(lese(pfad(*t)), mit(kopf(*t, 0, true), soll));
}

// The answer asked after the source's clock passed into the second pass of
// the repeated autumn hour: the trades' series ends in the first pass, the
// quotes' reaches into the second, past the quote stream's first record. The
// answer's end is the later one by the source's clock (not the larger
// number), so it reaches every kind's stream and the gap closes.
TEST_F(TaiPanDatenpflege, AnAnswerIntoTheRepeatedHoursSecondPassReachesTheStream) {
    using namespace std::chrono;
    const system_clock::time_point winterzeit{milliseconds(1792890000000)};  // 25.10.2026 02:00 CET
    const double herbst = oleDatum(2026, 10, 25);
    const auto lokal = [&](int h, int m, int s) { return herbst + uhrzeit(h, m, s); };
    uhr_.setze(winterzeit - seconds(20));
    auto t = titel(1, true);
    M::Aufzeichnungsluecken.oeffneLuecke(lokal(2, 50, 0));
    StillesRealtime rt;
    M::AbonniereTitel(rt, *t);
    // The stream, 0.3 s into each second, the PC's clock with it: a trade
    // in the first pass, quotes from its last seconds into the second.
    const double bruch = 0.3 / 86400;
    uhr_.setze(winterzeit - milliseconds(13500));
    M::Empfang.Bezahlt(1, 10, 1, lokal(2, 59, 46) + bruch);
    const std::tuple<milliseconds, double, float> quotes[] = {
        {milliseconds(-5500), lokal(2, 59, 54), 20}, {milliseconds(-1500), lokal(2, 59, 58), 21}, {milliseconds(2500), lokal(2, 0, 2), 22}};
    for (const auto& [nach, zeit, kurs] : quotes) {
        uhr_.setze(winterzeit + nach);
        M::Empfang.Brief(1, kurs + 0.5f, 1, zeit + bruch);
        M::Empfang.Geld(1, kurs, 1, zeit + bruch);
    }
    M::DatenCacheTimer();
    // History asked now: the quotes' series steps back into the second pass.
    auto& d = server.tage[{1, herbst}];
    d.reihe[0] = {satz(2, 55, 0, 9, 1), satz(2, 59, 46, 10, 1)};
    d.reihe[1] = {satz(2, 59, 54, 20.5f, 1), satz(2, 59, 58, 21.5f, 1), satz(2, 0, 2, 22.5f, 1)};
    d.reihe[2] = {satz(2, 59, 54, 20, 1), satz(2, 59, 58, 21, 1), satz(2, 0, 2, 22, 1)};
    ASSERT_TRUE(M::StarteAutoDatenpflege(lokal(2, 50, 0)));
    auto l = M::Datenpflege;  // the run lets go of itself at its end
    fahre(*l);
    EXPECT_FALSE(M::Datenpflege);
    EXPECT_FALSE(M::Aufzeichnungsluecken.lueckeOffen())
        << datumZeitText(M::Aufzeichnungsluecken.zuSpeichern(M::LetzterLivestempel));
}

// A back-fill from a stored end in the repeated autumn hour's first pass
// (02:29:47 summer time), the source's time 02:57:51 summer time: history
// covers neither reading of a stored record before that end. The day's
// series holds that first pass before the start too. A record stored in the
// second pass (02:02:01 winter time; the source's clock then set back
// across the change) is none of it: it stays after the answer. A first pass
// recorded with prices the series lacks (indicative ones) beside trades it
// holds stays before the answer.
TEST_F(TaiPanDatenpflege, AStoredRecordTheSeriesLacksBeforeTheStartIsOfTheSecondPass) {
    using namespace std::chrono;
    const double herbst = oleDatum(2026, 10, 25);
    const auto lokal = [&](int h, int m, int s) { return herbst + uhrzeit(h, m, s); };
    const std::vector<Tickdatensatz> antwort = {
        {lokal(2, 30, 10), 180.47f, 1700}, {lokal(2, 45, 4), 180.71f, 3000}, {lokal(2, 57, 39), 179.05f, 400}};
    const struct Fall {
        const char* name;
        std::vector<Tickdatensatz> gespeichert;
        bool danach;  // the stored records stand after the answer
    } faelle[] = {
        {"stored in the second pass", {{lokal(2, 2, 1), 179.27f, 1900}}, true},
        {"recorded in the first pass with indicative prices",
         {{lokal(2, 0, 30), 180.12f, 500}, {lokal(2, 5, 0), 180.0f, 0}, {lokal(2, 10, 0), 180.2f, 600},
          {lokal(2, 20, 0), 181.0f, 0}},
         false},
    };
    uhr_.setze(system_clock::time_point{milliseconds(1792889871000)});  // 02:57:51 summer time
    auto t = titel(1);
    server.tage[{1, herbst}].reihe[0] = {satz(2, 0, 30, 180.12f, 500), satz(2, 10, 0, 180.2f, 600),
                                         satz(2, 30, 10, 180.47f, 1700), satz(2, 45, 4, 180.71f, 3000),
                                         satz(2, 57, 39, 179.05f, 400)};
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        schreibe(pfad(*t), mit(kopf(*t), f.gespeichert));
        ASSERT_TRUE(M::StarteAutoDatenpflege(lokal(2, 29, 47)));
        auto l = M::Datenpflege;
        fahre(*l);
        EXPECT_FALSE(M::Datenpflege);
        std::vector<Tickdatensatz> soll = f.danach ? antwort : f.gespeichert;
        soll.insert(soll.end(), f.danach ? f.gespeichert.begin() : antwort.begin(),
                    f.danach ? f.gespeichert.end() : antwort.end());
        EXPECT_EQ(lese(pfad(*t)), mit(kopf(*t, 0, true), soll));
    }
}

// ---- Automatic and queued --------------------------------------------------------------------

TEST_F(TaiPanDatenpflege, AutomaticStartPointLessOneHourFromThreeOClock) {
    titel(1);
    struct Fall {
        double s, erwartet;
    };
    for (const Fall f : {Fall{tag(10) + uhrzeit(14, 30), tag(10) + uhrzeit(13, 30)},
                         Fall{tag(10) + uhrzeit(2, 30), tag(10) + uhrzeit(2, 30)},
                         Fall{tag(10) + uhrzeit(3), tag(10) + uhrzeit(2)}}) {
        bool ergebnis = true;
        ASSERT_TRUE(M::StarteAutoDatenpflege(f.s, [&](bool e) { ergebnis = e; }));
        ASSERT_TRUE(M::Datenpflege);
        EXPECT_NEAR(M::Datenpflege->AutoDatenPflegeStart, f.erwartet, 1e-9);
        EXPECT_EQ(M::OffenerDatenpflegeStart, f.s);
        EXPECT_FALSE(M::StarteAutoDatenpflege(f.s));  // one at a time
        M::EntladeDatenpflege();  // an unloaded run counts as cancelled
        EXPECT_FALSE(ergebnis);
        EXPECT_EQ(M::OffenerDatenpflegeStart, 0);
        EXPECT_FALSE(M::DatenpflegeLaeuft);
    }
}

TEST_F(TaiPanDatenpflege, QueueWinsAndStoredEndStartsWhenNothingElse) {
    titel(1);
    M::DatenpflegeWarteschlange = {tag(10) + uhrzeit(1), tag(10) + uhrzeit(2)};
    ASSERT_TRUE(M::StarteAutoDatenpflege(tag(10) + uhrzeit(2, 30)));
    EXPECT_NEAR(M::Datenpflege->AutoDatenPflegeStart, tag(10) + uhrzeit(1), 1e-9);
    EXPECT_EQ(M::DatenpflegeWarteschlange.size(), 1u);
    M::EntladeDatenpflege();
    M::DatenpflegeWarteschlange.clear();

    EXPECT_FALSE(M::StarteAutoDatenpflege(0));  // no DIVOLastEnd
    EXPECT_EQ(M::OffenerDatenpflegeStart, 0);

    registry::schreibe(M::AppName, "Datenpflege", "DIVOLastEnd", "45123.5");
    uhr_.setzeLokal(45123.9);
    bool ergebnis = false;
    ASSERT_TRUE(M::StarteAutoDatenpflege(0, [&](bool e) { ergebnis = e; }));
    EXPECT_NEAR(M::Datenpflege->AutoDatenPflegeStart, 45123.5 - 1.0 / 24, 1e-9);
    EXPECT_EQ(M::LetzterLivestempel, 45123.5);
    auto l = M::Datenpflege;
    fahre(*l);
    EXPECT_TRUE(ergebnis);
    EXPECT_FALSE(M::Datenpflege);
    EXPECT_EQ(M::OffenerDatenpflegeStart, 0);
    EXPECT_EQ(server.anfragen, (std::vector<std::pair<std::int32_t, double>>{{1, 45123}}));
}

// A stored end of recording that is no date starts no automatic run.
TEST_F(TaiPanDatenpflege, AStoredEndThatIsNoDateIsNone) {
    titel(1);
    for (const char* ende : {"1e300", "-1e300"}) {
        SCOPED_TRACE(ende);
        registry::schreibe(M::AppName, "Datenpflege", "DIVOLastEnd", ende);
        EXPECT_FALSE(M::StarteAutoDatenpflege(0));
        EXPECT_FALSE(M::Datenpflege);
        EXPECT_TRUE(server.anfragen.empty());
    }
}

// The whole history runs day by day from the first day the server gives to
// its last: a day that is no date is none (the title is skipped, or ends today).
TEST_F(TaiPanDatenpflege, WholeHistoryTakesNoDayThatIsNoDate) {
    uhr_.setzeLokal(tag(10) + uhrzeit(16));
    auto a = titel(1);
    using Anfragen = std::vector<std::pair<std::int32_t, double>>;
    struct Fall {
        const char* name;
        double erster;
        std::vector<double> achse;
        Anfragen anfragen;
    };
    const Fall faelle[] = {
        {"first day 6th", tag(6), {}, {{1, tag(6)}, {1, tag(7)}, {1, tag(8)}, {1, tag(9)}, {1, tag(10)}}},
        {"first day -1e300", -1e300, {}, {}},
        {"first day NaN", std::numeric_limits<double>::quiet_NaN(), {}, {}},
        {"last day 1e300", tag(8), {tag(9), 1e300}, {{1, tag(8)}, {1, tag(9)}}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        server.anfragen.clear();
        server.ersterTag = f.erster;
        server.zeitachse = f.achse;
        auto l = lauf({a});
        l->Startdatum = tag(9);
        l->LadeGesamteHistorie = true;
        l->StarteBackfill();
        fahre(*l, nullptr, 1000);
        EXPECT_FALSE(l->Laeuft());
        EXPECT_EQ(server.anfragen, f.anfragen);
    }
}

TEST_F(TaiPanDatenpflege, PriorityOrderAndOnlyActiveTitles) {
    auto a = titel(1, false, 0), b = titel(2, false, 5), c = titel(3, false, -5), d = titel(4, false, 5);
    auto e = titel(5, false, 5);
    e->setzeAktiv(false);
    ASSERT_TRUE(M::StarteAutoDatenpflege(oleJetzt() - 0.01));
    std::vector<std::shared_ptr<clTitelDef>> erwartet = {b, d, a, c};
    EXPECT_EQ(M::Datenpflege->cAktualTitel, erwartet);

    std::vector<std::shared_ptr<clTitelDef>> ab5;
    M::SortiereNachBackfillPrioritaet(M::Titelsammlung.alle(), ab5, true, 5);
    EXPECT_EQ(ab5, (std::vector<std::shared_ptr<clTitelDef>>{b, d, e}));
}

TEST_F(TaiPanDatenpflege, NoActiveTitleIsASuccessWithoutARun) {
    titel(1)->setzeAktiv(false);
    bool ergebnis = false;
    EXPECT_TRUE(M::StarteAutoDatenpflege(oleJetzt(), [&](bool e) { ergebnis = e; }));
    EXPECT_TRUE(ergebnis);
    EXPECT_FALSE(M::Datenpflege);
    EXPECT_EQ(M::OffenerDatenpflegeStart, 0);
}

}  // namespace
}  // namespace vqx
