// rec_vodidaz's market-depth server without the bus: the shell's core on
// this edition's books, with the feed requests caught at feedlink's end; the
// books after a re-login and a stream's return against the simulated server.
#include <optional>
#include <random>
#include <regex>
#include <set>

#include "feedlink/sim/simvodidaz.h"
#include "feedlink/tests/stellbareuhr.h"
#include "feedlink/uhr.h"
#include "platform/ansi.h"
#include "recorder/marktiefe/kern.h"
#include "vodidaz/leseschleife.h"
#include "vodidaz/marktiefe/vodidazbuecher.h"
#include "vodidaz/markttiefe.h"
#include "vodidaz/optionen.h"
#include "vodidaz/tests/vodidaztest.h"

namespace vqx::vodidaz::test {
namespace {

using marktiefe::Server;
using marktiefe::Tiefendaten;

class VodidazServerTest : public VodidazTest {
  protected:
    VodidazServerTest() {
        M::Verbunden = true;
        modul_.Angemeldet = [] { return M::Verbunden; };
        modul_.NeueMarktTiefe = [this](Server& s, const std::string& symbol, const Tiefendaten& d) {
            ereignisse_.push_back({&s, symbol, d});
        };
    }
    struct VodidazServerEreignis {
        Server* server;
        std::string symbol;
        Tiefendaten daten;
    };
    clLevelIITitel& buch(const std::string& symbol) {
        clLevelIITitel* b = M::Markttiefentitel.findeZeiger(symbol);
        EXPECT_NE(b, nullptr) << symbol;
        static clLevelIITitel leer;
        return b ? *b : leer;
    }

    // The simulated server on a free port, the feed's clock one the test
    // moves (its waits pump the server), the login's data pointing at it.
    struct SimulierteQuelle {
        SimulierteQuelle() {
            SApiShutDown();
            feedlink::setzeZurueck();
            feedlink::setzeUhr(&netzuhr);
            feedlink::sim::Einstellungen e;
            e.port = 0;
            sim.emplace(e);
            gestartet = sim->starte();
            netzuhr.pumpe = [this] { sim->takt(); };
            M::Serveradressen = {"127.0.0.1", "", ""};
            M::Port = sim->port();
            M::LoginName = "demo";
            M::GespeichertesPasswort = M::KodierePasswort("demo");
        }
        feedlink::test::Stellbareuhr netzuhr{5'000'000, 1'772'445'600, true};
        std::optional<feedlink::sim::SimVodidaz> sim;
        bool gestartet = false;
    };
    // 50 ms of both clocks: the server's turn, the read loop's timer and the
    // host's; ereignisse_ then holds the host's events of that turn.
    void schritt(SimulierteQuelle& q, Vodidaz_Leseschleife& schleife) {
        q.netzuhr.ms += 50;
        uhr.vorstellen(std::chrono::milliseconds(50));
        q.sim->takt();
        schleife.feedlinkTimer_Timer();
        ereignisse_.clear();
        modul_.ServerTimerProc(":1.5");
    }

    VodidazBuecher buecher_;
    marktiefe::Modul modul_{buecher_, VodidazGrenzen, VodidazZeitgeber};
    std::vector<VodidazServerEreignis> ereignisse_;
};

TEST_F(VodidazServerTest, AnfragenUndReferenzen) {
    Server s(modul_, ":1.5");
    ASSERT_TRUE(s.Connect());
    const std::string an = "symbolrequest /symbol=ABC /mkt=213 /sec=1 /actreal /flt";
    const std::string ab = "symbolrequest /symbol=ABC /mkt=213 /sec=1 /deactreal";

    // Twice: two requests, two references, both answers true; one remove
    // keeps the book, the second ends it and its feed subscription.
    EXPECT_TRUE(s.AddSymbol("ABC@1@213"));
    EXPECT_TRUE(s.AddSymbol("ABC@1@213"));
    EXPECT_EQ(kommandos, (std::vector<std::string>{an, an}));
    EXPECT_EQ(buch("ABC@1@213").Referenzen, 2);
    EXPECT_EQ(buch("ABC@1@213").Symbol, "ABC@1@213");
    EXPECT_FALSE(s.RemoveSymbol("ABC@1@213"));
    EXPECT_TRUE(s.SymbolExists("ABC@1@213"));
    EXPECT_EQ(buch("ABC@1@213").Referenzen, 1);
    EXPECT_EQ(kommandos.size(), 2u);
    EXPECT_FALSE(s.RemoveSymbol("ABC@1@213"));
    EXPECT_FALSE(s.SymbolExists("ABC@1@213"));
    EXPECT_EQ(kommandos.back(), ab);

    // An unknown symbol: nothing happens.
    kommandos.clear();
    EXPECT_FALSE(s.RemoveSymbol("XYZ@1@213"));
    EXPECT_TRUE(kommandos.empty());

    // A title the recorder records itself keeps its subscription; an
    // inactive one does not.
    titel("ABC", 1, 213, true);
    titel("SAP", 1, 213, false);
    for (const char* sym : {"ABC@1@213", "SAP@1@213"}) {
        ASSERT_TRUE(s.AddSymbol(sym));
        s.RemoveSymbol(sym);
    }
    EXPECT_EQ(kommandos, (std::vector<std::string>{an, "symbolrequest /symbol=SAP /mkt=213 /sec=1 /actreal /flt",
                                                   "symbolrequest /symbol=SAP /mkt=213 /sec=1 /deactreal"}));

    // A request the feed refuses (a command over 255 bytes): false the first
    // time, the book kept and counted, true the next time.
    const std::string lang = std::string(240, 'L') + "@1@213";
    EXPECT_FALSE(s.AddSymbol(lang));
    EXPECT_TRUE(s.AddSymbol(lang));
    EXPECT_EQ(buch(lang).Referenzen, 2);

    // Not logged in: Connect fails, AddSymbol stores nothing.
    M::Verbunden = false;
    Server t(modul_, ":1.6");
    EXPECT_FALSE(t.Connect(100));
    EXPECT_FALSE(t.ServerIsConnected());
    EXPECT_FALSE(t.AddSymbol("GHI@1@213"));
    EXPECT_FALSE(t.SymbolExists("GHI@1@213"));
    EXPECT_EQ(t.Timerperiode(), 0);
}

// Texts that would make a request with parameters of their own, or none
// at all: kept and counted as a text with too few parts, nothing sent.
TEST_F(VodidazServerTest, AbgelehnteSymboltexte) {
    Server s(modul_, ":1.5");
    ASSERT_TRUE(s.Connect());
    const std::vector<std::string> falsche = {
        "ABC",        "ABC@1",      "@1@213",      "ABC@@213",    "ABC@1@",
        "ABC@1@213@4", "ABC /deactall@1@213", "A/B@1@213", "ABC@1@21 3", "ABC@x@213",
        "ABC@1@-213", "ABC@+1@213", "AB\nC@1@213", "AB\tC@1@213", std::string("AB\0C@1@213", 10)};
    for (const std::string& falsch : falsche) {
        SCOPED_TRACE(testing::PrintToString(falsch));
        EXPECT_FALSE(clLevelIITitel::MakeAktivationString(falsch).has_value());
        EXPECT_FALSE(s.AddSymbol(falsch));
        EXPECT_TRUE(s.AddSymbol(falsch));
        EXPECT_TRUE(s.SymbolExists(falsch));
        EXPECT_EQ(buch(falsch).Referenzen, 2);
        s.RemoveSymbol(falsch);
        s.RemoveSymbol(falsch);
        EXPECT_FALSE(s.SymbolExists(falsch));
    }
    EXPECT_TRUE(kommandos.empty());
    EXPECT_EQ(clLevelIITitel::MakeAktivationString("ABC@1@213"),
              "symbolrequest /symbol=ABC /mkt=213 /sec=1");
}

// Random texts from the characters that matter: every request that goes out
// is a well-formed one built from exactly the three parts of its text.
TEST_F(VodidazServerTest, ZufaelligeSymboltexte) {
    Server s(modul_, ":1.5");
    ASSERT_TRUE(s.Connect());
    std::string zeichen = "@0123456789AZaz /\t\n\r\x7f\x01\xc3\xa4-+.=";
    zeichen.push_back('\0');
    const std::regex form("symbolrequest /symbol=([^ /@\\x00-\\x1f\\x7f]+) /mkt=([0-9]+) /sec=([0-9]+)");
    std::mt19937 zufall(4711);
    int gesendet = 0;
    const std::string ziffern = "0123456789012345678901234567890123456789 -x@";
    auto zufallstext = [&](const std::string& aus, std::size_t hoechstens) {
        std::string t(zufall() % (hoechstens + 1), ' ');
        for (char& c : t) c = aus[zufall() % aus.size()];
        return t;
    };
    for (int runde = 0; runde < 3000; ++runde) {
        // Every other text of three parts, mostly digits after the first, so
        // that many pass.
        const std::string text = runde % 2 ? zufallstext(zeichen, 14)
                                           : zufallstext(zeichen, 5) + "@" + zufallstext(ziffern, 3) +
                                                 "@" + zufallstext(ziffern, 3);
        kommandos.clear();
        const auto anfrage = clLevelIITitel::MakeAktivationString(text);
        s.AddSymbol(text);
        s.RemoveSymbol(text);
        if (!anfrage) {
            EXPECT_TRUE(kommandos.empty()) << testing::PrintToString(text);
            continue;
        }
        std::smatch m;
        ASSERT_TRUE(std::regex_match(*anfrage, m, form)) << testing::PrintToString(text);
        EXPECT_EQ(m[1].str() + "@" + m[3].str() + "@" + m[2].str(), text);
        ASSERT_EQ(kommandos.size(), 2u) << testing::PrintToString(text);
        EXPECT_EQ(kommandos[0], zuAnsi(*anfrage + " /actreal /flt"));
        EXPECT_EQ(kommandos[1], zuAnsi(*anfrage + " /deactreal"));
        ++gesendet;
    }
    EXPECT_GT(gesendet, 100);
    EXPECT_TRUE(M::Markttiefentitel.leer());
}

TEST_F(VodidazServerTest, BuchUndKennzahlen) {
    clLevelIITitel b;
    // Empty: no volume, no price.
    Tiefendaten d = b.GetData();
    EXPECT_EQ(d.MaxVol, 0);
    EXPECT_EQ(d.MinDiff, 0);
    EXPECT_EQ(d.MaxVolBid, 0);
    EXPECT_EQ(d.MaxVolAsk, 0);
    EXPECT_EQ(d.MaxKumVol, 0);
    EXPECT_EQ(d.MaxKurs, static_cast<double>(-1E+33f));
    EXPECT_EQ(d.MinKurs, static_cast<double>(1E+33f));

    // Bids 10.0 and 9.5 (volumes 5, 7), asks 10.25 and 10.5 (3, 4) through
    // SetAllData; -1 leaves an entry as it is.
    std::array<float, 11> kurse{}, vol{};
    kurse.fill(-1);
    vol.fill(-1);
    kurse[1] = 10.0f, kurse[2] = 9.5f, vol[1] = 5, vol[2] = 7;
    b.SetAllData(0, kurse, vol);
    kurse[1] = 10.25f, kurse[2] = 10.5f, vol[1] = 3, vol[2] = 4;
    b.SetAllData(1, kurse, vol);
    b.LastBezahlt = 10.1f, b.LastBezahltVol = 100, b.LastGeld = 10.0f, b.LastGeldVol = 5;
    b.LastBrief = 10.25f, b.LastBriefVol = 3, b.LastDate = 46083.5;
    d = b.GetData();
    EXPECT_EQ(d.L2Kurse[9], 10.0);
    EXPECT_EQ(d.L2Kurse[8], 9.5);
    EXPECT_EQ(d.L2Kurse[10], 10.25);
    EXPECT_EQ(d.L2Kurse[11], 10.5);
    EXPECT_EQ(d.L2Vol[8], 7);
    EXPECT_EQ(d.L2Vol[11], 4);
    EXPECT_EQ(d.L2Kurse[0], 0);
    EXPECT_EQ(d.MaxKumVol, 12);
    EXPECT_EQ(d.MaxVol, 7);
    EXPECT_EQ(d.MaxVolBid, 7);
    EXPECT_EQ(d.MaxVolAsk, 4);
    EXPECT_EQ(d.MaxKurs, 10.5);
    EXPECT_EQ(d.MinKurs, 9.5);
    EXPECT_EQ(d.MinDiff, 0.25);
    EXPECT_EQ(d.LBezahlt, static_cast<double>(10.1f));
    EXPECT_EQ(d.LBezahltVol, 100);
    EXPECT_EQ(d.LGeldVol, 5);
    EXPECT_EQ(d.LBrief, 10.25);
    EXPECT_EQ(d.LastDatum, 46083.5);

    kurse.fill(-1);
    vol.fill(-1);
    kurse[2] = 9.75f;
    b.SetAllData(0, kurse, vol);
    EXPECT_EQ(b.Kurse[8], 9.75f);
    EXPECT_EQ(b.Volumen[8], 7);
    EXPECT_EQ(b.Kurse[9], 10.0f);
}

TEST_F(VodidazServerTest, IntervalleJeClient) {
    Server a1(modul_, ":1.5"), a2(modul_, ":1.5"), b(modul_, ":1.6");
    EXPECT_EQ(a1.GetTimerIntervall(), 250);
    a1.SetTimerIntervall(0);
    EXPECT_EQ(a1.GetTimerIntervall(), 250);
    // No timer runs yet: 100 is kept for the Connect.
    a1.SetTimerIntervall(100);
    EXPECT_EQ(a2.GetTimerIntervall(), 100);
    EXPECT_EQ(a1.Timerperiode(), 0);
    EXPECT_EQ(b.GetTimerIntervall(), 250);
    ASSERT_TRUE(a2.Connect());
    EXPECT_EQ(a1.Timerperiode(), 100);
    ASSERT_TRUE(b.Connect());
    EXPECT_EQ(b.Timerperiode(), 250);
    // A second Connect only registers; a new interval restarts the client's timer.
    ASSERT_TRUE(a1.Connect(400));
    EXPECT_EQ(a2.Timerperiode(), 100);
    a2.SetTimerIntervall(300);
    EXPECT_EQ(a1.Timerperiode(), 300);
    EXPECT_EQ(b.Timerperiode(), 250);
}

// Client A with two objects, client B with one, one book shared: each
// client's pass delivers the changes of its books to its last connected
// object; A's Deconnect ends A's delivery and subscriptions, not B's.
TEST_F(VodidazServerTest, DeconnectEndetNurDenEigenenClient) {
    Server a1(modul_, ":1.5"), a2(modul_, ":1.5"), b(modul_, ":1.6");
    ASSERT_TRUE(a1.Connect() && a2.Connect() && b.Connect());
    ASSERT_TRUE(a1.AddSymbol("ABC@1@213") && a2.AddSymbol("SAP@1@213"));
    ASSERT_TRUE(b.AddSymbol("abc@1@213"));
    EXPECT_EQ(buch("ABC@1@213").Referenzen, 2);

    buch("ABC@1@213").SetKurs(9, 10.0f);
    buch("ABC@1@213").HasChanged = true;
    buch("SAP@1@213").HasChanged = true;
    modul_.ServerTimerProc(":1.5");
    ASSERT_EQ(ereignisse_.size(), 2u);
    EXPECT_EQ(ereignisse_[0].server, &a2);
    EXPECT_EQ(ereignisse_[0].symbol, "ABC@1@213");
    EXPECT_EQ(ereignisse_[0].daten.L2Kurse[9], 10.0);
    EXPECT_EQ(ereignisse_[1].symbol, "SAP@1@213");
    // B's change of the shared book waits for B's pass, A's pass is empty now.
    modul_.ServerTimerProc(":1.5");
    EXPECT_EQ(ereignisse_.size(), 2u);
    modul_.ServerTimerProc(":1.6");
    ASSERT_EQ(ereignisse_.size(), 3u);
    EXPECT_EQ(ereignisse_[2].server, &b);
    EXPECT_EQ(ereignisse_[2].symbol, "abc@1@213");  // B's own text

    kommandos.clear();
    a1.Deconnect();
    EXPECT_FALSE(a1.ServerIsConnected());
    EXPECT_TRUE(a2.ServerIsConnected());
    EXPECT_EQ(a2.Timerperiode(), 0);
    EXPECT_FALSE(a2.SymbolExists("SAP@1@213"));
    EXPECT_TRUE(kommandos.empty());  // no request for what Deconnect drops
    // B keeps its book, its timer and its events.
    EXPECT_TRUE(b.SymbolExists("ABC@1@213"));
    EXPECT_EQ(buch("ABC@1@213").Referenzen, 1);
    EXPECT_EQ(b.Timerperiode(), 250);
    buch("ABC@1@213").HasChanged = true;
    modul_.ServerTimerProc(":1.5");
    EXPECT_EQ(ereignisse_.size(), 3u);
    modul_.ServerTimerProc(":1.6");
    ASSERT_EQ(ereignisse_.size(), 4u);
    EXPECT_EQ(ereignisse_[3].server, &b);
}

// One book, two clients, two spellings: every request for it is in the
// spelling it was made with, so the feed holds one subscription and the one
// " /deactreal" after the last release ends it; each client hears of the book
// under its own text.
TEST_F(VodidazServerTest, EinBuchZweiSchreibweisenEineAbbestellung) {
    Server a(modul_, ":1.5"), b(modul_, ":1.6");
    ASSERT_TRUE(a.Connect() && b.Connect());
    const std::string an = "symbolrequest /symbol=abc /mkt=213 /sec=1 /actreal /flt";
    ASSERT_TRUE(a.AddSymbol("abc@1@213"));
    ASSERT_TRUE(b.AddSymbol("ABC@1@213"));
    ASSERT_TRUE(b.AddSymbol("Abc@1@213"));
    EXPECT_EQ(kommandos, (std::vector<std::string>{an, an, an}));
    EXPECT_EQ(M::Markttiefentitel.Count(), 1u);
    EXPECT_EQ(buch("ABC@1@213").Referenzen, 3);

    buch("ABC@1@213").HasChanged = true;
    modul_.ServerTimerProc(":1.5");
    modul_.ServerTimerProc(":1.6");
    ASSERT_EQ(ereignisse_.size(), 2u);
    EXPECT_EQ(ereignisse_[0].symbol, "abc@1@213");
    EXPECT_EQ(ereignisse_[1].symbol, "ABC@1@213");

    kommandos.clear();
    a.RemoveSymbol("ABC@1@213");
    b.RemoveSymbol("abc@1@213");
    EXPECT_TRUE(kommandos.empty());
    b.RemoveSymbol("ABC@1@213");
    EXPECT_EQ(kommandos, std::vector<std::string>{"symbolrequest /symbol=abc /mkt=213 /sec=1 /deactreal"});
    EXPECT_TRUE(M::Markttiefentitel.leer());
    b.RemoveSymbol("ABC@1@213");
    EXPECT_EQ(kommandos.size(), 1u);
}

// A book only the host watches, and one whose title the recorder records,
// against the simulated server: after a re-login (a new session without
// subscriptions) and after the stream's return ("/deactall" first) both
// are requested again, each once, and the host's book gets its updates.
TEST_F(VodidazServerTest, BuecherNachNeuemLoginUndRueckkehrDesDatenstroms) {
    SimulierteQuelle quelle;
    ASSERT_TRUE(quelle.gestartet) << quelle.sim->fehler();
    titel("SIE.xe", 1, 213);

    struct Fenster final : Vodidaz_LeseschleifenAnsicht {
    } fenster;
    Vodidaz_HauptfensterAnsicht ansicht;
    Vodidaz_HauptfensterLogik logik{ansicht};
    Vodidaz_Leseschleife schleife{logik, fenster};
    ASSERT_TRUE(M::VerbindeMitServer());
    Server host(modul_, ":1.5");
    ASSERT_TRUE(host.Connect());
    const std::string buch = "SAP.xe@1@213";
    ASSERT_TRUE(host.AddSymbol(buch));
    ASSERT_TRUE(host.AddSymbol("SIE.xe@1@213"));
    M::AktiviereAlleTitel();  // the title's own request, as the title list's load sends it

    // The host's events for the book over ms of both clocks.
    auto laufe = [&](std::int64_t ms) {
        int n = 0;
        for (std::int64_t t = 0; t < ms; t += 50) {
            schritt(quelle, schleife);
            for (const auto& ev : ereignisse_) n += ev.symbol == buch;
        }
        return n;
    };
    ASSERT_GT(laufe(10'000), 0);

    const std::string sap = "symbolrequest /symbol=SAP.xe /mkt=213 /sec=1 /actreal /flt";
    const std::string sie = "symbolrequest /symbol=SIE.xe /mkt=213 /sec=1 /actreal /flt";
    struct Weg {
        const char* name;
        std::function<void()> tue;
        std::vector<std::string> kommandos;
    };
    const Weg wege[] = {
        {"re-login", [&] { schleife.NeuesLogginVersuchen(); }, {sie, sap}},
        {"stream back",
         [&] { schleife.MeldeVerbindungsabbruch(1); },
         {"symbolrequest /deactall", sie, sap}},
    };
    for (const Weg& w : wege) {
        SCOPED_TRACE(w.name);
        const std::size_t vorher = quelle.sim->kommandos().size();
        w.tue();
        laufe(200);
        std::vector<std::string> danach;
        for (std::size_t i = vorher; i < quelle.sim->kommandos().size(); ++i)
            if (!quelle.sim->kommandos()[i].starts_with("qsinternal/"))
                danach.push_back(quelle.sim->kommandos()[i]);
        EXPECT_EQ(danach, w.kommandos);
        EXPECT_GT(laufe(10'000), 0);
    }
    SApiShutDown();
    feedlink::setzeUhr(nullptr);
}

// The simulated market's books grow and shrink by their outer levels: a
// level that left the book is sent emptied, so the host's book never keeps
// one the market no longer has (its prices rise from the outer bid to the
// outer ask) and no depth file gets a tick at price 0.
TEST_F(VodidazServerTest, BuecherDesSimuliertenMarkts) {
    SimulierteQuelle quelle;
    ASSERT_TRUE(quelle.gestartet) << quelle.sim->fehler();
    std::vector<std::shared_ptr<clTitelobjekt>> titelliste;
    for (const char* s :
         {"ADS", "ALV", "BAS",  "BAYN", "BEI", "BMW", "CBK",  "CON", "DB1", "DBK", "DTE", "EOAN",
          "FME", "HEI", "HEN3", "IFX",  "LIN", "MRK", "MUV2", "RWE", "SAP", "SIE", "VOW3"}) {
        titelliste.push_back(titel(std::string(s) + ".xe", 1, 213));
        titelliste.back()->UseMarkttiefe = true;
    }
    struct Fenster final : Vodidaz_LeseschleifenAnsicht {
    } fenster;
    Vodidaz_HauptfensterAnsicht ansicht;
    Vodidaz_HauptfensterLogik logik{ansicht};
    Vodidaz_Leseschleife schleife{logik, fenster};
    ASSERT_TRUE(M::VerbindeMitServer());
    Server host(modul_, ":1.5");
    ASSERT_TRUE(host.Connect());
    for (const auto& t : titelliste) ASSERT_TRUE(host.AddSymbol(t->ID));
    M::AktiviereAlleTitel();

    std::set<std::string> gesehen;
    std::string verkehrt;  // the first book out of order
    for (std::int64_t t = 0; t < 60'000 && verkehrt.empty(); t += 50) {
        schritt(quelle, schleife);
        for (const auto& ev : ereignisse_) {
            gesehen.insert(ev.symbol);
            double vorher = 0;
            bool steigend = true;
            std::string buch;
            for (const double k : ev.daten.L2Kurse) {
                buch += " " + std::to_string(k);
                if (k == 0) continue;
                steigend = steigend && k > vorher;
                vorher = k;
            }
            if (!steigend && verkehrt.empty())
                verkehrt = ev.symbol + " nach " + std::to_string(t) + " ms:" + buch;
        }
    }
    EXPECT_EQ(verkehrt, "");
    EXPECT_EQ(gesehen.size(), titelliste.size());
    int ohneKurs = 0, tiefenticks = 0;
    for (const auto& t : titelliste)
        for (std::int32_t ebene = 1; ebene <= 10; ++ebene)
            for (const std::int32_t k : {kursart::BriefTiefe(ebene), kursart::GeldTiefe(ebene)})
                for (const Tickdatensatz& s : saetze(tickpfad(*t, k))) {
                    ++tiefenticks;
                    ohneKurs += s.Kurs == 0;
                }
    EXPECT_GT(tiefenticks, 0);
    EXPECT_EQ(ohneKurs, 0);
    SApiShutDown();
    feedlink::setzeUhr(nullptr);
}

}  // namespace
}  // namespace vqx::vodidaz::test
