// Starting the data maintenance: order by priority, the automatic start's
// three trading days, the options' checks, and the automatic run to its end.
#include "bis/datenpflege/starter.h"

#include <gtest/gtest.h>

#include <fstream>

#include "bis/titeldef.h"
#include "bis/tests/bistest.h"
#include "platform/registry.h"

namespace vqx::bis {
namespace {

using namespace BIS_VQXModul;
using test::tagUm;

class StarterTest : public test::BisUmgebung {};

// The titles get the numbers 101 to 105 in the order of the list. Higher priority goes first and
// equal priorities keep their order in the source: 5 (102), then 0 (101 before 104), then -5
// (103). The inactive 105 is left out unless the last argument is true.
TEST_F(StarterTest, ReihenfolgeNachPrioritaet) {
    std::vector<std::shared_ptr<clTitelDef>> quelle;
    const std::pair<int, bool> faelle[] = {{0, true}, {5, true}, {-5, true}, {0, true}, {3, false}};
    int wkn = 100;
    for (const auto& [prio, aktiv] : faelle) {
        auto t = titel(++wkn, 3);
        t->BackfillPrioritaet = static_cast<std::int16_t>(prio);
        t->Aktiv(aktiv);
        quelle.push_back(t);
    }
    quelle[3]->TitelID = Wert();  // built from the title's fields
    std::deque<std::string> ziel;
    Hauptmodul::StarteDatenpflege(quelle, ziel, false);
    EXPECT_EQ(ziel, (std::deque<std::string>{"T-102-3-0-0", "T-101-3-0-0", "T-104-3-0-0",
                                             "T-103-3-0-0"}));
    // The empty id has been filled in on the title itself, not only in the queue.
    EXPECT_EQ(quelle[3]->TitelIDText(), "T-104-3-0-0");
    ziel.clear();
    Hauptmodul::StarteDatenpflege(quelle, ziel, true);
    EXPECT_EQ(ziel.size(), 5u);
    // Inactive 105 takes the place its priority 3 gives it, between 5 and 0, and isn't put at the
    // end.
    EXPECT_EQ(ziel[1], "T-105-3-0-0");
}

TEST_F(StarterTest, DreiHandelstageZurueck) {
    // 18 March 2024 is a Monday, so counting back has to step over a weekend. Today counts as the
    // first of the three days.
    const double montag = oleDatum(2024, 3, 18) + oleZeit(10, 0, 0);
    // Tuesday before: Monday, Friday, Thursday -> Thursday 00:00.
    EXPECT_DOUBLE_EQ(Hauptmodul::AutoStartzeit(oleDatum(2024, 3, 12) + oleZeit(17, 0, 0), montag),
                     oleDatum(2024, 3, 14));
    // Earlier today: the stored time itself.
    EXPECT_DOUBLE_EQ(Hauptmodul::AutoStartzeit(montag - oleZeit(2, 0, 0), montag),
                     montag - oleZeit(2, 0, 0));
}

// An error text refuses the start, while frage comes with an empty text and only asks for
// confirmation. A start equal to the current time is already refused, one minute earlier is
// accepted. The day count skips the weekend and includes both ends: Friday to Monday is two,
// Tuesday to Monday five.
TEST_F(StarterTest, OptionenPruefen) {
    const double montag = oleDatum(2024, 3, 18) + oleZeit(10, 0, 0);
    struct Fall {
        bool b, br, g;
        double datum;
        std::string meldung;
        bool frage;
    } faelle[] = {
        {false, false, false, montag - 1, "Wählen Sie bitte mindestens einen Kurstyp aus.", false},
        {true, false, false, montag,
         "Ungültiges Startdatum/Zeit! Geben Sie bitte ein Datum/Uhrzeit an, das in der "
         "Vergangenheit liegt.",
         false},
        {true, false, false, montag - oleZeit(0, 1, 0), "", false},
        {false, true, false, oleDatum(2024, 3, 15) + oleZeit(9, 0, 0), "",
         false},  // Friday: two days
        {false, false, true, oleDatum(2024, 3, 12) + oleZeit(9, 0, 0), "", true},  // Tuesday: five
    };
    for (const Fall& f : faelle) {
        const auto r = PruefeDatenpflegeOptionen(f.b, f.br, f.g, f.datum, montag);
        EXPECT_EQ(r.meldung, f.meldung) << f.datum;
        EXPECT_EQ(r.frage, f.frage) << f.datum;
    }
}

TEST_F(StarterTest, AutomatikOhneEndeOderOhneTitelUndBisZumEnde) {
    int fertig = 0;
    EXPECT_FALSE(Hauptmodul::StarteAutoDatenpflege(0, [&] { ++fertig; }));
    // An OLE date: whole days, with the fraction .25 standing for 6:00. Without this entry the
    // call above returned false and left the callback alone, which the count of 1 below confirms.
    registry::schreibe(AppName, "Datenpflege", "BISLastEnd", "45365.25");
    EXPECT_TRUE(Hauptmodul::StarteAutoDatenpflege(0, [&] { ++fertig; }));
    EXPECT_EQ(fertig, 1);  // no titles: done at once
    EXPECT_DOUBLE_EQ(LetzteTickzeit, 45365.25);

    // With one active title the run has an answer to wait for, so it stays open after the start
    // and can be looked at.
    registriere(titel(815, 3));
    int gezeigt = 0, entfernt = 0;
    Hauptmodul::DatenpflegeFenster = {[&](Datenpflegelauf&) { ++gezeigt; }, [&] { ++entfernt; }, {}};
    ASSERT_TRUE(Hauptmodul::StarteAutoDatenpflege(0, [&] { ++fertig; }));
    EXPECT_TRUE(DatenpflegeLaeuft);
    // The refused start must not call its callback either: fertig goes from 1 to 2 only through
    // the end of the first run.
    EXPECT_FALSE(Hauptmodul::StarteAutoDatenpflege(0, [&] { ++fertig; }));  // one at a time
    ASSERT_TRUE(Hauptmodul::LaufenderLauf());
    EXPECT_TRUE(Hauptmodul::LaufenderLauf()->AktiveTitelBackfill);
    // The program ends during the run: the run stops, the starter goes on.
    Hauptmodul::EntladeDatenpflege();
    EXPECT_FALSE(DatenpflegeLaeuft);
    EXPECT_FALSE(Hauptmodul::LaufenderLauf());
    EXPECT_EQ(fertig, 2);
    EXPECT_EQ(gezeigt, 1);
    EXPECT_EQ(entfernt, 1);
    // The callbacks hold references to this test's local counters, so they must not outlive it.
    Hauptmodul::DatenpflegeFenster = {};
}

TEST_F(StarterTest, LueckeBleibtGespeichertBisJederTitelFertigIst) {
    // The automatic start from the stored end 8:00, two titles; what is to be
    // stored at 10:00 once the run has ended its way.
    enum class Ende { Fertig, Zeitlimit, Abbruch, Zusammenfuehrung, OhneTitel, Grenze };
    // With offen set, zuSpeichern must hand back the old start instead of the time offered, so
    // that the next start asks for the gap again.
    const struct Fall {
        const char* name;
        Ende ende;
        bool offen;  // the gap's start stays what is stored
    } faelle[] = {
        {"both ran to their end, the second without data", Ende::Fertig, false},
        {"no answer for the second within 30 s", Ende::Zeitlimit, true},
        {"the program ends after the first", Ende::Abbruch, true},
        {"the first's file cannot take the merge", Ende::Zusammenfuehrung, true},
        {"no active titles: nothing to fill", Ende::OhneTitel, false},
        // The entry bound ends the first at its 9:00 record: the next start
        // goes on from there, not from 8:00 to the same bound again.
        {"the first reached the entry bound", Ende::Grenze, true},
    };
    const double spaeter = tagUm(10, 0, 0);
    // Counts on across the cases, so each one has fresh titles with their own files and the
    // damaged file of one case can't reach the next.
    std::int32_t wkn = 100;
    for (const Fall& f : faelle) {
        // Titles, LastEnd and the registry entry outlive a pass of the loop, so each case sets
        // them anew before it starts.
        Titelsammlung.leere();
        LastEnd = {};
        registry::schreibe(AppName, "Datenpflege", "BISLastEnd", "45365.3333333333");
        auto t1 = registriere(titel(++wkn, 3));
        auto t2 = registriere(titel(++wkn, 3));
        if (f.ende == Ende::OhneTitel) {
            t1->Aktiv(false);
            t2->Aktiv(false);
        }
        if (f.ende == Ende::Zusammenfuehrung) {
            // A file that ends in a partial record is left as it is.
            SchreibeTick(1, *t1, 10, 1, tagUm(7, 0, 0));
            std::ofstream(pfad(*t1, 1), std::ios::app | std::ios::binary) << "12345";
        }
        // Plays the server: packs the records into a history message for the title and hands it to
        // the current run. A failed ASSERT in here leaves only the lambda, not the test.
        const auto antwort = [](const clTitelDef& t, std::vector<BISTickhistoriensatz> saetze) {
            BISTickhistorie h;
            h.Handelsplatz = 3;
            h.SymbolNr = std::stoi(t.WKN);
            h.Satzanzahl = static_cast<std::uint16_t>(saetze.size());
            h.saetze = std::move(saetze);
            const auto n = baueTickhistorie(EigenerSlot, 0, h);
            ASSERT_TRUE(Hauptmodul::LaufenderLauf());
            Hauptmodul::LaufenderLauf()->WerteTickantwortAus(n.data(),
                                                             static_cast<std::int32_t>(n.size()));
        };
        // Two records a minute apart: with a bound of 1 the first is taken and the second is over
        // it, which puts the end at 9:00.
        const auto stempel = static_cast<std::uint32_t>(
            Hauptmodul::WandleDatumInBISZeit(tagUm(9, 0, 0)));
        const auto spaeterStempel = static_cast<std::uint32_t>(
            Hauptmodul::WandleDatumInBISZeit(tagUm(9, 1, 0)));

        // The run takes the bound over when it starts, so the default can be put back right after
        // the start, before the answers arrive.
        Datenpflegelauf::VorgabeEintragsgrenze = f.ende == Ende::Grenze ? 1 : Datenpflegelauf::HoechsteEintraege;
        ASSERT_TRUE(Hauptmodul::StarteAutoDatenpflege(0, {})) << f.name;
        Datenpflegelauf::VorgabeEintragsgrenze = Datenpflegelauf::HoechsteEintraege;
        // Without active titles the run is already over when the start returns, and there is
        // nothing to answer.
        if (f.ende != Ende::OhneTitel) {
            antwort(*t1, {{stempel, 10, 5, 5, -1, -1}, {spaeterStempel, 11, 5, 5, -1, -1}});
            switch (f.ende) {
                case Ende::Zeitlimit:
                    // One second past the 30 s limit; the run notices it in the timer call that
                    // follows.
                    uhr_.vorstellen(std::chrono::seconds(31));
                    Hauptmodul::LaufenderLauf()->Zeitgeber();
                    break;
                case Ende::Abbruch:
                    Hauptmodul::EntladeDatenpflege();
                    break;
                default:
                    // An answer with no records still finishes the title. In the merge and bound
                    // cases it shows that a good second title doesn't close the gap left by the
                    // first.
                    antwort(*t2, {});
                    break;
            }
        }
        EXPECT_FALSE(DatenpflegeLaeuft) << f.name;
        // Grenze has to be asked first: its offen is set too, but it expects 9:00, not the stored
        // 8:00. The other open cases keep 8:00, the closed ones take 10:00.
        const double soll = f.ende == Ende::Grenze ? tagUm(9, 0, 0) : f.offen ? Hauptmodul::LeseLastEnd() : spaeter;
        EXPECT_DOUBLE_EQ(LastEnd.zuSpeichern(spaeter), soll) << f.name;
    }
}

}  // namespace
}  // namespace vqx::bis
