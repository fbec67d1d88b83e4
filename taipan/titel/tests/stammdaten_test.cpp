// The master data view: which rows show, in which order, from a security
// object of the server; the window once per run.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <map>

#include "platform/oledate.h"
#include "taipan/titel/frmStammdaten.h"
#include "taipan/titel/stammdaten.h"
#include "taipan/titel/tests/hilfe.h"

using namespace vqx;
using namespace vqx::test;
using taipan::Stammdatenzeile;

namespace {

// A security whose members the test sets; the rest are empty texts.
class Wertpapier : public taipan::TPWertpapier {
public:
    // Keyed by the member number that Eigenschaft is asked for.
    std::map<int, Wert> werte;
    std::int32_t gebunden = 0;
    void Binde(std::int32_t nr) override { gebunden = nr; }
    Wert Eigenschaft(int m) const override {
        auto it = werte.find(m);
        // A member that was not set reads as an empty text and not as an error. AddEintrag drops
        // empty values, so a test sets only the members whose rows it wants to see.
        return it == werte.end() ? Wert::text("") : it->second;
    }
};

class Stammdaten : public AuswahlTest {
protected:
    // `server` comes from the base constructor and `wp` from its initialiser below, so both exist
    // here. From now on the server hands out `wp` in place of the simulation's security.
    Stammdaten() : AuswahlTest(3) { server->wertpapier = wp; }
    std::vector<Stammdatenzeile> lies(std::int32_t nr = 1001) {
        taipan::Stammdatenliste l;
        taipan::LeseStammdaten(*server, nr, l);
        return l.Zeilen;
    }
    // Returns the first match, which matters for descriptions that can occur twice, such as
    // "Laufzeit" and "Branche". The marker "<fehlt>" stands for a row that was not added.
    static std::string wertVon(const std::vector<Stammdatenzeile>& z, const std::string& b) {
        for (const auto& x : z)
            if (x.Bezeichnung == b) return x.Wert;
        return "<fehlt>";
    }
    std::shared_ptr<Wertpapier> wp = std::make_shared<Wertpapier>();
};

}  // namespace

TEST(AddEintrag, WhichValuesShow) {
    struct Fall {
        const char* wert;
        bool immer;
        bool gezeigt;
    };
    // The values use the decimal comma. "00:00:00" and "30.12.1899" both read as 0 on the date
    // scale and so behave like "0". The empty text is the one value that `immer` cannot bring in,
    // and "Xetra" needs no `immer` because it reads as neither number nor date.
    for (const Fall& f : {Fall{"", true, false}, Fall{"", false, false}, Fall{"0", true, true}, Fall{"0", false, false},
                          Fall{"-2,5", false, false}, Fall{"1,5", false, true}, Fall{"00:00:00", false, false},
                          Fall{"00:00:00", true, true}, Fall{"30.12.1899", false, false},
                          Fall{"15.03.2027", false, true}, Fall{"Xetra", false, true}}) {
        taipan::Stammdatenliste l;
        l.AddEintrag("B", f.wert, f.immer);
        EXPECT_EQ(l.Zeilen.size(), f.gezeigt ? 1u : 0u) << f.wert << " " << f.immer;
    }
}

TEST_F(Stammdaten, EstimatesShowForSharesEvenAtZero) {
    struct Fall {
        const char* art;
        float gewinn;
        const char* erwartet;
    };
    // A zero estimate shows only when the kind is exactly "Aktien". The lower-case "aktien" does
    // not match, so its zero falls under the normal rule and is hidden, while 2,5 shows for bonds
    // as well.
    for (const Fall& f : {Fall{"Aktien", 0, "0"}, Fall{"Anleihen", 0, "<fehlt>"}, Fall{"Anleihen", 2.5f, "2,5"},
                          Fall{"aktien", 0, "<fehlt>"}}) {
        // Assigning the whole map clears the members of the previous case.
        wp->werte = {{9, Wert::text(f.art)}, {12, Wert::einzel(f.gewinn)}, {13, Wert::einzel(f.gewinn)}};
        const auto z = lies();
        EXPECT_EQ(wertVon(z, "Gewinn (Schätzung)"), f.erwartet) << f.art << f.gewinn;
        EXPECT_EQ(wertVon(z, "Dividende (Schätzung)"), f.erwartet) << f.art << f.gewinn;
    }
}

TEST_F(Stammdaten, RowsInTheirOrderWithTheirRules) {
    // Thirteen members are set and ten rows come out. Members 20 (zero), 11 (day 0) and 14 (below
    // zero) are hidden, while the "0" of member 30 shows as "Knock-In". Member 13 is not set, so
    // there is no dividend row although the kind is "Aktien": an empty value stays out even where
    // a zero is let through.
    wp->werte = {{1, Wert::text("Allianz SE")},        {9, Wert::text("Aktien")},
                 {20, Wert::einzel(0)},                {30, Wert::text("0")},
                 {11, Wert::datum(0)},                 {14, Wert::einzel(-3.5f)},
                 {16, Wert::ganz32(100)},              {17, Wert::datum(oleDatum(2027, 3, 15))},
                 {40, Wert::datum(oleDatum(2027, 3, 15) + oleZeit(17, 30, 0))},
                 {41, Wert::einzel(1.25f)},            {10, Wert::text("Versicherungen")},
                 {39, Wert::text("Finanzen")},         {12, Wert::einzel(0)}};
    const auto z = lies();
    EXPECT_EQ(wp->gebunden, 1001);
    // Comparing the whole list fixes the order too, which is not that of the member numbers:
    // "Knock-In" (30) comes before "Laufzeit" (17). A date at midnight is written without a time,
    // one with a time of day in full.
    EXPECT_EQ(z, (std::vector<Stammdatenzeile>{{"Name", "Allianz SE"},
                                               {"Wertpapier-Art", "Aktien"},
                                               {"Kurs-Faktor", "100"},
                                               {"Knock-In", "0"},
                                               {"Laufzeit", "15.03.2027"},
                                               {"Laufzeit", "15.03.2027 17:30:00"},
                                               {"Zinssatz", "1,25"},
                                               {"Branche", "Versicherungen"},
                                               {"Branche", "Finanzen"},
                                               {"Gewinn (Schätzung)", "0"}}));
}

TEST_F(Stammdaten, FailingMembersArePassedOver) {
    // The simulation: a member that raises skips only its row.
    server->wertpapier.reset();
    // With `wertpapier` empty the server falls back to the simulation's own security, so these
    // values come from the numbered universe.
    const auto z = lies(1002);
    EXPECT_EQ(wertVon(z, "Name"), "Titel 2");
    EXPECT_EQ(wertVon(z, "Wertpapier-Art"), "Aktien");
    EXPECT_EQ(wertVon(z, "Kurs-Faktor"), "1");
    // From here on each read of a member raises, so no row is left, and no message appears either.
    server->sim->stoerungen().werfendeAufrufe = {"Eigenschaft"};
    EXPECT_TRUE(lies(1002).empty());
    EXPECT_TRUE(antworten_.fragen.empty());
}

TEST_F(Stammdaten, ThePlaceholderRowOpensNothing) {
    EXPECT_TRUE(lies(0).empty());
    EXPECT_EQ(wp->gebunden, 0);
}

TEST_F(Stammdaten, OneWindowForTheRunClosedByEnterOrEscape) {
    wp->werte = {{1, Wert::text("Allianz SE")}, {20, Wert::einzel(0)}};
    taipan::frmStammdaten& f = taipan::StammdatenFenster();
    EXPECT_EQ(&f, &taipan::StammdatenFenster());
    for (Qt::Key taste : {Qt::Key_Return, Qt::Key_Escape}) {
        // ZeigeStammdaten returns only after the window has closed, so the key press is queued
        // before the call.
        QTimer::singleShot(0, &f, [&] { QTest::keyClick(&f, taste); });
        taipan::ZeigeStammdaten(1001, nullptr);
        EXPECT_FALSE(f.isVisible());
        // One row and not two, because member 20 is zero and therefore hidden.
        ASSERT_EQ(f.LTitelliste->topLevelItemCount(), 1);  // refilled, not added to
        EXPECT_EQ(f.LTitelliste->topLevelItem(0)->text(1), "Allianz SE");
    }
    EXPECT_EQ(f.windowTitle(), "Stammdaten");
    EXPECT_EQ(f.Okay->text(), "Schließen");
}
