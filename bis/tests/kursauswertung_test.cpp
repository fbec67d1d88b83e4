// The quote evaluation on a settable clock: stamps from the server's time,
// volumes of trades, ask/bid/open interest, depth levels, 256ths.
#include <cmath>

#include "bis/serverzeit.h"
#include "bis/tests/bistest.h"
#include "platform/deutsch.h"
#include "recorder/monitorliste.h"

namespace vqx::bis {
namespace {

using namespace BIS_VQXModul;
using test::BisUmgebung;
using test::tagUm;
using D = BISKursdaten;

struct Feld {
    int index;
    float wert;
};

D satz(std::initializer_list<Feld> felder) {
    D d = D::leer();
    for (auto f : felder) d[f.index] = f.wert;
    return d;
}

class Kursauswertung : public BisUmgebung {
  protected:
    Kursauswertung() {
        Hauptfenster.ErhoeheKursanzahl = [this] { ++kurse_; };
        t_ = registriere(titel(846959, 3, 0, 0, true, true));
    }
    void werte(D d, std::int16_t ebene = 0) { WerteKursAus(*t_, d, {3, 846959, 0, 0}, ebene); }
    std::vector<Tickdatensatz> datei(std::int32_t kursart) { return saetze(pfad(*t_, kursart)); }

    std::shared_ptr<clTitelDef> t_;
    int kurse_ = 0;
};

TEST_F(Kursauswertung, ZeitDesServers) {
    // The server's time on the local date; its difference is kept.
    uhr_.setzeLokal(tagUm(15, 30, 20));
    D d = satz({{D::Letzter, 10}, {D::Uhrzeit, 153012}});
    WerteKursAus(*t_, d, {3, 846959, 0, 0}, 0);
    EXPECT_DOUBLE_EQ(datei(1).at(0).Zeitpunkt, tagUm(15, 30, 12));
    EXPECT_EQ(t_->TimeDiff, 8);
    EXPECT_EQ(t_->VorigeUhrzeit, 153012);

    // No time: the previous one.
    uhr_.setzeLokal(tagUm(15, 31, 0));
    d = satz({{D::Letzter, 11}});
    WerteKursAus(*t_, d, {3, 846959, 0, 0}, 0);
    EXPECT_EQ(d[D::Uhrzeit], 153012);
    EXPECT_DOUBLE_EQ(datei(1).at(1).Zeitpunkt, tagUm(15, 30, 12));

    // A value that is no time counts as none.
    for (float falsch : {153072.0f, 156012.0f, 240000.0f, -5.0f, NAN}) {
        d = satz({{D::Letzter, 12}, {D::Uhrzeit, falsch}});
        WerteKursAus(*t_, d, {3, 846959, 0, 0}, 0);
        EXPECT_EQ(d[D::Uhrzeit], 153012) << falsch;
        EXPECT_DOUBLE_EQ(datei(1).back().Zeitpunkt, tagUm(15, 30, 12)) << falsch;
    }
    EXPECT_EQ(t_->TimeDiff, 8);
}

TEST_F(Kursauswertung, OhneZeitAlsErsterSatzDieOrtszeit) {
    uhr_.setzeLokal(tagUm(11, 22, 33));
    D d = satz({{D::Letzter, 10}});
    werte(d);
    EXPECT_DOUBLE_EQ(datei(1).at(0).Zeitpunkt, tagUm(11, 22, 33));
    // The estimate follows the last known difference.
    auto zweiter = registriere(titel(1, 3));
    zweiter->TimeDiff = 60;
    D e = satz({{D::Letzter, 10}});
    WerteKursAus(*zweiter, e, {3, 1, 0, 0}, 0);
    EXPECT_EQ(e[D::Uhrzeit], 112133);
}

TEST_F(Kursauswertung, UmMitternacht) {
    struct Fall {
        const char* was;
        double lokal;
        float server;
        double stempel;
    };
    for (auto f : {Fall{"Server noch vor Mitternacht", tagUm(0, 0, 1), 235958,
                        tagUm(0, 0, 0) - 1 + oleZeit(23, 59, 58)},
                   Fall{"Server schon nach Mitternacht", tagUm(23, 59, 59), 1,
                        tagUm(0, 0, 0) + 1 + oleZeit(0, 0, 1)},
                   Fall{"zwölf Stunden sind derselbe Tag", tagUm(12, 0, 0), 0, tagUm(0, 0, 0)}}) {
        uhr_.setzeLokal(f.lokal);
        D d = satz({{D::Letzter, 10}, {D::Uhrzeit, f.server}});
        float uhrzeit = d[D::Uhrzeit];
        double diff = 0;
        EXPECT_DOUBLE_EQ(Serverzeitstempel(uhrzeit, diff, 0), f.stempel) << f.was;
    }
    // An estimate across midnight stays within the day and takes the day before.
    uhr_.setzeLokal(tagUm(0, 30, 0));
    float uhrzeit = -1;
    double diff = 3600;  // the server an hour behind
    EXPECT_DOUBLE_EQ(Serverzeitstempel(uhrzeit, diff, 0), tagUm(0, 0, 0) - 1 + oleZeit(23, 30, 0));
    EXPECT_EQ(uhrzeit, 233000);
}

TEST_F(Kursauswertung, VolumenDesHandels) {
    t_->BidAsk = false;
    t_->LetzteAktualisierung = tagUm(17, 0, 0) - 1;  // yesterday
    // The first trade of the day carries the day's volume.
    werte(satz({{D::Letzter, 10}, {D::Umsatz, 7}, {D::Gesamtumsatz, 5000}, {D::Uhrzeit, 100000}}));
    // A new price with its own volume.
    werte(satz(
        {{D::Letzter, 10.5f}, {D::Umsatz, 20}, {D::Gesamtumsatz, 5020}, {D::Uhrzeit, 100001}}));
    // The same price and a grown day's volume: a new trade of its own size.
    werte(satz(
        {{D::Letzter, 10.5f}, {D::Umsatz, 20}, {D::Gesamtumsatz, 5050}, {D::Uhrzeit, 100002}}));
    // No volume and the day's volume unchanged: volume 0.
    werte(
        satz({{D::Letzter, 10.6f}, {D::Umsatz, 0}, {D::Gesamtumsatz, 5050}, {D::Uhrzeit, 100003}}));
    // Without a day's volume the trade's own.
    werte(satz({{D::Letzter, 10.7f}, {D::Umsatz, 3}, {D::Uhrzeit, 100004}}));
    const auto s = datei(1);
    ASSERT_EQ(s.size(), 5u);
    const float soll[] = {5000, 20, 20, 0, 3};
    for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i].Volumen, soll[i]) << i;
    EXPECT_EQ(s[0].Kurs, 10);
    EXPECT_EQ(kurse_, 5);
    EXPECT_DOUBLE_EQ(LetzteTickzeit, tagUm(10, 0, 4));

    // With the filter a trade without volume is not written, yet it is the last price.
    Optionen.BISBezahlt = true;
    werte(
        satz({{D::Letzter, 10.9f}, {D::Umsatz, 0}, {D::Gesamtumsatz, 5050}, {D::Uhrzeit, 100005}}));
    EXPECT_EQ(datei(1).size(), 5u);
    EXPECT_EQ(t_->LetzterKurs, 10.9f);
    EXPECT_EQ(t_->VorigerLast, 10.7f);
    EXPECT_DOUBLE_EQ(LetzteTickzeit, tagUm(10, 0, 4));
}

// Past 2^24 the day's total, a float, steps by 16 here: a trade at the last
// price still carries its own size, whatever the total's step shows.
TEST_F(Kursauswertung, VolumenBeiGrossemTagesumsatz) {
    t_->BidAsk = false;
    t_->LetzteAktualisierung = tagUm(17, 0, 0) - 1;  // yesterday
    constexpr double G = 134217728.0 + 64;           // 2^27 + 64
    struct Fall {
        const char* was;
        float letzter, umsatz;
        double gesamt;  // the exact total, sent as a float
        float soll;
    };
    const Fall faelle[] = {
        {"der erste des Tages", 10, 100, G, static_cast<float>(G)},
        {"der Umsatz zeigt 448", 10, 450, G + 450, 450},
        {"der Umsatz zeigt 16", 10, 10, G + 460, 10},
        {"der Umsatz bleibt stehen", 10, 4, G + 464, 4},
        // The same trade sent again or a new one of its size: the total
        // cannot tell, so it keeps its size and is counted.
        {"dieselbe Größe, der Umsatz steht", 10, 4, G + 464, 4},
        {"stehender Umsatz trotz großem Handel", 10, 450, G + 464, 0},
        {"ein neuer Kurs", 10.5f, 30, G + 494, 30},
    };
    int sekunde = 0;
    for (const Fall& f : faelle)
        werte(satz({{D::Letzter, f.letzter},
                    {D::Umsatz, f.umsatz},
                    {D::Gesamtumsatz, static_cast<float>(f.gesamt)},
                    {D::Uhrzeit, static_cast<float>(100000 + sekunde++)}}));
    const auto s = datei(1);
    ASSERT_EQ(s.size(), std::size(faelle));
    for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i].Volumen, faelle[i].soll) << faelle[i].was;
    EXPECT_EQ(t_->UnentschiedeneHandel, 1u);
}

TEST_F(Kursauswertung, BriefGeldUndOffeneKontrakte) {
    // Bid and ask volumes before any price of their side write nothing.
    werte(satz({{D::Letzter, 10},
                {D::Umsatz, 5},
                {D::BriefVolumen, 300},
                {D::GeldVolumen, 200},
                {D::Uhrzeit, 100000}}));
    EXPECT_TRUE(datei(2).empty());
    EXPECT_TRUE(datei(3).empty());
    // Prices of both sides, then volumes alone: the last price of the side.
    werte(satz({{D::Brief, 10.1f},
                {D::BriefVolumen, 400},
                {D::Geld, 9.9f},
                {D::GeldVolumen, 500},
                {D::Uhrzeit, 100001}}));
    werte(satz({{D::BriefVolumen, 600}, {D::Uhrzeit, 100002}}));
    // A price without volume keeps the working volume of the record.
    werte(satz({{D::Geld, 9.95f}, {D::Uhrzeit, 100003}}));
    const auto brief = datei(2);
    ASSERT_EQ(brief.size(), 2u);
    EXPECT_EQ(brief[0].Kurs, 10.1f);
    EXPECT_EQ(brief[0].Volumen, 400);
    EXPECT_EQ(brief[1].Kurs, 10.1f);
    EXPECT_EQ(brief[1].Volumen, 600);
    const auto geld = datei(3);
    ASSERT_EQ(geld.size(), 2u);
    EXPECT_EQ(geld[1].Kurs, 9.95f);
    EXPECT_EQ(geld[1].Volumen, 0);
    EXPECT_EQ(t_->VorigerBid, 9.9f);
    EXPECT_EQ(t_->LetzteNachfrage, 9.95f);

    // Open interest carries the last trade price; none without a trade.
    auto ohneHandel = registriere(titel(7, 1, 42, 0, true));
    D d = satz({{D::OffeneKontrakte, 1234}, {D::Uhrzeit, 100004}});
    WerteKursAus(*ohneHandel, d, {1, 7, 42, 0}, 0);
    EXPECT_FALSE(dateiExistiert(pfad(*ohneHandel, 4)));
    werte(satz({{D::OffeneKontrakte, 1234}, {D::Uhrzeit, 100005}}));
    ASSERT_EQ(datei(4).size(), 1u);
    EXPECT_EQ(datei(4)[0].Kurs, 10);
    EXPECT_EQ(datei(4)[0].Volumen, 1234);
    EXPECT_DOUBLE_EQ(LetzteTickzeit, tagUm(10, 0, 5));

    // With the filter for the others, an ask without volume is dropped.
    Optionen.BISAndere = true;
    werte(satz({{D::Brief, 10.2f}, {D::BriefVolumen, 0}, {D::Uhrzeit, 100006}}));
    EXPECT_EQ(datei(2).size(), 2u);
    EXPECT_EQ(t_->LetztesAngebot, 10.2f);
}

TEST_F(Kursauswertung, OhneBidAskNurHandel) {
    t_->BidAsk = false;
    werte(satz({{D::Letzter, 10},
                {D::Umsatz, 5},
                {D::Brief, 10.1f},
                {D::BriefVolumen, 400},
                {D::Geld, 9.9f},
                {D::GeldVolumen, 500},
                {D::OffeneKontrakte, 9},
                {D::Uhrzeit, 100000}}));
    EXPECT_EQ(datei(1).size(), 1u);
    for (std::int32_t k : {2, 3, 4, 5}) EXPECT_FALSE(dateiExistiert(pfad(*t_, k))) << k;
    EXPECT_EQ(kurse_, 1);
}

TEST_F(Kursauswertung, Markttiefe) {
    // A level with a price but no volume yet writes nothing.
    werte(satz({{D::Brief, 10.3f}, {D::Uhrzeit, 100000}}), 3);
    EXPECT_FALSE(dateiExistiert(pfad(*t_, kursart::AskTiefe(3))));
    werte(
        satz(
            {{D::BriefVolumen, 700}, {D::Geld, 9.7f}, {D::GeldVolumen, 800}, {D::Uhrzeit, 100001}}),
        3);
    const auto ask = datei(kursart::AskTiefe(3));
    ASSERT_EQ(ask.size(), 1u);
    EXPECT_EQ(ask[0].Kurs, 10.3f);
    EXPECT_EQ(ask[0].Volumen, 700);
    ASSERT_EQ(datei(kursart::BidTiefe(3)).size(), 1u);
    EXPECT_EQ(kurse_, 2);
    // Depth ticks pass no volume filter and are not the last tick time.
    EXPECT_EQ(LetzteTickzeit, 0);
    // A title without depth writes no depth ticks.
    t_->UseMarkttiefe(false);
    werte(satz({{D::Brief, 10.3f}, {D::BriefVolumen, 5}, {D::Uhrzeit, 100002}}), 3);
    EXPECT_EQ(datei(kursart::AskTiefe(3)).size(), 1u);
    EXPECT_DOUBLE_EQ(t_->LetzteAktualisierung, tagUm(10, 0, 2));
}

TEST_F(Kursauswertung, Zweihundertsechsundfuenfzigstel) {
    t_->Format256 = true;
    // A trade, then ask volume alone after an ask price: each price converted once.
    werte(satz({{D::Letzter, 99.128f},
                {D::Umsatz, 5},
                {D::Brief, 99.128f},
                {D::BriefVolumen, 1},
                {D::Uhrzeit, 100000}}));
    werte(satz({{D::Letzter, 99.128f},
                {D::Umsatz, 5},
                {D::BriefVolumen, 2},
                {D::OffeneKontrakte, 3},
                {D::Uhrzeit, 100001}}));
    EXPECT_FLOAT_EQ(datei(1).at(0).Kurs, 99.5f);
    EXPECT_FLOAT_EQ(datei(5).at(0).Kurs, 99.5f);
    EXPECT_EQ(t_->LetzterKurs, 99.128f);
    EXPECT_EQ(t_->LetztesAngebot, 99.128f);
    ASSERT_EQ(datei(2).size(), 2u);
    EXPECT_FLOAT_EQ(datei(2)[1].Kurs, 99.5f);
    EXPECT_FLOAT_EQ(datei(4).at(0).Kurs, 99.5f);
    EXPECT_FLOAT_EQ(Wandle256tel(101.064f), 101.25f);
    EXPECT_FLOAT_EQ(Wandle256tel(-2.128f), -2.5f);
}

TEST_F(Kursauswertung, Monitorzeilen) {
    Monitorliste liste(BisMonitorart());
    Hauptfenster.Monitor = [&](const Monitortitel& t, std::int16_t k, float p, float v, double z) {
        liste.Protokolleintrag(t, k, p, v, z, false);
    };
    t_->Name = "Muster Motoren AG";
    werte(satz({{D::Letzter, 10.5f},
                {D::Umsatz, 1500},
                {D::Brief, 10.6f},
                {D::BriefVolumen, 20},
                {D::Geld, 10.4f},
                {D::GeldVolumen, 30},
                {D::OffeneKontrakte, 4321},
                {D::Uhrzeit, 153012}}));
    werte(satz({{D::Brief, 10.7f}, {D::BriefVolumen, 5}, {D::Uhrzeit, 153013}}), 3);
    auto zelle = [&](int zeile, int spalte) {
        return liste.zeilen()[static_cast<std::size_t>(zeile)]
            .zellen[static_cast<std::size_t>(spalte - 1)]
            .text;
    };
    // Trade, ask, bid, open interest, depth (not the classified volume).
    ASSERT_EQ(liste.zeilenzahl(), 5);
    EXPECT_EQ(liste.zeilen()[0].text, "Muster Motoren AG");
    EXPECT_EQ(zelle(0, 1), "846959");
    EXPECT_EQ(zelle(0, 2), "XETRA");
    EXPECT_EQ(zelle(0, 3), "15:30:12");
    EXPECT_EQ(zelle(0, 5), "10,5");
    EXPECT_EQ(zelle(0, 7), "1.500");
    EXPECT_EQ(zelle(1, 6), "10,6");
    EXPECT_EQ(zelle(2, 4), "10,4");
    EXPECT_EQ(zelle(3, 7), "4.321 (OI)");
    EXPECT_TRUE(zelle(3, 4).empty() && zelle(3, 5).empty() && zelle(3, 6).empty());
    EXPECT_EQ(zelle(4, 1), "846959 (Ask 3)");
    EXPECT_EQ(zelle(4, 6), "10,7");

    // Past 2000 rows the oldest 1000 go.
    for (int i = 0; i < 1996; ++i)
        werte(satz({{D::Letzter, 11}, {D::Umsatz, static_cast<float>(i)}, {D::Uhrzeit, 153014}}));
    ASSERT_EQ(liste.zeilenzahl(), 2001 - 1000);
    EXPECT_EQ(zelle(0, 7), "995");  // rows 0 to 999 went

    // The quote list: one row per title, keyed by its title key; no depth.
    liste.RefreshListe(true);
    werte(satz({{D::Letzter, 12.25f}, {D::Umsatz, 3}, {D::Uhrzeit, 153015}}));
    werte(satz({{D::Brief, 13}, {D::BriefVolumen, 5}, {D::Uhrzeit, 153016}}), 2);
    ASSERT_EQ(liste.zeilenzahl(), 1);
    EXPECT_EQ(liste.zeilen()[0].schluessel, "T-846959-3-0-0");
    EXPECT_EQ(liste.zeilen()[0].zellen[5].tag, "12,25");

    // A closed monitor gets nothing.
    Hauptfenster.Monitor = nullptr;
    werte(satz({{D::Letzter, 12}, {D::Umsatz, 3}, {D::Uhrzeit, 153017}}));
    EXPECT_EQ(liste.zeilen()[0].zellen[5].tag, "12,25");
}

}  // namespace
}  // namespace vqx::bis
