// The symbol-list builder: the list file's reader on small files and on
// random damage, the built-in lists, and the builder against the simulated
// server (requests, answers into the tab in view, the wait, OK and cancel).
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>

#include "feedlink/sim/universum.h"
#include "vodidaz/titel/symbollisten.h"
#include "vodidaz/titel/tests/titeltest.h"

// Every allocation of this test program through new, counted from outside
// the code under test: what is held, its peak since a measurement began, and
// a ceiling past which new fails as on a machine without more memory.
namespace testspeicher {

std::atomic<std::size_t> belegt{0};
std::atomic<std::size_t> hoechststand{0};
std::atomic<std::size_t> decke{SIZE_MAX};

class Messung {
  public:
    explicit Messung(std::size_t hoechstens) : anfang_(belegt.load()) {
        hoechststand = anfang_;
        decke = anfang_ + hoechstens;
    }
    ~Messung() { decke = SIZE_MAX; }
    Messung(const Messung&) = delete;
    Messung& operator=(const Messung&) = delete;
    std::size_t spitze() const { return hoechststand.load() - anfang_; }

  private:
    std::size_t anfang_;
};

}  // namespace testspeicher

void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    const std::size_t groesse = malloc_usable_size(p);
    const std::size_t jetzt = testspeicher::belegt += groesse;
    if (jetzt > testspeicher::decke) {
        testspeicher::belegt -= groesse;
        std::free(p);
        throw std::bad_alloc();
    }
    for (std::size_t alt = testspeicher::hoechststand; jetzt > alt;)
        if (testspeicher::hoechststand.compare_exchange_weak(alt, jetzt)) break;
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    testspeicher::belegt -= malloc_usable_size(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }

namespace vqx::vodidaz {
namespace {

namespace M = VodidazModul;

using titeltest::TitelSimTest;

std::vector<std::string> SymbollistenNamen(const std::vector<Symbolmarkt>& m) {
    std::vector<std::string> v;
    for (const auto& x : m) v.push_back(x.name);
    return v;
}
std::vector<std::string> SymbollistenSymbole(const Symbolmarkt& m) { return m.symbole; }

TEST(VodidazSymbollisten, ReadsTheFilesMarketsAndSections) {
    using V = std::vector<std::string>;
    struct Fall {
        const char* wozu;
        std::string datei;
        V maerkte;
        V ersteSymbole;  // of the first market
    };
    const std::string kopf = "; Kopf\r\n[MultiTableList]\r\n";
    const std::vector<Fall> faelle = {
        {"a point before the first small letter, capitals only and empty values skipped",
         kopf + "1=DAX\r\n\r\n[DAX]\r\n1=SAPxe\r\n2=1234ex\r\n3=ABC\r\n4=\r\n5 = BMWxe \r\nohne\r\n", V{"DAX"},
         V{"SAP.xe", "1234.ex", "BMW.xe", ".ohne"}},
        {"the list ends at its first empty line", kopf + "1=A\r\n\r\n2=B\r\n[A]\r\n1=Xa\r\n[B]\r\n1=Yb\r\n",
         V{"A"}, V{"X.a"}},
        {"a market without symbols is not offered", kopf + "1=Leer\r\n2=B\r\n[Leer]\r\n1=NUR\r\n[B]\r\n1=Yb\r\n",
         V{"B"}, V{"Y.b"}},
        {"two sections of one name are both read",
         kopf + "1=A\r\n[A]\r\n1=Xa\r\n[Z]\r\n1=Qz\r\n[A]\r\n1=Ya\r\n", V{"A"}, V{"X.a", "Y.a"}},
        {"a header on line 0 is never seen", "[MultiTableList]\r\n1=A\r\n[A]\r\n1=Xa\r\n", V{}, V{}},
        {"a line feed alone ends no line", "x\r\n[MultiTableList]\n1=A\n[A]\n1=Xa\n", V{}, V{}},
        {"a name given twice ends the listing", kopf + "1=A\r\n2=a\r\n3=B\r\n[A]\r\n1=Xa\r\n[a]\r\n1=Ya\r\n[B]\r\n1=Yb\r\n",
         V{"A"}, V{"X.a"}},
        {"a symbol with a blank would add request parameters",
         kopf + "1=A\r\n[A]\r\n1=Xa /deactall\r\n2=Ya\r\n3=Z\ta\r\n", V{"A"}, V{"Y.a"}},
        {"Windows-1252 names", kopf + "1=B\xF6rse\r\n[B\xF6rse]\r\n1=Xa\r\n", V{"Börse"}, V{"X.a"}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.wozu);
        const auto m = VodidazModul::SatDataIniAuswerten(f.datei);
        EXPECT_EQ(SymbollistenNamen(m), f.maerkte);
        if (!m.empty()) {
            EXPECT_EQ(SymbollistenSymbole(m.front()), f.ersteSymbole);
        }
    }
}

TEST(VodidazSymbollisten, BoundsLinesSymbolsAndMarkets) {
    Symbollistengrenzen g;
    g.zeilenlaenge = 20;
    g.symboleJeMarkt = 2;
    g.maerkte = 2;
    const std::string datei = "x\r\n[MultiTableList]\r\n1=A\r\n2=" + std::string(30, 'L') +
                              "\r\n3=B\r\n4=C\r\n[A]\r\n1=Xa\r\n2=" + std::string(25, 'y') +
                              "\r\n3=Ya\r\n4=Za\r\n[B]\r\n1=Xb\r\n[C]\r\n1=Xc\r\n";
    Symbollistenbericht b;
    const auto m = VodidazModul::SatDataIniAuswerten(datei, g, &b);
    ASSERT_EQ(SymbollistenNamen(m), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(SymbollistenSymbole(m[0]), (std::vector<std::string>{"X.a", "Y.a"}));
    EXPECT_EQ(b.langeZeilen, 2u);
    EXPECT_EQ(b.gekappteMaerkte, 1u);
    EXPECT_TRUE(b.zuvieleMaerkte);

    // Entries whose sections hold no symbol count against the bound too.
    Symbollistenbericht leer;
    const std::string ohneSymbole =
        "x\r\n[MultiTableList]\r\n1=Fehlt\r\n2=Leer\r\n3=A\r\n[Leer]\r\n1=NUR\r\n[A]\r\n1=Xa\r\n";
    EXPECT_TRUE(VodidazModul::SatDataIniAuswerten(ohneSymbole, g, &leer).empty());
    EXPECT_TRUE(leer.zuvieleMaerkte);

    // A name past its bound is left out (its entry counts all the same); all
    // markets together keep `symbole`: the one that reaches it is cut, later
    // ones are not offered.
    Symbollistengrenzen h;
    h.namenslaenge = 5;
    h.symbole = 3;
    h.maerkte = 4;
    const std::string gesamt =
        "x\r\n[MultiTableList]\r\n1=A\r\n2=Langer\r\n3=B\r\n4=C\r\n5=D\r\n[A]\r\n1=Xa\r\n2=Ya\r\n"
        "[Langer]\r\n1=Xl\r\n[B]\r\n1=Xb\r\n2=Yb\r\n[C]\r\n1=Xc\r\n[D]\r\n1=Xd\r\n";
    Symbollistenbericht c;
    const auto k = VodidazModul::SatDataIniAuswerten(gesamt, h, &c);
    ASSERT_EQ(SymbollistenNamen(k), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(SymbollistenSymbole(k[1]), (std::vector<std::string>{"X.b"}));
    EXPECT_EQ(c.langeNamen, 1u);
    EXPECT_TRUE(c.zuvieleSymbole);
    EXPECT_TRUE(c.zuvieleMaerkte);
    EXPECT_EQ(c.gekappteMaerkte, 0u);
}

// The lines of a text, counting every line the reader is handed.
struct GezaehlteZeilen final : Symbollistenzeilen {
    explicit GezaehlteZeilen(std::string t) : inhalt(std::move(t)), text(inhalt) {}
    std::size_t anzahl() const override { return text.anzahl(); }
    std::string_view zeile(std::size_t i) const override {
        ++gereicht;
        return text.zeile(i);
    }
    std::string inhalt;
    Symbollistentext text;
    mutable std::size_t gereicht = 0;
};

// However the entries name their sections, a file ten times as long hands
// the reader about ten times the lines. (Each entry searching the whole file
// took the square of its length: minutes for a few MB.)
TEST(VodidazSymbollisten, EachSectionIsFoundAndReadOnce) {
    constexpr int N = 300;
    const std::string kopf = "x\r\n[MultiTableList]\r\n";
    const auto eintraege = [](int n, auto eintrag) {
        std::string t;
        for (int i = 0; i < n; ++i) t += std::to_string(i) + "=" + eintrag(i) + "\r\n";
        return t;
    };
    const auto wiederhole = [](int n, const std::string& teil) {
        std::string t;
        for (int i = 0; i < n; ++i) t += teil;
        return t;
    };
    const auto eigenerName = [](int i) { return "M" + std::to_string(i); };
    const auto immerA = [](int) { return std::string("A"); };
    struct Fall {
        const char* wozu;
        std::function<std::string(int)> datei;
        std::size_t maerkteJeEintrag;
    };
    const Fall faelle[] = {
        {"entries of sections that do not exist",
         [&](int n) { return kopf + eintraege(n, eigenerName) + "\r\n[Sonst]\r\n" + eintraege(n, [](int) { return "Xa"; }); },
         0},
        {"every entry the same section without symbols",
         [&](int n) { return kopf + eintraege(n, immerA) + "\r\n[A]\r\n" + eintraege(n, [](int) { return "NUR"; }); },
         0},
        {"every entry its own section",
         [&](int n) {
             std::string t = kopf + eintraege(n, eigenerName) + "\r\n";
             for (int i = 0; i < n; ++i) t += "[" + eigenerName(i) + "]\r\n1=Xa\r\n";
             return t;
         },
         1},
        {"one section header many times",
         [&](int n) { return kopf + eintraege(n, immerA) + "\r\n[A]\r\n" + wiederhole(n, "1=NUR\r\n[A]\r\n"); }, 0},
    };
    Symbollistengrenzen g;
    g.maerkte = 10 * N;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.wozu);
        std::size_t gereicht[2] = {};
        for (int k = 0; k < 2; ++k) {
            const int n = k == 0 ? N : 10 * N;
            GezaehlteZeilen zeilen(f.datei(n));
            Symbollistenbericht b;
            const auto m = VodidazModul::SatDataIniAuswerten(zeilen, g, &b);
            EXPECT_EQ(m.size(), f.maerkteJeEintrag * std::size_t(n));
            EXPECT_FALSE(b.zuvieleMaerkte);
            gereicht[k] = zeilen.gereicht;
        }
        EXPECT_GT(gereicht[0], 0u);
        EXPECT_LE(gereicht[1], 12 * gereicht[0]) << gereicht[0] << " -> " << gereicht[1];
    }
}

// Files within the size bound at the worst the other bounds allow: 500
// markets of 5000 symbols each. What reading one holds stays well below
// three times the file, counted by every allocation of the test.
TEST(VodidazSymbollisten, AFileAtItsBoundsCostsLittleMemory) {
    struct Fall {
        const char* wozu;
        std::size_t namenslaenge;
        std::size_t maerkte;  // offered
        std::size_t symbole;  // of all of them
    };
    const Symbollistengrenzen g;
    const Fall faelle[] = {
        {"names past their bound", 1000, 0, 0},
        {"names at their bound", g.namenslaenge, g.symbole / g.symboleJeMarkt, g.symbole},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.wozu);
        std::string datei = "x\r\n[MultiTableList]\r\n";
        const auto name = [&](std::size_t i) {
            const std::string nummer = std::to_string(i);
            return std::string(f.namenslaenge - nummer.size(), 'M') + nummer;
        };
        for (std::size_t i = 0; i < g.maerkte; ++i) datei += "=" + name(i) + "\r\n";
        for (std::size_t i = 0; i < g.maerkte; ++i) {
            datei += "\r\n[" + name(i) + "]\r\n";
            for (std::size_t s = 0; s < g.symboleJeMarkt; ++s) datei += "=Xa\r\n";
        }
        ASSERT_LE(datei.size(), g.dateigroesse);
        Symbollistenbericht b;
        std::vector<Symbolmarkt> m;
        std::size_t spitze = 0;
        {
            const testspeicher::Messung messung(3 * datei.size());
            EXPECT_NO_THROW(m = VodidazModul::SatDataIniAuswerten(datei, g, &b));
            spitze = messung.spitze();
        }
        EXPECT_LT(spitze, 3 * datei.size()) << spitze << " bytes for a file of " << datei.size();
        std::size_t symbole = 0;
        for (const auto& x : m) symbole += x.symbole.size();
        EXPECT_EQ(m.size(), f.maerkte);
        EXPECT_EQ(symbole, f.symbole);
        EXPECT_EQ(b.langeNamen, f.maerkte == 0 ? g.maerkte : 0u);
        EXPECT_EQ(b.zuvieleSymbole, f.maerkte > 0);
    }
}

TEST(VodidazSymbollisten, SurvivesDamagedFiles) {
    // The simulated server's file, damaged byte by byte, cut and spliced: the
    // reader keeps to its bounds and offers only symbols a request can carry.
    const std::string gut = feedlink::sim::symbollistendatei();
    std::mt19937 zufall(4711);
    Symbollistengrenzen g;
    g.zeilenlaenge = 64;
    g.symboleJeMarkt = 7;
    g.maerkte = 5;
    for (int runde = 0; runde < 1500; ++runde) {
        std::string d = gut;
        const int eingriffe = 1 + static_cast<int>(zufall() % 40);
        for (int i = 0; i < eingriffe && !d.empty(); ++i) {
            const std::size_t p = zufall() % d.size();
            switch (zufall() % 4) {
                case 0: d[p] = static_cast<char>(zufall()); break;
                case 1: d.erase(p, zufall() % 50); break;
                case 2: d.insert(p, d.substr(zufall() % d.size(), zufall() % 200)); break;
                default: d.insert(p, std::string(zufall() % 120, static_cast<char>(zufall() % 3 ? '[' : '='))); break;
            }
        }
        const auto m = VodidazModul::SatDataIniAuswerten(d, g);
        ASSERT_LE(m.size(), g.maerkte);
        for (const auto& x : m) {
            ASSERT_FALSE(x.symbole.empty());
            ASSERT_LE(x.symbole.size(), g.symboleJeMarkt);
            for (const auto& p : x.symbole) {
                ASSERT_NE(p.find('.'), std::string::npos);
                ASSERT_FALSE(std::any_of(p.begin(), p.end(),
                                         [](char c) { return static_cast<unsigned char>(c) <= ' '; }));
            }
        }
    }
}

TEST(VodidazSymbollisten, BuiltInListsInTheirOrder) {
    const auto m = VodidazModul::EingebauteSymbollisten();
    ASSERT_EQ(SymbollistenNamen(m), (std::vector<std::string>{"Cross Rates", "EUREX Futures", "CBOT Futures",
                                                              "CME Futures", "NYMEX Futures"}));
    const std::vector<std::size_t> anzahl = {30, 11, 13, 20, 9};
    for (std::size_t i = 0; i < m.size(); ++i) EXPECT_EQ(m[i].symbole.size(), anzahl[i]) << m[i].name;
    EXPECT_EQ(m[0].symbole.front(), "EURUSDCOMP.fx");
    EXPECT_EQ(m[0].symbole.back(), "CADJPYCOMP.fx");
    EXPECT_EQ(m[1].symbole.front(), "DX0Y.ex");
    EXPECT_EQ(m[3].symbole[17], "@NQ0Y.cm");
    EXPECT_EQ(m[4].symbole.back(), "FJ0Y.nm");
}

// ---- The builder against the simulated server --------------------------------------------

struct SymbollistenFenster final : Symbollistenansicht {
    std::vector<std::string> maerkte;
    std::vector<std::size_t> anzahl;
    std::vector<bool> warten;
    int geschlossen = -1;  // 1 OK, 0 cancel
    bool zeitgeber = false;
    bool frei = true;
    bool darfLesen = true;
    void MarktZugefuegt(std::size_t, const std::string& name) override {
        maerkte.push_back(name);
        anzahl.push_back(0);
    }
    void AnzahlGesetzt(std::size_t n, std::size_t a) override { anzahl.at(n) = a; }
    void WarteZustand(bool w) override { warten.push_back(w); }
    bool FensterFrei() const override { return frei; }
    bool DarfLesen() const override { return darfLesen; }
    void ZeitgeberAn() override { zeitgeber = true; }
    void Schliesse(bool ok) override { geschlossen = ok ? 1 : 0; }
};

class VodidazSymbollistenaufbau : public TitelSimTest {
  protected:
    // The dialog's timer every 5 ms for `ms` of the clock.
    void Laufe(Symbollistenaufbau& a, int ms) {
        for (int t = 0; t < ms; t += 5) {
            uhr.vorstellen(std::chrono::milliseconds(5));
            feedUhr.ms += 5;
            SimTakt();
            a.Zeitgeber_Timer();
        }
    }
    std::size_t Markt(const Symbollistenaufbau& a, const std::string& name) {
        const auto& m = a.Maerkte();
        for (std::size_t i = 0; i < m.size(); ++i)
            if (m[i].name == name) return i;
        ADD_FAILURE() << name;
        return 0;
    }

    SymbollistenFenster fenster;
};

TEST_F(VodidazSymbollistenaufbau, AnswersFillTheTabInViewAndEndTheWait) {
    MeldeAn();
    LegeSymbollisteAb();
    Symbollistenaufbau a(fenster);
    ASSERT_TRUE(a.Starten());
    EXPECT_FALSE(a.Starten());  // a second activation builds nothing
    const auto datei = VodidazModul::SatDataIniAuswerten(feedlink::sim::symbollistendatei());
    ASSERT_GE(datei.size(), 2u);
    ASSERT_EQ(fenster.maerkte.size(), datei.size() + 5);
    EXPECT_EQ(fenster.maerkte.back(), "NYMEX Futures");
    EXPECT_TRUE(fenster.zeitgeber);
    // Market 0 asked for, one request a symbol, events let run between them.
    SimTakt();
    const auto anfragen = Anfragen("symbolrequest /qsymbol=");
    ASSERT_EQ(anfragen.size(), datei[0].symbole.size());
    EXPECT_EQ(anfragen[0], "symbolrequest /qsymbol=" + datei[0].symbole[0] + " /ReqFund");
    EXPECT_GE(pumpe.einmalZahl, static_cast<int>(anfragen.size()));
    EXPECT_TRUE(antworten.fragen.back().text.starts_with("Wählen Sie die gewünschten Märkte"));
    EXPECT_TRUE(a.Wartet());

    // While the main read loop hands over a record, the buffer is left alone.
    fenster.darfLesen = false;
    Laufe(a, 200);
    EXPECT_TRUE(a.Antworten(0).empty());
    fenster.darfLesen = true;
    Laufe(a, 200);
    ASSERT_EQ(a.Antworten(0).size(), datei[0].symbole.size());
    EXPECT_FALSE(a.Wartet());  // every answer came: no need to wait 3 s
    EXPECT_EQ(fenster.anzahl[0], datei[0].symbole.size());
    const auto* w = feedlink::sim::findeWertpapier(datei[0].symbole[0]);
    ASSERT_NE(w, nullptr);
    const Symbolantwort& z = a.Antworten(0)[0];
    EXPECT_EQ(z.symbol, w->symbol);
    EXPECT_EQ(z.name, w->name);
    EXPECT_EQ(z.typ, *M::Wertpapiertypnamen.finde(w->typ));
    EXPECT_EQ(z.markt, *M::Marktnamen.finde(w->markt));

    // Another tab: its answers land there, the first list stays.
    const std::size_t kreuz = Markt(a, "Cross Rates");
    a.WaehleMarkt(kreuz);
    Laufe(a, 200);
    EXPECT_EQ(a.Antworten(kreuz).size(), 30u);
    EXPECT_EQ(a.Antworten(0).size(), datei[0].symbole.size());
    // The server's admin time records kept the watchdog fed.
    Laufe(a, 6000);
    EXPECT_GT(M::LetzteAdminZeit, 0);
}

TEST_F(VodidazSymbollistenaufbau, WaitEndsAfterThreeSecondsOnlyWithoutABoxOpen) {
    MeldeAn();
    LegeSymbollisteAb();
    Symbollistenaufbau a(fenster);
    ASSERT_TRUE(a.Starten());
    // Symbols the server does not know: no answer comes.
    const std::size_t cme = Markt(a, "CME Futures");
    a.WaehleMarkt(cme);
    fenster.frei = false;
    Laufe(a, 3100);
    EXPECT_TRUE(a.Wartet());
    fenster.frei = true;
    Laufe(a, 5);
    EXPECT_FALSE(a.Wartet());
}

TEST_F(VodidazSymbollistenaufbau, OkTakesTheTicksMarketsTitlesOnce) {
    MeldeAn();
    LegeSymbollisteAb();
    Symbollistenaufbau a(fenster);
    ASSERT_TRUE(a.Starten());
    Laufe(a, 200);
    const std::size_t n0 = a.Antworten(0).size();
    ASSERT_GT(n0, 0u);
    a.SetzeAngehakt(0, true);
    a.SetzeAngehakt(Markt(a, "EUREX Futures"), true);  // ticked, never viewed: nothing
    const std::size_t vorher = sim->kommandos().size();
    antworten.fragen.clear();
    antworten.antworten = {meldung::ErgebnisJa, meldung::ErgebnisNein};
    ASSERT_TRUE(a.Okay());
    EXPECT_EQ(fenster.geschlossen, 1);
    ASSERT_EQ(antworten.fragen.size(), 3u);
    EXPECT_EQ(antworten.fragen[0].text, "2 von " + std::to_string(a.Maerkte().size()) + " Märkten jetzt zufügen?");
    EXPECT_TRUE(antworten.fragen[2].text.starts_with("Es wurden " + std::to_string(n0) + " Titel in das"));
    ASSERT_EQ(M::Titel.Count(), n0);
    const auto t = M::Titel.reihe().front();
    EXPECT_EQ(t->Katalog, a.Maerkte()[0].name);
    EXPECT_FALSE(t->Aktiv());
    EXPECT_FALSE(t->BidAsk);
    EXPECT_EQ(t->ID, t->Symbol + "@" + std::to_string(t->TypNr) + "@" + std::to_string(t->BörsenplatzNr));
    EXPECT_TRUE(M::Kataloge.enthaelt(a.Maerkte()[0].name));
    EXPECT_EQ(sim->kommandos().size(), vorher);  // nothing activated
    EXPECT_TRUE(dateiExistiert(M::TitellistenPfad()));

    // The same market in a second run: nothing new, 0 reported.
    SymbollistenFenster zweites;
    Symbollistenaufbau b(zweites);
    ASSERT_TRUE(b.Starten());
    Laufe(b, 200);
    b.SetzeAngehakt(0, true);
    antworten.fragen.clear();
    antworten.antworten = {meldung::ErgebnisJa, meldung::ErgebnisJa};
    ASSERT_TRUE(b.Okay());
    EXPECT_EQ(M::Titel.Count(), n0);
    EXPECT_TRUE(antworten.fragen[2].text.starts_with("Es wurden 0 Titel in das"));
    EXPECT_TRUE(Anfragen("symbolrequest /symbol=").empty());  // no title there twice asked for
}

// The server's names come in Windows-1252 and are stored so: the title
// holds the text, its list file and tick-file header one byte per umlaut.
TEST_F(VodidazSymbollistenaufbau, AnUmlautNameReachesTitleListAndHeaderIntact) {
    MeldeAn();
    LegeSymbollisteAb();
    Symbollistenaufbau a(fenster);
    ASSERT_TRUE(a.Starten());
    Laufe(a, 200);
    a.SetzeAngehakt(0, true);
    antworten.antworten = {meldung::ErgebnisJa, meldung::ErgebnisNein};
    ASSERT_TRUE(a.Okay());
    const auto t = M::Titel.finde("MUV2.xe@1@213");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->FullName, "Münchener Rück AG");

    const std::string ansi = "M\xFCnchener R\xFC" "ck AG";
    EXPECT_NE(leseDatei(M::TitellistenPfad()).value_or("").find(ansi), std::string::npos);
    M::SchreibeTick(*t, kursart::Bezahlt, 450.5f, 10);
    const std::string datei =
        leseDatei(M::ErmittleTitelordner(*t) + M::ErmittleDateiname(*t, kursart::Bezahlt)).value_or("");
    ASSERT_GT(datei.size(), 856u);
    EXPECT_EQ(datei.substr(38, ansi.size() + 2), ansi + " (");  // the title's name
    EXPECT_EQ(datei.substr(358, ansi.size() + 2), ansi + " (");  // the long name
}

TEST_F(VodidazSymbollistenaufbau, ActivationAsksForEachTitleOnlyWhenConnected) {
    MeldeAn();
    LegeSymbollisteAb();
    Symbollistenaufbau a(fenster);
    ASSERT_TRUE(a.Starten());
    Laufe(a, 200);  // market 0's answers, before they could land in another tab
    const std::size_t kreuz = Markt(a, "Cross Rates");
    a.WaehleMarkt(kreuz);
    Laufe(a, 200);
    a.SetzeAngehakt(kreuz, true);
    antworten.antworten = {meldung::ErgebnisJa, meldung::ErgebnisJa};
    ASSERT_TRUE(a.Okay());
    ASSERT_EQ(M::Titel.Count(), 30u);
    SimTakt();
    const auto akt = Anfragen("symbolrequest /symbol=");
    ASSERT_EQ(akt.size(), 30u);
    EXPECT_EQ(akt[0], "symbolrequest " + M::Titel.reihe()[0]->TitelActivationString() + " /actreal /flt");
    for (const auto& t : M::Titel.alle()) EXPECT_TRUE(t->Aktiv() && t->BidAsk) << t->ID;

    // Offline: stored active, nothing sent.
    M::Titel.leere();
    M::Verbunden = false;
    SymbollistenFenster zweites;
    Symbollistenaufbau b(zweites);
    ASSERT_TRUE(b.Starten());
    Laufe(b, 200);
    b.WaehleMarkt(kreuz);
    Laufe(b, 200);
    b.SetzeAngehakt(kreuz, true);
    antworten.antworten = {meldung::ErgebnisJa, meldung::ErgebnisJa};
    ASSERT_TRUE(b.Okay());
    SimTakt();
    EXPECT_EQ(Anfragen("symbolrequest /symbol=").size(), 30u);
    ASSERT_EQ(M::Titel.Count(), 30u);
    for (const auto& t : M::Titel.alle()) EXPECT_TRUE(t->Aktiv()) << t->ID;
}

TEST_F(VodidazSymbollistenaufbau, QuestionsOfOkAndCancel) {
    LegeSymbollisteAb();
    Symbollistenaufbau a(fenster);
    ASSERT_TRUE(a.Starten());
    antworten.fragen.clear();
    EXPECT_FALSE(a.Okay());  // nothing ticked
    EXPECT_EQ(antworten.fragen.back().text,
              "Sie haben noch keinen Markt zur Übernahme in das Titelverzeichnis von VQX markiert.");
    a.SetzeAngehakt(1, true);
    antworten.antworten = {meldung::ErgebnisNein};
    EXPECT_FALSE(a.Okay());  // "Nein" to the count
    antworten.antworten = {meldung::ErgebnisNein};
    EXPECT_FALSE(a.Abbruch());
    EXPECT_EQ(antworten.fragen.back().text, "Möchten Sie wirklich keine Titel in die Titelliste von VQX übernehmen?");
    EXPECT_EQ(fenster.geschlossen, -1);
    antworten.antworten = {meldung::ErgebnisJa};
    EXPECT_TRUE(a.Abbruch());
    EXPECT_EQ(fenster.geschlossen, 0);
    EXPECT_EQ(M::Titel.Count(), 0u);
}

// The window's close box while the first batch of requests lets events
// run: the builder stops sending, shows no hint, and reads nothing more.
TEST_F(VodidazSymbollistenaufbau, ACancelWhileTheFirstBatchIsSentStopsIt) {
    MeldeAn();
    LegeSymbollisteAb();
    Symbollistenaufbau a(fenster);
    int runden = 0;
    pumpe.beiEinmal = [&] {
        SimTakt();
        if (++runden == 3) {
            antworten.antworten = {meldung::ErgebnisJa};
            EXPECT_TRUE(a.Abbruch());
        }
    };
    ASSERT_TRUE(a.Starten());
    pumpe.beiEinmal = [this] { SimTakt(); };
    SimTakt();
    EXPECT_EQ(fenster.geschlossen, 0);
    EXPECT_TRUE(a.Geschlossen());
    EXPECT_EQ(Anfragen("symbolrequest /qsymbol=").size(), 2u);
    ASSERT_FALSE(antworten.fragen.empty());
    EXPECT_EQ(antworten.fragen.back().text, "Möchten Sie wirklich keine Titel in die Titelliste von VQX übernehmen?");
    // The records waiting for the main read loop stay there.
    for (int i = 0; i < 200; ++i) {
        uhr.vorstellen(std::chrono::milliseconds(5));
        feedUhr.ms += 5;
        SimTakt();
        EXPECT_EQ(a.Zeitgeber_Timer(), 0);
    }
    EXPECT_GT(TApiReadRecord(reinterpret_cast<TApiRecord*>(M::Datensatzpuffer.data())), 0);
}

TEST_F(VodidazSymbollistenaufbau, WithoutAListFileNothingIsOffered) {
    Symbollistenaufbau a(fenster);
    EXPECT_FALSE(a.Starten());
    EXPECT_EQ(antworten.fragen.back().text,
              "Es konnten keine Märkte/Indizes in der Datei 'SatData.ini' gefunden werden.");
    EXPECT_EQ(fenster.geschlossen, 0);
    EXPECT_TRUE(fenster.maerkte.empty());
}

}  // namespace
}  // namespace vqx::vodidaz
