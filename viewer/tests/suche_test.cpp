// Lookups by date and the navigation targets on small tick files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>

#include "platform/oledate.h"
#include "platform/testhilfe.h"
#include "tickhilfe.h"
#include "viewer/engine/inspektor.h"

namespace vqx {
namespace {

using Hauptmodul::AnzahlNachDatum;
using Hauptmodul::SucheZeileZuDatum;

class Suche : public ::testing::Test {
protected:
    // Opens a file of these records; returns its descriptor.
    int datei(const std::vector<Tickdatensatz>& saetze) {
        if (fd_ >= 0) ::close(fd_);
        test::schreibeTickdatei(ordner_ / "a.VQX", saetze);
        fd_ = ::open((ordner_ / "a.VQX").c_str(), O_RDWR);
        return fd_;
    }
    ~Suche() override {
        if (fd_ >= 0) ::close(fd_);
    }
    test::TempOrdner ordner_;
    int fd_ = -1;
};

const double T0 = oleDatum(2026, 3, 2) + oleZeit(9, 0, 0);
constexpr double Sek = 1.0 / 86400;

TEST_F(Suche, AnzahlNachDatumTabelle) {
    struct Fall {
        const char* name;
        std::vector<Tickdatensatz> saetze;
        double D;
        std::int64_t erwartet;
    };
    auto fuenf = test::folge(5, T0, Sek);
    auto knapp = test::folge(4, T0, Sek);
    knapp.push_back({T0 + 10 * Sek - 5e-7, 1, 1});  // 43.2 ms before D
    const Fall faelle[] = {
        {"leer", {}, T0, 0},
        {"fünf davor", fuenf, T0 + 60 * Sek, 4},
        {"D am ersten", fuenf, T0, 0},
        {"D vor dem ersten", fuenf, T0 - 1, 0},
        {"letzter 43,2 ms vor D", knapp, T0 + 10 * Sek, 3},
    };
    for (const auto& f : faelle) {
        const int fd = datei(f.saetze);
        EXPECT_EQ(AnzahlNachDatum(fd, static_cast<std::int64_t>(f.saetze.size()), f.D), f.erwartet) << f.name;
    }
}

TEST_F(Suche, AnzahlNachDatumGrosseDatei) {
    // Two minutes apart; D a minute after record 12000.
    const int fd = datei(test::folge(25000, T0, 120 * Sek));
    EXPECT_EQ(AnzahlNachDatum(fd, 25000, T0 + 12000 * 120 * Sek + 60 * Sek), 12000);
    // An empty record is passed over by the walk.
    std::vector<Tickdatensatz> v = test::folge(25000, T0, 120 * Sek);
    v[12000].Zeitpunkt = 0;
    const int fd2 = datei(v);
    EXPECT_EQ(AnzahlNachDatum(fd2, 25000, T0 + 12000 * 120 * Sek + 60 * Sek), 11999);
}

TEST_F(Suche, SucheZeileZuDatumTabelle) {
    auto mitDoppelten = test::folge(10, T0, Sek);
    for (int i = 4; i < 7; ++i) mitDoppelten[static_cast<std::size_t>(i)].Zeitpunkt = T0 + 4 * Sek;
    auto gross = test::folge(120000, T0, Sek);
    auto leerBeiProbe = gross;
    leerBeiProbe[50000].Zeitpunkt = 0;  // the first forward probe from 0
    auto leerImGang = gross;
    leerImGang[70000].Zeitpunkt = 0;
    struct Fall {
        const char* name;
        const std::vector<Tickdatensatz>* saetze;
        double D;
        std::int64_t start;
        bool vorwaerts;
        std::int64_t erwartet;
    };
    const std::vector<Tickdatensatz> leer;
    const Fall faelle[] = {
        {"vorwärts nach dem letzten", &mitDoppelten, T0 + 1, 0, true, 9},
        {"rückwärts vor dem ersten", &mitDoppelten, T0 - 1, 9, false, 0},
        {"vorwärts Doppelte: der erste", &mitDoppelten, T0 + 4 * Sek, 0, true, 4},
        {"rückwärts: letzter davor", &mitDoppelten, T0 + 4 * Sek, 9, false, 3},
        {"vorwärts groß", &gross, T0 + 100000 * Sek, 0, true, 100000},
        {"rückwärts groß", &gross, T0 + 10000 * Sek, 119999, false, 9999},
        {"leerer Satz an der Probe vorwärts", &leerBeiProbe, T0 + 100000 * Sek, 0, true, 119999},
        {"leerer Satz an der Probe rückwärts", &leerBeiProbe, T0 + 10 * Sek, 100000, false, 0},
        {"leerer Satz im Gang", &leerImGang, T0 + 80000 * Sek, 40000, true, 0},
        {"vorwärts ohne Sätze", &leer, T0, 0, true, -1},
    };
    for (const auto& f : faelle) {
        const int fd = datei(*f.saetze);
        EXPECT_EQ(SucheZeileZuDatum(fd, static_cast<std::int64_t>(f.saetze->size()), f.D, f.start, f.vorwaerts),
                  f.erwartet)
            << f.name;
    }
}

TEST_F(Suche, Schritte) {
    using Hauptmodul::Zeiteinheit;
    const double tag = oleDatum(2026, 1, 31);
    const std::vector<Tickdatensatz> v = {
        {tag + oleZeit(9, 30, 0), 1, 1},  {tag + oleZeit(9, 59, 59), 2, 1},
        {tag + oleZeit(10, 0, 0), 3, 1},  {tag + oleZeit(10, 59, 59), 4, 1},
        {tag + oleZeit(11, 0, 0), 5, 1},  {tag + oleZeit(11, 30, 0), 6, 1},
        {oleDatum(2026, 2, 28) + oleZeit(9, 0, 0), 7, 1},
        {oleDatum(2026, 2, 28) + oleZeit(10, 0, 0), 8, 1},
        {oleDatum(2026, 3, 5), 9, 1},
    };
    const int fd = datei(v);
    const std::int64_t n = static_cast<std::int64_t>(v.size());
    // 31 January 10:00 + 1 month: 28 February 10:00.
    EXPECT_DOUBLE_EQ(Hauptmodul::Sprungziel(tag + oleZeit(10, 0, 0), Zeiteinheit::Monat, true),
                     oleDatum(2026, 2, 28) + oleZeit(10, 0, 0));
    EXPECT_DOUBLE_EQ(Hauptmodul::Sprungziel(oleDatum(2026, 3, 31), Zeiteinheit::Monat, false),
                     oleDatum(2026, 2, 28));
    EXPECT_DOUBLE_EQ(Hauptmodul::Sprungziel(tag + 0.7, Zeiteinheit::Tag, true), tag + 1);
    EXPECT_DOUBLE_EQ(Hauptmodul::Sprungziel(tag + 0.7, Zeiteinheit::Woche, false), tag + 0.7 - 7);

    struct Fall {
        const char* name;
        std::int64_t von;
        Zeiteinheit einheit;
        bool vorwaerts;
        std::int64_t ziel;  // -1: nothing moves
        bool neuLaden;
    };
    const Fall faelle[] = {
        {"an hour back from 10:00:00.000: the last record before 10:00", 2, Zeiteinheit::Stunde,
         false, 1, false},
        {"forward from 10:59:59: the first record at or after 11:00", 3, Zeiteinheit::Stunde, true,
         4, false},
        {"a month from 31 January: 28 February", 2, Zeiteinheit::Monat, true, 7, false},
        {"no record before 9:00: nothing moves", 0, Zeiteinheit::Stunde, false, -1, false},
        {"none before the day's start", 1, Zeiteinheit::Tag, false, -1, false},
        {"past the last record: reload, nothing moves", 7, Zeiteinheit::Monat, true, -1, true},
        {"the last record is the target: reload and go there", 7, Zeiteinheit::Tag, true, 8, true},
        {"from the last row", 8, Zeiteinheit::Stunde, true, -1, true},
        {"no row", -1, Zeiteinheit::Tag, true, -1, false},
    };
    for (const auto& f : faelle) {
        const auto z = Hauptmodul::Zeitsprung(fd, n, f.von, f.einheit, f.vorwaerts);
        EXPECT_EQ(z.zeile, f.ziel) << f.name;
        EXPECT_EQ(z.neuLaden, f.neuLaden) << f.name;
    }
    EXPECT_EQ(Hauptmodul::Zeitsprung(fd, 0, 0, Zeiteinheit::Tag, true).zeile, -1);

    // A record dated 0 or beyond every date (a damaged file): no step from it.
    for (double d : {0.0, 1e300, -1e300, HUGE_VAL, -HUGE_VAL, std::nan("")}) {
        const int fd2 = datei({{tag, 1, 1}, {d, 2, 2}, {tag + 2, 3, 3}});
        for (bool vorwaerts : {true, false})
            for (int e = 0; e < 4; ++e) {
                const auto z =
                    Hauptmodul::Zeitsprung(fd2, 3, 1, static_cast<Zeiteinheit>(e), vorwaerts);
                EXPECT_EQ(z.zeile, -1) << d;
                EXPECT_FALSE(z.neuLaden) << d;
            }
    }
}

TEST_F(Suche, StartDatum) {
    bool abgebrochen = false;
    const auto nie = [] { return false; };
    const int fd = datei(test::folge(300000, T0, Sek));
    // Exactly the first probe.
    EXPECT_EQ(Hauptmodul::SucheStartZeile(fd, T0 + 250000 * Sek, nie, abgebrochen), 250000);
    EXPECT_EQ(Hauptmodul::SucheStartZeile(fd, T0 + 123456 * Sek, nie, abgebrochen), 123456);
    EXPECT_EQ(Hauptmodul::SucheStartZeile(fd, T0 + 270001 * Sek, nie, abgebrochen), 270001);
    EXPECT_EQ(Hauptmodul::SucheStartZeile(fd, T0 - 1, nie, abgebrochen), 0);
    EXPECT_EQ(Hauptmodul::SucheStartZeile(fd, T0 + 10, nie, abgebrochen), -1);
    EXPECT_FALSE(abgebrochen);
    EXPECT_EQ(Hauptmodul::SucheStartZeile(fd, T0 + 10, [] { return true; }, abgebrochen), -1);
    EXPECT_TRUE(abgebrochen);
    // One record, or none: nothing moves.
    EXPECT_EQ(Hauptmodul::SucheStartZeile(datei(test::folge(1, T0)), T0 - 1, nie, abgebrochen), -1);
    EXPECT_EQ(Hauptmodul::SucheStartZeile(datei({}), T0 - 1, nie, abgebrochen), -1);
}

}  // namespace
}  // namespace vqx
