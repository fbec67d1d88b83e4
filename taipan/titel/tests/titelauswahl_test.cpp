// The selection's rules without widgets, against the simulated server:
// catalogue and watch-list listings with markers and counts, the Escape
// question, the search in blocks, and the activation of chosen rows.
#include <gtest/gtest.h>

#include <algorithm>

#include "taipan/modul.h"
#include "taipan/titel/titelauswahl.h"
#include "taipan/titel/tests/hilfe.h"

using namespace vqx;
using namespace vqx::test;
using taipan::Auswahlzeile;
using taipan::Titelauswahl;
namespace M = vqx::TaiPanRTModul;

namespace {

// The smallest view the rules can report to. `kopf` keeps the last catalogue heading and stays
// empty if none was announced, which the watch-list test relies on; `neu` counts the rows reported
// as new.
class Ansicht : public taipan::TitelauswahlAnsicht {
public:
    std::string kopf;
    int neu = 0;
    void ZeileNeu(std::size_t) override { ++neu; }
    void Katalogkopf(const std::string& t) override { kopf = t; }
};

class Katalog : public AuswahlTest {
protected:
    Katalog() : AuswahlTest(120) {}
    Ansicht ansicht;
    // Takes the address of `ansicht`, which therefore has to be declared first and so outlives
    // this object.
    Titelauswahl a{&ansicht};
};

// Finds a row by symbol number, whatever its position. A missing row throws with its number, since
// a reference cannot stand for "none". The reference points into a.Zeilen and is good only until
// the next listing.
const Auswahlzeile& zeile(const Titelauswahl& a, std::int32_t nr) {
    auto it = std::find_if(a.Zeilen.begin(), a.Zeilen.end(), [&](const Auswahlzeile& z) { return z.SymbolNr == nr; });
    if (it == a.Zeilen.end()) throw std::runtime_error("keine Zeile " + std::to_string(nr));
    return *it;
}

}  // namespace

TEST(Anzahltext, WithAndWithoutTitlesAlreadyThere) {
    EXPECT_EQ(taipan::AnzahlText(0, 0), "0 Titel");
    EXPECT_EQ(taipan::AnzahlText(120, 0), "120 Titel");
    EXPECT_EQ(taipan::AnzahlText(40, 7), "40 Titel, davon 7 bereits im Verzeichnis vorhanden");
}

TEST_F(Katalog, SourcesComeFromTheServer) {
    a.ShowKataloge();
    EXPECT_EQ(a.Kataloge, (std::vector<std::string>{"Aktien Deutschland", "Leer"}));
    // The folders offered for search results are the fixed "Such-Auswahl" followed by the
    // catalogues in server order.
    EXPECT_EQ(a.SuchOrdner, (std::vector<std::string>{"Such-Auswahl", "Aktien Deutschland", "Leer"}));
    // The entry for all exchanges goes in front with number 0, so the two exchanges of the
    // universe give three entries and "Frankfurt" is at index 2.
    ASSERT_EQ(a.Boersen.size(), 3u);
    EXPECT_EQ(a.Boersen[0], (std::pair<std::string, std::int32_t>{"- Alle Börsen -", 0}));
    EXPECT_EQ(a.Boersen[2], (std::pair<std::string, std::int32_t>{"Frankfurt", 2}));
    EXPECT_EQ(a.WertpapierArten.front().first, "Alle WP-Arten");
    EXPECT_EQ(a.Watchlisten, (std::vector<std::string>{"Favoriten"}));
    EXPECT_TRUE(antworten_.fragen.empty());
}

TEST_F(Katalog, NoCataloguesIsReportedOnceAndTheRestIsFilled) {
    auto u = nummerierteTitel(3);
    u.kataloge.clear();
    server->sim->setzeUniversum(u);
    // Missing catalogues produce one message but do not stop the load: exchanges and security
    // kinds still have their two server entries plus the one for all, and the watch list is there.
    a.ShowKataloge();
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text,
              "Es können keine Kataloge gelesen werden. Prüfen Sie bitte, ob Tai-Pan RT mit dem Server verbunden ist.");
    EXPECT_TRUE(a.Kataloge.empty());
    EXPECT_EQ(a.Boersen.size(), 3u);
    EXPECT_EQ(a.WertpapierArten.size(), 3u);
    EXPECT_EQ(a.Watchlisten.size(), 1u);
}

TEST_F(Katalog, AnExchangeThatCannotBeReadEndsTheLoadWithTheMessage) {
    server->sim->stoerungen().werfendeAufrufe = {"Boersen"};
    // Unlike missing catalogues, an error from the server ends the load at that point. The
    // catalogues had been read before the exchanges and remain; the watch lists would have come
    // after them and stay empty.
    a.ShowKataloge();
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text, "Fehler aufgetreten: Automatisierungsfehler (Boersen)");
    EXPECT_EQ(a.Kataloge.size(), 2u);
    EXPECT_TRUE(a.Watchlisten.empty());
}

TEST_F(Katalog, ListingMarksTitlesAlreadyRecorded) {
    titel(1001, true, true, "Meine Aktien");  // bid and ask
    titel(1002, true, false, "Aktien Deutschland");
    titel(1003, false, false, "Alt");
    a.ShowKataloge();
    // The catalogue number counts from 1, as the watch-list number does, so 1 is "Aktien
    // Deutschland" and 2 is "Leer".
    a.ShowTitelinKatalog(1);
    ASSERT_EQ(a.Zeilen.size(), 120u);
    EXPECT_EQ(a.Anzahl, "120 Titel, davon 3 bereits im Verzeichnis vorhanden");
    EXPECT_EQ(ansicht.kopf, "Katalog (120 Titel)");

    struct Fall {
        std::int32_t nr;
        const char* marker;
        int icon;
        const char* katalog;
        bool grau;
    };
    // Marker and icon tell how a title is recorded, grey tells that it is in the collection at
    // all. That is why the inactive 1003 and the unknown 1004 share the empty marker and icon 1,
    // but only 1003 is grey. The catalogue column shows the folder of the existing title, not the
    // catalogue being listed: 1001 says "Meine Aktien".
    for (const Fall& f : {Fall{1001, "  ", 3, "Meine Aktien", true}, Fall{1002, " ", 2, "Aktien Deutschland", true},
                          Fall{1003, "", 1, "Alt", true}, Fall{1004, "", 1, "", false}}) {
        const Auswahlzeile& z = zeile(a, f.nr);
        EXPECT_EQ(z.Marker, f.marker) << f.nr;
        EXPECT_EQ(z.Icon, f.icon) << f.nr;
        EXPECT_EQ(z.Katalog, f.katalog) << f.nr;
        EXPECT_EQ(z.Grau, f.grau) << f.nr;
    }
    const Auswahlzeile& z = zeile(a, 1004);
    EXPECT_EQ(z.Name, "Titel 4");
    EXPECT_EQ(z.WKN, "W4");
    EXPECT_EQ(z.Boerse, "Xetra");
    EXPECT_EQ(z.Waehrung, "EUR");
    // Events ran on every 50th row and once at the end.
    EXPECT_EQ(pumpe.aufrufe, 3);

    // Without titles in the list: the plain count.
    M::Titelsammlung.leere();
    a.ShowTitelinKatalog(1);
    EXPECT_EQ(a.Anzahl, "120 Titel");
    // Nothing selected: nothing happens.
    a.ShowTitelinKatalog(std::nullopt);
    // The rows of the listing before are kept, not cleared.
    EXPECT_EQ(a.Zeilen.size(), 120u);
}

TEST_F(Katalog, PlaceholderRowWhileTheCatalogueRefreshes) {
    std::vector<std::string> gesehen;
    server->sim->stoerungen().updatenDauer = std::chrono::milliseconds(5);
    // Runs inside ShowTitelinKatalog while the simulated refresh takes its time, so it sees the
    // list exactly as a user would at that moment.
    server->sim->warte = [&](std::chrono::milliseconds) {
        for (const auto& z : a.Zeilen) gesehen.push_back(z.Name);
        gesehen.push_back(a.Anzahl);
    };
    a.ShowKataloge();
    a.ShowTitelinKatalog(1);
    // Two entries mean one wait with a single row in the list. The placeholder is not counted as a
    // title, so the count text still says 0.
    EXPECT_EQ(gesehen, (std::vector<std::string>{"Ladevorgang, bitte warten...", "0 Titel"}));
}

TEST_F(Katalog, ChooseOnlyModeLooksNothingUp) {
    titel(1001, true, true, "Meine Aktien");
    a.NurTitelWahlAktiv = true;
    a.ShowKataloge();
    a.ShowTitelinKatalog(1);
    EXPECT_EQ(a.Anzahl, "120 Titel");
    const Auswahlzeile& z = zeile(a, 1001);
    EXPECT_EQ(z.Marker, "");
    // Icon 0 means no icon. It differs from the 1 that the normal mode gives to a title not being
    // recorded.
    EXPECT_EQ(z.Icon, 0);
    EXPECT_EQ(z.Katalog, "");
    EXPECT_FALSE(z.Grau);
}

TEST_F(Katalog, RefreshFailureIsReportedAndTheListingEnds) {
    server->sim->stoerungen().werfendeAufrufe = {"Updaten"};
    a.ShowKataloge();
    a.ShowTitelinKatalog(1);
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text, "Fehler aufgetreten: Automatisierungsfehler (Updaten)");
    // The loading state has to be given back on the error path too. A call made while a listing
    // runs is turned away, so a state left on would be in the way of the next listing.
    EXPECT_FALSE(a.LaedtGerade());
}

TEST_F(Katalog, WatchListCountsAsItGoes) {
    titel(1002, true, false, "Depot");
    std::vector<std::string> texte;
    a.ShowKataloge();
    a.ShowTitelinWatchliste(1);
    ASSERT_EQ(a.Zeilen.size(), 2u);
    // Rows follow the watch list, which names W2 first.
    EXPECT_EQ(a.Zeilen[0].SymbolNr, 1002);
    EXPECT_EQ(a.Anzahl, "2 Titel, davon 1 bereits im Verzeichnis vorhanden");
    // A watch list leaves the catalogue heading alone, so the view was told nothing.
    EXPECT_EQ(ansicht.kopf, "");
}

class GrosserKatalog : public AuswahlTest {
protected:
    // Large enough for the listing to take many event turns, so that a test can act in the middle
    // of it.
    GrosserKatalog() : AuswahlTest(1200) {}
};

TEST_F(GrosserKatalog, EscapeAsksAndYesStopsWithTheProgressText) {
    Titelauswahl a;
    a.ShowKataloge();
    // Escape arrives at the event turn before row 250.
    pumpe.bei = [&] {
        // At the event turn for row 250 the list still holds 249 rows. After "Ja" that row is
        // still listed before the loop ends, which gives 250 rows and the text "250 Titel von
        // 1200".
        if (a.Zeilen.size() == 249) a.KatalogladenAbbrechen = true;
    };
    antworten_.antworten = {meldung::ErgebnisJa};
    a.ShowTitelinKatalog(1);
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text, "Titelsuche in Katalog abbrechen?");
    EXPECT_EQ(antworten_.fragen[0].stil, meldung::JaNein);
    EXPECT_EQ(a.Zeilen.size(), 250u);
    EXPECT_EQ(a.Anzahl, "250 Titel von 1200");
    // The listing takes the flag back once it has asked; left set, it would raise the question
    // again in the next listing.
    EXPECT_FALSE(a.KatalogladenAbbrechen);

    // "Nein" goes on where it stopped.
    antworten_.antworten = {meldung::ErgebnisNein};
    // The hook is still installed and sets the flag at 249 rows again, so a second question
    // follows. This time the listing runs through to row 1200.
    a.ShowTitelinKatalog(1);
    EXPECT_EQ(antworten_.fragen.size(), 2u);
    EXPECT_EQ(a.Zeilen.size(), 1200u);
    EXPECT_EQ(a.Anzahl, "1200 Titel");
}

TEST_F(GrosserKatalog, AClickDuringTheListingDoesNotMixTwoListings) {
    Titelauswahl a;
    a.ShowKataloge();
    bool geklickt = false;
    pumpe.bei = [&] {
        if (geklickt) return;
        // Set before the nested call, so that event turns during that call cannot start yet
        // another one.
        geklickt = true;
        // Catalogue 2 is the empty one. Were this call let in, it would replace the rows collected
        // so far, and the outer listing could not end with 1200.
        a.ShowTitelinKatalog(2);
    };
    a.ShowTitelinKatalog(1);
    EXPECT_EQ(a.Zeilen.size(), 1200u);
    EXPECT_EQ(a.Anzahl, "1200 Titel");
}

// ---- Search -------------------------------------------------------------------------

class Suche : public AuswahlTest {
protected:
    Suche() : AuswahlTest(10) {}
    Ansicht ansicht;
    Titelauswahl a{&ansicht};
    // The exchange is given twice, as the position in the selection box and as the server's
    // number. Position 0 stands for all exchanges. Fields not set here keep their defaults.
    Titelauswahl::Suchanfrage anfrage(const std::string& begriff, int boersenIndex = 0, std::int32_t boerse = 0) {
        Titelauswahl::Suchanfrage s;
        s.begriff = begriff;
        s.boersenIndex = boersenIndex;
        s.boerse = boerse;
        return s;
    }
};

TEST_F(Suche, HitsAreListedInBlocksOf501UpTo15000) {
    struct Fall {
        std::int32_t treffer;
        std::size_t zeilen;
        int bloecke;  // calls that listed rows
        bool zuViele;
    };
    // The limit is looked at between blocks, not between rows. With 20000 hits, 29 blocks make
    // 14529 rows, still below 15000, so a 30th block is listed and the search stops at 30 * 501 =
    // 15030. With 502 hits the second block holds a single row.
    for (const Fall& f : {Fall{1, 1, 1, false}, Fall{501, 501, 1, false}, Fall{502, 502, 2, false},
                          Fall{20000, 15030, 30, false}}) {
        SCOPED_TRACE(f.treffer);
        antworten_.fragen.clear();
        server->suche = [&] { return std::make_shared<Trefferliste>(f.treffer); };
        EXPECT_TRUE(a.Suchen(anfrage("x")));
        EXPECT_EQ(a.Zeilen.size(), f.zeilen);
        EXPECT_EQ(a.Anzahl, taipan::AnzahlText(static_cast<std::int64_t>(f.zeilen), 0));
        // Hits are numbered from 1, so the last row carries the number of rows listed: no hit is
        // skipped or repeated where two blocks meet.
        EXPECT_EQ(a.Zeilen.back().SymbolNr, 500000 + static_cast<std::int32_t>(f.zeilen));
        EXPECT_FALSE(a.SucheLaeuft);
        if (f.treffer == 20000) {
            ASSERT_EQ(antworten_.fragen.size(), 1u);
            EXPECT_EQ(antworten_.fragen[0].text,
                      "Suche wird aufgrund der zu hohen Anzahl Treffer abgebrochen. Schränken Sie die Suche bitte "
                      "stärker ein.");
        } else {
            EXPECT_TRUE(antworten_.fragen.empty());
        }
    }
}

TEST_F(Suche, PagingReturnsTheLastHitListed) {
    Trefferliste t(1200);
    // Each call starts at the given hit and lists up to 501 of them; the next call starts one
    // after the returned number. For 1200 hits the blocks are 1 to 501, 502 to 1002 and 1003 to
    // 1200. A start behind the last hit lists nothing and returns 0, which tells the caller that
    // it is done.
    EXPECT_EQ(a.ShowSuchergebnisTitel(t, 1), 501);
    EXPECT_EQ(a.ShowSuchergebnisTitel(t, 502), 1002);
    EXPECT_EQ(a.ShowSuchergebnisTitel(t, 1003), 1200);
    EXPECT_EQ(a.ShowSuchergebnisTitel(t, 1201), 0);
    EXPECT_EQ(a.Zeilen.size(), 1200u);
    // A new search (from 1) replaces the list.
    EXPECT_EQ(a.ShowSuchergebnisTitel(t, 1), 501);
    EXPECT_EQ(a.Zeilen.size(), 501u);
}

TEST_F(Suche, AStopRequestEndsAfterTheCurrentBlock) {
    server->suche = [] { return std::make_shared<Trefferliste>(5000); };
    std::vector<bool> laeuft;
    // The second click comes while events run after the first block.
    pumpe.bei = [&] {
        laeuft.push_back(a.SucheLaeuft);
        // A call to Suchen while a search runs is taken as a request to stop and starts no search
        // of its own, which is why the server counts only one.
        if (a.SucheLaeuft) a.Suchen(anfrage("x"));
    };
    a.Suchen(anfrage("x"));
    EXPECT_EQ(a.Zeilen.size(), 501u);
    EXPECT_FALSE(a.SucheLaeuft);
    // Both flags have to be back to false, or the next search would be taken for a stop request or
    // would end early.
    EXPECT_FALSE(a.SucheAbbrechen);
    EXPECT_EQ(server->suchen, 1);
    EXPECT_TRUE(antworten_.fragen.empty());
}

TEST_F(Suche, NoHitsAndRefusedRequests) {
    // Nothing found.
    a.Suchen(anfrage("gibt es nicht"));
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text, "Keine Titel gefunden!");
    EXPECT_TRUE(a.Zeilen.empty());

    // An empty term with all exchanges: no search at all.
    antworten_.fragen.clear();
    EXPECT_FALSE(a.Suchen(anfrage("")));
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text,
              "Geben Sie bitte zunächst einen Suchbegriff ein oder wählen Sie einen bestimmten Börsenplatz.");
    // Still the count from the first search: the request was refused before it got to the server.
    EXPECT_EQ(server->suchen, 1);
    EXPECT_FALSE(a.SucheLaeuft);

    // An empty term on a chosen exchange searches that exchange (the
    // simulation puts titles with odd numbers on exchange 2).
    antworten_.fragen.clear();
    // Position 2 in the box is exchange number 2. Of the ten titles, 1, 3, 5, 7 and 9 are there,
    // which makes the five rows.
    EXPECT_TRUE(a.Suchen(anfrage("", 2, 2)));
    EXPECT_EQ(a.Zeilen.size(), 5u);
    EXPECT_EQ(a.Zeilen[0].Boerse, "Frankfurt");
    EXPECT_TRUE(antworten_.fragen.empty());

    // The server refusing the search.
    server->sim->stoerungen().werfendeAufrufe = {"Suchen"};
    a.Suchen(anfrage("Titel"));
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text, "Fehler bei der Suche aufgetreten: Automatisierungsfehler (Suchen)");
    // The running state has to end on the error path as well, because a call made while it is set
    // only asks for a stop.
    EXPECT_FALSE(a.SucheLaeuft);
}

TEST_F(Suche, HitsAlreadyTitlesAreCounted) {
    titel(1003, true, false, "Aktien");
    // "Titel" is part of each name, so all ten titles are hits; only 1003 is in the collection
    // already.
    a.Suchen(anfrage("Titel"));
    EXPECT_EQ(a.Zeilen.size(), 10u);
    EXPECT_EQ(a.Anzahl, "10 Titel, davon 1 bereits im Verzeichnis vorhanden");
    EXPECT_EQ(a.AnzahlVorhanden, 1);
}

// ---- Activation ---------------------------------------------------------------------

class Aktivierung : public AuswahlTest {
protected:
    Aktivierung() : AuswahlTest(40) {
        a.ShowKataloge();
    }
    // AktiviereTitel takes positions in Zeilen, not symbol numbers. A position holds only until
    // the rows are listed again, so the tests look it up right before use.
    std::size_t index(std::int32_t nr) const {
        for (std::size_t i = 0; i < a.Zeilen.size(); ++i)
            if (a.Zeilen[i].SymbolNr == nr) return i;
        throw std::runtime_error("keine Zeile");
    }
    // The symbol numbers in the order of the collection, to show which titles were moved to the
    // end.
    std::vector<std::int32_t> reihenfolge() const {
        std::vector<std::int32_t> r;
        for (const auto& t : M::Titelsammlung.reihe()) r.push_back(t->SymbolNr);
        return r;
    }
    Titelauswahl a;
};

TEST_F(Aktivierung, AllKindsOnATradesOnlyTitleResubscribesAndMovesItLast) {
    auto t = titel(1001, true, false, "Aktien");
    titel(1002, true, false, "Aktien");
    a.ShowTitelinKatalog(1);
    // The arguments are active or not, with bid and ask or not, the tab the rows come from (1
    // catalogue, 2 search, 3 watch list), the folder for new titles and the positions of the rows.
    ASSERT_TRUE(a.AktiviereTitel(true, true, 1, "Aktien Deutschland", {index(1001)}));
    // The kind of a running subscription is not changed in place: the old one is ended first and a
    // new one is opened with bid and ask. The new number goes out negative; the title with market
    // depth in the next test keeps a positive one.
    EXPECT_EQ(rt->abos, (std::vector<Abo>{{"-", 1001, false}, {"+", -1001, true}}));
    EXPECT_TRUE(t->Aktiv());
    EXPECT_TRUE(t->BidAsk);
    EXPECT_EQ(t->Katalog, "Aktien");  // an existing title keeps its catalogue
    EXPECT_EQ(reihenfolge(), (std::vector<std::int32_t>{1002, 1001}));
    const Auswahlzeile& z = a.Zeilen[index(1001)];
    EXPECT_EQ(z.Marker, "  ");
    EXPECT_EQ(z.Icon, 3);
    EXPECT_EQ(z.Katalog, "Aktien");
    EXPECT_TRUE(z.Grau);

    // The same button again: nothing changes but the row is greyed all the same.
    rt->abos.clear();
    a.ShowTitelinKatalog(1);
    ASSERT_TRUE(a.AktiviereTitel(true, true, 1, "Aktien Deutschland", {index(1002), index(1001)}));
    // 1002 still lacks bid and ask, so it is subscribed anew and goes to the end. 1001 already has
    // what is asked for and is left where it is; had it been moved as well, the order would be
    // 1002, 1001.
    EXPECT_EQ(rt->abos, (std::vector<Abo>{{"-", 1002, false}, {"+", -1002, true}}));
    EXPECT_EQ(reihenfolge(), (std::vector<std::int32_t>{1001, 1002}));
}

TEST_F(Aktivierung, DepthDecidesTheSignOfTheSubscription) {
    auto t = titel(1001, false, false, "Aktien");
    t->MarktTiefeSpeichern = true;
    // Depth is switched on both in the options and for the title, and the number is then
    // subscribed without the minus sign.
    M::Optionen.Markttiefe = true;
    a.ShowTitelinKatalog(1);
    a.AktiviereTitel(true, false, 1, "Aktien Deutschland", {index(1001)});
    EXPECT_EQ(rt->abos, (std::vector<Abo>{{"+", 1001, false}}));
    EXPECT_EQ(a.Zeilen[index(1001)].Marker, " ");
    EXPECT_EQ(a.Zeilen[index(1001)].Icon, 2);
}

TEST_F(Aktivierung, NewRowsBecomeTitlesOfTheTabsFolder) {
    titel(1001, true, false, "Aktien");
    titel(1002, false, false, "Aktien");
    a.ShowTitelinKatalog(1);
    EXPECT_EQ(a.Anzahl, "40 Titel, davon 2 bereits im Verzeichnis vorhanden");
    // The clock is set to a fixed time, so the date of adding can be compared exactly.
    uhr_.setzeLokal(test::dienstag(11, 30));
    ASSERT_TRUE(a.AktiviereTitel(true, false, 1, "Aktien Deutschland",
                                 {index(1010), index(1011), index(1012), index(1013), index(1014)}));
    // The two titles from before plus the five new rows; the count text is brought up to date
    // without listing again.
    EXPECT_EQ(a.Anzahl, "40 Titel, davon 7 bereits im Verzeichnis vorhanden");
    auto t = M::Titelsammlung.finde(1012);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Name, "Titel 12");
    EXPECT_EQ(t->WKN, "W12");
    EXPECT_EQ(t->Börsenplatz, "Xetra");
    EXPECT_EQ(t->Katalog, "Aktien Deutschland");
    EXPECT_TRUE(t->Aktiv());
    EXPECT_FALSE(t->BidAsk);
    EXPECT_TRUE(t->NewHeaderFormat);
    EXPECT_EQ(t->ZugefuegtAm, test::dienstag(11, 30));
    EXPECT_EQ(t->ISIN, "");
    EXPECT_EQ(t->BackfillPrioritaet, 0);
    EXPECT_EQ(rt->abos.size(), 5u);
    // Five titles go into the same folder, and the folder is entered once.
    EXPECT_EQ(M::Katalogsammlung, (std::vector<std::string>{"Aktien Deutschland"}));

    // Deactivating a row that is no title yet adds it, inactive.
    rt->abos.clear();
    // The folder belongs to the call and not to the listing: rows of the catalogue listing are
    // added here under the watch list's name. An inactive title gets no subscription, yet it
    // counts as present, so 7 becomes 8.
    ASSERT_TRUE(a.AktiviereTitel(false, false, 3, "Favoriten", {index(1020)}));
    auto neu = M::Titelsammlung.finde(1020);
    ASSERT_TRUE(neu);
    EXPECT_FALSE(neu->Aktiv());
    EXPECT_EQ(neu->Katalog, "Favoriten");
    EXPECT_TRUE(rt->abos.empty());
    EXPECT_EQ(a.Zeilen[index(1020)].Icon, 1);
    EXPECT_EQ(a.Zeilen[index(1020)].Katalog, "Favoriten");
    EXPECT_EQ(a.Anzahl, "40 Titel, davon 8 bereits im Verzeichnis vorhanden");
}

TEST_F(Aktivierung, ARefusedSubscriptionLeavesTheTitleOff) {
    auto t = titel(1001, false, false, "Aktien");
    // Given without sign; AboRealtime drops the sign before it looks here, so -1001 is refused as
    // well.
    rt->verweigert = {1001, 1005};
    a.ShowTitelinKatalog(1);
    a.AktiviereTitel(true, true, 1, "Aktien Deutschland", {index(1001), index(1005), index(1006)});
    EXPECT_FALSE(t->Aktiv());
    // Bid and ask were asked for together with the activation, so a refusal has to leave both
    // settings as they were, not just the active state.
    EXPECT_FALSE(t->BidAsk);
    EXPECT_EQ(a.Zeilen[index(1001)].Icon, 1);
    EXPECT_EQ(a.Zeilen[index(1001)].Marker, "");
    // A new title whose subscription is refused is added, but not as recorded.
    auto neu = M::Titelsammlung.finde(1005);
    ASSERT_TRUE(neu);
    EXPECT_FALSE(neu->Aktiv());
    EXPECT_EQ(a.Zeilen[index(1005)].Icon, 1);
    // The next rows go on normally.
    EXPECT_EQ(a.Zeilen[index(1006)].Icon, 3);
    // Refused numbers never get into the record, so only 1006 appears. A refusal affects its own
    // row and does not end the loop over the rest.
    EXPECT_EQ(rt->abos, (std::vector<Abo>{{"+", -1006, true}}));
}

TEST_F(Aktivierung, SearchTabNeedsAFolderToActivate) {
    int sanduhr = 0;
    // Adds 1 for each switch to the busy pointer and takes 1 off for each switch back, so 0 at the
    // end means they balance, also when the activation leaves early.
    M::Hauptfenster.Sanduhr = [&](bool an) { sanduhr += an ? 1 : -1; };
    a.Suchen({0, "Titel 3", 0, 0, 0});
    ASSERT_FALSE(a.Zeilen.empty());
    // The empty folder name is turned down before the first row is handled, so neither the
    // collection nor the subscriptions change.
    EXPECT_FALSE(a.AktiviereTitel(true, false, 2, "", {0}));
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text,
              "Geben Sie bitte einen Ordner an, indem die Daten für die aktivierten Titel gespeichert werden sollen "
              "(die Angabe des Ordners ist jedoch nur bei der erstmaligen Aktivierung relevant).");
    EXPECT_TRUE(M::Titelsammlung.leer());
    EXPECT_TRUE(rt->abos.empty());
    EXPECT_EQ(sanduhr, 0);  // the busy pointer is off again
}

TEST_F(Aktivierung, FolderNamesAreCleanedAndKeptOnceWithoutRegardToCase) {
    M::Katalogsammlung = {"Such-Auswahl"};
    a.Suchen({0, "Titel", 0, 0, 0});
    struct Fall {
        const char* ordner;
        const char* katalog;
    };
    std::size_t i = 0;
    // Slash and colon become a hyphen, so a folder name cannot lead into another directory:
    // "../../etc" keeps its dots but ends up as the single name "..-..-etc". A bare ".." has no
    // separator to replace and would still mean the parent directory, so its dots are replaced as
    // well.
    for (const Fall& f : {Fall{"../../etc", "..-..-etc"}, Fall{"..", "--"}, Fall{"Such/Auswahl:neu", "Such-Auswahl-neu"},
                          Fall{"such-auswahl", "such-auswahl"}}) {
        // Each case uses a row of its own, because an existing title keeps its catalogue and would
        // ignore the new folder.
        a.AktiviereTitel(true, false, 2, f.ordner, {i});
        auto t = M::Titelsammlung.finde(a.Zeilen[i].SymbolNr);
        ASSERT_TRUE(t) << f.ordner;
        EXPECT_EQ(t->Katalog, f.katalog);
        ++i;
    }
    // One folder was there and three are added. "such-auswahl" differs from the first entry only
    // in case, so the list does not grow, although the title itself keeps the spelling that was
    // typed.
    EXPECT_EQ(M::Katalogsammlung, (std::vector<std::string>{"Such-Auswahl", "..-..-etc", "--", "Such-Auswahl-neu"}));
}

TEST_F(Aktivierung, NoCatalogueSelectedIsAnError) {
    a.ShowTitelinKatalog(1);
    // No value means that no catalogue is selected. That is reported as an error, unlike the empty
    // name on the search tab, which asks for a folder. No title is added either way.
    a.AktiviereTitel(true, false, 1, std::nullopt, {0});
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text, "Fehler aufgetreten: Objektvariable oder With-Blockvariable nicht festgelegt");
    EXPECT_TRUE(M::Titelsammlung.leer());
}

TEST_F(Aktivierung, TheTitleLineIsRefreshed) {
    std::vector<bool> aufrufe;
    M::Hauptfenster.TitelInfoAktualisieren = [&](bool nurRate) { aufrufe.push_back(nurRate); };
    a.ShowTitelinKatalog(1);
    a.AktiviereTitel(true, false, 1, "Aktien Deutschland", {0});
    // One activation refreshes the line once, and with false, so not restricted to the rate.
    EXPECT_EQ(aufrufe, (std::vector<bool>{false}));
}
