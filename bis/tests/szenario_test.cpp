// A minute of the simulated server: three titles subscribed, the receive
// timer on the settable clock, and every tick file holds exactly what the
// server sent.
#include <algorithm>
#include <map>

#include "bis/empfangstimer.h"
#include "bis/sim/simbistransport.h"
#include "bis/tests/bistest.h"

namespace vqx::bis {
namespace {

using namespace BIS_VQXModul;
using test::BisUmgebung;
using test::tagUm;
using D = BISKursdaten;

class Szenario : public BisUmgebung {
  protected:
    void zeichneAuf(double rate, int runden);
    float tagesumsatz_ = 0;  // the largest day's volume sent
};

double stempel(float uhrzeit) {
    const long t = static_cast<long>(uhrzeit);
    return tagUm(0, 0, 0) + oleZeit(static_cast<int>(t / 10000), static_cast<int>(t / 100 % 100),
                                    static_cast<int>(t % 100));
}

std::string alsBytes(const std::vector<Tickdatensatz>& saetze) {
    std::string b;
    for (const auto& s : saetze) {
        const auto r = s.alsBytes();
        b.append(r.begin(), r.end());
    }
    return b;
}

// Three titles recorded for `runden` turns of 20 ms: every tick file holds
// what the server sent, a trade with its own size.
void Szenario::zeichneAuf(double rate, int runden) {
    auto sim = std::make_shared<sim::SimBisTransport>(simfeed::MarktEinstellungen{7, rate});
    sim->protokolliereKurse = true;
    Transport = sim;
    for (std::int16_t s : {0, 2, 26}) ASSERT_TRUE(Hauptmodul::OeffneBISSlot(s, 0));
    ASSERT_TRUE(AnfragenUndAuswertungen::SendeStartanfrage());

    auto xetra = registriere(titel(846959, 3, 0, 0, false, true, "Muster Motoren AG", "Aktien"));
    auto future = registriere(titel(965264, 1, sim::Quartalscode(0), 0, true, false, "Leitindex-Future", "Futures"));
    auto aktie =
        registriere(titel(723610, 2, 0, 0, false, false, "Stadtwerke Elektro AG", "Aktien"));
    InitialisiereDatenstrom(Titelsammlung.alle(), true);

    Empfangstimer timer;
    timer.vorEmpfang = [&] { sim->Verarbeite(); };
    timer.Starte();
    for (int i = 0; i < runden; ++i) {
        uhr_.vorstellen(std::chrono::milliseconds(20));
        timer.Takt();
    }
    timer.Stoppe();

    // What each file must hold, from the records the server sent.
    std::map<std::string, std::vector<Tickdatensatz>> soll;
    std::map<std::string, bool> ersterSatz;
    int handel = 0, tiefe = 0;
    for (const auto& [k, d] : sim->gesendeteKurse()) {
        std::int16_t feld = k.Feldnummer;
        const auto ebene = AnfragenUndAuswertungen::OrdneMarkttiefeFeldZu(feld);
        auto t = Titelsammlung.finde(
            BildeTitelschluessel(k.SymbolNr, feld, k.Kontraktcode1, k.Kontraktcode2));
        ASSERT_TRUE(t);
        const double zeit = stempel(d[D::Uhrzeit]);
        const bool erster = !ersterSatz[t->TitelIDText()];
        ersterSatz[t->TitelIDText()] = true;
        if (ebene > 0) {
            ++tiefe;
            if (d[D::Brief] > 0 && d[D::BriefVolumen] > 0)
                soll[pfad(*t, kursart::AskTiefe(ebene))].push_back(
                    {zeit, d[D::Brief], d[D::BriefVolumen]});
            if (d[D::Geld] > 0 && d[D::GeldVolumen] > 0)
                soll[pfad(*t, kursart::BidTiefe(ebene))].push_back(
                    {zeit, d[D::Geld], d[D::GeldVolumen]});
            continue;
        }
        if (d[D::Letzter] != -1) {
            ++handel;
            tagesumsatz_ = std::max(tagesumsatz_, d[D::Gesamtumsatz]);
            // The title's first record, when a trade, carries the day's volume.
            const float v = erster ? d[D::Gesamtumsatz] : d[D::Umsatz];
            soll[pfad(*t, 1)].push_back({zeit, d[D::Letzter], v});
            if (t->BidAsk && d[D::OffeneKontrakte] != -1)
                soll[pfad(*t, 4)].push_back({zeit, d[D::Letzter], d[D::OffeneKontrakte]});
        }
        if (t->BidAsk && d[D::Brief] != -1)
            soll[pfad(*t, 2)].push_back({zeit, d[D::Brief], d[D::BriefVolumen]});
        if (t->BidAsk && d[D::Geld] != -1)
            soll[pfad(*t, 3)].push_back({zeit, d[D::Geld], d[D::GeldVolumen]});
    }
    EXPECT_GT(handel, 60);
    EXPECT_GT(tiefe, 100);
    EXPECT_EQ(
        soll.size(),
        3u + 3u +
            18u);  // trades of all three, the future's ask, bid and open interest, 9 levels a side

    for (const auto& [datei, saetze] : soll) {
        const auto inhalt = leseDatei(datei);
        ASSERT_TRUE(inhalt) << datei;
        ASSERT_GT(inhalt->size(), 856u) << datei;
        EXPECT_TRUE(kopf(datei).hatKennung()) << datei;
        EXPECT_EQ(inhalt->substr(856), alsBytes(saetze)) << datei;
    }
    // The classified volume: one record per trade of the future, signed.
    const auto bav = saetze(pfad(*future, 5));
    const auto bezahlt = saetze(pfad(*future, 1));
    ASSERT_EQ(bav.size(), bezahlt.size());
    for (std::size_t i = 0; i < bav.size(); ++i)
        EXPECT_EQ(std::abs(bav[i].Volumen), bezahlt[i].Volumen) << i;
    // Titles without bid/ask record trades only (and depth).
    for (std::int32_t k : {2, 3, 4, 5}) {
        EXPECT_FALSE(dateiExistiert(pfad(*aktie, k))) << k;
        EXPECT_FALSE(dateiExistiert(pfad(*xetra, k))) << k;
    }
    // Every quote of the run passed the dispatch within it.
    EXPECT_EQ(sim->wartend(26), 0u);
}

TEST_F(Szenario, EineMinuteAufzeichnung) { zeichneAuf(3.0, 3000); }

// At 50 events a second a share's day's volume is past 2^24 by ten o'clock,
// where the float total steps by 16.
TEST_F(Szenario, LebhafterHandelMitGrossemTagesumsatz) {
    zeichneAuf(50.0, 250);
    EXPECT_GT(tagesumsatz_, 16777216.0f * 8);
}

TEST_F(Szenario, HistorieGleichDemGestreamten) {
    auto sim = std::make_shared<sim::SimBisTransport>(simfeed::MarktEinstellungen{7, 50.0});
    sim->protokolliereKurse = true;
    Transport = sim;
    for (std::int16_t s : {0, 2, 26}) ASSERT_TRUE(Hauptmodul::OeffneBISSlot(s, 0));
    const std::int16_t verfall = sim::Quartalscode(0);
    auto future = registriere(titel(965264, 1, verfall, 0, true));
    // The stream starts behind the moment it is asked for, the history at a
    // whole second: asked a millisecond before one, both begin at the same
    // event, whatever the setup's clock showed.
    const std::int64_t jetztMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(uhr_.jetzt().time_since_epoch()).count();
    const std::int64_t sekunde = (jetztMs / 1000 + 1) * 1000;
    uhr_.vorstellen(std::chrono::milliseconds(sekunde - 1 - jetztMs));
    InitialisiereDatenstrom({future}, true);
    sim->Verarbeite();
    const std::uint32_t ab = sim->packe(sekunde);
    for (int i = 0; i < 1500; ++i) {
        uhr_.vorstellen(std::chrono::milliseconds(20));
        sim->Verarbeite();
    }
    // Ask for the past half minute in blocks, each from the last record's time.
    std::vector<BISTickhistoriensatz> historie;
    std::uint32_t von = ab;
    int bloecke = 0;
    std::vector<std::uint8_t> puffer(Pufferlaenge);
    for (int block = 0; block < 100; ++block) {
        const std::string text = Historienanfragetext("1", "965264", std::to_string(verfall), "0", von);
        const auto anfrage = baueNachricht({26, 0, 15, 19}, text);
        ASSERT_GT(sim->Senden(2, anfrage.data(), static_cast<std::int32_t>(anfrage.size())), 0);
        // Quotes keep coming; the answer follows them on a later turn.
        sim->Verarbeite();
        std::optional<BISTickhistorie> antwort;
        for (std::int32_t n; (n = sim->Empfangen(26, puffer.data(), HoechsteLaenge)) > 0;)
            if (BISNachrichtenkopf::lese(puffer.data()).Nachrichtentyp == 19)
                antwort = leseTickhistorie(puffer.data(), n);
        ASSERT_TRUE(antwort);
        EXPECT_EQ(antwort->Satzanzahl, antwort->saetze.size());
        historie.insert(historie.end(), antwort->saetze.begin(), antwort->saetze.end());
        ++bloecke;
        if (!antwort->Fortsetzung) break;
        von = antwort->saetze.back().Zeitstempel;
    }
    // Each streamed trade is a trade record of the history, in order.
    std::vector<std::pair<float, float>> gestreamt, geschichte;
    for (const auto& [k, d] : sim->gesendeteKurse())
        if (d[D::Letzter] != -1) gestreamt.emplace_back(d[D::Letzter], d[D::Umsatz]);
    for (const auto& s : historie)
        if (s.Kurs >= 0) geschichte.emplace_back(s.Kurs, s.Umsatz);
    EXPECT_GT(gestreamt.size(), 200u);
    EXPECT_EQ(geschichte, gestreamt);
    EXPECT_GT(bloecke, 1);
}

}  // namespace
}  // namespace vqx::bis
