// The maintenance options (stored choices, checks of "Starten") and the main
// window's maintenance command.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/registry.h"
#include "taipan/datenpflege/datenpflege.h"
#include "taipan/datenpflege/datenpflegeoptionen.h"
#include "taipan/tests/testhilfe.h"

namespace vqx {
namespace {

namespace M = TaiPanRTModul;

class TaiPanDatenpflegeOptionen : public test::ModulTest {
protected:
    TaiPanDatenpflegeOptionen() { M::DatenpflegeEigenerTakt = false; }
    ~TaiPanDatenpflegeOptionen() override {
        M::EntladeDatenpflege();
        M::DatenpflegeEigenerTakt = true;
    }
    std::shared_ptr<clTitelDef> titel(int nr, std::int16_t prio, bool aktiv = true) {
        auto t = std::make_shared<clTitelDef>();
        t->SymbolNr = nr;
        t->Name = "T" + std::to_string(nr);
        t->BackfillPrioritaet = prio;
        t->setzeAktiv(aktiv);
        M::Titelsammlung.fuegeAn(t);
        return t;
    }
    static std::string lies(const char* k) { return registry::lese(M::AppName, "Datenpflege", k, "<fehlt>"); }
};

TEST_F(TaiPanDatenpflegeOptionen, OpensWithTheStoredChoices) {
    registry::schreibe(M::AppName, "Datenpflege", "TPStartTage", "3");
    registry::schreibe(M::AppName, "Datenpflege", "TPUhrzeit", "0,375");
    registry::schreibe(M::AppName, "Datenpflege", "TPFelder", "6");
    registry::schreibe(M::AppName, "Datenpflege", "Schnell", "1");
    const double jetzt = test::dienstag(10);
    const auto w = M::LadeDatenpflegeWahl(jetzt);
    EXPECT_EQ(w.startTag, std::floor(jetzt) - 3);
    EXPECT_DOUBLE_EQ(w.startZeit, 0.375);
    EXPECT_FALSE(w.bezahlt);
    EXPECT_TRUE(w.brief && w.geld && w.schnell && w.bisAktuell);
    EXPECT_EQ(w.bisTag, std::floor(jetzt));
}

// A stored number beyond every whole number is damaged: its default counts.
TEST_F(TaiPanDatenpflegeOptionen, DamagedStoredNumbersOpenWithTheDefaults) {
    for (const char* kaputt : {"1e300", "-1e300", "1E999"}) {
        SCOPED_TRACE(kaputt);
        registry::schreibe(M::AppName, "Datenpflege", "TPStartTage", kaputt);
        registry::schreibe(M::AppName, "Datenpflege", "TPFelder", kaputt);
        const double jetzt = test::dienstag(10);
        const auto w = M::LadeDatenpflegeWahl(jetzt);
        EXPECT_EQ(w.startTag, std::floor(jetzt));
        EXPECT_TRUE(w.bezahlt);
        EXPECT_FALSE(w.brief || w.geld);
    }
}

TEST_F(TaiPanDatenpflegeOptionen, ChecksOfStarten) {
    const double jetzt = test::dienstag(10), heute = std::floor(jetzt);
    using P = M::DatenpflegePruefung;
    struct Fall {
        const char* name;
        double tag, zeit;
        bool gesamt, bezahlt, bisAktuell;
        double bisTag;
        P::Art art;
    };
    const Fall faelle[] = {
        {"today later than now", heute, 11.0 / 24, false, true, true, 0, P::Abweisen},
        {"today earlier than now", heute, 9.0 / 24, false, true, true, 0, P::Annehmen},
        {"85 days back asks", heute - 85, 0.99, false, true, true, 0, P::Fragen},
        {"84 days back at midnight", heute - 84, 0, false, true, true, 0, P::Annehmen},
        {"84 days back late", heute - 84, 0.99, false, true, true, 0, P::Annehmen},
        {"more than twenty years", heute - 7301, 0, false, true, true, 0, P::Abweisen},
        {"whole history skips the dates", heute + 5, 0, true, true, true, 0, P::Annehmen},
        {"whole history keeps the kind check", heute + 5, 0, true, false, true, 0, P::Abweisen},
        {"last day before the first", heute - 2, 0, false, true, false, heute - 3, P::Abweisen},
        {"last day equal to the first", heute - 2, 0, false, true, false, heute - 2, P::Annehmen},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        M::DatenpflegeWahl w;
        w.startTag = f.tag;
        w.startZeit = f.zeit;
        w.gesamteHistorie = f.gesamt;
        w.bezahlt = f.bezahlt;
        w.bisAktuell = f.bisAktuell;
        w.bisTag = f.bisTag;
        EXPECT_EQ(M::PruefeDatenpflegeWahl(w, jetzt, false).art, f.art);
    }
    M::DatenpflegeWahl w;
    w.startTag = heute - 85;
    EXPECT_EQ(M::PruefeDatenpflegeWahl(w, jetzt, true).art, P::Annehmen);
}

TEST_F(TaiPanDatenpflegeOptionen, CommandByPriorityIncludesInactiveTitles) {
    auto a = titel(1, 2, false), b = titel(2, 1), c = titel(3, 4);
    M::DatenpflegeDialogVorbereitung gesehen;
    auto dialog = [&](const M::DatenpflegeDialogVorbereitung& v) {
        gesehen = v;
        M::DatenpflegeWahl w;
        w.startTag = std::floor(oleJetzt()) - 1;
        w.prioritaet = 2;
        return std::optional<M::DatenpflegeWahl>(w);
    };
    registry::schreibe(M::AppName, "Datenpflege", "BackfillAbPrioritaet", "3");
    M::DatenpflegeAktiveTitel(true, dialog);
    EXPECT_TRUE(gesehen.nachPrioritaet);
    EXPECT_EQ(gesehen.prioritaet, 3);
    ASSERT_TRUE(M::Datenpflege);
    EXPECT_EQ(M::Datenpflege->cAktualTitel, (std::vector<std::shared_ptr<clTitelDef>>{c, a}));
    EXPECT_TRUE(M::ManuelleDatenpflegeLaeuft);
    EXPECT_EQ(lies("BackfillAbPrioritaet"), "2");
    M::EntladeDatenpflege();
    EXPECT_FALSE(M::ManuelleDatenpflegeLaeuft);

    // None qualifies: the message comes after the keys were written.
    M::Titelsammlung.leere();
    titel(1, -1);
    registry::loesche(M::AppName, "Datenpflege", "TPFelder");
    M::DatenpflegeAktiveTitel(true, dialog);
    EXPECT_FALSE(M::Datenpflege);
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text, "Es sind keine Titel der gewählten Backfill-Priorität vohanden.");
    EXPECT_EQ(lies("TPFelder"), "1");
    EXPECT_EQ(lies("TPStartTage"), "1");
    EXPECT_EQ(lies("TPTitelWahl"), "1");
}

TEST_F(TaiPanDatenpflegeOptionen, CommandOfActiveTitlesRunsByPriority) {
    auto a = titel(1, 0), b = titel(2, 3), c = titel(3, 0);
    M::DatenpflegeAktiveTitel(false, [](const M::DatenpflegeDialogVorbereitung&) {
        return std::optional<M::DatenpflegeWahl>(M::DatenpflegeWahl{});
    });
    ASSERT_TRUE(M::Datenpflege);
    EXPECT_EQ(M::Datenpflege->cAktualTitel, (std::vector<std::shared_ptr<clTitelDef>>{b, a, c}));
    EXPECT_FALSE(M::StarteAutoDatenpflege(oleJetzt()));  // one run at a time
}

TEST_F(TaiPanDatenpflegeOptionen, CancelWritesNothingAndKeepsTheQueue) {
    titel(1, 0);
    M::DatenpflegeWarteschlange = {45000.5};
    M::DatenpflegeAktiveTitel(false, [](const M::DatenpflegeDialogVorbereitung&) {
        return std::optional<M::DatenpflegeWahl>{};
    });
    EXPECT_FALSE(M::Datenpflege);
    EXPECT_EQ(M::DatenpflegeWarteschlange.size(), 1u);
    for (const char* k : {"TPStartTage", "TPUhrzeit", "TPFelder", "TPTitelWahl", "DIVOEndDatum",
                          "DIVOAktualBisAktuell", "Schnell"})
        EXPECT_EQ(lies(k), "<fehlt>") << k;
}

}  // namespace
}  // namespace vqx
