// The tick-index editor without widgets: names refused, duplicate members,
// deleting the last index, removing every member and what closing saves.
#include <gtest/gtest.h>

#include <deque>

#include "core/titelliste.h"
#include "platform/dateien.h"
#include "taipan/tests/testhilfe.h"
#include "taipan/tickindex/tickindex.h"
#include "taipan/tickindex/tickindexeditor.h"

namespace vqx::test {
namespace {

using namespace TaiPanRTModul;

// Does nothing on any call; its presence in RealtimeDaten is what lets FuegeTitelZu() get as far
// as the title selection.
class LeerRealtime : public taipan::TPRealtime {
public:
    void Abonniere(std::int32_t, bool) override {}
    void BeendeAbo(std::int32_t) override {}
    void BeendeAlle() override {}
    void Verbinde(taipan::RealtimeEreignisse*) override {}
};

// Derives every text from the number, so a check can tell which row a member came from: zeile(3)
// has the WKN "WKN3".
TickIndexZeile zeile(std::int32_t nr) {
    return {nr, "Titel " + std::to_string(nr), "WKN" + std::to_string(nr), "Xetra"};
}

// Replaces the two questions the editor asks the user. Tests queue names in namen_ and set wahl_
// before the call that needs them.
class EditorTest : public ModulTest {
protected:
    EditorTest() {
        TickIndexNeuerLauf();
        RealtimeDaten = std::make_shared<LeerRealtime>();
        dienste_.FrageName = [this](const std::string& vorgabe) {
            vorgaben_.push_back(vorgabe);
            // An empty queue answers with an empty name, which the editor takes as cancel. This
            // also ends its loop of repeated questions.
            if (namen_.empty()) return std::string();
            std::string n = namen_.front();
            namen_.pop_front();
            return n;
        };
        // Reads wahl_ at the time of the call, so a test can change the selection between calls;
        // an empty optional stands for a cancelled selection.
        dienste_.WaehleTitel = [this] { return wahl_; };
    }
    ~EditorTest() override { TickIndexNeuerLauf(); }
    std::vector<std::string> texte() const {
        std::vector<std::string> t;
        for (const auto& f : antworten_.fragen) t.push_back(f.text);
        return t;
    }

    TickIndexEditorDienste dienste_;
    std::deque<std::string> namen_;
    std::vector<std::string> vorgaben_;
    std::optional<std::vector<TickIndexZeile>> wahl_;
};

TEST_F(EditorTest, NeuerIndexVerweigertLeerzeichenUndVorhandeneNamen) {
    auto vorhanden = std::make_shared<clTickindex>();
    vorhanden->IndexName = "DAX-Ticks";
    Tickindexsammlung.fuegeAn(vorhanden);
    TickIndizesEditor e(dienste_);
    e.Laden();
    // The three answers are used up by one call: only spaces is refused, "dax-ticks" collides with
    // "DAX-Ticks" because case is ignored, and "  Breite  " is accepted with its outer spaces
    // removed.
    namen_ = {"   ", "dax-ticks", "  Breite  "};
    e.NeuerIndex();
    EXPECT_EQ(texte(), std::vector<std::string>({"Leerzeichen sind kein gültiger Index-Name!",
                                                 "Ein Index mit diesem Namen ist bereits vorhanden!"}));
    // Each question shows the answer before it.
    EXPECT_EQ(vorgaben_, std::vector<std::string>({"", "   ", "dax-ticks"}));
    EXPECT_EQ(e.Indizes, std::vector<std::string>({"DAX-Ticks", "Breite"}));
    // The new index is appended at position 1 and becomes the selected one.
    EXPECT_EQ(e.Gewaehlt, 1);
    EXPECT_EQ(e.AnzahlText(), "0 Titel");
    EXPECT_TRUE(e.IndexLoeschenAktiv);
    EXPECT_FALSE(e.TitelLoeschenAktiv);
    ASSERT_TRUE(Tickindexsammlung.finde("Breite"));

    // Cancel ends without change.
    e.NeuerIndex();
    // The queue was empty this time, so the question returned an empty name and the count stays at
    // two.
    EXPECT_EQ(AnzahlTickIndizes(), 2);
}

TEST_F(EditorTest, TitelZufuegenZaehltDoppelteUndErsetztDieMitglieder) {
    TickIndizesEditor e(dienste_);
    e.Laden();
    // Called while no index exists, which gives the first of the two expected messages.
    e.FuegeTitelZu();
    namen_ = {"A"};
    e.NeuerIndex();
    wahl_ = std::vector<TickIndexZeile>{zeile(1), zeile(2)};
    e.FuegeTitelZu();
    auto index = Tickindexsammlung.finde("A");
    index->finde(1)->AktTick = 1;  // state the next take-over starts again
    // Title 2 is already a member and the second 3 repeats the first, so two duplicates are
    // reported and the members end up as 1, 2 and 3.
    wahl_ = std::vector<TickIndexZeile>{zeile(2), zeile(3), zeile(3)};
    e.FuegeTitelZu();
    wahl_.reset();  // the selection cancelled: nothing changes
    e.FuegeTitelZu();

    EXPECT_EQ(texte(), std::vector<std::string>(
                           {"Legen Sie bitte zunächst einen Index an. Klicken Sie dazu rechts neben der Liste der "
                            "Indizes auf 'Neu...'.",
                            "2 Titel waren schon gewählt."}));
    EXPECT_EQ(e.AnzahlText(), "3 Titel");
    EXPECT_TRUE(e.TitelLoeschenAktiv);
    // Looked up again, so that the checks read the index the collection holds now and not one the
    // editor may have replaced.
    index = Tickindexsammlung.finde("A");
    ASSERT_EQ(index->cTitelliste().size(), 3u);
    EXPECT_EQ(index->finde(3)->WKN, "WKN3");
    EXPECT_EQ(index->finde(2)->Börsenplatz, "Xetra");
    EXPECT_EQ(index->finde(1)->AktTick, 0);
    EXPECT_EQ(index->finde(1)->VorigerKurs, Leerwert);

    // Without the server nothing is chosen.
    RealtimeDaten.reset();
    e.FuegeTitelZu();
    EXPECT_EQ(antworten_.fragen.back().text,
              "Es besteht keine Verbindung zu Tai-Pan RT. Starten Sie Kelmoran VQX neu, um eine Verbindung "
              "herzustellen.");
}

TEST_F(EditorTest, AlleMitgliederWegSpeichertMitgliederliste1) {
    TickIndizesEditor e(dienste_);
    namen_ = {"A"};
    e.NeuerIndex();
    wahl_ = std::vector<TickIndexZeile>{zeile(1), zeile(2), zeile(3)};
    e.FuegeTitelZu();
    // Used up in order, one answer for each LoescheTitel() call below.
    antworten_.antworten = {meldung::ErgebnisNein, meldung::ErgebnisJa, meldung::ErgebnisJa};
    e.LoescheTitel({0, 2});
    EXPECT_EQ(e.Zeilen.size(), 3u);  // "Nein" keeps them
    // The positions refer to the list before the removal and come in no fixed order: taking out 2
    // and 0 must leave the middle row, title 2.
    e.LoescheTitel({2, 0});
    ASSERT_EQ(e.Zeilen.size(), 1u);
    EXPECT_EQ(e.Zeilen[0].SymbolNr, 2);
    EXPECT_EQ(Tickindexsammlung.finde("A")->cTitelliste().size(), 1u);
    e.LoescheTitel({0});
    EXPECT_FALSE(e.TitelLoeschenAktiv);
    EXPECT_EQ(e.AnzahlText(), "0 Titel");

    e.Schliessen();
    EXPECT_EQ(e.Tag, "OK");
    Wert liste;
    // Reads the stored value directly and not through LadeTickIndizes(), because the loader would
    // hide how an empty member list is written.
    ASSERT_EQ(titellistendatei::lese(TickIndizesPfad(), TitellistenKennung, liste), titellistendatei::Ergebnis::Geladen);
    ASSERT_TRUE(liste.istFeld());
    const Wert& index = liste[liste.untereGrenze()];
    EXPECT_EQ(index[0].alsText(), "A");
    // An index without members stores the plain number 1 where the member array would be, as
    // tickIndexListe() writes it.
    EXPECT_FALSE(index[1].istFeld());
    EXPECT_EQ(index[1].alsGanz32(), 1);
}

TEST_F(EditorTest, LoeschenDesEinzigenIndex) {
    // Both indices hold symbol number 4, as a number has to be unique only within one index.
    for (const char* n : {"A", "B"}) {
        auto i = std::make_shared<clTickindex>();
        i->IndexName = n;
        auto t = std::make_shared<clTickindexTitel>();
        t->SymbolNr = 4;
        i->fuegeAn(t);
        Tickindexsammlung.fuegeAn(i);
    }
    TickIndizesEditor e(dienste_);
    e.Laden();
    // Selects the last index, so that deleting it forces the editor to move the selection to a
    // position that still exists.
    e.WaehleIndex(1);
    EXPECT_EQ(e.AnzahlText(), "1 Titel");
    antworten_.antworten = {meldung::ErgebnisJa, meldung::ErgebnisJa};
    e.LoescheIndex();
    EXPECT_EQ(antworten_.fragen[0].text, "Möchten Sie den Index 'B' wirklich löschen?");
    EXPECT_EQ(e.Indizes, std::vector<std::string>({"A"}));
    EXPECT_EQ(e.Gewaehlt, 0);  // the first one left is shown
    EXPECT_EQ(e.AnzahlText(), "1 Titel");
    e.LoescheIndex();
    EXPECT_TRUE(e.Indizes.empty());
    // With no index left, -1 marks that nothing is selected, and both delete buttons go off.
    EXPECT_EQ(e.Gewaehlt, -1);
    EXPECT_TRUE(e.Zeilen.empty());
    EXPECT_EQ(e.AnzahlText(), "0 Titel");
    EXPECT_FALSE(e.IndexLoeschenAktiv);
    EXPECT_FALSE(e.TitelLoeschenAktiv);
    EXPECT_EQ(AnzahlTickIndizes(), 0);
}

}  // namespace
}  // namespace vqx::test
