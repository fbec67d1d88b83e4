// A minute of recording from qbddesim's services over the sockets, the main
// timer on the settable clock: a German text title with its trade sizes
// pushed, a table title pushed, an English title polled every second. The
// files hold what the servers sent.
#include <set>

#include "dde/ibassistent.h"
#include "dde/link/socketdde.h"
#include "dde/titeleingabe.h"
#include "dde/tests/hilfe.h"
#include "quotebridge/ddesim.h"
#include "quotebridge/ddesocket.h"

namespace {

using namespace vqx;
using namespace vqx::dde;
using namespace vqx::dde::test;
namespace H = vqx::dde::Hauptmodul;
namespace qb = vqx::quotebridge;

// A service that keeps every answer it gives (requests only: this one takes
// no advise loops here).
class Mitschrift final : public quotebridge::DDEDienst {
public:
    // The wrapped service is held by reference, so it has to outlive this object.
    explicit Mitschrift(quotebridge::DDEDienst& d) : d_(d) {}
    bool nimmtThemaAn(std::string_view t) override { return d_.nimmtThemaAn(t); }
    // The request goes to the wrapped service unchanged; its bytes are copied only when it
    // answered, so a refused request leaves no entry for the price check.
    bool beantworte(std::string_view t, std::string_view i, std::string_view f, std::vector<std::uint8_t>& daten) override {
        const bool ja = d_.beantworte(t, i, f, daten);
        if (ja) antworten.emplace_back(daten.begin(), daten.end());
        return ja;
    }
    std::vector<std::string> antworten;

private:
    quotebridge::DDEDienst& d_;
};

// Four socket servers stand beside the client in one thread. What they send is collected here and
// compared with the records the titles write.
class AufzeichnungTest : public DDESocketTest<SocketDDE> {
protected:
    void SetUp() override {
        DDESocketTest::SetUp();
        for (const char* name : {"DDESIM", "DDESIMXL", "DDESIMEN", "demo"}) {
            std::string fehler;
            ASSERT_TRUE(server[name].oeffne(name, fehler)) << fehler;
            // Pushed bytes are kept under server and item, such as "DDESIM!Kurs", so a title's
            // prices and its trade sizes stay apart.
            server[name].gesendet = [this, name](std::string_view item, std::string_view,
                                                 std::span<const std::uint8_t> d) {
                gesendet[std::string(name) + "!" + std::string(item)].emplace_back(d.begin(), d.end());
            };
        }
        // The servers only move when the pump turns, which lets them answer while a title waits
        // for its connection. DDESIMEN is served through the recording wrapper, because its polled
        // answers do not come from a push.
        pumpe.jedeRunde = [this] {
            server["DDESIM"].einmal(*sim.dienst("DDESIM"), 0);
            server["DDESIMXL"].einmal(*sim.dienst("DDESIMXL"), 0);
            server["DDESIMEN"].einmal(englisch, 0);
            server["demo"].einmal(*sim.dienst("demo"), 0);
        };
    }
    // Reads the records behind the file header. A last record shorter than SatzLaenge is left out.
    std::vector<Tickdatensatz> saetze(const std::string& wkn) {
        const auto d = datei(wkn);
        std::vector<Tickdatensatz> r;
        for (std::size_t p = KopfLaenge; p + SatzLaenge <= d.size(); p += SatzLaenge) r.push_back(Tickdatensatz::ausBytes(d.data() + p));
        return r;
    }
    // The served texts as the title reads them.
    std::set<float> zahlen(const std::vector<std::string>& texte, const std::string& dez, const std::string& taus,
                           bool tabelle = false) {
        std::set<float> r;
        for (const auto& t : texte) {
            // Decoding and number parsing go through the program's own functions, so the floats
            // can be compared exactly with those in the file, without a tolerance.
            std::string text = tabelle ? DDEModul::LeseDDEDaten({reinterpret_cast<const std::uint8_t*>(t.data()), t.size()},
                                                                DDEModul::TabellenFormat)
                                       : DDEModul::LeseDDEDaten({reinterpret_cast<const std::uint8_t*>(t.data()), t.size()},
                                                                ddeml::CF_TEXT);
            float v = 0;
            // Texts that give no number are dropped, and repeated values fall together in the set.
            if (LeseZahlwert(text, dez, taus, H::Trennzeichen, v)) r.insert(v);
        }
        return r;
    }

    qb::ddesim::DDESimulator sim{simfeed::MarktEinstellungen{}};
    // Has to stay below sim: members are initialised in order of declaration, and this one asks
    // sim for its service.
    Mitschrift englisch{*sim.dienst("DDESIMEN")};
    std::map<std::string, qb::DDESocketServer> server;
    std::map<std::string, std::vector<std::string>> gesendet;
};

TEST_F(AufzeichnungTest, AMinuteOfThreeTitlesHoldsWhatTheServersSent) {
    auto sap = titel("SAP", "Kurs", "DDESIM", "SAP");
    // SAP is the one title here with a volume link; the checks below expect a volume in its
    // records and Leerwert in the others.
    sap->UseVolume = true;
    sap->VolumeLink = DDELink::aus("DDESIM", "SAP", "Stueck");
    H::TitelAnmelden(*sap);
    auto dax = titel("DAX", "Kurs", "DDESIMXL", "DAX");
    auto fx = titel("EURUSD", "Last", "DDESIMEN", "EURUSD");
    fx->AktualisierungsMethode = 1;
    fx->PrüfIntervall = 1;
    // This server writes its numbers the English way, so the title carries its own separators. The
    // expected prices below are parsed with the same pair.
    fx->Dezimalzeichen = ".";
    fx->Tausenderzeichen = ",";
    for (auto& t : {sap, dax, fx}) {
        ASSERT_TRUE(t->DDEVerbinden()) << t->TitelWKN << " " << DDEModul::ErmittleDDEFehlertext(t->LastDDEError);
        t->WriteToFile(true);
    }
    runde(5);  // the loops' first values
    const double start = oleJetzt();
    // Each run is followed by five pump turns of 20 ms, so 100 ms pass per run and 600 runs make
    // the minute.
    for (int lauf = 0; lauf < 600; ++lauf) {
        H::Zeitgeber().Lauf();
        for (int i = 0; i < 5; ++i) {
            pumpe.einmal();
            vorstellen(std::chrono::milliseconds(20));
        }
    }
    // What is still on its way is written by one more run.
    runde(5);
    H::Zeitgeber().Ticknummer = 1;
    H::Zeitgeber().Lauf();

    struct Erwartung {
        std::string wkn;
        std::set<float> preise;
        std::size_t mindestens;
    };
    // Built only after the last run, since zahlen copies what has been collected up to that
    // moment.
    const Erwartung erwartungen[] = {
        {"SAP", zahlen(gesendet["DDESIM!Kurs"], "", ""), 10},
        {"DAX", zahlen(gesendet["DDESIMXL!Kurs"], "", "", true), 10},
        {"EURUSD", zahlen(englisch.antworten, ".", ","), 10},
    };
    const std::set<float> stueck = zahlen(gesendet["DDESIM!Stueck"], "", "");
    for (const auto& e : erwartungen) {
        const auto s = saetze(e.wkn);
        EXPECT_GE(s.size(), e.mindestens) << e.wkn;
        // 600 runs in the loop and the one after it give 601.
        EXPECT_LE(s.size(), 601u) << e.wkn;  // at most one a run
        for (std::size_t i = 0; i < s.size(); ++i) {
            // Only membership is checked, not order or number: a price that is replaced before the
            // next run need not reach the file.
            EXPECT_TRUE(e.preise.count(s[i].Kurs)) << e.wkn << " " << s[i].Kurs;
            EXPECT_GE(s[i].Zeitpunkt, start) << e.wkn;
            // Equal times are allowed, a step backwards is not.
            if (i > 0) {
                EXPECT_GE(s[i].Zeitpunkt, s[i - 1].Zeitpunkt) << e.wkn;
            }
            if (e.wkn == "SAP") {
                EXPECT_TRUE(stueck.count(s[i].Volumen)) << s[i].Volumen;
            } else {
                EXPECT_EQ(s[i].Volumen, Leerwert) << e.wkn;
            }
        }
    }
    // The last price each push title was sent is its file's last.
    auto letzter = [&](const std::string& wkn, const std::string& schluessel, bool tabelle) {
        const auto s = saetze(wkn);
        ASSERT_FALSE(s.empty());
        const auto z = zahlen({gesendet[schluessel].back()}, "", "", tabelle);
        // The last text sent must itself be a number; otherwise the set is empty and there is
        // nothing to compare.
        ASSERT_EQ(z.size(), 1u);
        EXPECT_EQ(s.back().Kurs, *z.begin()) << wkn;
    };
    letzter("SAP", "DDESIM!Kurs", false);
    letzter("DAX", "DDESIMXL!Kurs", true);
    // The program's own counter must agree with the records found in the three files together.
    EXPECT_EQ(H::Datensaetze, int(saetze("SAP").size() + saetze("DAX").size() + saetze("EURUSD").size()));
    EXPECT_TRUE(antworten.fragen.empty());
}

// A text value comes as Windows-1252 bytes and reads as the server meant it.
TEST_F(AufzeichnungTest, ANameWithUmlautsReadsAsTheServerMeantIt) {
    auto t = titel("MUV2", "Name", "DDESIM", "MUV2");
    t->AktualisierungsMethode = 1;
    ASSERT_TRUE(t->DDEVerbinden()) << DDEModul::ErmittleDDEFehlertext(t->LastDDEError);
    std::string wert;
    // Asks for the value once through the title's price link, without the timer and without a
    // file.
    ASSERT_TRUE(t->AktualisiereDDEFeld(t->CloseLink, wert)) << DDEModul::ErmittleDDEFehlertext(t->LastDDEError);
    // The ü travels as the single byte FC and arrives as the two UTF-8 bytes C3 BC. The line break
    // at the end belongs to the value and is not trimmed.
    EXPECT_EQ(wert, "Münchener Rück AG\r\n");
}

// The TWS assistant's links, set into a new title by the settings' OK, record
// from the TWS-like service.
TEST_F(AufzeichnungTest, TheAssistantsLinksRecord) {
    IBAssistent::Angaben a;
    // The user name becomes the service part of the links, so it has to match the server "demo"
    // opened in SetUp.
    a.UserName = "demo";
    a.Symbol = "ibm";
    a.Boersenplatz = "NYSE";
    a.Typ = "stk";
    ASSERT_EQ(IBAssistent::PruefeAngaben(a), "");
    Titeleingabe::Eingaben e = Titeleingabe::NeueEingaben();
    e.TitelName = "IBM";
    e.TitelWKN = "IBM";
    // The 5 given to BildeLinks comes back as "id5" in the link checked below.
    Titeleingabe::SetzeTWSVorgaben(e, IBAssistent::BildeLinks(a, 5));
    const Titeleingabe::OkErgebnis ok = Titeleingabe::Okay(e, "");
    ASSERT_TRUE(ok.fertig);
    // Okay alone has to enter the title and activate it; the test never calls DDEVerbinden.
    auto t = H::Titel.finde("IBM");
    ASSERT_TRUE(t && t->Aktiv);
    EXPECT_TRUE(H::Links.enthaelt("demo|tik!id5?last"));

    runde(5);
    // 300 runs of 100 ms each, half a minute on the test clock.
    for (int lauf = 0; lauf < 300; ++lauf) {
        H::Zeitgeber().Lauf();
        for (int i = 0; i < 5; ++i) {
            pumpe.einmal();
            vorstellen(std::chrono::milliseconds(20));
        }
    }
    const auto s = saetze("IBM");
    EXPECT_GE(s.size(), 5u);
    for (const auto& satz : s) {
        EXPECT_GT(satz.Kurs, 0);
        // The assistant's links include a volume, so no record may hold the empty value.
        EXPECT_NE(satz.Volumen, Leerwert);
    }
    EXPECT_TRUE(antworten.fragen.empty());
}

}  // namespace
