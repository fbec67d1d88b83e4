// Tick indices: directions of the members, one tick per index and interval
// through the tick cache, and the definitions file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/tickfile/format.h"
#include "core/titelliste.h"
#include "platform/dateien.h"
#include "taipan/server/simtaipan.h"
#include "taipan/tests/testhilfe.h"
#include "taipan/tickindex/tickindex.h"

namespace vqx::test {
namespace {

using namespace TaiPanRTModul;

class TickIndexTest : public ModulTest {
protected:
    TickIndexTest() { TickIndexNeuerLauf(); }
    ~TickIndexTest() override { TickIndexNeuerLauf(); }
    static std::shared_ptr<clTickindex> neu(const std::string& name, std::vector<std::int32_t> mitglieder) {
        auto i = std::make_shared<clTickindex>();
        i->IndexName = name;
        for (auto nr : mitglieder) {
            auto t = std::make_shared<clTickindexTitel>();
            t->SymbolNr = nr;
            t->Name = "Titel " + std::to_string(nr);
            i->fuegeAn(t);
        }
        Tickindexsammlung.fuegeAn(i);
        return i;
    }
};

TEST_F(TickIndexTest, RichtungNachDerSchwelle) {
    struct Fall {
        float kurs;
        std::int16_t richtung;
    };
    for (const Fall f : {Fall{100.0004f, 7}, Fall{100.0006f, 1}, Fall{99.9994f, -1}, Fall{99.9996f, 7}}) {
        TickIndexNeuerLauf();
        auto i = neu("DAX-Ticks", {5});
        RealtimeDaten2_Bezahlt(5, 100.0f, 1, 0);
        EXPECT_EQ(i->finde(5)->AktTick, 0);  // the first trade sets no direction
        i->finde(5)->AktTick = 7;            // marks "unchanged"
        RealtimeDaten2_Bezahlt(5, f.kurs, 1, 0);
        EXPECT_EQ(i->finde(5)->AktTick, f.richtung) << f.kurs;
        EXPECT_EQ(i->RundenZähler, 2);
    }
}

TEST_F(TickIndexTest, EinTickJeIndexMitHandelInDieDatei) {
    Optionen.TickIndexBerechnen = true;
    auto a = neu("Breite", {1, 2, 3});
    auto b = neu("Zwei", {2});
    a->finde(1)->AktTick = 1;
    a->finde(2)->AktTick = 1;
    a->finde(3)->AktTick = -1;
    RealtimeDaten2_Bezahlt(2, 10.0f, 1, 0);  // a member of both: both count
    RealtimeDaten2_Bezahlt(99, 10.0f, 1, 0);  // no member anywhere
    EXPECT_EQ(a->RundenZähler, 1);
    EXPECT_EQ(b->RundenZähler, 1);

    // A recorded title with symbol number 1 has a tick waiting at the same time.
    auto echt = std::make_shared<clTitelDef>();
    echt->setzeAktiv(true);
    echt->SymbolNr = 1;
    echt->WKN = echt->Name = "Echt";
    echt->Katalog = "Aktien";
    SpeichereTickImCache(echt, kursart::Bezahlt, 5.0f, 100.0f, dienstag(10));

    TickIndexZeitgeber_Timer();
    EXPECT_EQ(a->AktTickwert, 1);
    EXPECT_EQ(a->RundenZähler, 0);
    ASSERT_EQ(WartendeTitel.size(), 3u);
    EXPECT_EQ(WartendeTitel[1]->SymbolNr, 1);
    EXPECT_EQ(WartendeTitel[1]->Katalog, "Tick-Indizes");
    SchreibeAlleTickCaches();
    const std::string ordner = Datenordner + "Tick-Indizes/";
    std::size_t dateien = 0;
    for (const auto& e : std::filesystem::directory_iterator(ordner)) {
        ++dateien;
        const std::string inhalt = leseDatei(e.path().string()).value_or("");
        EXPECT_NE(inhalt.find("(VQX-Tick-Index)"), std::string::npos) << e.path();
        EXPECT_GT(inhalt.size(), 856u) << e.path();
    }
    EXPECT_EQ(dateien, 2u);
    std::size_t echte = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Datenordner + "Aktien/")) echte += e.is_regular_file();
    EXPECT_EQ(echte, 1u);  // the real title's tick was not displaced

    // No trades since: no tick.
    TickIndexZeitgeber_Timer();
    EXPECT_TRUE(WartendeTitel.empty());
    // Computation off: nothing, whatever traded.
    RealtimeDaten2_Bezahlt(2, 11.0f, 1, 0);
    Optionen.TickIndexBerechnen = false;
    TickIndexZeitgeber_Timer();
    EXPECT_TRUE(WartendeTitel.empty());
}

TEST_F(TickIndexTest, DefinitionsdateiHinUndZurueck) {
    SpeichereTickIndizes();
    const std::string leer = leseDatei(TickIndizesPfad()).value_or("");
    EXPECT_EQ(leer, std::string("Kelmoran VQX DIVODefs 01.00.00") + std::string(2, '\0'));

    neu("Ohne", {});
    neu("Mit", {7, 8});
    SpeichereTickIndizes();
    // Old tail bytes of a longer file are never read.
    ASSERT_TRUE(schreibeAtomar(TickIndizesPfad(), leseDatei(TickIndizesPfad()).value() + "ALTER REST"));
    Tickindexsammlung.leere();
    auto sim = std::make_shared<taipan::SimTaiPan>();
    DIVOAnwendung = sim;
    Optionen.TickIndexBerechnen = false;
    LadeTickIndizes();
    ASSERT_EQ(AnzahlTickIndizes(), 2);
    EXPECT_TRUE(Tickindexsammlung.finde("ohne")->cTitelliste().empty());
    ASSERT_EQ(Tickindexsammlung.finde("MIT")->cTitelliste().size(), 2u);
    EXPECT_EQ(Tickindexsammlung.finde("Mit")->cTitelliste()[1]->Name, "Titel 8");
    EXPECT_FALSE(RealtimeDaten2);  // computation off: nothing subscribed

    Optionen.TickIndexBerechnen = true;
    LadeTickIndizes();
    EXPECT_TRUE(RealtimeDaten2);
}

TEST_F(TickIndexTest, DoppelteNamenUndMitgliederWerdenVerworfen) {
    auto m = [](std::int32_t nr) {
        return Wert::feld(0, {Wert::ganz32(nr), Wert::text("N"), Wert::text("W"), Wert::text("B"), Wert(), Wert()});
    };
    auto idx = [](const char* name, Wert mitglieder) {
        return Wert::feld(0, {Wert::text(name), std::move(mitglieder), Wert::ganz16(0), Wert::ganz16(0), Wert::ganz16(0)});
    };
    const Wert liste = Wert::feld(1, {idx("A", Wert::feld(1, {m(1), m(1), m(2)})), idx("a", Wert::ganz32(1))});
    titellistendatei::schreibe(TickIndizesPfad(), TitellistenKennung, liste);
    LadeTickIndizes();
    ASSERT_EQ(AnzahlTickIndizes(), 1);
    EXPECT_EQ(Tickindexsammlung.reihe()[0]->cTitelliste().size(), 2u);
}

// Damaged bounds up to the highest 32-bit index load in a moment (every
// count follows the elements the data holds); a value that cannot be read at
// all, or a file far beyond any list of indices, gives the load error.
TEST_F(TickIndexTest, BeschaedigteDefinitionenLadenSofortOderMitLadefehler) {
    namespace k = kaputteTickIndizes;
    const std::string ladefehler = "Fehler beim Laden der Tick-Index-Titel aufgetreten: ";
    struct Fall {
        const char* was;
        std::string inhalt;
        std::size_t groesse;  // the file made this long (sparse), 0: as written
        std::vector<std::string> indizes;
        bool fehler;
    };
    const std::size_t zuGross = static_cast<std::size_t>(titellistendatei::HoechsteGroesse) + 1;
    const Fall faelle[] = {
        {"index list at the highest bound", k::listeObenOffen(), 0, {}, false},
        {"member list at the highest bound", k::mitgliederObenOffen(), 0, {"I"}, false},
        {"count beyond the data", k::abgeschnitten(), 0, {}, true},
        {"far too large", k::mitgliederObenOffen(), zuGross, {}, true},
    };
    Optionen.TickIndexBerechnen = true;
    DIVOAnwendung = std::make_shared<taipan::SimTaiPan>();
    for (const Fall& f : faelle) {
        TickIndexNeuerLauf();
        antworten_.fragen.clear();
        ASSERT_TRUE(schreibeAtomar(TickIndizesPfad(), f.inhalt));
        if (f.groesse) std::filesystem::resize_file(TickIndizesPfad(), f.groesse);
        LadeTickIndizes();
        std::vector<std::string> namen;
        for (const auto& i : Tickindexsammlung.reihe()) {
            namen.push_back(i->IndexName);
            EXPECT_TRUE(i->cTitelliste().empty()) << f.was;
        }
        EXPECT_EQ(namen, f.indizes) << f.was;
        ASSERT_EQ(antworten_.fragen.size(), f.fehler ? 1u : 0u) << f.was;
        if (f.fehler) {
            EXPECT_EQ(antworten_.fragen[0].text.rfind(ladefehler, 0), 0u)
                << antworten_.fragen[0].text;
        }
    }
    EXPECT_EQ(antworten_.fragen[0].text,
              ladefehler + "Die Datei ist größer als 32 MB und wird nicht gelesen");

    // A file that could not be read is replaced only when the user agrees.
    TickIndexNeuerLauf();
    ASSERT_TRUE(schreibeAtomar(TickIndizesPfad(), k::abgeschnitten()));
    LadeTickIndizes();
    antworten_.fragen.clear();
    antworten_.antworten = {meldung::ErgebnisNein};
    SpeichereTickIndizes();
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text.rfind("Die Tick-Indizes in ", 0), 0u) << antworten_.fragen[0].text;
    EXPECT_EQ(leseDatei(TickIndizesPfad()), k::abgeschnitten());
    antworten_.antworten = {meldung::ErgebnisJa};
    SpeichereTickIndizes();
    EXPECT_NE(leseDatei(TickIndizesPfad()), k::abgeschnitten());
}

// Members are subscribed with their number as it is and mode 0.
TEST_F(TickIndexTest, MitgliederMitIhrerNummerUndModusNullAbonniert) {
    struct Abos : taipan::TPRealtime {
        std::vector<std::pair<std::int32_t, bool>> abos;
        void Abonniere(std::int32_t n, bool b) override { abos.emplace_back(n, b); }
        void BeendeAbo(std::int32_t) override {}
        void BeendeAlle() override {}
        void Verbinde(taipan::RealtimeEreignisse*) override {}
    };
    neu("Breite", {7, 8});
    SpeichereTickIndizes();
    Tickindexsammlung.leere();
    auto abos = std::make_shared<Abos>();
    RealtimeDaten2 = abos;
    Optionen.TickIndexBerechnen = true;
    LadeTickIndizes();
    EXPECT_EQ(abos->abos, (std::vector<std::pair<std::int32_t, bool>>{{7, false}, {8, false}}));
}

// Each index keeps its own file when others are deleted before it; an index
// stored by an older version (file number 0) goes on in the file of its
// position; a new index never continues a file already there, even when its
// name cleans to the same text as a deleted one's.
TEST_F(TickIndexTest, JederIndexBehaeltSeineDatei) {
    Optionen.TickIndexBerechnen = true;
    const std::string ordner = Datenordner + "Tick-Indizes/";
    auto dateien = [&] {
        std::vector<std::string> n;
        if (ordnerExistiert(ordner))
            for (const auto& e : std::filesystem::directory_iterator(ordner))
                n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    };
    // One tick for every index through the cache into its file.
    auto zyklus = [&] {
        for (const auto& i : Tickindexsammlung.reihe()) ++i->RundenZähler;
        TickIndexZeitgeber_Timer();
        SchreibeAlleTickCaches();
    };

    // Written by an older version: three indices, the file numbers 0.
    auto idx = [](const char* name) {
        return Wert::feld(0, {Wert::text(name), Wert::ganz32(1), Wert::ganz16(0), Wert::ganz16(0),
                              Wert::ganz16(0)});
    };
    titellistendatei::schreibe(TickIndizesPfad(), TitellistenKennung,
                               Wert::feld(1, {idx("A/B"), idx("A:B"), idx("Drei")}));
    LadeTickIndizes();
    zyklus();
    EXPECT_EQ(dateien(), (std::vector<std::string>{"A-B-TP1.VQX", "A-B-TP2.VQX", "Drei-TP3.VQX"}));

    // The first is deleted: the others keep their files, after a restart too.
    Tickindexsammlung.entferne("A/B");
    SpeichereTickIndizes();
    Tickindexsammlung.leere();
    LadeTickIndizes();
    ASSERT_EQ(AnzahlTickIndizes(), 2);
    EXPECT_EQ(Tickindexsammlung.finde("A:B")->Dateinummer, 2);
    EXPECT_EQ(Tickindexsammlung.finde("Drei")->Dateinummer, 3);
    const auto vorher = dateiGroesse(ordner + "A-B-TP2.VQX").value_or(0);
    zyklus();
    EXPECT_EQ(dateien(), (std::vector<std::string>{"A-B-TP1.VQX", "A-B-TP2.VQX", "Drei-TP3.VQX"}));
    EXPECT_EQ(dateiGroesse(ordner + "A-B-TP2.VQX").value_or(0), vorher + 16);
    EXPECT_EQ(dateiGroesse(ordner + "A-B-TP1.VQX").value_or(0),
              856u + 16u);  // the deleted one's, untouched

    // A new index whose name cleans like the deleted one's gets a file of its own.
    auto neuer = std::make_shared<clTickindex>();
    neuer->IndexName = "A|B";
    neuer->Dateinummer = NeueTickIndexNummer(neuer->IndexName);
    EXPECT_EQ(neuer->Dateinummer, 4);
    Tickindexsammlung.fuegeAn(neuer);
    zyklus();
    EXPECT_EQ(dateien(), (std::vector<std::string>{"A-B-TP1.VQX", "A-B-TP2.VQX", "A-B-TP4.VQX",
                                                   "Drei-TP3.VQX"}));
    // Another name takes the lowest free number.
    EXPECT_EQ(NeueTickIndexNummer("Vier"), 1);
}

// The stored form: element 2 of an index holds its file number.
TEST_F(TickIndexTest, DefinitionsdateiByteFuerByte) {
    auto i = neu("Ix", {258});
    i->finde(258)->Name = "N";
    i->finde(258)->WKN = "W";
    i->finde(258)->Börsenplatz = "B";
    ASSERT_EQ(i->Dateinummer, 1);
    i->Dateinummer = 5;
    SpeichereTickIndizes();
    auto bytes = [](const char* b, std::size_t n) { return std::string(b, n); };
    std::string erwartet = "Kelmoran VQX DIVODefs 01.00.00";
    erwartet += bytes("\x0c\x20\x01\x00\x01\x00\x00\x00\x01\x00\x00\x00", 12);  // 1 index from 1
    erwartet += bytes("\x0c\x20\x01\x00\x05\x00\x00\x00\x00\x00\x00\x00", 12);  // 5 elements from 0
    erwartet += bytes("\x08\x00\x02\x00Ix", 6);                                 // its name
    erwartet += bytes("\x0c\x20\x01\x00\x01\x00\x00\x00\x01\x00\x00\x00", 12);  // 1 member from 1
    erwartet += bytes("\x0c\x20\x01\x00\x06\x00\x00\x00\x00\x00\x00\x00", 12);  // 6 elements from 0
    erwartet += bytes("\x03\x00\x02\x01\x00\x00", 6);                           // symbol number 258
    erwartet += bytes(
        "\x08\x00\x01\x00N\x08\x00\x01\x00W\x08\x00\x01\x00"
        "B",
        15);
    erwartet += bytes("\x00\x00\x00\x00", 4);  // two empty elements
    // The file number 5, then the two zeros.
    erwartet += bytes("\x02\x00\x05\x00\x02\x00\x00\x00\x02\x00\x00\x00", 12);
    EXPECT_EQ(leseDatei(TickIndizesPfad()).value_or(""), erwartet);
    Tickindexsammlung.leere();
    LadeTickIndizes();
    ASSERT_EQ(AnzahlTickIndizes(), 1);
    EXPECT_EQ(Tickindexsammlung.reihe()[0]->Dateinummer, 5);
}

TEST_F(TickIndexTest, FehlgeschlagenesSpeichernBehaeltDieAlteDatei) {
    neu("Alt", {1});
    SpeichereTickIndizes();
    const std::string alt = leseDatei(TickIndizesPfad()).value();
    neu("Neu", {2, 3});
    io::setzeSchreibbudget(10);
    SpeichereTickIndizes();
    io::setzeSchreibbudget(-1);
    EXPECT_EQ(leseDatei(TickIndizesPfad()).value(), alt);
    EXPECT_EQ(antworten_.fragen.size(), 1u);
}

}  // namespace
}  // namespace vqx::test
