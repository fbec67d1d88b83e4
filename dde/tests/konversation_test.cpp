// Conversations, the callback, the link registry and the title's links on
// the in-process client: who gets which value, what starts and stops a loop,
// what a server's end, a slow or busy server and a nested start do.
#include <QTimer>
#include <random>

#include "dde/tests/hilfe.h"
#include "dde/konversation.h"

namespace {

using namespace vqx;
using namespace vqx::dde;
using namespace vqx::dde::test;
namespace H = vqx::dde::Hauptmodul;

std::vector<std::uint8_t> textDaten(const std::string& s) {
    std::vector<std::uint8_t> d(s.begin(), s.end());
    d.push_back(0);
    return d;
}

HCONV handle(const std::string& server, const std::string& thema) {
    auto c = DDEModul::SucheKonversation(DDELink::aus(server, thema, "x"));
    return c ? c->hconv : 0;
}

using KonversationTest = DDETest;

TEST_F(KonversationTest, AdviseDataReachesTheTitlesThatRegisteredItsLink) {
    // A key whose title is gone comes first: the titles after it still get the value.
    H::Links.melde("Srv|Thema!Kurs", "Weg");
    auto a = titel("A");
    auto b = titel("B");
    auto v = titel("V", "Preis");
    v->UseVolume = true;
    v->VolumeLink = DDELink::aus("Srv", "Thema", "PREIS");  // the same item as its close
    H::TitelAnmelden(*v);
    auto w = titel("W");
    w->AktStartzeit = oleZeit(11, 0, 0);
    w->AktEndzeit = oleZeit(12, 0, 0);
    srv.setze("Preis", "7");
    for (auto& t : {a, b, v, w}) ASSERT_TRUE(t->DDEVerbinden()) << t->TitelWKN;
    w->WriteToFile(true);
    ASSERT_TRUE(w->WriteToFile());
    const HCONV h = handle("Srv", "Thema");
    ASSERT_NE(h, 0u);

    auto rufe = [&](const std::string& item, const std::string& text, HCONV hc) {
        const auto d = textDaten(text);
        return DDEModul::DDERueckruf(ddeml::XTYP_ADVDATA, ddeml::CF_TEXT, hc, "Thema", item, d);
    };
    EXPECT_EQ(rufe("kurs", "102,25", h), ddeml::DDE_FACK);
    EXPECT_EQ(a->WertClose, 102.25f);
    EXPECT_EQ(b->WertClose, 102.25f);
    EXPECT_FALSE(w->NeuClose);     // outside its window: no value,
    EXPECT_FALSE(w->WriteToFile());  // and writing stops
    EXPECT_EQ(rufe("Preis", "8", h), ddeml::DDE_FACK);
    EXPECT_EQ(v->WertClose, 8.0f);
    EXPECT_FALSE(v->NeuVolume);  // the close alone takes it

    // A link nobody registered, and a conversation not in the collection.
    EXPECT_EQ(rufe("Unbekannt", "1", h), 0u);
    EXPECT_EQ(rufe("Kurs", "103", 999), 0u);
    EXPECT_EQ(a->WertClose, 102.25f);
    // A disconnect for a handle nobody holds changes nothing.
    EXPECT_EQ(DDEModul::DDERueckruf(ddeml::XTYP_DISCONNECT, 0, 999, "", "", {}), 0u);
    EXPECT_TRUE(a->Aktiv);
}

TEST_F(KonversationTest, DataBlocksAreReadAsTextOrAsOneTableCell) {
    auto block = [](std::initializer_list<int> b) {
        std::vector<std::uint8_t> v;
        for (int x : b) v.push_back(std::uint8_t(x));
        return v;
    };
    const std::uint32_t tabelle = DDEModul::TabellenFormat;
    ASSERT_NE(tabelle, 0u);
    auto zahl = block({0x10, 0, 4, 0, 1, 0, 1, 0, 1, 0, 8, 0});
    const double zwoelfFuenf = 12.5;
    const auto* p = reinterpret_cast<const std::uint8_t*>(&zwoelfFuenf);
    zahl.insert(zahl.end(), p, p + 8);
    EXPECT_EQ(DDEModul::LeseDDEDaten(zahl, tabelle), "12,5");
    EXPECT_EQ(DDEModul::LeseDDEDaten(block({0x10, 0, 4, 0, 1, 0, 1, 0, 2, 0, 4, 0, 3, 'a', 'b', 'c'}), tabelle), "abc");
    // A string cell longer than its block: only the bytes the block holds.
    EXPECT_EQ(DDEModul::LeseDDEDaten(block({0x10, 0, 4, 0, 1, 0, 1, 0, 2, 0, 4, 0, 9, 'a'}), tabelle), "a");
    EXPECT_EQ(DDEModul::LeseDDEDaten(block({0x10, 0, 4, 0, 2, 0, 1, 0, 2, 0, 4, 0, 3, 'a', 'b', 'c'}), tabelle), "");
    EXPECT_EQ(DDEModul::LeseDDEDaten(block({0x10, 0, 4, 0, 1, 0, 1, 0, 2, 0, 4}), tabelle), "");  // 11 bytes
    EXPECT_EQ(DDEModul::LeseDDEDaten(std::vector<std::uint8_t>(zahl.begin(), zahl.begin() + 19), tabelle), "");
    EXPECT_EQ(DDEModul::LeseDDEDaten(textDaten("101.5\r\n"), ddeml::CF_TEXT), "101.5\r\n");
    EXPECT_EQ(DDEModul::LeseDDEDaten(block({'M', 0xFC, 'n', 0}), ddeml::CF_TEXT), "Mün");  // Windows-1252
    EXPECT_EQ(DDEModul::LeseDDEDaten(std::vector<std::uint8_t>(1500, 'x'), ddeml::CF_TEXT).size(), 1000u);
    EXPECT_EQ(DDEModul::LeseDDEDaten({}, ddeml::CF_TEXT), "");

    // Blocks nobody planned: the reading stays inside them.
    std::mt19937 zufall(12);
    for (int i = 0; i < 5000; ++i) {
        std::vector<std::uint8_t> b = block({0x10, 0, 4, 0, 1, 0, 1, 0});
        b.resize(8 + zufall() % 40);
        for (std::size_t j = 8; j < b.size(); ++j) b[j] = std::uint8_t(zufall() % 4 == 0 ? zufall() % 3 : zufall());
        if (zufall() % 5 == 0) b[zufall() % b.size()] = std::uint8_t(zufall());
        EXPECT_LE(DDEModul::LeseDDEDaten(b, tabelle).size(), 2 * b.size() + 30);
    }

    EXPECT_EQ(DDEModul::ErmittleDDEFehlertext(0x4012), "");
    EXPECT_EQ(DDEModul::ErmittleDDEFehlertext(0), "Kein Fehler aufgetreten.");
    EXPECT_EQ(DDEModul::ErmittleDDEFehlertext(0x4010), "Zeitüberschreitung bei einer DDE-Aktion aufgetreten.");
    EXPECT_EQ(DDEModul::ErmittleDDEFehlertext(0x400E), "Der DDE-Server steht nicht mehr zur Verfügung.");
    EXPECT_NE(DDEModul::ErmittleDDEFehlertext(0x400A).find("Serverprogramm"), std::string::npos);
}

TEST_F(KonversationTest, ATableCellIsReadOnlyFromTheBytesOfItsBlock) {
    // The block is the start of a longer buffer whose next bytes would make
    // a text: a cell read past its block shows them.
    std::vector<std::uint8_t> puffer{0x10, 0, 4, 0, 1, 0, 1, 0, 2, 0, 4, 0, 5, 'a', 'b', 'c', 'd', 'e'};
    std::vector<std::uint8_t> zahl{0x10, 0, 4, 0, 1, 0, 1, 0, 1, 0, 8, 0};
    const double zwoelfFuenf = 12.5;
    const auto* z = reinterpret_cast<const std::uint8_t*>(&zwoelfFuenf);
    zahl.insert(zahl.end(), z, z + 8);
    puffer.resize(64, 'x');
    zahl.resize(64, 'x');
    const struct {
        bool text;
        std::size_t n;
        const char* gelesen;
    } faelle[] = {
        {true, 11, ""}, {true, 12, ""}, {true, 13, ""}, {true, 14, "a"}, {true, 18, "abcde"}, {true, 19, "abcde"},
        {false, 12, ""}, {false, 19, ""}, {false, 20, "12,5"},
    };
    for (const auto& f : faelle) {
        const auto& b = f.text ? puffer : zahl;
        EXPECT_EQ(DDEModul::LeseDDEDaten(std::span(b.data(), f.n), DDEModul::TabellenFormat), f.gelesen)
            << (f.text ? "Text " : "Zahl ") << f.n;
        // The same from a buffer of exactly that size (what a sanitizer watches).
        const std::vector<std::uint8_t> genau(b.begin(), b.begin() + std::ptrdiff_t(f.n));
        EXPECT_EQ(DDEModul::LeseDDEDaten(genau, DDEModul::TabellenFormat), f.gelesen) << f.n;
    }
}

TEST_F(KonversationTest, ALinkStartsInTextOrTableFormatOrSaysWhyNot) {
    auto t = titel("A");
    // No server.
    dde.stoppe("Srv");
    EXPECT_FALSE(t->DDEVerbinden());
    EXPECT_EQ(t->LastDDEError, ddeml::DMLERR_NO_CONV_ESTABLISHED);
    EXPECT_FALSE(t->Aktiv);
    dde.starte("Srv");

    // Text refused, table taken.
    srv.adviseFormate = {"XlTable"};
    ASSERT_TRUE(t->DDEVerbinden());
    ASSERT_EQ(dde.protokoll.size(), 2u);
    EXPECT_EQ(dde.protokoll[0], "ADVSTART Srv Thema Kurs CF_TEXT");
    EXPECT_EQ(dde.protokoll[1], "ADVSTART Srv Thema Kurs XlTable");
    EXPECT_TRUE(t->CloseAktiv);
    // Active already: nothing happens.
    EXPECT_FALSE(t->DDEVerbinden());
    EXPECT_EQ(dde.protokoll.size(), 2u);
    // The loop is stopped in the format it runs in.
    EXPECT_TRUE(t->DDETrennen());
    EXPECT_EQ(dde.protokoll.back(), "ADVSTOP Srv Thema Kurs XlTable");
    EXPECT_EQ(zeilen["Key-A"][spalte::DDEStatus], "Inaktiv");
    EXPECT_EQ(dde.gespraeche(), 0u);  // nobody needs it any more

    struct Fall {
        const char* was;
        std::function<void()> stelle;
        std::uint32_t fehler;
    };
    const Fall faelle[] = {
        {"slow", [&] { srv.verzoegerung = 5000; }, ddeml::DMLERR_ADVACKTIMEOUT},
        {"busy", [&] { srv.istBelegt = true; }, ddeml::DMLERR_BUSY},
        {"refused", [&] { srv.adviseFormate.clear(); }, ddeml::DMLERR_NOTPROCESSED},
    };
    for (const auto& f : faelle) {
        srv.verzoegerung = 0;
        srv.istBelegt = false;
        srv.adviseFormate = {"CF_TEXT"};
        f.stelle();
        EXPECT_FALSE(t->DDEVerbinden()) << f.was;
        EXPECT_EQ(t->LastDDEError, f.fehler) << f.was;
        EXPECT_FALSE(t->Aktiv) << f.was;
        EXPECT_EQ(dde.gespraeche(), 0u) << f.was;
    }
}

TEST_F(KonversationTest, AServerThatEndsItsConversationStopsItsTitles) {
    auto a = titel("A");
    auto b = titel("B", "Kurs", "Srv", "Anderes");
    ASSERT_TRUE(a->DDEVerbinden());
    ASSERT_TRUE(b->DDEVerbinden());
    ASSERT_EQ(H::Konversationen.Count(), 2u);
    const int stopps = dde.zaehler.advStopp;
    dde.sendeTrennung(handle("Srv", "Thema"));
    runde();
    EXPECT_FALSE(a->Aktiv);
    EXPECT_EQ(zeilen["Key-A"][spalte::DDEStatus], "Inaktiv");
    EXPECT_TRUE(b->Aktiv);
    EXPECT_EQ(H::Konversationen.Count(), 1u);
    // The dead handle is left alone; stopping again sends nothing and says yes.
    EXPECT_EQ(dde.zaehler.getrennt, 0);
    EXPECT_EQ(dde.zaehler.advStopp, stopps);
    EXPECT_TRUE(a->DDETrennen());
    EXPECT_EQ(dde.zaehler.advStopp, stopps);
    // The next start opens a new conversation.
    ASSERT_TRUE(a->DDEVerbinden());
    EXPECT_EQ(H::Konversationen.Count(), 2u);
}

TEST_F(KonversationTest, TwoTitlesOnOneItemShareItsLoopUntilTheLastStops) {
    auto a = titel("A");
    auto b = titel("B");
    ASSERT_TRUE(a->DDEVerbinden());
    ASSERT_TRUE(b->DDEVerbinden());
    EXPECT_EQ(dde.zaehler.advStart, 1);
    EXPECT_TRUE(a->DDETrennen());
    EXPECT_EQ(dde.zaehler.advStopp, 0);
    srv.setze("Kurs", "99,5");
    dde.pruefeAdvise();
    runde();
    EXPECT_EQ(b->WertClose, 99.5f);
    EXPECT_TRUE(b->Aktiv);
    EXPECT_TRUE(b->DDETrennen());
    EXPECT_EQ(dde.zaehler.advStopp, 1);
    EXPECT_EQ(dde.gespraeche(), 0u);
}

TEST_F(KonversationTest, AConversationStaysWhileAnyStartedLinkUsesIt) {
    Tabellendienst zweiter;
    zweiter.setze("Datum", "05.03.2024 10:00:00");
    zweiter.setze("Kurs", "5");
    dde.melde("Srv2", zweiter);
    // A: its close on Srv, its date on Srv2, where B takes its close.
    auto a = titel("A");
    a->UseDate = 1;
    a->DateLink = DDELink::aus("Srv2", "T2", "Datum");
    auto b = titel("B", "Kurs", "Srv2", "T2");
    ASSERT_TRUE(a->DDEVerbinden());
    ASSERT_TRUE(b->DDEVerbinden());
    EXPECT_TRUE(b->DDETrennen());
    EXPECT_TRUE(a->Aktiv);
    EXPECT_EQ(H::Konversationen.Count(), 2u);
    EXPECT_EQ(dde.zaehler.getrennt, 0);
    // The same with polling, where no loop runs.
    EXPECT_TRUE(a->DDETrennen());
    a->AktualisierungsMethode = b->AktualisierungsMethode = 1;
    ASSERT_TRUE(a->DDEVerbinden());
    ASSERT_TRUE(b->DDEVerbinden());
    EXPECT_TRUE(b->DDETrennen());
    EXPECT_TRUE(a->Aktiv);
    EXPECT_EQ(H::Konversationen.Count(), 2u);
    EXPECT_TRUE(a->DDETrennen());
    EXPECT_EQ(H::Konversationen.Count(), 0u);
    dde.nimmZurueck("Srv2");
}

TEST_F(KonversationTest, ServerNamesAreFoundAsWrittenTopicsToo) {
    auto a = titel("A");
    auto b = titel("B", "Kurs", "SRV");
    ASSERT_TRUE(a->DDEVerbinden());
    ASSERT_TRUE(b->DDEVerbinden());
    EXPECT_EQ(dde.gespraeche(), 2u);
    EXPECT_EQ(H::Konversationen.Count(), 2u);
}

TEST_F(KonversationTest, PollingFetchesEveryIntervalInsideTheWindow) {
    auto t = titel("A");
    t->AktualisierungsMethode = 1;
    t->PrüfIntervall = 60;
    t->UseVolume = true;
    t->VolumeLink = DDELink::aus("Srv", "Thema", "Umsatz");
    t->UseDate = 1;
    t->DateLink = DDELink::aus("Srv", "Thema", "Datum");
    srv.setze("Umsatz", "300");
    srv.setze("Datum", "05.03.2024 09:59:58");
    ASSERT_TRUE(t->DDEVerbinden());
    EXPECT_EQ(dde.zaehler.advStart, 0);
    EXPECT_EQ(dde.gespraeche(), 1u);
    t->NeueKurseEinlesen();
    runde();  // the answers come a turn later
    EXPECT_EQ(dde.zaehler.anfragen, 3);
    EXPECT_EQ(t->WertClose, 101.5f);
    EXPECT_EQ(t->WertVolume, 300.0f);
    EXPECT_DOUBLE_EQ(t->WertDatum, oleDatum(2024, 3, 5) + oleZeit(9, 59, 58));
    // Once a minute, counted in second changes of the clock.
    vorstellen(std::chrono::seconds(59));
    t->NeueKurseEinlesen();
    EXPECT_EQ(dde.zaehler.anfragen, 3);
    vorstellen(std::chrono::seconds(1));
    // A failed close request: the others are asked all the same.
    srv.items.erase("Kurs");
    srv.setze("Umsatz", "350");
    t->NeueKurseEinlesen();
    runde();
    EXPECT_EQ(dde.zaehler.anfragen, 6);
    EXPECT_EQ(t->WertClose, 101.5f);
    EXPECT_EQ(t->WertVolume, 350.0f);
    EXPECT_EQ(t->LastDDEError, ddeml::DMLERR_NOTPROCESSED);
    // Outside the window: nothing fetched, writing off.
    t->WriteToFile(true);
    t->AktEndzeit = oleZeit(9, 0, 0);
    vorstellen(std::chrono::seconds(60));
    t->NeueKurseEinlesen();
    EXPECT_EQ(dde.zaehler.anfragen, 6);
    EXPECT_FALSE(t->WriteToFile());
}

TEST_F(KonversationTest, ANestedStartOfATitleThatIsConnectingIsSkipped) {
    auto t = titel("A");
    srv.verzoegerung = 500;  // the start waits, events run
    bool verschachtelt = true;
    QTimer::singleShot(0, [&] { verschachtelt = t->DDEVerbinden(); });
    EXPECT_TRUE(t->DDEVerbinden());
    EXPECT_FALSE(verschachtelt);
    EXPECT_EQ(dde.zaehler.advStart, 1);
}

TEST_F(KonversationTest, AValueSentWhileTheTitleStartsItsLinksIsKept) {
    auto t = titel("A");
    t->UseVolume = true;
    t->VolumeLink = DDELink::aus("Srv", "Thema", "Umsatz");
    srv.setze("Umsatz", "300");
    srv.verzoegerung = 100;  // the close's first value comes while the volume's loop starts
    ASSERT_TRUE(t->DDEVerbinden());
    EXPECT_TRUE(t->NeuClose);
    EXPECT_EQ(t->WertClose, 101.5f);
}

TEST_F(KonversationTest, TheInitLinkSetsTheRefreshRateOnATemporaryConversation) {
    auto t = titel("A");
    srv.setze("id5?req?IBM_STK_NYSE", "ok");
    srv.setze("millisec?50", "50");
    t->InitLink = DDELink::aus("Srv", "tik", "id5?req?IBM_STK_NYSE");
    ASSERT_TRUE(t->DDEVerbinden());
    const std::vector<std::string> erwartet = {
        "ADVSTART Srv tik id5?req?IBM_STK_NYSE CF_TEXT", "ADVSTART Srv refreshRate millisec?50 CF_TEXT",
        "ADVSTOP Srv refreshRate millisec?50 CF_TEXT", "ADVSTART Srv Thema Kurs CF_TEXT"};
    EXPECT_EQ(dde.protokoll, erwartet);
    EXPECT_EQ(H::Konversationen.Count(), 2u);  // the temporary one is gone
    EXPECT_EQ(t->GetProtokoll(),
              "Name: Titel A\r\nWKN: A\r\nInitialisierung: Srv|tik!id5?req?IBM_STK_NYSE\r\nKurse: Srv|Thema!Kurs");
    t->InitLink = DDELink(Wert::ganz32(1));
    EXPECT_EQ(t->GetProtokoll(), "Name: Titel A\r\nWKN: A\r\nKurse: Srv|Thema!Kurs");
}

TEST_F(KonversationTest, LinksTextsKeysAndFileNames) {
    EXPECT_EQ(H::BildeLinktext(DDELink::aus("", "", "")), "");
    EXPECT_EQ(H::BildeLinktext(DDELink::aus("S", "", "")), "S|!");
    EXPECT_EQ(H::BildeLinktext(DDELink(Wert::ganz32(1))), "");
    struct Teile {
        const char* text;
        const char *server, *thema, *item;
    };
    const Teile faelle[] = {{"S|T!I", "S", "T", "I"},       {"S|T!A!B", "S", "T", "A!B"}, {"T!I", "", "T", "I"},
                            {"S|T", "S", "", ""},           {"ohne", "", "", ""},         {"", "", "", ""},
                            {"S|[M]T1!Z1S2", "S", "[M]T1", "Z1S2"}};
    for (const auto& f : faelle) {
        const DDELink l = H::ZerlegeLink(f.text);
        EXPECT_EQ(l.server(), f.server) << f.text;
        EXPECT_EQ(l.thema(), f.thema) << f.text;
        EXPECT_EQ(l.item(), f.item) << f.text;
    }
    EXPECT_EQ(H::BildeConvKey("Srv", "Thema"), "SRV|THEMA");

    EXPECT_TRUE(H::IstGueltigerDateiname(std::string(68, 'a')));
    std::string umlaute;
    for (int i = 0; i < 68; ++i) umlaute += "ä";  // characters, not bytes
    EXPECT_TRUE(H::IstGueltigerDateiname(umlaute));
    EXPECT_FALSE(H::IstGueltigerDateiname(umlaute + "a"));
    EXPECT_TRUE(H::IstGueltigerDateiname("Müller-Öl 68"));
    for (const char* schlecht : {"", ".", "..", "a:b", "a/b", "a\\b", "a|b", "a?b", "a*b", "a\"b", "a<b", "a>b", "a\tb"})
        EXPECT_FALSE(H::IstGueltigerDateiname(schlecht)) << schlecht;
    EXPECT_FALSE(H::IstGueltigerDateiname(std::string(69, 'a')));

    // The registry: one entry per key, gone with its last key.
    H::Links.melde("S|T!I", "A");
    H::Links.melde("s|t!i", "a");
    ASSERT_NE(H::Links.titel("S|T!I"), nullptr);
    EXPECT_EQ(H::Links.titel("S|T!I")->size(), 1u);
    H::LinksAbmelden("A", H::ZerlegeLink("S|T!I"));
    EXPECT_FALSE(H::Links.enthaelt("S|T!I"));
}

TEST_F(KonversationTest, TheShutdownSavesStopsAndEnds) {
    auto t = titel("A");
    ASSERT_TRUE(t->DDEVerbinden());
    H::BeendeDDE();
    EXPECT_EQ(dde.zaehler.advStopp, 1);
    EXPECT_EQ(dde.gespraeche(), 0u);
    EXPECT_EQ(DDEModul::DDEInstanz, 0u);
    EXPECT_TRUE(H::Titel.leer());
    const auto gespeichert = leseDatei(H::Titellistenpfad());
    ASSERT_TRUE(gespeichert);
    EXPECT_EQ(gespeichert->substr(0, 30), H::Titellistenkennung);
    EXPECT_TRUE(antworten.fragen.empty());

    // With nothing at all, and an end that fails.
    ASSERT_EQ(DDEModul::InitialisiereDDE(), ddeml::DMLERR_NO_ERROR);
    dde.beendenScheitert = true;
    H::BeendeDDE();
    EXPECT_EQ(systemMeldungen("Die DDE-Anmeldung konnte nicht korrekt beendet werden!"), 1);
    EXPECT_EQ(leseDatei(H::Titellistenpfad())->size(), 32u);  // the magic and an Empty value
    dde.beendenScheitert = false;
}

}  // namespace
