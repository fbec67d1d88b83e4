// Tick indices: directions of the members, one tick per index and interval
// through the tick cache, and the definitions file.
#include <gtest/gtest.h>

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
