// rec_bis's data maintenance against hand-made answers and the simulated
// server: the request's bytes, the entries an answer fills, the conversion
// per price kind, the end of a title (last block, empty block, foreign
// answer, time-out, cancel) and a gap closed with exactly the history.
#include "bis/datenpflege/datenpflege.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>

#include "bis/empfangstimer.h"
#include "bis/sim/simbistransport.h"
#include "bis/tests/bistest.h"
#include "core/tickfile/tests/nahtbuch.h"
#include "platform/ansi.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"

namespace vqx::bis {
namespace {

using namespace BIS_VQXModul;
using test::tagUm;

std::uint32_t stempel(double ole) {
    return static_cast<std::uint32_t>(Hauptmodul::WandleDatumInBISZeit(ole));
}

BISTickhistoriensatz satz(double zeit, float kurs, float umsatz, float gesamt, float geld = -1,
                          float brief = -1) {
    return {stempel(zeit), kurs, umsatz, gesamt, geld, brief};
}

// What runs in the event turns a merge lets happen.
class BisMergeEreignisse final : public Ereignisschleife {
  public:
    std::function<void()> beiEinmal;
    void einmal() override {
        if (beiEinmal) beiEinmal();
    }
    bool warteBis(const std::function<bool()>& bedingung, std::chrono::milliseconds) override {
        return bedingung();
    }
};

class DatenpflegeTest : public test::BisUmgebung {
  protected:
    DatenpflegeTest() {
        lauf_.Startdatum = tagUm(9, 0, 0);
        lauf_.KursBezahlt = lauf_.KursBrief = lauf_.KursGeld = lauf_.KursOpenInt = true;
        lauf_.Beendet = [this] { ++beendet_; };
    }
    std::vector<std::uint8_t> antwort(std::int32_t wkn, std::int16_t hp, bool weiter,
                                      std::vector<BISTickhistoriensatz> saetze,
                                      int mehrAngegeben = 0) {
        BISTickhistorie h;
        h.Fortsetzung = weiter ? 1 : 0;
        h.Handelsplatz = hp;
        h.SymbolNr = wkn;
        h.Satzanzahl =
            static_cast<std::uint16_t>(saetze.size() + static_cast<std::size_t>(mehrAngegeben));
        h.saetze = std::move(saetze);
        return baueTickhistorie(EigenerSlot, 0, h);
    }
    void gib(const std::vector<std::uint8_t>& n) {
        lauf_.WerteTickantwortAus(n.data(), static_cast<std::int32_t>(n.size()));
    }
    static int zaehle(const std::string& text, const std::string& was) {
        int n = 0;
        for (auto p = text.find(was); p != std::string::npos; p = text.find(was, p + 1)) ++n;
        return n;
    }
    static std::string logtext() {
        return ausAnsi(leseDatei(Programmordner + Protokolldatei).value_or(""));
    }
    // A trade of the title's stream, stamped by the server's clock HHMMSS.
    static void live(clTitelDef& t, int uhrzeit, float kurs, float umsatz) {
        BISKursdaten d = BISKursdaten::leer();
        d[BISKursdaten::Uhrzeit] = static_cast<float>(uhrzeit);
        d[BISKursdaten::Letzter] = kurs;
        d[BISKursdaten::Umsatz] = umsatz;
        WerteKursAus(t, d, BISSchluessel{3, Wert::text(t.WKN).alsGanz32(), 0, 0}, 0);
    }
    // The server's history of trades (time, price, size), the day's volume
    // summed up as it goes.
    static std::vector<BISTickhistoriensatz> historie(const std::vector<Tickdatensatz>& handel) {
        std::vector<BISTickhistoriensatz> r;
        float tag = 0;
        for (const auto& h : handel) r.push_back(satz(h.Zeitpunkt, h.Kurs, h.Volumen, tag += h.Volumen));
        return r;
    }
    // An automatic run over the titles, as the start's.
    void automatisch(const std::vector<std::shared_ptr<clTitelDef>>& titel) {
        lauf_.Automatisch = true;
        lauf_.AktiveTitelBackfill = true;
        lauf_.cAktualTitel.clear();
        for (const auto& t : titel) lauf_.cAktualTitel.push_back(t->TitelIDText());
        lauf_.TitelFertig = [this](const std::string&) { ++fertig_; };
    }
    std::size_t anfragen() const { return gesendet_->gesendet.size(); }
    Datenpflegelauf lauf_;
    int fertig_ = 0;
    int beendet_ = 0;
};

// The seam's ledger with history through the conversion of the server's
// entries: both roads carry whole seconds, an answer runs up to the server's
// now, the merge replaces the span of the converted records.
TEST(DatenpflegeNaht, EveryTradeStandsOnceWhereTheHistoryMeetsTheStream) {
    vqx::test::Nahtstrasse strasse;
    strasse.historieMs = false;
    strasse.stromMs = false;
    strasse.bisJetzt = true;
    strasse.nacheinander = true;
    strasse.historie = [](const std::vector<vqx::test::NahtGeschaeft>& markt, std::int64_t vonMs, std::int64_t,
                          double tag, bool) {
        const double tagesanfang = std::floor(tag);
        const std::int64_t basisMs = std::llround((tag - tagesanfang) * 86400000.0);
        std::vector<Tickpuffereintrag> eintraege;
        for (const auto& g : markt) {
            if (g.ms / 1000 < vonMs / 1000) continue;  // the server answers from the second asked
            Tickpuffereintrag e;
            e.Zeit = Hauptmodul::WandleBISZeitInDatum(Hauptmodul::WandleDatumInBISZeit(
                tagesanfang + static_cast<double>((basisMs + g.ms) / 1000) / 86400.0));
            e.Kurs = g.kurs;
            e.Umsatz = g.vol;
            eintraege.push_back(e);
        }
        vqx::test::Nahtstrasse::Antwort antwort;
        antwort.saetze = WandleTickpuffer(eintraege, 1);
        if (!antwort.saetze.empty())
            antwort.spannen = {{antwort.saetze.front().Zeitpunkt, antwort.saetze.back().Zeitpunkt}};
        antwort.historieBis = 0;
        return antwort;
    };
    const auto buch = vqx::test::FuehreNahtbuch(strasse, 0xb150000, 2000,
                                                {0x2001239f, 0x6600f5be, 0xb20e425eee78, 0x42c501336d00, 0x7d24ad0425ed});
    for (const auto& f : buch.fehler) ADD_FAILURE() << f;
    std::cout << buch.zeile() << "\n";
}

TEST_F(DatenpflegeTest, AnfrageBytesUndNegativerStempel) {
    auto t = registriere(titel(815, 3));
    lauf_.Startdatum = oleDatum(2024, 1, 2) + oleZeit(9, 0, 0);
    lauf_.cAktualTitel = {t->TitelIDText()};
    ASSERT_TRUE(lauf_.InitKurspflege());
    ASSERT_EQ(gesendet_->gesendet.size(), 1u);
    const std::string& n = gesendet_->gesendet[0];
    EXPECT_EQ(gesendet_->slotNummern[0], 2);
    ASSERT_EQ(n.size(), 40u);
    EXPECT_EQ(n.substr(12), std::string("1;3;815;0;0;-242962996;-1\\0") + '\0');
    // Header: answer slot 26, reserved 0, sub-code 15, type 19.
    EXPECT_EQ(n.substr(0, 12), std::string("\x1a\x00\x00\x00\x00\x00\x0f\x00\x00\x00\x13\x00", 12));
    EXPECT_TRUE(DatenpflegeLaeuft);
    lauf_.UpdateAbbruch();
    EXPECT_FALSE(DatenpflegeLaeuft);
}

TEST_F(DatenpflegeTest, StartNach2031WirdAbgelehnt) {
    auto t = registriere(titel(815, 3));
    lauf_.Startdatum = oleDatum(2031, 6, 9) + oleZeit(8, 19, 57);
    lauf_.cAktualTitel = {t->TitelIDText()};
    lauf_.InitKurspflege();
    EXPECT_TRUE(gesendet_->gesendet.empty());
    EXPECT_FALSE(DatenpflegeLaeuft);
    EXPECT_EQ(beendet_, 1);
    ASSERT_FALSE(antworten_.fragen.empty());
    EXPECT_NE(antworten_.fragen.back().text.find("Fehler bei Kurspflege aufgetreten: "),
              std::string::npos);
    EXPECT_NE(logtext().find("09.06.2031 08:19:56"), std::string::npos);

    // An automatic run, which nobody may be watching, ends and writes the
    // failure to the status log instead of waiting on a box.
    const auto fragen = antworten_.fragen.size();
    const auto logVorher = logtext().size();
    lauf_.Automatisch = true;
    lauf_.cAktualTitel = {t->TitelIDText()};
    lauf_.InitKurspflege();
    EXPECT_FALSE(DatenpflegeLaeuft);
    EXPECT_EQ(beendet_, 2);
    EXPECT_EQ(antworten_.fragen.size(), fragen);
    EXPECT_NE(logtext().find("Fehler bei Kurspflege aufgetreten: ", logVorher), std::string::npos);
    // The last second that fits still goes.
    EXPECT_NO_THROW(Hauptmodul::WandleDatumInBISZeit(oleDatum(2031, 6, 9) + oleZeit(8, 19, 56)));
}

TEST_F(DatenpflegeTest, AntwortFuelltEintraegeUndArten) {
    auto t = registriere(titel(815, 3, 0, 0, true));
    lauf_.cAktualTitel = {"t-815-3-0-0"};  // any letter case
    ASSERT_TRUE(lauf_.InitKurspflege());
    const double a = tagUm(9, 30, 0), b = tagUm(9, 30, 1);
    gib(antwort(815, 3, true,
                {
                    satz(a, 10.0f, 100, 1000),         // trade
                    satz(a, 10.5f, 50, 1050),          // a second trade at the same time
                    satz(a, -1, -1, -1, -300, -1),     // bid volume without a price
                    satz(b, -1, -1, -1, 9.9f, 10.1f),  // bid and ask
                    satz(b, -1, -1, -1, -200, -400),   // their volumes
                    satz(b, -1, -1, -5000),            // open interest
                }));
    const auto& p = lauf_.Tickpuffer();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].Kurs, 10.0f);
    EXPECT_EQ(p[1].Kurs, 10.5f);
    EXPECT_EQ(p[1].GeldVolumen, 300);
    EXPECT_EQ(p[2].Geld, 9.9f);
    EXPECT_EQ(p[2].GeldVolumen, 200);
    EXPECT_EQ(p[2].Brief, 10.1f);
    EXPECT_EQ(p[2].BriefVolumen, 400);
    EXPECT_EQ(p[2].OffeneKontrakte, 5000);
    // The next block is asked from the last record's time.
    ASSERT_EQ(gesendet_->gesendet.size(), 2u);
    EXPECT_NE(gesendet_->gesendet[1].find(std::to_string(static_cast<std::int32_t>(stempel(b)))),
              std::string::npos);

    // The last block: nothing new, the title is written.
    gib(antwort(815, 3, false, {}));
    EXPECT_EQ(beendet_, 1);
    using V = std::vector<Tickdatensatz>;
    EXPECT_EQ(saetze(pfad(*t, 1)), (V{{a, 10.0f, 100}, {a, 10.5f, 50}}));
    // The bid volume before any bid price has no price to carry: no record.
    EXPECT_EQ(saetze(pfad(*t, 3)), (V{{b, 9.9f, 200}}));
    EXPECT_EQ(saetze(pfad(*t, 2)), (V{{b, 10.1f, 400}}));
    EXPECT_EQ(saetze(pfad(*t, 4)), (V{{b, 10.5f, 5000}}));
}

TEST_F(DatenpflegeTest, OhneKursKeinGeldBriefOderOpenInterestSatz) {
    // Volumes and open interest before any price of their kind: no record of
    // price 0; once a price has come they carry it.
    std::vector<Tickpuffereintrag> e(3);
    e[0] = {tagUm(9, 0, 0)};
    e[0].GeldVolumen = 100;
    e[0].BriefVolumen = 200;
    e[0].OffeneKontrakte = 5000;
    e[1] = {tagUm(9, 0, 1), 20, 1, 1};
    e[1].Geld = 19.5f;
    e[1].Brief = 20.5f;
    e[2] = {tagUm(9, 0, 2)};
    e[2].GeldVolumen = 300;
    e[2].BriefVolumen = 400;
    e[2].OffeneKontrakte = 5100;
    using V = std::vector<Tickdatensatz>;
    EXPECT_EQ(WandleTickpuffer(e, 3), (V{{tagUm(9, 0, 1), 19.5f, 0}, {tagUm(9, 0, 2), 19.5f, 300}}));
    EXPECT_EQ(WandleTickpuffer(e, 2), (V{{tagUm(9, 0, 1), 20.5f, 0}, {tagUm(9, 0, 2), 20.5f, 400}}));
    EXPECT_EQ(WandleTickpuffer(e, 4), (V{{tagUm(9, 0, 2), 20, 5100}}));
}

TEST_F(DatenpflegeTest, StempelZurueckLandenSortiertInDerDatei) {
    // A record stamped before the entry it joins moves that entry back in
    // time: the merge still writes the title's file in time order.
    auto t = registriere(titel(815, 3));
    lauf_.KursBrief = lauf_.KursGeld = lauf_.KursOpenInt = false;
    lauf_.cAktualTitel = {t->TitelIDText()};
    ASSERT_TRUE(lauf_.InitKurspflege());
    gib(antwort(815, 3, false,
                {satz(tagUm(9, 30, 0), 10, 1, 1), satz(tagUm(9, 30, 5), 11, 1, 2),
                 satz(tagUm(9, 30, 2), 12, 1, 3), satz(tagUm(9, 30, 6), 13, 1, 4)}));
    const auto d = saetze(pfad(*t, 1));
    ASSERT_EQ(d.size(), 4u);
    for (std::size_t i = 1; i < d.size(); ++i) EXPECT_LE(d[i - 1].Zeitpunkt, d[i].Zeitpunkt) << i;
}

TEST_F(DatenpflegeTest, ZeitgeberWaehrendDesSpeicherns) {
    // The 1000 ms timer fires inside the save's events, more than 30 s after
    // the last answer: the title being saved stays whole, the next is asked.
    auto t1 = registriere(titel(815, 3, 0, 0, true, false, "Erster"));
    auto t2 = registriere(titel(816, 3, 0, 0, true, false, "Zweiter"));
    auto t3 = registriere(titel(817, 3, 0, 0, true, false, "Dritter"));
    lauf_.AktiveTitelBackfill = true;
    lauf_.cAktualTitel = {t1->TitelIDText(), t2->TitelIDText(), t3->TitelIDText()};
    ASSERT_TRUE(lauf_.InitKurspflege());
    BisMergeEreignisse ereignisse;
    EreignisschleifeEinsetzen einsetzen(ereignisse);
    ereignisse.beiEinmal = [&] {
        uhr_.vorstellen(std::chrono::seconds(31));
        lauf_.Zeitgeber();
    };
    gib(antwort(815, 3, false, {satz(tagUm(9, 30, 0), 10, 1, 1, 9.9f, 10.1f)}));
    ereignisse.beiEinmal = nullptr;
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(saetze(pfad(*t1, k)).size(), 1u) << k;
    EXPECT_EQ(lauf_.AktuellerTitel(), t2->TitelIDText());
    EXPECT_EQ(lauf_.cAktualTitel, (std::deque<std::string>{t2->TitelIDText(), t3->TitelIDText()}));
    EXPECT_EQ(logtext().find("keine Antwort"), std::string::npos) << logtext();
    // The time-out counts from the save's end.
    uhr_.vorstellen(std::chrono::seconds(30));
    lauf_.Zeitgeber();
    EXPECT_EQ(lauf_.AktuellerTitel(), t2->TitelIDText());
}

TEST_F(DatenpflegeTest, PufferJeTitelBegrenzt) {
    // A server that answers "continued" with later stamps for ever: the
    // title ends at the bound with what it got, said once, and the next follows.
    auto t1 = registriere(titel(815, 3, 0, 0, false, false, "Endlos"));
    auto t2 = registriere(titel(816, 3));
    lauf_.KursBrief = lauf_.KursGeld = lauf_.KursOpenInt = false;
    lauf_.cAktualTitel = {t1->TitelIDText(), t2->TitelIDText()};
    lauf_.Eintragsgrenze = 10000;
    ASSERT_TRUE(lauf_.InitKurspflege());
    constexpr std::size_t Block = 2729;  // what one answer holds
    double zeit = tagUm(9, 0, 1);
    std::size_t antworten = 0;
    while (lauf_.AktuellerTitel() == t1->TitelIDText() && antworten < 1000) {
        std::vector<BISTickhistoriensatz> block;
        for (std::size_t i = 0; i < Block; ++i) {
            block.push_back(satz(zeit, 10, 1, 1));
            zeit += 1.0 / 86400 / 64;  // the stamps have whole seconds: 64 trades each
        }
        gib(antwort(815, 3, true, std::move(block)));
        ++antworten;
    }
    EXPECT_EQ(lauf_.AktuellerTitel(), t2->TitelIDText());
    EXPECT_EQ(antworten, (lauf_.Eintragsgrenze + Block - 1) / Block);
    EXPECT_EQ(saetze(pfad(*t1, 1)).size(), lauf_.Eintragsgrenze);
    EXPECT_EQ(zaehle(logtext(), "Einträge für Endlos"), 1);
}

// Past 2^24 the day's total steps by 16 at 2^27: trades at one price keep
// their own sizes, as the live quotes give them.
TEST_F(DatenpflegeTest, UmsatzBeiGrossemTagesumsatz) {
    const float basis = 134217728.0f;  // 2^27
    std::vector<Tickpuffereintrag> e = {{tagUm(12, 0, 0), 10, 100, basis},
                                        {tagUm(12, 0, 1), 10, 450, basis + 450},
                                        {tagUm(12, 0, 2), 10, 10, basis + 460},
                                        {tagUm(12, 0, 3), 10, -1, basis + 480}};
    std::vector<float> volumen;
    for (const auto& s : WandleTickpuffer(e, 1)) volumen.push_back(s.Volumen);
    EXPECT_EQ(volumen, (std::vector<float>{100, 450, 10, 16}));  // without a size: the growth
}

TEST_F(DatenpflegeTest, UmsatzUeberMitternacht) {
    std::vector<Tickpuffereintrag> e(4);
    e[0] = {tagUm(17, 0, 0), 10, 100, 5000};
    e[1] = {tagUm(17, 0, 1), 10, 20, 5030};  // same price: its own size, not the total's growth
    e[2] = {tagUm(23, 59, 59), 11, 7, -1};   // no day volume: its own size
    e[3] = {tagUm(0, 0, 0) + 1 + oleZeit(0, 0, 5), 12, 40, 40};  // the next day's first trade
    const auto r = WandleTickpuffer(e, 1);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].Volumen, 100);
    EXPECT_EQ(r[1].Volumen, 20);
    EXPECT_EQ(r[2].Volumen, 7);
    EXPECT_EQ(r[3].Volumen, 40);
}

TEST_F(DatenpflegeTest, TitelendeFremdeAntwortZeitlimitUndAbbruch) {
    auto t1 = registriere(titel(815, 3, 0, 0, false, false, "Erster"));
    auto t2 = registriere(titel(816, 3, 0, 0, false, false, "Zweiter"));
    auto t3 = registriere(titel(817, 3, 0, 0, false, false, "Dritter"));
    lauf_.AktiveTitelBackfill = true;  // t1 has no BidAsk: trades and open interest only
    lauf_.cAktualTitel = {t1->TitelIDText(), t2->TitelIDText(), t3->TitelIDText()};
    int fortschritt = -1;
    lauf_.anzeige.Fortschritt = [&](int p) { fortschritt = p; };
    ASSERT_TRUE(lauf_.InitKurspflege());
    EXPECT_EQ(fortschritt, 0);

    // A foreign answer changes nothing.
    gib(antwort(999, 3, false, {satz(tagUm(9, 30, 0), 1, 1, 1)}));
    EXPECT_EQ(lauf_.AktuellerTitel(), t1->TitelIDText());
    EXPECT_TRUE(lauf_.Tickpuffer().empty());

    // Claims more records than it holds; a repeated last record ends the title.
    gib(antwort(815, 3, true, {satz(tagUm(9, 30, 0), 10, 1, 1, 9, 11)}, 50));
    EXPECT_EQ(lauf_.Tickpuffer().size(), 1u);
    gib(antwort(815, 3, true, {satz(tagUm(9, 30, 0), 10, 1, 2)}));
    EXPECT_EQ(lauf_.AktuellerTitel(), t2->TitelIDText());
    EXPECT_EQ(fortschritt, 33);  // one title of three done
    EXPECT_EQ(saetze(pfad(*t1, 1)).size(), 2u);
    EXPECT_TRUE(saetze(pfad(*t1, 2)).empty());
    EXPECT_TRUE(saetze(pfad(*t1, 3)).empty());

    // The second title gets no answer: skipped after 30 s, logged by name.
    gib(antwort(816, 3, true, {satz(tagUm(9, 31, 0), 10, 1, 1)}));
    uhr_.vorstellen(std::chrono::seconds(30));
    lauf_.Zeitgeber();
    EXPECT_EQ(lauf_.AktuellerTitel(), t2->TitelIDText());
    uhr_.vorstellen(std::chrono::seconds(1));
    lauf_.Zeitgeber();
    EXPECT_EQ(lauf_.AktuellerTitel(), t3->TitelIDText());
    EXPECT_NE(logtext().find("Zweiter"), std::string::npos);
    EXPECT_EQ(fortschritt, 66);
    EXPECT_TRUE(saetze(pfad(*t2, 1)).empty());

    // Cancel during the third: its data go, the first stays written.
    gib(antwort(817, 3, true, {satz(tagUm(9, 32, 0), 10, 1, 1)}));
    antworten_.antworten = {meldung::ErgebnisJa};
    EXPECT_TRUE(lauf_.FrageAbbruch());
    EXPECT_EQ(beendet_, 1);
    EXPECT_FALSE(DatenpflegeLaeuft);
    EXPECT_TRUE(saetze(pfad(*t3, 1)).empty());
    EXPECT_EQ(saetze(pfad(*t1, 1)).size(), 2u);
}

TEST_F(DatenpflegeTest, LueckeSchliesstSichMitGenauDerHistorie) {
    auto sim = std::make_shared<sim::SimBisTransport>(simfeed::MarktEinstellungen{7, 5.0});
    Transport = sim;
    for (std::int16_t s : {0, 2, 26}) ASSERT_TRUE(Hauptmodul::OeffneBISSlot(s, 0));
    auto t = registriere(titel(846959, 3, 0, 0, false, false, "Muster Motoren AG", "Aktien"));
    // Recording was off from 9:30: the history up to now fills the gap.
    lauf_.Startdatum = tagUm(9, 30, 0);
    lauf_.KursBrief = lauf_.KursGeld = lauf_.KursOpenInt = false;
    lauf_.cAktualTitel = {t->TitelIDText()};
    Hauptfenster.DatenpflegeSichtbar = [] { return true; };
    Hauptfenster.WerteTickantwortAus = [this](const std::uint8_t* d, std::int32_t n) {
        lauf_.WerteTickantwortAus(d, n);
    };
    std::vector<int> fortschritt;
    lauf_.anzeige.Fortschritt = [&](int p) { fortschritt.push_back(p); };
    ASSERT_TRUE(lauf_.InitKurspflege());
    Empfangstimer timer;
    timer.vorEmpfang = [&] { sim->Verarbeite(); };
    timer.Starte();
    for (int i = 0; i < 500 && DatenpflegeLaeuft; ++i) {
        uhr_.vorstellen(std::chrono::milliseconds(20));
        timer.Takt();
    }
    timer.Stoppe();
    EXPECT_FALSE(DatenpflegeLaeuft);
    EXPECT_GT(sim->anfragen().size(), 2u);  // more than one block
    const auto* st = sim->universum().finde(3, 846959, 0, 0);
    ASSERT_TRUE(st);
    const auto datei = saetze(pfad(*t, 1));
    ASSERT_FALSE(datei.empty());
    // Every trade of the history up to the last one the run got, in order.
    std::vector<std::pair<double, float>> soll, ist;
    for (const auto& s :
         sim->historie(*st, stempel(tagUm(9, 30, 0)), unixAusOle(oleJetzt()) * 1000 + 1000))
        if (s.Kurs >= 0 && s.Zeitstempel <= stempel(datei.back().Zeitpunkt))
            soll.emplace_back(
                Hauptmodul::WandleBISZeitInDatum(static_cast<std::int32_t>(s.Zeitstempel)), s.Kurs);
    for (const auto& d : datei) ist.emplace_back(d.Zeitpunkt, d.Kurs);
    EXPECT_GT(soll.size(), 2000u);
    for (std::size_t i = 0; i < std::min(ist.size(), soll.size()); ++i) {
        ASSERT_EQ(ist[i].first, soll[i].first) << i;
        ASSERT_EQ(ist[i].second, soll[i].second) << i;
    }
    EXPECT_EQ(ist.size(), soll.size());
    // The bar moves with the blocks' times, from 0 to 100.
    ASSERT_GT(fortschritt.size(), 2u);
    EXPECT_EQ(fortschritt.front(), 0);
    EXPECT_EQ(fortschritt.back(), 100);
    EXPECT_TRUE(std::is_sorted(fortschritt.begin(), fortschritt.end()));
    EXPECT_TRUE(std::any_of(fortschritt.begin(), fortschritt.end(), [](int p) { return p > 0 && p < 100; }));
}

using V = std::vector<Tickdatensatz>;

// The server's clock seven minutes ahead of the PC's, and the title's stored
// difference not knowing it: the history is asked for once the stream has
// written, and goes in up to where the stream began, whatever the clocks say.
TEST_F(DatenpflegeTest, ErsteAnfrageWartetAufDenLivestrom) {
    auto t = registriere(titel(815, 3));
    InitialisiereDatenstrom({t}, true);
    const std::size_t abo = anfragen();
    automatisch({t});
    ASSERT_TRUE(lauf_.InitKurspflege());
    uhr_.vorstellen(std::chrono::seconds(1));
    lauf_.Takt();
    EXPECT_EQ(anfragen(), abo);  // the stream has written nothing yet

    live(*t, 100701, 10.5f, 3);
    lauf_.Takt();
    ASSERT_EQ(anfragen(), abo + 1);
    // The history up to the server's now: of the stream's first second it
    // holds a trade before the stream's first, and one after it.
    const V handel{{tagUm(9, 0, 0), 10, 5},
                   {tagUm(10, 6, 59), 10.25f, 2},
                   {tagUm(10, 7, 1), 10, 5},
                   {tagUm(10, 7, 1), 10.5f, 3},
                   {tagUm(10, 7, 2), 11, 1}};
    gib(antwort(815, 3, false, historie(handel)));
    lauf_.Takt();  // after the receive loop
    EXPECT_EQ(fertig_, 1);
    EXPECT_EQ(beendet_, 1);
    live(*t, 100702, 11, 1);  // the stream goes on
    EXPECT_EQ(saetze(pfad(*t, 1)), handel);
}

// A stream that has not begun within the wait: the request goes all the same;
// when its first record then lies behind what the history covered, the span
// between them is asked for once more, and the title counts as done only then.
TEST_F(DatenpflegeTest, SpaeterLivestromWirdNachgefragt) {
    auto t = registriere(titel(815, 3));
    InitialisiereDatenstrom({t}, true);
    const std::size_t abo = anfragen();
    automatisch({t});
    ASSERT_TRUE(lauf_.InitKurspflege());
    uhr_.vorstellen(std::chrono::milliseconds(Datenpflegelauf::HoechstesWartenMs - 1));
    lauf_.Takt();
    EXPECT_EQ(anfragen(), abo);
    uhr_.vorstellen(std::chrono::milliseconds(1));
    lauf_.Takt();
    ASSERT_EQ(anfragen(), abo + 1);

    const V handel{{tagUm(9, 0, 0), 10, 5},     {tagUm(10, 0, 3), 10.25f, 2},
                   {tagUm(10, 0, 5), 10.5f, 4}, {tagUm(10, 0, 8), 10, 1},
                   {tagUm(10, 0, 8), 10.5f, 3}, {tagUm(10, 0, 9), 11, 7}};
    // The server's now was 10:00:03 when it answered; its stream began at 10:00:08.
    live(*t, 100008, 10.5f, 3);
    gib(antwort(815, 3, false, historie({handel.begin(), handel.begin() + 2})));
    lauf_.Takt();
    ASSERT_EQ(anfragen(), abo + 2);
    EXPECT_NE(gesendet_->gesendet.back().find(std::to_string(static_cast<std::int32_t>(stempel(tagUm(10, 0, 3))))),
              std::string::npos);
    EXPECT_EQ(fertig_, 0);
    EXPECT_TRUE(DatenpflegeLaeuft);
    live(*t, 100009, 11, 7);
    gib(antwort(815, 3, false, historie({handel.begin() + 1, handel.end()})));
    lauf_.Takt();
    EXPECT_EQ(anfragen(), abo + 2);  // once only
    EXPECT_EQ(fertig_, 1);
    EXPECT_FALSE(DatenpflegeLaeuft);
    EXPECT_EQ(saetze(pfad(*t, 1)), handel);
}

// The user's back-fill of a subscribed title over a hole in its stream: the
// answer fills every second it covers, also after the subscription.
TEST_F(DatenpflegeTest, DatenpflegeDesAnwendersFuelltLueckeNachDemAbo) {
    auto t = registriere(titel(815, 3));
    InitialisiereDatenstrom({t}, true);
    live(*t, 100000, 10, 5);
    live(*t, 100001, 10.5f, 2);
    uhr_.vorstellen(std::chrono::minutes(30));  // no record came meanwhile
    live(*t, 103000, 11, 4);
    uhr_.vorstellen(std::chrono::minutes(1));
    const V handel{{tagUm(10, 0, 0), 10, 5},    {tagUm(10, 0, 1), 10.5f, 2},
                   {tagUm(10, 12, 0), 10.75f, 9}, {tagUm(10, 29, 59), 11.5f, 1},
                   {tagUm(10, 30, 0), 11, 4}};
    lauf_.Startdatum = tagUm(10, 0, 0);
    lauf_.KursBrief = lauf_.KursGeld = lauf_.KursOpenInt = false;
    lauf_.cAktualTitel = {t->TitelIDText()};
    ASSERT_TRUE(lauf_.InitKurspflege());
    gib(antwort(815, 3, false, historie(handel)));
    EXPECT_EQ(beendet_, 1);
    EXPECT_EQ(saetze(pfad(*t, 1)), handel);
}

// A stored end in the repeated autumn hour is back-filled from the hour's
// start (02:00:00 summer time), the server's now 02:57:51 summer time. A
// record stored in the second pass (02:02:01 winter time; the server's clock
// then set back across the change) lies before the quiet title's first trade
// of that answer by its stamp: the answer, asked from that instant itself,
// holds every trade from there, so the record is none of the first pass and
// goes after the answer. A trade of the first pass the answer holds stays in
// its place, once.
TEST_F(DatenpflegeTest, EinGespeicherterSatzDenDieHistorieAbDemStundenbeginnNichtHaeltIstDesZweitenDurchgangs) {
    const double herbst = oleDatum(2026, 10, 25);
    const auto lokal = [&](int h, int m, int s) { return herbst + oleZeit(h, m, s); };
    uhr_.setze(std::chrono::system_clock::time_point(std::chrono::milliseconds(1792889871000)));
    const Tickdatensatz vorher{lokal(1, 50, 0), 181, 700};
    const V handel{{lokal(2, 2, 30), 180.47f, 1700}, {lokal(2, 45, 4), 180.71f, 3000}, {lokal(2, 57, 39), 179.05f, 400}};
    const struct Fall {
        const char* name;
        Tickdatensatz gespeichert;
        V soll;  // the file after the merge
    } faelle[] = {
        {"stored in the second pass", {lokal(2, 2, 1), 1.25f, 1900},
         {vorher, handel[0], handel[1], handel[2], {lokal(2, 2, 1), 1.25f, 1900}}},
        {"recorded in the first pass", handel[0], {vorher, handel[0], handel[1], handel[2]}},
    };
    auto t = registriere(titel(815, 3));
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Tickdateikopf k;
        BaueTickdateikopf(k, *t, 1);
        const auto kb = k.alsBytes();
        std::string inhalt(kb.begin(), kb.end());
        for (const auto& s : {vorher, f.gespeichert}) {
            const auto b = s.alsBytes();
            inhalt.append(b.begin(), b.end());
        }
        std::filesystem::create_directories(ErmittleTitelordner(*t));
        ASSERT_TRUE(schreibeAtomar(pfad(*t, 1), inhalt));
        lauf_.Startdatum = lokal(2, 0, 0);
        lauf_.KursBrief = lauf_.KursGeld = lauf_.KursOpenInt = false;
        automatisch({t});
        ASSERT_TRUE(lauf_.InitKurspflege());
        gib(antwort(815, 3, false, historie(handel)));
        EXPECT_FALSE(DatenpflegeLaeuft);
        EXPECT_EQ(saetze(pfad(*t, 1)), f.soll);
    }
}

}  // namespace
}  // namespace vqx::bis
