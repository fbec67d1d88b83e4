/*
 * Tests the rules behind the settings dialog without opening a window. In the table tests each
 * case starts from default entries, alters a few of them or the simulated surroundings, and
 * compares verdict, message and the questions asked. Welt supplies the services that the dialog
 * would otherwise take from the real system. The remaining tests count the look-ups of the restart
 * program and check how UebernimmEinstellungen turns raw entries into options, including what it
 * keeps from the old ones.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ib/dialoge/einstellungspruefung.h"
#include "platform/deutsch.h"
#include "platform/oledate.h"

namespace vqx {
namespace {

namespace t = einstellungstext;
using IBModul::IBOptionen;

// The world the checks see: the restart program there or not, answers to the
// questions in order (Yes when they run out), and the folders that exist.
struct Welt {
    bool programmDa = true;
    std::deque<bool> antworten;
    std::vector<std::string> fragen;
    // Counts the look-ups, so a test can tell whether the restart program was asked for once per
    // option.
    int programmGeprueft = 0;
    // Stored with the closing slash. The entry "  /daten/konto " is found only because the check
    // trims it and adds the slash before asking.
    std::set<std::string> ordner{"/daten/konto/"};

    // The functions capture this, so the Welt object must stay alive and in place for as long as
    // the returned services are used.
    EinstellungsDienste dienste() {
        EinstellungsDienste d;
        d.NeustartProgrammVorhanden = [this] {
            ++programmGeprueft;
            return programmDa;
        };
        d.Frage = [this](const std::string& text) {
            // Recorded before the answer is chosen, so a question answered No appears in the list
            // too.
            fragen.push_back(text);
            if (antworten.empty()) return true;
            bool a = antworten.front();
            antworten.pop_front();
            return a;
        };
        d.OrdnerExistiert = [this](const std::string& pfad) { return ordner.count(pfad) > 0; };
        return d;
    }
};

struct Fall {
    const char* name;
    // Receives the surroundings as well as the entries, because some cases need a missing program
    // or a No rather than a different input.
    std::function<void(EinstellungsEingaben&, Welt&)> vorbereiten;
    bool angenommen;
    std::string meldung;              // refused: the message ("" = a question answered No)
    std::vector<std::string> fragen;  // asked, in order
};

// Uses the same conversion that fills the dialog. These defaults pass the checks without a
// question, so the outcome of a case comes from its own changes.
EinstellungsEingaben grundstellung() { return EingabenAusOptionen(IBOptionen{}, ""); }

class Pruefung : public ::testing::TestWithParam<Fall> {};

TEST_P(Pruefung, FirstFailingCheckDecides) {
    const Fall& f = GetParam();
    EinstellungsEingaben e = grundstellung();
    Welt w;
    f.vorbereiten(e, w);
    const EinstellungsPruefung p = PruefeEinstellungen(e, IBOptionen{}, w.dienste());
    EXPECT_EQ(p.angenommen, f.angenommen);
    if (!f.angenommen) {
        // For an accepted case the message is not compared; the table leaves it empty there.
        EXPECT_EQ(p.meldung, f.meldung);
    }
    // Compared for accepted cases too, so an unexpected question fails the test even if its Yes
    // lets the entries through.
    EXPECT_EQ(w.fragen, f.fragen);
}

void timeout(EinstellungsEingaben& e, const char* text) { e.txtBFTimeout = text; }
// Switches the restart on. pause decides about a second question: without a recording pause, the
// user is asked whether monitoring round the clock is meant.
void keineKurse(EinstellungsEingaben& e, const char* sekunden, bool pause) {
    e.optNeustartWennKeineKurse = true;
    e.txtNeustartWennkeineKurseSekunden = sekunden;
    e.optKursaufzeichnungDeaktivieren = pause;
}
// Two accounts combined with titles that do not carry the account name would end up in the same
// titles. The question depends on aufzeichnen, as nothing is written otherwise.
void konten(EinstellungsEingaben& e, bool aufzeichnen) {
    e.optKontodatenAufzeichnen = aufzeichnen;
    e.txtKontoname = "DU111,DU222";
    e.optKeinKontonameVerwenden = true;
}

// Pairs of neighbouring values pin the limits: the time-out is refused at 9 and 6001 and accepted
// at 10 and 6000; the seconds are refused at 14, questioned from 15 to 59 and accepted without
// that question at 60. The function at the end turns each name into part of the test name, so
// names must be unique and consist of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Tabelle, Pruefung,
    ::testing::Values(
        Fall{"Timeout9", [](auto& e, auto&) { timeout(e, "9"); }, false, t::BFTimeout, {}},
        Fall{"Timeout6001", [](auto& e, auto&) { timeout(e, "6001"); }, false, t::BFTimeout, {}},
        Fall{"TimeoutText", [](auto& e, auto&) { timeout(e, "abc"); }, false, t::BFTimeout, {}},
        Fall{"TimeoutLeer", [](auto& e, auto&) { timeout(e, ""); }, false, t::BFTimeout, {}},
        Fall{"TimeoutZahlMitText", [](auto& e, auto&) { timeout(e, "60s"); }, false, t::BFTimeout, {}},
        Fall{"Timeout10", [](auto& e, auto&) { timeout(e, "10"); }, true, "", {}},
        Fall{"Timeout6000", [](auto& e, auto&) { timeout(e, " 6000 "); }, true, "", {}},
        // the restart program
        Fall{"UhrzeitOhneProgramm",
             [](auto& e, auto& w) {
                 e.optNeustartBeiUhrzeit = true;
                 w.programmDa = false;
             },
             false, t::BeiUhrzeit, {}},
        Fall{"FehlernummernOhneProgramm",
             [](auto& e, auto& w) {
                 // A filled list of error numbers needs the restart program even with the time
                 // option off, and has its own message.
                 e.txtNeustartFehlernummern = "1100,2110";
                 w.programmDa = false;
             },
             false, t::Fehlernummern, {}},
        Fall{"NurLeerzeichenBrauchenKeinProgramm",
             [](auto& e, auto& w) {
                 // Blanks alone count as no error numbers, so the missing program does not matter.
                 e.txtNeustartFehlernummern = "   ";
                 w.programmDa = false;
             },
             true, "", {}},
        Fall{"NeustartMitProgramm",
             [](auto& e, auto&) {
                 e.optNeustartBeiUhrzeit = true;
                 e.txtNeustartFehlernummern = "1100";
             },
             true, "", {}},
        // restart when no prices arrive
        Fall{"Sekunden14", [](auto& e, auto&) { keineKurse(e, "14", true); }, false, t::ZuWenigSekunden, {}},
        Fall{"Sekunden14Komma9", [](auto& e, auto&) { keineKurse(e, "14,9", true); }, false, t::ZuWenigSekunden, {}},
        Fall{"SekundenText", [](auto& e, auto&) { keineKurse(e, "abc", true); }, false, t::ZuWenigSekunden, {}},
        Fall{"Sekunden15Nein",
             [](auto& e, auto& w) {
                 // 15 is the smallest number allowed but still needs a confirmation. No refuses it
                 // with an empty message, which the dialog takes as a reason to show nothing more.
                 keineKurse(e, "15", true);
                 w.antworten = {false};
             },
             false, "", {t::WenigSekundenFrage("15")}},
        Fall{"Sekunden15Ja", [](auto& e, auto&) { keineKurse(e, "15", true); }, true, "",
             {t::WenigSekundenFrage("15")}},
        Fall{"Sekunden59OhnePause", [](auto& e, auto&) { keineKurse(e, "59", false); }, true, "",
             {t::WenigSekundenFrage("59"), t::RundUmDieUhr}},
        Fall{"Sekunden60OhnePauseNein",
             [](auto& e, auto& w) {
                 // At 60 the question about few seconds is gone, so the No meets the one about the
                 // missing pause.
                 keineKurse(e, "60", false);
                 w.antworten = {false};
             },
             false, "", {t::RundUmDieUhr}},
        Fall{"Sekunden60MitPause", [](auto& e, auto&) { keineKurse(e, "60", true); }, true, "", {}},
        Fall{"AusgeschaltetMit5",
             [](auto& e, auto&) {
                 keineKurse(e, "5", false);
                 // Has to come after the helper, which turns the option on. With it off, neither
                 // the 5 nor the missing pause is looked at.
                 e.optNeustartWennKeineKurse = false;
             },
             true, "", {}},
        // several accounts into the same titles
        Fall{"MehrereKontenNein",
             [](auto& e, auto& w) {
                 konten(e, true);
                 w.antworten = {false};
             },
             false, "", {t::MehrereKonten}},
        Fall{"MehrereKontenJa", [](auto& e, auto&) { konten(e, true); }, true, "", {t::MehrereKonten}},
        Fall{"MehrereKontenOhneAufzeichnung", [](auto& e, auto&) { konten(e, false); }, true, "", {}},
        // the special folder for account data
        Fall{"OrdnerDa", [](auto& e, auto&) { e.txtKontoSpeicherOrdner = "  /daten/konto "; }, true, "", {}},
        Fall{"OrdnerFehltAuchOhneAufzeichnung", [](auto& e, auto&) { e.txtKontoSpeicherOrdner = "/daten/fehlt"; },
             false, t::Speicherordner, {}},
        // the order of the checks
        Fall{"TimeoutVorOrdner",
             [](auto& e, auto&) {
                 // Both entries are wrong; the message shows that the time-out is checked first
                 // and that checking stops there.
                 timeout(e, "9");
                 e.txtKontoSpeicherOrdner = "/daten/fehlt";
             },
             false, t::BFTimeout, {}},
        Fall{"ProgrammVorSekunden",
             [](auto& e, auto& w) {
                 // The missing program is reported although 14 seconds would be refused as well.
                 e.optNeustartBeiUhrzeit = true;
                 keineKurse(e, "14", false);
                 w.programmDa = false;
             },
             false, t::BeiUhrzeit, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The time of day and the error numbers each look for the program themselves, hence two look-ups
// in one run.
TEST(Neustartprogramm, AskedForOnceForEachOption) {
    EinstellungsEingaben e = grundstellung();
    e.optNeustartBeiUhrzeit = true;
    e.txtNeustartFehlernummern = "1100";
    Welt w;
    EXPECT_TRUE(PruefeEinstellungen(e, IBOptionen{}, w.dienste()).angenommen);
    EXPECT_EQ(w.programmGeprueft, 2);
}

TEST(Uebernahme, ValuesAsTheyAreTakenOver) {
    // Values that differ from the entries below, so each expectation shows whether the old or the
    // new one won.
    IBOptionen alt;
    alt.NeuStartBeiFehlendenKursenSekunden = 300;
    alt.NeustartFehlernummernText = "1100";
    alt.NeustartFehlernummern = {"1100"};
    alt.IBPort = 7496;

    EinstellungsEingaben e = EingabenAusOptionen(alt, "  eurex ,cme  ");
    // Only the outer blanks are removed; the one before the comma stays.
    EXPECT_EQ(e.txtAufzeichnungsPauseBoersen, "eurex ,cme");
    EXPECT_EQ(e.txtBFTimeout, "60");
    EXPECT_EQ(e.txtNeustartWennkeineKurseSekunden, "300");

    // The times get a whole day added on purpose. In an OLE date the day is the integer part and
    // the time the fraction, so 06:30 must come back as 6.5 / 24, about 0.27, with the day
    // dropped.
    const double zwoelfterMaerz = oleDatum(2026, 3, 12);
    e.NeustartUhrzeit = zwoelfterMaerz + oleZeit(6, 30, 0);
    e.KursAufzeichnungDeaktivStart = zwoelfterMaerz + oleZeit(22, 0, 0);
    e.KursAufzeichnungDeaktivEnde = oleZeit(5, 59, 59);
    e.txtBFTimeout = " 120 ";
    e.txtKontoname = "  DU111, DU222 ";
    e.txtKontoSpeicherOrdner = " /daten/konto ";
    e.txtNeustartFehlernummern = " 1100,2110 ";
    e.optNeustartWennKeineKurse = false;
    e.txtNeustartWennkeineKurseSekunden = "5";
    e.optSystemzeitStellen = true;

    IBOptionen o = UebernimmEinstellungen(e, alt);
    EXPECT_EQ(zeitText(o.NeustartUhrzeit), "06:30:00");
    // The text alone would look the same with a date attached; being below 1 proves that no day is
    // left.
    EXPECT_LT(o.NeustartUhrzeit, 1.0);
    EXPECT_EQ(zeitText(o.KeineAufzeichungStart), "22:00:00");
    EXPECT_LT(o.KeineAufzeichungStart, 1.0);
    EXPECT_EQ(zeitText(o.KeineAufzeichungEnde), "05:59:59");
    EXPECT_EQ(o.BFTimeOut, 120);
    e.txtBFTimeout = "1.000";  // passes the check as 1000, so it is stored as 1000
    EXPECT_EQ(UebernimmEinstellungen(e, alt).BFTimeOut, 1000);
    EXPECT_EQ(o.KontenDatenKontoName, "DU111, DU222");
    EXPECT_EQ(o.KontenDatenSpeicherOrdner, "/daten/konto/");
    EXPECT_EQ(o.NeustartFehlernummernText, "1100,2110");
    // The list is split from the trimmed text, so text and list have to agree after each takeover.
    EXPECT_EQ(o.NeustartFehlernummern, (std::vector<std::string>{"1100", "2110"}));
    EXPECT_EQ(o.NeuStartBeiFehlendenKursenSekunden, 300);  // unchecked: the old number stays
    EXPECT_EQ(o.AufzeichnungsPauseBoersen, "eurex ,cme");
    EXPECT_TRUE(o.AutoUhrzeitStellen);
    EXPECT_EQ(o.IBPort, 7496);  // not the dialog's

    // Checked, the number is taken as read from the start of the text, without
    // a lower limit; the time-out is raised to 10.
    e.optNeustartWennKeineKurse = true;
    e.txtNeustartWennkeineKurseSekunden = "45 Sekunden";
    e.txtBFTimeout = "9,6";
    // Starts from alt again, so nothing from the earlier results carries over.
    o = UebernimmEinstellungen(e, alt);
    EXPECT_EQ(o.NeuStartBeiFehlendenKursenSekunden, 45);
    EXPECT_EQ(o.BFTimeOut, 10);

    // A number too large for the option keeps the old value.
    e.txtNeustartWennkeineKurseSekunden = "99999999999";
    EXPECT_EQ(UebernimmEinstellungen(e, alt).NeuStartBeiFehlendenKursenSekunden, 300);
}

// Text and parsed list must be cleared together. If only the text became empty, the two old
// numbers in the list would remain in force.
TEST(Uebernahme, EmptiedErrorNumbersNoLongerTriggerRestarts) {
    IBOptionen alt;
    alt.NeustartFehlernummernText = "1100,2110";
    alt.NeustartFehlernummern = {"1100", "2110"};
    EinstellungsEingaben e = EingabenAusOptionen(alt, "");
    e.txtNeustartFehlernummern = "  ";
    const IBOptionen o = UebernimmEinstellungen(e, alt);
    EXPECT_EQ(o.NeustartFehlernummernText, "");
    EXPECT_TRUE(o.NeustartFehlernummern.empty());
}

}  // namespace
}  // namespace vqx
