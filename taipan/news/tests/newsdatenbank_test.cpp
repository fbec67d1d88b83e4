// The news database and its index byte for byte, the category mask, the live
// news event and failed appends.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/dateien.h"
#include "taipan/news/news.h"
#include "taipan/server/simtaipan.h"
#include "taipan/tests/testhilfe.h"

namespace vqx::test {
namespace {

using namespace TaiPanRTModul;

class NewsTest : public ModulTest {
protected:
    NewsTest() { NewsNeuerLauf(); }
    ~NewsTest() override {
        NewsNeuerLauf();
        io::setzeSchreibbudget(-1);
    }
    static std::string db() { return leseDatei(NewsDatenbankPfad()).value_or(""); }
    static std::string idx() { return leseDatei(NewsIndexPfad()).value_or(""); }
    static NewsIndexeintrag satz(int i) { return NewsIndexeintrag::aus(std::string_view(idx()).substr(i * 200, 200)); }
};

const std::string Magie = std::string("##PNW Quote-Catcher NewsDB V1 - ACHTUNG: Inhalt nicht ver\xE4ndern!##\r\n");

TEST_F(NewsTest, ErsterEintragInLeereDatenbankByteGenau) {
    const double zeit = dienstag(9, 5, 7);
    SchreibeNewsEintrag(42, zeit, "Börse fest", "DAX", "Kurz.");
    ASSERT_EQ(Magie.size(), 68u);
    EXPECT_EQ(db(), Magie +
                        "**NewsNr. #0000000042\r\n"
                        "10.03.2026 09:05:07\r\n"
                        "00010-00003-00005\r\n"
                        "B\xF6rse fest\r\nDAX\r\nKurz.\r\n");
    const std::string i = idx();
    ASSERT_EQ(i.size(), 200u);
    std::string erwartet(200, ' ');
    std::memcpy(erwartet.data(), &zeit, 8);
    const std::int32_t felder[3] = {42, 68, 0};
    std::memcpy(erwartet.data() + 8, felder, 12);
    erwartet.replace(20, 10, "B\xF6rse fest");
    EXPECT_EQ(i, erwartet);

    // The second item starts where the first block ended; no second magic.
    const auto groesse = static_cast<std::int32_t>(db().size());
    SchreibeNewsEintrag(42, zeit, "Noch mal", "", "");
    EXPECT_EQ(satz(1).Position, groesse);
    EXPECT_EQ(satz(1).NewsNr, 42);  // the same number twice: both kept
    EXPECT_EQ(db().substr(static_cast<std::size_t>(groesse)),
              "**NewsNr. #0000000042\r\n10.03.2026 09:05:07\r\n00008-00000-00000\r\nNoch mal\r\n\r\n\r\n");
}

TEST_F(NewsTest, SchlagzeileBis180ZeichenSonstKennung) {
    SchreibeNewsEintrag(1, dienstag(9), std::string(180, 'a'), "", "");
    SchreibeNewsEintrag(2, dienstag(9), std::string(181, 'b'), "", "");
    // Counted in the file's characters: 179 letters and one umlaut are 180.
    SchreibeNewsEintrag(3, dienstag(9), std::string(179, 'c') + "ü", "", "");
    EXPECT_EQ(satz(0).Schlagzeile, std::string(180, 'a'));
    EXPECT_EQ(satz(1).Schlagzeile, "@UFT@" + std::string(175, ' '));
    EXPECT_EQ(satz(2).Schlagzeile, std::string(179, 'c') + "\xFC");
    EXPECT_NE(db().find("00181-00000-00000\r\n" + std::string(181, 'b') + "\r\n"), std::string::npos);
}

TEST_F(NewsTest, OhneTextspeicherungLeererRumpfUndMaskeNull) {
    auto sim = std::make_shared<taipan::SimTaiPan>();
    DIVOAnwendung = sim;
    NewsOptionen.BodySpeichern = false;
    uhr_.setzeLokal(dienstag(8));
    auto news = sim->NeueNews();
    UebernehmeNewsObjekt(news);
    news->Abonniere(0, "");
    uhr_.setzeLokal(dienstag(14));
    sim->Verarbeite();
    const std::string d = db();
    ASSERT_FALSE(d.empty()) << "the simulated server announces news every hour";
    EXPECT_NE(d.find("-00000\r\n"), std::string::npos);
    EXPECT_EQ(d.find("-- LP Start --"), std::string::npos);
    for (std::size_t i = 0; i < idx().size() / 200; ++i) EXPECT_EQ(satz(static_cast<int>(i)).Kategorien, 0);

    // With the body stored, the simulated bodies carry their categories.
    std::filesystem::remove(NewsDatenbankPfad());
    std::filesystem::remove(NewsIndexPfad());
    NewsOptionen.BodySpeichern = true;
    uhr_.setzeLokal(dienstag(20));
    sim->Verarbeite();
    EXPECT_NE(db().find("-- LP Start --"), std::string::npos);
}

TEST_F(NewsTest, KategorienAusDemRumpf) {
    struct Fall {
        const char* name;
        std::string text;
        std::int32_t maske;
    };
    const Fall faelle[] = {
        {"drei Zeilen", "Text\r\n-- LP Start --\r\n--> Europa\r\n--> usa\r\n--> Mond\r\n", (1 << 5) + (1 << 12)},
        {"doppelt", "-- LP Start --\r\n--> Europa\r\n--> EUROPA\r\n", 1 << 5},
        {"Umlaut ohne Fall", "-- LP Start --\r\n--> überblick\r\n--> WÄHRUNGEN\r\n", (1 << 11) + (1 << 13)},
        {"letzte Zeile ohne Ende", "-- LP Start --\r\n--> Asien\r\n--> Sport", 1 << 3},
        {"ohne Marke", "--> Asien\r\n", 0},
        {"Marke klein", "-- lp start --\r\n--> Asien\r\n", 0},
        {"Komma im Namen", "-- LP Start --\r\n--> Gewinne, GewinnPrognosen\r\n--> Wirtschaft & Politik\r\n",
         (1 << 7) + (1 << 14)},
    };
    for (const auto& f : faelle) EXPECT_EQ(ErmittleNewsKategorien(f.text), f.maske) << f.name;

    SchreibeNewsEintrag(5, dienstag(9), "x", "", faelle[0].text);
    EXPECT_EQ(satz(0).Kategorien, 4128);
}

TEST_F(NewsTest, WeggenommenerDatenordnerEntstehtNeu) {
    SchreibeNewsEintrag(1, dienstag(9), "eins", "", "");
    std::filesystem::remove_all(Datenordner);
    SchreibeNewsEintrag(2, dienstag(9, 1), "zwei", "", "");
    ASSERT_EQ(idx().size(), 200u);
    EXPECT_EQ(satz(0).NewsNr, 2);
    EXPECT_EQ(satz(0).Position, 68);
}

TEST_F(NewsTest, AbgerissenerIndexsatzWirdUeberschrieben) {
    SchreibeNewsEintrag(1, dienstag(9), "eins", "", "");
    {
        std::string i = idx() + std::string(77, 'x');  // a torn record of an earlier failure
        ASSERT_TRUE(schreibeAtomar(NewsIndexPfad(), i));
    }
    SchreibeNewsEintrag(2, dienstag(10), "zwei", "", "");
    ASSERT_EQ(idx().size(), 400u);
    EXPECT_EQ(satz(1).NewsNr, 2);
    EXPECT_EQ(satz(1).Zeit, dienstag(10));
}

TEST_F(NewsTest, FehlgeschlagenesAnhaengenSchneidetBeideDateienZurueck) {
    SchreibeNewsEintrag(1, dienstag(9), "eins", "", "Rumpf");
    const std::string altDb = db(), altIdx = idx();
    // Budgets that break the database block, and ones that break the index
    // record (block of 77 bytes written, then part of the 200).
    for (std::int64_t budget : {0, 10, 76, 77, 150, 276}) {
        io::setzeSchreibbudget(budget);
        SchreibeNewsEintrag(2, dienstag(10), "zwei", "", "Text");
        io::setzeSchreibbudget(-1);
        EXPECT_EQ(db(), altDb) << budget;
        EXPECT_EQ(idx(), altIdx) << budget;
    }
    SchreibeNewsEintrag(2, dienstag(10), "zwei", "", "Text");
    EXPECT_EQ(satz(1).Position, static_cast<std::int32_t>(altDb.size()));
}

TEST_F(NewsTest, DatenbankUeber2GBNimmtNichtsMehrAuf) {
    SchreibeNewsEintrag(1, dienstag(9), "eins", "", "");
    const auto altIdx = idx();
    // A sparse file just past the limit: the next block could not be indexed.
    std::filesystem::resize_file(NewsDatenbankPfad(), 2147483648ull);
    SchreibeNewsEintrag(2, dienstag(10), "zwei", "", "");
    EXPECT_EQ(*dateiGroesse(NewsDatenbankPfad()), 2147483648ull);
    EXPECT_EQ(idx(), altIdx);
    // Exactly at the limit the block still starts at a 32-bit position.
    std::filesystem::resize_file(NewsDatenbankPfad(), 2147483647ull);
    SchreibeNewsEintrag(3, dienstag(11), "drei", "", "");
    EXPECT_EQ(satz(1).Position, 2147483647);
}

TEST_F(NewsTest, LiveNewsWerdenWaehrendEinesBackfillsEingereiht) {
    auto sim = std::make_shared<taipan::SimTaiPan>();
    uhr_.setzeLokal(dienstag(8));
    auto news = sim->NeueNews();
    UebernehmeNewsObjekt(news);
    news->Abonniere(0, "");
    NewsWarteschlange.emplace();
    uhr_.setzeLokal(dienstag(12));
    sim->Verarbeite();
    EXPECT_FALSE(NewsWarteschlange->empty());
    EXPECT_FALSE(dateiExistiert(NewsDatenbankPfad()));
    // An unknown number delivers nothing and writes nothing.
    NewsWarteschlange.reset();
    NewsEmpfaenger.News(-7);
    EXPECT_FALSE(dateiExistiert(NewsDatenbankPfad()));
}

}  // namespace
}  // namespace vqx::test
