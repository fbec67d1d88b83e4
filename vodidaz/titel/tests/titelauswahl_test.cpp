// The symbol search through the main read loop against the simulated
// server, its answers' edge cases on encoded records, and the selection's
// checks, duplicates, adding and deleting against a server end that keeps
// the commands.
#include "feedlink/kodierer.h"
#include "feedlink/sim/universum.h"
#include "vodidaz/leseschleife.h"
#include "vodidaz/tests/vodidaztest.h"
#include "vodidaz/titel/tests/titeltest.h"
#include "vodidaz/titel/titelauswahl.h"

namespace vqx::vodidaz {
namespace {

namespace M = VodidazModul;

// ---- Search ---------------------------------------------------------------------------------

class VodidazTitelsuche : public titeltest::TitelSimTest {
  protected:
    // The main window's read loop, every 50 ms, handing type-6 answers to
    // the search while it is active.
    void Lesen(Vodidaz_Leseschleife& schleife, int ms) {
        for (int t = 0; t < ms; t += 50) {
            uhr.vorstellen(std::chrono::milliseconds(50));
            feedUhr.ms += 50;
            SimTakt();
            schleife.feedlinkTimer_Timer();
        }
    }
};

TEST_F(VodidazTitelsuche, AFoundAndAddedTitleRecordsWithinTenSeconds) {
    Vodidaz_HauptfensterAnsicht ansicht;
    Vodidaz_HauptfensterLogik logik(ansicht);
    Vodidaz_LeseschleifenAnsicht schleifenansicht;
    Vodidaz_Leseschleife schleife(logik, schleifenansicht);
    Titelsuche suche;
    schleife.WertpapierSymbolAuswerten = [&](const Datensatz& d) { suche.WertpapierSymbolAuswerten(d); };
    MeldeAn();
    ASSERT_TRUE(suche.Suchen("BAYN.xe"));
    Lesen(schleife, 200);
    M::SymbolsucheAktiv = false;
    Titeleingabe e{suche.felder.symbol, suche.felder.boersenplatz, suche.felder.typ, suche.felder.name, "Aktien"};
    antworten.antworten = {meldung::ErgebnisJa};  // the symbol's point
    ASSERT_TRUE(PruefeEingaben(e));
    bool katalogNeu = false;
    const auto t = FuegeTitelZu(e, katalogNeu);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->Aktiv());
    Lesen(schleife, 10000);
    const std::string pfad = M::ErmittleTitelordner(*t) + M::ErmittleDateiname(*t, kursart::Bezahlt);
    EXPECT_EQ(pfad, M::Datenordner + "Aktien/BAYN.xe@XETRA_" + t->Typ + ".VQX");
    EXPECT_GT(dateiGroesse(pfad).value_or(0), 856u);
}

TEST_F(VodidazTitelsuche, AnswersComeThroughTheReadLoopWhileTheSearchRuns) {
    Vodidaz_HauptfensterAnsicht ansicht;
    Vodidaz_HauptfensterLogik logik(ansicht);
    Vodidaz_LeseschleifenAnsicht schleifenansicht;
    Vodidaz_Leseschleife schleife(logik, schleifenansicht);
    Titelsuche suche;
    schleife.WertpapierSymbolAuswerten = [&](const Datensatz& d) { suche.WertpapierSymbolAuswerten(d); };

    // Not connected: nothing happens at all.
    EXPECT_FALSE(suche.Suchen("SAP.xe"));
    EXPECT_FALSE(M::SymbolsucheAktiv);

    MeldeAn();
    const auto& sap = *feedlink::sim::findeWertpapier("SAP.xe");
    ASSERT_TRUE(suche.Suchen("  sap.xe "));
    EXPECT_TRUE(M::SymbolsucheAktiv);
    Lesen(schleife, 200);
    EXPECT_EQ(Anfragen("symbolrequest /qsymbol"), std::vector<std::string>{"symbolrequest /qsymbol=sap.xe /reqfund"});
    EXPECT_EQ(suche.felder.symbol, sap.symbol);
    EXPECT_EQ(suche.felder.name, sap.name);
    EXPECT_EQ(suche.felder.boersenplatz, *M::Marktnamen.finde(sap.markt));
    EXPECT_EQ(suche.felder.typ, *M::Wertpapiertypnamen.finde(sap.typ));
    EXPECT_TRUE(suche.Okay());

    // A second search for a symbol the server does not know: symbol and
    // name emptied, market and type kept; OK refused.
    ASSERT_TRUE(suche.Suchen("GIBTSNICHT.xe"));
    Lesen(schleife, 200);
    EXPECT_EQ(suche.felder.symbol, "");
    EXPECT_EQ(suche.felder.name, "");
    EXPECT_EQ(suche.felder.boersenplatz, *M::Marktnamen.finde(sap.markt));
    antworten.fragen.clear();
    EXPECT_FALSE(suche.Okay());
    EXPECT_EQ(antworten.fragen.back().text, "Noch kein Symbol gefunden!");

    // The empty box still asks; the flag off: answers are dropped.
    ASSERT_TRUE(suche.Suchen(""));
    SimTakt();
    EXPECT_EQ(Anfragen("symbolrequest /qsymbol").back(), "symbolrequest /qsymbol= /reqfund");
    M::SymbolsucheAktiv = false;
    ASSERT_TRUE(suche.Suchen("BMW.xe"));
    M::SymbolsucheAktiv = false;
    Lesen(schleife, 200);
    EXPECT_EQ(suche.felder.symbol, "");

    // A blank would add parameters to the request.
    const std::size_t vorher = Anfragen("symbolrequest").size();
    EXPECT_FALSE(suche.Suchen("SAP.xe /deactall"));
    SimTakt();
    EXPECT_EQ(Anfragen("symbolrequest").size(), vorher);
    EXPECT_EQ(antworten.fragen.back().text, "Das Quotespeed-Kürzel darf keine Leer- oder Steuerzeichen enthalten.");
}

class VodidazTitelsucheAntwort : public test::VodidazTest {};

TEST_F(VodidazTitelsucheAntwort, FieldsOfOddAnswers) {
    Titelsuche suche;
    suche.felder = {"", "XETRA", "Aktie", "alt"};
    // No name field: the name empty, OK allowed.
    feedlink::Marktblock ohneName(0, 6, 1, 213);
    ohneName.symbol("SAP.xe");
    suche.WertpapierSymbolAuswerten(dekodiere(ohneName.bytes()));
    EXPECT_EQ(suche.felder.symbol, "SAP.xe");
    EXPECT_EQ(suche.felder.name, "");
    EXPECT_TRUE(suche.Okay());
    // Two name fields: the last counts. A type without a name in the table
    // leaves the type as it was; the market is set.
    feedlink::Marktblock zweiNamen(0, 6, 99, 14);
    zweiNamen.symbol("IBM.ny").text(12, "Erster").text(12, "Zweiter");
    suche.WertpapierSymbolAuswerten(dekodiere(zweiNamen.bytes()));
    EXPECT_EQ(suche.felder.symbol, "IBM.ny");
    EXPECT_EQ(suche.felder.name, "Zweiter");
    EXPECT_EQ(suche.felder.typ, *M::Wertpapiertypnamen.finde(1));  // from the answer before
    EXPECT_EQ(suche.felder.boersenplatz, *M::Marktnamen.finde(14));
    // No symbol: nothing changes.
    feedlink::Marktblock ohneSymbol(0, 6, 1, 213);
    ohneSymbol.text(12, "Niemand");
    suche.WertpapierSymbolAuswerten(dekodiere(ohneSymbol.bytes()));
    EXPECT_EQ(suche.felder.name, "Zweiter");
}

// ---- Selection ------------------------------------------------------------------------------

class VodidazTitelauswahl : public test::VodidazTest {
  protected:
    VodidazTitelauswahl() { M::Verbunden = true; }

    Titeleingabe Eingabe(std::string symbol, std::string ordner = "Aktien") {
        Titeleingabe e;
        e.symbol = std::move(symbol);
        e.boersenplatz = *M::Marktnamen.finde(213);
        e.typ = *M::Wertpapiertypnamen.finde(1);
        e.name = "Name";
        e.ordner = std::move(ordner);
        return e;
    }
    // The checks, then adding: what a click on "Neuen Titel zufügen" does.
    std::shared_ptr<clTitelobjekt> Zufuegen(Titeleingabe e, bool* katalogNeu = nullptr) {
        bool neu = false;
        if (!PruefeEingaben(e)) return nullptr;
        auto t = FuegeTitelZu(e, neu);
        if (katalogNeu) *katalogNeu = neu;
        return t;
    }
};

TEST_F(VodidazTitelauswahl, ChecksInTheirOrder) {
    const std::string zeichen =
        "Der angegebene Ordnername enthält ungültige Zeichen. Geben Sie bitte nur den Namen des gewünschten "
        "Unterordners an (nicht den gesamten Pfad) und verwenden Sie keines der folgenden Zeichen: /\\:*?\"<>|";
    struct Fall {
        const char* wozu;
        Titeleingabe e;
        std::deque<int> antworten;
        bool gut;
        std::string letzteMeldung;
    };
    auto mit = [this](auto aendern) {
        Titeleingabe e = Eingabe("SAP");
        aendern(e);
        return e;
    };
    const std::vector<Fall> faelle = {
        {"no type", mit([](Titeleingabe& e) { e.typ.clear(); }), {}, false,
         "Machen Sie bitte Angaben zu 'Symbol', 'Börsenplatz' und 'Typ'."},
        {"a point, answered Nein", mit([](Titeleingabe& e) { e.symbol = "SAP.xe"; }), {meldung::ErgebnisNein}, false,
         ""},
        {"no name, answered Nein", mit([](Titeleingabe& e) { e.name = " "; }), {meldung::ErgebnisNein}, false,
         "Möchten Sie wirklich keinen Namen für den Titel angeben?"},
        {"blank folder", mit([](Titeleingabe& e) { e.ordner = "   "; }), {}, false, ""},
        {"a slash", mit([](Titeleingabe& e) { e.ordner = "a/b"; }), {}, false, zeichen},
        {"two dots", mit([](Titeleingabe& e) { e.ordner = ".."; }), {}, false, zeichen},
        {"blanks around the folder", mit([](Titeleingabe& e) { e.ordner = "  Aktien  "; }), {}, true, ""},
    };
    for (auto f : faelle) {
        SCOPED_TRACE(f.wozu);
        antworten.fragen.clear();
        antworten.antworten = f.antworten;
        EXPECT_EQ(PruefeEingaben(f.e), f.gut);
        if (!f.letzteMeldung.empty()) {
            ASSERT_FALSE(antworten.fragen.empty());
            EXPECT_EQ(antworten.fragen.back().text, f.letzteMeldung);
        }
        if (f.gut) {
            EXPECT_EQ(f.e.ordner, "Aktien");
        }
    }
}

TEST_F(VodidazTitelauswahl, AddsActivatesAndRefusesDuplicates) {
    // A point symbol confirmed with "Ja" is added as typed.
    antworten.antworten = {meldung::ErgebnisJa};
    auto t = Zufuegen(Eingabe("SAP.xe"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Symbol, "SAP.xe");
    EXPECT_EQ(t->ID, "SAP.xe@1@213");
    EXPECT_TRUE(t->Aktiv());
    EXPECT_TRUE(t->BidAsk);
    EXPECT_EQ(kommandos, std::vector<std::string>{"symbolrequest /symbol=SAP.xe /mkt=213 /sec=1 /actreal /flt"});
    EXPECT_EQ(M::Titel.findeZeiger("SAP.XE@1@213"), t.get());

    // The same contract in other case, from a folder not known yet: refused,
    // and the folder stays registered.
    antworten.fragen.clear();
    antworten.antworten = {meldung::ErgebnisJa};
    bool katalogNeu = false;
    EXPECT_FALSE(Zufuegen(Eingabe("sap.XE", "Neu"), &katalogNeu));
    EXPECT_TRUE(katalogNeu);
    EXPECT_EQ(antworten.fragen.back().text, "Ein Titel mit denselben Verbindungsinformationen ist bereits vorhanden!");
    EXPECT_TRUE(M::Kataloge.enthaelt("Neu"));
    EXPECT_EQ(M::Titel.Count(), 1u);

    // Offline: added active, nothing sent.
    kommandos.clear();
    M::Verbunden = false;
    auto c = Zufuegen(Eingabe("DTE"));
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->Aktiv());
    EXPECT_TRUE(kommandos.empty());
}

TEST_F(VodidazTitelauswahl, SameBaseFileNameIsRefused) {
    // A title whose base file name was given by hand takes the name a new
    // one would get.
    auto alt = titel("ALT", 1, 213);
    auto e = Eingabe("SAP");
    alt->Dateiname = "sap@" + e.boersenplatz + "_" + e.typ;
    EXPECT_FALSE(Zufuegen(e));
    EXPECT_EQ(antworten.fragen.back().text, "Ein Titel mit diesem Dateinamen ist bereits vorhanden!");
}

TEST_F(VodidazTitelauswahl, DeletesExactlyTheMarkedRows) {
    std::vector<std::shared_ptr<clTitelobjekt>> t;
    for (const char* s : {"A1", "A2", "A3", "A4", "A5"}) t.push_back(titel(s, 1, 213));
    t[3]->Aktiv(false);
    kommandos.clear();
    LoescheTitel({3, 1});
    std::vector<std::string> rest;
    for (const auto& x : M::Titel.alle()) rest.push_back(x->Symbol);
    EXPECT_EQ(rest, (std::vector<std::string>{"A1", "A3", "A5"}));
    EXPECT_EQ(Titelzeilen().size(), 3u);
    EXPECT_EQ(kommandos, std::vector<std::string>{"symbolrequest /symbol=A2 /mkt=213 /sec=1 /deactreal"});

    // The host's depth of a key runs on the title's subscription: kept.
    M::Markttiefentitel.fuegeAn(t[0]->ID, std::make_shared<clLevelIITitel>());
    kommandos.clear();
    LoescheTitel({0, 1});
    EXPECT_TRUE(kommandos == std::vector<std::string>{"symbolrequest /symbol=A3 /mkt=213 /sec=1 /deactreal"});
    EXPECT_EQ(M::Titel.Count(), 1u);
    // Offline nothing is sent.
    M::Verbunden = false;
    kommandos.clear();
    LoescheTitel({0});
    EXPECT_TRUE(kommandos.empty());
    EXPECT_EQ(M::Titel.Count(), 0u);
}

TEST_F(VodidazTitelauswahl, TheFolderLastShownIsSelectedAgain) {
    EXPECT_EQ(GemerkterOrdner({}), -1);
    const std::vector<std::string> namen = {"Aktien", "Futures", "Devisen"};
    EXPECT_EQ(GemerkterOrdner(namen), 0);
    MerkeOrdner("FUTURES");
    EXPECT_EQ(GemerkterOrdner(namen), 1);
    MerkeOrdner("Weg");
    EXPECT_EQ(GemerkterOrdner(namen), 0);

    auto t = titel("SAP", 1, 213);
    t->FullName = "SAP SE";
    Titeleingabe e;
    e.ordner = "bleibt";
    ASSERT_TRUE(TitelAnZeile(0, e));
    EXPECT_EQ(e.symbol, "SAP");
    EXPECT_EQ(e.name, "SAP SE");
    EXPECT_EQ(e.ordner, "Test");
    EXPECT_FALSE(TitelAnZeile(1, e));
}

}  // namespace
}  // namespace vqx::vodidaz
