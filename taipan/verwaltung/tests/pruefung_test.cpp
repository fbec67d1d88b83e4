// The name refresh and the clean-up against the simulated Tai-Pan RT server:
// the walk without widgets and the dialogs over the manager's list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>

#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "taipan/server/simtaipan.h"
#include "taipan/tests/testhilfe.h"
#include "taipan/verwaltung/frmTitelpruefung.h"
#include "taipan/verwaltung/taipantitelbestand.h"
#include "taipan/verwaltung/verwaltung.h"

namespace vqx {
namespace {

namespace M = TaiPanRTModul;
namespace fs = std::filesystem;

// The event pump of a running check: runs `bei` at the n-th turn.
struct Pumpe : Ereignisschleife {
    // Counts the turns from 1, so `bei` can act at a chosen title of the check.
    int runden = 0;
    std::function<void(int)> bei;
    void einmal() override {
        ++runden;
        if (bei) bei(runden);
    }
    // Tests the condition once and returns at once, so nothing in a test waits for real time.
    bool warteBis(const std::function<bool()>& b, std::chrono::milliseconds) override { return b(); }
};

class Pruefung : public test::ModulTest {
protected:
    // The pointer shares ownership with an empty pointer, so it refers to `sim` without ever
    // deleting it. The destructor drops it again before the member `sim` is destroyed.
    Pruefung() { M::DIVOAnwendung = std::shared_ptr<taipan::TPAnwendung>(std::shared_ptr<void>{}, &sim); }
    ~Pruefung() override { M::DIVOAnwendung.reset(); }

    // A title of the simulated universe under the name given.
    std::shared_ptr<clTitelDef> titel(std::size_t i, const std::string& name, bool aktiv = true) {
        // The number comes from the simulated universe, so the server knows the title; only the
        // name is the test's choice. A name other than simName(i) therefore makes a pending name
        // change.
        const auto& s = sim.universum().titel[i];
        auto t = std::make_shared<clTitelDef>();
        t->SymbolNr = s.symbolNr;
        t->Name = name;
        t->WKN = s.wkn;
        t->Katalog = "Aktien";
        t->Börsenplatz = "Xetra";
        t->setzeAktiv(aktiv);
        M::Titelsammlung.fuegeAn(t);
        return t;
    }
    std::string simName(std::size_t i) const { return sim.universum().titel[i].name; }
    std::vector<std::int32_t> alle() const {
        std::vector<std::int32_t> nr;
        for (const auto& t : M::Titelsammlung.reihe()) nr.push_back(t->SymbolNr);
        return nr;
    }
    // Runs one check and records what it reports. The rows handed to the callbacks are positions
    // in alle(), which is the order of the collection; -1 in `markiert` stands for the call that
    // clears all marks. The three records are emptied first, so each holds just the latest run.
    M::Pruefergebnis pruefe(M::Pruefart art, bool nurAktive = false, std::function<bool()> zwischendurch = {}) {
        markiert.clear();
        namen.clear();
        fortschritt.clear();
        M::Pruefbegleitung b;
        b.zwischendurch = std::move(zwischendurch);
        b.entmarkiereAlle = [this] { markiert.push_back(-1); };
        b.markiere = [this](int z) { markiert.push_back(z); };
        b.neuerName = [this](int z, const std::string& n) { namen.emplace_back(z, n); };
        b.fortschritt = [this](int z) { fortschritt.push_back(z); };
        auto wp = sim.NeuesWertpapier();
        return M::PruefeTitel(art, alle(), nurAktive, *wp, b);
    }

    taipan::SimTaiPan sim{simfeed::MarktEinstellungen{7, 0.05}};
    std::vector<int> markiert, fortschritt;
    std::vector<std::pair<int, std::string>> namen;
};

// Even without a finding the old marks are cleared and the progress counts each title, including
// the inactive one. The list file is written only when a name changed, so it must be missing here.
TEST_F(Pruefung, NameRefreshWithoutChangesNeitherMarksNorSaves) {
    titel(0, simName(0));
    titel(1, simName(1), false);
    const auto e = pruefe(M::Pruefart::Namen);
    EXPECT_EQ(e.anzahl, 0);
    EXPECT_EQ(markiert, std::vector<int>{-1});
    EXPECT_EQ(fortschritt, (std::vector<int>{1, 2}));
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text, "Es wurden keine Namensänderungen gefunden.");
    EXPECT_FALSE(fs::exists(M::TitellistenPfad()));
}

TEST_F(Pruefung, NameRefreshAdoptsACaseOnlyChangeAndRewritesTheHeaders) {
    auto a = titel(0, simName(0));
    std::string klein = simName(1);
    for (char& c : klein) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_NE(klein, simName(1));
    auto b = titel(1, klein);
    auto weg = titel(2, "Alt");
    // The number is changed after the title was added, so the collection is emptied and filled
    // again to take the title in under its new number. The refill also fixes the rows: a is 0, b
    // is 1, weg is 2.
    weg->SymbolNr = 999999;  // Tai-Pan RT does not know it: skipped
    M::Titelsammlung.leere();
    for (auto& t : {a, b, weg}) M::Titelsammlung.fuegeAn(t);
    // Files of the trade and a depth kind carry the old name.
    for (std::int32_t k : {M::kursart::Bezahlt, M::kursart::GeldTiefe(2)}) {
        Tickdateikopf h;
        M::BaueTickdateikopf(h, *b, k);
        // The header still carries the lower-case name. The 32 filler bytes behind it stand in for
        // tick data and must survive the header rewrite unchanged.
        const auto bytes = h.alsBytes();
        ASSERT_TRUE(schreibeAtomar(M::ErmittleTitelordner(*b) + M::ErmittleDateiname(*b, k),
                                   std::string(bytes.begin(), bytes.end()) + std::string(32, '\x22')));
    }
    const auto e = pruefe(M::Pruefart::Namen);
    EXPECT_EQ(e.anzahl, 1);
    EXPECT_EQ(b->Name, simName(1));
    EXPECT_EQ(weg->Name, "Alt");
    EXPECT_EQ(markiert, (std::vector<int>{-1, 1}));
    EXPECT_EQ(namen, (std::vector<std::pair<int, std::string>>{{1, simName(1)}}));
    EXPECT_EQ(antworten_.fragen.back().text, "Es wurden 1 Namen angepasst und die betreffenden Titel markiert.");
    EXPECT_TRUE(fs::exists(M::TitellistenPfad()));
    for (std::int32_t k : {M::kursart::Bezahlt, M::kursart::GeldTiefe(2)}) {
        // Built after the check, when b already has the new name. Comparing the whole file proves
        // both that the header was renewed and that the bytes behind it were kept.
        Tickdateikopf erwartet;
        M::BaueTickdateikopf(erwartet, *b, k);
        const auto bytes = erwartet.alsBytes();
        EXPECT_EQ(leseDatei(M::ErmittleTitelordner(*b) + M::ErmittleDateiname(*b, k)).value(),
                  std::string(bytes.begin(), bytes.end()) + std::string(32, '\x22'))
            << k;
    }
}

TEST_F(Pruefung, CleanUpMarksUnknownNumbersAndOnlyActiveOnesWhenAsked) {
    titel(0, "A");
    auto weg = titel(1, "B");
    auto wegInaktiv = titel(2, "C", false);
    // The titles made so far are taken out so that the two with unknown numbers can be added under
    // those numbers. The final rows are A at 0, weg at 1 and wegInaktiv at 2.
    M::Titelsammlung.leere();
    weg->SymbolNr = 999998;
    wegInaktiv->SymbolNr = 999999;
    titel(0, "A");
    M::Titelsammlung.fuegeAn(weg);
    M::Titelsammlung.fuegeAn(wegInaktiv);
    auto e = pruefe(M::Pruefart::Bereinigen);
    EXPECT_EQ(e.anzahl, 2);
    EXPECT_EQ(markiert, (std::vector<int>{-1, 1, 2}));
    EXPECT_EQ(antworten_.fragen.back().text,
              "Es wurden 2 nicht mehr in Tai-Pan RT vorhandene Titel gefunden und markiert.");
    // The clean-up only marks: the title stays active and all three stay in the collection.
    EXPECT_TRUE(weg->Aktiv());
    EXPECT_EQ(M::Titelsammlung.Count(), 3u);

    // Restricted to active titles, the check passes over row 2 without marking it, yet the
    // progress still counts it and reaches 3.
    e = pruefe(M::Pruefart::Bereinigen, true);
    EXPECT_EQ(markiert, (std::vector<int>{-1, 1}));
    EXPECT_EQ(fortschritt, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(fs::exists(M::TitellistenPfad()));  // the clean-up never saves
}

TEST_F(Pruefung, CancelledRefreshKeepsAndSavesTheNamesSoFar) {
    auto a = titel(0, "Alt 0"), b = titel(1, "Alt 1"), c = titel(2, "Alt 2");
    int runde = 0;
    // The callback is asked before each title. Its third call returns true, so rows 0 and 1 have
    // their new names and row 2 is never looked up. Changes made before the cancel are kept and
    // saved.
    const auto e = pruefe(M::Pruefart::Namen, false, [&] { return ++runde == 3; });
    EXPECT_TRUE(e.abgebrochen);
    EXPECT_EQ(e.anzahl, 2);
    EXPECT_EQ(c->Name, "Alt 2");
    EXPECT_EQ(antworten_.fragen.back().text,
              "Es wurden 2 Namen angepasst und die betreffenden Titel markiert (Prüfung wurde abgebrochen).");
    EXPECT_TRUE(fs::exists(M::TitellistenPfad()));
    EXPECT_EQ(M::Pruefmeldung(M::Pruefart::Bereinigen, 0, true),
              "Alle geprüften Titel sind noch in Tai-Pan RT vorhanden (Prüfung wurde abgebrochen).");
}

// The dialog works on the manager's own list widget, so new names and marks appear there directly.
// Row 3 is marked beforehand to show that the check drops old marks.
TEST_F(Pruefung, DialogOverTheManagersListAsksBeforeCancelling) {
    for (std::size_t i = 0; i < 4; ++i) titel(i, "Alt " + std::to_string(i));
    frmTitelverwaltung f(titel::TaiPanTitel(), nullptr, M::TaiPanVerwaltungsausgabe());
    M::RichteTitelverwaltungEin(f);
    ASSERT_EQ(f.lTitelliste->topLevelItemCount(), 4);
    f.lTitelliste->topLevelItem(3)->setSelected(true);
    frmTitelNamenAktualisieren d;
    d.LTitelliste = f.lTitelliste;
    Pumpe pumpe;
    // The pump must be in place before Okay_Click, because the whole check runs inside that call
    // and the cancel clicks can only come from its turns.
    EreignisschleifeEinsetzen einsetzen(pumpe);
    // Row 2: "Nein" lets it go on; row 3: "Ja" stops before it.
    pumpe.bei = [&](int runde) {
        if (runde == 2 || runde == 3) d.Abbruch_Click();
    };
    // The answers belong to the two cancel questions in order. The question list therefore holds
    // cancel, cancel and the final message, which is why the result is read at index 2.
    antworten_.antworten = {meldung::ErgebnisNein, meldung::ErgebnisJa};
    d.Okay_Click();
    ASSERT_EQ(antworten_.fragen.size(), 3u);
    EXPECT_EQ(antworten_.fragen[0].text, "Überprüfung abbrechen?");
    EXPECT_EQ(antworten_.fragen[2].text,
              "Es wurden 2 Namen angepasst und die betreffenden Titel markiert (Prüfung wurde abgebrochen).");
    EXPECT_EQ(f.lTitelliste->topLevelItem(1)->text(1), QString::fromStdString(simName(1)));
    EXPECT_EQ(f.lTitelliste->topLevelItem(2)->text(1), "Alt 2");
    EXPECT_TRUE(f.lTitelliste->topLevelItem(0)->isSelected());
    EXPECT_FALSE(f.lTitelliste->topLevelItem(3)->isSelected());
    // Two titles were finished before the stop, so the bar stays at 2 of 4. The Tag is "OK" even
    // after a cancelled check.
    EXPECT_EQ(d.Fortschritt->value(), 2);
    EXPECT_EQ(d.Tag, "OK");
    EXPECT_FALSE(d.Okay->isEnabled());
}

}  // namespace
}  // namespace vqx
